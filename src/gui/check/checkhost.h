#pragma once

// What the check asks of the rest of the program.
class CheckHost {
public:
    virtual ~CheckHost() = default;
    // Brings the editor's tab forward.
    virtual void showEditor() = 0;
};
