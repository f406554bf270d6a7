#include "base/app/appstate.h"
#include "gui/app/codeeditor.h"
#include "gui/app/frmload.h"
#include "gui/app/frmmain.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void splashOpensMainWindowAfterTwoSeconds();
};

void TestStartup::splashOpensMainWindowAfterTwoSeconds() {
    QTemporaryDir dir;
    setProgramFolderForTesting(dir.path());
    QPointer<FrmLoad> splash = new FrmLoad;
    QElapsedTimer clock;
    splash->show();
    clock.start();
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash->timer()->interval(), 2000);
    QVERIFY(splash->timer()->isActive());

    QPointer<FrmMain> main;
    auto shownMain = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<FrmMain *>(w); m && m->isVisible())
                return m;
        return static_cast<FrmMain *>(nullptr);
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownMain(), 10000);
    main = shownMain();
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(!splash); // closed and deleted: it never comes back
    QCOMPARE(main->windowTitle(), QStringLiteral("新工程 - Pagora2 Build 2600"));
    QCOMPARE(main->editor()->wholeText(), AppText::startText);
    delete main.data();
}

PAGORA_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
