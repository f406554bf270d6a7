/*
 * Saves a file through QSaveFile and returns the system's error text on any failure.
 */
#include "atomicfile.h"

#include <QSaveFile>

Status writeFileAtomically(const QString &path, QByteArrayView data) {
    QSaveFile file(path);
    // Without the fallback, a folder where no temporary file can be made fails at open() instead
    // of overwriting the target in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{file.errorString()};
    qsizetype written = 0;
    // write() may take fewer bytes than offered, so the loop goes on from where it stopped; a
    // count of zero or less discards the temporary file.
    while (written < data.size()) {
        const qint64 n = file.write(data.data() + written, data.size() - written);
        if (n <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return Failure{reason};
        }
        written += n;
    }
    if (!file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Failure{reason};
    }
    if (!file.commit())
        return Failure{file.errorString()};
    return {};
}
