#pragma once

#include "base/recovery/journalfile.h"

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <functional>
#include <memory>

class JournalWriter;
class PageDocument;
class QTimer;

// Keeps a journal of the page while the editor holds unsaved changes: written at most
// JournalTiming::idleMs() after the last edit and at least every JournalTiming::maxMs() while
// edits go on. The text is copied out of the editor a slice per event-loop turn and written on a
// worker thread, so that journaling a very large page costs the user no noticeable pause.
class PageJournal : public QObject {
    Q_OBJECT
public:
    // The project the page belongs to, asked for at each write; the text and time are filled in here.
    using Describe = std::function<JournalRecord()>;
    PageJournal(PageDocument *document, Describe describe, const QString &folder, QObject *parent = nullptr);
    ~PageJournal() override;

    // The work was saved or let go: the journal goes.
    void discard();
    // A clean end of the program: the journal goes and nothing more is written.
    void release();
    // Recovered work is in the editor: journal it further in the file it came from.
    void adopt(const QString &path, std::unique_ptr<QLockFile> lock);
    // Journals now instead of waiting for the timers.
    void journalNow();

    JournalWriter *writer() const { return m_writer; }
    // Changes to the text so far; journaled() reports the count its text was taken at.
    qint64 edits() const { return m_edits; }
    // Largest number of bytes copied out of the editor in one event-loop turn.
    static constexpr qsizetype sliceBytes = qsizetype(1) << 20;

signals:
    // A journal with the text as it was after `edits` changes is complete on disk.
    void journaled(qint64 edits);

private:
    void edited();
    void startSnapshot();
    void copySlice();
    void cancelSnapshot();

    PageDocument *m_document; // not owned
    Describe m_describe;
    JournalWriter *m_writer;
    QTimer *m_idle;
    QTimer *m_max;
    QTimer *m_slice;
    bool m_released = false;
    qint64 m_edits = 0; // changes to the text so far
    // The copy in progress: the changes it started at, how far it got, how often edits restarted it.
    QByteArray m_copy;
    qint64 m_copyEdits = -1;
    qsizetype m_copied = 0;
    int m_restarts = 0;
};
