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

// Runs the event loop (the server may live on this thread) until the server closes.
inline Reply exchange(quint16 port, const QByteArray &request, int timeoutMs = 60000) {
    QTcpSocket socket;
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

inline QByteArray get(const QByteArray &target, const QByteArray &method = "GET") {
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

inline QByteArray escaped(const QString &value) {
    return QUrl::toPercentEncoding(value);
}

} // namespace RawClient
