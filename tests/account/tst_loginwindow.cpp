/*
 * Drives a shown LoginWindow against a local scripted HTTP server and scripted message prompts.
 * Each test clicks the sign-in or registration button, then checks the requests the window sent,
 * the one message it showed, the AppState it left and whether the window went away. An exchange
 * that passes the field checks requests the connect-check page, then the usage page, then the
 * login or registration page, and the tests assert how far along that chain it got. init builds a
 * fresh server, state and window for every row, and cleanup deletes the window first and then
 * checks that each expected prompt was shown. Time-outs are made fast by replacing the window's
 * fetch clock.
 */
#include "base/account/accountwire.h"
#include "base/app/appstate.h"
#include "base/app/textcodec.h"
#include "failingmanager.h"
#include "gui/account/loginwindow.h"
#include "gui/common/twips.h"
#include "scriptedserver.h"
#include "support/scriptedprompts.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <memory>

namespace {

using Kind = ScriptedServer::Answer::Kind;
// loginUnreachable and loginTimedOut are different texts: the first follows a failed reachability
// test and the second a failed sign-in request. signInReplies relies on that difference.
const QString appTitle = QStringLiteral("Pagora2");
const QString unreachableTitle = QStringLiteral("无法连接到服务器");
const QString loginUnreachable = QStringLiteral("登录超时，请检查网络设置！");
const QString loginTimedOut = QStringLiteral("登录超时，请检查网络设置或重试！");
const QString registerUnreachable = QStringLiteral("注册超时，请检查网络设置！");
// Paths come from AccountWire, so most tests follow the page names the window requests.
// requestsCarryTextsAsTyped still pins the literal request lines.
const QByteArray check = AccountWire::checkConnectPath;
const QByteArray usage = AccountWire::usageCodePath;
const QByteArray login = AccountWire::loginPath;
const QByteArray reg = AccountWire::registerPath;

// Encodes a reply with the application's TextCodec. The connected reply must arrive in this
// encoding: the "check in UTF-8" row shows a UTF-8 copy of the same text fails the check.
QByteArray gbk(const QString &text) {
    return TextCodec::encode(text);
}

} // namespace

class TestLoginWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startState();
    void emptyFieldWarning_data();
    void emptyFieldWarning();
    void signInReplies_data();
    void signInReplies();
    void registrationReplies_data();
    void registrationReplies();
    void registrationPasswordLength_data();
    void registrationPasswordLength();
    void requestsCarryTextsAsTyped_data();
    void requestsCarryTextsAsTyped();
    void serverFaults_data();
    void serverFaults();
    void fetchFailures_data();
    void fetchFailures();
    void closingDuringWaitAbandons_data();
    void closingDuringWaitAbandons();
    void noSecondExchangeWhileBusy();

private:
    // Returns null when no child button has that caption. Callers pass the result straight to
    // QVERIFY or mouseClick.
    QPushButton *button(const QString &caption) const;
    // Label3 is the status label that shows the empty-field warning and the sign-in progress text.
    QLabel *label3() const { return m_window->findChild<QLabel *>(QStringLiteral("Label3")); }
    void fill(const QString &user, const QString &password);
    // Everything answers as a server that accepts the sign-in and the registration.
    void answerWell();
    void useScaledClock();

    // cleanup resets the server last, after the window that sends requests to it is gone.
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<AppState> m_state;
    // QPointer, because the window is destroyed on its own after a successful sign-in or
    // registration. Tests wait for it to become null, and delete on a null pointer does nothing in
    // cleanup.
    QPointer<LoginWindow> m_window;
};

// Disabling any system proxy sends requests straight to the local scripted server, so the paths
// and counts the tests assert are the ones that server saw.
void TestLoginWindow::initTestCase() {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

// A new server per row gives an empty request log and fresh answers. The user name before lets
// tests see whether a sign-in changed it.
void TestLoginWindow::init() {
    m_server = std::make_unique<ScriptedServer>();
    QVERIFY(m_server->isListening());
    m_state = std::make_unique<AppState>();
    AppState &state = *m_state;
    state.setServerBase(m_server->base());
    state.setSignedIn(false);
    state.setUserName(QStringLiteral("before"));
    m_prompts = std::make_unique<ScriptedPrompts>();
    // The window holds the state by reference, so the state must outlive it. cleanup deletes the
    // window before resetting the state.
    m_window = new LoginWindow(*m_state);
    m_window->show();
    // Waiting for the window to be exposed makes the simulated clicks reach a mapped window.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestLoginWindow::cleanup() {
    // Deleting the window first ends any pending exchange while the prompts, state and server
    // still exist.
    delete m_window;
    // Fails the row if an expected prompt was never shown.
    VERIFY_PROMPTS(*m_prompts);
    m_prompts.reset();
    m_state.reset();
    m_server.reset();
}

QPushButton *TestLoginWindow::button(const QString &caption) const {
    for (QPushButton *b : m_window->findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

// Text1 is the user name edit and Text2 the password edit. setText bypasses typing but sets the
// text the window reads.
void TestLoginWindow::fill(const QString &user, const QString &password) {
    m_window->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(user);
    m_window->findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(password);
}

// Answers all four pages as a server that works: the connected text in the codec encoding, a usage
// text that is neither Error nor OutTime, and the success words for sign-in and registration.
void TestLoginWindow::answerWell() {
    m_server->setAnswer(check, ScriptedServer::reply(gbk(AccountWire::connectedReply)));
    m_server->setAnswer(usage, ScriptedServer::reply("12345"));
    m_server->setAnswer(login, ScriptedServer::reply(AccountWire::signedIn.toLatin1()));
    m_server->setAnswer(reg, ScriptedServer::reply(AccountWire::added.toLatin1()));
}

void TestLoginWindow::useScaledClock() {
    // One clock second per 20 ms, so that a time-out comes after about 0.3 s.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Dividing elapsed milliseconds by 20 makes the fetch's clock run 1000 / 20 = 50 times faster
    // than real time. The captured shared timer keeps running for as long as the lambda lives. A
    // short poll interval lets the fetch notice the scaled clock quickly.
    m_window->webFetch().setClock([clock] { return clock->elapsed() / 20; });
    m_window->webFetch().setPollInterval(5);
}

// Checks the window as first shown: title, size from twips, both buttons, the two captions, a
// hidden status label and an idle Timer1 with a 300 ms interval.
void TestLoginWindow::startState() {
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Velmora用户登录"));
    QCOMPARE(m_window->size(), twipsSize(4560, 2655));
    QVERIFY(m_window->isWindow());
    QVERIFY(button(QStringLiteral("登录")));
    QVERIFY(button(QStringLiteral("注册")));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("用户名:"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label2"))->text(), QStringLiteral("密 码 :"));
    QVERIFY(label3()->isHidden());
    auto *timer = m_window->findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->interval(), 300);

    auto *text1 = m_window->findChild<QLineEdit *>(QStringLiteral("Text1"));
    auto *text2 = m_window->findChild<QLineEdit *>(QStringLiteral("Text2"));
    QVERIFY(text1->text().isEmpty());
    // Typing and then inserting in the middle shows that Text2 keeps the exact characters, a blank
    // and a CJK character included. It shows one mask character per character: five for a中b c.
    QTest::keyClicks(text2, QStringLiteral("ab c"));
    text2->setCursorPosition(1);
    text2->insert(QStringLiteral("中"));
    QCOMPARE(text2->text(), QStringLiteral("a中b c"));
    QCOMPARE(text2->displayText(), QStringLiteral("*****"));
}

// Each row leaves at least one field empty for one of the two buttons. Both the name and the
// password are checked, for sign-in and for registration.
void TestLoginWindow::emptyFieldWarning_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("sign-in, no name") << "登录"
                                      << ""
                                      << "pw";
    QTest::newRow("sign-in, no password") << "登录"
                                          << "alice"
                                          << "";
    QTest::newRow("registration, nothing") << "注册"
                                           << ""
                                           << "";
    QTest::newRow("registration, no password") << "注册"
                                               << "alice"
                                               << "";
}

void TestLoginWindow::emptyFieldWarning() {
    QFETCH(QString, caption);
    QFETCH(QString, user);
    QFETCH(QString, password);
    answerWell();
    fill(user, password);
    QElapsedTimer elapsed;
    elapsed.start();
    // The warning appears at once on the click, and Timer1 is started to hide it.
    QTest::mouseClick(button(caption), Qt::LeftButton);
    QVERIFY(label3()->isVisible());
    QCOMPARE(label3()->text(), QStringLiteral("警告:用户名或密码不得为空！"));
    auto *timer = m_window->findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer->isActive());
    // QTRY_VERIFY waits until the timer hides the label. The elapsed check shows the label was not
    // hidden early, allowing 50 ms of slack under the 300 ms interval.
    QTRY_VERIFY(label3()->isHidden());
    QVERIFY2(elapsed.elapsed() >= 250, // a coarse timer may tick a little early
             qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!timer->isActive());
    // An empty field stops the click before any request, the reachability check included.
    QVERIFY(m_server->requests().isEmpty());
}

// Each row scripts the three page replies and the single prompt expected, given as its text, style
// and title. signedIn says whether AppState must end signed in.
void TestLoginWindow::signInReplies_data() {
    QTest::addColumn<QByteArray>("checkReply");
    QTest::addColumn<QByteArray>("usageReply");
    QTest::addColumn<QByteArray>("loginReply");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Prompts::Style>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("signedIn");
    const QByteArray ok = gbk(AccountWire::connectedReply);
    const QString unknown = QStringLiteral("未知的登录错误...");
    const QString success = QStringLiteral("登录成功！");
    QTest::newRow("okay") << ok << QByteArray("1") << QByteArray("okay") << success << Prompts::Information << appTitle
                          << true;
    QTest::newRow("OKAY") << ok << QByteArray("1") << QByteArray("OKAY") << success << Prompts::Information << appTitle
                          << true;
    QTest::newRow("Okay") << ok << QByteArray("1") << QByteArray("Okay") << success << Prompts::Information << appTitle
                          << true;
    // A trailing CR LF turns okay into an unknown reply, matching loginOutcome's whole-text rule.
    QTest::newRow("okay CR LF") << ok << QByteArray("1") << QByteArray("okay\r\n") << unknown << Prompts::Critical
                                << "错误" << false;
    QTest::newRow("no") << ok << QByteArray("1") << QByteArray("no") << QStringLiteral("用户名不存在或密码错误！")
                        << Prompts::Exclamation << "用户名或密码错误" << false;
    // After both checks pass, the OutTime word and an empty body both give the sign-in time-out
    // text, not the unreachable one. This holds even though loginOutcome maps an empty string to
    // Unknown.
    QTest::newRow("OutTime word") << ok << QByteArray("1") << QByteArray("OutTime") << loginTimedOut
                                  << Prompts::Exclamation << unreachableTitle << false;
    QTest::newRow("empty reply") << ok << QByteArray("1") << QByteArray() << loginTimedOut << Prompts::Exclamation
                                 << unreachableTitle << false;
    QTest::newRow("Error") << ok << QByteArray("1") << QByteArray("Error") << unknown << Prompts::Critical << "错误"
                           << false;
    // A throttling server says so instead of letting the user think the password is wrong.
    QTest::newRow("too many attempts") << ok << QByteArray("1") << QByteArray("too many attempts")
                                       << QStringLiteral("登录尝试次数过多，请稍后再试！") << Prompts::Exclamation
                                       << "请稍后再试" << false;
    // Lower-case error on the usage page passes reachability, as in reachable().
    QTest::newRow("usage error in lower case passes")
        << ok << QByteArray("error") << QByteArray("okay") << success << Prompts::Information << appTitle << true;
    // The reachability test fails: the sign-in request is never made.
    QTest::newRow("check OutTime") << QByteArray("OutTime") << QByteArray("1") << QByteArray("okay") << loginUnreachable
                                   << Prompts::Exclamation << unreachableTitle << false;
    // An empty check reply, a trailing line end, or the connected text in UTF-8 instead of the
    // codec encoding all fail the connect check.
    QTest::newRow("check empty") << QByteArray() << QByteArray("1") << QByteArray("okay") << loginUnreachable
                                 << Prompts::Exclamation << unreachableTitle << false;
    QTest::newRow("check with line end") << ok + "\r\n"
                                         << QByteArray("1") << QByteArray("okay") << loginUnreachable
                                         << Prompts::Exclamation << unreachableTitle << false;
    QTest::newRow("check in UTF-8") << AccountWire::connectedReply.toUtf8() << QByteArray("1") << QByteArray("okay")
                                    << loginUnreachable << Prompts::Exclamation << unreachableTitle << false;
    // An Error or empty usage reply also fails reachability. It fails only after both check pages
    // were requested.
    QTest::newRow("usage Error") << ok << QByteArray("Error") << QByteArray("okay") << loginUnreachable
                                 << Prompts::Exclamation << unreachableTitle << false;
    QTest::newRow("usage empty") << ok << QByteArray() << QByteArray("okay") << loginUnreachable << Prompts::Exclamation
                                 << unreachableTitle << false;
}

void TestLoginWindow::signInReplies() {
    QFETCH(QByteArray, checkReply);
    QFETCH(QByteArray, usageReply);
    QFETCH(QByteArray, loginReply);
    QFETCH(QString, text);
    QFETCH(Prompts::Style, style);
    QFETCH(QString, title);
    QFETCH(bool, signedIn);
    m_server->setAnswer(check, ScriptedServer::reply(checkReply));
    m_server->setAnswer(usage, ScriptedServer::reply(usageReply));
    m_server->setAnswer(login, ScriptedServer::reply(loginReply));
    // The rows whose prompt is the unreachable text are the ones where the sign-in request must
    // not be sent. This flag drives the progress and path checks below.
    const bool reachable = text != loginUnreachable;
    bool progressShown = false;
    // The callback records whether Label3 carries the progress text when the prompt comes. The
    // test expects it only when the sign-in request was sent.
    m_prompts->expectMessage(text, style, title, [&] {
        progressShown = label3()->isVisible() && label3()->text() == QStringLiteral("登录中...");
    });
    QSignalSpy welcomed(m_window.data(), &LoginWindow::signedIn);
    fill(QStringLiteral("alice"), QStringLiteral("p")); // no length rule for the sign-in
    QTest::mouseClick(button(QStringLiteral("登录")), Qt::LeftButton);

    QCOMPARE(progressShown, reachable);
    // When unreachable, exactly the two check pages were requested and never the login page.
    QCOMPARE(m_server->paths(),
             reachable ? (QList<QByteArray>{check, usage, login}) : (QList<QByteArray>{check, usage}));
    QCOMPARE(m_state->signedIn(), signedIn);
    // A successful sign-in stores the typed name and emits signedIn once, with the name inside the
    // welcome text. Then the window goes away.
    if (signedIn) {
        QCOMPARE(m_state->userName(), QStringLiteral("alice"));
        QCOMPARE(welcomed.size(), 1);
        QCOMPARE(welcomed.first().first().toString(), QStringLiteral("欢迎！alice 点击退出"));
        QTRY_VERIFY(m_window.isNull());
        return;
    }
    // After any failure the state, both fields and both buttons are as before, and Label3 is
    // hidden again, so the user can retry at once.
    QCOMPARE(m_state->userName(), QStringLiteral("before"));
    QCOMPARE(welcomed.size(), 0);
    QVERIFY(m_window->isVisible());
    QVERIFY(label3()->isHidden());
    QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("Text1"))->text(), QStringLiteral("alice"));
    QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("Text2"))->text(), QStringLiteral("p"));
    QVERIFY(button(QStringLiteral("登录"))->isEnabled());
    QVERIFY(button(QStringLiteral("注册"))->isEnabled());
}

// The success prompt's title is OK, not the application title that sign-in uses. Only added, in
// any case, makes the window go away.
void TestLoginWindow::registrationReplies_data() {
    QTest::addColumn<QByteArray>("usageReply");
    QTest::addColumn<QByteArray>("regReply");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Prompts::Style>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("closes");
    const QString unknown = QStringLiteral("未知的错误...");
    QTest::newRow("added") << QByteArray("1") << QByteArray("added") << QStringLiteral("注册成功！")
                           << Prompts::Information << "OK" << true;
    QTest::newRow("ADDED") << QByteArray("1") << QByteArray("ADDED") << QStringLiteral("注册成功！")
                           << Prompts::Information << "OK" << true;
    QTest::newRow("added CR LF") << QByteArray("1") << QByteArray("added\r\n") << unknown << Prompts::Critical << "错误"
                                 << false;
    QTest::newRow("username existed") << QByteArray("1") << QByteArray("username existed")
                                      << QStringLiteral("用户名重复！") << Prompts::Exclamation << "用户名重复"
                                      << false;
    // Mixed case still maps to the password-length prompt for the server's null-password-length
    // reply.
    QTest::newRow("null password length")
        << QByteArray("1") << QByteArray("Null Password Length") << QStringLiteral("密码长度必须不少于6位！")
        << Prompts::Exclamation << "密码长度" << false;
    QTest::newRow("OutTime word") << QByteArray("1") << QByteArray("OutTime") << registerUnreachable
                                  << Prompts::Exclamation << unreachableTitle << false;
    QTest::newRow("empty reply") << QByteArray("1") << QByteArray() << registerUnreachable << Prompts::Exclamation
                                 << unreachableTitle << false;
    QTest::newRow("okay") << QByteArray("1") << QByteArray("okay") << unknown << Prompts::Critical << "错误" << false;
    QTest::newRow("too many registrations")
        << QByteArray("1") << QByteArray("too many registrations") << QStringLiteral("注册次数过多，请稍后再试！")
        << Prompts::Exclamation << "请稍后再试" << false;
    // A usage reply of OutTime makes the server unreachable, so the registration request is not
    // sent even though it would answer added.
    QTest::newRow("unreachable") << QByteArray("OutTime") << QByteArray("added") << registerUnreachable
                                 << Prompts::Exclamation << unreachableTitle << false;
}

void TestLoginWindow::registrationReplies() {
    QFETCH(QByteArray, usageReply);
    QFETCH(QByteArray, regReply);
    QFETCH(QString, text);
    QFETCH(Prompts::Style, style);
    QFETCH(QString, title);
    QFETCH(bool, closes);
    answerWell();
    m_server->setAnswer(usage, ScriptedServer::reply(usageReply));
    m_server->setAnswer(reg, ScriptedServer::reply(regReply));
    // Starting at true keeps the check below from passing when the callback never ran.
    bool label3Shown = true;
    m_prompts->expectMessage(text, style, title, [&] { label3Shown = label3()->isVisible(); });
    QSignalSpy welcomed(m_window.data(), &LoginWindow::signedIn);
    fill(QStringLiteral("bob"), QStringLiteral("secret"));
    QTest::mouseClick(button(QStringLiteral("注册")), Qt::LeftButton);

    QVERIFY(!label3Shown); // registration shows no progress text
    // Two requests when the usage page says OutTime, three otherwise.
    QCOMPARE(m_server->paths().size(), usageReply == "OutTime" ? 2 : 3);
    // Registration never signs the user in or changes the stored name, even when it succeeds.
    QVERIFY(!m_state->signedIn());
    QCOMPARE(m_state->userName(), QStringLiteral("before"));
    QCOMPARE(welcomed.size(), 0);
    if (closes) {
        QTRY_VERIFY(m_window.isNull());
        return;
    }
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("Text1"))->text(), QStringLiteral("bob"));
    QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("Text2"))->text(), QStringLiteral("secret"));
}

// The same bounds as passwordLengthAccepted, checked here through the window.
void TestLoginWindow::registrationPasswordLength_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("5") << "12345" << false;
    QTest::newRow("6") << "123456" << true;
    QTest::newRow("20") << QString(20, u'x') << true;
    QTest::newRow("21") << QString(21, u'x') << false;
    QTest::newRow("6 Chinese") << "密码密码密码" << true;
    QTest::newRow("5 Chinese") << "密码密码密" << false;
}

void TestLoginWindow::registrationPasswordLength() {
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    answerWell();
    // The local length prompt is a different text from the one shown for the server's
    // null-password-length reply, and it carries the application title.
    if (accepted)
        m_prompts->expectMessage(QStringLiteral("注册成功！"), Prompts::Information, QStringLiteral("OK"));
    else
        m_prompts->expectMessage(QStringLiteral("密码长度必须大于6位，小于20位！"), Prompts::Exclamation, appTitle);
    fill(QStringLiteral("bob"), password);
    QTest::mouseClick(button(QStringLiteral("注册")), Qt::LeftButton);
    // A rejected length sends nothing, not even the connect check. An accepted one sends all three
    // requests.
    QCOMPARE(m_server->requests().size(), accepted ? 3 : 0);
    // The second '&'-separated part of the registration target is the password field, encoded
    // exactly as QUrl::toPercentEncoding encodes the typed text.
    if (accepted)
        QCOMPARE(m_server->requests().last().target.split('&').value(1),
                 "password=" + QUrl::toPercentEncoding(password));
}

// One password is shared by every row and mixes query delimiters, CJK, a hash, a plus and a
// trailing blank.
void TestLoginWindow::requestsCarryTextsAsTyped_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("requestLine");
    // Here '&' is %26, '=' is %3D, each CJK character is three UTF-8 bytes, '#' is %23, '+' is %2B
    // and the trailing blank is %20.
    const QByteArray password = "password=p%26q%3Dx%E4%B8%AD%E6%96%87%23%2B%20";
    QTest::newRow("sign-in, name with spaces around")
        << "登录"
        << " a b "
        << "GET /login.asp?username=%20a%20b%20&" + password + " HTTP/1.1";
    // A name of blanks only is not empty, so it passes the empty-field check and is sent
    // untrimmed.
    QTest::newRow("sign-in, name of spaces only") << "登录"
                                                  << "   "
                                                  << "GET /login.asp?username=%20%20%20&" + password + " HTTP/1.1";
    QTest::newRow("registration") << "注册"
                                  << " 张 "
                                  << "GET /reg.asp?username=%20%E5%BC%A0%20&" + password + "&qq=10086 HTTP/1.1";
}

void TestLoginWindow::requestsCarryTextsAsTyped() {
    QFETCH(QString, caption);
    QFETCH(QString, user);
    QFETCH(QByteArray, requestLine);
    answerWell();
    const bool signIn = caption == QStringLiteral("登录");
    m_prompts->expectMessage(signIn ? QStringLiteral("登录成功！") : QStringLiteral("注册成功！"));
    QSignalSpy welcomed(m_window.data(), &LoginWindow::signedIn);
    fill(user, QStringLiteral("p&q=x中文#+ "));
    QTest::mouseClick(button(caption), Qt::LeftButton);
    // The exact request lines show both check pages requested by path alone, over HTTP/1.1, and
    // the credential page carrying the encoded texts.
    QCOMPARE(m_server->requestLines(),
             (QList<QByteArray>{"GET /CheckConnect.html HTTP/1.1", "GET /Show_UsageCode.asp HTTP/1.1", requestLine}));
    if (signIn) {
        // The stored name and the welcome text keep the blanks as typed.
        QCOMPARE(m_state->userName(), user);
        QCOMPARE(welcomed.first().first().toString(), QStringLiteral("欢迎！") + user + QStringLiteral(" 点击退出"));
    }
}

// kind holds a ScriptedServer answer kind as an int, and -1 selects a trickled reply instead. A
// requests value of -1 means the count is not checked.
void TestLoginWindow::serverFaults_data() {
    QTest::addColumn<QByteArray>("path"); // empty: nobody listens at all
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("requests");
    QTest::newRow("refused") << QByteArray() << 0 << loginUnreachable << 0;
    // A fault on a check page gives the unreachable text. A fault on the sign-in page, after both
    // checks passed, gives the sign-in time-out text.
    QTest::newRow("check page silent") << check << int(Kind::Silent) << loginUnreachable << 2;
    QTest::newRow("check page dropped") << check << int(Kind::Drop) << loginUnreachable << -1;
    QTest::newRow("usage page not HTTP") << usage << int(Kind::Garbage) << loginUnreachable << -1;
    QTest::newRow("sign-in silent") << login << int(Kind::Silent) << loginTimedOut << 3;
    QTest::newRow("sign-in a byte at a time") << login << -1 << loginTimedOut << 3;
    // The HTTP client may resend a request whose connection broke off: no fixed count.
    QTest::newRow("sign-in broken off after okay") << login << int(Kind::BreakOff) << loginTimedOut << -1;
}

void TestLoginWindow::serverFaults() {
    QFETCH(QByteArray, path);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(int, requests);
    answerWell();
    std::unique_ptr<QTcpServer> closedPort;
    // Listening on port 0 takes a free port. Closing it right away leaves a port where connections
    // are refused.
    if (path.isEmpty()) {
        closedPort = std::make_unique<QTcpServer>();
        closedPort->listen(QHostAddress::LocalHost, 0);
        m_state->setServerBase(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort->serverPort()));
        closedPort->close();
    } else if (kind < 0) {
        // The okay reply is trickled out slowly enough that the scaled clock reaches the time-out
        // first, as the expected prompt shows.
        m_server->setAnswer(path, ScriptedServer::trickle("okay", 20 * 20));
    } else {
        m_server->setAnswer(path, ScriptedServer::of(Kind(kind), "okay"));
    }
    // The scaled clock is installed before the click, so every wait in this exchange runs fast.
    useScaledClock();
    m_prompts->expectMessage(text, Prompts::Exclamation, unreachableTitle);
    fill(QStringLiteral("alice"), QStringLiteral("secret"));
    QTest::mouseClick(button(QStringLiteral("登录")), Qt::LeftButton);
    VERIFY_PROMPTS(*m_prompts);
    if (requests >= 0) // the HTTP client itself resends after a dropped or garbled reply
        QCOMPARE(m_server->requests().size(), requests);
    QVERIFY(!m_state->signedIn());

    // The window stays usable: once the server behaves, the same window signs in.
    m_state->setServerBase(m_server->base());
    // answerWell replaces the faulty answer, and the second click must succeed in the same window.
    answerWell();
    m_prompts->expectMessage(QStringLiteral("登录成功！"), Prompts::Information, appTitle);
    QTest::mouseClick(button(QStringLiteral("登录")), Qt::LeftButton);
    QVERIFY(m_state->signedIn());
    QTRY_VERIFY(m_window.isNull());
}

// passFirst and failures are handed to FailingManager. paths lists the requests that reached the
// scripted server.
void TestLoginWindow::fetchFailures_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("passFirst");
    QTest::addColumn<int>("failures");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QByteArray>>("paths");
    // When the connect check fails twice, only the usage page reaches the server, and the result
    // is still the unreachable text.
    QTest::newRow("check fails twice") << "登录" << 0 << 2 << loginUnreachable << QList<QByteArray>{usage};
    QTest::newRow("usage fails twice") << "注册" << 1 << 2 << registerUnreachable << QList<QByteArray>{check};
    // A single failure is retried, and all three pages are requested and the sign-in succeeds.
    QTest::newRow("check fails once") << "登录" << 0 << 1 << QStringLiteral("登录成功！")
                                      << QList<QByteArray>{check, usage, login};
    // Two failed sign-in requests give the sign-in time-out text. Two failed registration requests
    // give the registration unreachable text.
    QTest::newRow("sign-in fails twice") << "登录" << 2 << 2 << loginTimedOut << QList<QByteArray>{check, usage};
    QTest::newRow("registration fails twice")
        << "注册" << 2 << 2 << registerUnreachable << QList<QByteArray>{check, usage};
}

void TestLoginWindow::fetchFailures() {
    // A request that the client cannot make, twice, reads as a server that cannot be reached.
    QFETCH(QString, caption);
    QFETCH(int, passFirst);
    QFETCH(int, failures);
    QFETCH(QString, text);
    QFETCH(QList<QByteArray>, paths);
    answerWell();
    FailingManager manager;
    manager.passFirst = passFirst;
    manager.failuresLeft = failures;
    // The window's fetch uses this manager, which lives on the stack, until the window is deleted
    // at the end of the row.
    m_window->webFetch().setManager(&manager);
    m_prompts->expectMessage(text);
    fill(QStringLiteral("alice"), QStringLiteral("secret"));
    QTest::mouseClick(button(caption), Qt::LeftButton);
    QCOMPARE(m_server->paths(), paths);
    // Every scripted failure must have been used up.
    QCOMPARE(manager.failuresLeft, 0);
    delete m_window; // before the manager it uses
}

// Each row silences one page, so the window is still waiting there when it is closed.
void TestLoginWindow::closingDuringWaitAbandons_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("silentPath");
    QTest::newRow("sign-in, first check") << "登录" << check;
    QTest::newRow("sign-in, second check") << "登录" << usage;
    QTest::newRow("sign-in request") << "登录" << login;
    QTest::newRow("registration request") << "注册" << reg;
}

void TestLoginWindow::closingDuringWaitAbandons() {
    QFETCH(QString, caption);
    QFETCH(QByteArray, silentPath);
    answerWell();
    m_server->setAnswer(silentPath, ScriptedServer::of(Kind::Silent));
    // The window is closed from the server's request signal, while that request is pending. With
    // the window as context object, the connection ends with it.
    connect(m_server.get(), &ScriptedServer::requestReceived, m_window, [this, silentPath] {
        if (m_server->paths().last() == silentPath)
            m_window->close();
    });
    // With the scaled clock a wait that closing failed to end would time out within a second
    // and show a message, which the scripted prompts reject.
    useScaledClock();
    fill(QStringLiteral("alice"), QStringLiteral("secret"));
    QTest::mouseClick(button(caption), Qt::LeftButton);
    // Closing makes the window go away, and no prompt is expected after it.
    QTRY_VERIFY(m_window.isNull());
    // The silent page was the last one requested, so nothing was sent after the close.
    QCOMPARE(m_server->paths().last(), silentPath);
    QVERIFY(!m_state->signedIn());
    QCOMPARE(m_state->userName(), QStringLiteral("before"));
    // No message follows: VERIFY_PROMPTS in cleanup finds none.
}

void TestLoginWindow::noSecondExchangeWhileBusy() {
    answerWell();
    // The check answer is given extra timing arguments of 200 and 200. The slot below runs while
    // the window still waits for that reply.
    m_server->setAnswer(check, ScriptedServer::reply(gbk(AccountWire::connectedReply), 200, 200));
    bool disabledDuringWait = false;
    connect(m_server.get(), &ScriptedServer::requestReceived, m_window, [this, &disabledDuringWait] {
        // Only the first request, the connect check, triggers the probe.
        if (m_server->requests().size() != 1)
            return;
        disabledDuringWait = m_window->isBusy() && !button(QStringLiteral("登录"))->isEnabled() &&
                             !button(QStringLiteral("注册"))->isEnabled();
        // What a second click would start: refused while the first exchange runs.
        m_window->signIn();
        m_window->registerUser();
    });
    // The login reply no gives a single known prompt, so any second exchange started by the calls
    // above would show up as extra requests or an unexpected prompt.
    m_prompts->expectMessage(QStringLiteral("用户名不存在或密码错误！"));
    m_server->setAnswer(login, ScriptedServer::reply("no"));
    fill(QStringLiteral("alice"), QStringLiteral("secret"));
    QTest::mouseClick(button(QStringLiteral("登录")), Qt::LeftButton);
    QVERIFY(disabledDuringWait);
    // Exactly three requests: the refused signIn and registerUser calls added none.
    QCOMPARE(m_server->paths(), (QList<QByteArray>{check, usage, login}));
    // Once the prompt is dealt with, the window is no longer busy and both buttons are enabled
    // again.
    QVERIFY(!m_window->isBusy());
    QVERIFY(button(QStringLiteral("登录"))->isEnabled());
    QVERIFY(button(QStringLiteral("注册"))->isEnabled());
}

PAGORA_TEST_MAIN(TestLoginWindow)
#include "tst_loginwindow.moc"
