/*
 * Drives the project properties list of the main window as a user would: activating row 0 asks for
 * a project title through an input prompt, and activating row 1 opens a non-modal CharsetWindow
 * whose radio choice becomes the project charset on 确定. init builds a fresh MainWindowFixture for
 * every test and cleanup tears it down. Each expected prompt is queued on the fixture's scripted
 * prompts before the action that shows it, and VERIFY_PROMPTS checks them afterwards. Results are
 * read from the fixture's state, the main window caption and the editor text.
 */
#include "base/app/appstate.h"
#include "gui/common/twips.h"
#include "gui/editor/codeeditor.h"
#include "gui/project/charsetwindow.h"
#include "gui/project/projectcontroller.h"
#include "support/mainwindowfixture.h"
#include "support/testmain.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>

namespace {

// The caption of an unsaved new project, with the build label that a changed title drops.
const QString startCaption = QStringLiteral("新工程 - Pagora2 Build 2600");

// Searches every descendant push button for an exact caption match; returns the first one found,
// or null when none matches, which the callers check with QVERIFY or use at once.
QPushButton *buttonCaptioned(QWidget *window, const QString &caption) {
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

} // namespace

class TestProjectProperties : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void titlePrompt_data();
    void titlePrompt();
    void enterActsAsDoubleClick_data();
    void enterActsAsDoubleClick();
    void noSelectionDoesNothing();
    void encodingWindowOpensOnceWithNothingChosen();
    void okWithoutChoiceDoesNothing();
    void choiceTakenOnOk_data();
    void choiceTakenOnOk();
    void choiceSurvivesClosing_data();
    void choiceSurvivesClosing();
    void cancelKeepsCharset();

private:
    // Double-clicks a row of the properties list as the user would.
    void activateProperty(int row);
    CharsetWindow *openEncodingWindow();
    ProjectController *controller() const { return m_fx.program()->projectController(); }

    // Rebuilt by init and torn down by cleanup around each test.
    MainWindowFixture m_fx;
};

void TestProjectProperties::init() {
    MainWindowSetup setup;
    m_fx.setUp(setup);
}

void TestProjectProperties::cleanup() {
    m_fx.tearDown();
}

// The single click selects the row first; the positions are in viewport coordinates, as
// visualItemRect gives them, so both events go to the viewport and not to the list itself.
void TestProjectProperties::activateProperty(int row) {
    QListWidget *list = m_fx.propertyList();
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Row 1 is 字符编码. Returns null when no window was opened or it never became exposed, so callers can
// QVERIFY the result before using it.
CharsetWindow *TestProjectProperties::openEncodingWindow() {
    activateProperty(1);
    CharsetWindow *window = controller()->encodingWindow();
    if (window && !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

// An answer becomes the title, and the caption turns into the title, a dash and the name without
// the build label; a single space is kept, giving two spaces before the dash. An empty answer,
// which is also what cancelling gives, keeps 新工程 and startCaption.
void TestProjectProperties::titlePrompt_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::newRow("new title") << "我的网站"
                               << "我的网站"
                               << "我的网站 - Pagora2 ";
    QTest::newRow("one space") << " "
                               << " "
                               << "  - Pagora2 ";
    QTest::newRow("empty or cancelled") << ""
                                        << "新工程" << startCaption;
}

void TestProjectProperties::titlePrompt() {
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, caption);
    // Kept to show that changing the title leaves the page text untouched.
    const QString text = m_fx.editor()->wholeText();
    m_fx.prompts().expectInput(QStringLiteral("请输入工程标题"), answer);
    activateProperty(0);
    VERIFY_PROMPTS(m_fx.prompts());
    QCOMPARE(m_fx.prompts().shown().first().title, QString()); // the application title
    QCOMPARE(m_fx.state().pjtitle(), title);
    QCOMPARE(m_fx.window()->windowTitle(), caption);
    QCOMPARE(m_fx.editor()->wholeText(), text);

    // The build label comes back with New on an unsaved project.
    m_fx.trigger(QStringLiteral("mNewProject"));
    QCOMPARE(m_fx.window()->windowTitle(), startCaption);
}

void TestProjectProperties::enterActsAsDoubleClick_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("Return on 标题") << 0;
    QTest::newRow("Return on 字符编码") << 1;
}

// Return on the current row must act like a double-click: on row 0 it asks for a title, so a
// prompt is queued only for that row, while row 1 opens the encoding window.
void TestProjectProperties::enterActsAsDoubleClick() {
    QFETCH(int, row);
    QListWidget *list = m_fx.propertyList();
    list->setCurrentRow(row);
    if (row == 0)
        m_fx.prompts().expectInput(QStringLiteral("请输入工程标题"), QStringLiteral("键盘"));
    QTest::keyClick(list, Qt::Key_Return);
    VERIFY_PROMPTS(m_fx.prompts());
    if (row == 0)
        QCOMPARE(m_fx.window()->windowTitle(), QStringLiteral("键盘 - Pagora2 "));
    else
        QVERIFY(controller()->encodingWindow() && controller()->encodingWindow()->isVisible());
}

// An empty property name stands for no selected row; neither the encoding window nor the caption
// may change.
void TestProjectProperties::noSelectionDoesNothing() {
    controller()->propertyActivated(QString());
    QVERIFY(!controller()->encodingWindow());
    QCOMPARE(m_fx.window()->windowTitle(), startCaption);
}

// The window is top-level with no parent, deletes itself on close, has a size given in twips
// through twipsSize, and starts with neither option checked.
void TestProjectProperties::encodingWindowOpensOnceWithNothingChosen() {
    CharsetWindow *window = openEncodingWindow();
    QVERIFY(window);
    QCOMPARE(window->objectName(), QStringLiteral("FrmZF"));
    QCOMPARE(window->windowTitle(), QStringLiteral("工程字符编码"));
    QVERIFY(window->isWindow());
    QVERIFY(!window->parentWidget());
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(window->size(), twipsSize(5385, 1875));
    auto *option1 = window->findChild<QRadioButton *>(QStringLiteral("Option1"));
    auto *option2 = window->findChild<QRadioButton *>(QStringLiteral("Option2"));
    QVERIFY(option1 && option2);
    QCOMPARE(option1->text(), QStringLiteral("UTF-8"));
    QCOMPARE(option2->text(), QStringLiteral("GB2312"));
    QVERIFY(!option1->isChecked() && !option2->isChecked());
    QVERIFY(buttonCaptioned(window, QStringLiteral("确定")));
    QVERIFY(buttonCaptioned(window, QStringLiteral("取消")));

    // A second double-click brings the same window forward.
    QVERIFY(openEncodingWindow() == window);
    // Counts visible CharsetWindows among all top-level widgets; exactly one proves the second
    // activation did not open another.
    int open = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        open += qobject_cast<CharsetWindow *>(w) && w->isVisible();
    QCOMPARE(open, 1);
    // The main window stays usable while it is open.
    QVERIFY(!window->isModal());
}

// Without a chosen option 确定 shows no message, keeps the window open and leaves the charset at
// GB2312, the value of a new project.
void TestProjectProperties::okWithoutChoiceDoesNothing() {
    CharsetWindow *window = openEncodingWindow();
    QVERIFY(window);
    buttonCaptioned(window, QStringLiteral("确定"))->click();
    QVERIFY(m_fx.prompts().shown().isEmpty());
    QVERIFY(window->isVisible());
    QCOMPARE(m_fx.state().charset(), QStringLiteral("GB2312"));
}

void TestProjectProperties::choiceTakenOnOk_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("charset");
    QTest::newRow("UTF-8") << "Option1"
                           << "UTF-8";
    QTest::newRow("GB2312") << "Option2"
                            << "GB2312";
}

void TestProjectProperties::choiceTakenOnOk() {
    QFETCH(QString, option);
    QFETCH(QString, charset);
    // A value neither option gives, so the later comparison proves the choice was applied.
    m_fx.state().setCharset(QStringLiteral("other"));
    const QString text = m_fx.editor()->wholeText();
    // QPointer because the window deletes itself on close; it becomes null once that happens.
    QPointer<CharsetWindow> window = openEncodingWindow();
    QVERIFY(window);
    window->findChild<QRadioButton *>(option)->click();
    // The window closes only once the message has been closed.
    m_fx.prompts().expectMessage(QStringLiteral("成功将字符编码调整为") + charset, Prompts::Information,
                                 AppText::appTitle, [&] { QVERIFY(window && window->isVisible()); });
    buttonCaptioned(window, QStringLiteral("确定"))->click();
    VERIFY_PROMPTS(m_fx.prompts());
    // Waits because the deletion caused by WA_DeleteOnClose takes place later in the event loop.
    QTRY_VERIFY(!window);
    QVERIFY(!controller()->encodingWindow());
    QCOMPARE(m_fx.state().charset(), charset);
    QCOMPARE(m_fx.editor()->wholeText(), text);

    // The next export declares the chosen name.
    const QString html = m_fx.path(QStringLiteral("out.html"));
    m_fx.prompts().expectSave(QStringLiteral("opensave"), html);
    m_fx.trigger(QStringLiteral("mMakeHtml"));
    QFile file(html);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("content=text/html;charset=" + charset.toLatin1() + ">"));
}

void TestProjectProperties::choiceSurvivesClosing_data() {
    QTest::addColumn<QString>("closeBy");
    QTest::newRow("确定") << "确定";
    QTest::newRow("取消") << "取消";
    QTest::newRow("close box") << "";
}

// The option clicked in a window outlives that window, whether it closed by 确定, 取消 or the close
// box: a later window shows nothing checked, yet its 确定 applies UTF-8.
void TestProjectProperties::choiceSurvivesClosing() {
    QFETCH(QString, closeBy);
    QPointer<CharsetWindow> first = openEncodingWindow();
    QVERIFY(first);
    first->utf8Option()->click();
    // An empty closeBy means the close box, done by calling close().
    if (closeBy.isEmpty()) {
        first->close();
    } else {
        // Only 确定 applies the choice and so shows the message.
        if (closeBy == QStringLiteral("确定"))
            m_fx.prompts().expectMessage(QStringLiteral("成功将字符编码调整为UTF-8"), Prompts::Information);
        buttonCaptioned(first, closeBy)->click();
    }
    QTRY_VERIFY(!first);
    // Resetting to GB2312 lets the second 确定 show a change, even in the row where the first 确定
    // already set UTF-8.
    m_fx.state().setCharset(QStringLiteral("GB2312"));

    // A new opening shows nothing chosen, yet 确定 takes the earlier choice.
    CharsetWindow *second = openEncodingWindow();
    QVERIFY(second);
    QVERIFY(!second->utf8Option()->isChecked() && !second->gb2312Option()->isChecked());
    m_fx.prompts().expectMessage(QStringLiteral("成功将字符编码调整为UTF-8"), Prompts::Information);
    buttonCaptioned(second, QStringLiteral("确定"))->click();
    QCOMPARE(m_fx.state().charset(), QStringLiteral("UTF-8"));
}

// 取消 closes the window without touching the charset, though an option was clicked.
void TestProjectProperties::cancelKeepsCharset() {
    QPointer<CharsetWindow> window = openEncodingWindow();
    QVERIFY(window);
    window->utf8Option()->click();
    buttonCaptioned(window, QStringLiteral("取消"))->click();
    QTRY_VERIFY(!window);
    QCOMPARE(m_fx.state().charset(), QStringLiteral("GB2312"));
}

PAGORA_TEST_MAIN(TestProjectProperties)
#include "tst_projectproperties.moc"
