#include "programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <memory>
#include <optional>

namespace {

std::optional<ProgramFiles> &overrideFiles() {
    static std::optional<ProgramFiles> files;
    return files;
}

const ProgramFiles &programFiles() {
    if (overrideFiles())
        return *overrideFiles();
    static const ProgramFiles files = [] {
        const QString exeFolder = QCoreApplication::applicationDirPath();
        // An installed copy (bin/ beside share/pagora/) never writes into its prefix, not even as
        // root, who may write anywhere; a copy run from its build folder keeps its files beside it.
        const bool installed = QFileInfo::exists(QDir(exeFolder).filePath(QStringLiteral("../share/pagora")));
        const bool writable = !installed && QFileInfo(exeFolder).isWritable();
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!writable)
            QDir().mkpath(data);
        return chooseProgramFiles(exeFolder, writable, data);
    }();
    return files;
}

// The preview file this copy holds, with the lock that tells other copies it is taken.
struct PreviewClaim {
    QString folder;
    QString path;
    std::unique_ptr<QLockFile> lock;
};

PreviewClaim &previewClaim() {
    // Destroyed at the end of the run, which releases the lock.
    static PreviewClaim claim;
    return claim;
}

QString claimPreviewFile(const QString &folder, std::unique_ptr<QLockFile> &lock) {
    const QDir dir(folder);
    const QString first = dir.filePath(QStringLiteral("bin.html"));
    for (int n = 1; n <= 100; ++n) {
        const QString path = n == 1 ? first : dir.filePath(QStringLiteral("bin%1.html").arg(n));
        auto candidate = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        // Held for a whole run: only a copy that is no longer running gives its file up, never
        // a lock that is merely old.
        candidate->setStaleLockTime(0);
        if (candidate->tryLock(0)) {
            lock = std::move(candidate);
            return path;
        }
        // No lock can be made here at all: behave as a single copy would.
        if (candidate->error() != QLockFile::LockFailedError)
            break;
    }
    lock.reset();
    return first;
}

} // namespace

ProgramFiles chooseProgramFiles(const QString &exeFolder, bool exeFolderWritable, const QString &userFolder) {
    if (exeFolderWritable)
        return {exeFolder, QString()};
    return {userFolder, QDir(exeFolder).filePath(QStringLiteral("fav.dat"))};
}

QString programFolder() {
    return programFiles().folder;
}

QString binHtmlPath() {
    PreviewClaim &claim = previewClaim();
    const QString folder = programFolder();
    if (claim.path.isEmpty() || claim.folder != folder) {
        claim.lock.reset();
        claim.folder = folder;
        claim.path = claimPreviewFile(folder, claim.lock);
    }
    return claim.path;
}

void releasePreviewFile() {
    previewClaim() = PreviewClaim();
}

QString favDatPath() {
    return QDir(programFolder()).filePath(QStringLiteral("fav.dat"));
}

QString favDatFallbackPath() {
    return programFiles().favFallback;
}

void setProgramFolderForTesting(const QString &folder) {
    if (folder.isEmpty())
        overrideFiles().reset();
    else
        overrideFiles() = ProgramFiles{folder, QString()};
    // Claimed again on the next use, so a test can first take a lock in the folder.
    releasePreviewFile();
}

void setReadOnlyProgramFolderForTesting(const QString &exeFolder, const QString &userFolder) {
    overrideFiles() = chooseProgramFiles(exeFolder, false, userFolder);
    releasePreviewFile();
}
