#include "cdatabase.h"
#include "core.h"
#include "ekqmlprogrammain.h"
#include "orgcrmrelatedcontroller.h"
#include "qmlpeertest.h"
#include "treemodel.h"
#include "utils.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>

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

    // Picks a colleague in the selection dialog: the departments on the way, then the row.
    void pick(QQuickWindow *farm, const QStringList &departments, const QString &ekid)
    {
        for (const QString &dept : departments) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(farm, "selectDept_" + dept), kWaitMs);
            click(farm, "selectDept_" + dept);
        }
        QTRY_VERIFY_WITH_TIMEOUT(shown(farm, "selectRow_" + ekid), kWaitMs);
        click(farm, "selectRow_" + ekid);
        QTRY_VERIFY(shown(farm, "chosen_" + ekid));
    }

    QString m_customer;

private slots:
    void initTestCase() { logInBoth(kPassword, EKVO_QMLPEER, kWangFang); }
    void cleanupTestCase() { quitBob(); }

    void sharedCustomerReachesTheColleague()
    {
        QVERIFY(crm()->isUpLoadTimerActive());
        emit Core::getInstance()->newCrmEmpClicked(QString());
        QQuickWindow *editor = waitForWindow("newOrgCrmUserView");
        QVERIFY(editor);
        QVERIFY(EkTest::typeText(editor, "crmField_name", "陈客户"));
        QVERIFY(EkTest::typeText(editor, "crmField_company", "远景科技"));
        QVERIFY(EkTest::typeText(editor, "crmField_phone", "13900000001"));

        click(editor, "crmChooseLabels");
        QQuickWindow *labels = waitForWindow("orgCrmUserTagView");
        QVERIFY(labels);
        click(labels, "crmAddLabel");
        QVERIFY(EkTest::typeText(labels, "crmNewLabelName", "重点客户"));
        click(labels, "crmNewLabelConfirm");
        QTRY_VERIFY_WITH_TIMEOUT(shown(labels, "crmLabel_重点客户"), kWaitMs);
        click(labels, "crmLabel_重点客户");
        QTRY_VERIFY(property(labels, "crmLabel_重点客户", "checked").toBool());
        screenshot(labels, "orgcrm-label-picker.png");
        click(labels, "crmLabelsSave");
        QTRY_COMPARE(text(editor, "crmLabelNames"), QString("重点客户"));

        click(editor, "crmChooseShares");
        QQuickWindow *shares = waitForWindow("orgCrmShareUserView");
        QVERIFY(shares);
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
        QCOMPARE(crm()->getOrgCrmShareEkidList(m_customer), QVariantList { kWangFang });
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

        QVERIFY(EkTest::typeText(search, "crmSearchText", "上海"));
        click(search, "crmSearchFind");
        QTRY_VERIFY_WITH_TIMEOUT(!property(search, "crmSearchResults", "model").toList().isEmpty(), kWaitMs);
        QStringList companies;
        for (const QVariant &entry : property(search, "crmSearchResults", "model").toList())
            companies << entry.toMap().value("orgname").toString();
        QVERIFY2(companies.contains("上海东方软件有限公司") && !companies.contains("苏州园林建筑设计院"),
            qPrintable(companies.join(',')));
        screenshot(search, "orgcrm-search-results.png");
        search->close();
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
};

EK_TEST_QML_PROGRAM_MAIN(TestOrgCrmService)

#include "tst_orgcrmservice.moc"
