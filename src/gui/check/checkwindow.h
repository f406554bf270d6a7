#pragma once

#include "base/check/checkproblem.h"

#include <QList>
#include <QWidget>

class ProblemModel;
class QLabel;
class QPushButton;
class QTableView;

// 检查网页: the problems of the whole page, one per row. It only shows them; what a
// double-click or a fix button does is up to its owner.
class CheckWindow : public QWidget {
    Q_OBJECT
public:
    CheckWindow();

    // The rows shown before that these share at the start and at the end stay as they were.
    void setProblems(const QList<CheckProblem> &problems);
    // Follows an edit of the page, so that the rows keep pointing at their places.
    void applyEdit(const PageEdit &edit);
    const QList<CheckProblem> &problems() const;
    // Indexes into problems() of the selected rows, in order.
    QList<int> selectedRows() const;
    void setStatus(const QString &text);
    QString status() const;

signals:
    void rowActivated(int index);
    void fixSelectedClicked();
    void fixAllClicked();

private:
    void updateButtons();

    ProblemModel *m_model = nullptr;
    QTableView *m_list = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_fixSelected = nullptr;
    QPushButton *m_fixAll = nullptr;
};
