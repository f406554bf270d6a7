#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

// The window that offers recovered work after a crash (恢复未保存的工作): one row per journal,
// offered one after another from the top. The controller decides what each button does. Esc
// closes it; what is left is offered again at the next start.
class RecoveryWindow : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString title;        // project title, or "新工程"
        QString path;         // the page file, or the statement file
        QString time;         // when it was journaled
        QString firstLine;    // the first line of the text, or why a damaged journal cannot be read
        bool damaged = false; // can only be discarded
    };
    explicit RecoveryWindow(QWidget *parent = nullptr);

    void addEntry(const Entry &entry);
    // Takes the entry being offered off the list; the window closes when none is left.
    void removeCurrent();
    int count() const;
    QTreeWidget *list() const { return m_list; }

signals:
    // 恢复 or 丢弃 for the entry being offered (always the first row).
    void restoreRequested();
    void discardRequested();

private:
    void offerFirst();

    QTreeWidget *m_list;
    QLabel *m_current;
    QPushButton *m_restore;
    QList<bool> m_damaged; // per row
};
