#include "checkproblem.h"

#include <algorithm>

namespace CheckProblems {

std::pair<qsizetype, qsizetype> removedBy(const QList<CheckProblem> &rows, const PageEdit &edit) {
    auto before = [](const CheckProblem &p, int offset) { return p.offset < offset; };
    const auto first = std::lower_bound(rows.cbegin(), rows.cend(), edit.offset, before);
    const auto last = std::lower_bound(first, rows.cend(), edit.offset + edit.removed, before);
    return {first - rows.cbegin(), last - rows.cbegin()};
}

qsizetype apply(QList<CheckProblem> &rows, const PageEdit &edit) {
    const auto [first, last] = removedBy(rows, edit);
    rows.remove(first, last - first);
    const int delta = edit.inserted - edit.removed;
    // The line where the removed text ended is, after the edit, the line where the new text ends:
    // rows on it after the edit get their columns from the new line start; later lines only move.
    const int oldEndLine = edit.endLine - edit.linesAdded;
    for (qsizetype i = first; i < rows.size(); ++i) {
        CheckProblem &p = rows[i];
        p.offset += delta;
        if (p.line == oldEndLine)
            p.column = p.offset - edit.endLineStart + 1;
        p.line += edit.linesAdded;
    }
    return first;
}

QList<CheckProblem> merged(const QList<CheckProblem> &a, const QList<CheckProblem> &b) {
    QList<CheckProblem> all;
    all.reserve(a.size() + b.size());
    std::merge(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(all),
               [](const CheckProblem &x, const CheckProblem &y) { return x.offset < y.offset; });
    return all;
}

} // namespace CheckProblems
