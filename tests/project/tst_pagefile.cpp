/*
 * Checks PageFile's file handling on real files in a temporary folder. openRegularFile opens only
 * regular files up to maxFileBytes and otherwise returns a Status with a reason for the user and a
 * FailureKind. readWholeFile returns a file's bytes or such a failure, and isPageFile decides by
 * the path's suffix. Each row of the open test first creates the kind of file it names, under a
 * name taken from its data tag.
 */
#include "base/project/pagefile.h"
#include "support/basetestmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

class TestPageFile : public QObject {
    Q_OBJECT
private slots:
    void opensOnlyRegularFilesWithinTheLimit_data();
    void opensOnlyRegularFilesWithinTheLimit();
    void readWholeFile();
    void isPageFile_data();
    void isPageFile();

private:
    // There is one folder for the whole test object; rows use distinct names from their data tags,
    // so their files do not collide.
    QTemporaryDir m_dir;
};

void TestPageFile::opensOnlyRegularFilesWithinTheLimit_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: opened
    QTest::addColumn<FailureKind>("failure");
    // The reason for a missing file is the system's text for ENOENT, so that row matches whatever
    // the platform says.
    const QString notThere = qt_error_string(ENOENT);
    // For rows that open successfully, failure is never compared, since it is only checked when
    // opening fails.
    QTest::newRow("regular file") << "regular"
                                  << "" << FailureKind::Failed;
    QTest::newRow("file at the size limit") << "at limit"
                                            << "" << FailureKind::Failed;
    QTest::newRow("missing file") << "missing" << notThere << FailureKind::NotFound;
    QTest::newRow("folder") << "folder"
                            << "这是一个文件夹，不是文件" << FailureKind::Failed;
    // A device path is used as it stands rather than created in the folder.
    QTest::newRow("/dev/zero") << "/dev/zero"
                               << "这不是普通文件（而是设备、管道或套接字）" << FailureKind::Failed;
    QTest::newRow("FIFO without writer") << "fifo"
                                         << "这不是普通文件（而是设备、管道或套接字）" << FailureKind::Failed;
    QTest::newRow("file above the size limit")
        << "above limit"
        << "文件大小为 256.0 MB（268,435,457 字节），超过了可打开的上限 256 MB（268,435,456 字节）"
        << FailureKind::TooLarge;
    QTest::newRow("no read permission") << "unreadable"
                                        << "没有读取权限" << FailureKind::Failed;
}

void TestPageFile::opensOnlyRegularFilesWithinTheLimit() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(FailureKind, failure);
    QVERIFY(m_dir.isValid());
    const bool device = kind.startsWith(u'/');
    const QString path = device ? kind : m_dir.filePath(QString::fromUtf8(QTest::currentDataTag()));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading blocks until a writer appears, so this row only finishes if
        // the file is refused without opening it.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (!device && kind != QLatin1String("missing")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A file of exactly maxFileBytes must open, while one more byte must be refused with
        // TooLarge.
        const qint64 extra = kind == QLatin1String("above limit") ? 1 : 0;
        if (kind.endsWith(QLatin1String("limit"))) // sparse: takes no room on disk
            QVERIFY(file.resize(PageFile::maxFileBytes + extra));
        else
            QCOMPARE(file.write("page"), 4);
        file.close();
        if (kind == QLatin1String("unreadable")) {
            // Root can read files whatever their mode bits are, so this row could not fail as
            // expected.
            if (::geteuid() == 0)
                QSKIP("running as root: file permissions do not stop reading");
            // Empty permissions leave even the owner without the right to read.
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        }
    }

    QFile file(path);
    const Status opened = PageFile::openRegularFile(file);
    // The reason is compared as an exact string, and ok must agree with it being empty; the file
    // must be left open on success and closed on failure.
    QCOMPARE(opened.error(), reason);
    QCOMPARE(opened.ok(), reason.isEmpty());
    QCOMPARE(file.isOpen(), opened.ok());
    if (!opened.ok())
        QCOMPARE(opened.kind(), failure);
}

void TestPageFile::readWholeFile() {
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("工程.pgj"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Three records of 4, 7 and 5 characters, each ended by CR LF, make 18 bytes.
    QCOMPARE(file.write("T\r\nGB2312\r\np.pgw\r\n"), 18);
    file.close();
    const Result<QByteArray> bytes = PageFile::readWholeFile(path);
    QVERIFY2(bytes.ok(), qPrintable(bytes.error()));
    QCOMPARE(bytes.value(), QByteArray("T\r\nGB2312\r\np.pgw\r\n"));

    // A missing project file is a failure with the system's reason, not an empty project.
    const Result<QByteArray> missing = PageFile::readWholeFile(m_dir.filePath(QStringLiteral("不在.pgj")));
    QVERIFY(!missing.ok());
    QCOMPARE(missing.kind(), FailureKind::NotFound);
    QVERIFY(!missing.error().isEmpty());
    // A folder is a failure with the folder reason, not an empty read.
    QCOMPARE(PageFile::readWholeFile(m_dir.path()).error(), QStringLiteral("这是一个文件夹，不是文件"));
}

void TestPageFile::isPageFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("page");
    // Suffix case is ignored, and only the last component's suffix counts, so a folder named with
    // .pgw does not make the path a page.
    QTest::newRow("page file") << "/tmp/站.pgw" << true;
    QTest::newRow("html, upper case") << "/tmp/A.HTML" << true;
    QTest::newRow("htm") << "old.htm" << true;
    QTest::newRow("project") << "/tmp/p.pgj" << false;
    QTest::newRow("no suffix") << "/tmp/pgw" << false;
    QTest::newRow("suffix of a folder only") << "/tmp/a.pgw/p" << false;
    QTest::newRow("other text") << "/tmp/a.txt" << false;
}

void TestPageFile::isPageFile() {
    QFETCH(QString, path);
    QFETCH(bool, page);
    QCOMPARE(PageFile::isPageFile(path), page);
}

PAGORA_BASE_TEST_MAIN(TestPageFile)
#include "tst_pagefile.moc"
