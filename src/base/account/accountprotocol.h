#pragma once

#include "base/account/accountwire.h"

#include <QString>

// The account server's four requests and the meaning of its replies. Widget-free: every
// function maps texts to texts or outcomes, so that any reply lands on exactly one outcome.
namespace AccountProtocol {

// What WebFetch gives for no usable reply; the main requests compare it in lower case.
inline const QString outTime = QStringLiteral("OutTime");
// The words on the wire (accountwire.h), under the names the editor has always used.
using AccountWire::connectedReply;
using AccountWire::qqValue;

// Request URLs: the base followed by the path and query. The user name and the password are
// percent-encoded (UTF-8), so that every character reaches the server as typed and none of them
// can end its field or start another.
QString checkConnectUrl(const QString &serverBase);
QString usageCodeUrl(const QString &serverBase);
QString loginUrl(const QString &serverBase, const QString &userName, const QString &password);
QString registerUrl(const QString &serverBase, const QString &userName, const QString &password);

// The reachability test: the check page must answer exactly connectedReply, and then the usage
// page must not answer "OutTime" or "Error" (letter case counts).
bool reachable(const QString &checkReply, const QString &usageReply);

// The registration's password rule: 6 to 20 UTF-16 code units, both ends included.
using AccountWire::passwordLengthAccepted;

// TooManyAttempts and TooManyRegistrations come from servers that throttle guessing and mass
// registration; older servers never send them, so the other replies keep their meaning.
enum class LoginOutcome { SignedIn, WrongCredentials, TimedOut, TooManyAttempts, Unknown };
enum class RegisterOutcome { Added, NameTaken, PasswordTooShort, TimedOut, TooManyRegistrations, Unknown };

// The reply is compared in lower case and otherwise exactly: a line end or a blank makes it unknown.
LoginOutcome loginOutcome(const QString &reply);
RegisterOutcome registerOutcome(const QString &reply);

struct Message {
    QString text;
    int style = 0; // Prompts style code
    QString title; // empty: the application title
};

Message loginMessage(LoginOutcome outcome);
Message registerMessage(RegisterOutcome outcome);
Message loginUnreachableMessage();
Message registerUnreachableMessage();
Message passwordLengthMessage();

// The empty-field warning and the progress text of the sign-in window.
QString emptyFieldWarning();
inline const QString signingInText = QStringLiteral("登录中...");

// Caption of both welcome labels of the main window after a sign-in.
QString welcomeCaption(const QString &userName);

} // namespace AccountProtocol
