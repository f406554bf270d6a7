#include "accountservice.h"

#include "userstore.h"

#include <QThread>

QAtomicInteger<quint64> AccountService::s_instances;

AccountService::AccountService(Settings settings)
    : m_settings(std::move(settings)), m_hasher(m_settings.opsLimit, m_settings.memLimit),
      m_instance(s_instances.fetchAndAddRelaxed(1)) {
    m_decoyHash = m_hasher.hash(QStringLiteral("decoy password"));
}

AccountService::~AccountService() = default;

UserStore *AccountService::store(QString *error) {
    if (!m_stores.hasLocalData() || !m_stores.localData()) {
        const QString name =
            QStringLiteral("pagora-server-%1-%2").arg(m_instance).arg(quintptr(QThread::currentThreadId()), 0, 16);
        auto store = std::make_shared<UserStore>(m_settings.databaseUrl, name);
        const QString reason = store->open();
        if (!reason.isEmpty()) {
            if (error)
                *error = reason;
            return nullptr; // tried again on the next request
        }
        m_stores.setLocalData(store);
    }
    return m_stores.localData().get();
}

QString AccountService::openHere() {
    QString error;
    store(&error);
    return error;
}

QString AccountService::lastError() const {
    return m_stores.hasLocalData() && m_stores.localData() ? m_stores.localData()->lastError() : QString();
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
    const std::optional<QByteArray> hash = users->passwordHash(*name, &failed);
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
            users->setPasswordHash(*name, fresh);
    }
    return Login::SignedIn;
}

AccountService::Register AccountService::registerUser(const QString &typedName, const QString &typedPassword,
                                                      const QString &qq) {
    const std::optional<QString> name = storedName(typedName);
    if (!name)
        return Register::BadName;
    if (!registrationPasswordAccepted(typedPassword))
        return Register::BadPasswordLength;
    UserStore *users = store(nullptr);
    if (!users)
        return Register::Failed;
    bool failed = false;
    if (users->passwordHash(*name, &failed))
        return Register::NameTaken;
    if (failed)
        return Register::Failed;
    const QByteArray hash = m_hasher.hash(typedPassword.normalized(QString::NormalizationForm_C));
    if (hash.isEmpty())
        return Register::Failed;
    switch (users->insert(*name, hash, qq.left(32))) {
    case UserStore::Insert::Added:
        return Register::Added;
    case UserStore::Insert::Existed:
        return Register::NameTaken;
    case UserStore::Insert::Failed:
        break;
    }
    return Register::Failed;
}
