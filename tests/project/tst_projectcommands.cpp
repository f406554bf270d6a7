/*
 * Drives the main window's project commands (Save, Save As, New, Open, Make HTML and the browser
 * run) through scripted prompts. It checks the files they write, the AppState they leave behind
 * and the window caption. Each test queues the dialogs it expects on m_fx.prompts() in order,
 * triggers a menu action by its object name and checks the script with VERIFY_PROMPTS or by
 * reading shown(). A project file is three records written by TextCodec::record: title, charset
 * and page path. Failure paths must leave the files on disk, the state and the editor text as they
 * were.
 */
#include "base/app/appstate.h"
#include "base/app/textcodec.h"
#include "gui/editor/codeeditor.h"
#include "support/mainwindowfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using Choice = Prompts::SaveChoice;
// Registers the enum so that it can serve as a QTest data column in unsavedChangesQuestion.
Q_DECLARE_METATYPE(Prompts::SaveChoice)

namespace {

// The exact bytes of a project file: three records in the order title, charset, page path.
QByteArray projectBytes(const QString &title, const QString &charset, const QString &pagePath) {
    return TextCodec::record(title) + TextCodec::record(charset) + TextCodec::record(pagePath);
}

// newTitle is the title the window starts with. startCaption, with the build label, is shown at
// start and after a New that saved nothing; plainNewCaption is shown after a New that saved first.
const QString newTitle = QStringLiteral("新工程");
const QString startCaption = QStringLiteral("新工程 - Pagora2 Build 2600");
const QString plainNewCaption = QStringLiteral("新工程 - Pagora2 ");

} // namespace

class TestProjectCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saveWritesExactBytesThenAsksNothing();
    void stateTable_data();
    void stateTable();
    void cancellingEitherDialogChangesNothing_data();
    void cancellingEitherDialogChangesNothing();
    void newBeforeAndAfterSave();
    void openReplacesEditorText_data();
    void openReplacesEditorText();
    void openWithMissingPageFile();
    void relativePagePathCountsFromProjectFolder_data();
    void relativePagePathCountsFromProjectFolder();
    void openChecksPageBeforeChangingAnything_data();
    void openChecksPageBeforeChangingAnything();
    void openReportsPageReadFailingHalfWay();
    void openRefusesWhatIsNoProject_data();
    void openRefusesWhatIsNoProject();
    void unreadableBytesInPageAreReported();
    void charactersOutsideLegacyCodePageSurvive();
    void failedWriteKeepsFilesAndState_data();
    void failedWriteKeepsFilesAndState();
    void unsavedChangesQuestion_data();
    void unsavedChangesQuestion();

    void exportStartValues();
    void exportDeclaresAndUsesCharset_data();
    void exportDeclaresAndUsesCharset();
    void exportReplacesExistingFileOrWritesNothing();
    void exportFailureIsReported();
    void browserRunThenTabSwitch();
    void browserRunFailures();

private:
    QString path(const QString &name) const { return m_fx.path(name); }
    CodeEditor *editor() const { return m_fx.editor(); }
    // A project on disk: its project file names the page file beside it.
    void makeProject(const QString &name, const QString &title, const QString &charset, const QByteArray &page);

    MainWindowFixture m_fx;
};

void TestProjectCommands::init() {
    // Launches are recorded in m_fx.launcher(), which the browser tests read; the window is not
    // shown; the program folder is a subfolder named program.
    MainWindowSetup setup;
    setup.recordLaunches = true;
    setup.show = false;
    setup.programSubfolder = QStringLiteral("program");
    m_fx.setUp(setup);
}

void TestProjectCommands::cleanup() {
    m_fx.tearDown();
}

void TestProjectCommands::makeProject(const QString &name, const QString &title, const QString &charset,
                                      const QByteArray &page) {
    // The page is written first, then the project file, which names the page by its full path.
    QVERIFY(writeFile(path(name + QStringLiteral(".pgw")), page));
    QVERIFY(writeFile(path(name + QStringLiteral(".pgj")),
                      projectBytes(title, charset, path(name + QStringLiteral(".pgw")))));
}

void TestProjectCommands::saveWritesExactBytesThenAsksNothing() {
    const QString pgj = path(QStringLiteral("p.pgj"));
    const QString pgw = path(QStringLiteral("p.pgw"));
    editor()->setWholeText(QStringLiteral("<p>中文</p>\r\n\r\n€"));
    // With ars false, Save asks for the project path and then the page path, in that order.
    m_fx.prompts().expectSave(QStringLiteral("saveproject"), pgj).expectSave(QStringLiteral("savepgw"), pgw);
    m_fx.trigger(QStringLiteral("mSaveProject1"));
    VERIFY_PROMPTS(m_fx.prompts());
    // The charset record is GB2312, the start value, and the page path is stored as its local
    // 8-bit bytes. The page bytes below end with an added CR LF after the last line.
    QCOMPARE(readFile(pgj), QByteArray::fromHex("d0c2b9a4b3cc") + "\r\nGB2312\r\n" + pgw.toLocal8Bit() + "\r\n");
    QCOMPARE(readFile(pgw), QByteArray("<p>\xd6\xd0\xce\xc4</p>\r\n\r\n\xa2\xe3\r\n"));
    // A successful Save sets ars, keeps both chosen paths and leaves the start caption in place.
    QVERIFY(m_fx.state().ars());
    QCOMPARE(m_fx.state().projectPath(), pgj);
    QCOMPARE(m_fx.state().pagePath(), pgw);
    QCOMPARE(m_fx.window()->windowTitle(), startCaption);
    QVERIFY(!editor()->isModified());

    // The second Save asks nothing and replaces both files.
    editor()->setWholeText(QStringLiteral("x"));
    // The changed title does not rename anything: the second Save writes the new title and text
    // into the same two files.
    m_fx.state().setPjtitle(QStringLiteral("T"));
    m_fx.trigger(QStringLiteral("mSaveProject1"));
    QCOMPARE(readFile(pgw), QByteArray("x\r\n"));
    QCOMPARE(readFile(pgj), "T\r\nGB2312\r\n" + pgw.toLocal8Bit() + "\r\n");
}

void TestProjectCommands::stateTable_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("arsBefore");
    QTest::addColumn<bool>("asksPaths");
    QTest::addColumn<bool>("arsAfter");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("editorText");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("writtenAs"); // "", "old" or "chosen": where the current project went

    const QString keep = QStringLiteral("标题A");
    const QString body = QStringLiteral("<p>body</p>");
    // Saving leaves the caption as the last title command made it (here with the build label).
    const QString marker = QStringLiteral("标题A - Pagora2 Build 2600");
    // The rows show that Save always ends with ars true, New always with ars false, and Save As
    // and Open leave ars as they found it.
    QTest::newRow("Save, ars false") << "mSaveProject1" << false << true << true << keep << "UTF-8" << body << marker
                                     << "chosen";
    QTest::newRow("Save, ars true") << "mSaveProject1" << true << false << true << keep << "UTF-8" << body << marker
                                    << "old";
    // Save As always asks for both paths; with ars false it writes the chosen files but leaves ars
    // false.
    QTest::newRow("Save As, ars false") << "mSaveOther" << false << true << false << keep << "UTF-8" << body << marker
                                        << "chosen";
    QTest::newRow("Save As, ars true") << "mSaveOther" << true << true << true << keep << "UTF-8" << body << marker
                                       << "chosen";
    // With ars false, New asks nothing, writes nothing and shows the start caption. With ars true
    // it first saves to the chosen paths and then shows the plain caption.
    QTest::newRow("New, ars false") << "mNewProject" << false << false << false << newTitle << "GB2312"
                                    << "" << startCaption << "";
    QTest::newRow("New, ars true") << "mNewProject" << true << true << false << newTitle << "GB2312"
                                   << "" << plainNewCaption << "chosen";
    // Open asks only through the open dialog, loads title, charset and page from the opened
    // project and writes no files.
    QTest::newRow("Open, ars false") << "mOpenProject" << false << false << false << "打开的"
                                     << "big5"
                                     << "<p>opened</p>"
                                     << "打开的 - Pagora2 "
                                     << "";
    QTest::newRow("Open, ars true") << "mOpenProject" << true << false << true << "打开的"
                                    << "big5"
                                    << "<p>opened</p>"
                                    << "打开的 - Pagora2 "
                                    << "";
}

void TestProjectCommands::stateTable() {
    QFETCH(QString, command);
    QFETCH(bool, arsBefore);
    QFETCH(bool, asksPaths);
    QFETCH(bool, arsAfter);
    QFETCH(QString, title);
    QFETCH(QString, charset);
    QFETCH(QString, editorText);
    QFETCH(QString, caption);
    QFETCH(QString, writtenAs);

    AppState &state = m_fx.state();
    // WithVersionLabel sets the caption that the Save and Save As rows expect to stay unchanged.
    state.setPjtitle(QStringLiteral("标题A"), AppState::Caption::WithVersionLabel);
    state.setCharset(QStringLiteral("UTF-8"));
    state.setProjectPath(path(QStringLiteral("old.pgj")));
    state.setPagePath(path(QStringLiteral("old.pgw")));
    state.setArs(arsBefore);
    editor()->setWholeText(QStringLiteral("<p>body</p>"));
    editor()->setModified(false);

    const QString chosenPgj = path(QStringLiteral("chosen.pgj"));
    const QString chosenPgw = path(QStringLiteral("chosen.pgw"));
    // Open needs a real project on disk to load, and its dialog comes before anything else.
    const bool open = command == QLatin1String("mOpenProject");
    if (open) {
        makeProject(QStringLiteral("opened"), QStringLiteral("打开的"), QStringLiteral("big5"), "<p>opened</p>\r\n");
        m_fx.prompts().expectOpen(QStringLiteral("saveproject"), path(QStringLiteral("opened.pgj")));
    }
    // Save dialogs come in project-then-page order, answered with the chosen paths.
    if (asksPaths)
        m_fx.prompts()
            .expectSave(QStringLiteral("saveproject"), chosenPgj)
            .expectSave(QStringLiteral("savepgw"), chosenPgw);

    m_fx.trigger(command);
    VERIFY_PROMPTS(m_fx.prompts());

    QCOMPARE(state.pjtitle(), title);
    QCOMPARE(state.charset(), charset);
    QCOMPARE(state.ars(), arsAfter);
    QCOMPARE(editor()->wholeText(), editorText);
    QCOMPARE(m_fx.window()->windowTitle(), caption);
    QVERIFY(!editor()->isModified());

    // The expected paths are the opened project's for Open, the chosen ones when dialogs came, and
    // otherwise the old ones.
    QString pgj = path(QStringLiteral("old.pgj"));
    QString pgw = path(QStringLiteral("old.pgw"));
    if (open) {
        pgj = path(QStringLiteral("opened.pgj"));
        pgw = path(QStringLiteral("opened.pgw"));
    } else if (asksPaths) {
        pgj = chosenPgj;
        pgw = chosenPgw;
    }
    QCOMPARE(state.projectPath(), pgj);
    QCOMPARE(state.pagePath(), pgw);

    // What was written is the project as it stood before the command.
    if (!writtenAs.isEmpty()) {
        QCOMPARE(readFile(pgw), QByteArray("<p>body</p>\r\n"));
        QCOMPARE(readFile(pgj), projectBytes(QStringLiteral("标题A"), QStringLiteral("UTF-8"), pgw));
    }
    // Only the .pg? files in the test folder are listed. old.pgj never existed before the command,
    // so it appears only when Save wrote in place, and chosen.pgj only when the chosen paths were
    // written.
    const QStringList onDisk = QDir(m_fx.dir().path()).entryList({QStringLiteral("*.pg?")}, QDir::Files);
    QCOMPARE(onDisk.contains(QStringLiteral("chosen.pgj")), writtenAs == QLatin1String("chosen"));
    QCOMPARE(onDisk.contains(QStringLiteral("old.pgj")), writtenAs == QLatin1String("old"));
}

void TestProjectCommands::cancellingEitherDialogChangesNothing_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("ars");
    QTest::addColumn<bool>("cancelFirst");
    // Only commands that ask for paths are listed: Save with ars false, and Save As and New with
    // ars true.
    for (const bool first : {true, false}) {
        const char *which = first ? "project dialog" : "page dialog";
        QTest::addRow("Save, %s", which) << "mSaveProject1" << false << first;
        QTest::addRow("Save As, %s", which) << "mSaveOther" << true << first;
        QTest::addRow("New, %s", which) << "mNewProject" << true << first;
    }
}

void TestProjectCommands::cancellingEitherDialogChangesNothing() {
    QFETCH(QString, command);
    QFETCH(bool, ars);
    QFETCH(bool, cancelFirst);
    AppState &state = m_fx.state();
    state.setArs(ars);
    state.setProjectPath(QStringLiteral("/old/a.pgj"));
    state.setPagePath(QStringLiteral("/old/a.pgw"));
    state.setCharset(QStringLiteral("UTF-8"));
    editor()->setWholeText(QStringLiteral("page"));
    // The page dialog comes even when the project dialog was cancelled.
    m_fx.prompts()
        .expectSave(QStringLiteral("saveproject"), cancelFirst ? QString() : path(QStringLiteral("a.pgj")))
        .expectSave(QStringLiteral("savepgw"), cancelFirst ? path(QStringLiteral("a.pgw")) : QString());
    // An empty answer plays the part of a cancelled dialog. The other dialog is answered with a
    // real path, yet nothing may be written.
    m_fx.trigger(command);

    // The temporary folder stays empty: no file from the answered dialog is created.
    QCOMPARE(QDir(m_fx.dir().path()).entryList(QDir::Files), QStringList());
    QCOMPARE(state.ars(), ars);
    QCOMPARE(state.projectPath(), QStringLiteral("/old/a.pgj"));
    QCOMPARE(state.pagePath(), QStringLiteral("/old/a.pgw"));
    // The title is still newTitle, the start title, since this test never set one.
    QCOMPARE(state.pjtitle(), newTitle);
    QCOMPARE(state.charset(), QStringLiteral("UTF-8"));
    QCOMPARE(m_fx.window()->windowTitle(), startCaption);
    QCOMPARE(editor()->wholeText(), QStringLiteral("page"));
    // The editor stays modified, so the unsaved work is still flagged.
    QVERIFY(editor()->isModified());
}

void TestProjectCommands::newBeforeAndAfterSave() {
    // Fresh start: no dialog, empty editor, caption with the build label.
    m_fx.state().setPjtitle(QStringLiteral("别的"));
    // The title set just before is dropped: with ars false, New brings back the start title and
    // the start caption.
    m_fx.trigger(QStringLiteral("mNewProject"));
    QCOMPARE(editor()->wholeText(), QString());
    QCOMPARE(m_fx.window()->windowTitle(), startCaption);
    VERIFY_PROMPTS(m_fx.prompts());

    // After a Save, New saves the current project under new names first.
    editor()->setWholeText(QStringLiteral("one"));
    m_fx.prompts()
        .expectSave(QStringLiteral("saveproject"), path(QStringLiteral("1.pgj")))
        .expectSave(QStringLiteral("savepgw"), path(QStringLiteral("1.pgw")));
    m_fx.trigger(QStringLiteral("mSaveProject1"));
    editor()->setWholeText(QStringLiteral("two"));
    m_fx.prompts()
        .expectSave(QStringLiteral("saveproject"), path(QStringLiteral("2.pgj")))
        .expectSave(QStringLiteral("savepgw"), path(QStringLiteral("2.pgw")));
    m_fx.trigger(QStringLiteral("mNewProject"));
    VERIFY_PROMPTS(m_fx.prompts());
    // With ars true, New writes the current text to the chosen files before it clears the editor.
    QCOMPARE(readFile(path(QStringLiteral("2.pgw"))), QByteArray("two\r\n"));
    QCOMPARE(m_fx.window()->windowTitle(), plainNewCaption);
    QCOMPARE(editor()->wholeText(), QString());

    // ars is false again: the next Save asks for both paths.
    m_fx.prompts()
        .expectSave(QStringLiteral("saveproject"), path(QStringLiteral("3.pgj")))
        .expectSave(QStringLiteral("savepgw"), path(QStringLiteral("3.pgw")));
    m_fx.trigger(QStringLiteral("mSaveProject1"));
    // Even the empty editor writes a page made of one CR LF.
    QCOMPARE(readFile(path(QStringLiteral("3.pgw"))), QByteArray("\r\n"));
}

void TestProjectCommands::openReplacesEditorText_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("text");
    // Empty lines at the start are dropped on load and inner ones kept; the trailing CR LF that
    // Save adds is removed as well.
    QTest::newRow("empty lines at the start vanish, later ones stay")
        << QByteArray("\r\n\r\n<p>a</p>\r\n\r\n<p>b</p>\r\n") << "<p>a</p>\r\n\r\n<p>b</p>";
    // A lone CR becomes CR LF, while a lone LF is kept as it is.
    QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc") << "a\r\nb\nc";
    QTest::newRow("empty page") << QByteArray() << "";
    // The page bytes are read with the project's GB2312 charset and must give the text in the next
    // column.
    QTest::newRow("written in code page 936") << QByteArray::fromHex("bcdbb8f1a3ba31303080") + "\r\n"
                                              << QStringLiteral("价格：100€");
}

void TestProjectCommands::openReplacesEditorText() {
    QFETCH(QByteArray, page);
    QFETCH(QString, text);
    // The start text is still in the editor: it must not end up in front of the page.
    QVERIFY(writeFile(path(QStringLiteral("p.pgw")), page));
    // The title record is given as raw bytes, which must load as the title checked below.
    QVERIFY(writeFile(path(QStringLiteral("p.pgj")), QByteArray::fromHex("d6d0cec480") + "\r\nGB2312\r\n" +
                                                         path(QStringLiteral("p.pgw")).toLocal8Bit() + "\r\n"));
    m_fx.prompts().expectOpen(QStringLiteral("saveproject"), path(QStringLiteral("p.pgj")));
    m_fx.trigger(QStringLiteral("mOpenProject"));
    QCOMPARE(editor()->wholeText(), text);
    QCOMPARE(m_fx.state().pjtitle(), QStringLiteral("中文€"));
    QCOMPARE(m_fx.window()->windowTitle(), QStringLiteral("中文€ - Pagora2 "));
}

void TestProjectCommands::openWithMissingPageFile() {
    QVERIFY(
        writeFile(path(QStringLiteral("p.pgj")), "Gone\r\nUTF-8\r\n" + path(QStringLiteral("none.pgw")).toLocal8Bit()));
    editor()->setWholeText(QStringLiteral("old text"));
    editor()->setModified(false);
    // The message's callback checks that the caption already shows the opened project while the
    // message is up, so the project is taken on before the missing page is reported.
    m_fx.prompts()
        .expectOpen(QStringLiteral("saveproject"), path(QStringLiteral("p.pgj")))
        .expectMessage(QStringLiteral("工程文件未找到！"), Prompts::Critical, AppText::appTitle,
                       [this] { QCOMPARE(m_fx.window()->windowTitle(), QStringLiteral("Gone - Pagora2 ")); });
    m_fx.trigger(QStringLiteral("mOpenProject"));
    const AppState &state = m_fx.state();
    QCOMPARE(state.pjtitle(), QStringLiteral("Gone"));
    QCOMPARE(state.charset(), QStringLiteral("UTF-8"));
    QCOMPARE(state.projectPath(), path(QStringLiteral("p.pgj")));
    QCOMPARE(state.pagePath(), path(QStringLiteral("none.pgw")));
    QCOMPARE(m_fx.window()->windowTitle(), QStringLiteral("Gone - Pagora2 "));
    // Nothing was read, so the text the editor had is still there.
    QCOMPARE(editor()->wholeText(), QStringLiteral("old text"));
}

void TestProjectCommands::relativePagePathCountsFromProjectFolder_data() {
    QTest::addColumn<QString>("record"); // record 3 of the project file, which lies in proj/
    QTest::addColumn<QString>("page");   // where that page is, from the temporary folder; empty: missing
    QTest::newRow("beside the project file") << "p.pgw"
                                             << "proj/p.pgw";
    QTest::newRow("in a subfolder, Chinese names")
        << QStringLiteral("页面/首页.pgw") << QStringLiteral("proj/页面/首页.pgw");
    QTest::newRow("dot") << "./p.pgw"
                         << "proj/p.pgw";
    QTest::newRow("in the parent folder") << "../shared/p.pgw"
                                          << "shared/p.pgw";
    // The page exists only in the decoy folder, which is the current folder, so finding it there
    // would show that the current folder was used.
    QTest::newRow("missing beside the project file, present in the current folder") << "p.pgw"
                                                                                    << "";
}

// A relative page path is read and written beside the project file, never in the current folder,
// where a page of the same name lies as a decoy; the project file keeps its bytes.
void TestProjectCommands::relativePagePathCountsFromProjectFolder() {
    QFETCH(QString, record);
    QFETCH(QString, page);
    const QString decoyFolder = path(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(decoyFolder + QStringLiteral("/页面")));
    for (const QString &decoy : {QStringLiteral("p.pgw"), QStringLiteral("页面/首页.pgw")})
        QVERIFY(writeFile(decoyFolder + u'/' + decoy, "decoy\r\n"));
    const QString pgj = path(QStringLiteral("proj/p.pgj"));
    const QByteArray projectFile = projectBytes(QStringLiteral("相对"), QStringLiteral("UTF-8"), record);
    QVERIFY(QDir().mkpath(path(QStringLiteral("proj/页面"))) && QDir().mkpath(path(QStringLiteral("shared"))));
    QVERIFY(writeFile(pgj, projectFile));
    // state.pagePath() must equal this exact string, the record appended to the proj/ folder path,
    // so "./" and "../" are kept as written.
    const QString pagePath = path(QStringLiteral("proj/")) + record;
    if (!page.isEmpty())
        QVERIFY(writeFile(path(page), "<p>right</p>\r\n"));

    // Restores the current folder when the test ends, also on the early return of a failed
    // QVERIFY, so later tests do not run inside the decoy folder.
    struct CurrentFolder {
        QString before = QDir::currentPath();
        ~CurrentFolder() { QDir::setCurrent(before); }
    } restore;
    QVERIFY(QDir::setCurrent(decoyFolder));
    AppState &state = m_fx.state();
    state.setArs(true); // Save then writes where the opened project says, without asking
    editor()->setModified(false);
    m_fx.prompts().expectOpen(QStringLiteral("saveproject"), pgj);
    // A missing page adds a Critical message after the open dialog.
    if (page.isEmpty())
        m_fx.prompts().expectMessage(QStringLiteral("工程文件未找到！"), Prompts::Critical);
    m_fx.trigger(QStringLiteral("mOpenProject"));
    VERIFY_PROMPTS(m_fx.prompts());
    QCOMPARE(state.pjtitle(), QStringLiteral("相对"));
    QCOMPARE(state.pagePath(), pagePath);
    if (!page.isEmpty())
        QCOMPARE(editor()->wholeText(), QStringLiteral("<p>right</p>"));

    editor()->setWholeText(QStringLiteral("<p>saved</p>"));
    m_fx.trigger(QStringLiteral("mSaveProject1"));
    VERIFY_PROMPTS(m_fx.prompts());
    // Save writes through the stored relative path beside the project file, and rewrites the
    // project file with the same bytes, relative record included.
    QCOMPARE(readFile(pagePath), QByteArray("<p>saved</p>\r\n"));
    QCOMPARE(readFile(pgj), projectFile);
    for (const QString &decoy : {QStringLiteral("p.pgw"), QStringLiteral("页面/首页.pgw")})
        QCOMPARE(readFile(decoyFolder + u'/' + decoy), QByteArray("decoy\r\n"));

    // Save As names the page by the full path chosen.
    const QString chosen = path(QStringLiteral("chosen.pgw"));
    // The new project records the chosen page by its full path, as the check below expects.
    m_fx.prompts()
        .expectSave(QStringLiteral("saveproject"), path(QStringLiteral("chosen.pgj")))
        .expectSave(QStringLiteral("savepgw"), chosen);
    m_fx.trigger(QStringLiteral("mSaveOther"));
    VERIFY_PROMPTS(m_fx.prompts());
    QCOMPARE(readFile(path(QStringLiteral("chosen.pgj"))),
             projectBytes(QStringLiteral("相对"), QStringLiteral("UTF-8"), chosen));
}

void TestProjectCommands::openChecksPageBeforeChangingAnything_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: the page counts as missing
    QTest::newRow("missing file") << "missing"
                                  << "";
    QTest::newRow("folder") << "folder"
                            << "文件夹";
    QTest::newRow("/dev/zero") << "/dev/zero"
                               << "不是普通文件";
    QTest::newRow("/dev/urandom") << "/dev/urandom"
                                  << "不是普通文件";
    QTest::newRow("FIFO without writer") << "fifo"
                                         << "不是普通文件";
    // The large file is one byte past 256 MB, which the message must call over the limit.
    QTest::newRow("file above the size limit") << "large"
                                               << "超过了可打开的上限";
    QTest::newRow("no read permission") << "unreadable"
                                        << "没有读取权限";
}

void TestProjectCommands::openChecksPageBeforeChangingAnything() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QString page = path(QStringLiteral("page.pgw"));
    if (kind.startsWith(u'/')) {
        page = kind;
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(page));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(page).constData(), 0600), 0);
    } else if (kind == QLatin1String("large")) {
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize((qint64(256) << 20) + 1)); // sparse: takes no room on disk
    } else if (kind == QLatin1String("unreadable")) {
        if (::geteuid() == 0)
            QSKIP("running as root: file permissions do not stop reading");
        QVERIFY(writeFile(page, "secret\r\n"));
        QVERIFY(QFile::setPermissions(page, QFileDevice::Permissions()));
    }
    // QFile::encodeName gives the path in the file system's encoding, as the page record expects.
    QVERIFY(writeFile(path(QStringLiteral("p.pgj")), "Opened\r\nUTF-8\r\n" + QFile::encodeName(page) + "\r\n"));

    AppState &state = m_fx.state();
    // Known values are set up front, so the checks below can tell what Open changed.
    state.setProjectPath(QStringLiteral("/keep/a.pgj"));
    state.setPagePath(QStringLiteral("/keep/a.pgw"));
    state.setArs(true);
    editor()->setWholeText(QStringLiteral("old text"));
    editor()->setModified(false);
    const QString message =
        reason.isEmpty() ? QStringLiteral("工程文件未找到！") : QStringLiteral("无法读取页面文件 %1：").arg(page);
    m_fx.prompts().expectOpen(QStringLiteral("saveproject"), path(QStringLiteral("p.pgj")));
    m_fx.trigger(QStringLiteral("mOpenProject"));

    // Two prompts came: the open dialog and the error message.
    QCOMPARE(m_fx.prompts().shown().size(), 2);
    const ScriptedPrompts::Shown shown = m_fx.prompts().shown().last();
    QCOMPARE(shown.style, int(Prompts::Critical));
    // The text starts with the fixed message and holds the part of the reason the row names; the
    // rest is the system's wording.
    QVERIFY2(shown.text.startsWith(message) && shown.text.contains(reason), qPrintable(shown.text));
    QCOMPARE(editor()->wholeText(), QStringLiteral("old text"));
    QVERIFY(!editor()->isModified());
    QVERIFY(state.ars());
    // ars stays true either way. A missing page still opens the project and keeps the editor text,
    // while any other failure refuses the whole open.
    if (reason.isEmpty()) {
        // A missing page still opens the project.
        QCOMPARE(state.pjtitle(), QStringLiteral("Opened"));
        QCOMPARE(state.charset(), QStringLiteral("UTF-8"));
        QCOMPARE(state.projectPath(), path(QStringLiteral("p.pgj")));
        QCOMPARE(state.pagePath(), page);
        QCOMPARE(m_fx.window()->windowTitle(), QStringLiteral("Opened - Pagora2 "));
    } else {
        // A refused open leaves the start title, charset and caption and the paths kept earlier.
        QCOMPARE(state.pjtitle(), newTitle);
        QCOMPARE(state.charset(), QStringLiteral("GB2312"));
        QCOMPARE(state.projectPath(), QStringLiteral("/keep/a.pgj"));
        QCOMPARE(state.pagePath(), QStringLiteral("/keep/a.pgw"));
        QCOMPARE(m_fx.window()->windowTitle(), startCaption);
    }
    m_fx.prompts().clear(); // checked above
}

void TestProjectCommands::openReportsPageReadFailingHalfWay() {
    // The kernel lists this as a regular file, but reading it from the start fails.
    const QString page = QStringLiteral("/proc/self/mem");
    QVERIFY(writeFile(path(QStringLiteral("p.pgj")), "T\r\nGB2312\r\n" + QFile::encodeName(page) + "\r\n"));
    editor()->setWholeText(QStringLiteral("old text"));
    editor()->setModified(false);
    m_fx.prompts().expectOpen(QStringLiteral("saveproject"), path(QStringLiteral("p.pgj")));
    m_fx.trigger(QStringLiteral("mOpenProject"));
    // Besides the read-error prefix, the message must hold the phrase checked, and the page path
    // is still taken on.
    QCOMPARE(m_fx.prompts().shown().size(), 2);
    const ScriptedPrompts::Shown shown = m_fx.prompts().shown().last();
    QCOMPARE(shown.style, int(Prompts::Critical));
    QVERIFY2(shown.text.startsWith(QStringLiteral("读取页面文件 %1 时出错：").arg(page)) &&
                 shown.text.contains(QStringLiteral("页面不完整")),
             qPrintable(shown.text));
    QCOMPARE(m_fx.state().pagePath(), page);
    m_fx.prompts().clear();
}

void TestProjectCommands::openRefusesWhatIsNoProject_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // written as a file unless the name is a folder or missing
    QTest::newRow("missing file") << "missing.pgj" << QByteArray();
    QTest::newRow("a folder") << "folder.pgj" << QByteArray();
    // The empty file and the one with two records both have fewer than the three records a project
    // needs.
    QTest::newRow("empty file") << "empty.pgj" << QByteArray("");
    QTest::newRow("two records") << "two.pgj" << QByteArray("t\r\nGB2312\r\n");
    // Arbitrary binary bytes without the record structure.
    QTest::newRow("binary file") << "pic.pgj" << QByteArray::fromHex("89504e470d0a1a0aff00fe");
}

void TestProjectCommands::openRefusesWhatIsNoProject() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString file = path(name);
    if (name == QLatin1String("folder.pgj"))
        QVERIFY(QDir().mkpath(file));
    else if (name != QLatin1String("missing.pgj"))
        QVERIFY(writeFile(file, bytes));
    AppState &state = m_fx.state();
    state.setProjectPath(QStringLiteral("/keep/a.pgj"));
    state.setPagePath(QStringLiteral("/keep/a.pgw"));
    m_fx.prompts().expectOpen(QStringLiteral("saveproject"), file);
    m_fx.trigger(QStringLiteral("mOpenProject"));

    QCOMPARE(m_fx.prompts().shown().size(), 2);
    const ScriptedPrompts::Shown message = m_fx.prompts().shown().last();
    QCOMPARE(message.kind, QStringLiteral("message"));
    QCOMPARE(message.style, int(Prompts::Critical));
    // The message starts with the fixed wording and names the file that was chosen.
    QVERIFY2(message.text.startsWith(QStringLiteral("无法")) && message.text.contains(file), qPrintable(message.text));
    QCOMPARE(state.pjtitle(), newTitle);
    QCOMPARE(state.charset(), QStringLiteral("GB2312"));
    QCOMPARE(state.projectPath(), QStringLiteral("/keep/a.pgj"));
    QCOMPARE(state.pagePath(), QStringLiteral("/keep/a.pgw"));
    QCOMPARE(m_fx.window()->windowTitle(), startCaption);
    // AppText::startText is still in the editor, so nothing was loaded.
    QCOMPARE(editor()->wholeText(), AppText::startText);
    m_fx.prompts().clear(); // the reason's wording comes from the system: checked above
}

void TestProjectCommands::unreadableBytesInPageAreReported() {
    makeProject(QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("GB2312"),
                "a\xff"
                "b\r\n");
    m_fx.prompts().expectOpen(QStringLiteral("saveproject"), path(QStringLiteral("p.pgj")));
    m_fx.trigger(QStringLiteral("mOpenProject"));
    // The lone 0xff byte has no meaning in the page's charset; it loads as U+FFFD and is followed
    // by an Exclamation message naming the page.
    QCOMPARE(editor()->wholeText(), QStringLiteral("a\uFFFDb"));
    QCOMPARE(m_fx.prompts().shown().size(), 2);
    QCOMPARE(m_fx.prompts().shown().last().style, int(Prompts::Exclamation));
    QVERIFY(m_fx.prompts().shown().last().text.contains(path(QStringLiteral("p.pgw"))));
    m_fx.prompts().clear();
}

void TestProjectCommands::charactersOutsideLegacyCodePageSurvive() {
    // The title, the text and both file names hold characters outside Latin-1, including
    // supplementary-plane ones, and must survive a Save, a New and an Open.
    const QString title = QStringLiteral("Café €5 😀");
    const QString text = QStringLiteral("<p>ÿ é € \U00020000 😀</p>\r\n<p>中文</p>");
    const QString pgj = path(QStringLiteral("é😀.pgj"));
    const QString pgw = path(QStringLiteral("页ÿ😀.pgw"));
    m_fx.state().setPjtitle(title);
    m_fx.state().setCharset(QStringLiteral("UTF-8"));
    editor()->setWholeText(text);
    m_fx.prompts().expectSave(QStringLiteral("saveproject"), pgj).expectSave(QStringLiteral("savepgw"), pgw);
    m_fx.trigger(QStringLiteral("mSaveProject1"));

    m_fx.prompts()
        .expectSave(QStringLiteral("saveproject"), path(QStringLiteral("x.pgj")))
        .expectSave(QStringLiteral("savepgw"), path(QStringLiteral("x.pgw")));
    // With ars true, New saves to x.pgj first, so the reopened files are the first ones,
    // unchanged.
    m_fx.trigger(QStringLiteral("mNewProject"));
    QCOMPARE(editor()->wholeText(), QString());
    m_fx.prompts().expectOpen(QStringLiteral("saveproject"), pgj);
    m_fx.trigger(QStringLiteral("mOpenProject"));
    QCOMPARE(m_fx.state().pjtitle(), title);
    QCOMPARE(m_fx.state().charset(), QStringLiteral("UTF-8"));
    QCOMPARE(m_fx.state().pagePath(), pgw);
    QCOMPARE(editor()->wholeText(), text);
}

void TestProjectCommands::failedWriteKeepsFilesAndState_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("ars");
    QTest::addColumn<QString>("projectAnswer"); // empty: no dialogs
    QTest::addColumn<QString>("pageAnswer");
    QTest::addColumn<QString>("failing"); // the file the message names
    QTest::newRow("Save As, page path is a folder") << "mSaveOther" << true << "old.pgj"
                                                    << "folder"
                                                    << "folder";
    QTest::newRow("Save As, project path is a folder") << "mSaveOther" << true << "folder"
                                                       << "new.pgw"
                                                       << "folder";
    QTest::newRow("Save, ars false, page path is a folder") << "mSaveProject1" << false << "old.pgj"
                                                            << "folder"
                                                            << "folder";
    // With ars true, Save asks nothing, so failing names the stored page path, which can no longer
    // be written.
    QTest::newRow("Save, ars true, page path now a folder") << "mSaveProject1" << true << ""
                                                            << ""
                                                            << "old.pgw";
    // The parent folder gone never exists, so the write to gone/old.pgw cannot succeed.
    QTest::newRow("Save, ars true, parent folder gone") << "mSaveProject1" << true << ""
                                                        << ""
                                                        << "gone/old.pgw";
    QTest::newRow("New, ars true, page path is a folder") << "mNewProject" << true << "new.pgj"
                                                          << "folder"
                                                          << "folder";
}

void TestProjectCommands::failedWriteKeepsFilesAndState() {
    QFETCH(QString, command);
    QFETCH(bool, ars);
    QFETCH(QString, projectAnswer);
    QFETCH(QString, pageAnswer);
    QFETCH(QString, failing);
    const QByteArray oldPgj =
        projectBytes(QStringLiteral("旧"), QStringLiteral("GB2312"), path(QStringLiteral("old.pgw")));
    makeProject(QStringLiteral("old"), QStringLiteral("旧"), QStringLiteral("GB2312"), "old page\r\n");
    QVERIFY(QDir().mkpath(path(QStringLiteral("folder"))));
    AppState &state = m_fx.state();
    state.setArs(ars);
    state.setProjectPath(path(QStringLiteral("old.pgj")));
    // The stored page path is old.pgw unless the row names another failing path.
    state.setPagePath(path(failing == QLatin1String("folder") ? QStringLiteral("old.pgw") : failing));
    const QString pagePathBefore = state.pagePath();
    if (failing == QLatin1String("old.pgw")) {
        // The page file was replaced by a folder of that name since the last save.
        QVERIFY(QFile::rename(path(QStringLiteral("old.pgw")), path(QStringLiteral("kept.pgw"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("old.pgw"))));
    }
    editor()->setWholeText(QStringLiteral("new text"));
    if (!projectAnswer.isEmpty())
        m_fx.prompts()
            .expectSave(QStringLiteral("saveproject"), path(projectAnswer))
            .expectSave(QStringLiteral("savepgw"), path(pageAnswer));
    m_fx.trigger(command);

    // Without dialogs the message is the only prompt; with them it comes third, after the two save
    // dialogs.
    QCOMPARE(m_fx.prompts().shown().size(), projectAnswer.isEmpty() ? 1 : 3);
    const ScriptedPrompts::Shown message = m_fx.prompts().shown().last();
    QCOMPARE(message.kind, QStringLiteral("message"));
    QCOMPARE(message.style, int(Prompts::Critical));
    // The prefix is 7 characters and the colon 1 more, so a text longer than the path plus 8 must
    // carry a reason after them.
    QVERIFY2(message.text.startsWith(QStringLiteral("无法写入文件 ") + path(failing) + QStringLiteral("：")) &&
                 message.text.size() > path(failing).size() + 8,
             qPrintable(message.text));
    m_fx.prompts().clear(); // the reason's wording comes from the system

    // Neither old file changed, and the state, caption and modified text are as they were before
    // the command.
    QCOMPARE(readFile(path(QStringLiteral("old.pgj"))), oldPgj);
    if (failing != QLatin1String("old.pgw"))
        QCOMPARE(readFile(path(QStringLiteral("old.pgw"))), QByteArray("old page\r\n"));
    QCOMPARE(state.ars(), ars);
    QCOMPARE(state.projectPath(), path(QStringLiteral("old.pgj")));
    QCOMPARE(state.pagePath(), pagePathBefore);
    QCOMPARE(state.pjtitle(), newTitle);
    QCOMPARE(m_fx.window()->windowTitle(), startCaption);
    QCOMPARE(editor()->wholeText(), QStringLiteral("new text"));
    QVERIFY(editor()->isModified());
}

void TestProjectCommands::unsavedChangesQuestion_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<bool>("saveDialogsAnswered");
    QTest::addColumn<bool>("goesOn");
    for (const char *p : {"new", "open", "close", "exit"}) {
        QTest::addRow("%s: cancel", p) << p << Choice::Cancel << false << false;
        QTest::addRow("%s: discard", p) << p << Choice::Discard << false << true;
        QTest::addRow("%s: save", p) << p << Choice::Save << true << true;
        // Save is chosen, but the project dialog is cancelled, so the command stops.
        QTest::addRow("%s: save, dialog cancelled", p) << p << Choice::Save << false << false;
    }
}

void TestProjectCommands::unsavedChangesQuestion() {
    QFETCH(QString, path);
    QFETCH(Choice, choice);
    QFETCH(bool, saveDialogsAnswered);
    QFETCH(bool, goesOn);
    // The other project gives Open something to load.
    makeProject(QStringLiteral("other"), QStringLiteral("其他"), QStringLiteral("GB2312"), "other page\r\n");
    editor()->setWholeText(QStringLiteral("typed"));
    m_fx.state().setPjtitle(QStringLiteral("改过"));

    m_fx.prompts().expectAskSave(choice);
    if (choice == Choice::Save)
        m_fx.prompts()
            .expectSave(QStringLiteral("saveproject"), saveDialogsAnswered ? this->path("s.pgj") : QString())
            .expectSave(QStringLiteral("savepgw"), this->path("s.pgw"));
    // Open's file dialog comes only when the question lets it go on.
    if (path == QLatin1String("open") && goesOn)
        m_fx.prompts().expectOpen(QStringLiteral("saveproject"), this->path("other.pgj"));

    // Close goes through the window's close event; the other paths go through menu actions.
    if (path == QLatin1String("new"))
        m_fx.trigger(QStringLiteral("mNewProject"));
    else if (path == QLatin1String("open"))
        m_fx.trigger(QStringLiteral("mOpenProject"));
    else if (path == QLatin1String("close"))
        m_fx.window()->close();
    else
        m_fx.trigger(QStringLiteral("mExit"));
    VERIFY_PROMPTS(m_fx.prompts());

    QCOMPARE(m_fx.prompts().shown().first().kind, QStringLiteral("ask"));
    QVERIFY(m_fx.prompts().shown().first().text.contains(QStringLiteral("保存")));
    // readFile gives "<missing>" for an absent file, so s.pgw exists only when both dialogs were
    // answered.
    QCOMPARE(readFile(this->path("s.pgw")), saveDialogsAnswered ? QByteArray("typed\r\n") : QByteArray("<missing>"));
    // New sets ars back to false after the save it asked for.
    QCOMPARE(m_fx.state().ars(), saveDialogsAnswered && !(goesOn && path == QLatin1String("new")));

    QString expectedText = QStringLiteral("typed");
    if (goesOn && path == QLatin1String("new"))
        expectedText.clear();
    if (goesOn && path == QLatin1String("open"))
        expectedText = QStringLiteral("other page");
    QCOMPARE(editor()->wholeText(), expectedText);
    const bool ends = path == QLatin1String("close") || path == QLatin1String("exit");
    // ended counts program ends: close and exit end the program once when they go on, and never
    // otherwise.
    QCOMPARE(m_fx.ended(), ends && goesOn ? 1 : 0);
    if (!goesOn)
        QCOMPARE(m_fx.state().pjtitle(), QStringLiteral("改过"));

    // Once the question is answered, unchanged work goes without one.
    if (goesOn && !ends) {
        // Exit must now end the program without asking, because the work is no longer unsaved.
        m_fx.trigger(QStringLiteral("mExit"));
        QCOMPARE(m_fx.ended(), 1);
    }
}

void TestProjectCommands::exportStartValues() {
    const QString html = path(QStringLiteral("out.html"));
    editor()->setWholeText(QString());
    m_fx.prompts().expectSave(QStringLiteral("opensave"), html);
    m_fx.trigger(QStringLiteral("mMakeHtml"));
    // With start values the export writes CR-separated lines declaring GB2312 and the start title,
    // an empty body line and a closing line ended by CR LF.
    QCOMPARE(readFile(html), "<html>\r<meta http-equiv=Content-Type content=text/html;charset=GB2312>\r<title>" +
                                 QByteArray::fromHex("d0c2b9a4b3cc") + "</title>\r\r</html>\r\n");
    const AppState &state = m_fx.state();
    QCOMPARE(state.pjtitle(), newTitle);
    QVERIFY(!state.ars());
    // Exporting leaves the project unnamed and ars false.
    QVERIFY(state.projectPath().isEmpty() && state.pagePath().isEmpty());
    QCOMPARE(m_fx.window()->windowTitle(), startCaption);
}

void TestProjectCommands::exportDeclaresAndUsesCharset_data() {
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-8") << "UTF-8" << QStringLiteral("中文€😀").toUtf8();
    // A file declared GB2312 is decoded below as GB18030, a superset of GB2312, which reads the
    // bytes written for the characters GB2312 lacks.
    QTest::newRow("GB2312") << "GB2312" << QByteArray::fromHex("d6d0cec4a2e39439fc36");
}

void TestProjectCommands::exportDeclaresAndUsesCharset() {
    QFETCH(QString, charset);
    QFETCH(QByteArray, bytes);
    m_fx.state().setCharset(charset);
    m_fx.state().setPjtitle(QStringLiteral("t"));
    editor()->setWholeText(QStringLiteral("中文€😀"));
    const QString html = path(QStringLiteral("out.html"));
    m_fx.prompts().expectSave(QStringLiteral("opensave"), html);
    m_fx.trigger(QStringLiteral("mMakeHtml"));
    const QByteArray written = readFile(html);
    QCOMPARE(written, "<html>\r<meta http-equiv=Content-Type content=text/html;charset=" + charset.toLatin1() +
                          ">\r<title>t</title>\r" + bytes + "\r</html>\r\n");
    // The declared name decodes the bytes back to the same text.
    QStringDecoder decoder(charset == QLatin1String("GB2312") ? "GB18030" : "UTF-8");
    QVERIFY(QString(decoder.decode(written)).contains(QStringLiteral("中文€😀")));
}

void TestProjectCommands::exportReplacesExistingFileOrWritesNothing() {
    const QString html = path(QStringLiteral("out.html"));
    // 5000 bytes of 'z' are longer than the new file, so any leftover of the old content would
    // show.
    QVERIFY(writeFile(html, QByteArray(5000, 'z')));
    editor()->setWholeText(QStringLiteral("x"));
    m_fx.prompts().expectSave(QStringLiteral("opensave"), html);
    m_fx.trigger(QStringLiteral("mMakeHtml"));
    const QByteArray replaced = readFile(html);
    QVERIFY(replaced.endsWith("x\r</html>\r\n"));
    QVERIFY(!replaced.contains('z'));

    // Cancelled: nothing is written.
    m_fx.prompts().expectSave(QStringLiteral("opensave"), QString());
    editor()->setWholeText(QStringLiteral("y"));
    m_fx.trigger(QStringLiteral("mMakeHtml"));
    QCOMPARE(readFile(html), replaced);
    // No temporary or second file is left beside it.
    QCOMPARE(QDir(m_fx.dir().path()).entryList(QDir::Files), QStringList{QStringLiteral("out.html")});
}

void TestProjectCommands::exportFailureIsReported() {
    const QString folder = path(QStringLiteral("a.html"));
    // A folder named a.html makes the write fail.
    QVERIFY(QDir().mkpath(folder));
    m_fx.prompts().expectSave(QStringLiteral("opensave"), folder);
    m_fx.trigger(QStringLiteral("mMakeHtml"));
    QCOMPARE(m_fx.prompts().shown().size(), 2);
    QCOMPARE(m_fx.prompts().shown().last().style, int(Prompts::Critical));
    QVERIFY(m_fx.prompts().shown().last().text.startsWith(QStringLiteral("无法写入文件 ") + folder));
    m_fx.prompts().clear();
}

void TestProjectCommands::browserRunThenTabSwitch() {
    // A program folder whose path has blanks and shell characters.
    const QString folder = path(QStringLiteral("my program; & 'x'"));
    QVERIFY(QDir().mkpath(folder));
    // bin.html goes into the program folder, here one whose name holds blanks, ';', '&' and
    // quotes; the URL opened must still point to that file.
    setProgramFolderForTesting(folder);
    const QString bin = folder + QStringLiteral("/bin.html");
    editor()->setWholeText(QStringLiteral("<p>中文</p>"));
    m_fx.state().setCharset(QStringLiteral("UTF-8"));
    m_fx.trigger(QStringLiteral("mRunInIE"));
    // bin.html is written in the project's charset, UTF-8 here, with the export's head and the
    // page text.
    QCOMPARE(readFile(bin), QByteArray("<html>\r<meta http-equiv=Content-Type content=text/html;charset=UTF-8>\r"
                                       "<title>") +
                                newTitle.toUtf8() + "</title>\r<p>" + QStringLiteral("中文").toUtf8() +
                                "</p>\r</html>\r\n");
    QCOMPARE(m_fx.launcher().openedUrls, QList<QUrl>{QUrl::fromLocalFile(bin)});
    // The file is opened by URL only; no program is started with arguments.
    QVERIFY(m_fx.launcher().started.isEmpty());

    // The next tab switch puts the plain text back.
    m_fx.tabStrip()->setCurrentIndex(1);
    // After the switch, bin.html holds only the editor text with CR LF, without the export head,
    // and in bytes that differ from the UTF-8 ones above.
    QCOMPARE(readFile(bin), QByteArray("<p>\xd6\xd0\xce\xc4</p>\r\n"));
}

void TestProjectCommands::browserRunFailures() {
    // The browser cannot be started: the user hears of it.
    m_fx.launcher().openResult = false;
    m_fx.trigger(QStringLiteral("mRunInIE"));
    // The open is still attempted once, and its failure is reported as an Exclamation naming
    // bin.html.
    QCOMPARE(m_fx.launcher().openedUrls.size(), 1);
    QCOMPARE(m_fx.prompts().shown().size(), 1);
    QCOMPARE(m_fx.prompts().shown().last().style, int(Prompts::Exclamation));
    QVERIFY(m_fx.prompts().shown().last().text.contains(binHtmlPath()));

    // bin.html cannot be written: said so, and no browser is started on a stale file.
    QVERIFY(QFile::remove(binHtmlPath()));
    // A folder at bin.html's path makes the write fail, and the URL count stays at 1.
    QVERIFY(QDir().mkpath(binHtmlPath()));
    m_fx.trigger(QStringLiteral("mRunInIE"));
    QCOMPARE(m_fx.launcher().openedUrls.size(), 1);
    QCOMPARE(m_fx.prompts().shown().size(), 2);
    QCOMPARE(m_fx.prompts().shown().last().style, int(Prompts::Critical));
    QVERIFY(m_fx.prompts().shown().last().text.startsWith(QStringLiteral("无法写入文件 ") + binHtmlPath()));
    m_fx.prompts().clear();
}

PAGORA_TEST_MAIN(TestProjectCommands)
#include "tst_projectcommands.moc"
