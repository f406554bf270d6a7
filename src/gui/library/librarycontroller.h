#pragma once

#include <QObject>
#include <QPointer>

class LibraryHost;
class StatementWindow;

// Opens the statement window and keeps its list safe when the program ends.
class LibraryController : public QObject {
    Q_OBJECT
public:
    LibraryController(LibraryHost &host, QObject *parent);
    // The statement window has no Qt parent, so it goes with its controller.
    ~LibraryController() override;

    // Opens the statement window, or brings the open one forward without reading the file again.
    void showLibrary();
    // Called before the program ends: an open statement window is closed, which writes its list.
    // When that write fails the user chooses: try again, write the list to another file, or give
    // the changes up. False when the user closed that question: the program keeps running.
    bool prepareToExit();

    // The open statement window, or null.
    StatementWindow *libraryWindow() const;

signals:
    // A statement window was made and filled.
    void libraryOpened(StatementWindow *window);

private:
    // Writes the window's list to a file the user names; false when cancelled or failed (told).
    bool saveListAs();

    LibraryHost &m_host;
    QPointer<StatementWindow> m_library;
};
