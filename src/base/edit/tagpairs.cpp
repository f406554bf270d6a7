/*
 * Finds the tag that pairs with the one under the caret, reading the text as ASCII markup; one
 * template serves both byte and UTF-16 views. readTag parses a single tag at a '<'. findPair walks
 * back from the caret to the tag holding it, then counts same-named tags forwards or backwards
 * until the nesting depth reaches zero. The caller's isTagStart decides which '<' count, and only
 * the name ranges of both tags are returned.
 */
#include "tagpairs.h"

#include <QByteArray>
#include <QString>

namespace {

struct Tag {
    qsizetype start = -1; // the '<'
    qsizetype end = -1;   // the '>'
    qsizetype nameStart = -1;
    qsizetype nameEnd = -1;
    bool closing = false;
    bool selfClosing = false;
};

// Goes through unsigned char, so a byte above 127 becomes a unit from 128 to 255 rather than a
// sign-extended value.
char16_t unit(char c) {
    return char16_t(static_cast<unsigned char>(c));
}
char16_t unit(QChar c) {
    return c.unicode();
}

int compareName(QByteArrayView name, const char *other) {
    return name.compare(QByteArrayView(other), Qt::CaseInsensitive);
}
int compareName(QStringView name, const char *other) {
    return name.compare(QLatin1StringView(other), Qt::CaseInsensitive);
}

// Any other unit ends the name, so "<my-tag:x>" reads as my-tag:x.
bool isNameChar(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
           c == '_';
}

// Reads the tag whose '<' is at `at`; invalid (start -1) when no name follows.
template <typename View> Tag readTag(View text, qsizetype at) {
    Tag tag;
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < text.size() && isNameChar(unit(text[i])))
        ++i;
    if (i == nameStart)
        return {};
    const qsizetype close = text.indexOf(u'>', i);
    if (close < 0)
        return {};
    tag.start = at;
    tag.end = close;
    tag.nameStart = nameStart;
    tag.nameEnd = i;
    // A '/' right before '>' marks a self-closing start tag, as in "<br/>"; an end tag never
    // counts as self-closing.
    tag.selfClosing = !tag.closing && text[close - 1] == u'/';
    return tag;
}

template <typename View> bool isVoidElement(View name) {
    static const char *const names[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                        "input", "link", "meta", "param", "source", "track", "wbr"};
    for (const char *n : names)
        if (compareName(name, n) == 0)
            return true;
    return false;
}

// The same search over the editor's bytes or over UTF-16 text: markup is ASCII either way.
template <typename View>
TagPair findPair(View text, qsizetype caret, const std::function<bool(qsizetype)> &isTagStart, qsizetype limit) {
    if (caret < 0 || caret > text.size())
        return {};
    // The tag that holds the caret (or ends right before it, or starts right after it).
    Tag here;
    // Looks back at most 4096 units. A '>' met before the unit just ahead of the caret means the
    // caret lies outside any tag; a '>' right before the caret still belongs to the tag it ends.
    for (qsizetype i = qMin(caret, text.size() - 1); i >= 0 && caret - i <= 4096; --i) {
        if (text[i] == u'>' && i < caret - 1)
            break;
        if (text[i] == u'<' && isTagStart(i)) {
            here = readTag(text, i);
            break;
        }
    }
    // For "<div>" at 0, the caret may be anywhere from 0 to 5; at 6 it is past end + 1, and
    // nothing is found.
    if (here.start < 0 || caret > here.end + 1 || here.selfClosing)
        return {};
    const View name = text.sliced(here.nameStart, here.nameEnd - here.nameStart);
    if (isVoidElement(name))
        return {};
    auto sameName = [&](const Tag &t) {
        return t.start >= 0 &&
               text.sliced(t.nameStart, t.nameEnd - t.nameStart).compare(name, Qt::CaseInsensitive) == 0;
    };

    TagPair pair;
    // Counts the open tags of this name. With "<b><b></b></b>" and the caret in the first tag, the
    // inner start raises the count to 2, and the two end tags bring it to 1 and then to 0 at the
    // second </b>.
    int depth = 1;
    if (!here.closing) {
        pair.openStart = here.nameStart;
        pair.openEnd = here.nameEnd;
        for (qsizetype i = text.indexOf(u'<', here.end); i >= 0 && i - caret <= limit; i = text.indexOf(u'<', i + 1)) {
            if (!isTagStart(i))
                continue;
            const Tag t = readTag(text, i);
            if (!sameName(t) || t.selfClosing)
                continue;
            depth += t.closing ? -1 : 1;
            if (depth == 0) {
                pair.closeStart = t.nameStart;
                pair.closeEnd = t.nameEnd;
                return pair;
            }
        }
        return {};
    }
    pair.closeStart = here.nameStart;
    pair.closeEnd = here.nameEnd;
    // Backwards the roles swap: an end tag of the same name adds a level, and a start tag removes
    // one.
    for (qsizetype i = here.start - 1; i >= 0 && caret - i <= limit; --i) {
        if (text[i] != u'<' || !isTagStart(i))
            continue;
        const Tag t = readTag(text, i);
        if (!sameName(t) || t.selfClosing)
            continue;
        depth += t.closing ? 1 : -1;
        if (depth == 0) {
            pair.openStart = t.nameStart;
            pair.openEnd = t.nameEnd;
            return pair;
        }
    }
    return {};
}

} // namespace

TagPair findTagPair(QByteArrayView text, qsizetype caret, const std::function<bool(qsizetype)> &isTagStart,
                    qsizetype limit) {
    return findPair(text, caret, isTagStart, limit);
}

TagPair findTagPair(QStringView text, qsizetype caret, const std::function<bool(qsizetype)> &isTagStart,
                    qsizetype limit) {
    return findPair(text, caret, isTagStart, limit);
}
