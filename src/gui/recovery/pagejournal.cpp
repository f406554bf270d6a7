/*
 * Snapshots the document's UTF-8 text into a journal while it holds unsaved changes. Each edit is
 * counted and rearms an idle timer, and also a max timer if that one is not already running;
 * either timer firing starts a snapshot. The snapshot copies the text into a buffer in slices, one
 * per zero-delay timer turn, then passes a record built by m_describe to the JournalWriter. The
 * writer's written signal is forwarded as journaled. Marking the document unmodified discards the
 * journal, and release() stops all further writes.
 */
#include "pagejournal.h"

#include "base/recovery/journalwriter.h"
#include "gui/document/pagedocument.h"

#include <QTimer>

namespace {
// After this many copies cut short by edits, the next one is taken in one go.
constexpr int maxRestarts = 3;
} // namespace

PageJournal::PageJournal(PageDocument *document, Describe describe, const QString &folder, QObject *parent)
    : QObject(parent), m_document(document), m_describe(std::move(describe)),
      m_writer(new JournalWriter(folder, QStringLiteral("page"), this)), m_idle(new QTimer(this)),
      m_max(new QTimer(this)), m_slice(new QTimer(this)) {
    m_idle->setSingleShot(true);
    m_max->setSingleShot(true);
    m_slice->setSingleShot(true);
    m_slice->setInterval(0);
    connect(m_idle, &QTimer::timeout, this, &PageJournal::startSnapshot);
    connect(m_max, &QTimer::timeout, this, &PageJournal::startSnapshot);
    connect(m_slice, &QTimer::timeout, this, &PageJournal::copySlice);
    connect(m_document, &PageDocument::textChanged, this, &PageJournal::edited);
    connect(m_document, &PageDocument::modificationChanged, this, [this](bool modified) {
        if (!modified)
            discard();
    });
    connect(m_writer, &JournalWriter::written, this, &PageJournal::journaled);
}

PageJournal::~PageJournal() = default;

void PageJournal::edited() {
    ++m_edits;
    if (m_released)
        return;
    // The idle timer restarts on every edit, but the max timer is left running, so steady typing
    // still journals once the max interval has passed.
    m_idle->start(JournalTiming::idleMs());
    if (!m_max->isActive())
        m_max->start(JournalTiming::maxMs());
}

void PageJournal::journalNow() {
    if (!m_released)
        startSnapshot();
}

void PageJournal::startSnapshot() {
    m_idle->stop();
    m_max->stop();
    if (!m_document->isModified())
        return;
    const qsizetype length = m_document->utf8Length();
    m_copy = QByteArray(length, Qt::Uninitialized);
    m_copyEdits = m_edits;
    m_copied = 0;
    copySlice();
}

void PageJournal::copySlice() {
    // A value of -1 means no copy is in progress, so a slice arriving after cancelSnapshot() or
    // after a finished copy does nothing.
    if (m_copyEdits < 0)
        return;
    if (m_copyEdits != m_edits) {
        // The text changed under the copy: start again from the text as it is now.
        ++m_restarts;
        startSnapshot();
        return;
    }
    const qsizetype total = m_copy.size();
    // After maxRestarts copies have been cut short by edits, the whole text is copied in one turn,
    // so ongoing edits cannot postpone the journal forever. Otherwise a 3 MiB page takes three
    // turns of sliceBytes each.
    const qsizetype step = m_restarts >= maxRestarts ? total : qMin(sliceBytes, total - m_copied);
    if (step > 0) {
        m_document->copyUtf8(m_copied, step, m_copy.data() + m_copied);
        m_copied += step;
    }
    if (m_copied < total) {
        m_slice->start();
        return;
    }
    m_restarts = 0;
    JournalRecord record = m_describe();
    record.kind = JournalRecord::Kind::Page;
    record.time = QDateTime::currentDateTime();
    record.text = std::move(m_copy);
    m_copy = QByteArray();
    const qint64 edits = m_copyEdits;
    m_copyEdits = -1;
    // The edit count the copy began at goes with the write, so journaled() reports exactly which
    // text reached the disk.
    m_writer->write(edits, [record = std::move(record)] { return JournalFile::encode(record); });
}

void PageJournal::cancelSnapshot() {
    m_idle->stop();
    m_max->stop();
    m_slice->stop();
    m_copy = QByteArray();
    m_copyEdits = -1;
    m_restarts = 0;
}

void PageJournal::discard() {
    cancelSnapshot();
    m_writer->discard();
}

void PageJournal::release() {
    cancelSnapshot();
    m_released = true;
    m_writer->release();
}

void PageJournal::adopt(const QString &path, std::unique_ptr<QLockFile> lock) {
    cancelSnapshot();
    m_writer->adopt(path, std::move(lock));
}
