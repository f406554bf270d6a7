/*
 * Opens and reads a project or page file only once it is known to be a regular file no larger than
 * maxFileBytes, checked both by path and on the open descriptor. openRegularFile stats the path,
 * opens it without blocking, checks the descriptor with fstat and only then hands it to the QFile;
 * readWholeFile builds on it. Each failure carries a reason in Chinese, and a missing file comes
 * back as NotFound from any of the three steps that can find it gone.
 */
#include "pagefile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PageFile {

namespace {

// Succeeds for a regular file of a size the editor can take; otherwise says why it cannot be read.
Status checkRegularFile(const struct stat &info) {
    if (S_ISDIR(info.st_mode))
        return Failure{QStringLiteral("这是一个文件夹，不是文件")};
    if (!S_ISREG(info.st_mode))
        return Failure{QStringLiteral("这不是普通文件（而是设备、管道或套接字）")};
    // Worked case: a file of exactly maxFileBytes passes, and one byte more fails with TooLarge.
    if (info.st_size > maxFileBytes) {
        const QLocale locale(QLocale::Chinese, QLocale::China);
        // Both in bytes as well: just above the limit both round to the same size.
        return Failure{QStringLiteral("文件大小为 %1（%2 字节），超过了可打开的上限 %3（%4 字节）")
                           .arg(locale.formattedDataSize(info.st_size, 1, QLocale::DataSizeTraditionalFormat),
                                locale.toString(qint64(info.st_size)),
                                locale.formattedDataSize(maxFileBytes, 0, QLocale::DataSizeTraditionalFormat),
                                locale.toString(maxFileBytes)),
                       FailureKind::TooLarge};
    }
    return {};
}

// The system's own text for ENOENT, so a file missing at the exists check, at stat or at open
// reads the same.
Failure missing() {
    return Failure{qt_error_string(ENOENT), FailureKind::NotFound};
}

// Both permission errors get one fixed Chinese reason; any other error number keeps the system's
// wording.
QString systemReason(int error) {
    if (error == EACCES || error == EPERM)
        return QStringLiteral("没有读取权限");
    return qt_error_string(error);
}

} // namespace

Status openRegularFile(QFile &file) {
    const QString path = file.fileName();
    const QFileInfo info(path);
    if (!info.exists())
        return missing();
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // The file can vanish between the exists check and this call, so ENOENT still maps to NotFound
    // here.
    if (::stat(native.constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return missing();
        return Failure{systemReason(error)};
    }
    if (const Status regular = checkRegularFile(st); !regular.ok())
        return regular;
    // O_CLOEXEC keeps the descriptor from leaking into any process started later.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return missing();
        return Failure{systemReason(error)};
    }
    if (::fstat(fd, &st) != 0) {
        // errno is read before close, which may overwrite it.
        const QString reason = systemReason(errno);
        ::close(fd);
        return Failure{reason};
    }
    if (const Status regular = checkRegularFile(st); !regular.ok()) {
        ::close(fd);
        return regular;
    }
    // With AutoCloseHandle the QFile closes the descriptor once it owns it; only when this open
    // fails is it closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = file.errorString();
        ::close(fd);
        return Failure{reason};
    }
    return {};
}

Result<QByteArray> readWholeFile(const QString &path) {
    QFile file(path);
    if (const Status opened = openRegularFile(file); !opened.ok())
        return opened.failure();
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so the device error tells whether the bytes are
    // complete.
    if (file.error() != QFileDevice::NoError)
        return Failure{file.errorString()};
    return bytes;
}

bool isPageFile(const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("pgw") || suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

} // namespace PageFile
