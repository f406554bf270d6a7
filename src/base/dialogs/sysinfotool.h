#pragma once

#include <QString>
#include <QStringList>

// The system-information program that the about window's 系统信息 button starts: the first of
// a fixed list of desktop tools found on the search path.
namespace SysInfoTool {

// Programs looked for, in order of preference.
extern const QStringList candidates;

// What the user is told when no program is found or it does not start.
inline const QString unavailable = QStringLiteral("此时系统信息不可用");

// The full path of the first candidate found in searchPaths(); empty when there is none.
QString find();

// The folders searched; empty means the PATH.
QStringList searchPaths();
// Replaces the folders searched (tests hand in folders of their own); empty restores the PATH.
void setSearchPaths(const QStringList &folders);

} // namespace SysInfoTool
