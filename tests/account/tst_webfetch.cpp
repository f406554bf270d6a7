#include "base/account/webfetch.h"
#include "base/app/textcodec.h"
#include "failingmanager.h"
#include "scriptedserver.h"
#include "support/basetestmain.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using Kind = ScriptedServer::Answer::Kind;
using Status = WebFetch::Result::Status;

// A port on which nobody listens.
QString refusingBase() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
}

} // namespace

class TestWebFetch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void replies_data();
    void replies();
    void utf8BodyIsNotReadAsGbk();
    void serverFaultsGiveOutTime_data();
    void serverFaultsGiveOutTime();
    void sendsOneGetWithHeader();
    void timeLimitBoundary_data();
    void timeLimitBoundary();
    void tricklingReplyStillTimesOut();
    void silentServerTimesOutInRealTime();
    void failureThenGoodReply();
    void failureInBothAttempts_data();
    void failureInBothAttempts();
    void httpsAddressIsRequested();
    void userInterfaceStaysLive();
    void abandonEndsTheWait();
};

void TestWebFetch::initTestCase() {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestWebFetch::replies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    const QByteArray notFound = "<html><body>no such page</body></html>";
    QTest::newRow("line end kept") << QByteArray("okay\r\n") << 200 << QStringLiteral("okay\r\n");
    QTest::newRow("blanks kept") << QByteArray(" no ") << 200 << QStringLiteral(" no ");
    QTest::newRow("empty body") << QByteArray() << 200 << QStringLiteral("OutTime");
    QTest::newRow("no content") << QByteArray() << 204 << QStringLiteral("OutTime");
    QTest::newRow("the word OutTime") << QByteArray("OutTime") << 200 << QStringLiteral("OutTime");
    QTest::newRow("error status with a page") << notFound << 404 << QString::fromLatin1(notFound);
    QTest::newRow("server error with a word") << QByteArray("Error") << 500 << QStringLiteral("Error");
    QTest::newRow("GBK Chinese") << TextCodec::encode(u"网络已连接上") << 200 << QStringLiteral("网络已连接上");
    QTest::newRow("four-byte GB18030") << QByteArray::fromHex("95328236") << 200 << QStringLiteral("\U00020000");
}

void TestWebFetch::replies() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, expected);
    ScriptedServer server;
    server.setAnswer("/page", ScriptedServer::reply(body, status));
    WebFetch fetch;
    const WebFetch::Result result = fetch.fetch(server.base() + QStringLiteral("page"));
    QCOMPARE(result.status, Status::Reply);
    QCOMPARE(result.text, expected);
    QCOMPARE(server.requests().size(), 1);
}

void TestWebFetch::utf8BodyIsNotReadAsGbk() {
    const QString text = QStringLiteral("网络已连接上");
    ScriptedServer server;
    server.setAnswer("/check", ScriptedServer::reply(text.toUtf8()));
    WebFetch fetch;
    const WebFetch::Result result = fetch.fetch(server.base() + QStringLiteral("check"));
    QCOMPARE(result.status, Status::Reply);
    QVERIFY(!result.text.isEmpty());
    QVERIFY(result.text != text);
    QCOMPARE(result.text, TextCodec::decode(text.toUtf8()).text);
}

void TestWebFetch::serverFaultsGiveOutTime_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("dropped without a byte") << int(Kind::Drop);
    QTest::newRow("broken off mid-reply") << int(Kind::BreakOff);
    QTest::newRow("not HTTP at all") << int(Kind::Garbage);
    QTest::newRow("refused") << -1;
}

void TestWebFetch::serverFaultsGiveOutTime() {
    QFETCH(int, kind);
    ScriptedServer server;
    // "okay" sent before the break must not be taken for the reply.
    if (kind >= 0)
        server.setAnswer("/login.asp", ScriptedServer::of(Kind(kind), "okay"));
    const QString base = kind >= 0 ? server.base() : refusingBase();
    WebFetch fetch;
    // The clock stands still: a broken connection must end the wait by itself, not by the time
    // limit (a fetch that waited for the limit would never return).
    fetch.setClock([] { return qint64(0); });
    const WebFetch::Result result = fetch.fetch(base + QStringLiteral("login.asp?username=a&password=b"));
    QCOMPARE(result.status, Status::Reply);
    QCOMPARE(result.text, QStringLiteral("OutTime"));
}

void TestWebFetch::sendsOneGetWithHeader() {
    ScriptedServer server;
    server.setAnswer("/a", ScriptedServer::reply("1"));
    server.setAnswer("/b", ScriptedServer::reply("2"));
    WebFetch fetch;
    QCOMPARE(fetch.fetch(server.base() + QStringLiteral("a?x=%26y")).text, QStringLiteral("1"));
    QCOMPARE(fetch.fetch(server.base() + QStringLiteral("b")).text, QStringLiteral("2"));
    QCOMPARE(server.requestLines(), (QList<QByteArray>{"GET /a?x=%26y HTTP/1.1", "GET /b HTTP/1.1"}));
    for (const ScriptedServer::Request &request : server.requests()) {
        QCOMPARE(request.count("If-Modified-Since"), 1);
        QCOMPARE(request.header("If-Modified-Since"), QByteArray("0"));
        QCOMPARE(request.header("Content-Length"), QByteArray());
    }
}

void TestWebFetch::timeLimitBoundary_data() {
    // The clock reads `start` right after sending and `start + step` on every pass once the
    // server has the request; the reply comes 300 ms after that in real time.
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<QString>("expected");
    QTest::newRow("13 s: still waiting") << qint64(1000) << qint64(13) << QStringLiteral("late");
    QTest::newRow("14 s: time-out") << qint64(1000) << qint64(14) << QStringLiteral("OutTime");
    QTest::newRow("an hour: time-out") << qint64(1000) << qint64(3600) << QStringLiteral("OutTime");
    QTest::newRow("clock set back") << qint64(1000) << qint64(-3600) << QStringLiteral("late");
}

void TestWebFetch::timeLimitBoundary() {
    QFETCH(qint64, start);
    QFETCH(qint64, step);
    QFETCH(QString, expected);
    ScriptedServer server;
    server.setAnswer("/slow", ScriptedServer::reply("late", 200, 300));
    WebFetch fetch;
    int reads = 0;
    // On a busy machine the request may reach the server only after a few passes; the time-out
    // must not come before it, or there would be no request to count.
    fetch.setClock([&] { return reads++ == 0 || server.requests().isEmpty() ? start : start + step; });
    fetch.setPollInterval(10);
    const WebFetch::Result result = fetch.fetch(server.base() + QStringLiteral("slow"));
    QCOMPARE(result.status, Status::Reply);
    QCOMPARE(result.text, expected);
    QVERIFY(reads >= 2);
    QCOMPARE(server.requests().size(), 1); // a time-out is no failure: no second attempt
}

void TestWebFetch::tricklingReplyStillTimesOut() {
    // The limit is on the whole exchange, not on silence: a server that keeps sending a byte per
    // (scaled) second never lets the wait go past it. One clock second is 20 ms here.
    ScriptedServer server;
    server.setAnswer("/drip", ScriptedServer::trickle(QByteArray(400, 'x'), 20));
    WebFetch fetch;
    QElapsedTimer clock;
    clock.start();
    fetch.setClock([&] { return clock.elapsed() / 20; });
    fetch.setPollInterval(5);
    const WebFetch::Result result = fetch.fetch(server.base() + QStringLiteral("drip"));
    QCOMPARE(result.text, QStringLiteral("OutTime"));
    QVERIFY2(clock.elapsed() > 13 * 20, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(server.requests().size(), 1);
}

void TestWebFetch::silentServerTimesOutInRealTime() {
    // The one test that waits out the real limit: more than 13 and at most 14 seconds.
    ScriptedServer server;
    server.setAnswer("/silent", ScriptedServer::of(Kind::Silent));
    WebFetch fetch;
    QElapsedTimer elapsed;
    elapsed.start();
    const WebFetch::Result result = fetch.fetch(server.base() + QStringLiteral("silent"));
    const qint64 ms = elapsed.elapsed();
    QCOMPARE(result.text, QStringLiteral("OutTime"));
    // Only the lower bound: a busy machine may wake the wait late, never early.
    QVERIFY2(ms > 13000, qPrintable(QString::number(ms)));
    QCOMPARE(server.requests().size(), 1);
}

void TestWebFetch::failureThenGoodReply() {
    ScriptedServer server;
    server.setAnswer("/login.asp", ScriptedServer::reply("okay"));
    FailingManager manager;
    manager.failuresLeft = 1;
    WebFetch fetch(&manager);
    const WebFetch::Result result = fetch.fetch(server.base() + QStringLiteral("login.asp?username=a"));
    QCOMPARE(result.status, Status::Reply);
    QCOMPARE(result.text, QStringLiteral("okay"));
    QCOMPARE(server.requestLines(), QList<QByteArray>{"GET /login.asp?username=a HTTP/1.1"});
}

void TestWebFetch::failureInBothAttempts_data() {
    QTest::addColumn<QString>("url"); // relative to the server's base unless it has a scheme
    QTest::addColumn<int>("managerFailures");
    QTest::newRow("platform fails twice") << QStringLiteral("page") << 2;
    QTest::newRow("scheme the client rejects") << QStringLiteral("gopher2://127.0.0.1/page") << 0;
    QTest::newRow("no host") << QStringLiteral("http:///page") << 0;
    QTest::newRow("malformed") << QStringLiteral("http://[::1/page") << 0;
}

void TestWebFetch::failureInBothAttempts() {
    QFETCH(QString, url);
    QFETCH(int, managerFailures);
    ScriptedServer server;
    server.setAnswer("/page", ScriptedServer::reply("okay"));
    FailingManager manager;
    manager.failuresLeft = managerFailures;
    WebFetch fetch(&manager);
    const WebFetch::Result result = fetch.fetch(url.contains(u':') ? url : server.base() + url);
    QCOMPARE(result.status, Status::Failed);
    QVERIFY(result.text.isEmpty());
    QVERIFY(!result.error.isEmpty());
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(manager.failuresLeft, 0);
}

void TestWebFetch::httpsAddressIsRequested() {
    // A secure address is made into a request (a connection to the server), not refused by the
    // client; a server that closes without a handshake is a broken connection, so "OutTime".
    QVERIFY(QSslSocket::supportsSsl());
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            socket->abort();
            socket->deleteLater();
        }
    });
    WebFetch fetch;
    const WebFetch::Result result =
        fetch.fetch(QStringLiteral("https://127.0.0.1:%1/CheckConnect.html").arg(server.serverPort()));
    QCOMPARE(result.status, Status::Reply);
    QCOMPARE(result.text, QStringLiteral("OutTime"));
    QVERIFY(connections >= 1);
}

void TestWebFetch::userInterfaceStaysLive() {
    ScriptedServer server;
    server.setAnswer("/slow", ScriptedServer::reply("done", 200, 400));
    QTimer ticker;
    int ticks = 0;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(20);
    WebFetch fetch;
    QCOMPARE(fetch.fetch(server.base() + QStringLiteral("slow")).text, QStringLiteral("done"));
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
}

void TestWebFetch::abandonEndsTheWait() {
    ScriptedServer server;
    server.setAnswer("/silent", ScriptedServer::of(Kind::Silent));
    WebFetch fetch;
    connect(&server, &ScriptedServer::requestReceived, this, [&] { fetch.abandon(); });
    fetch.setClock([] { return qint64(0); }); // only abandoning can end this wait
    const WebFetch::Result result = fetch.fetch(server.base() + QStringLiteral("silent"));
    QCOMPARE(result.status, Status::Abandoned);
    QVERIFY(!fetch.isWaiting());
}

PAGORA_BASE_TEST_MAIN(TestWebFetch)
#include "tst_webfetch.moc"
