#pragma once

#include "base/app/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// A recovery journal: unsaved work written aside so that it survives a crash. The file is our
// own format: a magic line, named fields each with its byte length, and a SHA-1 of everything
// before it, so that a torn or damaged file is told apart from a good one.
struct JournalRecord {
    enum class Kind { Page, Statements };
    Kind kind = Kind::Page;
    QDateTime time;

    // A page: the editor's whole text as UTF-8 and the project it belongs to.
    QString title;
    QString charset;
    QString projectPath; // empty for a project never saved
    QString pagePath;
    QString pageRecord; // the page path as the project file names it (may be relative)
    bool saved = false; // the project had been saved with 保存工程 (Save asks no names)
    QByteArray text;

    // The statement window: the list as the window read it, and its rows now.
    QString libraryPath;
    QStringList base;
    QStringList mine;
};

namespace JournalFile {

// The file name ending of every journal; its lock is the same name followed by ".lock".
inline const QString suffix = QStringLiteral(".journal");

QByteArray encode(const JournalRecord &record);

// The record, or why the file is unusable, in words.
Result<JournalRecord> decode(QByteArrayView bytes);
Result<JournalRecord> readFile(const QString &path);

// The first line of the page's text (or the last statement added), for a list of journals.
QString firstLine(const JournalRecord &record, int maxChars = 80);

} // namespace JournalFile
