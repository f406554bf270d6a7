#pragma once

#include "base/app/result.h"
#include "gui/typing/abbreviationexpander.h"

#include <QList>
#include <QObject>
#include <QString>

class PageDocument;
struct PageEdit;

// Abbreviations in the page editor: expands the abbreviation before the caret (展开缩写, or Tab
// at its end when no list is open), indented like its line and as one undo step, then lets Tab
// walk through the places to fill in. The places are marked, and follow the edits; Esc, moving
// out of them or an edit elsewhere ends the walk.
class AbbreviationSession : public QObject {
    Q_OBJECT
public:
    // A child of the document.
    explicit AbbreviationSession(PageDocument *document);

    // Off: neither the command nor Tab expands.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // One level of indentation in what is inserted.
    void setIndentUnit(const QString &unit) { m_indentUnit = unit; }

    // Expands the abbreviation before the caret; nothing changes when it fails.
    Status expandAtCaret();
    // Where the abbreviation ending at `caret` of `line` starts: back to white space or to the
    // '>' that ends a tag, but never inside braces, brackets, parentheses or quotes. Equal to
    // `caret` when there is none.
    static qsizetype abbreviationStart(QStringView line, qsizetype caret);
    // Whether Tab should expand this text rather than indent: it looks like an abbreviation
    // (an element name, or any of emmet's operators), not like a plain word of text.
    static bool looksLikeAbbreviation(QStringView abbreviation);
    // Whether a place after `before` is in the page's markup: not inside a tag, a comment, a
    // script or a style sheet.
    static bool isInMarkup(QStringView before);

    // The places of the last expansion still to visit, in UTF-16 offsets (empty when none).
    struct Field {
        int from = 0;
        int to = 0;
    };
    const QList<Field> &fields() const { return m_fields; }
    int currentField() const { return m_current; }
    bool isActive() const { return !m_fields.isEmpty(); }
    // Ends the walk through the places.
    void finish();

    // The expander, started on first use.
    AbbreviationExpander &expander() { return m_expander; }

    // The editor's indicator that marks the places.
    static constexpr int fieldIndicator = 20;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The abbreviation before the caret, and where it starts, when the caret has no selection.
    bool abbreviationAtCaret(QString *abbreviation, int *start, QString *lineIndent) const;
    Status expandRange(int start, const QString &abbreviation, const QString &lineIndent);
    bool tabPressed(bool backwards);
    void moveToField(int index);
    void followEdit(const PageEdit &edit);
    void caretMoved();
    void markFields();
    QString lineBreak() const;

    PageDocument *m_document;
    AbbreviationExpander m_expander;
    QString m_indentUnit = QStringLiteral("\t");
    bool m_enabled = true;
    QList<Field> m_fields;
    int m_current = -1;
    bool m_moving = false; // the caret is being put into a place by us
};
