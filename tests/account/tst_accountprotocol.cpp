/*
 * Table-driven Qt tests pin down the AccountProtocol helpers that take plain strings: building
 * request URLs from a base and the typed credentials, judging the two reachability replies,
 * mapping sign-in and registration reply texts to outcome values, and accepting password lengths.
 * Each _data slot declares columns and rows. The matching slot fetches one row and compares the
 * helper's result with the expected value. No network or window is involved, so each check depends
 * only on the strings passed in.
 */
#include "base/account/accountprotocol.h"
#include "support/basetestmain.h"

#include <QUrlQuery>

using namespace AccountProtocol;

// Registering the outcome enums as metatypes lets them serve as QTest columns and be fetched with
// QFETCH in loginReplies and registerReplies.
Q_DECLARE_METATYPE(AccountProtocol::LoginOutcome)
Q_DECLARE_METATYPE(AccountProtocol::RegisterOutcome)

class TestAccountProtocol : public QObject {
    Q_OBJECT
private slots:
    void requestUrls_data();
    void requestUrls();
    void credentialsCannotChangeOtherFields_data();
    void credentialsCannotChangeOtherFields();
    void reachability_data();
    void reachability();
    void loginReplies_data();
    void loginReplies();
    void registerReplies_data();
    void registerReplies();
    void passwordLength_data();
    void passwordLength();
};

// The base ends in a slash and the expected URLs append the page name directly, so the helpers
// must not add a second slash. The registration URL is the login query on a different page, with a
// fixed qq field appended last.
void TestAccountProtocol::requestUrls_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("registration");
    const QString b = QStringLiteral("http://h/x/");
    QTest::newRow("plain") << "alice"
                           << "secret" << b + "login.asp?username=alice&password=secret"
                           << b + "reg.asp?username=alice&password=secret&qq=10086";
    // Leading, trailing and inner blanks all become %20 and are neither trimmed nor turned into
    // '+', so the server receives the text exactly as typed.
    QTest::newRow("spaces kept") << " al ice "
                                 << "   " << b + "login.asp?username=%20al%20ice%20&password=%20%20%20"
                                 << b + "reg.asp?username=%20al%20ice%20&password=%20%20%20&qq=10086";
    // The query delimiters '&', '=', '#' and '+' must be percent-encoded. Raw, the name a&qq=1#
    // would add a second qq item and cut the rest of the URL off as a fragment.
    QTest::newRow("delimiters") << "a&qq=1#"
                                << "p+q=r&s" << b + "login.asp?username=a%26qq%3D1%23&password=p%2Bq%3Dr%26s"
                                << b + "reg.asp?username=a%26qq%3D1%23&password=p%2Bq%3Dr%26s&qq=10086";
    // Non-ASCII text is encoded as UTF-8 bytes, three per character here, so two characters give
    // six escapes. A literal '%' becomes %25 and is not taken as the start of an escape.
    QTest::newRow("Chinese as UTF-8")
        << "张三"
        << "密码%" << b + "login.asp?username=%E5%BC%A0%E4%B8%89&password=%E5%AF%86%E7%A0%81%25"
        << b + "reg.asp?username=%E5%BC%A0%E4%B8%89&password=%E5%AF%86%E7%A0%81%25&qq=10086";
}

// Both URL builders are checked against the same row. The two pages that take no credentials are
// always the base plus a fixed page name.
void TestAccountProtocol::requestUrls() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, login);
    QFETCH(QString, registration);
    const QString base = QStringLiteral("http://h/x/");
    QCOMPARE(loginUrl(base, user, password), login);
    QCOMPARE(registerUrl(base, user, password), registration);
    QCOMPARE(checkConnectUrl(base), QStringLiteral("http://h/x/CheckConnect.html"));
    QCOMPARE(usageCodeUrl(base), QStringLiteral("http://h/x/Show_UsageCode.asp"));
}

// Each row holds credentials that would alter the query if inserted raw: an extra field, a
// fragment hiding a repeated password field, form-style plus and equals, and a percent sign
// followed by hex digits that a server could read as an escape.
void TestAccountProtocol::credentialsCannotChangeOtherFields_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("extra field in name") << "bob&qq=1"
                                         << "pw";
    QTest::newRow("fragment in password") << "bob"
                                          << "a#b&password=x";
    QTest::newRow("plus and equals") << "b+o=b"
                                     << "+=+";
    QTest::newRow("Chinese and percent") << "用户 %41"
                                         << "密码%2";
}

void TestAccountProtocol::credentialsCannotChangeOtherFields() {
    // Read back the way a server reads a query: exactly the typed texts, and qq untouched.
    QFETCH(QString, user);
    QFETCH(QString, password);
    // A loopback base keeps the URL parseable by QUrl. registerUrl is used because it carries all
    // three fields.
    const QUrl url(registerUrl(QStringLiteral("http://127.0.0.1/"), user, password));
    QVERIFY(url.isValid());
    QVERIFY(!url.hasFragment());
    const QUrlQuery query(url);
    // Exactly three items, username, password and qq, show that no credential text split off a
    // field of its own.
    QCOMPARE(query.queryItems().size(), 3);
    // FullyDecoded undoes all percent-encoding, so the value must equal the typed text character
    // for character. The default pretty-decoded form could leave some escapes in place.
    QCOMPARE(query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded), user);
    QCOMPARE(query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), password);
    // qq is read in the default mode because its value holds only digits.
    QCOMPARE(query.queryItemValue(QStringLiteral("qq")), QStringLiteral("10086"));
}

// Only the exact connected text on the check page passes, with no trimming. The usage reply fails
// only on the exact words Error or OutTime; any other text, HTML included, passes.
void TestAccountProtocol::reachability_data() {
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("usage");
    QTest::addColumn<bool>("reachable");
    const QString ok = QStringLiteral("网络已连接上");
    QTest::newRow("both fine") << ok << "12345" << true;
    QTest::newRow("usage any text") << ok << "<html>?</html>" << true;
    // Lower-case spellings pass, so the usage test is case-sensitive, unlike the sign-in reply
    // matching below.
    QTest::newRow("usage error in lower case") << ok << "error" << true;
    QTest::newRow("usage outtime in lower case") << ok << "outtime" << true;
    QTest::newRow("usage Error") << ok << "Error" << false;
    QTest::newRow("usage OutTime") << ok << "OutTime" << false;
    QTest::newRow("check OutTime") << "OutTime"
                                   << "12345" << false;
    // A trailing line end or blank fails the check, so the check reply is compared without
    // trimming.
    QTest::newRow("check with line end") << ok + "\r\n"
                                         << "12345" << false;
    QTest::newRow("check with blank") << ok + " "
                                      << "12345" << false;
    QTest::newRow("check other text") << "okay"
                                      << "12345" << false;
}

void TestAccountProtocol::reachability() {
    QFETCH(QString, check);
    QFETCH(QString, usage);
    QFETCH(bool, reachable);
    QCOMPARE(AccountProtocol::reachable(check, usage), reachable);
}

// Sign-in replies match regardless of case but must be the whole reply: surrounding blanks and
// line ends give Unknown. The registration words added and too many registrations also fall to
// Unknown here, as does an empty reply.
void TestAccountProtocol::loginReplies_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<LoginOutcome>("outcome");
    QTest::newRow("okay") << "okay" << LoginOutcome::SignedIn;
    QTest::newRow("OKAY") << "OKAY" << LoginOutcome::SignedIn;
    QTest::newRow("Okay") << "Okay" << LoginOutcome::SignedIn;
    QTest::newRow("okay CR LF") << "okay\r\n" << LoginOutcome::Unknown;
    QTest::newRow("okay with blank") << " okay" << LoginOutcome::Unknown;
    QTest::newRow("no") << "no" << LoginOutcome::WrongCredentials;
    QTest::newRow("No") << "No" << LoginOutcome::WrongCredentials;
    // OutTime maps to TimedOut in any case. Error, which fails the usage check, is only Unknown as
    // a sign-in reply.
    QTest::newRow("OutTime from the fetch") << "OutTime" << LoginOutcome::TimedOut;
    QTest::newRow("outtime") << "outtime" << LoginOutcome::TimedOut;
    QTest::newRow("Error") << "Error" << LoginOutcome::Unknown;
    QTest::newRow("too many attempts") << "too many attempts" << LoginOutcome::TooManyAttempts;
    QTest::newRow("Too Many Attempts") << "Too Many Attempts" << LoginOutcome::TooManyAttempts;
    QTest::newRow("too many registrations") << "too many registrations" << LoginOutcome::Unknown;
    QTest::newRow("added") << "added" << LoginOutcome::Unknown;
    QTest::newRow("empty") << "" << LoginOutcome::Unknown;
}

void TestAccountProtocol::loginReplies() {
    QFETCH(QString, reply);
    QFETCH(LoginOutcome, outcome);
    QCOMPARE(loginOutcome(reply), outcome);
}

// Registration replies follow the same rule: the whole text must match, case is ignored, and inner
// spacing must be exact, so two blanks between the words give Unknown. Sign-in words such as okay
// and too many attempts give Unknown here.
void TestAccountProtocol::registerReplies_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<RegisterOutcome>("outcome");
    QTest::newRow("added") << "added" << RegisterOutcome::Added;
    QTest::newRow("Added") << "Added" << RegisterOutcome::Added;
    QTest::newRow("added LF") << "added\n" << RegisterOutcome::Unknown;
    QTest::newRow("username existed") << "username existed" << RegisterOutcome::NameTaken;
    QTest::newRow("Username Existed") << "Username Existed" << RegisterOutcome::NameTaken;
    QTest::newRow("two blanks") << "username  existed" << RegisterOutcome::Unknown;
    QTest::newRow("null password length") << "null password length" << RegisterOutcome::PasswordTooShort;
    QTest::newRow("OutTime") << "OutTime" << RegisterOutcome::TimedOut;
    QTest::newRow("okay") << "okay" << RegisterOutcome::Unknown;
    QTest::newRow("Error") << "Error" << RegisterOutcome::Unknown;
    QTest::newRow("too many registrations") << "too many registrations" << RegisterOutcome::TooManyRegistrations;
    QTest::newRow("too many attempts") << "too many attempts" << RegisterOutcome::Unknown;
}

void TestAccountProtocol::registerReplies() {
    QFETCH(QString, reply);
    QFETCH(RegisterOutcome, outcome);
    QCOMPARE(registerOutcome(reply), outcome);
}

// Accepted lengths run from 6 to 20 inclusive. Rows at 5, 6, 20 and 21 pin both bounds for ASCII
// and CJK text alike.
void TestAccountProtocol::passwordLength_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("5") << "12345" << false;
    QTest::newRow("6") << "123456" << true;
    QTest::newRow("20") << QString(20, u'x') << true;
    QTest::newRow("21") << QString(21, u'x') << false;
    QTest::newRow("6 Chinese") << "密码密码密码" << true;
    QTest::newRow("5 Chinese") << "密码密码密" << false;
    QTest::newRow("20 Chinese") << QString(20, u'密') << true;
    QTest::newRow("21 Chinese") << QString(21, u'密') << false;
    // Each character outside the BMP is a surrogate pair, so three of them are 3 × 2 = 6 UTF-16
    // units and are accepted. The length counted is QString::size(), not the number of characters.
    QTest::newRow("3 non-BMP are 6 units") << "\U00020000\U00020000\U00020000" << true;
}

void TestAccountProtocol::passwordLength() {
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QCOMPARE(passwordLengthAccepted(password), accepted);
}

PAGORA_BASE_TEST_MAIN(TestAccountProtocol)
#include "tst_accountprotocol.moc"
