#include "base/app/appstate.h"
#include "base/app/programfolder.h"
#include "base/app/textcodec.h"
#include "gui/app/codeeditor.h"
#include "gui/app/frmmain.h"
#include "gui/app/previewcontroller.h"
#include "gui/app/previewview.h"
#include "support/mainwindowfixture.h"
#include "support/rendertext.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QThreadPool>
#include <QWebEnginePage>
#include <memory>
#include <optional>

// The page in the preview runs its own scripts; whatever they do, the program stays usable and
// the next refresh shows the editor's text.
class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scriptDialogsAnswerAtOnce_data();
    void scriptDialogsAnswerAtOnce();
    void endlessAlertsDoNotTrapTheUser();
    void stuckPageIsReplacedOnRefresh();
    void pageResourcesShow_data();
    void pageResourcesShow();
    void scriptCannotReadLocalFiles_data();
    void scriptCannotReadLocalFiles();
    void navigationGoesToTheBrowser_data();
    void navigationGoesToTheBrowser();
    void permissionRequestsAreRefused();
    void ownRightButtonMenu();
    void sideBySideFollowsTypingAndKeepsPlace();
    void sideBySideIsRemembered();
    void closingLeavesNoPreviewFile();
    void tabSwitchKeepsPlace();

private:
    PreviewView *preview() const { return m_fx.window()->preview(); }
    QString messageBarText() const;
    void refreshWith(const QString &text);

    MainWindowFixture m_fx;
};

namespace {

// The value of a script expression in the view's page (a string), or "<no answer>".
QString jsValue(QWebEngineView *view, const QString &expression) {
    auto answer = std::make_shared<std::optional<QString>>();
    view->page()->runJavaScript(expression, [answer](const QVariant &v) { *answer = v.toString(); });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 10000))
        return QStringLiteral("<no answer>");
    return **answer;
}

QByteArray pictureBytes() {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void TestPreview::init() {
    QSettings().clear();
    m_fx.setUp(MainWindowSetup{true, true, QString()});
}

void TestPreview::cleanup() {
    m_fx.tearDown();
    QSettings().clear();
}

QString TestPreview::messageBarText() const {
    auto *bar = preview()->findChild<QWidget *>(QStringLiteral("previewMessageBar"));
    if (!bar || bar->isHidden())
        return QStringLiteral("<hidden>");
    return bar->findChild<QLabel *>(QStringLiteral("previewMessageText"))->text();
}

void TestPreview::refreshWith(const QString &text) {
    m_fx.window()->editor()->setWholeText(text);
    QVERIFY(m_fx.window()->refreshPreview());
}

void TestPreview::scriptDialogsAnswerAtOnce_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("alert") << "alert('你好')"
                           << "undefined"
                           << "网页消息：你好";
    QTest::newRow("confirm is no") << "confirm('删除吗？')"
                                   << "false"
                                   << "网页消息：删除吗？";
    QTest::newRow("prompt is cancelled") << "prompt('名字', '张三')"
                                         << "null"
                                         << "网页消息：名字";
}

void TestPreview::scriptDialogsAnswerAtOnce() {
    QFETCH(QString, call);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QSignalSpy loaded(preview(), &QWebEngineView::loadFinished);
    refreshWith(QStringLiteral("<p id=r>-</p><script>document.getElementById('r').textContent = 'answer: ' + %1;"
                               "</script>")
                    .arg(call));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    QCOMPARE(renderedText(preview()), QStringLiteral("answer: ") + answer);
    QCOMPARE(messageBarText(), message);

    QTest::mouseClick(preview()->findChild<QWidget *>(QStringLiteral("previewMessageClose")), Qt::LeftButton);
    QCOMPARE(messageBarText(), QStringLiteral("<hidden>"));
}

void TestPreview::endlessAlertsDoNotTrapTheUser() {
    refreshWith(QStringLiteral("<script>for(;;)alert(1)</script>"));
    // The event loop keeps running: the bar fills while the page goes on calling alert.
    const QString shown = QStringLiteral("网页消息：1\n网页消息：1\n网页消息：1\n此网页的其余消息已不再显示");
    QTRY_COMPARE_WITH_TIMEOUT(messageBarText(), shown, 15000);

    // The page never finishes loading; the next refresh shows the new text all the same.
    preview()->setStuckAfter(0);
    refreshWith(QStringLiteral("<p>改好了</p>"));
    QTRY_COMPARE_WITH_TIMEOUT(renderedText(preview()), QStringLiteral("改好了"), 20000);
    QCOMPARE(messageBarText(), QStringLiteral("<hidden>"));
}

void TestPreview::stuckPageIsReplacedOnRefresh() {
    // The alert tells the test that the page's script has started; then it never yields.
    refreshWith(QStringLiteral("<p>旧</p><script>alert('开始');while(1){}</script>"));
    QTRY_COMPARE_WITH_TIMEOUT(messageBarText(), QStringLiteral("网页消息：开始"), 15000);

    preview()->setStuckAfter(0);
    refreshWith(QStringLiteral("<p>新的内容</p>"));
    QTRY_COMPARE_WITH_TIMEOUT(renderedText(preview()), QStringLiteral("新的内容"), 20000);
}

void TestPreview::pageResourcesShow_data() {
    QTest::addColumn<QString>("where");  // folder of the picture, inside the temporary folder
    QTest::addColumn<QString>("source"); // how the page names it; %1: the picture's full path
    QTest::addColumn<bool>("saved");     // the project has a page file in "project/"
    QTest::newRow("absolute path") << "pictures"
                                   << "%1" << false;
    QTest::newRow("file URL") << "pictures"
                              << "file://%1" << false;
    QTest::newRow("relative, saved project") << "project/img"
                                             << "img/p.png" << true;
    QTest::newRow("relative, unsaved project") << ""
                                               << "p.png" << false;
    QTest::newRow("Chinese folder with a space") << "图片 夹"
                                                 << "%1" << false;
    QTest::newRow("remote") << ""
                            << "http://127.0.0.1:%2/p.png" << false;
}

void TestPreview::pageResourcesShow() {
    QFETCH(QString, where);
    QFETCH(QString, source);
    QFETCH(bool, saved);
    const QString folder = m_fx.path(where);
    QVERIFY(QDir().mkpath(folder));
    const QString picture = QDir(folder).filePath(QStringLiteral("p.png"));
    QVERIFY(writeFile(picture, pictureBytes()));
    QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("s.css")), "p { color: rgb(1, 2, 3) }"));
    QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("s.js")), "window.fromScript = 'ran';"));
    if (saved)
        m_fx.window()->state().setPagePath(m_fx.path(QStringLiteral("project/page.pgw")));
    QHttpServer server;
    const QByteArray bytes = pictureBytes();
    server.route(QStringLiteral("/p.png"), [bytes] { return QHttpServerResponse("image/png", bytes); });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);

    const QString src =
        QString(source).replace(QLatin1String("%1"), picture).replace(QLatin1String("%2"), QString::number(port));
    const QString css = QString(src).replace(QStringLiteral("p.png"), QStringLiteral("s.css"));
    const QString js = QString(src).replace(QStringLiteral("p.png"), QStringLiteral("s.js"));
    QSignalSpy loaded(preview(), &QWebEngineView::loadFinished);
    refreshWith(QStringLiteral("<link rel=stylesheet href=\"%2\"><script src=\"%3\"></script>"
                               "<p id=t>文字</p><input id=i type=\"image\" src=\"%1\" />")
                    .arg(src, css, js));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    // The picture dialog's element: an image input shows the picture at its own size.
    QTRY_COMPARE_WITH_TIMEOUT(jsValue(preview(), QStringLiteral("String(document.getElementById('i').offsetWidth)")),
                              QStringLiteral("3"), 10000);
    if (source.startsWith(QLatin1String("http")))
        return; // the server serves the picture only
    QCOMPARE(jsValue(preview(), QStringLiteral("getComputedStyle(document.getElementById('t')).color")),
             QStringLiteral("rgb(1, 2, 3)"));
    QCOMPARE(jsValue(preview(), QStringLiteral("String(window.fromScript)")), QStringLiteral("ran"));
}

void TestPreview::scriptCannotReadLocalFiles_data() {
    QTest::addColumn<QString>("attempt"); // a promise of what the script read; %1: the secret file's path
    const QString xhr = QStringLiteral(
        "new Promise((ok, no) => { const x = new XMLHttpRequest(); x.open('GET', '%1');"
        " x.onload = () => ok(x.status + ' ' + x.responseText); x.onerror = () => no(new Error('xhr')); x.send(); })");
    const QString frame = QStringLiteral(
        "new Promise(ok => { const f = document.createElement('iframe'); f.src = '%1';"
        " f.onload = () => { try { ok(f.contentDocument.body.innerText); } catch (e) { ok('failed ' + e.name); } };"
        " document.body.appendChild(f); setTimeout(() => ok('not loaded'), 3000); })");
    QTest::newRow("fetch of a path") << "fetch('%1').then(r => r.text())";
    QTest::newRow("fetch of a file URL") << "fetch('file://%1').then(r => r.text())";
    QTest::newRow("fetch of a relative path") << "fetch('secret.txt').then(r => r.text())";
    QTest::newRow("fetch, no-cors") << "fetch('%1', {mode: 'no-cors'}).then(r => r.text())";
    QTest::newRow("XHR of a path") << xhr;
    QTest::newRow("XHR of a file URL") << QString(xhr).replace(QLatin1String("%1"), QLatin1String("file://%1"));
    QTest::newRow("XHR of the resource origin")
        << QString(xhr).replace(QLatin1String("%1"), QLatin1String("pagora-local://files%1"));
    QTest::newRow("frame of a file URL") << QString(frame).replace(QLatin1String("%1"), QLatin1String("file://%1"));
    QTest::newRow("frame of a path") << frame;
}

void TestPreview::scriptCannotReadLocalFiles() {
    QFETCH(QString, attempt);
    const QString secret = m_fx.path(QStringLiteral("secret.txt"));
    QVERIFY(writeFile(secret, "SECRET-42"));
    QSignalSpy loaded(preview(), &QWebEngineView::loadFinished);
    refreshWith(QStringLiteral("<p id=r>running</p><script>(async () => { let out;"
                               " try { out = await (%1); } catch (e) { out = 'failed ' + e.name; }"
                               " document.getElementById('r').textContent = 'done: ' + out; })();</script>")
                    .arg(QString(attempt).replace(QLatin1String("%1"), secret)));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(renderedText(preview()).startsWith(QLatin1String("done: ")), 15000);
    const QString result = renderedText(preview());
    QVERIFY2(!result.contains(QLatin1String("SECRET-42")), qPrintable(result));
}

void TestPreview::navigationGoesToTheBrowser_data() {
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("userClick");   // the user clicks into the top left of the page
    QTest::addColumn<QString>("expected"); // what the system browser is asked to open; %1: the program folder
    const QString big = QStringLiteral("style='display:block; width:300px; height:200px'");
    QTest::newRow("link clicked by script")
        << "<a id=a href='http://127.0.0.1:9/x'>x</a><script>a.click()</script>" << false << "http://127.0.0.1:9/x";
    QTest::newRow("location set by script")
        << "<script>location.href = 'https://127.0.0.1:9/y';</script>" << false << "https://127.0.0.1:9/y";
    QTest::newRow("relative link") << "<a id=a href='other.html'>x</a><script>a.click()</script>" << false
                                   << "file://%1/other.html";
    QTest::newRow("link to a new window")
        << "<a target=_blank href='http://127.0.0.1:9/w' " + big + ">x</a>" << true << "http://127.0.0.1:9/w";
    QTest::newRow("window.open on a click")
        << "<button onclick=\"window.open('http://127.0.0.1:9/o')\" " + big + ">x</button>" << true
        << "http://127.0.0.1:9/o";
}

void TestPreview::navigationGoesToTheBrowser() {
    QFETCH(QString, markup);
    QFETCH(bool, userClick);
    QFETCH(QString, expected);
    const QString folder = QFileInfo(binHtmlPath()).absolutePath();
    // On the 预览 tab first: switching there refreshes the preview itself.
    m_fx.window()->tabStrip()->setCurrentIndex(1);
    expected.replace(QStringLiteral("%1"), folder);
    refreshWith(QStringLiteral("<p>原页</p>") + markup);
    QTRY_VERIFY_WITH_TIMEOUT(renderedText(preview()).startsWith(QStringLiteral("原页")), 15000);
    if (userClick) {
        QTRY_VERIFY(preview()->focusProxy() && preview()->focusProxy()->isVisible());
        QTest::mouseClick(preview()->focusProxy(), Qt::LeftButton, {}, QPoint(50, 100));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.launcher().openedUrls.value(0), QUrl(expected), 10000);
    QCOMPARE(m_fx.launcher().openedUrls.size(), 1);
    QVERIFY(renderedText(preview()).startsWith(QStringLiteral("原页")));
}

void TestPreview::permissionRequestsAreRefused() {
    QSignalSpy loaded(preview(), &QWebEngineView::loadFinished);
    refreshWith(
        QStringLiteral("<p id=r>-</p><script>navigator.geolocation.getCurrentPosition("
                       " () => r.textContent = 'allowed', e => r.textContent = 'refused ' + e.code);</script>"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(renderedText(preview()), QStringLiteral("refused 1"), 15000);
}

void TestPreview::ownRightButtonMenu() {
    std::unique_ptr<QMenu> menu(preview()->createPreviewMenu(nullptr));
    QStringList captions;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            captions << action->text();
    QCOMPARE(captions, (QStringList{QStringLiteral("刷新"), QStringLiteral("复制"), QStringLiteral("在浏览器中打开")}));

    // 刷新 is RefreshPreview: the editor's text, through bin.html.
    m_fx.window()->editor()->setWholeText(QStringLiteral("<p>刷新后</p>"));
    menu->findChild<QAction *>(QStringLiteral("previewRefresh"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(renderedText(preview()), QStringLiteral("刷新后"), 15000);
    QCOMPARE(readFile(binHtmlPath()), TextCodec::record(QStringLiteral("<p>刷新后</p>")));
}

namespace {

QString longPage(const QString &head) {
    QString text = head;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("<p id=p%1>第 %1 段</p>\r\n").arg(i);
    return text;
}

} // namespace

void TestPreview::sideBySideFollowsTypingAndKeepsPlace() {
    FrmMain *window = m_fx.window();
    PreviewController *controller = window->previewController();
    controller->setTypingDelay(0);
    QWidget *editorPlace = controller->editorArea();
    const QRect place = editorPlace->geometry();
    window->editor()->setWholeText(longPage(QStringLiteral("<h1>开头</h1>")));

    QSignalSpy updated(controller, &PreviewController::sidePreviewUpdated);
    window->findChild<QAction *>(QStringLiteral("mSidePreview"))->trigger();
    auto *splitter = window->findChild<QSplitter *>(QStringLiteral("codeSplitter"));
    QVERIFY(splitter && splitter->isVisible());
    QCOMPARE(splitter->geometry(), place);
    QCOMPARE(window->tabStrip()->currentIndex(), 0);
    PreviewView *side = controller->sidePreview();
    QVERIFY(side->isVisible() && window->editor()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), 15000);
    QVERIFY(renderedText(side).startsWith(QStringLiteral("开头")));

    jsValue(side, QStringLiteral("document.getElementById('p200').scrollIntoView(); ''"));
    const QString before = jsValue(side, QStringLiteral("String(window.scrollY)"));
    QVERIFY(before.toInt() > 0);

    updated.clear();
    window->editor()->setFocus();
    window->editor()->selectRange(4, 0); // inside the heading
    QTest::keyClicks(window->editor(), QStringLiteral("abc"));
    QTRY_VERIFY_WITH_TIMEOUT(renderedText(side).startsWith(QStringLiteral("abc开头")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), 15000);
    QCOMPARE(readFile(binHtmlPath()), TextCodec::record(window->editor()->wholeText()));
    QTRY_COMPARE_WITH_TIMEOUT(jsValue(side, QStringLiteral("String(window.scrollY)")), before, 10000);

    // A large page waits for a pause and says so.
    controller->setLargePageBytes(100);
    QTest::keyClicks(window->editor(), QStringLiteral("d"));
    auto *note = window->findChild<QLabel *>(QStringLiteral("sidePreviewNote"));
    QVERIFY(note && note->isVisible());

    // Off again: the editor is back in its place alone.
    window->findChild<QAction *>(QStringLiteral("mSidePreview"))->trigger();
    QVERIFY(!splitter->isVisible());
    QCOMPARE(window->editor()->geometry(), place);
}

void TestPreview::sideBySideIsRemembered() {
    QAction *action = m_fx.window()->findChild<QAction *>(QStringLiteral("mSidePreview"));
    QVERIFY(action->isCheckable() && !action->isChecked());
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F12));
    QCOMPARE(action->text(), QStringLiteral("分栏预览(&P)"));
    action->trigger();
    m_fx.tearDown();
    m_fx.setUp(MainWindowSetup{true, true, QString()});
    action = m_fx.window()->findChild<QAction *>(QStringLiteral("mSidePreview"));
    QVERIFY(action->isChecked());
    QVERIFY(m_fx.window()->previewController()->sidePreview()->isVisible());
}

// Closing deletes the preview file, also when the side preview was still writing it.
void TestPreview::closingLeavesNoPreviewFile() {
    FrmMain *window = m_fx.window();
    PreviewController *controller = window->previewController();
    controller->setTypingDelay(0);
    controller->setLargePageBytes(1 << 30);
    QSignalSpy updated(controller, &PreviewController::sidePreviewUpdated);
    controller->setSideBySide(true);
    QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), 15000); // the side preview shows the empty page
    const QString line = QStringLiteral("<p>中文和 € 的页面，一行又一行。</p>\r\n");
    window->editor()->setWholeText(line.repeated(300000));
    // The typing timer starts the side refresh: encoding and writing the page take a while beside
    // the user interface.
    QCoreApplication::processEvents();
    QVERIFY(QThreadPool::globalInstance()->activeThreadCount() > 0);
    m_fx.prompts().expectAskSave(Prompts::SaveChoice::Discard);
    window->close();
    QVERIFY(!window->isVisible());
    // Nor does a refresh that was waiting for that one write the file again.
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(!QFile::exists(binHtmlPath()));
}

void TestPreview::tabSwitchKeepsPlace() {
    FrmMain *window = m_fx.window();
    window->editor()->setWholeText(longPage(QString()));
    QSignalSpy loaded(preview(), &QWebEngineView::loadFinished);
    window->tabStrip()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    jsValue(preview(), QStringLiteral("document.getElementById('p150').scrollIntoView(); ''"));
    const QString before = jsValue(preview(), QStringLiteral("String(window.scrollY)"));
    QVERIFY(before.toInt() > 0);

    window->tabStrip()->setCurrentIndex(0);
    window->editor()->setWholeText(QStringLiteral("<p>新</p>") + longPage(QString()));
    loaded.clear();
    window->tabStrip()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(renderedText(preview()).startsWith(QStringLiteral("新")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(jsValue(preview(), QStringLiteral("String(window.scrollY)")).toInt() - before.toInt()) < 60, 10000);
}

PAGORA_TEST_MAIN(TestPreview)
#include "tst_preview.moc"
