/*
 * Drives the customer register's controller and table models against real tables and reads the
 * outcome back with plain SQL. A typical test stores a change through the controller, feeds a
 * hand-made answer to the matching slot, then compares the createtype marks, the set of waiting
 * customer ids and the emitted signals. A customer's mark is built in hex digits: the lowest for
 * the change of the customer itself, 0x10 for its labels, 0x100 for its shares. Label and share
 * rows carry their own mark: -1 added here, 2 removed here, 0 agreed with the service. Controller,
 * database and tree are shared by all tests, so init() resets tables, sessions and timer first,
 * and its order before each test matters.
 */
#include "cdatabase.h"
#include "core.h"
#include "ektestgui.h"
#include "functiontest.h"
#include "orgcrmformcheck.h"
#include "orgcrmlabeltablemodel.h"
#include "orgcrmlabelusertablemodel.h"
#include "orgcrmrelatedcontroller.h"
#include "orgcrmshareusertablemodel.h"
#include "orgcrmuserlistmodel.h"
#include "orgcrmusertablemodel.h"
#include "ekuser.h"
#include "sdkdatamanager.h"
#include "treemodel.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QUrlQuery>

// The customer register over a temporary database: the createtype marks, local-first edits and
// the service's answers, merges that meet rows still waiting for the service, the search query
// and the customers group of the tree. No service runs: requests go nowhere, answers are fed as
// the facade delivers them.
class TestOrgCrmRegister : public QObject
{
    Q_OBJECT

private:
    // The one controller instance outlives each test, which is why a test must not count on a
    // fresh one: what it needs reset is reset in init() or by the test itself.
    static OrgCrmRelatedController *crm() { return OrgCrmRelatedController::getInstance(); }

    // Builds the map for an edit, with edittype 0 (add) unless the caller overwrites it. Phone and
    // company are the same for each customer, so two customers of one test need different names,
    // or the second is dropped as a duplicate. The two flags say whether the lists are part of the
    // change; tests that expect 0x10 and 0x100 in the mark pass them as true.
    static QVariantMap newCustomer(const QString &id, const QString &name, const QVariantList &labels = {},
        const QVariantList &shares = {}, bool editLabels = false, bool editShares = false)
    {
        return { { "edittype", 0 }, { "userid", id }, { "name", name }, { "phone", "13800000001" },
            { "company", "北京远景科技" }, { "job", "经理" }, { "usertype", 1 }, { "order", "3" },
            { "editlabel", editLabels }, { "crmlabellist", labels }, { "editshareuser", editShares },
            { "crmshareuserlist", shares } };
    }

    // A column of the own customer row; invalid when there is none.
    static QVariant customerColumn(const QString &id, const QString &column)
    {
        // Asks the shared connection directly and not a table model, so the result is what is
        // really stored.
        QSqlQuery query(CDatabase::getInstance()->connection());
        // A column name can't be bound as a value, so it is put into the text; the id is bound. To
        // ask whether a customer exists, read "id" and test isValid(): toInt() gives 0 for an
        // invalid value too.
        query.prepare(QStringLiteral("select %1 from orgcrmuser where crmuserid = ? and orgid = '1001'").arg(column));
        query.addBindValue(id);
        query.exec();
        return query.next() ? query.value(0) : QVariant();
    }

    // "<key>:<createtype>" of a table's rows of a customer (or every row), in id order.
    static QStringList states(const QString &table, const QString &keyColumn, const QString &crmuserid = QString())
    {
        // Ordering by id gives the order of insertion, so the lists can be compared as they are. A
        // label waiting to be added reads "L1:-1", a confirmed one "L1:0".
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare(QStringLiteral("select %1, createtype from %2 %3 order by id")
                          .arg(keyColumn, table, crmuserid.isEmpty() ? "" : "where crmuserid = ?"));
        // The placeholder exists only when a customer was given; a value bound without one would
        // make the query fail.
        if (!crmuserid.isEmpty())
            query.addBindValue(crmuserid);
        query.exec();
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString() + QLatin1Char(':') + query.value(1).toString();
        return rows;
    }

    // Seeds labels the service has already confirmed (createtype 0), so that a label number given
    // to a customer has a name to show: "L1" is named "标签L1".
    static void catalogue(const QStringList &numbers)
    {
        for (const QString &labelno : numbers) {
            QSqlQuery query(CDatabase::getInstance()->connection());
            query.prepare("insert into orgcrmlabel (orgid, loginekid, labelno, labelname, orderid, createtype) "
                          "values ('1001', '10001', ?, ?, 0, 0)");
            query.addBindValue(labelno);
            query.addBindValue(QStringLiteral("标签") + labelno);
            // QVERIFY returns from the function it stands in. Here that is the helper, so a failed
            // insert is recorded but the calling test still runs on.
            QVERIFY(query.exec());
        }
    }

    // Wraps a JSON object under its key next to the overall result code, 0 meaning success. The
    // object stays a QJsonObject inside the QVariant and is not turned into a map.
    static QVariantMap answer(const char *key, const QJsonObject &object, int result = 0)
    {
        return { { "result", result }, { QLatin1String(key), QVariant::fromValue(object) } };
    }

    // The answer to a customer change names two ids: the outer "id" is the one sent, the inner
    // "userid" the one the service keeps. They differ when the service picks its own id. The code
    // goes into the inner "resultcode" while the outer result stays 0, so a refusal of one
    // customer comes inside an answer that succeeded as a whole.
    static QVariantMap customerAnswer(const QString &sentId, const QString &serviceId, int editType, int code = 0)
    {
        return answer("crmuserjson",
            QJsonObject { { "id", sentId }, { "editdate", "2030-01-03 09:30:00" },
                { "data",
                    QJsonArray { QJsonObject {
                        { "userid", serviceId }, { "iedittype", editType }, { "resultcode", code } } } } });
    }

    // The decoded PARAM of a search query, and the query's other values.
    static QUrlQuery decoded(const QString &query) { return QUrlQuery(query); }

private slots:
    // Brings database and controller to life before the first init(), which already needs both.
    void initTestCase()
    {
        CDatabase::getInstance();
        crm();
    }

    // Qt Test runs this before each test function and again before each data row, so a row never
    // meets the customers of the row before it.
    void init()
    {
        FunctionTest::clearTables({ "orgcrmuser", "orgcrmlabel", "orgcrmlabeluser", "orgcrmshareuser", "orgcrmmsg",
            "orgcrmmsgwarn", "orgcrmmsgreview", "orgcrmmsgenclosure", "emp" });
        // Account 10001 in organisation 1001 is the owner that the raw SQL and the expected values
        // below are written for; changing it here means changing them too.
        FunctionTest::logInAs(10001, "1001");
        // The library's own session, which writes the search query.
        EKSDK_NAMESPACE::DataManager::getInstance()->user.update([](EkUser &user) { user.setEkid(10001); });
        // searchQuery() expects this value as ORGID and the account number set above as EKID.
        EKSDK_NAMESPACE::DataManager::getInstance()->orgIdText = QStringLiteral("1001");
        // After this stop, storing a change does not start the timer until openUpLoadTimer() is
        // called, so no re-upload pass comes between the steps of a test.
        crm()->stopUpLoadTimer();
    }

    // The low digit is the edit type plus one, which leaves 0 free for "nothing waits". An edit
    // (1) with changed shares gives 2 + 0x100 = 0x102, and reading it back gives 2 - 1 = 1. Type 7
    // is not known, so its low digit stays 0 and reads back as -1, while the label flag 0x10 is
    // kept.
    void marks_data()
    {
        QTest::addColumn<int>("editType");
        QTest::addColumn<bool>("labels");
        QTest::addColumn<bool>("shares");
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("uploadEditType");
        QTest::newRow("add") << 0 << false << false << 0x1 << 0;
        QTest::newRow("edit") << 1 << false << false << 0x2 << 1;
        QTest::newRow("delete") << 2 << false << false << 0x3 << 2;
        QTest::newRow("add with labels") << 0 << true << false << 0x11 << 0;
        QTest::newRow("edit with shares") << 1 << false << true << 0x102 << 1;
        QTest::newRow("add with both") << 0 << true << true << 0x111 << 0;
        QTest::newRow("unknown type keeps the flags only") << 7 << true << false << 0x10 << -1;
    }

    // Checks both directions on one row: the mark built from the change, and the edit type won
    // back from the mark, where the label and share flags must not disturb the result.
    void marks()
    {
        QFETCH(int, editType);
        QFETCH(bool, labels);
        QFETCH(bool, shares);
        QFETCH(int, mark);
        QFETCH(int, uploadEditType);
        QCOMPARE(OrgCrmUserTableModel::localMark(editType, labels, shares), mark);
        QCOMPARE(OrgCrmUserTableModel::uploadEditType(mark), uploadEditType);
    }

    // 38 characters are the 36 of a UUID with its hyphens plus the two braces.
    void pickIdsAreUpperCaseBracedUuids()
    {
        const QString first = crm()->createNewPickId();
        QCOMPARE(first.size(), 38);
        QVERIFY(first.startsWith('{') && first.endsWith('}'));
        QCOMPARE(first, first.toUpper());
        QVERIFY(first != crm()->createNewPickId());
    }

    // No answer is fed here, so all that is checked comes from the local write alone.
    void addWritesRowsMarkedAndListsAtOnce()
    {
        catalogue({ "L1", "L2" });
        crm()->editOrgCrmUserInfo(newCustomer("{C1}", "王客户", { "L1", "L2" }, { "10002" }, true, true));
        // 0x1 for the add, 0x10 for the labels and 0x100 for the shares: three parts, each waiting
        // for its own answer.
        QCOMPARE(customerColumn("{C1}", "createtype").toInt(), 0x111);
        // The editor hands over the text "3"; the table holds the number.
        QCOMPARE(customerColumn("{C1}", "orderid").toInt(), 3);
        QCOMPARE(customerColumn("{C1}", "createekid").toString(), QString("10001"));
        QCOMPARE(states("orgcrmlabeluser", "labelno", "{C1}"), QStringList({ "L1:-1", "L2:-1" }));
        QCOMPARE(states("orgcrmshareuser", "shareekid", "{C1}"), QStringList { "10002:-1" });
        QCOMPARE(crm()->getOrgCrmUserFormLocal().size(), 1);
        // The names come from the catalogue seeded above, joined with a comma in the order of the
        // chosen labels.
        QCOMPARE(crm()->getOrgCrmUserLabelNameList("{C1}"), QString("标签L1,标签L2"));
        // The id stays among the waiting ones until an answer takes it out.
        QVERIFY(crm()->upLoadingUserIds().contains("{C1}"));

        // The same name, phone and company again is dropped; a case difference is another customer.
        crm()->editOrgCrmUserInfo(newCustomer("{C2}", "王客户"));
        QVERIFY(!customerColumn("{C2}", "id").isValid());
        // The name differs by a trailing space alone, and that is enough to store the customer:
        // the duplicate check doesn't trim.
        crm()->editOrgCrmUserInfo(newCustomer("{C3}", "王客户 "));
        QVERIFY(customerColumn("{C3}", "id").isValid());
    }

    // Follows one mark through its answers: 0x111, then 0x110 after the customer's, 0x100 after
    // the labels', and, following a second edit, 0x2 after the shares' and 0 at the end. Each
    // answer must clear its own digit and leave the others, or a part still unsent would be
    // forgotten.
    void answersClearTheirOwnPartsOfTheMark()
    {
        catalogue({ "L1" });
        crm()->editOrgCrmUserInfo(newCustomer("{C1}", "王客户", { "L1" }, { "10002", "10003" }, true, true));
        QSignalSpy accepted(crm(), &OrgCrmRelatedController::recvEditOrgCrmUserResult);
        crm()->slot_onRecvOrgCrmUserResult(customerAnswer("{C1}", "{C1}", 0));
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(customerColumn("{C1}", "createtype").toInt(), 0x110);
        // The date is the "editdate" of the answer, so the service's time ends up in the row.
        QCOMPARE(customerColumn("{C1}", "createdate").toString(), QString("2030-01-03 09:30:00"));

        crm()->slot_onRecvOrgCrmUserLabelResult(answer("crmuserlabeljson", QJsonObject { { "userid", "{C1}" } }));
        QCOMPARE(customerColumn("{C1}", "createtype").toInt(), 0x100);
        // The label answer names the customer and no labels; the waiting row goes from -1 to 0.
        QCOMPARE(states("orgcrmlabeluser", "labelno", "{C1}"), QStringList { "L1:0" });

        // A later choice drops 10003 before the share answer to the first choice comes: the answer
        // confirms what it carried and leaves the later removal waiting.
        crm()->editOrgCrmUserInfo(QVariantMap { { "edittype", 1 }, { "userid", "{C1}" }, { "name", "王客户" },
            { "editshareuser", true }, { "crmshareuserlist", QVariantList { "10002" } } });
        crm()->slot_onRecvOrgShareCrmUserResult(answer("sharecrmuserjson", QJsonObject { { "shareuserid", "{C1}" } }));
        // 10002 was waiting as an addition and is now confirmed. 10003 was marked 2 by the later
        // choice, and the answer must not turn that into 0, or the removed share would count as
        // agreed.
        QCOMPARE(states("orgcrmshareuser", "shareekid", "{C1}"), QStringList({ "10002:0", "10003:2" }));
        // The second edit set the low digit to 2, and the share answer took away the 0x100 part
        // alone, so the customer is still waiting.
        QCOMPARE(customerColumn("{C1}", "createtype").toInt(), 0x2);
        QVERIFY(crm()->upLoadingUserIds().contains("{C1}"));
        crm()->slot_onRecvOrgCrmUserResult(customerAnswer("{C1}", "{C1}", 1));
        QCOMPARE(customerColumn("{C1}", "createtype").toInt(), 0);
        QVERIFY(!crm()->upLoadingUserIds().contains("{C1}"));
    }

    // A refused change ends: a new customer the service never took leaves, a refused edit or
    // delete is the service's customer again (mark 0, listed); the user is told, and no re-upload
    // pass sends it again.
    void refusedChangeEnds_data()
    {
        QTest::addColumn<int>("editType");
        // Tells whether the customer's row outlives the refusal; the expected size of the customer
        // list follows from it as well.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("new customer") << 0 << false << "添加客户失败";
        QTest::newRow("edit") << 1 << true << "修改失败";
        QTest::newRow("delete") << 2 << true << "删除客户失败";
    }

    // Runs the three refusals through the same steps, with a confirmed customer as the starting
    // point for edit and delete.
    void refusedChangeEnds()
    {
        QFETCH(int, editType);
        QFETCH(bool, stored);
        QFETCH(QString, text);
        crm()->editOrgCrmUserInfo(newCustomer("{C1}", "王客户"));
        // An edit or a delete can be refused only for a customer the service already has, so the
        // add is accepted first, which brings the mark to 0.
        if (editType != 0) {
            crm()->slot_onRecvOrgCrmUserResult(customerAnswer("{C1}", "{C1}", 0));
            // A delete needs no more than the id; the edit sends the full set with a new name. The
            // insert below then replaces the edittype 0 that newCustomer() put in.
            QVariantMap change = editType == 1 ? newCustomer("{C1}", "王经理") : QVariantMap { { "userid", "{C1}" } };
            change.insert("edittype", editType);
            crm()->editOrgCrmUserInfo(change);
            // Edit type 1 gives mark 2 and type 2 gives mark 3.
            QCOMPARE(customerColumn("{C1}", "createtype").toInt(), editType + 1);
        }
        QVERIFY(crm()->upLoadingUserIds().contains("{C1}"));
        QSignalSpy told(crm(), &OrgCrmRelatedController::editOrgCrmUserRefused);
        // The last argument is the inner resultcode; the outer result is still 0, so the refusal
        // has to be read from the entry itself.
        crm()->slot_onRecvOrgCrmUserResult(customerAnswer("{C1}", "{C1}", editType, 1));
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first(), (QVariantList { "{C1}", text }));
        QCOMPARE(customerColumn("{C1}", "id").isValid(), stored);
        if (stored)
            QCOMPARE(customerColumn("{C1}", "createtype").toInt(), 0);
        // After a refused delete the customer must be back in the list, as the mark that hid it is
        // gone.
        QCOMPARE(crm()->getOrgCrmUserFormLocal().size(), stored ? 1 : 0);
        QVERIFY(!crm()->upLoadingUserIds().contains("{C1}"));
        // Starts a re-upload pass by hand; had the refused change kept its mark, its id would turn
        // up among the waiting ones again.
        crm()->uploadOrgCrmDataFromLocal();
        QVERIFY(!crm()->upLoadingUserIds().contains("{C1}"));
    }

    // The re-upload timer runs only while a change waits: a pass that finds none stops it, a change
    // stored starts it again and it runs until the change is answered; signed out, nothing starts
    // it, and the next log-in takes up what still waits.
    void reuploadRunsWhileAChangeWaits()
    {
        crm()->openUpLoadTimer();
        QVERIFY(crm()->isUpLoadTimerActive());
        // The slot is called directly, so the test doesn't have to wait for the interval to run
        // out.
        crm()->slot_onTimeout();
        QVERIFY(!crm()->isUpLoadTimerActive());

        crm()->editOrgCrmUserInfo(newCustomer("{C1}", "王客户"));
        // The timer had been stopped by an idle pass, not by stopUpLoadTimer(), so storing a
        // change may start it again.
        QVERIFY(crm()->isUpLoadTimerActive());
        crm()->slot_onTimeout();
        QVERIFY(crm()->isUpLoadTimerActive());
        crm()->slot_onRecvOrgCrmUserResult(customerAnswer("{C1}", "{C1}", 0));
        crm()->slot_onTimeout();
        QVERIFY(!crm()->isUpLoadTimerActive());

        // This stop stands for signing out. Unlike the stop after an idle pass, it also keeps the
        // next stored change from starting the timer.
        crm()->stopUpLoadTimer();
        crm()->editOrgCrmUserInfo(newCustomer("{C2}", "李客户", {}, {}, false, false));
        QVERIFY(!crm()->isUpLoadTimerActive());
        crm()->openUpLoadTimer();
        crm()->slot_onTimeout();
        // The pass leaves the mark as it was: sending proves nothing, and the mark goes when the
        // answer comes.
        QCOMPARE(customerColumn("{C2}", "createtype").toInt(), 0x1);
        QVERIFY(crm()->isUpLoadTimerActive());
        crm()->slot_onRecvOrgCrmUserResult(customerAnswer("{C2}", "{C2}", 0));
        crm()->slot_onTimeout();
        QVERIFY(!crm()->isUpLoadTimerActive());
    }

    // A refusal that names no customer ends the oldest change still unanswered.
    void refusalWithoutIdEndsTheOldestChange()
    {
        crm()->editOrgCrmUserInfo(newCustomer("{C1}", "王客户"));
        // Another name is needed here, since phone and company equal those of the first customer
        // and a full match would be dropped.
        crm()->editOrgCrmUserInfo(newCustomer("{C2}", "李客户", {}, {}, false, false));
        QSignalSpy told(crm(), &OrgCrmRelatedController::editOrgCrmUserRefused);
        // The answer is a bare result without "crmuserjson", so the controller has to work out by
        // itself which change is meant. {C1} was stored first and is therefore the one to end.
        crm()->slot_onRecvOrgCrmUserResult(QVariantMap { { "result", 1 } });
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first().first().toString(), QString("{C1}"));
        // The refused change was an add, so the row goes with it.
        QVERIFY(!customerColumn("{C1}", "id").isValid());
        QVERIFY(crm()->upLoadingUserIds().contains("{C2}"));
        // {C2} must still be able to take its own answer: ending the oldest change may not disturb
        // the next.
        crm()->slot_onRecvOrgCrmUserResult(customerAnswer("{C2}", "{C2}", 0));
        QCOMPARE(customerColumn("{C2}", "createtype").toInt(), 0);
    }

    // The service may answer an add with an id of its own. The customer, its label rows and its
    // share rows must all move to the new id together; rows left under the old one would belong to
    // no customer.
    void serviceChosenIdRenamesTheCustomersRows()
    {
        catalogue({ "L1" });
        crm()->editOrgCrmUserInfo(newCustomer("{C1}", "王客户", { "L1" }, { "10002" }, true, true));
        crm()->slot_onRecvOrgCrmUserResult(customerAnswer("{C1}", "{SVC-7}", 0));
        QVERIFY(!customerColumn("{C1}", "id").isValid());
        // The customer's own digit is cleared by the answer while labels and shares still wait:
        // 0x111 becomes 0x110.
        QCOMPARE(customerColumn("{SVC-7}", "createtype").toInt(), 0x110);
        QCOMPARE(states("orgcrmlabeluser", "labelno", "{SVC-7}"), QStringList { "L1:-1" });
        QCOMPARE(states("orgcrmshareuser", "shareekid", "{SVC-7}"), QStringList { "10002:-1" });
        // The waiting entry moves too, so the label and share parts stay known as unsent under the
        // new id.
        QVERIFY(crm()->upLoadingUserIds().contains("{SVC-7}"));
        QVERIFY(!crm()->upLoadingUserIds().contains("{C1}"));
    }

    // A delete has two stages: the local one hides the customer but keeps the row as a note of
    // what to send, and the answer then removes the row with its labels and shares.
    void deleteHidesAndConfirmedDeleteRemoves()
    {
        catalogue({ "L1" });
        crm()->editOrgCrmUserInfo(newCustomer("{C1}", "王客户", { "L1" }, { "10002" }, true, true));
        crm()->editOrgCrmUserInfo(QVariantMap { { "edittype", 2 }, { "userid", "{C1}" } });
        // The mark was 0x111 and is now plain 3, not 0x113: once the customer is to go, its
        // waiting labels and shares are no longer sent.
        QCOMPARE(customerColumn("{C1}", "createtype").toInt(), 3);
        QVERIFY(crm()->getOrgCrmUserFormLocal().isEmpty());
        crm()->slot_onRecvOrgCrmUserResult(customerAnswer("{C1}", "{C1}", 2));
        QVERIFY(!customerColumn("{C1}", "id").isValid());
        // Asked without a customer id, so the whole table must be empty and no row may linger
        // under another id.
        QVERIFY(states("orgcrmlabeluser", "labelno").isEmpty());
        QVERIFY(states("orgcrmshareuser", "shareekid").isEmpty());
    }

    void confirmedDeleteRemovesWhatBelongsToTheCustomer_data()
    {
        // The second row makes one of the deletes fail, to show that the steps stand or fall
        // together.
        QTest::addColumn<bool>("stepFails");
        QTest::newRow("every table") << false;
        QTest::newRow("a failed step keeps everything") << true;
    }

    // The customer's rows go from all seven tables in one transaction; the same customer id under
    // another organisation or account, and other customers, stay.
    void confirmedDeleteRemovesWhatBelongsToTheCustomer()
    {
        QFETCH(bool, stepFails);
        const QStringList tables { "orgcrmuser", "orgcrmlabeluser", "orgcrmshareuser", "orgcrmmsg", "orgcrmmsgwarn",
            "orgcrmmsgreview", "orgcrmmsgenclosure" };
        // Written as customer/organisation/account. The first owner is the one deleted; each other
        // differs from it in exactly one part, so a delete that leaves out one of the three
        // conditions takes a row too many and shows up.
        const QStringList owners { "{C1}/1001/10001", "{C2}/1001/10001", "{C1}/2002/10001", "{C1}/1001/10009" };
        for (const QString &table : tables) {
            for (const QString &owner : owners) {
                QSqlQuery query(CDatabase::getInstance()->connection());
                query.prepare(QStringLiteral("insert into %1 (crmuserid, orgid, loginekid, createtype) values (?, ?, ?, 0)")
                                  .arg(table));
                for (const QString &part : owner.split('/'))
                    query.addBindValue(part);
                QVERIFY2(query.exec(), qPrintable(table));
            }
        }
        QSqlQuery trigger(CDatabase::getInstance()->connection());
        if (stepFails) {
            // The abort undoes the failing statement alone. Rows already deleted from other tables
            // come back only when the whole transaction is rolled back, which is what this row
            // checks. A temporary trigger belongs to the connection that made it, so it acts on
            // deletes run over the same connection.
            QVERIFY(trigger.exec("create temp trigger refuse before delete on orgcrmmsgenclosure "
                                 "begin select raise(abort, 'refused'); end"));
        }
        // No local delete came before: the rows carry mark 0, and the service's confirmation is
        // enough to remove them.
        crm()->slot_onRecvOrgCrmUserResult(customerAnswer("{C1}", "{C1}", 2));
        // Dropped before the comparisons, because a failing QCOMPARE leaves the function and the
        // trigger would then stay for the tests that follow.
        if (stepFails)
            QVERIFY(trigger.exec("drop trigger temp.refuse"));
        for (const QString &table : tables) {
            QSqlQuery query(CDatabase::getInstance()->connection());
            QVERIFY(query.exec(QStringLiteral("select crmuserid, orgid, loginekid from %1 order by id").arg(table)));
            QStringList left;
            while (query.next())
                left << QStringList { query.value(0).toString(), query.value(1).toString(), query.value(2).toString() }.join('/');
            // mid(1) is the list without its first owner: three rows are left in each table, or
            // all four when the step failed.
            QCOMPARE(left, stepFails ? owners : QStringList(owners.mid(1)));
        }
    }

    // Feeds a service list straight to the table model. A row with a waiting change keeps its
    // local values, an unknown customer is added as confirmed, and an entry with edit type 2 takes
    // its row away.
    void customerMergeKeepsUnsentEdits()
    {
        crm()->editOrgCrmUserInfo(newCustomer("{C1}", "本地名称"));
        QJsonArray data { QJsonObject { { "userid", "{C1}" }, { "createekid", 10001 }, { "ekname", "服务名称" } },
            QJsonObject { { "userid", "{C2}" }, { "createekid", 10002 }, { "ekname", "同事客户" },
                { "notes", "备注文字" } } };
        OrgCrmUserTableModel *table = FunctionTest::table<OrgCrmUserTableModel>("orgcrmuser");
        table->updateCrmUserInfo(QVariant::fromValue(QJsonObject { { "data", data } }));
        QCOMPARE(customerColumn("{C1}", "crmusername").toString(), QString("本地名称"));
        // The mark must survive the merge as well: with 0 here the local name would never be sent.
        QCOMPARE(customerColumn("{C1}", "createtype").toInt(), 1);
        QCOMPARE(customerColumn("{C2}", "crmusername").toString(), QString("同事客户"));
        QCOMPARE(customerColumn("{C2}", "notes").toString(), QString("备注文字"));
        QCOMPARE(customerColumn("{C2}", "createtype").toInt(), 0);

        // An entry that removes needs no name; the id and its type 2 are enough.
        table->updateCrmUserInfo(QVariant::fromValue(QJsonObject { { "data",
            QJsonArray { QJsonObject { { "userid", "{C2}" }, { "createekid", 10002 }, { "iedittype", 2 } } } } }));
        QVERIFY(!customerColumn("{C2}", "id").isValid());
    }

    // The rule behind the rows: what waits (-1, 1 or 2) is left alone, what is confirmed follows
    // the service. In the shares row 9:0 is not in the service's list and goes, 8:2 is listed but
    // stays marked for removal, and 1 and 2 come in as 0, behind the old rows because of their
    // higher ids.
    void dependentMergesKeepWaitingRows_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("after");
        // stored: "<key>:<createtype>"; the service lists A and B (and for the catalogue removes C).
        QTest::newRow("shares") << "orgcrmshareuser" << "shareekid" << QStringList { "7:-1", "8:2", "9:0" }
                                << QStringList { "7:-1", "8:2", "1:0", "2:0" };
        QTest::newRow("customer labels") << "orgcrmlabeluser" << "labelno" << QStringList { "L7:-1", "L8:2", "L9:0" }
                                         << QStringList { "L7:-1", "L8:2", "LA:0", "LB:0" };
        // The catalogue also has waiting edits (1). LC waits, so the service's removal passes it
        // by, while the confirmed LE goes; LD is listed and stays.
        QTest::newRow("catalogue") << "orgcrmlabel" << "labelno"
                                   << QStringList { "LA:-1", "LB:1", "LC:2", "LD:0", "LE:0" }
                                   << QStringList { "LA:-1", "LB:1", "LC:2", "LD:0", "LF:0" };
    }

    void dependentMergesKeepWaitingRows()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, after);
        // Catalogue rows belong to no customer, so the insert below leaves out the crmuserid
        // column and its value for that table.
        const bool perCustomer = table != "orgcrmlabel";
        for (const QString &row : stored) {
            QSqlQuery query(CDatabase::getInstance()->connection());
            query.prepare(QStringLiteral("insert into %1 (orgid, loginekid, %2, createtype%3) values ('1001', '10001', "
                                         "?, ?%4)")
                              .arg(table, key, perCustomer ? ", crmuserid" : "", perCustomer ? ", '{C1}'" : ""));
            // Splits "7:-1" at the colon into the key "7" and the mark -1.
            query.addBindValue(row.section(':', 0, 0));
            query.addBindValue(row.section(':', 1).toInt());
            QVERIFY(query.exec());
        }
        // The ekid comes as a number in two entries and as text in the third. The text "8" must be
        // matched with the waiting row 8, or a second row for the same account would appear.
        if (table == "orgcrmshareuser") {
            FunctionTest::table<OrgCrmShareUserTableModel>("orgcrmshareuser")
                ->updateOrgCrmShareUserInfo(QVariant::fromValue(QJsonObject { { "userid", "{C1}" },
                    { "data", QJsonArray { QJsonObject { { "ekid", 1 } }, QJsonObject { { "ekid", "8" } },
                                  QJsonObject { { "ekid", 2 } } } } }));
        } else if (table == "orgcrmlabeluser") {
            // The answers spell the key "lableno" while the column is "labelno"; both spellings
            // are part of what is tested and must stay as they are.
            FunctionTest::table<OrgCrmLabelUserTableModel>("orgcrmlabeluser")
                ->updateOrgCrmLabelUser(QVariant::fromValue(QJsonObject { { "userid", "{C1}" },
                    { "data", QJsonArray { QJsonObject { { "lableno", "LA" } }, QJsonObject { { "lableno", "L7" } },
                                  QJsonObject { { "lableno", "LB" } } } } }));
        } else {
            // LA to LE listed (LE removed, LC removed too but waiting), LF new; LX of another
            // organisation is dropped.
            QJsonArray data;
            // These four are listed without an edit type, so they count as present; LF is the one
            // not stored yet.
            for (const char *labelno : { "LA", "LB", "LD", "LF" })
                data << QJsonObject { { "lableno", labelno }, { "orgid", 1001 }, { "lablename", "服务" } };
            data << QJsonObject { { "lableno", "LC" }, { "orgid", 1001 }, { "ieditype", 2 } }
                 << QJsonObject { { "lableno", "LE" }, { "orgid", 1001 }, { "ieditype", 2 } }
                 << QJsonObject { { "lableno", "LX" }, { "orgid", 2002 }, { "lablename", "他人" } };
            FunctionTest::table<OrgCrmLabelTableModel>("orgcrmlabel")
                ->updateOrgCrmLabel(QVariant::fromValue(QJsonObject { { "data", data } }));
        }
        QStringList rows = states(table, key);
        QCOMPARE(rows, after);
    }

    // Follows a new label from its local row to the service's number, then a failed answer.
    void labelCatalogueChangeIsLocalFirst()
    {
        QSignalSpy results(crm(), &OrgCrmRelatedController::recvOrgCrmLabelResult);
        // The empty number marks the label as new; the row is stored under a temporary id made
        // here, 38 characters long like the pick ids.
        crm()->editOrgCrmLabelInfo(QVariantMap { { "lableno", "" }, { "lablename", "重点" }, { "ordered", 0 },
            { "iedittype", 0 } });
        const QStringList created = states("orgcrmlabel", "labelno");
        QCOMPARE(created.size(), 1);
        const QString temporary = created.first().section(':', 0, 0);
        QCOMPARE(temporary.size(), 38);
        // Though stored, the label is not offered yet: its number would change with the answer.
        QVERIFY(crm()->getOrgCrmLabelList().isEmpty());
        // "id" carries the temporary number back and "lableno" the final one; this pair lets the
        // waiting row be found and renamed to N100.
        crm()->slot_onRecvOrgCrmLabelResult(answer("crmlabeljson", QJsonObject { { "id", temporary },
            { "iedittype", 0 }, { "lableno", "N100" }, { "editdate", "2030-01-03 09:00:00" } }));
        QCOMPARE(states("orgcrmlabel", "labelno"), QStringList { "N100:0" });
        QCOMPARE(results.takeFirst().first().toMap().value("result").toInt(), 0);
        // A failure without any label object is still announced, with result 3 in place of the 1
        // received. takeFirst() has removed the earlier signal, so the next one read is the one
        // for this answer.
        crm()->slot_onRecvOrgCrmLabelResult(QVariantMap { { "result", 1 } });
        QCOMPARE(results.takeFirst().first().toMap().value("result").toInt(), 3);
        // A number without a catalogue entry gives an empty name but keeps its place, hence the
        // leading comma.
        QCOMPARE(crm()->getOrgCrmUserSelectedLabelNameList({ "NONE", "N100" }), QString(",重点"));
    }

    // "category" is what the caller asks for and "type" what is sent; they differ when an address
    // is given without a text, where category 0 becomes type 1. The keys in PARAM stand in
    // alphabetical order because QJsonObject sorts them, so the expected texts must be written
    // that way.
    void searchQuery_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("param");
        QTest::newRow("text") << 0 << QVariantMap { { "searchtext", "abc" } } << 0 << "{\"param\":\"abc\"}";
        // The text passes two layers: JSON puts a backslash before the quote and before the
        // backslash, and the query encoding protects &, # and +. Missing either one would cut or
        // change what arrives.
        QTest::newRow("quotes and query signs reach the service")
            << 0 << QVariantMap { { "searchtext", "A\"&B #1+2\\" } } << 0 << "{\"param\":\"A\\\"&B #1+2\\\\\"}";
        // With type 1 the search text travels as "orgname" and no longer as "param"; the field
        // without a value is sent empty.
        QTest::newRow("text and address")
            << 1 << QVariantMap { { "searchtext", "远景" }, { "orgaddress", "海淀" } } << 1
            << "{\"orgaddress\":\"海淀\",\"orgname\":\"远景\",\"trade\":\"\"}";
        QTest::newRow("address alone is an address search")
            << 0 << QVariantMap { { "orgaddress", "海淀" } } << 1 << "{\"orgaddress\":\"海淀\",\"orgname\":\"\",\"trade\":\"\"}";
        // The caller gives just a distance; the centre is filled in with the default coordinates.
        QTest::newRow("nearby around the default centre")
            << 2 << QVariantMap { { "distance", 1000 } } << 2
            << "{\"distance\":1000,\"lat\":39.9087,\"lng\":116.3975,\"param\":\"\"}";
        QTest::newRow("recommended") << 3 << QVariantMap() << 3 << "{}";
        // An unknown category is passed on as the type, with an empty PARAM and not "{}".
        QTest::newRow("unknown category") << 9 << QVariantMap() << 9 << "";
    }

    void searchQuery()
    {
        QFETCH(int, category);
        QFETCH(QVariantMap, parameters);
        QFETCH(int, type);
        QFETCH(QString, param);
        const QUrlQuery query(OrgCrmRelatedController::searchQuery(category, parameters));
        // The six items are TYPE, EKID, ORGID, PAGE, PAGELIMIT and PARAM. An & left unencoded in
        // the search text would split PARAM and make it seven.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 6);
        QCOMPARE(query.queryItemValue("TYPE"), QString::number(type));
        QCOMPARE(query.queryItemValue("EKID"), QString("10001"));
        QCOMPARE(query.queryItemValue("ORGID"), QString("1001"));
        QCOMPARE(query.queryItemValue("PAGE"), QString("0"));
        QCOMPARE(query.queryItemValue("PAGELIMIT"), QString("20"));
        // Full decoding is asked for because the default of QUrlQuery leaves some characters
        // percent-encoded, and the comparison with the plain text would fail.
        QCOMPARE(query.queryItemValue("PARAM", QUrl::FullyDecoded), param);
    }

    // Shows which list an answer ends up in and what happens to a type that has none.
    void searchAnswersAreKeptByType()
    {
        QSignalSpy found(crm(), &OrgCrmRelatedController::recvOrgCrmSearchUserInfo);
        const QJsonArray entries { QJsonObject { { "orgname", "远景科技" } }, QJsonObject { { "orgname", "海淀商贸" } } };
        crm()->slot_onRecvOrgCrmSearchUserInfo(
            QVariantMap { { "type", 1 }, { "searchjson", QVariant::fromValue(entries) } });
        // The answer came with type 1 and is read back through type 0: text and address searches
        // share one list.
        QCOMPARE(crm()->getOrgCrmSearchUserListByType(0).size(), 2);
        QCOMPARE(crm()->getOrgCrmSearchUserListByType(1).value(1).toMap().value("orgname").toString(),
            QString("海淀商贸"));
        // Type 7 has no list. The answer is still announced, which makes two signals, but nothing
        // is kept.
        crm()->slot_onRecvOrgCrmSearchUserInfo(QVariantMap { { "type", 7 }, { "searchjson", QVariant::fromValue(entries) } });
        QCOMPARE(found.count(), 2);
        QVERIFY(crm()->getOrgCrmSearchUserListByType(7).isEmpty());
    }

    // Two searches of one list, answered out of order: each answer carries its search's number,
    // and the list is the newest search's, not the one answered last.
    void lateSearchAnswerReplacesNoNewerList()
    {
        QSignalSpy found(crm(), &OrgCrmRelatedController::recvOrgCrmSearchUserInfo);
        const QVariantMap older { { "searchtext", "远景" } };
        const QVariantMap newer { { "searchtext", "海淀" } };
        // Both calls take effect before any answer comes, so the second is the newest search for
        // this list. The returned number is above 0 and differs for each search.
        const int first = crm()->getOrgCrmSearchUserHttp(0, older);
        const int second = crm()->getOrgCrmSearchUserHttp(0, newer);
        QVERIFY(first > 0 && second > 0 && first != second);
        // Builds an answer that carries the query it belongs to. Both searches have the same type,
        // so the query text is what tells the controller which of the two was answered.
        const auto answer = [](const QVariantMap &asked, const char *company) {
            return QVariantMap { { "type", 0 }, { "query", OrgCrmRelatedController::searchQuery(0, asked) },
                { "searchjson", QVariant::fromValue(QJsonArray { QJsonObject { { "orgname", company } } }) } };
        };
        crm()->slot_onRecvOrgCrmSearchUserInfo(answer(newer, "海淀商贸"));
        crm()->slot_onRecvOrgCrmSearchUserInfo(answer(older, "远景科技"));
        QCOMPARE(found.count(), 2);
        // The third signal argument is the number handed out when the search was started, so a
        // receiver can tell a late answer from the one it waits for.
        QCOMPARE(found.at(0).value(2).toInt(), second);
        QCOMPARE(found.at(1).value(2).toInt(), first);
        // The older answer came last and was announced, yet the list still holds the result of the
        // newer search.
        QCOMPARE(crm()->getOrgCrmSearchUserListByType(0).value(0).toMap().value("orgname").toString(),
            QString("海淀商贸"));
    }

    // Covers the group missing, the group filled by edits, and a rebuild that must not double the
    // rows.
    void treeListsTheCustomersUnderTheGroup()
    {
        TreeModel *tree = Core::getInstance()->getTreeModel();
        // The tree belongs to Core and is shared, so it is emptied before and after the test.
        tree->removeRows(0, tree->rowCount());
        crm()->editOrgCrmUserInfo(newCustomer("{C1}", "王客户"));
        // Without the customers group a refresh changes nothing.
        crm()->refreshOrgCrmTreeModel();
        QCOMPARE(tree->rowCount(), 0);
        // The group is put in the third row, which shows that it is found by its item data and not
        // by its position.
        tree->insertRows(0, 3);
        tree->setData(tree->index(2, 0), QVariantMap { { "itemtype", "crm" }, { "nodetype", "dept" } },
            TreeModel::ModelDataRole);
        // No refresh is called from here on: storing a change must update the tree by itself. {C1}
        // was stored while no group existed and is then deleted, so {C2} is the one customer left
        // to list.
        crm()->editOrgCrmUserInfo(newCustomer("{C2}", "李客户"));
        crm()->editOrgCrmUserInfo(QVariantMap { { "edittype", 2 }, { "userid", "{C1}" } });
        const QModelIndex group = tree->index(2, 0);
        QCOMPARE(tree->rowCount(group), 1);
        const QModelIndex row = tree->index(0, 0, group);
        QCOMPARE(row.data(TreeModel::ContactNameRole).toString(), QString("李客户"));
        QCOMPARE(row.data(TreeModel::ItemTypeRole).toString(), QString("crm"));
        QCOMPARE(row.data(TreeModel::UserStatRole).toInt(), 1);
        // Building again over a filled group must replace the rows and not add to them.
        crm()->buildOrgCrmTreeModel("x", group);
        QCOMPARE(tree->rowCount(group), 1);
        tree->removeRows(0, tree->rowCount());
    }

    // The customer editor's save: what its rules refuse, each with its text.
    void customerEditorRefuses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal");
        // These texts are shared by several rows, so a changed wording is changed in one place.
        const QString badTel = QStringLiteral("输入的电话格式错误");
        const QString badMail = QStringLiteral("输入的邮箱格式错误");
        const QString badOrder = QStringLiteral("输入的排序编号格式错误");
        QTest::newRow("blank name") << "name" << "   " << "请输入客户姓名";
        QTest::newRow("mobile too short") << "phone" << "1391234" << "输入的手机号格式错误";
        QTest::newRow("mobile not starting with 1") << "phone" << "23912345678" << "输入的手机号格式错误";
        QTest::newRow("mobile") << "phone" << "13912345678" << "";
        QTest::newRow("telephone of letters") << "tel" << "abc-phone" << badTel;
        QTest::newRow("telephone cut short") << "tel" << "021-1234" << badTel;
        // Accepted forms are an area code with a hyphen, an area code in brackets, and eight
        // digits alone. Four digits after the area code, as in the row above, are too few.
        QTest::newRow("telephone with area code") << "tel" << "021-12345678" << "";
        QTest::newRow("telephone with bracketed area code") << "tel" << "(0571)87654321" << "";
        QTest::newRow("local telephone") << "tel" << "87654321" << "";
        QTest::newRow("no e-mail") << "email" << "not-an-email" << badMail;
        // A hyphen before the @ is refused while the underscore further down is accepted; the rows
        // fix this rule as the editor applies it.
        QTest::newRow("e-mail with a hyphen") << "email" << "zhang-san@example.com" << badMail;
        QTest::newRow("e-mail without ending") << "email" << "zhang@example" << badMail;
        QTest::newRow("e-mail") << "email" << "zhang_san@example.com" << "";
        QTest::newRow("e-mail with two endings") << "email" << "li@mail.com.cn" << "";
        QTest::newRow("e-mail with a domain of digits") << "email" << "wang@163.com" << "";
        // The sort number must have exactly three digits: "7" and "0071" are refused, "007"
        // passes.
        QTest::newRow("sort number of one digit") << "order" << "7" << badOrder;
        QTest::newRow("sort number of four digits") << "order" << "0071" << badOrder;
        QTest::newRow("sort number") << "order" << "007" << "";
        // An empty optional field is no error; the blank name above is, as the name is required.
        QTest::newRow("empty fields") << "tel" << "" << "";
    }

    // An empty result means the fields may be saved.
    void customerEditorRefuses()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        // Starts with a valid name so that the field under test is the one thing that can be
        // refused. For the rows about the name, the insert replaces this value.
        QVariantMap fields { { "name", "规则客户" } };
        fields.insert(key, value);
        QCOMPARE(crm()->checkOrgCrmUserFields(fields), refusal);
    }

    // The fields as the editor shows a stored customer: the sort number with its three digits.
    void customerEditorFieldsOfAStoredCustomer()
    {
        // The input uses the column names of a stored row, the result the keys of the editor:
        // crmusername becomes name, and orderid 7 becomes order "007".
        QVariantMap customer { { "crmusername", "陈客户" }, { "tel", "021-12345678" }, { "orderid", 7 } };
        QVariantMap shown = OrgCrmFormCheck::customerFieldValues(customer);
        QCOMPARE(shown.value("name").toString(), QString("陈客户"));
        QCOMPARE(shown.value("tel").toString(), QString("021-12345678"));
        QCOMPARE(shown.value("order").toString(), QString("007"));
        QCOMPARE(shown.value("email").toString(), QString());
        // 0 is a sort number like any other and is padded to "000", not shown as empty.
        customer.insert("orderid", 0);
        QCOMPARE(OrgCrmFormCheck::customerFieldValues(customer).value("order").toString(), QString("000"));
        QStringList keys;
        for (const QVariant &field : crm()->getOrgCrmUserFields())
            keys << field.toMap().value("key").toString();
        // This is the order in which the editor gets its fields, so moving one shows up here.
        QCOMPARE(keys, QStringList({ "name", "job", "company", "phone", "tel", "email", "address", "qq", "order", "remark" }));
        // email was not in the input, and toString() would give an empty text for a missing key as
        // well; contains() proves that the key is really there.
        for (const QString &key : keys)
            QVERIFY2(shown.contains(key), qPrintable(key));
    }

    // A visit record's save: reminders already past are unticked and named, in their order.
    void recordSaveChecks_data()
    {
        // The six ticks stand, in order, for reminders 5, 10, 30, 60, 1440 and 4320 minutes before
        // the appointment. A reminder is past when its lead is longer than the time left until the
        // appointment.
        QTest::addColumn<QString>("crmuserid");
        QTest::addColumn<int>("minutesAhead");
        QTest::addColumn<QVariantList>("ticked");
        // Picks the wording alone: the same past appointment is refused with one text for a new
        // record and another for an edit.
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QVariantList>("left");
        const QVariantList none { false, false, false, false, false, false };
        const QVariantList all { true, true, true, true, true, true };
        QTest::newRow("no customer") << "" << 60 << none << true << "新建失败" << none;
        QTest::newRow("no reminder, appointment past") << "{c}" << -60 << none << true << "" << none;
        // With the appointment itself in the past the save is refused as a whole, so the ticks
        // come back unchanged; without any tick, as in the row above, a past appointment is
        // allowed.
        QTest::newRow("new record, appointment past") << "{c}" << -60 << all << true << "执行时间比当前时间小" << all;
        QTest::newRow("edit, appointment past") << "{c}" << -60 << all << false << "预约时间比当前时间小" << all;
        // 5000 minutes are more than the 4320 of the longest reminder, so nothing is unticked.
        QTest::newRow("all ahead") << "{c}" << 5000 << all << true << "" << all;
        QTest::newRow("five minutes past") << "{c}" << 3 << QVariantList { true, false, false, false, false, false } << true
                                           << "设置的提前五分钟提醒时间早于当前时间" << none;
        // With 8 minutes left the five-minute reminder is still 3 minutes ahead and stays; the
        // ten-minute one was due 2 minutes ago and goes.
        QTest::newRow("ten minutes past") << "{c}" << 8 << QVariantList { true, true, false, false, false, false } << false
                                          << "设置的提前十分钟提醒时间早于当前时间"
                                          << QVariantList { true, false, false, false, false, false };
        QTest::newRow("thirty minutes past") << "{c}" << 20 << QVariantList { false, false, true, false, false, false }
                                             << true << "设置的提前三十分钟提醒时间早于当前时间" << none;
        // 40 minutes left: the leads of 60 and 1440 are both too long, so two messages are joined
        // by a line break, the shorter lead first. The five-minute tick stays.
        QTest::newRow("one hour and one day past")
            << "{c}" << 40 << QVariantList { true, false, false, true, true, false } << true
            << "设置的提前一小时提醒时间早于当前时间\n设置的提前一天提醒时间早于当前时间"
            << QVariantList { true, false, false, false, false, false };
        // 2 * 1440 = 2880 minutes cover the one-day lead of 1440 but not the three-day lead of
        // 4320.
        QTest::newRow("three days past") << "{c}" << 2 * 1440 << QVariantList { false, false, false, false, true, true }
                                         << true << "设置的提前三天提醒时间早于当前时间"
                                         << QVariantList { false, false, false, false, true, false };
    }

    void recordSaveChecks()
    {
        QFETCH(QString, crmuserid);
        QFETCH(int, minutesAhead);
        QFETCH(QVariantList, ticked);
        QFETCH(bool, isNew);
        QFETCH(QString, message);
        QFETCH(QVariantList, left);
        // The present is passed in as a fixed moment, so the result doesn't depend on the clock of
        // the machine or on how long the test takes.
        const QDateTime now = QDateTime::fromString("2031-05-06 10:00:00", "yyyy-MM-dd hh:mm:ss");
        // A negative offset puts the appointment before now: -60 gives 09:00:00 on the same day.
        const QString runtime = now.addSecs(60 * minutesAhead).toString("yyyy-MM-dd hh:mm:ss");
        // The outcome comes back as a map: the message to show, empty when there is none, and the
        // ticks that remain.
        const QVariantMap checked = OrgCrmFormCheck::recordProblem(crmuserid, runtime, ticked, isNew, now);
        QCOMPARE(checked.value("message").toString(), message);
        QCOMPARE(checked.value("warnlist").toList(), left);
    }

    void listModelFollowsTheTable()
    {
        OrgCrmUserListModel list;
        // Watches the model's signals and indexes while it changes and reports any breach of the
        // item model rules as a test failure.
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        crm()->editOrgCrmUserInfo(newCustomer("{C1}", "王客户"));
        crm()->editOrgCrmUserInfo(newCustomer("{C2}", "李客户"));
        crm()->editOrgCrmUserInfo(QVariantMap { { "edittype", 2 }, { "userid", "{C1}" } });
        // The model was made before the customers were stored, so the rows checked below are those
        // it holds after a refresh.
        list.refresh();
        // {C1} is deleted locally and still waiting for its answer; its row exists in the table
        // but is not shown.
        QCOMPARE(list.rowCount(), 1);
        const QModelIndex first = list.index(0, 0);
        // Looks the role up by its name, the way a view addresses it.
        QCOMPARE(first.data(list.roleNames().key("crmusername")).toString(), QString("李客户"));
        // Here the role is given by number, 18 above Qt::UserRole (256), so the test also fixes
        // the numbering: a role inserted before it would shift the value read.
        QCOMPARE(first.data(274).toInt(), 3);
        QVERIFY(!list.index(0, 0).data(Qt::DisplayRole).isValid());
    }
};

// The class is declared in a .cpp, so its generated meta-object code has to be included below;
// without it the Q_OBJECT parts would not link.
EK_TEST_MAIN(TestOrgCrmRegister)
#include "tst_orgcrmregister.moc"
