#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString &overrideFolder() {
    static QString folder;
    return folder;
}
} // namespace

QString programFolder() {
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    static const QString folder = [] {
        const QString exeFolder = QCoreApplication::applicationDirPath();
        if (QFileInfo(exeFolder).isWritable())
            return exeFolder;
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(data);
        return data;
    }();
    return folder;
}

QString binHtmlPath() {
    return QDir(programFolder()).filePath(QStringLiteral("bin.html"));
}

QString favDatPath() {
    return QDir(programFolder()).filePath(QStringLiteral("fav.dat"));
}

void setProgramFolderForTesting(const QString &folder) {
    overrideFolder() = folder;
}
