#include "base/project/projectfiles.h"
#include "pagecontents.h"
#include "support/basetestmain.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

// A save killed at any moment (power cut, crash, kill -9) leaves the page file either complete
// with the old content or complete with the new: never empty, never cut short, never mixed.
class TestKilledSave : public QObject {
    Q_OBJECT
private slots:
    void killedAtRandomMoments();
};

void TestKilledSave::killedAtRandomMoments() {
    constexpr int megabytes = 20;
    constexpr int kills = 25;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("page.pgw"));
    const QByteArray oldBytes = ProjectFiles::pageFileBytes(savedPageText('A', megabytes));
    const QByteArray newBytes = ProjectFiles::pageFileBytes(savedPageText('B', megabytes));
    QVERIFY(oldBytes.size() > megabytes * 1000 * 1000 && oldBytes != newBytes);
    {
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(oldBytes), oldBytes.size());
    }

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QByteArray context = "seed " + QByteArray::number(seed);
    int sawOld = 0;
    int sawNew = 0;
    int saves = 0;
    int leftovers = 0;
    for (int run = 0; run < kills; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(SAVECHILD_PATH), {page, QString::number(megabytes)});
        QVERIFY2(child.waitForStarted(), context);
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 60000);
        QCOMPARE(child.readLine(), QByteArray("ready\n"));

        // Somewhere within the next few saves, each of which takes tens of milliseconds.
        QTimer::singleShot(int(random.bounded(250)), &child, [&child] { child.kill(); });
        QSignalSpy finished(&child, &QProcess::finished);
        QVERIFY2(finished.wait(60000), context);
        QVERIFY2(child.exitStatus() == QProcess::CrashExit, context); // killed, not failed
        saves += child.readAllStandardOutput().count("saved\n");

        QFile file(page);
        QVERIFY2(file.open(QIODevice::ReadOnly), context);
        const QByteArray now = file.readAll();
        QVERIFY2(now == oldBytes || now == newBytes,
                 context + ", run " + QByteArray::number(run) + ": " + QByteArray::number(now.size()) + " bytes");
        ++(now == oldBytes ? sawOld : sawNew);
        // A killed save may leave its temporary file where the file system has no unnamed ones.
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            if (name != QLatin1String("page.pgw") && QFile::remove(dir.filePath(name)))
                ++leftovers;
    }
    qInfo("%d kills after %d completed saves in all: old content %d times, new %d times; %d temporary files left",
          kills, saves, sawOld, sawNew, leftovers);
    // The kills landed at different moments of the save cycle.
    QVERIFY2(sawOld > 0 && sawNew > 0, context);
}

PAGORA_BASE_TEST_MAIN(TestKilledSave)
#include "tst_killedsave.moc"
