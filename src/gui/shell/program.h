#pragma once

#include "gui/account/accounthost.h"
#include "gui/check/checkhost.h"
#include "gui/library/libraryhost.h"
#include "gui/palette/palettehost.h"
#include "gui/recovery/recoveryhost.h"

#include <QObject>
#include <functional>

class AccountController;
class AppState;
class CheckController;
class CodeEditor;
class EditorTools;
class PageDocument;
class FindController;
class LibraryController;
class MainWindow;
class PaletteController;
class PreviewController;
class PreviewSync;
class ProjectController;
class RecoveryController;
class SupportController;

// The program put together: makes the main window, its state and every controller, and connects
// the window's commands and the controllers' requests. Nothing else knows the main window; a
// controller gets the editor, the preview, the state and what it asks of the rest (its host
// interface, answered here).
//
// The main window owns the program: deleting the window deletes everything.
class Program : public QObject,
                private PaletteHost,
                private LibraryHost,
                private AccountHost,
                private CheckHost,
                private RecoveryHost {
    Q_OBJECT
public:
    Program();
    ~Program() override;

    MainWindow *window() const { return m_window; }
    AppState &state() const { return *m_state; }
    CodeEditor *editor() const { return m_editor; }
    PageDocument *document() const { return m_document; }

    ProjectController *projectController() const { return m_projectController; }
    PaletteController *paletteController() const { return m_paletteController; }
    LibraryController *libraryController() const { return m_libraryController; }
    AccountController *accountController() const { return m_accountController; }
    SupportController *supportController() const { return m_supportController; }
    FindController *findController() const { return m_findController; }
    CheckController *checkController() const { return m_checkController; }
    RecoveryController *recoveryController() const { return m_recoveryController; }
    PreviewController *previewController() const { return m_previewController; }
    PreviewSync *previewSync() const { return m_previewSync; }
    EditorTools *editorTools() const { return m_editorTools; }

    // The Load step: start values of the application state and the start text.
    void load();
    // 退出: ends the program without the closing step (bin.html stays).
    void exitProgram();
    // What ending the program does; tests replace it.
    void setEndProgram(std::function<void()> endProgram) { m_endProgram = std::move(endProgram); }

private:
    void connectCommands();
    // Both ways of ending ask about unsaved work first; false when the user keeps the program.
    bool prepareToEnd();
    // The closing step of the window: as 退出, and bin.html goes.
    bool closeWindow();
    void cut();
    void copy();
    void paste();

    // The hosts' requests.
    void insertAfterSelection(const QString &text) override;
    void refreshPreview() override;
    void showWelcome(const QString &text) override;
    void hideWelcome() override;
    void showEditor() override;
    bool confirmDiscardChanges() override;

    AppState *m_state = nullptr;
    MainWindow *m_window = nullptr;
    CodeEditor *m_editor = nullptr;
    PageDocument *m_document = nullptr;

    ProjectController *m_projectController = nullptr;
    PaletteController *m_paletteController = nullptr;
    LibraryController *m_libraryController = nullptr;
    AccountController *m_accountController = nullptr;
    SupportController *m_supportController = nullptr;
    FindController *m_findController = nullptr;
    CheckController *m_checkController = nullptr;
    RecoveryController *m_recoveryController = nullptr;
    PreviewController *m_previewController = nullptr;
    PreviewSync *m_previewSync = nullptr;
    EditorTools *m_editorTools = nullptr;

    std::function<void()> m_endProgram;
};
