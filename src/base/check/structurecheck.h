#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A structure problem of the page as HTML Tidy sees it.
struct StructureIssue {
    enum Kind { Unclosed, Mismatched, Stray, DuplicateId, RepeatedAttribute };
    Kind kind = Unclosed;
    int line = 0;   // 1-based, counting CR, CR LF and LF each as one line end
    int column = 0; // 1-based, in UTF-16 units
    int offset = 0; // UTF-16 offset of that place in the whole text
    QString message;

    // Chinese name of the kind, for example 未闭合的标签.
    QString kindName() const;
};

namespace StructureCheck {

// Unclosed and mismatched tags, duplicate id values and attributes written twice, in the
// order of the text; a message Tidy gives twice at one place is listed once. Everything else Tidy says (a missing
// doctype or title: the page is a fragment) is left out. Safe to run on any thread.
QList<StructureIssue> run(const QString &text);

// Tidy's own pass over the text with the same options, nothing kept: the floor of run().
// Returns how many messages Tidy gave.
qsizetype tidyAlone(const QString &text);

// Tidy counts columns in characters, with tabs going to the next multiple of `tabSize` plus
// one; this is the UTF-16 offset within `lineText` of Tidy's 1-based `column` (clamped to the line).
int offsetOfColumn(QStringView lineText, int column, int tabSize = 8);

} // namespace StructureCheck
