#include "cdatabase.h"
#include "ekutils.h"
#include "sdkdatamanager.h"
#include "workboardcontroller.h"
#include "core.h"
#include "ekqmlprogrammain.h"
#include "orgcrmrelatedcontroller.h"
#include "qmlpeertest.h"
#include "treemodel.h"
#include "messageboxcloser.h"
#include "utils.h"

#include <QApplication>
#include <QLabel>

#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const QString kWangFang = QStringLiteral("10002");
} // namespace

// The customer register of 张伟 (A, this program) against the stand-in, with 王芳 (B, a second
// program) as the colleague a customer is shared with: the add and its labels and shares reach
// the service in order, a silenced service keeps a local edit through a full list, and the
// re-upload sends it once the service answers again.
class TestOrgCrmService : public QmlPeerTest
{
    Q_OBJECT

private:
    static OrgCrmRelatedController *crm() { return OrgCrmRelatedController::getInstance(); }

    static QVariant column(const QString &crmuserid, const char *name)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare(QStringLiteral("select %1 from orgcrmuser where crmuserid = ?").arg(QLatin1String(name)));
        query.addBindValue(crmuserid);
        query.exec();
        return query.next() ? query.value(0) : QVariant();
    }

    static QStringList treeCustomers()
    {
        TreeModel *tree = Core::getInstance()->getTreeModel();
        QStringList names;
        if (tree->rowCount() < 3)
            return names;
        const QModelIndex group = tree->index(2, 0);
        for (int row = 0; row < tree->rowCount(group); ++row)
            names << tree->index(row, 0, group).data(TreeModel::ContactNameRole).toString();
        return names;
    }

    // The customer names B's register lists.
    QStringList bobCustomers()
    {
        const PeerReply reply = m_bob.invoke(QStringLiteral("OrgCrmRelatedController.getOrgCrmUserFormLocal"), {});
        QStringList names;
        for (const QJsonValue &customer : reply.result.toArray())
            names << customer.toObject().value(QStringLiteral("crmusername")).toString();
        return names;
    }

    int crmOk(int sub) const
    {
        return m_server.countLogLines(QRegularExpression(QStringLiteral("crm sub=%1 ekid=10001 org=1001 ok").arg(sub)));
    }

    QString m_customer;

    // A column of one of A's visit tables by the record's pack id; invalid when there is no row.
    static QVariant visitColumn(const char *table, const char *name, const QString &packid)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare(QStringLiteral("select %1 from %2 where packid = ?").arg(QLatin1String(name), QLatin1String(table)));
        query.addBindValue(packid);
        query.exec();
        return query.next() ? query.value(0) : QVariant();
    }

    // B's list of the customer's records after a fetch has been merged there.
    QJsonArray bobRecords()
    {
        m_bob.invoke(QStringLiteral("OrgCrmRelatedController.getOrgCrmMsg"), { m_customer, QString() });
        m_bob.waitForSignal(QStringLiteral("OrgCrmRelatedController.recvOrgCrmMsgInfo"), {}, kWaitMs);
        return m_bob.invoke(QStringLiteral("OrgCrmRelatedController.getOrgCrmGeneralMsgList"), { m_customer })
            .result.toArray();
    }

    static QString bobsText(const QJsonArray &records, const QString &packid)
    {
        for (const QJsonValue &record : records) {
            if (record.toObject().value(QStringLiteral("packid")).toString() == packid)
                return record.toObject().value(QStringLiteral("msgcontent")).toString();
        }
        return QString();
    }

    // Positions in the stand-in's log of the lines that match, in order.
    QList<int> logPositions(const QString &pattern) const
    {
        QList<int> positions;
        const QString log = m_server.log();
        QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(log);
        while (it.hasNext())
            positions << it.next().capturedStart();
        return positions;
    }

    QTemporaryDir m_files;

    // Runs a re-upload pass, then asks for the customer list: its answer comes after anything
    // the pass sent.
    void passAndWaitForAnAnswerAfterIt()
    {
        const QRegularExpression lists("crm sub=43 ekid=10001 org=1001 ok");
        const int before = m_server.countLogLines(lists);
        crm()->uploadOrgCrmDataFromLocal();
        crm()->getOrgCrmUserInfo();
        QVERIFY(m_server.waitForLog(lists, before + 1, kWaitMs));
    }

    // The text of the shown refusal notice, which is closed; empty when none shows.
    static QString closeRefusalNotice() { return closeShownNotice(QStringLiteral("refusedChangeNotice")); }

private slots:
    void initTestCase() { logInBoth(kPassword, EKVO_QMLPEER, kWangFang); }
    void cleanupTestCase() { quitBob(); }

    void sharedCustomerReachesTheColleague()
    {
        QVERIFY(crm()->isUpLoadOn());
        emit Core::getInstance()->newCrmEmpClicked(QString());
        QQuickWindow *editor = waitForWindow("newOrgCrmUserView");
        QVERIFY(editor);
        QVERIFY(EkTest::typeText(editor, "crmField_name", "陈客户", kWaitMs));
        QVERIFY(EkTest::typeText(editor, "crmField_company", "远景科技", kWaitMs));
        QVERIFY(EkTest::typeText(editor, "crmField_phone", "13900000001", kWaitMs));

        click(editor, "crmChooseLabels");
        QQuickWindow *labels = waitForWindow("orgCrmUserTagView");
        QVERIFY(labels);
        click(labels, "crmAddLabel");
        // The row lays out the items it shows now before the field is clicked: until then they all
        // lie at its left edge, under the cancel button, which a click there would hit.
        QTRY_VERIFY(shown(labels, "crmNewLabelName") && property(labels, "crmNewLabelConfirm", "x").toReal() > 0);
        // Its last button lies whole inside the window, its text not cut.
        QQuickItem *cancel = EkTest::windowItem(labels, "crmNewLabelCancel");
        QVERIFY(cancel && cancel->isVisible());
        QVERIFY2(cancel->mapToScene(QPointF(cancel->width(), 0)).x() <= labels->width(),
            qPrintable(QString::number(cancel->mapToScene(QPointF(cancel->width(), 0)).x())));
        QVERIFY(cancel->width() >= cancel->implicitWidth());
        screenshot(labels, "orgcrm-label-adding.png");
        QVERIFY(EkTest::typeText(labels, "crmNewLabelName", "重点客户", kWaitMs));
        click(labels, "crmNewLabelConfirm");
        QTRY_VERIFY_WITH_TIMEOUT(shown(labels, "crmLabel_重点客户"), kWaitMs);
        // The next new label starts empty.
        click(labels, "crmAddLabel");
        QTRY_VERIFY(shown(labels, "crmNewLabelName"));
        QCOMPARE(text(labels, "crmNewLabelName"), QString());
        click(labels, "crmNewLabelCancel");
        QTRY_VERIFY(!shown(labels, "crmNewLabelName"));
        click(labels, "crmLabel_重点客户");
        QTRY_VERIFY(property(labels, "crmLabel_重点客户", "checked").toBool());
        screenshot(labels, "orgcrm-label-picker.png");
        // "保存(S)" by its key.
        QPointer<QQuickWindow> picker(labels);
        QVERIFY(EkTest::activateWindow(labels, kWaitMs));
        // The key goes up over the editor: the picker is gone by then.
        QTest::keyPress(labels, Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(!picker);
        QTest::keyRelease(editor, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(text(editor, "crmLabelNames"), QString("重点客户"));

        click(editor, "crmChooseShares");
        QQuickWindow *shares = waitForWindow("orgCrmShareUserView");
        QVERIFY(shares);
        // The creator, here the signed-in user, is listed and stays when clicked, in either list.
        QTRY_VERIFY(shown(shares, "chosen_10001"));
        click(shares, "chosen_10001");
        QVERIFY(shown(shares, "chosen_10001"));
        pick(shares, { "2", "4" }, kWangFang);
        screenshot(shares, "orgcrm-share-picker.png");
        click(shares, "selectFinish");
        QTRY_VERIFY(!text(editor, "crmShareNames").isEmpty());
        screenshot(editor, "orgcrm-editor.png");
        click(editor, "crmEditorSave");

        QTRY_COMPARE(treeCustomers(), QStringList { "陈客户" });
        m_customer = Core::getInstance()->getTreeModel()->index(0, 0, Core::getInstance()->getTreeModel()->index(2, 0))
                         .data(TreeModel::UserIdRole)
                         .toString();
        QCOMPARE(m_customer.size(), 38);
        QTRY_COMPARE_WITH_TIMEOUT(column(m_customer, "createtype").toInt(), 0, kWaitMs);
        QVERIFY(!crm()->upLoadingUserIds().contains(m_customer));
        const QString log = m_server.log();
        const int add = log.indexOf("crm sub=42 ekid=10001 org=1001 ok");
        const int labelled = log.indexOf("crm sub=46 ekid=10001 org=1001 ok");
        const int shared = log.indexOf("crm sub=44 ekid=10001 org=1001 ok");
        QVERIFY2(add >= 0 && labelled > add && shared > add, qPrintable(log.right(2000)));
        QCOMPARE(crm()->getOrgCrmUserLabelNameList(m_customer), QString("重点客户"));
        QCOMPARE(crm()->getOrgCrmShareEkidList(m_customer), QVariantList({ "10001", kWangFang }));
        QVERIFY(QTest::qWaitFor([&] { return bobCustomers().contains("陈客户"); }, kWaitMs));

        emit Core::getInstance()->openCrmEmpCardClicked(m_customer, QString());
        QQuickWindow *card = waitForWindow("orgCrmUserCardView");
        QVERIFY(card);
        QCOMPARE(text(card, "crmCardName"), QString("陈客户"));
        QCOMPARE(text(card, "crmCardLabels"), QString("标签：重点客户"));
        screenshot(card, "orgcrm-card.png");
        card->close();
    }

    void searchListsTheServicesCompanies()
    {
        // Around 南京东路 in 上海: within 1 km one company, within 10 km two, nearest first.
        Utils::getInstance()->writeConfig("lng", "crm", 121.48);
        Utils::getInstance()->writeConfig("lat", "crm", 31.237);
        emit Core::getInstance()->searchCrmEmpClicked();
        QQuickWindow *search = waitForWindow("orgCrmSearchUserView");
        QVERIFY(search);
        auto nearby = [&] {
            QStringList names;
            for (const QVariant &entry : property(search, "crmNearbyList", "model").toList())
                names << entry.toMap().value("linkman").toString();
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(nearby(), QStringList { "冯雪" }, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!property(search, "crmRecommendedList", "model").toList().isEmpty(), kWaitMs);
        click(search, "crmDistance_10000");
        QTRY_COMPARE_WITH_TIMEOUT(nearby(), QStringList({ "冯雪", "John Smith" }), kWaitMs);
        screenshot(search, "orgcrm-search-nearby.png");

        QVERIFY(EkTest::typeText(search, "crmSearchText", "上海", kWaitMs));
        click(search, "crmSearchFind");
        QTRY_VERIFY_WITH_TIMEOUT(!property(search, "crmSearchResults", "model").toList().isEmpty(), kWaitMs);
        auto companies = [&] {
            QStringList names;
            for (const QVariant &entry : property(search, "crmSearchResults", "model").toList())
                names << entry.toMap().value("orgname").toString();
            return names;
        };
        QVERIFY2(companies().contains("上海东方软件有限公司") && !companies().contains("苏州园林建筑设计院"),
            qPrintable(companies().join(',')));
        screenshot(search, "orgcrm-search-results.png");

        // A region alone, province and city from the chooser, is a search by address.
        click(search, "crmSearchClear");
        QTRY_COMPARE(text(search, "crmSearchText"), QString());
        click(search, "crmSearchRegion");
        QTRY_VERIFY(shown(search, "regionProvince_上海市"));
        click(search, "regionProvince_上海市");
        QTRY_VERIFY(shown(search, "regionCity_黄浦区"));
        screenshot(search, "orgcrm-search-region.png");
        click(search, "regionCity_黄浦区");
        QTRY_COMPARE(text(search, "regionText"), QString("上海市,黄浦区"));
        click(search, "crmSearchFind");
        QTRY_COMPARE_WITH_TIMEOUT(companies(), QStringList { "上海黄浦餐饮管理公司" }, kWaitMs);

        // Nothing found: the picture and the hint.
        click(search, "crmSearchRegion");
        QTRY_VERIFY(shown(search, "regionAny"));
        click(search, "regionAny");
        QTRY_COMPARE(text(search, "regionText"), QString("不限地区"));
        QVERIFY(EkTest::typeText(search, "crmSearchText", "没有这家公司", kWaitMs));
        click(search, "crmSearchFind");
        QTRY_VERIFY_WITH_TIMEOUT(shown(search, "crmSearchNothing"), kWaitMs);
        QVERIFY(text(search, "crmSearchNothingText").startsWith("很抱歉，未搜索到您想要的结果"));
        screenshot(search, "orgcrm-search-nothing.png");
        search->close();
    }

    // Two searches while the service holds their answers: the first one's, come late, is not
    // shown as the second's (which finds nothing), which then says so.
    void lateSearchIsNotShownForANewerOne()
    {
        emit Core::getInstance()->searchCrmEmpClicked();
        QQuickWindow *search = waitForWindow("orgCrmSearchUserView");
        QVERIFY(search);
        // The window's own first lists, nearby and recommended, answered first.
        for (const char *list : { "crmNearby", "crmRecommended" })
            QTRY_VERIFY_WITH_TIMEOUT(!EkTest::windowItem(search, list)->property("waiting").toBool(), kWaitMs);
        const auto release = qScopeGuard([this] { m_server.control("http-hold searchcustomer off"); });
        const QRegularExpression held("http /searchcustomer held");
        const int before = m_server.countLogLines(held);
        QVERIFY(!m_server.control("http-hold searchcustomer on").contains("error"));
        QSignalSpy answers(crm(), &OrgCrmRelatedController::recvOrgCrmSearchUserInfo);
        int asked = 0;
        for (const QString &text : { QStringLiteral("上海"), QStringLiteral("没有这家公司") }) {
            EkTest::windowItem(search, "crmSearchText")->setProperty("text", QString());
            QVERIFY(EkTest::typeText(search, "crmSearchText", text, kWaitMs));
            click(search, "crmSearchFind");
            QVERIFY(m_server.waitForLog(held, before + ++asked, kWaitMs));
        }

        QCOMPARE(m_server.control("http-hold searchcustomer next").value("answered").toInt(), 1);
        QVERIFY(answers.count() == 1 || answers.wait(kWaitMs));
        QVERIFY2(property(search, "crmSearchResults", "model").toList().isEmpty(),
            "the first search's companies shown for the second");
        QVERIFY(!m_server.control("http-hold searchcustomer off").contains("error"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(search, "crmSearchNothing"), kWaitMs);
        QVERIFY(property(search, "crmSearchResults", "model").toList().isEmpty());
        screenshot(search, "orgcrm-search-late.png");
        search->close();
    }

    // A writes a visit record with two reminders and two attachments: the record goes first, then
    // its reminders and its files one at a time, then its attachment list, and its mark ends at 0.
    // B, who sees the customer, lists it, downloads an attachment and comments; A is told and
    // fetches the comment. With the record request silenced A's edit stays marked through a
    // fetch and goes out once the service answers again. A's work board shows the record.
    void visitRecordTravelsBetweenTheColleagues()
    {
        QVERIFY(!m_customer.isEmpty() && m_files.isValid());
        m_server.control("server-info 10001");
        m_server.control("server-info 10002");
        QTRY_COMPARE_WITH_TIMEOUT(
            EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort, m_server.port("file"), kWaitMs);
        QList<QUrl> urls;
        for (const QString &name : { QStringLiteral("报价单.txt"), QStringLiteral("合同草稿.txt") }) {
            QFile file(m_files.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int line = 0; line < 3000; ++line)
                file.write(QStringLiteral("%1 第%2行\n").arg(name).arg(line).toUtf8());
            urls << QUrl::fromLocalFile(file.fileName());
        }
        const QVariantList attachments = crm()->addOrgCrmEnClosureInfoList(urls, {});
        QCOMPARE(attachments.size(), 2);
        const QString firstMd5 = attachments.at(0).toMap().value("enclosuremd5").toString();
        const QString secondMd5 = attachments.at(1).toMap().value("enclosuremd5").toString();
        const QDate tomorrow = QDate::currentDate().addDays(1);
        const QString packid = crm()->createNewPickId();
        QVariantMap record { { "crmuserid", m_customer }, { "edittype", 0 }, { "packid", packid },
            { "msg", "拜访陈总，谈续约" }, { "runtime", tomorrow.toString("yyyy-MM-dd") + " 10:00:00" },
            { "address", "上海市南京东路1号" }, { "iswarn", 1 },
            { "warnlist", QVariantList { false, false, false, true, true, false } }, { "isenclosure", 1 },
            { "enclosurelist", attachments } };
        crm()->editOrgCrmMsg(record);
        QCOMPARE(visitColumn("orgcrmmsg", "createtype", packid).toInt(), 0x111);
        QTRY_COMPARE_WITH_TIMEOUT(visitColumn("orgcrmmsg", "createtype", packid).toInt(), 0, kWaitMs);

        const QList<int> record49 = logPositions("crm sub=49 ekid=10001 org=1001 ok");
        const QList<int> reminders52 = logPositions("crm sub=52 ekid=10001 org=1001 ok");
        const QList<int> list50 = logPositions("crm sub=50 ekid=10001 org=1001 ok");
        const QList<int> uploads = logPositions("file upload name=(" + firstMd5 + "|" + secondMd5 + ")");
        const QList<int> stored = logPositions("file stored name=(" + firstMd5 + "|" + secondMd5 + ")");
        QCOMPARE(record49.size(), 1);
        QCOMPARE(reminders52.size(), 1);
        QCOMPARE(list50.size(), 1);
        QCOMPARE(uploads.size(), 2);
        QCOMPARE(stored.size(), 2);
        QVERIFY(record49.first() < reminders52.first() && record49.first() < uploads.first());
        // One at a time: the second upload starts once the first is stored.
        QVERIFY(stored.at(0) < uploads.at(1));
        QVERIFY(stored.at(1) < list50.first() && reminders52.first() < list50.first());
        QCOMPARE(visitColumn("orgcrmmsgwarn", "count(*)", packid).toInt(), 2);
        QCOMPARE(visitColumn("orgcrmmsgenclosure", "count(*)", packid).toInt(), 2);
        QCOMPARE(visitColumn("orgcrmmsgenclosure", "min(enclosureloadstatus)", packid).toInt(), 0);

        // B lists it and downloads the first attachment: the same bytes. B shares this computer:
        // A's files go, as though B ran on a computer of its own.
        for (const QUrl &url : qAsConst(urls))
            QVERIFY(QFile::remove(url.toLocalFile()));
        QVERIFY(QTest::qWaitFor([&] { return bobsText(bobRecords(), packid) == "拜访陈总，谈续约"; }, kWaitMs));
        const QJsonArray bobsAttachments
            = m_bob.invoke("OrgCrmRelatedController.getOrgCrmMsgEnClosureListFrmLocal", { packid }).result.toArray();
        QCOMPARE(bobsAttachments.size(), 2);
        QJsonObject wanted;
        for (const QJsonValue &entry : bobsAttachments) {
            if (entry.toObject().value("enclosuremd5").toString() == firstMd5)
                wanted = entry.toObject();
        }
        QCOMPARE(wanted.value("enclosurename").toString(), QString("报价单.txt"));
        QCOMPARE(wanted.value("enclosureloadstatus").toInt(), 1);
        bobCalls("OrgCrmRelatedController.downEnClosureFile", { m_customer, packid, wanted });
        QString downloaded;
        QVERIFY(QTest::qWaitFor(
            [&] {
                downloaded = m_bob.invoke("OrgCrmRelatedController.getOrgCrmEnClosureLocalFile", { packid, firstMd5 })
                                 .result.toString();
                return !downloaded.isEmpty();
            },
            kWaitMs));
        QCOMPARE(EKSDK_NAMESPACE::EkUtils::getFileMd5(downloaded), firstMd5);
        QCOMPARE(QFileInfo(downloaded).fileName(), QString("报价单.txt"));

        // B comments; A is told, and its notice brings the record with the comment.
        const QString reviewId = m_bob.invoke("OrgCrmRelatedController.createNewPickId").result.toString();
        bobCalls("OrgCrmRelatedController.editOrgCrmMsgReView",
            { QJsonObject { { "reviewpackid", reviewId }, { "crmuserid", m_customer }, { "packid", packid },
                { "reviewcontent", "<b>很好</b>，继续跟进" }, { "edittype", 0 } } });
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QSqlQuery query(CDatabase::getInstance()->connection());
                query.prepare("select count(*) from systemnotification where content = ? and packid = ?");
                query.addBindValue(QStringLiteral("王芳点评了你的拜访记录"));
                query.addBindValue(packid);
                return query.exec() && query.next() && query.value(0).toInt() == 1;
            }(),
            kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(crm()->getOrgCrmMsgReferList(packid).size(), 1, kWaitMs);
        const QVariantMap comment = crm()->getOrgCrmMsgReferList(packid).first().toMap();
        QCOMPARE(comment.value("msgcontent").toString(), QString("<b>很好</b>，继续跟进"));
        QCOMPARE(comment.value("reviewname").toString(), QString("王芳"));

        // The record request silenced: A's edit stays marked through a fetch, then goes out.
        m_server.control("crm-fault 49 silent");
        record.insert("edittype", 1);
        record.insert("msg", "改约下周再谈");
        record.insert("iswarn", 0);
        record.insert("isenclosure", 0);
        crm()->editOrgCrmMsg(record);
        QVERIFY(m_server.waitForLog(QRegularExpression("crm sub=49 ekid=10001 silenced"), 1, kWaitMs));
        QSignalSpy merged(crm(), &OrgCrmRelatedController::recvOrgCrmMsgInfo);
        crm()->getOrgCrmMsg(m_customer);
        QVERIFY(merged.wait(kWaitMs));
        QCOMPARE(visitColumn("orgcrmmsg", "msgcontent", packid).toString(), QString("改约下周再谈"));
        QCOMPARE(visitColumn("orgcrmmsg", "createtype", packid).toInt(), 2);
        m_server.control("crm-fault off");
        QVERIFY(m_server.waitForLog(QRegularExpression("crm sub=49 ekid=10001 org=1001 ok"), 2, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(visitColumn("orgcrmmsg", "createtype", packid).toInt(), 0, kWaitMs);
        QVERIFY(QTest::qWaitFor([&] { return bobsText(bobRecords(), packid) == "改约下周再谈"; }, kWaitMs));

        // A's work board: written today, due tomorrow.
        auto boardIds = [](const QVariantMap &board) {
            QStringList ids;
            for (const QVariant &item : board.value("list").toList())
                ids << item.toMap().value("msgid").toString();
            return ids;
        };
        QVERIFY(boardIds(WorkBoardController::getInstance()->getHandledWorks(QDate::currentDate().toString("yyyyMMdd")))
                    .contains(packid));
        QVERIFY(boardIds(WorkBoardController::getInstance()->getUnhandleWorks(tomorrow.toString("yyyyMMdd")))
                    .contains(packid));
    }

    // The service refuses a new visit record: the change ends there. The user is told, the record
    // the service never took leaves, and no later pass sends it again.
    void refusedRecordEnds()
    {
        QVERIFY(!m_customer.isEmpty());
        const QRegularExpression refused("crm sub=49 ekid=10001 refused: refusal switched on");
        const int refusedBefore = m_server.countLogLines(refused);
        const int acceptedBefore = crmOk(49);
        QSignalSpy told(crm(), &OrgCrmRelatedController::editOrgCrmMsgRefused);
        m_server.control("crm-fault 49 refuse");
        const QString packid = crm()->createNewPickId();
        crm()->editOrgCrmMsg(QVariantMap { { "crmuserid", m_customer }, { "edittype", 0 }, { "packid", packid },
            { "msg", "被拒绝的记录" }, { "runtime", "2099-04-01 09:00:00" }, { "iswarn", 1 },
            { "warnlist", QVariantList { true } } });
        QVERIFY(m_server.waitForLog(refused, refusedBefore + 1, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, kWaitMs);
        QCOMPARE(told.first(), (QVariantList { packid, "添加记录失败" }));
        QVERIFY(!visitColumn("orgcrmmsg", "createtype", packid).isValid());
        QVERIFY(!crm()->isRecordUploading(packid));
        QCOMPARE(closeRefusalNotice(), QString("添加记录失败"));

        m_server.control("crm-fault off");
        passAndWaitForAnAnswerAfterIt();
        QCOMPARE(m_server.countLogLines(refused), refusedBefore + 1);
        QCOMPARE(crmOk(49), acceptedBefore);
    }

    // The service refuses a record's reminders or its attachment list: that part of the change
    // ends. The record loses that part of its mark, the user is told, and no pass sends the part
    // again; the record itself stays as the service took it.
    void refusedPartEnds_data()
    {
        QTest::addColumn<int>("sub");
        QTest::addColumn<int>("part");
        QTest::newRow("reminders") << 52 << 0x10;
        QTest::newRow("attachment list") << 50 << 0x100;
    }

    void refusedPartEnds()
    {
        QFETCH(int, sub);
        QFETCH(int, part);
        QVERIFY(!m_customer.isEmpty());
        const QRegularExpression refused(QStringLiteral("crm sub=%1 ekid=10001 refused: refusal switched on").arg(sub));
        const int refusedBefore = m_server.countLogLines(refused);
        const int acceptedBefore = crmOk(sub);
        QFile file(m_files.filePath(QStringLiteral("refused-%1.txt").arg(sub)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("被拒绝的部分 %1").arg(sub).toUtf8());
        file.close();
        const QVariantList attachments = crm()->addOrgCrmEnClosureInfoList({ QUrl::fromLocalFile(file.fileName()) }, {});
        QCOMPARE(attachments.size(), 1);
        QSignalSpy told(crm(), &OrgCrmRelatedController::editOrgCrmMsgRefused);
        m_server.control(QStringLiteral("crm-fault %1 refuse").arg(sub));
        const QString packid = crm()->createNewPickId();
        crm()->editOrgCrmMsg(QVariantMap { { "crmuserid", m_customer }, { "edittype", 0 }, { "packid", packid },
            { "msg", "部分被拒绝" }, { "runtime", "2099-04-01 09:00:00" }, { "iswarn", 1 },
            { "warnlist", QVariantList { true } }, { "isenclosure", 1 }, { "enclosurelist", attachments } });
        QVERIFY(m_server.waitForLog(refused, refusedBefore + 1, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, kWaitMs);
        QCOMPARE(told.first(), (QVariantList { packid, "修改失败" }));
        QTRY_COMPARE_WITH_TIMEOUT(visitColumn("orgcrmmsg", "createtype", packid).toInt() & part, 0, kWaitMs);
        QCOMPARE(closeRefusalNotice(), QString("修改失败"));

        m_server.control("crm-fault off");
        passAndWaitForAnAnswerAfterIt();
        QCOMPARE(m_server.countLogLines(refused), refusedBefore + 1);
        QCOMPARE(crmOk(sub), acceptedBefore);
        // The other part goes through: the record settles with the service.
        QTRY_COMPARE_WITH_TIMEOUT(visitColumn("orgcrmmsg", "createtype", packid).toInt(), 0, kWaitMs);
        QVERIFY(!crm()->isRecordUploading(packid));
    }

    void silencedEditOutlivesAFullListAndIsSentLater()
    {
        QVERIFY(!m_customer.isEmpty());
        m_server.control("crm-fault 42 silent");
        const int sent = crmOk(42);
        crm()->editOrgCrmUserInfo(QVariantMap { { "edittype", 1 }, { "userid", m_customer }, { "name", "陈总" },
            { "company", "远景科技" }, { "phone", "13900000001" }, { "usertype", 1 }, { "order", 0 } });
        QVERIFY(m_server.waitForLog(QRegularExpression("crm sub=42 ekid=10001 silenced"), 1, kWaitMs));

        TreeModel *tree = Core::getInstance()->getTreeModel();
        QSignalSpy rebuilt(tree, &QAbstractItemModel::rowsInserted);
        crm()->getOrgCrmUserInfo();
        QVERIFY(rebuilt.wait(kWaitMs));
        QCOMPARE(column(m_customer, "crmusername").toString(), QString("陈总"));
        QCOMPARE(column(m_customer, "createtype").toInt(), 2);
        QCOMPARE(treeCustomers(), QStringList { "陈总" });

        m_server.control("crm-fault off");
        QTRY_VERIFY_WITH_TIMEOUT(crmOk(42) > sent, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(column(m_customer, "createtype").toInt(), 0, kWaitMs);
        QVERIFY(QTest::qWaitFor([&] { return bobCustomers().contains("陈总"); }, kWaitMs));
    }

    // A refused add ends: 张伟 is told, the customer leaves, and no pass sends it again. Made again
    // once the service takes it, the add is named with the service's own id, which the customer
    // and its share rows follow.
    void refusedAddEndsAndALaterAddTakesTheServicesId()
    {
        m_server.control("crm-own-ids on");
        m_server.control("crm-fault 42 refuse");
        const QRegularExpression refused("crm sub=42 ekid=10001 refused: refusal switched on");
        const int refusals = m_server.countLogLines(refused);
        const int accepted = crmOk(42);
        QSignalSpy told(crm(), &OrgCrmRelatedController::editOrgCrmUserRefused);
        const QVariantMap add { { "edittype", 0 }, { "name", "林客户" }, { "company", "远景科技" },
            { "phone", "13900000002" }, { "usertype", 1 }, { "order", 0 }, { "editshareuser", true },
            { "crmshareuserlist", QVariantList { "10001", kWangFang } } };
        QVariantMap first = add;
        const QString id = crm()->createNewPickId();
        first.insert("userid", id);
        crm()->editOrgCrmUserInfo(first);
        QVERIFY(m_server.waitForLog(refused, refusals + 1, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, kWaitMs);
        QCOMPARE(told.first(), (QVariantList { id, "添加客户失败" }));
        QVERIFY(!column(id, "id").isValid());
        QVERIFY(!crm()->upLoadingUserIds().contains(id));
        QVERIFY(!treeCustomers().contains("林客户"));
        QCOMPARE(closeRefusalNotice(), QString("添加客户失败"));

        m_server.control("crm-fault off");
        passAndWaitForAnAnswerAfterIt();
        QCOMPARE(m_server.countLogLines(refused), refusals + 1);
        QCOMPARE(crmOk(42), accepted);

        QVariantMap again = add;
        again.insert("userid", crm()->createNewPickId());
        crm()->editOrgCrmUserInfo(again);
        QString given;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QVariant &customer : crm()->getOrgCrmUserFormLocal()) {
                    if (customer.toMap().value("crmusername").toString() == "林客户")
                        given = customer.toMap().value("crmuserid").toString();
                }
                return given.startsWith("{SVC-");
            }(),
            kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(column(given, "createtype").toInt(), 0, kWaitMs);
        QCOMPARE(crm()->getOrgCrmShareEkidList(given), QVariantList({ "10001", kWangFang }));
        QVERIFY(!crm()->upLoadingUserIds().contains(given));
        QVERIFY(QTest::qWaitFor([&] { return bobCustomers().contains("林客户"); }, kWaitMs));
        m_server.control("crm-own-ids off");
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestOrgCrmService)

#include "tst_orgcrmservice.moc"
