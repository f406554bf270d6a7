/*
 * Writes a journal of the statement window's list a short while after the list changes. Each
 * change restarts an idle timer and, when it is not already running, starts a cap timer; whichever
 * fires first writes one record and stops both. The journal is discarded when the watched window
 * is destroyed and released at a clean end.
 */
#include "statementjournal.h"

#include "base/app/programfolder.h"
#include "base/recovery/journalfile.h"
#include "base/recovery/journalwriter.h"
#include "gui/library/statementwindow.h"

#include <QTimer>

StatementJournal::StatementJournal(const QString &folder, QObject *parent)
    : QObject(parent), m_writer(new JournalWriter(folder, QStringLiteral("statements"), this)),
      m_idle(new QTimer(this)), m_max(new QTimer(this)) {
    m_idle->setSingleShot(true);
    m_max->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, &StatementJournal::write);
    connect(m_max, &QTimer::timeout, this, &StatementJournal::write);
}

void StatementJournal::watch(StatementWindow *window) {
    m_window = window;
    connect(window, &StatementWindow::listChanged, this, [this] {
        // Restarted on every change, so a burst of edits is written once. The cap timer is started
        // only once per burst, so steady editing cannot put the write off for longer than maxMs.
        m_idle->start(JournalTiming::idleMs());
        if (!m_max->isActive())
            m_max->start(JournalTiming::maxMs());
    });
    // Gone means written or given up by the user: either way nothing is left to recover.
    connect(window, &QObject::destroyed, this, [this] {
        m_idle->stop();
        m_max->stop();
        m_writer->discard();
    });
}

void StatementJournal::write() {
    m_idle->stop();
    m_max->stop();
    // The QPointer is null once the window is destroyed or after release, and then there is
    // nothing to write.
    if (!m_window)
        return;
    JournalRecord record;
    record.kind = JournalRecord::Kind::Statements;
    record.time = QDateTime::currentDateTime();
    record.libraryPath = favDatPath();
    record.base = m_window->readLines();
    record.mine = m_window->statements();
    // The record is captured by value, so the lambda does not depend on this stack frame.
    m_writer->write(0, [record] { return JournalFile::encode(record); });
}

void StatementJournal::release() {
    m_idle->stop();
    m_max->stop();
    m_window = nullptr;
    m_writer->release();
}
