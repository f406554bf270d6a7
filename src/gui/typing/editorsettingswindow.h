#pragma once

#include "base/typing/editorsettings.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QRadioButton;
class QSpinBox;

// 编辑器设置: which helps the editor gives while typing, the tab width, indenting with spaces or
// tabs, and the font size. 确定 and 应用 save the settings and send them out; 取消 closes.
class EditorSettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit EditorSettingsWindow(const EditorSettings &settings, QWidget *parent = nullptr);

    // What the window shows now.
    EditorSettings settings() const;

signals:
    // Saved and to be used from now on.
    void applied(const EditorSettings &settings);

private:
    void apply();

    struct Switch {
        QCheckBox *box;
        bool EditorSettings::*field;
    };
    QList<Switch> m_switches;
    QSpinBox *m_tabWidth = nullptr;
    QRadioButton *m_tabs = nullptr;
    QRadioButton *m_spaces = nullptr;
    QSpinBox *m_fontSize = nullptr;
};
