#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <memory>

class QAbstractButton;
class QFrame;
class QLabel;
class QMenu;
class PreviewPage;

// The preview browser (codepreview). It shows a local file with its charset given explicitly
// (GB18030, the program's file encoding) instead of letting the engine guess it. The page shows
// its pictures, style sheets, scripts, fonts and media (local paths, file:// and http(s)), but its
// script cannot read local files, and it cannot navigate the view away: what the user clicks
// goes to the system browser, where the page leads by itself is only shown in a bar at the top
// of the view with a button 在浏览器中打开 (see PreviewPage). The page's script can neither block
// the program with message boxes (its messages show in the same bar) nor keep the preview stuck:
// a page whose renderer no longer answers while a load is under way is dropped, renderer and
// all, once stuckAfter() has passed, and the newest file is shown in a new one.
// The browser engine starts with the first page the view shows (or when it is first shown), not
// with the view: a session that never previews never pays for the engine.
class PreviewView : public QWebEngineView {
    Q_OBJECT
public:
    explicit PreviewView(QWidget *parent = nullptr);
    ~PreviewView() override;

    // Shows the file (read afresh on every call). Relative addresses in it resolve against
    // baseFolder (empty: the file's own folder).
    void showFile(const QString &path, const QString &baseFolder = QString());
    // The address under which a page whose relative addresses start in baseFolder is shown.
    static QUrl pageUrl(const QString &baseFolder);

    // The preview's own right-button menu: 刷新, 复制, 在浏览器中打开.
    QMenu *createPreviewMenu(QWidget *parent);

    // How long a page may take to load before it is given up on when its script does not answer
    // (milliseconds); a page still loading after it is dropped at once by the next showFile().
    int stuckAfter() const { return m_stuckAfterMs; }
    void setStuckAfter(int ms) { m_stuckAfterMs = ms; }

    // Gives up the current page, whose script holds its renderer (it stopped answering): the view
    // gets a new, blank page with a renderer of its own.
    void abandonPage() { dropPage(); }

    // Must run before the application object is created.
    static void registerScheme();
    // Whether any preview has started the browser engine in this process.
    static bool engineStarted();

    // How many messages of one page are shown before the rest are dropped.
    static constexpr int shownMessages = 3;

signals:
    // The user asked for 刷新 or 在浏览器中打开 in the right-button menu.
    void refreshRequested();
    void openInBrowserRequested();
    // A page whose script did not answer was stopped; the view is blank and says why.
    void stuckPageStopped();
    // Ctrl+left click at this point of the view; the page itself never sees that click.
    void elementClicked(const QPoint &at);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void usePage(PreviewPage *page);
    // Gives the view its page, starting the browser engine, unless it has one.
    void ensurePage();
    void loadWanted();
    void loadEnded();
    void checkLoad();
    void askPage();
    void dropPage();
    void stopStuckPage();
    void showScriptMessage(const QString &text);
    void holdNavigation(const QUrl &outside);
    void clearMessages();
    void updateMessageBar();
    void placeMessageBar();

    bool m_hasPage = false; // the view has a page of its own (and the engine runs)
    QFrame *m_messageBar = nullptr;
    QLabel *m_messageText = nullptr;
    QAbstractButton *m_openButton = nullptr;
    QStringList m_messages;
    int m_messageCount = 0;
    QUrl m_heldUrl;         // where the page wanted to go by itself
    bool m_stopped = false; // the last page was stopped: the bar says so
    int m_stuckAfterMs = 5000;
    QElapsedTimer m_loadingSince; // valid while a load started by showFile() has not finished
    QUrl m_wantedUrl;             // what the latest showFile() asked for
    bool m_newerWanted = false;   // a showFile() came while an earlier load was unfinished
    // Whether the page's renderer still answers: a question is sent while a load is unfinished.
    QTimer m_watchdog;
    QElapsedTimer m_askedSince; // valid while a question is unanswered
    // The latest question's number; shared with the answers, which may come while the view goes.
    std::shared_ptr<quint64> m_question = std::make_shared<quint64>(0);

    // The press of a Ctrl+click was taken from the page: so is its release.
    bool m_ctrlClicked = false;
};
