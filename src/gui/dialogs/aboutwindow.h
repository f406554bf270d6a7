#pragma once

#include <QWidget>

class QLabel;

// The about window (frmAbout): the program's title and build, the rights line and the
// warning against unauthorised copies; 系统信息 starts the system-information tool.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    AboutWindow();

    // The Load step: the caption and the title label take the application title.
    void load();

private:
    QLabel *m_title = nullptr;
};
