#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// An HTTP server on 127.0.0.1 for tests: answers each path with chosen bytes, or misbehaves on
// purpose (silence, a dropped connection, a reply broken off, one byte at a time), and records
// every request it received.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        enum class Kind {
            Reply,    // status line, headers and body, after delayMs
            Silent,   // reads the request and never answers
            Drop,     // closes the connection without a byte
            BreakOff, // sends the headers and the body, then aborts before the promised length
            Trickle,  // the whole reply, one byte every byteIntervalMs
            Garbage,  // body bytes without any HTTP framing, then closes
        };
        Kind kind = Kind::Reply;
        QByteArray body;
        int status = 200;
        int delayMs = 0;
        int byteIntervalMs = 0;
    };
    static Answer reply(const QByteArray &body, int status = 200, int delayMs = 0);
    static Answer of(Answer::Kind kind, const QByteArray &body = {});
    static Answer trickle(const QByteArray &body, int byteIntervalMs);

    struct Request {
        QByteArray line; // "GET /login.asp?username=... HTTP/1.1"
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray header(const QByteArray &name) const;
        int count(const QByteArray &name) const;
    };

    explicit ScriptedServer(QObject *parent = nullptr);
    ~ScriptedServer() override;

    bool isListening() const { return m_server.isListening(); }
    // "http://127.0.0.1:<port>/"
    QString base() const;
    // Answer for a path (the target without its query, e.g. "/login.asp"); other paths get a 404 page.
    void setAnswer(const QByteArray &path, const Answer &answer);

    const QList<Request> &requests() const { return m_requests; }
    QList<QByteArray> requestLines() const;
    QList<QByteArray> paths() const;

signals:
    void requestReceived();

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Answer &answer);

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};
