#pragma once

#include "base/typing/editorsettings.h"
#include "base/typing/linecomments.h"

#include <QMouseEvent>
#include <Qsci/qsciscintilla.h>

class PageStyler;
class TypingAids;

// The page's source editor (codebox). Its text API counts in the units of the text it returns
// (UTF-16 code units of a QString) and keeps every line break (CR, CR LF, LF) as it is.
// Besides the typing aids it folds elements, comments and script and style blocks, takes several
// carets (Ctrl+click, Alt+drag for a rectangle, Ctrl+D for the next occurrence of the selection)
// and keeps the indentation on Enter; each as the editor settings say.
class CodeEditor : public QsciScintilla {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget *parent = nullptr);

    // Unlike text() and setText(), these keep zero bytes and everything after them.
    QString wholeText() const;
    // The page as the editor holds it (UTF-8), copied: quicker than wholeText() in a big page,
    // and readable in another thread.
    QByteArray wholeBytes() const;
    void setWholeText(const QString &text);

    // Offset of the selection's start (the caret when nothing is selected).
    int caretOffset() const;
    int selectionLength() const;
    // Selects `length` units from `offset`; the caret ends at the selection's end.
    void selectRange(int offset, int length);
    // Replaces the selection, or inserts at the caret when nothing is selected.
    void replaceSelection(const QString &text);
    // Puts a text right after the selection (or at the caret); the selection itself stays.
    void insertAfterSelection(const QString &text);

    // Loading a large text in pieces, without holding it whole in memory: beginLoad() empties
    // the editor, appendLoaded() adds a piece, endLoad() makes the result the unmodified,
    // un-undoable start of editing with the caret at the top.
    void beginLoad();
    void appendLoaded(QStringView piece);
    // Makes room for a text of about this many UTF-8 bytes, so that a large load does not
    // copy the text over and over as it grows.
    void reserve(qint64 utf8Bytes);
    void endLoad();

    // The whole page has been coloured by the background styling.
    bool isColoured() const;
    // Styles before this position are current; the page is coloured in the background, and only
    // by it, so nothing else may ask the lexer to colour.
    long colouredEnd() const;

    // Takes on the user's editor settings (tab width, indentation, font size and which helps
    // while typing are on), at once. The stored settings are taken on when the editor is made.
    void applySettings(const EditorSettings &settings);
    const EditorSettings &settings() const { return m_settings; }
    // 全部折叠 / 全部展开: every fold point of the page collapsed or expanded.
    void foldEverything(bool collapse);
    // Comments out the selected lines (or the caret's), or takes their comment off, in the
    // language at the caret: markup, style sheet or script.
    void toggleComment();

    long positionOfOffset(int offset) const;
    int offsetOfPosition(long position) const;

signals:
    // The right mouse button went down at the given global position.
    void rightButtonPressed(const QPoint &globalPos);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    PageStyler *m_styler;
    TypingAids *m_aids;
    EditorSettings m_settings;
    int m_foldMarginWidth = 0;
    bool m_addingCaret = false; // a Ctrl+click is under way

    QString textRange(long start, long end) const;
    long positionAt(const QPoint &point) const;
    static QMouseEvent withRectangleModifier(const QMouseEvent *event);
    // The language at a position, for its comments; colours up to there first.
    CommentLanguage languageAt(long position);
    // Ctrl+D: the next occurrence of the main selection selected too (the word at the caret
    // first, when nothing is selected).
    void addNextOccurrence();
    // After Enter: each new line indented as the line it was broken from says.
    void indentNewLines();
    // 全部折叠: every fold point closed, nested ones too, so that opening one shows its
    // children closed.
    void collapseEverything();

    void replaceRange(long start, long end, const QString &text);
    void keepLineIndex(long position, int type, const char *text, long length);

    static constexpr int lineIndexKinds = SC_LINECHARACTERINDEX_UTF16 | SC_LINECHARACTERINDEX_UTF32;
};
