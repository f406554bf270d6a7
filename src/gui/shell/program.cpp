/*
 * Builds the whole running program and wires it together: the constructor makes the state, the
 * main window, the page document and each controller, then connects the window's menu actions and
 * signals to them. Every controller is a child of the window, and the program itself becomes the
 * window's last child, so deleting the window deletes them all. `load` sets the start state and
 * start text. Ending goes through `prepareToEnd`: menu exit and window close both ask about
 * unsaved work, but only closing also finishes preview writes and removes bin.html. The host
 * overrides at the end answer controllers' requests by forwarding to the window, editor or
 * controllers.
 */
#include "program.h"

#include "base/account/serveraddress.h"
#include "base/app/appstate.h"
#include "base/app/programfolder.h"
#include "gui/account/accountcontroller.h"
#include "gui/check/checkcontroller.h"
#include "gui/dialogs/supportcontroller.h"
#include "gui/document/pagedocument.h"
#include "gui/edit/findcontroller.h"
#include "gui/edit/tagmatcher.h"
#include "gui/editor/codeeditor.h"
#include "gui/library/librarycontroller.h"
#include "gui/library/statementwindow.h"
#include "gui/palette/palettecontroller.h"
#include "gui/preview/previewcontroller.h"
#include "gui/preview/previewsync.h"
#include "gui/project/projectcontroller.h"
#include "gui/recovery/recoverycontroller.h"
#include "gui/recovery/statementjournal.h"
#include "gui/shell/mainwindow.h"
#include "gui/typing/editortools.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTabWidget>
#include <memory>

Program::Program() {
    // The default end leaves the event loop with code 0; tests swap it through `setEndProgram`.
    m_endProgram = [] { QCoreApplication::exit(0); };
    m_state = new AppState(this);

    // Everything below belongs to the window; should a part fail, the window takes the rest along.
    auto window = std::make_unique<MainWindow>(*m_state);
    // The window stays in the `unique_ptr` until the constructor's last line, so a throw from any
    // controller below deletes the window together with the children already parented to it.
    m_window = window.get();
    m_editor = m_window->editor();
    m_document = new PageDocument(m_editor, *m_state); // owned by the editor
    QWidget *parent = m_window;
    m_projectController = new ProjectController(m_editor, *m_state, parent);
    m_paletteController = new PaletteController(*this, parent);
    m_libraryController = new LibraryController(*this, parent);
    m_accountController = new AccountController(*m_state, *this, parent);
    m_supportController = new SupportController(parent);
    m_findController = new FindController(m_document, m_window);
    m_checkController = new CheckController(m_document, *this, parent);
    m_recoveryController = new RecoveryController(m_document, *this, parent);
    // The preview controller is given the editor's current parent widget, so it must be built
    // after the window has placed the editor.
    m_previewController =
        new PreviewController(m_editor, m_window->preview(), m_editor->parentWidget(), *m_state, parent);
    new TagMatcher(m_document); // owned by the document
    // Takes the preview controller, so it has to come after it.
    m_previewSync = new PreviewSync(m_document, m_previewController, parent);
    m_editorTools = new EditorTools(m_document, parent);
    // Reads every controller made above and copies their start settings into checkable actions, so
    // it must run after all of them exist.
    connectCommands();
    // Comes last because `setEditorArea` also sets the first size. The lambda asks the preview
    // controller on each call, so whatever widget it currently reports is the one resized.
    m_window->setEditorArea([preview = m_previewController] { return preview->editorArea(); });

    // The last of the window's children, so that it outlives the controllers that ask it.
    setParent(window.release());
}

// The controllers and state are QObject children and are deleted by Qt, not here.
Program::~Program() = default;

void Program::connectCommands() {
    const MainWindow::Actions &a = m_window->actions();
    ProjectController *project = m_projectController;
    connect(a.newProject, &QAction::triggered, project, &ProjectController::newProject);
    connect(a.openProject, &QAction::triggered, project, &ProjectController::openProject);
    connect(a.saveProject, &QAction::triggered, project, &ProjectController::saveProject);
    connect(a.saveProjectAs, &QAction::triggered, project, &ProjectController::saveProjectAs);
    connect(a.exportPage, &QAction::triggered, project, &ProjectController::exportPage);
    connect(a.exit, &QAction::triggered, this, &Program::exitProgram);
    connect(a.cut, &QAction::triggered, this, &Program::cut);
    connect(a.copy, &QAction::triggered, this, &Program::copy);
    connect(a.paste, &QAction::triggered, this, &Program::paste);
    connect(a.statements, &QAction::triggered, m_libraryController, &LibraryController::showLibrary);
    connect(a.runInBrowser, &QAction::triggered, project, &ProjectController::runInBrowser);
    connect(a.find, &QAction::triggered, m_findController, &FindController::showFind);
    connect(a.goToLine, &QAction::triggered, m_findController, &FindController::goToLine);
    connect(a.checkPage, &QAction::triggered, m_checkController, &CheckController::showCheck);
    // The checked state is set before connecting, so this first `setChecked` does not send
    // `toggled` back into the controller.
    a.sidePreview->setChecked(m_previewController->isSideBySide());
    connect(a.sidePreview, &QAction::toggled, m_previewController, &PreviewController::setSideBySide);
    a.syncLocate->setChecked(m_previewSync->isFollowingCaret());
    connect(a.syncLocate, &QAction::toggled, m_previewSync, &PreviewSync::setFollowingCaret);
    // The six editing actions are handed over as one list, in this order.
    m_editorTools->connectActions(
        {a.expandAbbreviation, a.format, a.toggleComment, a.foldAll, a.unfoldAll, a.editorSettings});
    connect(a.serverAddress, &QAction::triggered, m_accountController, &AccountController::showServerAddress);
    connect(a.userManagement, &QAction::triggered, m_accountController, &AccountController::userManagement);
    connect(a.sponsor, &QAction::triggered, m_supportController, &SupportController::showSponsor);
    connect(a.bugReport, &QAction::triggered, m_supportController, &SupportController::showBugReport);
    connect(a.about, &QAction::triggered, m_supportController, &SupportController::showAbout);

    connect(m_window, &MainWindow::paletteItemActivated, m_paletteController, &PaletteController::itemActivated);
    connect(m_window, &MainWindow::propertyActivated, project, &ProjectController::propertyActivated);
    // A dropped project opens only when the user agrees to drop unsaved changes, as with Open.
    connect(m_window, &MainWindow::projectDropped, project, [project](const QString &path) {
        if (project->confirmDiscardChanges())
            project->openProjectFile(path);
    });
    // Clicking the welcome label on either tab signs the user out.
    connect(m_window, &MainWindow::welcomeClicked, m_accountController, &AccountController::signOut);
    // Any tab switch refreshes the preview, whichever tab becomes current.
    connect(m_window->tabStrip(), &QTabWidget::currentChanged, this, [this] { refreshPreview(); });
    // The window stays open whenever `closeWindow` returns false.
    m_window->setCloseHandler([this] { return closeWindow(); });

    // The preview's own open-in-browser request takes the same path as the run-in-browser command.
    connect(m_previewController, &PreviewController::openInBrowserRequested, project, &ProjectController::runInBrowser);
    // Each library opened is watched by the recovery journal.
    connect(m_libraryController, &LibraryController::libraryOpened, m_recoveryController->statementJournal(),
            &StatementJournal::watch);
}

// `initialise` runs first, so a stored server address overrides its start value.
// `setModified(false)` follows the start text, so that text does not count as an unsaved change.
void Program::load() {
    m_state->initialise();
    // The server the user chose in 账户服务器, over the one the program was built with.
    if (const QString chosen = ServerAddress::stored(); !chosen.isEmpty())
        m_state->setServerBase(chosen);
    m_editor->setWholeText(AppText::startText);
    m_editor->setModified(false);
}

// `||` short-circuits: if the project question is declined, the library is not asked. Recovery
// data is cleared only after both agree.
bool Program::prepareToEnd() {
    if (!m_projectController->confirmDiscardChanges() || !m_libraryController->prepareToExit())
        return false;
    // Both ways of ending are clean ends: nothing is left to recover.
    m_recoveryController->endCleanly();
    return true;
}

// Unlike closing the window, this leaves bin.html in place.
void Program::exitProgram() {
    if (prepareToEnd())
        m_endProgram();
}

// Preview writes are finished before bin.html is removed, and the end action runs only after both.
bool Program::closeWindow() {
    if (!prepareToEnd())
        return false;
    m_previewController->finishWrites();
    QFile::remove(binHtmlPath());
    m_endProgram();
    return true;
}

void Program::cut() {
    // Each step on its own: the selection goes even when the clipboard cannot be written.
    if (QClipboard *clipboard = QApplication::clipboard())
        clipboard->setText(m_editor->selectedText());
    m_editor->replaceSelection(QString());
}

void Program::copy() {
    if (QClipboard *clipboard = QApplication::clipboard())
        clipboard->setText(m_editor->selectedText());
}

// With no clipboard the text stays empty, so pasting then deletes the selection.
void Program::paste() {
    QString text;
    if (const QClipboard *clipboard = QApplication::clipboard())
        text = clipboard->text();
    m_editor->replaceSelection(text);
}

void Program::insertAfterSelection(const QString &text) {
    m_editor->insertAfterSelection(text);
}

void Program::refreshPreview() {
    m_previewController->refresh();
}

void Program::showWelcome(const QString &text) {
    m_window->showWelcome(text);
}

void Program::hideWelcome() {
    m_window->hideWelcome();
}

// Switches to the first tab of the strip.
void Program::showEditor() {
    m_window->tabStrip()->setCurrentIndex(0);
}

bool Program::confirmDiscardChanges() {
    return m_projectController->confirmDiscardChanges();
}
