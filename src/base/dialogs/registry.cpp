/*
 * Reads registry values through an installable Registry and turns their raw bytes into text:
 * strings are UTF-16 little-endian less one trailing NUL, DWORDs become "&h" plus upper-case hex.
 * registry() returns the replacement set by setRegistry, or else a platform registry built on
 * first use; passing nullptr goes back to it.
 */
#include "registry.h"

#ifdef Q_OS_WIN
#include "base/dialogs/windowsregistry.h"
#else
#include "base/dialogs/sysinfotoolregistry.h"
#endif

#include <QtEndian>

namespace {

// An odd last byte is dropped. Example: bytes 41 00 00 00 give "A".
QString stringFromValue(const QByteArray &data) {
    QString text(data.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(data.constData(), text.size(), text.data());
    if (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

// Missing bytes count as zero: bytes FF 01 give &h1FF.
QString dwordFromValue(const QByteArray &data) {
    uchar bytes[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < data.size(); ++i)
        bytes[i] = uchar(data[i]);
    return QStringLiteral("&h") + QString::number(qFromLittleEndian<quint32>(bytes), 16).toUpper();
}

const Registry *installed = nullptr;

} // namespace

RegistryValue RegistryValue::fromString(const QString &text) {
    // The extra unit stays zero, ending the value with a NUL.
    QByteArray bytes((text.size() + 1) * 2, '\0');
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return {RegistryType::String, bytes};
}

RegistryValue RegistryValue::fromDword(quint32 number) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(number, bytes.data());
    return {RegistryType::Dword, bytes};
}

bool getKeyValue(const Registry &registry, RegistryRoot root, const QString &keyName, const QString &valueName,
                 QString &text) {
    const std::optional<RegistryValue> value = registry.queryValue(root, keyName, valueName);
    // A value of another type still returns true, with text left as it was.
    if (!value || value->data.size() > registryValueLimit) {
        text.clear();
        return false;
    }
    if (value->type == RegistryType::String)
        text = stringFromValue(value->data);
    else if (value->type == RegistryType::Dword)
        text = dwordFromValue(value->data);
    return true;
}

const Registry &registry() {
    if (installed)
        return *installed;
#ifdef Q_OS_WIN
    static const WindowsRegistry system;
#else
    static const SysInfoToolRegistry system;
#endif
    return system;
}

void setRegistry(const Registry *replacement) {
    installed = replacement;
}
