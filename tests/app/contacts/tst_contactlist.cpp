/*
 * Checks the contact list model and the contact search against a real database, through the same
 * singletons that the application uses. Rows go into the dept, emp and orgcrmuser tables, the
 * controller reads them into a list on another thread and announces it with contactsIndexed, and
 * the matches for a key land in its search model, which the tests read back. Expected results are
 * either written out or computed by two reference searches that bypass the controller. The
 * controller, the current organisation and the database outlive each test, so tests that change
 * them put them back or clear the list held.
 */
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
#include "cs_tree.h"
#include "orgarchcontroller.h"
#include "orgcrmrelatedcontroller.h"
#include "utils.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {

// Builds expected text from the controller's own markers, so the tests hold whatever strings the
// controller marks with.
QString marked(const QString &text)
{
    return ContactListController::MarkStart + text + ContactListController::MarkEnd;
}

// Turns a QString into the zero-terminated array that the C index functions take. The result must
// outlive the pointer taken from it: a temporary lasts until the end of its full expression, while
// a key used over several statements needs a named variable.
QVector<cs_char> units(const QString &text)
{
    // One element more than the text, filled with 0, so the terminator is in place and an empty
    // text still gives a valid pointer.
    QVector<cs_char> buffer(text.size() + 1, 0);
    for (int i = 0; i < text.size(); ++i)
        buffer[i] = text.at(i).unicode();
    return buffer;
}

// Reads the nth text of an index item back as the index holds it. The length comes from the return
// value of cii_get_string and not from a terminator. The buffer is unshared, so data() does not
// detach and both pointers name the same storage, in whichever order the arguments are evaluated.
QString indexedText(const cs_item *item, int n)
{
    const cs_info_item *cii = ci_get(item, n);
    QVector<cs_char> buffer(cii->words_count + 1, 0);
    return QString(reinterpret_cast<const QChar *>(buffer.constData()), cii_get_string(cii, buffer.data()));
}

// A result row as the search box shows it.
QString resultRow(const Contact &contact)
{
    // One joined string lets a whole row be compared at once and shows every differing field in a
    // failure message. The id at the end tells apart contacts whose texts are all equal.
    return QStringList { contact.NodeType(), contact.Ekid(), contact.Name(), contact.highlightName(), contact.Phone(),
        contact.Company(), contact.Post(), QString::number(contact.Id()) }
        .join('|');
}

// The search as it was before the list and index were kept: the colleagues read and sorted into
// a list model, the customers behind them, every contact inserted into an index one by one, and
// search() weighing every contact and copying each match.
QStringList fullScanResults(const QString &key, const QString &own, const QString &org)
{
    // An empty key finds nothing rather than everybody, as the search box empties its results for
    // it.
    if (key.isEmpty())
        return {};
    ContactListModel full;
    QSqlQuery query(SqlConnections::forThread(CDatabase::getInstance()->openedFile()));
    // The inner join drops a colleague whose department number has no row in dept. A colleague
    // pushed into department 99, which is not stored, must therefore be missing from the list. The
    // department name takes the place of the company.
    query.prepare("select emp.*, dept.name deptname from emp, dept where emp.loginekid = ? and emp.orgid = ? and "
                  "dept.loginekid = emp.loginekid and dept.orgid = emp.orgid and emp.deptno = dept.deptno");
    query.addBindValue(own);
    query.addBindValue(org);
    query.exec();
    QList<Contact *> colleagues;
    while (query.next())
        colleagues << new Contact(query.value("id").toInt(), query.value("name").toString(),
            query.value("ekid").toString(), query.value("phone").toString(), query.value("deptname").toString(),
            query.value("post").toString(), "emp");
    full.add(colleagues);
    // Sorting has to come before the customers are added: they then stay behind all colleagues, in
    // the order the query gave them. Sorting afterwards would mix the two groups.
    full.sort(0, Qt::AscendingOrder);
    query.prepare("select * from orgcrmuser where loginekid = ? and orgid = ?");
    query.addBindValue(own);
    query.addBindValue(org);
    query.exec();
    QList<Contact *> customers;
    while (query.next())
        customers << new Contact(query.value("id").toInt(), query.value("crmusername").toString(),
            query.value("crmuserid").toString(), query.value("phone").toString(), query.value("company").toString(),
            query.value("job").toString(), "crm");
    full.add(customers);
    // rowCount() counts the rows shown so far, so without fetching to the end the index would get
    // just the first 200 contacts.
    while (full.canFetchMore(QModelIndex()))
        full.fetchMore(QModelIndex());
    cs_list *index = cl_create();
    for (int row = 0; row < full.rowCount(); ++row) {
        const Contact *contact = full.get(row);
        cs_item *item = ci_create();
        // The row is the link from a match back to its contact, and is looked up again with
        // full.get() below.
        item->id = row;
        // The order of adding fixes the numbers used to read the texts back: 0 name, 1 phone, 2
        // company, 3 post.
        for (const QString &text : { contact->Name(), contact->Phone(), contact->Company(), contact->Post() })
            ci_add(item, cii_create(units(text).constData()));
        cl_add(index, item, false);
    }
    const QVector<cs_char> characters = units(key);
    const QByteArray bytes = key.toUtf8();
    // The key picks the mode and with it the encoding: 张 is searched by character as 16-bit units,
    // wf by pinyin as UTF-8 bytes. Both buffers are named variables, so they stay valid throughout
    // the search.
    cs_list *found = hasHanZi(characters.constData()) ? search(index, characters.constData(), CS_MODE_CHARACTER)
                                                      : search(index, bytes.constData(), CS_MODE_PINYIN);
    QStringList rows;
    for (const cs_item *item = found->head; item; item = item->next) {
        // The marks go into a copy, so the contact in the list keeps its plain texts.
        Contact copy(full.get(item->id));
        copy.setName(indexedText(item, 0));
        // The name is set first because the marking starts from copy.Name(). It is marked by the
        // characters that the weight names, which lets a pinyin key mark Chinese characters. The
        // other three texts pass weight 0 and are marked where the key itself occurs in them.
        copy.setHighlightName(ContactListController::highlight(copy.Name(), key, ci_get(item, 0)->weight));
        copy.setPhone(ContactListController::highlight(indexedText(item, 1), key, 0));
        copy.setCompany(ContactListController::highlight(indexedText(item, 2), key, 0));
        copy.setPost(ContactListController::highlight(indexedText(item, 3), key, 0));
        rows << resultRow(copy);
    }
    // The result list is freed apart from the index, and after the loop, since the items walked
    // above belong to it.
    cl_free(found);
    cl_free(index);
    return rows;
}

// A result row of a list read anew, made as the search box makes it.
QStringList readListResults(const QString &key, const QString &own, const QString &org)
{
    // A second reference beside the full scan: the directory is read from the file at this moment
    // and has taken no pushed changes. Comparing the controller with it shows whether a list
    // changed in place still equals a fresh one.
    const std::shared_ptr<ContactDirectory> directory
        = ContactDirectory::read(CDatabase::getInstance()->openedFile(), own, org);
    QStringList rows;
    for (const ContactDirectory::Match &match : directory->find(key)) {
        // The match carries just a row and the weight of the name. The contact and its indexed
        // texts are looked up in the directory, which the shared pointer keeps alive for the whole
        // loop.
        Contact copy(&directory->contact(match.row));
        copy.setName(directory->indexedText(match.row, 0));
        copy.setHighlightName(ContactListController::highlight(copy.Name(), key, match.nameWeight));
        copy.setPhone(ContactListController::highlight(directory->indexedText(match.row, 1), key, 0));
        copy.setCompany(ContactListController::highlight(directory->indexedText(match.row, 2), key, 0));
        copy.setPost(ContactListController::highlight(directory->indexedText(match.row, 3), key, 0));
        rows << resultRow(copy);
    }
    return rows;
}

// The contacts of a list, in order.
QStringList listed(const QVector<Contact> &contacts)
{
    // Order counts here: two lists with the same contacts in different places compare as
    // different.
    QStringList rows;
    for (const Contact &contact : contacts)
        rows << resultRow(contact);
    return rows;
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
    // The tests that store the varied contacts use 81000002 and 81000003 instead, so the counts
    // expected for this organisation, such as 455 listed and 450 found, do not shift.
    static constexpr int OrgId = 81000001;
    ContactListController *controller() { return ContactListController::getInstance(); }
    ContactListModel *results() { return controller()->searchmodel(); }

    // A key typed into the search box: when a list is read for it, the results come with the list.
    bool typeKey(const QString &key)
    {
        // The spy must exist before the search starts, or a list that arrives early would go
        // unnoticed.
        QSignalSpy indexed(controller(), &ContactListController::contactsIndexed);
        controller()->searchContactFormLocal(key);
        // The loop goes by the controller's state and not by one signal, so it also covers a
        // reading that is followed by another. With a list already held and no reading under way
        // it returns at once. A wait that times out gives false, which fails the caller's QVERIFY.
        while (controller()->isReadingList()) {
            if (!indexed.wait())
                return false;
        }
        return true;
    }

    // Every result row, fetched page by page.
    QStringList everyResult()
    {
        // Fetching changes the model: afterwards all matches are shown, so a check of the first
        // page has to come before this call.
        while (results()->canFetchMore(QModelIndex()))
            results()->fetchMore(QModelIndex());
        QStringList shown;
        for (int row = 0; row < results()->rowCount(); ++row)
            shown << resultRow(*results()->get(row));
        return shown;
    }

    // Covers the rows shown so far. Matches on pages not yet fetched are left out.
    QStringList column(ContactListModel *model, int role)
    {
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row)
            values << model->data(model->index(row, 0), role).toString();
        return values;
    }

    // Contacts made without the database. The id and ekid are the position in names, so the
    // original place can still be told after a sort.
    static QList<Contact *> named(const QStringList &names)
    {
        QList<Contact *> contacts;
        for (int i = 0; i < names.size(); ++i)
            contacts << new Contact(i, names.at(i), QString::number(i), QString(), QString(), QString(), "emp");
        return contacts;
    }

    // Colleagues in departments of several kinds of names, and customers.
    static void storeVariedOrganisation(const QString &org)
    {
        // getModel() hands out a general model type, so the cast is needed to reach the update
        // methods.
        auto *depts = qobject_cast<DeptTableModel *>(CDatabase::getInstance()->getModel("dept"));
        auto *emps = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        const QStringList departments { "研发部", "市场部", "客户端组", "总经办", "项目一组", "Ａ组", "行政部" };
        QVariantList deptList;
        for (int i = 0; i < departments.size(); ++i)
            deptList << QVariantMap { { "deptno", QString::number(i + 1) }, { "parentno", "" }, { "name", departments.at(i) } };
        depts->updateDept(org.toInt(), deptList);
        // Several characters here have more than one reading, such as 单, 解 and 曾 among the
        // surnames and 行, 长, 重 and 乐 among the given names, so a pinyin key can match one contact
        // in more than one way.
        const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘单解");
        const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂华建国志红文斌玉行长重乐");
        // As many posts as departments, seven, so i % 7 ties each post to one department: the
        // empty post goes with 项目一组. The last post has zsm from its 71st character on, and Tom王的助理
        // mixes Latin letters with Chinese.
        const QStringList posts { "工程师", "经理", "销售代表", "测试工程师", "", "Tom王的助理", QString(70, 'x') + "zsm" };
        QVariantList list { QVariantMap { { "ekid", "1001" }, { "userid", "own" }, { "name", "张伟" },
            { "phone", "13800010001" }, { "deptno", "1" } } };
        for (int i = 0; i < 400; ++i) {
            // The 39 surnames run through before the given name moves on. i = 40 gives surname 1
            // and given name 1: 李芳.
            QString name = surnames.at(i % surnames.size());
            name += given.at((i / surnames.size()) % given.size());
            // Every third name gets a third character from another step through the list. For i =
            // 15, 105 % 36 = 33 picks 长, which makes 郭伟长, a name with two readings.
            if (i % 3 == 0)
                name += given.at((i * 7) % given.size());
            // Every 41st name starts with Latin letters: i = 41 is Tom张芳.
            if (i % 41 == 0)
                name = "Tom" + name;
            // The numbers follow i throughout: v5 has ekid 7005, which the pushes rely on to name
            // stored colleagues. The phone is padded to eight digits after 138, so i = 1 gives
            // 13800007919, and the numbers are scattered yet differ for all 400.
            list << QVariantMap { { "ekid", QString::number(7000 + i) }, { "userid", QString("v%1").arg(i) },
                { "name", name }, { "phone", QString("138%1").arg(i * 7919 % 100000000, 8, 10, QChar('0')) },
                { "deptno", QString::number(1 + i % departments.size()) }, { "post", posts.at(i % posts.size()) } };
        }
        emps->updateEmp(org.toInt(), list);
        QSqlQuery query(SqlConnections::forThread(CDatabase::getInstance()->openedFile()));
        for (int i = 0; i < 12; ++i) {
            QVERIFY(query.prepare("insert into orgcrmuser(loginekid, orgid, crmuserid, crmusername, phone, company, "
                                  "job) values('1001', ?, ?, ?, ?, ?, ?)"));
            query.addBindValue(org);
            query.addBindValue(QString("k%1").arg(i));
            query.addBindValue(QString("客户%1").arg(surnames.at(i)));
            query.addBindValue(QString("1350000%1").arg(i, 4, 10, QChar('0')));
            // The varied companies and jobs give the customers half of the cases: a full-width
            // letter at even i, and an empty job where i divides by 3.
            query.addBindValue(i % 2 ? "长城公司" : "Ｃ公司");
            query.addBindValue(i % 3 ? "采购" : "");
            QVERIFY(query.exec());
        }
    }

private slots:
    void initTestCase()
    {
        // The user and the organisation are set before anything is stored or searched. The
        // references bind the same two values, 1001 and the organisation, in their queries.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1001));
        DataManager::getInstance()->setOrgId(QString::number(OrgId));
        auto *depts = qobject_cast<DeptTableModel *>(CDatabase::getInstance()->getModel("dept"));
        auto *emps = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel("emp"));
        // qobject_cast gives null for a model of another type, so this stops the setup before the
        // pointers are used.
        QVERIFY(depts && emps);
        depts->updateDept(OrgId, QVariantList { QVariantMap { { "deptno", "2" }, { "parentno", "" }, { "name", "研发部" } } });
        // Four named colleagues, the 450 below and one customer make the 455 contacts that the
        // searches expect. All colleagues are in department 2, the one stored above, so the join
        // with dept keeps them.
        QVariantList list { QVariantMap { { "ekid", "1001" }, { "userid", "zhangwei" }, { "name", "张伟" },
                                { "phone", "13800010001" }, { "deptno", "2" }, { "post", "经理" } },
            QVariantMap { { "ekid", "1002" }, { "userid", "wangfang" }, { "name", "王芳" }, { "phone", "13800010002" },
                { "deptno", "2" } },
            QVariantMap { { "ekid", "1003" }, { "userid", "zhangsan" }, { "name", "张三" }, { "phone", "13700000003" },
                { "deptno", "2" } },
            QVariantMap { { "ekid", "1004" }, { "userid", "hostile" }, { "name", "<b>李</b>&amp;" },
                { "phone", "13600000004" }, { "deptno", "2" } } };
        // The phones run from 1390000000 to 1390000449. The key 139000 thus finds all 450, and
        // 13900001 finds the hundred from i = 100 to 199.
        for (int i = 0; i < 450; ++i)
            list << QVariantMap { { "ekid", QString::number(5000 + i) }, { "userid", QString("t%1").arg(i) },
                { "name", QString("测试%1").arg(i, 3, 10, QChar('0')) }, { "phone", QString("139000%1").arg(i, 4, 10, QChar('0')) },
                { "deptno", "2" } };
        emps->updateEmp(OrgId, list);
        QSqlQuery query(SqlConnections::forThread(CDatabase::getInstance()->openedFile()));
        // The customer is stored by SQL directly, so this needs no notice to the controller: no
        // list has been read yet.
        QVERIFY(query.prepare("insert into orgcrmuser(id, loginekid, orgid, crmuserid, crmusername, phone, company, job) "
                              "values(1, '1001', ?, 'c1', '赵客户', '13500000001', '客户公司', '采购')"));
        query.addBindValue(QString::number(OrgId));
        QVERIFY(query.exec());
    }

    void modelShowsPagesOf200()
    {
        // No model tester here: it fetches more by itself.
        ContactListModel model;
        // 450 is two full pages and a part of one, so the last fetch has to stop at 50 rows.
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
        // Fetching past the end must change nothing, since a view may ask once too often.
        model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), 450);
        // Row 449 is the last valid one, so it is the unknown role that gives the invalid value
        // here, not the index.
        QVERIFY(!model.data(model.index(449, 0), ContactListModel::ContactNodeTypeRole + 1).isValid());
        // Rows outside the list give null on both sides: -1 before the first and 450 just past the
        // last.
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
        // The persistent index is taken on 李四 before sorting and must follow him. The ascending
        // sort leaves him at row 1, where he began, so it is the descending sort, which takes him
        // to row 3, that proves the index moves.
        const QPersistentModelIndex li = model.index(1, 0);
        model.sort(0, Qt::AscendingOrder);
        QCOMPARE(column(&model, ContactListModel::ContactNameRole), (QStringList { "自己", "李四", "王五", "张三" }));
        QCOMPARE(li.row(), 1);
        model.sort(0, Qt::DescendingOrder);
        // The own entry, made with true as last argument, stays first in this direction too. The
        // rest are reversed.
        QCOMPARE(column(&model, ContactListModel::ContactNameRole), (QStringList { "自己", "张三", "王五", "李四" }));
        QCOMPARE(li.row(), 3);
        const QVariantList rows = model.toList().toList();
        QCOMPARE(rows.size(), 4);
        // A contact that was not marked by a search leaves the key out of its map altogether,
        // instead of giving it an empty text.
        QVERIFY(!rows.first().toMap().contains("highlightname"));
        QCOMPARE(rows.first().toMap().value("contactname").toString(), QString("自己"));
        Contact copy(model.get(0));
        QVERIFY(copy.highlightName().isEmpty());
        // The copy has to carry the pinyin along, or contacts copied out of a list would no longer
        // sort like their originals.
        QCOMPARE(copy.Pinyin(), model.get(0)->Pinyin());
    }

    void highlight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qlonglong>("weight");
        QTest::addColumn<QString>("expected");
        // Bit 62 of a weight stands for the first character and each lower bit for the next one.
        // Here first | first >> 2 sets bits 62 and 60, the first and third characters: 张 and 明.
        const qlonglong first = 1LL << 62;
        QTest::newRow("by weight") << "张三明" << "zm" << (first | first >> 2)
                                   << marked("张") + "三" + marked("明");
        QTest::newRow("by occurrence") << "13800138000" << "138" << 0LL << marked("138") + "00" + marked("138") + "000";
        QTest::newRow("empty key") << "a<b" << "" << 0LL << "a&lt;b";
        QTest::newRow("mark-up escaped before marking") << "<b>李</b>" << "李" << 0LL
                                                        << "&lt;b&gt;" + marked("李") + "&lt;/b&gt;";
        // With a weight given, the key does not decide: z does not occur in the text, yet the
        // first character is marked. The marks enclose the whole escaped form of it, not a part.
        QTest::newRow("marked character escaped") << "&x" << "z" << first << marked("&amp;") + "x";
        // Bit 0 is the 63rd character, at position 62. The seven characters after it have no bit
        // left and stay unmarked, but must not be cut off: 62 + 1 + 7 = 70.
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
        QVERIFY(typeKey("wf"));
        // The contact list shows all its rows at once, unlike the results, which come in pages of
        // 200.
        QCOMPARE(controller()->model()->rowCount(), 455);
        // Sorted by pinyin, the customer behind the colleagues.
        QCOMPARE(controller()->model()->get(454)->NodeType(), QString("crm"));
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), QStringList { "王芳" });
        // Marking by weight encloses each character on its own, so two neighbours give two pairs
        // of markers. A literal match such as 138 in a phone gets one pair around the whole run.
        QCOMPARE(column(results(), ContactListModel::HighlightNameRole), QStringList { marked("王") + marked("芳") });
        QCOMPARE(column(results(), ContactListModel::ContactCompanyRole), QStringList { "研发部" });

        // The search goes through everyone listed: the own account (张伟) too, equal weights in
        // pinyin order.
        controller()->searchContact("张");
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), (QStringList { "张三", "张伟" }));
        controller()->searchContact("zw");
        QCOMPARE(column(results(), ContactListModel::ContactEkidRole), QStringList { "1001" });

        // A key may mix full syllables and initials: zhao for 赵, then k and h for 客户.
        controller()->searchContact("zhaokh");
        QCOMPARE(column(results(), ContactListModel::ContactNodeTypeRole), QStringList { "crm" });
    }

    void phoneFragmentsAreMarkedInThePhone()
    {
        QVERIFY(typeKey("1380001"));
        // Equal weights keep the index's pinyin order; the own phone matches too.
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), (QStringList { "王芳", "张伟" }));
        // The match lies in the phone, so the highlighted name is the plain name and not an empty
        // text.
        QCOMPARE(column(results(), ContactListModel::HighlightNameRole), (QStringList { "王芳", "张伟" }));
        QCOMPARE(column(results(), ContactListModel::ContactPhoneRole).first(), marked("1380001") + "0002");
    }

    void peerNamesStayText()
    {
        // 李 in the name, and 理 in the post 经理 of 张伟, the user himself.
        QVERIFY(typeKey("li"));
        QCOMPARE(column(results(), ContactListModel::ContactEkidRole), (QStringList { "1001", "1004" }));
        // The name holds mark-up and an already escaped ampersand. Both are escaped once more, so
        // the name reads on screen as its owner typed it, and the markers added by the search are
        // the sole mark-up left.
        QCOMPARE(column(results(), ContactListModel::HighlightNameRole).last(),
            "&lt;b&gt;" + marked("李") + "&lt;/b&gt;&amp;amp;");
        // Texts other than the name mark only where the typed text stands literally.
        QCOMPARE(column(results(), ContactListModel::ContactPostRole).first(), QString("经理"));
    }

    void manyMatchesShowPageByPage()
    {
        QVERIFY(typeKey("139000"));
        // The count is that of the rows shown, not of the 450 matches. Two fetches, to 400 and
        // then 450, bring in the rest.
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

    // A new search changes the rows shown in place (what a view made for them stays, and it is
    // told that the list is a new one); an empty search empties the list by removing its rows,
    // which a view keeps the items of for the next results.
    void newResultsChangeTheRowsInPlace()
    {
        QAbstractItemModelTester tester(results(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(typeKey("139000"));
        QCOMPARE(results()->rowCount(), 200);
        // The spies start after the first search, so they count just what the following searches
        // do to a list that already has rows.
        QSignalSpy resets(results(), &QAbstractItemModel::modelReset);
        QSignalSpy replaced(results(), &ContactListModel::rowsReplaced);
        QSignalSpy changed(results(), &QAbstractItemModel::dataChanged);
        controller()->searchContact("13900001");
        QCOMPARE(resets.count(), 0);
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(changed.count(), 1);
        // From 200 rows down to 100: the rows kept are rewritten under one dataChanged, and the
        // surplus ones go without a reset.
        QCOMPARE(results()->rowCount(), 100);
        QCOMPARE(column(results(), ContactListModel::ContactPhoneRole).first(), marked("13900001") + "00");
        QVERIFY(!results()->canFetchMore(QModelIndex()));
        controller()->searchContact("139000");
        QCOMPARE(results()->rowCount(), 200);
        QVERIFY(results()->canFetchMore(QModelIndex()));
        QCOMPARE(replaced.count(), 2);
        // Created this late so that rows taken away by the shrinking search above are not counted:
        // the one removal is that of the empty key.
        QSignalSpy removed(results(), &QAbstractItemModel::rowsRemoved);
        controller()->searchContact("");
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(results()->rowCount(), 0);
        QVERIFY(!results()->canFetchMore(QModelIndex()));
        // Filling the list again from empty must do without a reset too.
        controller()->searchContact("13900001");
        QCOMPARE(resets.count(), 0);
        QCOMPARE(results()->rowCount(), 100);
    }

    void modelTesterOverSearchAndClear()
    {
        // This local name hides the method results(), so the model is reached through the
        // controller in this test.
        QAbstractItemModelTester results(
            controller()->searchmodel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester contacts(controller()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        controller()->searchContact("139000");
        // At least 200 and not exactly, as the tester may have fetched further pages.
        QVERIFY(controller()->searchmodel()->rowCount() >= 200);
        controller()->searchContact("wf");
        // Clearing while both models have rows and a tester attached checks the signals of the
        // removal on both. The next key then needs a list read anew.
        controller()->clearContactListModel();
        QVERIFY(typeKey("zs"));
        QCOMPARE(column(controller()->searchmodel(), ContactListModel::ContactNameRole), QStringList { "张三" });
    }

    // A second organisation of contacts with every kind of text (characters of several readings,
    // Latin and full-width letters, a post past the 63 weighed characters, customers): each key
    // finds what the full scan found, in its order, with its marks, whatever was typed before.
    void resultsAsTheFullScanGaveThem_data()
    {
        QTest::addColumn<QStringList>("keys");
        // Each key extends the one before, as in real typing, so a wrong result carried over from
        // a shorter key would show.
        QTest::newRow("letters typed one by one") << QStringList { "z", "zh", "zha", "zhang", "zhangw" };
        QTest::newRow("initials") << QStringList { "zs", "wf", "lx", "ch", "tw" };
        QTest::newRow("readings of 长 行 重 乐") << QStringList { "zhang", "chang", "hang", "xing", "zhong", "chong", "le", "yue" };
        QTest::newRow("latin and full width") << QStringList { "tom", "t", "a", "az", "x", "xxzsm" };
        QTest::newRow("digits") << QStringList { "1", "13", "138", "1380", "8", "83", "9", "0" };
        QTest::newRow("characters") << QStringList { "张", "张伟", "研发", "组", "Ａ", "经理", "行" };
        QTest::newRow("customers") << QStringList { "kh", "客户", "c", "1350" };
        QTest::newRow("nothing") << QStringList { "qqqq", "<b>", "&", "" };
    }

    void resultsAsTheFullScanGaveThem()
    {
        QFETCH(QStringList, keys);
        const QString org = "81000002";
        DataManager::getInstance()->setOrgId(org);
        // QCOMPARE and QVERIFY leave the function when they fail. The guard puts the first
        // organisation back even then, so that one failure does not spread to later tests.
        const auto back = qScopeGuard([] { DataManager::getInstance()->setOrgId(QString::number(OrgId)); });
        QSqlQuery stored(SqlConnections::forThread(CDatabase::getInstance()->openedFile()));
        // This function runs once for each data row, but the contacts must be stored a single
        // time: inserting the customers again would double them.
        QVERIFY(stored.exec("select count(*) from emp where orgid = '" + org + "'") && stored.next());
        if (stored.value(0).toInt() == 0)
            storeVariedOrganisation(org);
        for (const QString &key : keys) {
            QVERIFY(typeKey(key));
            // The whole result is compared, with order, marks and ids, and not just the set of
            // people found.
            QCOMPARE(everyResult(), fullScanResults(key, "1001", org));
        }
    }

    // A pushed colleague changes the list held at once; the list and index are read again on
    // their thread after the customers changed, until then the list before is searched, and the
    // results follow the new list.
    void changedContactsAreReadAgainAndSearched()
    {
        // With the list cleared, the next key reads the database, so the test starts from stored
        // contacts and not from what an earlier test left in memory.
        controller()->clearContactListModel();
        QVERIFY(typeKey("wf"));
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), QStringList { "王芳" });
        QSignalSpy indexed(controller(), &ContactListController::contactsIndexed);
        OrgArchController::getInstance()->slot_onRecvEmpSingle(QVariantMap { { "orgid", QString::number(OrgId) },
            { "edittype", 0 }, { "userid", "wangfei" },
            { "emplist", QVariantList { QVariantMap { { "ekid", "1005" }, { "userid", "wangfei" }, { "name", "王飞" },
                             { "phone", "13800010005" }, { "deptno", "2" }, { "edittype", 0 } } } } });
        // Checked straight after the call, with no wait between: a pushed colleague has to be
        // taken up before the slot returns.
        QCOMPARE(indexed.count(), 1);
        // No new search is made here. The controller itself repeats the last key, wf, on the
        // changed list.
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), (QStringList { "王芳", "王飞" }));

        controller()->searchContact("zhaok");
        QCOMPARE(column(results(), ContactListModel::ContactEkidRole), QStringList { "c1" });
        QSqlQuery query(SqlConnections::forThread(CDatabase::getInstance()->openedFile()));
        QVERIFY(query.prepare("insert into orgcrmuser(loginekid, orgid, crmuserid, crmusername, phone, company, job) "
                              "values('1001', ?, 'c2', '赵客', '13500000002', '新客户', '')"));
        query.addBindValue(QString::number(OrgId));
        QVERIFY(query.exec());
        // The row was inserted by SQL, behind the controller's back, so the signal is sent by hand
        // to make it read again.
        emit OrgCrmRelatedController::getInstance()->customersChanged();
        // The push made the first signal, so the new list is the second. It may already be there,
        // and waiting for another one would then time out.
        QVERIFY(indexed.count() == 2 || indexed.wait());
        // 赵客 sorts before 赵客户, as the shorter of two names that begin alike.
        QCOMPARE(column(results(), ContactListModel::ContactEkidRole), (QStringList { "c2", "c1" }));
        // The added rows are removed and the list is dropped, or later tests would find 王飞 beside
        // 王芳 for wf.
        QVERIFY(query.exec("delete from orgcrmuser where crmuserid = 'c2'"));
        QVERIFY(query.exec("delete from emp where userid = 'wangfei'"));
        controller()->clearContactListModel();
    }

    // Pushed changes of colleagues (added, renamed, moved, deleted, the own row, several in one
    // push) change the list held at once, by the rows they name: it lists and finds what a list
    // read anew lists and finds, in the same order, push after push.
    void pushedChangesFindWhatAReadListFinds()
    {
        const QString org = "81000003";
        DataManager::getInstance()->setOrgId(org);
        const auto back = qScopeGuard([] { DataManager::getInstance()->setOrgId(QString::number(OrgId)); });
        storeVariedOrganisation(org);
        controller()->clearContactListModel();
        // A list has to be held before the first push, as the test is about changing it in place.
        // The key itself does not matter.
        QVERIFY(typeKey("z"));
        const QString file = CDatabase::getInstance()->openedFile();
        // edittype 0 is used both for a new colleague and for a changed one: n1 is pushed twice,
        // first added, then renamed and moved. A removal has edittype 2 and needs no more than the
        // userid.
        const auto colleague = [](const QString &userId, const QString &ekid, const QString &name, const QString &dept,
                                   const QString &phone) {
            return QVariantMap { { "userid", userId }, { "ekid", ekid }, { "name", name }, { "deptno", dept },
                { "phone", phone }, { "post", "工程师" }, { "edittype", 0 } };
        };
        // A colleague read with the list: others of the same texts come before or after him by
        // their user numbers.
        QSqlQuery stored(SqlConnections::forThread(file));
        QVERIFY(stored.prepare("select name, phone, deptno, post from emp where orgid = ? and userid = 'v12'"));
        stored.addBindValue(org);
        QVERIFY(stored.exec() && stored.next());
        // Captures the query by reference and reads its current row, so stored has to stay on v12
        // until the pushes below are built.
        const auto twinOfV12 = [&stored](const QString &userId, const QString &ekid) {
            return QVariantMap { { "userid", userId }, { "ekid", ekid }, { "name", stored.value(0) },
                { "phone", stored.value(1) }, { "deptno", stored.value(2) }, { "post", stored.value(3) },
                { "edittype", 0 } };
        };
        // The order matters, as pushes build on one another: v7 is removed and later comes back
        // under another name, and n2 is added and later removed. v5 and v10 end with equal texts,
        // v9 loses his ekid, and n3 names a department that does not exist. The twins n4 and z5
        // fall on either side of v12 by userid, which tests the order among equal texts.
        const QList<QVariantList> pushes {
            { colleague("n1", "9001", "王芳", "1", "13911110001") },
            { colleague("v5", "7005", "张三丰", "2", "13911110002") },
            { colleague("v6", "7006", "李长乐", "3", "13911110003") },
            { QVariantMap { { "userid", "v7" }, { "edittype", 2 } } },
            { colleague("own", "1001", "张伟伟", "4", "13800010001") },
            { colleague("n2", "9002", "Tom周", "5", "13911110004"), QVariantMap { { "userid", "v8" }, { "edittype", 2 } } },
            { colleague("v9", "", "重明", "6", "13911110005") },
            { colleague("v7", "7007", "王芳", "2", "13911110006") },
            { colleague("n3", "9003", "不在部门", "99", "13911110007") },
            { colleague("v10", "7010", "张三丰", "2", "13911110002") },
            { colleague("n1", "9001", "王芳芳", "3", "13911110008") },
            { QVariantMap { { "userid", "n2" }, { "edittype", 2 } } },
            { twinOfV12("n4", "9004"), twinOfV12("z5", "9005") },
        };
        const QStringList keys { "w", "wf", "wang", "z", "zs", "zsf", "zhang", "zw", "l", "cl", "chong", "tom", "t",
            "138", "139111", "1", "研发", "市场", "行", "王芳" };
        QSignalSpy indexed(controller(), &ContactListController::contactsIndexed);
        for (const QVariantList &push : pushes) {
            // The outer fields repeat those of the first colleague. The others count by their own
            // edittype: the push that adds n2 has 0 outside, yet removes v8 by the 2 in his entry.
            const QVariantMap first = push.first().toMap();
            // Cleared before each push, so that the count below is exactly that of this push: one
            // signal, even for two colleagues.
            indexed.clear();
            OrgArchController::getInstance()->slot_onRecvEmpSingle(QVariantMap { { "orgid", org },
                { "edittype", first.value("edittype") }, { "userid", first.value("userid") }, { "emplist", push } });
            QCOMPARE(indexed.count(), 1);
            QVector<Contact> shownList;
            for (int row = 0; row < controller()->model()->rowCount(); ++row)
                shownList << *controller()->model()->get(row);
            // The list itself is compared before any search, so a row put in the wrong place is
            // found even if no key brings it up.
            QCOMPARE(listed(shownList), listed(ContactDirectory::read(file, "1001", org)->contacts()));
            for (const QString &key : keys) {
                controller()->searchContact(key);
                // Kept in a variable because both references are compared with the same rows. The
                // directory shows whether the change in place equals a fresh reading, and the full
                // scan whether the search itself is right.
                const QStringList shown = everyResult();
                QCOMPARE(shown, readListResults(key, "1001", org));
                QCOMPARE(shown, fullScanResults(key, "1001", org));
            }
        }
        controller()->clearContactListModel();
    }

    void clearedListIsReadAgain()
    {
        controller()->clearContactListModel();
        QCOMPARE(controller()->model()->rowCount(), 0);
        // Clearing a list that is already empty must be harmless and must not hinder the next
        // reading.
        controller()->clearContactListModel();
        QVERIFY(typeKey("wf"));
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), QStringList { "王芳" });
    }

    // A key typed while no list is held (after a clearing, or as the first download ends and the
    // list is read on its thread) never waits for the list: the call returns with nothing taken
    // up and nothing found, and the results come with the list read for it. A key typed while a
    // list is held and another is read is answered from the one held.
    void keysNeverWaitForTheListBeingRead_data()
    {
        QTest::addColumn<bool>("readBefore");
        QTest::newRow("nothing held, nothing read") << false;
        QTest::newRow("nothing held, the list being read") << true;
    }

    void keysNeverWaitForTheListBeingRead()
    {
        QFETCH(bool, readBefore);
        controller()->clearContactListModel();
        if (readBefore) {
            // Starts the reading ahead of the key, which then finds it under way. The list cannot
            // count as read yet when the call returns.
            controller()->prepareSearch();
            QVERIFY(controller()->isReadingList());
        }
        QSignalSpy indexed(controller(), &ContactListController::contactsIndexed);
        controller()->searchContactFormLocal("wf");
        // Nothing has come and nothing is found right after the call, which proves that it did not
        // wait. The list arrives during indexed.wait() below, where the event loop runs.
        QCOMPARE(indexed.count(), 0);
        QCOMPARE(results()->rowCount(), 0);
        QVERIFY(controller()->isReadingList());
        QVERIFY(indexed.wait());
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), QStringList { "王芳" });

        // Marks the list as outdated and starts a new reading while the old list is still held.
        controller()->contactsChanged();
        controller()->prepareSearch();
        QVERIFY(controller()->isReadingList());
        controller()->searchContactFormLocal("zs");
        // Still the one signal from before, so 张三 was found in the list held and not in the new
        // one.
        QCOMPARE(indexed.count(), 1);
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), QStringList { "张三" });
        QVERIFY(indexed.wait());
        // When the new list comes, the last key typed is searched again: the results are those of
        // zs, not of the earlier wf.
        QCOMPARE(column(results(), ContactListModel::ContactNameRole), QStringList { "张三" });
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included after it.
EK_TEST_MAIN(TestContactList)
#include "tst_contactlist.moc"
