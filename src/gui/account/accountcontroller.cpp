#include "accountcontroller.h"

#include "base/app/appstate.h"
#include "gui/account/frmlogin.h"
#include "gui/account/frmusermain.h"
#include "gui/app/frmmain.h"
#include "gui/app/singlewindow.h"

AccountController::AccountController(FrmMain *window) : QObject(window), m_window(window) {}

void AccountController::userManagement() {
    if (appState().signedIn) {
        showOnce(m_user, [] { return new FrmUserMain; });
        return;
    }
    showOnce(m_login, [this] {
        auto *login = new FrmLogin;
        connect(login, &FrmLogin::signedIn, m_window, &FrmMain::showWelcome);
        // A window closed during an exchange lives on until the exchange unwinds; it is
        // forgotten at once so that the next 用户管理 makes a fresh one.
        connect(login, &FrmLogin::closed, this, [this] { m_login.clear(); });
        return login;
    });
}

FrmLogin *AccountController::loginWindow() const {
    return m_login;
}

FrmUserMain *AccountController::userWindow() const {
    return m_user;
}

void AccountController::signOut() {
    appState().signedIn = false;
    m_window->hideWelcome();
}
