#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class NewControlWindow;
class PaletteHost;

// The control dialog: lives for the whole run while its window (FrmNewKj) is created for each
// opening and destroyed when closed. The kind word and the last option code belong here, not to
// the window: kjtype is empty whenever no window is open, kjoption is never cleared.
class ControlDialog : public QObject {
    Q_OBJECT
public:
    ControlDialog(PaletteHost &host, QObject *parent);
    ~ControlDialog() override;

    // Opens a fresh window prepared for a palette item ("Button", "Form", ...). False, and no
    // window, for a text that names no dialog kind.
    bool open(const QString &item);
    // Closes the open window, if any; its closing step empties kjtype.
    void closeWindow();

    // The open window, or nullptr.
    NewControlWindow *window() const;
    QString kjtype() const { return m_kjtype; }
    std::optional<int> kjoption() const { return m_kjoption; }

private:
    void choosePicturePath();
    void confirm();

    PaletteHost &m_host;
    QPointer<NewControlWindow> m_window;
    QString m_kjtype;
    std::optional<int> m_kjoption;
};
