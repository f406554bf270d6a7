// The source map over any text: every element is found again by its path, and the start tag
// that stands for an element is a tag of the text.
#include "base/preview/sourcemap.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const SourceMap map = SourceMap::parse(text);
    for (int e = 0; e < map.elementCount(); ++e) {
        if (map.elementOf(map.pathOf(e)) != e)
            std::abort();
        const SourceMap::Range tag = map.startTagOf(e);
        if (tag.isValid() && (tag.to > text.size() || tag.length() < 2 || text.at(tag.from) != u'<'))
            std::abort();
    }
    const qsizetype step = qMax<qsizetype>(1, text.size() / 64);
    for (qsizetype caret = 0; caret <= text.size(); caret += step) {
        const int e = map.elementAt(int(caret));
        if (e < -1 || e >= map.elementCount())
            std::abort();
    }
    return 0;
}
