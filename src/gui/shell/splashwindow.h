#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class MainWindow;
class Program;
class QTimer;

// The splash window (FrmLoad). It puts the program together while it is shown, and 2000 ms
// after it appears it shows the main window and goes away for good.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget *parent = nullptr);

    QTimer *timer() const { return m_timer; }
    // The program it started and its main window (null before the timer fired).
    Program *program() const;
    MainWindow *mainWindow() const;
    // What a start-up failure does to end the program; tests replace it.
    void setEndProgram(std::function<void()> endProgram) { m_endProgram = std::move(endProgram); }
    // Run once the main window is shown and the splash is gone (the file named on the command line).
    void setAfterShown(std::function<void(Program *)> afterShown) { m_afterShown = std::move(afterShown); }
    // What puts the program together; tests replace it to make start-up fail.
    void setProgramFactory(std::function<Program *()> create) { m_createProgram = std::move(create); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void prepareProgram();
    void timerFired();

    QTimer *m_timer = nullptr;
    QPointer<Program> m_program;
    bool m_shown = false;
    std::function<void()> m_endProgram;
    std::function<void(Program *)> m_afterShown;
    std::function<Program *()> m_createProgram;
};
