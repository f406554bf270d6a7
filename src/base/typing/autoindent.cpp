/*
 * Works out what Enter adds besides the line break. The new line copies the leading blanks of the
 * line up to the caret, and adds one unit when opensBlock finds something left open there. In that
 * case a closer right after the caret (an end tag, '}', ']' or ')') is moved to a line of its own
 * at the old indentation.
 */
#include "autoindent.h"

#include "base/typing/htmlscan.h"

#include <QStringList>

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Whether the line leaves something open that its next lines belong in: an element started on
// it and not ended there, a start tag still being written, a script or style body, or a brace.
bool opensBlock(QStringView line, const HtmlVocabulary &vocabulary) {
    // A stack of names still open: an end tag removes its name and everything opened after it, and
    // an end tag with no open match is ignored.
    QStringList open;
    const ScanStop stop = scanHtml(line, 0, line.size(), [&](const ScannedTag &tag) {
        if (!tag.closing) {
            if (!tag.selfClosing && !vocabulary.isVoidElement(tag.name))
                open.append(tag.name);
        } else {
            const qsizetype at = open.lastIndexOf(tag.name);
            if (at >= 0)
                open.resize(at);
        }
        return true;
    });
    // A line ending inside an unfinished start tag, such as `<a href="x"`, indents the next line;
    // one ending inside a comment never does, even after a brace.
    if (stop.where == ScanStop::Where::Tag && !stop.closing)
        return true;
    if (stop.where == ScanStop::Where::Comment)
        return false;
    if (!open.isEmpty())
        return true;
    const QStringView trimmed = line.trimmed();
    // Only the last non-blank character counts: "if (a) {" opens a block, "{ }" does not.
    return trimmed.endsWith(u'{') || trimmed.endsWith(u'[') || trimmed.endsWith(u'(');
}

} // namespace

EnterIndent indentAfterEnter(QStringView before, QStringView after, const QString &unit, const QString &lineBreak,
                             const HtmlVocabulary &vocabulary) {
    qsizetype indent = 0;
    while (indent < before.size() && isBlank(before[indent]))
        ++indent;
    const QString base = before.first(indent).toString();
    EnterIndent result;
    if (!opensBlock(before, vocabulary)) {
        result.atCaret = base;
        return result;
    }
    result.atCaret = base + unit;
    qsizetype rest = 0;
    while (rest < after.size() && isBlank(after[rest]))
        ++rest;
    const QStringView following = after.sliced(rest);
    // Given before "  <ul>", after "</ul>" and unit "\t": atCaret is "  \t" and afterCaret is
    // lineBreak + "  ", which leaves the caret on its own indented line above "</ul>".
    if (following.startsWith(QLatin1String("</")) || following.startsWith(u'}') || following.startsWith(u']') ||
        following.startsWith(u')'))
        result.afterCaret = lineBreak + base;
    return result;
}
