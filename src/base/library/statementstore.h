#pragma once

#include "base/app/result.h"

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
// The file that holds the library: path, or fallbackPath (when not empty) while path does not
// exist yet.
QString sourcePath(const QString &path, const QString &fallbackPath);
// Replaces the whole file; on failure the error is the reason in words.
Status writeFile(const QString &path, const QStringList &statements);

// Every line of a parsed file, the ones beyond the row limit included.
QStringList allLines(const Parsed &parsed);

// Another copy of the program may have saved the file while a window had it open. The window's
// own changes, found by comparing its list (mine) with the list as it read it (base), are applied
// to the file's current lines: its additions appended in their order, and each statement it
// removed taken away once if it is still there. When current equals base the result is mine.
QStringList merge(const QStringList &base, const QStringList &mine, const QStringList &current);

// Saves a list without losing what other copies saved meanwhile: under the file's lock
// (path + ".lock") it reads the file again (see readFile with a fallback), merges and replaces
// it. Gives the lines written; on failure the error is the reason in words.
Result<QStringList> saveMergedLines(const QString &path, const QString &fallbackPath, const QStringList &base,
                                    const QStringList &mine);
// saveMergedLines() for a caller that needs only success or the reason.
Status saveMerged(const QString &path, const QString &fallbackPath, const QStringList &base, const QStringList &mine);

} // namespace StatementStore
