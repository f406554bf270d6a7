/*
 * Runs two administrator commands directly against the server's database. runUserCommand reads the
 * subcommand, takes the user name from after "--" or from the first word not beginning with "--",
 * and parses the remaining words as server configuration. It then opens the store and lists,
 * deletes or sets a password. runBackupCommand picks the destination the same way and copies
 * SQLite databases only. Failures print to stderr through fail() and return exit code 1; success
 * prints one line to stdout and returns 0.
 */
#include "admincommands.h"

#include "base/account/accountwire.h"
#include "passwordhasher.h"
#include "serverconfig.h"
#include "username.h"
#include "userstore.h"

#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// One line from standard input, without echo when it is a terminal.
QString readPassword(const QString &prompt) {
    // Echo is turned off and the prompt shown only for a terminal; piped input is read as given.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        fputs(qPrintable(prompt), stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH discards input typed before the switch, so it cannot become part of the
        // password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    QString line = in.readLine();
    if (terminal) {
        // The saved settings are restored before returning; the newline is printed because the
        // user's Enter was not echoed.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        fputs("\n", stderr);
    }
    return line;
}

int fail(const QString &text) {
    fprintf(stderr, "pagora-server: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int runUserCommand(const QStringList &arguments) {
    if (arguments.isEmpty())
        return fail(QStringLiteral("user: say list, delete NAME or set-password NAME"));
    const QString command = arguments.first();
    QStringList rest = arguments.mid(1);
    QString name;
    if (command == QLatin1String("delete") || command == QLatin1String("set-password")) {
        // After "--" the next word is the name even when it looks like an option ("--evil").
        const qsizetype marker = rest.indexOf(QStringLiteral("--"));
        // Example: ["--", "--evil", "--database", "x"] gives marker 0 and name "--evil", leaving
        // ["--database", "x"] for the configuration.
        if (marker >= 0 && marker + 1 < rest.size()) {
            name = rest.at(marker + 1);
            rest.remove(marker, 2);
        } else if (marker < 0 && !rest.isEmpty() && !rest.first().startsWith(QLatin1String("--"))) {
            name = rest.takeFirst();
        } else {
            // This is reached when "--" is the last word, or when there is no "--" and the first
            // word is missing or begins with "--".
            return fail(
                QStringLiteral("user %1 needs a user name (put -- before one that begins with -)").arg(command));
        }
        // Names are matched in NFC, the form AccountService::storedName gives.
        name = name.normalized(QString::NormalizationForm_C);
    } else if (command != QLatin1String("list")) {
        return fail(QStringLiteral("unknown user command \"%1\"").arg(command));
    }
    // Only the words left after the name are parsed, for example --database.
    ServerConfig config;
    const Status parsed = config.parse(rest);
    if (!parsed.ok())
        return fail(parsed.error());
    UserStore store(config.account.databaseUrl, QStringLiteral("pagora-admin"));
    const Status opened = store.open();
    if (!opened.ok())
        return fail(opened.error());
    // For list the name is empty and this text goes unused.
    const QString noSuchUser = QStringLiteral("no user \"%1\"").arg(name);

    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    if (command == QLatin1String("list")) {
        const Result<QStringList> names = store.names();
        if (!names.ok())
            return fail(names.error());
        // Escaped, so that no name can move the cursor, reverse the line or hide characters.
        for (const QString &n : names.value())
            out << Username::escaped(n) << '\n';
        return 0;
    }
    if (command == QLatin1String("delete")) {
        const Result<bool> removed = store.remove(name);
        if (!removed.ok())
            return fail(removed.error());
        if (!removed.value())
            return fail(noSuchUser);
        out << "deleted " << Username::escaped(name) << '\n';
        return 0;
    }
    // Existence is checked before prompting, so no password is asked for an unknown user.
    const Result<std::optional<QByteArray>> existing = store.passwordHash(name);
    if (!existing.ok())
        return fail(existing.error());
    if (!existing.value())
        return fail(noSuchUser);
    const QString password = readPassword(QStringLiteral("New password for %1: ").arg(name));
    // The same rule as the editor's registration, so that the user could have chosen it.
    if (!AccountWire::passwordLengthAccepted(password))
        return fail(QStringLiteral("the password must have %1 to %2 characters")
                        .arg(AccountWire::minPasswordLength)
                        .arg(AccountWire::maxPasswordLength));
    // The configured hashing limits are used, the same settings the server's AccountService takes.
    const Result<QByteArray> hash = PasswordHasher(config.account.opsLimit, config.account.memLimit)
                                        .hash(password.normalized(QString::NormalizationForm_C));
    if (!hash.ok())
        return fail(hash.error());
    const Result<bool> changed = store.setPasswordHash(name, hash.value());
    if (!changed.ok())
        return fail(changed.error());
    if (!changed.value()) // deleted meanwhile
        return fail(noSuchUser);
    out << "password changed for " << Username::escaped(name) << '\n';
    return 0;
}

int runBackupCommand(const QStringList &arguments) {
    QStringList rest = arguments;
    const qsizetype marker = rest.indexOf(QStringLiteral("--"));
    QString destination;
    if (marker >= 0 && marker + 1 < rest.size()) {
        destination = rest.at(marker + 1);
        rest.remove(marker, 2);
    } else if (marker < 0 && !rest.isEmpty() && !rest.first().startsWith(QLatin1String("--"))) {
        destination = rest.takeFirst();
    } else {
        return fail(QStringLiteral("backup needs the file to write"));
    }
    ServerConfig config;
    const Status parsed = config.parse(rest);
    if (!parsed.ok())
        return fail(parsed.error());
    UserStore store(config.account.databaseUrl, QStringLiteral("pagora-backup"));
    // The location is parsed before opening, so a PostgreSQL URL is refused without connecting.
    const Result<UserStore::Location> location = UserStore::parseLocation(config.account.databaseUrl);
    if (!location.ok())
        return fail(location.error());
    if (location.value().driver != QLatin1String("QSQLITE"))
        return fail(QStringLiteral("backup copies SQLite databases; for PostgreSQL use pg_dump"));
    const Status opened = store.open();
    if (!opened.ok())
        return fail(opened.error());
    // backupTo runs on the open connection, giving the consistent copy the header promises.
    const Status copied = store.backupTo(destination);
    if (!copied.ok())
        return fail(copied.error());
    QTextStream(stdout) << "copied to " << destination << '\n';
    return 0;
}
