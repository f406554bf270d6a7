/*
 * Tests the about, bug-report and sponsor windows: each menu entry keeps at most one window of its
 * kind open, with a fixed caption, size and buttons. Buttons act through the fixture's recording
 * launcher and scripted prompts, so nothing really starts and every message is checked against an
 * expectation. init builds a main window that records launches and stays hidden. Each test reaches
 * a window through its menu action or the program's support controller, and finds it among
 * top-level widgets by object name. cleanup needs every support window gone once the main window
 * closes.
 */
#include "base/app/appstate.h"
#include "base/dialogs/sysinfotool.h"
#include "buildconfig.h"
#include "gui/common/twips.h"
#include "gui/dialogs/aboutwindow.h"
#include "gui/dialogs/bugreportwindow.h"
#include "gui/dialogs/sponsorwindow.h"
#include "gui/dialogs/supportcontroller.h"
#include "support/mainwindowfixture.h"
#include "support/recordinglauncher.h"
#include "support/testmain.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

class TestSupportWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuEntryOpensOneWindowAtATime_data();
    void menuEntryOpensOneWindowAtATime();
    void aboutWindowShowsTitleAndBuild();
    void aboutButtons();
    void addressClickCopiesPlainText();
    void sponsorButtonsOpenTheirLinks_data();
    void sponsorButtonsOpenTheirLinks();

private:
    static QList<QWidget *> windowsNamed(const QString &name);

    MainWindowFixture m_fx;
};

void TestSupportWindows::init() {
    MainWindowSetup setup;
    setup.recordLaunches = true;
    setup.show = false;
    m_fx.setUp(setup);
}

void TestSupportWindows::cleanup() {
    m_fx.closeWindow(); // takes any window still open with it
    // A window surviving its main window would be counted by windowsNamed in the next test, so it
    // is caught here, by name.
    for (const char *name : {"frmAbout", "FrmBUG", "FrmZZ"})
        QVERIFY2(windowsNamed(QString::fromLatin1(name)).isEmpty(), name);
    // aboutButtons points the search at an empty folder; this undoes that before the fixture goes.
    SysInfoTool::setSearchPaths({});
    m_fx.tearDown();
}

// Only top-level widgets are walked, so a hit here has no parent. Two windows with one name give
// two entries, which is how a second copy shows up.
QList<QWidget *> TestSupportWindows::windowsNamed(const QString &name) {
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            found << w;
    return found;
}

void TestSupportWindows::menuEntryOpensOneWindowAtATime_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    // The expected window size, as twipsSize gives it for the row's two numbers.
    QTest::addColumn<QSize>("client");
    QTest::newRow("about") << "mAbout"
                           << "frmAbout"
                           << "关于 Pagora2" << twipsSize(5730, 3630);
    QTest::newRow("bug report") << "mBUG"
                                << "FrmBUG"
                                << "提交BUG" << twipsSize(5475, 2130);
    QTest::newRow("sponsor") << "mZZ"
                             << "FrmZZ"
                             << "赞助我们" << twipsSize(3420, 2400);
}

void TestSupportWindows::menuEntryOpensOneWindowAtATime() {
    QFETCH(QString, entry);
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(QSize, client);
    auto *action = m_fx.window()->findChild<QAction *>(entry);
    QVERIFY(action);

    action->trigger();
    QCOMPARE(windowsNamed(window).size(), 1);
    // A QPointer turns null when the window is deleted, which is what the close step below waits
    // for.
    QPointer<QWidget> first = windowsNamed(window).first();
    QVERIFY(first->isVisible());
    QVERIFY(first->isWindow());
    QCOMPARE(first->parentWidget(), nullptr); // no owner
    QCOMPARE(first->windowTitle(), caption);
    QCOMPARE(first->size(), client);
    // Neither a minimise nor a maximise button may be offered.
    QVERIFY(!(first->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // Again while open: the same window, still one.
    first->lower();
    // The window was lowered first, so this trigger has to act on the same window; the comparison
    // is by pointer, so a fresh window of the same name would fail.
    action->trigger();
    QCOMPARE(windowsNamed(window), QList<QWidget *>{first.data()});
    QVERIFY(first->isVisible());

    // Closed, it is gone; the entry then opens a new one.
    QVERIFY(first->close());
    // The window goes away only after close returns, so QTRY keeps running events until the
    // pointer clears.
    QTRY_VERIFY(first.isNull());
    QVERIFY(windowsNamed(window).isEmpty());
    action->trigger();
    QCOMPARE(windowsNamed(window).size(), 1);
}

void TestSupportWindows::aboutWindowShowsTitleAndBuild() {
    m_fx.program()->supportController()->showAbout();
    AboutWindow *about = m_fx.program()->supportController()->aboutWindow();
    QVERIFY(about);
    // An absent label yields "<missing>", so the comparisons fail with a readable value instead of
    // dereferencing null.
    const auto text = [about](const char *name) {
        auto *label = about->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<missing>");
    };
    QCOMPARE(text("lblTitle"), QStringLiteral("Pagora2"));
    QCOMPARE(text("lblVersion"), QStringLiteral("Build 2600"));
    QCOMPARE(text("lblDescription"), QStringLiteral(PAGORA_RIGHTS_LINE));
    QCOMPARE(text("lblDisclaimer"), QStringLiteral(PAGORA_DISCLAIMER));
    auto *picture = about->findChild<QLabel *>(QStringLiteral("picIcon"));
    QVERIFY(picture);
    QCOMPARE(picture->pixmap().size(), QSize(32, 32));

    // Load gives the caption and the title whatever they held before.
    about->setWindowTitle(QStringLiteral("Form1"));
    // Both are set to other text first, so the checks below prove that load writes them again.
    about->findChild<QLabel *>(QStringLiteral("lblTitle"))->setText(QStringLiteral("Label1"));
    about->load();
    QCOMPARE(about->windowTitle(), QStringLiteral("关于 Pagora2"));
    QCOMPARE(text("lblTitle"), QStringLiteral("Pagora2"));
}

void TestSupportWindows::aboutButtons() {
    QTemporaryDir empty; // no program to find: the tool is unavailable
    QVERIFY(empty.isValid());
    // Only the empty folder is searched, so every click must report the tool as unavailable.
    SysInfoTool::setSearchPaths({empty.path()});
    m_fx.program()->supportController()->showAbout();
    QPointer<AboutWindow> about = m_fx.program()->supportController()->aboutWindow();
    auto *sysInfo = about->findChild<QPushButton *>(QStringLiteral("cmdSysInfo"));
    auto *ok = about->findChild<QPushButton *>(QStringLiteral("cmdOK"));
    QVERIFY(sysInfo && ok);
    QCOMPARE(sysInfo->text(), QStringLiteral("系统信息"));
    QCOMPARE(ok->text(), QStringLiteral("确定"));

    // Two clicks, each with its own expected message; the window stays open and no program is
    // started.
    for (int click = 0; click < 2; ++click) {
        m_fx.prompts().expectMessage(SysInfoTool::unavailable, Prompts::NoIcon, AppText::appTitle);
        QTest::mouseClick(sysInfo, Qt::LeftButton);
    }
    QVERIFY(about->isVisible());
    QVERIFY(m_fx.launcher().started.isEmpty());

    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_VERIFY(about.isNull());
    // Once the window is gone, the controller no longer hands it out.
    QCOMPARE(m_fx.program()->supportController()->aboutWindow(), nullptr);
}

void TestSupportWindows::addressClickCopiesPlainText() {
    m_fx.program()->supportController()->showBugReport();
    BugReportWindow *bug = m_fx.program()->supportController()->bugReportWindow();
    QVERIFY(bug);
    auto *prompt = bug->findChild<QLabel *>(QStringLiteral("Label1"));
    auto *address = bug->findChild<QLabel *>(QStringLiteral("Label2"));
    QVERIFY(prompt && address);
    QCOMPARE(prompt->text(), QStringLiteral("发送邮件到(点击复制)："));
    QCOMPARE(address->text(), QStringLiteral(PAGORA_BUG_ADDRESS));
    QCOMPARE(address->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    QClipboard *clipboard = QApplication::clipboard();
    // Run by the prompts when the message shows; the clipboard must hold plain text only, and
    // exactly the address.
    const auto holdsOnlyTheAddress = [clipboard] {
        const QMimeData *data = clipboard->mimeData();
        QVERIFY(data);
        QCOMPARE(data->formats(), QStringList{"text/plain"});
        QCOMPARE(clipboard->text(), QStringLiteral(PAGORA_BUG_ADDRESS));
    };

    // A picture on the clipboard first; clicking the prompt label changes nothing.
    auto *picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    clipboard->setMimeData(picture);
    QTest::mouseClick(prompt, Qt::LeftButton);
    QVERIFY(clipboard->mimeData()->hasImage());
    QCOMPARE(m_fx.prompts().shown().size(), 0);

    // Each click copies, then tells the user: the clipboard is already filled when the message shows.
    for (int click = 0; click < 2; ++click) {
        m_fx.prompts().expectMessage(QStringLiteral("文字已复制到剪贴板！"), Prompts::Information, AppText::appTitle,
                                     holdsOnlyTheAddress);
        // The second click finds other text on the clipboard, so the copy must replace it.
        if (click == 1)
            clipboard->setText(QStringLiteral("something else"));
        QTest::mouseClick(address, Qt::LeftButton);
        // The prompts are checked after each click, before the next expectation is queued.
        VERIFY_PROMPTS(m_fx.prompts());
    }
    QCOMPARE(m_fx.prompts().shown().size(), 2);
    QVERIFY(bug->isVisible());
}

void TestSupportWindows::sponsorButtonsOpenTheirLinks_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QUrl>("link");
    QTest::newRow("installer") << "Command1"
                               << "安装2345好压支持我们" << QUrl(PAGORA_SPONSOR_INSTALLER_URL);
    QTest::newRow("home page") << "Command2"
                               << "浏览网页支持我们" << QUrl(PAGORA_SPONSOR_HOME_URL);
}

void TestSupportWindows::sponsorButtonsOpenTheirLinks() {
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QUrl, link);
    // Each sponsor link must use https.
    QCOMPARE(link.scheme(), QStringLiteral("https"));
    m_fx.program()->supportController()->showSponsor();
    SponsorWindow *sponsor = m_fx.program()->supportController()->sponsorWindow();
    QVERIFY(sponsor);
    auto *push = sponsor->findChild<QPushButton *>(button);
    QVERIFY(push);
    QCOMPARE(push->text(), caption);

    m_fx.launcher().openResult = false; // a failed opening is not reported
    for (int click = 1; click <= 3; ++click) {
        QTest::mouseClick(push, Qt::LeftButton);
        // QList<QUrl>(click, link) is click copies of the link: each click opens the link once
        // more, even though opening fails.
        QCOMPARE(m_fx.launcher().openedUrls, QList<QUrl>(click, link));
    }
    // Opening a link never counts as starting a program.
    QVERIFY(m_fx.launcher().started.isEmpty());
    QVERIFY(sponsor->isVisible());
}

PAGORA_TEST_MAIN(TestSupportWindows)
#include "tst_supportwindows.moc"
