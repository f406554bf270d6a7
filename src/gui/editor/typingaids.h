#pragma once

#include "base/typing/editorsettings.h"

#include <QObject>
#include <QString>

class QsciScintilla;

// Help while typing in the page editor: a list of element, attribute and value names where one
// fits (chosen with Enter, Tab or a double click), the end tag after the '>' of a start tag, and
// the name of the innermost open element after "</". Each is on unless switched off in the
// editor settings. Nothing happens while an input method composes text: its keys stay its own,
// nor with several carets, where a name or tag fitting one of them would not fit the others.
class TypingAids : public QObject {
    Q_OBJECT
public:
    explicit TypingAids(QsciScintilla *editor);

    // Which helps are on; takes effect from the next key.
    void setSettings(const EditorSettings &settings);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The text around the caret, as far as completion and closing tags look, and the caret in it.
    struct Window {
        QString text;
        qsizetype caret = 0;
        long startPosition = 0; // editor position of text[0]
    };
    // `before` and `after` characters around the caret.
    Window windowAtCaret(long before, long after) const;
    // Whether the key just typed is in text, outside any tag, by a short look back.
    bool typedInText() const;
    // Whether the '>' just typed may end a start tag, by a short look back.
    bool mayEndStartTag() const;
    // The byte this far before the caret ('\0' before the page's start).
    char charBeforeCaret(long distance) const;
    QString textBetween(long start, long end) const;
    void charAdded(int character);
    void showCompletion();
    void completionChosen(int id, const QString &item);
    void insertAtCaret(const QString &text, bool caretAfter);

    QsciScintilla *m_editor;
    bool m_composing = false;
    bool m_completion = true;
    bool m_closeTags = true;
};
