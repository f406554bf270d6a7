#pragma once

#include "throttle.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// The accounts table, through Qt SQL: SQLite ("sqlite:PATH") or PostgreSQL
// ("postgresql://user:password@host:port/database", host may be a socket folder as ?host=/dir).
// One store is one connection and belongs to the thread that opened it.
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
        QString error; // non-empty when the text could not be read
    };
    static Location parseLocation(const QString &url);

    enum class Insert { Added, Existed, Failed };

    UserStore(const QString &url, const QString &connectionName);
    ~UserStore();
    UserStore(const UserStore &) = delete;
    UserStore &operator=(const UserStore &) = delete;

    // Opens the database and brings its schema to the current version. Empty text on success,
    // otherwise the reason (names the database, never its password).
    QString open();

    // nullopt: no such user. `failed` is set when the database could not be asked.
    std::optional<QByteArray> passwordHash(const QString &name, bool *failed = nullptr);
    // `key` (Username::key) must be new as well: the database refuses a second one.
    Insert insert(const QString &name, const QString &key, const QByteArray &hash, const QString &qq);
    // Whether a user holds this key. nullopt: the database could not be asked.
    std::optional<bool> keyTaken(const QString &key);
    bool setPasswordHash(const QString &name, const QByteArray &hash);
    // False when there was no such user or the database failed (see lastError()).
    bool remove(const QString &name);
    std::optional<QStringList> names();

    // The limits (see throttle.h). Each runs as one transaction that other processes wait for.
    // reserveSignIn counts an attempt as in flight when it allows it; settleSignIn ends it.
    Throttle::Verdict reserveSignIn(const Throttle::Policy &policy, const QString &name, const QString &address,
                                    qint64 now);
    bool settleSignIn(const Throttle::Policy &policy, const QString &name, const QString &address,
                      Throttle::Outcome outcome, qint64 now);
    // Counts a registration from `address` at once, or refuses it (Throttled).
    Throttle::Verdict reserveRegistration(const Throttle::Policy &policy, const QString &address, qint64 now);
    // Drops what the limits no longer need; false when the database failed.
    bool forgetOldLimits(const Throttle::Policy &policy, qint64 now);

    // A consistent copy of a live SQLite database into the new file `destination` (written
    // beside it first, then renamed). Empty text on success.
    QString backupTo(const QString &destination);

    // True when the database answers a query now.
    bool ping();
    // SQLite: whether the file at the path is no longer the one this connection opened (it was
    // removed, or another put in its place). Such a connection is dropped and the path opened anew.
    bool fileReplaced() const;
    // How many operations have failed on this connection: a change makes it suspect.
    quint64 failures() const { return m_failures; }

    QString lastError() const { return m_lastError; }
    QString description() const; // the database as it can be shown in a log

private:
    QString migrate();
    bool fillNameKeys();
    QString failure(const QString &what, const QString &detail);
    // The SQLite file, shared by the connections of this process (see userstore.cpp).
    QString claimFile();
    void rememberFile();

    struct LimitRow {
        qint64 failures = 0;
        qint64 pending = 0;
        qint64 pendingAt = 0;
        qint64 lastAt = 0;
        qint64 blockedUntil = 0;
    };
    bool beginLimits();
    void endLimits(bool commit);
    std::optional<LimitRow> loadLimit(const Throttle::Policy &policy, char scope, const QString &key, qint64 now);
    // The rows that limit a sign-in: of the (name, address) pair, the address and the name.
    struct SignInLimits {
        LimitRow pair;
        LimitRow address;
        LimitRow name;
    };
    // Begins the limits' transaction and reads a sign-in's rows; nothing (and the transaction
    // ended) when that fails.
    std::optional<SignInLimits> beginSignInLimits(const Throttle::Policy &policy, const QString &pair,
                                                  const QString &name, const QString &address, qint64 now);
    bool saveLimit(char scope, const QString &key, const QString &name, const LimitRow &row);
    std::optional<int> failingAddresses(const Throttle::Policy &policy, const QString &name, qint64 now);

    Location m_location;
    QString m_connectionName;
    QString m_lastError;
    quint64 m_failures = 0;
    bool m_fileHeld = false; // SQLite: the file's identity below is known
    quint64 m_fileDevice = 0;
    quint64 m_fileInode = 0;
};
