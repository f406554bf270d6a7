#pragma once

#include "base/check/lookalike.h"
#include "base/check/structurecheck.h"
#include "gui/check/frmcheck.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>

class CodeEditor;
class FrmMain;
class LookAlikeMarker;

// 检查网页: the live look-alike marks in the editor and the check window (one at most) that
// lists the problems of the whole page. The look-alikes are read from the lexer's styles as
// the editor styles the page; the structure check runs HTML Tidy off the user-interface thread.
// Nothing in the page changes unless the user asks for a fix.
class CheckController : public QObject {
    Q_OBJECT
public:
    explicit CheckController(FrmMain *window);
    ~CheckController() override;

    // Opens the window (or brings it forward) and checks the page.
    void showCheck();
    // Checks the page again, from the start.
    void recheck();
    // Puts the caret on the problem of the row and shows the editor.
    void jumpTo(int row);
    // Replaces the look-alikes of the selected rows, or of all rows, in one undo step.
    void fixSelected();
    void fixAll();

    FrmCheck *checkWindow() const { return m_check; }
    LookAlikeMarker *marker() const { return m_marker; }
    bool isChecking() const { return !m_lookAlikesDone || !m_structureDone; }

signals:
    // Both halves of a check have ended and the window shows the result.
    void checkFinished();

private:
    void scanStep();
    void structureFinished();
    void publish();
    void fix(QList<LookAlike> marks);

    FrmMain *m_window;             // not owned
    QPointer<CodeEditor> m_editor; // not owned
    QPointer<FrmCheck> m_check;
    LookAlikeMarker *m_marker = nullptr;

    int m_generation = 0;
    QString m_text; // the page as it was when the check began
    long m_scanPosition = 0;
    QList<LookAlike> m_lookAlikes;
    QList<StructureIssue> m_issues;
    bool m_lookAlikesDone = true;
    bool m_structureDone = true;
    bool m_structureRunning = false;
    bool m_structureWanted = false;
    QFutureWatcher<QList<StructureIssue>> m_structure;
    QTimer m_scanTimer;
    QTimer m_recheckTimer;
};
