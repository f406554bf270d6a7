/*
 * Builds the editor settings window from an EditorSettings value and turns its widgets back into
 * one. Each on/off help is a check box paired with a pointer to the EditorSettings member it
 * stands for, so the constructor fills the boxes from those members and settings() writes the same
 * members back without naming them one by one. The tab width, tab-or-space indenting and font size
 * have their own widgets. 确定 and 应用 call apply(), which saves the settings and emits applied; 确定
 * and 取消 then close the window.
 */
#include "editorsettingswindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

EditorSettingsWindow::EditorSettingsWindow(const EditorSettings &settings, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrmEditorSettings"));
    setWindowTitle(QStringLiteral("编辑器设置"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Any close, by a button or the title bar, deletes the window along with its widgets and
    // m_switches.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    auto *helps = new QGroupBox(QStringLiteral("输入时的帮助"), this);
    auto *helpLayout = new QVBoxLayout(helps);
    // A row ties an object name, a caption and the EditorSettings bool it edits; a new help needs
    // only a new row here, as both the constructor and settings() go through m_switches.
    struct Row {
        const char *name;
        QString caption;
        bool EditorSettings::*field;
    };
    const Row rows[] = {
        {"completion", QStringLiteral("自动完成元素、属性和属性值(&C)"), &EditorSettings::completion},
        {"closeTags", QStringLiteral("自动补全结束标记(&T)"), &EditorSettings::closeTags},
        {"abbreviations", QStringLiteral("展开缩写（Ctrl+E 或 Tab）(&X)"), &EditorSettings::abbreviations},
        {"folding", QStringLiteral("代码折叠(&F)"), &EditorSettings::folding},
        {"multipleCarets", QStringLiteral("多个光标（Ctrl+单击、Alt+拖动、Ctrl+D）(&M)"),
         &EditorSettings::multipleCarets},
        {"comments", QStringLiteral("切换注释（Ctrl+/）(&N)"), &EditorSettings::comments},
        {"formatting", QStringLiteral("格式化（Shift+Alt+F）(&O)"), &EditorSettings::formatting},
        {"caretLine", QStringLiteral("突出显示光标所在行(&L)"), &EditorSettings::caretLine},
        {"indentGuides", QStringLiteral("显示缩进参考线(&G)"), &EditorSettings::indentGuides},
        {"autoIndent", QStringLiteral("回车后自动缩进(&I)"), &EditorSettings::autoIndent},
    };
    for (const Row &row : rows) {
        auto *box = new QCheckBox(row.caption, helps);
        box->setObjectName(QString::fromLatin1(row.name));
        // Reads the member the row points to: for the "folding" row this is settings.folding.
        box->setChecked(settings.*row.field);
        helpLayout->addWidget(box);
        // Keeps the box with its member pointer so settings() can write each value back to the
        // same field.
        m_switches.append({box, row.field});
    }
    layout->addWidget(helps);

    auto *text = new QGroupBox(QStringLiteral("文本"), this);
    auto *form = new QFormLayout(text);
    m_tabWidth = new QSpinBox(text);
    m_tabWidth->setObjectName(QStringLiteral("tabWidth"));
    // The range comes from EditorSettings; QSpinBox clamps the loaded value into it, so settings()
    // never returns a width outside minTabWidth..maxTabWidth.
    m_tabWidth->setRange(EditorSettings::minTabWidth, EditorSettings::maxTabWidth);
    m_tabWidth->setValue(settings.tabWidth);
    form->addRow(QStringLiteral("制表符宽度(&W)："), m_tabWidth);
    auto *indent = new QWidget(text);
    auto *indentLayout = new QHBoxLayout(indent);
    indentLayout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QRadioButton(QStringLiteral("制表符(&B)"), indent);
    m_tabs->setObjectName(QStringLiteral("indentWithTabs"));
    m_spaces = new QRadioButton(QStringLiteral("空格(&S)"), indent);
    m_spaces->setObjectName(QStringLiteral("indentWithSpaces"));
    (settings.indentWithTabs ? m_tabs : m_spaces)->setChecked(true);
    indentLayout->addWidget(m_tabs);
    indentLayout->addWidget(m_spaces);
    indentLayout->addStretch();
    form->addRow(QStringLiteral("缩进使用："), indent);
    m_fontSize = new QSpinBox(text);
    m_fontSize->setObjectName(QStringLiteral("fontSize"));
    m_fontSize->setRange(EditorSettings::minFontSize, EditorSettings::maxFontSize);
    m_fontSize->setSuffix(QStringLiteral(" 磅"));
    m_fontSize->setValue(settings.fontSize);
    form->addRow(QStringLiteral("字号(&Z)："), m_fontSize);
    layout->addWidget(text);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("editorSettingsOk"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("editorSettingsCancel"));
    QPushButton *applyButton = buttons->addButton(QStringLiteral("应用(&A)"), QDialogButtonBox::ApplyRole);
    applyButton->setObjectName(QStringLiteral("editorSettingsApply"));
    layout->addWidget(buttons);
    // apply() must run before close(), since closing deletes the widgets that apply() reads.
    connect(ok, &QPushButton::clicked, this, [this] {
        apply();
        close();
    });
    connect(applyButton, &QPushButton::clicked, this, &EditorSettingsWindow::apply);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

// Starts from a default EditorSettings and sets only the fields that have widgets; any other
// member keeps its default, not the value the window was opened with.
EditorSettings EditorSettingsWindow::settings() const {
    EditorSettings settings;
    for (const Switch &s : m_switches)
        settings.*s.field = s.box->isChecked();
    settings.tabWidth = m_tabWidth->value();
    settings.indentWithTabs = m_tabs->isChecked();
    settings.fontSize = m_fontSize->value();
    return settings;
}

// The widgets are read once, so the value saved and the value emitted are the same.
void EditorSettingsWindow::apply() {
    const EditorSettings chosen = settings();
    chosen.save();
    emit applied(chosen);
}
