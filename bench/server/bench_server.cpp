// Throughput, latency and memory of pagora-server on loopback: registrations, then sign-ins with
// 1, 8 and 64 concurrent keep-alive clients. Argon2id dominates, so the hash alone is timed first
// as the floor the server cannot beat. Usage: bench_server [--argon2-ops N --argon2-mem KIB]
#include "base/account/accountwire.h"
#include "hashfloor.h"
#include "passwordhasher.h"
#include "serverprotocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>
#include <algorithm>
#include <cstdio>

namespace {

// The results of one run: completed requests per second of wall time, median and 99th-percentile
// latency in milliseconds, and failures, which include requests that never got an answer.
struct Figures {
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    int failures = 0;
};

// `clients` keep-alive connections, each sending its requests one after the other.
Figures run(quint16 port, int clients, int total, const std::function<QByteArray(int)> &request,
            const QByteArray &expected) {
    // One entry per completed response, in milliseconds, measured from that socket's last send;
    // sorted only after the loop ends.
    QList<double> latencies;
    int sent = 0;
    int done = 0;
    int failures = 0;
    QEventLoop loop;
    QList<QTcpSocket *> sockets;
    QHash<QTcpSocket *, QElapsedTimer> started;
    QHash<QTcpSocket *, QByteArray> buffers;
    // Each socket has at most one request in flight, so its own timer and buffer can be reset
    // here. Requests are numbered globally by `sent`, and sending stops once `total` have gone
    // out, so surplus clients stay idle.
    auto sendNext = [&](QTcpSocket *socket) {
        if (sent >= total)
            return;
        started[socket].start();
        buffers[socket].clear();
        socket->write(request(sent++));
    };
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < clients; ++i) {
        auto *socket = new QTcpSocket;
        sockets.append(socket);
        // Bytes pile up until the headers end and the whole body has arrived. The offset 16 is the
        // length of "Content-Length: ", so "Content-Length: 5\r\n" yields 5. A wrong body still
        // counts as done but is also counted as a failure, and the socket then sends its next
        // request on the same connection.
        QObject::connect(socket, &QTcpSocket::readyRead, &loop, [&, socket] {
            QByteArray &buffer = buffers[socket];
            buffer += socket->readAll();
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const qsizetype at = buffer.indexOf("Content-Length: ");
            const int length = buffer.mid(at + 16, buffer.indexOf("\r\n", at) - at - 16).toInt();
            if (buffer.size() < end + 4 + length)
                return;
            latencies.append(started[socket].nsecsElapsed() / 1e6);
            if (buffer.mid(end + 4, length) != expected)
                ++failures;
            if (++done >= total)
                loop.quit();
            sendNext(socket);
        });
        // Any error on any socket ends the whole run; requests left unanswered are then counted
        // through `total - done`.
        QObject::connect(socket, &QTcpSocket::errorOccurred, &loop, [&] {
            ++failures;
            loop.quit();
        });
        socket->connectToHost(QHostAddress::LocalHost, port);
        sendNext(socket);
    }
    QTimer::singleShot(600 * 1000, &loop, &QEventLoop::quit); // bounded whatever happens
    loop.exec();
    // The wall time covers connecting as well as every request.
    const double seconds = wall.nsecsElapsed() / 1e9;
    qDeleteAll(sockets);
    std::sort(latencies.begin(), latencies.end());
    Figures f;
    // For example, if an error stops the run after 50 of 64 answers, the 14 missing are added to
    // any body mismatches.
    f.failures = failures + (total - done);
    if (!latencies.isEmpty()) {
        f.perSecond = done / seconds;
        // Percentiles are taken by index into the sorted list. With 64 latencies, p50 is index 32
        // and p99 is min(63, 63.36 truncated to 63), which is index 63.
        f.p50 = latencies[latencies.size() / 2];
        f.p99 = latencies[qMin(latencies.size() - 1, qsizetype(latencies.size() * 0.99))];
    }
    return f;
}

// Reads the Linux /proc status of the process. VmRSS is the current resident memory and VmHWM is
// the peak; both keep their unit text. If the file cannot be opened, the result is "?".
QString memoryOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    QString rss, peak;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            rss = QString::fromLatin1(line.mid(6).simplified());
        if (line.startsWith("VmHWM:"))
            peak = QString::fromLatin1(line.mid(6).simplified());
    }
    return QStringLiteral("RSS %1, peak %2").arg(rss, peak);
}

// The user name is "用户" followed by i, sent percent-encoded as UTF-8. Registration and sign-in
// build the same name for the same i, so sign-ins with i % 64 always refer to one of the 64
// registered users.
QByteArray target(const char *path, int i, const char *password) {
    return QByteArray("GET ") + path + '?' + AccountWire::userNameField + '=' +
           QUrl::toPercentEncoding(QStringLiteral("用户%1").arg(i)) + '&' + AccountWire::passwordField + '=' +
           password + '&' + AccountWire::qqField + '=' + AccountWire::qqValue.toLatin1() +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    quint64 ops = PasswordHasher::defaultOpsLimit();
    quint64 memKib = PasswordHasher::defaultMemLimit() / 1024;
    const QStringList args = app.arguments();
    // `i + 1 < size` makes sure a value follows each flag; a value that does not parse becomes 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--argon2-ops"))
            ops = args[i + 1].toULongLong();
        if (args[i] == QLatin1String("--argon2-mem"))
            memKib = args[i + 1].toULongLong();
    }
    const int threads = QThread::idealThreadCount();
    std::printf("Argon2id ops %llu, memory %llu KiB; %d hashing threads\n", static_cast<unsigned long long>(ops),
                static_cast<unsigned long long>(memKib), threads);

    // Floor: the hash alone, on one thread and on every thread at once.
    const PasswordHasher hasher(ops, memKib * 1024);
    // The parallel part of the floor runs four verifies per hardware thread.
    const Result<HashFloor> measured = measureHashFloor(hasher, threads * 4);
    if (!measured.ok()) {
        std::fprintf(stderr, "bench_server: %s\n", qPrintable(measured.error()));
        return 1;
    }
    const double hashMs = measured.value().msPerVerify;
    const double floorPerSecond = measured.value().verifiesPerSecond;
    std::printf("hash-only floor: %.1f ms per verify; %.1f verifies/s on %d threads\n", hashMs, floorPerSecond,
                threads);

    QTemporaryDir dir;
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // The server is expected two directories above the benchmark's own directory, under
    // src/server.
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/../../src/server/pagora-server");
    // Port 0 lets the system pick a free port; the port actually chosen is then read from the
    // server's stderr.
    server.start(exe,
                 {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--database"),
                  QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("users.db")), QStringLiteral("--argon2-ops"),
                  QString::number(ops), QStringLiteral("--argon2-mem"), QString::number(memKib),
                  QStringLiteral("--login-failures"), QStringLiteral("0"), QStringLiteral("--registrations"),
                  QStringLiteral("0"), QStringLiteral("--request-timeout"), QStringLiteral("600000"),
                  // Every client of the benchmark comes from loopback.
                  QStringLiteral("--max-connections-per-address"), QStringLiteral("1000")});
    QByteArray log;
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    // The loop waits up to 300 rounds of 100 ms, about 30 seconds, for the "listening on" line.
    for (int i = 0; i < 300 && !listening.match(QString::fromUtf8(log)).hasMatch(); ++i) {
        server.waitForReadyRead(100);
        log += server.readAllStandardError();
    }
    // If the line never appeared, the capture is empty and converts to 0, and 0 is taken to mean
    // the start failed.
    const quint16 port = quint16(listening.match(QString::fromUtf8(log)).captured(1).toUInt());
    if (port == 0) {
        std::fprintf(stderr, "bench_server: the server did not start (%s): %s\n", qPrintable(exe), log.constData());
        return 1;
    }
    // From here on, the server's stderr is read and discarded so its log does not build up in the
    // pipe.
    QObject::connect(&server, &QProcess::readyReadStandardError, &server, [&] { server.readAllStandardError(); });

    const int users = 64;
    const Figures reg = run(
        port, 8, users, [](int i) { return target(AccountWire::registerPath, i, "password1"); },
        AccountWire::added.toLatin1());
    std::printf("registrations: %.1f/s with 8 clients (p50 %.1f ms, p99 %.1f ms, %d failed); floor %.1f/s\n",
                reg.perSecond, reg.p50, reg.p99, reg.failures, floorPerSecond);
    std::printf("  server memory: %s\n", qPrintable(memoryOf(server.processId())));
    for (int clients : {1, 8, 64}) {
        // Each run has at least 32 requests: 1 and 8 clients give 32, and 64 clients give 128.
        const int total = qMax(32, clients * 2);
        const Figures f = run(
            port, clients, total, [](int i) { return target(AccountWire::loginPath, i % 64, "password1"); },
            AccountWire::signedIn.toLatin1());
        std::printf("sign-ins, %2d clients: %.1f/s, p50 %.1f ms, p99 %.1f ms (%d requests, %d failed); "
                    "floor %.1f/s, %.1f ms\n",
                    clients, f.perSecond, f.p50, f.p99, total, f.failures, floorPerSecond, hashMs);
        std::printf("  server memory: %s\n", qPrintable(memoryOf(server.processId())));
    }
    // The expected body is whatever follows the last '\n' of a built reply. Since the headers end
    // with "\r\n\r\n", that is the body alone.
    const Figures check = run(
        port, 8, 2000, [](int) { return QByteArray("GET ") + AccountWire::checkConnectPath + " HTTP/1.1\r\n\r\n"; },
        ServerProtocol::buildReply(200, AccountWire::connectedReply, false, true).split('\n').last());
    std::printf("CheckConnect.html, 8 clients: %.0f/s, p50 %.2f ms, p99 %.2f ms (%d failed)\n", check.perSecond,
                check.p50, check.p99, check.failures);
    // The server is asked to stop, and the benchmark waits up to 30 seconds for it to exit.
    server.terminate();
    server.waitForFinished(30000);
    return 0;
}
