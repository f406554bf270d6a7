#pragma once

#include "accountservice.h"
#include "serverconfig.h"
#include "throttle.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <memory>

class HttpConnection;
class QTcpServer;

// The account server: listens (plain or TLS), answers the four pages of the protocol and hands
// sign-ins and registrations to a thread pool, since each costs one Argon2id hash.
class AccountServer : public QObject {
    Q_OBJECT
public:
    // `clock` (milliseconds since the epoch) drives the abuse limits; tests pass their own.
    explicit AccountServer(ServerConfig config, Throttle::Clock clock = {}, QObject *parent = nullptr);
    ~AccountServer() override;

    // Opens the database, loads the certificate and starts listening. A failure says what went
    // wrong, in words for the administrator.
    Status start();
    quint16 port() const;
    // Sign-ins and registrations being checked right now.
    int requestsUnderWay() const { return m_inFlight; }

    // Stops accepting, answers the requests under way, then emits stopped().
    void stop();

    // Writes the counts of requests refused unchecked, one line per address, and starts
    // counting anew. Runs once a minute by itself.
    void flushRefusalLog();

signals:
    void stopped();

private:
    void acceptConnections();
    void handle(HttpConnection *connection, const ServerProtocol::RequestHead &head);
    struct SignIn {
        QPointer<HttpConnection> target;
        QString name;
        QString password;
        QString address;
        bool keepAlive = false;
        qint64 waitingSince = -1; // on m_elapsed; -1: not waiting
        qint64 startedAt = 0;     // on m_elapsed
        QString countedAs;        // the name the limits count it under
    };
    void health(HttpConnection *connection, bool keepAlive);
    void login(HttpConnection *connection, const QByteArray &query, bool keepAlive);
    void reserveSignIn(SignIn attempt);
    void checkSignIn(SignIn attempt);
    void finishSignIn(const SignIn &attempt, const QString &reply);
    void retryWaiting(const QString &address);
    void noteRefusal(const QString &address, const QString &reason);
    void forgetOldLimits();
    void countReply(const QByteArray &path, int status, const QString &text);
    QString metricsText() const;
    void registerUser(HttpConnection *connection, const QByteArray &query, bool keepAlive);
    void registerAllowed(HttpConnection *connection, const QByteArray &query, bool keepAlive);
    void connectionClosed(HttpConnection *connection);
    void checkStopped();
    Result<std::unique_ptr<QTcpServer>> loadTls();

    ServerConfig m_config;
    AccountService m_service;
    Throttle::Clock m_clock;
    Throttle::Policy m_policy;
    QElapsedTimer m_elapsed;
    QList<SignIn> m_waiting; // attempts waiting for the outcome of those in flight
    QTimer m_waitTimer;
    struct Refusals {
        qint64 since = 0;
        QMap<QString, int> counts; // by reason
    };
    QHash<QString, Refusals> m_refusals;
    QTimer m_minuteTimer;
    // For /metrics.
    QMap<QPair<QString, QString>, quint64> m_requests; // (path, outcome)
    QList<quint64> m_signInLatency;                    // per bucket of latencyBuckets, then +Inf
    double m_signInSeconds = 0;
    quint64 m_signIns = 0;
    int m_hashing = 0;
    QMap<QString, quint64> m_refused; // by reason
    quint64 m_databaseErrors = 0;
    std::unique_ptr<QTcpServer> m_listener;
    QSet<HttpConnection *> m_connections;
    QHash<QString, int> m_connectionsByAddress;
    int m_inFlight = 0;
    bool m_stopping = false;
    bool m_stoppedSignalled = false;
    // Declared last: destroyed first, so that the worker threads (and their database
    // connections) end before the service they use.
    QThreadPool m_pool;
    // One thread for the limits' short queries, so that a refused request never waits behind
    // the hashes.
    QThreadPool m_limits;
};
