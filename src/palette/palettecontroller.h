#pragma once

#include <QObject>

class FrmMain;

// Routes a double-click on the palette list to the control dialog.
class PaletteController : public QObject {
    Q_OBJECT
public:
    explicit PaletteController(FrmMain *window);

    // Double-click on the palette, with the selected item's text (empty when none).
    void itemActivated(const QString &item);

private:
    FrmMain *m_window; // not owned
};
