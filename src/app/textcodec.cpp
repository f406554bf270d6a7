#include "textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace TextCodec {

namespace {

constexpr char16_t byteOrderMark = 0xFEFF;
// ICU's GB18030 encoder drops U+FEFF, so its four-byte form is written by hand.
const QByteArray bomBytes = QByteArray::fromHex("84319533");

QByteArray encodePlain(QStringView text) {
    QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString decodePlain(QByteArrayView bytes, bool &hadErrors) {
    QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        hadErrors = true;
    return text;
}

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

} // namespace

QByteArray encode(QStringView text) {
    if (!text.contains(QChar(byteOrderMark)))
        return encodePlain(text);
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QChar(byteOrderMark)) {
            out += encodePlain(text.mid(from, i - from));
            out += bomBytes;
            from = i + 1;
        }
    }
    out += encodePlain(text.mid(from));
    return out;
}

Decoded decode(QByteArrayView bytes) {
    Decoded result;
    const bool special = bytes.contains('\x80') || bytes.contains(QByteArrayView(bomBytes));
    if (!special) {
        result.text = decodePlain(bytes, result.hadErrors);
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
            text += decodePlain(bytes.sliced(from, i - from), result.hadErrors);
            text += QChar(0x20AC);
            ++i;
            from = i;
            continue;
        }
        const qsizetype len = sequenceLength(bytes, i);
        if (len == 4 && bytes.sliced(i, 4) == QByteArrayView(bomBytes)) {
            text += decodePlain(bytes.sliced(from, i - from), result.hadErrors);
            text += QChar(byteOrderMark);
            i += 4;
            from = i;
            continue;
        }
        i += len;
    }
    text += decodePlain(bytes.sliced(from), result.hadErrors);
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
    const qsizetype n = text.size();
    // Skip the empty lines at the start: each is a bare line end.
    qsizetype i = 0;
    while (i < n && text[i] == u'\r')
        i += (i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;

    QString joined;
    joined.reserve(n - i + n / 64);
    qsizetype start = i;
    for (; i < n; ++i) {
        if (text[i] != u'\r')
            continue;
        const bool hasLf = i + 1 < n && text[i + 1] == u'\n';
        const qsizetype next = i + (hasLf ? 2 : 1);
        joined.append(text.mid(start, i - start));
        if (next < n) // a line follows: the ends between lines become CR LF
            joined.append(crlf);
        i = next - 1;
        start = next;
    }
    if (start < n)
        joined.append(text.mid(start));
    return joined;
}

} // namespace TextCodec
