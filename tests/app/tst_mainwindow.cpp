/*
 * Tests the main window that MainWindowFixture builds: start values, widget and action names,
 * editor offsets and selections, clipboard commands, the preview file and view, the twips layout,
 * the first window size, the context menu and the stored account server address. init sets up the
 * window for each test function, and cleanup tears it down. Editor offsets here count UTF-16
 * units, so a character outside the BMP takes two and CR LF takes two. Actions are run by object
 * name through the fixture's trigger.
 */
#include "base/account/serveraddress.h"
#include "base/app/appstate.h"
#include "base/app/programfolder.h"
#include "base/app/textcodec.h"
#include "gui/common/clicklabel.h"
#include "gui/common/twips.h"
#include "gui/editor/codeeditor.h"
#include "gui/preview/previewcontroller.h"
#include "gui/preview/previewview.h"
#include "support/mainwindowfixture.h"
#include "support/rendertext.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <memory>

// QtTest runs each private slot between init and cleanup, and a _data slot feeds the function of
// the same name.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startValues();
    void widgetsAndMenus();
    void insertAfterSelection_data();
    void insertAfterSelection();
    void offsetsCountUtf16AndKeepLineBreaks();
    void characterCountsMatchTheLibrary();
    void cutCopyPaste();
    void tabSwitchWritesBinHtml();
    void previewShowsChineseAndEuro();
    void unwritablePreviewFileIsReported();
    void closeDeletesBinHtmlExitKeepsIt();
    void secondCopyUsesItsOwnPreviewFile();
    void resizeRule();
    void clampedFirstSize_data();
    void clampedFirstSize();
    void firstSizeFitsTheScreen();
    void rightClickShowsEditMenu();
    void chosenServerAddress();

private:
    MainWindowFixture m_fx;
};

void TestMainWindow::init() {
    m_fx.setUp();
}

void TestMainWindow::cleanup() {
    m_fx.tearDown();
}

// A new project starts unsaved, signed out, with charset GB2312 and the first tab showing; the
// editor holds one comment line that ends in a lone CR, not CR LF.
void TestMainWindow::startValues() {
    const AppState &s = m_fx.state();
    QCOMPARE(m_fx.window()->windowTitle(), QStringLiteral("新工程 - Pagora2 Build 2600"));
    QCOMPARE(s.currentProject().title, QStringLiteral("新工程"));
    QCOMPARE(s.currentProject().charset, QStringLiteral("GB2312"));
    QCOMPARE(s.versionLabel(), QStringLiteral("Build 2600"));
    QVERIFY(!s.currentProject().saved);
    QVERIFY(!s.signedIn());
    QVERIFY(s.serverBase().endsWith(u'/'));
    const QString text = m_fx.editor()->wholeText();
    QCOMPARE(text.toUtf8(), QStringLiteral("<!--以下输入\"<html>\"后的代码！-->\r").toUtf8());
    QVERIFY(text.endsWith(u'\r'));
    QCOMPARE(m_fx.tabStrip()->currentIndex(), 0);
}

// Checks the object names that widgets and actions are found by, the palette rows, the action
// captions and enabled states, which actions have shortcuts, the tools menu order and the menu bar
// captions.
void TestMainWindow::widgetsAndMenus() {
    for (const char *name :
         {"codebox", "codepreview", "userkj", "projectinfo", "XTab1", "wel_exit", "wel_exit2", "Label1", "Label2"})
        QVERIFY2(m_fx.window()->findChild<QWidget *>(QString::fromLatin1(name)), name);
    QVERIFY(m_fx.welcomeLabel(0)->isHidden());
    QVERIFY(m_fx.welcomeLabel(1)->isHidden());

    auto *palette = m_fx.window()->findChild<QListWidget *>(QStringLiteral("userkj"));
    QStringList items;
    for (int i = 0; i < palette->count(); ++i) {
        items << palette->item(i)->text();
        // Each palette item carries its own row as Qt::UserRole data, e.g. "Form" at row 7 holds
        // 7.
        QCOMPARE(palette->item(i)->data(Qt::UserRole).toInt(), i);
    }
    QCOMPARE(items, (QStringList{"Br", "Button", "TextField", "Email", "File", "Picture", "Flash(None)", "Form",
                                 "Label", "HyperLink"}));
    auto *properties = m_fx.window()->findChild<QListWidget *>(QStringLiteral("projectinfo"));
    QCOMPARE(properties->count(), 2);
    QCOMPARE(properties->item(1)->text(), QStringLiteral("字符编码"));

    const QList<QPair<const char *, QString>> actions = {{"mNewProject", "新建工程(&N)..."},
                                                         {"mOpenProject", "打开工程(&O)..."},
                                                         {"mSaveProject1", "保存工程(&V)..."},
                                                         {"mSaveOther", "工程另存为(&E)..."},
                                                         {"mMakeHtml", "生成网页文件"},
                                                         {"mExit", "退出(&X)..."},
                                                         {"mCut", "剪切(&X)"},
                                                         {"mCopy", "复制(&C)"},
                                                         {"mZhantie", "粘贴(&V)"},
                                                         {"mYJ", "我的语句"},
                                                         {"mMyYUJU", "自定义语句"},
                                                         {"mRunInIE", "在浏览器中调试(&R)"},
                                                         {"mlogin", "用户管理"},
                                                         {"mZZ", "赞助我们"},
                                                         {"mBUG", "提交BUG"},
                                                         {"mAbout", "关于(&A)"},
                                                         {"mFind", "查找和替换(&F)..."},
                                                         {"mGoToLine", "转到行(&G)..."},
                                                         {"mCheckPage", "检查网页(&K)..."},
                                                         {"mServerAddress", "账户服务器(&A)..."}};
    for (const auto &[name, caption] : actions) {
        auto *action = m_fx.window()->findChild<QAction *>(QString::fromLatin1(name));
        QVERIFY2(action, name);
        QCOMPARE(action->text(), caption);
        // Every listed action is enabled except mMyYUJU.
        QCOMPARE(action->isEnabled(), QByteArray(name) != "mMyYUJU");
        // Only the tools have shortcut keys.
        const bool tool =
            QByteArray(name) == "mFind" || QByteArray(name) == "mGoToLine" || QByteArray(name) == "mCheckPage";
        // The shortcut is non-empty for mFind, mGoToLine and mCheckPage only.
        QCOMPARE(action->shortcut().isEmpty(), !tool);
    }
    auto *tools = m_fx.window()->findChild<QMenu *>(QStringLiteral("mTools"));
    QVERIFY(tools);
    QStringList toolNames;
    for (QAction *a : tools->actions())
        toolNames << a->objectName();
    // mToolsSeparator is matched by object name as well, so the separator is a named action in the
    // menu.
    QCOMPARE(toolNames, (QStringList{"mFind", "mGoToLine", "mCheckPage", "mSidePreview", "mSyncLocate",
                                     "mExpandAbbreviation", "mFormat", "mToggleComment", "mFoldAll", "mUnfoldAll",
                                     "mEditorSettings", "mToolsSeparator", "mServerAddress"}));
    QStringList menus;
    for (QAction *a : m_fx.window()->menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList{"文件(&F)", "编辑(&E)", "设置(&S)", "调试(&D)", "工具(&T)", "帮助(&H)"}));
}

// offset and length select a range in UTF-16 units, and the text goes right after the range's end,
// e.g. "abcdef" with offset 2 and length 2 selects "cd", so inserting X gives "abcdXef".
void TestMainWindow::insertAfterSelection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("expected");
    QTest::newRow("after selection") << "abcdef" << 2 << 2 << "X"
                                     << "abcdXef";
    QTest::newRow("caret at start") << "abcdef" << 0 << 0 << "X"
                                    << "Xabcdef";
    QTest::newRow("caret at end") << "abcdef" << 6 << 0 << "X"
                                  << "abcdefX";
    QTest::newRow("empty editor") << "" << 0 << 0 << "</br>"
                                  << "</br>";
    // Length 3 from offset 1 in "a\r\nb\r\nc" covers CR, LF and b, so X lands before the second CR
    // LF.
    QTest::newRow("selection holding CR LF") << "a\r\nb\r\nc" << 1 << 3 << "X"
                                             << "a\r\nbX\r\nc";
    // Offset 4 lies after "a\rb\n", because a lone CR and a lone LF each count as one unit.
    QTest::newRow("after lone CR and LF") << "a\rb\nc" << 4 << 0 << "Y"
                                          << "a\rb\nYc";
    QTest::newRow("chinese") << "中文网页" << 1 << 2 << "<hr>"
                             << "中文网<hr>页";
    // The non-BMP character is two UTF-16 units, so length 2 from offset 1 selects it whole and X
    // goes after it.
    QTest::newRow("non-BMP selected") << "a\U00020000b" << 1 << 2 << "X"
                                      << "a\U00020000Xb";
    // An embedded zero character is inserted and kept instead of ending the text.
    QTest::newRow("zero byte kept") << "ab" << 1 << 0 << QString(QStringLiteral("x") + QChar(0) + QStringLiteral("y"))
                                    << QString(QStringLiteral("ax") + QChar(0) + QStringLiteral("yb"));
    QTest::newRow("insert with CRs") << "ab" << 1 << 0 << "<form>\r\r</form>"
                                     << "a<form>\r\r</form>b";
}

// caretOffset must report the start given to selectRange, and the insertion must be one undo step,
// since a single undo restores the original text.
void TestMainWindow::insertAfterSelection() {
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(QString, insert);
    QFETCH(QString, expected);
    CodeEditor *editor = m_fx.editor();
    editor->setWholeText(text);
    editor->selectRange(offset, length);
    QCOMPARE(editor->caretOffset(), offset);
    QCOMPARE(editor->selectionLength(), length);
    m_fx.editor()->insertAfterSelection(insert);
    QCOMPARE(editor->wholeText(), expected);
    // One undo step takes it back.
    editor->undo();
    QCOMPARE(editor->wholeText(), text);
}

// Every offset where a caret can stand must come back unchanged through selectRange and
// caretOffset, across CR LF, a lone CR, a lone LF, a euro sign and a surrogate pair.
void TestMainWindow::offsetsCountUtf16AndKeepLineBreaks() {
    const QString text = QStringLiteral("中\r\n文\r€\n\U00020000x\r\n");
    CodeEditor *editor = m_fx.editor();
    editor->setWholeText(text);
    QCOMPARE(editor->wholeText(), text);
    for (int start = 0; start <= text.size(); ++start) {
        // Skip offsets inside a surrogate pair or a CR LF: no caret can stand there.
        if (start < text.size() &&
            (text[start].isLowSurrogate() || (text[start] == u'\n' && start > 0 && text[start - 1] == u'\r')))
            continue;
        editor->selectRange(start, 0);
        QCOMPARE(editor->caretOffset(), start);
    }
    // From offset 3, six units cover "文", CR, "€", LF and both halves of the surrogate pair.
    editor->selectRange(3, 6);
    QCOMPARE(editor->selectedText(), text.mid(3, 6));
    QCOMPARE(editor->selectionLength(), 6);
}

void TestMainWindow::characterCountsMatchTheLibrary() {
    // The editor answers counts from the start of the page from its line index; a plain
    // component without that index counts byte by byte. Both must agree everywhere.
    const QString text = QStringLiteral("ab\r\n中文\r€\n\U00020000x\r\n\r\nlast");
    CodeEditor *editor = m_fx.editor();
    editor->setWholeText(text);
    QsciScintilla plain;
    plain.setUtf8(true);
    plain.setText(text);
    // Equal lengths show both components hold the same bytes; the loop then asks both for the
    // character count from 0 to every byte position up to the length, including positions inside a
    // multi-byte character.
    const long length = editor->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    QCOMPARE(plain.SendScintilla(QsciScintilla::SCI_GETLENGTH), length);
    for (long pos = 0; pos <= length; ++pos)
        QCOMPARE(editor->SendScintilla(QsciScintilla::SCI_COUNTCHARACTERS, 0UL, pos),
                 plain.SendScintilla(QsciScintilla::SCI_COUNTCHARACTERS, 0UL, pos));
}

// Runs the mCopy, mCut and mZhantie actions. Offsets are UTF-16 units, so selectRange(3, 2) in
// "abc中文def" selects the two Chinese characters.
void TestMainWindow::cutCopyPaste() {
    CodeEditor *editor = m_fx.editor();
    QClipboard *clipboard = QApplication::clipboard();
    editor->setWholeText(QStringLiteral("abc中文def"));

    editor->selectRange(3, 2);
    m_fx.trigger(QStringLiteral("mCopy"));
    QCOMPARE(clipboard->text(), QStringLiteral("中文"));
    QCOMPARE(editor->wholeText(), QStringLiteral("abc中文def"));

    m_fx.trigger(QStringLiteral("mCut"));
    QCOMPARE(clipboard->text(), QStringLiteral("中文"));
    QCOMPARE(editor->wholeText(), QStringLiteral("abcdef"));

    // Paste replaces the selected "a" with the clipboard's text.
    editor->selectRange(0, 1);
    m_fx.trigger(QStringLiteral("mZhantie"));
    QCOMPARE(editor->wholeText(), QStringLiteral("中文bcdef"));

    // Cut with nothing selected: text unchanged, empty text on the clipboard.
    editor->selectRange(2, 0);
    m_fx.trigger(QStringLiteral("mCut"));
    QCOMPARE(editor->wholeText(), QStringLiteral("中文bcdef"));
    QCOMPARE(clipboard->text(), QString());

    // Paste with no text on the clipboard deletes the selection.
    auto *image = new QMimeData;
    image->setImageData(QImage(2, 2, QImage::Format_RGB32));
    clipboard->setMimeData(image);
    // Selects "bcd" in "中文bcdef", so deleting it leaves "中文ef".
    editor->selectRange(2, 3);
    m_fx.trigger(QStringLiteral("mZhantie"));
    QCOMPARE(editor->wholeText(), QStringLiteral("中文ef"));

    // The menu entries are the same commands.
    editor->selectRange(0, 2);
    m_fx.trigger(QStringLiteral("mCut"));
    QCOMPARE(editor->wholeText(), QStringLiteral("ef"));
    m_fx.trigger(QStringLiteral("mZhantie"));
    QCOMPARE(editor->wholeText(), QStringLiteral("中文ef"));
}

// Switching tabs in either direction writes bin.html from the editor's current text. A CR LF
// always follows the last line, even when the text ends without one: "x" is written as "x\r\n".
void TestMainWindow::tabSwitchWritesBinHtml() {
    const QString bin = binHtmlPath();
    m_fx.editor()->setWholeText(QStringLiteral("<p>中文</p>\r\n€"));
    m_fx.tabStrip()->setCurrentIndex(1);
    QCOMPARE(readFile(bin), QByteArray("<p>\xd6\xd0\xce\xc4</p>\r\n\xa2\xe3\r\n"));
    m_fx.editor()->setWholeText(QStringLiteral("x"));
    m_fx.tabStrip()->setCurrentIndex(0);
    QCOMPARE(readFile(bin), QByteArray("x\r\n"));
}

// Waits for a successful load, then compares the rendered text, which holds a euro sign and a
// character outside the BMP.
void TestMainWindow::previewShowsChineseAndEuro() {
    QSignalSpy loaded(m_fx.preview(), &QWebEngineView::loadFinished);
    m_fx.editor()->setWholeText(QStringLiteral("<p>价格：100€ 𠀀</p>"));
    m_fx.tabStrip()->setCurrentIndex(1);
    QVERIFY(loaded.wait(15000));
    QCOMPARE(loaded.last().at(0).toBool(), true);
    QCOMPARE(renderedText(m_fx.preview()), QStringLiteral("价格：100€ 𠀀"));
}

void TestMainWindow::unwritablePreviewFileIsReported() {
    // A folder where bin.html should be: the file cannot be written.
    QVERIFY(QDir().mkpath(binHtmlPath()));
    // The reason's wording varies by system: only the program's own part is fixed.
    m_fx.prompts().expectMessagePrefix(QStringLiteral("无法写入预览文件 %1：").arg(binHtmlPath()),
                                       Prompts::Exclamation);
    // refresh returns false when the file cannot be written, and shows the exclamation message
    // instead.
    QVERIFY(!m_fx.program()->previewController()->refresh());
    VERIFY_PROMPTS(m_fx.prompts());
    // The shown text must be longer than the fixed prefix, so some reason follows it.
    QVERIFY(m_fx.prompts().shown().first().text.size() >
            QStringLiteral("无法写入预览文件 %1：").arg(binHtmlPath()).size());
    // Removes the folder so that bin.html can be written again afterwards.
    QDir(binHtmlPath()).removeRecursively();
}

// mExit ends the program but keeps bin.html, while closing the window ends it and deletes the
// file. ended() counts the endings, so 1, 2 and 3 show that each path ended exactly once.
void TestMainWindow::closeDeletesBinHtmlExitKeepsIt() {
    const QString bin = binHtmlPath();
    QVERIFY(m_fx.program()->previewController()->refresh());
    QVERIFY(QFile::exists(bin));
    m_fx.trigger(QStringLiteral("mExit"));
    QCOMPARE(m_fx.ended(), 1);
    QVERIFY(QFile::exists(bin));

    m_fx.window()->close();
    QCOMPARE(m_fx.ended(), 2);
    QVERIFY(!QFile::exists(bin));

    // Closing without a bin.html ends silently.
    m_fx.window()->show();
    m_fx.window()->close();
    QCOMPARE(m_fx.ended(), 3);
}

// binHtmlPath picks bin.html while no other copy holds its lock file, and bin2.html once that lock
// is taken; after the first call the choice is kept.
void TestMainWindow::secondCopyUsesItsOwnPreviewFile() {
    const QString folder = programFolder();
    const QString first = QDir(folder).filePath(QStringLiteral("bin.html"));
    QCOMPARE(binHtmlPath(), first); // the only copy running: bin.html as always

    // Start over as a copy started while another one runs and holds bin.html.
    setProgramFolderForTesting(folder);
    // Holding bin.html.lock in this process takes the part of the other running copy; tryLock(0)
    // takes it without waiting.
    QLockFile otherCopy(first + QStringLiteral(".lock"));
    QVERIFY(otherCopy.tryLock(0));
    QVERIFY(writeFile(first, "other copy\r\n"));

    const QString own = binHtmlPath();
    QCOMPARE(own, QDir(folder).filePath(QStringLiteral("bin2.html")));
    QCOMPARE(binHtmlPath(), own); // claimed once
    QVERIFY(m_fx.program()->previewController()->refresh());
    // The preview file holds the editor's text in the form TextCodec::record gives it, and the
    // other copy's file is left untouched.
    QCOMPARE(readFile(own), TextCodec::record(m_fx.editor()->wholeText()));
    QCOMPARE(readFile(first), QByteArray("other copy\r\n"));

    // Closing deletes this copy's file only.
    m_fx.window()->close();
    QCOMPARE(m_fx.ended(), 1);
    QVERIFY(!QFile::exists(own));
    QCOMPARE(readFile(first), QByteArray("other copy\r\n"));
}

// Layout distances are twips converted by twips(): the strip ends twips(210) before the client's
// right edge, and the editor is twips(240) narrower and twips(600) shorter than the strip. The
// preview has the editor's size.
void TestMainWindow::resizeRule() {
    QTabWidget *tabs = m_fx.tabStrip();
    QWidget *client = m_fx.window()->centralWidget();
    m_fx.window()->resize(1000, 700);
    QTRY_COMPARE(client->width(), 1000);
    const int right = tabs->geometry().right();
    QCOMPARE(client->width() - 1 - right, twips(210));
    QCOMPARE(m_fx.editor()->width(), tabs->width() - twips(240));
    QCOMPARE(m_fx.editor()->height(), tabs->height() - twips(600));
    QCOMPARE(m_fx.preview()->size(), m_fx.editor()->size());

    // Narrower than the left column: the strip keeps its width, its height still follows.
    const int widthBefore = tabs->width();
    m_fx.window()->resize(100, 600);
    QTRY_COMPARE(client->width(), 100);
    QCOMPARE(tabs->width(), widthBefore);
    // The strip's height is the client's height less twips(330), whatever the width.
    QCOMPARE(tabs->height(), client->height() - twips(330));
}

// The first size keeps the wanted proportions inside the available size and is never enlarged. The
// smaller of the two ratios decides, e.g. 887 x 552 into 800 x 480 is bound by height, 480/552, so
// the width is about 887 × 480 / 552 ≈ 771.
void TestMainWindow::clampedFirstSize_data() {
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("first");
    QTest::newRow("fits") << QSize(887, 552) << QSize(1600, 1000) << QSize(887, 552);
    QTest::newRow("fits exactly") << QSize(887, 552) << QSize(887, 552) << QSize(887, 552);
    // QT_SCALE_FACTOR=2 on 1600 x 1000 with a 40-pixel panel: 800 x 480 logical pixels of room.
    QTest::newRow("scale factor 2: too wide and too tall") << QSize(887, 552) << QSize(800, 480) << QSize(771, 480);
    QTest::newRow("too wide only") << QSize(1000, 500) << QSize(800, 1000) << QSize(800, 400);
    QTest::newRow("too tall only") << QSize(500, 1000) << QSize(1000, 800) << QSize(400, 800);
    // With no room at all the result is still 1 x 1, never an empty size.
    QTest::newRow("no room at all") << QSize(887, 552) << QSize(0, 0) << QSize(1, 1);
}

void TestMainWindow::clampedFirstSize() {
    QFETCH(QSize, wanted);
    QFETCH(QSize, available);
    QFETCH(QSize, first);
    QCOMPARE(::clampedFirstSize(wanted, available), first);
}

// The test screen (800 x 600) is narrower than the laid-out window: the window opens whole on it,
// in the laid-out proportions.
void TestMainWindow::firstSizeFitsTheScreen() {
    QMainWindow *window = m_fx.window();
    // The laid-out size is 13305 x 7905 twips of client area plus the menu bar's height.
    const QSize laidOut = twipsSize(13305, 7905) + QSize(0, window->menuBar()->sizeHint().height());
    const QRect available = window->screen()->availableGeometry();
    QVERIFY2(laidOut.width() > available.width(), "the test needs a screen smaller than the window");
    const QSize frame = window->frameGeometry().size();
    QVERIFY2(frame.width() <= available.width() && frame.height() <= available.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(frame.width()).arg(frame.height())));
    const QSize size = window->size();
    // Compares the aspect ratios by cross-multiplying; w·H and h·W may differ by up to the larger
    // laid-out side, which allows each side to be off by about one pixel after rounding.
    QVERIFY(qAbs(size.width() * laidOut.height() - size.height() * laidOut.width()) <=
            qMax(laidOut.width(), laidOut.height()));
    // The layout follows the smaller size: the tab strip ends inside the window.
    QVERIFY(m_fx.tabStrip()->geometry().right() < window->centralWidget()->width());
}

// A right click on the editor's viewport opens the edit menu with cut, copy, paste and mYJ in that
// order, separators skipped.
void TestMainWindow::rightClickShowsEditMenu() {
    CodeEditor *editor = m_fx.editor();
    editor->setWholeText(QStringLiteral("abcdef"));
    editor->selectRange(1, 2);
    QTest::mousePress(editor->viewport(), Qt::RightButton, {}, QPoint(20, 10));
    QMenu *menu = m_fx.editMenu();
    QTRY_VERIFY(menu->isVisible());
    QStringList entries;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            entries << a->objectName();
    QCOMPARE(entries, (QStringList{"mCut", "mCopy", "mZhantie", "mYJ"}));
    QCOMPARE(editor->selectionLength(), 2); // the selection survives the right click
    // Hides the menu so that it does not stay open after this test.
    menu->hide();
}

PAGORA_TEST_MAIN(TestMainWindow)
// The address chosen in 工具 → 账户服务器 is the one the next start signs in against; the
// window opens once however often the command is given.
void TestMainWindow::chosenServerAddress() {
    // Settings are cleared first and also by the scope guard on every exit, including an early
    // return on a failed check, so the stored address stays out of the other tests.
    QSettings().clear();
    auto clear = qScopeGuard([] { QSettings().clear(); });
    const QString built = m_fx.state().serverBase();
    ServerAddress::store(QStringLiteral("https://accounts.example.com/"));
    // load reads the stored address into the state.
    m_fx.program()->load();
    QCOMPARE(m_fx.state().serverBase(), QStringLiteral("https://accounts.example.com/"));
    m_fx.trigger(QStringLiteral("mServerAddress"));
    m_fx.trigger(QStringLiteral("mServerAddress"));
    // Counts the visible top-level windows named ServerAddressWindow.
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ServerAddressWindow") && w->isVisible())
            windows << w;
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows.first()->findChild<QLineEdit *>(QStringLiteral("serverAddress"))->text(),
             QStringLiteral("https://accounts.example.com/"));
    windows.first()->close();
    QSettings().clear();
    // With the settings cleared, load falls back to the address the state held before anything was
    // stored.
    m_fx.program()->load();
    QCOMPARE(m_fx.state().serverBase(), built);
}

#include "tst_mainwindow.moc"
