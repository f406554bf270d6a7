/*
 * A flat four-column table model over a list of CheckProblem rows, with a running count of the
 * fixable ones behind anyFixable(). setProblems() compares the new list with the shown one and
 * keeps the common start and end. It announces only the rows removed, inserted or changed in
 * between, so views keep their selection and scroll place. applyEdit() follows a page edit through
 * CheckProblems::removedBy and CheckProblems::apply, removing the rows the edit swallowed. It then
 * reports the later rows as changed in their line and column.
 */
#include "problemmodel.h"

#include <QColor>

namespace {

// Counts the rows with fixable set in the half-open range [from, to).
qsizetype countFixable(const QList<CheckProblem> &rows, qsizetype from, qsizetype to) {
    qsizetype n = 0;
    for (qsizetype i = from; i < to; ++i)
        n += rows[i].fixable ? 1 : 0;
    return n;
}

} // namespace

int ProblemModel::rowCount(const QModelIndex &parent) const {
    // The table is flat: only the invisible root has rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ProblemModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProblemModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CheckProblem &p = m_rows[index.row()];
    // The whole text doubles as the tooltip, so a description clipped by the column width can
    // still be read.
    if (role == Qt::ToolTipRole && index.column() == TextColumn)
        return p.text;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case LineColumn:
            return QString::number(p.line);
        case ColumnColumn:
            return QString::number(p.column);
        case KindColumn:
            return p.kind;
        case TextColumn:
            return p.text;
        default:
            return {};
        }
    }
    // Only the kind cell of a row that is not fixable gets a colour; every other cell keeps the
    // view's default.
    if (role == Qt::ForegroundRole && index.column() == KindColumn && !p.fixable)
        return QColor(0xb0, 0x60, 0x00); // a warning, not something to fix here
    return {};
}

QVariant ProblemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case LineColumn:
        return QStringLiteral("行");
    case ColumnColumn:
        return QStringLiteral("列");
    case KindColumn:
        return QStringLiteral("种类");
    case TextColumn:
        return QStringLiteral("说明");
    default:
        return {};
    }
}

void ProblemModel::setProblems(const QList<CheckProblem> &rows) {
    const qsizetype oldSize = m_rows.size(), newSize = rows.size();
    qsizetype prefix = 0;
    // Example: old [A,B,C,D] and new [A,X,D] give prefix 1, suffix 1, oldMiddle 2 and newMiddle 1.
    while (prefix < oldSize && prefix < newSize && m_rows[prefix] == rows[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The bounds stop the suffix from reusing rows already counted in the prefix: old [A,A] and
    // new [A] give prefix 1 and suffix 0.
    while (suffix < oldSize - prefix && suffix < newSize - prefix &&
           m_rows[oldSize - 1 - suffix] == rows[newSize - 1 - suffix])
        ++suffix;
    const qsizetype oldMiddle = oldSize - prefix - suffix, newMiddle = newSize - prefix - suffix;
    if (oldMiddle == 0 && newMiddle == 0)
        return;
    if (prefix == 0 && suffix == 0) {
        // Nothing in common: one reset costs less than removing and inserting.
        beginResetModel();
        m_rows = rows;
        m_fixable = countFixable(m_rows, 0, m_rows.size());
        endResetModel();
        return;
    }
    // The rows of the middle present in both lists are reported as changed; the surplus after them
    // is removed or inserted. In the example, row 2 is removed and row 1 is reported changed.
    const qsizetype changed = qMin(oldMiddle, newMiddle);
    if (oldMiddle > newMiddle) {
        beginRemoveRows({}, int(prefix + newMiddle), int(prefix + oldMiddle - 1));
        m_rows = rows;
        endRemoveRows();
    } else if (newMiddle > oldMiddle) {
        beginInsertRows({}, int(prefix + oldMiddle), int(prefix + newMiddle - 1));
        m_rows = rows;
        endInsertRows();
    } else {
        m_rows = rows;
    }
    // Recounted over the whole list, because the middle may have gained or lost fixable rows.
    m_fixable = countFixable(m_rows, 0, m_rows.size());
    if (changed > 0)
        emit dataChanged(index(int(prefix), 0), index(int(prefix + changed - 1), ColumnCount - 1));
}

void ProblemModel::applyEdit(const PageEdit &edit) {
    // The half-open range of rows whose place the edit removes; an empty range removes nothing.
    const auto [first, last] = CheckProblems::removedBy(m_rows, edit);
    if (last > first) {
        // Subtracted while those rows are still in the list, before apply() drops them.
        m_fixable -= countFixable(m_rows, first, last);
        beginRemoveRows({}, int(first), int(last - 1));
        CheckProblems::apply(m_rows, edit);
        endRemoveRows();
    } else {
        CheckProblems::apply(m_rows, edit);
    }
    // Rows from first on may have shifted, and only their line and column cells can differ, so
    // only those two columns are reported.
    if (first < m_rows.size())
        emit dataChanged(index(int(first), LineColumn), index(int(m_rows.size() - 1), ColumnColumn));
}
