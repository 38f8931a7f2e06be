/*
 * Checks the contact and phone models by calling them and then reading the tables back with plain
 * SQL on the same database. Before each test both tables are emptied and given rows of a second
 * account, 10002; after it, cleanup compares the main columns of those rows, so a write that
 * strays beyond the logged-in account 10001 fails the test that made it. Bulk writes run on task
 * threads. Results are compared as text that includes the ids, so the expected values depend on
 * the ids of the seeded rows.
 */
#include "cdatabase.h"
#include "contacttablemodel.h"
#include "datamanager.h"
#include "ekasynctaskmanager.h"
#include "ektest.h"
#include "phonetablemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>

using EKSDK_NAMESPACE::EkAsyncTask;
using EKSDK_NAMESPACE::EkAsyncTaskManager;

// The personal address book: cards of the contact backup, the own card, their phone numbers and
// the account numbers learned for them, per logged-in account.
class TestContactTableModel : public QObject
{
    Q_OBJECT

private:
    static ContactTableModel *contacts()
    {
        return static_cast<ContactTableModel *>(CDatabase::getInstance()->getModel("contact"));
    }
    static PhoneTableModel *phones()
    {
        return static_cast<PhoneTableModel *>(CDatabase::getInstance()->getModel("phone"));
    }

    // Only the first number carries firstEkid, the others get 0. The post is made from the name:
    // "Me" gets "Me post".
    static EkCard card(const QString &name, const QStringList &numbers, quint32 firstEkid = 0)
    {
        EkCard made;
        made.name = name;
        made.post = name + " post";
        for (const QString &number : numbers)
            made.phones << EkContact(made.phones.isEmpty() ? firstEkid : 0, number);
        return made;
    }

    // Gives a result as one text, columns joined by '|' and rows by ';', as in "Wang|0;Li|0". NULL
    // is spelled out so that it can be told from an empty text.
    static QString rows(const QString &sql)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec(sql);
        QStringList found;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.isNull(i) ? QString("NULL") : query.value(i).toString());
            found << values.join('|');
        }
        return found.join(';');
    }

    static void exec(const QString &sql) { QSqlQuery(CDatabase::getInstance()->connection()).exec(sql); }

    // As the contact list controller does it: by name, on a task thread.
    static bool addContactOnTask(QList<EkCard> list)
    {
        // The method is looked up by name and argument type at run time, so renaming addContact or
        // changing its parameter breaks this call without a compile error.
        EkAsyncTask *task = EkAsyncTaskManager::getInstance()->createEkAsyncTask(
            contacts(), "addContact", false, Q_ARG(QList<EkCard>, list));
        task->start();
        return EkTest::waitForThread(task, 20000);
    }

    static bool updateEkidOnTask(QList<EkContact> list)
    {
        EkAsyncTask *task = EkAsyncTaskManager::getInstance()->createEkAsyncTask(
            phones(), "updateEkid", false, Q_ARG(QList<EkContact>, list));
        task->start();
        return EkTest::waitForThread(task, 20000);
    }

    static QString cardNames() { return rows("select name, self from contact where loginekid = '10001' order by id"); }
    static QString numbers()
    {
        return rows("select id, contactid, ekid, phone, self from phone where loginekid = '10001' order by id");
    }

private slots:
    void initTestCase()
    {
        DataManager::getInstance()->setMyself(EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
    }

    // The other account's rows hold the highest ids, 100 in contact and 101 in phone. New ids
    // count on from there, so the first card a test adds is 101 and its first number 102.
    void init()
    {
        exec("delete from contact");
        exec("delete from phone");
        // Another account's address book on the same machine.
        exec("insert into contact(id, loginekid, name) values(100, '10002', 'Other')");
        // The own card in ownCard has this same number, which must not make it take over this row.
        exec("insert into phone(id, loginekid, contactid, ekid, phone) values(100, '10002', 100, '9', '13800010001')");
        exec("insert into phone(id, loginekid, contactid, ekid, phone) values(101, '10002', -1, '', '13999999999')");
    }

    void cleanup()
    {
        QCOMPARE(rows("select id, name from contact where loginekid = '10002'"), QString("100|Other"));
        QCOMPARE(rows("select id, contactid, ekid from phone where loginekid = '10002' order by id"),
            QString("100|100|9;101|-1|"));
    }

    // The same backup twice: the cards are made anew, the numbers keep their rows and account numbers.
    void backupLoadedTwice()
    {
        const QList<EkCard> backup { card("Wang", { "13800010002" }), card("Li", { "13800010003", "0755-1" }) };
        QVERIFY(addContactOnTask(backup));
        QCOMPARE(cardNames(), QString("Wang|0;Li|0"));
        // Wang is card 101 with number row 102, Li is card 102 with rows 103 and 104. The empty
        // third field is the ekid, not learned yet.
        QCOMPARE(numbers(), QString("102|101||13800010002|0;103|102||13800010003|0;104|102||0755-1|0"));
        const QString dayAgo = QDateTime::currentDateTime().addDays(-1).toString("yyyyMMdd");
        QVERIFY(rows("select lastgetdate from phone where id = 102").startsWith(dayAgo));

        // Row 103 has the first number and gets 10003. No row has the second number, and none is
        // added for it.
        QVERIFY(updateEkidOnTask({ EkContact(10003, "13800010003"), EkContact(55, "13000000000") }));
        QVERIFY(addContactOnTask(backup));
        QCOMPARE(
            rows("select id, name from contact where loginekid = '10001' order by id"), QString("101|Wang;102|Li"));
        // The new cards took the ids 101 and 102 again, while the number rows 102 to 104 stayed,
        // which is how 10003 outlives the reload.
        QCOMPARE(numbers(), QString("102|101||13800010002|0;103|102|10003|13800010003|0;104|102||0755-1|0"));
    }

    void backupChanges()
    {
        QVERIFY(addContactOnTask({ card("Wang", { "1", "2" }) }));
        // "2" left the backup, "1" twice: the first takes its row back, the second is new.
        QVERIFY(addContactOnTask({ card("Wang", { "1" }), card("Wang again", { "1", "3" }) }));
        // Row 102 goes on with the first "1" and row 103, which held "2", is gone. The second "1"
        // and "3" get 104 and 105, counted on from 103, so the freed id is not used again here.
        QCOMPARE(numbers(), QString("102|101||1|0;104|102||1|0;105|102||3|0"));
        QVERIFY(addContactOnTask({}));
        QCOMPARE(cardNames(), QString());
        QCOMPARE(numbers(), QString());
    }

    // The own card is marked self = 1 and keeps one number: of the two given first, "1" is not
    // stored.
    void ownCard()
    {
        contacts()->addPersonalCard(card("Me", { "13800010001", "1" }, 10001));
        QCOMPARE(
            rows("select id, name, post, self from contact where loginekid = '10001'"), QString("101|Me|Me post|1"));
        QCOMPARE(numbers(), QString("102|101|10001|13800010001|1"));

        // A second call updates both rows in place.
        contacts()->addPersonalCard(card("Me too", { "13800010009" }, 10009));
        QCOMPARE(rows("select id, name, self from contact where loginekid = '10001'"), QString("101|Me too|1"));
        QCOMPARE(numbers(), QString("102|101|10009|13800010009|1"));

        // The backup leaves the own card alone.
        QVERIFY(addContactOnTask({ card("Wang", { "13800010009" }) }));
        QCOMPARE(cardNames(), QString("Me too|1;Wang|0"));
        // The backup holds the own number too, yet gets a row of its own, 103, instead of taking
        // over row 102.
        QCOMPARE(numbers(), QString("102|101|10009|13800010009|1;103|102||13800010009|0"));

        // A card without numbers.
        contacts()->addPersonalCard(card("Me", {}));
        // The number row stays, with ekid 0 and an empty phone that is not NULL.
        QCOMPARE(rows("select ekid, phone from phone where self = 1"), QString("0|"));
    }

    void lookUps()
    {
        QVERIFY(addContactOnTask({ card("Wang", { "13800010002" }) }));
        phones()->updateEkid({ EkContact(10002, "13800010002") });
        QCOMPARE(contacts()->getNameByEkid("10002"), QString("Wang"));
        // An ekid without a card is given back as its own name. 9 does have a card, but in the
        // other account, so "Other" must not come back.
        QCOMPARE(contacts()->getNameByEkid("9"), QString("9"));
        // Were this text read as part of the condition, it would match every row and give a card's
        // name.
        QCOMPARE(contacts()->getNameByEkid("' or '1'='1"), QString("' or '1'='1"));
        QCOMPARE(phones()->getPhoneByEkid("10002"), QString("13800010002"));
        QCOMPARE(phones()->getEkidByPhone("13800010002"), QString("10002"));
        QCOMPARE(phones()->getEkidByPhone("404"), QString());
    }

    void pictureVersions()
    {
        phones()->updateEmpPic(1001, QVariantList { "10002", "10003" });
        phones()->updateEmpPic(1001, QVariantList { "10003" });
        // Naming 10003 a second time neither adds a row nor raises its version to 2, and 10002
        // keeps its row although the second list leaves it out.
        QCOMPARE(rows("select ekid, orgid, version from phone where loginekid = '10001' order by ekid"),
            QString("10002|1001|1;10003|1001|1"));
    }

    void itemView()
    {
        QVERIFY(addContactOnTask({ card("Wang", { "1" }), card("Li", { "2" }) }));
        contacts()->setFilter(QString());
        QVERIFY(contacts()->select());
        // The contact table holds three rows; the view leaves out the other account's.
        QCOMPARE(contacts()->rowCount(), 2);
        QCOMPARE(contacts()->data(contacts()->index(1, 0), 259), QVariant("Li"));
        // Attached before the bulk write, so that it also checks the reset which that write
        // causes.
        QAbstractItemModelTester tester(contacts(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A bulk write on a task thread reaches the view on its own thread.
        QSignalSpy reset(contacts(), &QAbstractItemModel::modelReset);
        QVERIFY(addContactOnTask({ card("Zhao", { "3" }) }));
        // The end of the task does not mean the view has been told: the reset arrives through this
        // thread's event loop, which the waiting keeps running.
        QTRY_VERIFY_WITH_TIMEOUT(reset.count() > 0, 5000);
        QCOMPARE(contacts()->rowCount(), 1);
        QCOMPARE(contacts()->data(contacts()->index(0, 0), 259), QVariant("Zhao"));
    }
};

EK_TEST_GUILESS_MAIN(TestContactTableModel)
#include "tst_contacttablemodel.moc"
