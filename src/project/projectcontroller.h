#pragma once

#include <QObject>

class FrmMain;

// Routes the project commands of the main window: files, properties, export and browser run.
class ProjectController : public QObject {
    Q_OBJECT
public:
    explicit ProjectController(FrmMain *window);

    void newProject();
    void openProject();
    void saveProject();
    void saveProjectAs();
    void exportPage();
    void runInBrowser();
    // Double-click on the properties list, with the selected item's text.
    void propertyActivated(const QString &item);
    // Asks whether to save changed work before it would be lost; false when the user cancels.
    bool confirmDiscardChanges();

private:
    FrmMain *m_window; // not owned
};
