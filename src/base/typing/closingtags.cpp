#include "closingtags.h"

#include "base/typing/htmlscan.h"

#include <QStringList>

namespace {

// The elements open at the end of the scanned range, innermost last. An end tag closes the
// innermost element of its name and everything opened inside it (whose end tags were left out,
// as HTML allows for li, p, td...); an end tag of nothing open is ignored.
struct OpenElements {
    QStringList stack;   // lower case
    QStringList asTyped; // the same names as the page spells them
    ScannedTag last;

    bool add(QStringView text, const ScannedTag &tag, const HtmlVocabulary &vocabulary) {
        last = tag;
        if (!tag.closing) {
            if (!tag.selfClosing && !vocabulary.isVoidElement(tag.name)) {
                stack.append(tag.name);
                asTyped.append(text.sliced(tag.start + 1, tag.name.size()).toString());
            }
            return true;
        }
        const qsizetype at = stack.lastIndexOf(tag.name);
        if (at >= 0) {
            stack.resize(at);
            asTyped.resize(at);
        }
        return true;
    }
};

// Whether the end tag of the innermost open element (the last of `open`, lower case) is already
// there after `caret`: at least as many end tags of its name follow, closing nothing opened after
// the caret, as elements of that name are open.
bool endTagFollows(QStringView text, qsizetype caret, const QStringList &open, const HtmlVocabulary &vocabulary) {
    const QString &name = open.last();
    const qsizetype openCount = open.count(name);
    qsizetype unmatched = 0;
    QStringList opened;
    bool found = false;
    scanHtml(text, caret, qMin(text.size(), caret + closingTagReach), [&](const ScannedTag &tag) {
        if (!tag.closing) {
            if (!tag.selfClosing && !vocabulary.isVoidElement(tag.name))
                opened.append(tag.name);
            return true;
        }
        const qsizetype at = opened.lastIndexOf(tag.name);
        if (at >= 0) {
            opened.resize(at);
            return true;
        }
        if (tag.name == name) {
            ++unmatched;
            found = unmatched >= openCount;
            return !found;
        }
        // An element open before the caret ends here: the innermost one ends before it, unclosed.
        return !open.contains(tag.name);
    });
    return found;
}

} // namespace

QString closingTagAfterTyping(QStringView text, qsizetype caret, const HtmlVocabulary &vocabulary) {
    if (caret <= 0 || caret > text.size() || text[caret - 1] != u'>')
        return {};
    OpenElements open;
    const ScanStop stop = scanHtml(text, scanStartBefore(text, caret - 1, closingTagReach), caret,
                                   [&](const ScannedTag &tag) { return open.add(text, tag, vocabulary); });
    const ScannedTag &typed = open.last;
    // The scan stops in text, or in the body of the script or style just opened.
    if (typed.end != caret || typed.closing || typed.selfClosing || vocabulary.isVoidElement(typed.name) ||
        (stop.where != ScanStop::Where::Text && stop.where != ScanStop::Where::RawText))
        return {};
    if (endTagFollows(text, caret, open.stack, vocabulary))
        return {};
    return QStringLiteral("</") + open.asTyped.last() + u'>';
}

QString innermostOpenElement(QStringView text, qsizetype caret, const HtmlVocabulary &vocabulary) {
    if (caret < 2 || caret > text.size() || text.sliced(caret - 2, 2) != QLatin1String("</"))
        return {};
    const qsizetype lt = caret - 2;
    OpenElements open;
    const ScanStop stop = scanHtml(text, scanStartBefore(text, lt, closingTagReach), lt,
                                   [&](const ScannedTag &tag) { return open.add(text, tag, vocabulary); });
    if ((stop.where != ScanStop::Where::Text && stop.where != ScanStop::Where::RawText) || open.stack.isEmpty())
        return {};
    // Typed right before the end tag that is already there (as after the one put in after '>'):
    // a second one would close an element too many.
    if (endTagFollows(text, caret, open.stack, vocabulary))
        return {};
    if (stop.where == ScanStop::Where::RawText)
        return stop.rawElement; // "</" ends the script or style it is in
    return open.asTyped.last();
}
