/*
 * Gives each test a freshly loaded Program in its own temporary program folder, with scripted
 * prompts, an optional recording launcher and an end-program hook that only counts. setUp() must
 * run before any accessor is used. The window owns the Program, so once the window is closed,
 * program() must not be used.
 */
#include "support/mainwindowfixture.h"

#include "base/app/appstate.h"
#include "base/app/programfolder.h"
#include "base/recovery/journalwriter.h"
#include "gui/common/clicklabel.h"
#include "gui/shell/mainwindow.h"

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QtTest>

void MainWindowFixture::setUp(const MainWindowSetup &setup) {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // An empty subfolder means the temporary folder itself; a named one is created by the mkpath
    // below.
    const QString folder = setup.programSubfolder.isEmpty() ? m_dir->path() : path(setup.programSubfolder);
    setProgramFolderForTesting(folder);
    // Both folders are set before load() so that the program uses the temporary folders.
    setRecoveryFolderForTesting(path(QStringLiteral("recovery")));
    QVERIFY(QDir().mkpath(folder));
    // Reset first: a replacement installs itself, and the old one uninstalls on destruction.
    m_prompts.reset();
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_launcher.reset();
    if (setup.recordLaunches)
        m_launcher = std::make_unique<RecordingLauncher>();
    // m_window takes the program's window, and that window owns the Program.
    m_program = new Program;
    m_window.reset(m_program->window());
    m_ended = 0;
    // Ending the program only increments a counter, so the test process keeps running.
    m_program->setEndProgram([this] { ++m_ended; });
    m_program->load();
    if (setup.show)
        show();
}

void MainWindowFixture::show() {
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void MainWindowFixture::closeWindow() {
    // Cleared first, because destroying the window also destroys the Program.
    m_program = nullptr;
    m_window.reset();
}

void MainWindowFixture::tearDown() {
    closeWindow();
    // While the temporary folder still holds the preview file's lock.
    releasePreviewFile();
    if (!m_prompts)
        return; // setUp() failed before it made them
    VERIFY_PROMPTS(*m_prompts);
    m_prompts.reset();
    m_launcher.reset();
}

void MainWindowFixture::trigger(const QString &actionName) {
    QAction *action = m_window->findChild<QAction *>(actionName);
    // On a missing action, QVERIFY2 records the failure and returns before the null pointer is
    // used.
    QVERIFY2(action, qPrintable(actionName));
    action->trigger();
}

CodeEditor *MainWindowFixture::editor() const {
    return m_program->editor();
}

PreviewView *MainWindowFixture::preview() const {
    return m_program->window()->preview();
}

QTabWidget *MainWindowFixture::tabStrip() const {
    return m_program->window()->tabStrip();
}

QListWidget *MainWindowFixture::paletteList() const {
    return m_window->findChild<QListWidget *>(QStringLiteral("userkj"));
}

QListWidget *MainWindowFixture::propertyList() const {
    return m_window->findChild<QListWidget *>(QStringLiteral("projectinfo"));
}

QMenu *MainWindowFixture::editMenu() const {
    return m_window->findChild<QMenu *>(QStringLiteral("mEdit"));
}

ClickLabel *MainWindowFixture::welcomeLabel(int tab) const {
    // Any tab other than 0 gives the second label.
    return m_window->findChild<ClickLabel *>(tab == 0 ? QStringLiteral("wel_exit") : QStringLiteral("wel_exit2"));
}
