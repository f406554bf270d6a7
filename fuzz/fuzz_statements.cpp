// Any bytes read as fav.dat give rows (and the lines beyond the row limit) that write back to the
// same file whenever its lines all end in CR LF and it reads without errors.
#include "base/library/statementstore.h"

#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

// Every line ends in CR LF: no lone CR, and the text is empty or ends with a line end.
bool allLinesEndInCrLf(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            return false;
    return bytes.isEmpty() || bytes.endsWith("\r\n");
}

// FNV-1a: the same on every machine, so a seed file picks the same path everywhere.
uint32_t fnv1a(QByteArrayView bytes) {
    uint32_t hash = 2166136261u;
    for (const char c : bytes)
        hash = (hash ^ uint8_t(c)) * 16777619u;
    return hash;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
    // Inputs that start with 0xFE (one in sixteen of them, picked by their hash, since each costs
    // as much as thousands of others) go right after rows that nearly fill the list, so that the
    // fuzzer also works on files that straddle the row limit.
    qsizetype fillerRows = 0;
    QByteArray filler;
    if (!payload.isEmpty() && uint8_t(payload[0]) == 0xFE && fnv1a(payload) % 16 == 0) {
        payload.remove(0, 1);
        fillerRows = StatementStore::maxStatements - 2;
        filler = QByteArray("x\r\n").repeated(fillerRows);
    }

    const StatementStore::Parsed parsed = StatementStore::parse(filler + payload);
    require(parsed.statements.size() <= StatementStore::maxStatements);
    require(parsed.truncated == !parsed.overflow.isEmpty());
    require(parsed.overflow.isEmpty() || parsed.statements.size() == StatementStore::maxStatements);

    // The window writes the rows followed by the lines it did not show. Records are written one
    // after another, so the payload's part is checked on its own (the filler is costly to write).
    const QStringList all = parsed.statements + parsed.overflow;
    require(all.size() >= fillerRows);
    for (qsizetype i = 0; i < fillerRows; ++i)
        require(all[i] == QLatin1String("x"));
    const QByteArray written = StatementStore::serialize(all.mid(fillerRows));
    // A lone 0x80 reads as the euro sign and is written in its GB18030 form.
    if (!parsed.decodeErrors && !payload.contains('\x80') && allLinesEndInCrLf(payload))
        require(written == payload);
    require(allLinesEndInCrLf(written));

    // Whatever was written reads back as the same rows, without errors.
    const StatementStore::Parsed reread = StatementStore::parse(written);
    require(!reread.decodeErrors);
    require(reread.statements + reread.overflow == all.mid(fillerRows));
    return 0;
}
