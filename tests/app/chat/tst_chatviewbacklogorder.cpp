#include "backlogsteps.h"
#include "chatcontroller.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "msgbaselistmodel.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "testscene.h"

#include <QQuickWindow>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;
const int kBacklog = 8000;

using namespace BacklogSteps;

// The texts of the chat window's rows, oldest first (the list shows the newest at the bottom).
QStringList chatTexts(const QString &ekid)
{
    auto *model = static_cast<QAbstractItemModel *>(ChatController::getInstance()->getModel(ekid));
    QStringList texts;
    for (int row = model->rowCount() - 1; row >= 0; --row)
        texts << model->index(row, 0).data(MsgBaseListModel::ContentRole).toString();
    return texts;
}

} // namespace

// A backlog of thousands of texts from four colleagues at once, kept by the service while the user
// is logged out and handed over at her next log-in, in the QML interface: stored in the order each
// colleague sent it and shown so in the chat window opened from the conversation list.
class TestChatViewBacklogOrder : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;

    // Logged out, the backlog sent and kept, logged in again through the view; every text stored.
    void receiveBacklog(const QString &prefix)
    {
        const QRegularExpression loggedOut("^logout ekid=10002 ");
        const int logouts = m_harness.server().countLogLines(loggedOut);
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("注销")));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow() && ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        // The service keeps what comes from now on.
        QVERIFY(m_harness.server().waitForLog(loggedOut, logouts + 1, kWaitMs));
        const QString failed = sendBacklog(m_harness, prefix, kBacklog);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const auto stored = [] { return ProgramSteps::count("select count(*) from msgrecord where loginekid = '10002'"); };
        const int goal = stored() + kBacklog * kBacklogEkids.size();
        QCOMPARE(ProgramSteps::logInThroughView("13800010002@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlMainWindow() && ProgramSteps::qmlMainWindow()->isExposed(), kWaitMs);
        QVERIFY2(waitWhileGrowing(stored, goal), qPrintable(QString("%1 of %2 stored").arg(stored()).arg(goal)));
    }

    // The last colleague's chat, opened from his row of the conversation list, shows his texts of
    // the backlog in the order he sent them, ending with his last.
    void checkChatWindow(const QString &prefix)
    {
        const int sender = kBacklogEkids.size() - 1;
        const QString ekid = kBacklogEkids.at(sender);
        QQuickWindow *main = ProgramSteps::qmlMainWindow();
        EkTest::click(main, "messageTab");
        QQuickItem *row = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((row = QmlDoorSteps::conversationRowIn(main, ekid)) != nullptr,
            qPrintable(QmlDoorSteps::conversationRowsShown(main)), kWaitMs);
        QVERIFY(EkTest::clickItem(main, row, Qt::LeftButton, true));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlChatWindow(ekid) && ProgramSteps::qmlChatWindow(ekid)->isExposed(), kWaitMs);
        const QStringList sent = burstTexts(prefix + QString::number(sender), kBacklog);
        const auto lastShown = [&ekid] {
            const QStringList shown = chatTexts(ekid);
            return shown.isEmpty() ? QString() : shown.last();
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastShown(), sent.last(), kWaitMs);
        const QStringList shown = chatTexts(ekid).filter(QRegularExpression("^" + prefix + QString::number(sender) + " "));
        QVERIFY(!shown.isEmpty());
        const QString difference = firstDifference(shown, sent.mid(sent.size() - shown.size()));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::windowItem(ProgramSteps::qmlChatWindow(ekid), "recordList")->property("count").toInt(),
            chatTexts(ekid).size(), kWaitMs);
        ProgramSteps::qmlChatWindow(ekid)->close();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        const QString failed = startBacklogSenders(m_harness, kPassword);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        logInThroughTheQmlView(m_harness, kPassword, QStringLiteral("20001"), kWaitMs);
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // Four colleagues she has no conversation with yet.
    void backlogIntoNewConversations()
    {
        checkNoConversations(kBacklogEkids);
        receiveBacklog(QStringLiteral("新积压"));
        checkBacklogStoredInSendOrder(kOwnText, kBacklogEkids, QStringLiteral("新积压"), kBacklog);
        checkChatWindow(QStringLiteral("新积压"));
    }

    // The same four again, now conversations she has.
    void backlogIntoConversationsSheHas()
    {
        checkConversationsListed(kBacklogEkids);
        receiveBacklog(QStringLiteral("积压"));
        checkBacklogStoredInSendOrder(kOwnText, kBacklogEkids, QStringLiteral("积压"), kBacklog);
        checkChatWindow(QStringLiteral("积压"));
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestChatViewBacklogOrder)

#include "tst_chatviewbacklogorder.moc"
