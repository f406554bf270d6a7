#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// All text files of the program (project, page, exported page, bin.html, fav.dat) go through
// this module. Files are GB18030: byte-identical to the Chinese legacy code page (936) for
// every character it has, and able to hold every other character, so nothing is lost on save.
namespace TextCodec {

inline const QString crlf = QStringLiteral("\r\n");

struct Decoded {
    QString text;
    bool hadErrors = false; // some bytes were not valid and became U+FFFD
};

// Text to GB18030 bytes.
QByteArray encode(QStringView text);
// GB18030 bytes to text. A lone byte 0x80 (the euro sign of code page 936) reads as U+20AC.
Decoded decode(QByteArrayView bytes);

// One record as the program writes it: the text followed by CR LF, encoded.
QByteArray record(QStringView text);

// Text to UTF-8 bytes (for documents that declare UTF-8).
QByteArray encodeUtf8(QStringView text);

// Splits text into lines: a line ends at CR; an LF right after that CR belongs to the line end;
// an LF without a CR before it stays in the line; a last line without a line end is still a line;
// empty text has no lines.
QStringList splitLines(QStringView text);

// Joins lines the way project and page files are read back: empty lines before the first
// non-empty one vanish, the rest are joined with CR LF.
QString joinLines(const QStringList &lines);

// splitLines followed by joinLines, in one pass and without building the list.
QString joinedText(QStringView text);

} // namespace TextCodec
