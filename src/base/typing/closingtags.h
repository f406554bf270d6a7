#pragma once

#include "base/typing/htmlvocabulary.h"

#include <QString>
#include <QStringView>

// Closing tags while typing. Offsets are UTF-16 units of the page text; both functions look at
// most closingTagReach units before and after the caret.
inline constexpr qsizetype closingTagReach = 64 * 1024;

// The end tag to insert after the caret when the '>' just typed (right before `caret`) ends a
// start tag: "</div>", with the name as typed. Empty for a void element, a self-closing tag, a '>' outside a start tag,
// and when the element's end tag already follows (more unmatched end tags of that name follow
// the caret than such elements are open).
QString closingTagAfterTyping(QStringView text, qsizetype caret,
                              const HtmlVocabulary &vocabulary = HtmlVocabulary::builtIn());

// The name of the innermost element still open before the "</" that ends at `caret` (to
// complete the end tag), or empty when none is open, the "</" is in a comment, or that element's
// end tag already follows.
QString innermostOpenElement(QStringView text, qsizetype caret,
                             const HtmlVocabulary &vocabulary = HtmlVocabulary::builtIn());
