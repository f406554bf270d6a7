#include "lookalikemarker.h"

#include "gui/editor/codeeditor.h"

#include <QToolTip>

namespace {

// A page of one long line is looked at only this far (in bytes) from the start of the view.
constexpr long scanLimit = 1 << 20;

} // namespace

LookAlikeMarker::LookAlikeMarker(PageDocument *document) : QObject(document), m_document(document) {
    document->setHoverDelay(500);
    m_timer.setSingleShot(true);
    m_timer.setInterval(150);
    connect(&m_timer, &QTimer::timeout, this, &LookAlikeMarker::refreshNow);
    connect(document, &PageDocument::textChanged, this, &LookAlikeMarker::schedule);
    connect(document, &PageDocument::viewScrolled, this, &LookAlikeMarker::schedule);
    connect(document, &PageDocument::hoverStarted, this, &LookAlikeMarker::showToolTip);
    connect(document, &PageDocument::hoverEnded, this, [] { QToolTip::hideText(); });
    schedule();
}

void LookAlikeMarker::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) {
        m_timer.stop();
        if (m_document)
            m_document->clearMarks(PageDocument::Mark::LookAlike);
    } else {
        schedule();
    }
}

void LookAlikeMarker::schedule() {
    if (m_enabled)
        m_timer.start();
}

QList<LookAlike> LookAlikeMarker::scan(const PageDocument *document, int from, int to, int *styledEnd) {
    QByteArray styles;
    const QString text = document->styledText(from, to, &styles);
    if (styledEnd)
        *styledEnd = from + int(text.size());
    if (text.isEmpty())
        return {};
    return LookAlikes::find(text, reinterpret_cast<const unsigned char *>(styles.constData()), from);
}

void LookAlikeMarker::refreshNow() {
    m_timer.stop();
    PageDocument *d = m_document;
    if (!d || !m_enabled)
        return;
    const PageDocument::Span view = d->visibleSpan(1, scanLimit);
    // Only what the background colouring has reached is read (scan() stops there); a later
    // refresh picks up the rest.
    int styled = 0;
    const QList<LookAlike> found = scan(d, view.from, view.to, &styled);
    // Look again once the background colouring has reached the rest of the visible lines.
    if (styled < view.to)
        schedule();
    QList<PageDocument::Span> marks;
    marks.reserve(found.size());
    for (const LookAlike &m : found)
        marks.append({m.offset, m.offset + 1});
    d->setMarks(PageDocument::Mark::LookAlike, view, marks);
}

QString LookAlikeMarker::toolTipAt(int offset) const {
    if (!m_document || offset < 0)
        return QString();
    const PageDocument::Span mark = m_document->markAt(PageDocument::Mark::LookAlike, offset);
    if (!mark.isValid())
        return QString();
    const QString c = m_document->text(mark.from, mark.from + 1);
    return c.size() == 1 ? LookAlikes::explanation(c[0]) : QString();
}

void LookAlikeMarker::showToolTip(int offset, const QPoint &at) {
    const QString tip = toolTipAt(offset);
    if (!tip.isEmpty() && m_document) {
        QWidget *viewport = m_document->editor()->viewport();
        QToolTip::showText(viewport->mapToGlobal(at), tip, viewport);
    }
}
