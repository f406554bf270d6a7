#include "sourcemap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gumbo.h>

#include <algorithm>
#include <utility>

namespace {

// The text in UTF-8 for the parser, and the way back from its byte offsets to UTF-16 units.
// A lone surrogate (the editor may hold one) becomes U+FFFD, three bytes for one unit.
class Utf8Text {
public:
    explicit Utf8Text(QStringView text) : m_text(text) {
        m_bytes.reserve(text.size() + text.size() / 2);
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n;) {
            if (m_bytes.size() >= m_nextMark) {
                m_marks.emplace_back(int(m_bytes.size()), int(i));
                m_nextMark = m_bytes.size() + markEvery;
            }
            const char16_t c = text[i].unicode();
            if (c < 0x80) {
                m_bytes.append(char(c));
                ++i;
            } else if (c < 0x800) {
                m_bytes.append(char(0xC0 | (c >> 6)));
                m_bytes.append(char(0x80 | (c & 0x3F)));
                ++i;
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
                const char32_t u = QChar::surrogateToUcs4(c, text[i + 1].unicode());
                m_bytes.append(char(0xF0 | (u >> 18)));
                m_bytes.append(char(0x80 | ((u >> 12) & 0x3F)));
                m_bytes.append(char(0x80 | ((u >> 6) & 0x3F)));
                m_bytes.append(char(0x80 | (u & 0x3F)));
                i += 2;
            } else {
                const char16_t u = QChar::isSurrogate(c) ? char16_t(0xFFFD) : c;
                m_bytes.append(char(0xE0 | (u >> 12)));
                m_bytes.append(char(0x80 | ((u >> 6) & 0x3F)));
                m_bytes.append(char(0x80 | (u & 0x3F)));
                ++i;
            }
        }
    }

    const QByteArray &bytes() const { return m_bytes; }

    // The unit where the character holding this byte starts.
    int unitOf(qsizetype byte) const {
        if (m_marks.empty())
            return 0;
        auto mark = std::upper_bound(m_marks.begin(), m_marks.end(), byte,
                                     [](qsizetype b, const std::pair<int, int> &m) { return b < m.first; });
        --mark;
        qsizetype b = mark->first;
        qsizetype u = mark->second;
        while (u < m_text.size()) {
            const char16_t c = m_text[u].unicode();
            int bytes = 3;
            int units = 1;
            if (c < 0x80)
                bytes = 1;
            else if (c < 0x800)
                bytes = 2;
            else if (QChar::isHighSurrogate(c) && u + 1 < m_text.size() && m_text[u + 1].isLowSurrogate())
                bytes = 4, units = 2;
            if (b + bytes > byte)
                break;
            b += bytes;
            u += units;
        }
        return int(u);
    }

private:
    static constexpr qsizetype markEvery = 256;
    QStringView m_text;
    QByteArray m_bytes;
    std::vector<std::pair<int, int>> m_marks; // (byte, unit) at the start of a character
    qsizetype m_nextMark = 0;
};

QString elementName(const GumboElement &element) {
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag)).toLower();
    GumboStringPiece name = element.original_tag;
    gumbo_tag_from_original_text(&name);
    return QString::fromUtf8(name.data, qsizetype(name.length)).toLower();
}

// Destroys the parser's tree. Its own clean-up walks the tree recursively, which a page of
// hundreds of thousands of nested tags would take beyond the thread's stack: every node is cut
// from its children first and handed over alone.
void destroyOutput(GumboOutput *output) {
    std::vector<GumboNode *> nodes{output->document};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        GumboNode *node = nodes[i];
        GumboVector *children = node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children
                                : (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
                                    ? &node->v.element.children
                                    : nullptr;
        if (!children)
            continue;
        for (unsigned c = 0; c < children->length; ++c)
            nodes.push_back(static_cast<GumboNode *>(children->data[c]));
        children->length = 0;
    }
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        // The clean-up frees the output it is given too: each lone node gets one of its own.
        auto *single = static_cast<GumboOutput *>(kGumboDefaultOptions.allocator(nullptr, sizeof(GumboOutput)));
        *single = GumboOutput{};
        single->document = nodes[i];
        gumbo_destroy_output(&kGumboDefaultOptions, single);
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

} // namespace

SourceMap SourceMap::parse(QStringView text) {
    SourceMap map;
    const Utf8Text utf8(text);
    const char *buffer = utf8.bytes().constData();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // the errors are not wanted, only the tree
    GumboOutput *output = gumbo_parse_with_options(&options, buffer, std::size_t(utf8.bytes().size()));

    auto rangeOf = [&](const GumboStringPiece &piece) {
        if (!piece.data || piece.length == 0)
            return Range();
        const qsizetype from = piece.data - buffer;
        return Range{utf8.unitOf(from), utf8.unitOf(from + qsizetype(piece.length))};
    };
    auto widen = [](Range &extent, const Range &r) {
        if (!r.isValid() || r.from == r.to)
            return;
        if (!extent.isValid()) {
            extent = r;
            return;
        }
        extent.from = std::min(extent.from, r.from);
        extent.to = std::max(extent.to, r.to);
    };

    // Depth first, in document order, without recursion: a page may nest without bound.
    struct Visit {
        const GumboNode *node;
        int parent;
    };
    std::vector<Visit> pending;
    const GumboVector &top = output->document->v.document.children;
    for (unsigned i = top.length; i-- > 0;)
        pending.push_back({static_cast<const GumboNode *>(top.data[i]), -1});
    std::vector<int> lastChild; // per element, its last element child so far
    int lastTop = -1;
    std::vector<std::pair<int, Range>> textExtents; // (parent element, range) of text and comments
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        const GumboNode *node = visit.node;
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) {
            if (visit.parent >= 0)
                textExtents.emplace_back(visit.parent, rangeOf(node->v.text.original_text));
            continue;
        }
        const GumboElement &element = node->v.element;
        Element e;
        e.parent = visit.parent;
        e.name = elementName(element);
        e.tag = rangeOf(element.original_tag);
        const bool copied = node->parse_flags &
                            (GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED);
        if (e.tag.isValid() && !copied) {
            e.extent = e.tag;
            widen(e.extent, rangeOf(element.original_end_tag));
            const qsizetype end = qsizetype(element.end_pos.offset);
            if (end > 0 && end <= utf8.bytes().size())
                widen(e.extent, Range{e.tag.from, utf8.unitOf(end)});
        }
        const int self = int(map.m_elements.size());
        int &previous = visit.parent >= 0 ? lastChild[std::size_t(visit.parent)] : lastTop;
        if (previous >= 0) {
            map.m_elements[std::size_t(previous)].nextSibling = self;
            e.index = map.m_elements[std::size_t(previous)].index + 1;
        } else if (visit.parent >= 0) {
            map.m_elements[std::size_t(visit.parent)].firstChild = self;
        }
        previous = self;
        e.depth = visit.parent >= 0 ? map.m_elements[std::size_t(visit.parent)].depth + 1 : 0;
        map.m_elements.push_back(std::move(e));
        lastChild.push_back(-1);
        // A template's content is not among its children in the browser's document.
        if (node->type == GUMBO_NODE_TEMPLATE)
            continue;
        for (unsigned i = element.children.length; i-- > 0;)
            pending.push_back({static_cast<const GumboNode *>(element.children.data[i]), self});
    }
    destroyOutput(output);

    for (const auto &[parent, range] : textExtents)
        widen(map.m_elements[std::size_t(parent)].extent, range);
    // What a child holds its parent holds too: children come after their parents.
    for (std::size_t i = map.m_elements.size(); i-- > 0;) {
        const Element &e = map.m_elements[i];
        if (e.parent >= 0)
            widen(map.m_elements[std::size_t(e.parent)].extent, e.extent);
    }
    return map;
}

int SourceMap::elementAt(int offset) const {
    auto find = [this](int at) {
        int best = -1;
        for (std::size_t i = 0; i < m_elements.size(); ++i) {
            const Element &e = m_elements[i];
            if (e.extent.isValid() && e.extent.from <= at && at < e.extent.to &&
                (best < 0 || e.depth >= m_elements[std::size_t(best)].depth))
                best = int(i);
        }
        return best;
    };
    const int found = find(offset);
    // The very end of the text belongs to what ends there.
    return found >= 0 || offset <= 0 ? found : find(offset - 1);
}

int SourceMap::elementOf(const Path &path) const {
    int matched = -1;
    int candidate = m_elements.empty() ? -1 : 0; // the first top-level element
    for (const Step &step : path) {
        while (candidate >= 0 && m_elements[std::size_t(candidate)].index < step.index)
            candidate = m_elements[std::size_t(candidate)].nextSibling;
        if (candidate < 0 || m_elements[std::size_t(candidate)].index != step.index ||
            m_elements[std::size_t(candidate)].name != step.name)
            break;
        matched = candidate;
        candidate = m_elements[std::size_t(candidate)].firstChild;
    }
    return matched;
}

SourceMap::Path SourceMap::pathOf(int element) const {
    Path path;
    for (int e = element; e >= 0 && e < elementCount(); e = m_elements[std::size_t(e)].parent)
        path.prepend(Step{m_elements[std::size_t(e)].index, m_elements[std::size_t(e)].name});
    return path;
}

SourceMap::Range SourceMap::startTagOf(int element) const {
    if (element < 0 || element >= elementCount())
        return Range();
    const Element &self = m_elements[std::size_t(element)];
    if (self.tag.isValid())
        return self.tag;
    // Descendants follow the element in document order, deeper than it.
    for (std::size_t i = std::size_t(element) + 1; i < m_elements.size() && m_elements[i].depth > self.depth; ++i) {
        if (m_elements[i].tag.isValid())
            return m_elements[i].tag;
    }
    for (int e = self.parent; e >= 0; e = m_elements[std::size_t(e)].parent) {
        if (m_elements[std::size_t(e)].tag.isValid())
            return m_elements[std::size_t(e)].tag;
    }
    // An implied element with no tag inside or above it (a head, say): the nearest tag beside it.
    for (std::size_t i = std::size_t(element) + 1; i < m_elements.size(); ++i) {
        if (m_elements[i].tag.isValid())
            return m_elements[i].tag;
    }
    for (std::size_t i = std::size_t(element); i-- > 0;) {
        if (m_elements[i].tag.isValid())
            return m_elements[i].tag;
    }
    return Range();
}

QString SourceMap::pathLiteral(const Path &path) {
    QJsonArray steps;
    for (const Step &step : path)
        steps.append(QJsonArray{step.index, step.name});
    return QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact));
}
