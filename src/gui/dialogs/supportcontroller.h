#pragma once

#include <QObject>
#include <QPointer>

class FrmMain;
class FrmAbout;
class FrmBUG;
class FrmZZ;

// Opens the about, bug-report and sponsor windows, one of each at most: choosing a window's
// menu entry while it is open only brings it forward.
class SupportController : public QObject {
    Q_OBJECT
public:
    explicit SupportController(FrmMain *window);
    // Deletes the windows still open along with the main window; they have no closing step.
    ~SupportController() override;

    void showAbout();
    void showBugReport();
    void showSponsor();

    // The open windows (null when closed).
    FrmAbout *aboutWindow() const;
    FrmBUG *bugReportWindow() const;
    FrmZZ *sponsorWindow() const;

private:
    FrmMain *m_window; // not owned
    // Top-level windows without an owner; each deletes itself when closed.
    QPointer<FrmAbout> m_about;
    QPointer<FrmBUG> m_bugReport;
    QPointer<FrmZZ> m_sponsor;
};
