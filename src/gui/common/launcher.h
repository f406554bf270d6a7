#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Starting things outside the program: opening a file or link with the desktop's handler, and
// starting a program. No shell is involved, so nothing in a path or link can run as a command.
// Tests install a recording implementation.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens a link, or a local file (QUrl::fromLocalFile) with its associated program.
    virtual bool openUrl(const QUrl &url) = 0;
    // Starts a program without waiting for it.
    virtual bool startProgram(const QString &program, const QStringList &arguments = {}) = 0;
};

Launcher &launcher();
// Installs another implementation (not owned); nullptr restores the desktop one.
void setLauncher(Launcher *replacement);
