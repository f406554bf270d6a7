#pragma once

#include "base/typing/htmlvocabulary.h"

#include <QString>
#include <QStringView>

// What Enter puts in besides the line break: the new line keeps the indentation of the line it
// was broken from, one level more after a line that leaves an element (or a script or style
// block, or a brace) open; and when the caret was right before an end tag, that end tag goes to
// a line of its own below, at the old indentation.
struct EnterIndent {
    QString atCaret;    // put at the start of the new line, before the caret
    QString afterCaret; // put after the caret: a line break and the indentation, or nothing
};

// `before` is the line as it was up to the caret, `after` the rest of it (both without line
// breaks); `unit` is one level of indentation and `lineBreak` the page's line break.
EnterIndent indentAfterEnter(QStringView before, QStringView after, const QString &unit, const QString &lineBreak,
                             const HtmlVocabulary &vocabulary = HtmlVocabulary::builtIn());
