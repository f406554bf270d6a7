#pragma once

#include "base/recovery/journalfile.h"
#include "base/recovery/journalwriter.h"
#include "gui/recovery/recoverywindow.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <deque>

class AppState;
class CodeEditor;
class PageJournal;
class RecoveryHost;
class StatementJournal;

// Keeps journals of the unsaved page and statement list while the program runs, removes them at a
// clean end, and at start offers back the work of a copy that ended without one.
class RecoveryController : public QObject {
    Q_OBJECT
public:
    // Watches the statement window through statementJournal(): hand it each window that opens.
    RecoveryController(CodeEditor *editor, AppState &state, RecoveryHost &host, QObject *parent);
    ~RecoveryController() override;

    // Looks for journals that no running copy holds and offers them in FrmRecover; damaged ones
    // are listed there with the reason, to be discarded or kept for later.
    void offerRecovery();
    // The program ends cleanly: every journal of this copy goes.
    void endCleanly();

    PageJournal *pageJournal() const { return m_page; }
    StatementJournal *statementJournal() const { return m_statements; }
    RecoveryWindow *recoverWindow() const { return m_recover; }

private:
    struct Offered {
        OrphanJournal journal;
        JournalRecord record;
        QString damage; // why the journal cannot be read; such a one can only be discarded
    };
    void restoreCurrent();
    void discardCurrent();
    bool restorePage(Offered &offered);
    bool restoreStatements(Offered &offered);
    void releaseOffered();
    void journalFailed(JournalWriter *writer, const QString &reason);

    CodeEditor *m_editor; // not owned
    AppState &m_state;
    RecoveryHost &m_host;
    PageJournal *m_page;
    StatementJournal *m_statements;
    QPointer<RecoveryWindow> m_recover;
    std::deque<Offered> m_offered;   // in the window's order
    QSet<JournalWriter *> m_failing; // told the user, not written since
};
