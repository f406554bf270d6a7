#pragma once

#include <QWebEnginePage>

// The preview's page. The engine would answer a page's alert, confirm and prompt with a modal
// box each, and a page that calls them in a loop would then never let the user out. Here they
// return at once, without any box: the text is handed on as a signal, confirm answers "no" and
// prompt answers "cancelled".
class PreviewPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

signals:
    // A message the page's script wanted to show (the text of an alert, confirm or prompt).
    void scriptMessage(const QString &text);

protected:
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
};
