#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <functional>

// The names of a matching pair of tags, as ranges of the text searched ("div" in "<div ...>" and
// in "</div>").
struct TagPair {
    qsizetype openStart = -1;
    qsizetype openEnd = -1;
    qsizetype closeStart = -1;
    qsizetype closeEnd = -1;
    bool isValid() const { return openStart >= 0 && closeStart >= 0; }
};

// The tag pair around the caret, when the caret is in or right beside a start or end tag.
// `isTagStart(pos)` says whether the '<' at pos starts real markup (and not text in a comment
// or a script); the editor answers it from its lexer's styles. Tag names compare without
// regard to case; self-closing tags and elements without an end tag (br, input...) have no
// pair. The search looks at most `limit` bytes (or units) away from the caret.
TagPair findTagPair(QByteArrayView text, qsizetype caret, const std::function<bool(qsizetype)> &isTagStart,
                    qsizetype limit = 1 << 20);
// The same in UTF-16 text, counting in its units.
TagPair findTagPair(QStringView text, qsizetype caret, const std::function<bool(qsizetype)> &isTagStart,
                    qsizetype limit = 1 << 20);
