#include "base/typing/editorsettings.h"
#include "gui/document/pagedocument.h"
#include "gui/editor/codeeditor.h"
#include "gui/typing/editortools.h"
#include "gui/typing/pageformatter.h"
#include "support/mainwindowfixture.h"
#include "support/testmain.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebEnginePage>

#include <memory>
#include <optional>

// 格式化 in the running program: the page is re-indented by the browser engine's JavaScript, and
// what a browser shows of it stays the same.
class TestPageFormatter : public QObject {
    Q_OBJECT

private:
    MainWindowFixture m_fixture;
    QWebEnginePage *m_renderer = nullptr;

    PageDocument &document() const { return *m_fixture.program()->document(); }
    EditorTools &tools() const { return *m_fixture.program()->editorTools(); }

    // What a browser shows of the page: its body's innerText.
    QString rendered(const QString &html) {
        QSignalSpy loaded(m_renderer, &QWebEnginePage::loadFinished);
        m_renderer->setHtml(html);
        if (!loaded.wait(30000))
            return QStringLiteral("<not loaded>");
        auto answer = std::make_shared<std::optional<QString>>();
        m_renderer->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                  [answer](const QVariant &v) { *answer = v.toString(); });
        if (!QTest::qWaitFor([&] { return answer->has_value(); }, 30000))
            return QStringLiteral("<no answer>");
        return **answer;
    }

    // Runs 格式化 and waits for its outcome.
    Status format() {
        QSignalSpy finished(&tools(), &EditorTools::formatFinished);
        m_fixture.trigger(QStringLiteral("mFormat"));
        if (finished.isEmpty() && !finished.wait(60000))
            return Failure{QStringLiteral("no outcome")};
        return finished.first().first().value<Status>();
    }

private slots:
    void initTestCase() {
        qRegisterMetaType<Status>();
        EditorSettings().save();
        m_fixture.setUp();
        m_renderer = new QWebEnginePage(this);
    }

    void cleanupTestCase() {
        delete m_renderer;
        m_fixture.tearDown();
    }

    void keepsWhatABrowserShows_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("pre") << "<div><pre>  a\r\n    b\r\n\tc  </pre>\r\n<p>x</p></div>";
        QTest::newRow("textarea") << "<form><div><textarea>\r\n  一\r\n    二</textarea></div></form>";
        QTest::newRow("inline elements") << "<div><p>a<b>b</b>c<i>d</i> e<a href=\"#\">f</a>g<span>h</span>i</p></div>";
        QTest::newRow("Chinese")
            << "<body><div><p>中文<b>粗体</b>文字，<em>强调</em>。</p>\r\n<ul><li>一</li><li>二</li></ul></div>"
               "</body>";
        QTest::newRow("script") << "<div><script>\r\nvar s = '<p>x</p>';\r\n  if (s) { document.write('脚本'); }\r\n"
                                   "</script><p>后</p></div>";
        QTest::newRow("long line of inline text")
            << "<div><p>" + QString(40, u'字') + "<b>" + QString(60, u'x') + "</b>" + QString(200, u'y') + "</p></div>";
    }

    // The text is re-indented, what a browser shows stays the same, and one undo brings back
    // the page exactly.
    void keepsWhatABrowserShows() {
        QFETCH(QString, page);
        m_fixture.editor()->setWholeText(page);
        const Status status = format();
        QVERIFY2(status.ok(), qPrintable(status.error()));
        const QString formatted = document().text();
        QCOMPARE(rendered(formatted), rendered(page));
        QVERIFY(formatted.contains(QLatin1String("\r\n\t<"))); // indented with the settings' tab
        QVERIFY(!formatted.contains(QRegularExpression(QStringLiteral("[^\\r]\\n"))));
        m_fixture.editor()->undo();
        QCOMPARE(document().text(), page);
    }

    // Only the selected lines, whole, with the indentation of the first.
    void formatsSelectedLines() {
        const QString before = QStringLiteral("<body>\r\n<div><p>一</p>\r\n<p>二</p></div>\r\n<div><p>三</p></div>");
        m_fixture.editor()->setWholeText(before);
        document().select(int(before.indexOf(u'一')), 12);
        QVERIFY(format().ok());
        QCOMPARE(document().text(),
                 QStringLiteral("<body>\r\n<div>\r\n\t<p>一</p>\r\n\t<p>二</p>\r\n</div>\r\n<div><p>三</p></div>"));
    }

    // A formatter that has been used goes without complaint: its page goes before its profile.
    void goesCleanly() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Release of profile")));
        auto formatter = std::make_unique<PageFormatter>();
        QSignalSpy ready(formatter.get(), &PageFormatter::ready);
        formatter->format(QStringLiteral("<p>x</p>"), PageFormatter::Options(), this, [](const Result<QString> &) {});
        QVERIFY(ready.wait(60000));
        formatter.reset();
    }

    // A page changed while it was being formatted is left as the user made it.
    void keepsAChangeMadeMeanwhile() {
        m_fixture.editor()->setWholeText(QStringLiteral("<div><p>a</p></div>"));
        QSignalSpy finished(&tools(), &EditorTools::formatFinished);
        m_fixture.trigger(QStringLiteral("mFormat"));
        document().replace(0, 0, QStringLiteral("新"));
        QVERIFY(finished.wait(60000));
        QVERIFY(!finished.first().first().value<Status>().ok());
        QCOMPARE(document().text(), QStringLiteral("新<div><p>a</p></div>"));
    }
};

PAGORA_TEST_MAIN(TestPageFormatter)
#include "tst_pageformatter.moc"
