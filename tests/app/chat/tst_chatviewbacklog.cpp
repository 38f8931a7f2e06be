#include "backlogsteps.h"
#include "cdatabase.h"
#include "chatcontroller.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "harness.h"
#include "msgbaselistmodel.h"
#include "programsteps.h"
#include "sqlrowcounter.h"
#include "testscene.h"

#include <QQuickWindow>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;

using namespace BacklogSteps;
using EkTest::windowItem;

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

// Texts by the hundred into conversations the user has, in the QML interface: one chat open on
// screen, the others closed.
class TestChatViewBacklog : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;

    QList<PeerProcess *> colleagues() { return colleaguesOf(m_harness); }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        const QString failed = startColleagues(m_harness, kPassword);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        logInThroughTheQmlView(m_harness, kPassword, QStringLiteral("10001"), kWaitMs);
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // 张伟's chat is open while he and two others send some hundred texts each: every text is
    // stored once, acknowledged, and read from the database once; each used to reload the open
    // chat, and every chat the texts reached reloaded once a pass, all it had loaded.
    void textsByTheHundredIntoConversationsSheHas()
    {
        const int burst = 300;
        startConversations(colleagues(), kColleagueEkids, kOwn, kWaitMs);
        QQuickWindow *main = ProgramSteps::qmlMainWindow();
        EkTest::click(main, "orgTab");
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(main, "treeRow_dept1"), kWaitMs);
        EkTest::click(main, "treeRow_dept1");
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(main, "treeRow_10001"), kWaitMs);
        QTest::mouseDClick(main, Qt::LeftButton, Qt::NoModifier, EkTest::centreOf(windowItem(main, "treeRow_10001")));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlChatWindow("10001") && ProgramSteps::qmlChatWindow("10001")->isExposed(), kWaitMs);
        QQuickWindow *chat = ProgramSteps::qmlChatWindow("10001");
        QTRY_COMPARE_WITH_TIMEOUT(chatTexts("10001"), QStringList { "你好" }, kWaitMs);

        SqlRowCounter reads(CDatabase::getInstance()->connection(), "select * from msgrecord");
        QVERIFY(reads.attached());
        for (int i = 0; i < kColleagues.size(); ++i)
            EK_CALL(m_harness.peer(i), "PeerMessages.sendBurst", { kOwn, burst, QStringLiteral("连发%1").arg(i), 0 });
        const int total = kColleagues.size() * (burst + 1);
        QVERIFY(waitWhileGrowing([] { return ProgramSteps::count("select count(*) from msgrecord where loginekid = '10002'"); }, total));
        checkStoredOnceAndAcknowledged(colleagues(), kColleagueEkids, kOwnText, burst);
        QTRY_COMPARE_WITH_TIMEOUT(chatTexts("10001"), QStringList { "你好" } + burstTexts(QStringLiteral("连发0"), burst), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(chat, "recordList")->property("count").toInt(), burst + 1, kWaitMs);
        QVERIFY2(reads.rows() <= 3 * total, qPrintable(QString("%1 records read for %2 stored").arg(reads.rows()).arg(total)));
        EkTest::screenshot(chat, "chatviewbacklog-open-chat.png");
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestChatViewBacklog)

#include "tst_chatviewbacklog.moc"
