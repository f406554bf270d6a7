#pragma once

#include "accountservice.h"
#include "ratelimiter.h"
#include "serverconfig.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <memory>

class HttpConnection;
class QTcpServer;

// The account server: listens (plain or TLS), answers the four pages of the protocol and hands
// sign-ins and registrations to a thread pool, since each costs one Argon2id hash.
class AccountServer : public QObject {
    Q_OBJECT
public:
    // `clock` (milliseconds, monotonic) drives the abuse limits; tests pass their own.
    explicit AccountServer(ServerConfig config, RateLimiter::Clock clock = {}, QObject *parent = nullptr);
    ~AccountServer() override;

    // Opens the database, loads the certificate and starts listening. Empty text on success,
    // otherwise what went wrong, in words for the administrator.
    QString start();
    quint16 port() const;
    // Sign-ins and registrations being checked right now.
    int requestsUnderWay() const { return m_inFlight; }

    // Stops accepting, answers the requests under way, then emits stopped().
    void stop();

    // Replies of the protocol, as the client compares them.
    static QString connectedReply() { return QStringLiteral("网络已连接上"); }

signals:
    void stopped();

private:
    void acceptConnections();
    void handle(HttpConnection *connection, const ServerProtocol::RequestHead &head);
    void login(HttpConnection *connection, const QByteArray &query, bool keepAlive);
    void registerUser(HttpConnection *connection, const QByteArray &query, bool keepAlive);
    void connectionClosed(HttpConnection *connection);
    void checkStopped();
    QString loadTls(QTcpServer *&listener);

    ServerConfig m_config;
    AccountService m_service;
    RateLimiter m_loginByName;
    RateLimiter m_loginByAddress;
    RateLimiter m_registrationsByAddress;
    QHash<QString, int> m_pendingByName;
    std::unique_ptr<QTcpServer> m_listener;
    QSet<HttpConnection *> m_connections;
    int m_inFlight = 0;
    bool m_stopping = false;
    bool m_stoppedSignalled = false;
    // Declared last: destroyed first, so that the worker threads (and their database
    // connections) end before the service they use.
    QThreadPool m_pool;
};
