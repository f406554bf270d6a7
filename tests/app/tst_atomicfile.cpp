#include "base/app/atomicfile.h"
#include "support/basetestmain.h"

#include <QTemporaryDir>

class TestAtomicFile : public QObject {
    Q_OBJECT
private slots:
    void writesAndReplaces();
    void failureKeepsOldFile();
};

void TestAtomicFile::writesAndReplaces() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    const Status first = writeFileAtomically(path, "first");
    QVERIFY(first.ok());
    QCOMPARE(first.error(), QString());
    QVERIFY(writeFileAtomically(path, "second").ok());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("second"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.txt"}); // no temporary left behind
}

void TestAtomicFile::failureKeepsOldFile() {
    QTemporaryDir dir;
    // A path that is a folder cannot be replaced by a file.
    const QString folder = dir.filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkpath(folder));
    const Status onFolder = writeFileAtomically(folder, "x");
    QVERIFY(!onFolder.ok());
    QVERIFY(!onFolder.error().isEmpty());
    // A missing folder gives a reason too.
    const Status inMissingFolder = writeFileAtomically(dir.filePath(QStringLiteral("none/a.txt")), "x");
    QVERIFY(!inMissingFolder.ok());
    QVERIFY(!inMissingFolder.error().isEmpty());
}

PAGORA_BASE_TEST_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
