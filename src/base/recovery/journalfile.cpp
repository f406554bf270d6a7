/*
 * Writes and reads recovery journals: a magic line, a run of length-prefixed fields, and a
 * trailing SHA-1 of everything before it. encode writes page fields or statement fields by the
 * record's kind and then appends the hash; decode checks the magic and the hash before it splits
 * any field, so a cut or altered file fails early. readFile and firstLine sit on top of decode and
 * the record. Fields with unknown keys are stored but never read, and an absent field reads as
 * empty.
 */
#include "journalfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <optional>

namespace JournalFile {

namespace {

const QByteArray magic = "PAGORA-RECOVERY 1\n";
const QByteArray hashKey = "sha1 ";
constexpr int hashHexLength = 40;

// A field is the key, a space, the value's byte count and a newline, then exactly that many bytes
// and a newline, so a value may hold spaces or newlines; "ab" under title gives "title 2\nab\n".
void putField(QByteArray &out, const char *key, QByteArrayView value) {
    out += key;
    out += ' ';
    out += QByteArray::number(value.size());
    out += '\n';
    out += value;
    out += '\n';
}

// A list as one value: each item as its length, a colon and its UTF-8 bytes.
QByteArray packList(const QStringList &items) {
    QByteArray out;
    for (const QString &item : items) {
        const QByteArray bytes = item.toUtf8();
        out += QByteArray::number(bytes.size());
        out += ':';
        out += bytes;
    }
    return out;
}

std::optional<QStringList> unpackList(QByteArrayView value) {
    QStringList items;
    qsizetype at = 0;
    // An empty value gives an empty list; a missing colon, a non-number or a length running past
    // the end rejects the whole list.
    while (at < value.size()) {
        const qsizetype colon = value.indexOf(':', at);
        if (colon < 0)
            return std::nullopt;
        bool ok = false;
        const qint64 length = value.sliced(at, colon - at).toLongLong(&ok);
        if (!ok || length < 0 || length > value.size() - colon - 1)
            return std::nullopt;
        items.append(QString::fromUtf8(value.sliced(colon + 1, length)));
        at = colon + 1 + length;
    }
    return items;
}

QByteArray hashOf(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

} // namespace

QByteArray encode(const JournalRecord &record) {
    QByteArray out;
    out.reserve(record.text.size() + 1024);
    out += magic;
    const bool page = record.kind == JournalRecord::Kind::Page;
    putField(out, "kind", page ? "page" : "statements");
    putField(out, "time", record.time.toUTC().toString(Qt::ISODateWithMs).toUtf8());
    if (page) {
        putField(out, "title", record.title.toUtf8());
        putField(out, "charset", record.charset.toUtf8());
        putField(out, "project", record.projectPath.toUtf8());
        putField(out, "page", record.pagePath.toUtf8());
        // Only where it differs, so journals stay readable by copies that know no such field.
        if (!record.pageRecord.isEmpty() && record.pageRecord != record.pagePath)
            putField(out, "pagerecord", record.pageRecord.toUtf8());
        putField(out, "saved", record.saved ? "1" : "0");
        putField(out, "text", record.text);
    } else {
        putField(out, "library", record.libraryPath.toUtf8());
        putField(out, "base", packList(record.base));
        putField(out, "mine", packList(record.mine));
    }
    // The hash covers the magic and every field, as 40 hex digits.
    out += hashKey + hashOf(out) + '\n';
    return out;
}

Result<JournalRecord> decode(QByteArrayView bytes) {
    // The trailer is "sha1 " (5 bytes), 40 hex digits and a newline: 46 bytes.
    const qsizetype trailer = hashKey.size() + hashHexLength + 1;
    if (!bytes.startsWith(magic)) {
        return Failure{QStringLiteral("不是恢复文件")};
    }
    // A file shorter than the magic plus the trailer leaves body empty, which fails the check just
    // below.
    const QByteArrayView body =
        bytes.size() >= magic.size() + trailer ? bytes.first(bytes.size() - trailer) : QByteArrayView();
    const QByteArrayView tail = bytes.last(qMin(bytes.size(), trailer));
    if (body.isEmpty() || !tail.startsWith(hashKey) || !tail.endsWith("\n") ||
        tail.sliced(hashKey.size(), hashHexLength) != hashOf(body)) {
        return Failure{QStringLiteral("文件不完整或已损坏（校验和不符）")};
    }

    QHash<QByteArray, QByteArrayView> fields;
    qsizetype at = magic.size();
    while (at < body.size()) {
        const qsizetype space = body.indexOf(' ', at);
        const qsizetype newline = space < 0 ? -1 : body.indexOf('\n', space);
        bool ok = false;
        const qint64 length = newline < 0 ? -1 : body.sliced(space + 1, newline - space - 1).toLongLong(&ok);
        // The value starts at newline + 1 and needs one more byte for its closing newline, hence
        // the bound of body.size() - newline - 2; a missing space or newline leaves ok false.
        if (!ok || length < 0 || length > body.size() - newline - 2 || body.at(newline + 1 + length) != '\n') {
            return Failure{QStringLiteral("文件格式错误")};
        }
        // A repeated key keeps its last value, since insert replaces.
        fields.insert(body.sliced(at, space - at).toByteArray(), body.sliced(newline + 1, length));
        at = newline + 2 + length;
    }

    auto text = [&](const char *key) { return QString::fromUtf8(fields.value(key)); };
    JournalRecord record;
    // An unreadable time gives an invalid QDateTime, not an error.
    record.time = QDateTime::fromString(text("time"), Qt::ISODateWithMs);
    const QByteArrayView kind = fields.value("kind");
    // A page kind without a text field counts as unknown and fails as a format error.
    if (kind == "page" && fields.contains("text")) {
        record.kind = JournalRecord::Kind::Page;
        record.title = text("title");
        record.charset = text("charset");
        record.projectPath = text("project");
        record.pagePath = text("page");
        // encode leaves pagerecord out when it is empty or equals the page path, so its absence
        // reads back as the page path.
        record.pageRecord = fields.contains("pagerecord") ? text("pagerecord") : record.pagePath;
        // Any value other than "1", an absent field included, reads as not saved.
        record.saved = fields.value("saved") == "1";
        record.text = fields.value("text").toByteArray();
    } else if (kind == "statements") {
        record.kind = JournalRecord::Kind::Statements;
        record.libraryPath = text("library");
        const std::optional<QStringList> base = unpackList(fields.value("base"));
        const std::optional<QStringList> mine = unpackList(fields.value("mine"));
        if (!base || !mine) {
            return Failure{QStringLiteral("文件格式错误")};
        }
        record.base = *base;
        record.mine = *mine;
    } else {
        return Failure{QStringLiteral("文件格式错误")};
    }
    return record;
}

Result<JournalRecord> readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{file.errorString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Failure{file.errorString()};
    return decode(bytes);
}

QString firstLine(const JournalRecord &record, int maxChars) {
    QString line;
    if (record.kind == JournalRecord::Kind::Page) {
        // Only the start is decoded: the page may be tens of megabytes.
        const QByteArray start = record.text.left(qsizetype(maxChars) * 4 + 4);
        line = QString::fromUtf8(start);
        const qsizetype end = line.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        if (end >= 0)
            line.truncate(end);
    } else {
        // A statements record shows its last mine item, or nothing when that list is empty.
        line = record.mine.isEmpty() ? QString() : record.mine.constLast();
    }
    // With maxChars 10, a 12-unit line becomes its first 10 units and an ellipsis.
    if (line.size() > maxChars)
        line = line.left(maxChars) + QStringLiteral("…");
    return line;
}

} // namespace JournalFile
