/*
 * Drives the statement library window through the main window fixture and checks how it loads,
 * edits and writes back fav.dat. Each test starts from a fresh fixture in init and opens the
 * window with openLibrary, which triggers the mYJ menu action and keeps the controller's window in
 * a guarded pointer. The helper click then presses that window's buttons by object name. Files are
 * read and written as raw bytes with readFile and writeFile, so line ends and encodings are
 * compared exactly. Prompts are scripted on the fixture before the click that shows them, then
 * checked with VERIFY_PROMPTS or cleared after inspecting shown().
 */
#include "base/app/appstate.h"
#include "base/app/programfolder.h"
#include "base/library/statementstore.h"
#include "gui/editor/codeeditor.h"
#include "gui/library/librarycontroller.h"
#include "gui/library/statementwindow.h"
#include "support/mainwindowfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

namespace {

// Prompt texts the tests expect, queued with expectMessage or expectInput before the click that
// shows them.
const QString loadFailed = QStringLiteral("语句列表加载失败！");
const QString emptyInput = QStringLiteral("输入语句不得为空！");
const QString inputPrompt = QStringLiteral("请输入语句：");

// Collects every row's text in order, so a whole list can be compared in one QCOMPARE; an empty
// list gives an empty QStringList.
QStringList rows(const QListWidget *list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Counts top-level StatementWindow widgets that are visible; hidden windows, or windows waiting
// for deletion after being hidden, are not counted.
int openStatementWindows() {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<StatementWindow *>(w) && w->isVisible())
            ++n;
    return n;
}

} // namespace

// Qt Test runs init before and cleanup after every slot; each _data slot supplies the rows for the
// slot of the same name without the suffix.
class TestStatementWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstOpeningWithoutFile();
    void loadAndRewrite_data();
    void loadAndRewrite();
    void unreadableFileAndFailedWrite();
    void insertByDoubleClick_data();
    void insertByDoubleClick();
    void addStatements();
    void removeStatements();
    void help();
    void openTwiceShowsOneWindow();
    void endingProgramWritesOpenList_data();
    void endingProgramWritesOpenList();
    void endingProgramWhenListCannotBeWritten_data();
    void endingProgramWhenListCannotBeWritten();
    void lineBreakRefused_data();
    void lineBreakRefused();
    void rowLimit();
    void invalidBytesAreReported();
    void twoCopiesKeepEachOthersStatements();
    void readOnlyProgramFolderKeepsItsStatements();

private:
    StatementWindow *openLibrary();
    void click(const char *button);

    // Shared fixture giving the main window, program, editor, scripted prompts and temporary
    // paths; it is set up in init and torn down in cleanup for every test.
    MainWindowFixture m_fx;
    // A QPointer becomes null only when the window object is destroyed, so QTRY_VERIFY(!m_library)
    // waits for deletion rather than for hiding.
    QPointer<StatementWindow> m_library;
};

void TestStatementWindow::init() {
    m_fx.setUp();
}

void TestStatementWindow::cleanup() {
    m_fx.closeWindow();
    QTRY_VERIFY(!m_library); // the open window goes with the main window
    m_fx.tearDown();
}

// Triggers the menu action by object name and then asks the controller for its window; while one
// is open, a second call gives back that same window.
StatementWindow *TestStatementWindow::openLibrary() {
    m_fx.trigger(QStringLiteral("mYJ"));
    m_library = m_fx.program()->libraryController()->libraryWindow();
    return m_library;
}

// Looks the button up inside the window held in m_library, so openLibrary must have run first;
// QVERIFY2 marks the test failed with the button's name when it is missing.
void TestStatementWindow::click(const char *button) {
    auto *b = m_library->findChild<QPushButton *>(QString::fromLatin1(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// With no fav.dat, the window opens empty, owns no parent, and pressing OK creates the file with
// zero bytes.
void TestStatementWindow::firstOpeningWithoutFile() {
    StatementWindow *w = openLibrary();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(!w->parentWidget()); // modeless and without an owner
    QCOMPARE(w->windowTitle(), QStringLiteral("我的语句"));
    QCOMPARE(w->list()->objectName(), QStringLiteral("fav"));
    QCOMPARE(w->list()->count(), 0);
    const QList<QPair<const char *, QString>> buttons = {
        {"btnOK", "确定"}, {"btnCancel", "取消"}, {"btnNew", "新建"}, {"btnDelete", "删除"}, {"btnHelp", "帮助"}};
    for (const auto &[name, caption] : buttons) {
        auto *b = w->findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY2(b, name);
        QCOMPARE(b->text(), caption);
    }
    auto *sync = w->findChild<QCheckBox *>(QStringLiteral("Check1"));
    QVERIFY(sync);
    QCOMPARE(sync->text(), QStringLiteral("云同步"));
    // The sync box is shown with its caption but cannot be used.
    QVERIFY(!sync->isEnabled());
    // Opening alone creates no file; it appears only when the window closes.
    QVERIFY(!QFile::exists(favDatPath()));

    click("btnOK");
    QTRY_VERIFY(!m_library);
    QCOMPARE(readFile(favDatPath()), QByteArray()); // created, 0 bytes
}

// Each row gives the file's bytes, the rows expected after loading, how the window is closed and
// the bytes expected afterwards. Every way of closing writes the list, each line ending in CR LF,
// so a last line without a line end gains one: "a\r\nb" comes back as "a\r\nb\r\n".
void TestStatementWindow::loadAndRewrite_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("closeBy"); // a button's name, or "closeBox"
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("empty file") << QByteArray() << QStringList() << "btnOK" << QByteArray();
    QTest::newRow("empty line") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"} << "btnCancel"
                                << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("last line without line end")
        << QByteArray("a\r\nb") << QStringList{"a", "b"} << "closeBox" << QByteArray("a\r\nb\r\n");
    // The bytes must come back unchanged after a load and a save, while the list shows the two
    // characters given in the row.
    QTest::newRow("outside code page 936") << QByteArray("\x95\x32\x82\x36\r\n\xd6\xd0\r\n")
                                           << QStringList{QStringLiteral("\U00020000"), QStringLiteral("中")} << "btnOK"
                                           << QByteArray("\x95\x32\x82\x36\r\n\xd6\xd0\r\n");
}

void TestStatementWindow::loadAndRewrite() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, statements);
    QFETCH(QString, closeBy);
    QFETCH(QByteArray, written);
    QVERIFY(writeFile(favDatPath(), bytes));
    StatementWindow *w = openLibrary();
    QCOMPARE(rows(w->list()), statements);
    // closeBox closes through QWidget::close, as the title-bar button does; any other value is a
    // button object name passed to click.
    if (closeBy == QLatin1String("closeBox"))
        QVERIFY(w->close());
    else
        click(closeBy.toLatin1().constData());
    // QTRY_VERIFY keeps the event loop running until the deferred deletion has happened.
    QTRY_VERIFY(!m_library);
    QCOMPARE(readFile(favDatPath()), written);
}

// Both failure paths in one test: a failed load shows a critical message yet opens an empty
// window, and a failed write on OK keeps the window open with its rows and leaves the folder's
// contents alone.
void TestStatementWindow::unreadableFileAndFailedWrite() {
    // A folder in fav.dat's place: it exists but cannot be read, and cannot be replaced.
    const QString kept = QDir(favDatPath()).filePath(QStringLiteral("kept.txt"));
    QVERIFY(QDir().mkpath(favDatPath()));
    QVERIFY(writeFile(kept, "old"));
    // The load failure message must be shown while the window opens; VERIFY_PROMPTS below checks
    // that it was.
    m_fx.prompts().expectMessage(loadFailed, Prompts::Critical, AppText::appTitle);
    StatementWindow *w = openLibrary();
    VERIFY_PROMPTS(m_fx.prompts());
    QVERIFY(w->isVisible()); // opens all the same
    QCOMPARE(w->list()->count(), 0);

    m_fx.prompts().expectInput(inputPrompt, QStringLiteral("keep me"));
    click("btnNew");
    // The write fails because fav.dat is a folder, so OK does not close the window.
    click("btnOK");
    QVERIFY(m_library);
    QVERIFY(w->isVisible());
    QCOMPARE(rows(w->list()), QStringList{"keep me"});
    // The write failure message is the one prompt not queued beforehand, so it is inspected
    // through shown() instead of being scripted.
    QCOMPARE(m_fx.prompts().unexpected().size(), 1);
    const ScriptedPrompts::Shown shown = m_fx.prompts().shown().last();
    QCOMPARE(shown.style, int(Prompts::Critical));
    QVERIFY2(shown.text.contains(QDir::toNativeSeparators(favDatPath())), qPrintable(shown.text));
    m_fx.prompts().clear(); // the reason's wording varies by system
    QCOMPARE(readFile(kept), QByteArray("old"));

    // Once the cause is gone, closing writes the list.
    QVERIFY(QDir(favDatPath()).removeRecursively());
    click("btnCancel");
    QTRY_VERIFY(!m_library);
    // Only the statement added while the file was unreadable is written, since nothing was loaded
    // from the folder.
    QCOMPARE(readFile(favDatPath()), QByteArray("keep me\r\n"));
}

// Each row sets the editor text and a selection by offset and length, then double-clicks one
// library row. The statement goes after the selection, not over it: offset 2 and length 2 in
// abcdef select cd, so X lands at position 4, giving abcdXef.
void TestStatementWindow::insertByDoubleClick_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    // Rows of the library: "X", "", "中\U00020000".
    QTest::newRow("after the selection") << "abcdef" << 2 << 2 << 0 << "abcdXef";
    QTest::newRow("caret at the end") << "abcdef" << 6 << 0 << 0 << "abcdefX";
    QTest::newRow("empty row inserts nothing") << "abcdef" << 2 << 2 << 1 << "abcdef";
    // Offset 1 in ab puts the two-character statement between a and b, checking that a character
    // outside the BMP is inserted whole.
    QTest::newRow("non-BMP statement") << "ab" << 1 << 0 << 2 << "a中\U00020000b";
}

void TestStatementWindow::insertByDoubleClick() {
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(int, row);
    QFETCH(QString, expected);
    // The rows are written with the store's own serializer, so this test does not depend on the
    // file's byte layout.
    QVERIFY(writeFile(favDatPath(), StatementStore::serialize({"X", "", QStringLiteral("中\U00020000")})));
    CodeEditor *editor = m_fx.editor();
    editor->setWholeText(text);
    // Cleared here so the modified check below shows only whether the double-click changed the
    // text.
    editor->setModified(false);
    editor->selectRange(offset, length);

    StatementWindow *w = openLibrary();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QListWidget *fav = w->list();
    const QPoint centre = fav->visualItemRect(fav->item(row)).center();
    // A single click selects the row first, then the double-click activates it, as a user does.
    QTest::mouseClick(fav->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(fav->viewport(), Qt::LeftButton, {}, centre);

    QCOMPARE(editor->wholeText(), expected);
    // An empty row leaves the text as it was and so must leave the editor unmodified.
    QCOMPARE(editor->isModified(), text != expected);
    // The window stays with its selection; no preview, no file written.
    QVERIFY(w->isVisible());
    QCOMPARE(fav->currentRow(), row);
    QVERIFY(fav->item(row)->isSelected());
    QVERIFY(!QFile::exists(binHtmlPath()));
}

void TestStatementWindow::addStatements() {
    QVERIFY(writeFile(favDatPath(), "old\r\n"));
    StatementWindow *w = openLibrary();
    // An empty answer, as from a cancelled input dialog, shows the empty-input message and adds
    // nothing; whitespace-only text and a repeated statement are both accepted as typed.
    m_fx.prompts()
        .expectInput(inputPrompt, QStringLiteral("<hr>"))
        .expectInput(inputPrompt, QString()) // cancelled
        .expectMessage(emptyInput, Prompts::Critical, AppText::appTitle)
        .expectInput(inputPrompt, QStringLiteral("   "))
        .expectInput(inputPrompt, QStringLiteral("<hr>"));
    // Four clicks for five prompts: the empty-input message follows the second input without a
    // click of its own.
    for (int i = 0; i < 4; ++i)
        click("btnNew");
    VERIFY_PROMPTS(m_fx.prompts());
    QCOMPARE(rows(w->list()), (QStringList{"old", "<hr>", "   ", "<hr>"}));
    QCOMPARE(readFile(favDatPath()), QByteArray("old\r\n")); // written only at closing

    click("btnCancel"); // 取消 keeps the changes too
    QTRY_VERIFY(!m_library);
    QCOMPARE(readFile(favDatPath()), QByteArray("old\r\n<hr>\r\n   \r\n<hr>\r\n"));
}

// Delete acts only on a selected row, silently doing nothing otherwise; removing every row and
// pressing OK writes a zero-byte file.
void TestStatementWindow::removeStatements() {
    QVERIFY(writeFile(favDatPath(), "a\r\nb\r\nc\r\n"));
    StatementWindow *w = openLibrary();
    QListWidget *fav = w->list();
    click("btnDelete"); // nothing selected: nothing happens, silently
    QCOMPARE(rows(fav), (QStringList{"a", "b", "c"}));

    // Row 1 is b, so this Delete removes it and leaves a and c.
    fav->setCurrentRow(1);
    click("btnDelete");
    QCOMPARE(rows(fav), (QStringList{"a", "c"}));
    click("btnDelete"); // the selection went with the row
    QCOMPARE(rows(fav), (QStringList{"a", "c"}));
    // Deleting changes only the list; the file keeps all three lines until the window closes.
    QCOMPARE(readFile(favDatPath()), QByteArray("a\r\nb\r\nc\r\n"));

    fav->setCurrentRow(1);
    click("btnDelete");
    fav->setCurrentRow(0);
    click("btnDelete");
    QCOMPARE(fav->count(), 0);
    click("btnOK");
    QTRY_VERIFY(!m_library);
    QCOMPARE(readFile(favDatPath()), QByteArray()); // 0 bytes
}

// The help text must match exactly, CR separators included, and is shown as an information message
// with the application title.
void TestStatementWindow::help() {
    openLibrary();
    m_fx.prompts().expectMessage(
        QStringLiteral("帮助：\r--双击语句名称以使用语句！\r--点击[新建]以添加语句！\r--点击[删除]以删除语句！"),
        Prompts::Information, AppText::appTitle);
    click("btnHelp");
}

// Opening again while the window is open returns that window without reloading: the unsaved row b
// stays, and the text written to disk in between is not shown.
void TestStatementWindow::openTwiceShowsOneWindow() {
    QVERIFY(writeFile(favDatPath(), "a\r\n"));
    StatementWindow *first = openLibrary();
    m_fx.prompts().expectInput(inputPrompt, QStringLiteral("b"));
    click("btnNew");
    QVERIFY(writeFile(favDatPath(), "changed on disk\r\n"));

    // The editor's right-button menu is the same menu: its entry opens the same window.
    QCOMPARE(openLibrary(), first);
    QCOMPARE(rows(first->list()), (QStringList{"a", "b"}));
    QCOMPARE(openStatementWindows(), 1);
}

// The program can end by its exit menu entry or by closing the main window; both must write the
// open list.
void TestStatementWindow::endingProgramWritesOpenList_data() {
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("退出 menu entry") << true;
    QTest::newRow("closing the main window") << false;
}

void TestStatementWindow::endingProgramWritesOpenList() {
    QFETCH(bool, byMenu);
    QVERIFY(writeFile(favDatPath(), "a\r\n"));
    openLibrary();
    m_fx.prompts().expectInput(inputPrompt, QStringLiteral("new one"));
    click("btnNew");
    if (byMenu)
        m_fx.trigger(QStringLiteral("mExit"));
    else
        m_fx.window()->close();
    // ended counts how often the program ended; exactly one is expected here.
    QCOMPARE(m_fx.ended(), 1);
    QCOMPARE(readFile(favDatPath()), QByteArray("a\r\nnew one\r\n"));
    // The controller forgets its window at once, while the widget's own deletion may still be
    // pending, as the QTRY below allows.
    QVERIFY(!m_fx.program()->libraryController()->libraryWindow());
    QTRY_VERIFY(!m_library);
}

// Each choice in the error question maps to whether the program ends and what is on disk
// afterwards: only retry writes fav.dat, only save as writes the other file, giving up ends with
// neither, and closing the question keeps the program and its window.
void TestStatementWindow::endingProgramWhenListCannotBeWritten_data() {
    QTest::addColumn<int>("choice"); // -1: the question closed, 0 重试, 1 另存为..., 2 放弃更改并退出
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QByteArray>("favAfter"); // fav.dat afterwards ("-": still a folder)
    QTest::addColumn<QByteArray>("savedAs");  // the file chosen with 另存为... ("-": none)
    QTest::newRow("closed: keeps running") << -1 << false << QByteArray("-") << QByteArray("-");
    QTest::newRow("retry writes fav.dat") << 0 << true << QByteArray("a\r\nb\r\n") << QByteArray("-");
    QTest::newRow("save as") << 1 << true << QByteArray("-") << QByteArray("a\r\nb\r\n");
    QTest::newRow("give up") << 2 << true << QByteArray("-") << QByteArray("-");
}

// The list cannot be written when the program ends: the user is asked, never trapped.
void TestStatementWindow::endingProgramWhenListCannotBeWritten() {
    QFETCH(int, choice);
    QFETCH(bool, ends);
    QFETCH(QByteArray, favAfter);
    QFETCH(QByteArray, savedAs);
    QVERIFY(writeFile(favDatPath(), "a\r\n"));
    StatementWindow *w = openLibrary();
    m_fx.prompts().expectInput(inputPrompt, QStringLiteral("b"));
    click("btnNew");
    // fav.dat turns into a folder: the list can no longer be written.
    QVERIFY(QFile::remove(favDatPath()));
    QVERIFY(QDir().mkpath(favDatPath()));

    // The path is shown with native separators, as elsewhere in the program's messages.
    const QString question = QStringLiteral("无法保存语句列表：写入文件 ") + QDir::toNativeSeparators(favDatPath());
    const QString other = m_fx.path(QStringLiteral("other.dat"));
    if (choice == 0) {
        // The first try fails again; the second, with the folder gone, succeeds.
        m_fx.prompts().expectChoice(question, 0).expectChoice(question, 0, [] {
            QVERIFY(QDir(favDatPath()).removeRecursively());
        });
    } else {
        m_fx.prompts().expectChoice(question, choice);
        if (choice == 1)
            m_fx.prompts().expectSave(QStringLiteral("savefav"), other);
    }
    m_fx.trigger(QStringLiteral("mExit"));
    VERIFY_PROMPTS(m_fx.prompts());
    // Index 1 is the question: the prompt at index 0 is the input that added row b.
    const ScriptedPrompts::Shown &asked = m_fx.prompts().shown().at(1);
    QCOMPARE(asked.buttons,
             (QStringList{QStringLiteral("重试"), QStringLiteral("另存为..."), QStringLiteral("放弃更改并退出")}));
    QCOMPARE(asked.style, int(Prompts::Critical));
    QVERIFY2(asked.text.contains(QStringLiteral("将全部丢失")), qPrintable(asked.text));
    m_fx.prompts().clear();

    QCOMPARE(m_fx.ended(), ends ? 1 : 0);
    // When the program keeps running the window stays open with both rows; otherwise it is
    // destroyed.
    QTRY_COMPARE(bool(m_library), !ends);
    if (!ends)
        QCOMPARE(rows(w->list()), (QStringList{"a", "b"}));
    if (favAfter == "-")
        QVERIFY(QFileInfo(favDatPath()).isDir());
    else
        QCOMPARE(readFile(favDatPath()), favAfter);
    if (savedAs == "-")
        QVERIFY(!QFile::exists(other));
    else
        QCOMPARE(readFile(other), savedAs);
    // Removes any leftover folder so the next data row starts without it.
    QDir(favDatPath()).removeRecursively();
}

// A CR, an LF or a CR LF anywhere in the typed text, at its end too, must each be refused.
void TestStatementWindow::lineBreakRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("CR") << QStringLiteral("<b>\r</b>");
    QTest::newRow("CR LF") << QStringLiteral("<b>\r\n</b>");
    QTest::newRow("LF") << QStringLiteral("<b>\n</b>");
    QTest::newRow("at the end") << QStringLiteral("<br>\r");
}

// A statement with a line break would come back as two after the next start.
void TestStatementWindow::lineBreakRefused() {
    QFETCH(QString, typed);
    QVERIFY(writeFile(favDatPath(), "old\r\n"));
    StatementWindow *w = openLibrary();
    m_fx.prompts()
        .expectInput(inputPrompt, typed)
        .expectMessage(QStringLiteral("语句中不能有换行：每条语句只能是一行文字，请重新输入。"), Prompts::Critical);
    click("btnNew");
    VERIFY_PROMPTS(m_fx.prompts());
    // The refused text is not added, and the file keeps its old content after OK.
    QCOMPARE(rows(w->list()), QStringList{"old"});
    click("btnOK");
    QTRY_VERIFY(!m_library);
    QCOMPARE(readFile(favDatPath()), QByteArray("old\r\n"));
}

void TestStatementWindow::rowLimit() {
    QStringList all;
    // Builds maxStatements + 2 rows named s0, s1 and so on, so the file holds two more lines than
    // the window shows.
    for (int i = 0; i < StatementStore::maxStatements + 2; ++i)
        all << QStringLiteral("s%1").arg(i);
    const QByteArray bytes = StatementStore::serialize(all);
    QVERIFY(writeFile(favDatPath(), bytes));

    StatementWindow *w = openLibrary();
    QCOMPARE(w->list()->count(), StatementStore::maxStatements);
    // The warning about the limit is not scripted, so it is found through shown() and must be an
    // exclamation message.
    QCOMPARE(m_fx.prompts().unexpected().size(), 1);
    QCOMPARE(m_fx.prompts().shown().last().style, int(Prompts::Exclamation));
    QVERIFY(m_fx.prompts().shown().last().text.contains(QStringLiteral("32767")));
    m_fx.prompts().clear();

    // Full: 新建 says so without asking for a statement.
    click("btnNew");
    // shown() was cleared above, so a size of 1 proves that no input prompt came with the message.
    QCOMPARE(m_fx.prompts().shown().size(), 1);
    QCOMPARE(m_fx.prompts().shown().last().kind, QStringLiteral("message"));
    QVERIFY(m_fx.prompts().shown().last().text.contains(QStringLiteral("32767")));
    m_fx.prompts().clear();
    QCOMPARE(w->list()->count(), StatementStore::maxStatements);

    // The lines not shown are not lost.
    click("btnOK");
    QTRY_VERIFY(!m_library);
    QCOMPARE(readFile(favDatPath()), bytes);
}

// A byte that cannot be decoded loads as U+FFFD and raises one unscripted exclamation message
// naming the file.
void TestStatementWindow::invalidBytesAreReported() {
    QVERIFY(writeFile(favDatPath(), "a\r\n\xff\r\n"));
    StatementWindow *w = openLibrary();
    QCOMPARE(rows(w->list()), (QStringList{"a", QStringLiteral("\uFFFD")}));
    QCOMPARE(m_fx.prompts().unexpected().size(), 1);
    QCOMPARE(m_fx.prompts().shown().last().style, int(Prompts::Exclamation));
    QVERIFY(m_fx.prompts().shown().last().text.contains(QDir::toNativeSeparators(favDatPath())));
    m_fx.prompts().clear();
}

// Two windows on the same file merge on closing: each applies its own additions and deletions to
// what is on disk then, so neither loses the other's changes.
void TestStatementWindow::twoCopiesKeepEachOthersStatements() {
    QVERIFY(writeFile(favDatPath(), "old\r\nkept\r\n"));
    StatementWindow *a = openLibrary();
    // The statement window of a second copy of the program, open at the same time.
    QPointer<StatementWindow> b = new StatementWindow;
    // A window made directly fills its list through load before it is shown.
    b->load();
    b->show();
    QCOMPARE(rows(b->list()), (QStringList{"old", "kept"}));
    // Unlike click, this helper works on window b and does not check that the button exists.
    auto clickB = [&b](const char *button) {
        QTest::mouseClick(b->findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
    };

    m_fx.prompts().expectInput(inputPrompt, QStringLiteral("A的语句"));
    click("btnNew");
    m_fx.prompts().expectInput(inputPrompt, QStringLiteral("B的语句"));
    clickB("btnNew");
    b->list()->setCurrentRow(0);
    clickB("btnDelete");
    // Changes made in b do not reach a's list while both are open.
    QCOMPARE(rows(a->list()), (QStringList{"old", "kept", QStringLiteral("A的语句")}));

    click("btnOK");
    QTRY_VERIFY(!m_library);
    QCOMPARE(readFile(favDatPath()), StatementStore::serialize({"old", "kept", QStringLiteral("A的语句")}));
    clickB("btnCancel");
    QTRY_VERIFY(!b);
    // b's deletion of old and its addition are applied on top of what a wrote, which keeps A's
    // statement.
    QCOMPARE(readFile(favDatPath()),
             StatementStore::serialize({"kept", QStringLiteral("A的语句"), QStringLiteral("B的语句")}));

    // A fresh opening reads the merged file.
    QCOMPARE(rows(openLibrary()->list()), (QStringList{"kept", QStringLiteral("A的语句"), QStringLiteral("B的语句")}));
}

void TestStatementWindow::readOnlyProgramFolderKeepsItsStatements() {
    // The executable's folder cannot be written to: the program's files move to the per-user
    // folder, and the statements saved beside the executable are where the list starts from.
    const QString exeFolder = m_fx.path(QStringLiteral("exe"));
    const QString userFolder = m_fx.path(QStringLiteral("user"));
    QVERIFY(QDir().mkpath(exeFolder));
    QVERIFY(QDir().mkpath(userFolder));
    const QString beside = QDir(exeFolder).filePath(QStringLiteral("fav.dat"));
    QVERIFY(writeFile(beside, "a\r\nb\r\n"));
    // Redirects the program folder for this test: the fav.dat and bin.html paths now point into
    // the per-user folder, as the two checks below confirm.
    setReadOnlyProgramFolderForTesting(exeFolder, userFolder);
    QCOMPARE(favDatPath(), QDir(userFolder).filePath(QStringLiteral("fav.dat")));
    QCOMPARE(QFileInfo(binHtmlPath()).path(), userFolder);

    StatementWindow *w = openLibrary();
    QCOMPARE(rows(w->list()), (QStringList{"a", "b"}));
    m_fx.prompts().expectInput(inputPrompt, QStringLiteral("c"));
    click("btnNew");
    click("btnOK");
    QTRY_VERIFY(!m_library);
    QCOMPARE(readFile(favDatPath()), QByteArray("a\r\nb\r\nc\r\n"));
    // The copy beside the executable is only read, never written.
    QCOMPARE(readFile(beside), QByteArray("a\r\nb\r\n"));

    // From now on the per-user file is the list.
    QVERIFY(writeFile(beside, "other\r\n"));
    QCOMPARE(rows(openLibrary()->list()), (QStringList{"a", "b", "c"}));
}

PAGORA_TEST_MAIN(TestStatementWindow)
#include "tst_statementwindow.moc"
