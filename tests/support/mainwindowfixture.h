#pragma once

#include "gui/shell/program.h"
#include "support/recordinglauncher.h"
#include "support/scriptedprompts.h"

#include <QMainWindow>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class ClickLabel;
class PreviewView;
class QListWidget;
class QMenu;
class QTabWidget;

// How a test wants its main window prepared.
struct MainWindowSetup {
    bool recordLaunches = false; // record what would be opened or started
    bool show = true;            // show the window and wait until it is exposed
    QString programSubfolder;    // the program folder inside the temporary folder; empty: the folder itself
};

// A loaded program (gui/shell/program.h) in a temporary program folder, with scripted prompts and
// an end-program hook that only counts. setUp() belongs in init(), tearDown() in cleanup().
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

    // The main window; null once closed.
    QMainWindow *window() const { return m_window.get(); }
    // What the window is made of, and the program behind it (its controllers).
    Program *program() const { return m_program; }
    AppState &state() const { return m_program->state(); }
    CodeEditor *editor() const;
    PreviewView *preview() const;
    QTabWidget *tabStrip() const;
    QListWidget *paletteList() const;
    QListWidget *propertyList() const;
    QMenu *editMenu() const;
    // The welcome label of the 代码 tab (0) or of the 预览 tab (1).
    ClickLabel *welcomeLabel(int tab) const;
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
    std::unique_ptr<QMainWindow> m_window;
    Program *m_program = nullptr; // owned by the window
    int m_ended = 0;
};
