/*
 * Drives start-up through SplashWindow, with the program folder pointed at a fresh temporary
 * directory for each test. The first test lets the splash's own two-second timer run, then checks
 * that a visible MainWindow replaces it with the start text loaded. The second swaps in a program
 * factory that throws each kind of failure and a counting end-of-program callback. It checks that
 * exactly one critical prompt with the expected text appears, that the callback runs once and that
 * no MainWindow exists. ScriptedPrompts is given the expected message before show(), so the prompt
 * raised during start-up can be matched.
 */
#include "base/app/appstate.h"
#include "gui/editor/codeeditor.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/splashwindow.h"
#include "gui/shell/startup.h"
#include "support/scriptedprompts.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void splashOpensMainWindowAfterTwoSeconds();
    void failureIsToldThenEnds_data();
    void failureIsToldThenEnds();
};

void TestStartup::splashOpensMainWindowAfterTwoSeconds() {
    QTemporaryDir dir;
    setProgramFolderForTesting(dir.path());
    // QPointer turns null when the splash is deleted, which the wait for it to vanish further down
    // relies on.
    QPointer<SplashWindow> splash = new SplashWindow;
    // The clock starts right after show(), so elapsed time is measured from the moment the splash
    // timer can be running.
    QElapsedTimer clock;
    splash->show();
    clock.start();
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash->timer()->interval(), 2000);
    QVERIFY(splash->timer()->isActive());
    const auto *buildLabel = splash->findChild<QLabel *>(QStringLiteral("Label2"));
    QVERIFY(buildLabel);
    QCOMPARE(buildLabel->text(), QStringLiteral("Build 2600"));

    QPointer<MainWindow> main;
    // Returns the first visible MainWindow among the top-level widgets; the explicit null cast
    // gives both returns the same type, so the lambda's return type deduces as MainWindow*.
    auto shownMain = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<MainWindow *>(w); m && m->isVisible())
                return m;
        return static_cast<MainWindow *>(nullptr);
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownMain(), 10000);
    main = shownMain();
    // 1900 rather than 2000 leaves some slack for timer granularity; on failure the measured time
    // is printed.
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(!splash); // closed and deleted: it never comes back
    QCOMPARE(main->windowTitle(), QStringLiteral("新工程 - Pagora2 Build 2600"));
    QCOMPARE(main->editor()->wholeText(), AppText::startText);
    // The window is deleted by hand so it does not stay alive into the next test function.
    delete main.data();
}

using Failing = std::function<void()>;
// Registering the std::function type lets QTest data columns carry the throwing callable.
Q_DECLARE_METATYPE(Failing)

void TestStartup::failureIsToldThenEnds_data() {
    QTest::addColumn<Failing>("fail");
    QTest::addColumn<QString>("message");
    // A ControlLoadError gets a fixed message that leaves out the control's name, other std
    // exceptions get the prefix followed by what(), and a thrown non-exception value gets the
    // unknown-error text.
    QTest::newRow("a control cannot be created")
        << Failing([] { throw ControlLoadError("Picture1"); }) << QStringLiteral("控件加载错误！");
    QTest::newRow("a failure with a reason")
        << Failing([] { throw std::runtime_error("no display"); }) << QStringLiteral("程序启动失败：no display");
    // The expected text is built from bad_alloc().what() at run time, because that text depends on
    // the standard library.
    QTest::newRow("out of memory") << Failing([] {
        throw std::bad_alloc();
    }) << QStringLiteral("程序启动失败：%1").arg(QString::fromLocal8Bit(std::bad_alloc().what()));
    QTest::newRow("a failure without a reason")
        << Failing([] { throw 339; }) << QStringLiteral("程序启动失败：未知错误");
}

// Every start-up failure is told in a critical message before the program ends; no main window appears.
void TestStartup::failureIsToldThenEnds() {
    QFETCH(Failing, fail);
    QFETCH(QString, message);
    QTemporaryDir dir;
    setProgramFolderForTesting(dir.path());
    ScriptedPrompts prompts;
    prompts.expectMessage(message, Prompts::Critical, AppText::appTitle);
    std::unique_ptr<SplashWindow> splash = std::make_unique<SplashWindow>();
    // With delete-on-close turned off, the unique_ptr stays the only owner, and the splash can
    // still be queried if the failure path closes it.
    splash->setAttribute(Qt::WA_DeleteOnClose, false);
    int ended = 0;
    // The counter replaces the real program end, so the test process keeps running and can see how
    // many times it was called.
    splash->setEndProgram([&ended] { ++ended; });
    // The captured row callable throws before the return is reached, so the factory never yields a
    // program.
    splash->setProgramFactory([fail]() -> Program * {
        fail();
        return nullptr;
    });
    splash->show();
    QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 10000);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!splash->mainWindow());
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<MainWindow *>(w));
}

PAGORA_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
