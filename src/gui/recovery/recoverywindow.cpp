/*
 * Builds the window that lists recovered journals and always works on its top row. The tree rows
 * and m_damaged grow together in addEntry and shrink together from the front in removeCurrent.
 * After every such change offerFirst redraws three things: the bold first row, the "item 1 of N"
 * line and the restore button. The two buttons only emit restoreRequested or discardRequested;
 * whoever listens decides what happens to the entry and then calls removeCurrent.
 */
#include "recoverywindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Index of 时间 among the four header labels set in the constructor.
constexpr int timeColumn = 2;
}

RecoveryWindow::RecoveryWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FrmRecover"));
    setWindowTitle(QStringLiteral("恢复未保存的工作"));
    setWindowIcon(QApplication::windowIcon());
    // Closing deletes the window, so anything keeping a pointer to it must expect it to vanish.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *intro = new QLabel(QStringLiteral("程序上次没有正常结束。下列工作尚未保存，请逐项选择恢复或丢弃："), this);
    intro->setObjectName(QStringLiteral("lblIntro"));
    intro->setWordWrap(true);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("recoverList"));
    m_list->setHeaderLabels(
        {QStringLiteral("工程"), QStringLiteral("文件"), QStringLiteral("时间"), QStringLiteral("第一行")});
    m_list->setRootIsDecorated(false);
    // Nothing can be selected: the entry acted on is always row 0, which offerFirst marks in bold
    // instead.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->header()->setStretchLastSection(true);
    // A date and time cut short ("2026/12/13 …") says nothing: that column is as wide as its text.
    m_list->header()->setSectionResizeMode(timeColumn, QHeaderView::ResizeToContents);

    m_current = new QLabel(this);
    m_current->setObjectName(QStringLiteral("lblCurrent"));
    m_current->setWordWrap(true);

    auto *restore = new QPushButton(QStringLiteral("恢复"), this);
    restore->setObjectName(QStringLiteral("btnRestore"));
    m_restore = restore;
    auto *discard = new QPushButton(QStringLiteral("丢弃"), this);
    discard->setObjectName(QStringLiteral("btnDiscard"));
    connect(restore, &QPushButton::clicked, this, &RecoveryWindow::restoreRequested);
    connect(discard, &QPushButton::clicked, this, &RecoveryWindow::discardRequested);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(restore);
    buttons->addWidget(discard);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_list);
    layout->addWidget(m_current);
    layout->addLayout(buttons);
    resize(640, 320);

    // Esc only closes the window; it sends neither signal, so the remaining rows are neither
    // restored nor discarded.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

void RecoveryWindow::addEntry(const Entry &entry) {
    new QTreeWidgetItem(m_list, {entry.title, entry.path, entry.time, entry.firstLine});
    // Kept parallel to the rows: entry i belongs to row i, which is why both are removed from the
    // front together.
    m_damaged.append(entry.damaged);
    offerFirst();
}

int RecoveryWindow::count() const {
    return m_list->topLevelItemCount();
}

void RecoveryWindow::removeCurrent() {
    // Row 0 is always the entry being offered; takeTopLevelItem hands it over, so it is deleted
    // here.
    delete m_list->takeTopLevelItem(0);
    if (!m_damaged.isEmpty())
        m_damaged.removeFirst();
    // Closing with no rows left also deletes the window, because of WA_DeleteOnClose.
    if (count() == 0) {
        close();
        return;
    }
    offerFirst();
}

void RecoveryWindow::offerFirst() {
    QTreeWidgetItem *first = m_list->topLevelItem(0);
    if (!first)
        return;
    // Every row is visited, not just the new first one, so the row that was first before a removal
    // loses its bold.
    for (int i = 0; i < count(); ++i) {
        QFont font = m_list->topLevelItem(i)->font(0);
        font.setBold(i == 0);
        for (int column = 0; column < m_list->columnCount(); ++column)
            m_list->topLevelItem(i)->setFont(column, font);
    }
    // A project never saved has no file to name.
    const QString what =
        first->text(1).isEmpty() ? first->text(0) : QStringLiteral("%1（%2）").arg(first->text(0), first->text(1));
    // With three rows and a first row titled 新工程 with no file, this reads "第 1 项，共 3 项：新工程"; with
    // a file, the file follows in full-width parentheses.
    m_current->setText(QStringLiteral("第 1 项，共 %1 项：%2").arg(count()).arg(what));
    // A damaged journal has nothing to restore; it can only be discarded.
    m_restore->setEnabled(!m_damaged.value(0));
}
