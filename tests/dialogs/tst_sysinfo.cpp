/*
 * Tests how startSysInfo picks the system-information program: candidate names are tried in their
 * own order, each across the search folders, and a file without execute permission is passed over.
 * When nothing is found, or the start fails, the unavailable message is shown. Each row makes its
 * files in temporary folders a and b, points SysInfoTool at them and presses the button twice.
 */
#include "base/app/product.h"
#include "base/dialogs/sysinfotool.h"
#include "gui/dialogs/startsysinfo.h"
#include "support/recordinglauncher.h"
#include "support/scriptedprompts.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

class TestSysInfo : public QObject {
    Q_OBJECT
private slots:
    void startSysInfo_data();
    void startSysInfo();
};

void TestSysInfo::startSysInfo_data() {
    // Files under the temporary folders "a" and "b", searched in that order; a name ending in "!"
    // is made without the permission to run.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("startWorks");
    QTest::addColumn<QString>("started"); // the program asked to start; empty for none
    QTest::addColumn<bool>("unavailable");

    QTest::newRow("first candidate found first")
        << QStringList{"a/gnome-system-monitor", "a/hardinfo2", "a/xfce4-taskmanager"} << true << "a/hardinfo2"
        << false;
    QTest::newRow("a later candidate") << QStringList{"b/xfce4-taskmanager"} << true << "b/xfce4-taskmanager" << false;
    // hardinfo in the later folder wins over ksysguard in the first, because the candidate comes
    // before the folder.
    QTest::newRow("candidate order before folder order")
        << QStringList{"a/ksysguard", "b/hardinfo"} << true << "b/hardinfo" << false;
    QTest::newRow("a candidate that cannot run is passed over")
        << QStringList{"a/hardinfo2!", "b/mate-system-monitor"} << true << "b/mate-system-monitor" << false;
    // Neither file is usable: msinfo32 is not among those started by any row, and hardinfo lacks
    // execute permission.
    QTest::newRow("none found") << QStringList{"a/msinfo32", "b/hardinfo!"} << true << "" << true;
    // The program is still asked to start, and the failure then brings up the message.
    QTest::newRow("the start failing") << QStringList{"a/hardinfo"} << false << "a/hardinfo" << true;
}

void TestSysInfo::startSysInfo() {
    QFETCH(QStringList, files);
    QFETCH(bool, startWorks);
    QFETCH(QString, started);
    QFETCH(bool, unavailable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
    for (QString name : files) {
        const bool runnable = !name.endsWith(u'!');
        if (!runnable)
            name.chop(1);
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Owner-only rights; leaving out ExeOwner is what makes a file not runnable.
        QVERIFY(file.setPermissions(runnable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                             : QFile::ReadOwner | QFile::WriteOwner));
    }
    SysInfoTool::setSearchPaths({dir.filePath("a"), dir.filePath("b")});
    RecordingLauncher launcher;
    launcher.startResult = startWorks;
    ScriptedPrompts prompts;

    // Two clicks of the button: nothing is kept from the first to the second.
    QList<QStringList> expected;
    for (int click = 0; click < 2; ++click) {
        if (unavailable)
            prompts.expectMessage(SysInfoTool::unavailable, Prompts::NoIcon, Product::appTitle);
        ::startSysInfo();
        if (!started.isEmpty())
            expected << QStringList{dir.filePath(started)}; // as it stands, without arguments
    }
    // Reset before the comparisons, since a failing QCOMPARE returns at once and would leave the
    // folders set for later tests.
    SysInfoTool::setSearchPaths({});

    // One entry per click with the program's full path, or none at all.
    QCOMPARE(launcher.started, expected);
    QCOMPARE(launcher.openedUrls.size(), 0);
    VERIFY_PROMPTS(prompts);
}

PAGORA_TEST_MAIN(TestSysInfo)
#include "tst_sysinfo.moc"
