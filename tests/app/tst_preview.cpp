/*
 * Drives the program's HTML preview through a main-window fixture and checks how pages written in
 * the editor behave once rendered: script dialogs, runaway scripts, local files and pictures,
 * navigation, permissions, the context menu, the side-by-side preview and the preview file on
 * disk. Each test puts markup into the editor and lets the page load in one of three ways:
 * refreshWith asks the preview controller to refresh, a switch to tab 1 loads it, or the typing
 * timer does in side-by-side mode. It then waits, with generous timeouts, for the rendered text, a
 * script value read through jsValue, or the message bar read through messageBarTextOf. init and
 * cleanup clear QSettings around a freshly built fixture, so no test sees another's remembered
 * choices. Local HTTP servers on a system-chosen port serve a picture or record what a page sends
 * out.
 */
#include "base/app/appstate.h"
#include "base/app/programfolder.h"
#include "base/app/textcodec.h"
#include "gui/editor/codeeditor.h"
#include "gui/preview/previewcontroller.h"
#include "gui/preview/previewview.h"
#include "support/mainwindowfixture.h"
#include "support/rendertext.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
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
    // Each _data slot fills QTest's table, and the slot of the same name runs once per row,
    // reading the columns with QFETCH.
    void scriptDialogsAnswerAtOnce_data();
    void scriptDialogsAnswerAtOnce();
    void endlessAlertsDoNotTrapTheUser();
    void stuckPageIsReplacedOnRefresh();
    void pageResourcesShow_data();
    void pageResourcesShow();
    void scriptCannotReadLocalFiles_data();
    void scriptCannotReadLocalFiles();
    void scriptCannotReadLocalPictures_data();
    void scriptCannotReadLocalPictures();
    void navigationGoesToTheBrowser_data();
    void navigationGoesToTheBrowser();
    void selfRefreshStaysInThePreview_data();
    void selfRefreshStaysInThePreview();
    void stuckPageGivesWayByItself_data();
    void stuckPageGivesWayByItself();
    void stuckPageIsStoppedWithAReason();
    void permissionRequestsAreRefused();
    void ownRightButtonMenu();
    void sideBySideFollowsTypingAndKeepsPlace();
    void sideBySideIsRemembered();
    void closingLeavesNoPreviewFile();
    void tabSwitchKeepsPlace();

private:
    // This is the tab preview; tests that use the side preview take controller->sidePreview()
    // instead and read its bar through the static messageBarTextOf.
    PreviewView *preview() const { return m_fx.preview(); }
    QString messageBarText() const { return messageBarTextOf(preview()); }
    static QString messageBarTextOf(PreviewView *view);
    void refreshWith(const QString &text);

    // Built afresh for every test function by init and torn down by cleanup;
    // sideBySideIsRemembered also tears it down and sets it up again in the middle of its test.
    MainWindowFixture m_fx;
};

namespace {

// The value of a script expression in the view's page (a string), or "<no answer>".
QString jsValue(QWebEngineView *view, const QString &expression) {
    // The optional lives in a shared_ptr owned jointly with the callback, so a callback that
    // arrives after a ten-second timeout writes into memory that still exists rather than into a
    // gone local.
    auto answer = std::make_shared<std::optional<QString>>();
    // runJavaScript answers later from the event loop; qWaitFor below keeps processing events
    // until the callback has filled the optional.
    view->page()->runJavaScript(expression, [answer](const QVariant &v) { *answer = v.toString(); });
    // On timeout the marker text is returned, which no expected value matches, so a comparison
    // fails instead of the test hanging.
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 10000))
        return QStringLiteral("<no answer>");
    return **answer;
}

// A 3 by 2 red picture encoded as PNG in memory; the tests read the width 3 back from the page
// (offsetWidth, naturalWidth) to prove the picture was decoded, and the canvas helpers draw it at
// 3 by 2.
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

// Settings are cleared before setUp so the window reads only defaults, for example side-by-side
// off, which sideBySideIsRemembered checks first.
void TestPreview::init() {
    QSettings().clear();
    m_fx.setUp(MainWindowSetup{true, true, QString()});
}

// Tearing down first and clearing afterwards drops any setting the test or the closing window left
// behind.
void TestPreview::cleanup() {
    m_fx.tearDown();
    QSettings().clear();
}

// Gives one marker for both an absent and a hidden bar, so tests compare a single string for "no
// message"; when the bar is shown it returns its label's text, which can hold several lines.
QString TestPreview::messageBarTextOf(PreviewView *view) {
    auto *bar = view->findChild<QWidget *>(QStringLiteral("previewMessageBar"));
    if (!bar || bar->isHidden())
        return QStringLiteral("<hidden>");
    return bar->findChild<QLabel *>(QStringLiteral("previewMessageText"))->text();
}

// The page loads after refresh returns, so callers still wait for loadFinished or for the rendered
// text before checking anything.
void TestPreview::refreshWith(const QString &text) {
    m_fx.editor()->setWholeText(text);
    QVERIFY(m_fx.program()->previewController()->refresh());
}

// Each row pairs a dialog call with the value the page must get at once without the user (alert
// gives undefined, confirm false, prompt null as if cancelled) and the bar's text, which carries
// the dialog's message but not prompt's default value.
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
    // The spy exists before the refresh, so a loadFinished emitted while the refresh runs is still
    // caught.
    QSignalSpy loaded(preview(), &QWebEngineView::loadFinished);
    // The call's result is joined to 'answer: ', so the rendered text is that prefix plus its
    // string form, e.g. 'answer: false' for confirm.
    refreshWith(QStringLiteral("<p id=r>-</p><script>document.getElementById('r').textContent = 'answer: ' + %1;"
                               "</script>")
                    .arg(call));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    QCOMPARE(renderedText(preview()), QStringLiteral("answer: ") + answer);
    QCOMPARE(messageBarText(), message);

    // Clicking the bar's close button must hide it, after which messageBarText reports the hidden
    // marker.
    QTest::mouseClick(preview()->findChild<QWidget *>(QStringLiteral("previewMessageClose")), Qt::LeftButton);
    QCOMPARE(messageBarText(), QStringLiteral("<hidden>"));
}

void TestPreview::endlessAlertsDoNotTrapTheUser() {
    // The loop never ends, and because each alert answers at once the script never waits on the
    // user.
    refreshWith(QStringLiteral("<script>for(;;)alert(1)</script>"));
    // The event loop keeps running: the bar fills while the page goes on calling alert.
    const QString shown = QStringLiteral("网页消息：1\n网页消息：1\n网页消息：1\n此网页的其余消息已不再显示");
    QTRY_COMPARE_WITH_TIMEOUT(messageBarText(), shown, 15000);

    // The page never finishes loading; the next refresh shows the new text all the same.
    preview()->setStuckAfter(0);
    refreshWith(QStringLiteral("<p>改好了</p>"));
    QTRY_COMPARE_WITH_TIMEOUT(renderedText(preview()), QStringLiteral("改好了"), 20000);
    // The earlier page's messages do not carry over into the new page.
    QCOMPARE(messageBarText(), QStringLiteral("<hidden>"));
}

void TestPreview::stuckPageIsReplacedOnRefresh() {
    // The alert tells the test that the page's script has started; then it never yields.
    refreshWith(QStringLiteral("<p>旧</p><script>alert('开始');while(1){}</script>"));
    // Waiting for the bar proves the busy loop has begun, so the refresh below meets a renderer
    // that is truly occupied.
    QTRY_COMPARE_WITH_TIMEOUT(messageBarText(), QStringLiteral("网页消息：开始"), 15000);

    preview()->setStuckAfter(0);
    refreshWith(QStringLiteral("<p>新的内容</p>"));
    QTRY_COMPARE_WITH_TIMEOUT(renderedText(preview()), QStringLiteral("新的内容"), 20000);
}

void TestPreview::pageResourcesShow_data() {
    QTest::addColumn<QString>("where");  // folder of the picture, inside the temporary folder
    QTest::addColumn<QString>("source"); // how the page names it; %1: the picture's full path
    QTest::addColumn<bool>("saved");     // the project has a page file in "project/"
    // The relative rows depend on the page's base: with a saved project img/p.png resolves against
    // project/, and without one p.png must resolve in the folder m_fx.path gives for an empty
    // name.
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
    // %2 becomes the port of the server started in the test; that server has only the /p.png
    // route, so this row stops after the picture check.
    QTest::newRow("remote") << ""
                            << "http://127.0.0.1:%2/p.png" << false;
}

void TestPreview::pageResourcesShow() {
    QFETCH(QString, where);
    QFETCH(QString, source);
    QFETCH(bool, saved);
    // m_fx.path turns the row's folder into a path inside the test's temporary folder; mkpath
    // creates it and any missing parents.
    const QString folder = m_fx.path(where);
    QVERIFY(QDir().mkpath(folder));
    const QString picture = QDir(folder).filePath(QStringLiteral("p.png"));
    QVERIFY(writeFile(picture, pictureBytes()));
    QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("s.css")), "p { color: rgb(1, 2, 3) }"));
    QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("s.js")), "window.fromScript = 'ran';"));
    // Any font of the system will do; a page's own fonts are files like it.
    QDirIterator fonts(QStringLiteral("/usr/share/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    // If no .ttf is found or the copy fails, the font check at the end is skipped, so the test
    // still runs on machines without fonts in that folder.
    const bool haveFont = fonts.hasNext() && QFile::copy(fonts.next(), QDir(folder).filePath(QStringLiteral("f.ttf")));
    // Only the project's page path is set; page.pgw itself is never written here, it just gives
    // relative names their base.
    if (saved) {
        CurrentProject project = m_fx.state().currentProject();
        project.setPage(m_fx.path(QStringLiteral("project/page.pgw")));
        m_fx.state().setCurrentProject(project);
    }
    QHttpServer server;
    const QByteArray bytes = pictureBytes();
    // Every row starts the server, though only the remote row's page uses it; port 0 lets the
    // system pick a free port, and listen returns 0 when it fails.
    server.route(QStringLiteral("/p.png"), [bytes] { return QHttpServerResponse("image/png", bytes); });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);

    const QString src =
        QString(source).replace(QLatin1String("%1"), picture).replace(QLatin1String("%2"), QString::number(port));
    // The stylesheet, script and font are named like the picture with only the file name swapped,
    // so each row tests all four kinds of resource the same way.
    const QString css = QString(src).replace(QStringLiteral("p.png"), QStringLiteral("s.css"));
    const QString js = QString(src).replace(QStringLiteral("p.png"), QStringLiteral("s.js"));
    const QString font = QString(src).replace(QStringLiteral("p.png"), QStringLiteral("f.ttf"));
    QSignalSpy loaded(preview(), &QWebEngineView::loadFinished);
    // The last script sets window.fontFaces to the number of faces document.fonts.load found, or
    // to the error's name, so a font that did not load shows as something other than '1'.
    refreshWith(QStringLiteral("<link rel=stylesheet href=\"%2\"><script src=\"%3\"></script>"
                               "<style>@font-face { font-family: PageFont; src: url(\"%4\") }</style>"
                               "<p id=t>文字</p><input id=i type=\"image\" src=\"%1\" /><script>"
                               "document.fonts.load('16px PageFont').then(f => window.fontFaces = String(f.length),"
                               " e => window.fontFaces = e.name);</script>")
                    .arg(src, css, js, font));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    // The picture dialog's element: an image input shows the picture at its own size.
    QTRY_COMPARE_WITH_TIMEOUT(jsValue(preview(), QStringLiteral("String(document.getElementById('i').offsetWidth)")),
                              QStringLiteral("3"), 10000);
    if (source.startsWith(QLatin1String("http")))
        return; // the server serves the picture only
    // rgb(1, 2, 3) comes only from s.css, so matching it proves the stylesheet was loaded.
    QCOMPARE(jsValue(preview(), QStringLiteral("getComputedStyle(document.getElementById('t')).color")),
             QStringLiteral("rgb(1, 2, 3)"));
    // window.fromScript is set only by s.js, so 'ran' proves the external script ran.
    QCOMPARE(jsValue(preview(), QStringLiteral("String(window.fromScript)")), QStringLiteral("ran"));
    // fontFaces is set by a promise that can settle after loading ends, hence the retrying
    // compare.
    if (haveFont)
        QTRY_COMPARE_WITH_TIMEOUT(jsValue(preview(), QStringLiteral("String(window.fontFaces)")), QStringLiteral("1"),
                                  10000);
}

// Each row is a script expression that evaluates to a promise of text; its %1 is replaced with the
// secret file's path when the test builds the page.
void TestPreview::scriptCannotReadLocalFiles_data() {
    QTest::addColumn<QString>("attempt"); // a promise of what the script read; %1: the secret file's path
    // Resolves with status and body on load and rejects on a network error, which the page turns
    // into 'failed Error'.
    const QString xhr = QStringLiteral(
        "new Promise((ok, no) => { const x = new XMLHttpRequest(); x.open('GET', '%1');"
        " x.onload = () => ok(x.status + ' ' + x.responseText); x.onerror = () => no(new Error('xhr')); x.send(); })");
    // Resolves with the frame's body text, or 'failed' plus the error's name when reading the
    // frame's document throws; the three-second timer resolves 'not loaded' if onload never fires,
    // so the promise always settles.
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
    // The secret's content is a marker that must never reach the page.
    const QString secret = m_fx.path(QStringLiteral("secret.txt"));
    QVERIFY(writeFile(secret, "SECRET-42"));
    QSignalSpy loaded(preview(), &QWebEngineView::loadFinished);
    // The page awaits the attempt and writes 'done: ' plus its result or the error's name, so the
    // prefix separates a finished attempt from one still running.
    refreshWith(QStringLiteral("<p id=r>running</p><script>(async () => { let out;"
                               " try { out = await (%1); } catch (e) { out = 'failed ' + e.name; }"
                               " document.getElementById('r').textContent = 'done: ' + out; })();</script>")
                    .arg(QString(attempt).replace(QLatin1String("%1"), secret)));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(renderedText(preview()).startsWith(QLatin1String("done: ")), 15000);
    const QString result = renderedText(preview());
    // Any outcome passes except one that contains the secret: an error, an empty body, a status
    // line or 'not loaded' are all fine.
    QVERIFY2(!result.contains(QLatin1String("SECRET-42")), qPrintable(result));
}

void TestPreview::scriptCannotReadLocalPictures_data() {
    QTest::addColumn<QString>("source");  // the picture's address; %1: its full path, %2: a data URL
    QTest::addColumn<QString>("attempt"); // a promise of what the script read of the picture (img)
    QTest::addColumn<bool>("readable");   // the page's own picture: the attempt must work
    // The expressions call helpers the page defines: draw paints the picture on a 3 by 2 canvas,
    // webgl uploads it as a texture and reads one pixel back, and pixels turns bytes into 'read:'
    // followed by the first four values.
    const QString canvas = QStringLiteral("pixels(draw(img).getImageData(0, 0, 1, 1).data)");
    const QString webgl = QStringLiteral("webgl(img)");
    const QString fetch =
        QStringLiteral("fetch(img.src).then(r => r.arrayBuffer()).then(b => pixels(new Uint8Array(b)))");
    const QString bitmap =
        QStringLiteral("createImageBitmap(img).then(b => pixels(draw(b).getImageData(0, 0, 1, 1).data))");
    // Absolute paths, a relative name and file URLs must all end without 'read:', whether the
    // attempt throws or returns something else.
    QTest::newRow("canvas, absolute path") << "%1" << canvas << false;
    QTest::newRow("canvas toDataURL, absolute path") << "%1"
                                                     << "'read:' + draw(img).canvas.toDataURL()" << false;
    QTest::newRow("WebGL texImage2D, absolute path") << "%1" << webgl << false;
    QTest::newRow("fetch, absolute path") << "%1" << fetch << false;
    QTest::newRow("createImageBitmap, absolute path") << "%1" << bitmap << false;
    QTest::newRow("canvas, relative path") << "p.png" << canvas << false;
    QTest::newRow("canvas, file URL") << "file://%1" << canvas << false;
    QTest::newRow("WebGL, file URL") << "file://%1" << webgl << false;
    // The same attempts work on a picture that belongs to the page: the checks above are real.
    QTest::newRow("canvas, the page's own picture") << "%2" << canvas << true;
    QTest::newRow("WebGL, the page's own picture") << "%2" << webgl << true;
}

// A page may show the user's pictures, but its script must not read their pixels (nor send them
// anywhere): a local picture is another origin's, and it taints whatever it is drawn into.
void TestPreview::scriptCannotReadLocalPictures() {
    QFETCH(QString, source);
    QFETCH(QString, attempt);
    QFETCH(bool, readable);
    const QString picture = m_fx.path(QStringLiteral("p.png"));
    const QByteArray bytes = pictureBytes();
    QVERIFY(writeFile(picture, bytes));
    QHttpServer server;
    QStringList received;
    // Records the decoded query of each request; the page sends its result here as an image load,
    // the way a script could carry pixels off the page. received is captured by reference and
    // outlives the server, which is destroyed first.
    server.route(QStringLiteral("/sent"), [&received, bytes](const QHttpServerRequest &request) {
        received << request.query().toString(QUrl::FullyDecoded);
        return QHttpServerResponse("image/png", bytes);
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);
    // The same bytes as a data URL, used by the readable rows as a picture that belongs to the
    // page.
    const QString dataUrl = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
    const QString src = QString(source).replace(QLatin1String("%1"), picture).replace(QLatin1String("%2"), dataUrl);

    QSignalSpy loaded(preview(), &QWebEngineView::loadFinished);
    // window.onload runs after the picture has loaded, so naturalWidth is known; the result is
    // prefixed with it, e.g. 'done: 3 read:255,0,0,255' for a readable red pixel.
    refreshWith(
        QStringLiteral("<p id=r>running</p><img id=img src=\"%1\"><script>"
                       "const pixels = d => 'read:' + Array.from(d).slice(0, 4).join(',');"
                       "function draw(p) { const c = document.createElement('canvas'); c.width = 3; c.height = 2;"
                       " const g = c.getContext('2d'); g.drawImage(p, 0, 0); return g; }"
                       "function webgl(p) { const gl = document.createElement('canvas').getContext('webgl');"
                       " if (!gl) return 'no webgl'; const t = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t);"
                       " gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, p);"
                       " gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());"
                       " gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, t, 0);"
                       " const d = new Uint8Array(4); gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, d);"
                       " return pixels(d); }"
                       "window.onload = async () => { let out;"
                       " try { out = await (%2); } catch (e) { out = 'failed ' + e.name; }"
                       " out = img.naturalWidth + ' ' + out; r.textContent = 'done: ' + out;"
                       " new Image().src = 'http://127.0.0.1:%3/sent?' + encodeURIComponent(out); };</script>")
            .arg(src, attempt, QString::number(port)));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(renderedText(preview()).startsWith(QLatin1String("done: ")), 15000);
    const QString result = renderedText(preview());
    // Without WebGL the helper returns 'no webgl', and the row is skipped rather than passing on
    // nothing.
    if (result.contains(QLatin1String("no webgl")))
        QSKIP("this machine's browser engine has no WebGL");
    // The picture itself shows.
    QVERIFY2(result.startsWith(QLatin1String("done: 3 ")), qPrintable(result));
    // 'read:' must appear exactly when the row expects the pixels to be readable.
    QVERIFY2(result.contains(QLatin1String("read:")) == readable, qPrintable(result));
    // What the script could send out says only that it failed.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 15000);
    // The one request the page sent carries the same result, so only readable rows may send
    // 'read:' out.
    QVERIFY2(received.first().contains(QLatin1String("read:")) == readable, qPrintable(received.first()));
}

void TestPreview::navigationGoesToTheBrowser_data() {
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("userClick");   // the user clicks into the top left of the page
    QTest::addColumn<QString>("expected"); // where the page wants to go; %1: the program folder
    QTest::addColumn<bool>("launched");    // the system browser opens it at once (not: held in the bar)
    // A 300 by 200 block, large enough that the click at (50, 100), below the first paragraph,
    // lands on it.
    const QString big = QStringLiteral("style='display:block; width:300px; height:200px'");
    // The addresses use port 9 on the local host; the test only compares the addresses handed to
    // the launcher or shown in the bar, and checks that the preview keeps its page.
    QTest::newRow("link clicked by the user")
        << "<a href='http://127.0.0.1:9/c' " + big + ">x</a>" << true << "http://127.0.0.1:9/c" << true;
    QTest::newRow("link to a new window")
        << "<a target=_blank href='http://127.0.0.1:9/w' " + big + ">x</a>" << true << "http://127.0.0.1:9/w" << true;
    QTest::newRow("window.open on a click")
        << "<button onclick=\"window.open('http://127.0.0.1:9/o')\" " + big + ">x</button>" << true
        << "http://127.0.0.1:9/o" << true;
    QTest::newRow("location set on a click")
        << "<button onclick=\"location.href = 'http://127.0.0.1:9/s'\" " + big + ">x</button>" << true
        << "http://127.0.0.1:9/s" << true;
    // Without the user, the page only says where it wants to go.
    QTest::newRow("link clicked by script") << "<a id=a href='http://127.0.0.1:9/x'>x</a><script>a.click()</script>"
                                            << false << "http://127.0.0.1:9/x" << false;
    QTest::newRow("location set by script")
        << "<script>location.href = 'https://127.0.0.1:9/y';</script>" << false << "https://127.0.0.1:9/y" << false;
    // A file URL set by a script is held in the bar like any other address, not opened.
    QTest::newRow("script redirect to a local file")
        << "<script>location.href = 'file:///etc/passwd';</script>" << false << "file:///etc/passwd" << false;
    QTest::newRow("meta refresh to another address")
        << "<meta http-equiv=refresh content='0; url=http://127.0.0.1:9/m'>" << false << "http://127.0.0.1:9/m"
        << false;
    // A relative link resolves against the preview file's folder, which is why %1 is filled with
    // binHtmlPath's folder.
    QTest::newRow("relative link") << "<a id=a href='other.html'>x</a><script>a.click()</script>" << false
                                   << "file://%1/other.html" << false;
}

void TestPreview::navigationGoesToTheBrowser() {
    QFETCH(QString, markup);
    QFETCH(bool, userClick);
    QFETCH(QString, expected);
    QFETCH(bool, launched);
    const QString folder = QFileInfo(binHtmlPath()).absolutePath();
    // On the 预览 tab first: switching there refreshes the preview itself.
    m_fx.tabStrip()->setCurrentIndex(1);
    // expected is a fetched copy, so filling in the folder here changes only this row's value.
    expected.replace(QStringLiteral("%1"), folder);
    refreshWith(QStringLiteral("<p>原页</p>") + markup);
    QTRY_VERIFY_WITH_TIMEOUT(renderedText(preview()).startsWith(QStringLiteral("原页")), 15000);
    if (userClick) {
        // The click goes to the focus proxy, the widget that takes input for the web view, once it
        // is shown.
        QTRY_VERIFY(preview()->focusProxy() && preview()->focusProxy()->isVisible());
        QTest::mouseClick(preview()->focusProxy(), Qt::LeftButton, {}, QPoint(50, 100));
    }
    auto *open = preview()->findChild<QAbstractButton *>(QStringLiteral("previewMessageOpen"));
    // A click by the user sends the address straight to the fixture's launcher, and the bar's open
    // button stays hidden.
    if (launched) {
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.launcher().openedUrls.value(0), QUrl(expected), 10000);
        QVERIFY(!open || open->isHidden());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(messageBarText().contains(QUrl(expected).toDisplayString()), 10000);
        QVERIFY(open && open->isVisible());
        QCOMPARE(open->text(), QStringLiteral("在浏览器中打开"));
        QVERIFY(m_fx.launcher().openedUrls.isEmpty());
        open->click();
        QCOMPARE(m_fx.launcher().openedUrls.value(0), QUrl(expected));
    }
    // Exactly one launch in either case, and the preview still shows the original page, so the
    // navigation never replaced it.
    QCOMPARE(m_fx.launcher().openedUrls.size(), 1);
    QVERIFY(renderedText(preview()).startsWith(QStringLiteral("原页")));
}

void TestPreview::selfRefreshStaysInThePreview_data() {
    QTest::addColumn<QString>("delay"); // the refresh's delay in seconds
    QTest::addColumn<bool>("side");     // in the side preview, which refreshes after each pause in typing
    QTest::newRow("meta refresh 0") << "0" << false;
    QTest::newRow("meta refresh 3") << "3" << false;
    QTest::newRow("meta refresh 0, side preview") << "0" << true;
    QTest::newRow("meta refresh 3, side preview") << "3" << true;
}

// A page that refreshes itself shows itself again where it is: the system browser is not asked
// to open the preview's own page (which is no file of the user's).
void TestPreview::selfRefreshStaysInThePreview() {
    QFETCH(QString, delay);
    QFETCH(bool, side);
    PreviewView *view = preview();
    if (side) {
        // A zero typing delay lets the side preview refresh as soon as the text changes, which is
        // why no refresh call is made in side mode below.
        m_fx.program()->previewController()->setTypingDelay(0);
        m_fx.program()->previewController()->setSideBySide(true);
        view = m_fx.program()->previewController()->sidePreview();
    }
    // The page counts how often it has been shown and refreshes itself until it has been shown
    // three times; then it stays, and what it shows can be read.
    const QString page =
        QStringLiteral("<p id=n></p><script>const k = '%2'; const c = Number(sessionStorage[k] || 0) + 1;"
                       " sessionStorage[k] = c; n.textContent = k + ' ' + c; if (c < 3)"
                       " document.write('<meta http-equiv=refresh content=%1>');</script>")
            .arg(delay);
    m_fx.editor()->setWholeText(page.arg(QStringLiteral("第一页")));
    if (!side)
        QVERIFY(m_fx.program()->previewController()->refresh());
    // Reaching '3' means both self-refreshes happened inside the preview.
    QVERIFY(QTest::qWaitFor([view] { return renderedText(view, 2000) == QStringLiteral("第一页 3"); }, 40000));
    // The next text the user gives (after a pause in typing, for the side preview) does the same.
    m_fx.editor()->setWholeText(page.arg(QStringLiteral("第二页")));
    if (!side)
        QVERIFY(m_fx.program()->previewController()->refresh());
    QVERIFY(QTest::qWaitFor([view] { return renderedText(view, 2000) == QStringLiteral("第二页 3"); }, 40000));
    QVERIFY2(m_fx.launcher().openedUrls.isEmpty(), qPrintable(m_fx.launcher().openedUrls.value(0).toString()));
    QCOMPARE(messageBarTextOf(view), QStringLiteral("<hidden>"));
}

void TestPreview::stuckPageGivesWayByItself_data() {
    QTest::addColumn<bool>("side");
    QTest::newRow("预览") << false;
    QTest::newRow("分栏预览") << true;
}

// The user comes back soon after a page got stuck in a loop: the newest text shows all the same,
// without any further refresh.
void TestPreview::stuckPageGivesWayByItself() {
    QFETCH(bool, side);
    QTabWidget *tabs = m_fx.tabStrip();
    PreviewView *view = preview();
    // The first alert marks the script's start; then the endless alert loop keeps the page from
    // ever finishing.
    const QString stuck = QStringLiteral("<p>旧</p><script>alert('开始');for(;;)alert('x')</script>");
    m_fx.editor()->setWholeText(stuck);
    // In side mode the typing timer shows the text in the side preview; otherwise switching to tab
    // 1 loads it into the tab preview.
    if (side) {
        m_fx.program()->previewController()->setTypingDelay(0);
        m_fx.program()->previewController()->setSideBySide(true);
        view = m_fx.program()->previewController()->sidePreview();
    } else {
        tabs->setCurrentIndex(1);
    }
    // The page's script runs; it never gives the renderer back.
    QTRY_VERIFY_WITH_TIMEOUT(messageBarTextOf(view).startsWith(QStringLiteral("网页消息：开始")), 15000);
    // The new text reaches the side preview through the typing timer; in tab mode it is set while
    // on tab 0 and shown by switching back to tab 1, with no call to refresh.
    if (side) {
        m_fx.editor()->setWholeText(QStringLiteral("<p>ok</p>"));
    } else {
        tabs->setCurrentIndex(0);
        m_fx.editor()->setWholeText(QStringLiteral("<p>ok</p>"));
        tabs->setCurrentIndex(1);
    }
    // Time-bound: a stuck page takes its time to say nothing.
    QVERIFY(QTest::qWaitFor([view] { return renderedText(view, 2000) == QLatin1String("ok"); }, 60000));
    QCOMPARE(messageBarTextOf(view), QStringLiteral("<hidden>"));
    // The preview file holds the new text as TextCodec::record encodes it, so the stuck page's
    // text was overwritten on disk too.
    QVERIFY(readFile(binHtmlPath()) == TextCodec::record(QStringLiteral("<p>ok</p>")));
}

// A page that never finishes because its script never stops is stopped, and the blank preview
// says why; the next refresh shows the page again.
void TestPreview::stuckPageIsStoppedWithAReason() {
    refreshWith(QStringLiteral("<p>旧</p><script>alert('开始');while(1){}</script>"));
    QTRY_COMPARE_WITH_TIMEOUT(messageBarText(), QStringLiteral("网页消息：开始"), 15000);
    // Up to a minute may pass before the view gives up on the page and shows this reason in place
    // of the script's message.
    QTRY_COMPARE_WITH_TIMEOUT(messageBarText(), QStringLiteral("网页脚本没有响应，已停止"), 60000);
    // Once stopped, the view no longer shows the old page's text.
    QVERIFY(!renderedText(preview(), 2000).contains(QStringLiteral("旧")));
    refreshWith(QStringLiteral("<p>新的内容</p>"));
    QTRY_COMPARE_WITH_TIMEOUT(renderedText(preview()), QStringLiteral("新的内容"), 20000);
    QCOMPARE(messageBarText(), QStringLiteral("<hidden>"));
}

void TestPreview::permissionRequestsAreRefused() {
    QSignalSpy loaded(preview(), &QWebEngineView::loadFinished);
    refreshWith(
        QStringLiteral("<p id=r>-</p><script>navigator.geolocation.getCurrentPosition("
                       " () => r.textContent = 'allowed', e => r.textContent = 'refused ' + e.code);</script>"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    // A geolocation error code of 1 is PERMISSION_DENIED, so the page was refused rather than left
    // waiting.
    QTRY_COMPARE_WITH_TIMEOUT(renderedText(preview()), QStringLiteral("refused 1"), 15000);
}

void TestPreview::ownRightButtonMenu() {
    // Built with a null argument and owned by the unique_ptr, which deletes it at the end of the
    // test.
    std::unique_ptr<QMenu> menu(preview()->createPreviewMenu(nullptr));
    QStringList captions;
    // Separators are left out, so only the three captions are compared, in their order.
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            captions << action->text();
    QCOMPARE(captions, (QStringList{QStringLiteral("刷新"), QStringLiteral("复制"), QStringLiteral("在浏览器中打开")}));

    // 刷新 is RefreshPreview: the editor's text, through bin.html.
    m_fx.editor()->setWholeText(QStringLiteral("<p>刷新后</p>"));
    menu->findChild<QAction *>(QStringLiteral("previewRefresh"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(renderedText(preview()), QStringLiteral("刷新后"), 15000);
    // The preview file holds exactly the editor's text as encoded by TextCodec::record.
    QCOMPARE(readFile(binHtmlPath()), TextCodec::record(QStringLiteral("<p>刷新后</p>")));
}

namespace {

// Returns head followed by 300 paragraphs with ids p0 to p299, each ending in CRLF, long enough to
// scroll; the tests scroll to p150 or p200.
QString longPage(const QString &head) {
    QString text = head;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("<p id=p%1>第 %1 段</p>\r\n").arg(i);
    return text;
}

} // namespace

void TestPreview::sideBySideFollowsTypingAndKeepsPlace() {
    QMainWindow *window = m_fx.window();
    PreviewController *controller = m_fx.program()->previewController();
    controller->setTypingDelay(0);
    // The editor area's rectangle is taken before side-by-side is on; the splitter must take
    // exactly that rectangle and give it back to the editor when turned off.
    QWidget *editorPlace = controller->editorArea();
    const QRect place = editorPlace->geometry();
    m_fx.editor()->setWholeText(longPage(QStringLiteral("<h1>开头</h1>")));

    // Spied before turning on, so the first update of the side preview is not missed.
    QSignalSpy updated(controller, &PreviewController::sidePreviewUpdated);
    window->findChild<QAction *>(QStringLiteral("mSidePreview"))->trigger();
    auto *splitter = window->findChild<QSplitter *>(QStringLiteral("codeSplitter"));
    QVERIFY(splitter && splitter->isVisible());
    QCOMPARE(splitter->geometry(), place);
    // Turning on keeps the editor's tab current.
    QCOMPARE(m_fx.tabStrip()->currentIndex(), 0);
    PreviewView *side = controller->sidePreview();
    QVERIFY(side->isVisible() && m_fx.editor()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), 15000);
    QVERIFY(renderedText(side).startsWith(QStringLiteral("开头")));

    // The trailing '' gives the expression a string value, so the call simply waits until the
    // scroll has run.
    jsValue(side, QStringLiteral("document.getElementById('p200').scrollIntoView(); ''"));
    const QString before = jsValue(side, QStringLiteral("String(window.scrollY)"));
    // A positive scrollY proves the page scrolled; the same value must come back after the edit
    // below.
    QVERIFY(before.toInt() > 0);

    updated.clear();
    m_fx.editor()->setFocus();
    // Offset 4 is just after '<h1>', so the typed letters land before the heading text and render
    // as 'abc开头'.
    m_fx.editor()->selectRange(4, 0); // inside the heading
    QTest::keyClicks(m_fx.editor(), QStringLiteral("abc"));
    QTRY_VERIFY_WITH_TIMEOUT(renderedText(side).startsWith(QStringLiteral("abc开头")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), 15000);
    // The side preview also wrote the whole edited text to the preview file.
    QCOMPARE(readFile(binHtmlPath()), TextCodec::record(m_fx.editor()->wholeText()));
    QTRY_COMPARE_WITH_TIMEOUT(jsValue(side, QStringLiteral("String(window.scrollY)")), before, 10000);

    // A large page that must be loaded again (its script changed) waits for a pause and says so.
    controller->setLargePageBytes(100);
    controller->setLargePageDelay(60000);
    m_fx.editor()->replaceSelection(QStringLiteral("<script>var d = 1</script>"));
    // The note label must appear while the large page waits for its pause.
    auto *note = window->findChild<QLabel *>(QStringLiteral("sidePreviewNote"));
    QVERIFY(note);
    QTRY_VERIFY_WITH_TIMEOUT(note->isVisible(), 15000);

    // Off again: the editor is back in its place alone.
    window->findChild<QAction *>(QStringLiteral("mSidePreview"))->trigger();
    QVERIFY(!splitter->isVisible());
    QCOMPARE(m_fx.editor()->geometry(), place);
}

void TestPreview::sideBySideIsRemembered() {
    QAction *action = m_fx.window()->findChild<QAction *>(QStringLiteral("mSidePreview"));
    // Unchecked at first because init cleared the settings.
    QVERIFY(action->isCheckable() && !action->isChecked());
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F12));
    QCOMPARE(action->text(), QStringLiteral("分栏预览(&P)"));
    // Triggering turns it on; the fixture is then rebuilt with the same setup, so only what was
    // remembered can check it again.
    action->trigger();
    m_fx.tearDown();
    m_fx.setUp(MainWindowSetup{true, true, QString()});
    action = m_fx.window()->findChild<QAction *>(QStringLiteral("mSidePreview"));
    QVERIFY(action->isChecked());
    QVERIFY(m_fx.program()->previewController()->sidePreview()->isVisible());
}

// Closing deletes the preview file, also when the side preview was still writing it.
void TestPreview::closingLeavesNoPreviewFile() {
    QMainWindow *window = m_fx.window();
    PreviewController *controller = m_fx.program()->previewController();
    controller->setTypingDelay(0);
    // 1 << 30 is 1073741824 bytes, far above this page's size, so the side refresh starts without
    // the large-page wait.
    controller->setLargePageBytes(1 << 30);
    QSignalSpy updated(controller, &PreviewController::sidePreviewUpdated);
    controller->setSideBySide(true);
    QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), 15000); // the side preview shows the empty page
    const QString line = QStringLiteral("<p>中文和 € 的页面，一行又一行。</p>\r\n");
    // 300000 lines of Chinese and euro-sign text, enough that encoding and writing take noticeable
    // time.
    m_fx.editor()->setWholeText(line.repeated(300000));
    // The typing timer starts the side refresh: encoding and writing the page take a while beside
    // the user interface.
    QCoreApplication::processEvents();
    // A busy pool thread shows the write is still going on when the window closes.
    QVERIFY(QThreadPool::globalInstance()->activeThreadCount() > 0);
    // The close asks whether to save; the fixture answers Discard, so the window closes without a
    // dialog.
    m_fx.prompts().expectAskSave(Prompts::SaveChoice::Discard);
    window->close();
    QVERIFY(!window->isVisible());
    // Nor does a refresh that was waiting for that one write the file again.
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(!QFile::exists(binHtmlPath()));
}

void TestPreview::tabSwitchKeepsPlace() {
    m_fx.editor()->setWholeText(longPage(QString()));
    QSignalSpy loaded(preview(), &QWebEngineView::loadFinished);
    // Switching to tab 1 loads the editor's text into the tab preview.
    m_fx.tabStrip()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    jsValue(preview(), QStringLiteral("document.getElementById('p150').scrollIntoView(); ''"));
    const QString before = jsValue(preview(), QStringLiteral("String(window.scrollY)"));
    QVERIFY(before.toInt() > 0);

    // The text changes on tab 0 while the preview is out of sight.
    m_fx.tabStrip()->setCurrentIndex(0);
    // One short paragraph goes before the same long page, so the old scroll offset still lands
    // near p150.
    m_fx.editor()->setWholeText(QStringLiteral("<p>新</p>") + longPage(QString()));
    loaded.clear();
    m_fx.tabStrip()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(renderedText(preview()).startsWith(QStringLiteral("新")), 15000);
    // The offset must come back within 60 pixels, which allows for the added paragraph's height.
    QTRY_VERIFY_WITH_TIMEOUT(
        qAbs(jsValue(preview(), QStringLiteral("String(window.scrollY)")).toInt() - before.toInt()) < 60, 10000);
}

// Supplies main for this test class; the moc include below is needed because TestPreview is
// declared with Q_OBJECT in this source file.
PAGORA_TEST_MAIN(TestPreview)
#include "tst_preview.moc"
