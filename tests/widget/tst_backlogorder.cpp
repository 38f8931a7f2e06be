#include "backlogsteps.h"
#include "chatwidget.h"
#include "ekqmlprogrammain.h"
#include "entrypointsteps.h"
#include "harness.h"
#include "logincontroller.h"
#include "mainwindow.h"
#include "mainwindowsteps.h"
#include "messagelistwidget.h"
#include "midmaincontrol.h"
#include "programsteps.h"
#include "recordslist.h"
#include "testscene.h"

#include <QListView>
#include <QStackedWidget>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;
const int kBacklog = 8000;

using namespace BacklogSteps;
using namespace MainWindowSteps;

ChatWidget *shownPane()
{
    return qobject_cast<ChatWidget *>(mainWindow()->rightStack()->currentWidget());
}

// The texts of the pane's record rows, top to bottom.
QStringList shownTexts(const RecordsList *list)
{
    const QStringList msgIds = column("select msgid from msgrecord where loginekid = ? order by id", { kOwnText });
    const QStringList contents = column("select content from msgrecord where loginekid = ? order by id", { kOwnText });
    QHash<QString, QString> contentOf;
    for (int i = 0; i < msgIds.size() && i < contents.size(); ++i)
        contentOf.insert(msgIds.at(i), contents.at(i));
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        if (list->itemKind(row) == RecordsList::RecordItem)
            texts << contentOf.value(list->msgIdOfRow(row));
    }
    return texts;
}

// A click on the conversation's row of the message list, as a person opens it.
void clickConversation(const QString &ekid)
{
    QListView *view = middle()->messageList()->listView();
    QModelIndex row;
    QTRY_VERIFY_WITH_TIMEOUT((row = MessageListController::getInstance()->model()->indexById(ekid, 0)).isValid(), kWaitMs);
    view->scrollTo(row);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(row).center());
    QTRY_VERIFY_WITH_TIMEOUT(shownPane() && shownPane()->peer() == ekid, kWaitMs);
}

} // namespace

// A backlog of thousands of texts from four colleagues at once, kept by the service while the user
// is logged out and handed over at her next log-in, in the widget interface: stored in the order
// each colleague sent it and shown so in the pane the main window opens.
class TestBacklogOrder : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;

    // Logged out, the backlog sent and kept, logged in again through the window; every text stored.
    void receiveBacklog(const QString &prefix)
    {
        const QRegularExpression loggedOut("^logout ekid=10002 ");
        const int logouts = m_harness.server().countLogLines(loggedOut);
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("注销")));
        QTRY_VERIFY_WITH_TIMEOUT(WindowController::getInstance()->getWidgetLoginWindow()
                && WindowController::getInstance()->getWidgetLoginWindow()->isVisible(),
            kWaitMs);
        // The service keeps what comes from now on.
        QVERIFY(m_harness.server().waitForLog(loggedOut, logouts + 1, kWaitMs));
        const QString failed = sendBacklog(m_harness, prefix, kBacklog);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const auto stored = [] { return ProgramSteps::count("select count(*) from msgrecord where loginekid = '10002'"); };
        const int goal = stored() + kBacklog * kBacklogEkids.size();
        QVERIFY(logInThroughTheWindow("wangfang@1001", kPassword, kWaitMs));
        QVERIFY2(waitWhileGrowing(stored, goal), qPrintable(QString("%1 of %2 stored").arg(stored()).arg(goal)));
    }

    // The last colleague's pane, opened from his row of the message list, shows his texts of the
    // backlog in the order he sent them, ending with his last.
    void checkShownPane(const QString &prefix)
    {
        const int sender = kBacklogEkids.size() - 1;
        clickConversation(kBacklogEkids.at(sender));
        ChatWidget *pane = shownPane();
        QVERIFY(pane);
        const QString own = prefix + QString::number(sender) + QLatin1Char(' ');
        const QStringList sent = burstTexts(prefix + QString::number(sender), kBacklog);
        const auto shownOfBacklog = [&] {
            const QStringList shown = shownTexts(pane->recordsList()).filter(QRegularExpression("^" + own));
            return shown.isEmpty() ? QString("none shown") : firstDifference(shown, sent.mid(sent.size() - shown.size()));
        };
        const auto lastShown = [pane] {
            const QStringList shown = shownTexts(pane->recordsList());
            return shown.isEmpty() ? QString() : shown.last();
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastShown(), sent.last(), kWaitMs);
        const QString difference = shownOfBacklog();
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        const QString failed = startBacklogSenders(m_harness, kPassword);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        LoginController::getInstance()->setServerAddress("127.0.0.1", m_harness.server().loginPort());
        QVERIFY(logInThroughTheWindow("wangfang@1001", kPassword, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::count("select count(*) from emp where ekid = '20001'") == 1, kWaitMs);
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
        checkShownPane(QStringLiteral("新积压"));
    }

    // The same four again, now conversations she has.
    void backlogIntoConversationsSheHas()
    {
        checkConversationsListed(kBacklogEkids);
        receiveBacklog(QStringLiteral("积压"));
        checkBacklogStoredInSendOrder(kOwnText, kBacklogEkids, QStringLiteral("积压"), kBacklog);
        checkShownPane(QStringLiteral("积压"));
    }
};

EK_TEST_PROGRAM_MAIN(TestBacklogOrder)

#include "tst_backlogorder.moc"
