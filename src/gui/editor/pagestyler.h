#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <vector>

class QsciScintillaBase;

// Colours the editor's page with its HTML lexer in the background, in passes this class checks,
// because the system's lexer is built with its internal checks on and ends the program when one
// fails. These of its faults are reachable with ordinary text:
//
// - When it has already coloured a "<" (as a script operator after losing track of a nested
//   server block, "<%<%%><!", or as the end of an entity, "&<!") and then reads "!", it colours
//   backwards and the program ends; "/!" in a tag ("</!%t%K") leads there too. So a line holding
//   "<!" or "/!" is first coloured only up to the "!", from where the real pass starts; unless the
//   "<" is one the lexer leaves uncoloured until it has read on, the rest of the line is left plain
//   and the next line starts as a fresh page. Such a check holds only if every later pass over the
//   line starts in the same state, so the lexer never backs up onto a line with "<!" or "/!", nor
//   from one (see passStart()).
// - After a server block's "%>" it reads the next character as if the "%" came right before it,
//   and inside a "<!" declaration it takes a letter after "%" for a parameter entity and colours
//   from the "%" on; where the "%" is already coloured (it ended the block, or ended an entity as
//   in "%a%b") that is backwards. Lines that may be inside a declaration are checked at such
//   letters the same way as at "!".
// - It keeps a state word per line and resumes a later pass from the word of the line before.
//   When it steps over a line end inside a construct ("</" or a backslash in a PHP string right
//   before LF or a lone CR), it loses count of its lines, and every word it stores after that in
//   the same pass lands too early, so a later pass would resume in the wrong state. Each pass
//   covers a few lines and is checked for lines whose word was not written; such a pass is redone
//   a line at a time with every word put where it belongs.
//
// The editor component's own colouring is kept from running (the page is always marked as
// coloured), since it resumes wherever its time slices end.
class PageStyler : public QObject {
    Q_OBJECT
public:
    explicit PageStyler(QsciScintillaBase *editor);

    // The whole page is coloured and no pass is pending.
    bool isDone() const;
    // Everything before this position is coloured; the styles after it are not yet valid.
    long colouredEnd() const;
    // Colours now, without waiting for the background, until the styles at `position` are
    // current (or the whole page is coloured).
    void colourUpTo(long position);
    // Colours the whole page again, as after a change of the lexer's settings.
    void restart();
    // Colours at most this many lines per time slice (0: as many as the slice allows). A slow
    // machine colours less per slice; this lets tests and the fuzzer replay that exactly.
    void setLinesPerSlice(long lines);

private:
    struct ShownLook {
        long firstLine = -1;
        long start = -1;
        QByteArray styles;
        std::vector<long> foldLevels;
    };

    void textChanged(int position, int modificationType);
    ShownLook shownLook() const;
    void repaintChanged(const ShownLook &before);
    void runSlice();
    // Colours lines [first, end); returns false when some line's word was not written.
    bool styleLines(long first, long end, bool repairOneLine);
    long lexerResumeLine(long line) const;
    long passStart(long line);
    int styleAt(long position) const;
    bool blockOpenedInDeclaration(long position) const;
    bool mayStartInDeclaration(long line) const;
    long findHazard(long start, long stop, bool inDeclaration) const;
    bool colouredBackAt(long at) const;
    void styleHazardLine(long line);
    void holdEditorStyling();
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;

    QsciScintillaBase *m_editor;
    QTimer m_timer;
    long m_nextLine = 0;
    long m_linesPerSlice = 0;
};
