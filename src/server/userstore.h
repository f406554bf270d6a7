#pragma once

#include "base/app/result.h"
#include "throttle.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// The accounts table, through Qt SQL: SQLite ("sqlite:PATH") or PostgreSQL
// ("postgresql://user:password@host:port/database", host may be a socket folder as ?host=/dir).
// One store is one connection and belongs to the thread that opened it. A failure names the
// database and what it could not do, never the database's password.
class UserStore {
public:
    static constexpr int schemaVersion = 3;

    struct Location {
        QString driver; // QSQLITE or QPSQL
        QString path;   // SQLite file
        QString host;
        int port = -1;
        QString user;
        QString password;
        QString database;
    };
    static Result<Location> parseLocation(const QString &url);

    enum class Insert { Added, Existed };

    UserStore(const QString &url, const QString &connectionName);
    ~UserStore();
    UserStore(const UserStore &) = delete;
    UserStore &operator=(const UserStore &) = delete;

    // Opens the database and brings its schema to the current version.
    Status open();

    // The stored hash; nullopt: no such user.
    Result<std::optional<QByteArray>> passwordHash(const QString &name);
    // `key` (Username::key) must be new as well: the database refuses a second one.
    Result<Insert> insert(const QString &name, const QString &key, const QByteArray &hash, const QString &qq);
    // Whether a user holds this key.
    Result<bool> keyTaken(const QString &key);
    // Whether there was such a user to change or delete.
    Result<bool> setPasswordHash(const QString &name, const QByteArray &hash);
    Result<bool> remove(const QString &name);
    Result<QStringList> names();

    // The limits (see throttle.h). Each runs as one transaction that other processes wait for.
    // reserveSignIn counts an attempt as in flight when it allows it; settleSignIn ends it.
    Result<Throttle::Verdict> reserveSignIn(const Throttle::Policy &policy, const QString &name, const QString &address,
                                            qint64 now);
    Status settleSignIn(const Throttle::Policy &policy, const QString &name, const QString &address,
                        Throttle::Outcome outcome, qint64 now);
    // Counts a registration from `address` at once, or refuses it (Throttled).
    Result<Throttle::Verdict> reserveRegistration(const Throttle::Policy &policy, const QString &address, qint64 now);
    // Drops what the limits no longer need.
    Status forgetOldLimits(const Throttle::Policy &policy, qint64 now);

    // A consistent copy of a live SQLite database into the new file `destination` (written
    // beside it first, then renamed).
    Status backupTo(const QString &destination);

    // Whether the database answers a query now.
    Status ping();
    // SQLite: whether the file at the path is no longer the one this connection opened (it was
    // removed, or another put in its place). Such a connection is dropped and the path opened anew.
    bool fileReplaced() const;
    // How many operations have failed on this connection: a change makes it suspect.
    quint64 failures() const { return m_failures; }

    QString description() const; // the database as it can be shown in a log

private:
    // Only once the URL has been read (open() checks it first).
    const Location &location() const { return m_location.value(); }
    Status migrate();
    Status fillNameKeys();
    // Counts a failure of the database and says what it was.
    Failure failure(const QString &what, const QString &detail);
    // The SQLite file, shared by the connections of this process (see userstore.cpp).
    Status claimFile();
    void rememberFile();

    struct LimitRow {
        qint64 failures = 0;
        qint64 pending = 0;
        qint64 pendingAt = 0;
        qint64 lastAt = 0;
        qint64 blockedUntil = 0;
    };
    Status beginLimits();
    void endLimits(bool commit);
    Result<LimitRow> loadLimit(const Throttle::Policy &policy, char scope, const QString &key, qint64 now);
    // The rows that limit a sign-in: of the (name, address) pair, the address and the name.
    struct SignInLimits {
        LimitRow pair;
        LimitRow address;
        LimitRow name;
    };
    // Begins the limits' transaction and reads a sign-in's rows; on a failure the transaction
    // has ended.
    Result<SignInLimits> beginSignInLimits(const Throttle::Policy &policy, const QString &pair, const QString &name,
                                           const QString &address, qint64 now);
    Status saveLimit(char scope, const QString &key, const QString &name, const LimitRow &row);
    Result<int> failingAddresses(const Throttle::Policy &policy, const QString &name, qint64 now);

    Result<Location> m_location;
    QString m_connectionName;
    quint64 m_failures = 0;
    bool m_fileHeld = false; // SQLite: the file's identity below is known
    quint64 m_fileDevice = 0;
    quint64 m_fileInode = 0;
};
