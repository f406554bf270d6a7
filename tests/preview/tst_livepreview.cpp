/*
 * Integration tests of the side-by-side preview through a real main window. Each test starts from
 * a fresh MainWindowFixture with settings cleared, loads the editor, turns side-by-side on and
 * waits for the first sidePreviewUpdated. editsPatchThePage then plants reader state in the page
 * by script and makes one edit through the editor's selection. It waits for either an update or a
 * hold, and checks the page through jsValue, the scope the LivePatcher reports, whether the
 * planted state survived and whether bin.html matches the recorded editor text. The second test
 * hangs the page's script and checks that the newest text still appears and that patching resumes
 * afterwards.
 */
#include "base/app/programfolder.h"
#include "base/app/textcodec.h"
#include "gui/editor/codeeditor.h"
#include "gui/preview/livepatcher.h"
#include "gui/preview/previewcontroller.h"
#include "gui/preview/previewview.h"
#include "support/mainwindowfixture.h"
#include "support/rendertext.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QSettings>
#include <QWebEnginePage>
#include <memory>
#include <optional>

// The side preview follows edits by patching its page: what it shows is the editor's text, and
// what the reader did in the preview (scroll, focus, typed values, the page's script state) stays.
class TestLivePreview : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void editsPatchThePage_data();
    void editsPatchThePage();
    void loopingPageGivesWayToTheNewestText();

private:
    void edit(const QString &from, const QString &to);
    PreviewController *controller() const { return m_fx.program()->previewController(); }
    PreviewView *side() const { return controller()->sidePreview(); }

    MainWindowFixture m_fx;
};

namespace {

// The value of a script expression in the page's own world (a string), or "<no answer>".
QString jsValue(QWebEngineView *view, const QString &expression, int timeoutMs = 10000) {
    // The answer lives in a shared_ptr captured by the callback, so a result that arrives after a
    // timeout has returned writes into storage that still exists.
    auto answer = std::make_shared<std::optional<QString>>();
    // The QVariant result is turned into a string, so expressions wrap numbers and booleans in
    // String() to compare as text.
    view->page()->runJavaScript(expression, [answer](const QVariant &v) { *answer = v.toString(); });
    // qWaitFor spins the event loop, which is what lets the page deliver the callback at all.
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs))
        return QStringLiteral("<no answer>");
    // The first dereference goes through the shared_ptr and the second unwraps the optional, which
    // the wait guarantees is set.
    return **answer;
}

// Every element a row edits carries an id, and lines end in CRLF. The tall div at the end makes a
// scroll to 400 possible, #f takes the planted typing, #dup holds two identical children, and #u
// contains a character that takes two UTF-16 units.
const QString basePage = QStringLiteral("<html><head><title>标题</title><style>#a { color: rgb(1, 2, 3) }</style>\r\n"
                                        "<script>window.v = 1;</script></head>\r\n"
                                        "<body>\r\n"
                                        "<p id=a>第一段</p>\r\n"
                                        "<p id=b>乙</p>\r\n"
                                        "<div id=blocks><div id=m1>块一</div><div id=m2>块二</div></div>\r\n"
                                        "<table id=t><tr><td id=cell>格子</td></tr></table>\r\n"
                                        "<p id=u>汉字𠀀和</p>\r\n"
                                        "<div id=dup><i>同</i><i>同</i></div>\r\n"
                                        "<form><input id=f value=\"\"></form>\r\n"
                                        "<div style=\"height: 3000px\">长</div>\r\n"
                                        "</body></html>\r\n");

} // namespace

void TestLivePreview::init() {
    // Cleared before setUp so no earlier test's settings shape the new window.
    QSettings().clear();
    m_fx.setUp(MainWindowSetup{true, true, QString()});
}

void TestLivePreview::cleanup() {
    // Tear down first, then clear, so settings written while the window closes are dropped too.
    m_fx.tearDown();
    QSettings().clear();
}

// Replaces the first `from` in the editor's text, as the user would with a selection.
void TestLivePreview::edit(const QString &from, const QString &to) {
    // Only the first occurrence is found, so a `from` that appears twice edits the earlier one.
    const int at = m_fx.editor()->wholeText().indexOf(from);
    // QVERIFY2 returns from this helper only; the calling test is marked failed but carries on.
    QVERIFY2(at >= 0, qPrintable(from));
    // The length is in UTF-16 units, so a non-BMP character in `from` counts as two.
    m_fx.editor()->selectRange(at, int(from.size()));
    m_fx.editor()->replaceSelection(to);
}

void TestLivePreview::editsPatchThePage_data() {
    QTest::addColumn<QString>("from"); // the edit: the first `from` in the page becomes `to`
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("shows"); // a script expression over the page, and what it must give
    QTest::addColumn<QString>("expected");
    // A patched row also compares its scope with LivePatcher::lastScope after the edit.
    QTest::addColumn<QString>("how");      // "text", "element", "head", "body": patched so; "reload"; "held"
    QTest::addColumn<QString>("finish");   // for half-typed markup: the rest typed after it, then
    QTest::addColumn<QString>("finished"); // what `shows` gives

    const QString a = QStringLiteral("document.getElementById('a').textContent");
    QTest::newRow("text in an element") << "第一段"
                                        << "第一段改" << a << "第一段改"
                                        << "text" << QString() << QString();
    QTest::newRow("attribute") << "<p id=a>"
                               << "<p id=a class=\"热 门\">"
                               << "document.getElementById('a').className"
                               << "热 门"
                               << "element" << QString() << QString();
    QTest::newRow("new element") << "<div id=m2>"
                                 << "<p id=n>新的</p><div id=m2>"
                                 << "[...document.querySelectorAll('#blocks > *')].map(d => d.id).join()"
                                 << "m1,n,m2"
                                 << "element" << QString() << QString();
    // String(null) joined with false gives "nullfalse": the element is gone and its text shows
    // nowhere.
    QTest::newRow("deleted element")
        << "<div id=m1>块一</div>"
        << ""
        << "String(document.getElementById('m1')) + document.body.innerText.includes('块一')"
        << "nullfalse"
        << "element" << QString() << QString();
    // This edit is expected to be patched at body scope, not element scope.
    QTest::newRow("element beside the body's own text") << "<p id=b>乙</p>"
                                                        << ""
                                                        << "String(document.getElementById('b'))"
                                                        << "null"
                                                        << "body" << QString() << QString();
    QTest::newRow("moved block") << "<div id=m1>块一</div><div id=m2>块二</div>"
                                 << "<div id=m2>块二</div><div id=m1>块一</div>"
                                 << "[...document.querySelectorAll('#blocks > div')].map(d => d.id).join()"
                                 << "m2,m1"
                                 << "element" << QString() << QString();
    QTest::newRow("text in a table cell") << "格子"
                                          << "格子二"
                                          << "document.getElementById('cell').textContent"
                                          << "格子二"
                                          << "text" << QString() << QString();
    // The edit sits right after a surrogate pair, so offsets that split it would corrupt the text.
    QTest::newRow("beside a non-BMP character") << "𠀀和"
                                                << "𠀀又和"
                                                << "document.getElementById('u').textContent"
                                                << "汉字𠀀又和"
                                                << "text" << QString() << QString();
    // The edit touches the second of two identical elements, and only that one may change.
    QTest::newRow("text that shows twice") << "<i>同</i></div>"
                                           << "<i>同样</i></div>"
                                           << "[...document.querySelectorAll('#dup i')].map(e => e.textContent).join()"
                                           << "同,同样"
                                           << "element" << QString() << QString();
    QTest::newRow("style edit") << "rgb(1, 2, 3)"
                                << "rgb(4, 5, 6)"
                                << "getComputedStyle(document.getElementById('a')).color"
                                << "rgb(4, 5, 6)"
                                << "head" << QString() << QString();
    QTest::newRow("title edit") << "标题"
                                << "新标题"
                                << "document.title"
                                << "新标题"
                                << "head" << QString() << QString();
    // A script change is the one patchable-looking edit expected to reload, which the state check
    // below confirms by the lost stamp.
    QTest::newRow("script edit") << "window.v = 1"
                                 << "window.v = 2"
                                 << "String(window.v)"
                                 << "2"
                                 << "reload" << QString() << QString();
    // "<sp" leaves a tag open, so the page must keep "第一段". After "an>段</span>" is typed, #a reads
    // "第一" plus the span's "段", giving the same text again.
    QTest::newRow("half-typed tag")
        << "第一段"
        << "第一<sp"
        << "document.getElementById('a').textContent + '|' + document.body.innerText.includes('乙')"
        << "第一段|true"
        << "held"
        << "an>段</span>"
        << "第一段|true";
    // While the attribute quote is open, #b's title stays empty; closing it gives "提示".
    QTest::newRow("open quote") << "<p id=b>"
                                << "<p id=b title=\"提"
                                << "document.getElementById('a').textContent + '|' + document.getElementById('b').title"
                                << "第一段|"
                                << "held"
                                << "示\">"
                                << "第一段|提示";
    // The unclosed style sits before "乙" and would otherwise swallow all the text that follows it,
    // so the update is held. Once closed, the p tag lies inside the style and the text after it
    // still shows.
    QTest::newRow("unclosed style")
        << "<p id=b>"
        << "<style><p id=b>"
        << "document.body.innerText.includes('乙') + '|' + document.body.innerText.includes('块一')"
        << "true|true"
        << "held"
        << "</style>"
        << "true|true";
}

void TestLivePreview::editsPatchThePage() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, shows);
    QFETCH(QString, expected);
    QFETCH(QString, how);
    QFETCH(QString, finish);
    QFETCH(QString, finished);
    // A zero delay makes each edit reach the preview without waiting for a typing pause.
    controller()->setTypingDelay(0);
    m_fx.editor()->setWholeText(basePage);
    // The spies exist before side-by-side is turned on, so the first load's signal is caught.
    QSignalSpy updated(controller(), &PreviewController::sidePreviewUpdated);
    QSignalSpy held(controller(), &PreviewController::sidePreviewHeld);
    controller()->setSideBySide(true);
    // The first update means the page is loaded and ready for the planted state.
    QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), 15000);
    PreviewView *view = side();

    // What the reader did in the preview: scrolled, typed into a field (the caret and selection
    // inside it), and the page's script state (a value no load would keep).
    QCOMPARE(
        jsValue(view, QStringLiteral("(() => { const f = document.getElementById('f'); f.focus({preventScroll: true}); "
                                     "window.scrollTo(0, 400); f.value = '输入的'; f.setSelectionRange(1, 2); "
                                     "f.dispatchEvent(new Event('input', {bubbles: true})); window.stamp = 'kept'; "
                                     "return String(window.scrollY); })()")),
        QStringLiteral("400"));

    // Cleared so only the update caused by the edit counts.
    updated.clear();
    edit(from, to);
    // A held edit must signal sidePreviewHeld and no update at all; the check runs after the hold
    // arrives.
    if (how == QLatin1String("held")) {
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 15000);
        QVERIFY(updated.isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), 15000);
    }
    // Retried because the patch reaches the page asynchronously after the signal.
    QTRY_COMPARE_WITH_TIMEOUT(jsValue(view, shows), expected, 15000);
    // Reloads and holds report no patch scope worth comparing.
    if (how != QLatin1String("reload") && how != QLatin1String("held"))
        QCOMPARE(controller()->livePatcher()->lastScope(), how);

    if (!finish.isEmpty()) {
        updated.clear();
        // The rest goes after the replaced text, completing the half-typed markup in place.
        m_fx.editor()->insertAfterSelection(finish);
        // Finishing the markup must release the hold with a normal update.
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(jsValue(view, shows), finished, 15000);
    }

    // Joins the stamp, the focused id, the field's value and its selection bounds into one
    // comparable string.
    const QString state = jsValue(view, QStringLiteral("(() => { const f = document.getElementById('f'); return "
                                                       "[window.stamp, document.activeElement.id, f.value, "
                                                       "f.selectionStart, f.selectionEnd].join(); })()"));
    // A reload builds a new page, so the stamp set by script must be gone.
    if (how == QLatin1String("reload")) {
        QVERIFY2(!state.startsWith(QLatin1String("kept")), qPrintable(state));
    } else {
        // Patching keeps script state, focus on #f, the typed value and the 1..2 selection.
        QCOMPARE(state, QStringLiteral("kept,f,输入的,1,2"));
        // The reader keeps his place: an edit above it moves it by no more than the edit's height.
        QVERIFY(qAbs(jsValue(view, QStringLiteral("String(window.scrollY)")).toInt() - 400) < 60);
    }

    // Nothing added shows up in the page, in bin.html or in the page's text.
    QCOMPARE(jsValue(view, QStringLiteral("String(document.documentElement.outerHTML.includes('pagora'))")),
             QStringLiteral("false"));
    // bin.html must hold exactly what TextCodec::record makes of the editor's text.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(binHtmlPath()), TextCodec::record(m_fx.editor()->wholeText()), 15000);
    // Complements the outerHTML check: nothing was added to the editor's own text either.
    QVERIFY(!m_fx.editor()->wholeText().contains(QLatin1String("pagora")));
}

// A page whose script takes the renderer for good after it has loaded: the next edit cannot be
// patched in, and the newest text shows all the same, in a new page.
void TestLivePreview::loopingPageGivesWayToTheNewestText() {
    controller()->setTypingDelay(0);
    // The button's handler loops without end, so clicking it hangs the page's script.
    m_fx.editor()->setWholeText(QStringLiteral("<p id=a>旧的</p><button onclick=\"for(;;){}\">转</button>"));
    QSignalSpy updated(controller(), &PreviewController::sidePreviewUpdated);
    controller()->setSideBySide(true);
    QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty(), 15000);
    PreviewView *view = side();
    // Set before the page is hung, so the stuck check applies from the first blocked edit.
    view->setStuckAfter(1000);
    // The click never comes back: the script runs for ever.
    view->page()->runJavaScript(QStringLiteral("document.querySelector('button').click()"));
    // Two edits arrive while the page is stuck; only the second one's text may end up shown.
    edit(QStringLiteral("旧的"), QStringLiteral("新的"));
    edit(QStringLiteral("新的"), QStringLiteral("最新的"));
    // Time-bound: a stuck page takes its time to say nothing.
    QVERIFY(QTest::qWaitFor([view] { return renderedText(view, 2000).startsWith(QStringLiteral("最新的")); }, 60000));
    // The file on disk follows the newest text even though the old page never answered.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(binHtmlPath()), TextCodec::record(m_fx.editor()->wholeText()), 15000);
    // And the new page is patched again.
    edit(QStringLiteral("最新的"), QStringLiteral("再改"));
    // Each renderedText call waits at most 2000 ms, so the retry loop keeps polling a page that
    // stays silent.
    QTRY_VERIFY_WITH_TIMEOUT(renderedText(view, 2000).startsWith(QStringLiteral("再改")), 15000);
    // The replacement page is patched at text scope, not reloaded again.
    QCOMPARE(controller()->livePatcher()->lastScope(), QStringLiteral("text"));
}

PAGORA_TEST_MAIN(TestLivePreview)
#include "tst_livepreview.moc"
