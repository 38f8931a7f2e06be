#pragma once

// The real program started in the bench process as main starts it, on an X server of the bench's
// own, in a HOME of its own, against the stand-in (a process of its own) seeded with employees:
// for benches that time what a person does in its windows. Needs ekvoapp and ekharness.
#include "benchsupport.h"
#include "cdatabase.h"
#include "devserverprocess.h"
#include "logincontroller.h"
#include "ekpaths.h"
#include "orgarchcontroller.h"
#include "programsteps.h"
#include "shellstartup.h"
#include "shellteardown.h"
#include "singleapplication.h"
#include "virtualdisplay.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

class BenchProgram
{
public:
    static constexpr int WaitMs = 300000;

    ~BenchProgram()
    {
        if (m_application) {
            m_standIn.stop();
            ShellTeardown::beforeApplicationEnds();
        }
    }

    // The display, the program in the interface asked for (its global initialisation done) and the
    // stand-in; false (with a line on standard error) when one does not start. argc must outlive
    // the program, as for any application object.
    bool start(int &argc, char **argv, bool widget, int employees)
    {
        if (!startProgram(argc, argv, widget)
            || !m_standIn.start({ QStringLiteral("--employees"), QString::number(employees),
                                    QStringLiteral("--seed-password"), password() },
                1.0, WaitMs)) {
            std::fprintf(stderr, "no start-up or stand-in: %s\n", qPrintable(m_standIn.errorText()));
            return false;
        }
        ProgramSteps::useServer(m_standIn);
        return waitForLoginWindow();
    }

    // The same against a stand-in that runs already (its log-in and HTTP ports).
    bool start(int &argc, char **argv, bool widget, quint16 loginPort, quint16 httpPort)
    {
        if (!startProgram(argc, argv, widget)) {
            std::fprintf(stderr, "no start-up\n");
            return false;
        }
        LoginController::getInstance()->setServerAddress(QStringLiteral("127.0.0.1"), loginPort);
        Utils::getInstance()->writeConfig(QStringLiteral("port"), QStringLiteral("orghttp"), httpPort);
        return waitForLoginWindow();
    }

    // Logs 张伟 (or the user of that number) in, what the log-in button calls, and waits until that
    // many employees are stored.
    bool logIn(int employees, const QString &userNo = QStringLiteral("13800010001"))
    {
        return startLogIn(userNo) && waitForDirectory(employees);
    }

    // Logs the user in and waits for the service's answer only: the directory is still to come.
    bool startLogIn(const QString &userNo = QStringLiteral("13800010001"))
    {
        QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
        OrgArchController::getInstance()->loginOrg(QVariantMap { { QStringLiteral("userno"), userNo },
            { QStringLiteral("orgid"), QStringLiteral("1001") }, { QStringLiteral("password"), password() },
            { QStringLiteral("rememberpassword"), false }, { QStringLiteral("autologin"), false } });
        if ((answers.count() || answers.wait(WaitMs))
            && answers.first().first().toMap().value(QStringLiteral("result")).toInt() == 0)
            return true;
        std::fprintf(stderr, "no log-in\n");
        return false;
    }

    bool waitForDirectory(int employees)
    {
        if (QTest::qWaitFor([&] { return storedEmployees() >= employees; }, WaitMs))
            return true;
        std::fprintf(stderr, "no directory (%d stored)\n", storedEmployees());
        return false;
    }

    static QString password() { return QStringLiteral("bench-seed"); }

    static int storedEmployees()
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        return query.exec(QStringLiteral("select count(*) from emp")) && query.next() ? query.value(0).toInt() : -1;
    }

    // The program's resident size.
    static double rssMb()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
        return -1;
    }

    DevServerProcess &standIn() { return m_standIn; }

private:
    bool startProgram(int &argc, char **argv, bool widget)
    {
        BenchSupport::useTemporaryHome(m_home.path());
        if (!m_display.start()) {
            std::fprintf(stderr, "Xvfb: %s\n", qPrintable(m_display.errorText()));
            return false;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        QSettings(EKSDK_NAMESPACE::EkPaths::configFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("model/showwidget"), widget);
        m_application = std::make_unique<SingleApplication>(argc, argv);
        if (m_application->isRunning())
            return false;
        ShellStartup::prepare(*m_application);
        return ProgramSteps::waitForGlobalInit();
    }

    static bool waitForLoginWindow()
    {
        return QTest::qWaitFor([] { return WindowController::getInstance()->getLoginWindow() != nullptr
                                           || WindowController::getInstance()->getWidgetLoginWindow() != nullptr; },
            WaitMs);
    }

    QTemporaryDir m_home;
    EkTest::VirtualDisplay m_display;
    std::unique_ptr<SingleApplication> m_application;
    DevServerProcess m_standIn;
};
