/*
 * Tests StatementStore's free functions. parse() splits file bytes into statements at CRLF or a
 * lone CR, and serialize() writes them back with CRLF after each one. readFile() reads a path and
 * reports Missing, Ok or Failed. merge() applies one window's changes since its base to the file's
 * current lines, and saveMerged() reads, merges and writes under a lock file beside the path. The
 * data-driven cases cover round trips through parse and serialize, the maxStatements limit with
 * its overflow list, decode errors and three-way merges. The last two tests work on real files in
 * temporary folders.
 */
#include "base/library/statementstore.h"
#include "support/basetestmain.h"
#include "support/testfiles.h"

#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <limits>

using StatementStore::maxStatements;

class TestStatementStore : public QObject {
    Q_OBJECT
private slots:
    void parseAndRewrite_data();
    void parseAndRewrite();
    void serialize_data();
    void serialize();
    void rowLimit_data();
    void rowLimit();
    void invalidBytes();
    void readFile_data();
    void readFile();
    void merge_data();
    void merge();
    void saveMergedKeepsOtherCopiesLines();
    void saveMergedHonoursTheLock();
};

void TestStatementStore::parseAndRewrite_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QByteArray>("rewritten"); // the file after reading and writing it back

    // An empty file parses to no statements, while a lone CRLF is one empty statement; serialize
    // keeps the two apart.
    QTest::newRow("empty file") << QByteArray() << QStringList() << QByteArray();
    QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{""} << QByteArray("\r\n");
    QTest::newRow("empty lines around") << QByteArray("\r\n\r\na\r\n\r\n") << QStringList{"", "", "a", ""}
                                        << QByteArray("\r\n\r\na\r\n\r\n");
    // Blank and duplicate lines are statements like any other: nothing is trimmed or removed as a
    // duplicate.
    QTest::newRow("blanks only") << QByteArray("  \r\n\t \r\n") << QStringList{"  ", "\t "}
                                 << QByteArray("  \r\n\t \r\n");
    QTest::newRow("duplicates kept in order") << QByteArray("<br>\r\nx\r\n<br>\r\n") << QStringList{"<br>", "x", "<br>"}
                                              << QByteArray("<br>\r\nx\r\n<br>\r\n");
    // A last line without a line end is still a statement, and serialize closes it, so the rewrite
    // gains a trailing CRLF.
    QTest::newRow("last line without line end")
        << QByteArray("a\r\nb") << QStringList{"a", "b"} << QByteArray("a\r\nb\r\n");
    // LF alone never ends a line: "a\nb\r\n\nc\r\n" gives "a\nb" and "\nc", each keeping its LF
    // inside the text.
    QTest::newRow("lone LF stays in the statement")
        << QByteArray("a\nb\r\n\nc\r\n") << QStringList{"a\nb", "\nc"} << QByteArray("a\nb\r\n\nc\r\n");
    // A lone CR ends a line but is written back as CRLF.
    QTest::newRow("lone CR ends a line") << QByteArray("a\rb\r\n") << QStringList{"a", "b"} << QByteArray("a\r\nb\r\n");
    // The first CR ends "a", and the CRLF after it ends an empty line.
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\n") << QStringList{"a", ""} << QByteArray("a\r\n\r\n");
    QTest::newRow("chinese") << QByteArray("\xd6\xd0\xce\xc4\r\n\xd3\xef\xbe\xe4\r\n")
                             << QStringList{QStringLiteral("中文"), QStringLiteral("语句")}
                             << QByteArray("\xd6\xd0\xce\xc4\r\n\xd3\xef\xbe\xe4\r\n");
    // Characters beyond the BMP and the euro sign round-trip byte for byte.
    QTest::newRow("non-BMP and euro") << QByteArray("<p>\x95\x32\x82\x36\xa2\xe3</p>\r\n")
                                      << QStringList{QStringLiteral("<p>\U00020000€</p>")}
                                      << QByteArray("<p>\x95\x32\x82\x36\xa2\xe3</p>\r\n");
    // A file written in code page 936 holds the euro sign as the single byte 0x80.
    QTest::newRow("euro of code page 936")
        << QByteArray("\x80\r\n") << QStringList{QStringLiteral("€")} << QByteArray("\xa2\xe3\r\n");
}

void TestStatementStore::parseAndRewrite() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, rewritten);
    // parse also reports truncated, overflow and decodeErrors; they stay unset for every row here,
    // so only the line splitting and the encoding are under test.
    const StatementStore::Parsed parsed = StatementStore::parse(bytes);
    QCOMPARE(parsed.statements, statements);
    QVERIFY(!parsed.truncated);
    QVERIFY(parsed.overflow.isEmpty());
    QVERIFY(!parsed.decodeErrors);
    QCOMPARE(StatementStore::serialize(parsed.statements), rewritten);
}

void TestStatementStore::serialize_data() {
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty library is a 0-byte file") << QStringList() << QByteArray();
    QTest::newRow("one empty statement") << QStringList{""} << QByteArray("\r\n");
    QTest::newRow("blanks, empty, duplicate") << QStringList{" ", "", "a", "a"} << QByteArray(" \r\n\r\na\r\na\r\n");
    QTest::newRow("outside code page 936") << QStringList{QStringLiteral("\U00020000"), QStringLiteral("€")}
                                           << QByteArray("\x95\x32\x82\x36\r\n\xa2\xe3\r\n");
}

void TestStatementStore::serialize() {
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, bytes);
    QCOMPARE(StatementStore::serialize(statements), bytes);
    // The reverse holds as well: parsing the serialized bytes gives the list back, empty
    // statements included.
    QCOMPARE(StatementStore::parse(bytes).statements, statements);
}

void TestStatementStore::rowLimit_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("lastEndsLine");
    // Reaching the limit exactly is not truncation; one line over moves that line into overflow.
    QTest::newRow("exactly the limit") << maxStatements << true;
    QTest::newRow("one over") << maxStatements + 1 << true;
    QTest::newRow("three over, last line open") << maxStatements + 3 << false;
}

void TestStatementStore::rowLimit() {
    QFETCH(int, lines);
    QFETCH(bool, lastEndsLine);
    QStringList all;
    for (int i = 0; i < lines; ++i)
        all << QStringLiteral("s%1").arg(i);
    QByteArray bytes = StatementStore::serialize(all);
    // chop(2) drops the final CRLF, so the last line is open; it must still reach overflow whole.
    if (!lastEndsLine)
        bytes.chop(2);

    const StatementStore::Parsed parsed = StatementStore::parse(bytes);
    // parse keeps at most maxStatements statements in file order. For example, maxStatements+3
    // lines give maxStatements statements, truncated set, and the last three lines in overflow.
    QCOMPARE(parsed.statements.size(), qMin(lines, maxStatements));
    // The last kept statement is input line maxStatements-1, so the cut falls exactly at the
    // limit.
    QCOMPARE(parsed.statements.last(), all.at(parsed.statements.size() - 1));
    QCOMPARE(parsed.truncated, lines > maxStatements);
    QCOMPARE(parsed.overflow, all.mid(maxStatements));
    // Nothing is lost: the shown rows and the rest give back every line.
    QCOMPARE(parsed.statements + parsed.overflow, all);
}

void TestStatementStore::invalidBytes() {
    // 0xFF is never valid; the lines around it still read.
    const StatementStore::Parsed parsed = StatementStore::parse(QByteArray("a\r\nb\xff\r\nc\r\n"));
    // The undecodable byte becomes U+FFFD inside its own statement, and decodeErrors flags the
    // read.
    QVERIFY(parsed.decodeErrors);
    QCOMPARE(parsed.statements, (QStringList{"a", QStringLiteral("b\uFFFD"), "c"}));
}

void TestStatementStore::readFile_data() {
    QTest::addColumn<QString>("kind"); // what stands at the path
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("statements");
    // Only a path with nothing at it is Missing; an empty file is Ok with no statements.
    QTest::newRow("missing") << "missing" << int(StatementStore::ReadStatus::Missing) << QStringList();
    QTest::newRow("empty file") << "empty" << int(StatementStore::ReadStatus::Ok) << QStringList();
    QTest::newRow("file") << "file" << int(StatementStore::ReadStatus::Ok) << QStringList{"a", "", "b"};
    // A folder, or a link to a name that does not exist, is Failed rather than Missing, which
    // keeps unreadable paths apart from absent ones.
    QTest::newRow("folder") << "folder" << int(StatementStore::ReadStatus::Failed) << QStringList();
    QTest::newRow("dangling link") << "link" << int(StatementStore::ReadStatus::Failed) << QStringList();
}

void TestStatementStore::readFile() {
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QStringList, statements);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fav.dat"));
    if (kind == QLatin1String("empty") || kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // "a\r\n\r\nb": the empty middle line is kept and the open last line is read, giving three
        // statements.
        if (kind == QLatin1String("file"))
            file.write("a\r\n\r\nb");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("link")) {
        // The link's target "nowhere" is never created.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), path));
    }
    const StatementStore::ReadResult read = StatementStore::readFile(path);
    QCOMPARE(int(read.status), status);
    QCOMPARE(read.parsed.statements, statements);
}

void TestStatementStore::merge_data() {
    QTest::addColumn<QStringList>("base");    // the file as the window read it
    QTest::addColumn<QStringList>("mine");    // the window's list at closing
    QTest::addColumn<QStringList>("current"); // the file at closing
    QTest::addColumn<QStringList>("merged");
    using L = QStringList;
    // When current equals base, merge returns mine unchanged, order and duplicates included.
    QTest::newRow("file unchanged: the list as it is") << L{"a", "b"} << L{"b", "c"} << L{"a", "b"} << L{"b", "c"};
    QTest::newRow("unchanged, duplicates")
        << L{"x", "y", "x"} << L{"y", "x", "x"} << L{"x", "y", "x"} << L{"y", "x", "x"};
    // Lines mine added since base go after every line of current: base {a}, mine {a,A1,A2} and
    // current {a,B} give {a,B,A1,A2}.
    QTest::newRow("both added") << L{"a"} << L{"a", "A1", "A2"} << L{"a", "B"} << L{"a", "B", "A1", "A2"};
    QTest::newRow("first save of two") << L{} << L{"A"} << L{"B"} << L{"B", "A"};
    // A line removed on disk stays removed (b), and mine's addition x is still appended.
    QTest::newRow("other removed, this added") << L{"a", "b"} << L{"a", "b", "x"} << L{"a"} << L{"a", "x"};
    // A removal already made on disk is not applied again: b is gone from both, and current's d
    // stays.
    QTest::newRow("both removed the same") << L{"a", "b", "c"} << L{"a", "c"} << L{"a", "c", "d"} << L{"a", "c", "d"};
    // Mine dropped the second x of base, and the matching second x is taken from current, giving
    // {x,y,z}.
    QTest::newRow("removed occurrence of duplicates")
        << L{"x", "y", "x"} << L{"x", "y"} << L{"x", "y", "x", "z"} << L{"x", "y", "z"};
    // Two removals of x from base take two of current's three x, leaving one.
    QTest::newRow("each removal takes one") << L{"x", "x"} << L{} << L{"x", "x", "x"} << L{"x"};
    // An addition equal to an existing line is still added: mine's second a goes after current's
    // b.
    QTest::newRow("addition equal to a line") << L{"a"} << L{"a", "a"} << L{"a", "b"} << L{"a", "b", "a"};
    // Moving a line counts as a removal plus an addition: a leaves its place in current and goes
    // to the end, giving {b,c,a}.
    QTest::newRow("removed then added again") << L{"a", "b"} << L{"b", "a"} << L{"a", "b", "c"} << L{"b", "c", "a"};
    // If current is empty, only mine's additions remain.
    QTest::newRow("emptied elsewhere") << L{"a", "b"} << L{"a", "b", "c"} << L{} << L{"c"};
    // Empty and blank strings compare as exact text: mine removed base's first "" and added z, so
    // current's first "" goes and z is appended.
    QTest::newRow("empty and blank statements") << L{"", " "} << L{" ", "z"} << L{"", " ", ""} << L{" ", "", "z"};

    // Lines beyond the row limit are part of the lists and survive a merge.
    L all;
    for (int i = 0; i < maxStatements + 2; ++i)
        all << QStringLiteral("s%1").arg(i);
    // mine drops s5 from a list longer than maxStatements, and current appends "other" past the
    // limit; the merge keeps both changes.
    L mine = all;
    mine.removeAt(5);
    QTest::newRow("beyond the row limit") << all << mine << (all + L{"other"}) << (mine + L{"other"});
}

void TestStatementStore::merge() {
    QFETCH(QStringList, base);
    QFETCH(QStringList, mine);
    QFETCH(QStringList, current);
    QFETCH(QStringList, merged);
    QCOMPARE(StatementStore::merge(base, mine, current), merged);
}

void TestStatementStore::saveMergedKeepsOtherCopiesLines() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fav.dat"));
    const QString fallback = dir.filePath(QStringLiteral("exe-fav.dat"));

    // Nothing changed on disk: the exact bytes of the list, the last line closed, as always.
    QVERIFY(::writeFile(path, "a\r\nb"));
    // The file's lines still equal base, even without a closing CRLF, so mine is written as is,
    // with every line closed.
    QVERIFY(StatementStore::saveMerged(path, QString(), {"a", "b"}, {"b", "c"}).ok());
    QCOMPARE(::readFile(path), QByteArray("b\r\nc\r\n"));

    // Another copy saved meanwhile.
    QVERIFY(::writeFile(path, "b\r\nc\r\nB\r\n"));
    // Current added B over base {b,c}; mine removed b and added A, so the result is {c,B,A}.
    QVERIFY(StatementStore::saveMerged(path, QString(), {"b", "c"}, {"c", "A"}).ok());
    QCOMPARE(::readFile(path), QByteArray("c\r\nB\r\nA\r\n"));

    // A crashed copy's lock does not stand in the way.
    {
        // A lock file in QLockFile's layout of process id, application name and host name, naming
        // this host and a process id at the top of int's range; the save still succeeds, so this
        // lock counts as stale.
        QFile stale(path + QStringLiteral(".lock"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray::number(std::numeric_limits<int>::max()) + "\ngone\n" +
                    QSysInfo::machineHostName().toUtf8() + "\n");
    }
    QVERIFY(StatementStore::saveMerged(path, QString(), {"c", "B", "A"}, {"c", "B", "A", "D"}).ok());
    QCOMPARE(::readFile(path), QByteArray("c\r\nB\r\nA\r\nD\r\n"));

    // Read from the fallback while the file does not exist; written to the file only.
    QVERIFY(QFile::remove(path));
    QVERIFY(::writeFile(fallback, "old\r\nnew elsewhere\r\n"));
    // sourcePath() gives the fallback while the main path does not exist, and the main path once
    // it does.
    QCOMPARE(StatementStore::sourcePath(path, fallback), fallback);
    // The current lines come from the fallback, so "new elsewhere" is kept beside mine's addition;
    // the result is written to the main path only.
    QVERIFY(StatementStore::saveMerged(path, fallback, {"old"}, {"old", "mine"}).ok());
    QCOMPARE(::readFile(path), QByteArray("old\r\nnew elsewhere\r\nmine\r\n"));
    QCOMPARE(::readFile(fallback), QByteArray("old\r\nnew elsewhere\r\n"));
    QCOMPARE(StatementStore::sourcePath(path, fallback), path);
}

void TestStatementStore::saveMergedHonoursTheLock() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fav.dat"));
    QVERIFY(::writeFile(path, "a\r\n"));
    // saveMerged takes this same path + ".lock", so holding it here blocks the save.
    QLockFile other(path + QStringLiteral(".lock")); // another copy in the middle of saving
    QVERIFY(other.tryLock(0));
    // While the lock is held elsewhere, saveMerged fails with this message and leaves the file's
    // bytes untouched; after unlock, the same call succeeds.
    const Status locked = StatementStore::saveMerged(path, QString(), {"a"}, {"a", "b"});
    QVERIFY(!locked.ok());
    QCOMPARE(locked.error(), QStringLiteral("另一个程序正在保存这个文件"));
    QCOMPARE(::readFile(path), QByteArray("a\r\n"));
    other.unlock();
    QVERIFY(StatementStore::saveMerged(path, QString(), {"a"}, {"a", "b"}).ok());
    QCOMPARE(::readFile(path), QByteArray("a\r\nb\r\n"));
}

PAGORA_BASE_TEST_MAIN(TestStatementStore)
#include "tst_statementstore.moc"
