#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <vector>

// Where the elements of a page come from in its text. The text is parsed as a browser parses it
// (HTML5 tree construction, by gumbo), so the tree here is the tree the preview's document
// starts with: elements the parser implies (html, head, body, tbody) are in both, and misnested
// tags are mended the same way. An element is named by its place in that tree, its path: from
// the document down, each step the element's index among its parent's element children and its
// local name. Nothing is added to the page to match the two trees.
//
// Offsets are UTF-16 units of the text parsed (indices of a QString).
class SourceMap {
public:
    struct Step {
        int index = 0;
        QString name; // lower case
        bool operator==(const Step &o) const { return index == o.index && name == o.name; }
    };
    using Path = QList<Step>;

    struct Range {
        int from = -1;
        int to = -1;
        bool isValid() const { return from >= 0 && to >= from; }
        int length() const { return to - from; }
        bool operator==(const Range &o) const { return from == o.from && to == o.to; }
    };

    SourceMap() = default;
    // Parses the text; never fails (every text is some page).
    static SourceMap parse(QStringView text);

    int elementCount() const { return int(m_elements.size()); }

    // The innermost element that holds the offset (its start tag, content or end tag; an implied
    // element holds what the parser put into it): -1 when there is none (an empty text).
    int elementAt(int offset) const;
    // The element at the end of the path, or where the path no longer matches (an index past the
    // children, another name) the last element that does: -1 when not even the first step does.
    int elementOf(const Path &path) const;
    Path pathOf(int element) const;
    // The element's start tag in the text. An element the parser implied has none: the nearest
    // element that has one stands in (its first such descendant, else its nearest such
    // ancestor, else the nearest one after it, else before it). Invalid when the page has no tag.
    Range startTagOf(int element) const;

    // The path as a script literal: [[index,"name"],...].
    static QString pathLiteral(const Path &path);

private:
    struct Element {
        int parent = -1;
        int index = 0; // among the parent's element children
        int depth = 0;
        QString name;
        Range tag;    // invalid for an implied element
        Range extent; // the start tag to the end of the end tag, widened by what it holds
        int firstChild = -1;
        int nextSibling = -1;
    };
    std::vector<Element> m_elements; // in document order
};
