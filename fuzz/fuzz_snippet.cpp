// Any texts in the control dialog -> a fragment that holds each text verbatim where its template
// puts it (the fragment is plain concatenation).
#include "base/palette/snippetgenerator.h"
#include "fuzzinput.h"

#include <cstdlib>

namespace {
// Ends the run at the first broken property, which libFuzzer then reports as a crash for this
// input.
void require(bool condition) {
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The empty kind and the capitalised "Button" match no branch below, so for them only that
    // generateSnippet returns without crashing is checked.
    static const char *const kinds[] = {"button", "textfield", "file",  "label", "hyperlink",
                                        "form",   "picture",   "email", "",      "Button"};
    FuzzInput input(data, size);
    SnippetInputs in;
    in.kind = QString::fromLatin1(kinds[input.nextByte() % 10]);
    // A byte of 0 leaves in.option unset and 1 to 6 set it; option 5 is the one that turns a text
    // field into a textarea below.
    const uint8_t option = input.nextByte() % 7;
    if (option)
        in.option = option;
    // The byte modulo 3 picks one of the first three FormMethod values.
    in.method = FormMethod(input.nextByte() % 3);
    // The three texts are cut at 0xFF bytes in this order; once the input runs out, each later
    // nextText gives an empty string.
    in.value = input.nextText();
    in.name = input.nextText();
    in.link = input.nextText();

    const Snippet s = generateSnippet(in);
    // A kind with no fragment has nothing to compare.
    if (!s.fragment)
        return 0;
    const QString &f = *s.fragment;
    const QString q = QStringLiteral("\"");
    // Because a fragment is plain concatenation, each text must appear verbatim; button and form
    // are checked by their ends and a plain text field by both ends, while the other kinds must
    // equal the whole template, e.g. label with value "a" gives exactly "<label>a</label>".
    if (in.kind == QLatin1String("button"))
        require(f.endsWith(QStringLiteral(" value=") + q + in.value + q + QStringLiteral(" />")));
    else if (in.kind == QLatin1String("textfield") && option == 5)
        require(f == QStringLiteral("<textarea name=") + q + in.value + q + QStringLiteral(" id=") + q + in.value + q +
                         QStringLiteral("></textarea>"));
    else if (in.kind == QLatin1String("textfield"))
        require(f.startsWith(QStringLiteral("<input name=") + q + in.name + q) &&
                f.endsWith(QStringLiteral(" id=") + in.name + QStringLiteral(" />")));
    else if (in.kind == QLatin1String("label"))
        require(f == QStringLiteral("<label>") + in.value + QStringLiteral("</label>"));
    else if (in.kind == QLatin1String("hyperlink"))
        require(f ==
                QStringLiteral("<a href=") + q + in.link + q + QStringLiteral(">") + in.value + QStringLiteral("</a>"));
    else if (in.kind == QLatin1String("email"))
        require(f == QStringLiteral("<a href=") + q + QStringLiteral("mailto:") + in.name + q + QStringLiteral(">") +
                         in.value + QStringLiteral("</a>"));
    else if (in.kind == QLatin1String("form"))
        require(f.endsWith(QStringLiteral(" action=") + q + in.name + q + QStringLiteral(">\r\r\r\r\r</form>")) &&
                f.contains(QStringLiteral("<form id=") + q + in.value + q));
    else if (in.kind == QLatin1String("picture"))
        require(f == QStringLiteral("<input name=") + q + in.value + q + QStringLiteral(" type=") + q +
                         QStringLiteral("image") + q + QStringLiteral(" src=") + q + in.name + q +
                         QStringLiteral(" />"));
    else if (in.kind == QLatin1String("file"))
        require(f == QStringLiteral("<input type=") + q + in.name + q + QStringLiteral(" name=") + q + in.value + q +
                         QStringLiteral("  />"));
    return 0;
}
