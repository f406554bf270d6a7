#include "structurecheck.h"

#include <QHash>
#include <QRegularExpression>
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

namespace {

constexpr int tabSize = 8;

struct RawMessage {
    StructureIssue::Kind kind;
    int line;
    int column;
    int text; // index into Collector::texts
};

// What Tidy reports, kept small: a page with many problems repeats a few texts many times
// ("missing </b> before </div>"), so each text is built and stored once.
struct Collector {
    QList<RawMessage> raw;
    QList<QString> texts;
    QHash<QByteArray, int> byEnglish; // code and Tidy's text -> index into texts
    QHash<QString, int> byText;       // the text shown -> index into texts
    bool countOnly = false;
    qsizetype count = 0;
};

bool kindOf(uint code, StructureIssue::Kind &kind) {
    switch (code) {
    case MISSING_ENDTAG_FOR:
    case MISSING_ENDTAG_BEFORE:
        kind = StructureIssue::Unclosed;
        return true;
    case NON_MATCHING_ENDTAG:
        kind = StructureIssue::Mismatched;
        return true;
    case DISCARDING_UNEXPECTED:
    case UNEXPECTED_ENDTAG:
    case UNEXPECTED_ENDTAG_IN:
        kind = StructureIssue::Stray;
        return true;
    case ANCHOR_NOT_UNIQUE:
        kind = StructureIssue::DuplicateId;
        return true;
    case REPEATED_ATTRIBUTE:
        kind = StructureIssue::RepeatedAttribute;
        return true;
    default:
        return false;
    }
}

// Tidy's messages are English; the ones listed get a Chinese text built from their quoted
// parts, any other keeps Tidy's own words.
QString chineseText(uint code, const QString &english) {
    // Built once: compiling a pattern costs more than matching it.
    static const QRegularExpression missingFor(QStringLiteral("^missing (</[^>]*>)$"));
    static const QRegularExpression missingBefore(QStringLiteral("^missing (</[^>]*>) before (<[^>]*>)$"));
    static const QRegularExpression replacing(QStringLiteral("^replacing unexpected (\\S+) with (</[^>]*>)$"));
    static const QRegularExpression endTag(QStringLiteral("(</[^>]*>)"));
    static const QRegularExpression anyTag(QStringLiteral("(<[^>]*>)"));
    static const QRegularExpression anchor(QStringLiteral("^(<[^>]*>) anchor \"(.*)\" already defined$"));
    static const QRegularExpression repeated(
        QStringLiteral("^(<[^>]*>) dropping value \"(.*)\" for repeated attribute \"(.*)\"$"));
    QRegularExpressionMatch m;
    switch (code) {
    case MISSING_ENDTAG_FOR:
        if ((m = missingFor.match(english)).hasMatch())
            return QStringLiteral("缺少结束标签 %1").arg(m.captured(1));
        break;
    case MISSING_ENDTAG_BEFORE:
        if ((m = missingBefore.match(english)).hasMatch())
            return QStringLiteral("%1 之前缺少结束标签 %2").arg(m.captured(2), m.captured(1));
        break;
    case NON_MATCHING_ENDTAG:
        if ((m = replacing.match(english)).hasMatch())
            return QStringLiteral("结束标签 </%1> 与开始标签不配对").arg(m.captured(1));
        break;
    case DISCARDING_UNEXPECTED:
    case UNEXPECTED_ENDTAG:
    case UNEXPECTED_ENDTAG_IN:
        if ((m = endTag.match(english)).hasMatch())
            return QStringLiteral("多余的结束标签 %1").arg(m.captured(1));
        if ((m = anyTag.match(english)).hasMatch())
            return QStringLiteral("此处不该出现的标签 %1").arg(m.captured(1));
        break;
    case ANCHOR_NOT_UNIQUE:
        if ((m = anchor.match(english)).hasMatch())
            return QStringLiteral("%1 的 id \"%2\" 与前面重复").arg(m.captured(1), m.captured(2));
        break;
    case REPEATED_ATTRIBUTE:
        if ((m = repeated.match(english)).hasMatch())
            return QStringLiteral("%1 的属性 %2 写了两次").arg(m.captured(1), m.captured(3));
        break;
    default:
        break;
    }
    return english;
}

Bool TIDY_CALL collect(TidyMessage message) {
    auto *out = static_cast<Collector *>(tidyGetAppData(tidyGetMessageDoc(message)));
    ++out->count;
    StructureIssue::Kind kind;
    const uint code = tidyGetMessageCode(message);
    if (out->countOnly || !kindOf(code, kind))
        return no; // nothing goes to Tidy's own report
    const QByteArray key = QByteArray::number(code) + ' ' + tidyGetMessageDefault(message);
    auto known = out->byEnglish.constFind(key);
    if (known == out->byEnglish.cend()) {
        const QString text = chineseText(code, QString::fromUtf8(key.mid(key.indexOf(' ') + 1)));
        auto same = out->byText.constFind(text);
        if (same == out->byText.cend()) {
            same = out->byText.insert(text, int(out->texts.size()));
            out->texts.append(text);
        }
        known = out->byEnglish.insert(key, same.value());
    }
    out->raw.append(RawMessage{kind, tidyGetMessageLine(message), tidyGetMessageColumn(message), known.value()});
    return no;
}

// Runs Tidy over the text with the check's options, handing every message to `out`.
void parse(const QString &text, Collector &out) {
    TidyDoc doc = tidyCreate();
    tidySetAppData(doc, &out);
    tidySetMessageCallback(doc, collect);
    tidyOptSetBool(doc, TidyQuiet, yes);
    tidyOptSetBool(doc, TidyShowWarnings, yes);
    tidyOptSetInt(doc, TidyShowErrors, 1 << 30);
    tidyOptSetInt(doc, TidyTabSize, tabSize);
    // Custom elements (<my-menu>) are ordinary in today's pages, not stray tags.
    tidyOptSetInt(doc, TidyUseCustomTags, TidyCustomBlocklevel);
    tidySetInCharEncoding(doc, "utf8");
    TidyBuffer errors;
    tidyBufInit(&errors);
    tidySetErrorBuffer(doc, &errors);
    const QByteArray bytes = text.toUtf8();
    TidyBuffer input;
    tidyBufInit(&input);
    tidyBufAttach(&input, reinterpret_cast<byte *>(const_cast<char *>(bytes.constData())), uint(bytes.size()));
    tidyParseBuffer(doc, &input);
    tidyBufDetach(&input);
    tidyBufFree(&errors);
    tidyRelease(doc);
}

// Walks one line's Tidy columns to UTF-16 offsets, from where the last call stopped, so that
// the many messages of a long line cost one pass over it.
class ColumnWalker {
public:
    explicit ColumnWalker(QStringView lineText) : m_line(lineText) {}
    int offsetOf(int column) {
        if (column < m_column) {
            m_column = 1;
            m_at = 0;
        }
        while (m_at < m_line.size() && m_column < column) {
            const QChar c = m_line[m_at];
            m_column = c == u'\t' ? m_column + tabSize - (m_column - 1) % tabSize : m_column + 1;
            m_at += c.isHighSurrogate() && m_at + 1 < m_line.size() && m_line[m_at + 1].isLowSurrogate() ? 2 : 1;
        }
        return int(m_at);
    }

private:
    QStringView m_line;
    int m_column = 1;
    qsizetype m_at = 0;
};

} // namespace

QString StructureIssue::kindName() const {
    switch (kind) {
    case Unclosed:
        return QStringLiteral("未闭合的标签");
    case Mismatched:
        return QStringLiteral("不配对的标签");
    case Stray:
        return QStringLiteral("多余的标签");
    case DuplicateId:
        return QStringLiteral("重复的 id");
    case RepeatedAttribute:
        return QStringLiteral("重复的属性");
    }
    return QString();
}

namespace StructureCheck {

int offsetOfColumn(QStringView lineText, int column, int tabs) {
    int col = 1;
    qsizetype i = 0;
    while (i < lineText.size() && col < column) {
        const QChar c = lineText[i];
        col = c == u'\t' ? col + tabs - (col - 1) % tabs : col + 1;
        i += c.isHighSurrogate() && i + 1 < lineText.size() && lineText[i + 1].isLowSurrogate() ? 2 : 1;
    }
    return int(i);
}

QList<StructureIssue> run(const QString &text) {
    Collector out;
    parse(text, out);
    QList<RawMessage> &raw = out.raw;
    std::stable_sort(raw.begin(), raw.end(), [](const RawMessage &a, const RawMessage &b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });

    // One pass over the lines, as the messages are in order of place.
    QList<StructureIssue> issues;
    issues.reserve(raw.size());
    int line = 1;
    qsizetype lineStart = 0;
    // Tidy skips a byte-order mark at the very start and does not count it as a column.
    if (text.startsWith(QChar(0xFEFF)))
        lineStart = 1;
    qsizetype columnBase = 0; // where the line's columns start counting in the editor
    auto lineEnd = [&text](qsizetype from) {
        qsizetype i = from;
        while (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
            ++i;
        return i;
    };
    qsizetype end = lineEnd(lineStart);
    ColumnWalker columns(QStringView(text).mid(lineStart, end - lineStart));
    // Tidy may say the same thing twice at one place (an inline element it reopened stands
    // beside the one the page opens there): such a message is listed once.
    qsizetype placeStart = 0; // the first of the issues at the offset of the last one
    int walkerLine = 1;       // Tidy's line the columns are walked on
    for (const RawMessage &r : raw) {
        if (walkerLine != r.line) {
            walkerLine = r.line;
            while (line < r.line && end < text.size()) {
                lineStart = columnBase =
                    end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
                end = lineEnd(lineStart);
                ++line;
            }
            columns = ColumnWalker(QStringView(text).mid(lineStart, end - lineStart));
        }
        const int offset = int(lineStart) + columns.offsetOf(qMax(1, r.column));
        if (issues.isEmpty() || issues.last().offset != offset)
            placeStart = issues.size();
        // The issues kept at one place are few (one per kind and text), so looking back is cheap.
        const QString &message = out.texts.at(r.text);
        bool seen = false;
        for (qsizetype k = placeStart; k < issues.size() && !seen; ++k)
            seen = issues[k].kind == r.kind && issues[k].message == message;
        if (seen)
            continue;
        StructureIssue issue;
        issue.kind = r.kind;
        issue.line = line;
        issue.column = int(offset - columnBase) + 1;
        issue.offset = offset;
        issue.message = message;
        issues.append(issue);
    }
    return issues;
}

qsizetype tidyAlone(const QString &text) {
    Collector out;
    out.countOnly = true;
    parse(text, out);
    return out.count;
}

} // namespace StructureCheck
