#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QEventLoop;
class QNetworkAccessManager;

// The program's one network operation: a GET to a complete URL whose reply body comes back
// as text. The caller waits, but the user interface stays live: pending events are processed
// while the reply is awaited.
class WebFetch {
public:
    struct Result {
        enum class Status {
            Reply,     // text holds the decoded body, or "OutTime" for no usable reply in time
            Failed,    // the request could not be made, in both attempts
            Abandoned, // abandon() was called, or the application is ending
        };
        Status status = Status::Reply;
        QString text;
        QString error; // why it failed; never holds the URL, which may carry a password

        bool isReply() const { return status == Status::Reply; }
    };
    // Whole seconds of a wall clock.
    using Clock = std::function<qint64()>;

    // The time limit: the reply must be complete before the clock has moved on by more than this.
    static constexpr int timeLimitSeconds = 13;

    // Uses the given manager (not owned), or a manager of its own when none is given.
    explicit WebFetch(QNetworkAccessManager *manager = nullptr);
    ~WebFetch();
    WebFetch(const WebFetch &) = delete;
    WebFetch &operator=(const WebFetch &) = delete;

    // One GET with the header "If-Modified-Since: 0". A reply whose body is empty, a connection
    // that is refused or broken, and a time-out all give "OutTime". A request that cannot be made
    // is tried once more from the start; a second failure is returned as Failed.
    Result fetch(const QString &url);

    // Ends every wait in progress at once; those fetches return Abandoned.
    void abandon();
    bool isWaiting() const { return !m_waits.isEmpty(); }

    QNetworkAccessManager *manager() const { return m_manager; }
    // Uses another manager (not owned) from the next request on.
    void setManager(QNetworkAccessManager *manager) { m_manager = manager; }
    // Tests drive the clock and let the wait look at it more often.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setPollInterval(int milliseconds) { m_pollInterval = milliseconds; }

private:
    struct Wait {
        QEventLoop *loop = nullptr;
        bool abandoned = false;
    };
    Result attempt(const QString &url);

    std::unique_ptr<QNetworkAccessManager> m_ownManager;
    QNetworkAccessManager *m_manager = nullptr;
    Clock m_clock;
    int m_pollInterval = 100;
    QList<Wait *> m_waits; // one per fetch in progress, innermost last
};
