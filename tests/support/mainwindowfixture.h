#pragma once

#include "gui/shell/mainwindow.h"
#include "support/recordinglauncher.h"
#include "support/scriptedprompts.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// How a test wants its main window prepared.
struct MainWindowSetup {
    bool recordLaunches = false; // record what would be opened or started
    bool show = true;            // show the window and wait until it is exposed
    QString programSubfolder;    // the program folder inside the temporary folder; empty: the folder itself
};

// A loaded main window in a temporary program folder, with scripted prompts and an end-program
// hook that only counts. setUp() belongs in init(), tearDown() in cleanup().
class MainWindowFixture {
public:
    void setUp(const MainWindowSetup &setup = MainWindowSetup());
    // Shows the window and waits until it is exposed.
    void show();
    // Destroys the window (and with it any window it owns); tearDown() does it too.
    void closeWindow();
    // Closes the window, then fails the test on unexpected or missing prompts.
    void tearDown();
    // Triggers the window's action (a menu command or a key) of that object name; fails the test
    // when there is none.
    void trigger(const QString &actionName);

    MainWindow *window() const { return m_window.get(); }
    ScriptedPrompts &prompts() const { return *m_prompts; }
    RecordingLauncher &launcher() const { return *m_launcher; }
    // How often the program asked to end.
    int ended() const { return m_ended; }
    const QTemporaryDir &dir() const { return *m_dir; }
    QString path(const QString &name) const { return m_dir->filePath(name); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<RecordingLauncher> m_launcher;
    std::unique_ptr<MainWindow> m_window;
    int m_ended = 0;
};
