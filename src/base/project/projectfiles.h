#pragma once

#include "base/app/result.h"

#include <QByteArray>
#include <QString>

// The two files of a project, as bytes. The project file (.pgj) holds three records: the
// title, the character-set name and the full path of the page file; the page file (.pgw) holds
// the editor's text as one record. Every record ends in CR LF; the bytes are GB18030.
namespace ProjectFiles {

struct ProjectRecord {
    QString title;
    QString charset;
    QString pagePath;
};

QByteArray projectFileBytes(const ProjectRecord &record);

// Reads the lines, joins them (empty lines at the start vanish) and splits the result at
// every CR LF. Records after the third are ignored. Fewer than three records, or bytes that
// are not text, give an error (in Chinese, for the user): such a file is not a project file.
Result<ProjectRecord> readProjectFile(QByteArrayView bytes);

// Where the page file of a project file lies: a relative page path counts from the project
// file's folder, not from the current folder. An empty page path stays empty.
QString resolvePagePath(const QString &pagePath, const QString &projectPath);

QByteArray pageFileBytes(QStringView text);

struct PageReadResult {
    QString text;
    bool hadErrors = false; // some bytes could not be read and became U+FFFD
};

// The page file's lines joined with CR LF, empty lines at the start dropped.
PageReadResult readPageFile(QByteArrayView bytes);

} // namespace ProjectFiles
