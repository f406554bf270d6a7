/*
 * Builds the fixed-size sponsor window of two buttons. Each holds one link from the build
 * configuration and opens it through launcher() when clicked.
 */
#include "sponsorwindow.h"

#include "buildconfig.h"
#include "gui/common/launcher.h"
#include "gui/common/twips.h"
#include "gui/dialogs/appicon.h"

#include <QPushButton>
#include <QUrl>

namespace {

QPushButton *makeLinkButton(const QString &text, const QString &name, const QRect &geometry, const QUrl &link,
                            QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFont(uiFont(10.5));
    button->setGeometry(geometry);
    // The outcome is not reported: the browser shows its own errors.
    QObject::connect(button, &QPushButton::clicked, parent, [link] { launcher().openUrl(link); });
    return button;
}

} // namespace

SponsorWindow::SponsorWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FrmZZ"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("赞助我们"));
    setWindowIcon(appIcon());
    setFixedSize(twipsSize(3420, 2400));

    makeLinkButton(QStringLiteral("安装2345好压支持我们"), QStringLiteral("Command1"), twipsRect(480, 360, 2535, 495),
                   QUrl(QStringLiteral(PAGORA_SPONSOR_INSTALLER_URL)), this);
    makeLinkButton(QStringLiteral("浏览网页支持我们"), QStringLiteral("Command2"), twipsRect(480, 1320, 2535, 495),
                   QUrl(QStringLiteral(PAGORA_SPONSOR_HOME_URL)), this);
}
