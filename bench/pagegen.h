#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A deterministic HTML page of about `bytes` bytes in GB18030: markup mixed with Simplified-Chinese
// text, every line ending in CR LF.
QString generatePage(qint64 bytes);

// The page sizes in MB named by "--sizes 1,10,50" among the arguments, or 1, 10 and 50.
QList<int> pageSizes(const QStringList &arguments);
