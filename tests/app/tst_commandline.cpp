/*
 * Tests how program arguments become a CommandLine, and how a file given on the command line,
 * dropped on the window or handed over by the splash window gets opened. Each test function gets a
 * window from the fixture's setUp in init(), which tearDown removes in cleanup(). Files live in
 * the fixture's folder through path(), and makeProject writes a project beside its page. Expected
 * prompts are queued on the fixture's scripted prompts before the action that shows them, and
 * VERIFY_PROMPTS checks them afterwards.
 */
#include "base/app/appstate.h"
#include "base/app/textcodec.h"
#include "gui/editor/codeeditor.h"
#include "gui/project/projectcontroller.h"
#include "gui/shell/commandline.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/splashwindow.h"
#include "support/mainwindowfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

using Action = CommandLine::Action;
// Lets QTest data columns and QFETCH carry Action values, which parse_data and parse both need.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

// Caption of the untouched start state; a test that still sees it after an action shows that
// nothing was opened.
const QString startCaption = QStringLiteral("新工程 - Pagora2 Build 2600");

// Flattens each prompt shown so far into "kind:text", in the order shown;
// missingFilesGetOpensMessages later cuts the text back out after the first colon.
QStringList shownTexts(const ScriptedPrompts &prompts) {
    QStringList texts;
    for (const ScriptedPrompts::Shown &shown : prompts.shown())
        texts << shown.kind + QLatin1Char(':') + shown.text;
    return texts;
}

} // namespace

// QtTest runs each private slot between init and cleanup, and a _data slot supplies the rows for
// the slot of the same name.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void parse_data();
    void parse();
    void projectOpensAsOpenWould();
    void pageOpensAsPageOfNewProject_data();
    void pageOpensAsPageOfNewProject();
    void missingFilesGetOpensMessages_data();
    void missingFilesGetOpensMessages();
    void missingPageFileChangesNothing();
    void droppedProjectAsksAboutChangesFirst();
    void otherDropsAreRefused_data();
    void otherDropsAreRefused();
    void splashHandsOverAfterItHasGone();

private:
    // Every file a test writes or opens is named through this, so all of them share the fixture's
    // folder.
    QString path(const QString &name) const { return m_fx.path(name); }
    // A project on disk whose page file (p.pgw) lies beside it.
    QString makeProject(const QString &title, const QByteArray &page);
    // Sends a drag enter and then a drop to the window; it returns true only when both events were
    // accepted.
    bool drop(const QList<QUrl> &urls);

    // Holds the window, its program, the state and the scripted prompts for the current test
    // function.
    MainWindowFixture m_fx;
};

void TestCommandLine::init() {
    m_fx.setUp();
}

void TestCommandLine::cleanup() {
    m_fx.tearDown();
}

// The project file is three records in order: title, charset, page path. The names are fixed, so a
// second call in the same test overwrites the first project.
QString TestCommandLine::makeProject(const QString &title, const QByteArray &page) {
    const QString project = path(QStringLiteral("p.pgj"));
    writeFile(path(QStringLiteral("p.pgw")), page);
    writeFile(project, TextCodec::record(title) + TextCodec::record(QStringLiteral("UTF-8")) +
                           TextCodec::record(path(QStringLiteral("p.pgw"))));
    return project;
}

bool TestCommandLine::drop(const QList<QUrl> &urls) {
    QMimeData data;
    data.setUrls(urls);
    // A refused enter ends the drag, so the drop event is never sent and drop returns false at
    // once.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_fx.window(), &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_fx.window(), &dropped);
    return dropped.isAccepted();
}

// Each row gives argv with the program name first, plus what parseCommandLine must return.
// Relative files resolve against the current folder, e.g. "a/工程.pgj" becomes QDir::currentPath() +
// "/a/工程.pgj", while absolute paths stay as given.
void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("output");  // the start of standard output
    QTest::addColumn<QString>("warning"); // a part of standard error
    QTest::addColumn<int>("exitCode");

    const QString here = QDir::currentPath();
    const QString help = QStringLiteral("用法：pagora [选项] [文件]\n");
    QTest::newRow("nothing") << QStringList{"pagora"} << Action::Run << QString() << QString() << QString() << 0;
    QTest::newRow("project, relative") << QStringList{"pagora", "a/工程.pgj"} << Action::Run
                                       << here + QStringLiteral("/a/工程.pgj") << QString() << QString() << 0;
    QTest::newRow("page") << QStringList{"pagora", "/tmp/x.pgw"} << Action::Run << "/tmp/x.pgw" << QString()
                          << QString() << 0;
    // Only the first file is taken; the rest are named in the warning, yet the run goes on with
    // exit code 0.
    QTest::newRow("two files: the first opens") << QStringList{"pagora", "/tmp/a.pgj", "/tmp/b.pgj"} << Action::Run
                                                << "/tmp/a.pgj" << QString() << "其余参数已忽略：/tmp/b.pgj" << 0;
    // A file URL becomes a local path with its percent escapes undone.
    QTest::newRow("file URL") << QStringList{"pagora", "file:///tmp/%E5%B7%A5.pgj"} << Action::Run
                              << QStringLiteral("/tmp/工.pgj") << QString() << QString() << 0;
    QTest::newRow("--help") << QStringList{"pagora", "--help"} << Action::PrintAndExit << QString() << help << QString()
                            << 0;
    // A help option wins even after a file and after Qt's own options with their values.
    QTest::newRow("-h after a file and Qt's options")
        << QStringList{"pagora", "/tmp/a.pgj", "-platform", "offscreen", "-h"} << Action::PrintAndExit << QString()
        << help << QString() << 0;
    QTest::newRow("--version") << QStringList{"pagora", "--version"} << Action::PrintAndExit << QString()
                               << "pagora 2.0.2600 (Pagora2 Build 2600)\n"
                               << QString() << 0;
    // An unknown option stops the run with exit code 2 even when a file follows it, and no file is
    // kept.
    QTest::newRow("unknown option") << QStringList{"pagora", "--bogus", "/tmp/a.pgj"} << Action::PrintAndExit
                                    << QString() << QString() << QStringLiteral("未知选项“--bogus”") << 2;
    QTest::newRow("unknown short option") << QStringList{"pagora", "-x"} << Action::PrintAndExit << QString()
                                          << QString() << QStringLiteral("未知选项“-x”") << 2;
    QTest::newRow("--version=3: a value for an option that takes none")
        << QStringList{"pagora", "--version=3"} << Action::PrintAndExit << QString() << QString()
        << QStringLiteral("选项“--version”不接受值") << 2;
    // Qt's own flags are checked for values too: -reverse=1 is reported, and -h= does not print
    // help, since the expected output is empty.
    QTest::newRow("-h=, Qt's -reverse=1") << QStringList{"pagora", "-reverse=1", "-h="} << Action::PrintAndExit
                                          << QString() << QString() << QStringLiteral("选项“-reverse”不接受值") << 2;
    // After -- every argument is a file, even one shaped like a valued option, and it resolves
    // against the current folder.
    QTest::newRow("a file named like a valued option, after --")
        << QStringList{"pagora", "--", "--version=3"} << Action::Run << here + QStringLiteral("/--version=3")
        << QString() << QString() << 0;
    // Qt's options, including the value that -platform takes, are neither taken as the file nor
    // reported, so b.pgj is the file.
    QTest::newRow("Qt's options are neither files nor -v")
        << QStringList{"pagora", "-platform", "offscreen", "-reverse", "--style=Fusion", "b.pgj"} << Action::Run
        << here + QStringLiteral("/b.pgj") << QString() << QString() << 0;
    QTest::newRow("a file named like an option, after --")
        << QStringList{"pagora", "--", "--help"} << Action::Run << here + QStringLiteral("/--help") << QString()
        << QString() << 0;
}

// startsWith and contains match only the part each row names; the isEmpty comparisons then catch
// text where none is expected and missing text where some is.
void TestCommandLine::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, file);
    QFETCH(QString, output);
    QFETCH(QString, warning);
    QFETCH(int, exitCode);
    const CommandLine line = parseCommandLine(arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.file, file);
    QVERIFY2(line.output.startsWith(output), qPrintable(line.output));
    QCOMPARE(line.output.isEmpty(), output.isEmpty());
    QVERIFY2(line.warning.contains(warning), qPrintable(line.warning));
    QCOMPARE(line.warning.isEmpty(), warning.isEmpty());
    QCOMPARE(line.exitCode, exitCode);
}

// Opening a project puts its three records into the state and the page into the editor. The
// caption then shows the project title in place of the start caption's build label.
void TestCommandLine::projectOpensAsOpenWould() {
    const QString project = makeProject(QStringLiteral("我的站"), TextCodec::record(QStringLiteral("<p>第一页</p>")));
    m_fx.program()->projectController()->openFile(project);
    const AppState &state = m_fx.state();
    QCOMPARE(state.pjtitle(), QStringLiteral("我的站"));
    QCOMPARE(state.charset(), QStringLiteral("UTF-8"));
    QCOMPARE(state.projectPath(), project);
    QCOMPARE(state.pagePath(), path(QStringLiteral("p.pgw")));
    QCOMPARE(m_fx.window()->windowTitle(), QStringLiteral("我的站 - Pagora2 "));
    QCOMPARE(m_fx.editor()->wholeText(), QStringLiteral("<p>第一页</p>"));
}

void TestCommandLine::pageOpensAsPageOfNewProject_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("page file") << "站.pgw";
    QTest::newRow("HTML file, upper case") << "index.HTML";
    QTest::newRow("htm") << "old.htm";
}

// A page or HTML file opened alone fills only the editor, with upper-case extensions accepted too.
// Its bytes are read as the start project's text, and the editor is left unmodified.
void TestCommandLine::pageOpensAsPageOfNewProject() {
    QFETCH(QString, name);
    // GB18030 bytes, with lines ending in CR LF, as a page file holds them.
    QVERIFY(writeFile(path(name), QByteArray("<p>") + QByteArray::fromHex("d6d0cec4") + "</p>\r\n<br>\r\n"));
    m_fx.program()->projectController()->openFile(path(name));
    // The file's final CR LF is not in the editor, while the inner CR LF stays.
    QCOMPARE(m_fx.editor()->wholeText(), QStringLiteral("<p>中文</p>\r\n<br>"));
    QVERIFY(!m_fx.editor()->isModified());
    // Nothing else changes: still the new project of the start, which the first Save names.
    const AppState &state = m_fx.state();
    QCOMPARE(state.pjtitle(), QStringLiteral("新工程"));
    QCOMPARE(state.charset(), QStringLiteral("GB2312"));
    QVERIFY(state.projectPath().isEmpty());
    QVERIFY(state.pagePath().isEmpty());
    QVERIFY(!state.ars());
    QCOMPARE(m_fx.window()->windowTitle(), startCaption);
}

// A missing page file shows one critical message and leaves the editor text, the caption and the
// page path as they were.
void TestCommandLine::missingPageFileChangesNothing() {
    m_fx.editor()->setWholeText(QStringLiteral("<p>原来的</p>"));
    const QString caption = m_fx.window()->windowTitle();
    m_fx.prompts().expectMessage(QStringLiteral("工程文件未找到！"), Prompts::Critical);
    m_fx.program()->projectController()->openFile(path(QStringLiteral("不在.pgw")));
    VERIFY_PROMPTS(m_fx.prompts());
    QCOMPARE(m_fx.editor()->wholeText(), QStringLiteral("<p>原来的</p>"));
    QCOMPARE(m_fx.window()->windowTitle(), caption);
    QCOMPARE(m_fx.state().pagePath(), QString());
}

void TestCommandLine::missingFilesGetOpensMessages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pageMissing");
    QTest::newRow("missing project file") << "nowhere.pgj" << false;
    QTest::newRow("project whose page is missing") << "p.pgj" << true;
}

// Opens the same path twice, first through openFile as the command line does, recording the one
// message shown, then through openProject with the scripted file dialog returning that path. The
// second run must show the same message and leave the same caption; a project whose page is gone
// still puts its title in the caption.
void TestCommandLine::missingFilesGetOpensMessages() {
    QFETCH(QString, name);
    QFETCH(bool, pageMissing);
    if (pageMissing) {
        makeProject(QStringLiteral("T"), "x");
        QVERIFY(QFile::remove(path(QStringLiteral("p.pgw"))));
    }
    // What the command line shows...
    m_fx.program()->projectController()->openFile(path(name));
    const QStringList fromCommandLine = shownTexts(m_fx.prompts());
    QCOMPARE(fromCommandLine.size(), 1);
    const QString caption = m_fx.window()->windowTitle();
    // Clears what was shown, so VERIFY_PROMPTS below checks only the Open run.
    m_fx.prompts().clear();

    // ...is exactly what Open shows for the same file.
    m_fx.prompts().expectOpen(QStringLiteral("saveproject"), path(name));
    for (const QString &text : fromCommandLine)
        m_fx.prompts().expectMessage(text.mid(text.indexOf(QLatin1Char(':')) + 1), Prompts::Critical);
    m_fx.program()->projectController()->openProject();
    VERIFY_PROMPTS(m_fx.prompts());
    QCOMPARE(m_fx.window()->windowTitle(), caption);
    QCOMPARE(caption, pageMissing ? QStringLiteral("T - Pagora2 ") : startCaption);
}

// A project dropped over unsaved edits first asks about saving; Discard lets it open. The QTRY
// checks wait, since the opening need not be finished when drop returns.
void TestCommandLine::droppedProjectAsksAboutChangesFirst() {
    const QString project = makeProject(QStringLiteral("拖进来的"), "dropped");
    m_fx.editor()->setText(QStringLiteral("changed"));
    QVERIFY(m_fx.editor()->isModified());
    m_fx.prompts().expectAskSave(Prompts::SaveChoice::Discard);
    QVERIFY(drop({QUrl::fromLocalFile(project)}));
    QTRY_COMPARE(m_fx.editor()->wholeText(), QStringLiteral("dropped"));
    QCOMPARE(m_fx.window()->windowTitle(), QStringLiteral("拖进来的 - Pagora2 "));
    QCOMPARE(m_fx.state().projectPath(), project);

    // Cancelling the question keeps the work.
    m_fx.editor()->setText(QStringLiteral("changed again"));
    // With Cancel the drop is still accepted, but the edited text stays; waiting for no pending
    // prompts shows that the question was asked.
    m_fx.prompts().expectAskSave(Prompts::SaveChoice::Cancel);
    QVERIFY(drop({QUrl::fromLocalFile(project)}));
    QTRY_VERIFY(m_fx.prompts().pending().isEmpty());
    QCOMPARE(m_fx.editor()->wholeText(), QStringLiteral("changed again"));
}

// Rows that must be refused: a page file, more than one file, and a URL that is not a local file.
void TestCommandLine::otherDropsAreRefused_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    const QString dir = QDir::tempPath();
    QTest::newRow("page file") << QList<QUrl>{QUrl::fromLocalFile(dir + "/a.pgw")};
    QTest::newRow("two projects") << QList<QUrl>{QUrl::fromLocalFile(dir + "/a.pgj"),
                                                 QUrl::fromLocalFile(dir + "/b.pgj")};
    QTest::newRow("remote project") << QList<QUrl>{QUrl(QStringLiteral("https://example.com/a.pgj"))};
}

void TestCommandLine::otherDropsAreRefused() {
    QFETCH(QList<QUrl>, urls);
    QVERIFY(!drop(urls));
    // The start caption shows that the refused drop opened nothing.
    QCOMPARE(m_fx.window()->windowTitle(), startCaption);
}

// The splash runs the setAfterShown callback with the program once the main window exists. The
// callback records whether the splash was already deleted or hidden, then opens a project as a
// command-line file would. QPointer turns null if its object is deleted, so the check cannot read
// a dangling splash.
void TestCommandLine::splashHandsOverAfterItHasGone() {
    const QString project = makeProject(QStringLiteral("启动"), "from the command line");
    QPointer<SplashWindow> splash = new SplashWindow;
    QPointer<MainWindow> shown;
    bool splashWasGone = false;
    splash->setAfterShown([&](Program *program) {
        splashWasGone = !splash || !splash->isVisible();
        shown = program->window();
        program->projectController()->openFile(project);
    });
    splash->show();
    // Waits up to 10 seconds for the callback to hand over the window.
    QTRY_VERIFY_WITH_TIMEOUT(shown, 10000);
    QVERIFY(splashWasGone);
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->windowTitle(), QStringLiteral("启动 - Pagora2 "));
    QCOMPARE(shown->editor()->wholeText(), QStringLiteral("from the command line"));
    // The window comes from the splash's program and not from the fixture, so the test deletes it
    // itself.
    delete shown.data();
}

PAGORA_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
