/*
 * Drives the editor's sign-in window against a live pagora-server child process, and checks the
 * server's administrator subcommand and its log. initTestCase() starts one server for the whole
 * run on a system-chosen loopback port and reads that port from the server's stderr. Every slot
 * then shares that server, its SQLite file and m_state, so a name registered by one slot or data
 * row stays taken in the next. press() opens a fresh window for each action and checks the one
 * message it raises. runTool() runs the same executable on the same database file, so its changes
 * reach the running server.
 */
#include "base/account/accountwire.h"
#include "base/app/appstate.h"
#include "gui/account/loginwindow.h"
#include "rawclient.h"
#include "support/scriptedprompts.h"
#include "support/testmain.h"

#include <QLineEdit>
#include <QNetworkProxy>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

// The editor's own sign-in window against the real pagora-server, started as a child process
// on a free loopback port with a fresh SQLite file.
class TestServerLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void signInAndRegister_data();
    void signInAndRegister();
    void legacyClient();
    void administratorTools();
    void logKeepsSecrets();

private:
    // Fills the window, presses the button and expects one message.
    void press(const QString &caption, const QString &user, const QString &password, const QString &message);
    int runTool(const QStringList &arguments, const QByteArray &input, QString *output);

    QTemporaryDir m_dir;
    QProcess m_server;
    // Shared by every window that press() creates, so the sign-in state one window sets is what
    // the checks after it read.
    AppState m_state;
    // Everything the server has written to stderr since it started; both the port lookup and the
    // log checks read it.
    QByteArray m_log;
    quint16 m_port = 0;
};

void TestServerLogin::initTestCase() {
    // Loopback requests must not be sent through a system-wide proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QVERIFY(m_dir.isValid());
    // Connected before start() so that no early stderr output, the listening line included, is
    // missed.
    connect(&m_server, &QProcess::readyReadStandardError, this, [this] { m_log += m_server.readAllStandardError(); });
    // Port 0 lets the system pick a free port, and the small Argon2 costs keep each hash quick.
    m_server.start(QStringLiteral(PAGORA_SERVER_EXECUTABLE),
                   {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--database"),
                    QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("users.db")),
                    QStringLiteral("--argon2-ops"), QStringLiteral("1"), QStringLiteral("--argon2-mem"),
                    QStringLiteral("8")});
    QVERIFY(m_server.waitForStarted());
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    // Polls for up to 30 s until the server has logged the address it bound.
    QTRY_VERIFY_WITH_TIMEOUT(listening.match(QString::fromUtf8(m_log)).hasMatch(), 30000);
    // For example, a logged port of 54321 sets m_port to 54321, and the server base then uses that
    // port.
    m_port = quint16(listening.match(QString::fromUtf8(m_log)).captured(1).toUInt());
    m_state.setServerBase(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

void TestServerLogin::cleanupTestCase() {
    // The server must treat termination as an orderly stop: it has to exit normally, with code 0,
    // within 30 s.
    m_server.terminate();
    QVERIFY(m_server.waitForFinished(30000));
    QCOMPARE(m_server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_server.exitCode(), 0);
}

void TestServerLogin::press(const QString &caption, const QString &user, const QString &password,
                            const QString &message) {
    // Set up before the window exists, so the message raised by the click is matched against it.
    ScriptedPrompts prompts;
    prompts.expectMessage(message);
    QPointer<LoginWindow> window = new LoginWindow(m_state);
    window->show();
    // The user and password fields are found by object name, and the text goes in as is, with no
    // escaping.
    window->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(user);
    window->findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(password);
    // Every button whose caption matches is clicked. Nothing waits between the click and the
    // prompt check, so the reply must already be handled when mouseClick returns.
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == caption)
            QTest::mouseClick(b, Qt::LeftButton);
    // Deleted through the QPointer: if the window already destroyed itself, data() is null and the
    // delete does nothing.
    delete window.data();
    VERIFY_PROMPTS(prompts);
}

// All rows run against one database, so each row uses its own name. The second name carries &, =,
// + and # and inner spaces, each of which would split or cut an unescaped query.
void TestServerLogin::signInAndRegister_data() {
    QTest::addColumn<QString>("user");
    QTest::newRow("latin") << QStringLiteral("alice");
    // Spaces at either end are refused for new names (they would make look-alike accounts).
    QTest::newRow("Chinese with URL characters") << QStringLiteral("张 三&李=四+王#五");
}

void TestServerLogin::signInAndRegister() {
    QFETCH(QString, user);
    const QString password = QStringLiteral("密码 &=#+1");
    // Registers the name, then registers it again with another password, which must be refused
    // with a different message.
    press(QStringLiteral("注册"), user, password, QStringLiteral("注册成功！"));
    press(QStringLiteral("注册"), user, QStringLiteral("another1"), QStringLiteral("用户名重复！"));
    // m_state outlives the row and may already be signed in, so it is cleared; only then does the
    // check after the failed sign-in mean something.
    m_state.setSignedIn(false);
    // A password one character longer must fail and leave the state signed out.
    press(QStringLiteral("登录"), user, password + QLatin1Char('x'), QStringLiteral("用户名不存在或密码错误！"));
    QVERIFY(!m_state.signedIn());
    press(QStringLiteral("登录"), user, password, QStringLiteral("登录成功！"));
    QVERIFY(m_state.signedIn());
    QCOMPARE(m_state.userName(), user);
}

void TestServerLogin::legacyClient() {
    // An older client sends its code page's bytes unescaped; the editor then finds the same account.
    const QByteArray request = "GET /reg.asp?username=" + TextCodec::encode(QStringLiteral("老用户")) +
                               "&password=" + TextCodec::encode(QStringLiteral("旧的密码12")) +
                               "&qq=10086 HTTP/1.1\r\nConnection: close\r\n\r\n";
    // The raw request goes around the window's escaping, and its reply word must be the one
    // AccountWire names for a new account.
    QCOMPARE(RawClient::exchange(m_port, request).text(), AccountWire::added);
    // Signing in through the window with the same name and password as Unicode shows that both
    // encodings reach the same account.
    press(QStringLiteral("登录"), QStringLiteral("老用户"), QStringLiteral("旧的密码12"), QStringLiteral("登录成功！"));
}

int TestServerLogin::runTool(const QStringList &arguments, const QByteArray &input, QString *output) {
    QProcess tool;
    // Runs the user subcommand against the same SQLite file and hashing costs as the running
    // server, so its changes show up in the next sign-in.
    tool.start(QStringLiteral(PAGORA_SERVER_EXECUTABLE),
               QStringList{QStringLiteral("user")} + arguments +
                   QStringList{QStringLiteral("--database"),
                               QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("users.db")),
                               QStringLiteral("--argon2-ops"), QStringLiteral("1"), QStringLiteral("--argon2-mem"),
                               QStringLiteral("8")});
    tool.write(input);
    // Closing stdin gives the tool end of input after what was written, for example the single
    // password line for set-password.
    tool.closeWriteChannel();
    // -1 means the tool did not finish within 60 s.
    if (!tool.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromUtf8(tool.readAllStandardOutput());
    return tool.exitCode();
}

void TestServerLogin::administratorTools() {
    press(QStringLiteral("注册"), QStringLiteral("管理测试"), QStringLiteral("first123"), QStringLiteral("注册成功！"));
    QString output;
    // list prints one name per line.
    QCOMPARE(runTool({QStringLiteral("list")}, {}, &output), 0);
    QVERIFY(output.split(QLatin1Char('\n')).contains(QStringLiteral("管理测试")));

    // set-password reads the new password from standard input.
    QCOMPARE(runTool({QStringLiteral("set-password"), QStringLiteral("管理测试")}, "second12\n", nullptr), 0);
    press(QStringLiteral("登录"), QStringLiteral("管理测试"), QStringLiteral("first123"),
          QStringLiteral("用户名不存在或密码错误！"));
    press(QStringLiteral("登录"), QStringLiteral("管理测试"), QStringLiteral("second12"), QStringLiteral("登录成功！"));

    QCOMPARE(runTool({QStringLiteral("delete"), QStringLiteral("管理测试")}, {}, nullptr), 0);
    // Deleting a name that is already gone must fail with a nonzero exit code.
    QVERIFY(runTool({QStringLiteral("delete"), QStringLiteral("管理测试")}, {}, nullptr) != 0);
    // A deleted name gets the same refusal message as a wrong password.
    press(QStringLiteral("登录"), QStringLiteral("管理测试"), QStringLiteral("second12"),
          QStringLiteral("用户名不存在或密码错误！"));
}

void TestServerLogin::logKeepsSecrets() {
    press(QStringLiteral("登录"), QStringLiteral("alice"), QStringLiteral("SECRETpw99"),
          QStringLiteral("用户名不存在或密码错误！"));
    // Waits because stderr arrives through readyRead events after the reply.
    QTRY_VERIFY(m_log.contains("\"alice\" refused"));
    // m_log holds everything since the server started, so these checks also cover the passwords
    // sent by earlier slots. The last check matches the start of the password used in
    // signInAndRegister.
    QVERIFY(!m_log.contains("SECRETpw99"));
    QVERIFY(!m_log.contains("password="));
    QVERIFY(!m_log.contains(QStringLiteral("密码").toUtf8()));
}

PAGORA_TEST_MAIN(TestServerLogin)
#include "tst_serverlogin.moc"
