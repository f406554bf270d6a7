#include "supportcontroller.h"

#include "app/frmmain.h"

SupportController::SupportController(FrmMain *window) : QObject(window), m_window(window) {}

void SupportController::showAbout() {}
void SupportController::showBugReport() {}
void SupportController::showSponsor() {}
