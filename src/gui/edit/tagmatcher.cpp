#include "tagmatcher.h"

#include "base/edit/tagpairs.h"
#include "gui/editor/codeeditor.h"

namespace {

// How far from the caret a partner tag is looked for, in bytes: enough for any hand-written
// page, and bounded on a page of many megabytes.
constexpr long reach = 64 * 1024;

} // namespace

TagMatcher::TagMatcher(CodeEditor *editor) : QObject(editor), m_editor(editor) {
    editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    editor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, tagIndicator, QsciScintillaBase::INDIC_STRAIGHTBOX);
    editor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, tagIndicator, 0x3cb371); // BGR: green
    editor->SendScintilla(QsciScintillaBase::SCI_INDICSETALPHA, tagIndicator, 70);
    editor->SendScintilla(QsciScintillaBase::SCI_INDICSETUNDER, tagIndicator, 1);
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & (QsciScintillaBase::SC_UPDATE_SELECTION | QsciScintillaBase::SC_UPDATE_CONTENT))
            update();
    });
}

void TagMatcher::update() {
    CodeEditor *e = m_editor;
    if (!e)
        return;
    const long length = e->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    e->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, tagIndicator);
    e->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL, length);
    const long caret = e->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long start = qMax(0L, caret - reach);
    const long reachEnd = qMin(length, caret + reach);
    // Only styles the background colouring has reached are read; it colours the rest soon.
    const long end = qMin(reachEnd, e->colouredEnd());
    if (end <= caret && !e->isColoured())
        return;
    const auto *bytes =
        reinterpret_cast<const char *>(e->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, start, end - start));
    if (!bytes)
        return;
    const TagPair pair = findTagPair(
        QByteArrayView(bytes, end - start), caret - start,
        [e, start](qsizetype at) {
            const long style =
                e->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(start + at));
            return style == 1 || style == 2; // a known or an unknown tag
        },
        reach);
    if (!pair.isValid())
        return;
    e->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, start + pair.openStart, pair.openEnd - pair.openStart);
    e->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, start + pair.closeStart,
                     pair.closeEnd - pair.closeStart);
}
