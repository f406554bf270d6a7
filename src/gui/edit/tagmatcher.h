#pragma once

#include "gui/document/pagedocument.h"

#include <QObject>
#include <QPointer>

// Shows the matching bracket and the matching tag pair at the editor's caret. Brackets are the
// editor component's own brace matching; tags are found from the HTML lexer's styles, so that
// a '<' in a comment or in text does not count.
class TagMatcher : public QObject {
    Q_OBJECT
public:
    explicit TagMatcher(PageDocument *document);

    // The editor's indicator for the two tag names.
    static constexpr int tagIndicator = int(PageDocument::Mark::TagPair);

private:
    void update();

    QPointer<PageDocument> m_document;
};
