#pragma once

#include <QObject>

class ControlDialog;
class MainWindow;

// Routes a double-click on the palette list to the editor or the control dialog.
class PaletteController : public QObject {
    Q_OBJECT
public:
    explicit PaletteController(MainWindow *window);

    // Double-click on the palette, with the selected item's text (empty when none).
    void itemActivated(const QString &item);

    ControlDialog *controlDialog() const { return m_dialog; }

private:
    MainWindow *m_window; // not owned
    ControlDialog *m_dialog = nullptr;
};
