/*
 * Builds the account server's request URLs and maps its reply texts to outcomes, and outcomes to
 * the text, style and title of the message to show. Every URL is the server base plus an
 * AccountWire path; sign-in and registration append the percent-encoded user name and password,
 * and registration also adds qq with the fixed qqValue. Replies are lowered and compared exactly
 * with the AccountWire words, each outcome's message comes from a switch, and any reply that
 * matches none lands on Unknown with a Critical message.
 */
#include "accountprotocol.h"

#include "base/app/prompts.h"

#include <QUrl>

namespace AccountProtocol {

namespace {

// toPercentEncoding works on the UTF-8 bytes and escapes everything but unreserved characters, so
// "a&b" becomes "a%26b" and cannot start a field; its output is ASCII, so fromLatin1 loses
// nothing.
QString encoded(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The value is joined as given; callers pass it already encoded, and qqValue is sent as it stands.
QString field(const char *name, const QString &value) {
    return QLatin1String(name) + QLatin1Char('=') + value;
}

// Gives "username=<name>&password=<password>", the part that sign-in and registration share.
QString credentials(const QString &userName, const QString &password) {
    return field(AccountWire::userNameField, encoded(userName)) + QLatin1Char('&') +
           field(AccountWire::passwordField, encoded(password));
}

const QString unreachableTitle = QStringLiteral("无法连接到服务器");
const QString tryLaterTitle = QStringLiteral("请稍后再试");

} // namespace

QString checkConnectUrl(const QString &serverBase) {
    return AccountWire::urlOf(serverBase, AccountWire::checkConnectPath);
}

QString usageCodeUrl(const QString &serverBase) {
    return AccountWire::urlOf(serverBase, AccountWire::usageCodePath);
}

QString loginUrl(const QString &serverBase, const QString &userName, const QString &password) {
    return AccountWire::urlOf(serverBase, AccountWire::loginPath) + QLatin1Char('?') + credentials(userName, password);
}

QString registerUrl(const QString &serverBase, const QString &userName, const QString &password) {
    return AccountWire::urlOf(serverBase, AccountWire::registerPath) + QLatin1Char('?') +
           credentials(userName, password) + QLatin1Char('&') + field(AccountWire::qqField, qqValue);
}

// The usage reply only counts after an exact connectedReply; any other check reply becomes
// "Error". The comparison keeps case, so usage "OutTime" is unreachable while "outtime" passes.
bool reachable(const QString &checkReply, const QString &usageReply) {
    const QString verdict = checkReply == connectedReply ? usageReply : QStringLiteral("Error");
    return verdict != outTime && verdict != QLatin1String("Error");
}

// "OKAY" lowers to "okay" and signs in, but "okay\r\n" or " okay" stays Unknown; outTime is
// lowered as well, so "OUTTIME" reads as a timeout.
LoginOutcome loginOutcome(const QString &reply) {
    const QString word = reply.toLower();
    if (word == AccountWire::signedIn)
        return LoginOutcome::SignedIn;
    if (word == AccountWire::wrongCredentials)
        return LoginOutcome::WrongCredentials;
    if (word == outTime.toLower())
        return LoginOutcome::TimedOut;
    if (word == AccountWire::tooManyAttempts)
        return LoginOutcome::TooManyAttempts;
    return LoginOutcome::Unknown;
}

// The server's "invalid username", "invalid password" and "server error" match none of these and
// so read as Unknown.
RegisterOutcome registerOutcome(const QString &reply) {
    const QString word = reply.toLower();
    if (word == AccountWire::added)
        return RegisterOutcome::Added;
    if (word == AccountWire::nameTaken)
        return RegisterOutcome::NameTaken;
    if (word == AccountWire::badPasswordLength)
        return RegisterOutcome::PasswordTooShort;
    if (word == outTime.toLower())
        return RegisterOutcome::TimedOut;
    if (word == AccountWire::tooManyRegistrations)
        return RegisterOutcome::TooManyRegistrations;
    return RegisterOutcome::Unknown;
}

Message loginMessage(LoginOutcome outcome) {
    switch (outcome) {
    case LoginOutcome::SignedIn:
        // The empty title makes the prompt use the application title.
        return {QStringLiteral("登录成功！"), Prompts::Information, QString()};
    case LoginOutcome::WrongCredentials:
        return {QStringLiteral("用户名不存在或密码错误！"), Prompts::Exclamation, QStringLiteral("用户名或密码错误")};
    case LoginOutcome::TimedOut:
        return {QStringLiteral("登录超时，请检查网络设置或重试！"), Prompts::Exclamation, unreachableTitle};
    case LoginOutcome::TooManyAttempts:
        return {QStringLiteral("登录尝试次数过多，请稍后再试！"), Prompts::Exclamation, tryLaterTitle};
    case LoginOutcome::Unknown:
        break;
    }
    // Unknown leaves the switch here, as would any value the switch does not name.
    return {QStringLiteral("未知的登录错误..."), Prompts::Critical, QStringLiteral("错误")};
}

Message registerMessage(RegisterOutcome outcome) {
    switch (outcome) {
    case RegisterOutcome::Added:
        return {QStringLiteral("注册成功！"), Prompts::Information, QStringLiteral("OK")};
    case RegisterOutcome::NameTaken:
        return {QStringLiteral("用户名重复！"), Prompts::Exclamation, QStringLiteral("用户名重复")};
    case RegisterOutcome::PasswordTooShort:
        return {QStringLiteral("密码长度必须不少于6位！"), Prompts::Exclamation, QStringLiteral("密码长度")};
    case RegisterOutcome::TimedOut:
        // A timed-out registration shows the same message as an unreachable server.
        return registerUnreachableMessage();
    case RegisterOutcome::TooManyRegistrations:
        return {QStringLiteral("注册次数过多，请稍后再试！"), Prompts::Exclamation, tryLaterTitle};
    case RegisterOutcome::Unknown:
        break;
    }
    return {QStringLiteral("未知的错误..."), Prompts::Critical, QStringLiteral("错误")};
}

Message loginUnreachableMessage() {
    return {QStringLiteral("登录超时，请检查网络设置！"), Prompts::Exclamation, unreachableTitle};
}

Message registerUnreachableMessage() {
    return {QStringLiteral("注册超时，请检查网络设置！"), Prompts::Exclamation, unreachableTitle};
}

Message passwordLengthMessage() {
    return {QStringLiteral("密码长度必须大于6位，小于20位！"), Prompts::Exclamation, QString()};
}

QString emptyFieldWarning() {
    return QStringLiteral("警告:") + QStringLiteral("用户名或密码不得为空！");
}

QString welcomeCaption(const QString &userName) {
    // The user name is inserted as typed, with no escaping.
    return QStringLiteral("欢迎！") + userName + QStringLiteral(" 点击退出");
}

} // namespace AccountProtocol
