#include "startsysinfo.h"

#include "base/dialogs/registry.h"
#include "gui/app/launcher.h"
#include "gui/app/qtprompts.h"

#include <QDir>
#include <QFileInfo>

namespace {

// An ordinary, visible file (not a folder).
bool isPlainFile(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

bool tryStart() {
    const Registry &settings = registry();
    QString path;
    // The registered path is started as it stands: the start itself tells whether it exists.
    if (getKeyValue(settings, RegistryRoot::LocalMachine, SysInfoSetting::pathKey, SysInfoSetting::pathValue, path))
        return !path.isEmpty() && launcher().startProgram(path);
    if (!getKeyValue(settings, RegistryRoot::LocalMachine, SysInfoSetting::folderKey, SysInfoSetting::folderValue,
                     path))
        return false;
    const QString program = path + QDir::separator() + SysInfoSetting::programName;
    return isPlainFile(program) && launcher().startProgram(program);
}

} // namespace

void startSysInfo() {
    if (!tryStart())
        prompts().message(SysInfoSetting::unavailable, Prompts::NoIcon);
}
