/*
 * Implements sign-in and registration, each on a database connection that belongs to the calling
 * thread. store() keeps one UserStore per thread in thread storage. It pings that connection when
 * it looks suspect and otherwise goes through reopen(), which shares one back-off and outage
 * message among all threads under m_outageLock. login() normalises the input and looks the name
 * up, retrying once under its prepared form; for unknown names it verifies against a decoy hash.
 * registerUser() checks both the exact name and its key before hashing and inserting.
 */
#include "accountservice.h"

#include "base/account/accountwire.h"
#include "username.h"
#include "userstore.h"

#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcDatabase, "pagora.server", QtInfoMsg)

QAtomicInteger<quint64> AccountService::s_instances;

AccountService::AccountService(Settings settings)
    : m_settings(std::move(settings)), m_hasher(m_settings.opsLimit, m_settings.memLimit),
      m_instance(s_instances.fetchAndAddRelaxed(1)) {
    m_clock.start();
    // Without it (out of memory) unknown names are refused at once, as they always are.
    const Result<QByteArray> decoy = m_hasher.hash(QStringLiteral("decoy password"));
    if (decoy.ok())
        m_decoyHash = decoy.value();
}

AccountService::~AccountService() = default;

Result<UserStore *> AccountService::store() {
    // A thread's first call creates an empty Local, so its store is null and the call goes
    // straight to reopen().
    if (!m_stores.hasLocalData() || !m_stores.localData())
        m_stores.setLocalData(std::make_shared<Local>());
    Local &local = *m_stores.localData();
    const qint64 now = m_clock.elapsed();
    if (local.store) {
        // A connection that has failed, that another thread found broken, or that has idled
        // (a restarted PostgreSQL drops it silently) answers a trivial query first.
        const quint64 generation = m_generation.loadAcquire();
        // Example: last used at 5000 ms, now 6200 ms, so 1200 >= 1000 and the connection must
        // answer a ping first. A generation that differs means some thread found its connection
        // broken since this one was last checked.
        const bool suspect = local.generation != generation || local.store->failures() != local.failuresSeen ||
                             now - local.lastUsedMs >= 1000 || local.store->fileReplaced();
        if (!suspect || local.store->ping().ok()) {
            local.generation = generation;
            local.failuresSeen = local.store->failures();
            local.lastUsedMs = now;
            return local.store.get();
        }
        // Broken: every thread checks its own connection before the next use.
        m_generation.testAndSetOrdered(generation, generation + 1);
        // The compare-and-set above advances the generation only if no other thread already did,
        // so one breakage moves it by exactly one. Dropping the store sends this thread on to
        // reopen().
        local.store.reset();
    }
    return reopen(local, now);
}

Result<UserStore *> AccountService::reopen(Local &local, qint64 now) {
    {
        QMutexLocker lock(&m_outageLock);
        // While the back-off runs, every thread gets the last outage text at once without trying
        // to connect.
        if (now < m_retryAtMs)
            return Failure{m_outage};
    }
    const QString name =
        QStringLiteral("pagora-server-%1-%2").arg(m_instance).arg(quintptr(QThread::currentThreadId()), 0, 16);
    auto store = std::make_shared<UserStore>(m_settings.databaseUrl, name);
    // The open runs outside the lock, so threads checking the back-off are not held up by one slow
    // connect.
    const Status opened = store->open();
    QMutexLocker lock(&m_outageLock);
    if (!opened.ok()) {
        // The back-off doubles within 100 to 1000 ms. Starting from 0 it goes 100, 200, 400, 800,
        // then stays at 1000.
        m_backoffMs = qBound(qint64(100), m_backoffMs * 2, qint64(1000));
        m_retryAtMs = m_clock.elapsed() + m_backoffMs;
        // m_outage is empty only on the first failure of an outage, so the warning is logged once
        // per outage.
        if (m_outage.isEmpty())
            qCWarning(lcDatabase).noquote() << "database unavailable:" << opened.error();
        m_outage = opened.error();
        return Failure{opened.error()};
    }
    if (!m_outage.isEmpty())
        qCInfo(lcDatabase).noquote() << "database available again:" << store->description();
    m_outage.clear();
    m_backoffMs = 0;
    m_retryAtMs = 0;
    local.store = store;
    local.generation = m_generation.loadAcquire();
    local.failuresSeen = store->failures();
    local.lastUsedMs = now;
    return store.get();
}

Status AccountService::openHere() {
    const Result<UserStore *> opened = store();
    if (!opened.ok())
        return Failure{opened.error()};
    return {};
}

std::optional<QString> AccountService::storedName(const QString &typed) const {
    QString name = typed.normalized(QString::NormalizationForm_C);
    // maxNameLength counts UTF-16 code units of the NFC form.
    if (name.isEmpty() || name.size() > m_settings.maxNameLength)
        return std::nullopt;
    return name;
}

Result<AccountService::Login> AccountService::login(const QString &typedName, const QString &typedPassword) {
    const std::optional<QString> name = storedName(typedName);
    // The length is checked on the typed password, before normalisation.
    if (!name || typedPassword.isEmpty() || typedPassword.size() > m_settings.maxPasswordLength)
        return Login::Refused;
    const QString password = typedPassword.normalized(QString::NormalizationForm_C);
    const Result<UserStore *> opened = store();
    if (!opened.ok())
        return Failure{opened.error()};
    UserStore *users = opened.value();
    QString account = *name;
    Result<std::optional<QByteArray>> found = users->passwordHash(account);
    // A name registered in full-width letters is stored in ordinary ones: typed the same way
    // again, it finds its account.
    const std::optional<QString> prepared = !found.ok() || found.value() ? std::nullopt : Username::prepare(typedName);
    if (prepared && *prepared != account) {
        account = *prepared;
        found = users->passwordHash(account);
    }
    if (!found.ok())
        return Failure{found.error()};
    const std::optional<QByteArray> &hash = found.value();
    if (!hash) {
        // The verify result is discarded; the call runs only for its cost.
        m_hasher.verify(m_decoyHash, password);
        return Login::Refused;
    }
    if (!m_hasher.verify(*hash, password))
        return Login::Refused;
    if (m_hasher.needsRehash(*hash)) {
        // Rehashing uses the current settings. A failed write of the new hash is ignored, like a
        // failed hash.
        const Result<QByteArray> fresh = m_hasher.hash(password);
        // A failed rehash leaves the old, still valid hash: the sign-in stands.
        if (fresh.ok())
            static_cast<void>(users->setPasswordHash(account, fresh.value()));
    }
    return Login::SignedIn;
}

Result<AccountService::Register> AccountService::registerUser(const QString &typedName, const QString &typedPassword,
                                                              const QString &qq) {
    const std::optional<QString> name = Username::prepare(typedName);
    if (!name || name->size() > m_settings.maxNameLength)
        return Register::BadName;
    if (!AccountWire::passwordLengthAccepted(typedPassword))
        return Register::BadPasswordLength;
    const Result<UserStore *> opened = store();
    if (!opened.ok())
        return Failure{opened.error()};
    UserStore *users = opened.value();
    const QString key = Username::key(*name);
    // The exact name is checked first, then its key. The key check catches a different spelling
    // that maps to the same key.
    const Result<std::optional<QByteArray>> byName = users->passwordHash(*name);
    if (!byName.ok())
        return Failure{byName.error()};
    if (byName.value())
        return Register::NameTaken;
    const Result<bool> keyTaken = users->keyTaken(key);
    if (!keyTaken.ok())
        return Failure{keyTaken.error()};
    if (keyTaken.value())
        return Register::NameTaken;
    const Result<QByteArray> hash = m_hasher.hash(typedPassword.normalized(QString::NormalizationForm_C));
    if (!hash.ok())
        return Failure{hash.error()};
    // qq is cut to its first 32 characters. Any insert outcome other than Added is reported as
    // NameTaken.
    const Result<UserStore::Insert> inserted = users->insert(*name, key, hash.value(), qq.left(32));
    if (!inserted.ok())
        return Failure{inserted.error()};
    return inserted.value() == UserStore::Insert::Added ? Register::Added : Register::NameTaken;
}
