#pragma once

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

class AppState;
class CodeEditor;
class PreviewView;
class QLabel;
class QSplitter;
class QWidget;

// Keeps the previews showing the editor's text: RefreshPreview for the 预览 tab, and in
// side-by-side mode a second preview beside the editor on the 代码 tab that follows the typing.
// Both go through bin.html. Holds non-owning references to the editor and the tab preview.
class PreviewController : public QObject {
    Q_OBJECT
public:
    // codePage: the 代码 tab, where the editor sits and where the side preview joins it; the
    // state's page path is where the page's relative addresses resolve.
    PreviewController(CodeEditor *editor, PreviewView *preview, QWidget *codePage, const AppState &state,
                      QObject *parent);
    ~PreviewController() override;

    // RefreshPreview: writes the editor's text to bin.html and shows it in the 预览 tab. False
    // when the file could not be written (the user has been told).
    bool refresh();
    // The window is closing: no side refresh starts any more, and one under way has finished
    // writing bin.html when this returns, so that the file can be deleted for good.
    void finishWrites();

    bool isSideBySide() const { return m_sideBySide; }
    // Shows or hides the side preview; the choice is remembered for the next start.
    void setSideBySide(bool on);
    PreviewView *sidePreview() const { return m_side; }
    // The widget that takes the editor's place on the 代码 tab: the editor, or the splitter that
    // holds it beside the side preview.
    QWidget *editorArea() const;

    // After the last keystroke, how long the side preview waits before it follows (ms); pages
    // larger than largePageBytes wait largePageDelay instead.
    void setTypingDelay(int ms) { m_typingDelayMs = ms; }
    void setLargePageDelay(int ms) { m_largePageDelayMs = ms; }
    void setLargePageBytes(int bytes) { m_largePageBytes = bytes; }

    static constexpr int defaultTypingDelay = 300;
    static constexpr int defaultLargePageDelay = 1000;
    // Measured: the engine shows 200 KB in about 0.35 s and 2 MB in about 3 s; above this size a
    // refresh takes longer than the typing pause, so the preview would be refreshing all the time.
    static constexpr int defaultLargePageBytes = 512 * 1024;

signals:
    // The side preview shows the editor's text as it was when this refresh began.
    void sidePreviewUpdated();
    // 在浏览器中打开 was chosen in a preview's right-button menu.
    void openInBrowserRequested();

private:
    void textEdited();
    void startSideRefresh();
    void sideTextWritten();
    void sideLoaded();
    void sideStopped();
    void saveSplitter();

    CodeEditor *m_editor;
    PreviewView *m_preview;
    QWidget *m_codePage;
    const AppState &m_state;
    QSplitter *m_splitter = nullptr;
    PreviewView *m_side = nullptr;
    QLabel *m_largeNote = nullptr;
    QTimer m_typingTimer;
    struct SideWrite {
        bool stale = false; // bin.html already holds newer text
        QString error;
    };
    QFutureWatcher<SideWrite> m_writing;
    bool m_sideBySide = false;
    bool m_finished = false; // the window is closing: no more side refreshes
    bool m_sideBusy = false; // encoding or rendering a side refresh
    QElapsedTimer m_sideBusySince;
    bool m_sidePending = false; // the text changed while busy: refresh again when done
    int m_typingDelayMs = defaultTypingDelay;
    int m_largePageDelayMs = defaultLargePageDelay;
    int m_largePageBytes = defaultLargePageBytes;
};
