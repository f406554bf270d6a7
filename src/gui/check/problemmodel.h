#pragma once

#include "base/check/checkproblem.h"

#include <QAbstractTableModel>

// The rows of the check window for a view that asks only for the rows it shows, so that a
// page with hundreds of thousands of problems lists as fast as one with ten.
class ProblemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum Column { LineColumn, ColumnColumn, KindColumn, TextColumn, ColumnCount };

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QList<CheckProblem> &problems() const { return m_rows; }
    bool anyFixable() const { return m_fixable > 0; }
    // Takes the new rows; the rows they share at the start and at the end with those shown stay
    // (and with them the selection and the place in the list), only the part between changes.
    void setProblems(const QList<CheckProblem> &rows);
    // Follows an edit of the page: drops the rows whose place it removed, moves the later ones.
    void applyEdit(const PageEdit &edit);

private:
    QList<CheckProblem> m_rows;
    qsizetype m_fixable = 0;
};
