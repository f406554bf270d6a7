#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QHostAddress>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include "base/app/textcodec.h"

// A bare HTTP client for the server tests: sends bytes exactly as given (unescaped bytes of an
// older client included) and keeps everything the server sent until it closed the connection.
namespace RawClient {

struct Reply {
    QByteArray raw;
    int status = 0;
    QByteArray head;
    QByteArray body;
    QString text() const { return TextCodec::decode(body).text; }
    QByteArray header(const QByteArray &name) const {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

inline Reply parse(const QByteArray &raw) {
    Reply reply;
    reply.raw = raw;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    reply.head = end < 0 ? raw : raw.left(end);
    reply.body = end < 0 ? QByteArray() : raw.mid(end + 4);
    reply.status = raw.mid(9, 3).toInt();
    return reply;
}

// Runs the event loop (the server may live on this thread) until the server closes. `from`
// picks the client's address (any of 127.0.0.0/8 reaches the loopback server).
inline Reply exchange(quint16 port, const QByteArray &request, int timeoutMs = 60000,
                      const QHostAddress &from = QHostAddress()) {
    QTcpSocket socket;
    if (!from.isNull())
        socket.bind(from);
    QByteArray received;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    loop.exec();
    received += socket.readAll();
    return parse(received);
}

// Sends every request at once, each on its own connection from `from`, and returns the
// replies in the same order once the server has closed them all.
inline QList<Reply> exchangeAll(quint16 port, const QList<QByteArray> &requests, const QHostAddress &from,
                                int timeoutMs = 120000) {
    QList<QTcpSocket *> sockets;
    QList<QByteArray> received(requests.size());
    int open = int(requests.size());
    QEventLoop loop;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        auto *socket = new QTcpSocket(&loop);
        socket->bind(from);
        QObject::connect(socket, &QTcpSocket::readyRead, &loop, [&, socket, i] { received[i] += socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, &loop, [&] {
            if (--open == 0)
                loop.quit();
        });
        socket->connectToHost(QHostAddress::LocalHost, port);
        socket->write(requests[i]);
        sockets.append(socket);
    }
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (open > 0)
        loop.exec();
    QList<Reply> replies;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        received[i] += sockets[i]->readAll();
        replies.append(parse(received[i]));
    }
    return replies;
}

inline QByteArray get(const QByteArray &target, const QByteArray &method = "GET") {
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

inline QByteArray escaped(const QString &value) {
    return QUrl::toPercentEncoding(value);
}

} // namespace RawClient
