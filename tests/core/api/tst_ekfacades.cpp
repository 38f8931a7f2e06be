/*
 * Checks what the feature facades show to the outside: the exact signatures of their signals, and
 * the trip of a circle history request and its answer. The signature test is data-driven, each row
 * pairing a facade singleton with the list that signalsOf must read from its meta-object. The
 * history request is checked as bytes on a loopback sub-server, whereas the answer starts as a
 * signal of the protocol handler, emitted on a second thread, and needs no server. initTestCase
 * sets up the global context before the facades are fetched.
 */
#include "ekcircle.h"
#include "ekdiary.h"
#include "ekexperience.h"
#include "ekfileshare.h"
#include "ekfunclist.h"
#include "ekglobal.h"
#include "eknote.h"
#include "eknotification.h"
#include "ekprojectplan.h"
#include "ekregister.h"
#include "ekschedule.h"
#include "ektest.h"
#include "ektimings.h"
#include "loopbackserver.h"
#include "protocol_enterprise.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>

#include <memory>

using namespace EKSDK_NAMESPACE;

namespace {

// Reads the signals in the order of their declaration. Starting at methodOffset() leaves out
// inherited ones such as destroyed() of QObject. The signature is the normalised text, with types
// but no parameter names, and a const reference appears as the plain type: "recvNotes(QVariant)".
QStringList signalsOf(const QObject *object)
{
    QStringList found;
    const QMetaObject *meta = object->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            found << QString::fromLatin1(meta->method(i).methodSignature());
    return found;
}

// Turns bare names into signatures with a single QVariant, so "readResult" becomes
// "readResult(QVariant)". The order is kept, because the comparison depends on it.
QStringList variantSignals(const QStringList &names)
{
    QStringList found;
    for (const QString &name : names)
        found << name + QStringLiteral("(QVariant)");
    return found;
}

} // namespace

class TestEkFacades : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // The program connects to these by signature text: a renamed signal would be lost silently.
    void signalsByTheirSignatures_data();
    void signalsByTheirSignatures();
    void circleHistoryRequestGoesOut();
    void circleHistoryAnswerReachesTheFacadeOnce();
};

void TestEkFacades::initTestCase()
{
    EkTimings::setScale(0.05);
    EkGlobal::getInstance()->initGlobalContext(QStringLiteral("100001"));
}

// The lists follow the declaration order in the facades. A signal that is added, moved or given
// another argument type there needs the same change here.
void TestEkFacades::signalsByTheirSignatures_data()
{
    // A row's value must have exactly the column's type, and a pointer to a derived class counts
    // as a different one; hence the static_cast in the rows.
    QTest::addColumn<QObject *>("facade");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("EkSchedule") << static_cast<QObject *>(EkSchedule::getInstance())
                                << variantSignals({"manageResult", "recvSchedules", "recvDetails", "referResult",
                                                   "readResult"});
    QTest::newRow("EkProjectPlan") << static_cast<QObject *>(EkProjectPlan::getInstance())
                                   << variantSignals({"manageResult", "recvPlans", "recvOtherPlans", "referResult",
                                                      "recvDetails", "readResult"});
    QTest::newRow("EkNote") << static_cast<QObject *>(EkNote::getInstance())
                            << variantSignals({"manageResult", "recvNotes"});
    QTest::newRow("EkDiary") << static_cast<QObject *>(EkDiary::getInstance())
                             << variantSignals({"manageResult", "recvDiaries", "recvOtherDiaries", "recvOwnDiaries",
                                                "referResult", "recvDetails"});
    QTest::newRow("EkFileShare") << static_cast<QObject *>(EkFileShare::getInstance())
                                 << variantSignals({"existsResult", "uploadFileinfoResult", "recvFileinfo",
                                                    "recvFilelist", "uploadFileRecordResult", "deleteFileResult",
                                                    "uploadOrgFileinfoResult", "recvOrgFileinfo", "recvOrgFilelist",
                                                    "uploadOrgFileRecordResult", "deleteOrgFileResult",
                                                    "recvItemList", "uploadOrgFolderInfoResult",
                                                    "recvOrgFolderInfo", "recvOrgFolderList"});
    QTest::newRow("EkFuncList") << static_cast<QObject *>(EkFuncList::getInstance())
                                << variantSignals({"recvEnterpriseFuncIcon", "recvEnterpriseFuncList",
                                                   "recvHomepageFuncList", "setHomepageFuncListResult"});
    QTest::newRow("EkRegister") << static_cast<QObject *>(EkRegister::getInstance())
                                << variantSignals({"recvAuthCode", "registerResult"});
    QTest::newRow("EkNotification") << static_cast<QObject *>(EkNotification::getInstance())
                                    << variantSignals({"recvMsg", "sendMsgResult", "signResult", "recvDetails",
                                                       "recvNotifications"});
    QTest::newRow("EKExperience") << static_cast<QObject *>(EKExperience::getInstance())
                                  << variantSignals({"loginExperienceResult", "registeredExperienceResult"});
    // This facade mixes argument types, so its list is joined from three parts in declaration
    // order. The last signature says QVariantMap because the meta-object keeps a type's name as it
    // is spelled in the declaration and does not resolve the alias.
    QTest::newRow("EkCircle") << static_cast<QObject *>(EkCircle::getInstance())
                              << QStringList({"sigSendStatusChanged(EkCircleMessageArgs)",
                                              "sigRecvCircleMsg(EkCircleMessageArgs)"})
                                     + variantSignals({"applySendResult", "applyRequest", "applyReply",
                                                       "applyReplyResult", "recommendSendResult",
                                                       "recommendReplyResult", "adminReplyResult",
                                                       "adminReplytoRecommend", "agreeToRecommend", "recvCircle",
                                                       "recvEnCircle", "recvCircleUser", "manageResult",
                                                       "manageUserResult", "quitResult", "cancelResult", "saveResult",
                                                       "searchCircleResult", "searchUserResult", "sendNoticeResult",
                                                       "recvNotice", "recvOtherNotice"})
                                     + QStringList({"recvCircleRoamMsg(QVariantMap)"});
}

void TestEkFacades::signalsByTheirSignatures()
{
    QFETCH(QObject *, facade);
    QFETCH(QStringList, expected);
    // Compared by position and length, so a surplus or moved signal fails just like a missing one.
    QCOMPARE(signalsOf(facade), expected);
    // Every argument type is known by the name the signature carries, for queued deliveries.
    const QMetaObject *meta = facade->metaObject();
    // There is no filter on the method type, so slots and invokable methods are checked along with
    // the signals. The look-up is by name at run time: a type that was never registered gives
    // UnknownType, and the failure message names it.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        for (const QByteArray &type : meta->method(i).parameterTypes())
            QVERIFY2(QMetaType::type(type) != QMetaType::UnknownType, type.constData());
}

// Stores a sub-server and account 77, asks for the history of room 12 and looks at the packet that
// arrives.
void TestEkFacades::circleHistoryRequestGoesOut()
{
    // Lives only as long as this test, while the stored host and port stay behind. A later test
    // that sends something has to set its own.
    LoopbackServer sub(true);
    DataManager *data = DataManager::getInstance();
    data->subServerHost = QStringLiteral("127.0.0.1");
    data->subServerPort = sub.port();
    data->loginState = 2;
    data->user.update([](EkUser &user) { user.setEkid(77); });
    Core::getInstance()->recreateSocket(-1);
    EkCircle::getInstance()->getCircelRoamMessage({{"start", 0}, {"count", 20}, {"startdate", 0}, {"roomid", 12}});
    QTRY_COMPARE(sub.tcpPackets.size(), 1);
    const QByteArray packet = sub.tcpPackets.at(0);
    // 57 is the command 87, 4d000000 is account 77 in little-endian order, and 30 is the
    // sub-command in byte 5. The length and the exact body are left out of the comparison; below,
    // only the presence of the roomid key is checked.
    QCOMPARE(packet.left(6), QByteArray::fromHex("574d000000") + char(30));
    QVERIFY(packet.contains("roomid"));
}

// The handler's signal must come out of the facade with the same content, a single time, and
// through the queue of the thread this test runs on.
void TestEkFacades::circleHistoryAnswerReachesTheFacadeOnce()
{
    auto *handler = Core::getInstance()->protocol<Protocol_Enterprise>(Protocol::Enterprise);
    QVERIFY(handler);
    // A spy records directly on whichever thread emits, so it would also notice a signal passed on
    // from the second thread.
    QSignalSpy spy(EkCircle::getInstance(), &EkCircle::recvCircleRoamMsg);
    QThread *emittedOn = nullptr;
    connect(EkCircle::getInstance(), &EkCircle::recvCircleRoamMsg, this,
            [&emittedOn] { emittedOn = QThread::currentThread(); });
    const QVariantMap answer = {{"result", 0}, {"count", 1}, {"msglist", QVariantList({QVariantMap{{"msg", "x"}}})}};
    // The lambda holds copies of the pointer and the map, so it does not depend on this function's
    // variables. The emission stands in for the handler having parsed an answer.
    std::unique_ptr<QThread> thread(QThread::create([handler, answer] { emit handler->recvCircleRoamMsg(answer); }));
    thread->start();
    // Blocks without running the event loop, so a queued delivery is still pending afterwards. It
    // also ends the thread before the unique_ptr deletes it, since destroying a running QThread
    // aborts the program.
    thread->wait();
    // Succeeds only if the signal is emitted during the wait. Had the facade passed it on directly
    // from the second thread, the spy would already hold it, no further one would come, and this
    // would time out.
    QVERIFY(spy.wait());
    // Delivers whatever is still queued, so that a facade connected twice to the handler would
    // show a count of 2 below.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
    // The nested message list has to survive the hand-over unchanged, not just the top-level keys.
    QCOMPARE(spy.at(0).at(0).toMap(), answer);
    QCOMPARE(emittedOn, QThread::currentThread());
}

EK_TEST_GUILESS_MAIN(TestEkFacades)
#include "tst_ekfacades.moc"
