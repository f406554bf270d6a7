// Two pagora-server processes on one PostgreSQL database behind HAProxy: either one signs in,
// the limits hold across both, a crashed process loses no answered registration, and both come
// back by themselves after the database does.
#include "balancedcluster.h"
#include "passwordhasher.h"
#include "rawclient.h"
#include "userstore.h"

#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>

using RawClient::escaped;
using RawClient::exchange;
using RawClient::get;

namespace {

QByteArray loginTarget(const QString &name, const QString &password) {
    return "/login.asp?username=" + escaped(name) + "&password=" + escaped(password);
}

QByteArray registerTarget(const QString &name, const QString &password) {
    return "/reg.asp?username=" + escaped(name) + "&password=" + escaped(password) + "&qq=10086";
}

// One line of a server's /metrics, e.g. `pagora_requests_total{path="/login.asp",outcome="no"}`;
// 0 when the server has not counted it yet.
int metric(quint16 port, const QString &name) {
    const QString text = exchange(port, get("/metrics")).text();
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(name + QLatin1Char(' ')))
            return line.mid(name.size() + 1).toInt();
    }
    return 0;
}

QString loginCount(const char *outcome) {
    return QStringLiteral("pagora_requests_total{path=\"/login.asp\",outcome=\"%1\"}").arg(QLatin1String(outcome));
}

} // namespace

class TestScaleOut : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void signInThroughEitherProcess();
    void limitsHoldAcrossProcesses();
    void crashLosesNoAnsweredRegistration();
    void bothRecoverAfterDatabaseOutage();

private:
    QString word(const QByteArray &target) { return exchange(m_cluster->port(), get(target)).text(); }
    QString wordFrom(int server, const QByteArray &target) {
        return exchange(m_cluster->serverPort(server), get(target)).text();
    }

    std::unique_ptr<BalancedCluster> m_cluster;
};

void TestScaleOut::init() {
    const QString database = qEnvironmentVariable("PAGORA_TEST_POSTGRESQL");
    if (database.isEmpty())
        QSKIP("no PostgreSQL here: set PAGORA_TEST_POSTGRESQL=postgresql://... (scripts/test.sh does)");
    if (!BalancedCluster::haproxyAvailable())
        QSKIP("no /usr/sbin/haproxy here: install the Debian package haproxy (scripts/setup.sh does)");
    {
        UserStore cleaner(database, QStringLiteral("cleaner"));
        const Status opened = cleaner.open();
        QVERIFY2(opened.ok(), qPrintable(opened.error()));
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("cleaner")));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM users")));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM pagora_limits")));
    }
    m_cluster = std::make_unique<BalancedCluster>();
    BalancedCluster::Options options;
    options.serverExecutable = QStringLiteral(PAGORA_SERVER_EXECUTABLE);
    options.database = database;
    // Every test client comes from loopback: registrations are not limited here.
    options.serverArguments = {
        QStringLiteral("--argon2-ops"),    QString::number(PasswordHasher::minimumOpsLimit()),
        QStringLiteral("--argon2-mem"),    QString::number(PasswordHasher::minimumMemLimit() / 1024),
        QStringLiteral("--registrations"), QStringLiteral("0")};
    const QString error = m_cluster->start(options);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(word("/CheckConnect.html"), QStringLiteral("网络已连接上"), 60000);
}

void TestScaleOut::cleanup() {
    if (m_cluster && QTest::currentTestFailed())
        qWarning().noquote() << m_cluster->logs();
    m_cluster.reset();
}

// An account made through one process signs in through the other, and the balancer uses both.
void TestScaleOut::signInThroughEitherProcess() {
    QCOMPARE(word(registerTarget("alice", "right123")), QStringLiteral("added"));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(word(loginTarget("alice", "right123")), QStringLiteral("okay"));
    for (int server = 0; server < m_cluster->servers(); ++server) {
        QVERIFY2(metric(m_cluster->serverPort(server), loginCount("okay")) >= 1,
                 qPrintable(QStringLiteral("server %1 signed nobody in").arg(server)));
        QCOMPARE(wordFrom(server, loginTarget("alice", "right123")), QStringLiteral("okay"));
    }
}

// A burst of guesses spread over both processes gets no more checks than one process allows
// (five failures of a name from an address), and the name stays closed on both.
void TestScaleOut::limitsHoldAcrossProcesses() {
    QCOMPARE(word(registerTarget("alice", "right123")), QStringLiteral("added"));
    QList<QByteArray> guesses;
    for (int i = 0; i < 30; ++i)
        guesses.append(get(loginTarget("alice", QStringLiteral("wrong%1").arg(i, 3, 10, QLatin1Char('0')))));
    QHash<QString, int> replies;
    for (const RawClient::Reply &reply :
         RawClient::exchangeAll(m_cluster->port(), guesses, QHostAddress(QHostAddress::LocalHost)))
        ++replies[reply.text()];
    QVERIFY2(replies.value(QStringLiteral("no")) >= 1 && replies.value(QStringLiteral("no")) <= 5,
             qPrintable(QStringLiteral("%1 guesses checked").arg(replies.value(QStringLiteral("no")))));
    QCOMPARE(replies.value(QStringLiteral("no")) + replies.value(QStringLiteral("too many attempts")), 30);

    // The servers checked exactly the guesses answered "no", and each got a share of the burst.
    int checked = 0;
    for (int server = 0; server < m_cluster->servers(); ++server) {
        const quint16 port = m_cluster->serverPort(server);
        checked += metric(port, loginCount("no"));
        QVERIFY2(metric(port, loginCount("no")) + metric(port, loginCount("too many attempts")) >= 1,
                 qPrintable(QStringLiteral("server %1 got no guess").arg(server)));
    }
    QCOMPARE(checked, replies.value(QStringLiteral("no")));

    QCOMPARE(word(loginTarget("alice", "right123")), QStringLiteral("too many attempts"));
    for (int server = 0; server < m_cluster->servers(); ++server)
        QCOMPARE(wordFrom(server, loginTarget("alice", "right123")), QStringLiteral("too many attempts"));
}

// One process is killed while registrations stream in: every name that was answered "added"
// signs in afterwards (through the survivor).
void TestScaleOut::crashLosesNoAnsweredRegistration() {
    const int total = 120;
    const int parallel = 16;
    int next = 0;
    int open = 0;
    int answered = 0;
    int addedBeforeKill = -1;
    QStringList added;
    QEventLoop loop;
    std::function<void()> launch;
    launch = [&] {
        while (open < parallel && next < total) {
            const QString name = QStringLiteral("用户%1").arg(next++);
            auto *socket = new QTcpSocket(&loop);
            auto *received = new QByteArray;
            ++open;
            connect(socket, &QTcpSocket::readyRead, &loop, [socket, received] { *received += socket->readAll(); });
            connect(socket, &QTcpSocket::disconnected, &loop, [&, socket, received, name] {
                *received += socket->readAll();
                if (RawClient::parse(*received).text() == QLatin1String("added"))
                    added.append(name);
                delete received;
                socket->deleteLater();
                --open;
                // Killed mid-load: with a full window of registrations under way.
                if (++answered == 20) {
                    m_cluster->kill(0);
                    addedBeforeKill = int(added.size());
                }
                launch();
                if (open == 0)
                    loop.quit();
            });
            socket->connectToHost(QHostAddress::LocalHost, m_cluster->port());
            socket->write(get(registerTarget(name, "right123")));
        }
    };
    launch();
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(open, 0);
    QVERIFY(addedBeforeKill > 0);
    // The survivor went on registering after the crash.
    QVERIFY2(added.size() > addedBeforeKill, qPrintable(QString::number(added.size())));
    QStringList lost;
    for (const QString &name : std::as_const(added)) {
        if (word(loginTarget(name, "right123")) != QLatin1String("okay"))
            lost.append(name);
    }
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char(' '))));
}

// PostgreSQL stops and starts under both processes: each answers "server error" meanwhile and
// signs in again by itself afterwards, directly and through the balancer.
void TestScaleOut::bothRecoverAfterDatabaseOutage() {
    const QString stopCommand = qEnvironmentVariable("PAGORA_TEST_POSTGRESQL_STOP");
    const QString startCommand = qEnvironmentVariable("PAGORA_TEST_POSTGRESQL_START");
    if (stopCommand.isEmpty() || startCommand.isEmpty())
        QSKIP("needs PAGORA_TEST_POSTGRESQL_STOP and _START (scripts/test.sh sets them)");
    auto run = [](const QString &command) {
        return QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    };
    QCOMPARE(word(registerTarget("alice", "right123")), QStringLiteral("added"));
    for (int server = 0; server < m_cluster->servers(); ++server)
        QCOMPARE(wordFrom(server, loginTarget("alice", "right123")), QStringLiteral("okay"));

    QCOMPARE(run(stopCommand), 0);
    auto restart = qScopeGuard([&] { run(startCommand); });
    for (int server = 0; server < m_cluster->servers(); ++server) {
        QCOMPARE(exchange(m_cluster->serverPort(server), get("/healthz")).status, 503);
        QCOMPARE(wordFrom(server, loginTarget("alice", "right123")), QStringLiteral("server error"));
    }
    restart.dismiss();
    QCOMPARE(run(startCommand), 0);
    for (int server = 0; server < m_cluster->servers(); ++server)
        QTRY_COMPARE_WITH_TIMEOUT(wordFrom(server, loginTarget("alice", "right123")), QStringLiteral("okay"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(word(loginTarget("alice", "right123")), QStringLiteral("okay"), 60000);
    QCOMPARE(word(registerTarget("bob", "right123")), QStringLiteral("added"));
}

QTEST_GUILESS_MAIN(TestScaleOut)
#include "tst_scaleout.moc"
