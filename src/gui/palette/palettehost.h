#pragma once

#include <QString>

// What the palette and its control dialog ask of the rest of the program.
class PaletteHost {
public:
    virtual ~PaletteHost() = default;
    // Puts a text right after the editor's selection (or at the caret); the selection stays.
    virtual void insertAfterSelection(const QString &text) = 0;
    // Shows the editor's text in the preview.
    virtual void refreshPreview() = 0;
};
