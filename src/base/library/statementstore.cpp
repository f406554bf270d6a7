#include "statementstore.h"

#include "base/app/atomicfile.h"
#include "base/app/textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <algorithm>
#include <vector>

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

QString sourcePath(const QString &path, const QString &fallbackPath) {
    const QFileInfo info(path);
    return fallbackPath.isEmpty() || info.exists() || info.isSymLink() ? path : fallbackPath;
}

Status writeFile(const QString &path, const QStringList &statements) {
    return writeFileAtomically(path, serialize(statements));
}

QStringList allLines(const Parsed &parsed) {
    return parsed.statements + parsed.overflow;
}

namespace {

using Positions = QHash<QString, std::vector<qsizetype>>;

Positions positionsOf(const QStringList &lines) {
    Positions positions;
    for (qsizetype i = 0; i < lines.size(); ++i)
        positions[lines.at(i)].push_back(i);
    return positions;
}

} // namespace

QStringList merge(const QStringList &base, const QStringList &mine, const QStringList &current) {
    if (current == base)
        return mine;

    // The window only appends and removes, so mine is base with rows taken out followed by the
    // additions. Match mine against base in order; unmatched lines of mine are additions, lines
    // of base passed over are removals.
    const Positions inBase = positionsOf(base);
    QStringList additions;
    std::vector<qsizetype> removed; // indexes into base
    qsizetype next = 0;
    for (const QString &line : mine) {
        const auto found = inBase.constFind(line);
        if (found != inBase.cend()) {
            const auto at = std::lower_bound(found->begin(), found->end(), next);
            if (at != found->end()) {
                for (qsizetype i = next; i < *at; ++i)
                    removed.push_back(i);
                next = *at + 1;
                continue;
            }
        }
        additions.append(line);
    }
    for (qsizetype i = next; i < base.size(); ++i)
        removed.push_back(i);

    // A removal takes away the same occurrence of its text (the k-th of equal lines) when the
    // file still has it, otherwise the last one left; nothing when none is left.
    const Positions inCurrent = positionsOf(current);
    std::vector<bool> drop(current.size(), false);
    for (const qsizetype index : removed) {
        const QString &line = base.at(index);
        const auto found = inCurrent.constFind(line);
        if (found == inCurrent.cend())
            continue;
        const std::vector<qsizetype> &baseOccurrences = *inBase.constFind(line);
        const auto k = std::size_t(std::lower_bound(baseOccurrences.begin(), baseOccurrences.end(), index) -
                                   baseOccurrences.begin());
        const std::vector<qsizetype> &occurrences = *found;
        if (k < occurrences.size() && !drop[occurrences[k]]) {
            drop[occurrences[k]] = true;
            continue;
        }
        for (auto it = occurrences.rbegin(); it != occurrences.rend(); ++it) {
            if (!drop[*it]) {
                drop[*it] = true;
                break;
            }
        }
    }

    QStringList result;
    result.reserve(current.size() + additions.size());
    for (qsizetype i = 0; i < current.size(); ++i)
        if (!drop[i])
            result.append(current.at(i));
    result += additions;
    return result;
}

Result<QStringList> saveMergedLines(const QString &path, const QString &fallbackPath, const QStringList &base,
                                    const QStringList &mine) {
    QLockFile lock(path + QStringLiteral(".lock"));
    // Held only while the file is read and replaced; a lock older than this was left behind.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000))
        return Failure{lock.error() == QLockFile::LockFailedError ? QStringLiteral("另一个程序正在保存这个文件")
                                                                  : QStringLiteral("无法创建锁文件 %1.lock").arg(path)};
    const ReadResult now = readFile(sourcePath(path, fallbackPath));
    // Copies never delete the file, and one that cannot be read now cannot be merged with: then
    // the list is written as it stands, as when nothing changed (replacing a file that cannot be
    // read mostly fails as well and is reported).
    const QStringList current = now.status == ReadStatus::Ok ? allLines(now.parsed) : base;
    QStringList merged = merge(base, mine, current);
    if (const Status written = writeFile(path, merged); !written.ok())
        return written.failure();
    return merged;
}

Status saveMerged(const QString &path, const QString &fallbackPath, const QStringList &base, const QStringList &mine) {
    const Result<QStringList> saved = saveMergedLines(path, fallbackPath, base, mine);
    if (!saved.ok())
        return saved.failure();
    return {};
}

} // namespace StatementStore
