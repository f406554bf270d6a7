/*
 * Keeps one QPointer per support window and opens each through showOnce(), so a second request
 * raises the open window. The about window alone needs a preparing step, load().
 */
#include "supportcontroller.h"

#include "gui/common/singlewindow.h"
#include "gui/dialogs/aboutwindow.h"
#include "gui/dialogs/bugreportwindow.h"
#include "gui/dialogs/sponsorwindow.h"

SupportController::SupportController(QObject *parent) : QObject(parent) {}

SupportController::~SupportController() {
    // A window already closed has deleted itself, and its QPointer then gives null, which delete
    // ignores.
    delete m_about.data();
    delete m_bugReport.data();
    delete m_sponsor.data();
}

void SupportController::showAbout() {
    showOnce(
        m_about, [] { return new AboutWindow; }, [](AboutWindow *about) { about->load(); });
}

void SupportController::showBugReport() {
    showOnce(m_bugReport, [] { return new BugReportWindow; });
}

void SupportController::showSponsor() {
    showOnce(m_sponsor, [] { return new SponsorWindow; });
}

AboutWindow *SupportController::aboutWindow() const {
    return m_about;
}
BugReportWindow *SupportController::bugReportWindow() const {
    return m_bugReport;
}
SponsorWindow *SupportController::sponsorWindow() const {
    return m_sponsor;
}
