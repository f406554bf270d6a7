/*
 * DesktopLauncher hands links to QDesktopServices and programs to QProcess::startDetached.
 * launcher() returns an installed replacement when there is one, else a function-local desktop
 * instance made on first use.
 */
#include "launcher.h"

#include <QDesktopServices>
#include <QProcess>

namespace {

class DesktopLauncher : public Launcher {
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
    bool startProgram(const QString &program, const QStringList &arguments) override {
        return QProcess::startDetached(program, arguments);
    }
};

Launcher *installed = nullptr;

} // namespace

Launcher &launcher() {
    if (installed)
        return *installed;
    static DesktopLauncher desktop;
    return desktop;
}

void setLauncher(Launcher *replacement) {
    installed = replacement;
}
