/*
 * Builds the fixed-size bug-report window: a prompt label and a clickable label with the report
 * address from the build configuration. A click copies the address to the clipboard and confirms
 * with an information message through prompts().
 */
#include "bugreportwindow.h"

#include "buildconfig.h"
#include "gui/common/clicklabel.h"
#include "gui/common/qtprompts.h"
#include "gui/common/twips.h"
#include "gui/dialogs/appicon.h"

#include <QApplication>
#include <QClipboard>

BugReportWindow::BugReportWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FrmBUG"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("提交BUG"));
    setWindowIcon(appIcon());
    setFixedSize(twipsSize(5475, 2130));

    auto *prompt = new QLabel(QStringLiteral("发送邮件到(点击复制)："), this);
    prompt->setObjectName(QStringLiteral("Label1"));
    prompt->setFont(uiFont(12));
    prompt->move(twips(360), twips(360));
    // Sized to its text, since only its position is set in twips.
    prompt->adjustSize();

    m_address = new ClickLabel(QStringLiteral(PAGORA_BUG_ADDRESS), this);
    m_address->setObjectName(QStringLiteral("Label2"));
    m_address->setFont(uiFont(14.25));
    // adjustSize() below fits the label to the text, so the centring acts only within that width.
    m_address->setAlignment(Qt::AlignCenter);
    QPalette red = m_address->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_address->setPalette(red);
    m_address->move(twips(1200), twips(840));
    m_address->adjustSize();

    connect(m_address, &ClickLabel::clicked, this, &BugReportWindow::copyAddress);
}

void BugReportWindow::copyAddress() {
    // Cleared first so that no earlier format (a picture, say) stays beside the text.
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    // The label's own text is copied, so what is shown and what is copied never differ.
    clipboard->setText(m_address->text());
    prompts().message(QStringLiteral("文字已复制到剪贴板！"), Prompts::Information);
}
