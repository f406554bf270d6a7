#include "scriptedserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray pathOf(const QByteArray &target) {
    return target.split('?').first();
}

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

QByteArray framed(const ScriptedServer::Answer &answer, qsizetype promisedLength) {
    return "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) +
           "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(promisedLength) +
           "\r\nConnection: close\r\n\r\n" + answer.body;
}

} // namespace

ScriptedServer::Answer ScriptedServer::reply(const QByteArray &body, int status, int delayMs) {
    Answer a;
    a.body = body;
    a.status = status;
    a.delayMs = delayMs;
    return a;
}

ScriptedServer::Answer ScriptedServer::of(Answer::Kind kind, const QByteArray &body) {
    Answer a;
    a.kind = kind;
    a.body = body;
    return a;
}

ScriptedServer::Answer ScriptedServer::trickle(const QByteArray &body, int byteIntervalMs) {
    Answer a = of(Answer::Kind::Trickle, body);
    a.byteIntervalMs = byteIntervalMs;
    return a;
}

QByteArray ScriptedServer::Request::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

int ScriptedServer::Request::count(const QByteArray &name) const {
    int n = 0;
    for (const auto &header : headers)
        n += header.first.compare(name, Qt::CaseInsensitive) == 0;
    return n;
}

ScriptedServer::ScriptedServer(QObject *parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
}

ScriptedServer::~ScriptedServer() {
    m_server.close();
    for (QTcpSocket *socket : m_buffers.keys())
        socket->abort();
}

QString ScriptedServer::base() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
}

void ScriptedServer::setAnswer(const QByteArray &path, const Answer &answer) {
    m_answers.insert(path, answer);
}

QList<QByteArray> ScriptedServer::requestLines() const {
    QList<QByteArray> lines;
    for (const Request &r : m_requests)
        lines << r.line;
    return lines;
}

QList<QByteArray> ScriptedServer::paths() const {
    QList<QByteArray> out;
    for (const Request &r : m_requests)
        out << pathOf(r.target);
    return out;
}

void ScriptedServer::accept() {
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedServer::readFrom(QTcpSocket *socket) {
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.clear();
    Request request;
    request.line = lines.value(0).trimmed();
    request.target = request.line.split(' ').value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    m_requests.append(request);
    const QByteArray path = pathOf(request.target);
    const Answer answer =
        m_answers.value(path, reply("<html><body><h1>404 Not Found</h1><p>" + path + "</p></body></html>", 404));
    emit requestReceived();
    respond(socket, answer);
}

void ScriptedServer::respond(QTcpSocket *socket, const Answer &answer) {
    using Kind = Answer::Kind;
    switch (answer.kind) {
    case Kind::Reply:
        QTimer::singleShot(answer.delayMs, socket, [socket, answer] {
            socket->write(framed(answer, answer.body.size()));
            socket->disconnectFromHost();
        });
        break;
    case Kind::Silent:
        break;
    case Kind::Drop:
        socket->abort();
        break;
    case Kind::BreakOff:
        socket->write(framed(answer, answer.body.size() + 100));
        socket->flush();
        QTimer::singleShot(50, socket, [socket] { socket->abort(); });
        break;
    case Kind::Garbage:
        socket->write(answer.body);
        socket->disconnectFromHost();
        break;
    case Kind::Trickle: {
        const QByteArray bytes = framed(answer, answer.body.size());
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, sent] {
            socket->write(bytes.mid((*sent)++, 1));
            if (*sent >= bytes.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(answer.byteIntervalMs);
        break;
    }
    }
}
