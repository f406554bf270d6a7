#include "base/account/serveraddress.h"
#include "support/basetestmain.h"

#include <QSettings>

class TestServerAddress : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }
    void parse_data();
    void parse();
    void keptPerUser();
};

// What a typed address becomes; an empty expectation means it is refused.
void TestServerAddress::parse_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("base");
    QTest::newRow("loopback with a port") << "http://127.0.0.1:8080"
                                          << "http://127.0.0.1:8080/";
    QTest::newRow("https with a path") << "https://accounts.example.com/pagora"
                                       << "https://accounts.example.com/pagora/";
    QTest::newRow("upper case scheme and host") << "HTTP://Example.COM/"
                                                << "http://example.com/";
    QTest::newRow("blanks around") << "  http://example.com/a/  "
                                   << "http://example.com/a/";
    QTest::newRow("IPv6 address") << "http://[::1]:8080/"
                                  << "http://[::1]:8080/";
    QTest::newRow("internationalised host") << "http://例子.中国/"
                                            << "http://xn--fsqu00a.xn--fiqs8s/";
    QTest::newRow("dot segments") << "http://example.com/a/../b"
                                  << "http://example.com/b/";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no scheme") << "example.com"
                               << "";
    QTest::newRow("ftp") << "ftp://example.com/"
                         << "";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("no host") << "http:///accounts"
                             << "";
    QTest::newRow("blank in the host") << "http://exa mple.com/"
                                       << "";
    QTest::newRow("underscore in the host") << "http://a_b.example.com/"
                                            << "";
    QTest::newRow("label starting with a hyphen") << "http://-a.example.com/"
                                                  << "";
    QTest::newRow("port out of range") << "http://example.com:99999/"
                                       << "";
    QTest::newRow("user and password") << "http://user:secret@example.com/"
                                       << "";
    QTest::newRow("query") << "http://example.com/?a=1"
                           << "";
    QTest::newRow("fragment") << "http://example.com/#top"
                              << "";
}

void TestServerAddress::parse() {
    QFETCH(QString, typed);
    QFETCH(QString, base);
    const Result<QString> parsed = ServerAddress::parse(typed);
    QCOMPARE(parsed.ok() ? parsed.value() : QString(), base);
    QCOMPARE(parsed.error().isEmpty(), parsed.ok());
}

void TestServerAddress::keptPerUser() {
    QCOMPARE(ServerAddress::stored(), QString());
    ServerAddress::store(QStringLiteral("https://accounts.example.com/"));
    QCOMPARE(ServerAddress::stored(), QStringLiteral("https://accounts.example.com/"));
    // A setting edited by hand into something unusable is not used.
    QSettings().setValue(QStringLiteral("account/server"), QStringLiteral("ftp://example.com/"));
    QCOMPARE(ServerAddress::stored(), QString());
}

PAGORA_BASE_TEST_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
