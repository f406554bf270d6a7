#pragma once

#include <QObject>

class ControlDialog;

// What the palette and its control dialog ask of the rest of the program.
class PaletteHost {
public:
    virtual ~PaletteHost() = default;
    // Puts a text right after the editor's selection (or at the caret); the selection stays.
    virtual void insertAfterSelection(const QString &text) = 0;
    // Shows the editor's text in the preview.
    virtual void refreshPreview() = 0;
};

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
