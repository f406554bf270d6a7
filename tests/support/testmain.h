#pragma once

#include "base/app/programfolder.h"
#include "gui/app/startup.h"

#include <QApplication>
#include <QStandardPaths>
#include <QtTest>

// Like QTEST_MAIN, with the process prepared as the program prepares it (browser engine
// without sandbox, preview scheme) and settings isolated from the user's.
#define PAGORA_TEST_MAIN(TestObject)                                                                                   \
    int main(int argc, char *argv[]) {                                                                                 \
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");                                                                   \
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))                                                             \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        prepareProcess();                                                                                              \
        QApplication app(argc, argv);                                                                                  \
        QStandardPaths::setTestModeEnabled(true);                                                                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
