#pragma once

#include <QMainWindow>
#include <functional>

class AppState;
class ClickLabel;
class CodeEditor;
class PreviewView;
class QLabel;
class QListWidget;
class QMenu;
class QTabWidget;
class ProjectController;
class PaletteController;
class LibraryController;
class AccountController;
class SupportController;
class FindController;
class CheckController;
class RecoveryController;
class PreviewController;

// The main window (FrmMain): builds its widgets and menus and routes every command to the
// controller of its subsystem. It owns the editor operations that the subsystems share.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The Load step: start values of the application state and the start text.
    void load();

    // The state of the program; the caption follows it.
    AppState &state() const { return *m_state; }
    CodeEditor *editor() const { return m_editor; }
    PreviewView *preview() const { return m_preview; }
    QTabWidget *tabStrip() const { return m_tabs; }
    QListWidget *paletteList() const { return m_palette; }
    QListWidget *propertyList() const { return m_properties; }
    QMenu *editMenu() const { return m_editMenu; }
    ClickLabel *welcomeLabel(int tab) const { return tab == 0 ? m_welcome : m_welcome2; }

    ProjectController *projectController() const { return m_projectController; }
    PaletteController *paletteController() const { return m_paletteController; }
    LibraryController *libraryController() const { return m_libraryController; }
    AccountController *accountController() const { return m_accountController; }
    SupportController *supportController() const { return m_supportController; }
    FindController *findController() const { return m_findController; }
    CheckController *checkController() const { return m_checkController; }
    RecoveryController *recoveryController() const { return m_recoveryController; }
    PreviewController *previewController() const { return m_previewController; }

    // Puts a text right after the editor's selection (or at the caret); the selection stays.
    void insertAfterSelection(const QString &text);
    // Writes the editor's text to bin.html and shows it in the preview. False when the
    // file could not be written (the user has been told).
    bool refreshPreview();
    // Shows both welcome labels with the text, or hides both.
    void showWelcome(const QString &text);
    void hideWelcome();

    void cut();
    void copy();
    void paste();

    // 退出: ends the program without the closing step (bin.html stays).
    void exitProgram();
    // What ending the program does; tests replace it.
    void setEndProgram(std::function<void()> endProgram) { m_endProgram = std::move(endProgram); }

signals:
    // The welcome label of either tab was clicked.
    void welcomeClicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A dropped .pgj file opens as Open would open it, after the unsaved-changes question.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildLeftColumn(QWidget *client);
    void buildTabs(QWidget *client);
    void buildMenus();
    void buildToolsMenu();
    void applyResizeRule(const QSize &client);
    bool prepareToEnd();
    void placeWelcomeLabel(QLabel *label);

    AppState *m_state = nullptr;
    QWidget *m_client = nullptr;
    CodeEditor *m_editor = nullptr;
    PreviewView *m_preview = nullptr;
    QTabWidget *m_tabs = nullptr;
    QListWidget *m_palette = nullptr;
    QListWidget *m_properties = nullptr;
    QMenu *m_editMenu = nullptr;
    ClickLabel *m_welcome = nullptr;
    ClickLabel *m_welcome2 = nullptr;

    ProjectController *m_projectController = nullptr;
    PaletteController *m_paletteController = nullptr;
    LibraryController *m_libraryController = nullptr;
    AccountController *m_accountController = nullptr;
    SupportController *m_supportController = nullptr;
    FindController *m_findController = nullptr;
    CheckController *m_checkController = nullptr;
    RecoveryController *m_recoveryController = nullptr;
    PreviewController *m_previewController = nullptr;

    std::function<void()> m_endProgram;
};
