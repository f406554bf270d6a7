/*
 * Tests the account server in-process on loopback ports, talking to it with raw HTTP through
 * RawClient so that escaped and unescaped bytes reach it exactly as written. Each test or data row
 * gets a fresh temporary folder and clock reading in init(), calls start() to build a server (any
 * earlier one is destroyed first) and checks the decoded reply words against AccountWire's
 * constants. The server reads its abuse-limit clock from m_now, so tests step time by hand instead
 * of sleeping. Some tests run the server executable as a separate process for its user and backup
 * commands, and some capture the Qt message log to check the refusal lines that flushRefusalLog()
 * writes. PostgreSQL rows skip when no test database is configured.
 */
#include "accountserver.h"
#include "base/account/accountwire.h"
#include "rawclient.h"
#include "userstore.h"

#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <memory>

using RawClient::escaped;
using RawClient::exchange;
using RawClient::get;

namespace {

// Set by scripts/test.sh when it could start a throwaway PostgreSQL cluster.
QString postgresUrl() {
    // An unset variable gives an empty string, which freshDatabase passes on and the PostgreSQL
    // tests treat as a reason to skip.
    return qEnvironmentVariable("PAGORA_TEST_POSTGRESQL");
}

// Both values are percent-encoded, so a name such as "张三 & 李=四+#五" reaches the server as one value
// instead of being split at '&' or '=' or cut at '#'. The field names come from AccountWire and
// are not escaped.
QByteArray credentials(const QString &name, const QString &password) {
    return QByteArray(AccountWire::userNameField) + '=' + escaped(name) + '&' + AccountWire::passwordField + '=' +
           escaped(password);
}

// The parentheses make '?' plus the credentials a QByteArray before the path is joined to it, so
// the target is "<login path>?<name field>=...&<password field>=...".
QByteArray loginTarget(const QString &name, const QString &password) {
    return AccountWire::loginPath + ('?' + credentials(name, password));
}

// The qq value is appended as Latin-1 without escaping, after the escaped credentials.
QByteArray registerTarget(const QString &name, const QString &password) {
    return AccountWire::registerPath + ('?' + credentials(name, password)) + '&' + AccountWire::qqField + '=' +
           AccountWire::qqValue.toLatin1();
}

} // namespace

// QTest runs each private slot as a test function, in declaration order, with init() before and
// cleanup() after each one and after each data row.
class TestAccountServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // A slot named X_data adds rows that QTest feeds to X, which runs once per row and reads the
    // columns with QFETCH. limitsAreShared_data reuses these rows.
    void protocol_data();
    void protocol();
    void hostileRequests_data();
    void hostileRequests();
    void rehashWhenCostChanges();
    void registrationNames_data();
    void registrationNames();
    void namesStoredBeforeKeepSigningIn();
    void administratorNames();
    void backupOfLiveDatabase();
    void replacedDatabaseFile();
    void metrics();
    void databaseOutage();
    void connectionFlood();
    void signInLimits_data();
    void signInLimits();
    void limitsAreShared_data();
    void limitsAreShared();
    void refusalsAreLoggedInAggregate();
    void registrationsAreLimited();
    void slowClientsAreCutOff();
    void stopAnswersRequestsUnderWay();
    void startupErrors();
    void plainHttpOffLoopbackIsWarnedOf();
    void tlsExchange();

private:
    // A server on a free loopback port with the cheapest Argon2id cost. The failure's text;
    // empty when it started (compared as text, so that a failing check shows why).
    QString start(const QString &database, const std::function<void(ServerConfig &)> &adjust = {});
    // A database of the backend with no users and no limits; empty when there is no PostgreSQL here.
    QString freshDatabase(const QString &backend);
    // Always the same file inside the current temporary folder, so a server restarted within one
    // test opens the accounts and limits that the previous one stored. Only valid after init() has
    // created m_dir.
    QString sqliteUrl() const { return QStringLiteral("sqlite:") + m_dir->filePath(QStringLiteral("users.db")); }
    // Sends a GET with "Connection: close" to the current server and blocks until the server
    // closes the connection or 60 s pass. m_server must be started.
    RawClient::Reply ask(const QByteArray &target) { return exchange(m_server->port(), get(target)); }
    // The body is decoded with TextCodec, so GB18030 replies compare equal to the QString
    // constants.
    QString word(const QByteArray &target) { return ask(target).text(); }
    static QHostAddress host(int n); // 127.0.0.n
    // Binding the client to another loopback address lets the per-address limits be tested on one
    // machine, because the server sees each 127.0.0.n as a different client.
    QString wordFrom(int n, const QByteArray &target);
    // Every request goes out on its own connection before any reply is read, so the attempts are
    // in flight together on the server. For example, 100 guesses give a map such as {no: 5, too
    // many attempts: 95}.
    QMap<QString, int> burst(int from, const QList<QByteArray> &targets); // replies counted by text

    // Replaced in init() for every test and row, so each starts with an empty database file. The
    // old folder is removed when the pointer is replaced.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Replaced by start(). Tests that need an old server to keep running move it out of this
    // pointer first, because start() resets it.
    std::unique_ptr<AccountServer> m_server;
    // Counted in milliseconds: tests add 61 * 1000 to pass a one-minute delay and 3600 * 1000 for
    // an hour. The server reads it on every call through the lambda in start().
    qint64 m_now = 0; // the abuse limits' clock, moved by hand
};

void TestAccountServer::init() {
    // A new temporary folder for each test function and data row, so no accounts or limits carry
    // over from one to the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Every test and row begins at the same clock reading.
    m_now = 1000000;
}

void TestAccountServer::cleanup() {
    // Destroying the server here closes its database and port before init() replaces the temporary
    // folder that holds the database file.
    m_server.reset();
}

QString TestAccountServer::start(const QString &database, const std::function<void(ServerConfig &)> &adjust) {
    // The previous server must be gone before the new one opens the same database file and before
    // its port is released. Tests that want both running move m_server out first.
    m_server.reset();
    ServerConfig config;
    config.address = QHostAddress(QHostAddress::LocalHost);
    // Port 0 lets the system pick a free port; tests read the real port back from
    // m_server->port().
    config.port = 0;
    config.account.databaseUrl = database;
    // The cheapest Argon2id cost keeps each registration and sign-in fast. rehashWhenCostChanges
    // and stopAnswersRequestsUnderWay change these through `adjust`.
    config.account.opsLimit = PasswordHasher::minimumOpsLimit();
    config.account.memLimit = PasswordHasher::minimumMemLimit();
    // protocol() checks this text at the usage page and its HEAD reply length.
    config.usage = QStringLiteral("欢迎使用");
    // `adjust` runs after the defaults, so it can override any of them, including address and
    // port.
    if (adjust)
        adjust(config);
    // The lambda reads m_now on each call instead of capturing its value, so moving m_now later
    // moves the server's clock too.
    m_server = std::make_unique<AccountServer>(config, [this] { return m_now; });
    // Empty text on success; the error text otherwise, so a failing QCOMPARE prints why the server
    // did not start.
    return m_server->start().error();
}

QString TestAccountServer::freshDatabase(const QString &backend) {
    // The SQLite file is new for each test and row, so it needs no cleaning.
    if (backend != QLatin1String("postgresql"))
        return sqliteUrl();
    const QString database = postgresUrl();
    if (database.isEmpty())
        return database;
    // The store is opened under the connection name "cleaner", and the two deletes fetch that same
    // named connection from QSqlDatabase.
    UserStore cleaner(database, QStringLiteral("cleaner"));
    // Returning empty here makes the caller skip, as when no PostgreSQL is configured.
    if (!cleaner.open().ok())
        return QString();
    // Rows left by earlier tests on the shared PostgreSQL database are removed, both accounts and
    // the stored limits, so each row starts from nothing. The results of these queries are not
    // checked.
    QSqlQuery(QSqlDatabase::database(QStringLiteral("cleaner"))).exec(QStringLiteral("DELETE FROM users"));
    QSqlQuery(QSqlDatabase::database(QStringLiteral("cleaner"))).exec(QStringLiteral("DELETE FROM pagora_limits"));
    return database;
}

void TestAccountServer::protocol_data() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("SQLite") << QStringLiteral("sqlite");
    QTest::newRow("PostgreSQL") << QStringLiteral("postgresql");
}

void TestAccountServer::protocol() {
    // The same walk runs against each backend, checking the wire replies, the headers, name
    // uniqueness and legacy bytes.
    QFETCH(QString, backend);
    const QString database = freshDatabase(backend);
    if (database.isEmpty())
        QSKIP("no PostgreSQL here: set PAGORA_TEST_POSTGRESQL=postgresql://... (scripts/test.sh does)");
    QCOMPARE(start(database), QString());

    // The connect check must be status 200 with a GB18030 plain-text type, a Content-Length equal
    // to the body's byte count and a parseable Date header.
    const RawClient::Reply check = ask(AccountWire::checkConnectPath);
    QCOMPARE(check.status, 200);
    QCOMPARE(check.text(), AccountWire::connectedReply);
    QCOMPARE(check.header("Content-Type"), QByteArray("text/plain; charset=GB18030"));
    QCOMPARE(check.header("Content-Length").toInt(), check.body.size());
    // The C locale parses the English day and month names whatever the machine's locale is.
    const QDateTime sent = QLocale::c().toDateTime(QString::fromLatin1(check.header("Date")),
                                                   QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    QVERIFY2(sent.isValid(), check.header("Date").constData());
    // The usage text set in start() comes back decoded from GB18030.
    QCOMPARE(word(AccountWire::usageCodePath), QStringLiteral("欢迎使用"));
    const RawClient::Reply health = ask("/healthz");
    QCOMPARE(health.status, 200);
    QCOMPARE(health.text(), QStringLiteral("ok"));

    // Space, '&', '=', '+' and '#' would each change how the query is read if they were sent
    // unescaped; escaped() keeps them in the value.
    const QString name = QStringLiteral("张三 & 李=四+#五");
    QCOMPARE(word(registerTarget(name, QStringLiteral("密码123456"))), AccountWire::added);
    QCOMPARE(word(registerTarget(name, QStringLiteral("other123"))), AccountWire::nameTaken);
    // Five characters are too short and 21 too long, while six ("123456") is accepted in the
    // registrations below.
    QCOMPARE(word(registerTarget(QStringLiteral("x"), QStringLiteral("12345"))), AccountWire::badPasswordLength);
    QCOMPARE(word(registerTarget(QStringLiteral("x"), QString(21, QLatin1Char('a')))), AccountWire::badPasswordLength);
    QCOMPARE(word(loginTarget(name, QStringLiteral("密码123456"))), AccountWire::signedIn);
    QCOMPARE(word(loginTarget(name, QStringLiteral("密码12345"))), AccountWire::wrongCredentials);
    // A leading space is not trimmed at sign-in, so the spaced name is another, unknown name.
    QCOMPARE(word(loginTarget(QLatin1Char(' ') + name, QStringLiteral("密码123456"))), AccountWire::wrongCredentials);
    QCOMPARE(word(loginTarget(QStringLiteral("nobody"), QStringLiteral("密码123456"))), AccountWire::wrongCredentials);

    // Names are unique whatever their case, after NFC: "é" typed two ways is one name. Sign-in
    // takes the name as stored.
    QCOMPARE(word(registerTarget(QStringLiteral("Alice"), QStringLiteral("123456"))), AccountWire::added);
    // The lowercase spelling collides with the stored "Alice" at registration.
    QCOMPARE(word(registerTarget(QStringLiteral("alice"), QStringLiteral("abcdef"))), AccountWire::nameTaken);
    QCOMPARE(word(loginTarget(QStringLiteral("alice"), QStringLiteral("123456"))), AccountWire::wrongCredentials);
    QCOMPARE(word(registerTarget(QStringLiteral("Ren\u00e9"), QStringLiteral("123456"))), AccountWire::added);
    QCOMPARE(word(registerTarget(QStringLiteral("Rene\u0301"), QStringLiteral("123456"))), AccountWire::nameTaken);
    // The decomposed spelling signs in as the stored composed name, so sign-in normalises the
    // typed name to NFC as well.
    QCOMPARE(word(loginTarget(QStringLiteral("Rene\u0301"), QStringLiteral("123456"))), AccountWire::signedIn);

    // An older client sends its code page's bytes (and spaces) unescaped.
    const QByteArray legacyName = TextCodec::encode(QStringLiteral("老 用户"));
    // The legacy name and password are sent as raw GB18030 bytes, the space included, with a
    // literal qq value; the server must still read them as text.
    QCOMPARE(ask("/reg.asp?username=" + legacyName + "&password=" + TextCodec::encode(QStringLiteral("旧密码abc")) +
                 "&qq=10086")
                 .text(),
             AccountWire::added);
    // Signing in with the escaped UTF-8 spelling finds the account registered from raw GB18030
    // bytes.
    QCOMPARE(word(loginTarget(QStringLiteral("老 用户"), QStringLiteral("旧密码abc"))), AccountWire::signedIn);

    // A HEAD request gets the headers of the GET reply: its Content-Length is the byte count of
    // the GB18030-encoded usage text, and no body follows.
    const RawClient::Reply head = exchange(m_server->port(), get(AccountWire::usageCodePath, "HEAD"));
    QCOMPARE(head.status, 200);
    QCOMPARE(head.header("Content-Length").toInt(), TextCodec::encode(QStringLiteral("欢迎使用")).size());
    QVERIFY(head.body.isEmpty());
}

void TestAccountServer::hostileRequests_data() {
    // Each row holds a complete raw request, the expected status and the expected decoded body
    // text.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // Rows ending with this carry no Host header.
    const QByteArray end = " HTTP/1.1\r\nConnection: close\r\n\r\n";
    // 65 characters is over the name limit, yet the reply is the ordinary wrong-credentials word
    // with status 200, not an error.
    QTest::newRow("name too long") << "GET " + loginTarget(QString(65, QLatin1Char('a')), "123456") + end << 200
                                   << AccountWire::wrongCredentials;
    // 129 characters is over the password limit; the reply matches a wrong password.
    QTest::newRow("password too long") << "GET " + loginTarget("known", QString(129, QLatin1Char('p'))) + end << 200
                                       << AccountWire::wrongCredentials;
    QTest::newRow("NUL in name") << "GET /login.asp?username=kn%00own&password=123456" + end << 200
                                 << AccountWire::wrongCredentials;
    QTest::newRow("control byte") << "GET /login.asp?username=known\x01&password=123456" + end << 200
                                  << AccountWire::wrongCredentials;
    QTest::newRow("neither UTF-8 nor GB18030")
        << "GET /login.asp?username=%FF%FF%FF&password=123456" + end << 200 << AccountWire::wrongCredentials;
    // Malformed percent escapes are kept as the literal characters, so the password no longer
    // matches.
    QTest::newRow("broken escapes stay as typed")
        << "GET /login.asp?username=known&password=%zz%4" + end << 200 << AccountWire::wrongCredentials;
    QTest::newRow("no fields") << "GET /login.asp" + end << 200 << AccountWire::wrongCredentials;
    // At registration, bytes that decode as neither UTF-8 nor GB18030 give badName instead of a
    // silent refusal.
    QTest::newRow("registration, unreadable name")
        << "GET /reg.asp?username=%FF%FE&password=123456" + end << 200 << AccountWire::badName;
    // The qq field is optional.
    QTest::newRow("registration without qq")
        << "GET /reg.asp?username=newcomer&password=123456" + end << 200 << AccountWire::added;
    QTest::newRow("registration, empty name")
        << "GET /reg.asp?username=&password=123456" + end << 200 << AccountWire::badName;
    // HEAD is allowed on pages but not on sign-in, so a HEAD cannot be used to check a password.
    QTest::newRow("HEAD does not sign in") << "HEAD " + loginTarget("known", "123456") + end << 405 << "";
    QTest::newRow("other method") << QByteArray("DELETE /login.asp HTTP/1.1\r\n\r\n") << 405 << "Method not allowed";
    QTest::newRow("other path") << QByteArray("GET /admin HTTP/1.1\r\n\r\n") << 404 << "Not found";
    QTest::newRow("path with dots") << QByteArray("GET /../CheckConnect.html HTTP/1.1\r\n\r\n") << 404 << "Not found";
    // A 20000-byte target is over the request size limit and gets 431.
    QTest::newRow("huge target") << "GET /login.asp?username=" + QByteArray(20000, 'a') + end << 431
                                 << "Request too large";
    // 100 header lines are over the limit even though each one is short.
    QTest::newRow("many headers") << "GET /CheckConnect.html HTTP/1.1\r\n" + QByteArray("X: y\r\n").repeated(100) +
                                         "\r\n"
                                  << 431 << "Request too large";
    // Bytes that are not an HTTP request line get 400.
    QTest::newRow("garbage") << QByteArray("\x16\x03\x01 hello\r\n\r\n") << 400 << "Bad request";
    QTest::newRow("HTTP/2") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505 << "HTTP version not supported";
    // A request with a body is refused, since every page takes its fields from the query.
    QTest::newRow("body") << QByteArray("GET /CheckConnect.html HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello") << 400
                          << "Bad request";
}

void TestAccountServer::hostileRequests() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QString, text);
    // Each row gets a new server and registers "known", so the rows that name it hit an existing
    // account.
    QCOMPARE(start(sqliteUrl()), QString());
    QCOMPARE(word(registerTarget("known", "123456")), AccountWire::added);
    // The hostile request goes over its own connection, exactly as written in the row.
    const RawClient::Reply reply = exchange(m_server->port(), request);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.text(), text);
    // Nothing of it hurt the server.
    QCOMPARE(word(loginTarget("known", "123456")), AccountWire::signedIn);
}

void TestAccountServer::rehashWhenCostChanges() {
    // Registers at the minimum cost, then restarts at a higher one, to check that only a correct
    // sign-in rewrites the stored hash.
    QCOMPARE(start(sqliteUrl()), QString());
    QCOMPARE(word(registerTarget(QStringLiteral("王五"), QStringLiteral("pass1234"))), AccountWire::added);
    auto storedHash = [this] {
        // A separate store connection named "reader" reads the hash straight from the database
        // file.
        UserStore store(sqliteUrl(), QStringLiteral("reader"));
        // When the store cannot open, the Result holds a Failure, and the lambda then returns an
        // empty array that fails the checks below.
        const Result<std::optional<QByteArray>> hash =
            store.open().ok() ? store.passwordHash(QStringLiteral("王五")) : Failure{QStringLiteral("not open")};
        return hash.ok() ? hash.value().value_or(QByteArray()) : QByteArray();
    };
    const QByteArray before = storedHash();
    // The stored value is an Argon2id encoded hash and does not contain the password.
    QVERIFY(before.startsWith("$argon2id$"));
    QVERIFY(!before.contains("pass1234"));

    // One more operation than the stored hash's cost, so needsRehash is true for every existing
    // hash.
    QCOMPARE(start(sqliteUrl(), [](ServerConfig &c) { c.account.opsLimit = PasswordHasher::minimumOpsLimit() + 1; }),
             QString());
    QCOMPARE(word(loginTarget(QStringLiteral("王五"), QStringLiteral("wrong123"))), AccountWire::wrongCredentials);
    // A wrong password must not touch the stored hash.
    QCOMPARE(storedHash(), before);
    QCOMPARE(word(loginTarget(QStringLiteral("王五"), QStringLiteral("pass1234"))), AccountWire::signedIn);
    const QByteArray after = storedHash();
    // The correct password verified against the old hash and was rehashed at the new cost.
    QVERIFY(after != before);
    QVERIFY(
        !PasswordHasher(PasswordHasher::minimumOpsLimit() + 1, PasswordHasher::minimumMemLimit()).needsRehash(after));
    // The rewritten hash still verifies.
    QCOMPARE(word(loginTarget(QStringLiteral("王五"), QStringLiteral("pass1234"))), AccountWire::signedIn);
}

// New names follow the PRECIS username profile; look-alikes of a name are that name.
void TestAccountServer::registrationNames_data() {
    // `reply` is the registration word expected for the typed name.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reply");
    // An empty value means nothing was added, so registrationNames skips its sign-in checks.
    QTest::addColumn<QString>("signInAs"); // the name that then signs in, when added
    const QString added = AccountWire::added;
    const QString invalid = AccountWire::badName;
    const QString taken = AccountWire::nameTaken;
    // "alice" exists in every row.
    QTest::newRow("plain") << "bob" << added << "bob";
    QTest::newRow("Chinese with a space inside") << "老 用户" << added << "老 用户";
    QTest::newRow("ASCII punctuation") << "a.b-c_d@e+f" << added << "a.b-c_d@e+f";
    // At registration a leading space is refused; namesStoredBeforeKeepSigningIn shows an old "
    // bob" still signing in.
    QTest::newRow("leading space") << " alice" << invalid << "";
    QTest::newRow("trailing space") << "bob " << invalid << "";
    QTest::newRow("two spaces") << "bo  b" << invalid << "";
    QTest::newRow("no-break space") << "bo\u00a0b" << invalid << "";
    QTest::newRow("zero-width space U+200B") << "alice\u200b" << invalid << "";
    QTest::newRow("right-to-left override U+202E") << "\u202ebob" << invalid << "";
    QTest::newRow("next line U+0085") << "bo\u0085b" << invalid << "";
    QTest::newRow("tab") << "bo\tb" << invalid << "";
    QTest::newRow("ligature (compatibility form)") << "\ufb01sh" << invalid << "";
    QTest::newRow("Roman numeral (letter number)") << "bob\u2163" << invalid << "";
    QTest::newRow("emoji") << "bob\U0001F600" << invalid << "";
    // Full-width letters fold to the ASCII "alice" that is already taken.
    QTest::newRow("full-width alice is alice") << "ａｌｉｃｅ" << taken << "";
    QTest::newRow("full-width bob is stored as bob") << "ｂｏｂ" << added << "bob";
    // Half-width katakana is stored as its full-width form, and signing in with that form
    // succeeds.
    QTest::newRow("half-width katakana") << "ｶﾀｶﾅ" << added << "カタカナ";
    // U+3000 is mapped to an ordinary space, so the name matches the one in the Chinese row.
    QTest::newRow("ideographic space becomes a space") << "老\u3000用户" << added << "老 用户";
    QTest::newRow("case differs") << "ALICE" << taken << "";
    // The name is added, and signing in with the sharp s as typed succeeds.
    QTest::newRow("German sharp s folds") << "Stra\u00dfe" << added << "Stra\u00dfe";
    // Stored in composed form; both spellings then sign in.
    QTest::newRow("decomposed accent") << "Rene\u0301" << added << "Ren\u00e9";
    // Right-to-left names keep the Bidi Rule (RFC 5893) in every part.
    QTest::newRow("Hebrew") << "שלום" << added << "שלום";
    QTest::newRow("Arabic ending in digits") << "سلام12" << added << "سلام12";
    QTest::newRow("Hebrew parts") << "דוד כהן" << added << "דוד כהן";
    QTest::newRow("leading digit, no right-to-left letter") << "1abc" << added << "1abc";
    // A right-to-left name may not start with a European digit.
    QTest::newRow("Hebrew after a leading digit") << "1שלום" << invalid << "";
    QTest::newRow("Hebrew then Latin") << "שלוםabc" << invalid << "";
    QTest::newRow("Latin then Hebrew") << "abcשלום" << invalid << "";
    QTest::newRow("Hebrew ending in a hyphen") << "שלום-" << invalid << "";
    // Arabic-Indic and European digits may not be mixed in one right-to-left name.
    QTest::newRow("Arabic with both kinds of digits") << "سلام\u06612" << invalid << "";
    // Each space-separated part is checked, and a Hebrew part makes the whole name right-to-left.
    QTest::newRow("Hebrew part and a part led by a digit") << "שלום 1abc" << invalid << "";
}

void TestAccountServer::registrationNames() {
    QFETCH(QString, typed);
    QFETCH(QString, reply);
    QFETCH(QString, signInAs);
    // A fresh server per row, with "alice" registered first, so every row can collide with it.
    QCOMPARE(start(sqliteUrl()), QString());
    QCOMPARE(word(registerTarget("alice", "right123")), AccountWire::added);
    // The typed name is escaped by registerTarget, so the check is on the server's name rules, not
    // on transport.
    QCOMPARE(word(registerTarget(typed, "pass1234")), reply);
    if (!signInAs.isEmpty()) {
        // Signs in with the stored form named in the row.
        QCOMPARE(word(loginTarget(signInAs, "pass1234")), AccountWire::signedIn);
        // Typed again as at registration, it signs in as well.
        QCOMPARE(word(loginTarget(typed, "pass1234")), AccountWire::signedIn);
    }
    // Whatever the row did, the existing account still signs in with its own password.
    QCOMPARE(word(loginTarget("alice", "right123")), AccountWire::signedIn);
}

// Accounts made before names were case-folded keep signing in, even two that differ only in
// case; the older of them holds the name, so no third spelling can be registered.
void TestAccountServer::namesStoredBeforeKeepSigningIn() {
    // The rows below are written by hand, so the hash is made directly with the same cost the test
    // server uses.
    const Result<QByteArray> hashed =
        PasswordHasher(PasswordHasher::minimumOpsLimit(), PasswordHasher::minimumMemLimit()).hash("old12345");
    QCOMPARE(hashed.error(), QString());
    const QByteArray hash = hashed.value();
    {
        // Builds a schema-version-1 database by hand under its own connection name, before any
        // server opens the file. Its name column is a plain primary key, so "Alice" and "alice"
        // can both be stored.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(m_dir->filePath(QStringLiteral("users.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE pagora_schema (version INTEGER NOT NULL)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO pagora_schema (version) VALUES (1)")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE users (name TEXT PRIMARY KEY, password_hash TEXT NOT NULL, "
                                      "qq TEXT NOT NULL DEFAULT '', created_at BIGINT NOT NULL)")));
        // created_at gives "Alice" 1, "alice" 2 and " bob" 3, so "Alice" is the older of the two
        // that differ only in case.
        int at = 1;
        for (const QString &name : {QStringLiteral("Alice"), QStringLiteral("alice"), QStringLiteral(" bob")}) {
            q.prepare(QStringLiteral("INSERT INTO users VALUES (?, ?, '', ?)"));
            q.addBindValue(name);
            q.addBindValue(QString::fromLatin1(hash));
            q.addBindValue(at++);
            QVERIFY(q.exec());
        }
        // The connection is closed inside the block; removeDatabase comes after it, once the
        // QSqlDatabase handle is destroyed, so Qt does not report the connection as still in use.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    // The server opens the hand-built file.
    QCOMPARE(start(sqliteUrl()), QString());
    for (const char *name : {"Alice", "alice", " bob"})
        QCOMPARE(word(loginTarget(name, "old12345")), AccountWire::signedIn);
    // Any new spelling that folds to "alice" is refused.
    QCOMPARE(word(registerTarget("ALICE", "new12345")), AccountWire::nameTaken);
    // "bob" is a different name from the stored " bob", because of the leading space, so it can be
    // added.
    QCOMPARE(word(registerTarget("bob", "new12345")), AccountWire::added);
}

namespace {

int runTool(const QStringList &arguments, const QString &database, QString *output) {
    // Runs the server executable's "user" command with the given arguments and "--database" last.
    QProcess tool;
    tool.start(QStringLiteral(PAGORA_SERVER_EXECUTABLE),
               QStringList{QStringLiteral("user")} + arguments + QStringList{QStringLiteral("--database"), database});
    // Closing standard input gives the tool an end of file at once if it reads it.
    tool.closeWriteChannel();
    // A tool that hangs past 60 s returns -1, which no exit-code check expects.
    if (!tool.waitForFinished(60000))
        return -1;
    // Only standard output is kept, and only when the caller passes somewhere to put it.
    if (output)
        *output = QString::fromUtf8(tool.readAllStandardOutput());
    return tool.exitCode();
}

} // namespace

// The user commands take any stored name after "--", and list names without letting one of
// them reverse or hide the terminal's text.
void TestAccountServer::administratorNames() {
    // Registers a name that looks like an option, then inserts a name with a right-to-left
    // override straight through the store, past the registration rules.
    QCOMPARE(start(sqliteUrl()), QString());
    QCOMPARE(word(registerTarget("--evil", "right123")), AccountWire::added);
    {
        // The insert below takes the name twice and an arbitrary hash text.
        UserStore store(sqliteUrl(), QStringLiteral("older"));
        QCOMPARE(store.open().error(), QString());
        // As an older server stored it.
        const Result<UserStore::Insert> inserted =
            store.insert(QStringLiteral("evil\u202etxt.exe"), QStringLiteral("evil\u202etxt.exe"), "hash", QString());
        QCOMPARE(inserted.error(), QString());
        QCOMPARE(inserted.value(), UserStore::Insert::Added);
    }
    QString output;
    QCOMPARE(runTool({QStringLiteral("list")}, sqliteUrl(), &output), 0);
    QCOMPARE(output, QStringLiteral("--evil\nevil\\u{202E}txt.exe\n"));
    // Without "--", "--evil" is read as an option and the command fails.
    QVERIFY(runTool({QStringLiteral("delete"), QStringLiteral("--evil")}, sqliteUrl(), nullptr) != 0);
    QCOMPARE(runTool({QStringLiteral("delete"), QStringLiteral("--"), QStringLiteral("--evil")}, sqliteUrl(), &output),
             0);
    QCOMPARE(output, QStringLiteral("deleted --evil\n"));
    // Deleting through the tool while the server runs takes effect at the server's next sign-in.
    QCOMPARE(word(loginTarget("--evil", "right123")), AccountWire::wrongCredentials);
    QCOMPARE(runTool({QStringLiteral("delete"), QStringLiteral("--"), QStringLiteral("evil\u202etxt.exe")}, sqliteUrl(),
                     nullptr),
             0);
    QCOMPARE(runTool({QStringLiteral("list")}, sqliteUrl(), &output), 0);
    // Both names are gone, so the list prints nothing.
    QCOMPARE(output, QString());
}

// A copy taken while the server runs (its latest writes still in the WAL file) holds every
// account and signs them in.
void TestAccountServer::backupOfLiveDatabase() {
    // Registers three accounts and checks that the WAL file still holds writes before the copy is
    // taken.
    QCOMPARE(start(sqliteUrl()), QString());
    for (const char *name : {"alice", "bob", "carol"})
        QCOMPARE(word(registerTarget(name, "right123")), AccountWire::added);
    // A non-empty WAL file shows the latest registrations are not yet in the main file, so the
    // copy must pick them up from the WAL.
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("users.db-wal"))).size() > 0);

    const QString copy = m_dir->filePath(QStringLiteral("copy.db"));
    QProcess tool;
    // The backup command writes a copy of the live database to `copy`.
    tool.start(QStringLiteral(PAGORA_SERVER_EXECUTABLE),
               {QStringLiteral("backup"), copy, QStringLiteral("--database"), sqliteUrl()});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    // A second copy does not overwrite the first; PostgreSQL has its own tool.
    tool.start(QStringLiteral(PAGORA_SERVER_EXECUTABLE),
               {QStringLiteral("backup"), copy, QStringLiteral("--database"), sqliteUrl()});
    QVERIFY(tool.waitForFinished(60000));
    QVERIFY(tool.exitCode() != 0);
    // For a PostgreSQL address the command fails, and its error text names pg_dump.
    tool.start(QStringLiteral(PAGORA_SERVER_EXECUTABLE),
               {QStringLiteral("backup"), m_dir->filePath(QStringLiteral("pg.db")), QStringLiteral("--database"),
                QStringLiteral("postgresql://u@127.0.0.1:1/db")});
    QVERIFY(tool.waitForFinished(60000));
    QVERIFY(tool.exitCode() != 0);
    QVERIFY(QString::fromUtf8(tool.readAllStandardError()).contains(QStringLiteral("pg_dump")));
    // A database address it cannot read is named as such, not taken for PostgreSQL.
    tool.start(QStringLiteral(PAGORA_SERVER_EXECUTABLE),
               {QStringLiteral("backup"), m_dir->filePath(QStringLiteral("my.db")), QStringLiteral("--database"),
                QStringLiteral("mysql://u@h/db")});
    QVERIFY(tool.waitForFinished(60000));
    QVERIFY(tool.exitCode() != 0);
    const QString unknown = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(unknown.contains(QStringLiteral("unknown database kind")), qPrintable(unknown));

    // The live server is moved out, not destroyed, so it keeps running while a second server opens
    // the copy.
    auto live = std::move(m_server);
    QCOMPARE(start(QStringLiteral("sqlite:") + copy), QString());
    for (const char *name : {"alice", "bob", "carol"})
        QCOMPARE(word(loginTarget(name, "right123")), AccountWire::signedIn);
}

// The database file is removed and then a backup put in its place while the server runs: the
// server answers from the new file, never from the removed one, and leaves the new file sound.
void TestAccountServer::replacedDatabaseFile() {
    // Registers alice and bob, backs up, then adds carol, so carol exists only in the file that is
    // removed next.
    QCOMPARE(start(sqliteUrl()), QString());
    for (const char *name : {"alice", "bob"})
        QCOMPARE(word(registerTarget(name, "right123")), QStringLiteral("added"));
    const QString copy = m_dir->filePath(QStringLiteral("copy.db"));
    QProcess tool;
    tool.start(QStringLiteral(PAGORA_SERVER_EXECUTABLE),
               {QStringLiteral("backup"), copy, QStringLiteral("--database"), sqliteUrl()});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(word(registerTarget("carol", "right123")), QStringLiteral("added"));
    QCOMPARE(word(loginTarget("carol", "right123")), QStringLiteral("okay"));

    const QString path = m_dir->filePath(QStringLiteral("users.db"));
    // The file is removed under the running server.
    QVERIFY(QFile::remove(path));
    // Gone: no empty database is made in its place.
    QCOMPARE(word(loginTarget("alice", "right123")), QStringLiteral("server error"));
    QCOMPARE(ask("/healthz").status, 503);
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(QFile::rename(copy, path));
    // Carol is only in the removed file. Meanwhile the server may say "server error", never "okay".
    QTRY_COMPARE_WITH_TIMEOUT(word(loginTarget("carol", "right123")), QStringLiteral("no"), 30000);
    QCOMPARE(word(loginTarget("alice", "right123")), QStringLiteral("okay"));
    // A registration after the switch is written to the new file.
    QCOMPARE(word(registerTarget("dave", "right123")), QStringLiteral("added"));
    QCOMPARE(word(loginTarget("dave", "right123")), QStringLiteral("okay"));
    // The server is destroyed first, so its connection is closed before the file is checked
    // directly.
    m_server.reset();

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // SQLite's integrity check must report "ok".
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        QVERIFY(q.exec(QStringLiteral("SELECT name FROM users ORDER BY name")));
        QStringList names;
        while (q.next())
            names.append(q.value(0).toString());
        // carol is absent, and dave, registered after the switch, is present.
        QCOMPARE(names, QStringList({QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("dave")}));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("after"));
}

// /metrics exists only when asked for, and counts what the server did.
void TestAccountServer::metrics() {
    QCOMPARE(start(sqliteUrl()), QString());
    // Without the metrics flag the page does not exist.
    QCOMPARE(ask("/metrics").status, 404);
    ServerConfig parsed;
    // The --metrics option sets the flag that the next start() sets through `adjust`.
    QCOMPARE(parsed.parse({QStringLiteral("--database"), sqliteUrl(), QStringLiteral("--metrics")}).error(), QString());
    QVERIFY(parsed.metrics);

    QCOMPARE(start(sqliteUrl(), [](ServerConfig &c) { c.metrics = true; }), QString());
    QCOMPARE(word(registerTarget("alice", "right123")), AccountWire::added);
    QCOMPARE(word(loginTarget("alice", "right123")), AccountWire::signedIn);
    // Five wrong passwords are checked; the sixth is refused with tooManyAttempts.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(word(loginTarget("alice", "wrong123")), AccountWire::wrongCredentials);
    QCOMPARE(word(loginTarget("alice", "wrong123")), AccountWire::tooManyAttempts);
    // An unknown path is counted under path "other", outcome "404".
    QCOMPARE(ask("/nothing").status, 404);
    const RawClient::Reply reply = ask("/metrics");
    QCOMPARE(reply.status, 200);
    const QStringList lines = reply.text().split(QLatin1Char('\n'));
    // Seven sign-in requests reach the histogram: one okay, five no and one refused. The hash
    // gauge is 0 once every request is done, and no database error occurred.
    for (const char *expected : {
             "pagora_requests_total{path=\"/reg.asp\",outcome=\"added\"} 1",
             "pagora_requests_total{path=\"/login.asp\",outcome=\"okay\"} 1",
             "pagora_requests_total{path=\"/login.asp\",outcome=\"no\"} 5",
             "pagora_requests_total{path=\"/login.asp\",outcome=\"too many attempts\"} 1",
             "pagora_requests_total{path=\"other\",outcome=\"404\"} 1",
             "pagora_signin_seconds_bucket{le=\"+Inf\"} 7",
             "pagora_signin_seconds_count 7",
             "pagora_hashes_in_flight 0",
             "pagora_refused_total{reason=\"too many attempts\"} 1",
             "pagora_database_errors_total 0",
         })
        QVERIFY2(lines.contains(QString::fromUtf8(expected)), expected);
}

// PostgreSQL stops and starts under a running server: while it is away, requests fail at once
// and the health page says so; once it is back, the server uses it again by itself.
void TestAccountServer::databaseOutage() {
    // Needs a running PostgreSQL plus shell commands that stop and start it.
    const QString database = freshDatabase(QStringLiteral("postgresql"));
    const QString stopCommand = qEnvironmentVariable("PAGORA_TEST_POSTGRESQL_STOP");
    const QString startCommand = qEnvironmentVariable("PAGORA_TEST_POSTGRESQL_START");
    if (database.isEmpty() || stopCommand.isEmpty() || startCommand.isEmpty())
        QSKIP("needs PAGORA_TEST_POSTGRESQL and its _STOP and _START commands (scripts/test.sh sets them)");
    auto run = [](const QString &command) {
        // Runs the command through /bin/sh and returns its exit code.
        return QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    };
    QCOMPARE(start(database), QString());
    QCOMPARE(word(registerTarget("alice", "right123")), AccountWire::added);

    QCOMPARE(run(stopCommand), 0);
    // If a check fails and the test returns early, the guard starts PostgreSQL again so later
    // tests find it running.
    auto restart = qScopeGuard([&] { run(startCommand); });
    const RawClient::Reply down = ask("/healthz");
    QCOMPARE(down.status, 503);
    QCOMPARE(down.text(), QStringLiteral("database unavailable"));
    // Sign-in and registration answer serverError at once while the database is down.
    QCOMPARE(word(loginTarget("alice", "right123")), AccountWire::serverError);
    QCOMPARE(word(registerTarget("bob", "right123")), AccountWire::serverError);
    // The check page keeps its fixed reply: editors only ask whether the server is there.
    QCOMPARE(word(AccountWire::checkConnectPath), AccountWire::connectedReply);

    // The guard is dismissed so the start command runs only once, here.
    restart.dismiss();
    QCOMPARE(run(startCommand), 0);
    // Polls for up to 60 s until the server reconnects by itself.
    QTRY_COMPARE_WITH_TIMEOUT(word(loginTarget("alice", "right123")), AccountWire::signedIn, 60000);
    QCOMPARE(ask("/healthz").status, 200);
    QCOMPARE(word(registerTarget("bob", "right123")), AccountWire::added);
}

// 1,000 idle sockets from one address that reconnect as soon as they are cut off: the address
// holds its own share of connections only, and everyone else is served.
void TestAccountServer::connectionFlood() {
    // Captures the log so that the aggregated refusal line can be counted.
    QCOMPARE(start(sqliteUrl()), QString());
    QCOMPARE(word(registerTarget("alice", "right123")), AccountWire::added);
    // A message handler is a plain function pointer and cannot capture, so the lines go to a
    // static list, cleared because it outlives the test.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines.append(m); });
    // Restores the previous handler if a check returns early.
    auto restoreHandler = qScopeGuard([previous] { qInstallMessageHandler(previous); });

    bool flooding = true;
    int reconnects = 0;
    // Filled from both the connected signal and the reconnect lambda, so a socket that is refused
    // before ever connecting still counts.
    QSet<QTcpSocket *> settled; // connected or refused at least once
    QObject owner;
    const quint16 port = m_server->port();
    for (int i = 0; i < 1000; ++i) {
        auto *socket = new QTcpSocket(&owner);
        // Each cut-off or refusal reconnects the same socket until flooding ends or 50000
        // reconnects have happened in total.
        auto reconnect = [&, socket] {
            settled.insert(socket);
            if (!flooding || ++reconnects > 50000)
                return;
            socket->abort();
            socket->bind(host(2));
            socket->connectToHost(QHostAddress::LocalHost, port);
        };
        connect(socket, &QTcpSocket::connected, &owner, [&, socket] { settled.insert(socket); });
        // Queued, so the reconnect runs after the socket's own signal emission has returned.
        connect(socket, &QTcpSocket::disconnected, &owner, reconnect, Qt::QueuedConnection);
        connect(socket, &QTcpSocket::errorOccurred, &owner, reconnect, Qt::QueuedConnection);
        socket->bind(host(2));
        socket->connectToHost(QHostAddress::LocalHost, port);
    }
    // Waits until every socket has connected or been refused at least once.
    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1000, 60000);

    int answered = 0;
    const int requests = 40;
    for (int i = 0; i < requests; ++i) {
        const QByteArray target =
            i % 4 == 0 ? loginTarget("alice", "right123") : QByteArray(AccountWire::checkConnectPath);
        const QString expected = i % 4 == 0 ? AccountWire::signedIn : AccountWire::connectedReply;
        if (word(target) == expected)
            ++answered;
    }
    // Stops reconnecting before the refusal log is flushed.
    flooding = false;
    // The refusals of all the flood's connections are written as one line for 127.0.0.2.
    m_server->flushRefusalLog();
    qInstallMessageHandler(previous);
    restoreHandler.dismiss();

    // Every request from the other address got its reply.
    QCOMPARE(answered, requests);
    const QStringList refused = lines.filter(QStringLiteral("refused"));
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.first().startsWith(QStringLiteral("127.0.0.2 ")), qPrintable(refused.first()));
    QVERIFY2(refused.first().contains(QStringLiteral("(too many connections from this address)")),
             qPrintable(refused.first()));
}

QHostAddress TestAccountServer::host(int n) {
    // Builds 127.0.0.n; n from 1 to 21 is used here.
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

QString TestAccountServer::wordFrom(int n, const QByteArray &target) {
    // The same as word() but from 127.0.0.n.
    return exchange(m_server->port(), get(target), 60000, host(n)).text();
}

QMap<QString, int> TestAccountServer::burst(int from, const QList<QByteArray> &targets) {
    // Each request carries "Connection: close", so each connection ends after its reply and
    // exchangeAll can stop waiting.
    QList<QByteArray> requests;
    for (const QByteArray &target : targets)
        requests.append(get(target));
    QMap<QString, int> words;
    // Replies are counted by their decoded text, whatever their order.
    for (const RawClient::Reply &reply : RawClient::exchangeAll(m_server->port(), requests, host(from)))
        ++words[reply.text()];
    return words;
}

// The cases that the limits must tell apart: guessing is slowed down, people are not shut out.
void TestAccountServer::signInLimits_data() {
    // Each row names a scenario; signInLimits picks its branch by that text.
    QTest::addColumn<QString>("scenario");
    QTest::newRow("burst on one name") << "burst on one name";
    QTest::newRow("burst over many names") << "burst over many names";
    QTest::newRow("guesses from elsewhere do not lock the owner out") << "owner elsewhere";
    QTest::newRow("typos behind one address (NAT)") << "nat";
    QTest::newRow("shared account signing in at once") << "shared";
    QTest::newRow("delays grow") << "delays grow";
    QTest::newRow("full-width spelling shares the allowance") << "full-width";
    QTest::newRow("guesses from many addresses slow the name down") << "many addresses";
}

// Runs one scenario on a fresh server with alice, bob and team registered.
void TestAccountServer::signInLimits() {
    QFETCH(QString, scenario);
    // The bursts below come over more connections than one address may otherwise hold.
    QCOMPARE(start(sqliteUrl(), [](ServerConfig &c) { c.maxConnectionsPerAddress = 200; }), QString());
    for (const char *name : {"alice", "bob", "team"})
        QCOMPARE(word(registerTarget(name, "right123")), AccountWire::added);
    // The three sign-in words every scenario compares against.
    const QString okay = AccountWire::signedIn;
    const QString no = AccountWire::wrongCredentials;
    const QString throttled = AccountWire::tooManyAttempts;

    if (scenario == QLatin1String("burst on one name")) {
        // Attempts in flight count at once: of 100 guesses sent together, 5 are checked.
        QList<QByteArray> guesses;
        for (int i = 0; i < 100; ++i)
            guesses.append(loginTarget("alice", QStringLiteral("guess%1").arg(i)));
        const QMap<QString, int> words = burst(2, guesses);
        QCOMPARE(words.value(no), 5);
        QCOMPARE(words.value(throttled), 95);
        QCOMPARE(wordFrom(2, loginTarget("alice", "right123")), throttled);
        // Nobody else waited for them or was caught by them.
        QCOMPARE(wordFrom(1, loginTarget("alice", "right123")), okay);
        QCOMPARE(wordFrom(2, loginTarget("bob", "right123")), okay);
    } else if (scenario == QLatin1String("burst over many names")) {
        // One address gets 20 failures, whatever names it spreads them over.
        QList<QByteArray> guesses;
        for (int i = 0; i < 100; ++i)
            guesses.append(loginTarget(QStringLiteral("user%1").arg(i), QStringLiteral("guess%1").arg(i)));
        const QMap<QString, int> words = burst(2, guesses);
        QCOMPARE(words.value(no), 20);
        QCOMPARE(words.value(throttled), 80);
        QCOMPARE(wordFrom(2, loginTarget("bob", "right123")), throttled);
        QCOMPARE(wordFrom(3, loginTarget("bob", "right123")), okay);
    } else if (scenario == QLatin1String("owner elsewhere")) {
        // An attacker on one address keeps guessing, an hour apart, all day.
        for (int round = 0; round < 24; ++round) {
            m_now += 3600 * 1000;
            for (int i = 0; i < 5; ++i)
                wordFrom(2, loginTarget("alice", "wrong123"));
            QCOMPARE(wordFrom(1, loginTarget("alice", "right123")), okay);
        }
    } else if (scenario == QLatin1String("nat")) {
        for (int i = 0; i < 5; ++i)
            QCOMPARE(word(loginTarget("alice", "typo1234")), no);
        QCOMPARE(word(loginTarget("alice", "right123")), throttled);
        // Others behind the same address sign in as usual.
        QCOMPARE(word(loginTarget("bob", "right123")), okay);
        QCOMPARE(word(loginTarget("team", "typo1234")), no);
        QCOMPARE(word(loginTarget("team", "right123")), okay);
        // 61 s passes the first one-minute delay, and alice signs in again.
        m_now += 61 * 1000;
        QCOMPARE(word(loginTarget("alice", "right123")), okay);
    } else if (scenario == QLatin1String("shared")) {
        // Twelve correct sign-ins to one account at once from one address all succeed.
        QList<QByteArray> signIns(12, loginTarget("team", "right123"));
        const QMap<QString, int> words = burst(1, signIns);
        QCOMPARE(words, (QMap<QString, int>{{okay, 12}}));
    } else if (scenario == QLatin1String("delays grow")) {
        // Five failures, then the sixth attempt is refused.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(word(loginTarget("alice", "wrong123")), no);
        QCOMPARE(word(loginTarget("alice", "wrong123")), throttled);
        m_now += 61 * 1000; // the first delay: one minute
        // After one minute a single attempt is checked; it fails, so the next delay is two
        // minutes.
        QCOMPARE(word(loginTarget("alice", "wrong123")), no);
        m_now += 61 * 1000; // the second: two minutes
        // Only 61 s of the two minutes have passed.
        QCOMPARE(word(loginTarget("alice", "right123")), throttled);
        m_now += 61 * 1000;
        // After 122 s the right password succeeds.
        QCOMPARE(word(loginTarget("alice", "right123")), okay);
        // Success starts the pair afresh.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(word(loginTarget("alice", "wrong123")), no);
    } else if (scenario == QLatin1String("full-width")) {
        // The full-width spelling is stored as "dave", so both spellings are one name.
        QCOMPARE(word(registerTarget("ｄａｖｅ", "right123")), AccountWire::added);
        // Failures alternate between the two spellings; all five count against the same allowance.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(word(loginTarget(i % 2 ? "dave" : "ｄａｖｅ", "wrong123")), no);
        QCOMPARE(word(loginTarget("ｄａｖｅ", "right123")), throttled);
        QCOMPARE(word(loginTarget("dave", "right123")), throttled);
    } else if (scenario == QLatin1String("many addresses")) {
        // 100 failures from 20 addresses (5 each, within their own allowance) close the name for a while.
        for (int from = 2; from < 22; ++from) {
            for (int i = 0; i < 5; ++i)
                QCOMPARE(wordFrom(from, loginTarget("alice", "wrong123")), no);
        }
        // alice is refused even from a clean address, while bob is served.
        QCOMPARE(wordFrom(1, loginTarget("alice", "right123")), throttled);
        QCOMPARE(wordFrom(1, loginTarget("bob", "right123")), okay);
        // After 61 s alice signs in again.
        m_now += 61 * 1000;
        QCOMPARE(wordFrom(1, loginTarget("alice", "right123")), okay);
    } else {
        // Reached only for a row whose text matches no branch.
        QFAIL("unknown scenario");
    }
}

// The limits live in the database: a restarted server and a second server on the same
// database see them.
void TestAccountServer::limitsAreShared_data() {
    // The same backend rows as protocol().
    protocol_data();
}

void TestAccountServer::limitsAreShared() {
    // Failures spread over two servers and a restart must add up in the database: 3 + 2 = 5
    // failures, then refusal.
    QFETCH(QString, backend);
    const QString database = freshDatabase(backend);
    if (database.isEmpty())
        QSKIP("no PostgreSQL here: set PAGORA_TEST_POSTGRESQL=postgresql://... (scripts/test.sh does)");
    QCOMPARE(start(database), QString());
    QCOMPARE(word(registerTarget("alice", "right123")), AccountWire::added);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(word(loginTarget("alice", "wrong123")), AccountWire::wrongCredentials);

    // The second server is configured by hand with the same database, the same minimum cost and
    // the test clock; its address is left at the ServerConfig default.
    ServerConfig config;
    config.port = 0;
    config.account.databaseUrl = database;
    config.account.opsLimit = PasswordHasher::minimumOpsLimit();
    config.account.memLimit = PasswordHasher::minimumMemLimit();
    AccountServer second(config, [this] { return m_now; });
    QCOMPARE(second.start().error(), QString());
    for (int i = 0; i < 2; ++i)
        QCOMPARE(exchange(second.port(), get(loginTarget("alice", "wrong123"))).text(), AccountWire::wrongCredentials);
    // The first server refuses alice although only three failures went through it.
    QCOMPARE(word(loginTarget("alice", "right123")), AccountWire::tooManyAttempts);

    // A restart keeps the refusal, since the count is stored.
    QCOMPARE(start(database), QString()); // a restart
    QCOMPARE(word(loginTarget("alice", "right123")), AccountWire::tooManyAttempts);
    m_now += 61 * 1000;
    // 61 s later the second server lets alice sign in.
    QCOMPARE(exchange(second.port(), get(loginTarget("alice", "right123"))).text(), AccountWire::signedIn);
}

// Refusals cost one log line per address and minute, with their count, however many there are.
void TestAccountServer::refusalsAreLoggedInAggregate() {
    // Five failures first, so the 40 sign-ins below are all refused as too many attempts.
    QCOMPARE(start(sqliteUrl()), QString());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(word(loginTarget("alice", "wrong123")), AccountWire::wrongCredentials);
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines.append(m); });
    for (int i = 0; i < 40; ++i)
        word(loginTarget("alice", "wrong123"));
    // Nothing about refusals was logged while they happened.
    const QStringList during = lines;
    m_server->flushRefusalLog();
    // A second flush right after finds nothing new and writes no line.
    m_server->flushRefusalLog(); // nothing new: no line
    qInstallMessageHandler(previous);
    QCOMPARE(during.filter(QStringLiteral("refused")), QStringList());
    const QStringList refused = lines.filter(QStringLiteral("refused"));
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.first().contains(QStringLiteral("127.0.0.1")), qPrintable(refused.first()));
    // The one line names the address and gives the count 40 with its reason.
    QVERIFY2(refused.first().contains(QStringLiteral("40 (too many attempts)")), qPrintable(refused.first()));
    // The five checked failures before the refusals are not reported in the line.
    QVERIFY(!refused.first().contains(QStringLiteral("failed sign-ins")));
}

void TestAccountServer::registrationsAreLimited() {
    // At most three registration attempts per hour and address.
    QCOMPARE(start(sqliteUrl(), [](ServerConfig &c) { c.registrationsPerHour = 3; }), QString());
    QCOMPARE(word(registerTarget("u1", "123456")), AccountWire::added);
    // A taken name still uses up an attempt: u1, u1 and u2 make three, so u3 is refused.
    QCOMPARE(word(registerTarget("u1", "123456")), AccountWire::nameTaken);
    QCOMPARE(word(registerTarget("u2", "123456")), AccountWire::added);
    QCOMPARE(word(registerTarget("u3", "123456")), AccountWire::tooManyRegistrations);
    // Kept over a restart, and only for this address.
    QCOMPARE(start(sqliteUrl(), [](ServerConfig &c) { c.registrationsPerHour = 3; }), QString());
    QCOMPARE(word(registerTarget("u3", "123456")), AccountWire::tooManyRegistrations);
    // Another address is not limited.
    QCOMPARE(exchange(m_server->port(), get(registerTarget("u3", "123456")), 60000, host(2)).text(),
             AccountWire::added);
    m_now += 3601 * 1000;
    QCOMPARE(word(registerTarget("u4", "123456")), AccountWire::added);
}

void TestAccountServer::slowClientsAreCutOff() {
    // A 300 ms request timeout so the three slow clients are cut off quickly.
    QCOMPARE(start(sqliteUrl(), [](ServerConfig &c) { c.requestTimeoutMs = 300; }), QString());
    // A head that never ends gets 408 and the connection is closed.
    const RawClient::Reply partial = exchange(m_server->port(), "GET /CheckConnect.html HTTP/1.1\r\nHost:");
    // The head never ends, so the server answers 408 and closes.
    QCOMPARE(partial.status, 408);
    // A client that connects and says nothing is closed as well.
    const RawClient::Reply silent = exchange(m_server->port(), QByteArray());
    // A client that sends nothing gets no bytes at all before the close.
    QVERIFY(silent.raw.isEmpty());
    // A client that keeps its connection open after a reply is closed once it idles.
    const RawClient::Reply idle = exchange(m_server->port(), "GET /CheckConnect.html HTTP/1.1\r\n\r\n");
    // This request has no "Connection: close"; the reply still arrives, and exchange returns when
    // the server closes the idle connection or after its 60 s timer.
    QCOMPARE(idle.text(), AccountWire::connectedReply);
}

void TestAccountServer::stopAnswersRequestsUnderWay() {
    // The real cost, so that the registration is still being hashed when the stop comes.
    QCOMPARE(start(sqliteUrl(),
                   [](ServerConfig &c) {
                       // The default cost keeps the registration hashing long enough for stop() to
                       // arrive while it is under way.
                       c.account.opsLimit = PasswordHasher::defaultOpsLimit();
                       c.account.memLimit = PasswordHasher::defaultMemLimit();
                   }),
             QString());
    // A plain socket keeps the client from blocking, so the test can call stop() while the request
    // runs.
    QTcpSocket client;
    QByteArray received;
    connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, m_server->port());
    client.write(get(registerTarget(QStringLiteral("最后一位"), QStringLiteral("123456"))));
    // Waits until the server counts the registration as under way before stopping.
    QTRY_COMPARE(m_server->requestsUnderWay(), 1);
    QSignalSpy stopped(m_server.get(), &AccountServer::stopped);
    m_server->stop();
    // `stopped` is emitted only after the request under way has been answered.
    QVERIFY(stopped.wait(60000));
    // Waits until the client is disconnected or the whole reply has arrived.
    QTRY_VERIFY(client.state() == QAbstractSocket::UnconnectedState ||
                received.endsWith(AccountWire::added.toLatin1()));
    QCOMPARE(RawClient::parse(received).text(), AccountWire::added);
    // The registration was written before the server stopped.
    UserStore store(sqliteUrl(), QStringLiteral("after"));
    QCOMPARE(store.open().error(), QString());
    const Result<std::optional<QByteArray>> stored = store.passwordHash(QStringLiteral("最后一位"));
    QCOMPARE(stored.error(), QString());
    QVERIFY(stored.value().has_value());
}

void TestAccountServer::startupErrors() {
    // A usage text that every editor would read as "server unreachable".
    for (const char *usage : {"Error", "OutTime", ""}) {
        // Each usage text in the loop must be refused, with an error naming --usage.
        ServerConfig config;
        const QString error = config
                                  .parse({QStringLiteral("--database"), sqliteUrl(), QStringLiteral("--usage"),
                                          QString::fromLatin1(usage)})
                                  .error();
        QVERIFY2(error.contains(QStringLiteral("--usage")), qPrintable(error));
    }
    // Any other text is kept as given.
    ServerConfig accepted;
    QCOMPARE(
        accepted.parse({QStringLiteral("--database"), sqliteUrl(), QStringLiteral("--usage"), QStringLiteral("欢迎")})
            .error(),
        QString());
    QCOMPARE(accepted.usage, QStringLiteral("欢迎"));

    // A database path inside a missing folder fails to start with "cannot open".
    QVERIFY(start(QStringLiteral("sqlite:") + m_dir->filePath(QStringLiteral("missing/folder/users.db")))
                .contains(QStringLiteral("cannot open")));
    QFile notDb(m_dir->filePath(QStringLiteral("text.db")));
    QVERIFY(notDb.open(QIODevice::WriteOnly));
    // A file of 4096 'x' bytes is not an SQLite database, and start-up says so.
    notDb.write(QByteArray(4096, 'x'));
    notDb.close();
    QVERIFY(start(QStringLiteral("sqlite:") + notDb.fileName()).contains(QStringLiteral("not a database")));

    QCOMPARE(start(sqliteUrl()), QString());
    const quint16 taken = m_server->port();
    // The first server stays alive holding its port, so the second start on that port reports it
    // "in use".
    auto first = std::move(m_server);
    QVERIFY(start(sqliteUrl(), [taken](ServerConfig &c) { c.port = taken; }).contains(QStringLiteral("in use")));

    QFile junk(m_dir->filePath(QStringLiteral("cert.pem")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a certificate");
    junk.close();
    // A certificate file that is not a certificate fails start-up with an error that mentions
    // "certificate".
    QVERIFY(start(sqliteUrl(), [&](ServerConfig &c) {
                c.tlsCert = junk.fileName();
                c.tlsKey = junk.fileName();
            }).contains(QStringLiteral("certificate")));
}

// Generates main() without a GUI application; it runs every slot declared in the class, including
// the two defined below.
QTEST_GUILESS_MAIN(TestAccountServer)
// With a certificate and key, the server speaks only TLS; a client that trusts the certificate
// gets the same replies.
void TestAccountServer::plainHttpOffLoopbackIsWarnedOf() {
    // On loopback no warning about plain HTTP may appear; failOnWarning makes such a warning fail
    // the test.
    const QRegularExpression warning(QStringLiteral("travel in the clear"));
    QTest::failOnWarning(warning);
    QCOMPARE(start(sqliteUrl()), QString());
    m_server.reset();
    // Bound to every IPv4 address, the server must warn once; ignoreMessage takes that warning and
    // fails the test if it never comes.
    QTest::ignoreMessage(QtWarningMsg, warning);
    QCOMPARE(start(sqliteUrl(), [](ServerConfig &config) { config.address = QHostAddress(QHostAddress::AnyIPv4); }),
             QString());
}

// Starts the server with the test certificate and key, then checks which clients it accepts and
// how failed handshakes are logged.
void TestAccountServer::tlsExchange() {
    if (!QSslSocket::supportsSsl())
        QSKIP("this Qt has no TLS support");
    const QString data = QStringLiteral(PAGORA_SERVER_TEST_DATA);
    QCOMPARE(start(sqliteUrl(),
                   [&data](ServerConfig &c) {
                       c.tlsCert = data + QStringLiteral("/tls-cert.pem");
                       c.tlsKey = data + QStringLiteral("/tls-key.pem");
                   }),
             QString());
    QFile cert(data + QStringLiteral("/tls-cert.pem"));
    QVERIFY(cert.open(QIODevice::ReadOnly));
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    // The client trusts only the test certificate.
    trust.setCaCertificates(QSslCertificate::fromDevice(&cert, QSsl::Pem));
    static QStringList lines;
    lines.clear();
    // Captures the log to count the refusal line of the failed handshakes.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines.append(m); });
    auto restoreHandler = qScopeGuard([previous] { qInstallMessageHandler(previous); });

    // The reply text, or empty when the handshake failed.
    auto fetch = [this](const QSslConfiguration &configuration) {
        // Each call makes a new connection with the given configuration.
        QSslSocket socket;
        socket.setSslConfiguration(configuration);
        QByteArray received;
        QList<QSslError> errors;
        QEventLoop loop;
        connect(&socket, &QSslSocket::readyRead, &loop, [&] { received += socket.readAll(); });
        // Any TLS error makes the result empty, even if bytes arrived.
        connect(&socket, &QSslSocket::sslErrors, &loop, [&](const QList<QSslError> &e) { errors += e; });
        connect(&socket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
        connect(&socket, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server->port(), QStringLiteral("localhost"));
        socket.write(get(AccountWire::checkConnectPath));
        loop.exec();
        received += socket.readAll();
        return errors.isEmpty() ? RawClient::parse(received).text() : QString();
    };
    const QString connected = AccountWire::connectedReply;
    QCOMPARE(fetch(trust), connected);

    // TLS 1.2 only with forward-secret AEAD suites; older protocols and CBC suites are refused.
    QSslConfiguration tls12 = trust;
    // A TLS 1.2 client offering only an ECDHE AES-GCM suite is accepted.
    tls12.setProtocol(QSsl::TlsV1_2);
    tls12.setCiphers({QSslCipher(QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256"))});
    QCOMPARE(fetch(tls12), connected);
    QSslConfiguration cbc = trust;
    cbc.setProtocol(QSsl::TlsV1_2);
    cbc.setCiphers({QSslCipher(QStringLiteral("ECDHE-ECDSA-AES128-SHA"))});
    // The same protocol with only a CBC suite fails the handshake and returns empty.
    QCOMPARE(fetch(cbc), QString());

    // A client that speaks plain HTTP to it gets no reply.
    QCOMPARE(exchange(m_server->port(), get(AccountWire::checkConnectPath), 10000).status, 0);

    // Failed handshakes are counted, in one line per address.
    m_server->flushRefusalLog();
    // After the flush, the CBC client and the plain-HTTP client, both from loopback, give a single
    // aggregated line.
    qInstallMessageHandler(previous);
    restoreHandler.dismiss();
    const QStringList refused = lines.filter(QStringLiteral("refused"));
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.first().contains(QStringLiteral("(TLS handshake failed)")), qPrintable(refused.first()));

    // A key that belongs to another certificate is a start-up error.
    m_server.reset();
    // A key that does not match the certificate stops start-up with an error saying so.
    const QString error = start(sqliteUrl(), [&data](ServerConfig &c) {
        c.tlsCert = data + QStringLiteral("/tls-cert.pem");
        c.tlsKey = data + QStringLiteral("/other-key.pem");
    });
    QVERIFY2(error.contains(QStringLiteral("does not belong to the certificate")), qPrintable(error));
}

#include "tst_accountserver.moc"
