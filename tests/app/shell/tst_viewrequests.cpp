#include "core.h"
#include "csystemtrayicon.h"
#include "ekqmlprogrammain.h"
#include "functioncontroller.h"
#include "harness.h"
#include "orgarchcontroller.h"
#include "programsteps.h"
#ifndef VIEW_REQUESTS_QML
#include "entrypointsteps.h"
#include "mainwindowsteps.h"
#include "messagelistwidget.h"
#include "systemalertwidget.h"
#endif

#include <QMetaMethod>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 20000;

// QObject::isSignalConnected is protected: reached through a type that adds nothing to QObject.
struct SignalProbe : QObject {
    static bool connected(const QObject *sender, const QMetaMethod &signal)
    {
        return (sender->*(&SignalProbe::isSignalConnected))(signal);
    }
};

enum Sender { Org, CoreObject, Tray, Functions };

QObject *senderObject(Sender sender)
{
    switch (sender) {
    case Org:
        return OrgArchController::getInstance();
    case CoreObject:
        return Core::getInstance();
    case Tray:
        return Core::getInstance()->getSystemTrayIcon();
    case Functions:
        return FunctionController::getInstance();
    }
    return nullptr;
}

// The interfaces in which a request's door is shown.
enum Interfaces { Widget = 1, Qml = 2, Both = Widget | Qml };

// A signal that asks for a window, or that an entry of a menu shown in the logged-in main window
// emits: in the interfaces that show its door, something must receive it, or the door is dead.
struct Request {
    Sender sender;
    const char *signature;
    int interfaces = Both;
};

#ifdef VIEW_REQUESTS_QML
const int kInterface = Qml;
#else
const int kInterface = Widget;
#endif

const Request kRequests[] = {
    // The organisation controller's view requests, answered by the root file in both interfaces
    // (the widget main window shows cards and adds circle members itself).
    { Org, "signal_openMyCloudDiskView(QString,QString)" },
    { Org, "signal_openGroupTransView()" },
    { Org, "signal_openWebSettingView()" },
    { Org, "signal_openRegisterView()" },
    { Org, "signal_openMyCardView(QString,QString)" },
    { Org, "signal_openImageDisplayWindow(QVariant,QVariantList,QVariantList)" },
    { Org, "sigCloseImageDisplayWindow()" },
    { Org, "signal_openCreateCircleView()" },
    { Org, "signal_openAddCircleUserView(QString)" },
    { Org, "openChangeSkinView()" },
    { Org, "signal_openMyPhoneView()" },
    // Core's and the tray's view requests; the function catalogue's.
    { CoreObject, "openChatView(QString,QString,bool,bool,QString)" },
    { CoreObject, "openCircleChatView(QString,QString,int,bool)" },
    { CoreObject, "openCircleAuthView()" },
    { CoreObject, "openNotificationView(bool)" },
    { CoreObject, "openWorkAlertView()" },
    { CoreObject, "openOrgCrmAlertView()" },
    { Tray, "openSettingWindow()" },
    { Tray, "openAboutWindow()" },
    { Tray, "openWorkBoardWindow()" },
    { Tray, "openMobileDownloadWindow()" },
    { Tray, "logout()" },
    { Tray, "warnStartAgain()" },
    { Functions, "signal_openFunction(int,QString)" },
    { Functions, "signal_openWebKit(QString,QString,int,int,QString)" },
    // Core's menus of the organisation tree (widget interface) and of the customer register.
    { CoreObject, "experienceTrigger()" },
    { CoreObject, "newDeptClicked(QString)" },
    { CoreObject, "editDeptClicked(QString,QString,QString,QString)" },
    { CoreObject, "newEmpClicked(QString)" },
    { CoreObject, "editEmpClicked(QString,QString)" },
    { CoreObject, "userpicClicked(QString,QString)" },
    { CoreObject, "newCrmEmpClicked(QString)" },
    { CoreObject, "searchCrmEmpClicked()" },
    { CoreObject, "editCrmEmpClicked(QString,QString)" },
    { CoreObject, "delCrmEmpClicked(QString,QString)" },
    { CoreObject, "addCrmVisitingRecordClicked(QString,QString)" },
    { CoreObject, "openCrmEmpCardClicked(QString,QString)" },
    // The organisation's own window and a new organisation, from the bar under the tree and the
    // organisation root's menu.
    { CoreObject, "organizationClicked()" },
    { CoreObject, "newOrganizationClicked()" },
    // Core's menus of the conversation and circle lists of the QML main view (the widget
    // interface's lists have menus of their own).
    { CoreObject, "sendMsgClicked(QString)", Qml },
    { CoreObject, "delMsgClicked(QString)", Qml },
    { CoreObject, "sendCircleMsgClicked(QString)", Qml },
    { CoreObject, "delCircleMsgClicked(QString)", Qml },
    { CoreObject, "renameCircleClicked(QString)", Qml },
    { CoreObject, "circleErr(QString)", Qml },
    { CoreObject, "delCircleClicked(QString)", Qml },
    { CoreObject, "quitCircleClicked(QString)", Qml },
    // The skin chooser's colour, for the widget main window (only its skin button opens it).
    { CoreObject, "sig_changeSkinColor(QColor)", Widget },
};


bool hasReceiver(Sender sender, const char *signature, QString *problem)
{
    QObject *object = senderObject(sender);
    const int index = object ? object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature).constData()) : -1;
    if (index < 0) {
        *problem = QStringLiteral("no such signal");
        return false;
    }
    if (!SignalProbe::connected(object, object->metaObject()->method(index))) {
        *problem = QStringLiteral("nothing receives it: a dead door");
        return false;
    }
    return true;
}

} // namespace

// Logged in through the log-in window or view, every view request and every signal a menu of the
// logged-in main window emits has a receiver, in each interface.
class TestViewRequests : public QObject
{
    Q_OBJECT

private:
    Harness m_harness;

private slots:
    void cleanup()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
#ifdef VIEW_REQUESTS_QML
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlMainWindow() && ProgramSteps::qmlMainWindow()->isExposed(), kWaitMs);
#else
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
#endif
    }

    void received_data()
    {
        QTest::addColumn<int>("request");
        for (int i = 0; i < int(std::size(kRequests)); ++i) {
            if (kRequests[i].interfaces & kInterface)
                QTest::newRow(kRequests[i].signature) << i;
        }
    }

    void received()
    {
        QFETCH(int, request);
        QString problem;
        QVERIFY2(hasReceiver(kRequests[request].sender, kRequests[request].signature, &problem), qPrintable(problem));
    }

#ifndef VIEW_REQUESTS_QML
    // The reminder windows' "清空消息", while each window is open (by its button of the alert bar).
    void reminderMenusReceived_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("signature");
        QTest::newRow("工作提醒") << "workalertButton" << "workAlertView" << "clearWorkAlertMsg()";
        QTest::newRow("客户提醒") << "crmalertButton" << "orgCrmAlertView" << "clearOrgCrmAlertMsg()";
    }
    void reminderMenusReceived()
    {
        QFETCH(QString, button);
        QFETCH(QString, window);
        QFETCH(QString, signature);
        MainWindowSteps::clickTab(1);
        auto *door = MainWindowSteps::middle()->messageList()->alertWidget()->findChild<QWidget *>(button);
        QVERIFY(door);
        QTest::mouseClick(door, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(EntryPointSteps::shownWindow(window), kWaitMs);
        QString problem;
        QVERIFY2(hasReceiver(CoreObject, signature.toLatin1().constData(), &problem), qPrintable(problem));
        EntryPointSteps::closeWindow(EntryPointSteps::shownWindow(window));
        QTRY_VERIFY_WITH_TIMEOUT(!EntryPointSteps::shownWindow(window), kWaitMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
#endif
};

#ifdef VIEW_REQUESTS_QML
EK_TEST_QML_PROGRAM_MAIN(TestViewRequests)
#else
EK_TEST_PROGRAM_MAIN(TestViewRequests)
#endif
#include "tst_viewrequests.moc"
