/*
 * Reads one value from the Windows registry. The root is mapped to its system handle, the key is
 * opened for reading, and the value is copied into a buffer of registryValueLimit bytes, then cut
 * to the size the system reports.
 */
#include "windowsregistry.h"

#include <qt_windows.h>

std::optional<RegistryValue> WindowsRegistry::queryValue(RegistryRoot root, const QString &keyName,
                                                         const QString &valueName) const {
    HKEY rootKey = nullptr;
    switch (root) {
    case RegistryRoot::LocalMachine:
        rootKey = HKEY_LOCAL_MACHINE;
        break;
    }
    if (!rootKey)
        return std::nullopt;
    HKEY key = nullptr;
    if (RegOpenKeyExW(rootKey, reinterpret_cast<LPCWSTR>(keyName.utf16()), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    // A buffer of the largest accepted size: a longer value fails the query (ERROR_MORE_DATA).
    QByteArray buffer(registryValueLimit, '\0');
    DWORD size = DWORD(buffer.size());
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(valueName.utf16()), nullptr, &type,
                                         reinterpret_cast<LPBYTE>(buffer.data()), &size);
    // Closed before the result is checked, so the key is released on failure too.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return std::nullopt;
    // size now holds the bytes written. A four-character string with its NUL gives 10, so the
    // buffer shrinks from 1024 to 10.
    buffer.truncate(int(size));
    return RegistryValue{quint32(type), buffer};
}
