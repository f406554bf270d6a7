#pragma once

#include "base/account/accountprotocol.h"
#include "base/account/webfetch.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class AppState;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The sign-in window (FrmLogin): a user name and a password, 登录 to sign in and 注册 to
// register against the account server. Top-level and deleted when closed.
class LoginWindow : public QWidget {
    Q_OBJECT
public:
    // The window may outlive the main window that owns `state` (an exchange unwinding after a
    // close); it then signs nobody in.
    explicit LoginWindow(AppState &state, QWidget *parent = nullptr);
    ~LoginWindow() override;

    void signIn();
    void registerUser();

    // The fetcher of every request this window makes (tests drive its clock).
    WebFetch &webFetch() { return m_fetch; }
    // True while a sign-in or registration is in progress.
    bool isBusy() const { return m_busy; }

signals:
    // A sign-in succeeded; the state already holds the user.
    void signedIn(const QString &welcomeCaption);
    // The window was closed and must not be shown again.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showEmptyFieldWarning();
    // False, with the warning shown, while the name or the password is empty.
    bool fieldsFilled();
    using RequestUrl = QString (*)(const QString &serverBase, const QString &userName, const QString &password);
    // The part sign-in and registration share: marks the window busy, checks the server and
    // fetches the request the fields make. No reply when the window was closed meanwhile or the
    // server was out of reach (the user has been told); the exchange is then already finished.
    std::optional<QString> exchangeWithServer(const AccountProtocol::Message &unreachable, RequestUrl requestUrl);
    // Both checks of the server; false when it cannot be reached or the window was closed.
    bool serverReachable(bool &abandoned);
    // The reply text for a request; a request that could not be made counts as no reply.
    QString fetchText(const QString &url, bool &abandoned);
    void setBusy(bool busy);
    void finishExchange();

    QLabel *m_label1 = nullptr;
    QLineEdit *m_text1 = nullptr;
    QLabel *m_label2 = nullptr;
    QLineEdit *m_text2 = nullptr;
    QPushButton *m_login = nullptr;
    QPushButton *m_register = nullptr;
    QLabel *m_label3 = nullptr;
    QTimer *m_timer1 = nullptr;

    QPointer<AppState> m_state;
    WebFetch m_fetch;
    bool m_busy = false;
    bool m_closedWhileBusy = false;
};
