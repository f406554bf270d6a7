#include "palettecontroller.h"

#include "gui/palette/controldialog.h"
#include "gui/palette/palettehost.h"

PaletteController::PaletteController(PaletteHost &host, QObject *parent)
    : QObject(parent), m_host(host), m_dialog(new ControlDialog(host, this)) {}

void PaletteController::itemActivated(const QString &item) {
    // Every double-click first closes an open dialog, whatever the item.
    m_dialog->closeWindow();
    if (item == u"Br") {
        m_host.insertAfterSelection(QStringLiteral("</br>"));
        return;
    }
    m_dialog->open(item);
}
