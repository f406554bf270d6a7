// Any reply bytes to each of the account server's four requests lead to exactly one outcome, the
// one the reply's words call for; any user name and password travel in their own query fields.
#include "base/account/accountprotocol.h"
#include "base/account/accountwire.h"
#include "base/app/prompts.h"
#include "base/app/textcodec.h"
#include "fuzzinput.h"

#include <QStringList>
#include <QUrl>
#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

// The body as the fetch hands it on: decoded, and "OutTime" when there is nothing.
QString replyText(const QByteArray &body) {
    const QString text = TextCodec::decode(body).text;
    return text.isEmpty() ? AccountProtocol::outTime : text;
}

void requireShowable(const AccountProtocol::Message &message) {
    require(!message.text.isEmpty());
    require(message.style == Prompts::Critical || message.style == Prompts::Exclamation ||
            message.style == Prompts::Information);
}

// The credentials come back from the URL's query exactly as typed, each in its own field, when
// the fields are split and percent-decoded as a server does. (QUrlQuery's own decoding is not the
// measure: it turns Unicode noncharacters such as U+BFFFF into U+FFFD.)
void requireCredentialsIntact(const QString &url, const QString &user, const QString &password, int fields) {
    const QUrl parsed(url, QUrl::StrictMode);
    require(parsed.isValid());
    const QString query = parsed.query(QUrl::FullyEncoded);
    const QStringList items = query.split(QLatin1Char('&'));
    require(items.size() == fields);
    auto valueOf = [&items](QLatin1String name) {
        for (const QString &item : items) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            require(eq > 0);
            if (QStringView(item).left(eq) == name)
                return QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(eq + 1).toLatin1()));
        }
        std::abort();
    };
    require(valueOf(QLatin1String(AccountWire::userNameField)) == user);
    require(valueOf(QLatin1String(AccountWire::passwordField)) == password);
}

void checkReply(const QString &reply) {
    const bool connected = reply == AccountProtocol::connectedReply;
    require(AccountProtocol::reachable(reply, QStringLiteral("1234")) == connected);
    require(!AccountProtocol::reachable(reply, AccountProtocol::outTime));
    require(!AccountProtocol::reachable(reply, QStringLiteral("Error")));
}

void usageReply(const QString &reply) {
    const bool refused = reply == AccountProtocol::outTime || reply == QLatin1String("Error");
    require(AccountProtocol::reachable(AccountProtocol::connectedReply, reply) == !refused);
    require(!AccountProtocol::reachable(reply, reply) || reply == AccountProtocol::connectedReply);
}

void loginReply(const QString &reply) {
    using Outcome = AccountProtocol::LoginOutcome;
    const QString word = reply.toLower();
    const Outcome outcome = AccountProtocol::loginOutcome(reply);
    require((outcome == Outcome::SignedIn) == (word == AccountWire::signedIn));
    require((outcome == Outcome::WrongCredentials) == (word == AccountWire::wrongCredentials));
    require((outcome == Outcome::TimedOut) == (word == AccountProtocol::outTime.toLower()));
    require((outcome == Outcome::TooManyAttempts) == (word == AccountWire::tooManyAttempts));
    const AccountProtocol::Message message = AccountProtocol::loginMessage(outcome);
    requireShowable(message);
    // Only a sign-in is good news.
    require((message.style == Prompts::Information) == (outcome == Outcome::SignedIn));
}

void registerReply(const QString &reply) {
    using Outcome = AccountProtocol::RegisterOutcome;
    const QString word = reply.toLower();
    const Outcome outcome = AccountProtocol::registerOutcome(reply);
    require((outcome == Outcome::Added) == (word == AccountWire::added));
    require((outcome == Outcome::NameTaken) == (word == AccountWire::nameTaken));
    require((outcome == Outcome::PasswordTooShort) == (word == AccountWire::badPasswordLength));
    require((outcome == Outcome::TimedOut) == (word == AccountProtocol::outTime.toLower()));
    require((outcome == Outcome::TooManyRegistrations) == (word == AccountWire::tooManyRegistrations));
    const AccountProtocol::Message message = AccountProtocol::registerMessage(outcome);
    requireShowable(message);
    require((message.style == Prompts::Information) == (outcome == Outcome::Added));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString base = QStringLiteral("http://127.0.0.1:8080/account/");
    FuzzInput input(data, size);
    const uint8_t request = input.nextByte() % 4;
    QString user;
    QString password;
    if (request >= 2) {
        user = input.nextText();
        password = input.nextText();
    }
    const QString reply = replyText(input.rest());
    require(!reply.isEmpty());

    switch (request) {
    case 0:
        checkReply(reply);
        break;
    case 1:
        usageReply(reply);
        break;
    case 2:
        requireCredentialsIntact(AccountProtocol::loginUrl(base, user, password), user, password, 2);
        loginReply(reply);
        break;
    default:
        requireCredentialsIntact(AccountProtocol::registerUrl(base, user, password), user, password, 3);
        registerReply(reply);
        break;
    }
    return 0;
}
