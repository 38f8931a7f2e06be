/*
 * Runs the one shared controller against the real database connection and feeds it service answers
 * built by hand as variant maps, passed straight to its slots. Data goes from those answers into
 * the cache tables and on to the tree and space models, and the tests read both ends, by SQL and
 * by model roles. Controller, DataManager and database outlive every test function, so init() puts
 * tables, account and two of the models back before each data row. List answers are merged later
 * rather than inside the slot, which is why fillCaches() waits before anything is read. Transfer
 * tests look at the record rows a refused transfer leaves behind.
 */
#include "cdatabase.h"
#include "core.h"
#include "datamanager.h"
#include "desktopcatcher.h"
#include "ektestgui.h"
#include "enterprisetablemodel.h"
#include "filelistmodel.h"
#include "filesharecontroller.h"
#include "filesharemsgtablemodel.h"
#include "filesharethememodel.h"
#include "filesharetreemodel.h"
#include "ftsharemsglistmodel.h"
#include "qmlcollection.h"
#include "sharefolderplan.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

using EKSDK_NAMESPACE::EkContact;

// The shared-folder controller without a service: the listing from the caches, permissions,
// counts, spaces and new folders, the answer handlers, and transfers the library refuses.
class TestFileShareController : public QObject
{
    Q_OBJECT

private:
    static FileShareController *controller() { return FileShareController::getInstance(); }
    // Asked for at each use and not kept in a variable, since init() has the controller drop its
    // tree model between tests. The cast is unchecked and relies on the getter returning this
    // type.
    static FileShareTreeModel *tree()
    {
        return static_cast<FileShareTreeModel *>(controller()->getFileShareTreeModel());
    }
    static FileShareThemeModel *spaces()
    {
        return static_cast<FileShareThemeModel *>(controller()->getFileShareThemeModel());
    }

    // Sets only what DataManager knows; the library itself stays logged out. Every account gets
    // organisation 1001, so switching changes just the ekid and the administrator flag. The flag
    // is written on each call, which clears what an earlier data row left.
    static void logInAs(quint32 ekid, bool administrator = false)
    {
        EkContact me;
        me.ekid = ekid;
        DataManager::getInstance()->setMyself(me);
        DataManager::getInstance()->setOrgId("1001");
        DataManager::getInstance()->setAdministrator(administrator);
    }

    // The values are bound in order to the question marks of the statement.
    static void exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        // A failed check leaves only this helper: the test is marked as failed, but its caller
        // runs on.
        QVERIFY2(query.exec(), qPrintable(sql));
    }

    // Gives the first column of the first row as a number, so it also reads single values such as
    // a row id or a state. A failed statement or an empty result gives -1, which no real count can
    // equal. A stored state of -1 would look the same; tests that look for that state put it in
    // the where clause.
    static int count(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }

    // A file with that text, its folder made first.
    static void writeText(const QString &path, const QByteArray &text)
    {
        // mkpath() also succeeds when the folder is there already, so several files can be written
        // into one folder.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile destructor closes the file on return, so the text is written out before the
        // caller uses the path.
        file.write(text);
    }

    // The service's answer to a new folder in my cloud disk.
    static QVariant folderMade(const QString &name, const QString &id, const QString &parent)
    {
        // The new folder's id and parent sit in the sharelist entry, while its name stands outside
        // as "path". A running folder upload takes the answer as its own only if both name and
        // parent fit, as folderUploadMakesItsTreeThenQueuesItsFiles() checks.
        const QJsonObject made { { "edittype", 0 }, { "path", name }, { "sharetype", 5 }, { "shareekid", "10001" },
            { "sharelist", QJsonArray { QJsonObject { { "id", id }, { "parentid", parent }, { "user", "10001" } } } } };
        return QVariantMap { { "result", 0 }, { "folderinfo", QJsonObject { { "data", QJsonArray { made } } } } };
    }

    // Takes the records of all accounts in any state, failed and cancelled ones included, in the
    // order of their row ids.
    static QStringList recordNames()
    {
        QStringList names;
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.exec("select filename from filesharemsg order by id");
        while (query.next())
            names << query.value(0).toString();
        return names;
    }

    // The key is "fileinfo" or "folderinfo", depending on the slot that gets the answer. A result
    // of 0 is success; the time belongs to the list as a whole and not to its entries.
    static QVariant answer(const QString &key, const QJsonArray &entries, int result = 0,
        const QString &time = "2026-12-10 08:00:00")
    {
        return QVariantMap { { "result", result }, { "orgid", 1001 },
            { key, QJsonObject { { "data", entries }, { "getdatetime", time } } } };
    }

    // Here "path" is the service's id of the folder the file lies in, empty for the top level, and
    // "id" is the organisation that the share type 1 refers to. The sharer is a number, unlike in
    // folder().
    static QJsonObject file(const QString &md5, const QString &name, double sharer, const QString &path = "")
    {
        return { { "edittype", 0 }, { "sharetype", 1 }, { "id", "1001" }, { "md5", md5 }, { "shareekid", sharer },
            { "filesize", 10 }, { "filename", name }, { "createdate", "2026-12-01" },
            { "editdate", "2026-12-10 08:00:00" }, { "sharedate", "2026-12-10 08:00:00" }, { "path", path } };
    }

    // Here "path" is the folder's own name, and the place in the tree comes from "parentid". The
    // sharer is a string, and the organisation goes into "user" instead of "id".
    static QJsonObject folder(const QString &id, const QString &name, const QString &sharer, const QString &parent = "")
    {
        return { { "edittype", 0 }, { "id", id }, { "parentid", parent }, { "path", name }, { "sharetype", 1 },
            { "shareekid", sharer }, { "user", "1001" } };
    }

    // Both caches filled through the controller's own list answers; waits for the merges.
    static void fillCaches(const QJsonArray &files, const QJsonArray &folders)
    {
        // The spy must exist before the answers go in, or a refresh sent early would be missed.
        QSignalSpy refreshed(controller(), &FileShareController::reFreshCurrentModel);
        controller()->slot_onRecvOrgFolderList(answer("folderinfo", folders));
        controller()->slot_onRecvOrgFilelist(answer("fileinfo", files));
        // Signal and row count are both needed. With an empty file list the count is right from
        // the start, because init() emptied the table, so only the signal shows that a merge ran;
        // with files, the count shows that their rows are in.
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.count() >= 1 && count("select count(*) from fileshare") == files.size(), 10000);
        // Folders are waited for separately, as the refresh above does not say which of the two
        // lists it belongs to.
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from foldershare"), folders.size(), 10000);
    }

    // Gives each row as its kind and name, such as "file:A.txt" or "folder:a", so one comparison
    // checks kind, name and order. The name is read from a different key for files than for
    // folders.
    static QStringList rowNames()
    {
        QStringList names;
        for (int row = 0; row < tree()->rowCount(); ++row) {
            const QVariantMap item = tree()->index(row, 0).data(FileShareTreeModel::ModelDataRole).toMap();
            names << item.value("nodetype").toString() + ":"
                    + item.value(item.value("nodetype") == "file" ? "filename" : "foldername").toString();
        }
        return names;
    }

    // The local row id, which the controller's permission and download calls take, in place of the
    // service's MD5. It is -1 if no such file is cached.
    static int fileId(const QString &md5)
    {
        return count("select id from fileshare where md5 = ?", { md5 });
    }
    // Turns the service's folder id, such as "F1", into the local row id. Both kinds are in use:
    // openFolder() takes the service's id, downloadFolders() the local one.
    static int folderId(const QString &shareid)
    {
        return count("select id from foldershare where shareid = ?", { shareid });
    }

private slots:
    // Qt Test calls this before every test function and again before every row of a data-driven
    // one.
    void init()
    {
        for (const char *table : { "fileshare", "foldershare", "filesharemsg", "enterprise", "emp", "dept", "circle",
                 "circleuser" })
            exec(QString("delete from %1").arg(table));
        logInAs(10001);
        // The row carries no list dates, so both cursors of the organisation read 0.0 until a
        // merge moves them.
        exec("insert into enterprise(loginekid, orgid) values('10001', '1001')");
        // With the models dropped, the next test builds its spaces and its listing from the tables
        // it fills itself. The model of the transfer records is not dropped here; tests that ask
        // for it do that at their end.
        controller()->delAllThemeModel();
        controller()->delFileShareTreeModel();
    }

    void listingPutsFilesFirstThenFolders()
    {
        // The names arrive against their sorted order, b before A and z before a, so the expected
        // rows cannot come from the order of arrival. "deep" and "inner" lie in F1 and must stay
        // out of the top level.
        fillCaches({ file("m1", "b.txt", 10001), file("m2", "A.txt", 10002), file("m3", "deep", 10001, "F1") },
            { folder("F2", "z", "10001"), folder("F1", "a", "10002"), folder("F3", "inner", "10002", "F1") });
        controller()->setCurrentShareModel("1001", 1);
        QCOMPARE(rowNames(), (QStringList { "file:A.txt", "file:b.txt", "folder:a", "folder:z" }));
        // The ids come in the order of the rows: A.txt is m2 and stands first, though m1 was
        // received first.
        QCOMPARE(controller()->getCurrentShareFileList(), (QVariantList { fileId("m2"), fileId("m1") }));
        QCOMPARE(controller()->getCurrentShareFolderList(), (QVariantList { folderId("F1"), folderId("F2") }));
        controller()->openFolder("1001", 1, "F1");
        QCOMPARE(rowNames(), (QStringList { "file:deep", "folder:inner" }));
        // The names are joined from the top down: F3 is "inner" and its parent F1 is "a", which
        // gives "a/inner".
        QCOMPARE(controller()->getCurPathNameByPathId("F3"), QString("a/inner"));
        // A search shows matching files of every folder and keeps the ids of the last folder.
        controller()->setSelectedModel("1001", 1, "e");
        // The folder "inner" contains an "e" as well, but a search lists no folders. Of the three
        // files only "deep" matches, although it lies in F1.
        QCOMPARE(rowNames(), (QStringList { "file:deep" }));
        QCOMPARE(controller()->getCurFileShareCount(), 1);
        QCOMPARE(controller()->getCurrentShareFileList(), (QVariantList { fileId("m3") }));
        // The 4 fits the two files and two folders of the top level; what lies inside F1 is not in
        // it.
        QCOMPARE(controller()->getFileCountBySharePath("1001", 1, ""), 4);
        // F1 holds "deep" and "inner", F2 holds nothing: 2 + 0 = 2.
        QCOMPARE(controller()->multiFolderContainCount("1001", 1, { folderId("F1"), folderId("F2") }), 2);
        // A folder id of another account counts nothing extra.
        QCOMPARE(controller()->multiFolderContainCount("1001", 1, {}), 0);
    }

    void permissions_data()
    {
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<QString>("kind");
        // Row ids are not known before the caches are filled, so the items are MD5s or service
        // folder ids, which permissions() turns into row ids. A leading "#" marks an item that
        // skips this step.
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("allowed");
        // An empty selection holds nothing that could be forbidden, so the answer is yes.
        QTest::newRow("nothing listed") << false << "file" << QStringList() << true;
        QTest::newRow("own file") << false << "file" << QStringList { "m1" } << true;
        // One file of a colleague is enough to refuse the whole selection, even with an own file
        // in it.
        QTest::newRow("colleague's file") << false << "file" << QStringList { "m1", "m2" } << false;
        QTest::newRow("administrator") << true << "file" << QStringList { "m2" } << true;
        QTest::newRow("own folder") << false << "folder" << QStringList { "F2" } << true;
        QTest::newRow("colleague's folder") << false << "folder" << QStringList { "F1" } << false;
        // The own file's row id, asked as a folder id, is not the colleague's folder of that id.
        QTest::newRow("id of the other kind") << false << "folder" << QStringList { "#m1" } << false;
        QTest::newRow("not shown") << false << "file" << QStringList { "#999" } << false;
    }

    void permissions()
    {
        QFETCH(bool, administrator);
        QFETCH(QString, kind);
        QFETCH(QStringList, items);
        QFETCH(bool, allowed);
        fillCaches({ file("m1", "mine", 10001), file("m2", "theirs", 10002) },
            { folder("F1", "theirs", "10002"), folder("F2", "mine", "10001") });
        // The account stays the same and only the administrator flag changes, so the caches filled
        // above still belong to it.
        logInAs(10001, administrator);
        controller()->setCurrentShareModel("1001", 1);
        QVariantList ids;
        for (const QString &item : items) {
            // "#m1" becomes the row id of the file m1 even when folders are asked about; any other
            // marked item is the number itself, so "#999" becomes 999.
            if (item.startsWith('#'))
                ids << (item == "#m1" ? fileId("m1") : item.mid(1).toInt());
            else
                ids << (kind == "file" ? fileId(item) : folderId(item));
        }
        // The two calls take their arguments in a different order: ids before the share type for
        // files, after it for folders.
        const bool answer = kind == "file" ? controller()->getShareFilePermission("1001", ids, 1)
                                           : controller()->multiFolderManagerPermission("1001", 1, ids);
        QCOMPARE(answer, allowed);
    }

    void circleAdministratorMayChangeTheCircleShare()
    {
        // User type 1 makes the account an administrator of circle 77, and 0 a plain member of
        // circle 78.
        exec("insert into circleuser(loginekid, circleid, userekid, usertype) values('10001', '77', '10001', 1)");
        exec("insert into circleuser(loginekid, circleid, userekid, usertype) values('10001', '78', '10001', 0)");
        // The file table is empty, so no row with id 5 can show an owner: the right comes from the
        // role in the circle alone.
        QVERIFY(controller()->getShareFilePermission("77", { 5 }, 4));
        QVERIFY(!controller()->getShareFilePermission("78", { 5 }, 4));
        // The same number asked as share type 1 is not the circle, so the role in circle 77 gives
        // no right there.
        QVERIFY(!controller()->getShareFilePermission("77", { 5 }, 1));
    }

    void spaceList()
    {
        // The department's space needs both rows: the employee row ties account 10001 to
        // department 2, and the department row gives the name.
        exec("insert into dept(loginekid, orgid, deptno, name) values('10001', '1001', '2', '研发部')");
        exec("insert into emp(loginekid, orgid, deptno, ekid, name, userid) values('10001', '1001', '2', '10001', '张伟', 'zw')");
        controller()->initFileShareThemeModel();
        QCOMPARE(spaces()->rowCount(), 3);
        QCOMPARE(spaces()->index(2).data(FileShareThemeModel::ShareNameRole).toString(), QString("研发部的分享"));
        // A second start over a filled list must find the spaces that are there and add none
        // twice.
        controller()->initFileShareThemeModel();
        QCOMPARE(spaces()->rowCount(), 3);
        exec("insert into circle(loginekid, orgid, circleid, circlename) values('10001', '1001', '123', '项目')");
        // The call returns the row of the space. Rows 0 to 2 are taken, so circle 123 gets row 3;
        // asked again, it is found there.
        QCOMPARE(controller()->addThemeItemModel("123", 4), 3);
        QCOMPARE(controller()->addThemeItemModel("123", 4), 3);
        // "12" is the beginning of "123", so a lookup that compared only part of the id would
        // return row 3. No circle row exists for it, so its number has to serve as its name.
        QCOMPARE(controller()->addThemeItemModel("12", 4), 4);
        QCOMPARE(spaces()->index(3).data(FileShareThemeModel::ShareNameRole).toString(), QString("项目的分享"));
        QCOMPARE(spaces()->index(4).data(FileShareThemeModel::ShareNameRole).toString(), QString("12的分享"));
        QCOMPARE(controller()->addThemeItemModel("10001", 6), 5);
        // For type 6 the id does not tell spaces apart: another id leads to the same row 5.
        QCOMPARE(controller()->addThemeItemModel("other", 6), 5);
        QCOMPARE(controller()->addThemeItemModel("x", 1), 0);
        // The sizes of the service's item list reach the spaces of exactly those ids; a circle
        // not yet listed is added.
        controller()->slot_onRecvItemList(QVariantMap { { "result", 0 },
            { "fileinfo", QJsonObject {
                { "own", QJsonArray { QJsonObject { { "allsize", 1073741824.0 }, { "usesize", 1024 }, { "filecount", 1 } } } },
                { "org", QJsonArray { QJsonObject { { "allsize", 2048 }, { "usesize", 10 }, { "filecount", 2 } } } },
                { "dept", QJsonArray { QJsonObject { { "deptno", 2 }, { "allsize", 4096 }, { "usesize", 0 }, { "filecount", 3 } } } },
                { "room", QJsonArray { QJsonObject { { "roomid", 12 }, { "allsize", 100 }, { "usesize", 5 }, { "filecount", 4 } },
                    QJsonObject { { "roomid", 9 }, { "allsize", 1 }, { "usesize", 1 }, { "filecount", 5 } } } } } } });
        // 1073741824 is 1024 × 1024 × 1024 bytes, shown as "1.000G" with three decimals, while the
        // 1024 bytes in use are shown as "1.0KB" with one.
        QCOMPARE(spaces()->index(0).data(FileShareThemeModel::AllSizeRole).toString(), QString("1.000G"));
        QCOMPARE(spaces()->index(0).data(FileShareThemeModel::UsedSizeRole).toString(), QString("1.0KB"));
        QCOMPARE(spaces()->index(1).data(FileShareThemeModel::ShareCountRole).toInt(), 2);
        QCOMPARE(spaces()->index(2).data(FileShareThemeModel::ShareCountRole).toInt(), 3);
        // The figures named room 12, so circle 123 keeps its 0 and the 4 goes to the row after it.
        QCOMPARE(spaces()->index(3).data(FileShareThemeModel::ShareCountRole).toInt(), 0);
        QCOMPARE(spaces()->index(4).data(FileShareThemeModel::ShareCountRole).toInt(), 4);
        // Rows 0 to 5 were taken, so room 9, which had no space yet, was appended as row 6. It too
        // goes by its number.
        QCOMPARE(spaces()->index(6).data(FileShareThemeModel::ShareNameRole).toString(), QString("9的分享"));
        QSignalSpy fallBack(controller(), &FileShareController::changeFileShareType);
        controller()->delThemeRelatedModel("anything", 6);
        // Removing a space of type 6 does not ask the view to change to another share; removing
        // circle 12 next does so once.
        QCOMPARE(fallBack.count(), 0);
        controller()->delThemeRelatedModel("12", 4);
        QCOMPARE(fallBack.count(), 1);
        QCOMPARE(spaces()->rowOfSpace("12", 4), -1);
        // Circle 12 stood behind circle 123, so the row of 123 does not move.
        QCOMPARE(spaces()->rowOfSpace("123", 4), 3);
        // For type 1 the id is not looked at: "whatever" names no organisation, and the row of
        // that type goes all the same. A lookup that finds nothing gives -1.
        controller()->delThemeRelatedModel("whatever", 1);
        QCOMPARE(spaces()->rowOfType(1), -1);
        controller()->delAllThemeModel();
        QCOMPARE(spaces()->rowCount(), 0);
    }

    // A circle numbered like the own department has a space of its own, which its requests and
    // the service's figures reach.
    void circleNumberedLikeTheDepartment()
    {
        exec("insert into dept(loginekid, orgid, deptno, name) values('10001', '1001', '2', '研发部')");
        exec("insert into emp(loginekid, orgid, deptno, ekid, name, userid) values('10001', '1001', '2', '10001', '张伟', 'zw')");
        // Department and circle both have the number 2, so only the share type can tell their
        // spaces apart.
        exec("insert into circle(loginekid, orgid, circleid, circlename, usertype) values('10001', '1001', '2', '二号群', 0)");
        // A circle of the organisation he is no member of has no space.
        exec("insert into circle(loginekid, orgid, circleid, circlename, usertype) values('10001', '1001', '3', '三号群', 2)");
        controller()->initFileShareThemeModel();
        // The four are my cloud disk, the organisation, department 2 and circle 2.
        QCOMPARE(spaces()->rowCount(), 4);
        QCOMPARE(spaces()->rowOfSpace("3", 4), -1);
        QCOMPARE(spaces()->index(3).data(FileShareThemeModel::ShareNameRole).toString(), QString("二号群的分享"));
        // A lookup by number alone would stop at the department in row 2; id and type together
        // lead to row 3.
        QCOMPARE(controller()->addThemeItemModel("2", 4), 3);
        // The number 2 comes twice in one answer, and the list it stands in, "dept" or "room",
        // decides which space gets the figures: 7 files go to row 2, 8 to row 3.
        controller()->slot_onRecvItemList(QVariantMap { { "result", 0 },
            { "fileinfo", QJsonObject {
                { "dept", QJsonArray { QJsonObject { { "deptno", 2 }, { "allsize", 4096 }, { "usesize", 0 }, { "filecount", 7 } } } },
                { "room", QJsonArray { QJsonObject { { "roomid", 2 }, { "allsize", 100 }, { "usesize", 5 }, { "filecount", 8 } } } } } } });
        QCOMPARE(spaces()->index(2).data(FileShareThemeModel::ShareCountRole).toInt(), 7);
        QCOMPARE(spaces()->index(3).data(FileShareThemeModel::ShareCountRole).toInt(), 8);
        // Circle 2 was found and not taken for an unlisted one, so no fifth row appeared.
        QCOMPARE(spaces()->rowCount(), 4);
        controller()->delAllThemeModel();
    }

    // The sizes that come after the window gave its spaces back add no space: the next opening
    // starts with my cloud disk and the organisation's share.
    void lateSizesAfterClosingAddNoSpace()
    {
        // init() has just dropped the spaces, which is the state after closing. spaceList() shows
        // the other case: while spaces are listed, an unknown room in the same kind of answer is
        // added.
        controller()->slot_onRecvItemList(QVariantMap { { "result", 0 },
            { "fileinfo", QJsonObject {
                { "own", QJsonArray { QJsonObject { { "allsize", 2048 }, { "usesize", 1 }, { "filecount", 1 } } } },
                { "room", QJsonArray { QJsonObject { { "roomid", 12 }, { "allsize", 100 }, { "usesize", 5 }, { "filecount", 4 } } } } } } });
        QCOMPARE(spaces()->rowCount(), 0);
        controller()->initFileShareThemeModel();
        // Had the late answer left a space for room 12, it would stand before these two and move
        // both rows.
        QCOMPARE(spaces()->rowOfType(5), 0);
        QCOMPARE(spaces()->rowOfType(1), 1);
        controller()->delAllThemeModel();
    }

    void newFolderTakesAFreeName()
    {
        // At the top level the plain name, (1) and (3) are taken, so counting up from the plain
        // name finds the gap at (2). F4 has the plain name too, but lies inside F1.
        fillCaches({}, { folder("F1", "新建文件夹", "10001"), folder("F2", "新建文件夹(1)", "10001"),
                           folder("F3", "新建文件夹(3)", "10001"), folder("F4", "新建文件夹", "10001", "F1") });
        controller()->setCurrentShareModel("1001", 1);
        QCOMPARE(controller()->getNewFolderCount(), 0);
        controller()->newFolder("1001", 1, "");
        QCOMPARE(controller()->getNewFolderCount(), 1);
        // The folder being named is the last row, behind those already listed.
        const QVariantMap pending = tree()->index(tree()->rowCount() - 1, 0).data(FileShareTreeModel::ModelDataRole).toMap();
        QCOMPARE(pending.value("foldername").toString(), QString("新建文件夹(2)"));
        QCOMPARE(pending.value("newfolder").toInt(), 1);
        // A pending row has no id because nothing is stored for it yet; code that reads ids from
        // rows has to expect this.
        QVERIFY(!pending.contains("id"));
        QVERIFY(controller()->existFolder("1001", 1, "新建文件夹"));
        // existFolder() does not count the pending row, so the proposed name is still free when it
        // is checked.
        QVERIFY(!controller()->existFolder("1001", 1, "新建文件夹(2)"));
        QSignalSpy refreshed(controller(), &FileShareController::reFreshCurrentModel);
        controller()->cancelCreateFolder();
        QCOMPARE(refreshed.count(), 1);
    }

    // The first list empties the cache; the cursor moves only once its merge is in.
    void listAnswersMergeAndMoveTheCursors()
    {
        EnterpriseTableModel *org = static_cast<EnterpriseTableModel *>(CDatabase::getInstance()->getModel("enterprise"));
        // This row stands for an old cache: it must survive a failed answer and go with the first
        // good one.
        exec("insert into fileshare(loginekid, orgid, md5, filename, category, sharetype, roomid, sharepath) "
             "values('10001', '1001', 'stale', 's', 1, 1, '1001', '')");
        // A result of 1 is a failure: its entry is not stored, the old row stays, and the cursor
        // stays at 0, so the next request still asks for the whole list.
        controller()->slot_onRecvOrgFilelist(answer("fileinfo", { file("m1", "a", 10002) }, 1));
        QCOMPARE(count("select count(*) from fileshare"), 1);
        QCOMPARE(org->getFileShareLastDate(), 0.0);
        QSignalSpy refreshed(controller(), &FileShareController::reFreshCurrentModel);
        controller()->slot_onRecvOrgFilelist(answer("fileinfo", { file("m1", "a", 10002) }));
        // Sent while the first merge may still be running. Only the first list replaces the cache;
        // if this one did too, m1 would be lost and one row would be left, not two.
        controller()->slot_onRecvOrgFilelist(answer("fileinfo", { file("m2", "b", 10002) }, 0, "2026-12-11 09:00:00"));
        // Two answers give a single refresh, and both rows are already in when it comes.
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 10000);
        QCOMPARE(count("select count(*) from fileshare where md5 = 'stale'"), 0);
        QCOMPARE(count("select count(*) from fileshare"), 2);
        QVERIFY(org->getFileShareLastDate() > 0);
        // Later lists ask from a second before the cursor; a full refresh asks for everything.
        controller()->refreshAllmodel(FileShareController::FSCircle);
        // Refreshing the circles alone leaves the organisation's cursor where it is.
        QVERIFY(org->getFileShareLastDate() > 0);
        controller()->refreshAllmodel();
        QCOMPARE(org->getFileShareLastDate(), 0.0);
        QCOMPARE(org->getFolderShareLastDate(), 0.0);
    }

    void announcementAnswersWriteTheCaches()
    {
        QSignalSpy refreshed(controller(), &FileShareController::reFreshCurrentModel);
        QSignalSpy folderAnswers(controller(), &FileShareController::recvUploadOrgFolderInfoResult);
        // The size is 5 × 1024 × 1024 × 1024 = 5368709120 bytes, more than 32 bits can hold, so it
        // would come back changed if it passed through an int on the way to the table.
        QJsonObject announced { { "edittype", 0 }, { "sharetype", 4 }, { "md5", "m9" }, { "shareekid", 10001 },
            { "filesize", 5368709120.0 }, { "filename", "noext" }, { "createdate", "2026-12-01" }, { "path", "F1" },
            { "sharelist", QJsonArray { QJsonObject { { "user", "77" } } } } };
        controller()->slot_onUploadOrgFileinfoResult(QVariantMap { { "result", 0 }, { "datetime", 46000.5 },
            { "fileinfo", QJsonObject { { "data", QJsonArray { announced } } } } });
        QCOMPARE(refreshed.count(), 1);
        // The circle 77 from the sharelist is stored both as room and as user. A name without a
        // dot is stored whole as its suffix, and share date and edit date are the same.
        QCOMPARE(count("select count(*) from fileshare where roomid = '77' and user = '77' and suffix = 'noext' "
                       "and filesize = 5368709120 and sharedate = editdate"),
            1);
        // A refused folder is still reported through recvUploadOrgFolderInfoResult, so whoever
        // waits for it hears of it, but the listing is not refreshed.
        controller()->slot_onUploadOrgFolderInfoResult(QVariantMap { { "result", 1 } });
        QCOMPARE(folderAnswers.count(), 1);
        QCOMPARE(refreshed.count(), 1);
        // One folder with two sharelist entries gives two rows. The second entry has no
        // "parentid", which must be stored as an empty text: a null would not match parentid = ''
        // in the query below.
        const QJsonObject made { { "edittype", 0 }, { "path", "新建文件夹" }, { "sharetype", 1 }, { "shareekid", "10001" },
            { "sharelist", QJsonArray { QJsonObject { { "id", "S1" }, { "parentid", "" }, { "user", "1001" } },
                               QJsonObject { { "id", "S2" }, { "user", "1001" } } } } };
        controller()->slot_onUploadOrgFolderInfoResult(QVariantMap { { "result", 0 },
            { "folderinfo", QJsonObject { { "data", QJsonArray { made } } } } });
        QCOMPARE(folderAnswers.count(), 2);
        QCOMPARE(refreshed.count(), 2);
        QCOMPARE(count("select count(*) from foldershare where foldername = '新建文件夹' and parentid = ''"), 2);
    }

    void refusedFileChangesAreTold_data()
    {
        QTest::addColumn<int>("edittype");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("told");
        // The message is put together from two parts: the edit type gives the action (0 upload, 1
        // new name, 2 deletion), and the result gives the reason.
        QTest::newRow("upload, not allowed") << 0 << 2 << QString("上传失败：您没有该共享空间的操作权限");
        QTest::newRow("new name, not allowed") << 1 << 2 << QString("重命名失败：您没有该共享空间的操作权限");
        QTest::newRow("deletion, not found") << 2 << 1 << QString("删除失败：共享空间中没有该文件");
        // A code without a text of its own is shown as a number, so the user still gets an answer.
        QTest::newRow("upload, another code") << 0 << 7 << QString("上传失败：服务器拒绝了该操作（错误码 7）");
    }

    // A file change the service refuses is told with its reason and stores nothing; an answer
    // ends the announcement it names, not the oldest one out.
    void refusedFileChangesAreTold()
    {
        QFETCH(int, edittype);
        QFETCH(int, result);
        QFETCH(QString, told);
        QSignalSpy refused(controller(), &FileShareController::fileChangeRefused);
        QSignalSpy refreshed(controller(), &FileShareController::reFreshCurrentModel);
        // This announcement of m0 goes out first and stays unanswered while m1 is refused. Were
        // answers matched by order, the refusal would name earlier.txt.
        controller()->uploadFileInfo("10001", "m0", 10, "earlier.txt", "2026-12-01", 1, {}, 0, "");
        controller()->uploadFileInfo("10001", "m1", 10, "a.txt", "2026-12-01", 1, {}, edittype, "");
        QJsonObject named = file("m1", "a.txt", 10001);
        // file() always sets edit type 0, so the row's own type replaces it here.
        named.insert("edittype", edittype);
        controller()->slot_onUploadOrgFileinfoResult(QVariantMap { { "result", result }, { "datetime", 46000.5 },
            { "fileinfo", QJsonObject { { "data", QJsonArray { named } } } } });
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.first().first().toString(), "“" + EkTest::isolated("a.txt") + "”" + told);
        QCOMPARE(refreshed.count(), 0);
        QCOMPARE(count("select count(*) from fileshare"), 0);
        // The earlier one is still out: its answer is its own.
        controller()->slot_onUploadOrgFileinfoResult(QVariantMap { { "result", 0 }, { "datetime", 46000.5 },
            { "fileinfo", QJsonObject { { "data", QJsonArray { file("m0", "earlier.txt", 10001) } } } } });
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(count("select count(*) from fileshare where md5 = 'm0'"), 1);
        // A circle's answers are told the same way.
        controller()->slot_onUploadFileInfo(QVariantMap { { "result", result }, { "circleid", "77" } });
        QCOMPARE(refused.count(), 2);
        // This answer carries neither a file name nor an edit type, so only the part from "失败："
        // on, the reason, can be compared.
        QVERIFY(refused.last().first().toString().endsWith(told.mid(told.indexOf("失败："))));
    }

    // Without a log-in the library refuses every transfer: the slot comes back, nothing stays
    // listed or counted, and the record shows the failure.
    void refusedTransferGivesItsSlotBack()
    {
        QTemporaryDir dir;
        QFile local(dir.filePath("a.txt"));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write("hello");
        local.close();
        QSignalSpy counts(controller(), &FileShareController::fileTransCountChanged);
        // Sent twice, because a slot the first refusal kept would show up in the count after the
        // second.
        for (int i = 0; i < 2; ++i)
            controller()->sendFiles("", { QUrl::fromLocalFile(local.fileName()) }, 1, 0);
        QCOMPARE(controller()->getFileCount("", 1), 0);
        QCOMPARE(counts.last().first().toInt(), 0);
        // State 5 is a failed upload. Both attempts keep a record, even though no transfer is
        // left.
        QCOMPARE(count("select count(*) from filesharemsg where filestate = 5"), 2);
        QCOMPARE(controller()->getFileShareTreeModel(), static_cast<QObject *>(tree()));
        auto *records = static_cast<FTShareMsgListModel *>(controller()->getFTShareMsgModel());
        QCOMPARE(records->rowCount(), 2);
        // A report of a transfer this controller never started changes nothing.
        EKSDK_NAMESPACE::EkFileTransItem foreign;
        // The number belongs to no transfer started here. Reported as finished, it must not lower
        // the count, which is already 0.
        foreign.transId = 4242;
        foreign.status = EKSDK_NAMESPACE::StatusFinished;
        controller()->slot_onTransStatusChanged(foreign);
        QCOMPARE(counts.last().first().toInt(), 0);
        // init() does not drop the records model, so the test does it itself and the next one
        // starts with a new model.
        controller()->delFTShareMsgModel();
    }

    // Transfers an earlier run listed and never ended (it was killed) fail at the account's first
    // log-in and show in the records; another account's stay, and so do transfers listed in this
    // run when the account logs in again.
    void transfersCutShortByAnEarlierRunFail()
    {
        // A state of -1 is an upload under way and -2 a download. The old edit date serves as a
        // mark: a row that is rewritten loses it.
        const auto record = [](const QString &ekid, const QString &name, int state) {
            exec("insert into filesharemsg(loginekid, orgid, filename, filestate, editdate) values(?, '1001', ?, ?, "
                 "'2026-01-01 08:00:00')",
                { ekid, name, state });
        };
        record("10001", "cut-up.bin", -1);
        record("10001", "cut-down.bin", -2);
        record("10001", "done.bin", 0);
        record("10002", "other.bin", -1);
        // The model is first asked for under another account, so the refresh below also shows that
        // it follows the account logged in now.
        logInAs(10002);
        auto *records = static_cast<FTShareMsgListModel *>(controller()->getFTShareMsgModel());
        // From here on the tester checks that the model's signals and row counts agree whenever
        // its rows change.
        QAbstractItemModelTester tester(records, QAbstractItemModelTester::FailureReportingMode::QtTest);
        logInAs(10001);
        records->refresh();
        // Only done.bin shows: transfers still marked as under way are left out of the records.
        QCOMPARE(records->rowCount(), 1);

        controller()->failTransfersCutShort();
        const QString stateOf = "select filestate from filesharemsg where filename = ?";
        QCOMPARE(count(stateOf, { "cut-up.bin" }), int(FileShareMsgTableModel::UploadFailed));
        QCOMPARE(count(stateOf, { "cut-down.bin" }), int(FileShareMsgTableModel::DownloadFailed));
        QCOMPARE(count(stateOf, { "done.bin" }), int(FileShareMsgTableModel::UploadDone));
        const QString listed = "select count(*) from filesharemsg where filename = ? and filestate = -1";
        QCOMPARE(count(listed, { "other.bin" }), 1);
        // done.bin and other.bin keep the old date; the two that failed now got a new one.
        QCOMPARE(count("select count(*) from filesharemsg where editdate = '2026-01-01 08:00:00'"), 2);
        QCOMPARE(records->rowCount(), 3);

        // Listed after the first pass for this account, so it counts as a transfer of this run,
        // and a second log-in must not fail it.
        record("10001", "running.bin", -1);
        controller()->failTransfersCutShort();
        QCOMPARE(count(listed, { "running.bin" }), 1);
        QCOMPARE(records->rowCount(), 3);
        controller()->delFTShareMsgModel();
    }

    // A folder upload cut short while its folders were made: at the next log-in every one of its
    // files shows failed in the records, none as if the folder had gone up; they cannot go again
    // on their own, their folder never having been made.
    void folderCutShortShowsItsFilesFailed()
    {
        // The pass over cut-off transfers takes effect once per account and run, and
        // transfersCutShortByAnEarlierRunFail() uses it up for 10001. This test therefore needs an
        // account of its own.
        logInAs(10003);
        QTemporaryDir dir;
        QStringList files;
        for (int i = 1; i <= 6; ++i) {
            files << QString("第%1份.txt").arg(i);
            // Files 1 to 3 lie in the outer folder, 4 to 6 in the inner one.
            writeText(dir.filePath((i > 3 ? "半成品/内层/" : "半成品/") + files.last()), "x");
        }
        auto *records = static_cast<FTShareMsgListModel *>(controller()->getFTShareMsgModel());
        QAbstractItemModelTester tester(records, QAbstractItemModelTester::FailureReportingMode::QtTest);
        controller()->sendFiles("10003", { QUrl::fromLocalFile(dir.filePath("半成品")) }, 5, 0, QVariant(), "P1");
        // Only the outer folder is answered. The inner one is still to be made, so the upload goes
        // on running and none of its files has been queued.
        controller()->slot_onUploadOrgFolderInfoResult(folderMade("半成品", "S1", "P1"));
        QVERIFY(controller()->folderUploadRunning());
        // The six records exist already but are hidden while they count as under way.
        QCOMPARE(records->rowCount(), 0);

        controller()->failTransfersCutShort();
        QStringList shown;
        for (int row = 0; row < records->rowCount(); ++row) {
            const QModelIndex at = records->index(row);
            QCOMPARE(at.data(FTShareMsgListModel::FileStateRole).toInt(), int(FileShareMsgTableModel::UploadFailed));
            shown << at.data(FTShareMsgListModel::FileNameRole).toString();
        }
        // Sorted, because the test asks which files are shown and not in which order.
        shown.sort();
        QCOMPARE(shown, files);
        const int first = records->index(0).data(FTShareMsgListModel::IdRole).toInt();
        // The refusal is the one for a record whose target folder is null, as in the row "folder
        // not known" of failedUploadGoesAgainToItsFolder_data().
        QCOMPARE(controller()->reuploadRecord(first), QString("上传的目标文件夹未知，请重新上传整个文件夹"));
        QCOMPARE(controller()->getFileCount("", 1), 0);
        QCOMPARE(records->rowCount(), 6);
        // The shared controller is still waiting for the inner folder; without this it would carry
        // the unfinished upload into the next tests.
        controller()->cancelFolderUploads();
        controller()->delFTShareMsgModel();
    }

    // "重新上传" of a record: only a failed upload of the account, from a file still there, into a
    // folder it knows; it goes to the same folder of the same space, its record giving way.
    void failedUploadGoesAgainToItsFolder_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<QVariant>("sharepath");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("failed, into a folder") << "10001" << 5 << true << QVariant("S7") << "";
        // An empty share path is a known target, the top of the space. Only a null one, as in the
        // last row, means that the target is unknown.
        QTest::newRow("failed, into the top") << "10001" << 5 << true << QVariant("") << "";
        QTest::newRow("gone up") << "10001" << 0 << true << QVariant("S7") << "只有上传失败的文件可以重新上传";
        QTest::newRow("a download failed") << "10001" << 6 << true << QVariant("S7") << "只有上传失败的文件可以重新上传";
        QTest::newRow("another account's") << "10002" << 5 << true << QVariant("S7") << "只有上传失败的文件可以重新上传";
        QTest::newRow("file gone") << "10001" << 5 << false << QVariant("S7") << "文件已修改或者删除";
        QTest::newRow("folder not known") << "10001" << 5 << true << QVariant() << "上传的目标文件夹未知，请重新上传整个文件夹";
    }
    void failedUploadGoesAgainToItsFolder()
    {
        QFETCH(QString, owner);
        QFETCH(int, state);
        QFETCH(bool, fileThere);
        QFETCH(QVariant, sharepath);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath("报表.xls");
        if (fileThere)
            writeText(path, "table");
        const QString users = R"([{"user":"10002"}])";
        // A row without a share path binds a null string, so the column becomes NULL and differs
        // from the empty text of the top level. The fixed id 40 tells the old record from any new
        // one.
        exec("insert into filesharemsg(id, loginekid, orgid, filename, suffix, filepath, editdate, totalsize, "
             "filestate, shareuser, filesharetype, sharepath) values(40, ?, '1001', '报表.xls', 'xls', ?, "
             "'2026-01-01 08:00:00', '5B', ?, ?, 2, ?)",
            { owner, QUrl::fromLocalFile(path).toString(), state, users,
                sharepath.isValid() ? sharepath : QVariant(QVariant::String) });
        // The call returns the reason for a refusal as text, and an empty text when the upload was
        // taken up.
        QCOMPARE(controller()->reuploadRecord(40), refusal);
        const int kept = count("select count(*) from filesharemsg where id = 40");
        if (!refusal.isEmpty()) {
            // A refused record stays as it was, and no second one appears beside it.
            QCOMPARE(kept, 1);
            QCOMPARE(count("select count(*) from filesharemsg"), 1);
            return;
        }
        // No service here: the library refuses the new upload, whose record shows where it went.
        QCOMPARE(kept, 0);
        // The new record repeats path, users, share type and folder of the old one, so it could be
        // sent again in turn.
        QCOMPARE(count("select count(*) from filesharemsg where filename = '报表.xls' and loginekid = '10001' and "
                       "orgid = '1001' and filepath = ? and shareuser = ? and filesharetype = 2 and category = 1 and "
                       "sharepath = ? and filestate = 5",
                     { QUrl::fromLocalFile(path).toString(), users, sharepath }),
            1);
        controller()->delFTShareMsgModel();
    }

    // A local folder: its folders parents first, its files; links that lead out of it, hidden
    // entries and pipes are not part of it.
    void folderPlanTakesWhatTheFolderHolds()
    {
        QTemporaryDir dir;
        writeText(dir.filePath("外面/secret.txt"), "outside");
        writeText(dir.filePath("资料/b.txt"), "b");
        writeText(dir.filePath("资料/a.txt"), "a");
        writeText(dir.filePath("资料/子目录/c.txt"), "c");
        writeText(dir.filePath("资料/.hidden"), "h");
        QVERIFY(QDir().mkpath(dir.filePath("资料/子目录/空")));
        QVERIFY(QDir().mkpath(dir.filePath("资料/乙")));
        QVERIFY(QFile::link(dir.filePath("外面/secret.txt"), dir.filePath("资料/link.txt")));
        QVERIFY(QFile::link(dir.filePath("外面"), dir.filePath("资料/子目录/outside")));
        // This link leads back to the folder it lies in; following it would never come to an end.
        QVERIFY(QFile::link(dir.filePath("资料"), dir.filePath("资料/loop")));
        // A pipe is neither a file with content nor a folder, and opening one for reading would
        // block until someone writes to it.
        QCOMPARE(QProcess::execute("mkfifo", { dir.filePath("资料/pipe") }), 0);
        // With the slash at the end, the last part of the path is empty; the plan must still start
        // with the name "资料".
        const ShareFolderPlan plan = ShareFolderPlan::of(dir.filePath("资料") + "/");
        // Every folder comes after its parent, as the service must give the parent's id first.
        // Folders without files are in the list too, or they would be missing from the share.
        QCOMPARE(plan.folders, (QStringList { "资料", "资料/乙", "资料/子目录", "资料/子目录/空" }));
        QStringList files;
        for (const ShareFolderPlan::File &file : plan.files)
            files << file.folder + ":" + QDir(dir.path()).relativeFilePath(file.path);
        QCOMPARE(files, (QStringList { "资料:资料/a.txt", "资料:资料/b.txt", "资料/子目录:资料/子目录/c.txt" }));
        // A plain file gives a plan without folders.
        QVERIFY(ShareFolderPlan::of(dir.filePath("资料/a.txt")).folders.isEmpty());
        QCOMPARE(ShareFolderPlan::parentOf("资料/子目录/空"), QString("资料/子目录"));
        // The topmost folder has no parent inside the plan; its place in the share is given
        // separately, when it is sent.
        QCOMPARE(ShareFolderPlan::parentOf("资料"), QString());
        QCOMPARE(ShareFolderPlan::nameOf("资料/子目录/空"), QString("空"));
    }

    // A folder's own folders are made one after the other, each under the id the service gave its
    // parent; then its files queue (here the library, not logged in, refuses them). A folder that is
    // there already is used; a refusal ends the upload without its files.
    void folderUploadMakesItsTreeThenQueuesItsFiles()
    {
        QTemporaryDir dir;
        writeText(dir.filePath("A/a.txt"), "a");
        writeText(dir.filePath("A/sub/b.txt"), "b");
        writeText(dir.filePath("loose.txt"), "loose");
        QSignalSpy changed(controller(), &FileShareController::folderUploadChanged);
        QSignalSpy ended(controller(), &FileShareController::folderUploadEnded);
        controller()->sendFiles("10001", { QUrl::fromLocalFile(dir.filePath("A")), QUrl::fromLocalFile(dir.filePath("loose.txt")) }, 5, 0);
        QVERIFY(controller()->folderUploadRunning());
        QCOMPARE(changed.count(), 1);
        // The signal gives the name, the folders made so far and the folders in all: A and A/sub
        // make two.
        QCOMPARE(changed.last(), (QVariantList { "A", 0, 2 }));
        // The folder's files are recorded at once, listed, their folders not known yet.
        const QStringList recorded { "a.txt", "b.txt", "loose.txt" };
        QCOMPARE(recordNames(), recorded);
        // loose.txt waits for no folder and is therefore not among the two.
        QCOMPARE(count("select count(*) from filesharemsg where filestate = -1 and sharepath is null"), 2);
        // Another folder's answer passes by.
        controller()->slot_onUploadOrgFolderInfoResult(folderMade("其他", "S9", ""));
        QCOMPARE(changed.count(), 1);
        controller()->slot_onUploadOrgFolderInfoResult(folderMade("A", "S1", ""));
        // The count moves only with an answer that fits: "其他" left it alone, A raises it from 0 to
        // 1 of 2.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last(), (QVariantList { "A", 1, 2 }));
        QVERIFY(ended.isEmpty());
        QCOMPARE(recordNames(), recorded);
        // The sub-folder's answer must name the new parent.
        controller()->slot_onUploadOrgFolderInfoResult(folderMade("sub", "S2", ""));
        QVERIFY(ended.isEmpty());
        controller()->slot_onUploadOrgFolderInfoResult(folderMade("sub", "S2", "S1"));
        QCOMPARE(ended.count(), 1);
        // True says that the folders are made, not that the files arrived: the library refused
        // both of them.
        QCOMPARE(ended.last(), (QVariantList { "A", true }));
        QVERIFY(!controller()->folderUploadRunning());
        QCOMPARE(recordNames(), recorded);
        QCOMPARE(controller()->getFileCount("", 1), 0);
        // Each file's record names the folder it went into.
        QCOMPARE(count("select count(*) from filesharemsg where filename = 'a.txt' and sharepath = 'S1'"), 1);
        QCOMPARE(count("select count(*) from filesharemsg where filename = 'b.txt' and sharepath = 'S2'"), 1);

        // Again into the same place: every folder is there, the files queue at once.
        controller()->sendFiles("10001", { QUrl::fromLocalFile(dir.filePath("A")) }, 5, 0);
        QCOMPARE(ended.count(), 2);
        QCOMPARE(ended.last(), (QVariantList { "A", true }));
        QCOMPARE(changed.count(), 2);
        // Three records from the first run and two more for a.txt and b.txt.
        QCOMPARE(recordNames().size(), 5);

        // Two folders at once: the first refused, the second made after it.
        writeText(dir.filePath("B/b.txt"), "b2");
        QVERIFY(QDir().mkpath(dir.filePath("C")));
        controller()->sendFiles("10001", { QUrl::fromLocalFile(dir.filePath("B")), QUrl::fromLocalFile(dir.filePath("C")) }, 5, 0, QVariant(), "S1");
        // Uploads of folders run one at a time: B is reported, and C waits until B has ended.
        QCOMPARE(changed.last(), (QVariantList { "B", 0, 1 }));
        // A refusal names no folder, so it is taken for the one that is being made at that moment.
        controller()->slot_onUploadOrgFolderInfoResult(QVariantMap { { "result", 1 } });
        QCOMPARE(ended.count(), 3);
        QCOMPARE(ended.last(), (QVariantList { "B", false }));
        // Several records are called b.txt. With the newest row first, count() returns the state
        // of the latest one.
        const QString lastState = "select filestate from filesharemsg where filename = 'b.txt' order by id desc";
        QCOMPARE(count(lastState), int(FileShareMsgTableModel::UploadFailed));
        QVERIFY(controller()->folderUploadRunning());
        QCOMPARE(changed.last(), (QVariantList { "C", 0, 1 }));
        controller()->slot_onUploadOrgFolderInfoResult(folderMade("C", "S3", "S1"));
        QCOMPARE(ended.last(), (QVariantList { "C", true }));
        // B added one record for its file, while C is empty and adds none: 5 + 1 = 6.
        QCOMPARE(recordNames().size(), 6);
        QCOMPARE(count("select count(*) from foldershare where shareid = 'S3' and parentid = 'S1'"), 1);

        // Cancelling all transfers drops a folder upload that is still making folders.
        controller()->sendFiles("10001", { QUrl::fromLocalFile(dir.filePath("B")) }, 5, 0, QVariant(), "S1");
        QVERIFY(controller()->folderUploadRunning());
        controller()->cancelFiles("");
        QVERIFY(!controller()->folderUploadRunning());
        // The answer arrives after the cancelling and must not bring the upload back.
        controller()->slot_onUploadOrgFolderInfoResult(folderMade("B", "S4", "S1"));
        // Four ends so far: A twice, B refused, C made. A cancelled upload reports none.
        QCOMPARE(ended.count(), 4);
        QCOMPARE(recordNames().size(), 7);
        // The file of the cancelled folder keeps its record, marked as cancelled and not as
        // failed.
        QCOMPARE(count(lastState), int(FileShareMsgTableModel::UploadCancelled));
        controller()->delFTShareMsgModel();
    }

    // The name and the MD5 of a listed file come from the server: either way a download lands
    // directly inside its folder, the MD5 naming it only when the name leaves nothing.
    void downloadTargetsStayInTheirFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("md5");
        QTest::addColumn<QString>("saved");
        QTest::newRow("plain") << "报告.pdf" << "m1" << "报告.pdf";
        // Only the part after the last slash is kept, and its leading dot is dropped:
        // "../../.bashrc" becomes ".bashrc", then "bashrc".
        QTest::newRow("parent, a hidden name") << "../../.bashrc" << "m1" << "bashrc";
        // A backslash separates folders too, although it is an ordinary character in Linux file
        // names.
        QTest::newRow("backslashes") << "..\\..\\x.exe" << "m1" << "x.exe";
        QTest::newRow("control") << "a\nb.txt" << "m1" << "ab.txt";
        // With an empty name the MD5 steps in and is cut down in the same way: of "/tmp/evil" only
        // "evil" is left.
        QTest::newRow("empty, absolute md5") << "" << "/tmp/evil" << "evil";
        QTest::newRow("dots, climbing md5") << ".." << "../../../../tmp/evil" << "evil";
        // Qt reads a colon as the mark of a resource only at the start of a path. Behind a folder
        // it is an ordinary character, so ":x" may stay.
        QTest::newRow("dot, resource md5") << "." << ":x" << ":x";
        // "a/" has nothing after its slash and the MD5 is empty, so the fixed name "file" is used.
        QTest::newRow("folder only, empty md5") << "a/" << "" << "file";
        QTest::newRow("resource name") << ":x" << "m1" << ":x";
    }

    void downloadTargetsStayInTheirFolders()
    {
        QFETCH(QString, name);
        QFETCH(QString, md5);
        QFETCH(QString, saved);
        fillCaches({ file(md5, name, 10002) }, {});
        controller()->setCurrentShareModel("1001", 1);
        QCOMPARE(tree()->rowCount(), 1);
        const int id = tree()->index(0, 0).data(FileShareTreeModel::ModelDataRole).toMap().value("id").toInt();
        controller()->downloadFiles("1001", { id }, 1);
        controller()->downloadFile("1001", 0, QUrl(), 1, 1);
        // In the order of the two calls: downloadFiles() saves into the download folder,
        // downloadFile() into the temporary one.
        const QStringList folders { Core::getInstance()->getDefaultDir(), DataManager::getInstance()->getTempDir() };
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("select filepath from filesharemsg order by id"));
        for (const QString &folder : folders) {
            QVERIFY(query.next());
            const QString path = QUrl(query.value(0).toString()).toLocalFile();
            QCOMPARE(QFileInfo(path).fileName(), saved);
            // The parent must be the folder itself, so a target in a sub-folder fails here just as
            // one outside does.
            QCOMPARE(QFileInfo(path).absolutePath(), QDir::cleanPath(folder));
        }
        QVERIFY(!query.next());
        controller()->delFTShareMsgModel();
    }

    // A ticked folder downloads with its tree into a folder of its name in the download folder;
    // names from the server stay inside their folder, a loop in the listing is walked once.
    void folderDownloadKeepsItsTreeInside_data()
    {
        QTest::addColumn<QString>("outer");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("outerParent");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("plain") << "项目" << "子目录" << "" << QStringList { "项目/子目录/数据.bin", "项目/计划.txt" };
        // Outer "../../逃" becomes "逃". In the inner name only the part after the last separator
        // counts, so "..\x/../y" becomes "y".
        QTest::newRow("climbing names") << "../../逃" << "..\\x/../y" << ""
                                        << QStringList { "逃/y/数据.bin", "逃/计划.txt" };
        // Names of dots alone leave nothing, and a folder is then called "folder", as a file would
        // be called "file".
        QTest::newRow("dots only") << ".." << "." << "" << QStringList { "folder/folder/数据.bin", "folder/计划.txt" };
        // F1 names F2 as its parent and F2 names F1, so the walk comes back to its start; each
        // file must still be listed once.
        QTest::newRow("loop") << "项目" << "子目录" << "F2" << QStringList { "项目/子目录/数据.bin", "项目/计划.txt" };
    }

    void folderDownloadKeepsItsTreeInside()
    {
        QFETCH(QString, outer);
        QFETCH(QString, inner);
        QFETCH(QString, outerParent);
        QFETCH(QStringList, saved);
        const QString downloads = Core::getInstance()->getDefaultDir();
        // Rows share the same folder names, and a folder left by an earlier row would change the
        // numbering that the last check expects.
        QDir(downloads).removeRecursively();
        fillCaches({ file("m1", "计划.txt", 10001, "F1"), file("m2", "数据.bin", 10001, "F2") },
            { folder("F1", outer, "10001", outerParent), folder("F2", inner, "10001", "F1") });
        controller()->downloadFolders("1001", { folderId("F1") }, 1);
        QStringList paths;
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("select filepath from filesharemsg order by filepath"));
        while (query.next())
            paths << QDir(downloads).relativeFilePath(QUrl(query.value(0).toString()).toLocalFile());
        // Sorted again, since the order of whole stored URLs need not be that of the relative
        // paths.
        paths.sort();
        QCOMPARE(paths, saved);
        // The library refuses the files, but their folders have to exist by then, because a
        // download needs a place to be written to.
        for (const QString &path : saved)
            QVERIFY2(QFileInfo(downloads + "/" + path).dir().exists(), qPrintable(path));
        // Again: a second folder beside the first.
        controller()->downloadFolders("1001", { folderId("F1") }, 1);
        // Takes the top folder from an expected path and numbers it: "项目/计划.txt" becomes "项目(1)".
        QVERIFY(QFileInfo(downloads + "/" + QString(saved.last()).replace(QRegularExpression("/.*"), "(1)")).isDir());
        controller()->delFTShareMsgModel();
    }

    // The models a view asks for stay the controller's after the script engine collects.
    void modelsOutliveTheScriptCollection_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("spaces") << "getFileShareThemeModel";
        QTest::newRow("tree") << "getFileShareTreeModel";
        QTest::newRow("transfer records") << "getFTShareMsgModel";
    }

    void modelsOutliveTheScriptCollection()
    {
        QFETCH(QString, method);
        // Qt hands a QObject without a parent that a method returns to a script over to the script
        // engine, which may delete it when it collects. The controller goes on using these models,
        // so that must not happen.
        QVERIFY(survivesScriptCollection(controller(), method));
    }

    void progressOfEmptyFileIsZero()
    {
        // Zero of zero bytes would be a division by zero; the text must be a plain number with
        // three decimals all the same.
        QCOMPARE(FileShareController::progressText(0, 0), QString("0.000"));
        QCOMPARE(FileShareController::progressText(1, 4), QString("0.250"));
    }

    // Files of the download folders open through the desktop opener (a question before one that
    // would run), web addresses in the browser, nothing else; a record's file the same way.
    void onlyDownloadFoldersAndWebAddressesOpen()
    {
        // A "#" starts the fragment of a URL unless it is encoded, so this name shows whether
        // openFile() gets the whole path back from the address.
        QFile inside(DataManager::getInstance()->getTempDir() + "/a#1.txt");
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.close();
        // A desktop entry starts a program when it is opened, so this is the file that must bring
        // up the question.
        QFile entry(DataManager::getInstance()->getTempDir() + "/说明.desktop");
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nExec=sh -c x\n");
        entry.close();
        QTemporaryDir elsewhere;
        QFile outside(elsewhere.filePath("b.sh"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.close();
        DesktopCatcher desktop(false, { "file", "https", "ftp" });
        QVERIFY(controller()->openFile(QUrl::fromLocalFile(inside.fileName()).toString()));
        QVERIFY(controller()->openFile("https://example.com/x"));
        // openFile() returns true here as well, although the file is only asked about and never
        // reaches the opener, as the list at the end shows.
        QVERIFY(controller()->openFile(QUrl::fromLocalFile(entry.fileName()).toString()));
        QVERIFY(!controller()->openFile(QUrl::fromLocalFile(outside.fileName()).toString()));
        // The text starts with the temporary folder, yet ".." leads out of it, so comparing only
        // the beginning of the path would let it through.
        QVERIFY(!controller()->openFile(QUrl::fromLocalFile(DataManager::getInstance()->getTempDir() + "/../b.sh").toString()));
        // The catcher is set up for ftp too, so an address wrongly passed on would appear in its
        // list.
        QVERIFY(!controller()->openFile("ftp://example.com/x"));
        const int record = controller()->addFileShareMsgRecord({ { "filename", "说明.desktop" },
            { "filepath", QUrl::fromLocalFile(entry.fileName()).toString() }, { "filestate", 1 } },
            2);
        QVERIFY(controller()->openRecord(record, false));
        // With true the record's folder is opened instead of its file, which needs no question.
        QVERIFY(controller()->openRecord(record, true));
        QCOMPARE(desktop.asked, QStringList({ "说明.desktop", "说明.desktop" }));
        // Three openings: the text file, the web address and the folder of the record. The two
        // requests for the desktop entry were only asked about.
        QCOMPARE(desktop.opened().size(), 3);
        QCOMPARE(desktop.opened().at(0).toLocalFile(), inside.fileName());
        QCOMPARE(desktop.opened().at(1), QUrl("https://example.com/x"));
        QCOMPARE(desktop.opened().at(2).toLocalFile(), QDir(DataManager::getInstance()->getTempDir()).absolutePath());
    }
};

// The class is declared in a source file, so the code moc generates for it has to be included
// below, after the declaration; without it the test would not link.
EK_TEST_MAIN(TestFileShareController)
#include "tst_filesharecontroller.moc"
