#include "cdatabase.h"
#include "core.h"
#include "desktopcatcher.h"
#include "ekqmlprogrammain.h"
#include "ekutils.h"
#include "entrypointsteps.h"
#include "mainwindowsteps.h"
#include "messageboxcloser.h"
#include "orgcrmrelatedcontroller.h"
#include "programsteps.h"
#include "qmlpeertest.h"
#include "mytreeview.h"
#include "treemodel.h"
#include "userlistwidget.h"
#include "midmaincontrol.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const QString kCustomer = QStringLiteral("陈客户");
const QString kFirstCustomer = QStringLiteral("李先生");
const QString kRecord = QStringLiteral("带样品上门拜访");
const QString kAttachment = QStringLiteral("样品清单#2.txt");
const char *const kEditor = "newOrgCrmUserView";

QModelIndex customerGroup()
{
    return MainWindowSteps::groupRow(TreeModel::ItemTypeRole, QStringLiteral("crm"));
}

QModelIndex customerRow()
{
    return MainWindowSteps::treeRow(customerGroup(), TreeModel::ContactNameRole, kCustomer);
}

QModelIndex firstCustomerRow()
{
    return MainWindowSteps::treeRow(customerGroup(), TreeModel::ContactNameRole, kFirstCustomer);
}

QString inMinutes(int minutes)
{
    return QDateTime::currentDateTime().addSecs(60 * minutes).toString(QStringLiteral("yyyy-MM-dd hh:mm:00"));
}

} // namespace

// The customer register through its doors in both interfaces: 张伟 (A, the widget interface in
// this process) adds a customer through "我的客户" → "添加客户" and shares it with 王芳 (B, the QML
// interface in ekvo-qmlpeer); B finds it under "我的客户" of the organisation tab and adds a visit
// record with an attachment through the customer's menu; A opens the record from the customer's
// card and opens the attachment.
class TestOrgCrmDoors : public QmlPeerTest
{
    Q_OBJECT

private:
    QTemporaryDir m_files;
    std::unique_ptr<DesktopCatcher> m_desktop;

    // The row is looked up once the main window is active, as a person clicks in it: an
    // activation arriving late (after the customer editor closed) would shut the menu.
    static void treeMenuEntry(QModelIndex (*find)(), const QString &text)
    {
        QWidget *main = MainWindowSteps::mainWindow();
        if (!main->isActiveWindow()) {
            main->activateWindow();
            (void)QTest::qWaitForWindowActive(main);
        }
        const QModelIndex row = find();
        QVERIFY(row.isValid());
        MainWindowSteps::rightClickTreeRow(row);
        QVERIFY2(EntryPointSteps::clickMenuEntry(Core::getInstance()->lastMenu(), text), qPrintable(text));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_server.start({ "--seed-password", kPassword }), qPrintable(m_server.errorText()));
        ProgramSteps::useServer(m_server);
        logInQmlPeer(m_bob, QStringLiteral("13800010002@1001"), kPassword, EKVO_QMLPEER, 0.1);
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
        QCOMPARE(m_server.control("server-info 10001").value("sent").toInt(), 1);
        QCOMPARE(m_server.control("server-info 10002").value("sent").toInt(), 1);
        QVERIFY(m_files.isValid());
        m_desktop = std::make_unique<DesktopCatcher>();
    }
    void cleanupTestCase()
    {
        m_desktop.reset();
        quitBob();
    }

    // A customer added from the group's menu shows at once, its group opened and the customer
    // selected; a double click closes and opens the group as a person does, the group's arrow
    // stays while it is selected, and its "刷新" keeps the customer and leaves the rest of the
    // tree as it was.
    void addedCustomerShowsInTheGroupItsCreatorOpens()
    {
        MainWindowSteps::clickTab(2);
        MyTreeView *tree = MainWindowSteps::middle()->userList()->treeView();
        treeMenuEntry(customerGroup, QStringLiteral("添加客户"));
        QQuickWindow *editor = waitForWindow(kEditor);
        QVERIFY(editor);
        QVERIFY(EkTest::typeText(editor, "crmField_name", kFirstCustomer, kWaitMs));
        QVERIFY(EkTest::typeText(editor, "crmField_phone", "13912345678", kWaitMs));
        click(editor, "crmEditorSave");
        QTRY_VERIFY(!editor->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from orgcrmuser where crmusername = ? and createtype = 0", { kFirstCustomer }),
            1, kWaitMs);

        const auto showsInTree = [tree] {
            const QModelIndex row = MainWindowSteps::treeRow(customerGroup(), TreeModel::ContactNameRole, kFirstCustomer);
            return row.isValid() && tree->isExpanded(customerGroup()) && !tree->visualRect(row).isEmpty();
        };
        // Saved: the group opens on the new customer, selected.
        QTRY_VERIFY_WITH_TIMEOUT(showsInTree(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(tree->selectionModel()->isSelected(
                                     MainWindowSteps::treeRow(customerGroup(), TreeModel::ContactNameRole, kFirstCustomer)),
            kWaitMs);
        QVERIFY(MainWindowSteps::mainWindow()->grab().save(EkTest::screenshotPath("orgcrm-doors-widget-saved.png")));
        MainWindowSteps::doubleClickTreeRow(customerGroup());
        QTRY_VERIFY(!tree->isExpanded(customerGroup()));
        MainWindowSteps::doubleClickTreeRow(customerGroup());
        QTRY_VERIFY_WITH_TIMEOUT(showsInTree(), kWaitMs);
        QVERIFY(tree->selectionModel()->isSelected(customerGroup()));
        QVERIFY2(MainWindowSteps::branchArrowShows(customerGroup()), "the selected group lost its arrow");
        QVERIFY(MainWindowSteps::mainWindow()->grab().save(EkTest::screenshotPath("orgcrm-doors-widget-new-customer.png")));

        const QModelIndex organisation = tree->model()->index(1, 0);
        QVERIFY(tree->isExpanded(organisation));
        treeMenuEntry(customerGroup, QStringLiteral("刷新"));
        QTRY_VERIFY_WITH_TIMEOUT(showsInTree(), kWaitMs);
        QVERIFY(tree->isExpanded(tree->model()->index(1, 0)));
        QVERIFY(MainWindowSteps::mainWindow()->grab().save(EkTest::screenshotPath("orgcrm-doors-widget-refreshed.png")));
    }

    // The editor's rules, from the group's menu: a field takes nothing its rule cannot begin with;
    // what breaks a rule at the save shows why, and the customer is neither stored nor sent.
    void editorRefusesWhatBreaksItsRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("电话 of letters") << "tel" << "abc-phone" << "" << "";
        QTest::newRow("电话 cut short") << "tel" << "021-1234" << "021-1234" << "输入的电话格式错误";
        QTest::newRow("邮箱") << "email" << "not-an-email" << "notanemail" << "输入的邮箱格式错误";
        QTest::newRow("排序编号") << "order" << "7" << "7" << "输入的排序编号格式错误";
        QTest::newRow("手机") << "phone" << "1391234" << "1391234" << "输入的手机号格式错误";
        QTest::newRow("地址 of 60 characters") << "address" << QString(60, QChar(0x8def)) << QString(50, QChar(0x8def)) << "";
    }

    void editorRefusesWhatBreaksItsRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, refusal);
        const QString name = QStringLiteral("规则客户") + QString::fromUtf8(QTest::currentDataTag()).left(8);
        const QString stored = QStringLiteral("select count(*) from orgcrmuser where crmusername = ?");
        MainWindowSteps::clickTab(2);
        treeMenuEntry(customerGroup, QStringLiteral("添加客户"));
        QQuickWindow *editor = waitForWindow(kEditor);
        QVERIFY(editor);
        QCOMPARE(property(editor, "crmField_order", "placeholderText").toString(), QString("请输入排序编号(例:001)"));
        QCOMPARE(property(editor, "crmField_remark", "placeholderText").toString(), QString("添加对客户的备注信息"));
        QVERIFY(EkTest::typeText(editor, "crmField_name", name, kWaitMs));
        QVERIFY(EkTest::typeText(editor, "crmField_" + field, typed, kWaitMs));
        QTRY_COMPARE(text(editor, "crmField_" + field), kept);
        click(editor, "crmEditorSave");
        if (refusal.isEmpty()) {
            QTRY_VERIFY(!editor->isVisible());
            QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(stored + " and createtype = 0", { name }), 1, kWaitMs);
            const QString column = field == "order" ? "orderid" : field;
            QCOMPARE(ProgramSteps::row("select * from orgcrmuser where crmusername = ?", { name }).value(column).toString(),
                kept);
            return;
        }
        QTRY_VERIFY(shown(editor, "alert") && text(editor, "alertText") == refusal);
        screenshot(editor, QStringLiteral("orgcrm-doors-editor-refuses-%1.png").arg(field));
        QVERIFY(editor->isVisible());
        QCOMPARE(ProgramSteps::count(stored, { name }), 0);
        click(editor, "crmEditorCancel");
        QTRY_VERIFY(!editor->isVisible());
        QCOMPARE(ProgramSteps::count(stored, { name }), 0);
    }

    // A visit record from the customer's menu whose reminders became past while it was written:
    // the save unticks them, says which, and sends nothing; the next save sends what is left.
    void recordSaveUnticksRemindersAlreadyPast()
    {
        MainWindowSteps::clickTab(2);
        QVERIFY(MainWindowSteps::expandTreeRow(customerGroup(), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(firstCustomerRow().isValid(), kWaitMs);
        treeMenuEntry(firstCustomerRow, QStringLiteral("添加记录"));
        QQuickWindow *editor = waitForWindow("newVisitingClientsRecordView");
        QVERIFY(editor);
        const QString content = QStringLiteral("电话约下午面谈");
        QVERIFY(EkTest::typeText(editor, "crmRecordContent", content, kWaitMs));
        typeOver(editor, "crmRecordRunTime", inMinutes(3 * 1440));
        for (const char *choice : { "crmRecordWarn5", "crmRecordWarn60", "crmRecordWarn1440" }) {
            click(editor, choice);
            QTRY_VERIFY(property(editor, choice, "checked").toBool());
        }
        // The appointment moves closer: an hour and a day before it lie in the past.
        const QString runtime = inMinutes(40);
        typeOver(editor, "crmRecordRunTime", runtime);
        QTRY_COMPARE(text(editor, "crmRecordRunTime"), runtime);
        click(editor, "crmRecordSave");
        QTRY_VERIFY(shown(editor, "alert")
            && text(editor, "alertText")
                == QStringLiteral("设置的提前一小时提醒时间早于当前时间\n设置的提前一天提醒时间早于当前时间"));
        screenshot(editor, "orgcrm-doors-record-reminders-past.png");
        QVERIFY(editor->isVisible());
        QVERIFY(property(editor, "crmRecordWarn5", "checked").toBool());
        QVERIFY(!property(editor, "crmRecordWarn60", "checked").toBool());
        QVERIFY(!property(editor, "crmRecordWarn1440", "checked").toBool());
        const QString records = QStringLiteral("select count(*) from orgcrmmsg where msgcontent = ?");
        QCOMPARE(ProgramSteps::count(records, { content }), 0);

        click(editor, "crmRecordSave");
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(records + " and createtype = 0", { content }), 1, kWaitMs);
        const QString packid
            = ProgramSteps::row("select packid from orgcrmmsg where msgcontent = ?", { content }).value("packid").toString();
        QCOMPARE(OrgCrmRelatedController::getInstance()->getOrgCrmMsgWarnList(packid), QVariantList({ 5 }));
    }

    // The appointment typed over digit by digit from a time set first: a digit typed over may
    // pass through a time that cannot be (a "2" over "19" gives hour 29), and the field keeps what
    // is typed while the typing goes on. A time still unreadable when the typing ends (a click on
    // to the address, or the save) is refused and the field shows now; the save sends nothing.
    void recordTimeTypedOverKeepsWhatIsTyped_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("typed"); // one after the other, each from the field's start
        QTest::addColumn<bool>("saved");        // the typing ends with Alt+S, not a click on
        QTest::addColumn<QString>("kept");      // empty: refused, the field shows now
        const QString evening = QStringLiteral("2030-06-15 19:30:00");
        const QString impossible = QStringLiteral("2030-06-15 29:00:00");
        QTest::newRow("20:05 over 19:30") << evening << QStringList { "2030-06-15 20:05:00" } << false
                                          << "2030-06-15 20:05:00";
        QTest::newRow("09:00 over 23:59") << "2030-06-15 23:59:00" << QStringList { "2030-06-16 09:00:00" } << false
                                          << "2030-06-16 09:00:00";
        QTest::newRow("31 Jan over 28 Feb") << "2030-02-28 10:00:00" << QStringList { "2030-01-31 10:00:00" } << false
                                            << "2030-01-31 10:00:00";
        QTest::newRow("28 Feb over 31 Jan") << "2030-01-31 10:00:00" << QStringList { "2030-02-28 10:00:00" } << false
                                            << "2030-02-28 10:00:00";
        QTest::newRow("29:00 then corrected") << evening << QStringList { impossible, "2030-06-15 20:00:00" } << false
                                              << "2030-06-15 20:00:00";
        QTest::newRow("29:00 left") << evening << QStringList { impossible } << false << QString();
        QTest::newRow("29:00 saved") << evening << QStringList { impossible } << true << QString();
    }

    void recordTimeTypedOverKeepsWhatIsTyped()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, typed);
        QFETCH(bool, saved);
        QFETCH(QString, kept);
        const char *const window = "newVisitingClientsRecordView";
        const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        MainWindowSteps::clickTab(2);
        QVERIFY(MainWindowSteps::expandTreeRow(customerGroup(), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(firstCustomerRow().isValid(), kWaitMs);
        treeMenuEntry(firstCustomerRow, QStringLiteral("添加记录"));
        QQuickWindow *editor = waitForWindow(window);
        QVERIFY(editor);
        auto closeEditor = qScopeGuard([window] {
            if (QQuickWindow *open = EkTest::shownWindow(window))
                EkTest::clickNamed(open, "crmRecordCancel");
        });
        // The field starts as now: here, the start.
        QQuickItem *field = EkTest::windowItem(editor, "crmRecordRunTime");
        QVERIFY(field);
        QVERIFY(field->setProperty("text", start));
        for (const QString &time : typed) {
            typeOver(editor, "crmRecordRunTime", time);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(text(editor, "crmRecordRunTime"), time);
            QVERIFY(!shown(editor, "alert"));
        }
        const QDateTime before = QDateTime::fromString(QDateTime::currentDateTime().toString(format), format);
        if (saved) {
            QTest::keyClick(editor, Qt::Key_S, Qt::AltModifier);
        } else {
            QVERIFY(EkTest::clickItem(editor, EkTest::windowItem(editor, "crmRecordAddress")));
            QTRY_VERIFY(!field->hasActiveFocus());
        }
        if (!kept.isEmpty()) {
            QCOMPARE(text(editor, "crmRecordRunTime"), kept);
            QVERIFY(!shown(editor, "alert"));
        } else {
            QTRY_VERIFY(shown(editor, "alert") && text(editor, "alertText") == QStringLiteral("设置时间格式错误"));
            const QDateTime now = QDateTime::fromString(text(editor, "crmRecordRunTime"), format);
            QVERIFY2(now >= before && now <= QDateTime::currentDateTime(), qPrintable(text(editor, "crmRecordRunTime")));
            QVERIFY(EkTest::shownWindow(window));
        }
        screenshot(editor,
            QStringLiteral("orgcrm-doors-record-time-%1.png")
                .arg(QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression("[^0-9A-Za-z]+"), "-")));
        click(editor, "crmRecordCancel");
        QTRY_VERIFY(!EkTest::shownWindow(window));
        QCOMPARE(ProgramSteps::count("select count(*) from orgcrmmsg where msgcontent = ?", { "[空记录]" }), 0);
    }

    // The label picker keeps one new label at a time.
    void labelPickerTakesOneNewLabelAtATime()
    {
        MainWindowSteps::clickTab(2);
        treeMenuEntry(customerGroup, QStringLiteral("添加客户"));
        QQuickWindow *editor = waitForWindow(kEditor);
        QVERIFY(editor);
        click(editor, "crmChooseLabels");
        QQuickWindow *picker = waitForWindow("orgCrmUserTagView");
        QVERIFY(picker);
        click(picker, "crmAddLabel");
        QTRY_VERIFY(shown(picker, "crmNewLabelName"));
        click(picker, "crmAddLabel");
        QTRY_VERIFY(shown(picker, "alert") && text(picker, "alertText") == QStringLiteral("仍有新建标签未保存"));
        screenshot(picker, "orgcrm-doors-label-picker-one-new.png");
        // The button stays beside a field wide enough to type a name into.
        QTRY_VERIFY2(property(picker, "crmNewLabelName", "width").toReal() > picker->width() / 4,
            qPrintable(property(picker, "crmNewLabelName", "width").toString() + " of " + QString::number(picker->width())));
        click(picker, "crmNewLabelCancel");
        QTRY_VERIFY(!shown(picker, "crmNewLabelName"));
        click(picker, "crmLabelsCancel");
        QTRY_VERIFY(!EkTest::shownWindow("orgCrmUserTagView"));
        click(editor, "crmEditorCancel");
        QTRY_VERIFY(!editor->isVisible());
    }

    // The card's quick buttons write their visit records at once.
    void quickRecordsFromTheCard_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("record");
        QTest::newRow("电话") << "电话" << "[电话]";
        QTest::newRow("短信") << "短信" << "[短信]";
        QTest::newRow("邮件") << "邮件" << "[邮件]";
        QTest::newRow("拜访") << "拜访" << "[拜访]";
    }

    void quickRecordsFromTheCard()
    {
        QFETCH(QString, button);
        QFETCH(QString, record);
        MainWindowSteps::clickTab(2);
        QVERIFY(MainWindowSteps::expandTreeRow(customerGroup(), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(firstCustomerRow().isValid(), kWaitMs);
        const QString customer = firstCustomerRow().data(TreeModel::UserIdRole).toString();
        treeMenuEntry(firstCustomerRow, QStringLiteral("查看名片"));
        QQuickWindow *card = waitForWindow("orgCrmUserCardView");
        QVERIFY(card);
        click(card, "crmRecordQuick_" + button);
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from orgcrmmsg where crmuserid = ? and msgcontent = ?",
                                      { customer, record }),
            1, kWaitMs);
        QTRY_VERIFY(EkTest::visibleTexts(card, "crmRecordText").contains(record));
        screenshot(card, QStringLiteral("orgcrm-doors-quick-record-%1.png").arg(button));
        QVERIFY(EkTest::activateWindow(card, kWaitMs));
        QTest::keyClick(card, Qt::Key_Escape);
        QTRY_VERIFY(!EkTest::shownWindow("orgCrmUserCardView"));
    }

    void customerAddedInTheWidgetTreeIsShared()
    {
        MainWindowSteps::clickTab(2);
        treeMenuEntry(customerGroup, QStringLiteral("添加客户"));
        QQuickWindow *editor = waitForWindow(kEditor);
        QVERIFY(editor);
        QCOMPARE(editor->title(), QString("新建客户"));
        QVERIFY(EkTest::typeText(editor, "crmField_name", kCustomer, kWaitMs));
        QVERIFY(EkTest::typeText(editor, "crmField_company", "远景科技", kWaitMs));
        click(editor, "crmChooseShares");
        QQuickWindow *shares = waitForWindow("orgCrmShareUserView");
        QVERIFY(shares);
        pick(shares, { "2", "4" }, "10002");
        click(shares, "selectFinish");
        QTRY_VERIFY(!text(editor, "crmShareNames").isEmpty());
        screenshot(editor, "orgcrm-doors-editor.png");
        click(editor, "crmEditorSave");
        QTRY_VERIFY(!editor->isVisible());

        // A's tree lists it under "我的客户"; B's organisation tab under its "我的客户".
        QVERIFY(MainWindowSteps::expandTreeRow(customerGroup(), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(customerRow().isValid(), kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(MainWindowSteps::mainWindow()));
        QVERIFY(MainWindowSteps::mainWindow()->grab().save(EkTest::screenshotPath("orgcrm-doors-widget-tree.png")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_bob.invoke("Database.count", { "select count(*) from orgcrmuser where crmusername = ?", QJsonArray { kCustomer } })
                           .result.toInt()
                    == 1;
            },
            kWaitMs));
        bobCalls("Quick.click", { "mainView", "orgTab" });
        QVERIFY(bobSees("mainView", "treeRow_customers", true, "visible"));
        bobCalls("Quick.screenshot", { "mainView", EkTest::screenshotPath("orgcrm-doors-qml-org-tab.png") });
        bobCalls("Quick.click", { "mainView", "treeRow_customers" });
        QVERIFY(bobSees("mainView", "customerRow_" + kCustomer, true, "visible"));
        bobCalls("Quick.screenshot", { "mainView", EkTest::screenshotPath("orgcrm-doors-qml-tree.png") });
    }

    // The editor shows the customer's shares as the service has them, also where this computer
    // has not stored them (another computer, a new profile).
    void editorShowsTheServicesShares()
    {
        const QString id = customerRow().data(TreeModel::UserIdRole).toString();
        QVERIFY(!id.isEmpty());
        QSqlQuery forget(CDatabase::getInstance()->connection());
        QVERIFY(forget.prepare("delete from orgcrmshareuser where crmuserid = ?"));
        forget.addBindValue(id);
        QVERIFY(forget.exec());
        MainWindowSteps::clickTab(2);
        QVERIFY(MainWindowSteps::expandTreeRow(customerGroup(), kWaitMs));
        treeMenuEntry(customerRow, QStringLiteral("编辑客户"));
        QQuickWindow *editor = waitForWindow(kEditor);
        QVERIFY(editor);
        QCOMPARE(editor->title(), QString("编辑客户"));
        QTRY_VERIFY_WITH_TIMEOUT(text(editor, "crmShareNames").contains("王芳"), kWaitMs);
        screenshot(editor, "orgcrm-doors-edit-shares.png");
        click(editor, "crmEditorCancel");
        QTRY_VERIFY(!editor->isVisible());
    }

    // The QML interface's editor, from the organisation tab's add button, checks as the widget
    // interface's does.
    void qmlEditorRefusesWhatBreaksItsRules()
    {
        const QString name = QStringLiteral("规则客户邮箱");
        // The organisation tab still shows "我的客户", opened by the earlier steps.
        bobCalls("Quick.click", { "mainView", "orgTab" });
        QVERIFY(bobSees("mainView", "addCustomerButton", true, "visible"));
        bobCalls("Quick.click", { "mainView", "addCustomerButton" });
        QVERIFY(bobSees(kEditor, "crmField_name", true, "visible"));
        bobCalls("Quick.type", { kEditor, "crmField_name", name });
        bobCalls("Quick.type", { kEditor, "crmField_email", "not-an-email" });
        QVERIFY(bobSees(kEditor, "crmField_email", "notanemail"));
        bobCalls("Quick.click", { kEditor, "crmEditorSave" });
        QVERIFY(bobSees(kEditor, "alertText", "输入的邮箱格式错误"));
        bobCalls("Quick.screenshot", { kEditor, EkTest::screenshotPath("orgcrm-doors-qml-editor-refuses.png") });
        QCOMPARE(m_bob.invoke("Database.count", { "select count(*) from orgcrmuser where crmusername = ?", QJsonArray { name } })
                     .result.toInt(),
            0);
        bobCalls("Quick.click", { kEditor, "crmEditorCancel" });
    }

    void colleagueRecordsAVisitThatTheCreatorOpens()
    {
        // B: the customer's menu, "添加记录", a text and an attachment.
        QFile file(m_files.filePath(kAttachment));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("样品：A1 x 3, B2 x 1\n");
        file.close();
        const QString md5 = EKSDK_NAMESPACE::EkUtils::getFileMd5(file.fileName());
        const PeerReply menu = m_bob.invoke("Quick.contextMenu", { "mainView", "customerRow_" + kCustomer }, kWaitMs);
        QVERIFY2(menu.ok(), qPrintable(menu.describe()));
        // Only the creator may change the customer: the colleague is offered no edit or delete.
        QCOMPARE(menu.result.toArray(), (QJsonArray { "添加客户", "添加记录", "查看名片" }));
        bobCalls("Quick.chooseMenuEntry", { "添加记录" });
        const QString recordWindow = QStringLiteral("newVisitingClientsRecordView");
        QVERIFY(bobSees(recordWindow, "crmRecordContent", true, "visible"));
        bobCalls("Quick.type", { recordWindow, "crmRecordContent", kRecord });
        bobCalls("Quick.click", { recordWindow, "crmRecordAddAttachment" });
        bobCalls("Quick.answerFileDialog", { m_files.path(), QJsonArray { kAttachment } });
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_bob.invoke("Quick.texts", { recordWindow, "crmRecordAttachmentName" }).result.toArray()
                    == QJsonArray { EkTest::isolated(kAttachment) };
            },
            kWaitMs));
        bobCalls("Quick.screenshot", { recordWindow, EkTest::screenshotPath("orgcrm-doors-qml-record.png") });
        bobCalls("Quick.click", { recordWindow, "crmRecordSave" });
        // Stored by the service with its attachment.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_bob.invoke("Database.count", { "select count(*) from orgcrmmsg where msgcontent = ? and createtype = 0",
                                                          QJsonArray { kRecord } })
                           .result.toInt()
                    == 1;
            },
            kWaitMs));

        // A: the customer's "查看名片", the record's row, its attachment downloaded and opened. The
        // file steps aside while A downloads it, as on a machine of A's own.
        QVERIFY(QFile::rename(file.fileName(), file.fileName() + ".away"));
        MainWindowSteps::clickTab(2);
        QVERIFY(MainWindowSteps::expandTreeRow(customerGroup(), kWaitMs));
        treeMenuEntry(customerRow, QStringLiteral("查看名片"));
        QQuickWindow *card = waitForWindow("orgCrmUserCardView");
        QVERIFY(card);
        QTRY_COMPARE_WITH_TIMEOUT(text(card, "crmRecordText"), kRecord, kWaitMs);
        QVERIFY(shown(card, "crmRecordAttachmentMark"));
        screenshot(card, "orgcrm-doors-widget-card.png");
        click(card, "crmRecordRow0");
        QQuickWindow *record = waitForWindow("orgCrmVisitingClientsRecordView");
        QVERIFY(record);
        QTRY_COMPARE(text(record, "attachmentName"), EkTest::isolated(kAttachment));
        click(record, "attachmentDownload");
        const QString packid
            = ProgramSteps::row("select packid from orgcrmmsg where msgcontent = ?", { kRecord }).value("packid").toString();
        QString local;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(local = OrgCrmRelatedController::getInstance()->getOrgCrmEnClosureLocalFile(packid, md5)).isEmpty(), kWaitMs);
        QCOMPARE(EKSDK_NAMESPACE::EkUtils::getFileMd5(local), md5);
        QVERIFY(EkTest::clickNamed(record, "attachmentName", Qt::LeftButton, true));
        QTRY_COMPARE(m_desktop->opened().size(), 1);
        QCOMPARE(m_desktop->opened().first().toLocalFile(), local);
        screenshot(record, "orgcrm-doors-widget-record.png");
        QVERIFY(QFile::rename(file.fileName() + ".away", file.fileName()));
    }

    // Only its creator may change a customer: 王芳's card of 张伟's customer offers no "编辑资料",
    // 张伟's does. An edit the service refuses is told, and the open card shows the customer as the
    // service has it again.
    void cardEditIsTheCreatorsAndARefusedEditLeavesTheCard()
    {
        const PeerReply menu = m_bob.invoke("Quick.contextMenu", { "mainView", "customerRow_" + kCustomer }, kWaitMs);
        QVERIFY2(menu.ok(), qPrintable(menu.describe()));
        bobCalls("Quick.chooseMenuEntry", { "查看名片" });
        QVERIFY(bobSees("orgCrmUserCardView", "crmCardName", kCustomer));
        QVERIFY(bobSees("orgCrmUserCardView", "crmCardEdit", false, "visible"));
        bobCalls("Quick.screenshot", { "orgCrmUserCardView", EkTest::screenshotPath("orgcrm-doors-qml-colleagues-card.png") });

        MainWindowSteps::clickTab(2);
        QVERIFY(MainWindowSteps::expandTreeRow(customerGroup(), kWaitMs));
        treeMenuEntry(customerRow, QStringLiteral("查看名片"));
        QQuickWindow *card = waitForWindow("orgCrmUserCardView");
        QVERIFY(card);
        QTRY_COMPARE_WITH_TIMEOUT(text(card, "crmCardName"), kCustomer, kWaitMs);
        QVERIFY(shown(card, "crmCardEdit"));
        const QRegularExpression refused("crm sub=42 ekid=10001 refused: refusal switched on");
        const int refusals = m_server.countLogLines(refused);
        m_server.control("crm-fault 42 refuse");
        auto faultOff = qScopeGuard([this] { m_server.control("crm-fault off"); });
        click(card, "crmCardEdit");
        QQuickWindow *editor = waitForWindow(kEditor);
        QVERIFY(editor);
        QCOMPARE(editor->title(), QString("编辑客户"));
        QVERIFY(EkTest::retypeText(editor, "crmField_name", "陈客户改名", kWaitMs));
        click(editor, "crmEditorSave");
        // Changed here at once, as the tree shows it.
        QTRY_COMPARE_WITH_TIMEOUT(text(card, "crmCardName"), QString("陈客户改名"), kWaitMs);
        QVERIFY(m_server.waitForLog(refused, refusals + 1, kWaitMs));
        QString told;
        QVERIFY(QTest::qWaitFor(
            [&told] { return !(told = closeShownNotice(QStringLiteral("refusedChangeNotice"))).isEmpty(); }, kWaitMs));
        QCOMPARE(told, QString("修改失败"));
        // The service's customer is stored again; the card shows it.
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from orgcrmuser where crmusername = ?", { kCustomer }), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text(card, "crmCardName"), kCustomer, kWaitMs);
        QCOMPARE(card->title(), QString("客户-%1").arg(kCustomer));
        screenshot(card, "orgcrm-doors-widget-card-after-refusal.png");
        QCOMPARE(m_server.countLogLines(refused), refusals + 1);
    }
};

EK_TEST_PROGRAM_MAIN(TestOrgCrmDoors)
#include "tst_orgcrmdoors.moc"
