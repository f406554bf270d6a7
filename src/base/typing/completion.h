#pragma once

#include "base/typing/htmlvocabulary.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// What the caret is in, for completion: an element name after '<', an attribute name inside a
// start tag, or the value of an attribute. Offsets are UTF-16 units of the page text.
struct CompletionContext {
    enum class Kind { None, Element, Attribute, Value };
    Kind kind = Kind::None;
    qsizetype replaceStart = -1; // the typed prefix runs from here to the caret
    QString prefix;
    QString element;               // lower case; for Attribute and Value
    QString attribute;             // for Value
    QStringList presentAttributes; // for Attribute: those the tag already holds
};

struct CompletionCandidate {
    QString text;
    QString description; // one line, Chinese; may be empty
};

// How far back from the caret completion looks (UTF-16 units); a page may hold 50 MB.
inline constexpr qsizetype completionLookBack = 16 * 1024;

// The context at `caret`. Nothing in a comment, a script or style body, an end tag or text.
CompletionContext completionContext(QStringView text, qsizetype caret);

// The candidates for the context: those starting with the prefix first, then those holding its
// letters in order (a fuzzy match), each group ordered by how close the match is.
// Letter case is ignored.
QList<CompletionCandidate> completionCandidates(const CompletionContext &context,
                                                const HtmlVocabulary &vocabulary = HtmlVocabulary::builtIn());
