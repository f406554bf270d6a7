#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

// One row of the check window: a look-alike character or a structure warning.
struct CheckProblem {
    int line = 0;   // 1-based
    int column = 0; // 1-based, UTF-16 units
    int offset = 0; // UTF-16 offset in the page
    QString kind;
    QString text; // what is wrong, with the text around it
    bool fixable = false;
};

// 检查网页: the problems of the whole page, one per row. It only shows them; what a
// double-click or a fix button does is up to its owner.
class FrmCheck : public QWidget {
    Q_OBJECT
public:
    FrmCheck();

    void setProblems(const QList<CheckProblem> &problems);
    const QList<CheckProblem> &problems() const { return m_problems; }
    // Indexes into problems() of the selected rows.
    QList<int> selectedRows() const;
    void setStatus(const QString &text);
    QString status() const;

signals:
    void rowActivated(int index);
    void fixSelectedClicked();
    void fixAllClicked();

private:
    void updateButtons();

    QList<CheckProblem> m_problems;
    QTreeWidget *m_list = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_fixSelected = nullptr;
    QPushButton *m_fixAll = nullptr;
};
