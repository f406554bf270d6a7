/*
 * Builds the control window in its design state: value and name boxes with their labels, 确定/取消,
 * and six panels on one spot. makePanel appends each panel to m_panels, and showPanel shows the
 * one whose index equals the Panel value. The option groups report the code of a newly checked
 * radio through optionChosen. formMethod maps the form group's ids to FormMethod. closeEvent
 * announces the close before the base class handles it.
 */
#include "newcontrolwindow.h"

#include "gui/common/twips.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {

// Button ids of Option7 and Option8 in the form group; formMethod turns them back into FormMethod
// values.
constexpr int methodPost = 1;
constexpr int methodGet = 2;

QLabel *makeLabel(const char *name, const QString &caption, const QRect &geometry, QWidget *parent) {
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(geometry);
    return label;
}

QLineEdit *makeBox(const char *name, const QRect &geometry, bool locked, QWidget *parent) {
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    box->setReadOnly(locked);
    return box;
}

QPushButton *makeButton(const char *name, const QString &caption, const QRect &geometry, QWidget *parent) {
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

} // namespace

NewControlWindow::NewControlWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FrmNewKj"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(uiFont(9));
    setFixedSize(twipsSize(6750, 2970));

    // Created in tab order: the value box first, so it has the focus when the window opens.
    m_label1 = makeLabel("Label1", QStringLiteral("值(Value):"), twipsRect(360, 360, 1200, 375), this);
    m_kjText = makeBox("kj_text", twipsRect(1560, 360, 2775, 375), false, this);
    m_label2 = makeLabel("Label2", QStringLiteral("控件名称:"), twipsRect(360, 960, 1200, 375), this);
    // The name box starts read-only; the control dialog unlocks it for some kinds.
    m_kjType = makeBox("kj_type", twipsRect(1560, 960, 2775, 375), true, this);
    QPushButton *ok = makeButton("cmdOk", QStringLiteral("确定"), twipsRect(5280, 360, 1335, 375), this);
    QPushButton *cancel = makeButton("cmdCancel", QStringLiteral("取消"), twipsRect(5280, 840, 1335, 375), this);
    connect(ok, &QPushButton::clicked, this, &NewControlWindow::confirmClicked);
    // 取消 goes through closeEvent too, so the closing signal is emitted.
    connect(cancel, &QPushButton::clicked, this, &NewControlWindow::close);

    // Panels must be created in the order of Panel: Button, TextField, None, HyperLink, Form,
    // Picture. Any other order makes showPanel show the wrong panel.
    QWidget *button = makePanel("mbotton");
    makeLabel("Label3", QStringLiteral("动作:"), twipsRect(120, 170, 720, 315), button);
    QButtonGroup *buttonOptions = makeOptions(button, {{"Option1", QStringLiteral("提交表单"), 1, {840, 170}},
                                                       {"Option2", QStringLiteral("重置表单"), 2, {840, 600}},
                                                       {"Option3", QStringLiteral("无"), 3, {2160, 170}}});

    // The button names and the codes do not run in the same order here.
    QWidget *textField = makePanel("mtextfield");
    makeLabel("Label4", QStringLiteral("类型:"), twipsRect(120, 170, 720, 315), textField);
    // Example: choosing 密码 emits code 6 and 多行 emits 5.
    QButtonGroup *textFieldOptions = makeOptions(textField, {{"Option6", QStringLiteral("单行"), 4, {840, 170}},
                                                             {"Option5", QStringLiteral("密码"), 6, {840, 600}},
                                                             {"Option4", QStringLiteral("多行"), 5, {2160, 170}}});
    // idToggled fires for the radio that goes off as well as the one that comes on. Switching from
    // code 1 to 2 gives (1,false) then (2,true), and only 2 is emitted.
    for (QButtonGroup *group : {buttonOptions, textFieldOptions})
        connect(group, &QButtonGroup::idToggled, this, [this](int code, bool chosen) {
            if (chosen)
                emit optionChosen(code);
        });

    QWidget *none = makePanel("mNone");
    makeLabel("Label5", QStringLiteral("设置:"), twipsRect(120, 170, 720, 315), none);
    QLabel *nothing = makeLabel("Label6", QStringLiteral("无"), twipsRect(840, 170, 1215, 315), none);
    QPalette highlighted = nothing->palette();
    // The 无 label is drawn in the palette's highlight colour.
    highlighted.setColor(QPalette::WindowText, highlighted.color(QPalette::Highlight));
    nothing->setPalette(highlighted);

    QWidget *hyperLink = makePanel("mhlink");
    makeLabel("Label8", QStringLiteral("网址:"), twipsRect(120, 120, 600, 315), hyperLink);
    m_linkText = new QPlainTextEdit(QStringLiteral("http://"), hyperLink);
    m_linkText->setObjectName(QStringLiteral("linktext"));
    m_linkText->setGeometry(twipsRect(720, 120, 4095, 855));
    // Tab moves the focus on instead of typing a tab into the address.
    m_linkText->setTabChangesFocus(true);

    QWidget *form = makePanel("mForm");
    makeLabel("Label7", QStringLiteral("表单方法:"), twipsRect(120, 240, 1440, 315), form);
    m_formMethod = makeOptions(form, {{"Option7", QStringLiteral("POST"), methodPost, {1560, 240}},
                                      {"Option8", QStringLiteral("GET"), methodGet, {1560, 600}}});

    QWidget *picture = makePanel("mPic");
    makeLabel("Label9", QStringLiteral("图片长:"), twipsRect(120, 120, 1080, 375), picture);
    makeBox("picchang", twipsRect(1200, 120, 2175, 375), true, picture);
    makeLabel("Label10", QStringLiteral("图片宽:"), twipsRect(120, 600, 1080, 375), picture);
    makeBox("pickuan", twipsRect(1200, 600, 2175, 375), true, picture);
    QPushButton *picturePath =
        makeButton("cmdPicPath", QStringLiteral("图片路径"), twipsRect(3480, 120, 1335, 855), picture);
    connect(picturePath, &QPushButton::clicked, this, &NewControlWindow::picturePathClicked);

    m_kjText->setFocus();
    // Centred on the primary screen's available area; with no screen the window stays where Qt
    // puts it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QWidget *NewControlWindow::makePanel(const char *name) {
    auto *panel = new QWidget(this);
    panel->setObjectName(QString::fromLatin1(name));
    // All panels share this rectangle and start hidden, so at most one is visible once showPanel
    // has run.
    panel->setGeometry(twipsRect(240, 1560, 4935, 1095));
    panel->hide();
    m_panels.append(panel);
    return panel;
}

QButtonGroup *NewControlWindow::makeOptions(QWidget *panel,
                                            const QList<std::tuple<const char *, QString, int, QPoint>> &options) {
    auto *group = new QButtonGroup(panel);
    // Each button is added with its code as the group id, and the group's id is what optionChosen
    // and formMethod report. A QButtonGroup is exclusive by default, so one option per panel is
    // checked.
    for (const auto &[name, caption, id, place] : options) {
        auto *option = new QRadioButton(caption, panel);
        option->setObjectName(QString::fromLatin1(name));
        option->setGeometry(twipsRect(place.x(), place.y(), 1215, 315));
        group->addButton(option, id);
    }
    return group;
}

void NewControlWindow::showPanel(Panel panel) {
    // A Panel value with no matching index hides every panel.
    const int shown = int(panel);
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels[i]->setVisible(i == shown);
}

FormMethod NewControlWindow::formMethod() const {
    switch (m_formMethod->checkedId()) {
    case methodPost:
        return FormMethod::Post;
    case methodGet:
        return FormMethod::Get;
    default:
        // No form radio starts checked, so until one is chosen checkedId is -1 and the result is
        // Unchosen.
        return FormMethod::Unchosen;
    }
}

void NewControlWindow::closeEvent(QCloseEvent *event) {
    // Emitted before the base handling, so receivers act while the window is still whole;
    // WA_DeleteOnClose deletes it after the close is accepted.
    emit closing();
    QWidget::closeEvent(event);
}
