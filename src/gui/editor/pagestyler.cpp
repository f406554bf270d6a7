#include "pagestyler.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintillabase.h>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

// Never stored by the lexer (its words use the low 20 bits); if it were read it would mean
// plain HTML.
constexpr long kUnwritten = 1L << 30;
constexpr long kMaxLinesPerPass = 128;
constexpr long kMaxBytesPerPass = 8 * 1024;
constexpr qint64 kSliceMs = 5;
// The lexer's style for "{$...}" in a PHP string, which QsciLexerHTML does not name.
constexpr int kPhpComplexVariable = 104;

// Styles at which the lexer backs up to an earlier line before it starts: inside a tag, and
// inside a PHP string.
bool inTag(int style) {
    switch (style) {
    case QsciLexerHTML::Tag:
    case QsciLexerHTML::UnknownTag:
    case QsciLexerHTML::Attribute:
    case QsciLexerHTML::UnknownAttribute:
    case QsciLexerHTML::HTMLDoubleQuotedString:
    case QsciLexerHTML::HTMLSingleQuotedString:
    case QsciLexerHTML::HTMLNumber:
    case QsciLexerHTML::OtherInTag:
    case QsciLexerHTML::Script:
        return true;
    default:
        return false;
    }
}

bool inDeclaration(int style) {
    return style >= QsciLexerHTML::SGMLDefault && style <= QsciLexerHTML::SGMLBlockDefault;
}

bool inServerBlock(int style) {
    return style == QsciLexerHTML::ASPStart || style == QsciLexerHTML::ASPAtStart ||
           style == QsciLexerHTML::ASPXCComment ||
           (style >= QsciLexerHTML::ASPJavaScriptStart && style <= QsciLexerHTML::ASPJavaScriptRegex) ||
           (style >= QsciLexerHTML::ASPVBScriptStart && style <= QsciLexerHTML::ASPVBScriptUnclosedString) ||
           (style >= QsciLexerHTML::ASPPythonStart && style <= QsciLexerHTML::ASPPythonIdentifier);
}

// How far back a pass looks for the start of the server block it begins in.
constexpr long kServerBlockReach = 64 * 1024;

// Styles inside a PHP block ("<?php ... ?>"), which a "%>" closes as well.
bool inPhpBlock(int style) {
    return style == QsciLexerHTML::PHPStart ||
           (style >= QsciLexerHTML::PHPDefault && style <= QsciLexerHTML::PHPOperator) || style == kPhpComplexVariable;
}

// The style of "<%" and "%>", which QsciLexerHTML calls ASPAtStart.
constexpr int kServerDelimiter = QsciLexerHTML::ASPAtStart;

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool inPhpString(int style) {
    return style == QsciLexerHTML::PHPDoubleQuotedString || style == QsciLexerHTML::PHPSingleQuotedString ||
           style == QsciLexerHTML::PHPDoubleQuotedVariable || style == kPhpComplexVariable;
}

// Styles in which the lexer leaves a "<" uncoloured until it has read what follows, so that
// reading a following "!" as the start of "<!" colours forwards: plain text, comments, CDATA and
// strings in a tag. After any other style (a script operator, the end of an entity "&<", a "<"
// inside a tag, or a server block the lexer has lost track of, as after "<%<%%>") the "<" may
// already be coloured, and taking the "!" for "<!" colours back to before it and ends the program.
bool uncolouredBeforeBang(int style) {
    switch (style) {
    case QsciLexerHTML::Default:
    case QsciLexerHTML::HTMLComment:
    case QsciLexerHTML::CDATA:
    case QsciLexerHTML::HTMLDoubleQuotedString:
    case QsciLexerHTML::HTMLSingleQuotedString:
        return true;
    default:
        return false;
    }
}

// The word the lexer starts a page with: plain HTML, client and server scripts in JavaScript.
constexpr long kFreshState = (1L << 8) | (1L << 4);

} // namespace

PageStyler::PageStyler(QsciScintillaBase *editor) : QObject(editor), m_editor(editor) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &PageStyler::runSlice);
    connect(editor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int modificationType) { textChanged(position, modificationType); });
    send(QsciScintillaBase::SCI_SETIDLESTYLING, QsciScintillaBase::SC_IDLESTYLING_NONE);
    // Nothing here needs to hear of colours and line words changing, and the passes change
    // thousands of them per slice, each of which would otherwise be sent to every listener.
    send(QsciScintillaBase::SCI_SETMODEVENTMASK,
         QsciScintillaBase::SC_MODEVENTMASKALL &
             ~(QsciScintillaBase::SC_MOD_CHANGESTYLE | QsciScintillaBase::SC_MOD_CHANGELINESTATE));
    // The editor also colours what comes into view when its scroll bar moves, and the scroll bar
    // can move in the middle of a change (the page got shorter while it was scrolled to the end),
    // before the change is reported here and the editor's own styling held back. So the scroll
    // bar scrolls through a handler that holds it back first.
    QScrollBar *scrollBar = editor->verticalScrollBar();
    QObject::disconnect(scrollBar, SIGNAL(valueChanged(int)), editor, SLOT(handleVSb(int)));
    connect(scrollBar, &QScrollBar::valueChanged, this, [this](int line) {
        holdEditorStyling();
        send(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(line));
    });
    m_timer.start();
}

long PageStyler::send(unsigned int message, unsigned long wParam, long lParam) const {
    return m_editor->SendScintilla(message, wParam, lParam);
}

bool PageStyler::isDone() const {
    return m_nextLine >= send(QsciScintillaBase::SCI_GETLINECOUNT);
}

long PageStyler::colouredEnd() const {
    if (isDone())
        return send(QsciScintillaBase::SCI_GETLENGTH);
    return send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(m_nextLine));
}

void PageStyler::colourUpTo(long position) {
    while (!isDone() && colouredEnd() <= position)
        runSlice();
}

void PageStyler::restart() {
    m_nextLine = 0;
    holdEditorStyling();
    m_timer.start();
}

void PageStyler::setLinesPerSlice(long lines) {
    m_linesPerSlice = lines;
}

void PageStyler::textChanged(int position, int modificationType) {
    if (!(modificationType & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT)))
        return;
    m_nextLine =
        std::min(m_nextLine, send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    holdEditorStyling();
    m_timer.start();
}

// The editor colours on its own whatever it is about to show and is not yet marked coloured,
// resuming at any line; mark the page as coloured so that only these passes run the lexer.
void PageStyler::holdEditorStyling() {
    send(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(send(QsciScintillaBase::SCI_GETLENGTH)));
}

void PageStyler::runSlice() {
    QElapsedTimer clock;
    clock.start();
    const long lines = send(QsciScintillaBase::SCI_GETLINECOUNT);
    // Every line word the lexer stores makes the editor repaint its whole view, and a repaint
    // costs more than a slice of colouring; so the view is held still during the slice, and
    // afterwards only the lines it shows whose colours or fold marks changed are repainted.
    QWidget *view = m_editor->viewport();
    const bool viewWasFrozen = view->testAttribute(Qt::WA_UpdatesDisabled);
    const ShownLook before = viewWasFrozen ? ShownLook() : shownLook();
    view->setAttribute(Qt::WA_UpdatesDisabled, true);
    const long sliceEnd = m_linesPerSlice > 0 ? m_nextLine + m_linesPerSlice : lines;
    while (m_nextLine < std::min(lines, sliceEnd) && clock.elapsed() < kSliceMs) {
        const long first = m_nextLine;
        const long firstPos = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(first));
        long end = first + 1;
        while (end < std::min(lines, sliceEnd) && end - first < kMaxLinesPerPass &&
               send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(end)) - firstPos <
                   kMaxBytesPerPass)
            ++end;
        // A line with a place where the lexer may colour backwards gets a pass of its own, checked
        // before the lexer reads that place.
        const long hazard =
            findHazard(firstPos,
                       end == lines ? send(QsciScintillaBase::SCI_GETLENGTH)
                                    : send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(end)),
                       mayStartInDeclaration(first));
        if (hazard >= 0) {
            const long hazardLine = send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(hazard));
            if (hazardLine > first) {
                end = hazardLine;
            } else {
                styleHazardLine(first);
                m_nextLine = first + 1;
                continue;
            }
        }
        if (!styleLines(first, end, end == first + 1)) {
            for (long line = first; line < end; ++line)
                styleLines(line, line + 1, true);
        }
        m_nextLine = end;
    }
    holdEditorStyling();
    view->setAttribute(Qt::WA_UpdatesDisabled, viewWasFrozen);
    if (!viewWasFrozen)
        repaintChanged(before);
    if (m_nextLine < lines)
        m_timer.start();
}

// The colours and fold marks of the lines the view shows, and where they start.
PageStyler::ShownLook PageStyler::shownLook() const {
    ShownLook look;
    look.firstLine = send(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, send(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
    const long lines = send(QsciScintillaBase::SCI_GETLINECOUNT);
    const long lastLine = std::min(lines, look.firstLine + send(QsciScintillaBase::SCI_LINESONSCREEN) + 2);
    look.start = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(look.firstLine));
    const long end = lastLine >= lines
                         ? send(QsciScintillaBase::SCI_GETLENGTH)
                         : send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine));
    if (end > look.start) {
        // Characters and styles side by side, and the two closing zero bytes.
        QByteArray cells(2 * (end - look.start) + 2, '\0');
        m_editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEDTEXT, look.start, end, cells.data());
        look.styles.resize(end - look.start);
        for (qsizetype i = 0; i < look.styles.size(); ++i)
            look.styles[i] = cells[2 * i + 1];
    }
    for (long line = look.firstLine; line < lastLine; ++line)
        look.foldLevels.push_back(send(QsciScintillaBase::SCI_GETFOLDLEVEL, static_cast<unsigned long>(line)));
    return look;
}
// Repaints the lines in view whose colours or fold marks differ from `before`; the whole view
// when it has moved since.
void PageStyler::repaintChanged(const ShownLook &before) {
    QWidget *view = m_editor->viewport();
    const ShownLook after = shownLook();
    if (after.firstLine != before.firstLine || after.start != before.start ||
        after.styles.size() != before.styles.size() || after.foldLevels.size() != before.foldLevels.size()) {
        view->update();
        return;
    }
    long firstChanged = -1;
    long lastChanged = -1;
    const auto changed = [&](long line) {
        if (firstChanged < 0)
            firstChanged = line;
        lastChanged = std::max(lastChanged, line);
    };
    for (size_t i = 0; i < after.foldLevels.size(); ++i)
        if (after.foldLevels[i] != before.foldLevels[i])
            changed(after.firstLine + long(i));
    qsizetype from = 0;
    while (from < after.styles.size() && after.styles[from] == before.styles[from])
        ++from;
    if (from < after.styles.size()) {
        qsizetype to = after.styles.size() - 1;
        while (after.styles[to] == before.styles[to])
            --to;
        changed(send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(after.start + from)));
        changed(send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(after.start + to)));
    }
    if (firstChanged < 0)
        return;
    const int top = int(send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0,
                             send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstChanged))));
    const int bottom =
        int(send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0,
                 send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastChanged)))) +
        int(send(QsciScintillaBase::SCI_TEXTHEIGHT, static_cast<unsigned long>(lastChanged)));
    view->update(QRect(0, top, view->width(), bottom - top));
}

// The line the lexer will really start from when asked to start at `line`: it backs up over a
// tag or a PHP string that began on an earlier line.
long PageStyler::lexerResumeLine(long line) const {
    long pos = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    if (pos == 0)
        return line;
    const int before = int(send(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos - 1)));
    if (inTag(before)) {
        while (pos > 0 && inTag(int(send(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos - 1)))))
            pos = send(QsciScintillaBase::SCI_POSITIONFROMLINE,
                       static_cast<unsigned long>(
                           send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos - 1))));
    } else if (inPhpString(before)) {
        int style = before;
        while (pos > 0) {
            const char previous = char(send(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(pos - 1)));
            if (!inPhpString(style) && (previous == '\r' || previous == '\n'))
                break;
            --pos;
            style = int(send(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
        }
    }
    return send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
}

// The line a pass that begins at `line` really starts from. The lexer backs up over a tag or a PHP
// string begun on an earlier line, and then starts in a state that depends on how those lines were
// coloured before. Where that would take it onto a line with "<!" or "/!", or `line` is one, the
// line end before `line` is made plain so that the lexer starts at `line` as after plain text; a
// tag or PHP string running into such a line is then coloured as text from there.
long PageStyler::passStart(long line) {
    // A "<!" declaration left open at the end of the line before: the lexer does not back up over
    // it, and a server block ("<%") that it then reads first colours back to before the pass and
    // ends the program. The line end is made plain, so that the lexer starts as after plain text.
    // The same holds for a server block opened inside such a declaration and still open there.
    if (const long lineStart = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        lineStart > 0) {
        const int before = styleAt(lineStart - 1);
        const bool plain = inDeclaration(before) ||
                           ((inServerBlock(before) || inPhpBlock(before)) && blockOpenedInDeclaration(lineStart));
        if (plain) {
            send(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(lineStart - 1));
            send(QsciScintillaBase::SCI_SETSTYLING, 1, QsciLexerHTML::Default);
        }
    }
    const long from = lexerResumeLine(line);
    if (from == line)
        return line;
    const long start = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long stop = line + 1 < send(QsciScintillaBase::SCI_GETLINECOUNT)
                          ? send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
                          : send(QsciScintillaBase::SCI_GETLENGTH);
    if (findHazard(send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(from)), stop,
                   mayStartInDeclaration(from)) < 0)
        return from;
    send(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(start - 1));
    send(QsciScintillaBase::SCI_SETSTYLING, 1, QsciLexerHTML::Default);
    return line;
}

bool PageStyler::styleLines(long first, long end, bool repairOneLine) {
    const long lines = send(QsciScintillaBase::SCI_GETLINECOUNT);
    const long from = passStart(first);
    // The last line of the page has no line end, so the lexer writes no word for it.
    const long lastWritten = end == lines ? end - 2 : end - 1;
    std::vector<long> saved;
    saved.reserve(size_t(end - from));
    for (long line = from; line < end; ++line) {
        saved.push_back(send(QsciScintillaBase::SCI_GETLINESTATE, static_cast<unsigned long>(line)));
        send(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line), kUnwritten);
    }
    const long start = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(first));
    const long stop = end == lines ? send(QsciScintillaBase::SCI_GETLENGTH)
                                   : send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(end));
    send(QsciScintillaBase::SCI_COLOURISE, static_cast<unsigned long>(start), stop);

    long top = -1;
    long topWord = 0;
    for (long line = end - 1; line >= from && top < 0; --line) {
        const long word = send(QsciScintillaBase::SCI_GETLINESTATE, static_cast<unsigned long>(line));
        if (word != kUnwritten) {
            top = line;
            topWord = word;
        }
    }
    const auto restore = [&](long line) {
        send(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line), saved[size_t(line - from)]);
    };
    // Lines before `first` were right before this pass; a pass that lost count may have
    // written other lines' words over them.
    for (long line = from; line < first; ++line)
        restore(line);
    if (end == lines)
        restore(end - 1);
    if (top >= lastWritten)
        return true;
    if (repairOneLine) {
        // The last word the lexer wrote is the one for this line's end, wherever it landed. When
        // the line's own end was stepped over, the next pass backs up over the line and does
        // not read its word.
        send(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(first),
             top >= 0 ? topWord : saved[size_t(first - from)]);
        return true;
    }
    for (long line = first; line < end; ++line)
        restore(line);
    return false;
}

int PageStyler::styleAt(long position) const {
    return int(send(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(position)));
}

// Whether the server or PHP block that `position` is inside, or right after, was opened inside a
// "<!" declaration, so that the lexer goes back into the declaration where the block ends. A block
// reaching further back than the look-back is taken to have been.
bool PageStyler::blockOpenedInDeclaration(long position) const {
    long blockStart = position;
    const long limit = std::max(0L, position - kServerBlockReach);
    while (blockStart > limit && (inServerBlock(styleAt(blockStart - 1)) || inPhpBlock(styleAt(blockStart - 1))))
        --blockStart;
    return blockStart == limit ? blockStart > 0 : inDeclaration(styleAt(blockStart - 1));
}

// Whether the lexer may be inside a "<!" declaration when it starts at `line`: the line end
// before it is coloured as one, or the block of script it starts in was opened inside one (the
// lexer's word for the line before holds the state a block returns to when it ends).
bool PageStyler::mayStartInDeclaration(long line) const {
    if (line == 0)
        return false;
    const long lineStart = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long returnState =
        (send(QsciScintillaBase::SCI_GETLINESTATE, static_cast<unsigned long>(line - 1)) >> 12) & 0xFF;
    return inDeclaration(styleAt(lineStart - 1)) || inDeclaration(int(returnState));
}

// Position of the first place in (start, stop) where the lexer may colour back to before what it
// has coloured, or -1: the "!" of "<!" or "/!", and, with `inDeclaration` (only inside a "<!"
// declaration does the lexer look back there), a letter after "%" or "%>".
long PageStyler::findHazard(long start, long stop, bool inDeclaration) const {
    if (stop - start < 2)
        return -1;
    const char *text = reinterpret_cast<const char *>(
        send(QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), stop - start));
    const QByteArrayView range(text, stop - start);
    long found = -1;
    for (qsizetype at = range.indexOf('!', 1); at >= 0; at = range.indexOf('!', at + 1)) {
        if (range[at - 1] == '<' || range[at - 1] == '/') {
            found = start + at;
            break;
        }
    }
    if (!inDeclaration)
        return found;
    const qsizetype searchEnd = found >= 0 ? found - start : range.size();
    for (qsizetype at = range.indexOf('%'); at >= 0 && at + 1 < searchEnd; at = range.indexOf('%', at + 1)) {
        if (isAsciiLetter(range[at + 1]))
            return start + at + 1;
        if (at + 2 < searchEnd && range[at + 1] == '>' && isAsciiLetter(range[at + 2]))
            return start + at + 2;
    }
    return found;
}

// Whether the lexer, having coloured up to the "%"-hazard at `at`, would colour back from there:
// the "%" before it is already coloured, as the end of a server block that returns into a
// declaration, or as the end of a parameter entity ("%a%b").
bool PageStyler::colouredBackAt(long at) const {
    const char before = char(send(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(at - 1)));
    const int style = styleAt(at - 1);
    if (before == '%')
        return style == QsciLexerHTML::SGMLError;
    return style == kServerDelimiter && blockOpenedInDeclaration(at - 2);
}

// Colours a line that holds a place where the lexer may colour backwards (see findHazard()).
void PageStyler::styleHazardLine(long line) {
    const long start = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long stop = line + 1 < send(QsciScintillaBase::SCI_GETLINECOUNT)
                          ? send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
                          : send(QsciScintillaBase::SCI_GETLENGTH);
    for (long hazard = findHazard(start, stop, true); hazard >= 0; hazard = findHazard(hazard, stop, true)) {
        // Colour up to the hazard from where the real pass starts, so that the lexer is in the state
        // the real pass would be in, and see what it made of what comes before.
        // "/!" in a tag ("</!", "<6/!") takes the lexer into declarations, where some parameters
        // (as in "</!%t%K") make it colour backwards; such a tag is never valid, so it and the
        // rest of its line stay plain.
        const char at = char(send(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(hazard)));
        const bool bang = at == '!';
        const bool closing =
            bang && send(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(hazard - 1)) == '/';
        const bool tagStart = closing && hazard >= start + 2 &&
                              send(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(hazard - 2)) == '<';
        const long colourTo = !closing ? hazard : tagStart ? hazard - 2 : hazard - 1;
        const long from = passStart(line);
        std::vector<long> saved;
        for (long l = from; l <= line; ++l)
            saved.push_back(send(QsciScintillaBase::SCI_GETLINESTATE, static_cast<unsigned long>(l)));
        send(QsciScintillaBase::SCI_COLOURISE, static_cast<unsigned long>(start), colourTo);
        for (long l = from; l <= line; ++l)
            send(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(l), saved[size_t(l - from)]);
        const bool backwards = bang ? closing || !uncolouredBeforeBang(styleAt(hazard - 1)) : colouredBackAt(hazard);
        if (backwards) {
            // Leave the rest of the line plain and let the next line start afresh.
            send(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(colourTo));
            send(QsciScintillaBase::SCI_SETSTYLING, static_cast<unsigned long>(stop - colourTo), 0);
            send(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line), kFreshState);
            return;
        }
    }
    styleLines(line, line + 1, true);
}
