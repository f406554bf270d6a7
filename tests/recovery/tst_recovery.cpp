/*
 * Tests crash recovery of unsaved work: the JournalFile encoding and how it detects damage, when
 * page and statement journals appear and disappear in the recovery folder, how a failed journal
 * write is reported, what RecoveryController offers at start through RecoveryWindow, and that a
 * child process killed while journaling leaves a complete journal. JournalTiming intervals are set
 * to zero once for the whole run in initTestCase. Each test sets up MainWindowFixture itself, with
 * or without a MainWindowSetup, and cleanup tears it down. killedWhileJournaling runs the child at
 * JOURNALCHILD_PATH, sharing journalBase, journalEdit and crashedProject with it through
 * journalcontents.h.
 */
#include "base/app/appstate.h"
#include "base/app/atomicfile.h"
#include "base/app/programfolder.h"
#include "base/app/textcodec.h"
#include "base/recovery/journalfile.h"
#include "base/recovery/journalwriter.h"
#include "gui/editor/codeeditor.h"
#include "gui/library/librarycontroller.h"
#include "gui/library/statementwindow.h"
#include "gui/recovery/pagejournal.h"
#include "gui/recovery/recoverycontroller.h"
#include "gui/recovery/recoverywindow.h"
#include "gui/recovery/statementjournal.h"
#include "journalcontents.h"
#include "support/mainwindowfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTreeWidget>

namespace {

// File names only, matched by the .journal suffix, so lock files beside the journals are not
// listed.
QStringList journals(const QString &folder) {
    return QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files);
}

// A saved page with fixed paths and charset UTF-8; the time is the current time, which decoding
// must give back exactly.
JournalRecord pageRecord(const QString &title, const QByteArray &text) {
    JournalRecord record;
    record.time = QDateTime::currentDateTime();
    record.title = title;
    record.charset = QStringLiteral("UTF-8");
    record.projectPath = QStringLiteral("/p/工程.pgj");
    record.pagePath = QStringLiteral("/p/页面.pgw");
    record.pageRecord = QStringLiteral("页面.pgw"); // as the project file names it
    record.saved = true;
    record.text = text;
    return record;
}

} // namespace

// Unsaved work survives a crash: it is journaled while it is unsaved, removed when it is saved or
// let go, and offered back at the next start.
class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void journalFileDetectsDamage_data();
    void journalFileDetectsDamage();
    void journalLifecycle_data();
    void journalLifecycle();
    void statementWindowJournal();
    void unwritableJournalIsReported();
    void offeredAtStart();
    void escapeKeepsJournalsForNextStart();
    void killedWhileJournaling();

private:
    void type(const QString &text);
    QString folder() const { return recoveryFolder(); }

    MainWindowFixture m_fx;
};

// Runs once before all tests, so every fixture set up later uses the zero intervals.
void TestRecovery::initTestCase() {
    JournalTiming::setIntervals(0, 0);
}

void TestRecovery::cleanup() {
    m_fx.tearDown();
}

// Appends at the end through Scintilla messages, which take the byte count of the UTF-8 form
// rather than the character count. The spy exists before the edit so a journaled signal sent soon
// after is not missed; the wait allows up to 10 s.
void TestRecovery::type(const QString &text) {
    CodeEditor *editor = m_fx.editor();
    QSignalSpy journaled(m_fx.program()->recoveryController()->pageJournal(), &PageJournal::journaled);
    editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, static_cast<unsigned long>(editor->length()));
    const QByteArray bytes = text.toUtf8();
    editor->SendScintilla(QsciScintilla::SCI_ADDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    QVERIFY(journaled.wait(10000));
}

void TestRecovery::journalFileDetectsDamage_data() {
    QTest::addColumn<int>("damage"); // 0 none, 1 cut short, 2 one byte changed, 3 extra byte
    QTest::addColumn<int>("at");     // where, from the start
    QTest::newRow("intact") << 0 << 0;
    QTest::newRow("empty") << 1 << 0;
    QTest::newRow("cut in the header") << 1 << 10;
    QTest::newRow("cut in the text") << 1 << 200;
    QTest::newRow("cut in the checksum") << 1 << -5;
    QTest::newRow("byte changed in the text") << 2 << 200;
    QTest::newRow("byte changed in a length") << 2 << 25;
    QTest::newRow("byte appended") << 3 << 0;
}

void TestRecovery::journalFileDetectsDamage() {
    QFETCH(int, damage);
    QFETCH(int, at);
    // 100000 characters of the journal page, so the text contains Chinese, the euro sign and the
    // character beyond the BMP.
    const QByteArray text = journalBase(1).left(100000).toUtf8();
    const JournalRecord record = pageRecord(QStringLiteral("标题"), text);
    QByteArray bytes = JournalFile::encode(record);
    // A negative at counts from the end: on a 1000-byte encoding, -5 gives where = 995, inside the
    // trailing checksum as the row name says.
    const int where = at < 0 ? int(bytes.size()) + at : at;
    if (damage == 1)
        bytes.truncate(where);
    else if (damage == 2)
        bytes[where] = char(bytes[where] ^ 0x01);
    else if (damage == 3)
        bytes += '\n';
    const JournalFile::Read read = JournalFile::decode(bytes);
    // Every damaged form must fail with a non-empty error; only the intact one is decoded, and
    // then every field must come back.
    QCOMPARE(read.ok, damage == 0);
    if (damage != 0) {
        QVERIFY(!read.error.isEmpty());
        return;
    }
    QCOMPARE(read.record.title, record.title);
    QCOMPARE(read.record.pagePath, record.pagePath);
    QCOMPARE(read.record.pageRecord, record.pageRecord);
    QCOMPARE(read.record.projectPath, record.projectPath);
    QCOMPARE(read.record.charset, record.charset);
    QCOMPARE(read.record.saved, true);
    QCOMPARE(read.record.text, text);
    QCOMPARE(read.record.time, record.time);
    // firstLine gives the first line of the text without its line end.
    QCOMPARE(JournalFile::firstLine(read.record), QStringLiteral("<p>未保存的内容 € \U00020000</p>"));
}

void TestRecovery::journalLifecycle_data() {
    QTest::addColumn<QString>("ending"); // what happens after the page was journaled
    QTest::newRow("save") << "save";
    QTest::newRow("不保存 on New") << "discard";
    QTest::newRow("close, 不保存") << "close";
    QTest::newRow("不保存 on Open, then 取消: the text stays, so does its journal") << "open-cancelled";
    QTest::newRow("退出, 保存") << "exit";
    QTest::newRow("crash") << "crash";
}

// Each row types into a new unsaved page, checks that exactly one journal appears, then ends the
// work one way and checks which journals remain.
void TestRecovery::journalLifecycle() {
    QFETCH(QString, ending);
    MainWindowSetup setup;
    m_fx.setUp(setup);
    QCOMPARE(journals(folder()), QStringList());
    type(QStringLiteral("<p>新的一行</p>"));
    const QStringList written = journals(folder());
    QCOMPARE(written.size(), 1);
    const QString expected = m_fx.editor()->wholeText();

    ScriptedPrompts &prompts = m_fx.prompts();
    // On exit the ask-save prompt comes first and is answered Save; both save and exit then ask
    // for the project path and the page path, in that order.
    if (ending == QLatin1String("exit"))
        prompts.expectAskSave(Prompts::SaveChoice::Save);
    if (ending == QLatin1String("save") || ending == QLatin1String("exit"))
        prompts.expectSave(QStringLiteral("saveproject"), m_fx.path(QStringLiteral("a.pgj")))
            .expectSave(QStringLiteral("savepgw"), m_fx.path(QStringLiteral("a.pgw")));
    if (ending == QLatin1String("save")) {
        m_fx.trigger(QStringLiteral("mSaveProject1"));
    } else if (ending == QLatin1String("discard")) {
        prompts.expectAskSave(Prompts::SaveChoice::Discard);
        m_fx.trigger(QStringLiteral("mNewProject"));
    } else if (ending == QLatin1String("close")) {
        prompts.expectAskSave(Prompts::SaveChoice::Discard);
        m_fx.window()->close();
    } else if (ending == QLatin1String("exit")) {
        m_fx.trigger(QStringLiteral("mExit"));
    } else if (ending == QLatin1String("open-cancelled")) {
        // 不保存 lets go of the page, but the open dialog is cancelled with an empty path, so the
        // text stays and the journal list must be the same as before.
        prompts.expectAskSave(Prompts::SaveChoice::Discard).expectOpen(QStringLiteral("saveproject"), QString());
        m_fx.trigger(QStringLiteral("mOpenProject"));
        VERIFY_PROMPTS(prompts);
        QCOMPARE(m_fx.editor()->wholeText(), expected);
        QCOMPARE(journals(folder()), written);
        return;
    } else {
        // The crash row closes the window without a clean end; the journal stays and must hold the
        // editor text under the new project title with an empty page path.
        const QString path = QDir(folder()).filePath(written.first());
        m_fx.closeWindow(); // no clean end
        const JournalFile::Read read = JournalFile::readFile(path);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(QString::fromUtf8(read.record.text), expected);
        QCOMPARE(read.record.title, AppText::newProjectTitle);
        QCOMPARE(read.record.pagePath, QString());
        return;
    }
    VERIFY_PROMPTS(prompts);
    // Save, 不保存 on New, close with 不保存 and exit with 保存 all leave no journal behind.
    QCOMPARE(journals(folder()), QStringList());
}

// fav.dat starts with two statements; a third added in the statement window is journaled with the
// file's lines as base and the window's list as mine.
void TestRecovery::statementWindowJournal() {
    m_fx.setUp();
    QVERIFY(writeFile(favDatPath(), "a\r\nb\r\n"));
    m_fx.trigger(QStringLiteral("mYJ"));
    QPointer<StatementWindow> library = m_fx.program()->libraryController()->libraryWindow();
    QVERIFY(library);
    JournalWriter *writer = m_fx.program()->recoveryController()->statementJournal()->writer();
    // Made before the click so the first written signal is caught.
    QSignalSpy written(writer, &JournalWriter::written);
    m_fx.prompts().expectInput(QStringLiteral("请输入语句："), QStringLiteral("<hr>"));
    library->findChild<QPushButton *>(QStringLiteral("btnNew"))->click();
    QVERIFY(written.wait(10000));
    const JournalFile::Read read = JournalFile::readFile(writer->path());
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.record.kind, JournalRecord::Kind::Statements);
    QCOMPARE(read.record.base, (QStringList{"a", "b"}));
    QCOMPARE(read.record.mine, (QStringList{"a", "b", "<hr>"}));

    // Closing the window writes fav.dat: nothing is left to recover.
    library->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QTRY_VERIFY(!library);
    QCOMPARE(journals(folder()), QStringList());
    // The new statement is appended with CR LF like the others.
    QCOMPARE(readFile(favDatPath()), QByteArray("a\r\nb\r\n<hr>\r\n"));
}

// A journal that cannot be written is reported once; after one was written again, a new failure is
// reported again.
void TestRecovery::unwritableJournalIsReported() {
    m_fx.setUp();
    JournalWriter *writer = m_fx.program()->recoveryController()->pageJournal()->writer();
    QSignalSpy failed(writer, &JournalWriter::failed);
    // Unlike type, this does not wait for a journal, since writing is expected to fail.
    const auto typeInto = [this](const QString &text) {
        CodeEditor *editor = m_fx.editor();
        editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, static_cast<unsigned long>(editor->length()));
        const QByteArray bytes = text.toUtf8();
        editor->SendScintilla(QsciScintilla::SCI_ADDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    };
    // A file where the folder should be: nothing can be written there, whoever runs the test.
    QVERIFY(writeFile(folder(), "x"));
    const QString reported = QStringLiteral("无法写入恢复文件：");
    m_fx.prompts().expectMessagePrefix(reported, Prompts::Exclamation);
    typeInto(QStringLiteral("<p>一</p>"));
    // The failed signal is sent on each failed write, but only the first one shows a message: the
    // count of shown prompts must stay 1 after the second failure.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
    typeInto(QStringLiteral("<p>二</p>"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 10000);
    QTRY_COMPARE(m_fx.prompts().shown().size(), 1);
    // Lets a late second message appear before the prompts are checked.
    QCoreApplication::processEvents();
    VERIFY_PROMPTS(m_fx.prompts());

    // With the file gone, the folder can be created again and the next edit writes one journal;
    // this successful write is what makes a new failure reportable again.
    QVERIFY(QFile::remove(folder()));
    type(QStringLiteral("<p>三</p>"));
    QCOMPARE(journals(folder()).size(), 1);

    QVERIFY(QDir(folder()).removeRecursively());
    QVERIFY(writeFile(folder(), "x"));
    m_fx.prompts().expectMessagePrefix(reported, Prompts::Exclamation);
    typeInto(QStringLiteral("<p>四</p>"));
    // After a successful write in between, the next failure shows a second message.
    QTRY_COMPARE(m_fx.prompts().shown().size(), 2);
    VERIFY_PROMPTS(m_fx.prompts());
    QVERIFY(QFile::remove(folder()));
}

// Journals of crashed copies, a damaged one and one a running copy holds; the two good ones are
// offered one after another.
void TestRecovery::offeredAtStart() {
    MainWindowSetup setup;
    m_fx.setUp(setup);
    QVERIFY(QDir().mkpath(folder()));
    // Writes a journal, then sets its modification time age seconds in the past; setFileTime needs
    // the file open. The ages 300, 200, 100 and 50 give the order of the rows, oldest first.
    auto put = [this](const QString &name, const QByteArray &bytes, int age) {
        const QString path = QDir(folder()).filePath(name);
        QVERIFY(writeFileAtomically(path, bytes).ok());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
    };
    const QByteArray pageText = QStringLiteral("<p>恢复的页面</p>\r\n第二行\r").toUtf8();
    put(QStringLiteral("page-a.journal"), JournalFile::encode(pageRecord(QStringLiteral("旧工程"), pageText)), 300);
    JournalRecord statements;
    statements.kind = JournalRecord::Kind::Statements;
    statements.time = QDateTime::currentDateTime();
    statements.libraryPath = favDatPath();
    statements.base = QStringList{"a"};
    statements.mine = QStringList{"a", QStringLiteral("新语句")};
    put(QStringLiteral("statements-b.journal"), JournalFile::encode(statements), 200);
    // No title and no paths: the row shows the default title, and the label has no brackets.
    JournalRecord neverSaved = pageRecord(QString(), "<p>丢弃我</p>");
    neverSaved.projectPath.clear();
    neverSaved.pagePath.clear();
    neverSaved.pageRecord.clear();
    put(QStringLiteral("page-c.journal"), JournalFile::encode(neverSaved), 100);
    // Dropping the last three bytes damages the checksum.
    const QByteArray damaged = JournalFile::encode(pageRecord(QStringLiteral("坏"), "x")).chopped(3);
    put(QStringLiteral("page-damaged.journal"), damaged, 50);
    put(QStringLiteral("page-held.journal"), JournalFile::encode(pageRecord(QStringLiteral("别人的"), "y")), 10);
    QLockFile held(QDir(folder()).filePath(QStringLiteral("page-held.journal.lock")));
    // A lock held with no waiting makes this journal look in use by a running copy, so it is not
    // offered.
    QVERIFY(held.tryLock(0)); // a running copy
    // Another copy added "c" to the statement file since the crashed window read it.
    QVERIFY(writeFile(favDatPath(), "a\r\nc\r\n"));

    RecoveryController *recovery = m_fx.program()->recoveryController();
    recovery->offerRecovery();
    VERIFY_PROMPTS(m_fx.prompts());
    QPointer<RecoveryWindow> window = recovery->recoverWindow();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->objectName(), QStringLiteral("FrmRecover"));
    QTreeWidget *list = window->list();
    // Four rows: the held journal is left out, the damaged one is listed.
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("旧工程"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("/p/页面.pgw"));
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("<p>恢复的页面</p>"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("我的语句"));
    QCOMPARE(list->topLevelItem(2)->text(0), AppText::newProjectTitle);
    // The damaged journal is listed with its reason, to be discarded like the others.
    QCOMPARE(list->topLevelItem(3)->text(0), QStringLiteral("（已损坏，无法恢复）"));
    QCOMPARE(list->topLevelItem(3)->text(1), QDir::toNativeSeparators(QDir(folder()).filePath("page-damaged.journal")));
    QCOMPARE(list->topLevelItem(3)->text(3), QStringLiteral("文件不完整或已损坏（校验和不符）"));
    // Every date and time is shown whole.
    QVERIFY(!list->topLevelItem(3)->text(2).isEmpty());
    // The cast reaches sizeHintForColumn through the public QAbstractItemView declaration; the
    // call still dispatches to the tree's own version.
    const int timeWidth = static_cast<QAbstractItemView *>(list)->sizeHintForColumn(2); // what the texts need
    // Retried because the column width may be set after the window is shown.
    QTRY_VERIFY2(list->columnWidth(2) >= timeWidth,
                 qPrintable(QStringLiteral("%1 < %2").arg(list->columnWidth(2)).arg(timeWidth)));
    auto click = [&window](const char *name) { window->findChild<QPushButton *>(QString::fromLatin1(name))->click(); };
    auto current = [&window] { return window->findChild<QLabel *>(QStringLiteral("lblCurrent"))->text(); };
    // The label reads position, count, title and the page path in brackets.
    QCOMPARE(current(), QStringLiteral("第 1 项，共 4 项：旧工程（/p/页面.pgw）"));

    // 恢复 the page: the editor holds it as unsaved changes of its project.
    click("btnRestore");
    CodeEditor *editor = m_fx.editor();
    QCOMPARE(editor->wholeText(), QString::fromUtf8(pageText));
    QVERIFY(editor->isModified());
    // Undoing the recovery empties the page but never makes it look saved.
    editor->undo();
    QCOMPARE(editor->wholeText(), QString());
    QVERIFY(editor->isModified());
    editor->redo();
    QCOMPARE(editor->wholeText(), QString::fromUtf8(pageText));
    QVERIFY(editor->isModified());
    // Restoring a page also restores its project: title, paths and charset come from the journal.
    QCOMPARE(m_fx.window()->windowTitle(), QStringLiteral("旧工程 - Pagora2 "));
    QCOMPARE(m_fx.state().pagePath(), QStringLiteral("/p/页面.pgw"));
    QCOMPARE(m_fx.state().pageRecord(), QStringLiteral("页面.pgw"));
    QCOMPARE(m_fx.state().projectPath(), QStringLiteral("/p/工程.pgj"));
    QCOMPARE(m_fx.state().charset(), QStringLiteral("UTF-8"));
    // A restored row leaves the list.
    QCOMPARE(list->topLevelItemCount(), 3);

    // 恢复 the statements: applied to the file as it is now.
    click("btnRestore");
    // The statements added in mine are applied to fav.dat as it is now, keeping the c another copy
    // wrote, and written through TextCodec::encode.
    QCOMPARE(readFile(favDatPath()), TextCodec::encode(QStringLiteral("a\r\nc\r\n新语句\r\n")));
    QCOMPARE(list->topLevelItemCount(), 2);
    // A project never saved has no file to put in brackets.
    QCOMPARE(current(), QStringLiteral("第 1 项，共 2 项：新工程"));

    // 丢弃 asks first; 取消 keeps it offered.
    const QString confirm = QStringLiteral("确定要丢弃这份未保存的工作吗？");
    // The first confirmation is answered with choice 1, which keeps the row and its journal, the
    // second with 0, which discards it.
    m_fx.prompts().expectChoice(confirm, 1).expectChoice(confirm, 0);
    click("btnDiscard");
    QCOMPARE(list->topLevelItemCount(), 2);
    QVERIFY(QFile::exists(QDir(folder()).filePath("page-c.journal")));
    click("btnDiscard");
    VERIFY_PROMPTS(m_fx.prompts());
    QCOMPARE(list->topLevelItemCount(), 1);

    // The damaged journal cannot be restored, only discarded.
    QVERIFY(!window->findChild<QPushButton *>(QStringLiteral("btnRestore"))->isEnabled());
    QVERIFY(current().contains(QStringLiteral("page-damaged.journal")));
    m_fx.prompts().expectChoice(QStringLiteral("确定要丢弃这个已损坏的恢复文件吗？"), 0);
    click("btnDiscard");
    VERIFY_PROMPTS(m_fx.prompts());
    // Discarding the last row closes the window.
    QTRY_VERIFY(!window);

    // Left: the recovered page's journal (its work is still unsaved) and the held one.
    QCOMPARE(journals(folder()), (QStringList{"page-a.journal", "page-held.journal"}));
}

// Esc closes the window; whatever is left, a damaged journal too, is offered at the next start.
void TestRecovery::escapeKeepsJournalsForNextStart() {
    // The loop runs the start-up offer twice: Esc must close the window each time and leave the
    // damaged journal byte for byte as it was, so the second start lists it again.
    MainWindowSetup setup;
    m_fx.setUp(setup);
    QVERIFY(QDir().mkpath(folder()));
    const QByteArray damaged = JournalFile::encode(pageRecord(QStringLiteral("坏"), "x")).chopped(3);
    QVERIFY(writeFileAtomically(QDir(folder()).filePath("page-damaged.journal"), damaged).ok());
    RecoveryController *recovery = m_fx.program()->recoveryController();
    for (int start = 0; start < 2; ++start) {
        recovery->offerRecovery();
        QPointer<RecoveryWindow> window = recovery->recoverWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->list()->topLevelItemCount(), 1);
        QVERIFY(!window->findChild<QPushButton *>(QStringLiteral("btnRestore"))->isEnabled());
        // The window must be active for the Esc key to reach its list.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window->list(), Qt::Key_Escape);
        QTRY_VERIFY(!window);
        QCOMPARE(readFile(QDir(folder()).filePath("page-damaged.journal")), damaged);
    }
}

// A child edits a large page and is killed at random moments, its journal's lock still held (the
// lock of a dead copy is taken over): the journal left behind is always complete and holds the last text reported
// journaled or a later one; 恢复 puts it in the editor.
void TestRecovery::killedWhileJournaling() {
    // A 10 MB page makes each journal write long, so random kills are likely to land during one.
    constexpr int megabytes = 10;
    constexpr int kills = 12;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = journalBase(megabytes);
    // The seed is put into every failure message so a failing run can be repeated.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QByteArray context = "seed " + QByteArray::number(seed);
    QString last;
    for (int run = 0; run < kills; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(JOURNALCHILD_PATH), {dir.path(), QString::number(megabytes)});
        QVERIFY2(child.waitForStarted(), context);
        // The child prints ready only after the large page is loaded, which can take a while,
        // hence the 60 s limits.
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 60000);
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        // Armed once a first journal is out, then somewhere within the next few writes.
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 60000);
        // The kill comes between 0 and 399 ms after the first journaled line.
        QTimer::singleShot(int(random.bounded(400)), &child, [&child] { child.kill(); });
        QSignalSpy finished(&child, &QProcess::finished);
        QVERIFY2(finished.wait(60000), context);
        int reported = 0;
        // The highest k reported is the last edit known to be complete on disk when the child
        // died.
        for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
            if (line.startsWith("journaled "))
                reported = qMax(reported, line.mid(10).toInt());

        // Exactly one journal is found, though the dead child never released its lock.
        std::vector<OrphanJournal> found = claimOrphanJournals(dir.path());
        QCOMPARE(found.size(), size_t(1));
        const JournalFile::Read read = JournalFile::readFile(found.front().path);
        QVERIFY2(read.ok, context + ": " + read.error.toUtf8());
        const QString text = QString::fromUtf8(read.record.text);
        // Every edit has the same length, 19 characters: for example 57 characters beyond the base
        // mean 3 edits.
        const int edits = int((text.size() - base.size()) / journalEdit(1).size());
        // The journal may hold edits made after the last report, but never fewer than were
        // reported.
        QVERIFY2(edits >= reported, context + ": " + QByteArray::number(edits) + " < " + QByteArray::number(reported));
        QString expected = base;
        for (int k = 1; k <= edits; ++k)
            expected += journalEdit(k);
        // The text must be the base followed by whole edits 1 to edits in order, so no partial
        // edit was written.
        QVERIFY2(text == expected, context + ", run " + QByteArray::number(run));
        QCOMPARE(read.record.title, crashedProject().title);
        // The last run's journal is kept for the restore that follows.
        if (run + 1 < kills)
            removeJournal(found.front());
        last = text;
    }

    // The next start offers it, and 恢复 puts exactly that text into the editor.
    MainWindowSetup setup;
    m_fx.setUp(setup);
    // Points the recovery folder at the children's folder, where the journal of the last run was
    // kept.
    setRecoveryFolderForTesting(dir.path());
    RecoveryController *recovery = m_fx.program()->recoveryController();
    recovery->offerRecovery();
    QVERIFY(recovery->recoverWindow());
    QCOMPARE(recovery->recoverWindow()->list()->topLevelItemCount(), 1);
    recovery->recoverWindow()->findChild<QPushButton *>(QStringLiteral("btnRestore"))->click();
    // The restored text must equal the last journal exactly, and the page must show as unsaved.
    QVERIFY(m_fx.editor()->wholeText() == last);
    QVERIFY(m_fx.editor()->isModified());
    QCOMPARE(m_fx.window()->windowTitle(), crashedProject().title + QStringLiteral(" - Pagora2 "));
    m_fx.program()->recoveryController()->endCleanly();
}

PAGORA_TEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
