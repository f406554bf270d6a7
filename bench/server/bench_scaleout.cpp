// Two pagora-server processes on one PostgreSQL database behind HAProxy (tcp mode, round robin),
// all on loopback: sign-ins per second and latency with 1, 8 and 64 clients beside the Argon2id
// hash alone; guesses checked and real clients served under a 500-guess burst and a 1,000-socket
// idle flood; the time from PostgreSQL back up to the first good sign-in.
// Needs PAGORA_TEST_POSTGRESQL and its _STOP and _START commands (scripts/bench-scaleout.sh sets
// them) and /usr/sbin/haproxy. Usage: bench_scaleout [--argon2-ops N --argon2-mem KIB] [--window S]
#include "balancedcluster.h"
#include "hashfloor.h"
#include "passwordhasher.h"
#include "userstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

QHostAddress loopback(int n) {
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

// Produces one complete GET with no Connection header, so under HTTP/1.1 the connection stays open
// for the next request. Name and password are percent-encoded as UTF-8, which the non-ASCII user
// names need. Callers that want the server to close afterwards splice in "Connection: close" by
// replacing the request line's ending.
QByteArray request(const char *page, const QString &name, const QString &password) {
    return QByteArray("GET /") + page + "?username=" + QUrl::toPercentEncoding(name) +
           "&password=" + QUrl::toPercentEncoding(password) + "&qq=10086 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Names are non-ASCII so every request exercises the encoding path; userName(5) gives "用户5".
QString userName(int i) {
    return QStringLiteral("用户%1").arg(i);
}

// Tallies for one run of drive; latencies include replies whose body was not the expected one.
struct Figures {
    int answered = 0; // requests that got the expected reply
    int failed = 0;   // other replies, cut connections
    double seconds = 0;
    QList<double> latencies; // ms, of every request that got a reply
    // Rate counts only expected replies over the whole wall time, so failures lower it; zero
    // seconds gives 0 rather than dividing by zero.
    double perSecond() const { return seconds > 0 ? answered / seconds : 0; }
    // Sorts a copy and takes index floor(size * p), clamped to the last element: with 100
    // latencies p=0.5 picks index 50 and p=0.99 index 99, the maximum; with 10 latencies p=0.99
    // also picks the maximum.
    double percentile(double p) const {
        if (latencies.isEmpty())
            return 0;
        QList<double> sorted = latencies;
        std::sort(sorted.begin(), sorted.end());
        return sorted[qMin(sorted.size() - 1, qsizetype(sorted.size() * p))];
    }
    // Percentage of counted requests that got the expected reply; 0 when nothing was counted, not
    // 100.
    double successRate() const { return answered + failed > 0 ? 100.0 * answered / (answered + failed) : 0; }
};

// `clients` keep-alive clients, client i from 127.0.0.(firstHost + i % 8), each sending its next
// request when the last is answered, until `total` requests are answered or `durationMs` pass.
// A cut connection counts as a failed request and is made again.
Figures drive(quint16 port, int clients, int total, qint64 durationMs, int firstHost,
              const std::function<QByteArray(int)> &next, const QByteArray &expected) {
    // Per-client state: the socket is owned here, buffer gathers a possibly partial reply, started
    // times the request in flight, and waiting is true from write until the full reply or a cut.
    struct Client {
        std::unique_ptr<QTcpSocket> socket;
        QByteArray buffer;
        QElapsedTimer started;
        bool waiting = false;
    };
    Figures figures;
    QEventLoop loop;
    QElapsedTimer wall;
    wall.start();
    // A single counter shared by all clients and passed to next(), so request numbers are global:
    // with 8 clients the first eight requests are 0 to 7 in client order.
    int sent = 0;
    bool finished = false;
    // Sized once and never resized, so the lambdas can safely look clients up by index each time
    // instead of holding pointers.
    std::vector<Client> all(clients);
    // Declared before it is defined so the reconnect timer inside it can call it again through the
    // captured reference.
    std::function<void(int)> connectClient;
    // Stops a client when finished, when total requests are sent (total 0 means no count limit) or
    // when the time is up (durationMs 0 means no time limit). The loop quits only once no client
    // is still waiting, so replies already in flight are counted: with total 48 the 48th request
    // is sent, and the loop ends when the last outstanding reply arrives.
    std::function<void(int)> sendNext = [&](int i) {
        Client &c = all[i];
        const bool timeUp = durationMs > 0 && wall.elapsed() >= durationMs;
        if (finished || (total > 0 && sent >= total) || timeUp) {
            c.waiting = false;
            bool anyWaiting = false;
            for (const Client &other : all)
                anyWaiting = anyWaiting || other.waiting;
            if (!anyWaiting) {
                finished = true;
                loop.quit();
            }
            return;
        }
        c.buffer.clear();
        c.started.start();
        c.waiting = true;
        // The write happens right after connectToHost; the socket holds the bytes until the
        // connection opens.
        c.socket->write(next(sent++));
    };
    connectClient = [&](int i) {
        Client &c = all[i];
        // The old socket is handed to deleteLater rather than destroyed, since its queued signals
        // may still be pending; cut ignores them by comparing sockets.
        if (c.socket)
            c.socket.release()->deleteLater();
        c.socket = std::make_unique<QTcpSocket>();
        QTcpSocket *socket = c.socket.get();
        // Source address 127.0.0.(firstHost + i % 8): with firstHost 2, clients 0 to 7 use .2 to
        // .9 and client 8 wraps back to .2.
        socket->bind(loopback(firstHost + i % 8));
        // A reply is complete only once headers and Content-Length bytes of body are in; then
        // latency is recorded, the body compared with expected, and the same connection sends the
        // next request.
        QObject::connect(socket, &QTcpSocket::readyRead, &loop, [&, i, socket] {
            Client &c = all[i];
            c.buffer += socket->readAll();
            const qsizetype end = c.buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const qsizetype at = c.buffer.indexOf("Content-Length: ");
            // The length is the text between "Content-Length: " (16 characters) and the next CRLF.
            const int length = c.buffer.mid(at + 16, c.buffer.indexOf("\r\n", at) - at - 16).toInt();
            // Example: headers ending at index 100 with length 4 need at least 108 bytes; the body
            // is then bytes 104 to 107.
            if (c.buffer.size() < end + 4 + length)
                return;
            figures.latencies.append(c.started.nsecsElapsed() / 1e6);
            if (c.buffer.mid(end + 4, length) == expected)
                ++figures.answered;
            else
                ++figures.failed;
            c.waiting = false;
            sendNext(i);
        });
        // Handles a disconnect or error of the current socket only. A request in flight counts as
        // failed and is not resent; after reconnecting, sendNext issues a fresh request number.
        auto cut = [&, i, socket] {
            Client &c = all[i];
            if (c.socket.get() != socket)
                return;
            if (c.waiting)
                ++figures.failed;
            c.waiting = false;
            if (finished)
                return;
            // Made again a moment later, so that a refusing proxy is not hammered.
            QTimer::singleShot(20, &loop, [&, i] {
                if (!finished) {
                    connectClient(i);
                    sendNext(i);
                }
            });
        };
        // Queued, so the handler runs after the socket has finished emitting, not inside its own
        // signal where it would be replaced.
        QObject::connect(socket, &QTcpSocket::disconnected, &loop, cut, Qt::QueuedConnection);
        QObject::connect(socket, &QTcpSocket::errorOccurred, &loop, cut, Qt::QueuedConnection);
        socket->connectToHost(QHostAddress::LocalHost, port);
    };
    // Each client starts connecting and has its first request queued at once, so all clients begin
    // together.
    for (int i = 0; i < clients; ++i) {
        connectClient(i);
        sendNext(i);
    }
    // A cap on the whole run: the window plus 120 s, or 15 minutes when only the request count
    // bounds it, so a stalled server cannot hang the bench.
    QTimer::singleShot(durationMs > 0 ? durationMs + 120000 : 900000, &loop, &QEventLoop::quit); // bounded
    loop.exec();
    // Set after the loop ends so cut handlers still queued see it and do not reconnect.
    finished = true;
    figures.seconds = wall.nsecsElapsed() / 1e9;
    for (Client &c : all)
        if (c.socket)
            c.socket.release()->deleteLater();
    // Runs the pending deferred deletions now, so released sockets, whose lambdas refer to this
    // function's locals, are gone before they go out of scope.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return figures;
}

// 1,000 sockets from one address that connect and send nothing; each is made again shortly
// after the proxy or a server cuts it off.
class IdleFlood {
public:
    // Every socket is a child of m_owner and uses it as connection context, so destroying the
    // flood deletes the sockets and cancels their pending timers.
    IdleFlood(quint16 port, const QHostAddress &from, int sockets) : m_port(port), m_from(from) {
        for (int i = 0; i < sockets; ++i) {
            auto *socket = new QTcpSocket(&m_owner);
            auto again = [this, socket] {
                // Adds one per disconnected and per errorOccurred signal, so it counts signals
                // rather than distinct sockets.
                ++m_cutOff;
                if (m_stopped)
                    return;
                QTimer::singleShot(100, &m_owner, [this, socket] {
                    if (m_stopped)
                        return;
                    // Resets the socket to the unconnected state so it can be bound and connect
                    // again.
                    socket->abort();
                    socket->bind(m_from);
                    socket->connectToHost(QHostAddress::LocalHost, m_port);
                });
            };
            QObject::connect(socket, &QTcpSocket::connected, &m_owner, [this] { ++m_connected; });
            QObject::connect(socket, &QTcpSocket::disconnected, &m_owner, again, Qt::QueuedConnection);
            QObject::connect(socket, &QTcpSocket::errorOccurred, &m_owner, again, Qt::QueuedConnection);
            socket->bind(m_from);
            socket->connectToHost(QHostAddress::LocalHost, m_port);
        }
    }
    // Only stops reconnecting; open sockets stay until the flood is destroyed at the end of its
    // scope.
    void stop() { m_stopped = true; }
    int cutOff() const { return m_cutOff; }

private:
    QObject m_owner;
    quint16 m_port;
    QHostAddress m_from;
    bool m_stopped = false;
    int m_connected = 0;
    int m_cutOff = 0;
};

// First three fields of /proc/loadavg, the 1, 5 and 15 minute averages; "?" if the file cannot be
// read.
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

// True only if the command exits normally with code 0 within 120 s; standard output is discarded.
bool runShell(const QString &command) {
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return shell.waitForFinished(120000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

// A one-shot blocking sign-in that reads until the server closes the connection or stays silent
// for 5 s. It returns the body after the headers, or an empty string when it cannot connect or no
// header end arrives.
QString signInWord(quint16 port, const QString &name, const QString &password) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return QString();
    // "Connection: close" makes the server end the connection after its reply, which is what ends
    // the read loop.
    socket.write(request("login.asp", name, password).replace("HTTP/1.1\r\n", "HTTP/1.1\r\nConnection: close\r\n"));
    QByteArray received;
    while (socket.waitForReadyRead(5000))
        received += socket.readAll();
    received += socket.readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    return end < 0 ? QString() : QString::fromUtf8(received.mid(end + 4));
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    quint64 ops = PasswordHasher::defaultOpsLimit();
    quint64 memKib = PasswordHasher::defaultMemLimit() / 1024;
    int windowSeconds = 60;
    const QStringList args = app.arguments();
    // Flags are read as flag-value pairs and unknown arguments are ignored; a flag in last
    // position has no value and is skipped. A value that is not a number turns into 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--argon2-ops"))
            ops = args[i + 1].toULongLong();
        if (args[i] == QLatin1String("--argon2-mem"))
            memKib = args[i + 1].toULongLong();
        if (args[i] == QLatin1String("--window"))
            windowSeconds = args[i + 1].toInt();
    }
    const QString database = qEnvironmentVariable("PAGORA_TEST_POSTGRESQL");
    const QString stopCommand = qEnvironmentVariable("PAGORA_TEST_POSTGRESQL_STOP");
    const QString startCommand = qEnvironmentVariable("PAGORA_TEST_POSTGRESQL_START");
    // Exit code 2 means the environment is not set up; 1 means a step failed at run time.
    if (database.isEmpty() || stopCommand.isEmpty() || startCommand.isEmpty() || !BalancedCluster::haproxyAvailable()) {
        std::fprintf(stderr, "bench_scaleout: needs PAGORA_TEST_POSTGRESQL, its _STOP and _START commands "
                             "(scripts/bench-scaleout.sh sets them) and /usr/sbin/haproxy\n");
        return 2;
    }
    const int threads = QThread::idealThreadCount();
    std::printf("Argon2id ops %llu, memory %llu KiB; %d processors; load average at start %s\n",
                static_cast<unsigned long long>(ops), static_cast<unsigned long long>(memKib), threads,
                qPrintable(loadAverage()));

    // Floor: the hash alone, one verify at a time and on every processor at once.
    const PasswordHasher hasher(ops, memKib * 1024);
    // Called with threads * 8, e.g. 64 on 8 processors; its per-verify time and rate are the floor
    // every later rate is compared with.
    const Result<HashFloor> measured = measureHashFloor(hasher, threads * 8);
    if (!measured.ok()) {
        std::fprintf(stderr, "bench_scaleout: %s\n", qPrintable(measured.error()));
        return 1;
    }
    const double hashMs = measured.value().msPerVerify;
    const double floorPerSecond = measured.value().verifiesPerSecond;

    {
        // Opened through UserStore under the name "cleaner", then raw queries on that connection
        // empty users and pagora_limits, so accounts and failure counts from earlier runs carry
        // over to none of the figures. The query results are not checked.
        UserStore cleaner(database, QStringLiteral("cleaner"));
        const Status opened = cleaner.open();
        if (!opened.ok()) {
            std::fprintf(stderr, "bench_scaleout: %s\n", qPrintable(opened.error()));
            return 1;
        }
        QSqlQuery(QSqlDatabase::database(QStringLiteral("cleaner"))).exec(QStringLiteral("DELETE FROM users"));
        QSqlQuery(QSqlDatabase::database(QStringLiteral("cleaner"))).exec(QStringLiteral("DELETE FROM pagora_limits"));
    }
    BalancedCluster cluster;
    BalancedCluster::Options options;
    // The server binary is found relative to this bench's own directory.
    options.serverExecutable =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../../src/server/pagora-server");
    options.database = database;
    // The limits as shipped (5 failures a minute per name and address); registrations are not
    // limited, since every client here comes through the proxy's one address.
    options.serverArguments = {QStringLiteral("--argon2-ops"),    QString::number(ops),
                               QStringLiteral("--argon2-mem"),    QString::number(memKib),
                               QStringLiteral("--registrations"), QStringLiteral("0")};
    const QString error = cluster.start(options);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench_scaleout: %s\n", qPrintable(error));
        return 1;
    }
    const quint16 port = cluster.port();
    // Waits up to 600 tries 100 ms apart, about 60 s, for an unknown-user sign-in to answer "no"
    // through the proxy; if that never comes, the bench goes on regardless.
    for (int i = 0; i < 600 && signInWord(port, QStringLiteral("nobody"), QStringLiteral("x")) != QLatin1String("no");
         ++i)
        QThread::msleep(100);

    // With total 64 and request index i naming userName(i), the 8 clients register 用户0 to 用户63.
    const int users = 64;
    const Figures reg = drive(
        port, 8, users, 0, 2, [](int i) { return request("reg.asp", userName(i), QStringLiteral("password1")); },
        "added");
    std::printf("through HAProxy to %d processes; registrations: %.1f/s with 8 clients (%d failed)\n",
                cluster.servers(), reg.perSecond(), reg.failed);
    std::printf("%-34s %10s %9s %9s   %-24s %s\n", "", "figure", "p50 ms", "p99 ms", "floor", "ratio");
    for (int clients : {1, 8, 64}) {
        // At least 48 requests: 48 for 1 and 8 clients, 192 for 64; userName(i % 64) cycles
        // through the registered users.
        const int total = qMax(48, clients * 3);
        const Figures f = drive(
            port, clients, total, 0, 2,
            [](int i) { return request("login.asp", userName(i % 64), QStringLiteral("password1")); }, "okay");
        // The last column is the measured rate as a percentage of the hash-only floor rate.
        std::printf("%-34s %8.1f/s %9.1f %9.1f   %6.1f/s, %5.1f ms hash   %3.0f %%%s\n",
                    qPrintable(QStringLiteral("sign-ins, %1 clients (%2 failed)").arg(clients).arg(f.failed)),
                    f.perSecond(), f.percentile(0.5), f.percentile(0.99), floorPerSecond, hashMs,
                    100.0 * f.perSecond() / floorPerSecond, clients == 1 ? " (one at a time: latency-bound)" : "");
    }

    // The attack: 500 guesses at one account from 127.0.0.66 as fast as the proxy lets them in,
    // while 127.0.0.67 holds 1,000 idle sockets; real clients from 127.0.0.2-9 sign in meanwhile.
    int checked = 0, throttled = 0, guessesUnanswered = 0, guessesSent = 0;
    {
        // The flood starts first, and 3 s of event processing lets its connections open before the
        // guesses begin.
        IdleFlood flood(port, loopback(67), 1000);
        QEventLoop settle;
        QTimer::singleShot(3000, &settle, &QEventLoop::quit);
        settle.exec();
        QEventLoop attack;
        int open = 0;
        // Keeps up to 16 guess connections open, each sending one request for 用户0 with a distinct
        // wrong password, until 500 are sent; every finished guess frees a slot and refills it.
        std::function<void()> launch = [&] {
            while (open < 16 && guessesSent < 500) {
                auto *socket = new QTcpSocket(&attack);
                // Heap-allocated because both the read and the done handlers share it beyond this
                // iteration; done deletes it.
                auto *received = new QByteArray;
                ++open;
                socket->bind(loopback(66));
                QObject::connect(socket, &QTcpSocket::readyRead, &attack,
                                 [socket, received] { *received += socket->readAll(); });
                // Bound to both disconnect and error, so the "done" property makes it run once per
                // socket. An empty reply or any body other than "no" or "too many attempts" counts
                // as unanswered.
                auto done = [&, socket, received] {
                    if (!socket->property("done").isNull())
                        return;
                    socket->setProperty("done", true);
                    *received += socket->readAll();
                    const QByteArray body = received->mid(received->indexOf("\r\n\r\n") + 4);
                    if (received->isEmpty())
                        ++guessesUnanswered;
                    else if (body == "no")
                        ++checked;
                    else if (body == "too many attempts")
                        ++throttled;
                    else
                        ++guessesUnanswered;
                    delete received;
                    socket->deleteLater();
                    --open;
                    launch();
                    // No connections open after the refill means all 500 guesses are settled.
                    if (open == 0)
                        attack.quit();
                };
                QObject::connect(socket, &QTcpSocket::disconnected, &attack, done, Qt::QueuedConnection);
                QObject::connect(socket, &QTcpSocket::errorOccurred, &attack, done, Qt::QueuedConnection);
                socket->connectToHost(QHostAddress::LocalHost, port);
                socket->write(request("login.asp", userName(0), QStringLiteral("guess%1").arg(guessesSent++))
                                  .replace("HTTP/1.1\r\n", "HTTP/1.1\r\nConnection: close\r\n"));
            }
        };
        // The timer belongs to the attack loop but fires in whichever loop runs in this thread,
        // here drive's, so guesses and real sign-ins proceed together.
        QTimer::singleShot(0, &attack, launch);
        // The guesses run beside the real clients, for the whole window.
        const Figures real = drive(
            port, 8, 0, qint64(windowSeconds) * 1000, 2,
            [](int i) { return request("login.asp", userName(1 + i % 63), QStringLiteral("password1")); }, "okay");
        // Guesses still open after the window get up to 120 s more in their own loop.
        if (open > 0) {
            QTimer::singleShot(120000, &attack, &QEventLoop::quit);
            attack.exec();
        }
        // Stops reconnects before the report; the sockets close when the flood leaves this block.
        flood.stop();
        std::printf("%-34s %10d %9s %9s   %-24s\n",
                    qPrintable(QStringLiteral("guesses checked in %1 s").arg(windowSeconds)), checked, "", "",
                    "limit 5 a minute (name+address)");
        std::printf("  of %d guesses in %d s: %d checked, %d refused unchecked, %d cut off or unanswered\n",
                    guessesSent, windowSeconds, checked, throttled, guessesUnanswered);
        std::printf("%-34s %9.1f %% %9.1f %9.1f   %-24s %s\n", "real clients' sign-ins succeeded", real.successRate(),
                    real.percentile(0.5), real.percentile(0.99), "goal >= 95 %",
                    qPrintable(QStringLiteral("(%1 of %2, %3/s)")
                                   .arg(real.answered)
                                   .arg(real.answered + real.failed)
                                   .arg(real.perSecond(), 0, 'f', 1)));
        std::printf("  idle flood: 1000 sockets from 127.0.0.67, cut off %d times\n", flood.cutOff());
    }

    // PostgreSQL stops for 3 s and starts again: how long until a sign-in through the proxy (and
    // directly on a server) succeeds once pg_ctl says it accepts connections.
    if (!runShell(stopCommand)) {
        std::fprintf(stderr, "bench_scaleout: could not stop PostgreSQL\n");
        return 1;
    }
    // The database stays down for 3 s before the start command runs.
    QThread::sleep(3);
    if (!runShell(startCommand)) {
        std::fprintf(stderr, "bench_scaleout: could not start PostgreSQL\n");
        return 1;
    }
    // Timing starts once the start command has returned successfully.
    QElapsedTimer back;
    back.start();
    double direct = -1, proxied = -1;
    // Polls directly on the first server and through the proxy until both succeed or 60 s pass; a
    // path that never succeeds prints -1.
    while ((direct < 0 || proxied < 0) && back.elapsed() < 60000) {
        if (direct < 0 && signInWord(cluster.serverPort(0), userName(2), QStringLiteral("password1")) == "okay")
            direct = back.elapsed() / 1000.0;
        if (proxied < 0 && signInWord(port, userName(3), QStringLiteral("password1")) == "okay")
            proxied = back.elapsed() / 1000.0;
        // With 20 ms between rounds, each figure is accurate to about one round, sign-in time
        // included.
        QThread::msleep(20);
    }
    std::printf("%-34s %9.2f s %19s   %-24s\n", "database back -> sign-in (proxy)", proxied, "", "goal <= 2 s");
    std::printf("%-34s %9.2f s\n", "database back -> sign-in (server)", direct);
    std::printf("load average at end %s\n", qPrintable(loadAverage()));
    return 0;
}
