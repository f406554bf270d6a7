#pragma once

#include "base/app/result.h"

#include <QByteArray>
#include <QString>

// Writes a whole file through a temporary file that replaces the target only once it is
// complete, so a failed write never damages the file that was there.
// On failure the error is the system's reason in words.
Status writeFileAtomically(const QString &path, QByteArrayView data);
