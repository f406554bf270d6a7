#pragma once

#include <QObject>
#include <QPointer>

class FrmMain;
class FrmMyYuJu;

// Opens the statement window and keeps its list safe when the program ends.
class LibraryController : public QObject {
    Q_OBJECT
public:
    explicit LibraryController(FrmMain *window);
    // The statement window has no Qt parent, so it goes with the main window's controller.
    ~LibraryController() override;

    // Opens the statement window, or brings the open one forward without reading the file again.
    void showLibrary();
    // Called before the program ends: an open statement window is closed, which writes its list.
    // False when that write failed; the window then stays open and the program keeps running.
    bool prepareToExit();

    // The open statement window, or null.
    FrmMyYuJu *libraryWindow() const;

private:
    FrmMain *m_window; // not owned
    QPointer<FrmMyYuJu> m_library;
};
