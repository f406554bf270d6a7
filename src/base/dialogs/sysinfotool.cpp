/*
 * Looks for the system-information program by trying each candidate name in order. It searches the
 * folders in one file-level list, which setSearchPaths replaces and find reads on every call.
 */
#include "sysinfotool.h"

#include <QStandardPaths>

namespace SysInfoTool {

namespace {
// Starts empty, so find searches the PATH until a test installs folders.
QStringList folders;
} // namespace

const QStringList candidates = {QStringLiteral("hardinfo2"),
                                QStringLiteral("hardinfo"),
                                QStringLiteral("gnome-system-monitor"),
                                QStringLiteral("plasma-systemmonitor"),
                                QStringLiteral("ksysguard"),
                                QStringLiteral("mate-system-monitor"),
                                QStringLiteral("xfce4-taskmanager")};

QString find() {
    for (const QString &name : candidates) {
        const QString found = QStandardPaths::findExecutable(name, folders);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QStringList searchPaths() {
    return folders;
}

void setSearchPaths(const QStringList &replacement) {
    folders = replacement;
}

} // namespace SysInfoTool
