#include "serverconfig.h"

#include "base/account/accountprotocol.h"
#include "base/app/textcodec.h"

#include <QFile>
#include <QStringDecoder>

namespace {

Status parseListen(const QString &value, QHostAddress &address, quint16 &port) {
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return Failure{QStringLiteral("--listen wants HOST:PORT, got \"%1\"").arg(value)};
    QString host = value.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint number = value.mid(colon + 1).toUInt(&ok);
    if (!ok || number > 65535)
        return Failure{QStringLiteral("--listen: \"%1\" is not a port number").arg(value.mid(colon + 1))};
    QHostAddress parsed;
    if (host == QLatin1String("localhost"))
        parsed = QHostAddress(QHostAddress::LocalHost);
    else if (host == QLatin1String("*"))
        parsed = QHostAddress(QHostAddress::Any);
    else if (!parsed.setAddress(host))
        return Failure{QStringLiteral("--listen: \"%1\" is not an IP address").arg(host)};
    address = parsed;
    port = quint16(number);
    return {};
}

template <typename T> Status parseNumber(const QString &key, const QString &value, T &out, qint64 min, qint64 max) {
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok || n < min || n > max)
        return Failure{
            QStringLiteral("%1 wants a whole number from %2 to %3, got \"%4\"").arg(key).arg(min).arg(max).arg(value)};
    out = T(n);
    return {};
}

const QStringList valueKeys = {
    QStringLiteral("listen"),        QStringLiteral("database"),        QStringLiteral("tls-cert"),
    QStringLiteral("tls-key"),       QStringLiteral("usage"),           QStringLiteral("argon2-ops"),
    QStringLiteral("argon2-mem"),    QStringLiteral("max-name-length"), QStringLiteral("login-failures"),
    QStringLiteral("registrations"), QStringLiteral("request-timeout"), QStringLiteral("max-connections"),
    QStringLiteral("threads"),       QStringLiteral("max-head-bytes"),  QStringLiteral("max-connections-per-address"),
};

} // namespace

Status ServerConfig::set(const QString &key, const QString &value) {
    if (key == QLatin1String("listen"))
        return parseListen(value, address, port);
    if (key == QLatin1String("database")) {
        account.databaseUrl = value;
        return {};
    }
    if (key == QLatin1String("tls-cert")) {
        tlsCert = value;
        return {};
    }
    if (key == QLatin1String("tls-key")) {
        tlsKey = value;
        return {};
    }
    if (key == QLatin1String("usage")) {
        // The editor takes some usage texts for a server it cannot reach; an empty reply too.
        if (value.isEmpty())
            return Failure{
                QStringLiteral("--usage cannot be empty: the editor reads an empty reply as an unreachable server")};
        if (!AccountProtocol::reachable(AccountProtocol::connectedReply, value))
            return Failure{
                QStringLiteral("--usage cannot be \"%1\": the editor reads that reply as an unreachable server")
                    .arg(value)};
        usage = value;
        return {};
    }
    if (key == QLatin1String("argon2-ops"))
        return parseNumber(key, value, account.opsLimit, qint64(PasswordHasher::minimumOpsLimit()), 1000);
    if (key == QLatin1String("argon2-mem")) // KiB, as people read it
    {
        qint64 kib = 0;
        Status parsed =
            parseNumber(key, value, kib, qint64(PasswordHasher::minimumMemLimit() / 1024), qint64(4) * 1024 * 1024);
        if (parsed.ok())
            account.memLimit = quint64(kib) * 1024;
        return parsed;
    }
    if (key == QLatin1String("max-name-length"))
        return parseNumber(key, value, account.maxNameLength, 1, 1024);
    if (key == QLatin1String("login-failures"))
        return parseNumber(key, value, loginFailuresPerMinute, 0, 1000000);
    if (key == QLatin1String("registrations"))
        return parseNumber(key, value, registrationsPerHour, 0, 1000000);
    if (key == QLatin1String("request-timeout"))
        return parseNumber(key, value, requestTimeoutMs, 100, 3600 * 1000);
    if (key == QLatin1String("max-connections"))
        return parseNumber(key, value, maxConnections, 1, 1000000);
    if (key == QLatin1String("max-connections-per-address"))
        return parseNumber(key, value, maxConnectionsPerAddress, 1, 1000000);
    if (key == QLatin1String("metrics")) {
        if (value != QLatin1String("yes") && value != QLatin1String("no"))
            return Failure{QStringLiteral("metrics wants yes or no, got \"%1\"").arg(value)};
        metrics = value == QLatin1String("yes");
        return {};
    }
    if (key == QLatin1String("threads"))
        return parseNumber(key, value, threads, 0, 1024);
    if (key == QLatin1String("max-head-bytes"))
        return parseNumber(key, value, limits.maxHeadBytes, 512, 1024 * 1024);
    return Failure{QStringLiteral("unknown setting \"%1\"").arg(key)};
}

Status ServerConfig::readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("cannot read the configuration file %1: %2").arg(path, file.errorString())};
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QByteArray bytes = file.readAll();
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) // a file saved by a Chinese Windows editor
        text = TextCodec::decode(bytes).text;
    int number = 0;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return Failure{QStringLiteral("%1:%2: expected key = value").arg(path).arg(number)};
        const Status applied = set(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        if (!applied.ok())
            return Failure{QStringLiteral("%1:%2: %3").arg(path).arg(number).arg(applied.error())};
    }
    return {};
}

Status ServerConfig::parse(const QStringList &arguments) {
    // The file first, so that the command line can override it.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--config")) {
            if (i + 1 >= arguments.size())
                return Failure{QStringLiteral("--config needs a file")};
            Status read = readFile(arguments[i + 1]);
            if (!read.ok())
                return read;
        }
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (!arg.startsWith(QLatin1String("--")))
            return Failure{QStringLiteral("unexpected argument \"%1\"").arg(arg)};
        QString key = arg.mid(2);
        QString value;
        const qsizetype eq = key.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = key.mid(eq + 1);
            key = key.left(eq);
        } else if (key == QLatin1String("metrics")) {
            value = QStringLiteral("yes"); // a switch on the command line
        } else {
            if (key != QLatin1String("config") && !valueKeys.contains(key))
                return Failure{QStringLiteral("unknown option --%1").arg(key)};
            if (i + 1 >= arguments.size())
                return Failure{QStringLiteral("--%1 needs a value").arg(key)};
            value = arguments[++i];
        }
        if (key == QLatin1String("config"))
            continue;
        Status applied = set(key, value);
        if (!applied.ok())
            return applied;
    }
    if (account.databaseUrl.isEmpty())
        return Failure{QStringLiteral("no database: give --database sqlite:PATH or --database postgresql://...")};
    if (tlsCert.isEmpty() != tlsKey.isEmpty())
        return Failure{QStringLiteral("TLS needs both --tls-cert and --tls-key")};
    return {};
}

QString ServerConfig::usageText() {
    return QStringLiteral(
        "Usage:\n"
        "  pagora-server --database sqlite:PATH|postgresql://USER:PASSWORD@HOST:PORT/DB [options]\n"
        "  pagora-server user list|delete [--] NAME|set-password [--] NAME --database ... [--config FILE]\n"
        "  pagora-server backup DEST --database sqlite:PATH   (PostgreSQL: use pg_dump)\n"
        "Options (also as `key = value` lines in --config FILE):\n"
        "  --listen HOST:PORT        address to listen on (default 127.0.0.1:8080)\n"
        "  --tls-cert FILE --tls-key FILE   serve HTTPS with this PEM certificate and key\n"
        "  --usage TEXT              reply of Show_UsageCode.asp\n"
        "  --argon2-ops N --argon2-mem KIB  Argon2id cost (default: libsodium's interactive)\n"
        "  --login-failures N        free failed sign-ins of one name from one address (default 5;\n"
        "                            4N from one address, 20N of one name from 10 addresses);\n"
        "                            then each failure waits 1, 2, 4... minutes (at most 60)\n"
        "  --registrations N         registrations an hour per address (default 10)\n"
        "  --max-name-length N       longest user name (default 64)\n"
        "  --request-timeout MS      time to send a request, and idle time (default 10000)\n"
        "  --max-connections N       open connections at most (default 512)\n"
        "  --max-connections-per-address N  open connections from one address (default 32)\n"
        "  --max-head-bytes N        largest request head (default 8192)\n"
        "  --threads N               hashing threads (default: one per processor)\n");
}
