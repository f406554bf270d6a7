#pragma once

#include <QString>

// What the statement window asks of the rest of the program.
class LibraryHost {
public:
    virtual ~LibraryHost() = default;
    // Puts a statement right after the editor's selection (or at the caret); the selection stays.
    virtual void insertAfterSelection(const QString &text) = 0;
};
