#pragma once

#include <QString>

// The account protocol as it travels between the editor and the account server: the four
// request paths, their query fields, every reply the server sends and the registration's
// password rule. The editor's requests, the server and the tests of both read them from here,
// so that the two sides cannot drift apart.
namespace AccountWire {

// Request paths as the server sees them. The editor's URLs are its server base (ending in '/')
// followed by the path without its leading '/'.
inline constexpr char checkConnectPath[] = "/CheckConnect.html";
inline constexpr char usageCodePath[] = "/Show_UsageCode.asp";
inline constexpr char loginPath[] = "/login.asp";
inline constexpr char registerPath[] = "/reg.asp";

// Query fields of the sign-in and the registration (qq: registration only).
inline constexpr char userNameField[] = "username";
inline constexpr char passwordField[] = "password";
inline constexpr char qqField[] = "qq";
// What the editor always sends as qq.
inline const QString qqValue = QStringLiteral("10086");

// The check page's reply: the server is there.
inline const QString connectedReply = QStringLiteral("网络已连接上");

// The replies to the sign-in and the registration are in lower case: the editor compares
// them ignoring case.

// Sign-in replies.
inline const QString signedIn = QStringLiteral("okay");
inline const QString wrongCredentials = QStringLiteral("no");
inline const QString tooManyAttempts = QStringLiteral("too many attempts");

// Registration replies. The editor knows the first four; the two for unreadable fields come
// from newer servers and read as an unknown failure there.
inline const QString added = QStringLiteral("added");
inline const QString nameTaken = QStringLiteral("username existed");
inline const QString badPasswordLength = QStringLiteral("null password length");
inline const QString tooManyRegistrations = QStringLiteral("too many registrations");
inline const QString badName = QStringLiteral("invalid username");
inline const QString badPassword = QStringLiteral("invalid password");

// Either request, when the server could not ask its database.
inline const QString serverError = QStringLiteral("server error");

// The registration's password rule: 6 to 20 UTF-16 code units, both ends included.
inline constexpr int minPasswordLength = 6;
inline constexpr int maxPasswordLength = 20;
inline bool passwordLengthAccepted(const QString &password) {
    return password.size() >= minPasswordLength && password.size() <= maxPasswordLength;
}

// The URL of a request path on a server base that ends in '/'.
inline QString urlOf(const QString &serverBase, const char *path) {
    return serverBase + QLatin1String(path + 1);
}

} // namespace AccountWire
