#pragma once

#include "base/app/programfolder.h"
#include "gui/shell/startup.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Like QTEST_MAIN, with the process prepared as the program prepares it (browser engine
// without sandbox, preview scheme) and settings isolated from the user's. Each run keeps its
// settings in a folder of its own, so that two runs of one test (say of two builds) at the same
// time do not change each other's.
#define PAGORA_TEST_MAIN(TestObject)                                                                                   \
    int main(int argc, char *argv[]) {                                                                                 \
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");                                                                   \
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))                                                             \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        prepareProcess();                                                                                              \
        QApplication app(argc, argv);                                                                                  \
        QStandardPaths::setTestModeEnabled(true);                                                                      \
        QTemporaryDir settingsFolder;                                                                                  \
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());                      \
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());                         \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
