#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The statement library's file: one statement per line, each line ending in CR LF, in the
// program's text encoding. Reading follows the program's line rules (CR LF or a lone CR ends a
// line, a lone LF stays in the statement, a last line without a line end still counts).
namespace StatementStore {

// The list's row count and indexes are 16-bit signed values.
constexpr int maxStatements = 32767;

struct Parsed {
    QStringList statements;    // at most maxStatements
    QStringList overflow;      // the lines beyond the limit, in file order
    bool truncated = false;    // overflow is not empty
    bool decodeErrors = false; // some bytes were not valid text and read as U+FFFD
};

// File bytes to statements.
Parsed parse(QByteArrayView bytes);
// Statements to file bytes: each statement followed by CR LF; no statements, no bytes.
QByteArray serialize(const QStringList &statements);

enum class ReadStatus {
    Ok,
    Missing, // no file yet: an empty library
    Failed,  // the file exists but could not be opened or read to its end
};

struct ReadResult {
    ReadStatus status = ReadStatus::Ok;
    Parsed parsed; // on failure, the statements read before it
};

ReadResult readFile(const QString &path);
// Replaces the whole file; empty text on success, otherwise the reason in words.
QString writeFile(const QString &path, const QStringList &statements);

} // namespace StatementStore
