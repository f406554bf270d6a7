#include "accountcontroller.h"

#include "base/app/appstate.h"
#include "gui/account/frmlogin.h"
#include "gui/account/frmusermain.h"
#include "gui/app/frmmain.h"
#include "gui/app/singlewindow.h"

AccountController::AccountController(FrmMain *window, AppState &state)
    : QObject(window), m_window(window), m_state(state) {}

void AccountController::userManagement() {
    if (m_state.signedIn()) {
        showOnce(m_user, [this] { return new FrmUserMain(m_state); });
        return;
    }
    showOnce(m_login, [this] {
        auto *login = new FrmLogin(m_state);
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
    m_state.setSignedIn(false);
    m_window->hideWelcome();
}
