#include "tagpairs.h"

#include <QByteArray>

namespace {

struct Tag {
    qsizetype start = -1; // the '<'
    qsizetype end = -1;   // the '>'
    qsizetype nameStart = -1;
    qsizetype nameEnd = -1;
    bool closing = false;
    bool selfClosing = false;
};

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
           c == '_';
}

// Reads the tag whose '<' is at `at`; invalid (start -1) when no name follows.
Tag readTag(QByteArrayView text, qsizetype at) {
    Tag tag;
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    if (i == nameStart)
        return {};
    const qsizetype close = text.indexOf('>', i);
    if (close < 0)
        return {};
    tag.start = at;
    tag.end = close;
    tag.nameStart = nameStart;
    tag.nameEnd = i;
    tag.selfClosing = !tag.closing && text[close - 1] == '/';
    return tag;
}

bool isVoidElement(QByteArrayView name) {
    static const char *const names[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                        "input", "link", "meta", "param", "source", "track", "wbr"};
    for (const char *n : names)
        if (name.compare(QByteArrayView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

TagPair findTagPair(QByteArrayView text, qsizetype caret, const std::function<bool(qsizetype)> &isTagStart,
                    qsizetype limit) {
    if (caret < 0 || caret > text.size())
        return {};
    // The tag that holds the caret (or ends right before it, or starts right after it).
    Tag here;
    for (qsizetype i = qMin(caret, text.size() - 1); i >= 0 && caret - i <= 4096; --i) {
        if (text[i] == '>' && i < caret - 1)
            break;
        if (text[i] == '<' && isTagStart(i)) {
            here = readTag(text, i);
            break;
        }
    }
    if (here.start < 0 || caret > here.end + 1 || here.selfClosing)
        return {};
    const QByteArrayView name = text.sliced(here.nameStart, here.nameEnd - here.nameStart);
    if (isVoidElement(name))
        return {};
    auto sameName = [&](const Tag &t) {
        return t.start >= 0 &&
               text.sliced(t.nameStart, t.nameEnd - t.nameStart).compare(name, Qt::CaseInsensitive) == 0;
    };

    TagPair pair;
    int depth = 1;
    if (!here.closing) {
        pair.openStart = here.nameStart;
        pair.openEnd = here.nameEnd;
        for (qsizetype i = text.indexOf('<', here.end); i >= 0 && i - caret <= limit; i = text.indexOf('<', i + 1)) {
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
    for (qsizetype i = here.start - 1; i >= 0 && caret - i <= limit; --i) {
        if (text[i] != '<' || !isTagStart(i))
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
