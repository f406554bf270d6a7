#pragma once

#include <QString>

// The one process-wide record of the running program. Every subsystem reads and
// writes these fields directly; none keeps a copy.
struct AppState {
    QString pjtitle;      // project title: caption, project file, exported <title>
    QString charset;      // declared character-set name of the page
    bool ars = false;     // true once Save has written the project
    QString projectPath;  // full path of the .pgj file
    QString pagePath;     // full path of the .pgw file
    QString versionLabel; // build label shown in the caption
    QString serverBase;   // account server base address, ends in "/"
    bool signedIn = false;
    QString userName;
};

AppState &appState();

namespace AppText {
inline const QString appTitle = QStringLiteral("Pagora2");
inline const QString versionLabel = QStringLiteral("Build 2600");
inline const QString newProjectTitle = QStringLiteral("新工程");
inline const QString defaultCharset = QStringLiteral("GB2312");
// The text the editor holds right after start-up; it ends in a lone carriage return.
inline const QString startText = QStringLiteral("<!--以下输入\"<html>\"后的代码！-->\r");
} // namespace AppText

// Caption rule of the main window: title, " - Pagora2 " and, when asked, the build label.
QString captionFor(const AppState &state, bool withVersionLabel);

// Gives every field its start value (the main window's Load step).
void initialiseAppState(AppState &state);
