#pragma once

#include "base/app/result.h"

#include <QStringList>
#include <QWidget>

class QListWidget;

// The statement window (我的语句): the list `fav` is the library while the window is open.
// It is filled from fav.dat when loaded and written back to it whenever it closes.
class StatementWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatementWindow(QWidget *parent = nullptr);

    // The Load step: fills the list from fav.dat, telling the user when that went wrong.
    void load();
    // Writes the list to fav.dat, keeping what other copies saved there since it was read; false
    // when that failed (the user has been told).
    bool save();
    // The same without telling the user.
    Status trySave();
    // Closes the window without writing the list (the user chose to give the changes up).
    void closeWithoutSaving();

    // Every statement of the window (the rows, then the lines beyond the row limit), and every
    // line of the file as the window read it.
    QStringList statements() const;
    const QStringList &readLines() const { return m_read; }

    QListWidget *list() const { return m_fav; }

signals:
    // A statement was double-clicked: it goes into the page after the editor's selection.
    void insertRequested(const QString &statement);
    // A statement was added or removed.
    void listChanged();

protected:
    // Every way of closing writes the list; a failed write keeps the window open.
    void closeEvent(QCloseEvent *event) override;

private:
    void insertSelected();
    void addStatement();
    void removeStatement();
    void showHelp();
    QString selectedStatement() const;

    QListWidget *m_fav = nullptr;
    // Lines of a file longer than the list can hold: not shown, written back after the rows.
    QStringList m_overflow;
    // Every line of the file as this window read it: what the window changed is measured
    // against it, so that what other copies saved meanwhile is kept.
    QStringList m_read;
    bool m_skipSave = false;
};
