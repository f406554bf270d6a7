// Completion and closing tags at carets spread over any text (every one for short texts): in
// bounds, and consistent with the text.
#include "base/typing/closingtags.h"
#include "base/typing/completion.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype step = qMax<qsizetype>(1, text.size() / 64);
    for (qsizetype caret = 0; caret <= text.size(); caret += step) {
        const CompletionContext context = completionContext(text, caret);
        if (context.kind != CompletionContext::Kind::None) {
            // The prefix is the text right before the caret.
            if (context.replaceStart < 0 || context.replaceStart > caret ||
                text.sliced(context.replaceStart, caret - context.replaceStart) != context.prefix)
                std::abort();
            (void)completionCandidates(context);
        }
        const QString endTag = closingTagAfterTyping(text, caret);
        if (!endTag.isEmpty() && (!endTag.startsWith(QLatin1String("</")) || !endTag.endsWith(u'>')))
            std::abort();
        (void)innermostOpenElement(text, caret);
    }
    return 0;
}
