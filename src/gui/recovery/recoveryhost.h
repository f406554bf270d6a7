#pragma once

// What restoring work asks of the rest of the program.
class RecoveryHost {
public:
    virtual ~RecoveryHost() = default;
    // Asks whether to save changed work before it would be lost; false when the user cancels.
    virtual bool confirmDiscardChanges() = 0;
};
