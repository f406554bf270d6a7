#include "typingaids.h"

#include "base/typing/closingtags.h"
#include "base/typing/completion.h"

#include <Qsci/qsciscintilla.h>

#include <QInputMethodEvent>
#include <QTimer>

namespace {

constexpr int completionListId = 0x7001;
// Between a name and its description in the list; the name is what gets inserted.
const QString descriptionSeparator = QStringLiteral("  ");
// How far the windows around the caret reach, in characters: beyond what completion and closing
// tags read.
constexpr long completionReach = completionLookBack + 1024;
constexpr long closingReach = closingTagReach + 1024;
// How far back a key typed in text looks for the end of a tag, in bytes.
constexpr long textLookBack = 1024;

bool isNameCharacter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

} // namespace

TypingAids::TypingAids(QsciScintilla *editor) : QObject(editor), m_editor(editor) {
    connect(editor, &QsciScintillaBase::SCN_CHARADDED, this, &TypingAids::charAdded);
    connect(editor, &QsciScintilla::userListActivated, this, &TypingAids::completionChosen);
    editor->installEventFilter(this);
    // The list keeps our order (prefix matches first, then fuzzy ones).
    editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER, QsciScintillaBase::SC_ORDER_CUSTOM);
    editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETIGNORECASE, 1UL);
}

void TypingAids::setSettings(const EditorSettings &settings) {
    m_completion = settings.completion;
    m_closeTags = settings.closeTags;
    if (!m_completion && m_editor->isListActive())
        m_editor->cancelList();
}

bool TypingAids::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_editor && event->type() == QEvent::InputMethod) {
        // An input method is composing or committing: its keys are its own, so no list stays open.
        const auto *input = static_cast<QInputMethodEvent *>(event);
        m_composing = !input->preeditString().isEmpty();
        if (m_editor->isListActive())
            m_editor->cancelList();
    }
    return QObject::eventFilter(watched, event);
}

QString TypingAids::textBetween(long start, long end) const {
    QByteArray bytes = m_editor->bytes(int(start), int(end));
    bytes.chop(1); // the terminating zero that QsciScintilla::bytes() leaves in
    return QString::fromUtf8(bytes);
}

TypingAids::Window TypingAids::windowAtCaret(long before, long after) const {
    const long caret = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // POSITIONRELATIVE stops at the start and gives 0 past the end.
    const long start = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVE, caret, -before);
    long end = after == 0 ? caret : m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVE, caret, after);
    if (end == 0)
        end = length;
    Window window;
    window.startPosition = start;
    window.text = textBetween(start, caret);
    window.caret = window.text.size();
    window.text += textBetween(caret, end);
    return window;
}

void TypingAids::charAdded(int character) {
    if (m_composing || m_editor->isReadOnly() || m_editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONS) > 1)
        return;
    if ((character == '>' || character == '/') && m_editor->isListActive())
        m_editor->cancelList();
    if (character == '>' && m_closeTags && mayEndStartTag()) {
        const Window window = windowAtCaret(closingReach, closingReach);
        const QString endTag = closingTagAfterTyping(window.text, window.caret);
        if (!endTag.isEmpty())
            insertAtCaret(endTag, false);
        return;
    }
    if (character == '/' && m_closeTags && charBeforeCaret(2) == '<') {
        const Window window = windowAtCaret(closingReach, closingReach);
        const QString name = innermostOpenElement(window.text, window.caret);
        if (!name.isEmpty())
            insertAtCaret(name + u'>', true);
        return;
    }
    if (!m_completion)
        return;
    if (character == '<' || ((character == ' ' || character == '=' || character == '"' || character == '\'' ||
                              isNameCharacter(character)) &&
                             !typedInText()))
        showCompletion();
    else if (m_editor->isListActive())
        m_editor->cancelList();
}

char TypingAids::charBeforeCaret(long distance) const {
    const long at = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) - distance;
    return at < 0 ? '\0'
                  : char(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(at)));
}

bool TypingAids::mayEndStartTag() const {
    // Looks back from the '>' just typed for the '<' that starts its tag: not an end tag, a
    // comment or a declaration, and not a '>' typed in text.
    const long caret = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    bool quoted = false;
    for (long at = caret - 2, stop = qMax(0L, caret - textLookBack); at >= stop; --at) {
        const char c = char(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(at)));
        if (c == '"' || c == '\'')
            quoted = true;
        else if (c == '>' && !quoted)
            return false;
        else if (c == '<') {
            const char next =
                char(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(at + 1)));
            return next != '/' && next != '!' && next != '?';
        }
    }
    return true; // a long tag: the scan decides
}

bool TypingAids::typedInText() const {
    // Most keys are typed in text, between tags: there the nearest '>' before the caret ends a
    // tag, with no quote or '<' after it (a '>' in a quoted value has its closing quote after it).
    // This look needs no scan of the page around.
    const long caret = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    for (long at = caret - 1, stop = qMax(0L, caret - textLookBack); at >= stop; --at) {
        switch (char(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(at)))) {
        case '>':
            return true;
        case '<':
        case '"':
        case '\'':
            return false;
        default:
            break;
        }
    }
    return false;
}

void TypingAids::showCompletion() {
    const Window window = windowAtCaret(completionReach, 0);
    const CompletionContext context = completionContext(window.text, window.caret);
    const QList<CompletionCandidate> candidates = completionCandidates(context);
    if (candidates.isEmpty() || (candidates.size() == 1 && candidates.first().text == context.prefix)) {
        if (m_editor->isListActive())
            m_editor->cancelList();
        return;
    }
    QStringList items;
    items.reserve(candidates.size());
    for (const CompletionCandidate &c : candidates)
        items.append(c.description.isEmpty() ? c.text : c.text + descriptionSeparator + c.description);
    m_editor->showUserList(completionListId, items);
}

void TypingAids::completionChosen(int id, const QString &item) {
    if (id != completionListId)
        return;
    const QString name = item.section(descriptionSeparator, 0, 0);
    const Window window = windowAtCaret(completionReach, 0);
    const CompletionContext context = completionContext(window.text, window.caret);
    if (context.kind == CompletionContext::Kind::None)
        return;
    // Replace the typed prefix with the chosen name.
    const long caret = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long start = window.startPosition + long(window.text.first(context.replaceStart).toUtf8().size());
    const long length = long(name.toUtf8().size());
    m_editor->beginUndoAction();
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, start, caret);
    const QByteArray bytes = name.toUtf8();
    m_editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, bytes.size(), bytes.constData());
    m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, start + length);
    // An attribute with a value to give gets its quotes, the caret between them.
    if (context.kind == CompletionContext::Kind::Attribute) {
        const QStringList values = HtmlVocabulary::builtIn().values(context.element, name);
        const bool boolean = values.size() == 1 && values.first().compare(name, Qt::CaseInsensitive) == 0;
        if (!boolean) {
            insertAtCaret(QStringLiteral("=\"\""), false);
            m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, start + length + 2);
        }
    }
    m_editor->endUndoAction();
    // The values, where the attribute has a closed set; once the editor has closed this list.
    if (context.kind == CompletionContext::Kind::Attribute)
        QTimer::singleShot(0, this, &TypingAids::showCompletion);
}

void TypingAids::insertAtCaret(const QString &text, bool caretAfter) {
    const long caret = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const QByteArray bytes = text.toUtf8();
    m_editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, caret, bytes.constData());
    if (caretAfter)
        m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, caret + long(bytes.size()));
}
