#include "cdatabase.h"
#include "contact.h"
#include "contactlistcontroller.h"
#include "contactlistmodel.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "ekcontact.h"
#include "emptablemodel.h"
#include "ektestgui.h"
#include "sqlconnections.h"
#include "utils.h"

#include <QAbstractItemModelTester>
#include <QSqlQuery>

namespace {

QString marked(const QString &text)
{
    return ContactListController::MarkStart + text + ContactListController::MarkEnd;
}

} // namespace

// The contact list model (pages of 200, pinyin order, own entry first) and the contact search of
// the search box over colleagues and customers, with the matched characters marked in escaped
// text.
//
// Fixture (organisation 81000001, logged in as 1001): 张伟 (the user), 王芳, 张三, a colleague
// named "<b>李</b>&amp;", 450 colleagues 测试nnn with phones 139000nnnn, and the customer 赵客户.
class TestContactList : public QObject
{
    Q_OBJECT

private:
    static constexpr int OrgId = 81000001;
    ContactListController *controller() { return ContactListController::getInstance(); }
    ContactListModel *results() { return controller()->searchmodel(); }

    QStringList column(ContactListModel *model, int role)
    {
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row)
            values << model->data(model->index(row, 0), role).toString();
        return values;
    }

    static QList<Contact *> named(const QStringList &names)
    {
        QList<Contact *> contacts;
        for (int i = 0; i < names.size(); ++i)
            contacts << new Contact(i, names.at(i), QString::number(i), QString(), QString(), QString(), "emp");
        return contacts;
    }

private slots:
    void initTestCase()
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1001));
        DataManager::getInstance()->setOrgId(QString::number(OrgId));
        auto *depts = qobject_cast<DeptTableModel *>(CDatabase::getInstance()->getModel("dept"));
        auto *emps = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        QVERIFY(depts && emps);
        depts->updateDept(OrgId, QVariantList { QVariantMap { { "deptno", "2" }, { "parentno", "" }, { "name", "研发部" } } });
        QVariantList list { QVariantMap { { "ekid", "1001" }, { "userid", "zhangwei" }, { "name", "张伟" },
                                { "phone", "13800010001" }, { "deptno", "2" }, { "post", "经理" } },
            QVariantMap { { "ekid", "1002" }, { "userid", "wangfang" }, { "name", "王芳" }, { "phone", "13800010002" },
                { "deptno", "2" } },
            QVariantMap { { "ekid", "1003" }, { "userid", "zhangsan" }, { "name", "张三" }, { "phone", "13700000003" },
                { "deptno", "2" } },
            QVariantMap { { "ekid", "1004" }, { "userid", "hostile" }, { "name", "<b>李</b>&amp;" },
                { "phone", "13600000004" }, { "deptno", "2" } } };
        for (int i = 0; i < 450; ++i)
            list << QVariantMap { { "ekid", QString::number(5000 + i) }, { "userid", QString("t%1").arg(i) },
                { "name", QString("测试%1").arg(i, 3, 10, QChar('0')) }, { "phone", QString("139000%1").arg(i, 4, 10, QChar('0')) },
                { "deptno", "2" } };
        emps->updateEmp(OrgId, list);
        QSqlQuery query(SqlConnections::forThread(CDatabase::getInstance()->openedFile()));
        QVERIFY(query.prepare("insert into orgcrmuser(id, loginekid, orgid, crmuserid, crmusername, phone, company, job) "
                              "values(1, '1001', ?, 'c1', '赵客户', '13500000001', '客户公司', '采购')"));
        query.addBindValue(QString::number(OrgId));
        QVERIFY(query.exec());
    }

    void modelShowsPagesOf200()
    {
        // No model tester here: it fetches more by itself.
        ContactListModel model;
        QStringList names;
        for (int i = 0; i < 450; ++i)
            names << QString("n%1").arg(i);
        model.add(named(names));
        QCOMPARE(model.rowCount(), 200);
        QVERIFY(model.canFetchMore(QModelIndex()));
        model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), 400);
        model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), 450);
        QVERIFY(!model.canFetchMore(QModelIndex()));
        model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), 450);
        QVERIFY(!model.data(model.index(449, 0), ContactListModel::ContactNodeTypeRole + 1).isValid());
        QVERIFY(!model.get(-1));
        QVERIFY(!model.get(450));
        // One contact added alone shows with the next page.
        model.add(new Contact(999, "单个", "999", "", "", false));
        QCOMPARE(model.rowCount(), 450);
        model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), 451);
    }

    void modelSortsOwnEntryFirst()
    {
        ContactListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<Contact *> contacts = named({ "张三", "李四", "王五" });
        contacts << new Contact(9, "自己", "9", "", "", true);
        model.add(contacts);
        const QPersistentModelIndex li = model.index(1, 0);
        model.sort(0, Qt::AscendingOrder);
        QCOMPARE(column(&model, ContactListModel::ContactNameRole), (QStringList { "自己", "李四", "王五", "张三" }));
        QCOMPARE(li.row(), 1);
        model.sort(0, Qt::DescendingOrder);
        QCOMPARE(column(&model, ContactListModel::ContactNameRole), (QStringList { "自己", "张三", "王五", "李四" }));
        QCOMPARE(li.row(), 3);
        const QVariantList rows = model.toList().toList();
        QCOMPARE(rows.size(), 4);
        QVERIFY(!rows.first().toMap().contains("highlightname"));
        QCOMPARE(rows.first().toMap().value("contactname").toString(), QString("自己"));
        Contact copy(model.get(0));
        QVERIFY(copy.highlightName().isEmpty());
        QCOMPARE(copy.Pinyin(), model.get(0)->Pinyin());
    }

    void highlight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qlonglong>("weight");
        QTest::addColumn<QString>("expected");
        const qlonglong first = 1LL << 62;
        QTest::newRow("by weight") << "张三明" << "zm" << (first | first >> 2)
                                   << marked("张") + "三" + marked("明");
        QTest::newRow("by occurrence") << "13800138000" << "138" << 0LL << marked("138") + "00" + marked("138") + "000";
        QTest::newRow("empty key") << "a<b" << "" << 0LL << "a&lt;b";
        QTest::newRow("mark-up escaped before marking") << "<b>李</b>" << "李" << 0LL
                                                        << "&lt;b&gt;" + marked("李") + "&lt;/b&gt;";
        QTest::newRow("marked character escaped") << "&x" << "z" << first << marked("&amp;") + "x";
        QTest::newRow("past the 63rd character") << QString(70, 'a') << "a" << qlonglong(1) << QString(62, 'a') + marked("a") + QString(7, 'a');
    }

    void highlight()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(qlonglong, weight);
        QFETCH(QString, expected);
        QCOMPARE(ContactListController::highlight(text, key, weight), expected);
    }

    void searchByPinyinAndCharacters()
    {
        controller()->searchContactFormLocal("wf");
        QCOMPARE(controller()->model()->rowCount(), 455);
        // Sorted by pinyin, the customer behind the colleagues.
        QCOMPARE(controller()->model()->get(454)->NodeType(), QString("crm"));
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), QStringList { "王芳" });
        QCOMPARE(column(results(), ContactListModel::HighlightNameRole), QStringList { marked("王") + marked("芳") });
        QCOMPARE(column(results(), ContactListModel::ContactCompanyRole), QStringList { "研发部" });

        // The own account (张伟) is never a result.
        controller()->searchContact("张");
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), QStringList { "张三" });
        controller()->searchContact("zw");
        QCOMPARE(results()->rowCount(), 0);

        controller()->searchContact("zhaokh");
        QCOMPARE(column(results(), ContactListModel::ContactNodeTypeRole), QStringList { "crm" });
    }

    void phoneFragmentsAreMarkedInThePhone()
    {
        controller()->searchContactFormLocal("1380001");
        // Equal weights keep the index's pinyin order.
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), QStringList { "王芳" });
        QCOMPARE(column(results(), ContactListModel::HighlightNameRole), QStringList { "王芳" });
        QCOMPARE(column(results(), ContactListModel::ContactPhoneRole).first(), marked("1380001") + "0002");
    }

    void peerNamesStayText()
    {
        controller()->searchContactFormLocal("li");
        QCOMPARE(column(results(), ContactListModel::ContactEkidRole), QStringList { "1004" });
        // 李 in the name, and 理 in the post 经理 of 张伟, searched by another user.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1099));
        controller()->searchContact("li");
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1001));
        QCOMPARE(column(results(), ContactListModel::ContactEkidRole), (QStringList { "1001", "1004" }));
        QCOMPARE(column(results(), ContactListModel::HighlightNameRole).last(),
            "&lt;b&gt;" + marked("李") + "&lt;/b&gt;&amp;amp;");
        // Texts other than the name mark only where the typed text stands literally.
        QCOMPARE(column(results(), ContactListModel::ContactPostRole).first(), QString("经理"));
    }

    void manyMatchesShowPageByPage()
    {
        controller()->searchContactFormLocal("139000");
        QCOMPARE(controller()->getSearchModelCount(), 200);
        QVERIFY(results()->canFetchMore(QModelIndex()));
        results()->fetchMore(QModelIndex());
        results()->fetchMore(QModelIndex());
        QCOMPARE(results()->rowCount(), 450);
        controller()->searchContact("");
        QCOMPARE(controller()->getSearchModelCount(), 0);
        controller()->searchContact("xyzxyz");
        QCOMPARE(controller()->getSearchModelCount(), 0);
    }

    void modelTesterOverSearchAndClear()
    {
        QAbstractItemModelTester results(
            controller()->searchmodel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester contacts(controller()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        controller()->searchContact("139000");
        QVERIFY(controller()->searchmodel()->rowCount() >= 200);
        controller()->searchContact("wf");
        controller()->clearContactListModel();
        controller()->searchContactFormLocal("zs");
        QCOMPARE(column(controller()->searchmodel(), ContactListModel::ContactNameRole), QStringList { "张三" });
    }

    void clearedListIsReadAgain()
    {
        controller()->clearContactListModel();
        QCOMPARE(controller()->model()->rowCount(), 0);
        controller()->clearContactListModel();
        controller()->searchContactFormLocal("wf");
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), QStringList { "王芳" });
    }
};

EK_TEST_MAIN(TestContactList)
#include "tst_contactlist.moc"
