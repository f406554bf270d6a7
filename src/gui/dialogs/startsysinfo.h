#pragma once

// Starts the system-information program (SysInfoTool::find) as it stands, with launcher().
// When none is found or it does not start, tells the user it is unavailable. Nothing waits for
// the started program.
void startSysInfo();
