#include "palettecontroller.h"

#include "gui/palette/controldialog.h"
#include "gui/shell/mainwindow.h"

PaletteController::PaletteController(MainWindow *window)
    : QObject(window), m_window(window), m_dialog(new ControlDialog(window, this)) {}

void PaletteController::itemActivated(const QString &item) {
    // Every double-click first closes an open dialog, whatever the item.
    m_dialog->closeWindow();
    if (item == u"Br") {
        m_window->insertAfterSelection(QStringLiteral("</br>"));
        return;
    }
    m_dialog->open(item);
}
