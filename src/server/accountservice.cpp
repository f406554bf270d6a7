#include "accountservice.h"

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
    m_decoyHash = m_hasher.hash(QStringLiteral("decoy password"));
}

AccountService::~AccountService() = default;

UserStore *AccountService::store(QString *error) {
    if (!m_stores.hasLocalData() || !m_stores.localData())
        m_stores.setLocalData(std::make_shared<Local>());
    Local &local = *m_stores.localData();
    const qint64 now = m_clock.elapsed();
    if (local.store) {
        // A connection that has failed, that another thread found broken, or that has idled
        // (a restarted PostgreSQL drops it silently) answers a trivial query first.
        const quint64 generation = m_generation.loadAcquire();
        const bool suspect = local.generation != generation || local.store->failures() != local.failuresSeen ||
                             now - local.lastUsedMs >= 1000 || local.store->fileReplaced();
        if (!suspect || local.store->ping()) {
            local.generation = generation;
            local.failuresSeen = local.store->failures();
            local.lastUsedMs = now;
            return local.store.get();
        }
        // Broken: every thread checks its own connection before the next use.
        m_generation.testAndSetOrdered(generation, generation + 1);
        local.store.reset();
    }
    return reopen(local, now, error);
}

UserStore *AccountService::reopen(Local &local, qint64 now, QString *error) {
    {
        QMutexLocker lock(&m_outageLock);
        if (now < m_retryAtMs) {
            if (error)
                *error = m_outage;
            return nullptr;
        }
    }
    const QString name =
        QStringLiteral("pagora-server-%1-%2").arg(m_instance).arg(quintptr(QThread::currentThreadId()), 0, 16);
    auto store = std::make_shared<UserStore>(m_settings.databaseUrl, name);
    const QString reason = store->open();
    QMutexLocker lock(&m_outageLock);
    if (!reason.isEmpty()) {
        m_backoffMs = qBound(qint64(100), m_backoffMs * 2, qint64(1000));
        m_retryAtMs = m_clock.elapsed() + m_backoffMs;
        if (m_outage.isEmpty())
            qCWarning(lcDatabase).noquote() << "database unavailable:" << reason;
        m_outage = reason;
        if (error)
            *error = reason;
        return nullptr;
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

QString AccountService::openHere() {
    QString error;
    store(&error);
    return error;
}

QString AccountService::lastError() const {
    return m_stores.hasLocalData() && m_stores.localData() && m_stores.localData()->store
               ? m_stores.localData()->store->lastError()
               : QString();
}

std::optional<QString> AccountService::storedName(const QString &typed) const {
    QString name = typed.normalized(QString::NormalizationForm_C);
    if (name.isEmpty() || name.size() > m_settings.maxNameLength)
        return std::nullopt;
    return name;
}

bool AccountService::registrationPasswordAccepted(const QString &password) {
    return password.size() >= 6 && password.size() <= 20;
}

AccountService::Login AccountService::login(const QString &typedName, const QString &typedPassword) {
    const std::optional<QString> name = storedName(typedName);
    if (!name || typedPassword.isEmpty() || typedPassword.size() > m_settings.maxPasswordLength)
        return Login::Refused;
    const QString password = typedPassword.normalized(QString::NormalizationForm_C);
    UserStore *users = store(nullptr);
    if (!users)
        return Login::Failed;
    bool failed = false;
    QString account = *name;
    std::optional<QByteArray> hash = users->passwordHash(account, &failed);
    // A name registered in full-width letters is stored in ordinary ones: typed the same way
    // again, it finds its account.
    const std::optional<QString> prepared = hash || failed ? std::nullopt : Username::prepare(typedName);
    if (prepared && *prepared != account) {
        account = *prepared;
        hash = users->passwordHash(account, &failed);
    }
    if (failed)
        return Login::Failed;
    if (!hash) {
        m_hasher.verify(m_decoyHash, password);
        return Login::Refused;
    }
    if (!m_hasher.verify(*hash, password))
        return Login::Refused;
    if (m_hasher.needsRehash(*hash)) {
        const QByteArray fresh = m_hasher.hash(password);
        // A failed rehash leaves the old, still valid hash: the sign-in stands.
        if (!fresh.isEmpty())
            users->setPasswordHash(account, fresh);
    }
    return Login::SignedIn;
}

AccountService::Register AccountService::registerUser(const QString &typedName, const QString &typedPassword,
                                                      const QString &qq) {
    const std::optional<QString> name = Username::prepare(typedName);
    if (!name || name->size() > m_settings.maxNameLength)
        return Register::BadName;
    if (!registrationPasswordAccepted(typedPassword))
        return Register::BadPasswordLength;
    UserStore *users = store(nullptr);
    if (!users)
        return Register::Failed;
    const QString key = Username::key(*name);
    bool failed = false;
    if (users->passwordHash(*name, &failed))
        return Register::NameTaken;
    if (failed)
        return Register::Failed;
    const std::optional<bool> keyTaken = users->keyTaken(key);
    if (!keyTaken)
        return Register::Failed;
    if (*keyTaken)
        return Register::NameTaken;
    const QByteArray hash = m_hasher.hash(typedPassword.normalized(QString::NormalizationForm_C));
    if (hash.isEmpty())
        return Register::Failed;
    switch (users->insert(*name, key, hash, qq.left(32))) {
    case UserStore::Insert::Added:
        return Register::Added;
    case UserStore::Insert::Existed:
        return Register::NameTaken;
    case UserStore::Insert::Failed:
        break;
    }
    return Register::Failed;
}
