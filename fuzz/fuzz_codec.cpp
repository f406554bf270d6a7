// Bytes -> text -> lines -> joined text -> bytes, for any input.
#include "base/app/textcodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TextCodec::Decoded decoded = TextCodec::decode(bytes);
    const QStringList lines = TextCodec::splitLines(decoded.text);
    const QString joined = TextCodec::joinLines(lines);
    // The one-pass join and the line-by-line join must agree.
    if (TextCodec::joinedText(decoded.text) != joined)
        std::abort();
    const QByteArray encoded = TextCodec::encode(decoded.text);
    // Valid GB18030 comes back byte for byte (a lone 0x80 deliberately reads as the euro sign).
    if (!decoded.hadErrors && !bytes.contains('\x80') && encoded != bytes)
        std::abort();
    // Whatever was decoded encodes to bytes that decode to the same text.
    if (TextCodec::decode(encoded).text != decoded.text)
        std::abort();
    return 0;
}
