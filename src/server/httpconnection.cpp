#include "httpconnection.h"

#include <QHostAddress>
#include <QTcpSocket>

QString HttpConnection::addressOf(const QTcpSocket *socket) {
    const QHostAddress peer = socket->peerAddress();
    bool mapped = false;
    const QHostAddress v4(peer.toIPv4Address(&mapped));
    return mapped ? v4.toString() : peer.toString();
}

HttpConnection::HttpConnection(QTcpSocket *socket, const ServerProtocol::Limits &limits, int timeoutMs, QObject *parent)
    : QObject(parent), m_socket(socket), m_limits(limits) {
    socket->setParent(this);
    m_peer = addressOf(socket);
    // Bounds what a client that never ends its head can make us hold.
    socket->setReadBufferSize(limits.maxHeadBytes + 1024);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeoutMs);
    connect(&m_deadline, &QTimer::timeout, this, &HttpConnection::deadlinePassed);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError || m_socket->bytesToWrite() == 0)
            finish();
    });
    m_deadline.start();
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readMore, Qt::QueuedConnection);
}

void HttpConnection::readMore() {
    if (m_finished)
        return;
    // While a request is being answered, leave the next one in the socket: the read buffer
    // limit then stops a client from piling up pipelined requests in our memory.
    if (m_busy || m_closing)
        return;
    m_buffer += m_socket->read(m_limits.maxHeadBytes + 1 - m_buffer.size());
    processBuffer();
}

void HttpConnection::processBuffer() {
    if (m_buffer.isEmpty())
        return;
    const ServerProtocol::HeadResult parsed = ServerProtocol::parseHead(m_buffer, m_limits);
    switch (parsed.status) {
    case ServerProtocol::HeadStatus::Incomplete:
        return;
    case ServerProtocol::HeadStatus::TooLarge:
        m_headOnly = false;
        reply(431, QStringLiteral("Request too large"), false);
        return;
    case ServerProtocol::HeadStatus::Malformed:
        m_headOnly = false;
        reply(400, QStringLiteral("Bad request"), false);
        return;
    case ServerProtocol::HeadStatus::BadVersion:
        m_headOnly = false;
        reply(505, QStringLiteral("HTTP version not supported"), false);
        return;
    case ServerProtocol::HeadStatus::Complete:
        break;
    }
    m_buffer.remove(0, parsed.consumed);
    m_busy = true;
    m_deadline.stop(); // our own work does not count against the client
    m_headOnly = parsed.head.method == "HEAD";
    m_path = parsed.head.path;
    emit requestReceived(this, parsed.head);
}

void HttpConnection::reply(int status, const QString &text, bool keepAlive) {
    if (m_finished || (m_closing && !m_busy))
        return;
    keepAlive = keepAlive && !m_closing;
    m_socket->write(ServerProtocol::buildReply(status, text, m_headOnly, keepAlive));
    emit replied(m_path, status, text);
    m_path.clear();
    m_busy = false;
    if (!keepAlive) {
        m_closing = true;
        m_deadline.start(); // a client that does not take its reply is cut off as well
        m_socket->disconnectFromHost();
        return;
    }
    m_deadline.start();
    QMetaObject::invokeMethod(this, &HttpConnection::readMore, Qt::QueuedConnection);
}

void HttpConnection::closeWhenIdle() {
    if (m_busy) {
        m_closing = true; // the reply under way goes out with Connection: close
        return;
    }
    m_closing = true;
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        finish();
}

void HttpConnection::deadlinePassed() {
    if (m_busy)
        return;
    if (!m_closing && !m_buffer.isEmpty()) {
        // A head begun but not ended in time: say so, then give the reply one more period.
        m_headOnly = false;
        reply(408, QStringLiteral("Request timeout"), false);
        return;
    }
    m_socket->abort();
    finish();
}

void HttpConnection::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    emit closed(this);
    deleteLater();
}
