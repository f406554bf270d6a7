#include "accountcontroller.h"

#include "app/appstate.h"
#include "app/frmmain.h"
#include "frmlogin.h"
#include "frmusermain.h"

namespace {

void bringForward(QWidget *window) {
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

AccountController::AccountController(FrmMain *window) : QObject(window), m_window(window) {}

void AccountController::userManagement() {
    if (appState().signedIn) {
        if (!m_user)
            m_user = new FrmUserMain;
        bringForward(m_user);
        return;
    }
    if (!m_login) {
        m_login = new FrmLogin;
        connect(m_login, &FrmLogin::signedIn, m_window, &FrmMain::showWelcome);
        // A window closed during an exchange lives on until the exchange unwinds; it is
        // forgotten at once so that the next 用户管理 makes a fresh one.
        connect(m_login, &FrmLogin::closed, this, [this] { m_login.clear(); });
    }
    bringForward(m_login);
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
