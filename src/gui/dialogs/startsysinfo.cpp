/*
 * Finds the system-information program, starts it through launcher(), and shows the unavailable
 * message when none is found or it fails to start.
 */
#include "startsysinfo.h"

#include "base/dialogs/sysinfotool.h"
#include "gui/common/launcher.h"
#include "gui/common/qtprompts.h"

void startSysInfo() {
    const QString program = SysInfoTool::find();
    if (program.isEmpty() || !launcher().startProgram(program))
        prompts().message(SysInfoTool::unavailable, Prompts::NoIcon);
}
