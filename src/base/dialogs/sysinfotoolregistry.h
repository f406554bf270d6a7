#pragma once

#include "base/dialogs/registry.h"

#include <QStringList>

// The registry on systems that have none: it holds one setting, the registered path of the
// system-information tool, answered with the first system-information program found on the
// search path. Every other lookup fails.
class SysInfoToolRegistry : public Registry {
public:
    // Programs looked for, in order of preference.
    static const QStringList candidates;

    // Searches the given folders, or the PATH when none are given.
    explicit SysInfoToolRegistry(QStringList searchPaths = {});

    std::optional<RegistryValue> queryValue(RegistryRoot root, const QString &keyName,
                                            const QString &valueName) const override;

private:
    QStringList m_searchPaths;
};
