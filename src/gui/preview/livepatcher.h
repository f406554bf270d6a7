#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

class PreviewView;
class QWebEnginePage;

// Brings a preview's page up to date with a new text by morphing its document in place (with
// morphdom, in a script world of its own that the page's scripts never see) instead of loading
// it again: scroll position, focus, the caret in inputs, values typed in the preview and the
// state of the page's scripts stay. Only the editor's edits travel to the page, not the whole
// text each time. One update at a time; the caller sends the newest text when it has answered.
class LivePatcher : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Patched,      // the page shows the text
        Held,         // the text is half-typed markup: the page keeps its last good state
        ReloadNeeded, // a script or the page's head beyond title and styles changed
        Stuck,        // the page did not answer within stuckAfter(): its renderer is held by a script
    };
    Q_ENUM(Outcome)

    explicit LivePatcher(PreviewView *view, QObject *parent = nullptr);

    // The view's current page has finished loading text: later texts may patch it.
    void pageShows(const QString &text);
    // The page is loading anew or was replaced: nothing to patch until pageShows().
    void pageGone();
    // Whether the view still shows the page that pageShows() named, and it can be patched.
    bool canPatch() const;
    bool busy() const { return m_busy; }
    // What changed from one text to the next: [start, start + removed) of the old text became
    // `inserted`. A surrogate pair is never cut.
    struct Change {
        qsizetype start = 0;
        qsizetype removed = 0;
        QString inserted;
    };
    static Change changeBetween(const QString &from, const QString &to);
    // What a patch to a text sends, worked out beside the user interface (that takes long in a
    // big page) from what the page held then: what changed, and for a page whose script world
    // is not set up yet, the code that sets it up.
    struct Prepared {
        QString text;
        QString from;
        qint64 generation = 0;
        Change change;
        QString setup; // empty when the world was set up
    };
    // Uses only what it is given; any thread may call it.
    static Prepared prepare(const QString &text, const QString &from, qint64 generation, bool setUp);
    // What prepare() is given now.
    QString heldText() const { return m_held; }
    qint64 heldGeneration() const { return m_generation; }
    bool isSetUp() const { return m_installed; }
    // Brings the page to the prepared text; finished() tells how that ended. What the page holds
    // by now may have changed since: then the patch is worked out again here.
    void patch(const Prepared &prepared);
    // How the last Patched update was made: "element", "head", "body" or "none".
    QString lastScope() const { return m_lastScope; }

    // The script world the patching runs in; the page's own scripts run in world 0.
    static quint32 world();

signals:
    void finished(LivePatcher::Outcome outcome);

private:
    void send(const QString &call, bool installFirst);
    void answered(const QVariant &answer);
    void noAnswer();

    PreviewView *m_view;
    QPointer<QWebEnginePage> m_page; // the page pageShows() named
    bool m_ready = false;
    bool m_busy = false;
    bool m_installed = false; // the page's world has the scripts (as far as known)
    QString m_held;           // the text the page's world holds, numbered m_generation
    QString m_sending;        // the text being sent
    qint64 m_generation = 0;
    qint64 m_sendingGeneration = 0;
    QString m_lastScope;
    QTimer m_answerTimer;
    // The number of the call awaited; shared with the answers, which may come after this is gone.
    std::shared_ptr<quint64> m_call = std::make_shared<quint64>(0);
};
