/*
 * Builds one line of HTML markup from the palette's inputs, choosing the tag by `kind`. Each field
 * plays a different part depending on the kind: for a file input, `name` becomes the type; for a
 * form, the action; for a picture, the src; for an email link, the address. Button and text field
 * need an option code and give an empty Snippet without one, as does an unknown kind. Besides the
 * markup, each Snippet carries a flag, which is true for every kind except the textarea.
 */
#include "snippetgenerator.h"

namespace {

const QChar quote = u'"';

// Adds the quotes as the text stands: Submit gives "Submit".
QString quoted(const QString &text) {
    return quote + text + quote;
}

// A code left over from the other kind's options gives the empty type word.
QString buttonType(int code) {
    // Codes 1 to 3 are the button types; any other code (such as 4, a text-field option) makes the
    // markup read type="".
    switch (code) {
    case 1:
        return QStringLiteral("submit");
    case 2:
        return QStringLiteral("reset");
    case 3:
        return QStringLiteral("button");
    default:
        return QString();
    }
}

// Code 5 never reaches this function: generateSnippet turns it into a textarea first.
QString textFieldType(int code) {
    switch (code) {
    case 4:
        return QStringLiteral("text");
    case 6:
        return QStringLiteral("password");
    default:
        return QString();
    }
}

constexpr int textAreaCode = 5;

} // namespace

Snippet generateSnippet(const SnippetInputs &in) {
    const QString &kind = in.kind;
    if (kind == u"button") {
        if (!in.option)
            return {};
        return {QStringLiteral("<input type=") + quoted(buttonType(*in.option)) + QStringLiteral(" name=") +
                    quoted(QStringLiteral("Submit")) + QStringLiteral(" value=") + quoted(in.value) +
                    QStringLiteral(" />"),
                true};
    }
    if (kind == u"textfield") {
        if (!in.option)
            return {};
        // A textarea takes `value` as both its name and its id.
        if (*in.option == textAreaCode)
            return {QStringLiteral("<textarea name=") + quoted(in.value) + QStringLiteral(" id=") + quoted(in.value) +
                        QStringLiteral("></textarea>"),
                    false};
        // For example, name user, option 6 and value "" give <input name="user" type="password"
        // value="" id=user />.
        return {QStringLiteral("<input name=") + quoted(in.name) + QStringLiteral(" type=") +
                    quoted(textFieldType(*in.option)) + QStringLiteral(" value=") + quoted(in.value) +
                    QStringLiteral(" id=") + in.name + QStringLiteral(" />"),
                true};
    }
    if (kind == u"file")
        return {QStringLiteral("<input type=") + quoted(in.name) + QStringLiteral(" name=") + quoted(in.value) +
                    QStringLiteral("  />"),
                true};
    if (kind == u"label")
        return {QStringLiteral("<label>") + in.value + QStringLiteral("</label>"), true};
    if (kind == u"hyperlink")
        return {QStringLiteral("<a href=") + quoted(in.link) + u'>' + in.value + QStringLiteral("</a>"), true};
    if (kind == u"form") {
        // Any method other than Get gives POST.
        const QString method = in.method == FormMethod::Get ? QStringLiteral("GET") : QStringLiteral("POST");
        // Five CRs between the tags leave empty lines inside the form.
        return {QStringLiteral("<form id=") + quoted(in.value) + QStringLiteral(" name=") + quoted(in.value) +
                    QStringLiteral(" method=") + quoted(method) + QStringLiteral(" action=") + quoted(in.name) + u'>' +
                    QString(5, u'\r') + QStringLiteral("</form>"),
                true};
    }
    if (kind == u"picture")
        return {QStringLiteral("<input name=") + quoted(in.value) + QStringLiteral(" type=") +
                    quoted(QStringLiteral("image")) + QStringLiteral(" src=") + quoted(in.name) + QStringLiteral(" />"),
                true};
    // The address is `name` with mailto: in front, and `value` is the link text.
    if (kind == u"email")
        return {QStringLiteral("<a href=") + quoted(QStringLiteral("mailto:") + in.name) + u'>' + in.value +
                    QStringLiteral("</a>"),
                true};
    return {};
}
