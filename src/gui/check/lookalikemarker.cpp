/*
 * Draws a squiggle under each look-alike character on the lines in view, looking again a short
 * while after each insertion, deletion or scroll. scan() reads characters and lexer styles
 * together from the editor and hands them to LookAlikes::find(); refreshNow() clears the marks
 * over the visible span and fills them again from what scan() returned. toolTipAt() reads a marked
 * character back to explain it on hover, and setEnabled(false) stops the timer and removes every
 * mark.
 */
#include "lookalikemarker.h"

#include "gui/editor/codeeditor.h"

#include <QToolTip>

namespace {

// A page of one long line is looked at only this far from the start of the view.
constexpr long scanLimit = 1 << 20;

} // namespace

LookAlikeMarker::LookAlikeMarker(CodeEditor *editor) : QObject(editor), m_editor(editor) {
    editor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, indicator, QsciScintillaBase::INDIC_SQUIGGLE);
    editor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, indicator, 0x0000e0); // BGR: red
    editor->SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, 500);

    m_timer.setSingleShot(true);
    m_timer.setInterval(150);
    connect(&m_timer, &QTimer::timeout, this, &LookAlikeMarker::refreshNow);
    // Only insertions and deletions count; other modifications, such as style changes, do not
    // restart the timer.
    connect(editor, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int type) {
        if (type & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT))
            schedule();
    });
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & (QsciScintillaBase::SC_UPDATE_V_SCROLL | QsciScintillaBase::SC_UPDATE_H_SCROLL))
            schedule();
    });
    connect(editor, &QsciScintillaBase::SCN_DWELLSTART, this, &LookAlikeMarker::showToolTip);
    connect(editor, &QsciScintillaBase::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
    schedule();
}

void LookAlikeMarker::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) {
        m_timer.stop();
        if (m_editor) {
            m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, indicator);
            // The clear spans the whole document, from 0 to its length, not only the lines in
            // view.
            m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL,
                                    m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
        }
    } else {
        schedule();
    }
}

void LookAlikeMarker::schedule() {
    // Each call restarts the 150 ms single-shot timer, so a run of keystrokes or scroll steps
    // leads to a single refresh 150 ms after the last one.
    if (m_enabled)
        m_timer.start();
}

QList<LookAlike> LookAlikeMarker::scan(CodeEditor *e, long start, long end, long *styledEnd) {
    // Nothing past the editor's coloured end is read; styledEnd reports where the read stopped.
    const long styled = qMin(end, e->colouredEnd());
    if (styledEnd)
        *styledEnd = styled;
    if (styled <= start)
        return {};
    // Characters and styles side by side (two bytes a position); each UTF-16 unit then takes
    // the style of the first byte of its character.
    const qsizetype n = styled - start;
    // Scintilla writes two bytes per position and ends with two zero bytes, hence the extra 2.
    QByteArray styledText(2 * n + 2, '\0');
    e->SendScintilla(QsciScintillaBase::SCI_GETSTYLEDTEXT, start, styled, styledText.data());
    const char *pairs = styledText.constData();
    QByteArray bytes(n, '\0');
    char *byte = bytes.data();
    for (qsizetype i = 0; i < n; ++i)
        byte[i] = pairs[2 * i];
    const QString text = QString::fromUtf8(bytes);
    QByteArray styles(text.size(), '\0');
    char *style = styles.data();
    qsizetype at = 0;
    // `at` is the byte index where the character of unit k begins: a unit below 0x80 steps one
    // byte, below 0x800 two (é, U+00E9, steps 2), other units three, and a high surrogate four.
    for (qsizetype k = 0; k < text.size() && at < n; ++k) {
        style[k] = pairs[2 * at + 1];
        const char16_t u = text[k].unicode();
        // A lone low surrogate is the second half of a four-byte character already passed.
        at += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isHighSurrogate(u) ? 4 : QChar::isLowSurrogate(u) ? 0 : 3;
    }
    const int base = e->offsetOfPosition(start);
    return LookAlikes::find(text, reinterpret_cast<const unsigned char *>(styles.constData()), base);
}

void LookAlikeMarker::refreshNow() {
    m_timer.stop();
    CodeEditor *e = m_editor;
    if (!e || !m_enabled)
        return;
    const long length = e->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long firstVisible = e->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const long onScreen = e->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    const long firstLine = e->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, firstVisible);
    // Reads one display line past the screen's count, so a partly shown bottom line is included;
    // DOCLINEFROMVISIBLE maps display lines to document lines, which differ once lines wrap or
    // fold.
    const long lastLine = e->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, firstVisible + onScreen + 1);
    const long start = e->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine);
    const long end = qMin(qMin(length, start + scanLimit),
                          long(e->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, lastLine)));
    // Only what the background colouring has reached is read (scan() stops there); a later
    // refresh picks up the rest.
    const QList<LookAlike> found = scan(e, start, end);
    // Look again once the background colouring has reached the rest of the visible lines.
    if (e->colouredEnd() < end)
        schedule();
    e->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, indicator);
    // Clearing exactly [start, end) first drops marks that no longer apply there, while marks
    // outside that span stay as they were.
    e->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(start), end - start);
    for (const LookAlike &m : found) {
        // A mark covers the bytes of one UTF-16 unit: for é at offset 10, positionOfOffset(11)
        // minus positionOfOffset(10) is 2.
        const long position = e->positionOfOffset(m.offset);
        e->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(position),
                         e->positionOfOffset(m.offset + 1) - position);
    }
}

QString LookAlikeMarker::toolTipAt(long position) const {
    CodeEditor *e = m_editor;
    if (!e || position < 0 ||
        !e->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, indicator, static_cast<unsigned long>(position)))
        return QString();
    // The character explained is the one at the start of the indicator run that holds position,
    // read as its bytes up to the next UTF-16 offset.
    const long start =
        e->SendScintilla(QsciScintillaBase::SCI_INDICATORSTART, indicator, static_cast<unsigned long>(position));
    const int offset = e->offsetOfPosition(start);
    const long next = e->positionOfOffset(offset + 1);
    const auto *bytes =
        reinterpret_cast<const char *>(e->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, start, next - start));
    const QString c = bytes ? QString::fromUtf8(bytes, next - start) : QString();
    // Only a character of one UTF-16 unit gets an explanation; one of two units, or nothing read,
    // gives an empty tip.
    return c.size() == 1 ? LookAlikes::explanation(c[0]) : QString();
}

void LookAlikeMarker::showToolTip(int position, int x, int y) {
    const QString tip = toolTipAt(position);
    if (!tip.isEmpty() && m_editor)
        QToolTip::showText(m_editor->viewport()->mapToGlobal(QPoint(x, y)), tip, m_editor->viewport());
}
