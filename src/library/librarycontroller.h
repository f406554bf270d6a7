#pragma once

#include <QObject>

class FrmMain;

// Opens the statement window and keeps its list safe when the program ends.
class LibraryController : public QObject {
    Q_OBJECT
public:
    explicit LibraryController(FrmMain *window);

    void showLibrary();
    // Called before the program ends; false keeps the program running.
    bool prepareToExit();

private:
    FrmMain *m_window; // not owned
};
