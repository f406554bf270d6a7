#pragma once

#include <QString>

// The project being edited, as the caption, Save, the exported page and a journal of the page
// see it. It changes as a whole (AppState::setCurrentProject), so that no one sees a title of
// one project beside the paths of another.
struct CurrentProject {
    // Whether the caption shows the build label after the title; chosen by the command that set
    // the title.
    enum class Caption { TitleOnly, WithVersionLabel };

    QString title; // caption, project file, exported <title>
    Caption caption = Caption::WithVersionLabel;
    QString charset;     // the character set the page declares
    QString projectPath; // full path of the .pgj file; empty for a project never saved
    QString pagePath;    // full path of the .pgw file
    // The page path as the project file names it: the full path, or a path relative to the
    // project file's folder that is written back as it was read.
    QString pageRecord;
    bool saved = false; // Save has written the project, so Save asks for no names

    // A page chosen by its full path; the project file will name it so.
    void setPage(const QString &path) { pagePath = pageRecord = path; }
    void setPage(const QString &path, const QString &record) {
        pagePath = path;
        pageRecord = record;
    }

    bool operator==(const CurrentProject &o) const {
        return title == o.title && caption == o.caption && charset == o.charset && projectPath == o.projectPath &&
               pagePath == o.pagePath && pageRecord == o.pageRecord && saved == o.saved;
    }
    bool operator!=(const CurrentProject &o) const { return !(*this == o); }
};
