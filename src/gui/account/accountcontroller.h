#pragma once

#include <QObject>
#include <QPointer>

class AccountHost;
class AppState;
class LoginWindow;
class UserWindow;

// The 用户管理 command and signing out.
class AccountController : public QObject {
    Q_OBJECT
public:
    AccountController(AppState &state, AccountHost &host, QObject *parent);

    // Shows the user window when someone is signed in, else the sign-in window; each at most once.
    void userManagement();
    // A click on either welcome label: nobody is signed in any more (the name is kept).
    void signOut();

    // The open windows, or nullptr.
    LoginWindow *loginWindow() const;
    UserWindow *userWindow() const;

private:
    AppState &m_state;
    AccountHost &m_host;
    QPointer<LoginWindow> m_login;
    QPointer<UserWindow> m_user;
};
