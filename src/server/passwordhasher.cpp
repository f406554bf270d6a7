#include "passwordhasher.h"

#include <sodium.h>

namespace {

bool initialised() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

} // namespace

quint64 PasswordHasher::defaultOpsLimit() {
    return crypto_pwhash_OPSLIMIT_INTERACTIVE;
}

quint64 PasswordHasher::defaultMemLimit() {
    return crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

quint64 PasswordHasher::minimumOpsLimit() {
    return crypto_pwhash_OPSLIMIT_MIN;
}

quint64 PasswordHasher::minimumMemLimit() {
    return crypto_pwhash_MEMLIMIT_MIN;
}

PasswordHasher::PasswordHasher(quint64 opsLimit, quint64 memLimit) : m_opsLimit(opsLimit), m_memLimit(memLimit) {
    initialised();
}

Result<QByteArray> PasswordHasher::hash(const QString &password) const {
    if (!initialised())
        return Failure{QStringLiteral("libsodium could not be initialised")};
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), m_opsLimit, size_t(m_memLimit)) != 0)
        return Failure{QStringLiteral("could not hash the password (out of memory?)")};
    return QByteArray(out);
}

bool PasswordHasher::verify(const QByteArray &storedHash, const QString &password) const {
    if (!initialised() || storedHash.isEmpty())
        return false;
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(storedHash.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

bool PasswordHasher::needsRehash(const QByteArray &storedHash) const {
    return crypto_pwhash_str_needs_rehash(storedHash.constData(), m_opsLimit, size_t(m_memLimit)) != 0;
}
