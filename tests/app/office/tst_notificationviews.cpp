#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "functioncontroller.h"
#include "notificationcontroller.h"
#include "orgarchcontroller.h"
#include "qmldoorsteps.h"
#include "qmlpeertest.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
} // namespace

// Organisation notifications in the QML interface of two clients on a real X server against the
// stand-in: 张伟 (A) in this process sends to 王芳 (B, in ekvo-qmlpeer) and 李娜 (C, not logged in).
class TestNotificationViews : public QmlPeerTest
{
    Q_OBJECT

private:
    // B's unread count of a conversation entry (-1 without one), in the whole list or in the
    // unread list, and the tray's blinking.
    QPair<int, bool> bobConversations(const QString &caption = QString("组织通知"), const char *list = "entries")
    {
        const PeerReply reply = m_bob.invoke("Quick.conversations", {});
        const QJsonObject state = reply.result.toObject();
        int unread = -1;
        for (const QJsonValue &entry : state.value(list).toArray()) {
            if (entry.toObject().value("caption").toString() == caption)
                unread = entry.toObject().value("unread").toInt();
        }
        return { unread, state.value("blinking").toBool() };
    }

    // A new notification written in a send window the view opens, besides those known.
    QQuickWindow *compose(QQuickWindow *view, const QString &caption, const QString &content,
        const QList<QQuickWindow *> &known = {})
    {
        click(view, shown(view, "defaultPageButton") ? "defaultPageButton" : "newNotificationButton");
        QQuickWindow *editor = QmlDoorSteps::waitForOtherWindow("newNotification", known);
        if (!editor)
            return nullptr;
        EkTest::typeText(editor, "notificationCaptionField", caption);
        EkTest::typeText(editor, "notificationContentBox", content);
        return editor;
    }

    // The colleague picker the editor's "添加" opens.
    QQuickWindow *recipientFarm(QQuickWindow *editor)
    {
        click(editor, "addNotificationRecipient");
        return waitForWindow("notificationRecipientFarm");
    }

private slots:
    void initTestCase() { logInBoth(kPassword, EKVO_QMLPEER, "10003"); }

    void cleanupTestCase() { quitBob(); }

    void cleanup()
    {
        m_server.control("hold 89 off");
        m_server.control("hold 89/0 off");
        m_server.control("notification-refuse off");
        // A send window left by a failure goes, so that the next opens anew.
        while (QQuickWindow *editor = window("newNotification")) {
            const QPointer<QQuickWindow> closing(editor);
            click(editor, "btnClose");
            QTRY_VERIFY(!closing);
        }
        m_server.control("notification-list off");
    }

    // A sends to B and C; B is alerted, opens and signs it; A sees who signed.
    void notificationIsSentReceivedAndSigned()
    {
        // Opened on the sent page, it fetches the received ones; once they are stored the window
        // turns to the received page, which fetches them again.
        QSignalSpy fetched(NotificationController::getInstance(), &NotificationController::currentRecvMsgChanged);
        FunctionController::getInstance()->openFunction(5, "组织通知");
        QQuickWindow *view = waitForWindow("notificationView");
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "defaultPageButton"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(fetched.count(), 2, kWaitMs);
        QCOMPARE(view->property("curindex").toInt(), 1);
        QCOMPARE(text(view, "defaultPageText"), QString("您还没有接收到组织通知！"));
        QQuickWindow *editor = compose(view, "周五例会", "周五下午三点<b>开会</b>");
        QVERIFY(editor);
        QQuickWindow *farm = recipientFarm(editor);
        QVERIFY(farm);
        pick(farm, { "3" }, "10003");
        pick(farm, { "2", "4" }, "10002");
        click(farm, "selectFinish");
        QTRY_VERIFY(!window("notificationRecipientFarm"));
        QTRY_VERIFY(shown(editor, "notificationRecipient1"));
        screenshot(editor, "notifications-new.png");
        click(editor, "notificationSaveButton");
        QVERIFY(m_server.waitForLog(QRegularExpression("notification ekid=10001 number=\\d+ recipients=2 result=0")));
        QTRY_VERIFY_WITH_TIMEOUT(!window("newNotification"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text(view, "notificationCaption"), QString("周五例会"), kWaitMs);
        QCOMPARE(text(view, "notificationContent"), QString("周五下午三点<b>开会</b>\n"));
        QTRY_COMPARE_WITH_TIMEOUT(text(view, "notificationUnsignedList"), QString("未签阅: 李娜 王芳"), kWaitMs);

        // B: the conversation entry with one unread notification, the tray blinking.
        QVERIFY2(QTest::qWaitFor([this] { return bobConversations("组织通知", "unreadEntries") == qMakePair(1, true); }, kWaitMs),
            QJsonDocument(m_bob.invoke("Quick.conversations", {}).result.toObject()).toJson().constData());
        // The conversation tab lists it too.
        QCOMPARE(bobConversations("组织通知").first, 1);
        bobCalls("Quick.openFunction", { 5 });
        QVERIFY(bobSees("notificationView", "leftBarTab1", true, "visible"));
        bobCalls("Quick.click", { "notificationView", "leftBarTab1" });
        QVERIFY(bobSees("notificationView", "notificationCaption", "周五例会"));
        // The sender is the directory's name of the sending account.
        QVERIFY(QTest::qWaitFor(
            [this] { return bob("notificationView", "notificationSender").toString().endsWith("  张伟"); }, kWaitMs));
        bobCalls("Quick.screenshot", { "notificationView", EkTest::screenshotPath("notifications-b-received.png") });
        bobCalls("Quick.click", { "notificationView", "signButton" });
        QVERIFY(bobSees("notificationView", "alertText", "签阅成功"));
        QVERIFY(bobSees("notificationView", "signButton", false, "visible"));

        // A: B signed, C did not; the sent notification shown follows by itself, and again when
        // chosen.
        QTRY_COMPARE_WITH_TIMEOUT(text(view, "notificationSignedList"), QString("已签阅: 王芳"), kWaitMs);
        QCOMPARE(text(view, "notificationUnsignedList"), QString("未签阅: 李娜"));
        click(view, "sendNotificationRow0");
        QTRY_COMPARE_WITH_TIMEOUT(text(view, "notificationSignedList"), QString("已签阅: 王芳"), kWaitMs);
        QCOMPARE(text(view, "notificationUnsignedList"), QString("未签阅: 李娜"));
        screenshot(view, "notifications-a-sent.png");
    }

    // A send the service refuses keeps the send window and what was written.
    void refusedSendKeepsTheWindow()
    {
        QQuickWindow *view = waitForWindow("notificationView");
        QVERIFY(view);
        QQuickWindow *editor = compose(view, "被拒", "这条会被拒绝");
        QVERIFY(editor);
        QQuickWindow *farm = recipientFarm(editor);
        QVERIFY(farm);
        pick(farm, { "3" }, "10003");
        click(farm, "selectFinish");
        QVERIFY(!m_server.control("notification-refuse on").isEmpty());
        click(editor, "notificationSaveButton");
        QVERIFY(m_server.waitForLog(QRegularExpression("notification ekid=10001 number=\\d+ recipients=0 result=1")));
        QTRY_COMPARE_WITH_TIMEOUT(text(editor, "alertText"), QString("新建通知失败"), kWaitMs);
        // Told once, where it was written: the notifications window behind says nothing.
        QVERIFY(!EkTest::itemShown(view, "alertText") || text(view, "alertText") != QString("新建通知失败"));
        QVERIFY(window("newNotification"));
        QCOMPARE(text(editor, "notificationCaptionField"), QString("被拒"));
        QCOMPARE(text(editor, "notificationContentBox"), QString("这条会被拒绝"));
        // Sent again once the service accepts: the window goes.
        QVERIFY(!m_server.control("notification-refuse off").isEmpty());
        click(editor, "notificationSaveButton");
        QVERIFY(m_server.waitForLog(QRegularExpression("notification ekid=10001 number=\\d+ recipients=1 result=0")));
        QTRY_VERIFY_WITH_TIMEOUT(!window("newNotification"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text(view, "notificationCaption"), QString("被拒"), kWaitMs);
    }

    // Two send windows, each opened from its own 组织通知 window (the first closed meanwhile, as the
    // send window lives on its own), send to 王芳 while the service holds the answers; the first
    // is refused, the second taken. The refusal is told in the first window alone (or, that window
    // closed, nowhere): the second still waits, and goes once its own answer comes.
    void twoSendWindowsEachTakeTheirOwnAnswer_data()
    {
        QTest::addColumn<bool>("firstClosed");
        QTest::newRow("both open") << false;
        QTest::newRow("the first closed meanwhile") << true;
    }

    void twoSendWindowsEachTakeTheirOwnAnswer()
    {
        QFETCH(bool, firstClosed);
        QSignalSpy answers(NotificationController::getInstance(), &NotificationController::sendMsgResult);
        QVERIFY(!m_server.control("hold 89/0 on").isEmpty());
        const QString row = QTest::currentDataTag();
        QList<QQuickWindow *> editors;
        for (int i = 0; i < 2; ++i) {
            if (QQuickWindow *shownView = window("notificationView")) {
                const QPointer<QQuickWindow> closing(shownView);
                click(shownView, "btnClose");
                QTRY_VERIFY(!closing);
            }
            QVERIFY(EkTest::activateWindow(QmlDoorSteps::mainView(), kWaitMs));
            QmlDoorSteps::clickAppTile("组织通知");
            QQuickWindow *view = waitForWindow("notificationView");
            QVERIFY(view && EkTest::activateWindow(view, kWaitMs));
            // Opened on the sent page, the window turns to the received page once the received ones
            // it fetched are stored; written from there, as a click on the sent page's "+" may come
            // while it turns and land on nothing.
            QTRY_VERIFY_WITH_TIMEOUT(view->property("curindex").toInt() == 1
                    && (shown(view, "defaultPageButton") || shown(view, "newNotificationButton")),
                kWaitMs);
            QQuickWindow *editor = compose(view, QString("第%1窗").arg(i + 1), row + QString("第%1个窗口写的").arg(i + 1), editors);
            QVERIFY(editor);
            editors << editor;
            QQuickWindow *farm = recipientFarm(editor);
            QVERIFY(farm);
            pick(farm, { "2", "4" }, "10002");
            click(farm, "selectFinish");
            QTRY_VERIFY(shown(editor, "notificationRecipient0"));
            const int held = m_server.countLogLines(QRegularExpression("command 89/0 held"));
            click(editor, "notificationSaveButton");
            QVERIFY(m_server.waitForLog(QRegularExpression("command 89/0 held"), held + 1));
        }
        const QPointer<QQuickWindow> first(editors.at(0));
        const QPointer<QQuickWindow> second(editors.at(1));
        if (firstClosed) {
            click(first, "btnClose");
            QTRY_VERIFY(!first);
        }

        // The first answer, a refusal.
        QVERIFY(!m_server.control("notification-refuse on").isEmpty());
        QCOMPARE(m_server.control("hold 89/0 next").value("answered").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, kWaitMs);
        QCOMPARE(answers.first().first().toMap().value("result").toInt(), 1);
        if (!firstClosed) {
            QTRY_COMPARE(text(first, "alertText"), QString("新建通知失败"));
            QVERIFY(property(first, "notificationSaveButton", "enabled").toBool());
            QCOMPARE(text(first, "notificationContentBox"), row + QString("第1个窗口写的"));
        }
        QVERIFY2(second, "the second window closed on the first one's answer");
        QVERIFY2(!property(second, "notificationSaveButton", "enabled").toBool(),
            "the second window took the first one's answer as its own");
        QVERIFY(!shown(second, "alertText"));
        if (!firstClosed)
            screenshot(first, "notifications-two-windows-refused.png");
        screenshot(second, QString("notifications-two-windows-waiting-%1.png").arg(firstClosed ? "alone" : "beside"));

        // The second answer, taken: its window goes, and the notifications window shows it sent.
        QVERIFY(!m_server.control("notification-refuse off").isEmpty());
        QCOMPARE(m_server.control("hold 89/0 off").value("answered").toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!second, kWaitMs);
        QCOMPARE(answers.count(), 2);
        QQuickWindow *view = window("notificationView");
        QVERIFY(view);
        QTRY_COMPARE_WITH_TIMEOUT(text(view, "notificationCaption"), QString("第2窗"), kWaitMs);
        if (!firstClosed) {
            QVERIFY(first && first->isVisible());
            QCOMPARE(text(first, "notificationCaptionField"), QString("第1窗"));
            click(first, "btnClose");
            QTRY_VERIFY(!first);
        }
    }

    // The recipient picker follows the directory: a department unticked takes off the colleagues
    // its tick chose, also one moved to another department since; a chip taken off unticks its
    // department; a colleague removed from the directory leaves the choice and gets nothing.
    void recipientChoiceFollowsTheDirectory()
    {
        // A, the administrator, keeps the directory meanwhile (as in the organisation's maintenance
        // window): 项目3组 under 研发部 with 张三 and 李四.
        OrgArchController *org = OrgArchController::getInstance();
        org->editDept(QVariantMap { { "orgid", "1001" }, { "edittype", 0 }, { "parentno", "2" }, { "deptno", "83" },
            { "name", "项目3组" }, { "extra", "9" } });
        QTRY_COMPARE_WITH_TIMEOUT(org->getDeptNameById("83"), QString("项目3组"), kWaitMs);
        QHash<QString, QJsonObject> people;
        for (const auto &[phone, name] : { std::pair<QString, QString> { "13922220001", "张三" }, { "13922220002", "李四" } }) {
            QJsonObject employee { { "orgid", "1001" }, { "edittype", 0 }, { "ekid", 0 }, { "deptno", "83" },
                { "userid", phone }, { "name", name }, { "phone", phone }, { "password", "first-pw" },
                { "usertype", 1 }, { "extra", "0" } };
            org->editEmp(employee.toVariantMap());
            QTRY_VERIFY_WITH_TIMEOUT(org->getEmpByUserId("1001", phone).value("ekid").toInt() > 0, kWaitMs);
            employee.insert("ekid", org->getEmpByUserId("1001", phone).value("ekid").toInt());
            people.insert(name, employee);
        }
        const QString zhang = QString::number(people["张三"]["ekid"].toInt());
        const QString li = QString::number(people["李四"]["ekid"].toInt());

        QQuickWindow *view = waitForWindow("notificationView");
        QVERIFY(view);
        QQuickWindow *editor = compose(view, "目录变了", "收件人跟着目录");
        QVERIFY(editor);
        QQuickWindow *farm = recipientFarm(editor);
        QVERIFY(farm);
        // 项目3组's row under 研发部 (a change of the directory builds the tree anew, at its top).
        const auto showDept = [farm] {
            QVERIFY(EkTest::activateWindow(farm, kWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(shown(farm, "selectDept_2") || shown(farm, "selectBack"), kWaitMs);
            QVERIFY(QmlDoorSteps::showSelectionLevel(farm, { "2" }));
            QTRY_VERIFY_WITH_TIMEOUT(shown(farm, "selectDeptTick_83"), kWaitMs);
        };
        showDept();
        click(farm, "selectDeptTick_83");
        QTRY_VERIFY(shown(farm, "chosen_" + zhang) && shown(farm, "chosen_" + li));
        // 张三 moves to 研发部; 项目3组 unticked takes off both it chose.
        QJsonObject moved = people["张三"];
        moved.insert("edittype", 1);
        moved.insert("deptno", "2");
        org->editEmp(moved.toVariantMap());
        QTRY_COMPARE_WITH_TIMEOUT(org->getEmpByEkid(1001, zhang).value("deptno").toString(), QString("2"), kWaitMs);
        // The tree built anew keeps 研发部 open: 张三 shows there now, beside 项目3组, still ticked.
        QTRY_VERIFY_WITH_TIMEOUT(shown(farm, "selectRow_" + zhang), kWaitMs);
        QVERIFY(shown(farm, "selectBack"));
        QTRY_VERIFY(QmlDoorSteps::selectionTicked(farm, "selectDept_83"));
        click(farm, "selectDeptTick_83");
        QTRY_VERIFY(!shown(farm, "chosen_" + zhang) && !shown(farm, "chosen_" + li));
        showDept();
        QVERIFY(!QmlDoorSteps::selectionTicked(farm, "selectDept_83"));
        screenshot(farm, "notifications-farm-unticked.png");
        // Ticked again it chooses 李四; his chip taken off unticks it.
        click(farm, "selectDeptTick_83");
        QTRY_VERIFY(shown(farm, "chosen_" + li));
        QVERIFY(!shown(farm, "chosen_" + zhang));
        showDept();
        QTRY_VERIFY(QmlDoorSteps::selectionTicked(farm, "selectDept_83"));
        click(farm, "chosen_" + li);
        QTRY_VERIFY(!shown(farm, "chosen_" + li));
        showDept();
        QTRY_VERIFY(!QmlDoorSteps::selectionTicked(farm, "selectDept_83"));

        // Both chosen one by one; 李四 removed from the directory leaves the choice.
        QVERIFY(QmlDoorSteps::showSelectionLevel(farm, { "2" }));
        QTRY_VERIFY_WITH_TIMEOUT(shown(farm, "selectRow_" + zhang), kWaitMs);
        click(farm, "selectRow_" + zhang);
        QVERIFY(QmlDoorSteps::showSelectionLevel(farm, { "2", "83" }));
        QTRY_VERIFY_WITH_TIMEOUT(shown(farm, "selectRow_" + li), kWaitMs);
        click(farm, "selectRow_" + li);
        QTRY_VERIFY(shown(farm, "chosen_" + zhang) && shown(farm, "chosen_" + li));
        QJsonObject removed = people["李四"];
        removed.insert("edittype", 2);
        org->editEmp(removed.toVariantMap());
        QTRY_VERIFY_WITH_TIMEOUT(!shown(farm, "chosen_" + li), kWaitMs);
        QVERIFY(shown(farm, "chosen_" + zhang));
        screenshot(farm, "notifications-farm-removed.png");
        click(farm, "selectFinish");
        QTRY_VERIFY(!window("notificationRecipientFarm"));
        QTRY_VERIFY(shown(editor, "notificationRecipient0"));
        QVERIFY(!shown(editor, "notificationRecipient1"));
        click(editor, "notificationSaveButton");
        QVERIFY(m_server.waitForLog(QRegularExpression("notification ekid=10001 number=\\d+ recipients=1 result=0")));
        QTRY_VERIFY_WITH_TIMEOUT(!window("newNotification"), kWaitMs);
    }

    // A plan A assigns to B reaches B's work-alert view; a double click opens it in the item
    // window; "清空所有记录" empties the view. A pushed customer notice fills the customer view.
    void alertsReachTheColleague()
    {
        FunctionController::getInstance()->openFunction(1, "项目计划");
        QQuickWindow *plans = waitForWindow("planView");
        QVERIFY(plans);
        QTRY_VERIFY_WITH_TIMEOUT(shown(plans, "defaultPageButton"), kWaitMs);
        click(plans, "defaultPageButton");
        QQuickWindow *editor = waitForWindow("newPlanView");
        QVERIFY(editor);
        QVERIFY(EkTest::typeText(editor, "planTitleField", "季度总结"));
        QVERIFY(EkTest::typeText(editor, "planContentBox", "整理本季度的工作"));
        // 张伟 (总经办) executes it too: only an executor who created it changes it later.
        click(editor, "planAddAssigned");
        QQuickWindow *farm = waitForWindow("planAssignFarm");
        QVERIFY(farm);
        pick(farm, { "1" }, "10001");
        click(farm, "selectFinish");
        QTRY_VERIFY(!window("planAssignFarm"));
        click(editor, "planAddAssigned");
        QVERIFY((farm = waitForWindow("planAssignFarm")));
        pick(farm, { "2", "4" }, "10002");
        click(farm, "selectFinish");
        click(editor, "newPlanSaveButton");
        QVERIFY(m_server.waitForLog(QRegularExpression("plan ekid=10001 edit=0 planid=\\d+ result=0")));
        QTRY_VERIFY_WITH_TIMEOUT(!window("newPlanView"), kWaitMs);

        const QString sentence = QString("张伟指派一个%1给你").arg(FunctionController::getInstance()->getFunctionName(1));
        QVERIFY(QTest::qWaitFor(
            [this] { return bobConversations("工作提醒", "unreadEntries") == qMakePair(1, true); }, kWaitMs));
        QCOMPARE(bobConversations("工作提醒").first, 1);
        bobCalls("Quick.openAlertView", { 0 });
        QVERIFY(bobSees("workAlertView", "alertRowSentence", sentence));
        QCOMPARE(bob("workAlertView", "alertRowDetail").toString(), QString("季度总结"));
        QCOMPARE(bob("workAlertView", "alertDay").toString(), QDate::currentDate().toString("yyyy-MM-dd"));
        bobCalls("Quick.screenshot", { "workAlertView", EkTest::screenshotPath("notifications-b-workalert.png") });
        // The view asked for B's plans again; once they are in, the item window shows the plan.
        QVERIFY(QTest::qWaitFor(
            [this] {
                m_bob.invoke("Quick.doubleClick", { "workAlertView", "workAlertRow0" });
                return bob("viewFrame", "planShownContent").toString() == QString("整理本季度的工作");
            },
            kWaitMs));
        bobCalls("Quick.screenshot", { "viewFrame", EkTest::screenshotPath("notifications-b-plan.png") });
        // A changes the plan: B's open item window follows.
        click(plans, "planRow0");
        QTRY_VERIFY(property(plans, "planEditButton", "enabled").toBool());
        click(plans, "planEditButton");
        QTRY_VERIFY(shown(plans, "planEditSave"));
        QVERIFY(EkTest::retypeText(plans, "planContentBox", "整理本季度和下季度的工作"));
        click(plans, "planEditSave");
        QVERIFY(m_server.waitForLog(QRegularExpression("plan ekid=10001 edit=1 planid=\\d+ result=0")));
        QVERIFY(bobSees("viewFrame", "planShownContent", "整理本季度和下季度的工作"));
        bobCalls("Quick.click", { "workAlertView", "clearAllLink" });
        QVERIFY(bobSees("workAlertView", "alertEmptyText", "暂时没有工作分配o(∩_∩)o ~~"));

        const QString customer = R"({"type":4,"data":[{"usertype":0,"edittype":1,"createekid":10001,)"
                                 R"("userid":"crm-7","name":"<b>客户甲</b>","editdate":"%1"}]})";
        QVERIFY(!m_server.control("push-notice 1001 " + customer.arg(QDateTime::currentDateTime().toString(
                                                               "yyyy-MM-dd hh:mm:ss")))
                     .isEmpty());
        QVERIFY(QTest::qWaitFor(
            [this] { return bobConversations("客户提醒", "unreadEntries") == qMakePair(1, true); }, kWaitMs));
        QCOMPARE(bobConversations("客户提醒").first, 1);
        bobCalls("Quick.openAlertView", { 2 });
        QVERIFY(bobSees("orgCrmAlertView", "alertRowSentence", "张伟更新了<b>客户甲</b>的信息"));
        QCOMPARE(bob("orgCrmAlertView", "alertRowDetail").toString(), QString("[<b>客户甲</b>]"));
        bobCalls("Quick.screenshot", { "orgCrmAlertView", EkTest::screenshotPath("notifications-b-crmalert.png") });
    }

    // B signs one notification and shows another before the answer comes: the answer marks the
    // one signed, and the one shown can still be signed.
    void signAnswerMarksTheNotificationSigned()
    {
        QQuickWindow *view = waitForWindow("notificationView");
        QVERIFY(view);
        QStringList numbers;
        for (const QString &caption : { QString("通知甲"), QString("通知乙") }) {
            QQuickWindow *editor = compose(view, caption, caption + "的内容");
            QVERIFY(editor);
            QQuickWindow *farm = recipientFarm(editor);
            QVERIFY(farm);
            pick(farm, { "2", "4" }, "10002");
            click(farm, "selectFinish");
            QTRY_VERIFY(!window("notificationRecipientFarm"));
            const int from = m_server.logLines().size();
            click(editor, "notificationSaveButton");
            numbers << m_server.waitForCapture(
                QRegularExpression("notification ekid=10001 number=(\\d+) recipients=1 result=0"), from);
            QVERIFY(!numbers.last().isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(!window("newNotification"), kWaitMs);
        }
        const auto captions = [this] {
            return m_bob.invoke("Quick.texts", { "notificationView", "notificationRowCaption" }).result.toArray();
        };
        QVERIFY(QTest::qWaitFor(
            [&] { return captions().contains(QJsonValue("通知甲")) && captions().contains(QJsonValue("通知乙")); },
            kWaitMs));
        // The badge of B's row of that caption (each row has both).
        const auto badge = [this, &captions](const QString &caption) {
            const QJsonArray badges =
                m_bob.invoke("Quick.texts", { "notificationView", "notificationBadgeText" }).result.toArray();
            const int row = captions().toVariantList().indexOf(caption);
            return row < 0 || row >= badges.size() ? QString() : badges.at(row).toString();
        };

        // 组织通知 → 接收通知 from B's main window; its list fetch is kept back, so nothing turns
        // the list meanwhile.
        QVERIFY(!m_server.control("notification-list hold").isEmpty());
        bobCalls("Quick.click", { "mainView", "appTab" });
        QVERIFY(bobSees("mainView", "appTile_组织通知", true, "visible"));
        bobCalls("Quick.click", { "mainView", "appTile_组织通知" });
        QVERIFY(bobSees("notificationView", "leftBarTab1", true, "visible"));
        bobCalls("Quick.click", { "notificationView", "leftBarTab1" });
        QVERIFY(bobSees("notificationView", "recvNotificationRow2", true, "visible"));
        const auto showRow = [this](const QString &caption) {
            for (int row = 0; row < 3; ++row) {
                bobCalls("Quick.click", { "notificationView", QString("recvNotificationRow%1").arg(row) });
                if (bob("notificationView", "notificationCaption").toString() == caption)
                    return true;
            }
            return false;
        };

        QVERIFY(!m_server.control("hold 89 on").isEmpty());
        QVERIFY(showRow("通知乙"));
        QVERIFY(bobSees("notificationView", "signButton", true, "visible"));
        const int signedFrom = m_server.logLines().size();
        bobCalls("Quick.click", { "notificationView", "signButton" });
        QVERIFY(showRow("通知甲"));
        QVERIFY(!m_server.control("hold 89 off").isEmpty());
        QCOMPARE(m_server.waitForCapture(QRegularExpression("notification sign ekid=10002 number=(\\d+) result=0"),
                     signedFrom),
            numbers.at(1));
        QVERIFY2(QTest::qWaitFor([&] { return badge("通知乙") == QString("已签阅"); }, kWaitMs),
            qPrintable(badge("通知乙")));
        QCOMPARE(badge("通知甲"), QString("未签阅"));
        QCOMPARE(bob("notificationView", "notificationCaption").toString(), QString("通知甲"));
        QVERIFY(bobSees("notificationView", "signButton", true, "visible"));
        bobCalls("Quick.screenshot", { "notificationView", EkTest::screenshotPath("notifications-b-sign-other.png") });
        QVERIFY(showRow("通知乙"));
        QVERIFY(bobSees("notificationView", "signButton", false, "visible"));

        // The one shown is signed in its turn.
        QVERIFY(showRow("通知甲"));
        const int secondFrom = m_server.logLines().size();
        bobCalls("Quick.click", { "notificationView", "signButton" });
        QCOMPARE(m_server.waitForCapture(QRegularExpression("notification sign ekid=10002 number=(\\d+) result=0"),
                     secondFrom),
            numbers.at(0));
        QVERIFY(QTest::qWaitFor([&] { return badge("通知甲") == QString("已签阅"); }, kWaitMs));
        QVERIFY(bobSees("notificationView", "signButton", false, "visible"));
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestNotificationViews)

#include "tst_notificationviews.moc"
