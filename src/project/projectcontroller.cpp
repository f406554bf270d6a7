/*
 * Gives each project command of the main window a method on a controller that the window owns as
 * its Qt parent. confirmDiscardChanges returns true, so callers go on as if the user agreed.
 */
#include "projectcontroller.h"

#include "app/frmmain.h"

ProjectController::ProjectController(FrmMain *window) : QObject(window), m_window(window) {}

void ProjectController::newProject() {}
void ProjectController::openProject() {}
void ProjectController::saveProject() {}
void ProjectController::saveProjectAs() {}
void ProjectController::exportPage() {}
void ProjectController::runInBrowser() {}
void ProjectController::propertyActivated(const QString &) {}
bool ProjectController::confirmDiscardChanges() { return true; }
