#include "accountcontroller.h"

#include "base/app/appstate.h"
#include "gui/account/accounthost.h"
#include "gui/account/loginwindow.h"
#include "gui/account/userwindow.h"
#include "gui/common/singlewindow.h"

AccountController::AccountController(AppState &state, AccountHost &host, QObject *parent)
    : QObject(parent), m_state(state), m_host(host) {}

void AccountController::userManagement() {
    if (m_state.signedIn()) {
        showOnce(m_user, [this] { return new UserWindow(m_state); });
        return;
    }
    showOnce(m_login, [this] {
        auto *login = new LoginWindow(m_state);
        connect(login, &LoginWindow::signedIn, this, [this](const QString &text) { m_host.showWelcome(text); });
        // A window closed during an exchange lives on until the exchange unwinds; it is
        // forgotten at once so that the next 用户管理 makes a fresh one.
        connect(login, &LoginWindow::closed, this, [this] { m_login.clear(); });
        return login;
    });
}

LoginWindow *AccountController::loginWindow() const {
    return m_login;
}

UserWindow *AccountController::userWindow() const {
    return m_user;
}

void AccountController::signOut() {
    m_state.setSignedIn(false);
    m_host.hideWelcome();
}
