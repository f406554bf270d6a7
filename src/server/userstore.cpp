#include "userstore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

UserStore::Location UserStore::parseLocation(const QString &url) {
    Location location;
    if (url.startsWith(QLatin1String("sqlite:"))) {
        location.driver = QStringLiteral("QSQLITE");
        location.path = url.mid(7);
        if (location.path.isEmpty())
            location.error = QStringLiteral("sqlite: needs a file path");
        return location;
    }
    if (url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://"))) {
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid()) {
            location.error = QStringLiteral("not a valid PostgreSQL URL");
            return location;
        }
        location.driver = QStringLiteral("QPSQL");
        location.host = parsed.host();
        location.port = parsed.port(-1);
        location.user = parsed.userName();
        location.password = parsed.password();
        location.database = parsed.path().mid(1);
        const QUrlQuery query(parsed);
        if (query.hasQueryItem(QStringLiteral("host")))
            location.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        if (location.database.isEmpty())
            location.error = QStringLiteral("the PostgreSQL URL names no database");
        return location;
    }
    location.error = QStringLiteral("unknown database kind (use sqlite:PATH or postgresql://...)");
    return location;
}

UserStore::UserStore(const QString &url, const QString &connectionName)
    : m_location(parseLocation(url)), m_connectionName(connectionName) {}

UserStore::~UserStore() {
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QString UserStore::description() const {
    if (m_location.driver == QLatin1String("QSQLITE"))
        return QStringLiteral("SQLite database %1").arg(m_location.path);
    return QStringLiteral("PostgreSQL database %1 on %2").arg(m_location.database, m_location.host);
}

QString UserStore::failure(const QString &what, const QString &detail) {
    m_lastError = QStringLiteral("%1: %2: %3").arg(description(), what, detail.trimmed());
    return m_lastError;
}

QString UserStore::open() {
    if (!m_location.error.isEmpty())
        return m_lastError = m_location.error;
    if (!QSqlDatabase::isDriverAvailable(m_location.driver))
        return m_lastError = QStringLiteral("the Qt SQL driver %1 is not installed").arg(m_location.driver);
    QSqlDatabase db = QSqlDatabase::addDatabase(m_location.driver, m_connectionName);
    if (m_location.driver == QLatin1String("QSQLITE")) {
        const QFileInfo info(m_location.path);
        if (info.exists() && !info.isFile())
            return failure(QStringLiteral("cannot open"), QStringLiteral("not a file"));
        db.setDatabaseName(m_location.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db.setHostName(m_location.host);
        if (m_location.port > 0)
            db.setPort(m_location.port);
        db.setUserName(m_location.user);
        db.setPassword(m_location.password);
        db.setDatabaseName(m_location.database);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    }
    if (!db.open())
        return failure(QStringLiteral("cannot open"), db.lastError().text());
    if (m_location.driver == QLatin1String("QSQLITE")) {
        QSqlQuery pragma(db);
        // WAL lets the worker threads read while one of them writes; FULL keeps every answered
        // registration on disk even if the machine loses power right after.
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return failure(QStringLiteral("cannot read"), pragma.lastError().text());
        pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    return migrate();
}

QString UserStore::migrate() {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const bool postgres = m_location.driver == QLatin1String("QPSQL");
    if (!db.transaction())
        return failure(QStringLiteral("cannot start a transaction"), db.lastError().text());
    QSqlQuery q(db);
    auto fail = [&](const QString &what) {
        const QString reason = failure(what, q.lastError().text());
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
    if (q.next())
        version = q.value(0).toInt();
    else if (!q.exec(QStringLiteral("INSERT INTO pagora_schema (version) VALUES (0)")))
        return fail(QStringLiteral("cannot write the schema version"));
    if (version > schemaVersion) {
        db.rollback();
        return failure(
            QStringLiteral("cannot use"),
            QStringLiteral("schema version %1 is newer than this server knows (%2)").arg(version).arg(schemaVersion));
    }
    // Each step brings the schema from version i to i + 1.
    const QStringList steps = {
        QStringLiteral("CREATE TABLE users (name TEXT PRIMARY KEY, password_hash TEXT NOT NULL, "
                       "qq TEXT NOT NULL DEFAULT '', created_at BIGINT NOT NULL)"),
    };
    for (int step = version; step < schemaVersion; ++step) {
        if (!q.exec(steps.at(step)))
            return fail(QStringLiteral("cannot upgrade the schema to version %1").arg(step + 1));
    }
    if (version < schemaVersion) {
        q.prepare(QStringLiteral("UPDATE pagora_schema SET version = ?"));
        q.addBindValue(schemaVersion);
        if (!q.exec())
            return fail(QStringLiteral("cannot write the schema version"));
    }
    if (!db.commit())
        return failure(QStringLiteral("cannot commit the schema"), db.lastError().text());
    m_lastError.clear();
    return QString();
}

std::optional<QByteArray> UserStore::passwordHash(const QString &name, bool *failed) {
    if (failed)
        *failed = false;
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("SELECT password_hash FROM users WHERE name = ?"));
    q.addBindValue(name);
    if (!q.exec()) {
        failure(QStringLiteral("cannot read a user"), q.lastError().text());
        if (failed)
            *failed = true;
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString().toLatin1();
}

UserStore::Insert UserStore::insert(const QString &name, const QByteArray &hash, const QString &qq) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("INSERT INTO users (name, password_hash, qq, created_at) VALUES (?, ?, ?, ?)"));
    q.addBindValue(name);
    q.addBindValue(QString::fromLatin1(hash));
    q.addBindValue(qq);
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    if (q.exec())
        return Insert::Added;
    // The primary key refused it (another server may have added the name a moment ago), or
    // the database failed: only a second look tells which, the same way on every driver.
    const QString reason = q.lastError().text();
    bool lookupFailed = false;
    if (passwordHash(name, &lookupFailed))
        return Insert::Existed;
    failure(QStringLiteral("cannot add a user"), reason);
    return Insert::Failed;
}

bool UserStore::setPasswordHash(const QString &name, const QByteArray &hash) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("UPDATE users SET password_hash = ? WHERE name = ?"));
    q.addBindValue(QString::fromLatin1(hash));
    q.addBindValue(name);
    if (!q.exec()) {
        failure(QStringLiteral("cannot change a password"), q.lastError().text());
        return false;
    }
    return q.numRowsAffected() > 0;
}

bool UserStore::remove(const QString &name) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.prepare(QStringLiteral("DELETE FROM users WHERE name = ?"));
    q.addBindValue(name);
    if (!q.exec()) {
        failure(QStringLiteral("cannot delete a user"), q.lastError().text());
        return false;
    }
    m_lastError.clear();
    return q.numRowsAffected() > 0;
}

std::optional<QStringList> UserStore::names() {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    if (!q.exec(QStringLiteral("SELECT name FROM users ORDER BY created_at, name"))) {
        failure(QStringLiteral("cannot list users"), q.lastError().text());
        return std::nullopt;
    }
    QStringList result;
    while (q.next())
        result.append(q.value(0).toString());
    return result;
}
