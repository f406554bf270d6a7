#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;
// From base/app/result.h, which callers of tryEncode and readJoined include; not included here,
// so that this header, which nearly every file uses, brings no name such as Status along.
template <typename T> class Result;

// All text files of the program (project, page, exported page, bin.html, fav.dat) go through
// this module. Files are GB18030: byte-identical to the Chinese legacy code page (936) for
// every character it has, and able to hold every other character, so nothing is lost on save.
namespace TextCodec {

inline const QString crlf = QStringLiteral("\r\n");

// The converter returns nothing at all for inputs of 512 MiB and more, so long texts are
// converted in pieces of at most this many bytes (decoding) or UTF-16 units (encoding), cut
// between characters.
constexpr qsizetype defaultPieceSize = qsizetype(64) << 20;

struct Decoded {
    QString text;
    bool hadErrors = false; // some bytes were not valid and became U+FFFD
    bool failed = false;    // the converter itself failed: the text is incomplete
};

// Text to GB18030 bytes. Should the converter itself fail, the bytes are incomplete; tryEncode
// says so.
QByteArray encode(QStringView text);
// encode() that fails when the converter itself failed.
Result<QByteArray> tryEncode(QStringView text);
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

// splitLines followed by joinLines, in one pass and without building the list (LineJoiner).
QString joinedText(QStringView text);

// Decodes bytes piece by piece and joins their lines exactly as joinedText() does, handing the
// joined text out in pieces, so that a large file never has to be held whole as bytes and as
// text at the same time. Bytes may be fed in any split.
class LineJoiner {
public:
    using Sink = std::function<void(QStringView piece)>;
    explicit LineJoiner(Sink sink) : m_sink(std::move(sink)) {}

    void feed(QByteArrayView bytes);
    // Text that is already decoded; it must not split a CR LF from the bytes fed before it.
    void feedText(QStringView text);
    // Hands out what is left; the text ends without the last line's line end.
    void finish();
    bool hadErrors() const { return m_hadErrors; }
    // The converter failed on some piece: the text handed out is incomplete.
    bool failed() const { return m_failed; }

private:
    void process(QByteArrayView bytes);

    Sink m_sink;
    QByteArray m_pending;     // bytes after the last LF seen
    bool m_started = false;   // a non-empty line has been handed out
    qsizetype m_lineEnds = 0; // line ends held back until more text follows
    bool m_lastWasCr = false; // the previous character was a CR (its LF belongs to it)
    bool m_hadErrors = false;
    bool m_failed = false;
};

struct StreamRead {
    bool hadErrors = false; // some bytes could not be read and became U+FFFD
};

// Reads a whole device through a LineJoiner, handing the joined text to `sink` in pieces. Fails
// when the device failed while reading or the text could not be converted; the text handed out
// until then is incomplete.
Result<StreamRead> readJoined(QIODevice &device, const LineJoiner::Sink &sink);

namespace Testing {
// Lets tests cut conversions into small pieces; 0 restores defaultPieceSize.
void setPieceSize(qsizetype size);
} // namespace Testing

} // namespace TextCodec
