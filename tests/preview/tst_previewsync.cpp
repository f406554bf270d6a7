/*
 * Drives the main window with the side preview shown and checks pointing in both directions
 * between the preview and the text. Each test sets the editor's text and waits until the side
 * preview renders it. It then either sends a Ctrl+click at an element's box, measured by a script
 * run in the page, and expects the document selection to become that element's start tag, or it
 * moves the caret and expects the outline widget to settle over that element's box. The page's own
 * markup and bin.html are compared before and after, to show that the syncing changes neither of
 * them.
 */
#include "base/app/programfolder.h"
#include "base/app/textcodec.h"
#include "gui/document/pagedocument.h"
#include "gui/editor/codeeditor.h"
#include "gui/preview/previewcontroller.h"
#include "gui/preview/previewsync.h"
#include "gui/preview/previewview.h"
#include "support/mainwindowfixture.h"
#include "support/rendertext.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QAction>
#include <QMainWindow>
#include <QSettings>
#include <QWebEnginePage>
#include <memory>
#include <optional>

// Pointing between the side preview and the text: Ctrl+click in the preview selects the start
// tag of the element clicked, and the element that holds the caret is outlined in the preview.
class TestPreviewSync : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ctrlClickSelectsStartTag_data();
    void ctrlClickSelectsStartTag();
    void caretOutlinesElement_data();
    void caretOutlinesElement();
    void caretOffScreenScrollsIntoView();
    void plainClickStillFollowsLinks();
    void outlineCanBeTurnedOff();

private:
    // Shows the text in the side preview and waits until what is rendered starts so.
    void showInSidePreview(const QString &text, const QString &rendered);
    PageDocument *document() const { return m_fx.program()->document(); }
    PreviewView *side() const { return m_fx.program()->previewController()->sidePreview(); }
    // The outline belongs to the preview sync, not to the page, and is reached through it; the
    // waits below test it for null before using it.
    QWidget *outline() const { return m_fx.program()->previewSync()->outline(); }
    // The element's box in the view, as the page lays it out.
    QRect boxOf(const QString &selector) const;
    // Both data functions share this table, so Ctrl+click and the caret outline are checked
    // against the same five pages.
    void pagesTable();

    // Set up afresh in init and torn down in cleanup, so each test row starts with a new main
    // window.
    MainWindowFixture m_fx;
};

namespace {

// The value of a script expression in the page's own world, or an invalid value without answer.
QVariant pageValue(QWebEngineView *view, const QString &expression) {
    // The answer is held through a shared pointer because the callback can still run after a
    // timeout has returned from this function; it then writes into the shared optional rather than
    // into a destroyed local.
    auto answer = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(expression, [answer](const QVariant &v) { *answer = v; });
    // qWaitFor keeps the event loop running, which the callback needs in order to arrive; after 10
    // seconds without an answer the result is an invalid QVariant.
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 10000))
        return QVariant();
    return **answer;
}

// Compares two rectangles edge by edge with one pixel of slack, which absorbs the rounding of the
// page's fractional box. A left edge of 10 against 11 passes; 10 against 12 fails.
bool near(const QRect &a, const QRect &b) {
    const int slack = 1;
    return qAbs(a.left() - b.left()) <= slack && qAbs(a.top() - b.top()) <= slack &&
           qAbs(a.right() - b.right()) <= slack && qAbs(a.bottom() - b.bottom()) <= slack;
}

} // namespace

void TestPreviewSync::init() {
    // Cleared before setup so that stored options, such as preview/syncLocate, start from their
    // defaults in every test.
    QSettings().clear();
    m_fx.setUp(MainWindowSetup{true, true, QString()});
    // Both delays are set to zero, so an edit reaches the preview and a caret move reaches the
    // outline with no timer in between; the QTRY waits then only cover rendering.
    m_fx.program()->previewController()->setTypingDelay(0);
    m_fx.program()->previewSync()->setTypingPause(0);
    // The side preview is shown through its menu action, as a user would show it, and is checked
    // to be visible straight after.
    m_fx.window()->findChild<QAction *>(QStringLiteral("mSidePreview"))->trigger();
    QVERIFY(side() && side()->isVisible());
}

void TestPreviewSync::cleanup() {
    m_fx.tearDown();
    // Clearing again after teardown keeps anything written during the test or its teardown out of
    // the next test.
    QSettings().clear();
}

void TestPreviewSync::showInSidePreview(const QString &text, const QString &rendered) {
    // Waits on the rendered text rather than on a load signal, so the check passes only once the
    // page shows the new text. The focus proxy must be visible as well, since mouse clicks are
    // sent to it.
    m_fx.editor()->setWholeText(text);
    QTRY_VERIFY_WITH_TIMEOUT(renderedText(side()).startsWith(rendered), 20000);
    QTRY_VERIFY(side()->focusProxy() && side()->focusProxy()->isVisible());
}

QRect TestPreviewSync::boxOf(const QString &selector) const {
    // The script returns the element's box in CSS pixels relative to the viewport as [left, top,
    // width, height]. A missing element or no answer gives a list of another size.
    const QVariantList box =
        pageValue(side(), QStringLiteral("(function(){var r=document.querySelector('%1').getBoundingClientRect();"
                                         "return [r.left,r.top,r.width,r.height];})()")
                              .arg(selector))
            .toList();
    // An empty QRect makes the callers' !box.isEmpty() checks fail, instead of letting them click
    // at the origin.
    if (box.size() != 4)
        return QRect();
    // CSS pixels are scaled by the zoom factor into widget pixels; at zoom 1.5 a left edge of 20
    // becomes 30.
    const double zoom = side()->page()->zoomFactor();
    // toAlignedRect takes the smallest integer rectangle that covers the fractional one.
    // Translating by the focus proxy's top-left then moves it from the proxy's coordinates into
    // those of the view that holds the proxy.
    return QRectF(box[0].toDouble() * zoom, box[1].toDouble() * zoom, box[2].toDouble() * zoom,
                  box[3].toDouble() * zoom)
        .toAlignedRect()
        .translated(side()->focusProxy()->geometry().topLeft());
}

void TestPreviewSync::pagesTable() {
    // The page, what it shows, the element pointed at (#t), and its start tag in the text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rendered");
    QTest::addColumn<QString>("startTag");
    // The rendered strings follow renderedText: paragraphs are separated by a blank line and table
    // cells by a tab.
    QTest::newRow("implied html, head and body") << "<p>一</p><p id=t>二二二二</p>"
                                                 << "一\n\n二二二二"
                                                 << "<p id=t>";
    QTest::newRow("table without tbody") << "<table><tr><td>甲<td id=t>乙乙乙乙</table>"
                                         << "甲\t乙乙乙乙"
                                         << "<td id=t>";
    QTest::newRow("misnested tags") << "<b><i>斜</b><span id=t>粗斜粗斜</span></i>"
                                    << "斜粗斜粗斜"
                                    << "<span id=t>";
    // Line ends are CR LF and the start tag carries a quoted non-ASCII attribute, so the offsets
    // in the text must count both exactly.
    QTest::newRow("chinese and a full document")
        << "<!DOCTYPE html>\r\n<html>\r\n<head><title>标题</title></head>\r\n<body>\r\n<div>中文<p "
           "id=t class=\"段落\">汉字汉字</p></div>\r\n</body>\r\n</html>\r\n"
        << "中文\n\n汉字汉字"
        << "<p id=t class=\"段落\">";
    // Each character outside the Basic Multilingual Plane takes two UTF-16 units in the QString,
    // and the selection must land on the start tag's offset as counted that way.
    QTest::newRow("beside non-BMP characters") << "<p>😀𠀀</p><p id=t>😀旁边旁边</p>"
                                               << "😀𠀀\n\n😀旁边旁边"
                                               << "<p id=t>";
}

void TestPreviewSync::ctrlClickSelectsStartTag_data() {
    pagesTable();
}

void TestPreviewSync::ctrlClickSelectsStartTag() {
    QFETCH(QString, text);
    QFETCH(QString, rendered);
    QFETCH(QString, startTag);
    showInSidePreview(text, rendered);
    const QRect box = boxOf(QStringLiteral("#t"));
    QVERIFY(!box.isEmpty());
    // The selection is reset to the start first, so a selected start tag can only come from the
    // click.
    document()->select(0, 0);

    // The click goes to the focus proxy, which takes the view's mouse input; the box centre is in
    // the view's coordinates and is mapped into the proxy's.
    QTest::mouseClick(side()->focusProxy(), Qt::LeftButton, Qt::ControlModifier,
                      side()->focusProxy()->mapFrom(side(), box.center()));
    QTRY_COMPARE_WITH_TIMEOUT(document()->selectedText(), startTag, 10000);
    // indexOf finds the first occurrence, and each row's start tag appears only once in its text,
    // so the expected offset is the element's own tag.
    QCOMPARE(document()->selectionStart(), int(text.indexOf(startTag)));
    // Nothing was added to the text, to bin.html or to the page.
    QCOMPARE(document()->text(), text);
    QCOMPARE(readFile(binHtmlPath()), TextCodec::record(text));
    // Only the id=t element has an id, so a count of 1 shows that no id attributes were added to
    // the page to find the element.
    QCOMPARE(pageValue(side(), QStringLiteral("document.querySelectorAll('[id]').length")).toInt(), 1);
}

void TestPreviewSync::caretOutlinesElement_data() {
    pagesTable();
}

void TestPreviewSync::caretOutlinesElement() {
    QFETCH(QString, text);
    QFETCH(QString, rendered);
    QFETCH(QString, startTag);
    showInSidePreview(text, rendered);
    // The whole markup is taken before the caret moves, to prove afterwards that the outline is
    // not drawn by changing the page.
    const QString markupBefore = pageValue(side(), QStringLiteral("document.documentElement.outerHTML")).toString();
    const QRect box = boxOf(QStringLiteral("#t"));
    QVERIFY(!box.isEmpty());

    // The caret right inside the element's content.
    document()->select(int(text.indexOf(startTag) + startTag.size() + 1), 0);
    // The outline must cover the box, and its geometry shrunk by 2 pixels on each side must match
    // the box within one pixel. The outline is therefore the element's box grown by about 2 pixels
    // on every side.
    QTRY_VERIFY_WITH_TIMEOUT(outline() && outline()->isVisible() && outline()->geometry().contains(box) &&
                                 near(outline()->geometry().adjusted(2, 2, -2, -2), box),
                             10000);
    // Mouse events pass through the outline, so it cannot catch a Ctrl+click meant for the page
    // beneath it.
    QVERIFY(outline()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The page knows nothing of it.
    QCOMPARE(pageValue(side(), QStringLiteral("document.documentElement.outerHTML")).toString(), markupBefore);
    QCOMPARE(readFile(binHtmlPath()), TextCodec::record(text));
}

void TestPreviewSync::caretOffScreenScrollsIntoView() {
    QString text = QStringLiteral("<h1>开头</h1>\r\n");
    // There are enough paragraphs that the page must scroll to reach p150, which the scrollY check
    // below relies on.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("<p id=p%1>第 %1 段</p>\r\n").arg(i);
    showInSidePreview(text, QStringLiteral("开头"));
    // The page starts unscrolled, so any later scroll can only come from the caret move.
    QCOMPARE(pageValue(side(), QStringLiteral("window.scrollY")).toInt(), 0);

    const QString target = QStringLiteral("<p id=p150>");
    document()->select(int(text.indexOf(target) + target.size() + 1), 0);
    QTRY_VERIFY_WITH_TIMEOUT(pageValue(side(), QStringLiteral("window.scrollY")).toInt() > 0, 10000);
    // The outline is compared with the box measured after the scroll, since boxOf reads the
    // position in the current viewport.
    QTRY_VERIFY_WITH_TIMEOUT(outline()->isVisible() &&
                                 near(outline()->geometry().adjusted(2, 2, -2, -2), boxOf(QStringLiteral("#p150"))),
                             10000);

    // Right after an edit above it, a Ctrl+click still finds its start tag in the new text.
    document()->replace(0, 0, QStringLiteral("<p>新加的一段</p>"));
    // The insertion above shifts every later offset by the new paragraph's length. Waiting for it
    // to render makes the click below hit the new layout, and the selection must then match the
    // tag's offset in the new text.
    QTRY_VERIFY_WITH_TIMEOUT(renderedText(side()).startsWith(QStringLiteral("新加的一段")), 20000);
    const QRect box = boxOf(QStringLiteral("#p150"));
    QTest::mouseClick(side()->focusProxy(), Qt::LeftButton, Qt::ControlModifier,
                      side()->focusProxy()->mapFrom(side(), box.center()));
    QTRY_COMPARE_WITH_TIMEOUT(document()->selectedText(), target, 10000);
    QCOMPARE(document()->selectionStart(), int(document()->text().indexOf(target)));
}

void TestPreviewSync::plainClickStillFollowsLinks() {
    const QString text = QStringLiteral("<p><a id=t href=\"https://example.com/去\">链接链接链接</a></p>");
    showInSidePreview(text, QStringLiteral("链接链接链接"));
    const QPoint at = side()->focusProxy()->mapFrom(side(), boxOf(QStringLiteral("#t")).center());

    // With Ctrl the click selects the anchor's start tag instead of opening the link.
    QTest::mouseClick(side()->focusProxy(), Qt::LeftButton, Qt::ControlModifier, at);
    QTRY_COMPARE_WITH_TIMEOUT(document()->selectedText(), QStringLiteral("<a id=t href=\"https://example.com/去\">"),
                              10000);
    // A plain click at the same point goes to the page, and the link must then appear once in the
    // fixture's launcher.
    QTest::mouseClick(side()->focusProxy(), Qt::LeftButton, {}, at);
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.launcher().openedUrls.size(), 1, 10000);
    QCOMPARE(m_fx.launcher().openedUrls.value(0), QUrl(QStringLiteral("https://example.com/去")));
    // The Ctrl+click before it went nowhere.
    QVERIFY(pageValue(side(), QStringLiteral("1")).isValid());
    QCOMPARE(m_fx.launcher().openedUrls.size(), 1);
}

void TestPreviewSync::outlineCanBeTurnedOff() {
    // mSyncLocate is the checkable action that switches the outline; the test starts with it
    // checked.
    auto *follow = m_fx.window()->findChild<QAction *>(QStringLiteral("mSyncLocate"));
    QVERIFY(follow && follow->isCheckable() && follow->isChecked());
    const QString text = QStringLiteral("<p id=a>一一</p><p id=b>二二</p>");
    showInSidePreview(text, QStringLiteral("一一\n\n二二"));
    document()->select(int(text.indexOf(QStringLiteral("一"))), 0);
    QTRY_VERIFY_WITH_TIMEOUT(outline() && outline()->isVisible(), 10000);

    follow->trigger();
    // Unchecking hides the outline at once, with no wait, and stores false under
    // preview/syncLocate.
    QVERIFY(!outline()->isVisible());
    QCOMPARE(QSettings().value(QStringLiteral("preview/syncLocate")).toBool(), false);
    document()->select(int(text.indexOf(QStringLiteral("二"))), 0);
    // Only one round of events is run here, so this checks that the caret move does not show the
    // outline while the option is off.
    QCoreApplication::processEvents();
    QVERIFY(!outline()->isVisible());

    // Checking the action again brings the outline back over #b, where the caret now is, without
    // another caret move.
    follow->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(outline()->isVisible() &&
                                 near(outline()->geometry().adjusted(2, 2, -2, -2), boxOf(QStringLiteral("#b"))),
                             10000);
}

PAGORA_TEST_MAIN(TestPreviewSync)
#include "tst_previewsync.moc"
