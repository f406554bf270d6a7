/*
 * Shows the check's problems in a table over a ProblemModel, with a status line and three buttons,
 * and leaves every action to its owner through the rowActivated, fixSelectedClicked and
 * fixAllClicked signals. The owner hands in rows with setProblems() and moves them along each page
 * edit with applyEdit(); both go to the model, which holds the only copy of the rows. The fix
 * buttons are set again on every selection change and on each reset, removal or insertion of model
 * rows, so they keep up with edits that drop rows.
 */
#include "checkwindow.h"

#include "gui/check/problemmodel.h"
#include "gui/common/twips.h"
#include "gui/dialogs/appicon.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

CheckWindow::CheckWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("FrmCheck"));
    // Closing, by the 关闭 button or Esc, deletes the window, so any pointer kept to it must be a
    // guarded one such as a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("检查网页"));
    setWindowIcon(appIcon());
    addAction(QString(), QKeySequence(Qt::Key_Escape), this, &QWidget::close); // Esc closes, as 关闭 does
    setFont(uiFont(9));
    resize(640, 360);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_model = new ProblemModel(this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("lstProblems"));
    m_list->setModel(m_model);
    // A large page has hundreds of thousands of rows: the table lays out and paints only the
    // rows on screen, and finds the place of any range of rows from its fixed row height, so
    // that moving the rows after an edit costs no more than the rows shown.
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is one line of text plus 4 pixels, and the Fixed mode above holds every row to that
    // height.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The emitted number is the model row, which is also the index into problems().
    connect(m_list, &QTableView::activated, this, [this](const QModelIndex &index) { emit rowActivated(index.row()); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CheckWindow::updateButtons);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CheckWindow::updateButtons);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CheckWindow::updateButtons);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CheckWindow::updateButtons);

    m_fixSelected = new QPushButton(QStringLiteral("修复选中"), this);
    m_fixSelected->setObjectName(QStringLiteral("btnFixSelected"));
    m_fixAll = new QPushButton(QStringLiteral("全部修复"), this);
    m_fixAll->setObjectName(QStringLiteral("btnFixAll"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(m_fixSelected, &QPushButton::clicked, this, &CheckWindow::fixSelectedClicked);
    connect(m_fixAll, &QPushButton::clicked, this, &CheckWindow::fixAllClicked);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_fixSelected);
    buttons->addWidget(m_fixAll);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    // Sets the buttons from the model as it stands before any problems are handed in.
    updateButtons();
}

void CheckWindow::setProblems(const QList<CheckProblem> &problems) {
    m_model->setProblems(problems);
    // The buttons are set here as well, whether or not the model's setProblems() signals a reset.
    updateButtons();
}

void CheckWindow::applyEdit(const PageEdit &edit) {
    m_model->applyEdit(edit);
}

const QList<CheckProblem> &CheckWindow::problems() const {
    return m_model->problems();
}

QList<int> CheckWindow::selectedRows() const {
    QList<int> rows;
    for (const QItemSelectionRange &range : m_list->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    // Selection ranges may come in any order, so the rows are sorted and any repeats dropped:
    // ranges 5–7 and 2–3 give 2, 3, 5, 6, 7.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void CheckWindow::setStatus(const QString &text) {
    m_status->setText(text);
}

QString CheckWindow::status() const {
    return m_status->text();
}

void CheckWindow::updateButtons() {
    // Stops at the first fixable row, so that selecting costs little however many rows there are.
    bool selectedFixable = false;
    const QList<CheckProblem> &rows = m_model->problems();
    for (const QItemSelectionRange &range : m_list->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom() && row < rows.size() && !selectedFixable; ++row)
            selectedFixable = rows[row].fixable;
    // 全部修复 follows whether the model has any fixable row at all, whatever is selected.
    m_fixAll->setEnabled(m_model->anyFixable());
    m_fixSelected->setEnabled(selectedFixable);
}
