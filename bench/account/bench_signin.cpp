// Times whole sign-ins through the sign-in window (reachability check, usage page, sign-in
// request) and single fetches, against an account server on the loopback address that this
// program starts itself. Prints a table; not a test.

#include "base/account/webfetch.h"
#include "base/app/appstate.h"
#include "base/app/textcodec.h"
#include "gui/account/loginwindow.h"
#include "gui/common/qtprompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Answers every request at once, by path, and closes the connection.
class LoopbackServer : public QTcpServer {
public:
    // Connects each accepted socket to `answer` and to its own deletion, then listens on a port
    // the system chooses.
    LoopbackServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 asks the system for any free port; `base()` reads it back through `serverPort()`,
        // so the URL is known only after this call.
        listen(QHostAddress::LocalHost, 0);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()); }

private:
    static void answer(QTcpSocket *socket) {
        // Only the request's first line decides the reply. Any path other than the two checked
        // below gets the body "1".
        const QByteArray request = socket->readAll();
        QByteArray body = "1";
        if (request.startsWith("GET /CheckConnect.html"))
            body = TextCodec::encode(u"网络已连接上");
        else if (request.startsWith("GET /login.asp"))
            body = "okay";
        // Content-Length is the body's byte count, so the client knows where the reply ends even
        // before the socket closes.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        // Closing the connection fires `disconnected`, which schedules the socket's deletion.
        socket->disconnectFromHost();
    }
};

// Answers every message box at once.
class SilentPrompts : public Prompts {
public:
    // Every prompt returns at once with an empty or declining answer (Cancel, -1), so nothing can
    // wait on a user.
    void message(const QString &, int, const QString &) override {}
    QString inputText(const QString &, const QString &) override { return {}; }
    QString openPath(const QString &, const QString &) override { return {}; }
    QString savePath(const QString &, const QString &) override { return {}; }
    SaveChoice askSaveChanges(const QString &) override { return SaveChoice::Cancel; }
    int choose(const QString &, const QStringList &, int) override { return -1; }
};

// Sorts its own copy of the timings. The median is the element at size / 2, so with 200 runs it is
// index 100.
void report(const char *what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s %6zu runs  min %7.2f ms  median %7.2f ms  max %7.2f ms\n", what, ms.size(), ms.front(),
                ms[ms.size() / 2], ms.back());
}

} // namespace

int main(int argc, char *argv[]) {
    // Runs without a display unless a platform is already chosen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LoopbackServer server;
    SilentPrompts silent;
    // Must stay set while windows exist, and is cleared before `silent` goes out of scope.
    setPrompts(&silent);
    AppState state;
    state.setServerBase(server.base());
    const int runs = 200;

    std::vector<double> fetches;
    WebFetch fetch;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        fetch.fetch(server.base() + QStringLiteral("Show_UsageCode.asp"));
        fetches.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::vector<double> signIns;
    for (int i = 0; i < runs; ++i) {
        // Each run starts signed out, so the check after `signIn()` shows that this run itself
        // succeeded.
        state.setSignedIn(false);
        QPointer<LoginWindow> window = new LoginWindow(state);
        window->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QStringLiteral("alice"));
        window->findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(QStringLiteral("secret"));
        QElapsedTimer timer;
        timer.start();
        window->signIn();
        // Nanoseconds over 1e6 give fractional milliseconds; for example, 1,500,000 ns becomes 1.5
        // ms.
        signIns.push_back(timer.nsecsElapsed() / 1e6);
        if (!state.signedIn()) {
            // The first failure ends the program with no table printed.
            std::fprintf(stderr, "sign-in %d did not succeed\n", i);
            return 1;
        }
        delete window;
    }

    report("one fetch (loopback)", fetches);
    report("whole sign-in, three requests", signIns);
    setPrompts(nullptr);
    return 0;
}
