/*
 * Builds the main window: a left column of two headed lists, a tab widget holding the code editor
 * and the preview, and a menu bar whose actions are kept in m_actions for others to connect. The
 * widgets are placed at fixed positions passed through the twips helpers. One event filter serves
 * three kinds of widget: it takes project drags off the editor's viewport, turns Enter on either
 * list into the signal a double-click sends, and reapplies the resize rule when the central widget
 * changes size. Dropped projects and activated list items leave as signals, and closing asks
 * m_mayClose first. Resizing follows the window only after setEditorArea has been called.
 */
#include "mainwindow.h"

#include "base/app/appstate.h"
#include "gui/common/clicklabel.h"
#include "gui/common/twips.h"
#include "gui/editor/codeeditor.h"
#include "gui/preview/previewview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

namespace {

// makeList gives row i the number i as its UserRole data, so the order here fixes those numbers.
const QStringList paletteItems = {QStringLiteral("Br"),          QStringLiteral("Button"), QStringLiteral("TextField"),
                                  QStringLiteral("Email"),       QStringLiteral("File"),   QStringLiteral("Picture"),
                                  QStringLiteral("Flash(None)"), QStringLiteral("Form"),   QStringLiteral("Label"),
                                  QStringLiteral("HyperLink")};
const QStringList propertyItems = {QStringLiteral("标题"), QStringLiteral("字符编码")};

// Left edge of the tab strip plus the margin right of it; top edge plus the margin below.
constexpr int tabStripLeft = 2160;
constexpr int tabStripTop = 120;
// With the tab widget in buildTabs these margins add up: 13305 − 2160 − 210 = 10935 wide and 7905
// − 120 − 210 = 7575 high, the strip's laid-out size.
constexpr int rightMargin = 210;
constexpr int bottomMargin = 210;

QLabel *makeHeader(const QString &text, const QString &name, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(uiFont(10.5));
    label->setAutoFillBackground(true);
    // The style sheet fixes the colours whatever the palette, so the headers stay white on black.
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: black; border: 1px solid gray; }"));
    return label;
}

QListWidget *makeList(const QStringList &items, const QString &name, QWidget *parent) {
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setFont(uiFont(9));
    for (int i = 0; i < items.size(); ++i) {
        auto *item = new QListWidgetItem(items[i], list);
        // The row's index in the list it came from.
        item->setData(Qt::UserRole, i);
    }
    return list;
}

QString selectedText(const QListWidget *list) {
    const QList<QListWidgetItem *> selected = list->selectedItems();
    // Only the first selected item counts. Having none gives an empty string, which the Enter
    // handling treats as nothing to do.
    return selected.isEmpty() ? QString() : selected.first()->text();
}

// Enter or Return (also on the keypad) with no other modifier: on a list it does what a
// double-click does.
bool isEnterKey(const QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Masking KeypadModifier lets keypad Enter count. Shift+Enter or Ctrl+Return fail the test and
    // reach the list unchanged.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The data of a drag-and-drop event, or null for any other event.
const QMimeData *dropMimeData(const QEvent *event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Drag-enter and drag-move events derive from QDropEvent, so this one cast serves all
        // three types.
        return static_cast<const QDropEvent *>(event)->mimeData();
    default:
        return nullptr;
    }
}

// The project file being dragged, or empty: a drag is taken only when it is one local .pgj file.
QString draggedProject(const QMimeData *data) {
    // Refused for no URLs, for several files (even if all are projects) and for a non-local URL.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    const QString path = data->urls().first().toLocalFile();
    // The suffix is the part after the last dot and is compared without case, so "A.PGJ" is taken
    // but "a.pgj.txt" is not.
    return QFileInfo(path).suffix().compare(QLatin1String("pgj"), Qt::CaseInsensitive) == 0 ? path : QString();
}

// The room a top-level window's inside has on its screen: the available area less the window
// frame. The frame is not known before the window is shown, so the style's title bar and frame
// stand in for it.
QSize roomOnScreen(const QWidget *window) {
    const QScreen *screen = window->screen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QStyle *style = window->style();
    const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const int titleBar = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    // Width loses a frame on each side; height loses the title bar plus a frame at top and bottom.
    return screen->availableGeometry().size() - QSize(2 * frame, titleBar + 2 * frame);
}

} // namespace

MainWindow::MainWindow(const AppState &state, QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowIcon(QApplication::windowIcon());
    // The caption follows every AppState change.
    connect(&state, &AppState::changed, this, [this, &state] { setWindowTitle(captionFor(state)); });

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    // Filtered so that a change of the client area's size can move the tab strip and views.
    m_client->installEventFilter(this);
    setCentralWidget(m_client);
    buildLeftColumn(m_client);
    buildTabs(m_client);

    // The editor would take a dropped file as text; a dropped project opens instead.
    setAcceptDrops(true);
    // This must come after buildTabs, which creates m_editor.
    m_editor->viewport()->installEventFilter(this);
    buildMenus();

    connect(m_palette, &QListWidget::itemDoubleClicked, this,
            [this] { emit paletteItemActivated(selectedText(m_palette)); });
    connect(m_properties, &QListWidget::itemDoubleClicked, this,
            [this] { emit propertyActivated(selectedText(m_properties)); });
    // Enter acts as a double-click on the selected item, so both lists work from the keyboard.
    m_palette->installEventFilter(this);
    m_properties->installEventFilter(this);
    // A right click in the editor pops up the same 编辑 menu as the menu bar.
    connect(m_editor, &CodeEditor::rightButtonPressed, this, [this](const QPoint &pos) { m_editMenu->popup(pos); });
    // Both welcome labels, one on each tab page, lead to the same signal.
    connect(m_welcome, &ClickLabel::clicked, this, &MainWindow::welcomeClicked);
    connect(m_welcome2, &ClickLabel::clicked, this, &MainWindow::welcomeClicked);
}

void MainWindow::setEditorArea(std::function<QWidget *()> area) {
    m_editorArea = std::move(area);
    // The laid-out size, made smaller (in the same proportions) where the screen has less room,
    // for instance at a large scale factor: a window taller than the screen hides its bottom.
    const QSize client = twipsSize(13305, 7905);
    const int menuHeight = menuBar()->sizeHint().height();
    const QSize outer = clampedFirstSize(QSize(client.width(), client.height() + menuHeight), roomOnScreen(this));
    resize(outer);
    // The rule is given the client size worked out here, with the menu bar taken off, rather than
    // waiting for m_client's own Resize event.
    applyResizeRule(QSize(outer.width(), outer.height() - menuHeight));
}

MainWindow::~MainWindow() = default;

void MainWindow::buildLeftColumn(QWidget *client) {
    // Header above the palette list; the property header and list follow lower down the same
    // column.
    makeHeader(QStringLiteral("可用控件"), QStringLiteral("Label1"), client)
        ->setGeometry(twipsRect(120, 120, 1875, 345));
    m_palette = makeList(paletteItems, QStringLiteral("userkj"), client);
    m_palette->setGeometry(twipsRect(120, 480, 1875, 3135));
    makeHeader(QStringLiteral("工程属性"), QStringLiteral("Label2"), client)
        ->setGeometry(twipsRect(120, 3840, 1875, 345));
    m_properties = makeList(propertyItems, QStringLiteral("projectinfo"), client);
    m_properties->setGeometry(twipsRect(120, 4200, 1875, 1815));
}

void MainWindow::buildTabs(QWidget *client) {
    m_tabs = new QTabWidget(client);
    m_tabs->setObjectName(QStringLiteral("XTab1"));
    m_tabs->setFont(uiFont(9));
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab:selected { font-weight: bold; }"));
    // The strip's starting geometry; applyResizeRule later changes only its width and height,
    // keeping this corner.
    m_tabs->setGeometry(twipsRect(tabStripLeft, tabStripTop, 10935, 7575));

    // The pages get no parent here; addTab reparents them into the tab widget.
    auto *codePage = new QWidget;
    codePage->setObjectName(QStringLiteral("tabCode"));
    m_editor = new CodeEditor(codePage);
    m_welcome = new ClickLabel(QStringLiteral("欢迎！%username%"), codePage);
    m_welcome->setObjectName(QStringLiteral("wel_exit"));

    auto *previewPage = new QWidget;
    previewPage->setObjectName(QStringLiteral("tabPreview"));
    m_preview = new PreviewView(previewPage);
    m_welcome2 = new ClickLabel(QStringLiteral("欢迎！%username%"), previewPage);
    m_welcome2->setObjectName(QStringLiteral("wel_exit2"));

    // Both labels start hidden and appear only through showWelcome.
    for (ClickLabel *label : {m_welcome, m_welcome2}) {
        label->setFont(uiFont(9));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
        label->setCursor(Qt::PointingHandCursor);
        label->hide();
        placeWelcomeLabel(label);
    }

    m_tabs->addTab(codePage, QStringLiteral("代码"));
    m_tabs->addTab(previewPage, QStringLiteral("预览"));
    const int tabBar = m_tabs->tabBar()->sizeHint().height();
    // Positions are relative to the page, which begins below the tab bar, so the bar's height is
    // taken off the laid-out 480. qMax keeps the view from going above the page when the bar is
    // taller than that.
    const QPoint inPage(twips(120), qMax(0, twips(480) - tabBar));
    m_editor->move(inPage);
    m_preview->move(inPage);
    m_editor->resize(twipsSize(10695, 6975));
    m_preview->resize(twipsSize(10695, 6975));
}

void MainWindow::buildMenus() {
    // Small helpers that give each action, separator and menu an object name as they are made.
    auto add = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    auto separator = [](QMenu *menu, const char *name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };
    auto menu = [this](const char *name, const QString &caption) {
        QMenu *m = menuBar()->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        // The menu and its menu-bar action share the name, so it can be found on either object.
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    Actions &a = m_actions;

    QMenu *file = menu("mfile", QStringLiteral("文件(&F)"));
    a.newProject = add(file, "mNewProject", QStringLiteral("新建工程(&N)..."));
    a.openProject = add(file, "mOpenProject", QStringLiteral("打开工程(&O)..."));
    separator(file, "mg1");
    a.saveProject = add(file, "mSaveProject1", QStringLiteral("保存工程(&V)..."));
    a.saveProjectAs = add(file, "mSaveOther", QStringLiteral("工程另存为(&E)..."));
    a.exportPage = add(file, "mMakeHtml", QStringLiteral("生成网页文件"));
    separator(file, "mg2");
    a.exit = add(file, "mExit", QStringLiteral("退出(&X)..."));

    m_editMenu = menu("mEdit", QStringLiteral("编辑(&E)"));
    a.cut = add(m_editMenu, "mCut", QStringLiteral("剪切(&X)"));
    a.copy = add(m_editMenu, "mCopy", QStringLiteral("复制(&C)"));
    a.paste = add(m_editMenu, "mZhantie", QStringLiteral("粘贴(&V)"));
    separator(m_editMenu, "mG3");
    a.statements = add(m_editMenu, "mYJ", QStringLiteral("我的语句"));

    QMenu *settings = menu("mSet", QStringLiteral("设置(&S)"));
    // Shown but disabled; no action is kept for it in m_actions.
    add(settings, "mMyYUJU", QStringLiteral("自定义语句"))->setEnabled(false);

    QMenu *debug = menu("mTS", QStringLiteral("调试(&D)"));
    a.runInBrowser = add(debug, "mRunInIE", QStringLiteral("在浏览器中调试(&R)"));

    // Built between 调试 and 帮助, so the bar reads 文件, 编辑, 设置, 调试, 工具, 帮助.
    buildToolsMenu();

    QMenu *help = menu("mhelp", QStringLiteral("帮助(&H)"));
    a.userManagement = add(help, "mlogin", QStringLiteral("用户管理"));
    separator(help, "mg4");
    a.sponsor = add(help, "mZZ", QStringLiteral("赞助我们"));
    a.bugReport = add(help, "mBUG", QStringLiteral("提交BUG"));
    a.about = add(help, "mAbout", QStringLiteral("关于(&A)"));
}

// 工具: the editing tools. Unlike the menus above, its commands have the usual shortcut keys.
void MainWindow::buildToolsMenu() {
    QMenu *tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    tools->setObjectName(QStringLiteral("mTools"));
    tools->menuAction()->setObjectName(QStringLiteral("mTools"));
    auto add = [tools](const char *name, const QString &caption, const QKeySequence &keys) {
        QAction *action = tools->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        return action;
    };
    Actions &a = m_actions;
    a.find = add("mFind", QStringLiteral("查找和替换(&F)..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    a.goToLine = add("mGoToLine", QStringLiteral("转到行(&G)..."), QKeySequence(Qt::CTRL | Qt::Key_G));
    a.checkPage = add("mCheckPage", QStringLiteral("检查网页(&K)..."), QKeySequence(Qt::Key_F7));
    a.sidePreview = add("mSidePreview", QStringLiteral("分栏预览(&P)"), QKeySequence(Qt::Key_F12));
    // A checkable action, so its on/off state is held by the action itself.
    a.sidePreview->setCheckable(true);
    a.syncLocate = add("mSyncLocate", QStringLiteral("同步定位"), QKeySequence());
    a.syncLocate->setCheckable(true);
    a.expandAbbreviation =
        add("mExpandAbbreviation", QStringLiteral("展开缩写(&X)"), QKeySequence(Qt::CTRL | Qt::Key_E));
    a.format = add("mFormat", QStringLiteral("格式化(&O)"), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F));
    a.toggleComment = add("mToggleComment", QStringLiteral("切换注释(&M)"), QKeySequence(Qt::CTRL | Qt::Key_Slash));
    a.foldAll = add("mFoldAll", QStringLiteral("全部折叠(&C)"), QKeySequence());
    a.unfoldAll = add("mUnfoldAll", QStringLiteral("全部展开(&U)"), QKeySequence());
    a.editorSettings = add("mEditorSettings", QStringLiteral("编辑器设置(&E)..."), QKeySequence());
    tools->addSeparator()->setObjectName(QStringLiteral("mToolsSeparator"));
    // The separator sets this entry apart from the editing commands above it.
    a.serverAddress = add("mServerAddress", QStringLiteral("账户服务器(&A)..."), QKeySequence());
}

void MainWindow::placeWelcomeLabel(QLabel *label) {
    // Right-aligned and sized to its text: the right edge stays where the layout puts it.
    label->adjustSize();
    const QRect box = twipsRect(9135, 0, 1725, 255);
    const int width = qMax(label->width(), box.width());
    // QRect::right() is left + width − 1, hence the +1. With the box 1725 wide, a label whose text
    // needs more grows leftwards while its right edge stays put; a label needing less is widened
    // to the box.
    label->setGeometry(box.right() + 1 - width, box.top(), width, qMax(label->height(), box.height()));
}

void MainWindow::showWelcome(const QString &text) {
    for (ClickLabel *label : {m_welcome, m_welcome2}) {
        label->setText(text);
        // The label is placed again because a new text can change its width.
        placeWelcomeLabel(label);
        label->show();
        // Raised so that it stays above the editor or preview that shares its page.
        label->raise();
    }
}

void MainWindow::hideWelcome() {
    m_welcome->hide();
    m_welcome2->hide();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // With no m_mayClose set, the window simply closes. When it returns false, for instance
    // because the user cancelled, the close is ignored and the window stays open.
    if (m_mayClose && !m_mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event) {
    // Any other drag is not accepted, so the window refuses it.
    if (!draggedProject(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event) {
    const QString path = draggedProject(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // After the drop has returned, so that the drag's source is not held while Open asks questions.
    QMetaObject::invokeMethod(
        this, [this, path] { emit projectDropped(path); }, Qt::QueuedConnection);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    // On the editor's viewport only a project drag is taken; any other drag, such as text, falls
    // through to the editor.
    if (m_editor && watched == m_editor->viewport() && !draggedProject(dropMimeData(event)).isEmpty()) {
        if (event->type() == QEvent::Drop)
            dropEvent(static_cast<QDropEvent *>(event));
        else
            static_cast<QDropEvent *>(event)->acceptProposedAction();
        // Returning true keeps the editor from ever seeing a project drag.
        return true;
    }
    if ((watched == m_palette || watched == m_properties) && isEnterKey(event)) {
        const QString item = selectedText(static_cast<QListWidget *>(watched));
        // Enter with nothing selected is swallowed and sends no signal.
        if (item.isEmpty())
            return true;
        if (watched == m_palette)
            emit paletteItemActivated(item);
        else
            emit propertyActivated(item);
        return true;
    }
    // Resizes are ignored until setEditorArea has supplied the editor area.
    if (watched == m_client && event->type() == QEvent::Resize && m_editorArea)
        applyResizeRule(static_cast<QResizeEvent *>(event)->size());
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::applyResizeRule(const QSize &client) {
    // Each assignment on its own: one that would give a negative size is skipped.
    QRect strip = m_tabs->geometry();
    // At the laid-out client width 13305 this gives 13305 − 2370 = 10935, the width buildTabs
    // starts with; a narrower client shrinks the strip by the same amount.
    const int stripWidth = client.width() - twips(tabStripLeft + rightMargin);
    // When the client is too small the old width is kept rather than set negative.
    if (stripWidth >= 0)
        strip.setWidth(stripWidth);
    const int stripHeight = client.height() - twips(tabStripTop + bottomMargin);
    if (stripHeight >= 0)
        strip.setHeight(stripHeight);
    m_tabs->setGeometry(strip);

    // The editor area is fetched from the function on every call, and the preview follows the same
    // rule.
    for (QWidget *view : {m_editorArea(), static_cast<QWidget *>(m_preview)}) {
        QSize size = view->size();
        // Using the numbers above, 7575 − 600 = 6975 and 10935 − 240 = 10695: the view size that
        // buildTabs sets.
        const int height = strip.height() - twips(600);
        if (height >= 0)
            size.setHeight(height);
        const int width = strip.width() - twips(240);
        if (width >= 0)
            size.setWidth(width);
        view->resize(size);
    }
}
