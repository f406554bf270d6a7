// The browser engine starts on first need. Each test function runs in a process of its own (see
// CMakeLists.txt), since an engine once started stays for the rest of the process.
#include "gui/editor/codeeditor.h"
#include "gui/preview/previewcontroller.h"
#include "gui/preview/previewview.h"
#include "support/mainwindowfixture.h"
#include "support/rendertext.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTabWidget>
#include <unistd.h>

namespace {

// The engine's helper processes among this process's children.
int engineProcesses() {
    int count = 0;
    const QString me = QString::number(getpid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1] == me.toLatin1() && cmdline.readAll().contains("QtWebEngineProcess"))
            ++count;
    }
    return count;
}

const QString page = QStringLiteral("<p>第一页 €</p>");

} // namespace

class TestEngineStart : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { m_fx.tearDown(); }
    void notStartedAtLaunch();
    void startedByThePreviewTab();
    void startedBySideBySide();
    void startedWhenSideBySideIsRemembered();

private:
    // Opens the window with the page in the editor, as a user's session starts.
    void openWithPage();
    MainWindowFixture m_fx;
};

void TestEngineStart::openWithPage() {
    m_fx.setUp();
    m_fx.editor()->setWholeText(page);
    QCoreApplication::processEvents();
}

void TestEngineStart::notStartedAtLaunch() {
    openWithPage();
    m_fx.trigger(QStringLiteral("mCopy"));
    QTest::qWait(500); // whatever the start-up leaves queued has run
    QVERIFY(!PreviewView::engineStarted());
    QCOMPARE(engineProcesses(), 0);
}

void TestEngineStart::startedByThePreviewTab() {
    openWithPage();
    QVERIFY(!PreviewView::engineStarted());
    m_fx.tabStrip()->setCurrentIndex(1);
    QTRY_VERIFY(PreviewView::engineStarted());
    QTRY_COMPARE_WITH_TIMEOUT(renderedText(m_fx.preview()), QStringLiteral("第一页 €"), 30000);
    QVERIFY(engineProcesses() > 0);
}

void TestEngineStart::startedBySideBySide() {
    openWithPage();
    QVERIFY(!PreviewView::engineStarted());
    PreviewController *controller = m_fx.program()->previewController();
    controller->setSideBySide(true);
    QTRY_VERIFY(PreviewView::engineStarted());
    QTRY_COMPARE_WITH_TIMEOUT(renderedText(controller->sidePreview()), QStringLiteral("第一页 €"), 30000);
    QVERIFY(engineProcesses() > 0);
}

void TestEngineStart::startedWhenSideBySideIsRemembered() {
    QSettings().setValue(QStringLiteral("preview/sideBySide"), true);
    openWithPage();
    PreviewController *controller = m_fx.program()->previewController();
    QVERIFY(controller->isSideBySide());
    QTRY_VERIFY(PreviewView::engineStarted());
    QTRY_COMPARE_WITH_TIMEOUT(renderedText(controller->sidePreview()), QStringLiteral("第一页 €"), 30000);
}

PAGORA_TEST_MAIN(TestEngineStart)
#include "tst_enginestart.moc"
