/*
 * Shows the check's problems in a four-column tree list (line, column, kind and text) with a
 * status line, fix buttons and a close button, and passes a double-click or a button press to its
 * owner through signals. setProblems() keeps its own copy of the rows and builds one item per
 * problem, so a row's position in the list is its index into problems(). The fix buttons are set
 * again from that copy on every change of selection.
 */
#include "frmcheck.h"

#include "gui/app/twips.h"
#include "gui/dialogs/appicon.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

FrmCheck::FrmCheck() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("FrmCheck"));
    // Closing, by the 关闭 button or Esc, deletes the window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("检查网页"));
    setWindowIcon(appIcon());
    addAction(QString(), QKeySequence(Qt::Key_Escape), this, &QWidget::close); // Esc closes, as 关闭 does
    setFont(uiFont(9));
    resize(640, 360);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstProblems"));
    m_list->setHeaderLabels(
        {QStringLiteral("行"), QStringLiteral("列"), QStringLiteral("种类"), QStringLiteral("说明")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true); // many rows on a large page
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->header()->setStretchLastSection(true);
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { emit rowActivated(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &FrmCheck::updateButtons);

    m_fixSelected = new QPushButton(QStringLiteral("修复选中"), this);
    m_fixSelected->setObjectName(QStringLiteral("btnFixSelected"));
    m_fixAll = new QPushButton(QStringLiteral("全部修复"), this);
    m_fixAll->setObjectName(QStringLiteral("btnFixAll"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(m_fixSelected, &QPushButton::clicked, this, &FrmCheck::fixSelectedClicked);
    connect(m_fixAll, &QPushButton::clicked, this, &FrmCheck::fixAllClicked);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_fixSelected);
    buttons->addWidget(m_fixAll);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    updateButtons();
}

void FrmCheck::setProblems(const QList<CheckProblem> &problems) {
    // This copy is what problems() and updateButtons() read; the tree items hold only the text
    // shown.
    m_problems = problems;
    m_list->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(problems.size());
    for (const CheckProblem &p : problems) {
        auto *item =
            new QTreeWidgetItem(QStringList{QString::number(p.line), QString::number(p.column), p.kind, p.text});
        if (!p.fixable)
            item->setForeground(2, QColor(0xb0, 0x60, 0x00)); // a warning, not something to fix here
        items.append(item);
    }
    // All items go into the list in one call, after the old ones were cleared.
    m_list->addTopLevelItems(items);
    updateButtons();
}

QList<int> FrmCheck::selectedRows() const {
    QList<int> rows;
    for (QTreeWidgetItem *item : m_list->selectedItems())
        rows.append(m_list->indexOfTopLevelItem(item));
    // selectedItems() need not be in row order, so the indexes are sorted: selecting row 9 and
    // then row 4 gives 4, 9.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FrmCheck::setStatus(const QString &text) {
    m_status->setText(text);
}

QString FrmCheck::status() const {
    return m_status->text();
}

void FrmCheck::updateButtons() {
    // Every row is walked on each selection change, so the cost grows with the number of problems,
    // not with the size of the selection.
    bool anyFixable = false;
    for (const CheckProblem &p : m_problems)
        anyFixable = anyFixable || p.fixable;
    bool selectedFixable = false;
    for (int row : selectedRows())
        selectedFixable = selectedFixable || m_problems.value(row).fixable;
    m_fixAll->setEnabled(anyFixable);
    m_fixSelected->setEnabled(selectedFixable);
}
