#pragma once

#include <stdexcept>

// Raised when a control of the main window cannot be created.
struct ControlLoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Everything that must happen before the application object exists (browser engine set-up).
void prepareProcess();
// The whole program: splash, then the main window; returns the exit code.
int runPagora(int argc, char *argv[]);
