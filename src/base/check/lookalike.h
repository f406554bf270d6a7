#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A full-width or typographic character that stands where markup needs its ASCII twin, such as
// class＝“nav” typed while the input method was still in full-width mode.
struct LookAlike {
    int offset = 0; // UTF-16 offset in the text that was classified
    QChar character;

    // The ASCII character that was meant.
    QChar replacement() const;
    friend bool operator==(const LookAlike &a, const LookAlike &b) {
        return a.offset == b.offset && a.character == b.character;
    }
};

namespace LookAlikes {

// The HTML lexer's styles that matter here (the editor's QsciLexerHTML numbering).
enum Style : unsigned char {
    Default = 0,
    Tag = 1,
    UnknownTag = 2,
    Attribute = 3,
    UnknownAttribute = 4,
    Number = 5,
    DoubleString = 6,
    SingleString = 7,
    Other = 8,
    TagEnd = 11,
    Value = 19,
};

// True for the characters looked for: ＜ ＞ ／ ＝ “ ” ‘ ’ ＂ ＇ ： and the ideographic space.
bool isCandidate(QChar c);
// The ASCII character meant by a candidate (a null QChar for any other character).
QChar replacementOf(QChar c);
// Short Chinese name of the kind of a candidate, for example 全角等号.
QString kindName(QChar c);
// What is wrong and what the fix is, for example 标记中的全角等号＝，应为半角 =.
QString explanation(QChar c);

// The look-alikes that the lexer places inside a tag: in a tag name, an attribute name,
// between an attribute and its value, or as the quote of an unquoted value. `styles` holds
// the lexer's style of each UTF-16 unit of `text` (the same length). Characters in text
// content, comments, scripts and properly quoted values are never reported. Offsets are
// relative to `text`; `base` is added to each.
QList<LookAlike> find(QStringView text, const unsigned char *styles, int base = 0);

// The text with the given look-alikes (offsets relative to `text`) replaced by their ASCII
// characters; a look-alike whose character is no longer at its offset is left alone.
QString fixed(QStringView text, const QList<LookAlike> &marks);

} // namespace LookAlikes
