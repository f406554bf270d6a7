/*
 * Checks the pure functions of ServerProtocol on fixed inputs, without starting a server: decoding
 * of query values, raw lookup in a query string, parsing of a request head and building of a
 * reply. decodeValue and parseHead are table-driven, with one row per rule or edge case. Their
 * expected columns are compared only when the row expects success. The rows fix both the forms
 * that are accepted and the refusals, such as control characters, bytes valid in no supported
 * encoding, unknown versions and oversized heads.
 */
#include "serverprotocol.h"

#include "base/app/textcodec.h"

#include <QTest>

using namespace ServerProtocol;

class TestServerProtocol : public QObject {
    Q_OBJECT
private slots:
    void decodeValue_data();
    void decodeValue();
    void queryValues();
    void parseHead_data();
    void parseHead();
    void reply();
};

void TestServerProtocol::decodeValue_data() {
    // Each row gives the raw query bytes, whether they must decode, and the text expected when
    // they do.
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("alice") << true << "alice";
    // Percent-escaped UTF-8 is decoded, including escaped characters that are query syntax.
    QTest::newRow("UTF-8 escaped") << QUrl::toPercentEncoding(QStringLiteral("张三 &=+#")) << true << "张三 &=+#";
    // A + stays a plus; it is not turned into a space as in form encoding.
    QTest::newRow("plus is a plus") << QByteArray("a+b") << true << "a+b";
    // Bytes from TextCodec, sent raw or escaped, decode to the same text as UTF-8 does.
    QTest::newRow("GB18030 raw") << TextCodec::encode(QStringLiteral("老用户")) << true << "老用户";
    QTest::newRow("GB18030 escaped") << TextCodec::encode(QStringLiteral("中")).toPercentEncoding() << true << "中";
    // Characters that take four bytes in that encoding must come through as well.
    QTest::newRow("four-byte GB18030") << TextCodec::encode(QStringLiteral("😀€")) << true << "😀€";
    // Raw UTF-8 is accepted too, so the decoder takes either encoding.
    QTest::newRow("UTF-8 raw") << QStringLiteral("中文").toUtf8() << true << "中文";
    // A % that is not followed by two hex digits is kept as a literal, and the value is not
    // refused.
    QTest::newRow("broken escapes kept") << QByteArray("50%off%4%") << true << "50%off%4%";
    QTest::newRow("lower-case hex") << QByteArray("%e4%b8%ad") << true << "中";
    // An empty value is valid and gives an empty string.
    QTest::newRow("empty") << QByteArray() << true << "";
    // Control characters are refused whether escaped or sent raw, and so is DEL.
    QTest::newRow("NUL") << QByteArray("a%00b") << false << "";
    QTest::newRow("raw control") << QByteArray("a\tb") << false << "";
    QTest::newRow("DEL") << QByteArray("a%7Fb") << false << "";
    // Bytes that decode under neither encoding, or that stop mid-character, give no value.
    QTest::newRow("neither encoding") << QByteArray("%FF%FF") << false << "";
    QTest::newRow("truncated GB18030") << QByteArray("a\x81") << false << "";
}

void TestServerProtocol::decodeValue() {
    QFETCH(QByteArray, raw);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    const std::optional<QString> decoded = ServerProtocol::decodeValue(raw);
    // An empty optional is the refusal, and the text column is checked only when a value is
    // expected.
    QCOMPARE(decoded.has_value(), ok);
    if (ok)
        QCOMPARE(*decoded, text);
}

void TestServerProtocol::queryValues() {
    const QByteArray query = "username=a%26b&password=&qq=1&username=second&flag";
    // The value comes back still escaped, since decoding is left to decodeValue. With username
    // given twice, the first one wins.
    QCOMPARE(rawQueryValue(query, "username"), std::optional<QByteArray>("a%26b"));
    // An empty value and a key without = both give a present, empty value, which is not the same
    // as a missing key.
    QCOMPARE(rawQueryValue(query, "password"), std::optional<QByteArray>(""));
    QCOMPARE(rawQueryValue(query, "flag"), std::optional<QByteArray>(""));
    // Keys must match whole, so user does not match username.
    QVERIFY(!rawQueryValue(query, "user").has_value());
    // An empty query has no keys at all.
    QVERIFY(!rawQueryValue("", "username").has_value());
}

void TestServerProtocol::parseHead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<bool>("keepAlive");
    // Statuses are kept as int in the table so that rows compare with QCOMPARE.
    const int complete = int(HeadStatus::Complete);
    // HTTP/1.1 keeps the connection open unless told otherwise, and the target is split into path
    // and query at the ?.
    QTest::newRow("1.1") << QByteArray("GET /login.asp?username=a HTTP/1.1\r\nHost: x\r\n\r\n") << complete
                         << QByteArray("/login.asp") << QByteArray("username=a") << true;
    // HTTP/1.0 closes the connection by default.
    QTest::newRow("1.0 closes") << QByteArray("GET /a HTTP/1.0\r\n\r\n") << complete << QByteArray("/a") << QByteArray()
                                << false;
    // The Connection header's name is matched without regard to case, and its value with the
    // surrounding spaces trimmed.
    QTest::newRow("close header") << QByteArray("GET /a HTTP/1.1\r\nconnection:  Close \r\n\r\n") << complete
                                  << QByteArray("/a") << QByteArray() << false;
    // Lines ending in a bare LF are accepted as well as CRLF.
    QTest::newRow("bare LF") << QByteArray("GET /a?b HTTP/1.1\nHost: x\n\n") << complete << QByteArray("/a")
                             << QByteArray("b") << true;
    // The target runs up to the version, so the spaces inside it stay in the query.
    QTest::newRow("spaces in target") << QByteArray("GET /r?username=a b c&p=1 HTTP/1.1\r\n\r\n") << complete
                                      << QByteArray("/r") << QByteArray("username=a b c&p=1") << true;
    // An absolute-form target is reduced to its path and query.
    QTest::newRow("absolute form") << QByteArray("GET http://h:8080/a?q HTTP/1.1\r\n\r\n") << complete
                                   << QByteArray("/a") << QByteArray("q") << true;
    // No blank line has arrived yet, so more bytes are needed.
    QTest::newRow("incomplete") << QByteArray("GET /a HTTP/1.1\r\nHost") << int(HeadStatus::Incomplete) << QByteArray()
                                << QByteArray() << true;
    // A missing target, a target not starting with /, or a header line without a colon makes the
    // head malformed.
    QTest::newRow("no target") << QByteArray("GET HTTP/1.1\r\n\r\n") << int(HeadStatus::Malformed) << QByteArray()
                               << QByteArray() << true;
    QTest::newRow("relative target") << QByteArray("GET a HTTP/1.1\r\n\r\n") << int(HeadStatus::Malformed)
                                     << QByteArray() << QByteArray() << true;
    QTest::newRow("header without colon") << QByteArray("GET /a HTTP/1.1\r\nnonsense\r\n\r\n")
                                          << int(HeadStatus::Malformed) << QByteArray() << QByteArray() << true;
    // An unknown HTTP version gets a status of its own.
    QTest::newRow("version") << QByteArray("GET /a HTTP/3\r\n\r\n") << int(HeadStatus::BadVersion) << QByteArray()
                             << QByteArray() << true;
    // A head of about 9000 bytes is refused both before and after its end arrives, so the size
    // check does not wait for the blank line.
    QTest::newRow("too large, unfinished")
        << QByteArray(9000, 'a') << int(HeadStatus::TooLarge) << QByteArray() << QByteArray() << true;
    QTest::newRow("too large, finished") << "GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\n\r\n"
                                         << int(HeadStatus::TooLarge) << QByteArray() << QByteArray() << true;
}

void TestServerProtocol::parseHead() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, query);
    QFETCH(bool, keepAlive);
    const HeadResult result = ServerProtocol::parseHead(bytes);
    QCOMPARE(int(result.status), status);
    // Only a complete head has fields to compare.
    if (result.status != HeadStatus::Complete)
        return;
    QCOMPARE(result.head.path, path);
    QCOMPARE(result.head.query, query);
    QCOMPARE(result.head.keepAlive, keepAlive);
    // Each complete row ends exactly where its head ends, so all of its bytes must be consumed.
    QCOMPARE(result.consumed, bytes.size());
}

void TestServerProtocol::reply() {
    // The body is encoded by TextCodec, and Content-Length counts those bytes, not characters.
    const QByteArray body = TextCodec::encode(QStringLiteral("网络已连接上"));
    // A fixed UTC time makes the Date header predictable.
    const QDateTime when(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    const QByteArray expected = "HTTP/1.1 200 OK\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                                "Content-Type: text/plain; charset=GB18030\r\nContent-Length: " +
                                QByteArray::number(body.size()) +
                                "\r\nCache-Control: no-store\r\nConnection: keep-alive\r\n\r\n" + body;
    // Arguments: status, text, whether the request was HEAD, whether to keep the connection alive,
    // and the time for Date.
    QCOMPARE(buildReply(200, QStringLiteral("网络已连接上"), false, true, when), expected);
    // HEAD: the same headers, the length of the body it would have had, no body.
    QCOMPARE(buildReply(200, QStringLiteral("网络已连接上"), true, true, when), expected.chopped(body.size()));
    // In GMT and English whatever the zone of the time given.
    QCOMPARE(httpDate(QDateTime(QDate(2026, 1, 1), QTime(7, 5, 9), Qt::OffsetFromUTC, 8 * 3600)),
             QByteArray("Wed, 31 Dec 2025 23:05:09 GMT"));
    // Without keep-alive the reply says Connection: close, and a 405 lists the allowed methods in
    // Allow. The time argument can be left out here.
    QVERIFY(buildReply(405, u"x", false, false).contains("\r\nAllow: GET, HEAD\r\nConnection: close\r\n\r\nx"));
}

QTEST_GUILESS_MAIN(TestServerProtocol)
#include "tst_serverprotocol.moc"
