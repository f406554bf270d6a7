#pragma once

#include "base/app/result.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWebEnginePage;
class QWebEngineProfile;

// Re-indents HTML with js-beautify's HTML beautifier (from npm, packed into the resources). The
// beautifier needs a full browser's JavaScript (Qt's own engine lacks lookbehind, \p{...} and the
// s flag of its regular expressions), so it runs in an off-screen page of the browser engine,
// started on first use and never shown. What a browser shows stays as it was: <pre> and
// <textarea> keep their content, inline elements stay inline, and lines are never wrapped.
class PageFormatter : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString indentUnit = QStringLiteral("\t"); // one level: a tab, or some spaces
        int indentLevel = 0;                       // levels added before every line (a selection)
        QString lineBreak = QStringLiteral("\r\n");
        bool endWithLineBreak = false;
    };
    using Done = std::function<void(const Result<QString> &)>;

    // `profile` is the browser profile the page lives in (the program's own off-the-record one
    // when none is given).
    explicit PageFormatter(QObject *parent = nullptr, QWebEngineProfile *profile = nullptr);
    ~PageFormatter() override;

    // Formats `html` and calls `done` with the result once it is there (later, never at once).
    // `context` ends the request when it goes.
    void format(const QString &html, const Options &options, QObject *context, Done done);

    // Whether the browser page is up and the beautifier loaded.
    bool isReady() const { return m_ready; }
    // The process id of the page's renderer (0 before the first use).
    qint64 rendererProcessId() const;

signals:
    void ready();

private:
    struct Request {
        QString html;
        Options options;
        QPointer<QObject> context;
        Done done;
    };
    void start();
    void loaded(bool ok);
    void run(const Request &request);
    void failAll(const QString &error);

    QWebEngineProfile *m_profile;
    QWebEnginePage *m_page = nullptr;
    bool m_ready = false;
    QString m_error;
    QList<Request> m_waiting;
};
