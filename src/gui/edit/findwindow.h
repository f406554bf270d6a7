#pragma once

#include "base/edit/textsearch.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The find-and-replace window (FrmFind): the fields, the options and a status line. It only
// collects what the user wants and reports button clicks; FindController does the work.
class FindWindow : public QWidget {
    Q_OBJECT
public:
    FindWindow();

    SearchQuery query() const;
    QString replaceText() const;
    bool inSelection() const;
    bool wrapAround() const;
    void setQuery(const SearchQuery &query, bool inSelection, bool wrapAround);
    void setFindText(const QString &text);
    void setReplaceText(const QString &text);

    // The drop-down lists of earlier entries; the texts being edited stay.
    void setHistory(const QStringList &finds, const QStringList &replacements);
    void setStatus(const QString &text);
    QString status() const;

    // A long 全部替换: its progress (0-1000) with a 取消 button under the status line, and the
    // fields, options and buttons other than 关闭 out of use meanwhile.
    void showProgress(int permille, bool cancellable = true);
    void endProgress();

    // Puts the keyboard focus in the find field or in the replace field, text selected.
    void focusFind();
    void focusReplace();

signals:
    void findNextClicked();
    void findPreviousClicked();
    void replaceClicked();
    void replaceAllClicked();
    void countClicked();
    void cancelClicked();
    // The pattern or an option changed: earlier results no longer hold.
    void queryChanged();
    // 仅在选区中 was switched on.
    void inSelectionChecked();
    // The window is about to close: the last chance to read what it holds.
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPushButton *addButton(const QString &text, const char *name);

    QComboBox *m_find = nullptr;
    QComboBox *m_replace = nullptr;
    QCheckBox *m_case = nullptr;
    QCheckBox *m_word = nullptr;
    QCheckBox *m_regex = nullptr;
    QCheckBox *m_selection = nullptr;
    QCheckBox *m_wrap = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_buttons = nullptr;
    QWidget *m_progressRow = nullptr;
    QProgressBar *m_progress = nullptr;
};
