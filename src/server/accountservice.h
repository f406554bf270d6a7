#pragma once

#include "base/app/result.h"
#include "passwordhasher.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QThreadStorage>
#include <memory>
#include <optional>

class UserStore;

// The account rules: sign-in and registration against the store, with Argon2id hashes.
// Thread-safe: every calling thread gets its own database connection, so the slow hashing of
// many clients runs in parallel.
class AccountService {
public:
    struct Settings {
        QString databaseUrl;
        quint64 opsLimit = PasswordHasher::defaultOpsLimit();
        quint64 memLimit = PasswordHasher::defaultMemLimit();
        int maxNameLength = 64;      // UTF-16 code units, after normalisation
        int maxPasswordLength = 128; // for sign-in; registration keeps the editor's rule (AccountWire)
    };

    // A failure: the database could not be asked, or the hash could not be made.
    enum class Login { SignedIn, Refused };
    enum class Register { Added, NameTaken, BadPasswordLength, BadName };

    explicit AccountService(Settings settings);
    ~AccountService();

    // Opens the calling thread's connection (creating and migrating the database): the
    // start-up check.
    Status openHere();

    Result<Login> login(const QString &name, const QString &password);
    Result<Register> registerUser(const QString &name, const QString &password, const QString &qq);

    // The name as it is stored (NFC), or nullopt when it is empty or too long.
    std::optional<QString> storedName(const QString &typed) const;

    // The calling thread's connection, opened on first use; a failure when the database
    // cannot be opened now. A connection that failed, or idled, is checked first and opened
    // afresh when it no longer answers; while the database stays away, new attempts wait for
    // a short back-off (at most a second) and fail at once in the meantime.
    Result<UserStore *> store();

private:
    struct Local {
        std::shared_ptr<UserStore> store;
        quint64 generation = 0;   // m_generation when last known good
        quint64 failuresSeen = 0; // store->failures() then
        qint64 lastUsedMs = 0;
    };
    Result<UserStore *> reopen(Local &local, qint64 now);

    Settings m_settings;
    PasswordHasher m_hasher;
    QByteArray m_decoyHash; // verified against for unknown names, so they take as long as known ones
    QThreadStorage<std::shared_ptr<Local>> m_stores;
    QAtomicInteger<quint64> m_generation; // moves on when a connection is found broken
    QElapsedTimer m_clock;
    QMutex m_outageLock; // guards the three below
    qint64 m_retryAtMs = 0;
    qint64 m_backoffMs = 0;
    QString m_outage; // the cause, while the database is away
    static QAtomicInteger<quint64> s_instances;
    quint64 m_instance;
};
