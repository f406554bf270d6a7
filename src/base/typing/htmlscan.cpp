/*
 * Walks HTML text forward from a start offset to an end offset, skipping comments, declarations
 * and the bodies of raw-text elements, and hands each complete start or end tag to an optional
 * callback in order. When the range runs out inside an unfinished construct, the returned ScanStop
 * says which one. For a tag it records the element, the part being typed, where that part starts
 * and the attributes already written. scanStartBefore picks a start a bounded distance before the
 * caret, so each scan stays short.
 */
#include "htmlscan.h"

#include <QVarLengthArray>

namespace {

bool isNameStart(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameChar(QChar c) {
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u':' || c == u'_' || c == u'.';
}

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Elements whose body is not markup: a '<' there starts no tag.
bool hasRawBody(const QString &name) {
    return name == QLatin1String("script") || name == QLatin1String("style") || name == QLatin1String("textarea") ||
           name == QLatin1String("title");
}

} // namespace

qsizetype scanStartBefore(QStringView text, qsizetype caret, qsizetype distance) {
    if (caret <= distance)
        return 0;
    // With the caret no further than `distance` from the start, the scan starts at 0. Otherwise
    // the first '>' in the window counts as the end of a tag. For caret 100 and distance 40, a '>'
    // at 75 gives 76, and a window with no '>' gives the caret itself, so the scan then reads
    // nothing.
    const qsizetype from = caret - distance;
    const qsizetype gt = text.first(caret).indexOf(u'>', from);
    return gt < 0 ? caret : gt + 1;
}

ScanStop scanHtml(QStringView whole, qsizetype from, qsizetype to,
                  const std::function<bool(const ScannedTag &)> &onTag) {
    // The end is clipped to the text and `from` to that clipped end, so out-of-range offsets give
    // a shorter or empty scan rather than reading past the text.
    const QStringView text = whole.first(qBound<qsizetype>(0, to, whole.size()));
    const qsizetype end = text.size();
    ScanStop stop;
    qsizetype i = qBound<qsizetype>(0, from, end);
    while (i < end) {
        const qsizetype lt = text.indexOf(u'<', i);
        if (lt < 0)
            return stop;
        i = lt + 1;
        if (i == end) { // a lone '<' at the end: an element name comes next
            stop.where = ScanStop::Where::Tag;
            stop.tagStart = lt;
            stop.partStart = i;
            return stop;
        }
        if (text.sliced(lt).startsWith(QLatin1String("<!--"))) {
            // The search for '-->' begins after the four opening characters; with none in range
            // the stop is a Comment and nothing after it is read.
            const qsizetype close = text.indexOf(QLatin1String("-->"), lt + 4);
            if (close < 0) {
                stop.where = ScanStop::Where::Comment;
                return stop;
            }
            i = close + 3;
            continue;
        }
        // '<!' not followed by '--', and '<?', run to the next '>' with no regard to quotes.
        if (text[i] == u'!' || text[i] == u'?') {
            const qsizetype close = text.indexOf(u'>', i);
            if (close < 0) {
                stop.where = ScanStop::Where::Declaration;
                return stop;
            }
            i = close + 1;
            continue;
        }
        ScannedTag tag;
        tag.start = lt;
        if (text[i] == u'/') {
            tag.closing = true;
            ++i;
        }
        if (i < end && !isNameStart(text[i]))
            continue; // "a < b" or "</ " is text
        // When '</' ends the range, `i` equals `end` here, so the name is empty and the stop below
        // is Part::Name at the end: a closing tag whose name is still to come.
        const qsizetype nameStart = i;
        while (i < end && isNameChar(text[i]))
            ++i;
        tag.name = text.sliced(nameStart, i - nameStart).toString().toLower();

        // The stop is filled in as if the tag were unfinished, and each early return below relies
        // on that; a tag that reaches its '>' wipes it at the reset further down.
        stop.where = ScanStop::Where::Tag;
        stop.tagStart = lt;
        stop.closing = tag.closing;
        stop.element = tag.name;
        stop.attributes.clear();
        stop.attribute.clear();
        stop.quote = QChar();
        // The attribute names as views; made into strings only when the scan stops in this tag.
        QVarLengthArray<QStringView, 16> seen;
        QStringView current;
        // Shared by every stop inside the attributes: it records the part and its start, the name
        // in `current` as the attribute, and each name in `seen`, all lower-cased. For
        // AttributeName the name being typed is not yet in `seen`; for AfterAttribute, BeforeValue
        // and Value it already is.
        auto inTag = [&](ScanStop::Part part, qsizetype partStart) -> ScanStop & {
            stop.part = part;
            stop.partStart = partStart;
            stop.attribute = current.toString().toLower();
            for (QStringView name : seen)
                stop.attributes.append(name.toString().toLower());
            return stop;
        };
        if (i == end) {
            stop.part = ScanStop::Part::Name;
            stop.partStart = nameStart;
            return stop;
        }
        // Attributes up to the '>'.
        bool closed = false;
        while (i < end) {
            const QChar c = text[i];
            if (isSpace(c)) {
                ++i;
                continue;
            }
            if (c == u'>') {
                // A '/' just before the '>' marks the tag self-closing, as in "<br/>"; slashes
                // elsewhere in the tag are skipped as white space is.
                tag.selfClosing = text[i - 1] == u'/';
                tag.end = ++i;
                closed = true;
                break;
            }
            if (c == u'/') {
                ++i;
                continue;
            }
            // An attribute name (anything up to white space, '=', '>' or '/').
            const qsizetype attributeStart = i;
            while (i < end && !isSpace(text[i]) && text[i] != u'=' && text[i] != u'>' && text[i] != u'/')
                ++i;
            current = text.sliced(attributeStart, i - attributeStart);
            if (i == end)
                return inTag(ScanStop::Part::AttributeName, attributeStart);
            seen.append(current);
            qsizetype j = i;
            while (j < end && isSpace(text[j]))
                ++j;
            if (j == end)
                return inTag(ScanStop::Part::AfterAttribute, end);
            // Without '=' the name stands alone, as a boolean attribute does; the outer loop then
            // reads the next name or the '>'.
            if (text[j] != u'=')
                continue; // the next attribute, or the '>'
            i = j + 1;
            while (i < end && isSpace(text[i]))
                ++i;
            if (i == end)
                return inTag(ScanStop::Part::BeforeValue, end);
            if (text[i] == u'"' || text[i] == u'\'') {
                const QChar quote = text[i];
                // A quoted value runs to the same quote character, so '>' and white space inside
                // it do not end the tag. With no closing quote the stop is a Value starting just
                // after the quote, and `quote` says which one.
                const qsizetype close = text.indexOf(quote, i + 1);
                if (close < 0) {
                    stop.quote = quote;
                    return inTag(ScanStop::Part::Value, i + 1);
                }
                i = close + 1;
                continue;
            }
            const qsizetype valueStart = i;
            // An unquoted value ends only at white space or '>', so a '/' inside it stays part of
            // the value.
            while (i < end && !isSpace(text[i]) && text[i] != u'>')
                ++i;
            if (i == end)
                return inTag(ScanStop::Part::Value, valueStart);
        }
        if (!closed) { // ended right after white space or a '/'
            current = {};
            return inTag(ScanStop::Part::BetweenAttributes, end);
        }
        // A complete tag leaves the scan in text, so the stop goes back to its defaults before the
        // callback gets the chance to end the scan.
        stop = ScanStop();
        if (onTag && !onTag(tag))
            return stop;
        if (!tag.closing && !tag.selfClosing && hasRawBody(tag.name)) {
            // The body runs to the element's own end tag.
            qsizetype close = tag.end;
            for (;;) {
                // The search is case-insensitive and needs a non-name character (or the range end)
                // after the name, so "</SCRIPT>" ends a script body while "</scripts" does not.
                close = text.indexOf(QLatin1String("</"), close, Qt::CaseInsensitive);
                if (close < 0)
                    break;
                const QStringView after = text.sliced(close + 2);
                if (after.startsWith(tag.name, Qt::CaseInsensitive) &&
                    (after.size() == tag.name.size() || !isNameChar(after[tag.name.size()])))
                    break;
                close += 2;
            }
            if (close < 0) {
                stop.where = ScanStop::Where::RawText;
                stop.rawElement = tag.name;
                return stop;
            }
            // The scan resumes at the end tag's '<', so the next pass reports it to the callback
            // as a closing tag like any other.
            i = close;
        }
    }
    return stop;
}
