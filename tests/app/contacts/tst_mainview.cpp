#include "answerteller.h"
#include "cardcontroller.h"
#include "testscene.h"
#include "cdatabase.h"
#include "contactlistcontroller.h"
#include "contact.h"
#include "contactlistmodel.h"
#include "datamanager.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "devserverprocess.h"
#include "ekcardmsg.h"
#include "ekenterprise.h"
#include "ekqmlprogrammain.h"
#include "entrypointsteps.h"
#include "logincontroller.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "orgsteps.h"
#include "peerprocess.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "settingscontroller.h"
#include "treemodel.h"
#include "utils.h"
#include "windowcontroller.h"
#include "filedialogsteps.h"

#include <QMenu>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const QString kPhone = QStringLiteral("13800010001"); // 张伟, organisation 1001, department 1
const QString kLina = QStringLiteral("10003"); // 李娜, department 3
const int kWaitMs = 30000;

using EkTest::click;
using EkTest::findItem;
using EkTest::screenshot;
using EkTest::windowItem;
using ProgramSteps::qmlLoginWindow;
using ProgramSteps::qmlMainWindow;

QJsonObject contact(quint32 ekid)
{
    return { { "ekid", double(ekid) }, { "phone", "" }, { "status", 2 } };
}
} // namespace

// The QML main view on a real X server against the stand-in service (450 employees) with a
// colleague's client beside it: presence moving rows in the organisation tab, the own state
// following heartbeats, the search box and its drop-down, and the own card.
class TestMainView : public EkTest::CleanStart
{
    Q_OBJECT

private:
    DevServerProcess m_server;
    PeerProcess m_lina { QStringLiteral("lina") };

    OnlineStatController *presence() { return OnlineStatController::getInstance(); }
    TreeModel *tree() { return Core::getInstance()->getTreeModel(); }

    // Rows "ekid:userstat" of the colleagues under a remembered department node.
    QStringList colleagues(const QString &deptno)
    {
        QStringList found;
        const QModelIndex node = presence()->getIndexOfDept(deptno);
        for (int row = 0; node.isValid() && row < tree()->rowCount(node); ++row) {
            const QModelIndex index = tree()->index(row, 0, node);
            if (tree()->data(index, TreeModel::NodeTypeRole).toString() == "emp")
                found << tree()->data(index, TreeModel::ContactEkidRole).toString() + ":"
                        + tree()->data(index, TreeModel::UserStatRole).toString();
        }
        return found;
    }

    // The online count on the row of a department under the organisation group.
    int onlineCount(const QString &deptno)
    {
        const QModelIndex group = tree()->index(1, 0);
        for (int row = 0; row < tree()->rowCount(group); ++row) {
            const QModelIndex index = tree()->index(row, 0, group);
            if (tree()->data(index, TreeModel::DeptNoRole).toString() == deptno)
                return tree()->data(index, TreeModel::OnlineUserCountRole).toInt();
        }
        return -1;
    }

    // The service's notice that an Android phone of the user's account logged in (0) or out (1);
    // the number of sessions it reached.
    int pushDevice(quint8 state, const QByteArray &uuid, const QByteArray &name)
    {
        QByteArray packet;
        QDataStream out(&packet, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out << quint8(87) << quint32(10001) << quint8(25) << state << qint32(1001);
        for (const QByteArray &text : { uuid, name, QByteArray("1") }) {
            out << quint8(text.size());
            out.writeRawData(text.constData(), text.size());
        }
        return m_server.control("raw 10001 " + QString::fromLatin1(packet.toHex())).value("sent").toInt();
    }

    static QImage iconImage(const QIcon &icon) { return icon.pixmap(16, 16).toImage(); }

    void typeSearch(const QString &text)
    {
        QQuickItem *field = windowItem(qmlMainWindow(), "searchField");
        QVERIFY(field);
        field->setProperty("text", QString());
        field->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(qmlMainWindow(), c.toLatin1());
        QTRY_COMPARE(field->property("text").toString(), text);
    }


    // The picture picker, opened by a click on the own picture in the main view.
    QQuickWindow *openPicker()
    {
        QQuickWindow *main = qmlMainWindow();
        if (!main || !EkTest::activateWindow(main, kWaitMs))
            return nullptr;
        click(main, "ownPicture");
        QQuickWindow *picker = nullptr;
        if (!QTest::qWaitFor([&picker] { return (picker = EkTest::shownWindow("userPicView")) && picker->isExposed(); },
                kWaitMs))
            return nullptr;
        return EkTest::activateWindow(picker, kWaitMs) ? picker : nullptr;
    }

    static QImage builtInPicture(int number)
    {
        return QImage(QString(":/qml/ekvo/components/images/userpic/userpic_%1.png").arg(number))
            .convertToFormat(QImage::Format_ARGB32);
    }

    // The stored picture file an image shows; null while it shows none.
    static QImage shownPicture(QQuickItem *image)
    {
        const QUrl url(image ? image->property("source").toUrl() : QUrl());
        if (url.scheme() != "file")
            return QImage();
        return QImage(url.toLocalFile()).convertToFormat(QImage::Format_ARGB32);
    }

    // The picture the main view shows as the user's own, as stored; null while it is none.
    static QImage ownPictureShown() { return shownPicture(windowItem(qmlMainWindow(), "ownPicture")); }

    // What 李娜's client fetches of the user's picture after the service told it the user changed.
    QImage pictureLinaFetches()
    {
        const auto pushed = m_lina.waitForSignal("EkEnterprise.recvEmpSingle", [](const QJsonArray &args) {
            const QJsonObject push = args.at(0).toObject();
            return push.value("edittype").toInt() == 1
                && push.value("emplist").toArray().at(0).toObject().value("ekid").toVariant().toString() == "10001";
        });
        if (!pushed)
            return QImage();
        const int packid = QRandomGenerator::global()->bounded(1000, 9000);
        m_lina.invoke("EkEnterprise.getEmpPic", { QJsonObject { { "getekid", "10001" }, { "type", 0 }, { "packid", packid } } });
        const auto fetched = m_lina.waitForSignal("PeerPictures.recvEmpPic",
            [packid](const QJsonArray &args) { return args.at(0).toObject().value("packid").toInt() == packid; });
        if (!fetched)
            return QImage();
        return QImage::fromData(QByteArray::fromBase64(fetched->at(1).toString().toLatin1()))
            .convertToFormat(QImage::Format_ARGB32);
    }

    // Whether the organisation tab lists exactly the rows of the department it shows (the
    // organisation's first level for an empty number), and no row of a level above it.
    bool treeListsItsLevel(const QString &deptno)
    {
        const QModelIndex node = deptno.isEmpty() ? tree()->index(1, 0) : presence()->getIndexOfDept(deptno);
        QQuickItem *list = windowItem(qmlMainWindow(), "treeList");
        if (!node.isValid() || !list || list->property("count").toInt() != tree()->rowCount(node))
            return false;
        QSet<QString> rows;
        for (int row = 0; row < tree()->rowCount(node); ++row) {
            const QModelIndex index = tree()->index(row, 0, node);
            const QString type = tree()->data(index, TreeModel::NodeTypeRole).toString();
            rows << (type == "emp" ? "treeRow_" + tree()->data(index, TreeModel::ContactEkidRole).toString()
                        : type == "page" ? QStringLiteral("treePageRow")
                                         : "treeRow_dept" + tree()->data(index, TreeModel::DeptNoRole).toString());
        }
        QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *shown : content ? content->childItems() : QList<QQuickItem *>()) {
            const QString name = shown->objectName();
            if (shown->isVisible() && (name.startsWith("treeRow_") || name == "treePageRow") && !rows.contains(name))
                return false;
        }
        return true;
    }

    // Saves in the open picker and waits for it to close with the main view's "保存成功".
    void saveAndClose(QQuickWindow *picker)
    {
        click(picker, "saveUserPicButton");
        QTRY_VERIFY_WITH_TIMEOUT(!picker->isVisible(), kWaitMs);
        QTRY_COMPARE(EkTest::itemText(qmlMainWindow(), "mainNotice"), QString("保存成功"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_server.start({ "--seed-password", kPassword, "--employees", "450" }), qPrintable(m_server.errorText()));
        ProgramSteps::useServer(m_server);
        PeerOptions options;
        options.loginPort = m_server.loginPort();
        // Real timings: the test waits for none of the peer's timers.
        options.timingScale = 1;
        QVERIFY2(m_lina.start(options), qPrintable(m_lina.errorText()));
        QVERIFY(qmlLoginWindow());
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isExposed(), 10000);
    }

    void logInOpensTheMainView()
    {
        QCOMPARE(ProgramSteps::logInThroughView(kPhone + "@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(qmlMainWindow() && qmlMainWindow()->isExposed(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(OrgArchController::getInstance()->getEmpCountFormLocal() >= 450, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(qmlMainWindow(), "ownName")->property("text").toString(), QString("张伟"), kWaitMs);
        QCOMPARE(presence()->getOnlineStat(), 0);
    }

    // The organisation tab's device rows: "我的手机", while no other device of the account is logged
    // in, opens the phone's window, which closes once the phone logs in; the phone's row then takes
    // the placeholder's place and opens the chat with that device. When it logs out, the placeholder
    // is back.
    void ownDevicesFromTheOrganisationTab()
    {
        QQuickWindow *main = qmlMainWindow();
        click(main, "orgTab");
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(main, "treeRow_myPhone"), kWaitMs);
        QCOMPARE(EkTest::visibleTexts(main, "deviceTitle"), QStringList { "我的手机" });
        QVERIFY(EkTest::clickNamed(main, "treeRow_myPhone", Qt::LeftButton, true));
        QQuickWindow *phone = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((phone = EkTest::shownWindow("myPhoneWindow")) && phone->isExposed(), kWaitMs);
        QCOMPARE(EkTest::itemText(phone, "phoneNumber"), "手机号：" + kPhone);
        screenshot(phone, "mainview-myphone.png");

        const QByteArray uuid = QUuid::createUuid().toByteArray();
        QCOMPARE(pushDevice(0, uuid, "张伟的手机"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!phone->isVisible(), kWaitMs);
        const QString device = "treeRow_device_" + QString::fromLatin1(uuid);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(main, device), kWaitMs);
        QCOMPARE(EkTest::visibleTexts(main, "deviceTitle"), QStringList { "我的Android" });
        QCOMPARE(EkTest::visibleTexts(main, "deviceName"), QStringList { "张伟的手机" });
        screenshot(main, "mainview-devices.png");

        QVERIFY(EkTest::clickNamed(main, device, Qt::LeftButton, true));
        QQuickWindow *chat = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chat = EkTest::shownWindow("chatView_10001")) && chat->isExposed(), kWaitMs);
        QCOMPARE(chat->property("deviceUuid").toString(), QString::fromLatin1(uuid));
        QCOMPARE(EkTest::itemText(chat, "chatTitle"), QString("张伟的手机"));
        screenshot(chat, "mainview-devicechat.png");
        chat->close();

        QCOMPARE(pushDevice(1, uuid, "张伟的手机"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(main, "treeRow_myPhone"), kWaitMs);
        QVERIFY(!EkTest::itemShown(main, device));
    }

    void colleagueComingOnLineMovesItsRow()
    {
        click(qmlMainWindow(), "orgTab");
        // 研发部 counts the colleagues of the groups below it too (none of them on line).
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(qmlMainWindow(), "treeRow_dept2"), kWaitMs);
        const int members = ProgramSteps::count(
            "with recursive below(deptno) as (select '2' union select dept.deptno from dept, below "
            "where dept.parentno = below.deptno and dept.orgid = '1001') "
            "select count(distinct ekid) from emp where orgid = '1001' and deptno in (select deptno from below)");
        QVERIFY(members > ProgramSteps::count("select count(*) from emp where orgid = '1001' and deptno = '2'"));
        QTRY_COMPARE(findItem(windowItem(qmlMainWindow(), "treeRow_dept2"), "rowState")->property("text").toString(),
            QString("(0/%1)").arg(members));
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(qmlMainWindow(), "treeRow_dept3"), kWaitMs);
        click(qmlMainWindow(), "treeRow_dept3");
        QTRY_VERIFY_WITH_TIMEOUT(colleagues("3").contains(kLina + ":1"), kWaitMs);
        QCOMPARE(onlineCount("3"), 0);
        screenshot(qmlMainWindow(), "mainview-tree-offline.png");

        QCOMPARE(OrgSteps::logIn(m_lina, "lina", kPassword).value("result").toInt(-1), 0);
        // The colleague moves to the online block, before every offline colleague.
        QTRY_COMPARE_WITH_TIMEOUT(colleagues("3").value(0), kLina + ":0", kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(onlineCount("3"), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(qmlMainWindow(), "treeRow_" + kLina), kWaitMs);
        QTRY_COMPARE(findItem(windowItem(qmlMainWindow(), "treeRow_" + kLina), "rowState")->property("text").toString(),
            QString("在线"));
        screenshot(qmlMainWindow(), "mainview-tree-online.png");

        EK_CALL(m_lina, "EkGlobal.logout");
        QTRY_VERIFY_WITH_TIMEOUT(colleagues("3").contains(kLina + ":1"), kWaitMs);
        QCOMPARE(colleagues("3").value(0) == kLina + ":0", false);
        QTRY_COMPARE_WITH_TIMEOUT(onlineCount("3"), 0, kWaitMs);
    }

    // The organisation's menu (a right click below the first level's rows) hides the colleagues
    // who are off line and shows them again.
    void onlineFilterFromTheOrganisationMenu()
    {
        QCOMPARE(presence()->getShieldUser(), 0);
        for (const QString &entry : { QStringLiteral("只显示在线"), QStringLiteral("显示全部") }) {
            QmlDoorSteps::rightClickBelowOrgRows();
            QMenu *menu = EntryPointSteps::poppedUpMenu();
            QCOMPARE(EntryPointSteps::menuCaptions(menu), (QStringList { "刷新", entry, "-", "新增部门", "添加成员", "-", "组织信息", "创建组织" }));
            QVERIFY(menu->grab().save(EkTest::screenshotPath(QStringLiteral("mainview-org-menu-%1.png").arg(entry == "显示全部"))));
            QVERIFY(EntryPointSteps::clickPoppedUpEntry(entry));
            const bool hidden = entry == "只显示在线";
            QTRY_COMPARE(presence()->getShieldUser(), hidden ? 1 : 0);
            click(qmlMainWindow(), "treeRow_dept3");
            QTRY_COMPARE_WITH_TIMEOUT(colleagues("3").contains(kLina + ":1"), !hidden, kWaitMs);
            screenshot(qmlMainWindow(), QStringLiteral("mainview-tree-%1.png").arg(hidden ? "online-only" : "all"));
        }
    }

    // 通讯录 → 添加成员 takes only a mobile number for a new member: anything else is refused in the
    // form and nothing goes to the service; a mobile number adds the member.
    void newMemberNeedsAMobileNumber_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("added");
        QTest::newRow("five digits") << "12345" << false;
        QTest::newRow("ten digits") << "1391234500" << false;
        QTest::newRow("not starting with 1") << "23912345001" << false;
        QTest::newRow("with blanks") << "139 1234 5001" << false;
        QTest::newRow("mobile") << "13912345001" << true;
    }
    void newMemberNeedsAMobileNumber()
    {
        QFETCH(QString, phone);
        QFETCH(bool, added);
        QmlDoorSteps::rightClickBelowOrgRows();
        QVERIFY(EntryPointSteps::clickPoppedUpEntry(QStringLiteral("添加成员")));
        // The form goes once the service has taken the member.
        QPointer<QQuickWindow> form;
        QTRY_VERIFY_WITH_TIMEOUT((form = EkTest::shownWindow("empEditView")) && form->isExposed(), kWaitMs);
        QVERIFY(EkTest::typeText(form, "empNameField", "钱七", kWaitMs));
        QVERIFY(EkTest::typeText(form, "empPhoneField", phone, kWaitMs));
        QVERIFY(EkTest::typeText(form, "empUseridField", "qianqi", kWaitMs));
        QVERIFY(EkTest::typeText(form, "empPasswordField", "abc12345", kWaitMs));
        const QRegularExpression edit("employee edit ");
        const int edits = m_server.countLogLines(edit);
        click(form, "empOkButton");
        if (added) {
            QVERIFY(m_server.waitForLog(edit, edits + 1, kWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow("empEditView"), kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(
                ProgramSteps::count("select count(*) from emp where phone = ? and name = '钱七'", { phone }), 1, kWaitMs);
            return;
        }
        QTRY_VERIFY(form && EkTest::itemShown(form, "noticeText"));
        QCOMPARE(EkTest::itemText(form, "noticeText"), QString("输入的手机号格式错误"));
        screenshot(form, "mainview-member-phone-refused.png");
        QCOMPARE(m_server.countLogLines(edit), edits);
        QVERIFY(form->isVisible());
        click(form, "empCancelButton");
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow("empEditView"), kWaitMs);
        QCOMPARE(m_server.countLogLines(edit), edits);
    }

    void heartbeatLossTurnsTheUserOffLine()
    {
        CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
        QVERIFY(tray);
        QCOMPARE(iconImage(tray->icon()), iconImage(QIcon(":/resources/EKVO.ico")));
        QVERIFY(ProgramSteps::muteOwnHeartbeats(m_server));
        QTRY_COMPARE_WITH_TIMEOUT(presence()->getOnlineStat(), 1, kWaitMs);
        QCOMPARE(iconImage(tray->icon()), iconImage(QIcon(":/resources/EKVON.ico")));
        QTRY_COMPARE(windowItem(qmlMainWindow(), "stateButton")->property("text").toString(), QString("离线 ▾"));
        m_server.control("unmute-heartbeat");
        QTRY_COMPARE_WITH_TIMEOUT(presence()->getOnlineStat(), 0, kWaitMs);
        QCOMPARE(iconImage(tray->icon()), iconImage(QIcon(":/resources/EKVO.ico")));
        QTRY_COMPARE(windowItem(qmlMainWindow(), "stateButton")->property("text").toString(), QString("在线 ▾"));
        // Going off line rebuilt the chart: the tab shows the organisation group again.
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(qmlMainWindow(), "treeRow_dept3"), kWaitMs);
        screenshot(qmlMainWindow(), "mainview-tree-after-relogin.png");
    }

    void searchBoxListsMarkedMatches()
    {
        // The search goes through everyone: the user (张伟) is among the results, and shows.
        typeSearch("zw");
        ContactListModel *results = ContactListController::getInstance()->searchmodel();
        QQuickItem *dropDown = windowItem(qmlMainWindow(), "searchDropDown");
        QTRY_VERIFY(dropDown->isVisible());
        const auto ownRow = [results] {
            for (int row = 0; row < results->rowCount(); ++row) {
                if (results->data(results->index(row, 0), ContactListModel::ContactEkidRole).toString() == "10001")
                    return row;
            }
            return -1;
        };
        QTRY_VERIFY(ownRow() >= 0);
        QQuickItem *own = nullptr;
        QTRY_VERIFY((own = windowItem(qmlMainWindow(), QStringLiteral("searchRow%1").arg(ownRow()))) != nullptr);
        QVERIFY(own->isVisible());
        QCOMPARE(findItem(own, "searchRowPhone")->property("text").toString(), kPhone);
        screenshot(qmlMainWindow(), "mainview-search-own.png");

        typeSearch("wf");
        QTRY_VERIFY(dropDown->isVisible());
        QVERIFY(results->rowCount() >= 1);
        const QString marked = ContactListController::MarkStart + "王" + ContactListController::MarkEnd
            + ContactListController::MarkStart + "芳" + ContactListController::MarkEnd;
        QCOMPARE(results->data(results->index(0, 0), ContactListModel::HighlightNameRole).toString(), marked);
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = windowItem(qmlMainWindow(), "searchRow0")) != nullptr);
        QCOMPARE(findItem(row, "searchRowName")->property("text").toString(), marked);
        screenshot(qmlMainWindow(), "mainview-search-wf.png");

        // Every phone holds 138000: 200 rows at first, more while scrolling.
        typeSearch("138000");
        QTRY_COMPARE(ContactListController::getInstance()->getSearchModelCount(), 200);
        QQuickItem *list = windowItem(qmlMainWindow(), "searchResultList");
        QTRY_COMPARE(list->property("count").toInt(), 200);
        screenshot(qmlMainWindow(), "mainview-search-138000.png");
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY_WITH_TIMEOUT(list->property("count").toInt() > 200, kWaitMs);

        // The next key's results show from the top.
        QTest::keyClick(qmlMainWindow(), '2');
        QTRY_COMPARE(ContactListController::getInstance()->getSearchModelCount(), 200);
        QTRY_COMPARE(list->property("contentY").toDouble(), list->property("originY").toDouble());
        QQuickItem *top = nullptr;
        QTRY_VERIFY((top = windowItem(qmlMainWindow(), "searchRow0")) != nullptr);
        QTRY_VERIFY(findItem(top, "searchRowPhone")->property("text").toString().startsWith(ContactListController::MarkStart + "1380002"));
        screenshot(qmlMainWindow(), "mainview-search-next-key.png");

        typeSearch("");
        QTRY_VERIFY(!dropDown->isVisible());
    }

    // A name with mark-up, given by the administrator (the user here), shows as typed.
    void hostileNameShowsAsText()
    {
        const QString hostile = QStringLiteral("<b>粗</b><img src=http://127.0.0.1:1/x.png>&lt;");
        QSignalSpy edited(OrgArchController::getInstance(), &OrgArchController::editEmpResult);
        QSignalSpy refreshed(OrgArchController::getInstance(), &OrgArchController::loadCompleteResult);
        OrgArchController::getInstance()->editEmp(QVariantMap { { "orgid", "1001" }, { "edittype", 0 }, { "ekid", 0 },
            { "deptno", "3" }, { "userid", "13911110009" }, { "name", hostile }, { "phone", "13911110009" },
            { "password", "first-pw" }, { "usertype", 1 }, { "extra", "0" } });
        QVERIFY(edited.wait(kWaitMs));
        QCOMPARE(edited.first().first().toMap().value("result").toInt(), 0);
        // The chart downloads the directory again after an edit; the search reads it once that is done.
        QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            OrgArchController::getInstance()->getEmpByPhone("1001", "13911110009").value("name").toString(), hostile,
            kWaitMs);
        // The editor's own change comes back by the chart's refresh, not by a push: the list is
        // read again as after a pushed change.
        ContactListController::getInstance()->clearContactListModel();
        typeSearch("13911110009");
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = windowItem(qmlMainWindow(), "searchRow0")) != nullptr);
        const QString shown = findItem(row, "searchRowName")->property("text").toString();
        QCOMPARE(shown, hostile.toHtmlEscaped());
        QVERIFY(findItem(row, "searchRowPhone")->property("text").toString().contains(ContactListController::MarkStart));
        screenshot(qmlMainWindow(), "mainview-search-hostile.png");
        typeSearch("");
    }

    // "我的名片" before any card was stored: the directory's fields of the user, his company among
    // them, and the signature line he just wrote.
    void ownCardShowsTheDirectory()
    {
        QVERIFY(CardController::getInstance()->getCardInfo("", "10001").value("name").toString().isEmpty()
            || CardController::getInstance()->getCardInfo("", "10001").value("phone").toString().isEmpty());
        QVERIFY(EkTest::activateWindow(qmlMainWindow(), kWaitMs));
        click(qmlMainWindow(), "ownSigned");
        QTRY_VERIFY(EkTest::itemShown(qmlMainWindow(), "signatureEditor"));
        QVERIFY(EkTest::retypeText(qmlMainWindow(), "signatureEditor", "今天在上海", kWaitMs));
        QTest::keyClick(qmlMainWindow(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(qmlMainWindow(), "mainNotice"), QString("更新签名成功！"), kWaitMs);

        click(qmlMainWindow(), "ownCardButton");
        QQuickItem *panel = windowItem(qmlMainWindow(), "ownCardPanel");
        QTRY_VERIFY(panel->isVisible());
        QStringList shown;
        QTRY_VERIFY((shown = EkTest::visibleTexts(qmlMainWindow(), "ownCardField")).contains("姓名：张伟"));
        QVERIFY2(shown.contains("电话：" + kPhone), qPrintable(shown.join(", ")));
        QVERIFY2(shown.contains("公司：Ekvo 演示企业"), qPrintable(shown.join(", ")));
        QVERIFY(EkTest::itemShown(qmlMainWindow(), "ownCardSigned"));
        QCOMPARE(EkTest::itemText(qmlMainWindow(), "ownCardSigned"), QString("签名：今天在上海"));
        screenshot(qmlMainWindow(), "mainview-owncard-directory.png");
        click(qmlMainWindow(), "ownCardButton");
        QTRY_VERIFY(!panel->isVisible());
        // A pop-up: Escape closes it, and so does a press elsewhere, which still reaches what it
        // pressed.
        QVERIFY(EkTest::activateWindow(qmlMainWindow(), kWaitMs));
        click(qmlMainWindow(), "ownCardButton");
        QTRY_VERIFY(panel->isVisible());
        QTest::keyClick(qmlMainWindow(), Qt::Key_Escape);
        QTRY_VERIFY(!panel->isVisible());
        click(qmlMainWindow(), "ownCardButton");
        QTRY_VERIFY(panel->isVisible());
        click(qmlMainWindow(), "searchField");
        QTRY_VERIFY(!panel->isVisible());
        QTRY_VERIFY(windowItem(qmlMainWindow(), "searchField")->hasActiveFocus());
    }

    // The arrows walk the search results and Return opens the chosen colleague's chat.
    void searchKeysOpenTheChosenRow()
    {
        typeSearch("138000100");
        QTRY_VERIFY(ContactListController::getInstance()->getSearchModelCount() >= 2);
        QQuickItem *list = windowItem(qmlMainWindow(), "searchResultList");
        QTRY_VERIFY(list->property("count").toInt() >= 2);
        QTest::keyClick(qmlMainWindow(), Qt::Key_Down);
        QTest::keyClick(qmlMainWindow(), Qt::Key_Down);
        QTest::keyClick(qmlMainWindow(), Qt::Key_Up);
        QTRY_COMPARE(list->property("currentIndex").toInt(), 1);
        ContactListModel *results = ContactListController::getInstance()->searchmodel();
        const QString chosen = results->data(results->index(1, 0), ContactListModel::ContactEkidRole).toString();
        screenshot(qmlMainWindow(), "mainview-search-keys.png");
        QTest::keyClick(qmlMainWindow(), Qt::Key_Return);
        QQuickWindow *chat = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chat = EkTest::shownWindow("chatView_" + chosen)) != nullptr, kWaitMs);
        chat->close();
        QTRY_VERIFY(EkTest::shownWindow("chatView_" + chosen) == nullptr);

        // An emptied box hides the results: Return opens none of them (the row chosen is still the
        // list's current one), and the next key shows its own in the rows made for the last ones.
        const QPointer<QQuickItem> firstRow = windowItem(qmlMainWindow(), "searchRow0");
        QVERIFY(firstRow);
        typeSearch("");
        QTest::keyClick(qmlMainWindow(), Qt::Key_Return);
        QTest::keyClick(qmlMainWindow(), '1');
        QTRY_COMPARE(list->property("count").toInt(), 200);
        QTRY_VERIFY(windowItem(qmlMainWindow(), "searchDropDown")->isVisible());
        QVERIFY(firstRow);
        QCOMPARE(windowItem(qmlMainWindow(), "searchRow0"), firstRow.data());
        QVERIFY(EkTest::shownWindow("chatView_" + chosen) == nullptr);
        typeSearch("");
    }

    void ownCardIsSavedAndFetched()
    {
        CardController *cards = CardController::getInstance();
        QSignalSpy saved(cards, &CardController::saveSelfCardResult);
        QSignalSpy own(cards, &CardController::updateSelfCard);
        cards->saveSelfCardInfoToServer({ { "ekid", "10001" }, { "phone", kPhone }, { "name", "张伟" },
            { "post", "总经理" }, { "company", "Ekvo 演示企业" }, { "email", "zw@example.com" } });
        QVERIFY(saved.wait(kWaitMs));
        QCOMPARE(saved.first().first().toMap(), (QVariantMap { { "type", 0 }, { "result", 0 } }));
        QCOMPARE(own.first().first().toString(), QString("张伟"));

        QCOMPARE(OrgSteps::logIn(m_lina, "lina", kPassword).value("result").toInt(-1), 0);
        EK_CALL(m_lina, "EkCardMsg.getCard", { contact(10001), 0, 0 });
        const QJsonObject fetched = OrgSteps::firstObject(m_lina.waitForSignal("EkCardMsg.onGetCard"));
        QCOMPARE(fetched.value("result").toInt(-1), 0);
        QCOMPARE(fetched.value("card").toObject().value("post").toString(), QString("总经理"));
        EK_CALL(m_lina, "EkCardMsg.getOtherCard", { contact(10001), 0 });
        const QJsonObject other = OrgSteps::firstObject(m_lina.waitForSignal("EkCardMsg.onGetOtherCard"));
        QCOMPARE(other.value("card").toObject().value("company").toString(), QString("Ekvo 演示企业"));
        QCOMPARE(other.value("card").toObject().value("post").toString(), QString("总经理"));

        // The user asks for his own card: it becomes the stored own card, shown by the view.
        cards->getCard(10001, EKSDK_NAMESPACE::NameCard, 0);
        QTRY_COMPARE_WITH_TIMEOUT(cards->getCardInfo("", "10001").value("post").toString(), QString("总经理"), kWaitMs);
        QCOMPARE(Core::getInstance()->getNameByPhone(kPhone, QString()), QString("张伟"));
        QCOMPARE(Core::getInstance()->getEkidbyPhone(kPhone, QString()), QString("10001"));
        QCOMPARE(Core::getInstance()->getEkidbyPhone("13800010002", "1001"), QString("10002"));
        click(qmlMainWindow(), "ownCardButton");
        QTRY_VERIFY(windowItem(qmlMainWindow(), "ownCardPanel")->isVisible());
        screenshot(qmlMainWindow(), "mainview-owncard.png");

        // A colleague's name card is no personal card of the user's.
        EK_CALL(m_lina, "EkCardMsg.saveSelfCard",
            { QJsonObject { { "name", "李娜" }, { "post", "市场专员" }, { "phones", QJsonArray { contact(10003) } } } });
        QVERIFY(m_lina.waitForSignal("EkCardMsg.onSaveSelfCardResult"));
        QSignalSpy answers(EKSDK_NAMESPACE::EkCardMsg::getInstance(), &EKSDK_NAMESPACE::EkCardMsg::onGetCard);
        cards->getCard(10003, EKSDK_NAMESPACE::NameCard, 0);
        QVERIFY(answers.wait(kWaitMs));
        QCOMPARE(answers.first().first().value<EKSDK_NAMESPACE::EkCardMsgArgs>().card.name, QString("李娜"));
        QCOMPARE(cards->getCardInfo("", "10001").value("name").toString(), QString("张伟"));
        QVERIFY(cards->getCardInfo("", "", "1' or '1'='1").isEmpty());
        QCOMPARE(cards->getCardInfo("", "10003").value("name").toString(), QString());

        // The own card sent to 李娜 in chat: she gets it, and it is recorded as a sent card.
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("select id from contact where self = 1 and loginekid = '10001'") && query.next());
        cards->sendCardMsg(kLina, query.value(0).toString());
        const QJsonObject received = OrgSteps::firstObject(m_lina.waitForSignal("EkCardMsg.onGetExchangeCard"));
        QCOMPARE(received.value("card").toObject().value("name").toString(), QString("张伟"));
        QCOMPARE(received.value("contact").toObject().value("ekid").toDouble(), 10001.0);
        QVERIFY(query.exec("select msgrecord.msgtype, msgrecord.content, msgrecord.name, cardmsg.category, cardmsg.name "
                           "from msgrecord join cardmsg on cardmsg.msgid = msgrecord.id where msgrecord.ekid = '10003'"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 10);
        QCOMPARE(query.value(1).toString(), QString("[张伟的名片]"));
        QCOMPARE(query.value(2).toString(), QString("李娜"));
        QCOMPARE(query.value(3).toInt(), 0);
        QCOMPARE(query.value(4).toString(), QString("张伟"));
        QVERIFY(!query.next());
    }

    // 李娜 changes her signature line while the organisation tab shows 市场部: the chart is
    // rebuilt and the tab opens 市场部 again, listing its own rows only; "<" goes back to the first
    // level.
    void colleaguesChangeKeepsTheTreeWhole()
    {
        QQuickWindow *main = qmlMainWindow();
        QmlDoorSteps::showOrgTop();
        QmlDoorSteps::clickInMainView({ "treeRow_dept3" });
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(main, "treeRow_" + kLina), kWaitMs);
        QTRY_VERIFY(treeListsItsLevel("3"));
        QSignalSpy pushed(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::recvEmpSingle);
        QSignalSpy rebuilt(tree(), &QAbstractItemModel::rowsRemoved);
        EK_CALL(m_lina, "EkEnterprise.editEmpSigned", { QJsonObject { { "signed", "今天在客户现场" } } });
        QTRY_VERIFY_WITH_TIMEOUT(!pushed.isEmpty() && !rebuilt.isEmpty(), kWaitMs);

        QTRY_VERIFY(EkTest::itemShown(main, "treeRow_" + kLina) && treeListsItsLevel("3"));
        QCOMPARE(EkTest::itemText(main, "treeBackText"), QString("< 市场部"));
        QVERIFY(!EkTest::itemShown(main, "treeRow_dept1"));
        screenshot(main, "mainview-tree-after-push.png");
        click(main, "treeBack");
        QTRY_VERIFY(!EkTest::itemShown(main, "treeBack") && EkTest::itemShown(main, "treeRow_dept3"));
        QTRY_VERIFY(treeListsItsLevel(QString()));
        screenshot(main, "mainview-tree-back.png");
    }

    // A click on the own picture opens the picker; a built-in picture saved there becomes the
    // picture of the main view, and 李娜's client (logged in by the own-card case), told of the
    // change, fetches it.
    void builtInPictureIsSaved()
    {
        QQuickWindow *picker = openPicker();
        QVERIFY(picker);
        QVERIFY(!windowItem(picker, "saveUserPicButton")->property("enabled").toBool());
        click(picker, "builtInPic7");
        QCOMPARE(windowItem(picker, "userPicPreview")->property("source").toUrl(),
            QUrl("qrc:///qml/ekvo/components/images/userpic/userpic_7.png"));
        screenshot(picker, "mainview-userpic-builtin.png");
        saveAndClose(picker);
        QTRY_COMPARE_WITH_TIMEOUT(ownPictureShown(), builtInPicture(7), kWaitMs);
        screenshot(qmlMainWindow(), "mainview-userpic-saved.png");
        QCOMPARE(pictureLinaFetches(), builtInPicture(7));
    }

    // A refused save says "保存失败"; the answer to an earlier save that comes while a later one
    // waits is not this save's ("不是本次操作,保存失败"); the later one's answer closes the picker.
    void pickerTellsWhichAnswerIsItsOwn()
    {
        QQuickWindow *picker = openPicker();
        QVERIFY(picker);
        m_server.control("picture-fault refuse");
        const auto restore = qScopeGuard([this] { m_server.control("picture-fault off"); });
        click(picker, "builtInPic3");
        click(picker, "saveUserPicButton");
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(picker, "userPicNotice"), QString("保存失败"), kWaitMs);
        QVERIFY(windowItem(picker, "userPicNotice")->isVisible());
        screenshot(picker, "mainview-userpic-refused.png");
        QVERIFY(picker->isVisible());

        m_server.control("picture-fault hold");
        click(picker, "saveUserPicButton");
        click(picker, "builtInPic5");
        click(picker, "saveUserPicButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_server.control("picture-fault hold").value("held").toInt(), 2, kWaitMs);
        QCOMPARE(m_server.control("picture-fault release").value("released").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(picker, "userPicNotice"), QString("不是本次操作,保存失败"), kWaitMs);
        screenshot(picker, "mainview-userpic-not-this-save.png");
        QVERIFY(picker->isVisible());

        QCOMPARE(m_server.control("picture-fault off").value("released").toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!picker->isVisible(), kWaitMs);
        QTRY_COMPARE(EkTest::itemText(qmlMainWindow(), "mainNotice"), QString("保存成功"));
        QTRY_COMPARE_WITH_TIMEOUT(ownPictureShown(), builtInPicture(5), kWaitMs);
    }

    // The picker closed while the service holds its save's answer: the result is told once, on
    // the main view.
    void closedPickersSaveIsToldOnce()
    {
        QQuickWindow *picker = openPicker();
        QVERIFY(picker);
        click(picker, "builtInPic4");
        m_server.control("picture-fault hold");
        const auto restore = qScopeGuard([this] { m_server.control("picture-fault off"); });
        click(picker, "saveUserPicButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_server.control("picture-fault hold").value("held").toInt(), 1, kWaitMs);
        picker->close();
        QTRY_VERIFY(!picker->isVisible());
        QSignalSpy told(AnswerTeller::getInstance(), &AnswerTeller::told);
        QCOMPARE(m_server.control("picture-fault off").value("released").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, kWaitMs);
        QCOMPARE(told.at(0).at(0).toString(), QString("保存成功"));
        QTRY_COMPARE(EkTest::itemText(qmlMainWindow(), "mainNotice"), QString("保存成功"));
        QTRY_COMPARE_WITH_TIMEOUT(ownPictureShown(), builtInPicture(4), kWaitMs);
        QCOMPARE(told.count(), 1);
    }

    // "选择图片" opens in the folder of the last file sent, as the other choosers do, and at its
    // next opening in the folder remembered then.
    void pictureChooserStartsInTheLastUploadFolder()
    {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        QImage file(40, 40, QImage::Format_RGB32);
        file.fill(Qt::green);
        QVERIFY(file.save(folder.filePath("上次发送.png")));
        QQuickWindow *picker = openPicker();
        QVERIFY(picker);
        click(picker, "croppedTab");
        QString opened;
        QStringList listed;
        for (const QTemporaryDir *remembered : { &folder, &elsewhere }) {
            SettingsController::getInstance()->setValue(
                QUrl::fromLocalFile(remembered->path()).toString(), "uploadpath", "filetranspath");
            click(picker, "chooseUserPicFile");
            const QStringList expected = remembered == &folder ? QStringList { "上次发送.png" } : QStringList();
            QVERIFY(EkTest::inspectFileDialog(remembered->path(), expected, kWaitMs, &opened, &listed));
            QCOMPARE(opened, remembered->path());
            QCOMPARE(listed, expected);
        }
        picker->close();
        QTRY_VERIFY(!picker->isVisible());
    }

    // A picture file chosen in the picker, its square moved to the file's left end: what is
    // saved and shown is that square alone.
    void croppedPictureIsSaved()
    {
        QTemporaryDir folder;
        QImage file(600, 200, QImage::Format_RGB32);
        file.fill(Qt::blue);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                file.setPixel(x, y, qRgb(255, 0, 0));
        QVERIFY(file.save(folder.filePath("half.png")));

        QQuickWindow *picker = openPicker();
        QVERIFY(picker);
        click(picker, "croppedTab");
        click(picker, "chooseUserPicFile");
        QVERIFY(EkTest::answerFileDialog(folder.path(), { "half.png" }, kWaitMs));
        QQuickItem *selection = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((selection = windowItem(picker, "userPicSelection")) && selection->isVisible(), kWaitMs);
        QTRY_VERIFY(windowItem(picker, "userPicPreview")->property("source").toString().startsWith("image://userpic/"));
        // The first square stands in the middle, over both colours.
        const QImage middle = Core::getInstance()->getUserPicImage().toImage();
        QVERIFY(middle.pixel(0, middle.height() / 2) != middle.pixel(middle.width() - 1, middle.height() / 2));

        const QPoint start = EkTest::centreOf(selection);
        const QPoint end(5, start.y());
        QVERIFY(EkTest::drag(picker, start, end));
        QTRY_COMPARE(selection->x(), 0.0);
        // Red alone: the square's left end is the file's.
        QTRY_COMPARE(QColor(Core::getInstance()->getUserPicImage().toImage().pixel(172, 172)), QColor(Qt::red));
        screenshot(picker, "mainview-userpic-cropped.png");
        saveAndClose(picker);

        QImage shown;
        QTRY_VERIFY_WITH_TIMEOUT(!(shown = ownPictureShown()).isNull() && shown != builtInPicture(5), kWaitMs);
        for (const QPoint &at : { QPoint(0, 0), QPoint(shown.width() - 1, shown.height() - 1),
                 QPoint(shown.width() / 2, shown.height() / 2) })
            QCOMPARE(QColor(shown.pixel(at)), QColor(Qt::red));
        screenshot(qmlMainWindow(), "mainview-userpic-cropped-saved.png");
        const QImage fetched = pictureLinaFetches();
        QCOMPARE(fetched.size(), shown.size());
        QCOMPARE(QColor(fetched.pixel(fetched.width() / 2, fetched.height() / 2)), QColor(Qt::red));
    }

    // 李娜 changes her picture on her client: the service tells this one, which fetches it anew,
    // and her row of the organisation tab and her card show it.
    void colleaguesChangedPictureShows()
    {
        QmlDoorSteps::showOrgTop();
        QmlDoorSteps::clickInMainView({ "treeRow_dept3" });
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = windowItem(qmlMainWindow(), "treeRow_" + kLina)) && row->isVisible(), kWaitMs);
        QVERIFY(shownPicture(findItem(row, "rowPicture")) != builtInPicture(9));
        QSignalSpy pushed(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::recvEmpSingle);
        QFile file(":/qml/ekvo/components/images/userpic/userpic_9.png");
        QVERIFY(file.open(QIODevice::ReadOnly));
        EK_CALL(m_lina, "PeerPictures.editEmpPic",
            { QJsonObject { { "getekid", kLina }, { "type", 0 }, { "packid", 9 } }, QString::fromLatin1(file.readAll().toBase64()) });
        const QJsonObject stored = OrgSteps::firstObject(m_lina.waitForSignal("EkEnterprise.editEmpPicResult"));
        QCOMPARE(stored.value("result").toInt(-1), 0);

        // The change makes the tree anew: her row is opened again.
        QTRY_VERIFY_WITH_TIMEOUT(!pushed.isEmpty(), kWaitMs);
        QmlDoorSteps::showOrgTop();
        if (!EkTest::itemShown(qmlMainWindow(), "treeRow_" + kLina))
            QmlDoorSteps::clickInMainView({ "treeRow_dept3" });
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(qmlMainWindow(), "treeRow_" + kLina), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownPicture(findItem(windowItem(qmlMainWindow(), "treeRow_" + kLina), "rowPicture")),
            builtInPicture(9), kWaitMs);
        screenshot(qmlMainWindow(), "mainview-colleague-picture.png");
        QVERIFY(EkTest::clickItem(qmlMainWindow(), windowItem(qmlMainWindow(), "treeRow_" + kLina), Qt::RightButton));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("查看名片"));
        QQuickWindow *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = EkTest::shownWindow("cardView")) && card->isExposed(), kWaitMs);
        QTRY_COMPARE(shownPicture(windowItem(card, "cardPicture")), builtInPicture(9));
        screenshot(card, "mainview-colleague-card-picture.png");
        card->close();
    }

    // A colleague's stored picture that no longer loads is asked of the service again when his
    // row is shown: 李娜's file went from the cache (her picture comes back), 刘洋's row names a
    // file that is no picture (he has none on the service: the default shows).
    void lostPictureIsFetchedAgain_data()
    {
        QTest::addColumn<QString>("ekid");
        QTest::addColumn<QString>("deptno");
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<int>("builtIn");
        QTest::newRow("file gone") << kLina << "3" << false << 9;
        QTest::newRow("file no picture") << QStringLiteral("10004") << "2" << true << 0;
    }

    void lostPictureIsFetchedAgain()
    {
        QFETCH(QString, ekid);
        QFETCH(QString, deptno);
        QFETCH(bool, fileKept);
        QFETCH(int, builtIn);
        const QString where = QStringLiteral("where orgid = '1001' and ekid = '%1'").arg(ekid);
        if (fileKept) {
            const QString broken = DataManager::getInstance()->getImageDir() + "/" + ekid + "_1001_1.png";
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("no picture") > 0);
            file.close();
            QSqlQuery query(CDatabase::getInstance()->connection());
            query.prepare("insert or replace into userpic (orgid, ekid, userpic, version) values ('1001', ?, ?, 0)");
            query.addBindValue(ekid);
            query.addBindValue(QUrl::fromLocalFile(broken).toString());
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        } else {
            const QUrl stored(ProgramSteps::row("select userpic from userpic " + where, {}).value("userpic").toString());
            QVERIFY2(stored.isLocalFile() && QFile::remove(stored.toLocalFile()), qPrintable(stored.toString()));
        }
        // The file that is no picture fails to load, as the image says: that warning is expected.
        static QtMessageHandler passOn = nullptr;
        static QString expected;
        expected = fileKept ? ekid + "_1001_1.png: " : QString();
        passOn = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (expected.isEmpty() || !text.contains("Error decoding") || !text.contains(expected))
                passOn(type, context, text);
        });
        const auto restore = qScopeGuard([] { qInstallMessageHandler(passOn); });
        QSignalSpy fetched(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::recvEmpPic);
        QmlDoorSteps::showOrgTop();
        QmlDoorSteps::clickInMainView({ "treeRow_dept" + deptno });
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = windowItem(qmlMainWindow(), "treeRow_" + ekid)) && row->isVisible(), kWaitMs);
        const auto answered = [&] {
            for (const QList<QVariant> &answer : fetched)
                if (answer.first().toMap().value("getekid").toString() == ekid)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(answered(), kWaitMs);
        QQuickItem *picture = findItem(row, "rowPicture");
        if (builtIn)
            QTRY_COMPARE_WITH_TIMEOUT(shownPicture(picture), builtInPicture(builtIn), kWaitMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(
                picture->property("source").toString().endsWith("/userpic/default-userpic-person.png"), kWaitMs);
        const int ready = 1; // Image.Ready
        QTRY_COMPARE(picture->property("status").toInt(), ready);
        screenshot(qmlMainWindow(), QStringLiteral("mainview-picture-%1.png").arg(QString(QTest::currentDataTag()).replace(' ', '-')));
    }

    // The phone-contact backup (2000 cards, every third with a second number) is stored, its
    // numbers asked about, and listed once per number beside the own card, as often as it comes.
    void phoneBackupIsListed()
    {
        ContactListController *contacts = ContactListController::getInstance();
        for (int round = 0; round < 2; ++round) {
            QSignalSpy rebuilt(contacts->model(), &QAbstractItemModel::modelReset);
            contacts->getContactList();
            QVERIFY(rebuilt.wait(kWaitMs));
            QTRY_COMPARE_WITH_TIMEOUT(contacts->model()->rowCount(), 2000 + 667 + 1, kWaitMs);
            QCOMPARE(contacts->model()->get(0)->Self(), true);
        }
        contacts->searchContact("lxr0002");
        QCOMPARE(contacts->getSearchModelCount(), 1);
        QCOMPARE(contacts->searchmodel()->get(0)->Name(), QString("联系人0002"));
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestMainView)

#include "tst_mainview.moc"
