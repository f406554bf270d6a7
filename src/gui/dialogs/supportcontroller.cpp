#include "supportcontroller.h"

#include "gui/app/frmmain.h"
#include "gui/app/singlewindow.h"
#include "gui/dialogs/frmabout.h"
#include "gui/dialogs/frmbug.h"
#include "gui/dialogs/frmzz.h"

SupportController::SupportController(FrmMain *window) : QObject(window), m_window(window) {}

SupportController::~SupportController() {
    delete m_about.data();
    delete m_bugReport.data();
    delete m_sponsor.data();
}

void SupportController::showAbout() {
    showOnce(
        m_about, [] { return new FrmAbout; }, [](FrmAbout *about) { about->load(); });
}

void SupportController::showBugReport() {
    showOnce(m_bugReport, [] { return new FrmBUG; });
}

void SupportController::showSponsor() {
    showOnce(m_sponsor, [] { return new FrmZZ; });
}

FrmAbout *SupportController::aboutWindow() const {
    return m_about;
}
FrmBUG *SupportController::bugReportWindow() const {
    return m_bugReport;
}
FrmZZ *SupportController::sponsorWindow() const {
    return m_sponsor;
}
