#pragma once

#include <QWidget>

class AppState;
class QLabel;
class QLineEdit;

// 账户服务器: the account server the sign-in window talks to. A valid http or https address is
// used at once and kept for the user's next start; any other is refused with the reason, and
// nothing changes.
class ServerAddressWindow : public QWidget {
    Q_OBJECT
public:
    explicit ServerAddressWindow(AppState &state, QWidget *parent = nullptr);

private:
    void accept();

    AppState &m_state;
    QLineEdit *m_address = nullptr;
    QLabel *m_error = nullptr;
};
