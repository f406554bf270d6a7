#include "gui/app/codeeditor.h"
#include "gui/app/frmmain.h"
#include "gui/app/previewview.h"
#include "support/mainwindowfixture.h"
#include "support/rendertext.h"
#include "support/testmain.h"

#include <QLabel>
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

private:
    PreviewView *preview() const { return m_fx.window()->preview(); }
    QString messageBarText() const;
    void refreshWith(const QString &text);

    MainWindowFixture m_fx;
};

void TestPreview::init() {
    m_fx.setUp();
}

void TestPreview::cleanup() {
    m_fx.tearDown();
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

PAGORA_TEST_MAIN(TestPreview)
#include "tst_preview.moc"
