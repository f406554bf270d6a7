#pragma once

#include <QString>

// The folder of the program's own files (bin.html, fav.dat): the executable's folder, or the
// per-user application data folder where the executable's folder cannot be written to.
QString programFolder();
QString binHtmlPath();
QString favDatPath();
// Makes every later call answer the given folder (tests use a temporary folder).
void setProgramFolderForTesting(const QString &folder);
