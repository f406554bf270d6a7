#pragma once

#include <QObject>

class FrmMain;

// Opens the about, bug-report and sponsor windows, one of each at most.
class SupportController : public QObject {
    Q_OBJECT
public:
    explicit SupportController(FrmMain *window);

    void showAbout();
    void showBugReport();
    void showSponsor();

private:
    FrmMain *m_window; // not owned
};
