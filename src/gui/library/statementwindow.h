#pragma once

#include "base/app/result.h"

#include <QStringList>
#include <QWidget>

class QListWidget;
class StatementLibrary;

// The statement window (我的语句): a view on the statement library, shown as the list `fav`.
// The library is read from fav.dat when the window is loaded and written back whenever the
// window closes.
class StatementWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatementWindow(QWidget *parent = nullptr);

    // The Load step: fills the library from fav.dat, telling the user when that went wrong.
    void load();
    // Writes the library to fav.dat, keeping what other copies saved there since it was read;
    // false when that failed (the user has been told).
    bool save();
    // The same without telling the user.
    Status trySave();
    // Closes the window without writing the list (the user chose to give the changes up).
    void closeWithoutSaving();

    StatementLibrary *library() const { return m_library; }
    // Every statement of the library (the rows, then the lines beyond the row limit), and every
    // line of the file as it was read.
    QStringList statements() const;
    const QStringList &readLines() const;

    QListWidget *list() const { return m_list; }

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
    void showRows();
    QString selectedStatement() const;

    StatementLibrary *m_library;
    QListWidget *m_list = nullptr;
    bool m_skipSave = false;
};
