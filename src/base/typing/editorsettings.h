#pragma once

#include <QString>

// How the page editor behaves while typing: each help can be switched off, and the layout of
// the text (tab width, indenting with spaces or tabs, font size) is the user's. Stored in the
// program's settings under "typing/..."; everything is on by default.
struct EditorSettings {
    bool completion = true;     // the list of element, attribute and value names
    bool closeTags = true;      // the end tag after '>', the name after "</"
    bool abbreviations = true;  // 展开缩写 and Tab at the end of an abbreviation
    bool folding = true;        // the fold margin
    bool multipleCarets = true; // Ctrl+click, Alt+drag, Ctrl+D
    bool comments = true;       // Ctrl+/
    bool formatting = true;     // 格式化
    bool caretLine = true;      // the caret's line highlighted
    bool indentGuides = true;
    bool autoIndent = true; // Enter keeps the indentation, one level more inside an element

    int tabWidth = 4;
    bool indentWithTabs = true;
    int fontSize = 9; // points

    static constexpr int minTabWidth = 1;
    static constexpr int maxTabWidth = 16;
    static constexpr int minFontSize = 6;
    static constexpr int maxFontSize = 48;

    // The stored settings (out-of-range numbers brought back into range).
    static EditorSettings load();
    void save() const;
    // One level of indentation as the settings ask for it: a tab, or tabWidth spaces.
    QString indentUnit() const;

    bool operator==(const EditorSettings &other) const;
    bool operator!=(const EditorSettings &other) const { return !(*this == other); }
};
