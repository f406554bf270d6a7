#pragma once

#include "base/check/checkproblem.h"
#include "base/check/lookalike.h"
#include "base/check/structurecheck.h"
#include "gui/check/checkwindow.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>

class CheckHost;
class CodeEditor;
class LookAlikeMarker;

// 检查网页: the live look-alike marks in the editor and the check window (one at most) that
// lists the problems of the whole page. The look-alikes are read from the lexer's styles as
// the editor styles the page; the structure check runs HTML Tidy off the user-interface thread.
// Nothing in the page changes unless the user asks for a fix.
//
// An edit does not empty the list: the rows follow the edit at once (those whose place it
// removed go), and a short while after the user pauses the page is checked again. Look-alikes
// are looked for again only from the line of the first edit on, since the lexer's styles before
// it stay as they were; Tidy reads the whole page again, and a result that comes back for a page
// edited since is moved along with those edits and shown until the next one arrives.
class CheckController : public QObject {
    Q_OBJECT
public:
    CheckController(CodeEditor *editor, CheckHost &host, QObject *parent);
    ~CheckController() override;

    // Opens the window (or brings it forward) and checks the page.
    void showCheck();
    // Checks the page again: the look-alikes from the first edit since the last check on, the
    // structure from the start.
    void recheck();
    // Puts the caret on the problem of the row and shows the editor.
    void jumpTo(int row);
    // Replaces the look-alikes of the selected rows, or of all rows, in one undo step.
    void fixSelected();
    void fixAll();

    CheckWindow *checkWindow() const { return m_check; }
    LookAlikeMarker *marker() const { return m_marker; }
    // Some of the rows shown are not yet those of the page as it is now.
    bool isChecking() const { return !m_lookAlikesDone || !m_structureDone; }

signals:
    // Both halves of a check have ended and the window shows the result.
    void checkFinished();

private:
    void textModified(int position, int type, int length, int linesAdded);
    void startStructure(const QString &text);
    void scanStep();
    void structureFinished();
    void publish();
    // Moves the two halves along the edits made since they were last used.
    void settleRows();
    void forget();
    void fix(QList<LookAlike> marks);

    CheckHost &m_host;
    QPointer<CodeEditor> m_editor; // not owned
    QPointer<CheckWindow> m_check;
    LookAlikeMarker *m_marker = nullptr;

    // Both lists in order of offset and, once settleRows() has run, in the offsets of the page as it is now.
    QList<CheckProblem> m_lookAlikeRows; // before m_lookAlikesValid found in the page as it is
    QList<CheckProblem> m_structureRows;
    QList<PageEdit> m_rowEdits; // made since the two lists above were last moved along
    int m_lookAlikesValid = 0;  // UTF-16 offset up to which the look-alike rows are current
    QString m_text;             // the page as it was when the look-alike scan (re)started
    long m_scanPosition = 0;
    bool m_scanning = false;
    bool m_lookAlikesDone = true;
    bool m_structureDone = true;

    // One Tidy pass at a time; the edits made since its text was taken move its result along.
    bool m_structureRunning = false;
    bool m_structureWanted = false;
    QList<PageEdit> m_editsSinceTidy;
    QFutureWatcher<QList<StructureIssue>> m_structure;

    int m_deleteStart = 0; // the UTF-16 span of a deletion, taken before it happens
    int m_deleteEnd = 0;
    QTimer m_scanTimer;
    QTimer m_recheckTimer;
};
