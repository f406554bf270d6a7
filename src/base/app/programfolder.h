#pragma once

#include <QString>

// The folder of the program's own files (bin.html, fav.dat): the executable's folder, or the
// per-user application data folder where the executable's folder cannot be written to.
QString programFolder();
// This copy's preview file: bin.html, or bin2.html, bin3.html, ... while other running copies
// hold the lower ones. The first call claims the file for the rest of the run.
QString binHtmlPath();
// Gives the preview file up (it is also given up when the process ends); the next
// binHtmlPath() claims one again.
void releasePreviewFile();
QString favDatPath();
// The statement file to read while favDatPath() does not exist yet: the one beside the
// executable when the program's files have moved to the per-user folder; empty otherwise.
QString favDatFallbackPath();

struct ProgramFiles {
    QString folder;      // where bin.html and fav.dat are written
    QString favFallback; // fav.dat to read while the folder has none yet, or empty
};
// The choice made at start-up, given the executable's folder, whether it can be written to and
// the per-user data folder.
ProgramFiles chooseProgramFiles(const QString &exeFolder, bool exeFolderWritable, const QString &userFolder);

// Makes every later call answer the given folder (tests use a temporary folder).
void setProgramFolderForTesting(const QString &folder);
// As if the executable were in exeFolder and that folder could not be written to.
void setReadOnlyProgramFolderForTesting(const QString &exeFolder, const QString &userFolder);
