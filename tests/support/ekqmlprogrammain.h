#pragma once

// Needs ekvoapp: the program's start-up runs in the test process.
#include "ekpaths.h"
#include "ektest.h"
#include "shellstartup.h"
#include "singleapplication.h"
#include "virtualdisplay.h"

#include <QSettings>
#include <cstdio>

// Main of a window test of the QML interface run in the test process: its own X server, the
// QML interface chosen, then the program's start-up as main does it.
#define EK_TEST_QML_PROGRAM_MAIN(TestObject)                                                                           \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        EkTest::TestEnvironment environment;                                                                           \
        EkTest::VirtualDisplay display;                                                                                \
        if (!display.start()) {                                                                                        \
            std::fprintf(stderr, "%s\n", qPrintable(display.errorText()));                                             \
            return 1;                                                                                                  \
        }                                                                                                              \
        QSettings(EKSDK_NAMESPACE::EkPaths::configFile(), QSettings::IniFormat).setValue("model/showwidget", false);   \
        SingleApplication application(argc, argv);                                                                     \
        if (application.isRunning())                                                                                   \
            return 1;                                                                                                  \
        ShellStartup::prepare(application);                                                                            \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
