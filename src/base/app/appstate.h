#pragma once

#include "base/project/currentproject.h"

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
    using Caption = CurrentProject::Caption;

    explicit AppState(QObject *parent = nullptr);

    // Gives every field its start value (the main window's Load step).
    void initialise();

    // The project being edited.
    const CurrentProject &currentProject() const { return m_project; }
    // The one way the project changes: every command that opens, saves, names or recovers a
    // project hands over the whole record.
    void setCurrentProject(const CurrentProject &project);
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
    // The current project changed (changed() follows as well).
    void projectChanged();

private:
    template <typename T> void assign(T &field, const T &value);

    CurrentProject m_project;
    QString m_versionLabel;
    QString m_serverBase;
    bool m_signedIn = false;
    QString m_userName;
};

// Caption rule of the main window: the project's title, " - ", the application title, a space and,
// when the project asks for it, the build label.
QString captionFor(const AppState &state);
