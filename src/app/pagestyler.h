#pragma once

#include <QObject>
#include <QTimer>

class QsciScintillaBase;

// Colours the editor's page with its HTML lexer in the background, in steps whose start the
// lexer handles safely.
//
// The lexer keeps a state word per line and resumes a later pass from the word of the line
// before. When it steps over a line end as part of a construct (a closing tag "</" or a
// backslash in a script string right before LF or a lone CR), it loses count of its lines, and
// every word it stores after that in the same pass lands a line or more too early. A pass that
// later resumes there starts in a state that does not match the text's colours, and the
// library's checks end the program. The editor's own background styling resumes wherever its
// time slices end, so this class drives the lexer instead: each pass covers a few lines, is
// checked afterwards for lines whose word was not written, and is then redone a line at a time
// with every word put where it belongs.
class PageStyler : public QObject {
    Q_OBJECT
public:
    explicit PageStyler(QsciScintillaBase *editor);

    // The whole page is coloured and no pass is pending.
    bool isDone() const;
    // Runs passes until the page is coloured; for tests and tools.
    void finish();

private:
    void textChanged(int position, int modificationType);
    void runSlice();
    // Colours lines [first, end); returns false when some line's word was not written.
    bool styleLines(long first, long end, bool repairOneLine);
    long lexerResumeLine(long line) const;
    long findBang(long start, long stop) const;
    void styleBangLine(long line);
    void holdEditorStyling();
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;

    QsciScintillaBase *m_editor;
    QTimer m_timer;
    long m_nextLine = 0;
};
