#pragma once

#include "base/check/lookalike.h"
#include "gui/document/pagedocument.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

// Keeps the look-alike marks of the editor current while the user types: a short while after
// a change or a scroll it looks again at the visible lines only, so that the cost of a keystroke
// does not grow with the page. Hovering a mark shows what is wrong in a tooltip.
class LookAlikeMarker : public QObject {
    Q_OBJECT
public:
    explicit LookAlikeMarker(PageDocument *document);

    static constexpr int indicator = int(PageDocument::Mark::LookAlike);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // Marks the visible lines now instead of after the pause.
    void refreshNow();
    // The tooltip for the character at an offset (empty when no mark is there).
    QString toolTipAt(int offset) const;

    // The look-alikes in [from, to), with offsets of the whole text; only what the colouring has
    // already reached is looked at, and `styledEnd` says how far that was.
    static QList<LookAlike> scan(const PageDocument *document, int from, int to, int *styledEnd = nullptr);

private:
    void schedule();
    void showToolTip(int offset, const QPoint &at);

    QPointer<PageDocument> m_document;
    bool m_enabled = true;
    QTimer m_timer;
};
