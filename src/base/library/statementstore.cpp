#include "statementstore.h"

#include "base/app/atomicfile.h"
#include "base/app/textcodec.h"

#include <QFile>
#include <QFileInfo>

namespace StatementStore {

Parsed parse(QByteArrayView bytes) {
    Parsed result;
    // CR and LF never occur inside a multi-byte character, so decoding the whole file before
    // splitting it gives the same lines as decoding line by line.
    const TextCodec::Decoded decoded = TextCodec::decode(bytes);
    result.decodeErrors = decoded.hadErrors;
    QStringList lines = TextCodec::splitLines(decoded.text);
    if (lines.size() > maxStatements) {
        result.overflow = lines.mid(maxStatements);
        lines.erase(lines.begin() + maxStatements, lines.end());
        result.truncated = true;
    }
    result.statements = std::move(lines);
    return result;
}

QByteArray serialize(const QStringList &statements) {
    QByteArray out;
    for (const QString &statement : statements)
        out += TextCodec::record(statement);
    return out;
}

ReadResult readFile(const QString &path) {
    ReadResult result;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        result.status = ReadStatus::Missing;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = ReadStatus::Failed;
        return result;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.status = ReadStatus::Failed;
        // Keep only the lines read to their end; a line cut off by the failure is not a statement.
        bytes.truncate(bytes.lastIndexOf('\r') + 1);
    }
    result.parsed = parse(bytes);
    return result;
}

QString writeFile(const QString &path, const QStringList &statements) {
    return writeFileAtomically(path, serialize(statements));
}

} // namespace StatementStore
