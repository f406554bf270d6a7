#include "codeeditor.h"

#include "base/typing/autoindent.h"
#include "base/typing/closingtags.h"
#include "base/typing/htmlscan.h"
#include "base/typing/linecomments.h"
#include "gui/common/twips.h"
#include "gui/editor/pagestyler.h"
#include "gui/editor/typingaids.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerhtml.h>
#include <algorithm>
#include <vector>

namespace {

constexpr int foldMargin = 2;
constexpr QKeyCombination ctrlD = Qt::CTRL | Qt::Key_D;

bool isScriptStyle(int style) {
    return (style >= QsciLexerHTML::JavaScriptStart && style <= QsciLexerHTML::JavaScriptRegex) ||
           (style >= QsciLexerHTML::ASPJavaScriptStart && style <= QsciLexerHTML::ASPJavaScriptRegex);
}

} // namespace

CodeEditor::CodeEditor(QWidget *parent) : QsciScintilla(parent) {
    setObjectName(QStringLiteral("codebox"));
    setUtf8(true);
    setEolMode(QsciScintilla::EolWindows);
    setEolVisibility(false);
    const QFont font = uiFont(9);
    setFont(font);
    auto *lexer = new QsciLexerHTML(this);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    // Fold points: elements, comments, script and style blocks, and braces and comments inside
    // scripts; a blank line after a block stays outside its fold.
    lexer->setFoldCompact(false);
    lexer->setFoldScriptComments(true);
    setLexer(lexer);
    setFolding(QsciScintilla::BoxedTreeFoldStyle, foldMargin);
    m_foldMarginWidth = marginWidth(foldMargin);
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginWidth(0, QStringLiteral("000000"));
    setMarginLineNumbers(0, true);
    setWrapMode(QsciScintilla::WrapNone);
    setCaretLineBackgroundColor(QColor(0xe8, 0xf0, 0xfc));
    // Several carets: Ctrl+click adds one, Alt+drag selects a rectangle (see the mouse events),
    // and Ctrl+D, which the component gives to duplicating the line, adds the next occurrence
    // of the selection.
    if (QsciCommand *duplicate = standardCommands()->boundTo(ctrlD.toCombined()))
        duplicate->setKey(0);
    // Colours the page in the background, so that a jump deep into a large page does not wait
    // for everything above it to be coloured.
    m_styler = new PageStyler(this);
    // Keep a UTF-16 index of every line so that offsets convert without scanning the page.
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, lineIndexKinds);
    // Keep the laid-out lines of the whole view, not only the caret's: a keystroke then repaints
    // without shaping every visible line again, which with Chinese text is most of a repaint.
    SendScintilla(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, [this](int position, int type, const char *text, int length) {
        if (type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))
            keepLineIndex(position, type, text, length);
    });
    m_aids = new TypingAids(this);
    applySettings(EditorSettings::load());
}

void CodeEditor::applySettings(const EditorSettings &settings) {
    m_settings = settings;
    setTabWidth(settings.tabWidth);
    setIndentationsUseTabs(settings.indentWithTabs);
    const QFont font = uiFont(settings.fontSize);
    setFont(font);
    if (QsciLexer *pageLexer = lexer()) {
        pageLexer->setDefaultFont(font);
        pageLexer->setFont(font);
    }
    // The line numbers in the same size, their margin as wide as six digits of it.
    setMarginsFont(font);
    setMarginWidth(0, QStringLiteral("000000"));

    if (!settings.folding)
        SendScintilla(SCI_FOLDALL, SC_FOLDACTION_EXPAND); // nothing stays hidden without a margin to open it
    setMarginWidth(foldMargin, settings.folding ? m_foldMarginWidth : 0);
    setCaretLineVisible(settings.caretLine);
    setIndentationGuides(settings.indentGuides);

    const bool several = settings.multipleCarets;
    if (!several && SendScintilla(SCI_GETSELECTIONS) > 1) {
        // Only the main selection stays.
        const long caret = SendScintilla(SCI_GETCURRENTPOS);
        SendScintilla(SCI_SETSELECTION, static_cast<unsigned long>(caret), SendScintilla(SCI_GETANCHOR));
    }
    SendScintilla(SCI_SETMULTIPLESELECTION, several);
    SendScintilla(SCI_SETADDITIONALSELECTIONTYPING, several);
    SendScintilla(SCI_SETMULTIPASTE, several ? SC_MULTIPASTE_EACH : SC_MULTIPASTE_ONCE);

    m_aids->setSettings(settings);
    // A change of the lexer's settings makes the component mark the page uncoloured; only the
    // background styling may colour it.
    if (SendScintilla(SCI_GETENDSTYLED) < SendScintilla(SCI_GETLENGTH))
        m_styler->restart();
}

void CodeEditor::foldEverything(bool collapse) {
    if (!m_settings.folding)
        return;
    // The fold points are known where the page is coloured.
    m_styler->colourUpTo(SendScintilla(SCI_GETLENGTH));
    if (collapse)
        collapseEverything();
    else
        SendScintilla(SCI_FOLDALL, SC_FOLDACTION_EXPAND);
}

void CodeEditor::collapseEverything() {
    const long lines = SendScintilla(SCI_GETLINECOUNT);
    long hiddenTo = -1;
    for (long line = 0; line < lines; ++line) {
        if (!(SendScintilla(SCI_GETFOLDLEVEL, static_cast<unsigned long>(line)) & SC_FOLDLEVELHEADERFLAG))
            continue;
        const long last = SendScintilla(SCI_GETLASTCHILD, static_cast<unsigned long>(line), -1L);
        if (last <= line)
            continue;
        SendScintilla(SCI_SETFOLDEXPANDED, static_cast<unsigned long>(line), 0L);
        if (line > hiddenTo) {
            SendScintilla(SCI_HIDELINES, static_cast<unsigned long>(line + 1), last);
            hiddenTo = last;
        }
    }
    // The caret goes to the line that shows the fold it was in.
    long caretLine = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(SendScintilla(SCI_GETCURRENTPOS)));
    if (!SendScintilla(SCI_GETLINEVISIBLE, static_cast<unsigned long>(caretLine))) {
        while (caretLine > 0 && !SendScintilla(SCI_GETLINEVISIBLE, static_cast<unsigned long>(caretLine)))
            --caretLine;
        SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(SendScintilla(
                                                 SCI_POSITIONFROMLINE, static_cast<unsigned long>(caretLine))));
    }
}

void CodeEditor::toggleComment() {
    if (isReadOnly() || !m_settings.comments)
        return;
    const long selectionStart = SendScintilla(SCI_GETSELECTIONSTART);
    const long selectionEnd = SendScintilla(SCI_GETSELECTIONEND);
    const long firstLine = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(selectionStart));
    long lastLine = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(selectionEnd));
    // A selection that ends at the start of a line takes in the lines above it only.
    if (lastLine > firstLine &&
        selectionEnd == SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine)))
        --lastLine;
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(lastLine));
    const QString lines = textRange(start, end);

    // The language of the first line's text (of the line end, when it is blank).
    long probe = start;
    while (probe < end && (SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(probe)) == ' ' ||
                           SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(probe)) == '\t'))
        ++probe;
    if (probe == end && firstLine == lastLine)
        probe = selectionStart;
    const QList<TextEdit> edits = toggleLineComments(lines, languageAt(probe));
    if (edits.isEmpty())
        return;

    const int base = offsetOfPosition(start);
    const int anchor = offsetOfPosition(SendScintilla(SCI_GETANCHOR)) - base;
    const int caret = offsetOfPosition(SendScintilla(SCI_GETCURRENTPOS)) - base;
    beginUndoAction();
    for (auto edit = edits.crbegin(); edit != edits.crend(); ++edit)
        replaceRange(positionOfOffset(base + int(edit->start)),
                     positionOfOffset(base + int(edit->start + edit->length)), edit->text);
    endUndoAction();
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(positionOfOffset(base + int(offsetAfterEdits(anchor, edits)))),
                  positionOfOffset(base + int(offsetAfterEdits(caret, edits))));
}

CommentLanguage CodeEditor::languageAt(long position) {
    // The styles there must be current.
    m_styler->colourUpTo(position);
    const int style = int(SendScintilla(SCI_GETSTYLEAT, static_cast<unsigned long>(position)));
    if (isScriptStyle(style))
        return CommentLanguage::Script;
    if (style == QsciLexerHTML::Default) {
        // The lexer leaves a style sheet plain, as text: look for the <style> it is in.
        const long from =
            SendScintilla(SCI_POSITIONRELATIVE, static_cast<unsigned long>(position), -long(closingTagReach));
        const QString before = textRange(from, position);
        const ScanStop stop = scanHtml(before, scanStartBefore(before, before.size(), closingTagReach), before.size());
        if (stop.where == ScanStop::Where::RawText && stop.rawElement == QLatin1String("style"))
            return CommentLanguage::Style;
    }
    return CommentLanguage::Markup;
}

QString CodeEditor::textRange(long start, long end) const {
    if (end <= start)
        return {};
    auto *self = const_cast<CodeEditor *>(this);
    const auto *bytes = reinterpret_cast<const char *>(
        self->SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), end - start));
    return QString::fromUtf8(bytes, end - start);
}

void CodeEditor::keyPressEvent(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_settings.autoIndent &&
        !isReadOnly() && !isListActive()) {
        // The line break and the indentation undo as one.
        beginUndoAction();
        QsciScintilla::keyPressEvent(event);
        indentNewLines();
        endUndoAction();
        return;
    }
    if (event->keyCombination() == ctrlD) {
        if (m_settings.multipleCarets)
            addNextOccurrence();
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

void CodeEditor::addNextOccurrence() {
    // The component looks in its target, which edits here leave small, with the search flags
    // of the last search: the whole page, matching case.
    const long flags = SendScintilla(SCI_GETSEARCHFLAGS);
    SendScintilla(SCI_TARGETWHOLEDOCUMENT);
    SendScintilla(SCI_SETSEARCHFLAGS, SCFIND_MATCHCASE);
    SendScintilla(SCI_MULTIPLESELECTADDNEXT);
    SendScintilla(SCI_SETSEARCHFLAGS, static_cast<unsigned long>(flags));
}

void CodeEditor::indentNewLines() {
    struct Caret {
        long position;
        int selection;
    };
    std::vector<Caret> carets;
    const int count = int(SendScintilla(SCI_GETSELECTIONS));
    for (int i = 0; i < count; ++i) {
        const long caret = SendScintilla(SCI_GETSELECTIONNCARET, static_cast<unsigned long>(i));
        if (caret == SendScintilla(SCI_GETSELECTIONNANCHOR, static_cast<unsigned long>(i)))
            carets.push_back({caret, i});
    }
    // From the bottom up, so that what goes in below a caret does not move it.
    std::sort(carets.begin(), carets.end(), [](const Caret &a, const Caret &b) { return a.position > b.position; });
    const QString lineBreak = eolMode() == EolWindows ? QStringLiteral("\r\n")
                              : eolMode() == EolUnix  ? QStringLiteral("\n")
                                                      : QStringLiteral("\r");
    const QString unit = m_settings.indentUnit();
    for (const Caret &caret : carets) {
        const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret.position));
        // Only a caret at the start of a new line: the line break went in right before it.
        if (line == 0 || caret.position != SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)))
            continue;
        const QString before = textRange(SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1)),
                                         SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line - 1)));
        const QString after =
            textRange(caret.position, SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line)));
        const EnterIndent indent = indentAfterEnter(before, after, unit, lineBreak);
        if (indent.atCaret.isEmpty() && indent.afterCaret.isEmpty())
            continue;
        replaceRange(caret.position, caret.position, indent.atCaret + indent.afterCaret);
        const long placed = caret.position + long(indent.atCaret.toUtf8().size());
        SendScintilla(SCI_SETSELECTIONNCARET, static_cast<unsigned long>(caret.selection), placed);
        SendScintilla(SCI_SETSELECTIONNANCHOR, static_cast<unsigned long>(caret.selection), placed);
    }
}

void CodeEditor::keepLineIndex(long position, int type, const char *text, long length) {
    // The component's own UTF-16 line index goes wrong when an edit parts a CR from its LF or
    // brings the two together: the number of lines changes although no line end came or went as
    // a whole. Such edits are rare (a CR LF page is never cut there by typing), so the index is
    // then simply built again.
    auto byteAt = [this](long at) { return at < 0 ? '\0' : char(SendScintilla(SCI_GETCHARAT, at)); };
    const char before = byteAt(position - 1);
    const bool inserted = type & SC_MOD_INSERTTEXT;
    // What follows the edited text now: after an insertion it comes after the new text.
    const char after = byteAt(inserted ? position + length : position);
    bool parted = false;
    if (text && length > 0)
        parted = (before == '\r' && (text[0] == '\n' || after == '\n')) || (text[length - 1] == '\r' && after == '\n');
    else
        parted = before == '\r' || after == '\n';
    if (parted) {
        SendScintilla(SCI_RELEASELINECHARACTERINDEX, lineIndexKinds);
        SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, lineIndexKinds);
    }
}

void CodeEditor::beginLoad() {
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    SendScintilla(SCI_CLEARALL);
}

void CodeEditor::appendLoaded(QStringView piece) {
    const QByteArray bytes = piece.toUtf8();
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
}

void CodeEditor::reserve(qint64 utf8Bytes) {
    if (utf8Bytes > length())
        SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(utf8Bytes));
}

void CodeEditor::endLoad() {
    SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_GOTOPOS, 0UL);
    setModified(false);
}

bool CodeEditor::isColoured() const {
    return m_styler->isDone();
}

long CodeEditor::colouredEnd() const {
    return m_styler->colouredEnd();
}

QString CodeEditor::wholeText() const {
    auto *self = const_cast<CodeEditor *>(this);
    const long length = self->SendScintilla(SCI_GETLENGTH);
    const auto *bytes = reinterpret_cast<const char *>(self->SendScintilla(SCI_GETCHARACTERPOINTER));
    return QString::fromUtf8(bytes, length);
}

QByteArray CodeEditor::wholeBytes() const {
    auto *self = const_cast<CodeEditor *>(this);
    const long length = self->SendScintilla(SCI_GETLENGTH);
    return QByteArray(reinterpret_cast<const char *>(self->SendScintilla(SCI_GETCHARACTERPOINTER)), length);
}

void CodeEditor::setWholeText(const QString &text) {
    // Not setText(): SCI_SETTEXT stops at the first zero byte, and a page read from a file may
    // hold some; everything after it would be gone from the editor and from the next save.
    const QByteArray bytes = text.toUtf8();
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
}

long CodeEditor::positionOfOffset(int offset) const {
    auto *self = const_cast<CodeEditor *>(this);
    const long line = self->SendScintilla(SCI_LINEFROMINDEXPOSITION, offset, SC_LINECHARACTERINDEX_UTF16);
    const long lineIndex = self->SendScintilla(SCI_INDEXPOSITIONFROMLINE, line, SC_LINECHARACTERINDEX_UTF16);
    const long lineStart = self->SendScintilla(SCI_POSITIONFROMLINE, line);
    if (offset == lineIndex)
        return lineStart;
    return self->SendScintilla(SCI_POSITIONRELATIVECODEUNITS, lineStart, offset - lineIndex);
}

int CodeEditor::offsetOfPosition(long position) const {
    auto *self = const_cast<CodeEditor *>(this);
    const long line = self->SendScintilla(SCI_LINEFROMPOSITION, position);
    const long lineIndex = self->SendScintilla(SCI_INDEXPOSITIONFROMLINE, line, SC_LINECHARACTERINDEX_UTF16);
    const long lineStart = self->SendScintilla(SCI_POSITIONFROMLINE, line);
    return int(lineIndex + self->SendScintilla(SCI_COUNTCODEUNITS, lineStart, position));
}

int CodeEditor::caretOffset() const {
    auto *self = const_cast<CodeEditor *>(this);
    return offsetOfPosition(self->SendScintilla(SCI_GETSELECTIONSTART));
}

int CodeEditor::selectionLength() const {
    auto *self = const_cast<CodeEditor *>(this);
    const long start = self->SendScintilla(SCI_GETSELECTIONSTART);
    const long end = self->SendScintilla(SCI_GETSELECTIONEND);
    return offsetOfPosition(end) - offsetOfPosition(start);
}

void CodeEditor::selectRange(int offset, int length) {
    const long start = positionOfOffset(offset);
    const long end = positionOfOffset(offset + length);
    SendScintilla(SCI_SETSEL, start, end);
}

void CodeEditor::replaceSelection(const QString &text) {
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
    replaceRange(start, end, text);
    // Like typing over a selection: the caret ends after the new text.
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(SendScintilla(SCI_GETTARGETEND)));
}

void CodeEditor::replaceRange(long start, long end, const QString &text) {
    // With an explicit length, so that a zero byte in the text does not cut it short.
    const QByteArray bytes = text.toUtf8();
    SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(start), end);
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
}

void CodeEditor::insertAfterSelection(const QString &text) {
    if (text.isEmpty())
        return;
    const long position = SendScintilla(SCI_GETSELECTIONEND);
    replaceRange(position, position, text);
}

void CodeEditor::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton) {
        // The selection stays as it is, so that the pop-up's commands act on it.
        emit rightButtonPressed(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (event->button() == Qt::LeftButton && modifiers == Qt::ControlModifier && m_settings.multipleCarets) {
        // Ctrl+click adds a caret (Ctrl+drag a selection). The component takes Ctrl for a
        // rectangle on this platform, so this is done here.
        setFocus();
        const long position = positionAt(event->position().toPoint());
        SendScintilla(SCI_ADDSELECTION, static_cast<unsigned long>(position), position);
        m_addingCaret = true;
        event->accept();
        return;
    }
    QMouseEvent rectangular = withRectangleModifier(event);
    QsciScintilla::mousePressEvent(&rectangular);
}

void CodeEditor::mouseMoveEvent(QMouseEvent *event) {
    if (m_addingCaret) {
        if (event->buttons() & Qt::LeftButton) {
            const long main = SendScintilla(SCI_GETMAINSELECTION);
            SendScintilla(SCI_SETSELECTIONNCARET, static_cast<unsigned long>(main),
                          positionAt(event->position().toPoint()));
        }
        event->accept();
        return;
    }
    QMouseEvent rectangular = withRectangleModifier(event);
    QsciScintilla::mouseMoveEvent(&rectangular);
}

void CodeEditor::mouseReleaseEvent(QMouseEvent *event) {
    if (m_addingCaret) {
        if (event->button() == Qt::LeftButton)
            m_addingCaret = false;
        event->accept();
        return;
    }
    QMouseEvent rectangular = withRectangleModifier(event);
    QsciScintilla::mouseReleaseEvent(&rectangular);
}

long CodeEditor::positionAt(const QPoint &point) const {
    auto *self = const_cast<CodeEditor *>(this);
    return self->SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(point.x()), long(point.y()));
}

// Alt+drag makes a rectangular selection. The component reads a rectangle from Ctrl on this
// platform, so Alt is handed on as Ctrl.
QMouseEvent CodeEditor::withRectangleModifier(const QMouseEvent *event) {
    Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::AltModifier)
        modifiers = (modifiers & ~Qt::AltModifier) | Qt::ControlModifier;
    return QMouseEvent(event->type(), event->position(), event->scenePosition(), event->globalPosition(),
                       event->button(), event->buttons(), modifiers, event->pointingDevice());
}

void CodeEditor::contextMenuEvent(QContextMenuEvent *event) {
    if (event->reason() == QContextMenuEvent::Keyboard)
        emit rightButtonPressed(mapToGlobal(QPoint(0, 0)));
    event->accept();
}
