/*
 * Opens the about, bug-report and sponsor windows on demand, creating each on first request and
 * reusing it after that, and deletes those still held when the controller is destroyed.
 */
#include "supportcontroller.h"

#include "app/frmmain.h"
#include "frmabout.h"
#include "frmbug.h"
#include "frmzz.h"

namespace {
void bringForward(QWidget *window) {
    window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

SupportController::SupportController(FrmMain *window) : QObject(window), m_window(window) {}

SupportController::~SupportController() {
    // Deleting a null pointer does nothing, so windows never opened are simply skipped.
    delete m_about.data();
    delete m_bugReport.data();
    delete m_sponsor.data();
}

void SupportController::showAbout() {
    if (!m_about) {
        m_about = new FrmAbout;
        // The about window loads its content once, when it is made, not on every show.
        m_about->load();
    }
    bringForward(m_about);
}

void SupportController::showBugReport() {
    if (!m_bugReport)
        m_bugReport = new FrmBUG;
    bringForward(m_bugReport);
}

void SupportController::showSponsor() {
    if (!m_sponsor)
        m_sponsor = new FrmZZ;
    bringForward(m_sponsor);
}

FrmAbout *SupportController::aboutWindow() const { return m_about; }
FrmBUG *SupportController::bugReportWindow() const { return m_bugReport; }
FrmZZ *SupportController::sponsorWindow() const { return m_sponsor; }
