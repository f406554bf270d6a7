#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Root keys, with the values the system gives them.
enum class RegistryRoot : quint32 { LocalMachine = 0x80000002u };

// Value types, with the values the system gives them.
namespace RegistryType {
constexpr quint32 String = 1;
constexpr quint32 ExpandString = 2;
constexpr quint32 Binary = 3;
constexpr quint32 Dword = 4;
} // namespace RegistryType

// One stored value as the store holds it: its type and its bytes. Strings are UTF-16
// little-endian, usually with a closing NUL; a DWORD is four little-endian bytes.
struct RegistryValue {
    quint32 type = 0;
    QByteArray data;

    // A string value as the system stores it, closing NUL included.
    static RegistryValue fromString(const QString &text);
    static RegistryValue fromDword(quint32 number);
};

// Read-only access to a registry of settings. The system-information launcher is written
// against this, so that tests can hand in a registry of their own.
class Registry {
public:
    virtual ~Registry() = default;
    // The value, or nothing when the key cannot be opened for reading or holds no such value.
    virtual std::optional<RegistryValue> queryValue(RegistryRoot root, const QString &keyName,
                                                    const QString &valueName) const = 0;
};

// The largest value, in stored bytes, that getKeyValue accepts.
constexpr int registryValueLimit = 1024;

// Reads one value into text. False (and text emptied) when the key or value is missing or the
// value is larger than registryValueLimit. A string gives its text without the closing NUL, a
// DWORD gives "&h" and its hexadecimal digits; any other type leaves text as it was and still
// counts as read.
bool getKeyValue(const Registry &registry, RegistryRoot root, const QString &keyName, const QString &valueName,
                 QString &text);

// The registry in use: the system's unless a test installed its own.
const Registry &registry();
// Installs another registry (not owned); nullptr restores the system's.
void setRegistry(const Registry *replacement);
