/*
 * Tests the look-alike marks in CodeEditor and the check window on a real main window, which
 * MainWindowFixture builds in init and removes in cleanup for every test function. Marks are read
 * straight from the Scintilla indicator and turned into text offsets, so the expected lists count
 * UTF-16 code units of the page. openChecked loads a page as unmodified, fires the mCheckPage
 * action and waits until the controller stops checking. The list helpers read the lstProblems
 * table through its model, so rows are compared as "line,column,kind" strings. Edits made through
 * the editor are then checked to move rows and stored offsets before the recheck finishes.
 */
#include "gui/check/checkcontroller.h"
#include "gui/check/checkwindow.h"
#include "gui/check/lookalikemarker.h"
#include "gui/editor/codeeditor.h"
#include "support/mainwindowfixture.h"
#include "support/testmain.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

// The look-alike marks in the editor and the 检查网页 window, on a real editor and lexer.
class TestCheckPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void escapeClosesWindow();
    void marks_data();
    void marks();
    void toolTip();
    void windowListsAndJumps();
    void fixSelectedAndFixAll();
    void editKeepsRowsOfUnchangedPart();

private:
    CodeEditor *editor() const { return m_fx.editor(); }
    CheckController *controller() const { return m_fx.program()->checkController(); }
    // The marked offsets, as the editor holds them.
    QList<int> markedOffsets() const;
    CheckWindow *openChecked(const QString &page);
    void waitForCheck();
    void click(const char *button);
    QTableView *list() const;
    // Line, column and kind of each row, as the list shows them.
    QStringList rows() const;
    QString rowText(int row) const;

    MainWindowFixture m_fx;
};

void TestCheckPage::init() {
    m_fx.setUp();
}

void TestCheckPage::cleanup() {
    m_fx.tearDown();
}

void TestCheckPage::escapeClosesWindow() {
    // Escape goes to the problem table, not to the window itself, and the QPointer becomes null
    // only once the window has been deleted.
    QPointer<CheckWindow> w = openChecked(QStringLiteral("<p>＝</p>"));
    QVERIFY(w && w->isVisible());
    w->activateWindow();
    // Waiting for activation makes sure the key event reaches a focused window.
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w->findChild<QWidget *>(QStringLiteral("lstProblems")), Qt::Key_Escape);
    QTRY_VERIFY(!w);
}

QList<int> TestCheckPage::markedOffsets() const {
    // Marks side by side make one run of the indicator: every character in a run is one mark.
    QList<int> offsets;
    CodeEditor *e = editor();
    // Length and run ends are Scintilla positions, which offsetOfPosition turns into the text
    // offsets the tests compare.
    const long length = e->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    for (long p = 0; p < length;) {
        // SCI_INDICATOREND gives the end of the run that contains p, whether or not that run is
        // marked.
        const long next = e->SendScintilla(QsciScintillaBase::SCI_INDICATOREND, LookAlikeMarker::indicator, p);
        // A non-zero indicator value at p means the whole run starting there is marked.
        if (e->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, LookAlikeMarker::indicator, p))
            for (int o = e->offsetOfPosition(p); o < e->offsetOfPosition(next); ++o)
                offsets.append(o);
        // If the run end does not move past p, the loop jumps to the end so it cannot spin
        // forever.
        p = next > p ? next : length;
    }
    return offsets;
}

void TestCheckPage::marks_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<QString>("characters"); // the marked characters, in order

    using L = QList<int>;
    // Offsets are UTF-16 units of the page: "<div class" is ten units long, so ＝ sits at offset
    // 10.
    QTest::newRow("equals after attribute") << "<div class＝\"nav\">x</div>" << L{10} << "＝";
    QTest::newRow("curly double quotes") << "<div class=“nav”>x</div>" << L{11, 15} << "“”";
    QTest::newRow("curly single quotes") << "<img src=‘a.png’/>" << L{9, 15} << "‘’";
    QTest::newRow("full-width quotes") << "<p title=＂t＂>x</p>" << L{9, 11} << "＂＂";
    QTest::newRow("equals and quotes") << "<a href＝“x”>t</a>" << L{7, 8, 10} << "＝“”";
    QTest::newRow("greater in tag name") << "<p＞text</p>" << L{2} << "＞";
    QTest::newRow("greater after value") << "<a href=\"x\"＞t</a>" << L{11} << "＞";
    QTest::newRow("slash") << "<br／>" << L{3} << "／";
    QTest::newRow("colon in attribute name") << "<p xml：lang=\"zh\">x</p>" << L{6} << "：";
    QTest::newRow("ideographic space") << "<div　class=\"a\">x</div>" << L{4} << "　";
    // Look-alikes in text content, quoted or unquoted values, comments and scripts are not marked;
    // only those in the markup itself are.
    QTest::newRow("text content") << "<p>中文＝“好”：‘　’＜＞／＂＇</p>" << L{} << "";
    QTest::newRow("less than before a tag name") << "＜p>text" << L{} << "";
    QTest::newRow("quoted value") << "<p title=\"＝“：”\" alt='＜＞'>t</p>" << L{} << "";
    QTest::newRow("comment") << "<!-- class＝“nav” -->" << L{} << "";
    QTest::newRow("script") << "<script>var a＝“x”;</script>" << L{} << "";
    QTest::newRow("unquoted value with Chinese colon") << "<p title=时间：三点>x</p>" << L{} << "";
    // 😀 takes two units, then \r\n two, 中文 two and "<p id" five, so ＝ sits at offset 11.
    QTest::newRow("after CR LF and non-BMP") << "😀\r\n中文<p id＝\"a\">" << L{11} << "＝";
    // 𠀀 takes two units, plus 'a' and the lone CR, so "<p id=" starts at 4 and the quotes fall at
    // 10 and 12.
    QTest::newRow("after lone CR") << "𠀀a\r<p id=“a”>" << L{10, 12} << "“”";
}

void TestCheckPage::marks() {
    QFETCH(QString, page);
    QFETCH(QList<int>, offsets);
    QFETCH(QString, characters);
    editor()->setWholeText(page);
    // Marks follow the page's colouring, which runs in the background.
    QTRY_VERIFY(editor()->isColoured());
    // refreshNow marks at once instead of waiting for the pause after typing.
    controller()->marker()->refreshNow();
    const QList<int> marked = markedOffsets();
    QCOMPARE(marked, offsets);
    QString found;
    // Mapping each offset back to its character makes a failure show which character was marked.
    for (int offset : marked)
        found += page.at(offset);
    QCOMPARE(found, characters);
}

void TestCheckPage::toolTip() {
    // The “ at offset 3 is text content and stays unmarked; ＝ at 18 follows "<div class", and the
    // id quotes sit at 28 and 30.
    const QString page = QStringLiteral("<p>“</p><div class＝\"nav\" id=“a”>x</div>");
    editor()->setWholeText(page);
    // Typing is marked after a pause, without anyone asking.
    QTRY_COMPARE(markedOffsets(), (QList<int>{18, 28, 30}));
    LookAlikeMarker *marker = controller()->marker();
    QCOMPARE(marker->toolTipAt(editor()->positionOfOffset(18)), QStringLiteral("标记中的全角等号＝，应为半角 ="));
    QCOMPARE(marker->toolTipAt(editor()->positionOfOffset(28)), QStringLiteral("标记中的中文左双引号“，应为半角 \""));
    // Offset 3 holds the unmarked quote in text content, so there is no tooltip.
    QCOMPARE(marker->toolTipAt(editor()->positionOfOffset(3)), QString());
    // Disabling the marker clears the existing marks at once, with no wait.
    marker->setEnabled(false);
    QCOMPARE(markedOffsets(), QList<int>());
}

CheckWindow *TestCheckPage::openChecked(const QString &page) {
    editor()->setWholeText(page);
    // Clearing the modified flag lets callers prove later that the check itself left the text
    // untouched.
    editor()->setModified(false);
    auto *action = m_fx.window()->findChild<QAction *>(QStringLiteral("mCheckPage"));
    action->trigger();
    waitForCheck();
    return controller()->checkWindow();
}

void TestCheckPage::waitForCheck() {
    QTRY_VERIFY(!controller()->isChecking());
}

void TestCheckPage::click(const char *button) {
    controller()->checkWindow()->findChild<QPushButton *>(QString::fromLatin1(button))->click();
}

QTableView *TestCheckPage::list() const {
    return controller()->checkWindow()->findChild<QTableView *>(QStringLiteral("lstProblems"));
}

QStringList TestCheckPage::rows() const {
    const QAbstractItemModel *model = list()->model();
    QStringList result;
    for (int row = 0; row < model->rowCount(); ++row)
        result << model->index(row, 0).data().toString() + u',' + model->index(row, 1).data().toString() + u',' +
                      model->index(row, 2).data().toString();
    return result;
}

QString TestCheckPage::rowText(int row) const {
    return list()->model()->index(row, 3).data().toString();
}

void TestCheckPage::windowListsAndJumps() {
    auto *action = m_fx.window()->findChild<QAction *>(QStringLiteral("mCheckPage"));
    QCOMPARE(action->text(), QStringLiteral("检查网页(&K)..."));
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F7));

    const QString page =
        QStringLiteral("<p>中文＝</p>\r\n<div>\r\n 😀<a href＝“x”>t</a>\n<p id=\"a\"></p><i id=\"a\"></i>");
    CheckWindow *w = openChecked(page);
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("FrmCheck"));
    QVERIFY(!w->windowIcon().isNull());
    QCOMPARE(w->status(), QStringLiteral("共 5 个问题（3 个全角字符，2 个结构警告）"));
    QCOMPARE(rows(), (QStringList{"2,1,未闭合的标签", "3,11,全角等号", "3,12,中文左双引号", "3,14,中文右双引号",
                                  "4,15,重复的 id"}));
    QVERIFY(rowText(1).contains(QStringLiteral("<a href【＝】“x”>t</a>")));
    QVERIFY(!editor()->isModified()); // the check itself changes nothing

    // Choosing the command again brings the same window forward.
    action->trigger();
    QCOMPARE(controller()->checkWindow(), w);
    waitForCheck();

    // Row 2 is the left double quote; activating it moves the caret to that character and selects
    // it.
    emit list()->activated(list()->model()->index(2, 0));
    QCOMPARE(editor()->caretOffset(), int(page.indexOf(u'“')));
    QCOMPARE(editor()->selectedText(), QStringLiteral("“"));
}

void TestCheckPage::fixSelectedAndFixAll() {
    const QString page = QStringLiteral("<p class＝“a”>中文＝“好”</p>\n<br／>");
    CheckWindow *w = openChecked(page);
    QCOMPARE(rows().size(), 4);

    // Of the four rows (＝, “, ” and ／ in the markup), row 3 is the slash, so only "<br／>" is
    // changed.
    list()->selectionModel()->select(list()->model()->index(3, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    click("btnFixSelected");
    QCOMPARE(editor()->wholeText(), QStringLiteral("<p class＝“a”>中文＝“好”</p>\n<br/>"));
    // Each fix starts a new check, which has to finish before the row count is read.
    QTRY_VERIFY(!controller()->isChecking());
    QCOMPARE(rows().size(), 3);

    click("btnFixAll");
    // The look-alikes in text content are still there, because they were never listed.
    QCOMPARE(editor()->wholeText(), QStringLiteral("<p class=\"a\">中文＝“好”</p>\n<br/>"));
    QTRY_VERIFY(!controller()->isChecking());
    QCOMPARE(w->status(), QStringLiteral("没有发现问题"));

    // 全部修复 is one undo step.
    editor()->undo();
    // Undo reverts only the fix-all step, leaving the earlier single fix in place.
    QCOMPARE(editor()->wholeText(), QStringLiteral("<p class＝“a”>中文＝“好”</p>\n<br/>"));
}

void TestCheckPage::editKeepsRowsOfUnchangedPart() {
    const QString page = QStringLiteral("<p id=\"a\">中文</p><i id=\"a\"></i>\r\n"
                                        "<div class＝\"x\">\r\n"
                                        "<a href＝“y”>t</a>\r\n"
                                        "<b>x<div>y</div>");
    openChecked(page);
    // "<p id=\"a\">中文</p>" is 16 units long, so the duplicate id is at 17, and the unclosed <div>
    // and <b> are reported at column 1 of their lines.
    const QStringList before{"1,17,重复的 id",   "2,1,未闭合的标签",  "2,11,全角等号",   "3,8,全角等号",
                             "3,9,中文左双引号", "3,11,中文右双引号", "4,1,未闭合的标签"};
    QCOMPARE(rows(), before);
    // The user picks a row in the part that the edit leaves alone.
    list()->selectionModel()->select(list()->model()->index(5, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // A new line typed before the second line's look-alike, and the quote of the third line
    // deleted: the rows follow the edit at once, before the page is checked again.
    editor()->selectRange(int(page.indexOf(u'＝')), 0);
    editor()->replaceSelection(QStringLiteral(" 中\r\n "));
    editor()->selectRange(int(editor()->wholeText().indexOf(u'“')), 1);
    // Deleting the left quote removes its row and moves the right quote from column 11 to column
    // 10.
    editor()->replaceSelection(QString());
    const QStringList moved{"1,17,重复的 id", "2,1,未闭合的标签",  "3,2,全角等号",
                            "4,8,全角等号",   "4,10,中文右双引号", "5,1,未闭合的标签"};
    QCOMPARE(rows(), moved);
    QCOMPARE(controller()->checkWindow()->selectedRows(), QList<int>{4});
    // The edit itself has already started a new check.
    QVERIFY(controller()->isChecking());

    // While the page is checked again the list stays as it is.
    controller()->recheck();
    QCOMPARE(rows(), moved);
    waitForCheck();
    QCOMPARE(rows(), moved);
    QCOMPARE(controller()->checkWindow()->selectedRows(), QList<int>{4});
    const QString now = editor()->wholeText();
    // The stored offsets were moved along with the edit, so they still point at the same
    // characters in the new text.
    QCOMPARE(now.mid(controller()->checkWindow()->problems().at(4).offset, 1), QStringLiteral("”"));
    QCOMPARE(now.mid(controller()->checkWindow()->problems().at(5).offset, 3), QStringLiteral("<b>"));
}

PAGORA_TEST_MAIN(TestCheckPage)
#include "tst_checkpage.moc"
