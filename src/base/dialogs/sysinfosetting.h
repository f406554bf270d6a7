#pragma once

#include <QString>

// Where the system-information tool is registered: its full path, or else its folder.
namespace SysInfoSetting {
inline const QString pathKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
inline const QString pathValue = QStringLiteral("PATH");
inline const QString folderKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
inline const QString folderValue = QStringLiteral("MSINFO");
inline const QString programName = QStringLiteral("MSINFO32.EXE");
inline const QString unavailable = QStringLiteral("此时系统信息不可用");
} // namespace SysInfoSetting
