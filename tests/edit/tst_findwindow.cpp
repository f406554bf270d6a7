/*
 * Drives the find-and-replace window the way a user would, through a fresh main window built for
 * each test. Each test opens the window through the mFind action with openFind, which stores it in
 * m_find, fills its combo boxes and clicks buttons by object name. The checks look at the status
 * label, the editor text, the caret offset and the selection, all counted in UTF-16 units. Other
 * tests cover replace-all on a worker thread held at a probe, match and tag highlighting read back
 * as Scintilla indicators, the F3 keys with no window open, and the go-to-line prompt.
 */
#include "gui/edit/findcontroller.h"
#include "gui/edit/findwindow.h"
#include "gui/edit/tagmatcher.h"
#include "gui/editor/codeeditor.h"
#include "support/mainwindowfixture.h"
#include "support/testmain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>

#include <atomic>
#include <memory>

namespace {

// A line on which (a+)+b backtracks without end: the engine gives up on it.
QString longLine() {
    // The line holds no b, so every way of splitting the 5000 a's among the groups is tried before
    // the match fails at the trailing '!'.
    return QString(5000, u'a') + u'!';
}

} // namespace

class TestFindWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowTexts();
    void findNextPreviousAndWrap();
    void statusForErrorsAndMisses();
    void replaceOneThenNext();
    void replaceAllIsOneUndoStep();
    void replaceAllInSelection();
    void replaceOneInSelectionStaysInside();
    void tooComplex_data();
    void tooComplex();
    void replaceAllInTheBackground_data();
    void replaceAllInTheBackground();
    void highlightsMatchesWhileOpen();
    void keysWithoutTheWindow();
    void goToLine_data();
    void goToLine();
    void tagPairAtCaret();

private:
    QMainWindow *window() const { return m_fx.window(); }
    CodeEditor *editor() const { return m_fx.editor(); }
    // Sets the replace field as well, so a call with no replacement leaves it empty and a later
    // replace removes the match.
    FindWindow *openFind(const QString &pattern, const QString &replacement = {});
    // A failing QVERIFY2 returns only from this helper; the failure is still recorded, but the
    // calling test runs on.
    void click(const char *button);
    // Needs m_find, so openFind or a direct assignment must come first.
    QString status() const { return m_find->findChild<QLabel *>(QStringLiteral("lblStatus"))->text(); }
    // Reads the selection as whole-text units from the caret onward, which assumes the caret sits
    // at the start of a found match.
    QString selection() const {
        return editor()->wholeText().mid(editor()->caretOffset(), editor()->selectionLength());
    }

    // Set up in init and torn down in cleanup, so no test sees another test's window, editor or
    // history.
    MainWindowFixture m_fx;
    FindWindow *m_find = nullptr;
};

void TestFindWindow::init() {
    m_fx.setUp();
    // Cleared so that a window from an earlier test is never reached through status() or click().
    m_find = nullptr;
    // 全部替换 on these small pages is done within the click, however busy the machine.
    m_fx.program()->findController()->setProgressDelay(600000);
}

void TestFindWindow::cleanup() {
    m_fx.tearDown();
}

FindWindow *TestFindWindow::openFind(const QString &pattern, const QString &replacement) {
    m_fx.trigger(QStringLiteral("mFind"));
    // Taken after the trigger, so this is the window the action created or brought to the front.
    m_find = m_fx.program()->findController()->findWindow();
    m_find->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(pattern);
    m_find->findChild<QComboBox *>(QStringLiteral("cboReplace"))->setEditText(replacement);
    return m_find;
}

void TestFindWindow::click(const char *button) {
    auto *b = m_find->findChild<QPushButton *>(QString::fromLatin1(button));
    QVERIFY2(b, button);
    b->click();
}

void TestFindWindow::windowTexts() {
    FindWindow *w = openFind(QString());
    QCOMPARE(w->objectName(), QStringLiteral("FrmFind"));
    QCOMPARE(w->windowTitle(), QStringLiteral("查找和替换"));
    QVERIFY(!w->windowIcon().isNull());
    QVERIFY(!w->isModal());
    QVERIFY(w->isVisible());
    // Checkbox labels come first, then button labels, each in the order of the lists, to match one
    // expected list.
    QStringList texts;
    for (const char *name : {"chkCase", "chkWord", "chkRegex", "chkSelection", "chkWrap"})
        texts << w->findChild<QCheckBox *>(QString::fromLatin1(name))->text();
    for (const char *name : {"cmdFindNext", "cmdFindPrevious", "cmdReplace", "cmdReplaceAll", "cmdCount", "cmdClose"})
        texts << w->findChild<QPushButton *>(QString::fromLatin1(name))->text();
    QCOMPARE(texts, (QStringList{"区分大小写", "全字匹配", "正则表达式", "仅在选区中", "循环查找", "查找下一个",
                                 "查找上一个", "替换", "全部替换", "计数", "关闭"}));
    // Wrapping is on when the window opens.
    QVERIFY(w->findChild<QCheckBox *>(QStringLiteral("chkWrap"))->isChecked());

    // One window at a time; Ctrl+H brings the same one with the replace field focused.
    auto *replaceKey = window()->findChild<QAction *>(QStringLiteral("kReplace"));
    QCOMPARE(replaceKey->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
    replaceKey->trigger();
    QCOMPARE(m_fx.program()->findController()->findWindow(), w);
    // Retried because the focus moves only once the event loop runs.
    QTRY_VERIFY(w->findChild<QComboBox *>(QStringLiteral("cboReplace"))->hasFocus());

    // Each field keeps its last 20 entries, newest first, without repeats.
    editor()->setWholeText(QStringLiteral("x"));
    auto *find = w->findChild<QComboBox *>(QStringLiteral("cboFind"));
    // i % 22 gives 0 to 21 and then 0, 1, 2 again. The repeats move to the front, so the list
    // reads 2, 1, 0, 21, 20 and so on, and the cap of 20 drops 4 down to 0's old slot, ending at
    // 5.
    for (int i = 0; i < 25; ++i) {
        find->setEditText(QString::number(i % 22));
        click("cmdCount");
    }
    QCOMPARE(find->count(), 20);
    QCOMPARE(find->itemText(0), QStringLiteral("2"));
    QCOMPARE(find->itemText(1), QStringLiteral("1"));
    QCOMPARE(find->currentText(), QStringLiteral("2"));

    click("cmdClose");
    QTRY_VERIFY(!m_fx.program()->findController()->findWindow());
    // A new window remembers what was searched.
    openFind(QStringLiteral("ignored"));
    QCOMPARE(m_find->findChild<QComboBox *>(QStringLiteral("cboFind"))->count(), 20);
}

void TestFindWindow::findNextPreviousAndWrap() {
    // UTF-16 offsets: 中文 at 0, 😀 at 2–3, then a space and abc, \r at 8, \n at 9, 中文 at 10, a
    // space, 😀 at 13–14 and 中文 at 15. That makes three matches, at 0, 10 and 15.
    editor()->setWholeText(QStringLiteral("中文😀 abc\r\n中文 😀中文"));
    editor()->selectRange(0, 0);
    openFind(QStringLiteral("中文"));
    click("cmdFindNext");
    // The status reads "match 1 of 3". The later ones add that the search restarted from the
    // beginning, or from the end.
    QCOMPARE(status(), QStringLiteral("第 1 个，共 3 个"));
    QCOMPARE(editor()->caretOffset(), 0);
    QCOMPARE(selection(), QStringLiteral("中文"));
    click("cmdFindNext");
    QCOMPARE(editor()->caretOffset(), 10); // CR LF counts two
    click("cmdFindNext");
    QCOMPARE(status(), QStringLiteral("第 3 个，共 3 个"));
    QCOMPARE(editor()->caretOffset(), 15); // after a non-BMP character: two units
    click("cmdFindNext");
    QCOMPARE(status(), QStringLiteral("第 1 个，共 3 个（已从头重新开始）"));
    click("cmdFindPrevious");
    QCOMPARE(status(), QStringLiteral("第 3 个，共 3 个（已从末尾重新开始）"));

    m_find->findChild<QCheckBox *>(QStringLiteral("chkWrap"))->setChecked(false);
    // With wrapping off, a find past the last match reports that the end was reached and leaves
    // the caret where it was.
    click("cmdFindNext");
    QCOMPARE(status(), QStringLiteral("已到末尾，后面找不到“中文”"));
    QCOMPARE(editor()->caretOffset(), 15);

    // F3 and Shift+F3 work from the editor with the window's query.
    auto *previousKey = window()->findChild<QAction *>(QStringLiteral("kFindPrevious"));
    QCOMPARE(previousKey->shortcut(), QKeySequence(QStringLiteral("Shift+F3")));
    // From the match at 15, the previous match is the one at 10.
    previousKey->trigger();
    QCOMPARE(editor()->caretOffset(), 10);

    // A regular expression across the CR LF; the pair is matched whole.
    m_find->findChild<QCheckBox *>(QStringLiteral("chkRegex"))->setChecked(true);
    m_find->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(QStringLiteral("c\\r\\n."));
    // The regex match starts at c (offset 7) and takes \r\n as two units followed by 中.
    editor()->selectRange(0, 0);
    click("cmdFindNext");
    QCOMPARE(selection(), QStringLiteral("c\r\n中"));
}

void TestFindWindow::statusForErrorsAndMisses() {
    editor()->setWholeText(QStringLiteral("abc"));
    editor()->selectRange(1, 0);
    openFind(QStringLiteral("xyz"));
    click("cmdFindNext");
    QCOMPARE(status(), QStringLiteral("找不到“xyz”"));
    // A miss moves nothing and selects nothing.
    QCOMPARE(editor()->caretOffset(), 1);
    QCOMPARE(editor()->selectionLength(), 0);
    click("cmdCount");
    QCOMPARE(status(), QStringLiteral("找不到“xyz”"));

    m_find->findChild<QCheckBox *>(QStringLiteral("chkRegex"))->setChecked(true);
    m_find->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(QStringLiteral("a(b"));
    click("cmdReplaceAll");
    // Only the prefix is compared: it gives the error position, 3 for "a(b", and the engine's own
    // message follows it.
    QVERIFY2(status().startsWith(QStringLiteral("正则表达式有误（位置 3）：")), qPrintable(status()));
    QCOMPARE(editor()->wholeText(), QStringLiteral("abc"));

    m_find->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(QString());
    click("cmdFindNext");
    // An empty pattern asks for input instead of searching.
    QCOMPARE(status(), QStringLiteral("请输入要查找的内容"));
}

void TestFindWindow::replaceOneThenNext() {
    editor()->setWholeText(QStringLiteral("cat Cat cat"));
    editor()->selectRange(0, 0);
    openFind(QStringLiteral("cat"), QStringLiteral("狗"));
    // Case-sensitive, so "Cat" is never a match.
    m_find->findChild<QCheckBox *>(QStringLiteral("chkCase"))->setChecked(true);
    // Without a match selected, 替换 only finds the first.
    click("cmdReplace");
    QCOMPARE(editor()->wholeText(), QStringLiteral("cat Cat cat"));
    QCOMPARE(editor()->caretOffset(), 0);
    click("cmdReplace");
    QCOMPARE(editor()->wholeText(), QStringLiteral("狗 Cat cat"));
    // 狗 is one unit, so "狗 Cat cat" puts the remaining "cat" at 6. It is selected, and the status
    // counts it as the only match left.
    QCOMPARE(editor()->caretOffset(), 6);
    QCOMPARE(selection(), QStringLiteral("cat"));
    QCOMPARE(status(), QStringLiteral("第 1 个，共 1 个"));
}

void TestFindWindow::replaceAllIsOneUndoStep() {
    const QString before = QStringLiteral("<p>一</p>\r\n<p>二</p>\r\n<p>😀</p>\r\n");
    editor()->setWholeText(before);
    // The caret is placed at the end, and the check below expects it there again after the
    // replacement.
    editor()->selectRange(int(before.size()), 0);
    // The lazy group stops at the first </p>, so each line gives one match, and $1 carries its
    // text, the emoji included.
    openFind(QStringLiteral("<p>(.*?)</p>"), QStringLiteral("<li>$1</li>"));
    m_find->findChild<QCheckBox *>(QStringLiteral("chkRegex"))->setChecked(true);
    click("cmdReplaceAll");
    const QString after = QStringLiteral("<li>一</li>\r\n<li>二</li>\r\n<li>😀</li>\r\n");
    QCOMPARE(editor()->wholeText(), after);
    QCOMPARE(status(), QStringLiteral("已替换 3 处"));
    QCOMPARE(editor()->caretOffset(), int(after.size())); // the caret stays at the end
    editor()->undo();
    // A single undo restores all three lines.
    QCOMPARE(editor()->wholeText(), before);
    editor()->redo();
    QCOMPARE(editor()->wholeText(), after);
}

void TestFindWindow::replaceAllInSelection() {
    editor()->setWholeText(QStringLiteral("a a a a"));
    // Offsets 2 to 4 select "a a", the middle two of the four a's.
    editor()->selectRange(2, 3);
    openFind(QStringLiteral("a"), QStringLiteral("bb"));
    m_find->findChild<QCheckBox *>(QStringLiteral("chkSelection"))->setChecked(true);
    click("cmdReplaceAll");
    QCOMPARE(editor()->wholeText(), QStringLiteral("a bb bb a"));
    QCOMPARE(status(), QStringLiteral("已替换 2 处"));
    // The range grew with its text and stays selected.
    QCOMPARE(editor()->caretOffset(), 2);
    // Each a becomes bb, so "a a" (length 3) grows to "bb bb" (length 5) and stays selected from
    // offset 2.
    QCOMPARE(editor()->selectionLength(), 5);
    click("cmdCount");
    // The count stays inside the grown selection, which now holds no a.
    QCOMPARE(status(), QStringLiteral("找不到“a”"));
}

void TestFindWindow::replaceOneInSelectionStaysInside() {
    // A greedy group could reach past the range if the match were taken again without its bound.
    editor()->setWholeText(QStringLiteral("aaaa"));
    editor()->selectRange(0, 2);
    openFind(QStringLiteral("(a+)"), QStringLiteral("[$1]"));
    m_find->findChild<QCheckBox *>(QStringLiteral("chkRegex"))->setChecked(true);
    m_find->findChild<QCheckBox *>(QStringLiteral("chkSelection"))->setChecked(true);
    click("cmdReplace");
    // Only the selected "aa" is bracketed; the last two a's stay as text.
    QCOMPARE(editor()->wholeText(), QStringLiteral("[aa]aa"));
}

void TestFindWindow::tooComplex_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("selected");

    const QString alone = longLine() + "\r\naab";
    const QString between = "aab\r\n" + longLine() + "\r\naab";
    // The start of the last aab, after the long line.
    const int third = int(between.size()) - 3;
    // The long line is never taken for "no match": the search stops there and says so.
    QTest::newRow("find next stops") << alone << 0 << "cmdFindNext"
                                     << "表达式过于复杂，在第 1 行停止"
                                     << "";
    QTest::newRow("find next before the stop") << between << 0 << "cmdFindNext"
                                               << "第 1 个（计数时表达式过于复杂，在第 2 行停止）"
                                               << "aab";
    // From offset 3, just past the first aab, the next search runs into the long line and stops
    // there.
    QTest::newRow("find next into the stop") << between << 3 << "cmdFindNext"
                                             << "表达式过于复杂，在第 2 行停止"
                                             << "";
    QTest::newRow("find next past the stop") << between << third << "cmdFindNext"
                                             << "已找到（计数时表达式过于复杂，在第 2 行停止）"
                                             << "aab";
    QTest::newRow("find previous across the stop") << between << int(between.size()) << "cmdFindPrevious"
                                                   << "表达式过于复杂，在第 2 行停止"
                                                   << "";
    QTest::newRow("count") << between << 0 << "cmdCount"
                           << "表达式过于复杂，在第 2 行停止，此前共 1 个"
                           << "";
    // All or nothing: one replacement before the long line would look like all of them.
    QTest::newRow("replace all changes nothing") << between << 0 << "cmdReplaceAll"
                                                 << "表达式过于复杂，在第 2 行停止，未替换"
                                                 << "";
}

void TestFindWindow::tooComplex() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, button);
    QFETCH(QString, status);
    QFETCH(QString, selected);
    editor()->setWholeText(text);
    // Cleared so the last check can show that no button changed the page.
    editor()->setModified(false);
    editor()->selectRange(caret, 0);
    openFind(QStringLiteral("(a+)+b"), QStringLiteral("X"));
    m_find->findChild<QCheckBox *>(QStringLiteral("chkRegex"))->setChecked(true);
    click(qPrintable(button));
    QCOMPARE(this->status(), status);
    QCOMPARE(selection(), selected);
    if (selected.isEmpty())
        QCOMPARE(editor()->caretOffset(), caret);
    QCOMPARE(editor()->wholeText(), text);
    QVERIFY(!editor()->isModified());
}

void TestFindWindow::replaceAllInTheBackground_data() {
    // An empty value lets the worker finish; "cmdCancel" clicks cancel, "edit" inserts text into
    // the page, and "close" closes the window while the worker waits.
    QTest::addColumn<QString>("meanwhile"); // what happens while the new text is worked out
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("after");
    QTest::newRow("completed") << ""
                               << "已替换 3 处"
                               << "<b>一</b><b>二</b><b>三</b>";
    QTest::newRow("cancelled") << "cmdCancel"
                               << "已取消全部替换，页面未改动"
                               << "<i>一</i><i>二</i><i>三</i>";
    QTest::newRow("page edited") << "edit"
                                 << "页面已改动，全部替换已取消"
                                 << "x<i>一</i><i>二</i><i>三</i>";
    QTest::newRow("window closed") << "close"
                                   << ""
                                   << "<i>一</i><i>二</i><i>三</i>";
}

void TestFindWindow::replaceAllInTheBackground() {
    QFETCH(QString, meanwhile);
    QFETCH(QString, status);
    QFETCH(QString, after);
    const QString first = QStringLiteral("<i>一</i><i>二</i>");
    const QString before = first + QStringLiteral("<i>三</i>");
    editor()->setWholeText(first);
    // An edit of its own just before: the undo step that 全部替换 must leave as the last one.
    editor()->selectRange(int(first.size()), 0);
    editor()->replaceSelection(QStringLiteral("<i>三</i>"));
    editor()->setModified(false);

    // The working thread waits at its first progress step until the test lets it go on, so
    // that the progress shows, whatever the speed of the machine.
    FindController *controller = m_fx.program()->findController();
    // Put back to the default because init set a delay long enough to keep the progress bar
    // hidden.
    controller->setProgressDelay(FindController::defaultProgressDelay);
    auto gate = std::make_shared<QSemaphore>();
    auto waiting = std::make_shared<std::atomic<bool>>(false);
    // The probe runs on the working thread. It records that it was reached, then blocks on the
    // semaphore until permits are released.
    controller->setReplaceAllProbe([gate, waiting] {
        *waiting = true;
        gate->acquire();
    });
    // Let the thread go on whatever happens, or closing the main window would wait for it.
    const auto letGo = qScopeGuard([gate] { gate->release(1000); });
    openFind(QStringLiteral("<i>(.*?)</i>"), QStringLiteral("<b>$1</b>"));
    m_find->findChild<QCheckBox *>(QStringLiteral("chkRegex"))->setChecked(true);
    click("cmdReplaceAll");
    // Checked without retrying, so the probe must have been reached by the time the click returns.
    QVERIFY(*waiting);
    QVERIFY(controller->isReplacing());
    QVERIFY(m_find->findChild<QProgressBar *>(QStringLiteral("barProgress"))->isVisible());
    auto *cancel = m_find->findChild<QPushButton *>(QStringLiteral("cmdCancel"));
    QVERIFY(cancel->isVisible());
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    QVERIFY(!m_find->findChild<QPushButton *>(QStringLiteral("cmdReplaceAll"))->isEnabled());
    QCOMPARE(editor()->wholeText(), before); // nothing changes until the new text is complete

    if (meanwhile == QLatin1String("cmdCancel"))
        click("cmdCancel");
    else if (meanwhile == QLatin1String("edit"))
        editor()->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, "x");
    else if (meanwhile == QLatin1String("close"))
        m_find->close();
    gate->release(1000);
    // Waits up to a minute for the worker to finish and the controller to settle.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->isReplacing(), 60000);
    if (meanwhile == QLatin1String("close")) {
        // Closing while replacing takes effect once the work ends; the page stays unchanged and
        // unmodified.
        QTRY_VERIFY(!controller->findWindow());
        QCOMPARE(editor()->wholeText(), after);
        QVERIFY(!editor()->isModified());
        return;
    }
    QCOMPARE(this->status(), status);
    QCOMPARE(editor()->wholeText(), after);
    QVERIFY(!m_find->findChild<QProgressBar *>(QStringLiteral("barProgress"))->isVisible());
    QVERIFY(m_find->findChild<QPushButton *>(QStringLiteral("cmdReplaceAll"))->isEnabled());
    // Cleared so that no later replace-all blocks on the probe.
    controller->setReplaceAllProbe({});

    if (meanwhile.isEmpty()) {
        // Completed: one undo step.
        QVERIFY(editor()->isModified());
        editor()->undo();
        QCOMPARE(editor()->wholeText(), before);
    } else if (meanwhile == QLatin1String("cmdCancel")) {
        // Cancelled: the page, its modified flag and its undo steps as they were.
        QVERIFY(!editor()->isModified());
        editor()->undo();
        // The undo takes back the page's own insertion, which shows that a cancel added no step of
        // its own.
        QCOMPARE(editor()->wholeText(), first);
    }
}

void TestFindWindow::highlightsMatchesWhileOpen() {
    // UTF-16 offsets: 中 at 0, ab at 2–3, 😀 at 5–6, ab at 7–8 and ab at 10–11.
    editor()->setWholeText(QStringLiteral("中 ab 😀ab ab"));
    auto marked = [this](int offset) {
        // positionOfOffset turns the UTF-16 offset into a Scintilla position; a nonzero indicator
        // value there means the text is marked.
        return editor()->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, FindController::matchIndicator,
                                       editor()->positionOfOffset(offset)) != 0;
    };
    openFind(QStringLiteral("ab"));
    // Retried because the marks appear after the window opens, not during the call.
    QTRY_VERIFY(marked(2));
    QVERIFY(marked(3));
    QVERIFY(marked(7));
    QVERIFY(marked(10));
    QVERIFY(!marked(0));
    QVERIFY(!marked(4));
    QVERIFY(!marked(5));
    QVERIFY(!marked(9));
    m_find->close();
    // Closing the window takes the marks away.
    QTRY_VERIFY(!marked(2));
}

void TestFindWindow::keysWithoutTheWindow() {
    editor()->setWholeText(QStringLiteral("x1 x2"));
    // F3 before any search opens the window.
    auto *nextKey = window()->findChild<QAction *>(QStringLiteral("kFindNext"));
    QCOMPARE(nextKey->shortcut(), QKeySequence(QStringLiteral("F3")));
    // With no query yet, F3 opens the window instead of searching.
    nextKey->trigger();
    m_find = m_fx.program()->findController()->findWindow();
    QVERIFY(m_find);
    m_find->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(QStringLiteral("x"));
    // The query is set but never searched, and closing the window keeps it for the keys.
    m_find->close();
    QTRY_VERIFY(!m_fx.program()->findController()->findWindow());
    editor()->selectRange(0, 0);
    nextKey->trigger();
    QCOMPARE(editor()->caretOffset(), 0);
    // F3 searches with the remembered "x" and selects the one at 0.
    QCOMPARE(editor()->selectionLength(), 1);
    nextKey->trigger();
    // In "x1 x2" the next x is at 3.
    QCOMPARE(editor()->caretOffset(), 3);
}

void TestFindWindow::goToLine_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("line"); // -1: nothing moves
    QTest::addColumn<bool>("complaint");
    QTest::newRow("first") << "1" << 0 << false;
    QTest::newRow("middle, with spaces") << " 150 " << 149 << false;
    QTest::newRow("last") << "300" << 299 << false;
    QTest::newRow("full-width digits") << "１２" << 11 << false;
    QTest::newRow("zero") << "0" << -1 << true;
    QTest::newRow("past the end") << "301" << -1 << true;
    QTest::newRow("negative") << "-2" << -1 << true;
    QTest::newRow("not a number") << "十" << -1 << true;
    QTest::newRow("too large for a number") << "99999999999" << -1 << true;
    // An empty answer is taken as a cancel: the caret does not move and nothing is reported.
    QTest::newRow("cancelled") << "" << -1 << false;
}

void TestFindWindow::goToLine() {
    QFETCH(QString, answer);
    QFETCH(int, line);
    QFETCH(bool, complaint);
    QStringList lines;
    for (int i = 1; i < 300; ++i)
        lines << QStringLiteral("第%1行 text").arg(i);
    // 299 lines, each ending in CR LF, leave an empty 300th line after the last break.
    editor()->setWholeText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QCOMPARE(editor()->lines(), 300);
    editor()->setCursorPosition(5, 2);

    // The prompt asks which line to go to and gives the range 1 to 300; the complaint asks for a
    // line number between 1 and 300.
    m_fx.prompts().expectInput(QStringLiteral("转到第几行（1 - 300）："), answer);
    if (complaint)
        m_fx.prompts().expectMessage(QStringLiteral("请输入 1 到 300 之间的行号。"), Prompts::Exclamation);
    m_fx.trigger(QStringLiteral("mGoToLine"));
    VERIFY_PROMPTS(m_fx.prompts());

    int caretLine = 0, caretIndex = 0;
    editor()->getCursorPosition(&caretLine, &caretIndex);
    if (line < 0) {
        QCOMPARE(caretLine, 5);
        QCOMPARE(caretIndex, 2);
        return;
    }
    QCOMPARE(caretLine, line);
    QCOMPARE(caretIndex, 0);
    // In the middle of the view when the page allows it.
    const long first = editor()->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const long onScreen = editor()->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    QVERIFY(line >= first && line < first + onScreen);
    if (line > onScreen && line < 300 - onScreen)
        QVERIFY2(qAbs(line - (first + onScreen / 2)) <= 1, qPrintable(QString::number(first)));
}

void TestFindWindow::tagPairAtCaret() {
    // The <div> inside the comment is text, not a tag: the pair is the outer one.
    const QString text = QStringLiteral("<div>中<!-- <div> --><p>x</p></div>");
    editor()->setWholeText(text);
    auto marked = [this](int offset) {
        return editor()->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, TagMatcher::tagIndicator,
                                       editor()->positionOfOffset(offset)) != 0;
    };
    // The name of the closing </div>.
    const int closing = int(text.lastIndexOf(QStringLiteral("div")));
    // Offset 2 lies inside the start tag's name.
    editor()->selectRange(2, 0);
    QTRY_VERIFY(marked(closing));
    QVERIFY(marked(1));
    // The div inside the comment (offset 12) is not marked.
    QVERIFY(!marked(int(text.indexOf(QStringLiteral("div"), 5))));
    editor()->selectRange(int(text.indexOf(u'x')), 0);
    // With the caret in the text x, no tag is under it, so the marks are removed.
    QTRY_VERIFY(!marked(closing));
}

PAGORA_TEST_MAIN(TestFindWindow)
#include "tst_findwindow.moc"
