#pragma once

#include "base/edit/textsearch.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class CodeEditor;
class FrmFind;
class FrmMain;
class QAction;

// Find and replace in the page editor, and 转到行. Owns the find window (one at most), the
// keys F3, Shift+F3 and Ctrl+H, and what outlives the window: the last query, its options and
// the lists of earlier entries. Offsets are the editor's UTF-16 offsets throughout.
class FindController : public QObject {
    Q_OBJECT
public:
    explicit FindController(FrmMain *window);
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
    FrmFind *findWindow() const;
    // The keys of the main window that are not menu entries: F3, Shift+F3, Ctrl+H.
    QList<QAction *> keyActions() const;

    // The editor's indicator for the matches in view.
    static constexpr int matchIndicator = 8;

private:
    FrmFind *openWindow();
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
    void searchRange(int &start, int &end) const;
    void takeSelectionAsRange();
    QString notFoundText() const;

    FrmMain *m_window;             // not owned
    QPointer<CodeEditor> m_editor; // not owned; may go before this on the way out
    QPointer<FrmFind> m_find;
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

    // The text and its matches, kept until the text or the query changes.
    bool m_matchesValid = false;
    QString m_text;
    QList<TextMatch> m_matches;
    TextMatch m_lastSelected;

    QTimer m_highlightTimer;
};
