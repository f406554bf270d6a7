#pragma once

#include <QObject>
#include <QPointer>

class AppState;
class FrmMain;
class FrmLogin;
class FrmUserMain;

// The 用户管理 command and signing out.
class AccountController : public QObject {
    Q_OBJECT
public:
    AccountController(FrmMain *window, AppState &state);

    // Shows the user window when someone is signed in, else the sign-in window; each at most once.
    void userManagement();
    // A click on either welcome label: nobody is signed in any more (the name is kept).
    void signOut();

    // The open windows, or nullptr.
    FrmLogin *loginWindow() const;
    FrmUserMain *userWindow() const;

private:
    FrmMain *m_window; // not owned
    AppState &m_state;
    QPointer<FrmLogin> m_login;
    QPointer<FrmUserMain> m_user;
};
