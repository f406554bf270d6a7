#pragma once

#include <QCoreApplication>
#include <QStandardPaths>
#include <QtTest>

// Like QTEST_GUILESS_MAIN for the tests of the widget-free layer, with settings isolated from
// the user's.
#define PAGORA_BASE_TEST_MAIN(TestObject)                                                                              \
    int main(int argc, char *argv[]) {                                                                                 \
        QCoreApplication app(argc, argv);                                                                              \
        QStandardPaths::setTestModeEnabled(true);                                                                      \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
