#include "tagmatcher.h"

#include "base/edit/tagpairs.h"
#include "gui/editor/codeeditor.h"

namespace {

// How far from the caret a partner tag is looked for, in UTF-16 units: enough for any
// hand-written page, and bounded on a page of many megabytes.
constexpr int reach = 64 * 1024;

} // namespace

TagMatcher::TagMatcher(PageDocument *document) : QObject(document), m_document(document) {
    document->editor()->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    connect(document, &PageDocument::caretUpdated, this, &TagMatcher::update);
}

void TagMatcher::update() {
    PageDocument *d = m_document;
    if (!d)
        return;
    d->clearMarks(PageDocument::Mark::TagPair);
    const int caret = d->caretOffset();
    const int start = qMax(0, caret - reach);
    // Only styles the background colouring has reached are read; it colours the rest soon.
    QByteArray styles;
    const QString text = d->styledText(start, caret + reach, &styles);
    if (start + text.size() <= caret && !d->isStyled())
        return;
    const TagPair pair = findTagPair(
        QStringView(text), caret - start,
        [&styles](qsizetype at) {
            const char style = styles.at(at);
            return style == 1 || style == 2; // a known or an unknown tag
        },
        reach);
    if (!pair.isValid())
        return;
    d->setMarks(PageDocument::Mark::TagPair, PageDocument::Span{start, start},
                {{int(start + pair.openStart), int(start + pair.openEnd)},
                 {int(start + pair.closeStart), int(start + pair.closeEnd)}});
}
