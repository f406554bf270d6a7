#include "userwindow.h"

#include "base/app/appstate.h"
#include "gui/common/twips.h"

#include <QLabel>

UserWindow::UserWindow(const AppState &state, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrmUserMain"));
    setWindowTitle(QStringLiteral("用户管理"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(uiFont(9));
    setFixedSize(twipsSize(4995, 3450));

    m_greeting = new QLabel(QStringLiteral("欢迎回来"), this);
    m_greeting->setObjectName(QStringLiteral("Label1"));
    m_greeting->setFont(uiFont(14.25));
    m_greeting->move(twips(360), twips(360));
    m_greeting->adjustSize();

    m_userNameLabel = new QLabel(QStringLiteral("%username%"), this);
    m_userNameLabel->setObjectName(QStringLiteral("Label2"));
    m_userNameLabel->setFont(uiFont(14.25));
    m_userNameLabel->setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
    m_userNameLabel->move(twips(1680), twips(360));
    // The load step: the name of the user signed in now (empty when nobody ever was).
    m_userNameLabel->setText(state.userName());
    m_userNameLabel->adjustSize();
}
