#include "structurecheck.h"

#include <QRegularExpression>
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

namespace {

constexpr int tabSize = 8;

struct RawMessage {
    StructureIssue::Kind kind;
    int line;
    int column;
    QString text;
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
    auto match = [&english](const char *pattern) {
        return QRegularExpression(QString::fromLatin1(pattern)).match(english);
    };
    QRegularExpressionMatch m;
    switch (code) {
    case MISSING_ENDTAG_FOR:
        if ((m = match("^missing (</[^>]*>)$")).hasMatch())
            return QStringLiteral("缺少结束标签 %1").arg(m.captured(1));
        break;
    case MISSING_ENDTAG_BEFORE:
        if ((m = match("^missing (</[^>]*>) before (<[^>]*>)$")).hasMatch())
            return QStringLiteral("%1 之前缺少结束标签 %2").arg(m.captured(2), m.captured(1));
        break;
    case NON_MATCHING_ENDTAG:
        if ((m = match("^replacing unexpected (\\S+) with (</[^>]*>)$")).hasMatch())
            return QStringLiteral("结束标签 </%1> 与开始标签不配对").arg(m.captured(1));
        break;
    case DISCARDING_UNEXPECTED:
    case UNEXPECTED_ENDTAG:
    case UNEXPECTED_ENDTAG_IN:
        if ((m = match("(</[^>]*>)")).hasMatch())
            return QStringLiteral("多余的结束标签 %1").arg(m.captured(1));
        if ((m = match("(<[^>]*>)")).hasMatch())
            return QStringLiteral("此处不该出现的标签 %1").arg(m.captured(1));
        break;
    case ANCHOR_NOT_UNIQUE:
        if ((m = match("^(<[^>]*>) anchor \"(.*)\" already defined$")).hasMatch())
            return QStringLiteral("%1 的 id \"%2\" 与前面重复").arg(m.captured(1), m.captured(2));
        break;
    case REPEATED_ATTRIBUTE:
        if ((m = match("^(<[^>]*>) dropping value \"(.*)\" for repeated attribute \"(.*)\"$")).hasMatch())
            return QStringLiteral("%1 的属性 %2 写了两次").arg(m.captured(1), m.captured(3));
        break;
    default:
        break;
    }
    return english;
}

Bool TIDY_CALL collect(TidyMessage message) {
    StructureIssue::Kind kind;
    if (kindOf(tidyGetMessageCode(message), kind)) {
        auto *out = static_cast<QList<RawMessage> *>(tidyGetAppData(tidyGetMessageDoc(message)));
        const QString english = QString::fromUtf8(tidyGetMessageDefault(message));
        out->append(RawMessage{kind, tidyGetMessageLine(message), tidyGetMessageColumn(message),
                               chineseText(tidyGetMessageCode(message), english)});
    }
    return no; // nothing goes to Tidy's own report
}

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
    QList<RawMessage> raw;
    TidyDoc doc = tidyCreate();
    tidySetAppData(doc, &raw);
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

    std::stable_sort(raw.begin(), raw.end(), [](const RawMessage &a, const RawMessage &b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });

    // One pass over the lines, as the messages are in order of place.
    QList<StructureIssue> issues;
    issues.reserve(raw.size());
    int line = 1;
    qsizetype lineStart = 0;
    qsizetype columnBase = 0; // where the line's columns start counting in the editor
    // Tidy skips a byte-order mark at the very start and does not count it as a column.
    if (text.startsWith(QChar(0xFEFF)))
        lineStart = 1;
    auto lineEnd = [&text](qsizetype from) {
        qsizetype i = from;
        while (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
            ++i;
        return i;
    };
    for (const RawMessage &r : raw) {
        while (line < r.line) {
            qsizetype end = lineEnd(lineStart);
            if (end >= text.size())
                break;
            end += text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1;
            lineStart = columnBase = end;
            ++line;
        }
        const QStringView lineText = QStringView(text).mid(lineStart, lineEnd(lineStart) - lineStart);
        const int within = offsetOfColumn(lineText, qMax(1, r.column), tabSize);
        StructureIssue issue;
        issue.kind = r.kind;
        issue.line = line;
        issue.column = int(lineStart - columnBase) + within + 1;
        issue.offset = int(lineStart) + within;
        issue.message = r.text;
        issues.append(issue);
    }
    return issues;
}

} // namespace StructureCheck
