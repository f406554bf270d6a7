#pragma once

#include <QObject>

class FrmMain;

// The 用户管理 command and signing out.
class AccountController : public QObject {
    Q_OBJECT
public:
    explicit AccountController(FrmMain *window);

    void userManagement();
    void signOut();

private:
    FrmMain *m_window; // not owned
};
