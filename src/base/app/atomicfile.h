#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file through a temporary file that replaces the target only once it is
// complete, so a failed write never damages the file that was there.
// Returns an empty text on success, otherwise the reason in words.
QString writeFileAtomically(const QString &path, QByteArrayView data);
