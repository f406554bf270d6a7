#pragma once

#include <QObject>
#include <QString>

namespace AppText {
inline const QString newProjectTitle = QStringLiteral("新工程");
inline const QString defaultCharset = QStringLiteral("GB2312");
// The text the editor holds right after start-up; it ends in a lone carriage return.
inline const QString startText = QStringLiteral("<!--以下输入\"<html>\"后的代码！-->\r");
} // namespace AppText

// The state of the running program: the open project and the account session. The main window
// owns the one instance and hands it to its controllers and windows; every change is announced
// by changed(), so whatever shows the state (the caption) follows it.
class AppState : public QObject {
    Q_OBJECT
public:
    // Whether the caption shows the build label after the title; chosen by the command that set
    // the title.
    enum class Caption { TitleOnly, WithVersionLabel };

    explicit AppState(QObject *parent = nullptr);

    // Gives every field its start value (the main window's Load step).
    void initialise();

    // Project title: caption, project file, exported <title>.
    const QString &pjtitle() const { return m_pjtitle; }
    Caption caption() const { return m_caption; }
    void setPjtitle(const QString &title, Caption caption = Caption::TitleOnly);
    // Declared character-set name of the page.
    const QString &charset() const { return m_charset; }
    void setCharset(const QString &charset);
    // True once Save has written the project.
    bool ars() const { return m_ars; }
    void setArs(bool saved);
    // Full paths of the .pgj and .pgw files.
    const QString &projectPath() const { return m_projectPath; }
    void setProjectPath(const QString &path);
    const QString &pagePath() const { return m_pagePath; }
    // The page path as the project file names it: the full path, or a path relative to the
    // project file's folder that is written back as it was read.
    const QString &pageRecord() const { return m_pageRecord; }
    // A page chosen by its full path; the project file will name it so.
    void setPagePath(const QString &path);
    void setPagePath(const QString &path, const QString &record);
    // Build label shown in the caption.
    const QString &versionLabel() const { return m_versionLabel; }

    // Account server base address, ends in "/".
    const QString &serverBase() const { return m_serverBase; }
    void setServerBase(const QString &base);
    bool signedIn() const { return m_signedIn; }
    void setSignedIn(bool signedIn);
    const QString &userName() const { return m_userName; }
    void setUserName(const QString &name);

signals:
    void changed();

private:
    template <typename T> void assign(T &field, const T &value);

    QString m_pjtitle;
    Caption m_caption = Caption::WithVersionLabel;
    QString m_charset;
    bool m_ars = false;
    QString m_projectPath;
    QString m_pagePath;
    QString m_pageRecord;
    QString m_versionLabel;
    QString m_serverBase;
    bool m_signedIn = false;
    QString m_userName;
};

// Caption rule of the main window: title, " - ", the application title, a space and, when the
// state asks for it, the build label.
QString captionFor(const AppState &state);
