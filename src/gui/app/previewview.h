#pragma once

#include <QElapsedTimer>
#include <QWebEngineView>

class QFrame;
class QLabel;
class QMenu;
class PreviewPage;

// The preview browser (codepreview). It shows a local file with its charset given explicitly
// (GB18030, the program's file encoding) instead of letting the engine guess it. The page shows
// its pictures, style sheets, scripts, fonts and media (local paths, file:// and http(s)), but its
// script cannot read local files, and it cannot navigate the view away: links and windows go to
// the system browser (see PreviewPage). The page's script can neither block the program with
// message boxes (its messages show in a bar at the top of the view) nor keep the preview stuck:
// a page still loading after stuckAfter() is dropped, renderer and all, on the next showFile().
class PreviewView : public QWebEngineView {
    Q_OBJECT
public:
    explicit PreviewView(QWidget *parent = nullptr);

    // Shows the file (read afresh on every call). Relative addresses in it resolve against
    // baseFolder (empty: the file's own folder).
    void showFile(const QString &path, const QString &baseFolder = QString());
    // The address under which a page whose relative addresses start in baseFolder is shown.
    static QUrl pageUrl(const QString &baseFolder);

    // The preview's own right-button menu: 刷新, 复制, 在浏览器中打开.
    QMenu *createPreviewMenu(QWidget *parent);

    // How long a page may take to load before the next showFile() gives up on it (milliseconds).
    int stuckAfter() const { return m_stuckAfterMs; }
    void setStuckAfter(int ms) { m_stuckAfterMs = ms; }

    // Must run before the application object is created.
    static void registerScheme();

    // How many messages of one page are shown before the rest are dropped.
    static constexpr int shownMessages = 3;

signals:
    // The user asked for 刷新 or 在浏览器中打开 in the right-button menu.
    void refreshRequested();
    void openInBrowserRequested();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void usePage(PreviewPage *page);
    void showScriptMessage(const QString &text);
    void clearMessages();
    void placeMessageBar();

    QFrame *m_messageBar = nullptr;
    QLabel *m_messageText = nullptr;
    QStringList m_messages;
    int m_messageCount = 0;
    int m_stuckAfterMs = 5000;
    QElapsedTimer m_loadingSince; // valid while a load started by showFile() has not finished
};
