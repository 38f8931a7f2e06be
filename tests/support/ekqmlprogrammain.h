#pragma once

// Needs ekvoapp: the program's start-up runs in the test process.
#include "ekpaths.h"
#include "ektestgui.h"
#include "programscene.h"
#include "shellstartup.h"
#include "singleapplication.h"

#include <QSettings>

// The program's start-up as main does it, then the test object, failing on any QML warning; after
// EK_TEST_START_DISPLAY().
#define EK_TEST_RUN_PROGRAM(TestObject)                                                                                \
    SingleApplication application(argc, argv);                                                                         \
    if (application.isRunning())                                                                                       \
        return 1;                                                                                                      \
    ShellStartup::prepare(application);                                                                                \
    EkTest::registerProgramScene();                                                                                    \
    TestObject tc;                                                                                                     \
    QTEST_SET_MAIN_SOURCE_PATH                                                                                         \
    return EkTest::execFailingOnQmlWarnings(&tc, argc, argv);

// Main of a window test of the widget interface run in the test process: its own X server, then
// the program's start-up as main does it.
#define EK_TEST_PROGRAM_MAIN(TestObject)                                                                               \
    EK_TEST_ENTRY(TestObject)                                                                                          \
    {                                                                                                                  \
        EK_TEST_START_DISPLAY()                                                                                        \
        EK_TEST_RUN_PROGRAM(TestObject)                                                                                \
    }

// The same with the QML interface chosen.
#define EK_TEST_QML_PROGRAM_MAIN(TestObject)                                                                           \
    EK_TEST_ENTRY(TestObject)                                                                                          \
    {                                                                                                                  \
        EK_TEST_START_DISPLAY()                                                                                        \
        QSettings(EKSDK_NAMESPACE::EkPaths::configFile(), QSettings::IniFormat).setValue("model/showwidget", false);   \
        EK_TEST_RUN_PROGRAM(TestObject)                                                                                \
    }
