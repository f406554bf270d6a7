/*
 * Computes the edits that toggle comments over a stretch of whole lines. Markup and style wrap the
 * non-white text in one block comment or unwrap it; script puts a line mark at the start of each
 * non-blank line or takes it off. The edits come back in ascending order. offsetAfterEdits then
 * maps an old offset, such as the caret, to where it lands once they are applied.
 */
#include "linecomments.h"

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\f';
}

bool isLineBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

bool isSpace(QChar c) {
    return isBlank(c) || isLineBreak(c);
}

QList<TextEdit> toggleBlock(QStringView text, QLatin1String open, QLatin1String close) {
    qsizetype first = 0;
    while (first < text.size() && isSpace(text[first]))
        ++first;
    qsizetype end = text.size();
    while (end > first && isSpace(text[end - 1]))
        --end;
    const QStringView body = text.sliced(first, end - first);
    // The length test keeps overlapping marks from counting as a block: "<!-->" is five
    // characters, fewer than the seven both marks need. For "  <!-- a -->" the edits remove five
    // units at 2 and " -->" at 8.
    if (body.size() >= open.size() + close.size() && body.startsWith(open) && body.endsWith(close)) {
        // Take the marks off, with the space each was written with.
        const QStringView inner = body.sliced(open.size(), body.size() - open.size() - close.size());
        const qsizetype leading = inner.startsWith(u' ') ? 1 : 0;
        // `inner.size() > leading` stops a lone space between the marks from being taken by both
        // edits, which would make them overlap.
        const qsizetype trailing = inner.size() > leading && inner.endsWith(u' ') ? 1 : 0;
        return {{first, open.size() + leading, {}}, {end - close.size() - trailing, close.size() + trailing, {}}};
    }
    if (body.isEmpty()) {
        // A blank line: an empty comment at the caret's indentation.
        const qsizetype at = qMin(first, text.size());
        return {{at, 0, QString(open) + QStringLiteral("  ") + QString(close)}};
    }
    return {{first, 0, QString(open) + u' '}, {end, 0, u' ' + QString(close)}};
}

QList<TextEdit> toggleEachLine(QStringView text, QLatin1String mark) {
    struct Line {
        qsizetype start;  // first character
        qsizetype indent; // length of the leading blanks
        bool blank;
    };
    QList<Line> lines;
    for (qsizetype start = 0;;) {
        qsizetype end = start;
        while (end < text.size() && !isLineBreak(text[end]))
            ++end;
        qsizetype indent = 0;
        while (start + indent < end && isBlank(text[start + indent]))
            ++indent;
        lines.append({start, indent, start + indent == end});
        if (end == text.size())
            break;
        // "\r\n" counts as one break and a lone '\r' or '\n' as one, so text ending in a break
        // yields a final empty, blank line.
        start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
    // Marks come off only when every non-blank line has one; otherwise every non-blank line gets a
    // mark, even those already marked.
    bool allMarked = true;
    bool anyText = false;
    qsizetype minIndent = -1;
    for (const Line &line : lines) {
        if (line.blank)
            continue;
        anyText = true;
        allMarked = allMarked && text.sliced(line.start + line.indent).startsWith(mark);
        minIndent = minIndent < 0 ? line.indent : qMin(minIndent, line.indent);
    }
    QList<TextEdit> edits;
    if (!anyText) {
        // With only blank lines, one mark goes after the first line's blanks so there is a comment
        // to type into.
        edits.append({lines.first().start + lines.first().indent, 0, QString(mark) + u' '});
        return edits;
    }
    for (const Line &line : lines) {
        if (line.blank)
            continue;
        if (allMarked) {
            const qsizetype at = line.start + line.indent;
            const qsizetype after = at + mark.size();
            // One space after the mark goes with it, matching the "// " this function inserts.
            const bool space = after < text.size() && text[after] == u' ';
            edits.append({at, mark.size() + (space ? 1 : 0), {}});
        } else {
            // At the least indentation, so that the marks line up in a block.
            edits.append({line.start + minIndent, 0, QString(mark) + u' '});
        }
    }
    return edits;
}

} // namespace

QList<TextEdit> toggleLineComments(QStringView lines, CommentLanguage language) {
    switch (language) {
    case CommentLanguage::Markup:
        return toggleBlock(lines, QLatin1String("<!--"), QLatin1String("-->"));
    case CommentLanguage::Style:
        return toggleBlock(lines, QLatin1String("/*"), QLatin1String("*/"));
    case CommentLanguage::Script:
        return toggleEachLine(lines, QLatin1String("//"));
    }
    return {};
}

qsizetype offsetAfterEdits(qsizetype offset, const QList<TextEdit> &edits) {
    qsizetype shift = 0;
    for (const TextEdit &edit : edits) {
        // Edits must be in ascending order. One that starts exactly at the offset still shifts it,
        // so the caret ends up after text inserted there. With edits {2, 0, "// "} and {6, 3, ""},
        // offset 7 lies inside the removed stretch and maps to 6 + 3 = 9.
        if (edit.start > offset)
            break;
        if (offset < edit.start + edit.length) // inside a removed stretch: to its start
            return edit.start + shift;
        shift += edit.text.size() - edit.length;
    }
    return offset + shift;
}
