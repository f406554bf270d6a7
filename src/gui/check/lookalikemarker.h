#pragma once

#include "base/check/lookalike.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class CodeEditor;

// Keeps the look-alike marks of the editor current while the user types: a short while after
// a change or a scroll it looks again at the visible lines only, so that the cost of a keystroke
// does not grow with the page. Hovering a mark shows what is wrong in a tooltip.
class LookAlikeMarker : public QObject {
    Q_OBJECT
public:
    explicit LookAlikeMarker(CodeEditor *editor);

    static constexpr int indicator = 10;

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // Marks the visible lines now instead of after the pause.
    void refreshNow();
    // The tooltip for a byte position of the editor (empty when no mark is there).
    QString toolTipAt(long position) const;

    // The look-alikes between two byte positions, with UTF-16 offsets of the whole text;
    // only what the lexer has already styled is looked at, and `styledEnd` says how far that was.
    static QList<LookAlike> scan(CodeEditor *editor, long start, long end, long *styledEnd = nullptr);

private:
    void schedule();
    void showToolTip(int position, int x, int y);

    QPointer<CodeEditor> m_editor;
    bool m_enabled = true;
    QTimer m_timer;
};
