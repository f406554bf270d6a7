#pragma once

#include <QWidget>

class ClickLabel;

// The bug-report window (FrmBUG): shows the address for bug reports; a click on it puts the
// address on the clipboard.
class BugReportWindow : public QWidget {
    Q_OBJECT
public:
    BugReportWindow();

private:
    void copyAddress();

    ClickLabel *m_address = nullptr;
};
