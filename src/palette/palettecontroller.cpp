/*
 * Creates the palette controller as a child of the main window, which deletes it.
 */
#include "palettecontroller.h"

#include "app/frmmain.h"

PaletteController::PaletteController(FrmMain *window) : QObject(window), m_window(window) {}

void PaletteController::itemActivated(const QString &) {}
