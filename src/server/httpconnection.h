#pragma once

#include "serverprotocol.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;

// One client connection: reads request heads within a size limit and a deadline, hands each
// complete head to the server, and writes the replies in order (one request at a time).
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, const ServerProtocol::Limits &limits, int timeoutMs, QObject *parent);

    // Sends the reply to the request handed out last; closes after it unless `keepAlive`.
    void reply(int status, const QString &text, bool keepAlive);
    // Closes once the request under way (if any) has been answered.
    void closeWhenIdle();

    QString peerAddress() const { return m_peer; }
    // The client's address as the limits count it (an IPv4 client on an IPv6 socket as IPv4).
    static QString addressOf(const QTcpSocket *socket);
    bool headOnly() const { return m_headOnly; }
    bool busy() const { return m_busy; }

signals:
    void requestReceived(HttpConnection *connection, const ServerProtocol::RequestHead &head);
    void closed(HttpConnection *connection);
    // Every reply, with the path of the request it answers (empty for a malformed one).
    void replied(const QByteArray &path, int status, const QString &text);

private:
    void readMore();
    void processBuffer();
    void deadlinePassed();
    void finish();

    QTcpSocket *m_socket;
    ServerProtocol::Limits m_limits;
    QTimer m_deadline;
    QByteArray m_buffer;
    QString m_peer;
    QByteArray m_path;
    bool m_busy = false;
    bool m_headOnly = false;
    bool m_closing = false;
    bool m_finished = false;
};
