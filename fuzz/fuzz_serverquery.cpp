// Any bytes a client sends as a request head are read without a crash into one verdict; a
// complete head's query values decode to text without control characters or to nothing; a
// name and a password percent-encoded as the editor sends them come back exactly; and every
// reply carries a Content-Length equal to its body.
#include "base/account/accountwire.h"
#include "base/app/textcodec.h"
#include "server/serverprotocol.h"

#include <QUrl>
#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void requireClean(const std::optional<QString> &value) {
    if (!value)
        return;
    for (QChar c : *value)
        require(c.unicode() >= 0x20 && c.unicode() != 0x7f);
}

void checkReply(QStringView text, bool headOnly) {
    const QByteArray reply = ServerProtocol::buildReply(200, text, headOnly, true);
    const qsizetype end = reply.indexOf("\r\n\r\n");
    require(end > 0);
    const qsizetype at = reply.indexOf("Content-Length: ");
    require(at > 0 && at < end);
    const qsizetype length = reply.mid(at + 16, reply.indexOf("\r\n", at) - at - 16).toLongLong();
    require(length == TextCodec::encode(text).size());
    require(reply.size() - end - 4 == (headOnly ? 0 : length));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ServerProtocol::Limits limits;
    limits.maxHeadBytes = 4096;
    limits.maxHeaders = 16;
    const ServerProtocol::HeadResult head = ServerProtocol::parseHead(bytes, limits);
    if (head.status == ServerProtocol::HeadStatus::Complete) {
        require(head.consumed > 0 && head.consumed <= bytes.size());
        require(head.head.path.startsWith('/'));
        for (const char *key : {AccountWire::userNameField, AccountWire::passwordField, AccountWire::qqField})
            requireClean(ServerProtocol::decodeValue(
                ServerProtocol::rawQueryValue(head.head.query, key).value_or(QByteArray())));
    }

    // The input as a name and a password: what the editor sends must come back as typed.
    const std::optional<QString> decoded = ServerProtocol::decodeValue(bytes);
    requireClean(decoded);
    if (decoded) {
        const QByteArray query = QByteArray(AccountWire::userNameField) + '=' + QUrl::toPercentEncoding(*decoded) +
                                 '&' + AccountWire::passwordField + '=' + QUrl::toPercentEncoding(*decoded) + '&' +
                                 AccountWire::qqField + '=' + AccountWire::qqValue.toLatin1();
        require(ServerProtocol::decodeValue(*ServerProtocol::rawQueryValue(query, AccountWire::userNameField)) ==
                *decoded);
        require(ServerProtocol::decodeValue(*ServerProtocol::rawQueryValue(query, AccountWire::passwordField)) == *decoded);
        checkReply(*decoded, false);
        checkReply(*decoded, true);
    }
    return 0;
}
