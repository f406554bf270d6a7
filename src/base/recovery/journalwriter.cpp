/*
 * Keeps one crash-recovery journal file per writer. The first write takes a lock file beside the
 * journal and keeps it. Each write runs on its own low-priority QThread through
 * writeFileAtomically, and at most one newer request waits behind it. The worker's finished news
 * is delivered to the writer's thread, reports written or failed, then starts the waiting request,
 * so two writes to the file never run at once. discard, release and adopt drop the waiting request
 * and wait for the worker, and the serial they bump makes that worker's late news return early.
 */
#include "journalwriter.h"

#include "base/app/atomicfile.h"
#include "base/recovery/journalfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

namespace {
// Empty unless setRecoveryFolderForTesting set it; when set, recoveryFolder returns it as is.
QString testFolder;
// Milliseconds; setIntervals replaces both values with no bounds applied.
int idleInterval = 2000;
int maxInterval = 30000;
} // namespace

QString recoveryFolder() {
    if (!testFolder.isEmpty())
        return testFolder;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/recovery");
}

void setRecoveryFolderForTesting(const QString &folder) {
    testFolder = folder;
}

namespace JournalTiming {
int idleMs() {
    return idleInterval;
}
int maxMs() {
    return maxInterval;
}
void setIntervals(int idleMs, int maxMs) {
    idleInterval = idleMs;
    maxInterval = maxMs;
}
} // namespace JournalTiming

namespace {

// The lock is the journal path plus ".lock", so the "*.journal" filter in claimOrphanJournals
// never lists a lock file as a journal.
std::unique_ptr<QLockFile> makeLock(const QString &journalPath) {
    auto lock = std::make_unique<QLockFile>(journalPath + QStringLiteral(".lock"));
    // Held for the whole run: only a dead owner makes a lock stale, never its age.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

// The path is fixed here but nothing touches the disk; QUuid::Id128 gives bare hex digits, so each
// writer's name is distinct within the folder.
JournalWriter::JournalWriter(const QString &folder, const QString &prefix, QObject *parent)
    : QObject(parent), m_folder(folder),
      m_path(QDir(folder).filePath(prefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128) +
                                   JournalFile::suffix)) {}

// Dropping the waiting request first means only the running worker is waited for; the journal file
// stays on disk.
JournalWriter::~JournalWriter() {
    m_pending.reset();
    waitForWorker();
}

// A lock still held is reused; otherwise the folder is made and a fresh lock is tried without
// waiting, so a lock held by a live copy of the program returns false.
bool JournalWriter::ensureLock() {
    if (m_lock && m_lock->isLocked())
        return true;
    QDir().mkpath(m_folder);
    m_lock = makeLock(m_path);
    return m_lock->tryLock(0);
}

// While a worker runs, each new request replaces the waiting one, so of three writes made during
// one worker only the third is written next.
void JournalWriter::write(qint64 tag, std::function<QByteArray()> build) {
    Request request{tag, std::move(build)};
    if (m_thread) {
        m_pending = std::make_unique<Request>(std::move(request));
        return;
    }
    start(std::move(request));
}

// On a lock failure the request is dropped and nothing retries it; the next write tries the lock
// again.
void JournalWriter::start(Request request) {
    if (!ensureLock()) {
        emit failed(QStringLiteral("无法锁定恢复文件 %1").arg(m_path));
        return;
    }
    // Shared by the worker, which fills it, and the finished handler, which reads it after the
    // thread ends.
    auto result = std::make_shared<Status>();
    const QString path = m_path;
    m_thread = QThread::create(
        [path, build = std::move(request.build), result] { *result = writeFileAtomically(path, build()); });
    const quint64 serial = ++m_serial;
    const qint64 tag = request.tag;
    connect(m_thread, &QThread::finished, this, [this, serial, tag, result] {
        // A worker that discard() already waited for has been deleted; its news is stale.
        if (serial != m_serial || !m_thread)
            return;
        m_thread->deleteLater();
        m_thread = nullptr;
        finished(tag, *result);
    });
    m_thread->start(QThread::LowPriority);
}

void JournalWriter::finished(qint64 tag, const Status &result) {
    if (result.ok())
        emit written(tag);
    else
        emit failed(result.error());
    if (m_pending) {
        std::unique_ptr<Request> next = std::move(m_pending);
        start(std::move(*next));
    }
}

// Blocks until the worker returns, deletes it at once rather than later, and bumps the serial so
// its queued finished handler does nothing.
void JournalWriter::waitForWorker() {
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    ++m_serial;
}

// The lock is kept, so a later write finds it held in ensureLock and reuses it.
void JournalWriter::discard() {
    m_pending.reset();
    // A write still in progress would put the file back after it was removed.
    waitForWorker();
    QFile::remove(m_path);
}

void JournalWriter::release() {
    discard();
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

// release removes the current journal and its lock first; the given lock then counts as held, so
// ensureLock does not lock again while it stays locked.
void JournalWriter::adopt(const QString &path, std::unique_ptr<QLockFile> lock) {
    release();
    m_path = path;
    m_lock = std::move(lock);
}

// QDir::Time lists newest first and Reversed flips it, so the oldest journal comes first; a
// tryLock(0) that fails means a live copy holds it, and that journal is skipped.
std::vector<OrphanJournal> claimOrphanJournals(const QString &folder) {
    std::vector<OrphanJournal> found;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QLatin1Char('*') + JournalFile::suffix}, QDir::Files | QDir::Hidden,
                                            QDir::Time | QDir::Reversed);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        std::unique_ptr<QLockFile> lock = makeLock(path);
        if (lock->tryLock(0))
            found.push_back({path, std::move(lock)});
    }
    return found;
}

// The file goes before the lock is given up, so no other copy can claim the journal in between.
void removeJournal(OrphanJournal &journal) {
    QFile::remove(journal.path);
    if (journal.lock)
        journal.lock->unlock();
    journal.lock.reset();
}
