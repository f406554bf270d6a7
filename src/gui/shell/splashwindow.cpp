/*
 * Shows a fixed-size, frameless start-up picture centred on the primary screen, and builds the
 * program behind it. The first show starts a 2000 ms timer and, 50 ms later, tries to build the
 * program early. When the timer fires it builds the program if that has not happened yet, loads
 * and shows the main window, queues the recovery offer, closes the splash and queues the
 * after-shown callback. Any failure in that step is reported in a message box and ends the program
 * with the failure action. `program()` stays null until the main window has been shown.
 */
#include "splashwindow.h"

#include "base/app/appstate.h"
#include "base/app/prompts.h"
#include "gui/common/qtprompts.h"
#include "gui/common/twips.h"
#include "gui/recovery/recoverycontroller.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/program.h"
#include "gui/shell/startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <exception>

SplashWindow::SplashWindow(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FrmLoad"));
    // `close()` at the end of `timerFired` therefore deletes the splash, so nothing queued
    // afterwards may refer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Start-up failures end with code 1, unlike the program's own end, which uses 0.
    m_endProgram = [] { QCoreApplication::exit(1); };
    m_createProgram = [] { return new Program; };
    // Sizes and positions are in twips, converted by the twips helpers; the picture label covers
    // the whole window.
    setFixedSize(twipsSize(5055, 3255));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setGeometry(twipsRect(0, 0, 5055, 3255));
    picture->setAutoFillBackground(true);
    QPalette background = picture->palette();
    background.setColor(QPalette::Window, QColor(224, 224, 224));
    picture->setPalette(background);

    auto *title = new QLabel(QStringLiteral("Pagora网页编辑器"), picture);
    title->setObjectName(QStringLiteral("Label1"));
    title->setFont(uiFont(18, true));
    title->move(twips(840), twips(960));
    title->adjustSize();

    auto *build = new QLabel(AppText::versionLabel, picture);
    build->setObjectName(QStringLiteral("Label2"));
    build->setFont(uiFont(10.5));
    QPalette grey = build->palette();
    // The build label takes the disabled text colour of the splash's palette, so it looks greyed.
    grey.setColor(QPalette::WindowText, palette().color(QPalette::Disabled, QPalette::WindowText));
    build->setPalette(grey);
    build->move(twips(1200), twips(1560));
    build->adjustSize();

    // With no primary screen the window keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(2000);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &SplashWindow::timerFired);
}

// Stays null even after `prepareProgram` has built the program, until the timer step has
// succeeded.
Program *SplashWindow::program() const {
    return m_shown ? m_program.data() : nullptr;
}

MainWindow *SplashWindow::mainWindow() const {
    const Program *shown = program();
    return shown ? shown->window() : nullptr;
}

void SplashWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A later show event, or one after the program is shown, neither restarts the timer nor builds
    // again.
    if (!m_timer->isActive() && !m_shown) {
        m_timer->start();
        // Build the main window (and start the browser engine) while the splash is up.
        QTimer::singleShot(50, this, &SplashWindow::prepareProgram);
    }
}

void SplashWindow::prepareProgram() {
    // Building twice would make a second main window, so an existing program is kept.
    if (m_program || m_shown)
        return;
    try {
        // If this throws, `m_program` stays null.
        m_program = m_createProgram();
    } catch (...) {
        // Not lost: the timer tries again and reports a failure then, as for every start-up step.
    }
}

void SplashWindow::timerFired() {
    m_timer->stop();
    try {
        // Covers both a failed early build and a timer that fired before it ran; a throw here
        // reaches the handlers below.
        if (!m_program)
            m_program = m_createProgram();
        m_program->load();
        m_program->window()->show();
        // Set only after the window has been shown, so any throw above leaves `program()`
        // returning null.
        m_shown = true;
        // Work a crashed copy left behind is offered once the main window is up.
        RecoveryController *recovery = m_program->recoveryController();
        // Queued with the recovery controller as context, so it runs after this step returns and
        // is skipped if that controller has gone.
        QTimer::singleShot(0, recovery, [recovery] { recovery->offerRecovery(); });
    } catch (const ControlLoadError &) {
        prompts().message(QStringLiteral("控件加载错误！"), Prompts::Critical);
        m_endProgram();
        return;
    } catch (const std::exception &failure) {
        // The exception text is read as local 8-bit.
        prompts().message(QStringLiteral("程序启动失败：%1").arg(QString::fromLocal8Bit(failure.what())),
                          Prompts::Critical);
        m_endProgram();
        return;
    } catch (...) {
        prompts().message(QStringLiteral("程序启动失败：未知错误"), Prompts::Critical);
        m_endProgram();
        return;
    }
    close();
    // Queued, so that whatever it asks (the messages of Open) comes after the splash has gone.
    if (m_afterShown)
        QMetaObject::invokeMethod(
            m_program.data(), [program = m_program, afterShown = m_afterShown] { afterShown(program.data()); },
            Qt::QueuedConnection);
}
