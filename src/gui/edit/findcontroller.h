#pragma once

#include "base/edit/textsearch.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class CodeEditor;
class FindWindow;
class QAction;
class QThread;
class QWidget;

// Find and replace in the page editor, and 转到行. Owns the find window (one at most), the
// keys F3, Shift+F3 and Ctrl+H, and what outlives the window: the last query, its options and
// the lists of earlier entries. Offsets are the editor's UTF-16 offsets throughout.
//
// 全部替换 works out the new text on a thread of its own, from a copy of the page, and changes
// the page only once it is complete, as one undo step. When that takes longer than
// progressDelay, the window shows its progress with a 取消 button meanwhile; cancelling, an
// edit of the page or closing the window leave the page as it was.
class FindController : public QObject {
    Q_OBJECT
public:
    // window: where F3, Shift+F3 and Ctrl+H work; it also owns the controller.
    FindController(CodeEditor *editor, QWidget *window);
    ~FindController() override;

    // 查找和替换: opens the window (or brings it forward) with the find field focused; a
    // one-line selection becomes the text to find.
    void showFind();
    // Ctrl+H: the same window with the replace field focused.
    void showReplace();
    void findNext();
    void findPrevious();
    void replace();
    void replaceAll();
    void count();
    // 转到行: asks for a line number and puts the caret at the start of that line.
    void goToLine();

    // The open window (null when closed).
    FindWindow *findWindow() const;
    // The keys of the main window that are not menu entries: F3, Shift+F3, Ctrl+H.
    QList<QAction *> keyActions() const;

    // The editor's indicator for the matches in view.
    static constexpr int matchIndicator = 8;

    static constexpr int defaultProgressDelay = 500; // ms
    void setProgressDelay(int ms) { m_progressDelay = ms; }
    // For tests: called on the working thread at each progress step of 全部替换 (the first as
    // it starts), before it looks whether it was cancelled.
    void setReplaceAllProbe(std::function<void()> probe) { m_probe = std::move(probe); }
    // A 全部替换 is still being worked out.
    bool isReplacing() const { return m_job != nullptr; }

signals:
    // A 全部替换 ended: applied, cancelled, stopped or found nothing (the status says which).
    void replaceAllFinished();

private:
    struct ReplaceJob;

    FindWindow *openWindow();
    // Takes the window's query and options; false (and the reason shown) when unusable.
    bool takeQuery();
    void takeFromWindow();
    void find(bool backwards);
    void updateMatches();
    void invalidate();
    void scheduleHighlight();
    void highlightVisible();
    void clearHighlight();
    void report(const QString &text);
    void remember();
    // The part of the text that is searched: all of it, or the range taken when
    // 仅在选区中 was switched on.
    void searchRange(int length, int &start, int &end) const;
    void takeSelectionAsRange();
    QString notFoundText() const;
    // Where a search stopped as too complex, for the user: the line.
    QString tooComplexText(int stoppedAt) const;
    void select(const TextMatch &m);
    // Find next or previous when the list of matches ends where the search stopped.
    void findAroundStop(bool backwards, int from, bool skipEmpty);
    void finishReplaceAll();
    void applyReplaceAll(ReplaceJob &job);
    // Ends a running 全部替换 without changing the page, saying why once it has stopped.
    void abandonReplaceAll(const QString &why);
    void showReplaceProgress();

    QPointer<CodeEditor> m_editor; // not owned; may go before this on the way out
    QPointer<FindWindow> m_find;
    QAction *m_nextAction = nullptr;
    QAction *m_previousAction = nullptr;
    QAction *m_replaceAction = nullptr;

    SearchQuery m_query;
    QString m_replaceText;
    bool m_inSelection = false;
    bool m_wrap = true;
    QStringList m_findHistory;
    QStringList m_replaceHistory;
    int m_rangeStart = 0;
    int m_rangeEnd = 0;

    // The text and its matches, kept until the text or the query changes. When the search
    // stopped as too complex, the list holds the matches before the place it stopped.
    bool m_matchesValid = false;
    QString m_text;
    QList<TextMatch> m_matches;
    int m_stoppedAt = -1;
    TextMatch m_lastSelected;

    QTimer m_highlightTimer;

    // The 全部替换 being worked out, and its thread.
    std::shared_ptr<ReplaceJob> m_job;
    QThread *m_worker = nullptr;
    QTimer m_progressTimer;
    int m_progressDelay = defaultProgressDelay;
    std::function<void()> m_probe;
};
