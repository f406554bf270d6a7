#pragma once

#include <QObject>

class ControlDialog;
class PaletteHost;

// Routes a double-click on the palette list to the editor or the control dialog.
class PaletteController : public QObject {
    Q_OBJECT
public:
    PaletteController(PaletteHost &host, QObject *parent);

    // Double-click on the palette, with the selected item's text (empty when none).
    void itemActivated(const QString &item);

    ControlDialog *controlDialog() const { return m_dialog; }

private:
    PaletteHost &m_host;
    ControlDialog *m_dialog = nullptr;
};
