#pragma once

#include <QString>
#include <QStringList>

// What the command line asks the program to do.
struct CommandLine {
    enum class Action { Run, PrintAndExit };
    Action action = Action::Run;
    QString file;       // absolute path to open once the main window is shown; empty for none
    QString serverBase; // --server: the account server for this run, checked; empty for the usual one
    QString output;     // for standard output (help, version)
    QString warning;    // for standard error (ignored arguments, usage errors)
    int exitCode = 0;
};

// Reads the arguments, the program's name first. Needs no application object, so --help,
// --version and a usage error are answered without a display. Qt's own options are accepted and
// left to the application. Only the first file is opened; later ones are ignored with a warning.
// An unknown option prints a short usage note and exits with code 2.
CommandLine parseCommandLine(const QStringList &arguments);
