/*
 * Builds a fixed-size greeting window: a 欢迎回来 label with, beside it, a blue label holding the
 * state's user name, both placed in twips without a layout.
 */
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

    m_label1 = new QLabel(QStringLiteral("欢迎回来"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setFont(uiFont(14.25));
    m_label1->move(twips(360), twips(360));
    m_label1->adjustSize();

    m_label2 = new QLabel(QStringLiteral("%username%"), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setFont(uiFont(14.25));
    m_label2->setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
    m_label2->move(twips(1680), twips(360));
    // The load step: the name of the user signed in now (empty when nobody ever was).
    m_label2->setText(state.userName());
    // The label is placed by move() alone, so it must be resized after setText to fit the name
    // rather than the placeholder text.
    m_label2->adjustSize();
}
