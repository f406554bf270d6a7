/*
 * Keeps user accounts and the shared sign-in and registration limits in an SQLite file or a
 * PostgreSQL database, through one named Qt SQL connection per UserStore. open() parses the
 * location, claims an SQLite file (removing a replaced file's stale journal), connects, records
 * the file's identity and runs migrate(), which brings the schema to schemaVersion in one
 * transaction. Account methods run one statement each, and every error goes through failure(),
 * which counts it in m_failures. Limit methods run inside a transaction from beginLimits() that
 * takes the write lock first; reserveSignIn() marks an attempt in flight on the pair and address
 * rows, and settleSignIn() later ends it by outcome, so an Allowed reservation should be settled
 * or its pending count lingers until staleAttemptMs.
 */
#include "userstore.h"

#include "username.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <mutex>
#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcStore, "pagora.server", QtInfoMsg)
#include <tuple>

Result<UserStore::Location> UserStore::parseLocation(const QString &url) {
    // A failed parse is kept in m_location and reported by open(); nothing connects here.
    Location location;
    if (url.startsWith(QLatin1String("sqlite:"))) {
        location.driver = QStringLiteral("QSQLITE");
        // Drops the seven characters of "sqlite:": "sqlite:data/users.db" gives the path
        // "data/users.db", and a relative path stays relative to the working directory.
        location.path = url.mid(7);
        if (location.path.isEmpty())
            return Failure{QStringLiteral("sqlite: needs a file path")};
        return location;
    }
    if (url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://"))) {
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid())
            return Failure{QStringLiteral("not a valid PostgreSQL URL")};
        location.driver = QStringLiteral("QPSQL");
        location.host = parsed.host();
        location.port = parsed.port(-1);
        location.user = parsed.userName();
        location.password = parsed.password();
        location.database = parsed.path().mid(1);
        const QUrlQuery query(parsed);
        // A host in the query replaces the one in the authority, so a URL with an empty authority
        // can still name one.
        if (query.hasQueryItem(QStringLiteral("host")))
            location.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        if (location.database.isEmpty())
            return Failure{QStringLiteral("the PostgreSQL URL names no database")};
        return location;
    }
    return Failure{QStringLiteral("unknown database kind (use sqlite:PATH or postgresql://...)")};
}

namespace {

// Device and inode together name a file whatever its path, so a file copied or renamed over the
// path gets a different id.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator!=(const FileId &other) const { return device != other.device || inode != other.inode; }
};

// The SQLite files this process has opened, by path: the file that the newest connection opened.
QMutex openedFilesLock;
// Shared by every UserStore in the process and keyed by registryKey(); it is only touched while
// openedFilesLock is held, which open() keeps across claimFile() and rememberFile().
QHash<QString, FileId> openedFiles;

// Returns the lock already taken; open() moves it into a local so it lasts until open() returns,
// early returns included.
std::unique_lock<QMutex> lockOpenedFiles() {
    return std::unique_lock<QMutex>(openedFilesLock);
}

// False when stat fails (no such file, no permission); *id is then left as it was.
bool identify(const QString &path, FileId *id) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    *id = FileId{quint64(status.st_dev), quint64(status.st_ino)};
    return true;
}

// Absolute, so "db" and "./db" share one entry; symbolic links are not resolved, so two links to
// one file are two entries.
QString registryKey(const QString &path) {
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

UserStore::UserStore(const QString &url, const QString &connectionName)
    : m_location(parseLocation(url)), m_connectionName(connectionName) {}

// Closing and removing the connection frees its name for reuse; the contains() check covers a
// store whose open() stopped before addDatabase().
UserStore::~UserStore() {
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

// Prefix of every failure message; "the database" when the URL did not parse.
QString UserStore::description() const {
    if (!m_location.ok())
        return QStringLiteral("the database");
    if (location().driver == QLatin1String("QSQLITE"))
        return QStringLiteral("SQLite database %1").arg(location().path);
    return QStringLiteral("PostgreSQL database %1 on %2").arg(location().database, location().host);
}

// Every error reported through here raises m_failures; the detail is simplified to one line,
// giving e.g. "SQLite database a.db: cannot read a user: <driver text>".
Failure UserStore::failure(const QString &what, const QString &detail) {
    ++m_failures;
    return Failure{QStringLiteral("%1: %2: %3").arg(description(), what, detail.simplified())};
}

Status UserStore::open() {
    if (!m_location.ok())
        return Failure{m_location.error()};
    if (!QSqlDatabase::isDriverAvailable(location().driver))
        return Failure{QStringLiteral("the Qt SQL driver %1 is not installed").arg(location().driver)};
    // Connections to an SQLite file open one at a time, so that a file replaced under the
    // server is dealt with once (see claimFile).
    std::unique_lock<QMutex> fileLock;
    // SQLite connections open one at a time: the lock spans claiming, opening and recording the
    // file, so a replaced file's journal is removed once, before any new connection reads it.
    if (location().driver == QLatin1String("QSQLITE")) {
        fileLock = lockOpenedFiles();
        Status claimed = claimFile();
        if (!claimed.ok())
            return claimed;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(location().driver, m_connectionName);
    if (location().driver == QLatin1String("QSQLITE")) {
        const QFileInfo info(location().path);
        // A directory at the path is refused before the driver sees it; a missing file is let
        // through here, where SQLite creates it, but claimFile() has already refused a file this
        // process opened before and that has vanished.
        if (info.exists() && !info.isFile())
            return failure(QStringLiteral("cannot open"), QStringLiteral("not a file"));
        db.setDatabaseName(location().path);
        // A connection waits up to 10 seconds for another's lock instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db.setHostName(location().host);
        if (location().port > 0)
            db.setPort(location().port);
        db.setUserName(location().user);
        db.setPassword(location().password);
        db.setDatabaseName(location().database);
        // Short: while the database is away, requests are answered "server error" quickly.
        db.setConnectOptions(QStringLiteral("connect_timeout=3"));
    }
    if (!db.open())
        return failure(QStringLiteral("cannot open"), db.lastError().text());
    // WAL is a setting of the file itself, synchronous one of each connection, so both run on
    // every open.
    if (location().driver == QLatin1String("QSQLITE")) {
        QSqlQuery pragma(db);
        // WAL lets the worker threads read while one of them writes; FULL keeps every answered
        // registration on disk even if the machine loses power right after.
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return failure(QStringLiteral("cannot read"), pragma.lastError().text());
        pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        // Recorded only after a successful open, so the stored identity is the file this
        // connection really uses.
        rememberFile();
    }
    return migrate();
}

Status UserStore::migrate() {
    // Everything below runs in one transaction: any failure rolls back, leaving the schema at its
    // previous version.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const bool postgres = location().driver == QLatin1String("QPSQL");
    if (!db.transaction())
        return failure(QStringLiteral("cannot start a transaction"), db.lastError().text());
    QSqlQuery q(db);
    // Takes the query's error text before the rollback, and always returns the failure so call
    // sites can write return fail(...).
    auto fail = [&](const QString &what) {
        Failure reason = failure(what, q.lastError().text());
        db.rollback();
        return reason;
    };
    // Several server processes may start at once against one PostgreSQL database.
    if (postgres && !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(720451)")))
        return fail(QStringLiteral("cannot lock the schema"));
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pagora_schema (version INTEGER NOT NULL)")))
        return fail(QStringLiteral("cannot read the schema"));
    if (!q.exec(QStringLiteral("SELECT version FROM pagora_schema")))
        return fail(QStringLiteral("cannot read the schema version"));
    int version = 0;
    // No row means a new database: version 0 is stored and every step runs.
    if (q.next())
        version = q.value(0).toInt();
    else if (!q.exec(QStringLiteral("INSERT INTO pagora_schema (version) VALUES (0)")))
        return fail(QStringLiteral("cannot write the schema version"));
    // A schema newer than this code is left untouched rather than misread.
    if (version > schemaVersion) {
        db.rollback();
        return failure(
            QStringLiteral("cannot use"),
            QStringLiteral("schema version %1 is newer than this server knows (%2)").arg(version).arg(schemaVersion));
    }
    // Each step brings the schema from version i to i + 1.
    const QList<QStringList> steps = {
        {QStringLiteral("CREATE TABLE users (name TEXT PRIMARY KEY, password_hash TEXT NOT NULL, "
                        "qq TEXT NOT NULL DEFAULT '', created_at BIGINT NOT NULL)")},
        // The limits, shared by every server process on this database. scope: p (name, address)
        // pair, a address, n name, r registrations of an address; `name` is set on pairs.
        {QStringLiteral("CREATE TABLE pagora_limits (scope TEXT NOT NULL, key TEXT NOT NULL, "
                        "name TEXT NOT NULL DEFAULT '', failures BIGINT NOT NULL DEFAULT 0, "
                        "pending BIGINT NOT NULL DEFAULT 0, pending_at BIGINT NOT NULL DEFAULT 0, "
                        "last_at BIGINT NOT NULL DEFAULT 0, blocked_until BIGINT NOT NULL DEFAULT 0, "
                        "PRIMARY KEY (scope, key))"),
         QStringLiteral("CREATE INDEX pagora_limits_name ON pagora_limits (name)")},
        // Names are unique ignoring case. Names stored before keep signing in as they are;
        // where two of them differ only in case, the older one holds the key (see fillNameKeys).
        {QStringLiteral("ALTER TABLE users ADD COLUMN name_key TEXT"),
         QStringLiteral("CREATE UNIQUE INDEX users_name_key ON users (name_key)")},
    };
    // steps.at(i) leads from version i to i + 1, so a database at version 1 runs steps 1 and 2 to
    // reach 3; steps needs one entry for each version up to schemaVersion.
    for (int step = version; step < schemaVersion; ++step) {
        for (const QString &statement : steps.at(step)) {
            if (!q.exec(statement))
                return fail(QStringLiteral("cannot upgrade the schema to version %1").arg(step + 1));
        }
        // The unique index already exists here; names left without a key keep NULL, which a unique
        // index lets any number of rows share in both SQLite and PostgreSQL.
        if (step + 1 == 3) {
            Status filled = fillNameKeys();
            if (!filled.ok()) {
                db.rollback();
                return filled;
            }
        }
    }
    // The version row is written only when a step ran.
    if (version < schemaVersion) {
        q.prepare(QStringLiteral("UPDATE pagora_schema SET version = ?"));
        q.addBindValue(schemaVersion);
        if (!q.exec())
            return fail(QStringLiteral("cannot write the schema version"));
    }
    if (!db.commit())
        return failure(QStringLiteral("cannot commit the schema"), db.lastError().text());
    return {};
}

// Only SQLite files can be copied; PostgreSQL is refused before anything is touched.
Status UserStore::backupTo(const QString &destination) {
    if (location().driver != QLatin1String("QSQLITE"))
        return Failure{QStringLiteral("backup copies SQLite databases; for PostgreSQL use pg_dump")};
    // An existing destination is never overwritten.
    if (QFileInfo::exists(destination))
        return Failure{QStringLiteral("%1 exists already").arg(destination)};
    // The copy is written under ".part" and renamed, so the destination appears only when
    // complete; a leftover from an earlier failed run is removed first, since VACUUM INTO will not
    // write over a non-empty file.
    const QString partial = destination + QStringLiteral(".part");
    QFile::remove(partial);
    // VACUUM INTO reads one snapshot of the database, WAL included, while others go on writing.
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(partial);
    if (!q.exec()) {
        QFile::remove(partial);
        return failure(QStringLiteral("cannot copy to %1").arg(destination), q.lastError().text());
    }
    // QFile::rename does not replace an existing file, so a destination that appeared after the
    // check above also ends here.
    if (!QFile::rename(partial, destination)) {
        QFile::remove(partial);
        return Failure{QStringLiteral("cannot rename %1 to %2").arg(partial, destination)};
    }
    return {};
}

// A file put in place of the one the server has open (a backup restored, say) leaves that file's
// journal (-wal) and shared index (-shm) at the path: SQLite would read them as the new file's
// and show, or write back, pages of the old one. So the first connection to the new file
// removes them. (The old connections, once closed, leave the path alone: SQLite checkpoints
// and deletes the journal only of a file that was not moved.) A file that is just gone is not
// created afresh: the accounts would silently be empty.
Status UserStore::claimFile() {
    // Runs under openedFilesLock (taken by open()); a path this process never opened has nothing
    // to compare against.
    const auto known = openedFiles.constFind(registryKey(location().path));
    if (known == openedFiles.cend())
        return {}; // first opened here: its journal is its own (it may hold the last writes)
    // A path opened before that now holds no file is refused instead of letting SQLite create an
    // empty one.
    FileId onDisk;
    if (!identify(location().path, &onDisk))
        return failure(QStringLiteral("cannot open"),
                       QStringLiteral("the file was removed while the server ran; put a database file back there"));
    // Another device or inode at the same path means a new file; its stale -wal and -shm are
    // removed before this connection opens it.
    if (onDisk != *known) {
        qCWarning(lcStore).noquote() << description() << "was replaced while the server ran: using the new file";
        QFile::remove(location().path + QStringLiteral("-wal"));
        QFile::remove(location().path + QStringLiteral("-shm"));
    }
    return {};
}

// When stat fails nothing is recorded and m_fileHeld stays false, so fileReplaced() then always
// answers false.
void UserStore::rememberFile() {
    FileId opened;
    if (!identify(location().path, &opened))
        return;
    // Overwrites any earlier entry: the map holds the file of the newest connection to this path.
    openedFiles.insert(registryKey(location().path), opened);
    m_fileDevice = opened.device;
    m_fileInode = opened.inode;
    m_fileHeld = true;
}

// Compares with this connection's own recorded file, not the shared map, so a connection still on
// an old file keeps answering true. PostgreSQL stores never set m_fileHeld and always answer
// false.
bool UserStore::fileReplaced() const {
    if (!m_fileHeld)
        return false;
    FileId onDisk;
    return !identify(location().path, &onDisk) || onDisk != FileId{m_fileDevice, m_fileInode};
}

// A replaced or vanished file fails before any query, and every failure here is counted like any
// other.
Status UserStore::ping() {
    if (fileReplaced())
        return failure(QStringLiteral("cannot use"), QStringLiteral("the file was replaced or removed"));
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    if (!q.exec(QStringLiteral("SELECT 1")) || !q.next())
        return failure(QStringLiteral("does not answer"), q.lastError().text());
    return {};
}

// Runs inside migrate()'s transaction. Oldest first, with the name breaking ties, so the first of
// names differing only in case takes the key: if "Alice" was created before "alice", the key
// "alice" goes to "Alice" and "alice" keeps NULL but still signs in, since lookups go by exact
// name.
Status UserStore::fillNameKeys() {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT name FROM users ORDER BY created_at, name")))
        return failure(QStringLiteral("cannot upgrade the schema to version 3"), q.lastError().text());
    QStringList names;
    while (q.next())
        names.append(q.value(0).toString());
    QSet<QString> taken;
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE users SET name_key = ? WHERE name = ?"));
    for (const QString &name : std::as_const(names)) {
        const QString key = Username::key(name);
        if (taken.contains(key))
            continue; // a younger name that differs only in case: it keeps no key
        taken.insert(key);
        update.addBindValue(key);
        update.addBindValue(name);
        if (!update.exec())
            return failure(QStringLiteral("cannot upgrade the schema to version 3"), update.lastError().text());
    }
    return {};
}

// True when any row holds this key; rows with a NULL key never match.
Result<bool> UserStore::keyTaken(const QString &key) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("SELECT 1 FROM users WHERE name_key = ?"));
    q.addBindValue(key);
    if (!q.exec())
        return failure(QStringLiteral("cannot read a user"), q.lastError().text());
    return q.next();
}

// Found by exact stored name, not by key. An unknown name gives an empty optional, which differs
// from a failure.
Result<std::optional<QByteArray>> UserStore::passwordHash(const QString &name) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("SELECT password_hash FROM users WHERE name = ?"));
    q.addBindValue(name);
    if (!q.exec())
        return failure(QStringLiteral("cannot read a user"), q.lastError().text());
    if (!q.next())
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(q.value(0).toString().toLatin1());
}

Result<UserStore::Insert> UserStore::insert(const QString &name, const QString &key, const QByteArray &hash,
                                            const QString &qq) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral(
        "INSERT INTO users (name, password_hash, qq, created_at, name_key) VALUES (?, ?, COALESCE(?, ''), ?, ?)"));
    q.addBindValue(name);
    q.addBindValue(QString::fromLatin1(hash));
    q.addBindValue(qq);
    // Seconds since the epoch; names() and fillNameKeys() order by it.
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    q.addBindValue(key);
    if (q.exec())
        return Insert::Added;
    // The primary key refused it (another server may have added the name a moment ago), or
    // the database failed: only a second look tells which, the same way on every driver.
    const QString reason = q.lastError().text();
    // Existed when a row now has this name or this key; when these second reads fail too, the
    // original insert error is reported.
    const Result<std::optional<QByteArray>> byName = passwordHash(name);
    if (byName.ok() && byName.value())
        return Insert::Existed;
    const Result<bool> byKey = keyTaken(key);
    if (byKey.ok() && byKey.value())
        return Insert::Existed;
    return failure(QStringLiteral("cannot add a user"), reason);
}

// False when no row has exactly this name; no case folding is done.
Result<bool> UserStore::setPasswordHash(const QString &name, const QByteArray &hash) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("UPDATE users SET password_hash = ? WHERE name = ?"));
    q.addBindValue(QString::fromLatin1(hash));
    q.addBindValue(name);
    if (!q.exec())
        return failure(QStringLiteral("cannot change a password"), q.lastError().text());
    return q.numRowsAffected() > 0;
}

// False when no row has exactly this name.
Result<bool> UserStore::remove(const QString &name) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("DELETE FROM users WHERE name = ?"));
    q.addBindValue(name);
    if (!q.exec())
        return failure(QStringLiteral("cannot delete a user"), q.lastError().text());
    return q.numRowsAffected() > 0;
}

// Oldest first, the same order fillNameKeys() uses.
Result<QStringList> UserStore::names() {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    if (!q.exec(QStringLiteral("SELECT name FROM users ORDER BY created_at, name")))
        return failure(QStringLiteral("cannot list users"), q.lastError().text());
    QStringList result;
    while (q.next())
        result.append(q.value(0).toString());
    return result;
}

// The limits' transactions take the write lock at once, so that two processes that read the same
// counts cannot both act on them.
Status UserStore::beginLimits() {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q(db);
    const bool postgres = location().driver == QLatin1String("QPSQL");
    if (!q.exec(postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return failure(QStringLiteral("cannot start a transaction"), q.lastError().text());
    if (postgres && !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(720452)"))) {
        Failure reason = failure(QStringLiteral("cannot lock the limits"), q.lastError().text());
        // Rolls back so the connection is not left inside a failed transaction.
        q.exec(QStringLiteral("ROLLBACK"));
        return reason;
    }
    return {};
}

// The error itself is dropped: only failure()'s count records it.
void UserStore::endLimits(bool commit) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    // Counted, so that the connection is checked before its next use.
    if (!q.exec(commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")))
        failure(QStringLiteral("cannot end a transaction"), q.lastError().text());
}

// A key without a row yields a default LimitRow. The corrections below change only the returned
// copy; they reach the table when the caller saves the row.
Result<UserStore::LimitRow> UserStore::loadLimit(const Throttle::Policy &policy, char scope, const QString &key,
                                                 qint64 now) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("SELECT failures, pending, pending_at, last_at, blocked_until FROM pagora_limits "
                             "WHERE scope = ? AND key = ?"));
    q.addBindValue(QString(QLatin1Char(scope)));
    q.addBindValue(key);
    if (!q.exec())
        return failure(QStringLiteral("cannot read the limits"), q.lastError().text());
    LimitRow row;
    if (!q.next())
        return row;
    row.failures = q.value(0).toLongLong();
    row.pending = q.value(1).toLongLong();
    row.pendingAt = q.value(2).toLongLong();
    row.lastAt = q.value(3).toLongLong();
    row.blockedUntil = q.value(4).toLongLong();
    // With staleAttemptMs at 5 minutes, attempts marked 6 minutes ago are taken as ended and no
    // longer hold anything back.
    if (row.pending > 0 && now - row.pendingAt > policy.staleAttemptMs)
        row.pending = 0; // its process died while checking
    if (row.pending < 0)
        row.pending = 0;
    // Failures are forgotten only when no block still runs and the last one is older than
    // forgetMs: with 24 hours, blocked_until in the past and last_at 25 hours ago gives 0.
    if (row.blockedUntil <= now && now - row.lastAt >= policy.forgetMs)
        row.failures = 0;
    return row;
}

// On success the transaction stays open and the caller must end it with endLimits(); on a failed
// load it is ended here. The rows load in the order pair, address, name.
Result<UserStore::SignInLimits> UserStore::beginSignInLimits(const Throttle::Policy &policy, const QString &pair,
                                                             const QString &name, const QString &address, qint64 now) {
    const Status begun = beginLimits();
    if (!begun.ok())
        return Failure{begun.error()};
    SignInLimits rows;
    for (auto [scope, key, row] : {std::make_tuple('p', pair, &rows.pair), std::make_tuple('a', address, &rows.address),
                                   std::make_tuple('n', name, &rows.name)}) {
        const Result<LimitRow> loaded = loadLimit(policy, scope, key, now);
        if (!loaded.ok()) {
            endLimits(false);
            return Failure{loaded.error()};
        }
        *row = loaded.value();
    }
    return rows;
}

// Insert or overwrite by (scope, key). COALESCE stores '' should the name arrive as NULL; only
// pair rows carry a real name.
Status UserStore::saveLimit(char scope, const QString &key, const QString &name, const LimitRow &row) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral(
        "INSERT INTO pagora_limits (scope, key, name, failures, pending, pending_at, last_at, blocked_until) "
        "VALUES (?, ?, COALESCE(?, ''), ?, ?, ?, ?, ?) ON CONFLICT (scope, key) DO UPDATE SET failures = "
        "excluded.failures, "
        "pending = excluded.pending, pending_at = excluded.pending_at, last_at = excluded.last_at, "
        "blocked_until = excluded.blocked_until"));
    q.addBindValue(QString(QLatin1Char(scope)));
    q.addBindValue(key);
    q.addBindValue(name);
    q.addBindValue(row.failures);
    q.addBindValue(row.pending);
    q.addBindValue(row.pendingAt);
    q.addBindValue(row.lastAt);
    q.addBindValue(row.blockedUntil);
    if (!q.exec())
        return failure(QStringLiteral("cannot write the limits"), q.lastError().text());
    return {};
}

// Each pair row belongs to one address, so this counts the addresses with unforgotten failures on
// the name: ten addresses with one recent failure each give 10, the default nameAddresses.
Result<int> UserStore::failingAddresses(const Throttle::Policy &policy, const QString &name, qint64 now) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM pagora_limits WHERE scope = 'p' AND name = ? AND failures > 0 "
                             "AND last_at > ?"));
    q.addBindValue(name);
    q.addBindValue(now - policy.forgetMs);
    if (!q.exec() || !q.next())
        return failure(QStringLiteral("cannot read the limits"), q.lastError().text());
    return q.value(0).toInt();
}

namespace {

// Addresses hold no blank, so the pair's key cannot be read two ways.
QString pairKey(const QString &name, const QString &address) {
    // Address first: everything after the first blank is the name, even a name that holds spaces.
    return address + QLatin1Char(' ') + name;
}

} // namespace

Result<Throttle::Verdict> UserStore::reserveSignIn(const Throttle::Policy &policy, const QString &name,
                                                   const QString &address, qint64 now) {
    // A pairFailures of 0 turns off every sign-in limit and records nothing.
    if (policy.pairFailures <= 0)
        return Throttle::Verdict::Allowed;
    const QString pair = pairKey(name, address);
    Result<SignInLimits> rows = beginSignInLimits(policy, pair, name, address, now);
    if (!rows.ok())
        return Failure{rows.error()};
    LimitRow *byPair = &rows.value().pair, *byAddress = &rows.value().address, *byName = &rows.value().name;
    // A block on any of the three keys refuses the attempt unchecked.
    if (byPair->blockedUntil > now || byAddress->blockedUntil > now || byName->blockedUntil > now) {
        endLimits(false);
        return Throttle::Verdict::Throttled;
    }
    // An attempt in flight counts as a failure until it is known not to be one: when the ones
    // under way would use up the allowance, this one waits for their outcome.
    const bool pairFull = byPair->failures + byPair->pending >= policy.pairFailures && byPair->pending > 0;
    const bool addressFull =
        byAddress->failures + byAddress->pending >= policy.addressFailures && byAddress->pending > 0;
    // With pairFailures 5, three failures and two attempts in flight make 5 and return Wait. With
    // five failures and nothing in flight (its block over) the attempt goes ahead, and one more
    // failure closes the key again. The name row is checked only for a running block.
    if (pairFull || addressFull) {
        endLimits(false);
        return Throttle::Verdict::Wait;
    }
    // Only the pair and address rows mark attempts in flight; the name row counts settled failures
    // alone.
    byPair->pending += 1;
    byPair->pendingAt = now;
    byAddress->pending += 1;
    byAddress->pendingAt = now;
    Status saved = saveLimit('p', pair, name, *byPair);
    if (saved.ok())
        saved = saveLimit('a', address, QString(), *byAddress);
    // Commits only when both rows were saved, so a half reservation never stays.
    endLimits(saved.ok());
    if (!saved.ok())
        return Failure{saved.error()};
    return Throttle::Verdict::Allowed;
}

Status UserStore::settleSignIn(const Throttle::Policy &policy, const QString &name, const QString &address,
                               Throttle::Outcome outcome, qint64 now) {
    if (policy.pairFailures <= 0)
        return {};
    const QString pair = pairKey(name, address);
    Result<SignInLimits> rows = beginSignInLimits(policy, pair, name, address, now);
    if (!rows.ok())
        return Failure{rows.error()};
    LimitRow *byPair = &rows.value().pair, *byAddress = &rows.value().address, *byName = &rows.value().name;
    // Clamped at 0, since loadLimit() may already have dropped stale attempts.
    byPair->pending = qMax<qint64>(0, byPair->pending - 1);
    byAddress->pending = qMax<qint64>(0, byAddress->pending - 1);
    // The allowance-th failure and each later one close the row. With allowance 5 and a first
    // delay of 60 s: the 5th failure closes it for 60 s, the 6th for 120 s, the 7th for 240 s,
    // doubling up to maxDelayMs.
    auto fail = [&](LimitRow &row, int allowance) {
        row.failures += 1;
        row.lastAt = now;
        if (row.failures >= allowance)
            row.blockedUntil = now + Throttle::delayFor(policy, row.failures - allowance + 1);
    };
    Status saved;
    // Abandoned ends the attempt in flight only: the decrements above are saved below and no count
    // changes.
    if (outcome == Throttle::Outcome::Abandoned) {
        // only the attempt in flight ends
    } else if (outcome == Throttle::Outcome::Succeeded) {
        // A success clears the pair's count and block; the address row loses only the attempt in
        // flight.
        byPair->failures = 0;
        byPair->blockedUntil = 0;
        // The address keeps its count: an attacker's own account must not wash its guesses away.
        if (byName->failures > 0 || byName->blockedUntil > 0) {
            byName->failures = 0;
            byName->blockedUntil = 0;
            saved = saveLimit('n', name, QString(), *byName);
        }
    } else {
        fail(*byPair, policy.pairFailures);
        fail(*byAddress, policy.addressFailures);
        // Only guesses from many addresses close a name, so that nobody on one address can keep
        // its owner out.
        byName->failures += 1;
        byName->lastAt = now;
        saved = saveLimit('p', pair, name, *byPair);
        if (saved.ok()) {
            // Counted after the pair row was saved, so this address is included. With nameFailures
            // 100 and at least nameAddresses addresses, the 100th failure closes the name for the
            // first delay and the 101st for twice that.
            const Result<int> addresses = failingAddresses(policy, name, now);
            if (!addresses.ok())
                saved = Failure{addresses.error()};
            else if (addresses.value() >= policy.nameAddresses && byName->failures >= policy.nameFailures)
                byName->blockedUntil = now + Throttle::delayFor(policy, byName->failures - policy.nameFailures + 1);
        }
        if (saved.ok())
            saved = saveLimit('n', name, QString(), *byName);
    }
    // The pair and address rows are saved for every outcome, since each carries the ended attempt.
    if (saved.ok())
        saved = saveLimit('p', pair, name, *byPair);
    if (saved.ok())
        saved = saveLimit('a', address, QString(), *byAddress);
    // Commits only when every save succeeded; otherwise nothing of this settlement stays.
    endLimits(saved.ok());
    return saved;
}

Result<Throttle::Verdict> UserStore::reserveRegistration(const Throttle::Policy &policy, const QString &address,
                                                         qint64 now) {
    // A registrations value of 0 means no limit and records nothing.
    if (policy.registrations <= 0)
        return Throttle::Verdict::Allowed;
    const Status begun = beginLimits();
    if (!begun.ok())
        return Failure{begun.error()};
    // failures: registrations in the window that began at last_at.
    Result<LimitRow> loaded = loadLimit(policy, 'r', address, now);
    if (!loaded.ok()) {
        endLimits(false);
        return Failure{loaded.error()};
    }
    LimitRow *row = &loaded.value();
    // Once the window is over a new one starts now. With 10 an hour, the 11th reservation within
    // an hour of the window's start is refused; a reservation counts even when no account follows,
    // since nothing here takes it back.
    if (now - row->lastAt >= policy.registrationWindowMs) {
        row->failures = 0;
        row->lastAt = now;
    }
    if (row->failures >= policy.registrations) {
        endLimits(false);
        return Throttle::Verdict::Throttled;
    }
    row->failures += 1;
    const Status saved = saveLimit('r', address, QString(), *row);
    endLimits(saved.ok());
    if (!saved.ok())
        return Failure{saved.error()};
    return Throttle::Verdict::Allowed;
}

// Deletes rows with no block running, no activity within the longer of forgetMs and
// registrationWindowMs (24 hours by default), and no attempt in flight younger than
// staleAttemptMs.
Status UserStore::forgetOldLimits(const Throttle::Policy &policy, qint64 now) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("DELETE FROM pagora_limits WHERE blocked_until <= ? AND last_at < ? AND "
                             "(pending = 0 OR pending_at < ?)"));
    q.addBindValue(now);
    q.addBindValue(now - qMax(policy.forgetMs, policy.registrationWindowMs));
    q.addBindValue(now - policy.staleAttemptMs);
    if (!q.exec())
        return failure(QStringLiteral("cannot clear old limits"), q.lastError().text());
    return {};
}
