/*
 * Serves the account protocol over HTTP, or HTTPS when a certificate is configured: it accepts
 * connections within a per-address cap and a total cap, and routes GET and HEAD requests by path
 * to a connect check, usage text, a health probe, metrics, sign-in and registration. Rate-limit
 * queries run one at a time on the single-thread pool m_limits, while account work and password
 * hashing run on m_pool; each result returns to the server's thread through a continuation whose
 * context is `this`. m_inFlight counts requests still owed a reply, and m_connections holds the
 * open connections. start() must succeed before anything is accepted. Once stop() has been called,
 * stopped is emitted after both counts reach zero.
 */
#include "accountserver.h"

#include "base/account/accountwire.h"
#include "httpconnection.h"
#include "username.h"
#include "userstore.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

// Info and higher messages of this category are on by default; debug messages are dropped unless
// the logging rules turn them on.
Q_LOGGING_CATEGORY(lcServer, "pagora.server", QtInfoMsg)

namespace {

// Upper bounds, in seconds, of the sign-in latency histogram; finishSignIn adds one more slot for
// +Inf. For example, 0.3 s passes 0.05, 0.1 and 0.25 and lands in the slot for 0.5.
const QList<double> latencyBuckets = {0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

// Whether the PEM private key belongs to the PEM certificate: with a key of another
// certificate the server would start, and every handshake would fail.
bool keyMatchesCertificate(const QByteArray &certificatePem, const QByteArray &keyPem) {
    // Read-only memory BIOs over the QByteArrays; the arrays are held by reference for the whole
    // call, so the bytes outlive the BIOs.
    BIO *certBio = BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size()));
    BIO *keyBio = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
    // A failed read leaves a null here, which makes matches false instead of stopping early, so
    // the frees below run on every path.
    X509 *certificate = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY *key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    const bool matches = certificate && key && X509_check_private_key(certificate, key) == 1;
    // The OpenSSL free functions accept null, so whatever was made is released, whether or not the
    // reads worked.
    EVP_PKEY_free(key);
    X509_free(certificate);
    BIO_free(keyBio);
    BIO_free(certBio);
    // A failed parse leaves entries on this thread's OpenSSL error queue; clearing them keeps them
    // from showing up as the cause of some later TLS error.
    ERR_clear_error();
    return matches;
}

// The "intermediate" configuration: TLS 1.2 with forward-secret AEAD suites only, and TLS 1.3.
QList<QSslCipher> intermediateCiphers() {
    QList<QSslCipher> ciphers;
    // The first three names are TLS 1.3 suites and the rest are OpenSSL names of TLS 1.2 suites.
    for (const char *name :
         {"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256",
          "ECDHE-ECDSA-AES128-GCM-SHA256", "ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-ECDSA-AES256-GCM-SHA384",
          "ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-ECDSA-CHACHA20-POLY1305", "ECDHE-RSA-CHACHA20-POLY1305"}) {
        // A name this TLS backend does not know yields a null cipher, which is skipped, so the
        // list can hold fewer than all nine.
        const QSslCipher cipher(QString::fromLatin1(name));
        if (!cipher.isNull())
            ciphers.append(cipher);
    }
    return ciphers;
}

// Milliseconds since the epoch; this is the throttle clock whenever the constructor is given none.
qint64 wallClock() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Runs `work` on the calling thread's store; the failure to open it otherwise.
template <typename Work>
auto withStore(AccountService &service, Work work) -> decltype(work(std::declval<UserStore &>())) {
    // The result type is whatever `work` returns, so the Failure built from the store's error must
    // convert to that Result or Status.
    const Result<UserStore *> store = service.store();
    if (!store.ok())
        return Failure{store.error()};
    return work(*store.value());
}

// What the log shows of a user name: never raw bytes, never more than a line.
QString shown(const QString &name) {
    // The name is cut to 80 UTF-16 units before escaping and is quoted, so an empty name still
    // shows as "".
    return QLatin1Char('"') + Username::escaped(name.left(80)) + QLatin1Char('"');
}

} // namespace

// A null clock falls back to wallClock. The failure and registration limits become one policy
// here, which every later store call only reads.
AccountServer::AccountServer(ServerConfig config, Throttle::Clock clock, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_service(m_config.account),
      m_clock(clock ? std::move(clock) : Throttle::Clock(wallClock)),
      m_policy(Throttle::Policy::forFailures(m_config.loginFailuresPerMinute, m_config.registrationsPerHour)) {
    // m_elapsed gives the millisecond times used for sign-in latency, for how long an attempt has
    // waited and for the start of each refusal window.
    m_elapsed.start();
    // A thread count of zero or less means one thread per core.
    m_pool.setMaxThreadCount(m_config.threads > 0 ? m_config.threads : QThread::idealThreadCount());
    // Threads that never expire keep their database connections for the server's lifetime.
    m_pool.setExpiryTimeout(-1);
    // One thread runs the limit queries in the order they are submitted, so a settle queued before
    // a retried reserve reaches the store first. Health pings also queue here.
    m_limits.setMaxThreadCount(1);
    m_limits.setExpiryTimeout(-1);
    // Attempts that wait on another process's attempts are asked about again now and then.
    m_waitTimer.setInterval(500);
    // An empty address retries every waiting attempt; a settled sign-in also retries, at once, the
    // attempts from its own address.
    connect(&m_waitTimer, &QTimer::timeout, this, [this] { retryWaiting(QString()); });
    // Started only by start(), once the listener is up, and stopped by stop().
    m_minuteTimer.setInterval(60 * 1000);
    // Each minute the per-address refusal lines are written and old rate-limit rows are purged.
    connect(&m_minuteTimer, &QTimer::timeout, this, [this] {
        flushRefusalLog();
        forgetOldLimits();
    });
}

// The connections are children of this object and are deleted after this body, so their signals
// are cut first and cannot reach a half-destroyed server.
AccountServer::~AccountServer() {
    // Only the connections still in the set are disconnected; any that were already removed have
    // been closed.
    for (HttpConnection *connection : std::as_const(m_connections))
        disconnect(connection, nullptr, this, nullptr);
    // Queued tasks capture `this` and use m_service, so both pools are drained before any member
    // goes away.
    m_limits.waitForDone();
    m_pool.waitForDone();
}

// Builds an HTTPS listener from the configured PEM files, or gives the first reason it cannot.
Result<std::unique_ptr<QTcpServer>> AccountServer::loadTls() {
    QFile certFile(m_config.tlsCert);
    if (!certFile.open(QIODevice::ReadOnly))
        return Failure{
            QStringLiteral("cannot read the certificate %1: %2").arg(m_config.tlsCert, certFile.errorString())};
    const QByteArray certBytes = certFile.readAll();
    // Every PEM block in the file is read, so a file with the server certificate followed by its
    // intermediates gives the whole chain; the first one is the server's own.
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certBytes, QSsl::Pem);
    // An empty list means no PEM block could be read at all.
    if (chain.isEmpty() || chain.first().isNull())
        return Failure{QStringLiteral("the certificate %1 holds no PEM certificate").arg(m_config.tlsCert)};
    QFile keyFile(m_config.tlsKey);
    if (!keyFile.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("cannot read the key %1: %2").arg(m_config.tlsKey, keyFile.errorString())};
    const QByteArray keyBytes = keyFile.readAll();
    // No passphrase is given, so an encrypted key stays null. An RSA parse is tried first and EC
    // second; anything else is refused.
    QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        return Failure{QStringLiteral("the key %1 is not an unencrypted PEM RSA or EC key").arg(m_config.tlsKey)};
    // The check reads only the first certificate in the file, the one the key must sign for.
    if (!keyMatchesCertificate(certBytes, keyBytes))
        return Failure{
            QStringLiteral("the key %1 does not belong to the certificate %2").arg(m_config.tlsKey, m_config.tlsCert)};
    // Starts from the process-wide defaults, then narrows the protocol and ciphers and sets this
    // server's identity.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setCiphers(intermediateCiphers());
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // Clients are not asked for certificates; only the server proves who it is.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    // Each accepted socket takes this configuration.
    server->setSslConfiguration(tls);
    // A client that never ends its handshake is cut off like one that never ends its request.
    server->setHandshakeTimeout(m_config.requestTimeoutMs);
    // Failed handshakes (old clients, scanners) are counted like other refusals, not logged one by one.
    connect(server.get(), &QSslServer::errorOccurred, this, [this](QSslSocket *socket, QAbstractSocket::SocketError) {
        // Only the peer's address is kept; the socket error itself is not logged.
        noteRefusal(HttpConnection::addressOf(socket), QStringLiteral("TLS handshake failed"));
    });
    // Returned as a plain QTcpServer, so that start() treats TLS and plain listeners alike.
    return std::unique_ptr<QTcpServer>(std::move(server));
}

// Opens the database, builds the listener and starts listening; the first failure is returned and
// the server does not run.
Status AccountServer::start() {
    // TLS support is checked only when a certificate is configured; a plain server needs none.
    if (!QSslSocket::supportsSsl() && !m_config.tlsCert.isEmpty())
        return Failure{QStringLiteral("TLS is configured but this Qt has no TLS support")};
    // A database that cannot be opened is reported now, not at the first sign-in.
    Status opened = QtConcurrent::run(&m_pool, [this] { return m_service.openHere(); }).result();
    // result() above blocks until openHere has run on a pool thread, the same kind of thread later
    // store calls run on.
    if (!opened.ok())
        return opened;
    // The tlsCert setting alone chooses between HTTPS and HTTP; tlsKey is read only inside
    // loadTls.
    if (!m_config.tlsCert.isEmpty()) {
        Result<std::unique_ptr<QTcpServer>> tls = loadTls();
        if (!tls.ok())
            return Failure{tls.error()};
        // Moves the listener out of the Result instead of copying a unique_ptr.
        m_listener = std::move(tls).value();
    } else {
        m_listener = std::make_unique<QTcpServer>();
    }
    // At most 64 accepted sockets wait for acceptConnections; beyond that, the listener takes no
    // new ones until some are collected.
    m_listener->setMaxPendingConnections(64);
    // For a TLS listener a socket becomes pending only after its handshake has finished, so
    // HttpConnection always starts on an established stream.
    connect(m_listener.get(), &QTcpServer::pendingConnectionAvailable, this, &AccountServer::acceptConnections);
    // With a port of 0 the system picks one, which port() then reports.
    if (!m_listener->listen(m_config.address, m_config.port)) {
        const QString where = QStringLiteral("%1:%2").arg(m_config.address.toString()).arg(m_config.port);
        // Address in use gets its own message, since another running server is the likely cause.
        if (m_listener->serverError() == QAbstractSocket::AddressInUseError)
            return Failure{
                QStringLiteral("cannot listen on %1: the port is in use (is another server running?)").arg(where)};
        return Failure{QStringLiteral("cannot listen on %1: %2").arg(where, m_listener->errorString())};
    }
    // The minute timer starts only once listening has worked, so a failed start leaves no timer
    // running.
    m_minuteTimer.start();
    // Logs port() rather than the configured port, so that a configured 0 shows the port actually
    // bound.
    qCInfo(lcServer).noquote() << "listening on" << QStringLiteral("%1:%2").arg(m_config.address.toString()).arg(port())
                               << (m_config.tlsCert.isEmpty() ? "(http)" : "(https)");
    // The protocol sends the password in the query: off this machine, only TLS keeps it hidden.
    if (m_config.tlsCert.isEmpty() && !m_config.address.isLoopback())
        qCWarning(lcServer).noquote() << "without TLS on a network address, names and passwords travel in the clear;"
                                      << "set --tls-cert and --tls-key";
    // An empty Status is success.
    return {};
}

// 0 until start() has made a listener.
quint16 AccountServer::port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

// Takes every pending socket at each signal, refusing a socket over the caps before any request is
// read from it.
void AccountServer::acceptConnections() {
    // Drains the whole queue, because one signal can stand for several sockets.
    while (m_listener->hasPendingConnections()) {
        // The socket is taken first even when it will be refused, so that it leaves the listener's
        // queue.
        QTcpSocket *socket = m_listener->nextPendingConnection();
        const QString address = HttpConnection::addressOf(socket);
        QString refusal;
        // value() gives 0 for an unknown address. The per-address cap is checked first, so with
        // maxConnectionsPerAddress 4, a fifth socket from one address gets that reason even when
        // the total is full too.
        if (m_connectionsByAddress.value(address) >= m_config.maxConnectionsPerAddress)
            refusal = QStringLiteral("too many connections from this address");
        else if (m_connections.size() >= m_config.maxConnections)
            refusal = QStringLiteral("too many connections");
        // While stopping, every new socket is cut off and not counted as a refusal.
        if (m_stopping || !refusal.isEmpty()) {
            // Cut off at once: a refused client holds nothing, so one address cannot crowd out the rest.
            if (!m_stopping)
                noteRefusal(address, refusal);
            // abort() drops the socket at once, with no graceful close, and deleteLater frees it
            // after this slot returns.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The server is the connection's parent; its timeout and size limits come from the
        // configuration.
        auto *connection = new HttpConnection(socket, m_config.limits, m_config.requestTimeoutMs, this);
        m_connections.insert(connection);
        // connectionClosed lowers this same count and removes the address at zero.
        ++m_connectionsByAddress[address];
        connect(connection, &HttpConnection::requestReceived, this, &AccountServer::handle);
        connect(connection, &HttpConnection::closed, this, &AccountServer::connectionClosed);
        connect(connection, &HttpConnection::replied, this, &AccountServer::countReply);
    }
}

// Called when a connection closes; it may be the last thing a stopping server was waiting for.
void AccountServer::connectionClosed(HttpConnection *connection) {
    // remove() is true only the first time, so a second closed signal cannot lower the count
    // twice.
    if (m_connections.remove(connection)) {
        const QString address = connection->peerAddress();
        // An address is dropped at zero, so the map holds only addresses with open connections.
        if (--m_connectionsByAddress[address] <= 0)
            m_connectionsByAddress.remove(address);
    }
    // Closing the last connection during stop can be what lets stopped be emitted.
    checkStopped();
}

// Routes one parsed request; every path ends in one reply, given now or from a continuation.
void AccountServer::handle(HttpConnection *connection, const ServerProtocol::RequestHead &head) {
    // Once stopping, replies ask the client to close, so connections drain.
    const bool keepAlive = head.keepAlive && !m_stopping;
    // An unknown method is answered without keep-alive; method names in the log are cut to 16
    // bytes.
    if (head.method != "GET" && head.method != "HEAD") {
        qCInfo(lcServer).noquote() << connection->peerAddress() << head.method.left(16) << "refused: method";
        connection->reply(405, QStringLiteral("Method not allowed"), false);
        return;
    }
    // None of these paths takes a body, so a request with one is answered without keep-alive.
    if (head.hasBody) {
        connection->reply(400, QStringLiteral("Bad request"), false);
        return;
    }
    // HEAD is answered like GET on the read-only paths.
    const bool get = head.method == "GET";
    // Paths must match exactly; the query is already split off into head.query.
    if (head.path == AccountWire::checkConnectPath) {
        connection->reply(200, AccountWire::connectedReply, keepAlive);
    } else if (head.path == "/metrics" && m_config.metrics) {
        connection->reply(200, metricsText(), keepAlive);
    } else if (head.path == "/healthz") {
        health(connection, keepAlive);
    } else if (head.path == AccountWire::usageCodePath) {
        connection->reply(200, m_config.usage, keepAlive);
    } else if (head.path == AccountWire::loginPath || head.path == AccountWire::registerPath) {
        // These change state (and cost a hash): HEAD must not run them.
        if (!get) {
            // Unlike an unknown method, this 405 keeps the connection, since the request itself
            // was well formed.
            connection->reply(405, QStringLiteral("Method not allowed"), keepAlive);
            return;
        }
        // Login and registration read their fields from the query string, which carries the
        // password.
        if (head.path == AccountWire::loginPath)
            login(connection, head.query, keepAlive);
        else
            registerUser(connection, head.query, keepAlive);
    } else {
        // Unknown paths get 404 and keep the connection.
        connection->reply(404, QStringLiteral("Not found"), keepAlive);
    }
}

// For load balancers and monitors: unlike the check page, it answers 200 only when the database
// answers a query now.
void AccountServer::health(HttpConnection *connection, bool keepAlive) {
    // Counted as in flight, so that stop waits for this reply.
    ++m_inFlight;
    // The connection may close while the ping runs; the QPointer then turns null and no reply is
    // sent.
    QPointer<HttpConnection> target(connection);
    QtConcurrent::run(&m_limits, [this] {
        return withStore(m_service, [](UserStore &store) { return store.ping(); });
    }).then(this, [this, target, keepAlive](const Status &answer) {
        --m_inFlight;
        // Re-checks m_stopping, because stop may have begun while the ping ran.
        if (target) {
            if (answer.ok())
                target->reply(200, QStringLiteral("ok"), keepAlive && !m_stopping);
            else
                target->reply(503, QStringLiteral("database unavailable"), keepAlive && !m_stopping);
        }
        // The in-flight count fell above, so a stopping server may now be done.
        checkStopped();
    });
}

// Checks the fields on the server's thread, then hands the attempt on to the rate limit.
void AccountServer::login(HttpConnection *connection, const QByteArray &query, bool keepAlive) {
    const QString address = connection->peerAddress();
    const std::optional<QString> name = ServerProtocol::decodeValue(
        ServerProtocol::rawQueryValue(query, AccountWire::userNameField).value_or(QByteArray()));
    const std::optional<QString> password = ServerProtocol::decodeValue(
        ServerProtocol::rawQueryValue(query, AccountWire::passwordField).value_or(QByteArray()));
    // storedName gives nothing for a name it cannot store; a missing field becomes an empty value
    // before decoding.
    const std::optional<QString> stored = name ? m_service.storedName(*name) : std::nullopt;
    // Such a request is not checked against the store and uses no allowance.
    if (!stored || !password) {
        qCInfo(lcServer).noquote() << address << AccountWire::loginPath
                                   << "refused: unreadable or too long name or password";
        // The client gets the same reply as for a wrong password; only the log tells the two
        // apart.
        connection->reply(200, AccountWire::wrongCredentials, keepAlive);
        return;
    }
    // Each path through reserveSignIn and checkSignIn ends in finishSignIn, or in the early return
    // for a departed client, and both lower this count.
    ++m_inFlight;
    // Counted under the form a new account would store, so that typing a name in full-width
    // letters does not open a second allowance for the same account.
    reserveSignIn({QPointer<HttpConnection>(connection), *stored, *password, address, keepAlive, -1,
                   m_elapsed.elapsed(), Username::prepare(*stored).value_or(*stored)});
}

// Asks the store whether this attempt may go on now, must wait, or is refused; waiting attempts
// come back here through retryWaiting.
void AccountServer::reserveSignIn(SignIn attempt) {
    // A client that left while waiting gets no reply, and its attempt is not counted in the
    // latency histogram.
    if (!attempt.target) { // the client left while waiting
        --m_inFlight;
        checkStopped();
        return;
    }
    // The time is taken now, on this thread, not when the query runs on the limit thread.
    QtConcurrent::run(&m_limits, [this, n = attempt.countedAs, a = attempt.address, now = m_clock()] {
        return withStore(m_service, [&](UserStore &store) { return store.reserveSignIn(m_policy, n, a, now); });
    }).then(this, [this, attempt](const Result<Throttle::Verdict> &answer) mutable {
        if (!answer.ok()) {
            qCWarning(lcServer).noquote() << attempt.address << AccountWire::loginPath << shown(attempt.name)
                                          << "failed: database error:" << answer.error();
            finishSignIn(attempt, AccountWire::serverError);
            return;
        }
        // Allowed goes on to the hash, Wait is held or refused, and Throttled is refused.
        switch (answer.value()) {
        case Throttle::Verdict::Allowed:
            checkSignIn(attempt);
            return;
        case Throttle::Verdict::Wait:
            // Set only on the first Wait. With requestTimeoutMs 10000, an attempt first told to
            // wait at 2000 ms is asked again about every 500 ms, and the first Wait at or after
            // 12000 ms refuses it.
            if (attempt.waitingSince < 0)
                attempt.waitingSince = m_elapsed.elapsed();
            // Those in flight decide within a hash or two; one that waits longer than a client
            // would is refused rather than held.
            if (!m_stopping && m_elapsed.elapsed() - attempt.waitingSince < m_config.requestTimeoutMs) {
                // Held in m_waiting, with its in-flight count still raised, until retryWaiting
                // takes it out.
                m_waiting.append(attempt);
                if (!m_waitTimer.isActive())
                    m_waitTimer.start();
                return;
            }
            // A stopping server, or an attempt that has waited too long, is answered the same way
            // as a throttled one.
            Q_FALLTHROUGH();
        // A refusal is counted for the log and metrics and answered without a hash.
        case Throttle::Verdict::Throttled:
            noteRefusal(attempt.address, AccountWire::tooManyAttempts);
            finishSignIn(attempt, AccountWire::tooManyAttempts);
            return;
        }
    });
}

// Runs the password check on the hashing pool, then settles the rate-limit count, then replies.
void AccountServer::checkSignIn(SignIn attempt) {
    // The in-flight hash gauge of the metrics.
    ++m_hashing;
    // The check uses the stored form of the name, not countedAs.
    QtConcurrent::run(&m_pool, [this, n = attempt.name, p = attempt.password] {
        return m_service.login(n, p);
    }).then(this, [this, attempt](const Result<AccountService::Login> &result) {
        --m_hashing;
        // Stays Abandoned with the server error reply when the store fails.
        Throttle::Outcome outcome = Throttle::Outcome::Abandoned;
        QString reply = AccountWire::serverError;
        if (!result.ok()) {
            ++m_databaseErrors;
            qCWarning(lcServer).noquote() << attempt.address << AccountWire::loginPath << shown(attempt.name)
                                          << "failed: database error:" << result.error();
        } else {
            switch (result.value()) {
            case AccountService::Login::SignedIn:
                outcome = Throttle::Outcome::Succeeded;
                reply = AccountWire::signedIn;
                qCInfo(lcServer).noquote()
                    << attempt.address << AccountWire::loginPath << shown(attempt.name) << "signed in";
                break;
            case AccountService::Login::Refused:
                outcome = Throttle::Outcome::Failed;
                reply = AccountWire::wrongCredentials;
                qCInfo(lcServer).noquote() << attempt.address << AccountWire::loginPath << shown(attempt.name)
                                           << "refused: wrong name or password";
                break;
            }
        }
        // The count is settled before the reply, so that the client's next attempt sees it.
        QtConcurrent::run(&m_limits, [this, n = attempt.countedAs, a = attempt.address, outcome, now = m_clock()] {
            // Carries the outcome to the store so that it can update the count it reserved for
            // this name and address.
            return withStore(m_service,
                             [&](UserStore &store) { return store.settleSignIn(m_policy, n, a, outcome, now); });
        }).then(this, [this, attempt, reply](const Status &settled) {
            // A settle that fails is logged, but the client still gets its real answer.
            if (!settled.ok())
                qCWarning(lcServer).noquote() << attempt.address << AccountWire::loginPath << shown(attempt.name)
                                              << "could not count the attempt: database error";
            // Sends the reply only now, once the settle has run, and then retries the attempts
            // that wait on this address.
            finishSignIn(attempt, reply);
            // The attempts from this address that wait are asked again at once, not at the next
            // 500 ms tick.
            retryWaiting(attempt.address);
        });
    });
}

// Ends one sign-in: lowers the in-flight count, records the latency and replies if the client is
// still there.
void AccountServer::finishSignIn(const SignIn &attempt, const QString &reply) {
    --m_inFlight;
    // Measured from receipt, so the time spent waiting on the limit and on the settle is included.
    const double seconds = double(m_elapsed.elapsed() - attempt.startedAt) / 1000.0;
    // Sized on first use to the bounds plus one +Inf slot.
    if (m_signInLatency.isEmpty())
        m_signInLatency.resize(latencyBuckets.size() + 1);
    // Finds the first bound at or above the time: 0.1 s lands at index 1, and 12 s passes all
    // eight bounds and lands at index 8, +Inf. Slots hold plain counts; metricsText adds them up.
    qsizetype bucket = 0;
    while (bucket < latencyBuckets.size() && seconds > latencyBuckets.at(bucket))
        ++bucket;
    // The count for one slot only; metricsText turns the slots into cumulative buckets.
    ++m_signInLatency[bucket];
    m_signInSeconds += seconds;
    ++m_signIns;
    // A departed client is still counted in the histogram but gets no reply.
    if (attempt.target)
        attempt.target->reply(200, reply, attempt.keepAlive && !m_stopping);
    // The in-flight count fell above, so a stopping server may now be done.
    checkStopped();
}

// An empty address takes out every waiting attempt; any other address takes out only that
// address's attempts.
void AccountServer::retryWaiting(const QString &address) {
    QList<SignIn> again;
    // The matches are taken out first, so each one is asked again exactly once.
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (address.isEmpty() || it->address == address) {
            again.append(*it);
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    // The timer runs only while some attempt waits; a new Wait starts it again.
    if (m_waiting.isEmpty())
        m_waitTimer.stop();
    // Sent back through the rate limit; one that is stopping or waited too long is refused there.
    for (const SignIn &attempt : std::as_const(again))
        reserveSignIn(attempt);
}

// Counts a refusal made without checking the store, both in the lifetime total for metrics and in
// this minute's per-address tally.
void AccountServer::noteRefusal(const QString &address, const QString &reason) {
    // A refused request costs a line only once a minute per address, with the count: an attack
    // must not be able to fill the disk through the log.
    ++m_refused[reason];
    // The per-address tally is cleared each minute by flushRefusalLog.
    Refusals &refusals = m_refusals[address];
    // The window starts at the first refusal from this address since the last flush.
    if (refusals.counts.isEmpty())
        refusals.since = m_elapsed.elapsed();
    ++refusals.counts[reason];
}

// Writes one line per refused address for the past window, then starts a new window.
void AccountServer::flushRefusalLog() {
    // One time reading for the whole flush.
    const qint64 now = m_elapsed.elapsed();
    // Only addresses refused since the last flush have entries.
    for (auto it = m_refusals.cbegin(); it != m_refusals.cend(); ++it) {
        QStringList parts;
        for (auto count = it->counts.cbegin(); count != it->counts.cend(); ++count)
            parts.append(QStringLiteral("%1 (%2)").arg(count.value()).arg(count.key()));
        // Rounds the window up to whole seconds: 1500 ms shows as 2 s and 1 ms as 1 s.
        qCWarning(lcServer).noquote() << it.key() << "refused unchecked in the last" << (now - it->since + 999) / 1000
                                      << "s:" << parts.join(QStringLiteral(", "));
    }
    // Cleared after writing; m_refused keeps the lifetime totals for metrics.
    m_refusals.clear();
}

// Purges old rate-limit rows from the store, without waiting for a result.
void AccountServer::forgetOldLimits() {
    // Nobody waits for it: a failure only leaves old rows for the next minute.
    m_limits.start([this, now = m_clock()] {
        // The store's result is discarded on purpose.
        static_cast<void>(withStore(m_service, [&](UserStore &store) { return store.forgetOldLimits(m_policy, now); }));
    });
}

// Asks the registration allowance for this address, then passes the request on to registerAllowed.
void AccountServer::registerUser(HttpConnection *connection, const QByteArray &query, bool keepAlive) {
    const QString address = connection->peerAddress();
    // Held until the allowance answers; registerAllowed takes its own count if it goes on to hash.
    ++m_inFlight;
    QPointer<HttpConnection> target(connection);
    // The allowance is asked for before the query is read, so a request with an unusable name also
    // goes through reserveRegistration.
    QtConcurrent::run(&m_limits, [this, address, now = m_clock()] {
        return withStore(m_service,
                         [&](UserStore &store) { return store.reserveRegistration(m_policy, address, now); });
    }).then(this, [this, target, address, query, keepAlive](const Result<Throttle::Verdict> &answer) {
        // Lowered at once; on the allowed path the request holds no count until registerAllowed
        // takes one.
        --m_inFlight;
        // A client that has left gets no reply.
        if (!target) {
            checkStopped();
            return;
        }
        // Only Allowed goes on; Wait and Throttled both get the too-many-registrations reply.
        if (answer.ok() && answer.value() == Throttle::Verdict::Allowed) {
            registerAllowed(target, query, keepAlive && !m_stopping);
            return;
        }
        // Stays the server error reply when the store failed.
        QString reply = AccountWire::serverError;
        if (!answer.ok()) {
            ++m_databaseErrors;
            qCWarning(lcServer).noquote()
                << address << AccountWire::registerPath << "failed: database error:" << answer.error();
        } else {
            // A refusal by the limit is counted like the refusals made before any check.
            reply = AccountWire::tooManyRegistrations;
            noteRefusal(address, reply);
        }
        // Re-checks m_stopping, because stop may have begun while the query ran.
        target->reply(200, reply, keepAlive && !m_stopping);
        checkStopped();
    });
}

// Checks the name and password here, then adds the account on the hashing pool and replies with
// the outcome.
void AccountServer::registerAllowed(HttpConnection *connection, const QByteArray &query, bool keepAlive) {
    const QString address = connection->peerAddress();
    const std::optional<QString> name = ServerProtocol::decodeValue(
        ServerProtocol::rawQueryValue(query, AccountWire::userNameField).value_or(QByteArray()));
    const std::optional<QString> password = ServerProtocol::decodeValue(
        ServerProtocol::rawQueryValue(query, AccountWire::passwordField).value_or(QByteArray()));
    // An absent or unreadable QQ field becomes an empty string and is not refused.
    const QString qq =
        ServerProtocol::decodeValue(ServerProtocol::rawQueryValue(query, AccountWire::qqField).value_or(QByteArray()))
            .value_or(QString());
    // The raw name goes on to registerUser; storedName here only checks that a stored form exists.
    if (!name || !m_service.storedName(*name)) {
        qCInfo(lcServer).noquote() << address << AccountWire::registerPath
                                   << "refused: unreadable, empty or too long name";
        connection->reply(200, AccountWire::badName, keepAlive);
        return;
    }
    // A missing or unreadable password gets badPassword, apart from a length refusal, which comes
    // back from registerUser.
    if (!password) {
        qCInfo(lcServer).noquote() << address << AccountWire::registerPath << shown(*name)
                                   << "refused: unreadable password";
        connection->reply(200, AccountWire::badPassword, keepAlive);
        return;
    }
    // Held from here until the add finishes; the early replies above use no count.
    ++m_inFlight;
    QPointer<HttpConnection> target(connection);
    // Raised before the task is queued and lowered when the continuation runs.
    ++m_hashing;
    // Runs on m_pool with the hash; the QQ value is passed on as it was decoded.
    QtConcurrent::run(&m_pool, [this, n = *name, p = *password, qq] {
        return m_service.registerUser(n, p, qq);
    }).then(this, [this, target, address, keepAlive, n = *name](const Result<AccountService::Register> &result) {
        // Both counts are lowered before the reply, whatever the outcome.
        --m_hashing;
        --m_inFlight;
        QString reply = AccountWire::serverError;
        QString outcome;
        // A store failure is counted in metrics and answered with the server error reply.
        if (!result.ok()) {
            ++m_databaseErrors;
            outcome = QStringLiteral("failed: database error: ") + result.error();
        } else {
            // Each outcome of registerUser has its own reply word and log text.
            switch (result.value()) {
            case AccountService::Register::Added:
                reply = AccountWire::added;
                outcome = QStringLiteral("added");
                break;
            case AccountService::Register::NameTaken:
                reply = AccountWire::nameTaken;
                outcome = QStringLiteral("refused: name taken");
                break;
            case AccountService::Register::BadPasswordLength:
                reply = AccountWire::badPasswordLength;
                outcome = QStringLiteral("refused: password length");
                break;
            case AccountService::Register::BadName:
                reply = AccountWire::badName;
                outcome = QStringLiteral("refused: name");
                break;
            }
        }
        // Logged in NFC, so that a name sent composed or decomposed shows alike.
        qCInfo(lcServer).noquote() << address << AccountWire::registerPath
                                   << shown(n.normalized(QString::NormalizationForm_C)) << outcome;
        // A departed client gets no reply; the outcome is logged all the same.
        if (target)
            target->reply(200, reply, keepAlive);
        checkStopped();
    });
}

// Counts each reply under a bounded label set: unknown paths share "other".
void AccountServer::countReply(const QByteArray &path, int status, const QString &text) {
    // Built once, on first call.
    static const QList<QByteArray> known = {AccountWire::checkConnectPath,
                                            AccountWire::usageCodePath,
                                            AccountWire::loginPath,
                                            AccountWire::registerPath,
                                            "/healthz",
                                            "/metrics"};
    // Only the known paths become labels; anything else is counted as "other".
    const QString shownPath = known.contains(path) ? QString::fromLatin1(path) : QStringLiteral("other");
    // The reply word of the two account requests (a fixed set), otherwise the status.
    const bool word = status == 200 && (path == AccountWire::loginPath || path == AccountWire::registerPath);
    // For a 200 on login or registration the label is the reply word, for anything else the
    // status: a 404 on an unknown path counts as ("other", "404").
    ++m_requests[{shownPath, word ? text : QString::number(status)}];
}

// Writes the counters in the Prometheus text exposition format.
QString AccountServer::metricsText() const {
    QString out;
    auto line = [&out](const QString &text) { out += text + QLatin1Char('\n'); };
    // Request counts by path and outcome.
    line(QStringLiteral("# HELP pagora_requests_total Requests answered, by path and outcome."));
    line(QStringLiteral("# TYPE pagora_requests_total counter"));
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
        line(QStringLiteral("pagora_requests_total{path=\"%1\",outcome=\"%2\"} %3")
                 .arg(it.key().first, it.key().second)
                 .arg(it.value()));
    line(QStringLiteral("# HELP pagora_signin_seconds Time from a sign-in request to its reply."));
    line(QStringLiteral("# TYPE pagora_signin_seconds histogram"));
    // Buckets are cumulative: with slot counts 2, 1, 0, le 0.05 shows 2, le 0.1 shows 3 and le
    // 0.25 shows 3.
    quint64 cumulative = 0;
    // Runs one past the last bound to write +Inf, whose cumulative value equals the number of
    // sign-ins counted.
    for (qsizetype i = 0; i <= latencyBuckets.size(); ++i) {
        // value() gives 0 before the vector has been sized, so all buckets show 0 until the first
        // sign-in.
        cumulative += m_signInLatency.value(i);
        // Bounds print in their shortest form, such as 0.05 or 1.
        const QString le = i < latencyBuckets.size() ? QString::number(latencyBuckets.at(i)) : QStringLiteral("+Inf");
        line(QStringLiteral("pagora_signin_seconds_bucket{le=\"%1\"} %2").arg(le).arg(cumulative));
    }
    // The histogram's sum is the total of all recorded sign-in times, in seconds.
    line(QStringLiteral("pagora_signin_seconds_sum %1").arg(m_signInSeconds));
    line(QStringLiteral("pagora_signin_seconds_count %1").arg(m_signIns));
    line(QStringLiteral("# HELP pagora_hashes_in_flight Password hashes being computed now."));
    line(QStringLiteral("# TYPE pagora_hashes_in_flight gauge"));
    line(QStringLiteral("pagora_hashes_in_flight %1").arg(m_hashing));
    line(QStringLiteral("# HELP pagora_refused_total Requests and connections refused unchecked, by reason."));
    line(QStringLiteral("# TYPE pagora_refused_total counter"));
    for (auto it = m_refused.cbegin(); it != m_refused.cend(); ++it)
        line(QStringLiteral("pagora_refused_total{reason=\"%1\"} %2").arg(it.key()).arg(it.value()));
    line(QStringLiteral("# HELP pagora_database_errors_total Requests that failed on the database."));
    line(QStringLiteral("# TYPE pagora_database_errors_total counter"));
    line(QStringLiteral("pagora_database_errors_total %1").arg(m_databaseErrors));
    return out;
}

// Starts shutdown: no new connections, held attempts asked again, open connections closed once
// idle, and stopped emitted later.
void AccountServer::stop() {
    // A second call does nothing.
    if (m_stopping)
        return;
    // Set first, so that every path run from here on sees the stopping state.
    m_stopping = true;
    // New sockets are no longer accepted; sockets already accepted are handled as usual.
    if (m_listener)
        m_listener->close();
    // Counts the replies still owed at this moment.
    qCInfo(lcServer) << "stopping: answering" << m_inFlight << "requests under way";
    m_minuteTimer.stop();
    // The refusal lines of the unfinished minute are written now, because the timer has just been
    // stopped.
    flushRefusalLog();
    // Each held attempt is asked once more; a Wait answer now refuses it rather than holding it.
    retryWaiting(QString()); // now refused rather than held
    // Copied first, because a connection that closes during the loop would change the set.
    const QList<HttpConnection *> open(m_connections.cbegin(), m_connections.cend());
    for (HttpConnection *connection : open)
        connection->closeWhenIdle();
    // With no connection and nothing in flight, this is where stopped gets queued.
    checkStopped();
}

// Emits stopped once, after stop(), with no reply owed and no connection open.
void AccountServer::checkStopped() {
    // Called after every reply and every close, so the last one to finish triggers the signal.
    if (!m_stopping || m_inFlight > 0 || !m_connections.isEmpty())
        return;
    // Guards against queueing the signal a second time.
    if (m_stoppedSignalled)
        return;
    m_stoppedSignalled = true;
    // Queued, so the signal arrives from the event loop after the current call returns, never from
    // inside stop() or a continuation.
    QMetaObject::invokeMethod(this, &AccountServer::stopped, Qt::QueuedConnection);
}
