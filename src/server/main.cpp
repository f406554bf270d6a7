#include "accountserver.h"
#include "admincommands.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pagora-server"));
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{if-warning}warning %{endif}"
                                          "%{if-critical}error %{endif}%{message}"));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        fputs(qPrintable(ServerConfig::usageText()), stdout);
        return 0;
    }
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("user"))
        return runUserCommand(arguments.mid(1));
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("backup"))
        return runBackupCommand(arguments.mid(1));

    ServerConfig config;
    const Status parsed = config.parse(arguments);
    if (!parsed.ok()) {
        fprintf(stderr, "pagora-server: %s\n\n%s", qPrintable(parsed.error()), qPrintable(ServerConfig::usageText()));
        return 2;
    }

    // SIGTERM and SIGINT reach the event loop through a socket pair, so that shutdown runs as
    // ordinary code: stop accepting, answer what is under way, close the database.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        perror("pagora-server: socketpair");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    AccountServer server(config);
    const Status started = server.start();
    if (!started.ok()) {
        fprintf(stderr, "pagora-server: %s\n", qPrintable(started.error()));
        return 1;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &server, [&server, &notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        notifier.setEnabled(false);
        server.stop();
    });
    QObject::connect(&server, &AccountServer::stopped, &app, &QCoreApplication::quit);
    const int code = QCoreApplication::exec();
    fprintf(stderr, "pagora-server: stopped\n");
    return code;
}
