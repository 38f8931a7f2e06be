#pragma once

// Needs ekvoapp and ekprivatekeyring: the program's start-up runs in the test process, with a
// keyring of the test's own.
#include "ekqmlprogrammain.h"
#include "privatekeyring.h"

// EK_TEST_QML_PROGRAM_MAIN with a private keyring started before the program opens the session
// bus, so that "记住密码" keeps what it is given.
#define EK_TEST_QML_PROGRAM_KEYRING_MAIN(TestObject)                                                                   \
    EK_TEST_ENTRY(TestObject)                                                                                          \
    {                                                                                                                  \
        EK_TEST_START_DISPLAY()                                                                                        \
        QSettings(EKSDK_NAMESPACE::EkPaths::configFile(), QSettings::IniFormat).setValue("model/showwidget", false);   \
        SingleApplication application(argc, argv);                                                                     \
        if (application.isRunning())                                                                                   \
            return 1;                                                                                                  \
        PrivateKeyring keyring;                                                                                        \
        if (!keyring.start()) {                                                                                        \
            std::fprintf(stderr, "no private keyring (dbus-daemon and gnome-keyring-daemon of scripts/setup)\n");      \
            return 1;                                                                                                  \
        }                                                                                                              \
        ShellStartup::prepare(application);                                                                            \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return EkTest::execFailingOnQmlWarnings(&tc, argc, argv);                                                      \
    }
