#include "abbreviationsession.h"

#include "base/typing/htmlvocabulary.h"
#include "gui/document/pagedocument.h"
#include "gui/editor/codeeditor.h"

#include <QKeyEvent>

namespace {

bool isOpener(QChar c) {
    return c == u'(' || c == u'[' || c == u'{';
}

bool isCloser(QChar c) {
    return c == u')' || c == u']' || c == u'}';
}

} // namespace

AbbreviationSession::AbbreviationSession(PageDocument *document) : QObject(document), m_document(document) {
    CodeEditor *editor = document->editor();
    editor->installEventFilter(this);
    editor->indicatorDefine(QsciScintilla::BoxIndicator, fieldIndicator);
    editor->setIndicatorForegroundColor(QColor(0, 120, 215), fieldIndicator);
    connect(document, &PageDocument::edited, this, &AbbreviationSession::followEdit);
    connect(document, &PageDocument::caretUpdated, this, &AbbreviationSession::caretMoved);
}

void AbbreviationSession::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled)
        finish();
}

qsizetype AbbreviationSession::abbreviationStart(QStringView line, qsizetype caret) {
    QList<QChar> open; // closers met going back, innermost last
    QChar quote;
    for (qsizetype i = caret - 1; i >= 0; --i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        // Quotes only count inside an attribute list; in text ({it's}) they are letters.
        if (!open.isEmpty() && open.last() == u']' && (c == u'"' || c == u'\'')) {
            quote = c;
            continue;
        }
        if (isCloser(c)) {
            open.append(c);
            continue;
        }
        if (isOpener(c)) {
            if (open.isEmpty())
                return caret; // inside braces still open: text, not an abbreviation
            open.removeLast();
            continue;
        }
        if (!open.isEmpty())
            continue;
        if (c.isSpace() || c == u'<')
            return i + 1;
        if (c == u'>') {
            // The end of a tag ("<div>ul>li") rather than emmet's child operator: a '<' before it
            // with no other '>' in between.
            const qsizetype tagStart = line.first(i).lastIndexOf(u'<');
            if (tagStart >= 0 && line.sliced(tagStart, i - tagStart).indexOf(u'>') < 0)
                return i + 1;
        }
    }
    return open.isEmpty() && quote.isNull() ? 0 : caret;
}

bool AbbreviationSession::looksLikeAbbreviation(QStringView abbreviation) {
    if (abbreviation.isEmpty())
        return false;
    if (abbreviation.startsWith(u'!'))
        return abbreviation.size() == 1;
    // The leading element name: up to the first operator.
    qsizetype end = 0;
    while (end < abbreviation.size() && (abbreviation[end].isLetterOrNumber() || abbreviation[end] == u'-'))
        ++end;
    const QStringView name = abbreviation.first(end);
    if (name.isEmpty()) // ".note", "#main", "(a+b)*2", "[title]": a div or a group
        return end < abbreviation.size() && QStringView(u".#([").contains(abbreviation[0]) && abbreviation.size() > 1;
    const QStringView rest = abbreviation.sliced(end);
    // A name must be an element's, and what follows must be one of emmet's operators, so that
    // "Hello." or "3.5" stay text.
    if (!rest.isEmpty() && !QStringView(u".#[{>+*^:$(").contains(rest[0]))
        return false;
    if (rest.startsWith(u'.') && rest.size() == 1)
        return false;
    return HtmlVocabulary::builtIn().elements().contains(name.toString().toLower());
}

bool AbbreviationSession::isInMarkup(QStringView before) {
    auto last = [before](QLatin1String text) { return before.lastIndexOf(text, -1, Qt::CaseInsensitive); };
    if (before.lastIndexOf(u'<') > before.lastIndexOf(u'>'))
        return false; // inside a tag
    const std::pair<QLatin1String, QLatin1String> blocks[] = {
        {QLatin1String("<!--"), QLatin1String("-->")},
        {QLatin1String("<script"), QLatin1String("</script")},
        {QLatin1String("<style"), QLatin1String("</style")},
    };
    for (const auto &[open, close] : blocks)
        if (last(open) > last(close))
            return false;
    return true;
}

bool AbbreviationSession::abbreviationAtCaret(QString *abbreviation, int *start, QString *lineIndent) const {
    if (m_document->selectionLength() != 0)
        return false;
    // No abbreviation is longer than this; a page of one long line is not read whole at each Tab.
    constexpr int longest = 4096;
    const int caret = m_document->caretOffset();
    const int lineStart = m_document->lineStart(m_document->lineOfOffset(caret));
    const int readFrom = qMax(lineStart, caret - longest);
    const QString line = m_document->text(readFrom, caret);
    const qsizetype from = abbreviationStart(line, line.size());
    if (from >= line.size())
        return false;
    *abbreviation = line.sliced(from);
    *start = readFrom + int(from);
    qsizetype indent = 0;
    while (indent < line.size() && (line[indent] == u' ' || line[indent] == u'\t'))
        ++indent;
    *lineIndent = readFrom == lineStart ? line.first(qMin(indent, from)) : QString();
    return true;
}

Status AbbreviationSession::expandAtCaret() {
    if (!m_enabled)
        return Failure{QStringLiteral("缩写已在编辑器设置中关闭。")};
    QString abbreviation;
    QString lineIndent;
    int start = 0;
    if (!abbreviationAtCaret(&abbreviation, &start, &lineIndent))
        return Failure{QStringLiteral("光标前没有可展开的缩写。")};
    return expandRange(start, abbreviation, lineIndent);
}

Status AbbreviationSession::expandRange(int start, const QString &abbreviation, const QString &lineIndent) {
    const Result<AbbreviationExpansion> expansion = m_expander.expand(abbreviation, m_indentUnit);
    if (!expansion.ok())
        return Failure{expansion.error()};
    const AbbreviationExpansion &result = expansion.value();

    // Every line after the first is indented like the line the abbreviation is on, and the page's
    // own line break is used.
    const QString breakText = lineBreak() + lineIndent;
    QString text;
    QList<int> offsets; // of each unit of the expansion in `text`, and of its end
    offsets.reserve(result.text.size() + 1);
    for (QChar c : result.text) {
        offsets.append(int(text.size()));
        if (c == u'\n')
            text += breakText;
        else
            text += c;
    }
    offsets.append(int(text.size()));

    finish();
    const int caret = start + int(abbreviation.size());
    m_document->replace(start, caret, text);
    for (const AbbreviationField &field : result.fields) {
        const int from = start + offsets[field.start];
        m_fields.append({from, from + int(field.length)});
    }
    if (m_fields.isEmpty()) {
        m_document->select(start + int(text.size()), 0);
        return {};
    }
    // Past the last place, Tab ends at the end of the expansion.
    const int end = start + int(text.size());
    if (m_fields.last().to != end)
        m_fields.append({end, end});
    moveToField(0);
    return {};
}

bool AbbreviationSession::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress || watched != m_document->editor())
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const int pressed = key->key();
    // Every other key goes by untouched; an open list takes these three itself.
    if ((pressed != Qt::Key_Tab && pressed != Qt::Key_Backtab && pressed != Qt::Key_Escape) ||
        m_document->editor()->isListActive())
        return false;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (pressed == Qt::Key_Escape) {
        finish();
        return false;
    }
    if (pressed == Qt::Key_Tab && modifiers == Qt::NoModifier)
        return tabPressed(false);
    if (pressed == Qt::Key_Backtab && isActive())
        return tabPressed(true);
    return false;
}

bool AbbreviationSession::tabPressed(bool backwards) {
    if (isActive()) {
        const int next = m_current + (backwards ? -1 : 1);
        if (next < 0)
            return true;
        if (next >= m_fields.size()) {
            finish();
            return true;
        }
        moveToField(next);
        if (next == m_fields.size() - 1 && m_fields[next].from == m_fields[next].to)
            finish(); // the end of the expansion: nothing left to fill in
        return true;
    }
    if (!m_enabled)
        return false;
    QString abbreviation;
    QString lineIndent;
    int start = 0;
    if (!abbreviationAtCaret(&abbreviation, &start, &lineIndent) || !looksLikeAbbreviation(abbreviation))
        return false;
    // Only at the end of a word, and only in the page's markup: not inside a tag, a comment or
    // a script.
    const int caret = m_document->caretOffset();
    const QString after = m_document->text(caret, qMin(caret + 1, m_document->length()));
    if (!after.isEmpty() && !after[0].isSpace() && after[0] != u'<')
        return false;
    // A window before it is enough to tell: a script longer than that is rare, and a Tab there
    // at worst expands what Ctrl+Z takes back.
    constexpr int lookBack = 64 * 1024;
    if (!isInMarkup(m_document->text(qMax(0, start - lookBack), start)))
        return false;
    const Result<AbbreviationExpansion> expansion = m_expander.expand(abbreviation, m_indentUnit);
    if (!expansion.ok() || expansion.value().text == abbreviation)
        return false;
    return expandRange(start, abbreviation, lineIndent).ok();
}

void AbbreviationSession::moveToField(int index) {
    m_current = index;
    const Field &field = m_fields[index];
    m_moving = true;
    m_document->select(field.from, field.to - field.from);
    m_moving = false;
    markFields();
}

void AbbreviationSession::followEdit(const PageEdit &edit) {
    if (!isActive())
        return;
    // The walk goes on while the edits stay inside a place: the current one first, as typing at
    // its very end belongs to it, not to a place right after it.
    const int from = edit.offset;
    const int to = edit.offset + edit.removed;
    auto holds = [from, to](const Field &field) { return from >= field.from && to <= field.to; };
    int owner = m_current >= 0 && holds(m_fields[m_current]) ? m_current : -1;
    for (int i = 0; owner < 0 && i < m_fields.size(); ++i)
        if (holds(m_fields[i]))
            owner = i;
    if (owner < 0) {
        finish();
        return;
    }
    const int delta = edit.inserted - edit.removed;
    for (int i = 0; i < m_fields.size(); ++i) {
        Field &field = m_fields[i];
        if (i == owner) {
            field.to += delta;
        } else if (i > owner && field.from >= to) {
            field.from += delta;
            field.to += delta;
        }
    }
    // Marked once the edit is done, not from inside the editor's change notice.
    QMetaObject::invokeMethod(this, &AbbreviationSession::markFields, Qt::QueuedConnection);
}

void AbbreviationSession::caretMoved() {
    if (!isActive() || m_moving)
        return;
    const int from = m_document->selectionStart();
    const int to = from + m_document->selectionLength();
    for (const Field &field : std::as_const(m_fields))
        if (from >= field.from && to <= field.to)
            return;
    finish();
}

void AbbreviationSession::finish() {
    const bool wasActive = isActive();
    m_fields.clear();
    m_current = -1;
    if (wasActive)
        markFields();
}

void AbbreviationSession::markFields() {
    CodeEditor *editor = m_document->editor();
    int lastLine = 0;
    int lastIndex = 0;
    editor->lineIndexFromPosition(editor->length(), &lastLine, &lastIndex);
    editor->clearIndicatorRange(0, 0, lastLine, lastIndex, fieldIndicator);
    for (const Field &field : std::as_const(m_fields)) {
        if (field.to <= field.from)
            continue;
        int fromLine = 0, fromIndex = 0, toLine = 0, toIndex = 0;
        editor->lineIndexFromPosition(int(editor->positionOfOffset(field.from)), &fromLine, &fromIndex);
        editor->lineIndexFromPosition(int(editor->positionOfOffset(field.to)), &toLine, &toIndex);
        editor->fillIndicatorRange(fromLine, fromIndex, toLine, toIndex, fieldIndicator);
    }
}

QString AbbreviationSession::lineBreak() const {
    // The break at the end of the caret's line, else of the line before; else the editor's own.
    const int line = m_document->lineOfOffset(m_document->caretOffset());
    for (int next : {line + 1, line}) {
        if (next <= 0 || next >= m_document->lineCount())
            continue;
        const int at = m_document->lineStart(next);
        const QString end = m_document->text(qMax(0, at - 2), at);
        if (end.endsWith(QLatin1String("\r\n")))
            return QStringLiteral("\r\n");
        return end.right(1);
    }
    switch (m_document->editor()->eolMode()) {
    case QsciScintilla::EolUnix:
        return QStringLiteral("\n");
    case QsciScintilla::EolMac:
        return QStringLiteral("\r");
    default:
        return QStringLiteral("\r\n");
    }
}
