#pragma once

#include "cdatabase.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "devserverprocess.h"
#include "ekglobal.h"
#include "ekquickitems.h"
#include "ektimings.h"
#include "harness.h"
#include "logincontroller.h"
#include "memberchatrecordwidget.h"
#include "orgarchcontroller.h"
#include "orgsteps.h"
#include "caudiomanager.h"
#include "protocol_audio.h"
#include "protocol_heart.h"
#include "recordslist.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"
#include "shellstartup.h"
#include "singleapplication.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariantMap>

// Steps of tests that run the program's own controllers in the test process (they link ekvoapp).
namespace ProgramSteps {

// Logged in and beating: not in the re-login mode that a lost heartbeat leaves, where the
// heartbeats are not counted and a second loss is never reported.
inline bool sessionBeats()
{
    auto *heart = EKSDK_NAMESPACE::Core::getInstance()->protocol<EKSDK_NAMESPACE::Protocol_heart>(
        EKSDK_NAMESPACE::Protocol::Heart);
    int countdown = 0;
    return EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->getLoginStatus() == 1 && heart
        && heart->getReloginStatus(countdown) == 0;
}

// Whether the call engine codes captured sound as silence: it is handed a stretch of loud PCM and
// what it buffers is read back from that stretch, which it replaces where it lies.
inline bool callCapturesSilence()
{
    auto *audio = EKSDK_NAMESPACE::Core::getInstance()->protocol<EKSDK_NAMESPACE::Protocol_audio>(
        EKSDK_NAMESPACE::Protocol::Audio);
    if (!audio)
        return false;
    QByteArray pcm(EKSDK_NAMESPACE::CAudioManager::G729FrameBytes, '\x5a');
    audio->audioManager()->slot_onAudioData(pcm.data(), pcm.size());
    return pcm.count('\0') == pcm.size();
}

// Leaves the heartbeats of this program's device unanswered; the peers' are still answered: a
// peer that lost its session refuses to send until it has logged in again, and then gets what it
// had not confirmed once more. True once the stand-in has taken the command.
inline bool muteOwnHeartbeats(DevServerProcess &server)
{
    return server.control(QStringLiteral("mute-heartbeat ") + EKSDK_NAMESPACE::DataManager::getInstance()->createUuid())
        .value(QStringLiteral("heartbeatMuted"))
        .toBool();
}

// For a case that waits for the program to notice lost heartbeats: every timer started from now
// on, the heartbeat clock too (whose tick is fixed when it starts), at that timing scale. The guard
// puts back the old scale and restarts the clock at it. A clock that is stopped stays stopped.
inline auto timingsScaledTo(double scale)
{
    const auto restartHeartbeat = [] {
        auto *heart = EKSDK_NAMESPACE::Core::getInstance()->protocol<EKSDK_NAMESPACE::Protocol_heart>(
            EKSDK_NAMESPACE::Protocol::Heart);
        if (heart && heart->isActive())
            heart->startHeart();
    };
    const double previous = EKSDK_NAMESPACE::EkTimings::scale();
    EKSDK_NAMESPACE::EkTimings::setScale(scale);
    restartHeartbeat();
    return qScopeGuard([previous, restartHeartbeat] {
        EKSDK_NAMESPACE::EkTimings::setScale(previous);
        restartHeartbeat();
    });
}

// The program's organisation log-in against the stand-in; the loginOrgResult map, empty when none
// came in time.
inline QVariantMap logIn(const DevServerProcess &server, const QString &userNo, const QString &password,
    const QString &orgId = QStringLiteral("1001"), int timeoutMs = 20000)
{
    EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->initGlobalContext(QStringLiteral("test"));
    EKSDK_NAMESPACE::DataManager::getInstance()->loginHost = QStringLiteral("127.0.0.1");
    EKSDK_NAMESPACE::DataManager::getInstance()->loginPort = server.loginPort();
    QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
    OrgArchController::getInstance()->loginOrg(
        QVariantMap { { QStringLiteral("userno"), userNo }, { QStringLiteral("orgid"), orgId },
            { QStringLiteral("password"), password }, { QStringLiteral("rememberpassword"), false },
            { QStringLiteral("autologin"), false }, { QStringLiteral("clearAll"), true } });
    if (!answers.wait(timeoutMs))
        return {};
    return answers.first().first().toMap();
}

// A second program (the program peer at that path) logged in as userNo with the stand-in's file
// server, and this process's file server set to it too; null when it did not log in in time.
inline PeerProcess *addProgramPeer(Harness &harness, const QString &program, const QString &userNo,
    const QString &password, int timeoutMs = 30000, double timingScale = 0.1)
{
    PeerOptions options;
    options.program = program;
    options.timingScale = timingScale;
    PeerProcess *peer = harness.addPeer(options);
    const quint16 filePort = harness.server().port(QStringLiteral("file"));
    if (!peer
        || !peer->invoke(QStringLiteral("Program.logIn"), { harness.server().loginPort(), filePort, userNo, password })
                .answered
        || !peer->waitForSignal(QStringLiteral("OrgArchController.loginOrgResult"), {}, timeoutMs))
        return nullptr;
    EKSDK_NAMESPACE::DataManager::getInstance()->fileServerHost = QStringLiteral("127.0.0.1");
    EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort = filePort;
    return peer;
}

// The first column of a statement's first row as a number; -1 when it has none.
inline int count(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

// A long conversation stored as an earlier session left it: texts "第<n>条" with that colleague,
// every other one sent, mostly 100 s apart with a longer pause after every seventh (time rows come
// and go at the top), ending well before now. Their message ids, oldest first; empty on a fault.
inline QStringList storeLongConversation(const QString &own, const QString &peer, const QString &peerName,
    int records, const QString &orgId)
{
    QStringList ids;
    QSqlDatabase db = CDatabase::getInstance()->connection();
    const QDateTime start = QDateTime::currentDateTime().addSecs(-200 * records);
    if (!db.transaction())
        return {};
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("insert into msgrecord(loginekid, msgtype, msgid, send, read, ekid, name, content, "
                                  "datetime, msgstate, orgid, nodesplay, category) "
                                  "values (?, 0, ?, ?, 1, ?, ?, ?, ?, 1, ?, 0, 0)"));
    for (int i = 0; i < records; ++i) {
        ids << QUuid::createUuid().toString();
        for (const QVariant &value : QVariantList { own, ids.last(), i % 2, peer, peerName,
                 QStringLiteral("第%1条").arg(i), start.addSecs(100 * i + (i / 7) * 400), orgId })
            insert.addBindValue(value);
        if (!insert.exec()) {
            db.rollback();
            return {};
        }
    }
    return db.commit() ? ids : QStringList();
}

// One row of a statement, by column name; empty when it has none.
inline QVariantMap row(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    QVariantMap found;
    if (query.exec() && query.next()) {
        for (int i = 0; i < query.record().count(); ++i)
            found.insert(query.record().fieldName(i), query.value(i));
    }
    return found;
}

// The bubble of a record in a conversation view, by message uuid; null when the view shows none of
// that kind.
template <typename Bubble>
Bubble *bubbleOf(const RecordsList *list, const QString &msgId)
{
    const int at = list->rowOfMsgId(msgId);
    auto *widget = at < 0 ? nullptr : qobject_cast<MemberChatRecordWidget *>(list->itemWidget(list->item(at)));
    return widget ? qobject_cast<Bubble *>(widget->bubble()) : nullptr;
}

// The program's resources and widget style sheet, as its start-up sets them; false when the sheet
// cannot be read.
inline bool useWidgetStyleSheet()
{
    ShellStartup::registerResources();
    QFile styleSheet(QStringLiteral(":/qss/ekvowidget.qss"));
    if (!styleSheet.open(QIODevice::ReadOnly))
        return false;
    qApp->setStyleSheet(ShellStartup::styleSheetText(styleSheet.readAll()));
    return true;
}

// Waits for the global initialisation the program's start-up queues (database, context, first
// window); false when it did not come in time.
inline bool waitForGlobalInit(int timeoutMs = 30000)
{
    QSignalSpy done(qobject_cast<SingleApplication *>(QCoreApplication::instance()), &SingleApplication::globalInitDone);
    return done.wait(timeoutMs);
}

// Points the program at the stand-in: its log-in server and its organisation HTTP service.
inline void useServer(const DevServerProcess &server)
{
    LoginController::getInstance()->setServerAddress(QStringLiteral("127.0.0.1"), server.loginPort());
    Utils::getInstance()->writeConfig(QStringLiteral("port"), QStringLiteral("orghttp"), server.port(QStringLiteral("http")));
}

// The stand-in started and the program pointed at it; then the peer started with real timings (the
// tests wait for none of its timers) and logged in as the user on another device. Logged in first:
// the program's log-in later tells the peer, not the program, of another device.
inline void startWithOtherDevice(DevServerProcess &server, PeerProcess &other, const QString &userNo, const QString &password)
{
    QVERIFY2(server.start({ QStringLiteral("--seed-password"), password }), qPrintable(server.errorText()));
    useServer(server);
    PeerOptions options;
    options.loginPort = server.loginPort();
    options.timingScale = 1;
    QVERIFY2(other.start(options), qPrintable(other.errorText()));
    QCOMPARE(OrgSteps::logIn(other, userNo, password).value(QStringLiteral("result")).toInt(-1), 0);
}

inline QQuickWindow *qmlLoginWindow()
{
    return qobject_cast<QQuickWindow *>(WindowController::getInstance()->getLoginWindow());
}

inline QQuickWindow *qmlMainWindow()
{
    return qobject_cast<QQuickWindow *>(WindowController::getInstance()->getMainWindow());
}

// The QML chat window with that colleague; null while none is open.
inline QQuickWindow *qmlChatWindow(const QString &ekid)
{
    WindowManager *windows = WindowController::getInstance()->getChatWindowManager();
    return qobject_cast<QQuickWindow *>(windows->get(windows->getKey(QVariantMap { { QStringLiteral("ekid"), ekid } })));
}

// Logs in through the QML log-in view as a user does: account, password, the log-in button. The
// answer's result; -1 when the view lacks a field or no answer came in time.
inline int logInThroughView(const QString &account, const QString &password, int timeoutMs = 30000)
{
    QQuickWindow *window = qmlLoginWindow();
    QQuickItem *accountField = EkTest::windowItem(window, QStringLiteral("accountField"));
    QQuickItem *passwordField = EkTest::windowItem(window, QStringLiteral("passwordField"));
    if (!accountField || !passwordField)
        return -1;
    QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
    accountField->setProperty("text", account);
    passwordField->setProperty("text", password);
    if (!EkTest::clickNamed(window, QStringLiteral("loginButton")) || !(answers.count() || answers.wait(timeoutMs)))
        return -1;
    return answers.first().first().toMap().value(QStringLiteral("result")).toInt();
}

// After a failed test function: logged out from the tray, and every window it left open closed
// but the log-in window, so that the next function starts where a person starts.
inline void endFailedSession(QWindow *loginWindow)
{
    if (LoginController::getInstance()->getLogined())
        Core::getInstance()->getSystemTrayIcon()->slot_onLogout();
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
        if (top->isVisible() && top != loginWindow)
            top->close();
    }
}

} // namespace ProgramSteps
