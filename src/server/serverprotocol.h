#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

// The wire side of the account server: reading a request head, decoding query values and
// building replies. Pure functions over bytes (Qt Core only), so that they can be fuzzed.
namespace ServerProtocol {

struct Limits {
    qsizetype maxHeadBytes = 8192; // request line and all headers together
    int maxHeaders = 64;
};

struct RequestHead {
    QByteArray method;
    QByteArray path;  // raw, before the '?'
    QByteArray query; // raw, after the first '?'; empty when there is none
    bool keepAlive = true;
    bool hasBody = false; // Content-Length > 0 or a Transfer-Encoding: we take no bodies
};

enum class HeadStatus { Incomplete, Complete, Malformed, TooLarge, BadVersion };

struct HeadResult {
    HeadStatus status = HeadStatus::Incomplete;
    RequestHead head;
    qsizetype consumed = 0; // bytes of the buffer that the head took (when Complete)
};

// Reads one request head from the start of `buffer`. The request target is taken as everything
// between the first and the last space of the request line, so that older clients that send
// spaces and their code page's bytes unescaped are still understood.
HeadResult parseHead(QByteArrayView buffer, const Limits &limits = {});

// Raw value of `key` in a raw query (`a=1&b=2`); the first one counts. nullopt when absent.
std::optional<QByteArray> rawQueryValue(QByteArrayView query, QByteArrayView key);

// Percent-decodes a raw value, then reads the bytes as UTF-8 when they are valid UTF-8 and as
// GB18030 otherwise. An escape that is not two hex digits stays as it is (older clients send
// a '%' unescaped). nullopt when the bytes are neither, or hold a control character (NUL...).
std::optional<QString> decodeValue(QByteArrayView raw);

// A complete HTTP/1.1 reply with a GB18030 plain-text body. A reply to HEAD carries the headers
// of the full reply (Content-Length included) but no body.
// `now` gives its Date header.
QByteArray buildReply(int status, QStringView text, bool headOnly, bool keepAlive,
                      const QDateTime &now = QDateTime::currentDateTimeUtc());

// The HTTP date form (IMF-fixdate): "Sun, 06 Nov 1994 08:49:37 GMT".
QByteArray httpDate(const QDateTime &time);

QByteArray statusText(int status);

} // namespace ServerProtocol
