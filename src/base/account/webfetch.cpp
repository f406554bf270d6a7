#include "webfetch.h"

#include "base/account/accountprotocol.h"
#include "base/app/textcodec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace {

WebFetch::Result failed(const QString &error) {
    return {WebFetch::Result::Status::Failed, QString(), error};
}

WebFetch::Result reply(const QString &text) {
    return {WebFetch::Result::Status::Reply, text, QString()};
}

// A body counts only when the server's reply came in whole: a status line, no break of the
// connection or of the HTTP exchange, and as many bytes as the reply announced (the client
// reports a connection closed early as a normal end). Error statuses (a page for an unknown
// path) still carry a usable body.
bool completeReply(const QNetworkReply &r, const QByteArray &body) {
    if (!r.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = r.error();
    const bool contentError =
        error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError;
    const bool serverError = error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError;
    if (error != QNetworkReply::NoError && !contentError && !serverError)
        return false;
    // A compressed body is announced by its compressed length; the client unpacks it.
    if (r.hasRawHeader("Content-Encoding"))
        return true;
    bool known = false;
    const qint64 announced = r.rawHeader("Content-Length").trimmed().toLongLong(&known);
    return !known || body.size() >= announced;
}

struct ReplyDeleter {
    void operator()(QNetworkReply *r) const {
        if (r->isRunning())
            r->abort();
        r->deleteLater();
    }
};

} // namespace

WebFetch::WebFetch(QNetworkAccessManager *manager) : m_manager(manager) {
    if (!m_manager) {
        m_ownManager = std::make_unique<QNetworkAccessManager>();
        m_manager = m_ownManager.get();
    }
    m_clock = [] { return QDateTime::currentSecsSinceEpoch(); };
}

WebFetch::~WebFetch() {
    abandon();
}

WebFetch::Result WebFetch::fetch(const QString &url) {
    Result first = attempt(url);
    if (first.status != Result::Status::Failed)
        return first;
    // One fresh attempt: a new request, a new start time and a full time limit.
    return attempt(url);
}

void WebFetch::abandon() {
    for (Wait *wait : std::as_const(m_waits)) {
        wait->abandoned = true;
        wait->loop->quit();
    }
}

WebFetch::Result WebFetch::attempt(const QString &url) {
    QCoreApplication::processEvents();

    const QUrl target(url);
    const QString scheme = target.scheme();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return failed(QStringLiteral("the address cannot be requested"));

    QNetworkRequest request(target);
    request.setRawHeader("If-Modified-Since", "0");
    std::unique_ptr<QNetworkReply, ReplyDeleter> r(m_manager->get(request));
    const qint64 start = m_clock();

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(m_pollInterval);
    QObject::connect(r.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();

    Wait wait;
    wait.loop = &loop;
    m_waits.append(&wait);
    bool timedOut = false;
    while (!r->isFinished()) {
        // A return other than 0 means the application is ending and exec() will not wait again.
        const int code = loop.exec();
        if (wait.abandoned || code != 0) {
            wait.abandoned = true;
            break;
        }
        // The clock is read before the reply is looked at again: a reply that came in during a
        // long pass (a nested fetch, a message box) after the limit does not count.
        if (m_clock() - start > timeLimitSeconds) {
            timedOut = true;
            break;
        }
    }
    m_waits.removeOne(&wait);

    if (wait.abandoned)
        return {Result::Status::Abandoned, QString(), QString()};
    if (timedOut)
        return reply(AccountProtocol::outTime);

    const QNetworkReply::NetworkError error = r->error();
    if (error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolInvalidOperationError)
        return failed(QStringLiteral("the client does not support the request"));

    QByteArray body = r->readAll();
    if (!completeReply(*r, body))
        body.clear();
    r.reset();
    QCoreApplication::processEvents();
    const QString text = TextCodec::decode(body).text;
    return reply(text.isEmpty() ? AccountProtocol::outTime : text);
}
