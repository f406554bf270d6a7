#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Commenting lines out and back in, in the three languages of a page. Works on the text of whole
// lines (line breaks of any kind inside) and answers with the edits to make, so that the editor
// changes only what the comment marks touch.

enum class CommentLanguage {
    Markup, // <!-- -->
    Style,  // /* */
    Script, // //
};

// Replace `length` units at `start` with `text`.
struct TextEdit {
    qsizetype start = 0;
    qsizetype length = 0;
    QString text;

    bool operator==(const TextEdit &other) const {
        return start == other.start && length == other.length && text == other.text;
    }
};

// The edits, in ascending order and not overlapping, that comment out `lines` or take their
// comment off: markup and style sheets wrap the lines in one block comment (taken off when the
// lines already are one), scripts mark each line (taken off when every non-blank line is marked).
QList<TextEdit> toggleLineComments(QStringView lines, CommentLanguage language);

// Where an offset in the text ends up after the edits.
qsizetype offsetAfterEdits(qsizetype offset, const QList<TextEdit> &edits);
