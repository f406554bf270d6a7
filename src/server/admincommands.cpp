#include "admincommands.h"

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
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        fputs(qPrintable(prompt), stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    QString line = in.readLine();
    if (terminal) {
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
        if (marker >= 0 && marker + 1 < rest.size()) {
            name = rest.at(marker + 1);
            rest.remove(marker, 2);
        } else if (marker < 0 && !rest.isEmpty() && !rest.first().startsWith(QLatin1String("--"))) {
            name = rest.takeFirst();
        } else {
            return fail(
                QStringLiteral("user %1 needs a user name (put -- before one that begins with -)").arg(command));
        }
        name = name.normalized(QString::NormalizationForm_C);
    } else if (command != QLatin1String("list")) {
        return fail(QStringLiteral("unknown user command \"%1\"").arg(command));
    }
    ServerConfig config;
    const QString error = config.parse(rest);
    if (!error.isEmpty())
        return fail(error);
    UserStore store(config.account.databaseUrl, QStringLiteral("pagora-admin"));
    const QString openError = store.open();
    if (!openError.isEmpty())
        return fail(openError);

    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    if (command == QLatin1String("list")) {
        const std::optional<QStringList> names = store.names();
        if (!names)
            return fail(store.lastError());
        // Escaped, so that no name can move the cursor, reverse the line or hide characters.
        for (const QString &n : *names)
            out << Username::escaped(n) << '\n';
        return 0;
    }
    if (command == QLatin1String("delete")) {
        if (!store.remove(name))
            return fail(store.lastError().isEmpty() ? QStringLiteral("no user \"%1\"").arg(name) : store.lastError());
        out << "deleted " << Username::escaped(name) << '\n';
        return 0;
    }
    if (!store.passwordHash(name))
        return fail(store.lastError().isEmpty() ? QStringLiteral("no user \"%1\"").arg(name) : store.lastError());
    const QString password = readPassword(QStringLiteral("New password for %1: ").arg(name));
    // The same rule as the editor's registration, so that the user could have chosen it.
    if (password.size() < 6 || password.size() > 20)
        return fail(QStringLiteral("the password must have 6 to 20 characters"));
    const QByteArray hash = PasswordHasher(config.account.opsLimit, config.account.memLimit)
                                .hash(password.normalized(QString::NormalizationForm_C));
    if (hash.isEmpty())
        return fail(QStringLiteral("could not hash the password (out of memory?)"));
    if (!store.setPasswordHash(name, hash))
        return fail(store.lastError());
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
    const QString error = config.parse(rest);
    if (!error.isEmpty())
        return fail(error);
    UserStore store(config.account.databaseUrl, QStringLiteral("pagora-backup"));
    if (UserStore::parseLocation(config.account.databaseUrl).driver != QLatin1String("QSQLITE"))
        return fail(QStringLiteral("backup copies SQLite databases; for PostgreSQL use pg_dump"));
    const QString openError = store.open();
    if (!openError.isEmpty())
        return fail(openError);
    const QString backupError = store.backupTo(destination);
    if (!backupError.isEmpty())
        return fail(backupError);
    QTextStream(stdout) << "copied to " << destination << '\n';
    return 0;
}
