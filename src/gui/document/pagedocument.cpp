/*
 * Puts the editor component behind an interface counted in UTF-16 offsets, while the editor counts
 * UTF-8 byte positions. positionOf() and offsetOf() convert from the start of the nearest line or
 * from the place converted last. That cached place is moved or dropped on each modification, so
 * conversions in ascending order stay short. Modification notices become textChanged(), and
 * edited(PageEdit) when someone listens. Marks use the editor's indicators, one per Mark kind.
 * Undo grouping, the modified flag and the current project pass straight through to the editor and
 * AppState.
 */
#include "pagedocument.h"

#include "gui/editor/codeeditor.h"

#include <QMetaMethod>

#include <cstdlib>
#include <cstring>

namespace {

using Sci = QsciScintillaBase;

// UTF-8 bytes of a UTF-16 unit: a surrogate pair's four bytes count with its first half.
int utf8Width(char16_t u) {
    // Example: U+00E9 takes 2; in a surrogate pair the high half takes 4 and the low half 0, so
    // the pair sums to 4.
    return u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isHighSurrogate(u) ? 4 : QChar::isLowSurrogate(u) ? 0 : 3;
}

// UTF-16 units of UTF-8 bytes: one for each character, two for one of four bytes.
int utf16Units(const char *bytes, qsizetype length) {
    // Counts only lead bytes, skipping continuation bytes of the form 10xxxxxx. Example: "a€" plus
    // a four-byte emoji is 1+3+4 bytes and 1+1+2 units.
    int units = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        units += (b & 0xc0) != 0x80 ? (b >= 0xf0 ? 2 : 1) : 0;
    }
    return units;
}

} // namespace

// Groups every editor change made in this object's lifetime into one undo action; the destructor
// closes it on any way out of the scope.
PageDocument::UndoStep::UndoStep(PageDocument &document) : m_document(document) {
    m_document.beginUndoStep();
}

PageDocument::UndoStep::~UndoStep() {
    m_document.endUndoStep();
}

PageDocument::PageDocument(CodeEditor *editor, AppState &state) : QObject(editor), m_editor(editor), m_state(state) {
    // The Mark value is the indicator number. An alpha of -1 keeps the editor's default, and under
    // draws the mark beneath the text.
    auto look = [this](Mark kind, int style, long bgr, int alpha, bool under) {
        const auto indicator = static_cast<unsigned long>(kind);
        send(Sci::SCI_INDICSETSTYLE, indicator, style);
        send(Sci::SCI_INDICSETFORE, indicator, bgr);
        if (alpha >= 0)
            send(Sci::SCI_INDICSETALPHA, indicator, alpha);
        if (under)
            send(Sci::SCI_INDICSETUNDER, indicator, 1);
    };
    look(Mark::FindHit, Sci::INDIC_ROUNDBOX, 0x00a5ff, 90, true);    // BGR: orange
    look(Mark::TagPair, Sci::INDIC_STRAIGHTBOX, 0x3cb371, 70, true); // BGR: green
    look(Mark::LookAlike, Sci::INDIC_SQUIGGLE, 0x0000e0, -1, false); // BGR: red

    connect(editor, &Sci::SCN_MODIFIED, this,
            [this](int position, int type, const char *text, int length, int linesAdded) {
                modified(position, type, text, length, linesAdded);
            });
    connect(editor, &QsciScintilla::modificationChanged, this, &PageDocument::modificationChanged);
    // One notice may carry both kinds of update, and then both signals are emitted.
    connect(editor, &Sci::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & (Sci::SC_UPDATE_V_SCROLL | Sci::SC_UPDATE_H_SCROLL))
            emit viewScrolled();
        if (updated & (Sci::SC_UPDATE_SELECTION | Sci::SC_UPDATE_CONTENT))
            emit caretUpdated();
    });
    connect(editor, &Sci::SCN_DWELLSTART, this, [this](int position, int x, int y) {
        // A negative position means the pointer rests off the text; it is passed on as -1.
        emit hoverStarted(position < 0 ? -1 : offsetOf(position), QPoint(x, y));
    });
    connect(editor, &Sci::SCN_DWELLEND, this, &PageDocument::hoverEnded);
    connect(&state, &AppState::projectChanged, this, &PageDocument::projectChanged);
}

long PageDocument::send(unsigned int message, unsigned long wParam, long lParam) const {
    return m_editor->SendScintilla(message, wParam, lParam);
}

// --- Offsets and positions

long PageDocument::positionOf(int offset) const {
    // Starts from the first position of the line that holds the offset, where the editor knows
    // both counts.
    if (offset <= 0)
        return 0;
    const long line = send(Sci::SCI_LINEFROMINDEXPOSITION, offset, Sci::SC_LINECHARACTERINDEX_UTF16);
    int anchorOffset = int(send(Sci::SCI_INDEXPOSITIONFROMLINE, line, Sci::SC_LINECHARACTERINDEX_UTF16));
    long anchor = send(Sci::SCI_POSITIONFROMLINE, line);
    // The place converted last is used when it is nearer; it is known good only while the text
    // has the length it had then (a listener of the editor may ask before the edit reached us).
    if (m_hintOffset >= 0 && send(Sci::SCI_GETLENGTH) == m_hintLength &&
        std::abs(offset - m_hintOffset) < offset - anchorOffset) {
        anchorOffset = m_hintOffset;
        anchor = m_hintPosition;
    }
    // The editor answers 0 for an offset past the end or between the halves of a surrogate pair
    // (the character's start stands for the latter).
    auto walk = [&](int to, long *position) {
        // A walk of zero units needs no request; the anchor itself is the answer.
        if (to == anchorOffset) {
            *position = anchor;
            return true;
        }
        *position = send(Sci::SCI_POSITIONRELATIVECODEUNITS, anchor, to - anchorOffset);
        // A result of 0, or the anchor itself for a nonzero walk, is taken as a failure.
        return *position > 0 && *position != anchor;
    };
    long position = 0;
    if (!walk(offset, &position)) {
        // One unit back lands at the start of the character whose halves the offset split. If that
        // fails too, the offset lies past the end.
        if (!walk(offset - 1, &position))
            return send(Sci::SCI_GETLENGTH); // past the end
        offset -= 1;
    }
    // The hint is stored for the offset actually reached, together with the text length that keeps
    // it valid.
    m_hintOffset = offset;
    m_hintPosition = position;
    m_hintLength = send(Sci::SCI_GETLENGTH);
    return position;
}

int PageDocument::offsetOf(long position) const {
    // Converts the other way, from the same line anchor or from the place converted last when it
    // is nearer.
    if (position <= 0)
        return 0;
    const long line = send(Sci::SCI_LINEFROMPOSITION, position);
    long anchor = send(Sci::SCI_POSITIONFROMLINE, line);
    long anchorOffset = send(Sci::SCI_INDEXPOSITIONFROMLINE, line, Sci::SC_LINECHARACTERINDEX_UTF16);
    if (m_hintOffset >= 0 && send(Sci::SCI_GETLENGTH) == m_hintLength &&
        std::abs(position - m_hintPosition) < position - anchor) {
        anchor = m_hintPosition;
        anchorOffset = m_hintOffset;
    }
    // The place converted last may lie after the position; the count then runs backwards and is
    // subtracted.
    const long units = position >= anchor ? send(Sci::SCI_COUNTCODEUNITS, anchor, position)
                                          : -send(Sci::SCI_COUNTCODEUNITS, position, anchor);
    m_hintOffset = int(anchorOffset + units);
    m_hintPosition = position;
    m_hintLength = send(Sci::SCI_GETLENGTH);
    return m_hintOffset;
}

// Notices of interest come in two calls for a deletion: one before the bytes go, one after. An
// insertion sends one call after the bytes arrive.
void PageDocument::modified(int position, int type, const char *text, int length, int linesAdded) {
    static const QMetaMethod editedSignal = QMetaMethod::fromSignal(&PageDocument::edited);
    const long total = send(Sci::SCI_GETLENGTH);
    if (type & Sci::SC_MOD_BEFOREDELETE) {
        // Afterwards the removed text is gone, and with it its length in UTF-16 units.
        const bool measure = isSignalConnected(editedSignal);
        if (measure) {
            m_removeStart = offsetOf(position);
            m_removeEnd = offsetOf(position + length);
        }
        // The place converted last moves to where it will be once the text is gone.
        if (m_hintOffset >= 0 && m_hintLength == total) {
            // A removal wholly before the cached place shifts it back by the removed units and
            // bytes; one that covers it drops it. One after it leaves it as is.
            if (position + length <= m_hintPosition) {
                m_hintOffset -= measure ? m_removeEnd - m_removeStart
                                        : int(send(Sci::SCI_COUNTCODEUNITS, position, position + length));
                m_hintPosition -= length;
            } else if (position < m_hintPosition) {
                m_hintOffset = -1;
            }
            // Set to the length after the deletion, so the later delete notice finds the hint
            // still valid.
            m_hintLength = total - length;
        } else {
            m_hintOffset = -1;
        }
        return;
    }
    const bool inserted = type & Sci::SC_MOD_INSERTTEXT;
    if (!inserted && !(type & Sci::SC_MOD_DELETETEXT))
        return;
    // The hint predates this insertion only if its length plus the inserted bytes gives the new
    // total.
    if (inserted && m_hintOffset >= 0 && m_hintLength + length == total) {
        // Known from before the insertion.
        if (position < m_hintPosition) {
            // Without the inserted text its width in units is unknown, so the hint is dropped.
            m_hintOffset = text ? m_hintOffset + utf16Units(text, length) : -1;
            m_hintPosition += length;
        }
        m_hintLength = total;
    } else if (m_hintLength != total) {
        m_hintOffset = -1;
    }
    if (isSignalConnected(editedSignal)) {
        PageEdit edit;
        if (inserted) {
            edit.offset = offsetOf(position);
            // Without text, the inserted width is measured from the converted end of the
            // insertion.
            edit.inserted = text ? utf16Units(text, length) : offsetOf(position + length) - edit.offset;
        } else {
            // Measured in the before-delete call, while the removed text still existed.
            edit.offset = m_removeStart;
            edit.removed = m_removeEnd - m_removeStart;
        }
        edit.linesAdded = linesAdded;
        // endLine is one past the line where the change ends, and endLineStart is the offset at
        // which that ending line begins.
        const long endLine =
            send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(inserted ? position + length : position));
        edit.endLine = int(endLine) + 1;
        edit.endLineStart = int(send(Sci::SCI_INDEXPOSITIONFROMLINE, endLine, Sci::SC_LINECHARACTERINDEX_UTF16));
        emit edited(edit);
    }
    emit textChanged();
}

// --- The text

int PageDocument::length() const {
    // The page length in UTF-16 units is the offset of the byte length.
    return offsetOf(send(Sci::SCI_GETLENGTH));
}

QString PageDocument::text() const {
    return m_editor->wholeText();
}

QString PageDocument::text(int from, int to) const {
    const long start = positionOf(from);
    const long end = positionOf(to);
    if (end <= start)
        return QString();
    // Reads straight from the editor's buffer, decoding the exact byte count.
    const auto *bytes = reinterpret_cast<const char *>(send(Sci::SCI_GETRANGEPOINTER, start, end - start));
    return bytes ? QString::fromUtf8(bytes, end - start) : QString();
}

void PageDocument::replace(int from, int to, const QString &text) {
    const long start = positionOf(from);
    const long end = positionOf(to);
    // With an explicit length, so that a zero byte in the text does not cut it short.
    const QByteArray bytes = text.toUtf8();
    UndoStep step(*this);
    // The whole replacement is one undo action, held by step until the function returns.
    send(Sci::SCI_SETTARGETRANGE, start, end);
    send(Sci::SCI_REPLACETARGET, bytes.size(), reinterpret_cast<long>(bytes.constData()));
}

void PageDocument::setTextAsUnsavedChange(QByteArrayView utf8, const std::function<void()> &oldTextGone) {
    // Undo collection is off while the old text is cleared, so the clearing itself cannot be
    // undone.
    send(Sci::SCI_SETUNDOCOLLECTION, 0);
    send(Sci::SCI_CLEARALL);
    send(Sci::SCI_EMPTYUNDOBUFFER);
    send(Sci::SCI_SETUNDOCOLLECTION, 1);
    // No undo may bring the page back to an "unmodified" state: that would let go of its journal
    // and let the program end without asking. A save point on a step that is then undone and
    // replaced by the new text can never be reached again.
    send(Sci::SCI_APPENDTEXT, 1, reinterpret_cast<long>(" "));
    send(Sci::SCI_SETSAVEPOINT);
    // After the undo the page sits before the save point, so it counts as modified; the new text
    // then goes in as one further step.
    send(Sci::SCI_UNDO);
    if (oldTextGone)
        oldTextGone();
    send(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), reinterpret_cast<long>(utf8.data()));
    // The caret and view start at the top of the new text.
    send(Sci::SCI_GOTOPOS, 0);
}

qsizetype PageDocument::utf8Length() const {
    // Bytes, unlike length(), which counts UTF-16 units.
    return send(Sci::SCI_GETLENGTH);
}

void PageDocument::copyUtf8(qsizetype from, qsizetype count, char *into) const {
    // from and count are byte positions; a count of zero or less copies nothing.
    if (count <= 0)
        return;
    const auto *bytes = reinterpret_cast<const char *>(send(Sci::SCI_GETRANGEPOINTER, from, count));
    std::memcpy(into, bytes, size_t(count));
}

// --- Lines

int PageDocument::lineCount() const {
    return int(send(Sci::SCI_GETLINECOUNT));
}

int PageDocument::lineOfOffset(int offset) const {
    // A negative offset or line is treated as 0.
    return int(send(Sci::SCI_LINEFROMINDEXPOSITION, qMax(0, offset), Sci::SC_LINECHARACTERINDEX_UTF16));
}

int PageDocument::lineStart(int line) const {
    return int(send(Sci::SCI_INDEXPOSITIONFROMLINE, qMax(0, line), Sci::SC_LINECHARACTERINDEX_UTF16));
}

// --- Selection and view

int PageDocument::selectionStart() const {
    return offsetOf(send(Sci::SCI_GETSELECTIONSTART));
}

int PageDocument::selectionLength() const {
    const long start = send(Sci::SCI_GETSELECTIONSTART);
    const long end = send(Sci::SCI_GETSELECTIONEND);
    // Both ends are converted, so the length is in UTF-16 units, not bytes.
    return offsetOf(end) - offsetOf(start);
}

QString PageDocument::selectedText() const {
    return m_editor->selectedText();
}

int PageDocument::caretOffset() const {
    return offsetOf(send(Sci::SCI_GETCURRENTPOS));
}

void PageDocument::select(int offset, int length) {
    const long start = positionOf(offset);
    // The start is converted first so that the end's conversion can begin from it.
    send(Sci::SCI_SETSEL, start, positionOf(offset + length));
}

void PageDocument::replaceSelection(const QString &text) {
    m_editor->replaceSelection(text);
}

void PageDocument::scrollToRange(int from, int to) {
    const long start = positionOf(from);
    // The start is the primary range end, kept visible first; the end is shown only if it fits as
    // well.
    send(Sci::SCI_SCROLLRANGE, positionOf(to), start);
}

void PageDocument::goToLine(int line) {
    // Moves the caret to the line, then scrolls it to mid-screen. Counting uses display lines, so
    // folded and wrapped lines are measured as shown.
    send(Sci::SCI_GOTOLINE, line);
    const long onScreen = send(Sci::SCI_LINESONSCREEN);
    const long visible = send(Sci::SCI_VISIBLEFROMDOCLINE, line);
    send(Sci::SCI_SETFIRSTVISIBLELINE, qMax(0L, visible - onScreen / 2));
}

// Covers the shown lines plus linesBelow more, up to limit bytes.
PageDocument::Span PageDocument::visibleSpan(int linesBelow, long limit) const {
    const long lines = send(Sci::SCI_GETLINECOUNT);
    const long firstVisible = send(Sci::SCI_GETFIRSTVISIBLELINE);
    const long first = send(Sci::SCI_DOCLINEFROMVISIBLE, firstVisible);
    const long last = qMin(
        lines - 1, long(send(Sci::SCI_DOCLINEFROMVISIBLE, firstVisible + send(Sci::SCI_LINESONSCREEN) + linesBelow)));
    const long start = send(Sci::SCI_POSITIONFROMLINE, first);
    long end = last + 1 < lines ? send(Sci::SCI_POSITIONFROMLINE, last + 1) : send(Sci::SCI_GETLENGTH);
    if (end - start > limit)
        end = send(Sci::SCI_POSITIONBEFORE, start + limit);
    const int from = lineStart(int(first));
    // qMax keeps the span from being inverted when the end converts to less than the line start.
    return Span{from, qMax(from, offsetOf(end))};
}

PageDocument::ViewPlace PageDocument::viewPlace() const {
    // The first display line and the horizontal scroll in pixels, taken in that pair.
    return ViewPlace{send(Sci::SCI_GETFIRSTVISIBLELINE), send(Sci::SCI_GETXOFFSET)};
}

void PageDocument::setViewPlace(const ViewPlace &place) {
    setFirstVisibleLine(place.firstLine);
    send(Sci::SCI_SETXOFFSET, place.xOffset);
}

void PageDocument::setFirstVisibleLine(long line) {
    send(Sci::SCI_SETFIRSTVISIBLELINE, line);
}

// --- Styles

int PageDocument::styleAt(int offset) const {
    // The style number of the byte where the offset's character begins.
    return int(send(Sci::SCI_GETSTYLEAT, positionOf(offset)));
}

bool PageDocument::isStyled() const {
    return m_editor->isColoured();
}

int PageDocument::styledEnd() const {
    return offsetOf(m_editor->colouredEnd());
}

QString PageDocument::styledText(int from, int to, QByteArray *styles) const {
    styles->clear();
    const long start = positionOf(from);
    // Text beyond the part already coloured has no reliable style, so the span stops there.
    const long end = qMin(positionOf(to), m_editor->colouredEnd());
    if (end <= start)
        return QString();
    // Characters and styles side by side (two bytes a position); each UTF-16 unit then takes
    // the style of the first byte of its character.
    const qsizetype n = end - start;
    // The editor returns a character byte and a style byte for each position, plus two closing
    // zero bytes, hence 2n+2.
    QByteArray styledBytes(2 * n + 2, '\0');
    m_editor->SendScintilla(Sci::SCI_GETSTYLEDTEXT, start, end, styledBytes.data());
    const char *pairs = styledBytes.constData();
    QByteArray bytes(n, '\0');
    char *byte = bytes.data();
    for (qsizetype i = 0; i < n; ++i)
        byte[i] = pairs[2 * i];
    const QString text = QString::fromUtf8(bytes);
    styles->resize(text.size());
    char *style = styles->data();
    qsizetype at = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        // The low half of a surrogate pair has width 0, so it reuses the style of the pair's first
        // byte. qMin keeps the index within the n bytes read.
        style[k] = pairs[2 * qMin(at, n - 1) + 1];
        at += utf8Width(text[k].unicode());
    }
    return text;
}

// --- Marks

void PageDocument::clearMarks(Mark kind) {
    send(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kind));
    // Clears this kind over the whole text; other kinds remain.
    send(Sci::SCI_INDICATORCLEARRANGE, 0, send(Sci::SCI_GETLENGTH));
}

void PageDocument::setMarks(Mark kind, Span within, const QList<Span> &spans) {
    send(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kind));
    const long start = positionOf(within.from);
    // Only the given part is cleared, so marks elsewhere remain.
    send(Sci::SCI_INDICATORCLEARRANGE, start, positionOf(within.to) - start);
    // In order of offset, each conversion starts from the one before.
    for (const Span &s : spans) {
        const long from = positionOf(s.from);
        const long to = positionOf(s.to);
        // Empty or inverted spans are skipped.
        if (to > from)
            send(Sci::SCI_INDICATORFILLRANGE, from, to - from);
    }
}

PageDocument::Span PageDocument::markAt(Mark kind, int offset) const {
    const auto indicator = static_cast<unsigned long>(kind);
    const long position = positionOf(offset);
    // Gives {-1, -1} when no mark of this kind covers the offset.
    if (offset < 0 || !send(Sci::SCI_INDICATORVALUEAT, indicator, position))
        return Span{-1, -1};
    // The extent of the whole run of this mark that holds the position, converted back to offsets.
    const long start = send(Sci::SCI_INDICATORSTART, indicator, position);
    const long end = send(Sci::SCI_INDICATOREND, indicator, position);
    const int from = offsetOf(start);
    return Span{from, offsetOf(end)};
}

void PageDocument::setHoverDelay(int ms) {
    // The delay in milliseconds before the hover notices behind hoverStarted() and hoverEnded().
    send(Sci::SCI_SETMOUSEDWELLTIME, static_cast<unsigned long>(ms));
}

// --- Modified flag and undo

bool PageDocument::isModified() const {
    return m_editor->isModified();
}

void PageDocument::setModified(bool modified) {
    m_editor->setModified(modified);
}

void PageDocument::beginUndoStep() {
    m_editor->beginUndoAction();
}

void PageDocument::endUndoStep() {
    m_editor->endUndoAction();
}

// --- The project

const CurrentProject &PageDocument::currentProject() const {
    return m_state.currentProject();
}

void PageDocument::setCurrentProject(const CurrentProject &project) {
    // Stored in AppState, which emits projectChanged; that signal reaches this object's
    // projectChanged through the constructor's connection.
    m_state.setCurrentProject(project);
}
