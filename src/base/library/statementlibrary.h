#pragma once

#include "base/app/result.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The statement library (我的语句) while it is open: the statements of its file (fav.dat) as a
// list that the user adds to and takes from, saved back without losing what other copies of
// the program saved there meanwhile. A window shows it; the journal follows changed().
//
// A file longer than the list can hold keeps its extra lines: they are not rows, but they are
// part of statements() and are written back after the rows.
class StatementLibrary : public QObject {
    Q_OBJECT
public:
    // What load() found, for the user to be told.
    struct Loaded {
        QString path;              // the file read: the library's file, or the fallback while it does not exist
        bool readFailed = false;   // the file is there but could not be read to its end; the rows read before count
        int hidden = 0;            // lines beyond the row limit: kept, but not rows
        bool decodeErrors = false; // some bytes were not valid text and read as U+FFFD
    };

    // path: the library's file; fallbackPath (may be empty): where it is read from while path does
    // not exist yet.
    StatementLibrary(const QString &path, const QString &fallbackPath, QObject *parent = nullptr);

    // Reads the file; the rows and the lines as read start from it. A missing file is an empty library.
    Loaded load();

    const QString &path() const { return m_path; }
    // The statements shown as rows, at most rowLimit.
    const QStringList &rows() const { return m_rows; }
    // Every statement: the rows, then the lines beyond the row limit.
    QStringList statements() const;
    // Every line of the file as read: what this library changed is measured against it.
    const QStringList &readLines() const { return m_read; }

    static int rowLimit();
    // Fails (TooLarge, with the words for the user) when the rows are at the limit.
    Status canAdd() const;
    // Appends a statement as the last row. Fails (the words for the user) when the rows are at
    // the limit (TooLarge), or for an empty statement or one with a line break (Invalid): the
    // file holds one statement per line.
    Status add(const QString &statement);
    // Takes the row away; nothing for a row that is not there.
    void remove(int row);

    // Writes statements() to the file, keeping what other copies saved there since it was read:
    // their additions stay and what they removed stays removed, while this library's own
    // additions and removals are applied on top. Afterwards the library holds what was written.
    Status save();
    // Writes statements() to another file as they stand, replacing it.
    Status saveAs(const QString &path) const;

signals:
    // A statement was appended as the last row.
    void added(const QString &statement);
    // The row was taken away.
    void removed(int row);
    // The rows were replaced as a whole (load, or a save that took in other copies' changes).
    void reset();
    // A statement was added or removed: the list differs from the file.
    void changed();

private:
    void adopt(QStringList rows, QStringList hidden, QStringList read);

    QString m_path;
    QString m_fallbackPath;
    QStringList m_rows;
    QStringList m_hidden; // lines of the file beyond the row limit
    QStringList m_read;
};
