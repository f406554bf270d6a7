#pragma once

#include "base/app/result.h"
#include "gui/preview/livepatcher.h"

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

// How a write of bin.html that did not fail ended: an older text never replaces a newer one.
enum class BinHtmlWrite {
    Written,
    Stale, // bin.html already holds newer text; nothing was written
};

// Keeps the previews showing the editor's text: RefreshPreview for the 预览 tab, and in
// side-by-side mode a second preview beside the editor on the 代码 tab that follows the typing.
// Both show bin.html; the side preview loads it once and then follows edits by patching its page
// in place (LivePatcher), loading it again only when a script or the head changed or its page
// stopped answering. bin.html is written after every edit all the same (in the background): it is
// what a load, 在浏览器中打开 and the 预览 tab show. Holds non-owning references to the editor and
// the tab preview.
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

    // After the last keystroke, how long the side preview waits before it loads the page again
    // (ms): an edit of a script or of the head, or the first show. Other edits patch the page at
    // once. Pages larger than largePageBytes wait largePageDelay instead, and say so.
    void setTypingDelay(int ms) { m_typingDelayMs = ms; }
    void setLargePageDelay(int ms) { m_largePageDelayMs = ms; }
    void setLargePageBytes(int bytes) { m_largePageBytes = bytes; }
    LivePatcher *livePatcher() const { return m_patcher; }

    static constexpr int defaultTypingDelay = 300;
    static constexpr int defaultLargePageDelay = 1000;
    // Measured: the engine shows 200 KB in about 0.35 s and 2 MB in about 3 s; above this size a
    // load takes longer than the typing pause, so the preview would be loading all the time.
    static constexpr int defaultLargePageBytes = 512 * 1024;

signals:
    // The side preview shows the editor's text as it was when this refresh began.
    void sidePreviewUpdated();
    // The editor's text is half-typed markup: the side preview keeps its last good state.
    void sidePreviewHeld();
    // 在浏览器中打开 was chosen in a preview's right-button menu.
    void openInBrowserRequested();

private:
    void textEdited();
    void scheduleReload();
    void startSideRefresh();
    void sidePatch();
    void patchFinished(LivePatcher::Outcome outcome);
    void writeSide(const QString &text, bool thenShow);
    void sideTextWritten();
    void sideLoaded(bool ok);
    void patchTextRead();
    void sideStopped();
    void saveSplitter();

    CodeEditor *m_editor;
    PreviewView *m_preview;
    QWidget *m_codePage;
    const AppState &m_state;
    QSplitter *m_splitter = nullptr;
    PreviewView *m_side = nullptr;
    QLabel *m_largeNote = nullptr;
    LivePatcher *m_patcher = nullptr;
    QTimer m_typingTimer;                            // the pause before the side preview loads the page again
    QTimer m_patchTimer;                             // gathers the editor's change signals of one edit into one patch
    QFutureWatcher<LivePatcher::Prepared> m_reading; // the editor's text, read for a patch
    QFutureWatcher<Result<BinHtmlWrite>> m_writing;
    QString m_writingText; // what the write under way writes
    bool m_showAfterWrite = false;
    bool m_writeQueued = false; // the newest text waits for the write under way
    QString m_queuedText;
    bool m_queuedShow = false;
    QString m_binText;           // what bin.html holds (as far as this program wrote it)
    QString m_sideLoading;       // the text the side preview is loading
    bool m_reloadWanted = false; // a patch asked for a load of the page: edits wait for it
    bool m_patchPending = false; // the text changed while a patch was under way
    bool m_sideBySide = false;
    bool m_finished = false; // the window is closing: no more side refreshes
    bool m_sideBusy = false; // writing and loading the page in the side preview
    QElapsedTimer m_sideBusySince;
    bool m_sidePending = false; // the text changed while loading: follow it when done
    int m_typingDelayMs = defaultTypingDelay;
    int m_largePageDelayMs = defaultLargePageDelay;
    int m_largePageBytes = defaultLargePageBytes;
};
