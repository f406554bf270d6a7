#pragma once

#include <QString>
#include <optional>

// The form method chosen in the control dialog; neither choice counts as POST.
enum class FormMethod { Unchosen, Post, Get };

// What the control dialog holds at the moment 确定 is pressed.
struct SnippetInputs {
    QString kind;              // kjtype: "button", "textfield", ... or empty
    std::optional<int> option; // kjoption: the last option code clicked (1 to 6), or none yet
    QString value;             // the value box kj_text
    QString name;              // the name box kj_type
    QString link;              // the link box linktext
    FormMethod method = FormMethod::Unchosen;
};

struct Snippet {
    std::optional<QString> fragment; // nothing to insert when empty
    bool refreshPreview = true;      // false only after a text area
};

// Builds the HTML fragment for the dialog's kind by plain concatenation: the user's texts go in
// exactly as typed, without escaping. Button and text field need an option code; an unknown or
// empty kind gives nothing to insert.
Snippet generateSnippet(const SnippetInputs &in);
