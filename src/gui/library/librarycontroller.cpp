#include "librarycontroller.h"

#include "gui/app/frmmain.h"
#include "gui/app/singlewindow.h"
#include "gui/library/frmmyyuju.h"

LibraryController::LibraryController(FrmMain *window) : QObject(window), m_window(window) {}

LibraryController::~LibraryController() {
    delete m_library;
}

FrmMyYuJu *LibraryController::libraryWindow() const {
    return m_library;
}

void LibraryController::showLibrary() {
    showOnce(
        m_library,
        [this] {
            // Top-level and without an owner: the main window stays usable while it is open.
            auto *library = new FrmMyYuJu;
            connect(library, &FrmMyYuJu::insertRequested, m_window, &FrmMain::insertAfterSelection);
            return library;
        },
        [](FrmMyYuJu *library) { library->load(); });
}

bool LibraryController::prepareToExit() {
    if (!m_library)
        return true;
    if (!m_library->close())
        return false;
    // Deleted later; a window that is already closed must not be shown again.
    m_library = nullptr;
    return true;
}
