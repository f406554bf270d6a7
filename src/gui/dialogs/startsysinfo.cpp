#include "startsysinfo.h"

#include "base/dialogs/sysinfotool.h"
#include "gui/app/launcher.h"
#include "gui/app/qtprompts.h"

void startSysInfo() {
    const QString program = SysInfoTool::find();
    if (program.isEmpty() || !launcher().startProgram(program))
        prompts().message(SysInfoTool::unavailable, Prompts::NoIcon);
}
