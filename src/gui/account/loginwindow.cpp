/*
 * Builds the sign-in window in code and runs its two server exchanges, signing in and registering.
 * Each button first checks the fields. exchangeWithServer then marks the window busy and makes two
 * reachability requests and the request itself; the caller reads the reply, shows a message and
 * calls finishExchange. The busy flag, m_closedWhileBusy and the fetcher are shared between these
 * steps and closeEvent. A close during an exchange abandons the fetch and defers deleting the
 * window until the exchange has unwound.
 */
#include "loginwindow.h"

#include "base/account/accountprotocol.h"
#include "base/app/appstate.h"
#include "gui/common/qtprompts.h"
#include "gui/common/twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

QLabel *makeLabel(const QString &text, const QString &name, QWidget *parent, int left, int top, qreal pointSize) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(uiFont(pointSize));
    label->move(twips(left), twips(top));
    label->adjustSize();
    return label;
}

QLineEdit *makeTextBox(const QString &name, QWidget *parent, int top) {
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(twipsRect(1320, top, 2175, 375));
    return box;
}

QPushButton *makeButton(const QString &text, const QString &name, QWidget *parent, int left) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFont(uiFont(10.5));
    button->setAutoDefault(false);
    button->setGeometry(twipsRect(left, 1680, 1455, 495));
    return button;
}

void showMessage(const AccountProtocol::Message &message) {
    prompts().message(message.text, message.style, message.title);
}

} // namespace

LoginWindow::LoginWindow(AppState &state, QWidget *parent) : QWidget(parent), m_state(&state) {
    setObjectName(QStringLiteral("FrmLogin"));
    setWindowTitle(QStringLiteral("Velmora用户登录"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(uiFont(9));
    setFixedSize(twipsSize(4560, 2655));

    m_label1 = makeLabel(QStringLiteral("用户名:"), QStringLiteral("Label1"), this, 480, 360, 10.5);
    m_text1 = makeTextBox(QStringLiteral("Text1"), this, 360);
    m_label2 = makeLabel(QStringLiteral("密 码 :"), QStringLiteral("Label2"), this, 480, 960, 10.5);
    m_text2 = makeTextBox(QStringLiteral("Text2"), this, 960);
    m_text2->setEchoMode(QLineEdit::Password);
    // Every character shows as "*" on every platform, and none is shown in the clear first.
    m_text2->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: 42; lineedit-password-mask-delay: 0; }"));
    m_login = makeButton(QStringLiteral("登录"), QStringLiteral("login"), this, 720);
    m_register = makeButton(QStringLiteral("注册"), QStringLiteral("register"), this, 2400);
    m_label3 = makeLabel(QStringLiteral("警告:"), QStringLiteral("Label3"), this, 240, 2280, 9);
    m_label3->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    m_label3->hide();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(300);
    // The handler hides the warning once and stops the timer, so each empty-field attempt shows it
    // for 300 ms.
    connect(m_timer1, &QTimer::timeout, this, [this] {
        m_label3->hide();
        m_timer1->stop();
    });
    connect(m_login, &QPushButton::clicked, this, &LoginWindow::signIn);
    connect(m_register, &QPushButton::clicked, this, &LoginWindow::registerUser);

    // With no primary screen the window keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::showEmptyFieldWarning() {
    m_label3->setText(AccountProtocol::emptyFieldWarning());
    m_label3->adjustSize();
    m_label3->show();
    m_timer1->start();
}

QString LoginWindow::fetchText(const QString &url, bool &abandoned) {
    const WebFetch::Result result = m_fetch.fetch(url);
    abandoned = result.status == WebFetch::Result::Status::Abandoned;
    // A result that is not a reply, abandoned or not, yields AccountProtocol::outTime as its text.
    // Callers check `abandoned` first and otherwise pass the text on for the protocol to classify.
    return result.isReply() ? result.text : AccountProtocol::outTime;
}

bool LoginWindow::serverReachable(bool &abandoned) {
    // Without an AppState the server base is empty.
    const QString base = m_state ? m_state->serverBase() : QString();
    const QString check = fetchText(AccountProtocol::checkConnectUrl(base), abandoned);
    if (abandoned)
        return false;
    // The second check is made whatever the first one gave.
    const QString usage = fetchText(AccountProtocol::usageCodeUrl(base), abandoned);
    if (abandoned)
        return false;
    return AccountProtocol::reachable(check, usage);
}

void LoginWindow::setBusy(bool busy) {
    m_busy = busy;
    m_login->setEnabled(!busy);
    m_register->setEnabled(!busy);
    // While an exchange waits, a close only hides the window; it is deleted once the exchange
    // has unwound (deleting it inside its own handler would pull the ground from under it).
    setAttribute(Qt::WA_DeleteOnClose, !busy);
}

void LoginWindow::finishExchange() {
    // Each exchange path reaches this once at its end. Only a close during the exchange leads to
    // deletion here, through deleteLater, so the handler that is still running finishes first.
    setBusy(false);
    if (m_closedWhileBusy)
        deleteLater();
}

bool LoginWindow::fieldsFilled() {
    if (m_text1->text().isEmpty() || m_text2->text().isEmpty()) {
        showEmptyFieldWarning();
        return false;
    }
    return true;
}

std::optional<QString> LoginWindow::exchangeWithServer(const AccountProtocol::Message &unreachable,
                                                       RequestUrl requestUrl) {
    // On a reply the window is left busy, and the caller must call finishExchange after handling
    // it; every path that returns nullopt has already called it.
    setBusy(true);
    bool abandoned = false;
    const bool reachable = serverReachable(abandoned);
    // An abandoned check means the window was closed, so nothing is shown and no further request
    // is made.
    if (abandoned) {
        finishExchange();
        return std::nullopt;
    }
    if (!reachable) {
        showMessage(unreachable);
        finishExchange();
        return std::nullopt;
    }

    // Built only now: the fields may have changed while the server was checked.
    const QString url = requestUrl(m_state ? m_state->serverBase() : QString(), m_text1->text(), m_text2->text());
    const QString reply = fetchText(url, abandoned);
    if (abandoned) {
        finishExchange();
        return std::nullopt;
    }
    return reply;
}

void LoginWindow::signIn() {
    if (m_busy || !fieldsFilled())
        return;
    const std::optional<QString> reply =
        exchangeWithServer(AccountProtocol::loginUnreachableMessage(), &AccountProtocol::loginUrl);
    // nullopt means the exchange already ended without a reply, and any message for it has been
    // shown.
    if (!reply)
        return;

    // The signing-in text stays visible while the outcome message is up and is hidden after it.
    m_label3->setText(AccountProtocol::signingInText);
    m_label3->adjustSize();
    m_label3->show();
    const AccountProtocol::LoginOutcome outcome = AccountProtocol::loginOutcome(*reply);
    showMessage(AccountProtocol::loginMessage(outcome));
    m_label3->hide();
    if (outcome == AccountProtocol::LoginOutcome::SignedIn && m_state) {
        m_state->setUserName(m_text1->text());
        m_state->setSignedIn(true);
        emit signedIn(AccountProtocol::welcomeCaption(m_state->userName()));
        // The exchange is finished before close() so the window is no longer busy and
        // delete-on-close is back on; the close then deletes the window instead of only hiding it.
        finishExchange();
        close();
        return;
    }
    finishExchange();
}

void LoginWindow::registerUser() {
    if (m_busy || !fieldsFilled())
        return;
    // The password length is checked before any request is made.
    if (!AccountProtocol::passwordLengthAccepted(m_text2->text())) {
        showMessage(AccountProtocol::passwordLengthMessage());
        return;
    }
    const std::optional<QString> reply =
        exchangeWithServer(AccountProtocol::registerUnreachableMessage(), &AccountProtocol::registerUrl);
    if (!reply)
        return;

    const AccountProtocol::RegisterOutcome outcome = AccountProtocol::registerOutcome(*reply);
    showMessage(AccountProtocol::registerMessage(outcome));
    finishExchange();
    if (outcome == AccountProtocol::RegisterOutcome::Added)
        close();
}

void LoginWindow::closeEvent(QCloseEvent *event) {
    // Abandoning the fetch makes the waiting exchange return as abandoned, and its finishExchange
    // then schedules the deletion.
    if (m_busy) {
        m_closedWhileBusy = true;
        m_fetch.abandon();
    }
    // closed is emitted on every close, busy or not, so whoever holds the pointer can forget the
    // window at once.
    emit closed();
    QWidget::closeEvent(event);
}
