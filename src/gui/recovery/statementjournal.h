#pragma once

#include <QObject>
#include <QPointer>

class StatementWindow;
class JournalWriter;
class QTimer;

// Journals the statements added to or removed from an open statement window until the window
// writes its list (or the user gives the changes up), on the same timing as the page journal.
class StatementJournal : public QObject {
    Q_OBJECT
public:
    StatementJournal(const QString &folder, QObject *parent = nullptr);

    // Follows this window until it is gone; its journal goes with it.
    void watch(StatementWindow *window);
    // A clean end: the journal goes and nothing more is written.
    void release();

    JournalWriter *writer() const { return m_writer; }

private:
    void write();

    JournalWriter *m_writer;
    QTimer *m_idle;
    QTimer *m_max;
    QPointer<StatementWindow> m_window;
};
