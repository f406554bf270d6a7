/*
 * Builds a top-level window with a single address field, filled from the state's current server
 * base, plus a hidden error label and three buttons. The OK button and Return in the field both
 * run accept(), which parses the text with ServerAddress::parse. On failure it shows the reason
 * and leaves the window open with nothing changed. On success it sets the state's server base,
 * stores the address and closes the window, which then deletes itself.
 */
#include "serveraddresswindow.h"

#include "base/account/serveraddress.h"
#include "base/app/appstate.h"
#include "buildconfig.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ServerAddressWindow::ServerAddressWindow(AppState &state, QWidget *parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("ServerAddressWindow"));
    setWindowTitle(QStringLiteral("账户服务器"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    auto *prompt = new QLabel(QStringLiteral("登录和注册使用的账户服务器地址（http:// 或 https://）："), this);
    layout->addWidget(prompt);
    m_address = new QLineEdit(state.serverBase(), this);
    m_address->setObjectName(QStringLiteral("serverAddress"));
    m_address->setMinimumWidth(360);
    prompt->setBuddy(m_address);
    layout->addWidget(m_address);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("serverAddressError"));
    m_error->setStyleSheet(QStringLiteral("QLabel { color: #b00020; }"));
    m_error->hide();
    layout->addWidget(m_error);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("serverAddressOk"));
    ok->setDefault(true);
    QPushButton *standard = buttons->addButton(QStringLiteral("恢复默认(&D)"), QDialogButtonBox::ResetRole);
    standard->setObjectName(QStringLiteral("serverAddressDefault"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("serverAddressCancel"));
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &ServerAddressWindow::accept);
    connect(m_address, &QLineEdit::returnPressed, this, &ServerAddressWindow::accept);
    // This only puts the build's default address in the field; it takes effect only once accepted,
    // like any typed address.
    connect(standard, &QPushButton::clicked, this,
            [this] { m_address->setText(QString::fromUtf8(PAGORA_SERVER_BASE)); });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

void ServerAddressWindow::accept() {
    const Result<QString> base = ServerAddress::parse(m_address->text());
    // A refused address keeps the window open with the reason shown in red, so the user can
    // correct it; neither the state nor the stored address is touched.
    if (!base.ok()) {
        m_error->setText(QStringLiteral("无法使用这个地址：%1。").arg(base.error()));
        m_error->show();
        return;
    }
    // The state gets the parsed value, not the raw field text.
    m_state.setServerBase(base.value());
    ServerAddress::store(base.value());
    close();
}
