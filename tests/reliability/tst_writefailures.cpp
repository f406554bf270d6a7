#include "base/app/appstate.h"
#include "base/app/programfolder.h"
#include "base/app/textcodec.h"
#include "base/project/projectfiles.h"
#include "gui/editor/codeeditor.h"
#include "gui/library/librarycontroller.h"
#include "gui/library/statementwindow.h"
#include "support/mainwindowfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/resource.h>

// Writes that fail part-way, as on a full disk: every command that writes a file tells the user,
// leaves the file that was there byte for byte, and claims no success it did not have.
//
// The failure comes from a file-size limit on this process: a write past it fails with EFBIG
// (SIGXFSZ is ignored), whatever the user's rights; tests run as root, where folder
// permissions would not stop a write.
namespace {

constexpr rlim_t sizeLimit = 1024 * 1024;

// Lowers the process's file-size limit while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_active = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit lowered = m_old;
        lowered.rlim_cur = qMin(bytes, m_old.rlim_max);
        m_active = m_active && setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_old);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isActive() const { return m_active; }

private:
    rlimit m_old{};
    bool m_active = false;
};

// Text whose encoded form is well past the limit.
QString textPastTheLimit(const QString &piece) {
    QString text = piece.repeated(int(2 * sizeLimit / TextCodec::encode(piece).size()) + 1);
    return text;
}

// Every file in a folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString &folder) {
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, readFile(QDir(folder).filePath(name)));
    return files;
}

// The one message a failed write shows: its kind, the file it names, and a reason after the name.
void verifyFailureMessage(const ScriptedPrompts::Shown &shown, const QString &prefix, const QString &file, int style) {
    QCOMPARE(shown.kind, QStringLiteral("message"));
    QCOMPARE(shown.style, style);
    const QString start = prefix + file + QStringLiteral("：");
    QVERIFY2(shown.text.startsWith(start) && shown.text.size() > start.size(), qPrintable(shown.text));
}

} // namespace

class TestWriteFailures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void projectCommands_data();
    void projectCommands();
    void statementListOnClosing();

private:
    QString path(const QString &name) const { return m_fx.path(name); }

    MainWindowFixture m_fx;
};

void TestWriteFailures::initTestCase() {
    // Without this the first write past the limit would end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    FileSizeLimit probe(sizeLimit);
    QVERIFY(probe.isActive());
}

void TestWriteFailures::init() {
    MainWindowSetup setup;
    setup.recordLaunches = true;
    setup.show = false;
    m_fx.setUp(setup);
}

void TestWriteFailures::cleanup() {
    m_fx.tearDown();
}

void TestWriteFailures::projectCommands_data() {
    QTest::addColumn<QString>("command"); // a menu action, or "tab" for the switch to the preview
    QTest::addColumn<bool>("ars");
    QTest::addColumn<QString>("answers");  // "": no dialog, "other": both save dialogs, "export"
    QTest::addColumn<QString>("failing");  // the file whose write fails
    QTest::addColumn<bool>("bigTitle");    // the title, not the page, is past the limit
    QTest::addColumn<QString>("replaced"); // a file written in full before the failing one

    QTest::newRow("Save, first time") << "mSaveProject1" << false << "other"
                                      << "other.pgw" << false << "";
    QTest::newRow("Save to the project's files") << "mSaveProject1" << true << ""
                                                 << "old.pgw" << false << "";
    QTest::newRow("Save, project file after the page") << "mSaveProject1" << true << ""
                                                       << "old.pgj" << true << "old.pgw";
    QTest::newRow("Save As") << "mSaveOther" << true << "other"
                             << "other.pgw" << false << "";
    QTest::newRow("Save As, project file after the page") << "mSaveOther" << false << "other"
                                                          << "other.pgj" << true << "other.pgw";
    QTest::newRow("New after a save") << "mNewProject" << true << "other"
                                      << "other.pgw" << false << "";
    QTest::newRow("Export") << "mMakeHtml" << true << "export"
                            << "out.html" << false << "";
    QTest::newRow("Browser run") << "mRunInIE" << true << ""
                                 << "bin.html" << false << "";
    QTest::newRow("Preview tab") << "tab" << true << ""
                                 << "bin.html" << false << "";
}

void TestWriteFailures::projectCommands() {
    QFETCH(QString, command);
    QFETCH(bool, ars);
    QFETCH(QString, answers);
    QFETCH(QString, failing);
    QFETCH(bool, bigTitle);
    QFETCH(QString, replaced);

    // Every file a command could touch is there with older content.
    for (const QString &name : {QStringLiteral("old"), QStringLiteral("other")}) {
        QVERIFY(writeFile(path(name + QStringLiteral(".pgw")), name.toLatin1() + " page\r\n"));
        QVERIFY(writeFile(path(name + QStringLiteral(".pgj")),
                          ProjectFiles::projectFileBytes(
                              {QStringLiteral("旧"), QStringLiteral("GB2312"), path(name + QStringLiteral(".pgw"))})));
    }
    QVERIFY(writeFile(path(QStringLiteral("out.html")), "old html\r\n"));
    QVERIFY(writeFile(binHtmlPath(), "old preview\r\n"));
    const QMap<QString, QByteArray> before = snapshot(m_fx.dir().path());

    AppState &state = m_fx.state();
    state.setArs(ars);
    state.setProjectPath(path(QStringLiteral("old.pgj")));
    state.setPagePath(path(QStringLiteral("old.pgw")));
    state.setPjtitle(bigTitle ? textPastTheLimit(QStringLiteral("标题")) : QStringLiteral("旧"));
    state.setCharset(QStringLiteral("UTF-8"));
    const QString caption = m_fx.window()->windowTitle();
    const QString text =
        bigTitle ? QStringLiteral("<p>新</p>") : textPastTheLimit(QStringLiteral("<p>新页面€</p>\r\n"));
    m_fx.editor()->setWholeText(text);
    m_fx.editor()->setModified(true);
    const struct {
        bool ars;
        QString projectPath, pagePath, pjtitle, charset;
    } stateBefore{state.ars(), state.projectPath(), state.pagePath(), state.pjtitle(), state.charset()};

    if (answers == QLatin1String("other"))
        m_fx.prompts()
            .expectSave(QStringLiteral("saveproject"), path(QStringLiteral("other.pgj")))
            .expectSave(QStringLiteral("savepgw"), path(QStringLiteral("other.pgw")));
    else if (answers == QLatin1String("export"))
        m_fx.prompts().expectSave(QStringLiteral("opensave"), path(QStringLiteral("out.html")));
    {
        FileSizeLimit limit(sizeLimit);
        QVERIFY(limit.isActive());
        if (command == QLatin1String("tab"))
            m_fx.tabStrip()->setCurrentIndex(1);
        else
            m_fx.trigger(command);
    }

    // Told once, naming the file.
    const QList<ScriptedPrompts::Shown> shown = m_fx.prompts().shown();
    QVERIFY(!shown.isEmpty());
    if (command == QLatin1String("tab"))
        verifyFailureMessage(shown.last(), QStringLiteral("无法写入预览文件 "), path(failing), Prompts::Exclamation);
    else
        verifyFailureMessage(shown.last(), QStringLiteral("无法写入文件 "), path(failing), Prompts::Critical);
    QCOMPARE(shown.size() - 1, answers == QLatin1String("other") ? 2 : answers.isEmpty() ? 0 : 1);
    m_fx.prompts().clear(); // the reason's wording comes from the system

    // Every earlier file is as it was, no temporary file is left behind; a file written in full
    // before the failing one holds the complete new content.
    QMap<QString, QByteArray> expected = before;
    if (!replaced.isEmpty())
        expected[replaced] = ProjectFiles::pageFileBytes(text);
    const QMap<QString, QByteArray> after = snapshot(m_fx.dir().path());
    QCOMPARE(after.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));

    // Nothing claims success: the project is as it was, still unsaved, and no browser started.
    QCOMPARE(state.ars(), stateBefore.ars);
    QCOMPARE(state.projectPath(), stateBefore.projectPath);
    QCOMPARE(state.pagePath(), stateBefore.pagePath);
    QVERIFY(state.pjtitle() == stateBefore.pjtitle);
    QCOMPARE(state.charset(), stateBefore.charset);
    QVERIFY(m_fx.window()->windowTitle() == caption);
    QVERIFY(m_fx.editor()->wholeText() == text);
    QVERIFY(m_fx.editor()->isModified());
    QVERIFY(m_fx.launcher().openedUrls.isEmpty());
    QVERIFY(m_fx.launcher().started.isEmpty());

    // Once there is room again, the same command succeeds.
    if (answers == QLatin1String("other"))
        m_fx.prompts()
            .expectSave(QStringLiteral("saveproject"), path(QStringLiteral("other.pgj")))
            .expectSave(QStringLiteral("savepgw"), path(QStringLiteral("other.pgw")));
    else if (answers == QLatin1String("export"))
        m_fx.prompts().expectSave(QStringLiteral("opensave"), path(QStringLiteral("out.html")));
    if (command == QLatin1String("tab")) {
        m_fx.tabStrip()->setCurrentIndex(0);
        m_fx.tabStrip()->setCurrentIndex(1);
    } else {
        m_fx.trigger(command);
    }
    VERIFY_PROMPTS(m_fx.prompts());
    QVERIFY(readFile(path(failing)) != before.value(failing));
}

void TestWriteFailures::statementListOnClosing() {
    const QByteArray old = "old statement\r\n";
    QVERIFY(writeFile(favDatPath(), old));
    m_fx.trigger(QStringLiteral("mYJ"));
    QPointer<StatementWindow> library = m_fx.program()->libraryController()->libraryWindow();
    QVERIFY(library);
    const QString big = textPastTheLimit(QStringLiteral("<b>语句</b>"));
    m_fx.prompts().expectInput(QStringLiteral("请输入语句："), big);
    library->findChild<QPushButton *>(QStringLiteral("btnNew"))->click();
    VERIFY_PROMPTS(m_fx.prompts());
    m_fx.prompts().clear();
    m_fx.editor()->setModified(false);

    {
        FileSizeLimit limit(sizeLimit);
        QVERIFY(limit.isActive());
        // Closing the window, and ending the program with it open: both fail to write.
        library->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        m_fx.window()->close();
    }
    QCOMPARE(m_fx.prompts().shown().size(), 2);
    for (const ScriptedPrompts::Shown &shown : m_fx.prompts().shown()) {
        QCOMPARE(shown.style, int(Prompts::Critical));
        QVERIFY2(shown.text.contains(QDir::toNativeSeparators(favDatPath())), qPrintable(shown.text));
    }
    m_fx.prompts().clear();
    // The window stays open with its rows, the program keeps running, the file is untouched.
    QVERIFY(library && library->isVisible());
    QCOMPARE(library->list()->count(), 2);
    QCOMPARE(m_fx.ended(), 0);
    QCOMPARE(snapshot(m_fx.dir().path()).keys(), QStringList{QStringLiteral("fav.dat")});
    QCOMPARE(readFile(favDatPath()), old);

    // With room again, closing writes the whole list.
    library->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QTRY_VERIFY(!library);
    QVERIFY(readFile(favDatPath()) == old + TextCodec::record(big));
}

PAGORA_TEST_MAIN(TestWriteFailures)
#include "tst_writefailures.moc"
