/*
 * Creates the library controller as a child of the main window, which deletes it.
 */
#include "librarycontroller.h"

#include "app/frmmain.h"

LibraryController::LibraryController(FrmMain *window) : QObject(window), m_window(window) {}

void LibraryController::showLibrary() {}
bool LibraryController::prepareToExit() { return true; }
