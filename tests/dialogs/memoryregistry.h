#pragma once

#include "base/dialogs/registry.h"

#include <QHash>
#include <QStringList>

// A registry held in memory that records every lookup, for tests.
class MemoryRegistry : public Registry {
public:
    void set(const QString &keyName, const QString &valueName, const RegistryValue &value) {
        m_values.insert(path(keyName, valueName), value);
    }

    std::optional<RegistryValue> queryValue(RegistryRoot root, const QString &keyName,
                                            const QString &valueName) const override {
        queried << path(keyName, valueName);
        const auto found = m_values.constFind(path(keyName, valueName));
        if (root != RegistryRoot::LocalMachine || found == m_values.constEnd())
            return std::nullopt;
        return *found;
    }

    // "key|value" of each lookup, in order.
    mutable QStringList queried;

private:
    // Key and value names are not case-sensitive, as in the system registry.
    static QString path(const QString &keyName, const QString &valueName) {
        return keyName.toLower() + QLatin1Char('|') + valueName.toLower();
    }

    QHash<QString, RegistryValue> m_values;
};
