#include "textcodec.h"

#include "base/app/result.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace TextCodec {

namespace {

constexpr char16_t byteOrderMark = 0xFEFF;
// ICU's GB18030 encoder drops U+FEFF, so its four-byte form is written by hand.
const QByteArray bomBytes = QByteArray::fromHex("84319533");

const QString cannotConvert = QStringLiteral("文本无法转换");

// Length of the GB18030 sequence that starts with the given bytes (1 for an invalid lead byte).
qsizetype sequenceLength(QByteArrayView bytes, qsizetype i) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x81 || b0 == 0xFF)
        return 1;
    if (i + 1 >= bytes.size())
        return 1;
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    if (b1 >= 0x30 && b1 <= 0x39)
        return i + 3 < bytes.size() ? 4 : 1;
    return 2;
}

qsizetype pieceSize = defaultPieceSize;

// A byte below 0x30 or in 0x3A..0x3F is never part of a longer GB18030 sequence.
bool endsCharacter(unsigned char b) {
    return b < 0x30 || (b > 0x39 && b < 0x40);
}

// End of the piece that starts at `from`: at most pieceSize bytes, cut between characters, and at
// least one character long.
qsizetype byteCut(QByteArrayView bytes, qsizetype from) {
    if (bytes.size() - from <= pieceSize)
        return bytes.size();
    const qsizetype limit = from + pieceSize;
    // Pages are full of ASCII: a byte that always ends a character is usually close by.
    for (qsizetype k = limit - 1; k >= from && k >= limit - 4096; --k)
        if (endsCharacter(static_cast<unsigned char>(bytes[k])))
            return k + 1;
    qsizetype i = from;
    for (;;) {
        const qsizetype next = i + sequenceLength(bytes, i);
        if (next > limit)
            return i > from ? i : next;
        i = next;
    }
}

// End of the piece that starts at `from`: at most pieceSize units, never between the two
// halves of a surrogate pair, and at least one character long.
qsizetype textCut(QStringView text, qsizetype from) {
    if (text.size() - from <= pieceSize)
        return text.size();
    qsizetype cut = from + pieceSize;
    if (text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate())
        cut = cut - 1 > from ? cut - 1 : cut + 1;
    return cut;
}

QByteArray encodePlain(QStringView text, bool &ok) {
    QByteArray out;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype to = textCut(text, from);
        const QStringView piece = text.sliced(from, to - from);
        QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder.encode(piece);
        if (bytes.isEmpty() && encoder.hasError())
            ok = false;
        if (from == 0 && to == text.size())
            return bytes;
        out += bytes;
        from = to;
    }
    return out;
}

QString decodePlain(QByteArrayView bytes, Decoded &result) {
    QString text;
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype to = byteCut(bytes, from);
        QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
        const QString piece = decoder.decode(bytes.sliced(from, to - from));
        if (decoder.hasError()) {
            result.hadErrors = true;
            // Nothing at all for bytes that are there: the converter gave up, not the bytes.
            if (piece.isEmpty())
                result.failed = true;
        }
        if (from == 0 && to == bytes.size())
            return piece;
        text += piece;
        from = to;
    }
    return text;
}

// encode() with the byte-order marks written by hand.
QByteArray encodeMarked(QStringView text, bool &ok) {
    if (!text.contains(QChar(byteOrderMark)))
        return encodePlain(text, ok);
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QChar(byteOrderMark)) {
            out += encodePlain(text.mid(from, i - from), ok);
            out += bomBytes;
            from = i + 1;
        }
    }
    out += encodePlain(text.mid(from), ok);
    return out;
}

} // namespace

namespace Testing {
void setPieceSize(qsizetype size) {
    pieceSize = size > 0 ? size : defaultPieceSize;
}
} // namespace Testing

QByteArray encode(QStringView text) {
    bool converted = true;
    return encodeMarked(text, converted);
}

Result<QByteArray> tryEncode(QStringView text) {
    bool converted = true;
    QByteArray out = encodeMarked(text, converted);
    if (!converted)
        return Failure{cannotConvert};
    return out;
}

Decoded decode(QByteArrayView bytes) {
    Decoded result;
    const bool special = bytes.contains('\x80') || bytes.contains(QByteArrayView(bomBytes));
    if (!special) {
        result.text = decodePlain(bytes, result);
        return result;
    }
    // Walk the sequences so that only a 0x80 or a byte-order mark in lead position is treated
    // specially; 0x80 is a valid trail byte of two-byte characters.
    QString text;
    text.reserve(bytes.size());
    qsizetype from = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x80) {
            text += decodePlain(bytes.sliced(from, i - from), result);
            text += QChar(0x20AC);
            ++i;
            from = i;
            continue;
        }
        const qsizetype len = sequenceLength(bytes, i);
        if (len == 4 && bytes.sliced(i, 4) == QByteArrayView(bomBytes)) {
            text += decodePlain(bytes.sliced(from, i - from), result);
            text += QChar(byteOrderMark);
            i += 4;
            from = i;
            continue;
        }
        i += len;
    }
    text += decodePlain(bytes.sliced(from), result);
    result.text = text;
    return result;
}

QByteArray record(QStringView text) {
    QByteArray out = encode(text);
    out += "\r\n";
    return out;
}

QByteArray encodeUtf8(QStringView text) {
    return text.toUtf8();
}

QStringList splitLines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'\r') {
            lines.append(text.mid(start, i - start).toString());
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start).toString());
    return lines;
}

QString joinLines(const QStringList &lines) {
    QString joined;
    for (const QString &line : lines) {
        if (joined.isEmpty())
            joined = line;
        else
            joined += crlf + line;
    }
    return joined;
}

QString joinedText(QStringView text) {
    QString joined;
    LineJoiner joiner([&joined](QStringView piece) { joined += piece; });
    joiner.feedText(text);
    joiner.finish();
    return joined;
}

void LineJoiner::feed(QByteArrayView bytes) {
    // Cut after the last LF: an LF byte never occurs inside a GB18030 character, and a CR before
    // it stays in the same piece, so every piece is whole characters and whole line ends.
    const qsizetype lastLf = bytes.lastIndexOf('\n');
    if (lastLf < 0) {
        m_pending.append(bytes);
        return;
    }
    if (m_pending.isEmpty()) {
        process(bytes.first(lastLf + 1));
    } else {
        m_pending.append(bytes.first(lastLf + 1));
        process(m_pending);
        m_pending.clear();
    }
    m_pending.append(bytes.sliced(lastLf + 1));
}

void LineJoiner::finish() {
    if (!m_pending.isEmpty()) {
        process(m_pending);
        m_pending.clear();
    }
    // The last line's line end is not part of the text; the ones before it become CR LF.
    if (m_started && m_lineEnds > 1) {
        QString ends;
        for (qsizetype i = 1; i < m_lineEnds; ++i)
            ends += crlf;
        m_sink(ends);
    }
    m_lineEnds = 0;
}

void LineJoiner::process(QByteArrayView bytes) {
    // Piece by piece: one long line is then never held whole as text twice over.
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype to = byteCut(bytes, from);
        const Decoded decoded = decode(bytes.sliced(from, to - from));
        m_hadErrors = m_hadErrors || decoded.hadErrors;
        m_failed = m_failed || decoded.failed;
        feedText(decoded.text);
        from = to;
    }
}

void LineJoiner::feedText(QStringView text) {
    QString out;
    out.reserve(text.size() + text.size() / 32);
    qsizetype runStart = -1; // start of the current run of line text
    auto flushRun = [&](qsizetype end) {
        if (runStart >= 0) {
            out.append(text.sliced(runStart, end - runStart));
            runStart = -1;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            flushRun(i);
            ++m_lineEnds;
            m_lastWasCr = true;
            continue;
        }
        if (c == u'\n' && m_lastWasCr) {
            m_lastWasCr = false; // the LF of a CR LF
            continue;
        }
        m_lastWasCr = false;
        if (runStart < 0) {
            // Text follows: the line ends held back separate it from what came before, unless
            // nothing has been handed out yet (empty lines at the start vanish).
            if (m_started)
                for (qsizetype k = 0; k < m_lineEnds; ++k)
                    out += crlf;
            m_lineEnds = 0;
            m_started = true;
            runStart = i;
        }
    }
    flushRun(text.size());
    if (!out.isEmpty())
        m_sink(out);
}

Result<StreamRead> readJoined(QIODevice &device, const LineJoiner::Sink &sink) {
    LineJoiner joiner(sink);
    constexpr qint64 blockSize = 1 << 20;
    QByteArray block(blockSize, Qt::Uninitialized);
    std::optional<QString> readError;
    for (;;) {
        const qint64 n = device.read(block.data(), blockSize);
        if (n < 0) {
            readError = device.errorString();
            break;
        }
        if (n == 0)
            break;
        joiner.feed(QByteArrayView(block.constData(), n));
    }
    joiner.finish();
    if (readError)
        return Failure{*readError};
    if (joiner.failed())
        return Failure{cannotConvert};
    return StreamRead{joiner.hadErrors()};
}

} // namespace TextCodec
