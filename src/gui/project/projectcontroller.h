#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "gui/project/charsetwindow.h"
class CodeEditor;
class QFile;

// Routes the project commands of the main window: files, properties, export and browser run.
class ProjectController : public QObject {
    Q_OBJECT
public:
    ProjectController(CodeEditor *editor, AppState &state, QObject *parent);
    // Closes the encoding window, which refers to the choice kept here.
    ~ProjectController() override;

    void newProject();
    void openProject();
    // Opens a file named outside the Open dialog (command line, drop), without asking about
    // unsaved changes: a page file (.pgw, .html) as the page of the new project, anything else
    // as a project file, with the messages of Open.
    void openFile(const QString &path);
    void openProjectFile(const QString &path);
    void openPageFile(const QString &pagePath);
    // Returns true when the project was written (false: cancelled or failed, and said so).
    bool saveProject();
    bool saveProjectAs();
    void exportPage();
    void runInBrowser();
    // Double-click on the properties list, with the selected item's text.
    void propertyActivated(const QString &item);
    // Asks whether to save changed work before it would be lost; false when the user cancels.
    bool confirmDiscardChanges();

    // The encoding window while it is open.
    CharsetWindow *encodingWindow() const { return m_encodingWindow; }

private:
    struct Paths {
        QString project;
        QString page;       // where the page file is written
        QString pageRecord; // how the project file names it
    };
    // Both save dialogs, the second even when the first was cancelled; false if either was.
    bool askBothPaths(Paths &paths);
    // Writes the page file, then the project file; false (the user told) when either failed.
    bool writeBothFiles(const Paths &paths);
    bool writeFile(const QString &path, QByteArrayView bytes);
    // Replaces the editor's text with the page file's lines (opened for reading).
    void readPageIntoEditor(QFile &file, const QString &pagePath);
    void askTitle();
    void showEncodingWindow();

    CodeEditor *m_editor; // not owned
    AppState &m_state;
    QPointer<CharsetWindow> m_encodingWindow;
    // The encoding window's last choice; kept here because it outlives each opening.
    QString m_chosenCharset;
};
