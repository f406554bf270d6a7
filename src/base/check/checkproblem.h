#pragma once

#include <QList>
#include <QString>

// One row of the page check: a look-alike character or a structure warning.
struct CheckProblem {
    int line = 0;   // 1-based
    int column = 0; // 1-based, UTF-16 units
    int offset = 0; // UTF-16 offset in the page
    QString kind;
    QString text; // what is wrong, with the text around it
    bool fixable = false;
    QChar character; // the look-alike itself, for a fixable row

    friend bool operator==(const CheckProblem &a, const CheckProblem &b) {
        return a.offset == b.offset && a.line == b.line && a.column == b.column && a.fixable == b.fixable &&
               a.character == b.character && a.kind == b.kind && a.text == b.text;
    }
    friend bool operator!=(const CheckProblem &a, const CheckProblem &b) { return !(a == b); }
};

// A change of the page, in the units of the rows: `removed` units at `offset` gave way to
// `inserted` ones, and the page has `linesAdded` more lines (fewer when negative). The line
// where the new text ends, and the offset where that line starts, are those of the page after
// the change.
struct PageEdit {
    int offset = 0;
    int removed = 0;
    int inserted = 0;
    int linesAdded = 0;
    int endLine = 1;      // 1-based
    int endLineStart = 0; // UTF-16 offset
};

namespace CheckProblems {

// The rows (in order of offset) whose place the edit removed: [first, last).
std::pair<qsizetype, qsizetype> removedBy(const QList<CheckProblem> &rows, const PageEdit &edit);

// Drops the rows whose place the edit removed and moves those after it along, so that what is
// listed of the unchanged text still points at its place. Rows before the edit stay as they are.
// Returns the index of the first row that moved.
qsizetype apply(QList<CheckProblem> &rows, const PageEdit &edit);

// Both lists in order of offset, as one list in order of offset (at one offset, the rows of `a` first).
QList<CheckProblem> merged(const QList<CheckProblem> &a, const QList<CheckProblem> &b);

} // namespace CheckProblems
