#include "serverprotocol.h"

#include <QLocale>

#include "base/app/textcodec.h"

#include <QStringDecoder>

namespace ServerProtocol {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && QByteArray(a.data(), a.size()).compare(b, Qt::CaseInsensitive) == 0;
}

QByteArrayView trimmed(QByteArrayView v) {
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.chop(1);
    return v;
}

} // namespace

HeadResult parseHead(QByteArrayView buffer, const Limits &limits) {
    HeadResult result;
    // The head ends at an empty line; bare LF line ends are accepted as well.
    qsizetype end = -1;
    qsizetype endLength = 0;
    for (qsizetype i = 0; i + 1 < buffer.size() && i < limits.maxHeadBytes + 4; ++i) {
        if (buffer[i] != '\n')
            continue;
        if (buffer[i + 1] == '\n') {
            end = i + 1;
            endLength = 1;
            break;
        }
        if (buffer[i + 1] == '\r' && i + 2 < buffer.size() && buffer[i + 2] == '\n') {
            end = i + 1;
            endLength = 2;
            break;
        }
    }
    if (end < 0) {
        result.status = buffer.size() > limits.maxHeadBytes ? HeadStatus::TooLarge : HeadStatus::Incomplete;
        return result;
    }
    if (end > limits.maxHeadBytes) {
        result.status = HeadStatus::TooLarge;
        return result;
    }
    result.consumed = end + endLength;
    result.status = HeadStatus::Malformed;

    const QByteArrayView head = buffer.first(end);
    qsizetype lineEnd = head.indexOf('\n');
    QByteArrayView requestLine = trimmed(head.first(lineEnd));
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype lastSpace = requestLine.lastIndexOf(' ');
    if (firstSpace <= 0 || lastSpace <= firstSpace + 1)
        return result;
    const QByteArrayView method = requestLine.first(firstSpace);
    QByteArrayView target = requestLine.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(lastSpace + 1);
    for (char c : method)
        if (c < 'A' || c > 'Z')
            return result;
    if (!version.startsWith("HTTP/")) {
        return result;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        result.status = HeadStatus::BadVersion;
        return result;
    }
    // Absolute form (proxies): drop the scheme and the authority.
    if (target.startsWith("http://") || target.startsWith("https://")) {
        target = target.sliced(target.indexOf("//") + 2);
        const qsizetype slash = target.indexOf('/');
        target = slash < 0 ? QByteArrayView("/") : target.sliced(slash);
    }
    if (!target.startsWith('/'))
        return result;
    RequestHead &out = result.head;
    out.method = method.toByteArray();
    const qsizetype question = target.indexOf('?');
    out.path = (question < 0 ? target : target.first(question)).toByteArray();
    if (question >= 0)
        out.query = target.sliced(question + 1).toByteArray();
    out.keepAlive = version == "HTTP/1.1";

    int headers = 0;
    qsizetype pos = lineEnd + 1;
    while (pos < head.size()) {
        qsizetype next = head.indexOf('\n', pos);
        if (next < 0)
            next = head.size();
        const QByteArrayView line = trimmed(head.sliced(pos, next - pos));
        pos = next + 1;
        if (line.isEmpty())
            continue;
        if (++headers > limits.maxHeaders) {
            result.status = HeadStatus::TooLarge;
            return result;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return result;
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (equalsIgnoringCase(name, "connection")) {
            if (equalsIgnoringCase(value, "close"))
                out.keepAlive = false;
            else if (equalsIgnoringCase(value, "keep-alive"))
                out.keepAlive = true;
        } else if (equalsIgnoringCase(name, "content-length")) {
            if (value != "0")
                out.hasBody = true;
        } else if (equalsIgnoringCase(name, "transfer-encoding")) {
            out.hasBody = true;
        }
    }
    result.status = HeadStatus::Complete;
    return result;
}

std::optional<QByteArray> rawQueryValue(QByteArrayView query, QByteArrayView key) {
    qsizetype pos = 0;
    while (pos <= query.size()) {
        qsizetype amp = query.indexOf('&', pos);
        if (amp < 0)
            amp = query.size();
        const QByteArrayView pair = query.sliced(pos, amp - pos);
        const qsizetype eq = pair.indexOf('=');
        const QByteArrayView name = eq < 0 ? pair : pair.first(eq);
        if (name == key)
            return eq < 0 ? QByteArray() : pair.sliced(eq + 1).toByteArray();
        pos = amp + 1;
    }
    return std::nullopt;
}

std::optional<QString> decodeValue(QByteArrayView raw) {
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size()) {
            const int high = hexDigit(raw[i + 1]);
            const int low = hexDigit(raw[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.append(raw[i]);
    }
    for (char c : std::as_const(bytes))
        if (uchar(c) < 0x20 || c == 0x7f)
            return std::nullopt;
    // A leading U+FEFF is kept: the text must not depend on which encoding the client used.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    TextCodec::Decoded legacy = TextCodec::decode(bytes);
    if (legacy.hadErrors)
        return std::nullopt;
    return legacy.text;
}

QByteArray statusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    }
    return "Error";
}

QByteArray httpDate(const QDateTime &time) {
    // Always English names and GMT, whatever the machine's locale and zone.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

QByteArray buildReply(int status, QStringView text, bool headOnly, bool keepAlive, const QDateTime &now) {
    const QByteArray body = TextCodec::encode(text);
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    reply += "Date: " + httpDate(now) + "\r\n";
    reply += "Content-Type: text/plain; charset=GB18030\r\n";
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // The client asks with If-Modified-Since: 0; no answer of ours may be reused.
    reply += "Cache-Control: no-store\r\n";
    if (status == 405)
        reply += "Allow: GET, HEAD\r\n";
    reply += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!headOnly)
        reply += body;
    return reply;
}

} // namespace ServerProtocol
