/*
 * Answers a single registry lookup, the registered path of the system-information tool, with the
 * first candidate program found. The folders come from the constructor and stay fixed. Each query
 * searches them again, so the answer follows programs installed or removed in the meantime.
 */
#include "sysinfotoolregistry.h"

#include "base/dialogs/sysinfosetting.h"

#include <QStandardPaths>

const QStringList SysInfoToolRegistry::candidates = {QStringLiteral("hardinfo2"),
                                                     QStringLiteral("hardinfo"),
                                                     QStringLiteral("gnome-system-monitor"),
                                                     QStringLiteral("plasma-systemmonitor"),
                                                     QStringLiteral("ksysguard"),
                                                     QStringLiteral("mate-system-monitor"),
                                                     QStringLiteral("xfce4-taskmanager")};

SysInfoToolRegistry::SysInfoToolRegistry(QStringList searchPaths) : m_searchPaths(std::move(searchPaths)) {}

std::optional<RegistryValue> SysInfoToolRegistry::queryValue(RegistryRoot root, const QString &keyName,
                                                             const QString &valueName) const {
    // Names compare without regard to case, so "software\\microsoft\\shared tools\\msinfo" is
    // answered too. Any other root, key or value gives nothing.
    if (root != RegistryRoot::LocalMachine || keyName.compare(SysInfoSetting::pathKey, Qt::CaseInsensitive) != 0 ||
        valueName.compare(SysInfoSetting::pathValue, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    for (const QString &name : candidates) {
        const QString found = QStandardPaths::findExecutable(name, m_searchPaths);
        if (!found.isEmpty())
            return RegistryValue::fromString(found);
    }
    return std::nullopt;
}
