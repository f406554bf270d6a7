#pragma once

#include "base/app/result.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QThread;

// The folder of recovery journals: per user, never beside the program.
QString recoveryFolder();
// Makes recoveryFolder() answer this folder (tests use a temporary one); empty restores the default.
void setRecoveryFolderForTesting(const QString &folder);

// How long after the last edit a journal is written, and how often at least while edits go on.
namespace JournalTiming {
int idleMs();
int maxMs();
// Tests set both to 0 and wait on the journal's signal instead.
void setIntervals(int idleMs, int maxMs);
} // namespace JournalTiming

// One journal file, held with a lock for as long as this copy of the program may write it, and
// written on a worker thread so that a large page never holds up the user interface. Writes go
// through the atomic writer: the file is always a complete journal, the previous or the new one.
class JournalWriter : public QObject {
    Q_OBJECT
public:
    // A new journal in `folder` whose name starts with `prefix`; nothing is created before the
    // first write.
    JournalWriter(const QString &folder, const QString &prefix, QObject *parent = nullptr);
    // Waits for a write in progress; the file stays, as after a crash (a clean end removes it first).
    ~JournalWriter() override;

    // Builds the file's bytes on the worker thread and writes them. While a write is in progress
    // only the newest request waits; older ones are dropped. `tag` comes back with written().
    void write(qint64 tag, std::function<QByteArray()> build);
    // Removes the journal (the work was saved or let go); the lock is kept for later writes.
    void discard();
    // A clean end: removes the journal and gives up the lock.
    void release();
    // Continues in an existing journal whose lock the caller holds (recovered work); the
    // current journal is removed first.
    void adopt(const QString &path, std::unique_ptr<QLockFile> lock);

    QString path() const { return m_path; }
    bool busy() const { return m_thread != nullptr; }

signals:
    void written(qint64 tag);
    void failed(const QString &reason);

private:
    struct Request {
        qint64 tag = 0;
        std::function<QByteArray()> build;
    };
    void start(Request request);
    void finished(qint64 tag, const Status &result);
    void waitForWorker();
    bool ensureLock();

    QString m_folder;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QThread *m_thread = nullptr;
    std::unique_ptr<Request> m_pending;
    // Numbers each worker, so that the news of one already waited for is ignored.
    quint64 m_serial = 0;
};

// Journals in the folder that no running copy of the program holds: each comes locked by us (a
// stale lock of a crashed copy is taken over), to be offered to the user.
struct OrphanJournal {
    QString path;
    std::unique_ptr<QLockFile> lock;
};
std::vector<OrphanJournal> claimOrphanJournals(const QString &folder);
// Removes a journal whose lock the caller holds, then the lock.
void removeJournal(OrphanJournal &journal);
