#pragma once

#include <QObject>
#include <QPointer>

class AboutWindow;
class BugReportWindow;
class SponsorWindow;

// Opens the about, bug-report and sponsor windows, one of each at most: choosing a window's
// menu entry while it is open only brings it forward.
class SupportController : public QObject {
    Q_OBJECT
public:
    explicit SupportController(QObject *parent);
    // Deletes the windows still open along with the main window; they have no closing step.
    ~SupportController() override;

    void showAbout();
    void showBugReport();
    void showSponsor();

    // The open windows (null when closed).
    AboutWindow *aboutWindow() const;
    BugReportWindow *bugReportWindow() const;
    SponsorWindow *sponsorWindow() const;

private:
    // Top-level windows without an owner; each deletes itself when closed.
    QPointer<AboutWindow> m_about;
    QPointer<BugReportWindow> m_bugReport;
    QPointer<SponsorWindow> m_sponsor;
};
