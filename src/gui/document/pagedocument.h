#pragma once

#include "base/app/appstate.h"
#include "base/check/checkproblem.h"
#include "base/project/currentproject.h"

#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class CodeEditor;

// The page being edited, for everything besides typing that reads or changes it: its text in
// UTF-16 offsets (indices of a QString) and lines, the part in view, marks, the colouring's
// styles, undo steps, and the project the page belongs to. Apart from the editor widget itself,
// this is the only place that speaks to the editor component; find, check, tag matching and the
// journals go through it.
//
// Offsets are turned into the editor's byte positions from the nearest known place: the start
// of the line (from the editor's per-line UTF-16 index) or the place converted last, which
// follows the edits. So conversions near one another cost little even on a page of one long line.
class PageDocument : public QObject {
    Q_OBJECT
public:
    // The kinds of marks. Each has a look of its own and is one of the editor's indicators (the
    // value), so that the kinds never clear one another.
    enum class Mark { FindHit = 8, TagPair = 9, LookAlike = 10 };

    // A stretch of the text in UTF-16 offsets: [from, to).
    struct Span {
        int from = 0;
        int to = 0;
        int length() const { return to - from; }
        bool isValid() const { return from >= 0 && to >= from; }
        bool operator==(const Span &o) const { return from == o.from && to == o.to; }
    };

    // Where the view is scrolled to, kept over a change that should not move it.
    struct ViewPlace {
        long firstLine = 0;
        long xOffset = 0;
    };

    // Groups every change made while it lives into one undo step.
    class UndoStep {
    public:
        explicit UndoStep(PageDocument &document);
        ~UndoStep();
        UndoStep(const UndoStep &) = delete;
        UndoStep &operator=(const UndoStep &) = delete;

    private:
        PageDocument &m_document;
    };

    // A child of the editor; `state` holds the current project and outlives the document.
    PageDocument(CodeEditor *editor, AppState &state);

    // The widget, for what only a widget does (focus, actions); not for its text.
    CodeEditor *editor() const { return m_editor; }

    // --- The text
    int length() const;
    QString text() const;
    // Only the range is read, never the whole text.
    QString text(int from, int to) const;
    // Replaces a range as one undo step.
    void replace(int from, int to, const QString &text);
    // Replaces the whole text as an unsaved change of an empty page: the page shows as
    // modified, undoing goes back to the empty page, and no undo or redo ever reaches a state
    // that counts as saved. `oldTextGone` runs once the old text is gone and the new one not yet
    // in (the journal of the old text has been let go by then).
    void setTextAsUnsavedChange(QByteArrayView utf8, const std::function<void()> &oldTextGone = {});
    // The text as the editor stores it (UTF-8), for copying it out a slice at a time.
    qsizetype utf8Length() const;
    void copyUtf8(qsizetype from, qsizetype count, char *into) const;

    // --- Lines, counted from 0
    int lineCount() const;
    int lineOfOffset(int offset) const;
    int lineStart(int line) const;

    // --- Selection and view
    // Start and length of the selection (the caret and 0 when nothing is selected).
    int selectionStart() const;
    int selectionLength() const;
    QString selectedText() const;
    // Where the caret is (the end of the selection it made).
    int caretOffset() const;
    // Selects `length` units from `offset`; the caret ends at the selection's end.
    void select(int offset, int length);
    void replaceSelection(const QString &text);
    // Scrolls the start of the range into view, then as much of the rest as fits.
    void scrollToRange(int from, int to);
    // Puts the caret at the start of a line, shown in the middle of the view.
    void goToLine(int line);
    // The lines in view and `linesBelow` more, whole with their line ends, but at most about
    // `limit` bytes of the editor's text (a page of one long line).
    Span visibleSpan(int linesBelow, long limit) const;
    ViewPlace viewPlace() const;
    void setViewPlace(const ViewPlace &place);
    void setFirstVisibleLine(long line);

    // --- Styles of the colouring (the HTML lexer's style numbers)
    int styleAt(int offset) const;
    // The whole page has been coloured.
    bool isStyled() const;
    // Styles before this offset are current; the rest is coloured in the background.
    int styledEnd() const;
    // The text of [from, to) as far as it has been coloured (it may end before `to`), and in
    // `styles` the style of each of its UTF-16 units (both halves of a surrogate pair alike).
    QString styledText(int from, int to, QByteArray *styles) const;

    // --- Marks
    void clearMarks(Mark kind);
    // Clears the marks of this kind in `within` and marks the spans (in order of offset).
    void setMarks(Mark kind, Span within, const QList<Span> &spans);
    // The mark of this kind over the unit at `offset` (invalid when there is none).
    Span markAt(Mark kind, int offset) const;
    // How long the mouse rests before hoverStarted() (off until set).
    void setHoverDelay(int ms);

    // --- Modified flag and undo
    bool isModified() const;
    void setModified(bool modified);
    void beginUndoStep();
    void endUndoStep();

    // --- The project the page belongs to
    const CurrentProject &currentProject() const;
    void setCurrentProject(const CurrentProject &project);

signals:
    // The text changed (typing, a command, undo or redo).
    void textChanged();
    // The same change in UTF-16 offsets; a removal is measured before it happens.
    void edited(const PageEdit &edit);
    void modificationChanged(bool modified);
    void viewScrolled();
    // The caret, the selection or the text changed, and the editor has settled.
    void caretUpdated();
    // The mouse rests over the text (offset -1 where there is none); `at` is in the viewport.
    void hoverStarted(int offset, const QPoint &at);
    void hoverEnded();
    void projectChanged();

private:
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    long positionOf(int offset) const;
    int offsetOf(long position) const;
    void modified(int position, int type, const char *text, int length, int linesAdded);

    CodeEditor *m_editor; // the parent
    AppState &m_state;
    // The place converted last, kept in step with the edits: offset -1 when unknown.
    mutable int m_hintOffset = -1;
    mutable long m_hintPosition = 0;
    mutable long m_hintLength = 0; // the length of the text it holds for, in bytes
    // A removal about to happen, in offsets.
    int m_removeStart = 0;
    int m_removeEnd = 0;
};
