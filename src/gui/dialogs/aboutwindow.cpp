/*
 * Builds the fixed-size about window from twip-placed labels, an icon picture, a two-line rule and
 * two buttons. The title label stays empty until load() fills it and the caption with the
 * application title. 确定 closes the window, and with it deletes it. 系统信息 runs startSysInfo().
 */
#include "aboutwindow.h"

#include "base/app/appstate.h"
#include "buildconfig.h"
#include "gui/common/twips.h"
#include "gui/dialogs/appicon.h"
#include "gui/dialogs/startsysinfo.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Texts are anchored top left and wrapped to the label's fixed width, so longer texts grow
// downwards within it.
QLabel *makeLabel(const QString &text, const QString &name, const QFont &font, const QRect &geometry, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// One line of the etched rule under the texts.
void makeRuleLine(const QString &name, const QColor &colour, const QRect &geometry, QWidget *parent) {
    // A plain widget filled with one colour through its palette's Window role serves as the line.
    auto *line = new QWidget(parent);
    line->setObjectName(name);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    line->setGeometry(geometry);
}

QPushButton *makeButton(const QString &text, const QString &name, const QRect &geometry, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFont(uiFont(9));
    button->setGeometry(geometry);
    return button;
}

} // namespace

// Title bar with a close button only, and a fixed size, so the twip layout is never stretched.
AboutWindow::AboutWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmAbout"));
    // Closing deletes the window, which clears any QPointer that holds it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("关于"));
    setWindowIcon(appIcon());
    // 382 by 242 pixels at 96 dpi.
    setFixedSize(twipsSize(5730, 3630));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picIcon"));
    picture->setGeometry(twipsRect(360, 240, 480, 480));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(appIconPixmap(32));

    // Left empty here; load() sets it.
    m_title = makeLabel(QString(), QStringLiteral("lblTitle"), uiFont(12, true), twipsRect(1050, 240, 3885, 480), this);
    makeLabel(AppText::versionLabel, QStringLiteral("lblVersion"), uiFont(9, true), twipsRect(1050, 780, 3885, 225),
              this);
    makeLabel(QStringLiteral(PAGORA_RIGHTS_LINE), QStringLiteral("lblDescription"), uiFont(10.5),
              twipsRect(1050, 1125, 3885, 1170), this);
    makeLabel(QStringLiteral(PAGORA_DISCLAIMER), QStringLiteral("lblDisclaimer"), uiFont(9),
              twipsRect(255, 2625, 3630, 825), this);

    // A grey line over a white one, two pixels high, reads as a rule cut into the window.
    makeRuleLine(QStringLiteral("Line1"), QColor(0x80, 0x80, 0x80), QRect(twips(90), twips(2445), twips(5654 - 90), 1),
                 this);
    // Starts 15 twips lower and further right than the grey line (one pixel at 96 dpi), and is two
    // pixels high, so it shows below the grey.
    makeRuleLine(QStringLiteral("Line2"), QColor(0xFF, 0xFF, 0xFF),
                 QRect(twips(105), twips(2460), twips(5654 - 105), 2), this);

    QPushButton *ok =
        makeButton(QStringLiteral("确定"), QStringLiteral("cmdOK"), twipsRect(4080, 2640, 1575, 375), this);
    QPushButton *sysInfo =
        makeButton(QStringLiteral("系统信息"), QStringLiteral("cmdSysInfo"), twipsRect(4080, 3120, 1575, 375), this);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    // The click argument is dropped; startSysInfo() reports its own failure.
    connect(sysInfo, &QPushButton::clicked, this, [] { startSysInfo(); });
}

void AboutWindow::load() {
    setWindowTitle(QStringLiteral("关于 ") + AppText::appTitle);
    m_title->setText(AppText::appTitle);
}
