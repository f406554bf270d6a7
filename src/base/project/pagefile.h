#pragma once

#include "base/app/result.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QFile;

// Reading a project or page file from disk: only a regular file of a size the editor can take is
// read; anything else is refused with the reason, in Chinese, for the user.
namespace PageFile {

// The largest project or page file Open reads. The editor holds the page as UTF-8 (up to 1.5 times the
// GB18030 bytes) and reading briefly needs several times that, so 256 MiB keeps a page well
// inside a desktop's memory and far below the converter's own limit of 512 MiB per call.
constexpr qint64 maxFileBytes = qint64(256) << 20;

// Opens file (named already) for reading only if it is a regular file within the size limit;
// otherwise the failure's kind says whether the file is not there (NotFound), too large
// (TooLarge) or cannot be read for another reason (Failed), and its error says why in words.
// It is opened without blocking and checked again on the open descriptor, so a FIFO or device put
// in its place in between cannot hang or flood the program.
Status openRegularFile(QFile &file);

// Reads a whole project file, failing as openRegularFile does.
Result<QByteArray> readWholeFile(const QString &path);

// Whether the file opens as the page of a new project (.pgw, .html, .htm) rather than as a project.
bool isPageFile(const QString &path);

} // namespace PageFile
