#include "statementwindow.h"

#include "base/app/programfolder.h"
#include "base/library/statementlibrary.h"
#include "gui/common/qtprompts.h"
#include "gui/common/twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QListWidget>
#include <QPushButton>

namespace {

QFont buttonFont() {
    QFont font = uiFont(8.25);
    font.setFamilies(QStringList{QStringLiteral("Tahoma")} + font.families());
    return font;
}

QString shownPath(const QString &path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

StatementWindow::StatementWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_library(new StatementLibrary(favDatPath(), favDatFallbackPath(), this)) {
    setObjectName(QStringLiteral("FrmMyYuJu"));
    setWindowTitle(QStringLiteral("我的语句"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twipsSize(4785, 3705));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("fav"));
    m_list->setFont(uiFont(9));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setGeometry(twipsRect(240, 240, 3015, 2835));
    connect(m_list, &QListWidget::itemDoubleClicked, this, &StatementWindow::insertSelected);

    connect(m_library, &StatementLibrary::added, m_list, qOverload<const QString &>(&QListWidget::addItem));
    connect(m_library, &StatementLibrary::removed, m_list, [this](int row) { delete m_list->takeItem(row); });
    connect(m_library, &StatementLibrary::reset, this, &StatementWindow::showRows);
    connect(m_library, &StatementLibrary::changed, this, &StatementWindow::listChanged);

    auto button = [this](const char *name, const QString &caption, const QRect &geometry) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(buttonFont());
        b->setGeometry(geometry);
        b->setAutoDefault(false);
        return b;
    };
    connect(button("btnOK", QStringLiteral("确定"), twipsRect(3480, 240, 1095, 375)), &QPushButton::clicked, this,
            &QWidget::close);
    connect(button("btnCancel", QStringLiteral("取消"), twipsRect(3480, 720, 1095, 375)), &QPushButton::clicked, this,
            &QWidget::close);
    connect(button("btnNew", QStringLiteral("新建"), twipsRect(240, 3120, 975, 375)), &QPushButton::clicked, this,
            &StatementWindow::addStatement);
    connect(button("btnDelete", QStringLiteral("删除"), twipsRect(1200, 3120, 975, 375)), &QPushButton::clicked, this,
            &StatementWindow::removeStatement);
    connect(button("btnHelp", QStringLiteral("帮助"), twipsRect(2280, 3120, 975, 375)), &QPushButton::clicked, this,
            &StatementWindow::showHelp);

    auto *sync = new QCheckBox(QStringLiteral("云同步"), this);
    sync->setObjectName(QStringLiteral("Check1"));
    sync->setFont(buttonFont());
    sync->setGeometry(twipsRect(3480, 1200, 1095, 375));
    sync->setEnabled(false);
}

void StatementWindow::load() {
    const StatementLibrary::Loaded loaded = m_library->load();
    if (loaded.readFailed)
        prompts().message(QStringLiteral("语句列表加载失败！"), Prompts::Critical);
    if (loaded.hidden > 0)
        prompts().message(QStringLiteral("语句文件 %1 中的语句超过 %2 条，列表只显示前 %2 条；"
                                         "其余 %3 条不显示，关闭窗口时原样保留在文件末尾。")
                              .arg(shownPath(loaded.path), QString::number(StatementLibrary::rowLimit()),
                                   QString::number(loaded.hidden)),
                          Prompts::Exclamation);
    if (loaded.decodeErrors)
        prompts().message(
            QStringLiteral("语句文件 %1 中有无法识别的字符，已显示为“\uFFFD”；关闭窗口时按显示的内容保存。")
                .arg(shownPath(loaded.path)),
            Prompts::Exclamation);
}

void StatementWindow::showRows() {
    m_list->clear();
    m_list->addItems(m_library->rows());
}

QStringList StatementWindow::statements() const {
    return m_library->statements();
}

const QStringList &StatementWindow::readLines() const {
    return m_library->readLines();
}

Status StatementWindow::trySave() {
    return m_library->save();
}

bool StatementWindow::save() {
    const Status saved = trySave();
    if (saved.ok())
        return true;
    prompts().message(QStringLiteral("无法保存语句列表：写入文件 %1 失败（%2）。\n"
                                     "语句仍在窗口中，原文件未被改动；请排除问题后再关闭窗口。")
                          .arg(shownPath(m_library->path()), saved.error()),
                      Prompts::Critical);
    return false;
}

void StatementWindow::closeWithoutSaving() {
    m_skipSave = true;
    close();
}

void StatementWindow::closeEvent(QCloseEvent *event) {
    if (m_skipSave || save())
        event->accept();
    else
        event->ignore();
}

QString StatementWindow::selectedStatement() const {
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void StatementWindow::insertSelected() {
    emit insertRequested(selectedStatement());
}

void StatementWindow::addStatement() {
    // A full list says so without asking for a statement.
    if (const Status room = m_library->canAdd(); !room.ok()) {
        prompts().message(room.error(), Prompts::Exclamation);
        return;
    }
    const QString statement = prompts().inputText(QStringLiteral("请输入语句："));
    if (const Status added = m_library->add(statement); !added.ok())
        prompts().message(added.error(), Prompts::Critical);
}

void StatementWindow::removeStatement() {
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    m_library->remove(m_list->row(selected.first()));
    // No row is selected afterwards, so a second 删除 removes nothing.
    m_list->clearSelection();
    m_list->setCurrentItem(nullptr);
}

void StatementWindow::showHelp() {
    const QStringList pieces = {QStringLiteral("帮助："), QStringLiteral("--双击语句名称以使用语句！"),
                                QStringLiteral("--点击[新建]以添加语句！"), QStringLiteral("--点击[删除]以删除语句！")};
    prompts().message(pieces.join(QLatin1Char('\r')), Prompts::Information);
}
