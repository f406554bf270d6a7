#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "gui/shell/mainwindow.h"
class QTimer;

// The splash window (FrmLoad). It prepares the main window while it is shown, and 2000 ms
// after it appears it shows the main window and goes away for good.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget *parent = nullptr);

    QTimer *timer() const { return m_timer; }
    // The main window it opened (null before the timer fired).
    MainWindow *mainWindow() const { return m_shown ? m_main.data() : nullptr; }
    // What a start-up failure does to end the program; tests replace it.
    void setEndProgram(std::function<void()> endProgram) { m_endProgram = std::move(endProgram); }
    // Run once the main window is shown and the splash is gone (the file named on the command line).
    void setAfterShown(std::function<void(MainWindow *)> afterShown) { m_afterShown = std::move(afterShown); }
    // What creates the main window; tests replace it to make start-up fail.
    void setMainWindowFactory(std::function<MainWindow *()> create) { m_createMain = std::move(create); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void prepareMainWindow();
    void timerFired();

    QTimer *m_timer = nullptr;
    QPointer<MainWindow> m_main;
    bool m_shown = false;
    std::function<void()> m_endProgram;
    std::function<void(MainWindow *)> m_afterShown;
    std::function<MainWindow *()> m_createMain;
};
