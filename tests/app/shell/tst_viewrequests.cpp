#include "core.h"
#include "testscene.h"
#include "csystemtrayicon.h"
#include "ekqmlprogrammain.h"
#include "functioncontroller.h"
#include "harness.h"
#include "orgarchcontroller.h"
#include "programsteps.h"
#include "entrypointsteps.h"
#include "qmldoorsteps.h"
#ifdef VIEW_REQUESTS_QML
#include <QDirIterator>
#include <QRegularExpression>
#else
#include "mainwindowsteps.h"
#include "messagelistwidget.h"
#include "systemalertwidget.h"
#endif

#include <QMetaMethod>
#include <QQuickWindow>
#include <QSet>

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
    // Core's menu of a member row in the QML circle chat window.
    { CoreObject, "editCircleUserClicked(QVariant)", Qml },
    // The skin chooser's colour, for the widget main window (only its skin button opens it).
    { CoreObject, "sig_changeSkinColor(QColor)", Widget },
    // The dial pad's presence question (its tab is in the QML main view).
    { CoreObject, "recvUserState(QVariant)", Qml },
};

// Core's signals that no menu or button emits.
const char *const kNoDoor[] = {
    "delDeptClicked(QString)",
    "delEmpClicked(QString,QString)",
    "screenShotSet(QString)",
};

// Signals answered by a window that only lives while it is open: the window is opened through its
// door, then each of them must have a receiver.
struct WindowRequests {
    const char *name;
    int interfaces;
    QStringList signatures;
    // The window's object name and the clicks that open it (the widget rows: reminderMenusReceived).
    const char *window = nullptr;
    void (*open)() = nullptr;
};

// The circle the stand-in seeds with the logged-in user as a member.
QString g_circleId;

void openChat()
{
    QVERIFY(QmlDoorSteps::chatWithWangFang());
}

const WindowRequests kWindowRequests[] = {
    { "chat with 王芳", Qml,
        { "openMsgRecordClicked(QString)", "copyMsgRecordClicked(QString)", "saveasMsgRecordClicked(QString)",
            "delMsgRecordClicked(QString)", "clearMsgRecordClicked(QString)", "getRoamMsgClicked(QString)",
            "openDirClicked(QString)", "cutClicked(QString,QString)", "copyClicked(QString,QString)",
            "pasteClicked(QString,QString)", "selectAllClicked(QString,QString)", "screenShot(QString)" },
        "chatView_10002", openChat },
    { "chat: 消息记录", Qml, { "delAllMsgRecordClicked(QString)" }, "chatHistoryView",
        [] { QmlDoorSteps::clickInChat("historyButton"); } },
    { "circle chat", Qml, { "openCircleUserClicked(QVariant)", "atCircleUserClicked(QVariant)" }, "circleChatView",
        [] { QmlDoorSteps::clickInCircleChat(g_circleId, "circleTitle"); } },
    { "tray: 工作看板", Qml, { "delWorkItemClicked(QString,QString)" }, "workBoardWindow",
        [] { QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("工作看板"))); } },
    { "contacts: 我的云盘", Qml,
        { "uploadFileClicked()", "createDirClicked()", "renameFileClicked(QString)", "delFileClicked(QString)",
            "renameDirClicked(QString)", "delDirClicked(QString)" },
        "myCloudDisk",
        [] {
            QmlDoorSteps::showOrgTop();
            QVERIFY(EkTest::clickNamed(QmlDoorSteps::mainView(), "treeRow_cloudDisk", Qt::LeftButton, true));
        } },
    // The reminder windows of the widget alert bar (reminderMenusReceived).
    { "工作提醒", Widget, { "delWorkAlertMsg(int)", "clearWorkAlertMsg()" } },
    { "客户提醒", Widget, { "delOrgCrmAlertMsg(int)", "clearOrgCrmAlertMsg()" } },
};

// Every signal of Core the tables name.
QSet<QByteArray> namedCoreSignals()
{
    QSet<QByteArray> named;
    for (const Request &request : kRequests) {
        if (request.sender == CoreObject)
            named << QMetaObject::normalizedSignature(request.signature);
    }
    for (const char *signature : kNoDoor)
        named << QMetaObject::normalizedSignature(signature);
    for (const WindowRequests &window : kWindowRequests) {
        for (const QString &signature : window.signatures)
            named << QMetaObject::normalizedSignature(signature.toLatin1().constData());
    }
    return named;
}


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
class TestViewRequests : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;

private slots:
    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        ProgramSteps::useServer(m_harness.server());
        g_circleId = QString::number(m_harness.server().control("circle-seed 10002 10001 项目群").value("circleid").toInt());
        QVERIFY(g_circleId != "0");
#ifdef VIEW_REQUESTS_QML
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlMainWindow() && ProgramSteps::qmlMainWindow()->isExposed(), kWaitMs);
#else
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
#endif
    }

#ifndef VIEW_REQUESTS_QML
    // Logged in, the widget interface has made no Quick window: the first one brings in the scene
    // graph and its GL, which waits until a QML window is asked for.
    void loggedInWithoutQuickWindows()
    {
        QVERIFY(!QGuiApplication::topLevelWindows().isEmpty());
        for (QWindow *window : QGuiApplication::topLevelWindows())
            QVERIFY2(!qobject_cast<QQuickWindow *>(window), qPrintable(window->objectName()));
    }
#endif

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

    // A new signal of Core gets a row: where its menu or button is, or why none emits it.
    void everyCoreSignalHasARow()
    {
        const QSet<QByteArray> named = namedCoreSignals();
        const QMetaObject *meta = Core::getInstance()->metaObject();
        QStringList missing;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && !named.contains(method.methodSignature()))
                missing << QString::fromLatin1(method.methodSignature());
        }
        QVERIFY2(missing.isEmpty(), qPrintable("no row: " + missing.join(", ")));
    }

#ifdef VIEW_REQUESTS_QML
    // A menu method of Core that no QML view calls is a menu nobody sees.
    void menuMethodsAreCalledFromTheViews()
    {
        QString sources;
        QDirIterator files(QStringLiteral(EKVO_QML_SOURCE_DIR), { "*.qml", "*.js" }, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                sources += QString::fromUtf8(file.readAll());
        }
        QVERIFY(sources.contains("core.onMessageListViewMenu("));
        const QRegularExpression menuMethod(QStringLiteral("^on[A-Z]"));
        const QMetaObject *meta = Core::getInstance()->metaObject();
        QStringList uncalled;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            const QString name = QString::fromLatin1(method.name());
            if (method.methodType() == QMetaMethod::Method && menuMethod.match(name).hasMatch()
                && !sources.contains("core." + name + "("))
                uncalled << name;
        }
        uncalled.removeDuplicates();
        QVERIFY2(uncalled.isEmpty(), qPrintable("no view calls " + uncalled.join(", ")));
    }

    // The main view's own request signals (a view's open… signals, declared in QML): whoever shows
    // the view answers them.
    void viewRequestSignalsReceived()
    {
        QQuickWindow *main = QmlDoorSteps::mainView();
        QVERIFY(main);
        QList<QObject *> objects { main };
        objects += main->findChildren<QObject *>();
        QStringList dead;
        int checked = 0;
        for (QObject *object : qAsConst(objects)) {
            // The engine names the meta objects of QML-declared types "…_QMLTYPE_…" or "…_QML_…".
            for (const QMetaObject *meta = object->metaObject(); meta && QByteArray(meta->className()).contains("_QML");
                 meta = meta->superClass()) {
                for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
                    const QMetaMethod method = meta->method(i);
                    if (method.methodType() != QMetaMethod::Signal || !method.name().startsWith("open"))
                        continue;
                    ++checked;
                    if (!SignalProbe::connected(object, method))
                        dead << QString::fromLatin1(meta->className()) + "::" + QString::fromLatin1(method.methodSignature());
                }
            }
        }
        dead.removeDuplicates();
        QVERIFY(checked > 0);
        QVERIFY2(dead.isEmpty(), qPrintable("nothing receives " + dead.join(", ")));
    }

    // While each window is open (through its door), what its menus emit has a receiver.
    void windowRequestsReceived_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(kWindowRequests)); ++i) {
            if (kWindowRequests[i].interfaces & kInterface)
                QTest::newRow(kWindowRequests[i].name) << i;
        }
    }
    void windowRequestsReceived()
    {
        QFETCH(int, row);
        const WindowRequests &requests = kWindowRequests[row];
        QVERIFY(EkTest::activateWindow(QmlDoorSteps::mainView(), kWaitMs));
        requests.open();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(EntryPointSteps::shownWindow(requests.window), kWaitMs);
        QStringList dead;
        for (const QString &signature : requests.signatures) {
            QString problem;
            if (!hasReceiver(CoreObject, signature.toLatin1().constData(), &problem))
                dead << signature + ": " + problem;
        }
        EntryPointSteps::closeWindow(EntryPointSteps::shownWindow(requests.window));
        QVERIFY2(dead.isEmpty(), qPrintable(dead.join("; ")));
    }
#else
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
