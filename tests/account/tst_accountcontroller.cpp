#include "base/account/accountwire.h"
#include "base/app/appstate.h"
#include "base/app/programfolder.h"
#include "base/app/textcodec.h"
#include "gui/account/accountcontroller.h"
#include "gui/account/loginwindow.h"
#include "gui/account/userwindow.h"
#include "gui/common/clicklabel.h"
#include "scriptedserver.h"
#include "support/mainwindowfixture.h"
#include "support/testmain.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

class TestAccountController : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startOpensOneSignInWindow();
    void signInShowsWelcomeOnBothTabs();
    void userWindowGreetsOnce();
    void clickOnEitherLabelSignsOut_data();
    void clickOnEitherLabelSignsOut();
    void userWindowKeepsItsName();
    void registrationLeavesSignedOut();
    void windowClosedDuringWaitIsNotShownAgain();

private:
    void userManagement();
    LoginWindow *loginWindow() const;
    UserWindow *userWindow() const;
    // Signs in through the sign-in window; the window closes itself.
    void signIn(const QString &name);

    std::unique_ptr<ScriptedServer> m_server;
    MainWindowFixture m_fx;
};

void TestAccountController::initTestCase() {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestAccountController::init() {
    m_server = std::make_unique<ScriptedServer>();
    m_server->setAnswer(AccountWire::checkConnectPath,
                        ScriptedServer::reply(TextCodec::encode(AccountWire::connectedReply)));
    m_server->setAnswer(AccountWire::usageCodePath, ScriptedServer::reply("1"));
    m_server->setAnswer(AccountWire::loginPath, ScriptedServer::reply(AccountWire::signedIn.toLatin1()));
    m_server->setAnswer(AccountWire::registerPath, ScriptedServer::reply(AccountWire::added.toLatin1()));
    MainWindowSetup setup;
    setup.show = false; // shown once it talks to this server
    m_fx.setUp(setup);
    m_fx.state().setServerBase(m_server->base());
    m_fx.state().setUserName(QString());
    m_fx.show();
}

void TestAccountController::cleanup() {
    delete loginWindow();
    delete userWindow();
    m_fx.tearDown();
    m_server.reset();
}

void TestAccountController::userManagement() {
    m_fx.trigger(QStringLiteral("mlogin"));
}

LoginWindow *TestAccountController::loginWindow() const {
    QList<LoginWindow *> open;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *login = qobject_cast<LoginWindow *>(w); login && login->isVisible())
            open << login;
    return open.size() == 1 ? open.first() : nullptr;
}

UserWindow *TestAccountController::userWindow() const {
    QList<UserWindow *> open;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *user = qobject_cast<UserWindow *>(w); user && user->isVisible())
            open << user;
    return open.size() == 1 ? open.first() : nullptr;
}

void TestAccountController::signIn(const QString &name) {
    userManagement();
    LoginWindow *login = loginWindow();
    QVERIFY(login);
    login->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(name);
    login->findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(QStringLiteral("secret"));
    m_fx.prompts().expectMessage(QStringLiteral("登录成功！"));
    login->signIn();
    QTRY_VERIFY(!loginWindow());
}

void TestAccountController::startOpensOneSignInWindow() {
    userManagement();
    userManagement();
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        count += qobject_cast<LoginWindow *>(w) != nullptr;
    QCOMPARE(count, 1);
    LoginWindow *login = loginWindow();
    QVERIFY(login);
    QVERIFY(!login->parentWidget());
    QVERIFY(!userWindow());
}

void TestAccountController::signInShowsWelcomeOnBothTabs() {
    signIn(QStringLiteral(" 小明 "));
    QVERIFY(m_fx.state().signedIn());
    QCOMPARE(m_fx.state().userName(), QStringLiteral(" 小明 "));
    const QString caption = QStringLiteral("欢迎！ 小明  点击退出");
    for (int tab : {0, 1}) {
        m_fx.tabStrip()->setCurrentIndex(tab);
        ClickLabel *label = m_fx.welcomeLabel(tab);
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), caption);
    }
    QCOMPARE(m_fx.welcomeLabel(0)->objectName(), QStringLiteral("wel_exit"));
    QCOMPARE(m_fx.welcomeLabel(1)->objectName(), QStringLiteral("wel_exit2"));
}

void TestAccountController::userWindowGreetsOnce() {
    signIn(QStringLiteral("alice"));
    userManagement();
    userManagement();
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        count += qobject_cast<UserWindow *>(w) != nullptr;
    QCOMPARE(count, 1);
    UserWindow *user = userWindow();
    QVERIFY(user);
    QCOMPARE(user->windowTitle(), QStringLiteral("用户管理"));
    auto *greeting = user->findChild<QLabel *>(QStringLiteral("Label1"));
    auto *name = user->findChild<QLabel *>(QStringLiteral("Label2"));
    QCOMPARE(greeting->text(), QStringLiteral("欢迎回来"));
    QCOMPARE(name->text(), QStringLiteral("alice"));
    QVERIFY(name->x() > greeting->x() + greeting->width() - 1);
    QCOMPARE(name->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(!loginWindow());
}

void TestAccountController::clickOnEitherLabelSignsOut_data() {
    QTest::addColumn<int>("tab");
    QTest::newRow("code tab") << 0;
    QTest::newRow("preview tab") << 1;
}

void TestAccountController::clickOnEitherLabelSignsOut() {
    QFETCH(int, tab);
    signIn(QStringLiteral("alice"));
    userManagement(); // the user window stays open across the sign-out
    UserWindow *user = userWindow();
    QVERIFY(user);
    const int requests = m_server->requests().size();
    m_fx.tabStrip()->setCurrentIndex(tab);
    QTest::mouseClick(m_fx.welcomeLabel(tab), Qt::LeftButton);
    QVERIFY(!m_fx.state().signedIn());
    QCOMPARE(m_fx.state().userName(), QStringLiteral("alice"));
    QVERIFY(m_fx.welcomeLabel(0)->isHidden());
    QVERIFY(m_fx.welcomeLabel(1)->isHidden());
    QCOMPARE(m_server->requests().size(), requests); // signing out asks the server nothing
    QCOMPARE(userWindow(), user);
    QCOMPARE(user->findChild<QLabel *>(QStringLiteral("Label2"))->text(), QStringLiteral("alice"));
    userManagement();
    QVERIFY(loginWindow());
}

void TestAccountController::userWindowKeepsItsName() {
    signIn(QStringLiteral("alice"));
    userManagement();
    QPointer<UserWindow> first = userWindow();
    m_fx.program()->accountController()->signOut();
    signIn(QStringLiteral("bob"));
    userManagement();
    QCOMPARE(userWindow(), first.data());
    QCOMPARE(first->findChild<QLabel *>(QStringLiteral("Label2"))->text(), QStringLiteral("alice"));
    first->close();
    QTRY_VERIFY(first.isNull());
    userManagement();
    QVERIFY(userWindow());
    QCOMPARE(userWindow()->findChild<QLabel *>(QStringLiteral("Label2"))->text(), QStringLiteral("bob"));
}

void TestAccountController::registrationLeavesSignedOut() {
    userManagement();
    QPointer<LoginWindow> login = loginWindow();
    login->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QStringLiteral("carol"));
    login->findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(QStringLiteral("secret"));
    m_fx.prompts().expectMessage(QStringLiteral("注册成功！"));
    login->registerUser();
    QTRY_VERIFY(login.isNull());
    QVERIFY(!m_fx.state().signedIn());
    QVERIFY(m_fx.welcomeLabel(0)->isHidden());
    userManagement();
    LoginWindow *again = loginWindow();
    QVERIFY(again);
    QVERIFY(again->findChild<QLineEdit *>(QStringLiteral("Text1"))->text().isEmpty());
    QVERIFY(again->findChild<QLabel *>(QStringLiteral("Label3"))->isHidden());
}

void TestAccountController::windowClosedDuringWaitIsNotShownAgain() {
    m_server->setAnswer(AccountWire::loginPath, ScriptedServer::of(ScriptedServer::Answer::Kind::Silent));
    userManagement();
    QPointer<LoginWindow> first = loginWindow();
    first->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QStringLiteral("alice"));
    first->findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(QStringLiteral("secret"));
    QPointer<LoginWindow> second;
    connect(m_server.get(), &ScriptedServer::requestReceived, this, [&] {
        if (m_server->paths().last() != AccountWire::loginPath)
            return;
        first->close();
        userManagement(); // while the closed window's exchange is still unwinding
        second = loginWindow();
    });
    first->signIn();
    QTRY_VERIFY(first.isNull());
    QVERIFY(second);
    QVERIFY(second->isVisible());
    QVERIFY(!m_fx.state().signedIn());
}

PAGORA_TEST_MAIN(TestAccountController)
#include "tst_accountcontroller.moc"
