#pragma once

#include <QString>
#include <optional>

// User names for new accounts: the UsernameCasePreserved profile of RFC 8265 (PRECIS). Full-
// and half-width forms are mapped to their ordinary forms, the result is NFC, and every
// character must be a letter, digit, combining mark or printable ASCII (IdentifierClass);
// single spaces may separate parts of a name. Controls, format characters (U+200B, U+202E...),
// other spaces and compatibility forms are refused, so that names that look alike are one name.
// A name with right-to-left characters (Hebrew, Arabic...) keeps the Bidi Rule of RFC 5893 in
// each part: it starts and ends with a letter of its direction (or ends with a digit), and does
// not mix in letters of the other direction or both kinds of digits.
namespace Username {

// The name as a new account stores it, or nullopt when the profile refuses it.
std::optional<QString> prepare(const QString &typed);

// The form two names must not share: case-folded, NFC ("Alice" and "alice" are one).
QString key(const QString &name);

// The name for a terminal or a log: controls, format characters and other invisible or
// unassigned characters (and the backslash) written as \u{XXXX}.
QString escaped(const QString &name);

} // namespace Username
