/*
 * Builds the statement window: a fixed-size top-level window with the statement list, five buttons
 * and a disabled check box. load() fills the list from the file StatementStore chooses and keeps
 * two things aside: m_overflow, the lines beyond the row limit, and m_read, every line as read.
 * Each close goes through closeEvent, which writes rows plus overflow with
 * StatementStore::saveMerged against m_read, unless closeWithoutSaving set m_skipSave first.
 * Double-clicking a row emits insertRequested. Adding or removing a row emits listChanged.
 */
#include "statementwindow.h"

#include "base/app/programfolder.h"
#include "base/library/statementstore.h"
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
    // Tahoma goes first in the family list, so the families from uiFont remain as fallbacks when
    // it is missing.
    font.setFamilies(QStringList{QStringLiteral("Tahoma")} + font.families());
    return font;
}

QString shownPath(const QString &path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

StatementWindow::StatementWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FrmMyYuJu"));
    setWindowTitle(QStringLiteral("我的语句"));
    // The window deletes itself only once a close is accepted; closeEvent ignoring the close after
    // a failed write keeps it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twipsSize(4785, 3705));

    m_fav = new QListWidget(this);
    m_fav->setObjectName(QStringLiteral("fav"));
    m_fav->setFont(uiFont(9));
    m_fav->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fav->setGeometry(twipsRect(240, 240, 3015, 2835));
    connect(m_fav, &QListWidget::itemDoubleClicked, this, &StatementWindow::insertSelected);

    auto button = [this](const char *name, const QString &caption, const QRect &geometry) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(buttonFont());
        b->setGeometry(geometry);
        b->setAutoDefault(false);
        return b;
    };
    // 确定 and 取消 both just close, so both go through closeEvent and both write the list; 取消 does
    // not give changes up.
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
    // The messages below name this path, which may differ from the path save() writes to.
    const QString path = StatementStore::sourcePath(favDatPath(), favDatFallbackPath());
    const StatementStore::ReadResult read = StatementStore::readFile(path);
    // Only the parsed statements become rows. The hidden lines and the whole read stay aside so
    // that a later save can put them back and merge against them.
    m_fav->addItems(read.parsed.statements);
    m_overflow = read.parsed.overflow;
    m_read = StatementStore::allLines(read.parsed);

    // The steps above run even after a failed read, so the window still opens with whatever the
    // read returned.
    if (read.status == StatementStore::ReadStatus::Failed)
        prompts().message(QStringLiteral("语句列表加载失败！"), Prompts::Critical);
    // Example: if the file holds 5 statements more than maxStatements, m_overflow holds those 5
    // and %3 reads 5.
    if (read.parsed.truncated)
        prompts().message(QStringLiteral("语句文件 %1 中的语句超过 %2 条，列表只显示前 %2 条；"
                                         "其余 %3 条不显示，关闭窗口时原样保留在文件末尾。")
                              .arg(shownPath(path), QString::number(StatementStore::maxStatements),
                                   QString::number(m_overflow.size())),
                          Prompts::Exclamation);
    if (read.parsed.decodeErrors)
        prompts().message(
            QStringLiteral("语句文件 %1 中有无法识别的字符，已显示为“\uFFFD”；关闭窗口时按显示的内容保存。")
                .arg(shownPath(path)),
            Prompts::Exclamation);
}

// Rows come first, then the overflow, so lines hidden at load end up at the end of the file, after
// any rows that were added.
QStringList StatementWindow::statements() const {
    QStringList statements;
    statements.reserve(m_fav->count() + m_overflow.size());
    for (int i = 0; i < m_fav->count(); ++i)
        statements.append(m_fav->item(i)->text());
    return statements + m_overflow;
}

// m_read is the baseline: saveMerged gets both it and the current statements, so other copies'
// changes to the file can be kept.
Status StatementWindow::trySave() {
    return StatementStore::saveMerged(favDatPath(), favDatFallbackPath(), m_read, statements());
}

bool StatementWindow::save() {
    // The message names favDatPath, even when load() read the fallback path.
    const QString path = favDatPath();
    const Status saved = trySave();
    if (saved.ok())
        return true;
    prompts().message(QStringLiteral("无法保存语句列表：写入文件 %1 失败（%2）。\n"
                                     "语句仍在窗口中，原文件未被改动；请排除问题后再关闭窗口。")
                          .arg(shownPath(path), saved.error()),
                      Prompts::Critical);
    // false makes closeEvent ignore the close, so the rows stay editable.
    return false;
}

void StatementWindow::closeWithoutSaving() {
    // The flag is set before close() so that closeEvent accepts without writing. It is never
    // reset; the window is deleted on close.
    m_skipSave = true;
    close();
}

void StatementWindow::closeEvent(QCloseEvent *event) {
    if (m_skipSave || save())
        event->accept();
    else
        event->ignore();
}

// The list allows a single selection, so at most one item is found. With none selected the result
// is an empty string, and insertSelected still emits it.
QString StatementWindow::selectedStatement() const {
    const QList<QListWidgetItem *> selected = m_fav->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void StatementWindow::insertSelected() {
    emit insertRequested(selectedStatement());
}

void StatementWindow::addStatement() {
    // Only rows count toward the limit, not m_overflow. At maxStatements rows a new statement is
    // refused.
    if (m_fav->count() >= StatementStore::maxStatements) {
        prompts().message(QStringLiteral("语句列表已满：最多只能保存 %1 条语句，请先删除不用的语句。")
                              .arg(StatementStore::maxStatements),
                          Prompts::Exclamation);
        return;
    }
    const QString statement = prompts().inputText(QStringLiteral("请输入语句："));
    if (statement.isEmpty()) {
        prompts().message(QStringLiteral("输入语句不得为空！"), Prompts::Critical);
        return;
    }
    // A line break would split the statement in two in fav.dat, which has one statement per line.
    if (statement.contains(QLatin1Char('\r')) || statement.contains(QLatin1Char('\n'))) {
        prompts().message(QStringLiteral("语句中不能有换行：每条语句只能是一行文字，请重新输入。"), Prompts::Critical);
        return;
    }
    m_fav->addItem(statement);
    emit listChanged();
}

void StatementWindow::removeStatement() {
    const QList<QListWidgetItem *> selected = m_fav->selectedItems();
    if (selected.isEmpty())
        return;
    // takeItem removes the row and hands the item back, so deleting it here frees it.
    delete m_fav->takeItem(m_fav->row(selected.first()));
    emit listChanged();
    // No row is selected afterwards, so a second 删除 removes nothing.
    m_fav->clearSelection();
    m_fav->setCurrentItem(nullptr);
}

void StatementWindow::showHelp() {
    const QStringList pieces = {QStringLiteral("帮助："), QStringLiteral("--双击语句名称以使用语句！"),
                                QStringLiteral("--点击[新建]以添加语句！"), QStringLiteral("--点击[删除]以删除语句！")};
    // The help lines are joined with '\r' only.
    prompts().message(pieces.join(QLatin1Char('\r')), Prompts::Information);
}
