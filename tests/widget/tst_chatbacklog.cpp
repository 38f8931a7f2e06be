#include "cdatabase.h"
#include "datetimeitemwidget.h"
#include "chatcontrollerwidget.h"
#include "chatwidget.h"
#include "ekqmlprogrammain.h"
#include "entrypointsteps.h"
#include "backlogsteps.h"
#include "harness.h"
#include "logincontroller.h"
#include "mainwindow.h"
#include "mainwindowsteps.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "messagelistwidget.h"
#include "msgbaselistmodel.h"
#include "midmaincontrol.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "recordcontenttext.h"
#include "recordslist.h"
#include "recordwidgetbase.h"
#include "sqlrowcounter.h"
#include "testscene.h"

#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;

using namespace BacklogSteps;
using namespace MainWindowSteps;

ChatWidget *shownPane()
{
    return qobject_cast<ChatWidget *>(mainWindow()->rightStack()->currentWidget());
}

ChatWidget *paneOf(const QString &ekid)
{
    for (int i = 0; i < mainWindow()->rightStack()->count(); ++i) {
        auto *pane = qobject_cast<ChatWidget *>(mainWindow()->rightStack()->widget(i));
        if (pane && pane->peer() == ekid)
            return pane;
    }
    return nullptr;
}

// The texts of the record rows, top to bottom (those out of view get their widgets when scrolled to).
QStringList shownTexts(const RecordsList *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        if (list->itemKind(row) != RecordsList::RecordItem)
            continue;
        texts << ProgramSteps::row("select content from msgrecord where msgid = ?", { list->msgIdOfRow(row) })
                     .value("content")
                     .toString();
    }
    return texts;
}

// A click on the conversation's row of the message list, as a person opens it; a pane made by it
// has its rows rebuilt once the service's history it asks for is stored.
void clickConversation(const QString &ekid)
{
    const bool made = !paneOf(ekid);
    QSignalSpy rebuilt(ChatControllerWidget::getInstance()->getModel(ekid, 0), &MsgBaseListModel::sigUpdateList);
    QListView *view = middle()->messageList()->listView();
    const QModelIndex row = MessageListController::getInstance()->model()->indexById(ekid, 0);
    QVERIFY(row.isValid());
    view->scrollTo(row);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(row).center());
    QTRY_VERIFY_WITH_TIMEOUT(shownPane() && shownPane()->peer() == ekid, kWaitMs);
    if (made)
        QVERIFY(rebuilt.count() || rebuilt.wait(kWaitMs));
}

} // namespace

// Texts that arrive by the hundred into conversations the user already has, in the logged-in
// main window: a backlog kept by the service while she was logged out, and texts to a
// conversation whose pane is hidden behind another.
class TestChatBacklog : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;

    PeerProcess &colleague(int i) { return m_harness.peer(i); }

    QList<PeerProcess *> colleagues() { return colleaguesOf(m_harness); }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        const QString failed = startColleagues(m_harness, kPassword);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        LoginController::getInstance()->setServerAddress("127.0.0.1", m_harness.server().loginPort());
        QVERIFY(logInThroughTheWindow("wangfang@1001", kPassword, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::count("select count(*) from emp") >= 4, kWaitMs);
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // While she is logged out each colleague she has a conversation with sends her some hundred
    // texts; at her next log-in the main window opens the newest conversation on screen and the
    // service hands the backlog over. Each text is stored once, acknowledged to its sender, and
    // read from the database once to be shown: each used to make its chat read all it had loaded
    // again (the work grew with the square of the backlog and held the window for minutes).
    void backlogIntoConversationsSheHas()
    {
        const int burst = 300;
        startConversations(colleagues(), kColleagueEkids, kOwn, kWaitMs);
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("注销")));
        QTRY_VERIFY_WITH_TIMEOUT(WindowController::getInstance()->getWidgetLoginWindow()
                && WindowController::getInstance()->getWidgetLoginWindow()->isVisible(),
            kWaitMs);
        // The service keeps what comes from now on.
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("^logout ekid=10002 "), 1, kWaitMs));
        for (int i = 0; i < kColleagues.size(); ++i) {
            EK_CALL(colleague(i), "PeerMessages.sendBurst", { kOwn, burst, QStringLiteral("积压%1").arg(i), 0 });
            const QRegularExpression kept(QStringLiteral("organisation message ekid=%1 to=10002 sessions=0 ").arg(kColleagueEkids.at(i)));
            QVERIFY(waitWhileGrowing([&] { return m_harness.server().countLogLines(kept); }, burst));
        }

        SqlRowCounter reads(CDatabase::getInstance()->connection(), "select * from msgrecord");
        QVERIFY(reads.attached());
        QVERIFY(logInThroughTheWindow("wangfang@1001", kPassword, kWaitMs));
        const int total = kColleagues.size() * (burst + 1);
        QVERIFY2(waitWhileGrowing([] { return ProgramSteps::count("select count(*) from msgrecord where loginekid = '10002'"); }, total),
            qPrintable(QString("%1 of %2 stored").arg(ProgramSteps::count("select count(*) from msgrecord where loginekid = '10002'")).arg(total)));
        checkStoredOnceAndAcknowledged(colleagues(), kColleagueEkids, kOwnText, burst);
        // The pane on screen shows its colleague's texts once each (those the service's history,
        // asked for as the pane opened, brought first stand above the others).
        ChatWidget *pane = shownPane();
        QVERIFY(pane);
        const int sender = kColleagueEkids.indexOf(pane->peer());
        QVERIFY(sender >= 0);
        QStringList sent = QStringList { "你好" } + burstTexts(QStringLiteral("积压%1").arg(sender), burst);
        std::sort(sent.begin(), sent.end());
        const auto shownSorted = [pane] {
            QStringList shown = shownTexts(pane->recordsList());
            std::sort(shown.begin(), shown.end());
            return shown;
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownSorted(), sent, kWaitMs);
        QVERIFY2(reads.rows() <= 3 * total,
            qPrintable(QString("%1 records read for %2 stored").arg(reads.rows()).arg(total)));
        QVERIFY(mainWindow()->grab().save(EkTest::screenshotPath("chatbacklog-shown.png")));
    }

    // A pane behind another is told nothing while it is hidden; clicked, it shows what came
    // meanwhile, in order, once each.
    void hiddenPaneShowsWhatCameWhenShown()
    {
        clickConversation(kColleagueEkids.at(1));
        clickConversation(kColleagueEkids.at(2));
        ChatWidget *hidden = paneOf(kColleagueEkids.at(1));
        QVERIFY(hidden && !hidden->isVisible());
        const QStringList before = shownTexts(hidden->recordsList());
        const int burst = 20;
        const int receiptsBefore = arrivalReceipts(colleague(1));
        EK_CALL(colleague(1), "PeerMessages.sendBurst", { kOwn, burst, QStringLiteral("隐藏时"), 0 });
        QVERIFY(waitWhileGrowing([&] { return arrivalReceipts(colleague(1)); }, receiptsBefore + burst));
        QCOMPARE(shownTexts(hidden->recordsList()), before);
        clickConversation(kColleagueEkids.at(1));
        QTRY_COMPARE_WITH_TIMEOUT(shownTexts(hidden->recordsList()), before + burstTexts(QStringLiteral("隐藏时"), burst), kWaitMs);
        QVERIFY(mainWindow()->grab().save(EkTest::screenshotPath("chatbacklog-hidden-then-shown.png")));
    }

    // Texts by the thousand into the open pane, at its bottom, at once or a few milliseconds apart
    // (each stored and shown alone): the pane keeps widgets for the rows in or near its view only
    // (it made one for every text that came and only hid them, some 46 KB a text that never came
    // back), and makes them again when scrolled back to.
    void textsIntoTheOpenPaneKeepFewRowWidgets_data()
    {
        QTest::addColumn<int>("intervalMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("one at a time") << 3;
    }

    void textsIntoTheOpenPaneKeepFewRowWidgets()
    {
        QFETCH(int, intervalMs);
        clickConversation(kColleagueEkids.at(1));
        RecordsList *list = shownPane()->recordsList();
        list->scrollToBottom();
        const auto records = [list] {
            int rows = 0;
            for (int row = 0; row < list->count(); ++row)
                rows += list->itemKind(row) == RecordsList::RecordItem ? 1 : 0;
            return rows;
        };
        const int before = records();
        const int burst = 2000;
        const QString prefix = QStringLiteral("开着的窗口%1").arg(intervalMs);
        EK_CALL(colleague(1), "PeerMessages.sendBurst", { kOwn, burst, prefix, intervalMs });
        QVERIFY2(waitWhileGrowing(records, before + burst),
            qPrintable(QString("%1 record rows of %2").arg(records()).arg(before + burst)));
        const auto newestShown = [list](const QString &text) {
            const int last = list->count() - 1;
            auto *row = qobject_cast<RecordWidgetBase *>(list->itemWidget(list->item(last)));
            return row && row->msgId() == list->msgIdOfRow(last)
                && list->visualItemRect(list->item(last)).intersects(list->viewport()->rect())
                && ProgramSteps::row("select content from msgrecord where msgid = ?", { row->msgId() }).value("content") == text;
        };
        QTRY_VERIFY_WITH_TIMEOUT(newestShown(QStringLiteral("%1 %2").arg(prefix).arg(burst)), kWaitMs);
        // The list's own row widgets (its viewport's children, hidden ones too), against the rows
        // its view holds: two views' worth above and below it are kept, the rest given back.
        const auto rowWidgets = [list] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            int widgets = 0;
            for (QObject *child : list->viewport()->children())
                widgets += qobject_cast<RecordWidgetBase *>(child) || qobject_cast<DateTimeItemWidget *>(child) ? 1 : 0;
            return widgets;
        };
        const auto rowsInView = [list] {
            int rows = 0;
            for (int row = 0; row < list->count(); ++row)
                rows += list->visualItemRect(list->item(row)).intersects(list->viewport()->rect()) ? 1 : 0;
            return rows;
        };
        const auto bounded = [&](const QString &where) {
            const int widgets = rowWidgets();
            const int view = rowsInView();
            QVERIFY2(view > 0 && widgets <= 5 * view + 5,
                qPrintable(QString("%1: %2 row widgets for %3 rows in view").arg(where).arg(widgets).arg(view)));
        };
        bounded("at the bottom");
        // Dragged to the top and back, as a person moves the scroll bar.
        QScrollBar *bar = list->verticalScrollBar();
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        QApplication::processEvents();
        int first = 0;
        while (first < list->count() && list->itemKind(first) != RecordsList::RecordItem)
            ++first;
        QTRY_VERIFY(qobject_cast<RecordWidgetBase *>(list->itemWidget(list->item(first))));
        bounded("at the top");
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QTRY_VERIFY_WITH_TIMEOUT(newestShown(QStringLiteral("%1 %2").arg(prefix).arg(burst)), kWaitMs);
        bounded("back at the bottom");
        QVERIFY(mainWindow()->grab().save(EkTest::screenshotPath("chatbacklog-open-pane-after-a-burst.png")));
    }

    // The menu of a bubble stays whole while the texts that come push its row far above the view:
    // the row keeps its widget (whose entries the menu shows) until the menu closes, and 删除
    // chosen then deletes that record.
    void bubbleMenuOutlastsTheTextsThatCome()
    {
        clickConversation(kColleagueEkids.at(1));
        RecordsList *list = shownPane()->recordsList();
        list->scrollToBottom();
        const int last = list->count() - 1;
        const QString msgId = list->msgIdOfRow(last);
        QPointer<RecordContentText> bubble;
        QTRY_VERIFY((bubble = ProgramSteps::bubbleOf<RecordContentText>(list, msgId)) && bubble->isVisible());
        QTest::mouseClick(bubble, Qt::RightButton, Qt::NoModifier, QPoint(bubble->width() - 6, bubble->height() / 2));
        QPointer<QMenu> menu = bubble->menu();
        QVERIFY(menu && QTest::qWaitForWindowExposed(menu, kWaitMs));
        const auto rows = [list] { return list->count(); };
        const int before = rows();
        EK_CALL(colleague(1), "PeerMessages.sendBurst", { kOwn, 300, QStringLiteral("菜单开着"), 0 });
        QVERIFY(waitWhileGrowing(rows, before + 300));
        QVERIFY(!list->visualItemRect(list->item(list->rowOfMsgId(msgId))).intersects(list->viewport()->rect().adjusted(0, -2000, 0, 0)));
        QVERIFY(bubble && menu && menu->isVisible());
        QAction *remove = nullptr;
        for (QAction *action : menu->actions())
            remove = action->text() == QStringLiteral("删除") ? action : remove;
        QVERIFY(remove);
        const QPoint at = menu->actionGeometry(remove).center();
        QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE(list->rowOfMsgId(msgId), -1);
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select nodesplay from msgrecord where msgid = ?", { msgId }), 2, kWaitMs);
    }
};

EK_TEST_PROGRAM_MAIN(TestChatBacklog)

#include "tst_chatbacklog.moc"
