#pragma once

#include "base/dialogs/registry.h"

// The system registry of Windows, opened for reading only: ordinary users may read the
// machine-wide settings but not write them.
class WindowsRegistry : public Registry {
public:
    std::optional<RegistryValue> queryValue(RegistryRoot root, const QString &keyName,
                                            const QString &valueName) const override;
};
