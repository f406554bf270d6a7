/*
 * Checks and normalises the account server address the user types, and keeps the chosen one in the
 * per-user settings. parse() turns typed text into the base address that requests are built on.
 * stored() runs the saved value through parse() again, so a saved value that no longer passes
 * comes back empty; store() writes whatever it is given without checking it.
 */
#include "serveraddress.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

namespace ServerAddress {

namespace {

const QString settingsKey = QStringLiteral("account/server");

// A host name of letters, digits and hyphens in dot-separated labels (internationalised names
// in their ASCII form), or an IP address.
bool validHost(const QString &host) {
    if (QHostAddress(host).protocol() != QAbstractSocket::UnknownNetworkLayerProtocol)
        return true;
    static const QRegularExpression label(QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$"));
    const QString ascii = QString::fromLatin1(QUrl::toAce(host));
    if (ascii.isEmpty() || ascii.size() > 253)
        return false;
    const QStringList labels = ascii.split(QLatin1Char('.'));
    for (const QString &part : labels) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return true;
}

} // namespace

Result<QString> parse(const QString &typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return Failure{QStringLiteral("地址为空")};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return Failure{QStringLiteral("不是有效的网址")};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return Failure{QStringLiteral("只能以 http:// 或 https:// 开头")};
    if (url.host().isEmpty() || !validHost(url.host()))
        return Failure{QStringLiteral("服务器名称无效")};
    if (!url.userInfo().isEmpty())
        return Failure{QStringLiteral("地址中不能含用户名或密码")};
    if (url.hasQuery() || url.hasFragment())
        return Failure{QStringLiteral("地址中不能含“?”或“#”之后的部分")};
    QUrl base = url.adjusted(QUrl::NormalizePathSegments);
    base.setScheme(scheme);
    base.setHost(url.host().toLower());
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    base.setPath(path);
    return base.toString(QUrl::FullyEncoded);
}

QString stored() {
    const Result<QString> base = parse(QSettings().value(settingsKey).toString());
    return base.ok() ? base.value() : QString();
}

void store(const QString &base) {
    QSettings().setValue(settingsKey, base);
}

} // namespace ServerAddress
