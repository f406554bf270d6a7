#pragma once

#include <QMainWindow>
#include <functional>

class AppState;
class ClickLabel;
class CodeEditor;
class PreviewView;
class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QTabWidget;

// The main window (FrmMain): builds its widgets and menus and says what the user asked for; the
// program (gui/shell/program.h) connects its commands to the subsystems.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The commands of the menus, for the program to connect.
    struct Actions {
        QAction *newProject = nullptr;
        QAction *openProject = nullptr;
        QAction *saveProject = nullptr;
        QAction *saveProjectAs = nullptr;
        QAction *exportPage = nullptr;
        QAction *exit = nullptr;
        QAction *cut = nullptr;
        QAction *copy = nullptr;
        QAction *paste = nullptr;
        QAction *statements = nullptr;
        QAction *runInBrowser = nullptr;
        QAction *find = nullptr;
        QAction *goToLine = nullptr;
        QAction *checkPage = nullptr;
        QAction *sidePreview = nullptr; // checkable
        QAction *syncLocate = nullptr;  // checkable
        QAction *expandAbbreviation = nullptr;
        QAction *format = nullptr;
        QAction *toggleComment = nullptr;
        QAction *foldAll = nullptr;
        QAction *unfoldAll = nullptr;
        QAction *editorSettings = nullptr;
        QAction *serverAddress = nullptr;
        QAction *userManagement = nullptr;
        QAction *sponsor = nullptr;
        QAction *bugReport = nullptr;
        QAction *about = nullptr;
    };

    // The caption follows the state.
    explicit MainWindow(const AppState &state, QWidget *parent = nullptr);
    ~MainWindow() override;

    CodeEditor *editor() const { return m_editor; }
    // The page in the editor; temporary, until the controllers are handed it directly.
    PreviewView *preview() const { return m_preview; }
    QTabWidget *tabStrip() const { return m_tabs; }
    const Actions &actions() const { return m_actions; }

    // The widget that takes the editor's place on the 代码 tab (the editor, or a splitter that
    // holds it): the resize rule sizes it along with the preview. Sets the first size too, so it
    // comes once everything on the 代码 tab has been made.
    void setEditorArea(std::function<QWidget *()> area);
    // Asked when the window is about to close; false keeps it open.
    void setCloseHandler(std::function<bool()> mayClose) { m_mayClose = std::move(mayClose); }

    // Shows both welcome labels with the text, or hides both.
    void showWelcome(const QString &text);
    void hideWelcome();

signals:
    // The welcome label of either tab was clicked.
    void welcomeClicked();
    // An item of the palette or of the properties list was double-clicked, or chosen with Enter.
    void paletteItemActivated(const QString &item);
    void propertyActivated(const QString &item);
    // A project file was dropped on the window; sent once the drop has returned.
    void projectDropped(const QString &path);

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
    void placeWelcomeLabel(QLabel *label);

    QWidget *m_client = nullptr;
    CodeEditor *m_editor = nullptr;
    PreviewView *m_preview = nullptr;
    QTabWidget *m_tabs = nullptr;
    QListWidget *m_palette = nullptr;
    QListWidget *m_properties = nullptr;
    QMenu *m_editMenu = nullptr;
    ClickLabel *m_welcome = nullptr;
    ClickLabel *m_welcome2 = nullptr;
    Actions m_actions;

    std::function<QWidget *()> m_editorArea;
    std::function<bool()> m_mayClose;
};
