#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>
#include <signal.h>
#include <vector>

// Several pagora-server processes on one database behind HAProxy, all on loopback: the test of
// running more than one server and its benchmark share it.
//
// HAProxy runs in tcp mode. The server reads the client's address from the socket only and
// trusts no X-Forwarded-For header, so http mode would gain nothing, and HAProxy's HTTP parser
// refuses the unescaped GB18030 bytes that older editors put in the query. Behind the proxy every
// client therefore reaches the servers from the proxy's address: the per-address connection cap
// moves into the proxy (a stick table on the source address), and the servers get a cap that
// the proxy cannot reach.
class BalancedCluster {
public:
    static QString haproxyPath() { return QStringLiteral("/usr/sbin/haproxy"); }
    static bool haproxyAvailable() { return QFileInfo(haproxyPath()).isExecutable(); }

    struct Options {
        QString serverExecutable;
        QString database;
        int servers = 2;
        QStringList serverArguments;    // added to --listen, --database, --metrics and the server's own cap
        int connectionsPerAddress = 32; // enforced by the proxy, per client address
    };

    ~BalancedCluster() { stop(); }

    // Starts the servers, then the proxy in front of them. Empty text on success.
    QString start(const Options &options) {
        m_options = options;
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        m_servers.resize(options.servers);
        for (int i = 0; i < options.servers; ++i) {
            const QString error = startServer(i, 0);
            if (!error.isEmpty())
                return error;
        }
        m_port = freePort();
        QFile config(m_dir.filePath(QStringLiteral("haproxy.cfg")));
        if (!config.open(QIODevice::WriteOnly) || config.write(haproxyConfig().toUtf8()) < 0)
            return QStringLiteral("cannot write %1").arg(config.fileName());
        config.close();
        m_proxy.setProcessChannelMode(QProcess::MergedChannels);
        m_proxy.start(haproxyPath(), {QStringLiteral("-db"), QStringLiteral("-f"), config.fileName()});
        if (!m_proxy.waitForStarted(30000))
            return QStringLiteral("HAProxy did not start: %1").arg(m_proxy.errorString());
        return QString();
    }

    void stop() {
        for (Server &server : m_servers) {
            if (server.process && server.process->state() != QProcess::NotRunning) {
                server.process->terminate();
                if (!server.process->waitForFinished(30000))
                    server.process->kill();
                server.process->waitForFinished(5000);
            }
        }
        if (m_proxy.state() != QProcess::NotRunning) {
            m_proxy.terminate();
            if (!m_proxy.waitForFinished(30000))
                m_proxy.kill();
            m_proxy.waitForFinished(5000);
        }
    }

    // The proxy's port: what clients connect to.
    quint16 port() const { return m_port; }
    quint16 serverPort(int i) const { return m_servers.at(i).port; }
    qint64 serverPid(int i) const { return m_servers.at(i).process->processId(); }
    int servers() const { return int(m_servers.size()); }

    // Ends server `i` the hard way, as a crash or the OOM killer would.
    void kill(int i) {
        QProcess &process = *m_servers.at(i).process;
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(30000);
    }

    // What the server and the proxy wrote so far, for a failure message.
    QString logs() {
        QString out;
        for (int i = 0; i < servers(); ++i) {
            if (m_servers[i].process)
                m_servers[i].log += m_servers[i].process->readAll();
            out += QStringLiteral("--- server %1:\n%2\n").arg(i).arg(QString::fromUtf8(m_servers[i].log.right(4000)));
        }
        m_proxyLog += m_proxy.readAll();
        return out + QStringLiteral("--- haproxy:\n") + QString::fromUtf8(m_proxyLog.right(4000));
    }

private:
    struct Server {
        std::unique_ptr<QProcess> process;
        quint16 port = 0;
        QByteArray log;
    };

    static quint16 freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    QString startServer(int i, quint16 port) {
        Server &server = m_servers[i];
        server.process = std::make_unique<QProcess>();
        server.process->setProcessChannelMode(QProcess::MergedChannels);
        server.process->start(m_options.serverExecutable,
                              QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                                          QStringLiteral("--database"), m_options.database, QStringLiteral("--metrics"),
                                          QStringLiteral("--max-connections-per-address"), QStringLiteral("512")} +
                                  m_options.serverArguments);
        const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QElapsedTimer waited;
        waited.start();
        while (!listening.match(QString::fromUtf8(server.log)).hasMatch() && waited.elapsed() < 60000 &&
               server.process->state() != QProcess::NotRunning) {
            server.process->waitForReadyRead(100);
            server.log += server.process->readAll();
        }
        server.port = quint16(listening.match(QString::fromUtf8(server.log)).captured(1).toUInt());
        if (server.port == 0)
            return QStringLiteral("server %1 did not start: %2").arg(i).arg(QString::fromUtf8(server.log));
        // Read on as it comes, so that a chatty server never blocks on a full pipe.
        QObject::connect(server.process.get(), &QProcess::readyRead, server.process.get(), [&server] {
            server.log += server.process->readAll();
            if (server.log.size() > 1 << 20)
                server.log = server.log.right(1 << 16);
        });
        return QString();
    }

    QString haproxyConfig() const {
        QString lines;
        for (int i = 0; i < servers(); ++i)
            lines += QStringLiteral("    server s%1 127.0.0.1:%2\n").arg(i).arg(m_servers[i].port);
        return QStringLiteral("global\n"
                              "    maxconn 8000\n"
                              "defaults\n"
                              "    mode tcp\n"
                              "    timeout connect 5s\n"
                              "    timeout client 120s\n"
                              "    timeout server 120s\n"
                              // A server that refuses the connection (it died) is skipped at once.
                              "    retries 3\n"
                              "    option redispatch 1\n"
                              "frontend accounts\n"
                              "    bind 127.0.0.1:%1\n"
                              "    stick-table type ip size 100k store conn_cur\n"
                              "    tcp-request connection track-sc0 src\n"
                              "    tcp-request connection reject if { sc0_conn_cur gt %2 }\n"
                              "    default_backend servers\n"
                              "backend servers\n"
                              "    balance roundrobin\n"
                              // Only a server whose database answers gets requests.
                              "    option httpchk\n"
                              "    http-check send meth GET uri /healthz ver HTTP/1.1 hdr Host 127.0.0.1\n"
                              "    http-check expect status 200\n"
                              // A busy server may take its time to answer; only a refusal or a 503 counts.
                              "    timeout check 20s\n"
                              "    default-server check inter 500ms fall 2 rise 1 maxconn 256\n")
                   .arg(m_port)
                   .arg(m_options.connectionsPerAddress) +
               lines;
    }
    Options m_options;
    QTemporaryDir m_dir;
    std::vector<Server> m_servers;
    QProcess m_proxy;
    QByteArray m_proxyLog;
    quint16 m_port = 0;
};
