#include "base/account/serveraddress.h"
#include "base/app/appstate.h"
#include "gui/account/serveraddresswindow.h"
#include "support/testmain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

class TestServerAddressWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void validAddressIsUsedAndKept();
    void badAddressIsRefused_data();
    void badAddressIsRefused();
    void cancelChangesNothing();

private:
    void type(const QString &text) { m_window->findChild<QLineEdit *>(QStringLiteral("serverAddress"))->setText(text); }
    void click(const char *name) {
        m_window->findChild<QPushButton *>(QString::fromLatin1(name))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AppState m_state;
    QPointer<ServerAddressWindow> m_window;
};

void TestServerAddressWindow::init() {
    QSettings().clear();
    m_state.initialise();
    m_window = new ServerAddressWindow(m_state);
    m_window->show();
    QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("serverAddress"))->text(), m_state.serverBase());
}

void TestServerAddressWindow::cleanup() {
    delete m_window;
    QSettings().clear();
}

void TestServerAddressWindow::validAddressIsUsedAndKept() {
    type(QStringLiteral("https://Accounts.example.com/pagora"));
    click("serverAddressOk");
    QVERIFY(!m_window);
    QCOMPARE(m_state.serverBase(), QStringLiteral("https://accounts.example.com/pagora/"));
    QCOMPARE(ServerAddress::stored(), QStringLiteral("https://accounts.example.com/pagora/"));
}

void TestServerAddressWindow::badAddressIsRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another scheme") << "ftp://example.com/"
                                    << "只能以 http:// 或 https:// 开头";
    QTest::newRow("bad host") << "http://a_b.example.com/"
                              << "服务器名称无效";
    QTest::newRow("empty") << ""
                           << "地址为空";
}

void TestServerAddressWindow::badAddressIsRefused() {
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    const QString before = m_state.serverBase();
    type(typed);
    click("serverAddressOk");
    QVERIFY(m_window && m_window->isVisible());
    auto *error = m_window->findChild<QLabel *>(QStringLiteral("serverAddressError"));
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), QStringLiteral("无法使用这个地址：%1。").arg(reason));
    QCOMPARE(m_state.serverBase(), before);
    QCOMPARE(ServerAddress::stored(), QString());
}

void TestServerAddressWindow::cancelChangesNothing() {
    const QString before = m_state.serverBase();
    type(QStringLiteral("http://example.com/"));
    click("serverAddressCancel");
    QVERIFY(!m_window);
    QCOMPARE(m_state.serverBase(), before);
    QCOMPARE(ServerAddress::stored(), QString());
}

PAGORA_TEST_MAIN(TestServerAddressWindow)
#include "tst_serveraddresswindow.moc"
