#pragma once

#include "base/dialogs/sysinfosetting.h"

#include <QString>

// Starts the system-information tool found through registry(), by its registered path or
// else in its registered folder, with launcher(). When neither gives a program that starts,
// tells the user it is unavailable. Nothing waits for the started program.
void startSysInfo();
