#include "codeeditor.h"

#include "base/typing/editorsettings.h"
#include "gui/common/twips.h"
#include "gui/editor/pagestyler.h"
#include "gui/editor/typingaids.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <Qsci/qscilexerhtml.h>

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
    setLexer(lexer);
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginWidth(0, QStringLiteral("000000"));
    setMarginLineNumbers(0, true);
    setWrapMode(QsciScintilla::WrapNone);
    // Colours the page in the background, so that a jump deep into a large page does not wait
    // for everything above it to be coloured.
    m_styler = new PageStyler(this);
    // Keep a UTF-16 index of every line so that offsets convert without scanning the page.
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, lineIndexKinds);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, [this](int position, int type, const char *text, int length) {
        if (type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))
            keepLineIndex(position, type, text, length);
    });
    new TypingAids(this);
}

void CodeEditor::applySettings(const EditorSettings &settings) {
    setTabWidth(settings.tabWidth);
    setIndentationsUseTabs(settings.indentWithTabs);
    QFont font = uiFont(settings.fontSize);
    setFont(font);
    if (QsciLexer *pageLexer = lexer()) {
        pageLexer->setDefaultFont(font);
        pageLexer->setFont(font);
    }
}

void CodeEditor::foldEverything(bool collapse) {
    SendScintilla(SCI_FOLDALL, collapse ? SC_FOLDACTION_CONTRACT : SC_FOLDACTION_EXPAND);
}

void CodeEditor::toggleComment() {}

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
    QsciScintilla::mousePressEvent(event);
}

void CodeEditor::contextMenuEvent(QContextMenuEvent *event) {
    if (event->reason() == QContextMenuEvent::Keyboard)
        emit rightButtonPressed(mapToGlobal(QPoint(0, 0)));
    event->accept();
}
