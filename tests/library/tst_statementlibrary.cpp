/*
 * Tests StatementLibrary, the in-memory list of one-line statements kept in a file with CRLF line
 * ends. Each test writes a file into a fresh temporary folder, builds a library on it (the second
 * argument is a fallback path, empty unless that is under test), calls load() first, and then
 * checks add and remove, the signals they emit, and what save() and saveAs() write. rows() is the
 * shown part, capped at rowLimit(). statements() is the whole list, and readLines() is the file as
 * last read or written; save() measures the library's changes against it when merging with edits
 * another copy made on disk.
 */
#include "base/library/statementlibrary.h"
#include "base/library/statementstore.h"
#include "support/basetestmain.h"
#include "support/testfiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>

class TestStatementLibrary : public QObject {
    Q_OBJECT
private slots:
    void init();
    void addChecksTheStatement_data();
    void addChecksTheStatement();
    void editsAreSignalled();
    void saveKeepsOtherCopiesChangesOnce();
    void linesBeyondTheRowLimitAreKept();
    void readsTheFallbackUntilTheFileExists();

private:
    // The file each test reads and writes; it lives in m_dir, so every test starts without it.
    QString path() const { return m_dir->filePath(QStringLiteral("fav.dat")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls init() before each test function, so each test gets its own empty folder, and the
// previous QTemporaryDir takes its files with it.
void TestStatementLibrary::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestStatementLibrary::addChecksTheStatement_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("error"); // empty: added
    QTest::newRow("text") << "<hr>"
                          << "";
    QTest::newRow("blanks only") << "   "
                                 << "";
    // Only a fully empty statement is refused; blanks alone pass, as the row above shows.
    QTest::newRow("empty") << ""
                           << "输入语句不得为空！";
    QTest::newRow("CR") << "a\rb"
                        << "语句中不能有换行：每条语句只能是一行文字，请重新输入。";
    QTest::newRow("LF") << "a\nb"
                        << "语句中不能有换行：每条语句只能是一行文字，请重新输入。";
}

void TestStatementLibrary::addChecksTheStatement() {
    QFETCH(QString, statement);
    QFETCH(QString, error);
    // A one-line file gives the library a row, so the last check shows that a refused statement
    // leaves the list as it was read.
    QVERIFY(writeFile(path(), "old\r\n"));
    StatementLibrary library(path(), QString());
    library.load();
    QSignalSpy changed(&library, &StatementLibrary::changed);
    const Status added = library.add(statement);
    QCOMPARE(added.error(), error);
    QCOMPARE(changed.size(), error.isEmpty() ? 1 : 0);
    // A refusal is reported as FailureKind::Invalid and emits no changed signal; a successful add
    // emits it exactly once.
    if (!added.ok())
        QCOMPARE(added.kind(), FailureKind::Invalid);
    QCOMPARE(library.rows(), error.isEmpty() ? QStringList({"old", statement}) : QStringList{"old"});
}

void TestStatementLibrary::editsAreSignalled() {
    QVERIFY(writeFile(path(), "a\r\nb\r\nc\r\n"));
    StatementLibrary library(path(), QString());
    QSignalSpy reset(&library, &StatementLibrary::reset);
    const StatementLibrary::Loaded loaded = library.load();
    QCOMPARE(loaded.path, path());
    QVERIFY(!loaded.readFailed);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(library.rows(), (QStringList{"a", "b", "c"}));

    QSignalSpy added(&library, &StatementLibrary::added);
    QSignalSpy removed(&library, &StatementLibrary::removed);
    QSignalSpy changed(&library, &StatementLibrary::changed);
    QVERIFY(library.add(QStringLiteral("新")).ok());
    // remove(1) drops "b"; rows 9 and -1 are out of range, so there is one removed signal with row
    // 1 and two changed signals, one from the add and one from the remove.
    library.remove(1);
    library.remove(9); // no such row: nothing happens
    library.remove(-1);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).toString(), QStringLiteral("新"));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), 1);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(library.statements(), (QStringList{"a", "c", QStringLiteral("新")}));
    // What the journal measures the changes against stays the file as read.
    QCOMPARE(library.readLines(), (QStringList{"a", "b", "c"}));
    QCOMPARE(readFile(path()), QByteArray("a\r\nb\r\nc\r\n"));

    const QString other = m_dir->filePath(QStringLiteral("other.dat"));
    // saveAs writes the current statements to the other file and leaves the library's own file as
    // it was read.
    QVERIFY(library.saveAs(other).ok());
    QCOMPARE(readFile(other), QByteArray("a\r\nc\r\n\xd0\xc2\r\n"));
    QCOMPARE(readFile(path()), QByteArray("a\r\nb\r\nc\r\n"));
}

void TestStatementLibrary::saveKeepsOtherCopiesChangesOnce() {
    QVERIFY(writeFile(path(), "old\r\nkept\r\n"));
    StatementLibrary library(path(), QString());
    library.load();
    QVERIFY(library.add(QStringLiteral("A")).ok());
    // After add("A") and remove(0), the library differs from the file as read by one addition and
    // one removal.
    library.remove(0);

    // Another copy of the program added B meanwhile.
    QVERIFY(writeFile(path(), "old\r\nkept\r\nB\r\n"));
    QSignalSpy reset(&library, &StatementLibrary::reset);
    // save() applies the removal of "old" and the addition of "A" to the file as it is now on
    // disk, so the B written by the other copy survives, and the library reloads that result,
    // emitting reset.
    QVERIFY(library.save().ok());
    QCOMPARE(readFile(path()), QByteArray("kept\r\nB\r\nA\r\n"));
    // The library now holds what was written, other copies' lines included.
    QCOMPARE(reset.size(), 1);
    QCOMPARE(library.rows(), (QStringList{"kept", "B", "A"}));
    QCOMPARE(library.readLines(), library.rows());

    // Saving again applies nothing twice.
    QVERIFY(library.save().ok());
    QCOMPARE(readFile(path()), QByteArray("kept\r\nB\r\nA\r\n"));
    QCOMPARE(reset.size(), 1);
}

void TestStatementLibrary::linesBeyondTheRowLimitAreKept() {
    QStringList all;
    // rowLimit()+2 lines, so the last two fall beyond the shown rows.
    for (int i = 0; i < StatementLibrary::rowLimit() + 2; ++i)
        all << QStringLiteral("s%1").arg(i);
    const QByteArray bytes = StatementStore::serialize(all);
    QVERIFY(writeFile(path(), bytes));
    StatementLibrary library(path(), QString());
    // load() reports the two lines past the limit as hidden; statements() still holds every line.
    QCOMPARE(library.load().hidden, 2);
    QCOMPARE(library.rows().size(), StatementLibrary::rowLimit());
    QCOMPARE(library.statements(), all);

    // With rowLimit() rows shown, add refuses with TooLarge; canAdd() reports the same error
    // without adding anything.
    const Status full = library.add(QStringLiteral("one more"));
    QCOMPARE(full.kind(), FailureKind::TooLarge);
    QVERIFY(full.error().contains(QStringLiteral("32767")));
    QCOMPARE(library.canAdd().error(), full.error());

    // Removing a row makes room; the hidden lines stay after the rows.
    library.remove(0);
    QVERIFY(library.add(QStringLiteral("one more")).ok());
    QVERIFY(library.save().ok());
    // Expected bytes: rows 1 to rowLimit()-1, then the new statement, then the two hidden lines. A
    // new statement goes after the shown rows, not at the end of the file.
    QCOMPARE(readFile(path()),
             StatementStore::serialize(all.mid(1, StatementLibrary::rowLimit() - 1) + QStringList{"one more"} +
                                       all.mid(StatementLibrary::rowLimit())));
}

void TestStatementLibrary::readsTheFallbackUntilTheFileExists() {
    const QString fallback = m_dir->filePath(QStringLiteral("beside-the-program.dat"));
    // Neither the file nor the fallback exists: load() succeeds with no rows and no read failure.
    StatementLibrary empty(path(), fallback);
    const StatementLibrary::Loaded nothing = empty.load();
    QVERIFY(!nothing.readFailed);
    QVERIFY(empty.rows().isEmpty());

    QVERIFY(writeFile(fallback, "a\r\n"));
    StatementLibrary library(path(), fallback);
    // Only the fallback exists, so load() reads it and reports its path.
    QCOMPARE(library.load().path, fallback);
    QVERIFY(library.add(QStringLiteral("b")).ok());
    // save() writes to the main path; the fallback keeps its single line.
    QVERIFY(library.save().ok());
    QCOMPARE(readFile(path()), QByteArray("a\r\nb\r\n"));
    QCOMPARE(readFile(fallback), QByteArray("a\r\n"));
}

PAGORA_BASE_TEST_MAIN(TestStatementLibrary)
#include "tst_statementlibrary.moc"
