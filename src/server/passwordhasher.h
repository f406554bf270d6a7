#pragma once

#include "base/app/result.h"

#include <QByteArray>
#include <QString>

// Argon2id password hashes (libsodium's crypto_pwhash_str): the salt and the cost are kept
// inside the hash text, so a stored hash stays verifiable after the cost is changed.
class PasswordHasher {
public:
    // The interactive defaults of libsodium.
    static quint64 defaultOpsLimit();
    static quint64 defaultMemLimit();
    // The smallest cost libsodium allows (tests and benchmarks of everything but the hash).
    static quint64 minimumOpsLimit();
    static quint64 minimumMemLimit();

    PasswordHasher(quint64 opsLimit = defaultOpsLimit(), quint64 memLimit = defaultMemLimit());

    // Fails when the hash could not be made (out of memory).
    Result<QByteArray> hash(const QString &password) const;
    // Constant-time check by the library.
    bool verify(const QByteArray &storedHash, const QString &password) const;
    // True when the stored hash was made with another cost than the configured one.
    bool needsRehash(const QByteArray &storedHash) const;

    quint64 opsLimit() const { return m_opsLimit; }
    quint64 memLimit() const { return m_memLimit; }

private:
    quint64 m_opsLimit;
    quint64 m_memLimit;
};
