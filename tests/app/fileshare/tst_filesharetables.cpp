/*
 * Runs the models of the file-sharing tables and lists against a local database and checks what
 * they store and show. A test builds server-style JSON with file() or folder(), wraps it with
 * data(), merges it through a table model, then reads it back through look-ups or a raw row count.
 * The table models come from the CDatabase singleton, so their rows are state shared by the tests
 * and init() resets the three tables first. Rows belong to the account and organisation logged in
 * at the merge, so the tests switch with logInAs() to prove the separation. The list models are
 * built locally and watched by QAbstractItemModelTester.
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "ekasynctask.h"
#include "ektest.h"
#include "ekutils.h"
#include "filesharemsgtablemodel.h"
#include "filesharetablemodel.h"
#include "filesharethememodel.h"
#include "filesharetreemodel.h"
#include "foldersharetablemodel.h"
#include "ftsharemsglistmodel.h"
#include "tablefixture.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>

// The shared-folder tables (files, folders, transfer records) and the space, listing and record
// models: merges, look-ups, their confinement to the account and organisation, hostile values.
class TestFileShareTables : public QObject, public TableFixture
{
    Q_OBJECT

private:
    // The cast is unchecked, so the table name must be one whose model really is a
    // FileShareTableModel. The same holds for the two accessors below.
    static FileShareTableModel *files()
    {
        return static_cast<FileShareTableModel *>(CDatabase::getInstance()->getModel("fileshare"));
    }
    static FolderShareTableModel *folders()
    {
        return static_cast<FolderShareTableModel *>(CDatabase::getInstance()->getModel("foldershare"));
    }
    static FileShareMsgTableModel *records()
    {
        return static_cast<FileShareMsgTableModel *>(CDatabase::getInstance()->getModel("filesharemsg"));
    }

    // One file entry as a merge takes it. The defaults place it in the top folder (empty path) of
    // space 1001, shared by 10002. An edittype of 2 makes the entry a deletion.
    static QJsonObject file(const QString &md5, const QString &name, int sharetype = 1, const QString &space = "1001",
        const QString &path = "", int edittype = 0, double sharer = 10002)
    {
        return { { "edittype", edittype }, { "sharetype", sharetype }, { "id", space }, { "md5", md5 },
            { "shareekid", sharer }, { "filesize", 1234 }, { "filename", name }, { "createdate", "2026-12-01" },
            { "editdate", "2026-12-10 08:00:00" }, { "sharedate", "2026-12-10 08:00:00" }, { "path", path } };
    }

    // A folder's name travels under "path" here but is listed as "foldername", and its id comes
    // back as "shareid". For a file entry, "path" is the folder that holds it.
    static QJsonObject folder(const QString &id, const QString &name, const QString &parent = "", int edittype = 0)
    {
        return { { "edittype", edittype }, { "id", id }, { "parentid", parent }, { "path", name }, { "sharetype", 1 },
            { "shareekid", "10002" }, { "user", "1001" } };
    }

    static QJsonObject data(const QJsonArray &entries) { return { { "data", entries } }; }

    // Keeps the order of the entries, so comparing the result checks sorting as well as content.
    // An entry without the key gives an empty string.
    static QStringList names(const QVariantList &entries, const QString &key)
    {
        QStringList list;
        for (const QVariant &entry : entries)
            list << entry.toMap().value(key).toString();
        return list;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row. The tests
    // compare absolute row counts, which only hold when the tables start empty.
    void init() { reset({ "fileshare", "foldershare", "filesharemsg" }); }

    // As the controller runs it for the organisation lists: by name, on a task thread.
    void fileMergeOnTaskThreadFilesByContentSharerAndSpace()
    {
        // Written by the task's thread through Q_RETURN_ARG, so it must outlive the task and be
        // read only after the wait below.
        bool merged = false;
        // Q_ARG keeps just the address of its value. A temporary would be gone at the end of this
        // declaration, before start() runs the call, hence the heap objects.
        EKSDK_NAMESPACE::EkAsyncTask task(files(), "updateFileShare", true, Q_RETURN_ARG(bool, merged),
            Q_ARG(QJsonObject, *new QJsonObject(data({ file("m1", "a.txt"), file("m2", "b", 5, "999"),
                                   file("m3", "c.tar.gz", 2, "7", "F1") }))),
            Q_ARG(QString, *new QString("1001")));
        task.start();
        QVERIFY(EkTest::waitForThread(&task, 5000));
        QVERIFY(merged);
        QCOMPARE(count("fileshare"), 3);
        // The cloud disk is filed under the own account whatever the entry names.
        QCOMPARE(names(files()->getFileShareInfoByPath("10001", 5, ""), "filename"), QStringList { "b" });
        // The entry's "path" comes back as "parentid".
        QCOMPARE(files()->getFileShareInfoByPath("7", 2, "F1").first().toMap().value("parentid").toString(), QString("F1"));
        // The same content by the same sharer in the same space moves (name and folder) instead
        // of adding a row; a deletion removes it wherever it is.
        QVERIFY(files()->updateFileShare(data({ file("m1", "renamed.txt", 1, "1001", "F9") }), QString()));
        QCOMPARE(count("fileshare"), 3);
        QVERIFY(files()->getFileShareInfoByPath("1001", 1, "").isEmpty());
        QCOMPARE(names(files()->getFileShareInfoByPath("1001", 1, "F9"), "filename"), QStringList { "renamed.txt" });
        QVERIFY(files()->updateFileShare(data({ file("m1", "x", 1, "1001", "", 2) }), QString()));
        // The deleting entry says name "x" and the top folder, while the row is renamed.txt in F9.
        // Neither name nor folder takes part in finding the row, so 3 rows become 2.
        QCOMPARE(count("fileshare"), 2);
        // Another sharer of the same content is another file.
        QVERIFY(files()->updateFileShare(data({ file("m2", "b", 5, "999", "", 0, 10003) }), QString()));
        QCOMPARE(count("fileshare"), 3);
        // No "data": nothing changes.
        QVERIFY(files()->updateFileShare(QJsonObject(), QString()));
        QCOMPARE(count("fileshare"), 3);
    }

    // The suffix is what follows the last dot: "a.tar.gz" gives "gz" and "a." gives an empty text.
    // A name without a dot comes back whole.
    void suffixes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("none") << "README" << "README";
        QTest::newRow("trailing dot") << "a." << "";
        QTest::newRow("several") << "a.tar.gz" << "gz";
    }

    void suffixes()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        QCOMPARE(FileShareTableModel::suffixOf(name), suffix);
    }

    void largeSizesAndHostileNamesStayAsTheyCame()
    {
        QJsonObject big = file("m1", "O'Brien%_\"; drop table fileshare;--");
        // 5 GiB, more than 32 bits can hold, so a narrower column or conversion on the way would
        // show up in the text compared below.
        big.insert("filesize", 5368709120.0);
        QVERIFY(files()->updateFileShare(data({ big, file("m2", "100%.txt"), file("m3", "1000.txt") }), QString()));
        const QVariantList top = files()->getFileShareInfoByPath("1001", 1, "");
        QCOMPARE(top.size(), 3);
        // Sorted by character code the names are "100%.txt", "1000.txt" ("%" is 0x25, "0" is 0x30)
        // and then the one starting with "O", so the hostile name is at index 2.
        QCOMPARE(top.at(2).toMap().value("filename").toString(), QString("O'Brien%_\"; drop table fileshare;--"));
        QCOMPARE(top.at(2).toMap().value("filesize").toString(), QString("5368709120"));
        // A search text is matched literally: "%" is no wildcard, case is ignored for ASCII.
        QCOMPARE(names(files()->getSelectedFileInfo("1001", 1, "0%"), "filename"), QStringList { "100%.txt" });
        QCOMPARE(names(files()->getSelectedFileInfo("1001", 1, "o'b"), "filename").size(), 1);
        // Unlike the search, this check is exact: the case of the name and the folder must both
        // match.
        QVERIFY(files()->existFileName("1001", 1, "100%.txt", ""));
        QVERIFY(!files()->existFileName("1001", 1, "100%.TXT", ""));
        QVERIFY(!files()->existFileName("1001", 1, "100%.txt", "F1"));
    }

    void listingsSortByCodeUnitsAndSearchEveryFolder()
    {
        QVERIFY(files()->updateFileShare(data({ file("m1", "b"), file("m2", "B"), file("m3", "a", 1, "1001", "F1"),
                                             file("m4", "Ab") }),
            QString()));
        // "A" is 65, "B" 66 and "b" 98, so capitals come first. File m3 lies in F1 and is not part
        // of the top listing.
        QCOMPARE(names(files()->getFileShareInfoByPath("1001", 1, ""), "filename"), (QStringList { "Ab", "B", "b" }));
        const QVariantList found = files()->getSelectedFileInfo("1001", 1, "a");
        // The search covers the whole space, so "a" from F1 is found too; "sharepath" then tells
        // which folder a hit lies in.
        QCOMPARE(names(found, "filename"), (QStringList { "Ab", "a" }));
        QCOMPARE(found.at(1).toMap().value("sharepath").toString(), QString("F1"));
        // Counts one folder only: three of the four files are at the top.
        QCOMPARE(files()->countFiles("1001", 1, ""), 3);
    }

    // The circle cursor of one room is that room's newest file; no other room's.
    void cursorPerRoomAndCategory()
    {
        // With no files there is no newest date, and the cursor is 0.
        QCOMPARE(files()->getEditLastDate(1), 0.0);
        // Room "12" is a prefix of room "123" and has the older file, so a look-up by prefix would
        // wrongly return the date of the 9th.
        QJsonObject older = file("m1", "a", 4, "12");
        older.insert("editdate", "2026-12-01 10:00:00");
        QJsonObject newer = file("m2", "b", 4, "123");
        newer.insert("editdate", "2026-12-09 10:00:00");
        QVERIFY(files()->updateFileShare(data({ older, newer }), QString()));
        const auto day = [](const char *text) {
            return EKSDK_NAMESPACE::EkUtils::datetimeToDouble(QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss"));
        };
        QCOMPARE(files()->getEditLastDate(1, "12"), day("2026-12-01 10:00:00"));
        // Without a room the newest date over both rooms counts. The files have sharetype 4 and
        // are found with 1, so this argument is not the sharetype; 0 finds nothing.
        QCOMPARE(files()->getEditLastDate(1), day("2026-12-09 10:00:00"));
        QCOMPARE(files()->getEditLastDate(0), 0.0);
    }

    // Four rows are filed: m1 and m2 by the first login, m3 by the same account in organisation
    // 2002, m4 by account 10003. Deleting room 12 takes m2 (3 left), cleandata() takes m1 (2
    // left). All but m2 name space 1001, so it is the login, not the space, that protects m3 and
    // m4.
    void clearingKeepsOtherAccountsAndOrganisations()
    {
        QVERIFY(files()->updateFileShare(data({ file("m1", "a"), file("m2", "b", 4, "12") }), QString()));
        logInAs(10001, "2002");
        QVERIFY(files()->updateFileShare(data({ file("m3", "c") }), QString()));
        logInAs(10003);
        QVERIFY(files()->updateFileShare(data({ file("m4", "d") }), QString()));
        logInAs(10001);
        files()->delFileShareTableRecord("12", 4);
        QCOMPARE(count("fileshare"), 3);
        files()->cleandata();
        QCOMPARE(count("fileshare"), 2);
    }

    void folderMergeReplacesUnderOneParent()
    {
        QVERIFY(folders()->updateFolderShare(data({ folder("F1", "Abc"), folder("F2", "abc"), folder("F3", "B"),
            folder("F1", "Abc later"), QJsonObject { { "id", 7 }, { "path", "numeric id" }, { "user", "1001" },
                                           { "sharetype", 1 } } })));
        // Five entries make four rows, because the second F1 replaces the first under the same
        // parent.
        QCOMPARE(count("foldershare"), 4);
        QCOMPARE(names(folders()->getFolderShareInfoByPath("1001", 1, ""), "foldername"),
            (QStringList { "Abc later", "B", "abc" }));
        // Another parent is another row, until the folder is deleted under every parent.
        QVERIFY(folders()->updateFolderShare(data({ folder("F1", "moved", "F3") })));
        // A folder's row is identified by id and parent together, so F1 now has one row at the top
        // and one under F3.
        QCOMPARE(count("foldershare"), 5);
        // "2" as a string is no deletion.
        QJsonObject textual = folder("F2", "abc");
        textual.insert("edittype", "2");
        QVERIFY(folders()->updateFolderShare(data({ folder("F1", "x", "", 2), textual })));
        // The deletion names no parent and removes both F1 rows, 5 - 2 = 3. The entry with the
        // textual "2" leaves F2 in place.
        QCOMPARE(count("foldershare"), 3);
        QVERIFY(folders()->existFolder("1001", 1, "abc", ""));
        QVERIFY(!folders()->existFolder("1001", 1, "ABC", ""));
        // A trailing space makes another name; nothing is trimmed before comparing.
        QVERIFY(!folders()->existFolder("1001", 1, "abc ", ""));
        // All three remaining rows count, including the one that came with a numeric id, which the
        // listing above leaves out.
        QCOMPARE(folders()->countFolders("1001", 1, ""), 3);
    }

    void folderLookUpByIdStaysWithTheAccount()
    {
        QVERIFY(folders()->updateFolderShare(data({ folder("F1", "mine") })));
        // This is the table's own numeric row id, not the server's folder id "F1", which is
        // "shareid".
        const int id = folders()->getFolderShareInfoByPath("1001", 1, "").first().toMap().value("id").toInt();
        QCOMPARE(folders()->getFolderInfoById(id).value("shareid").toString(), QString("F1"));
        logInAs(10003);
        // A row of another account or organisation looks the same as an unknown id: the result is
        // an empty map.
        QVERIFY(folders()->getFolderInfoById(id).isEmpty());
        logInAs(10001, "2002");
        QVERIFY(folders()->getFolderInfoById(id).isEmpty());
        QVERIFY(folders()->getFolderInfoById(id + 100).isEmpty());
    }

    void folderPaths_data()
    {
        QTest::addColumn<QString>("shareid");
        QTest::addColumn<QString>("path");
        QTest::newRow("top") << "A" << "outer";
        QTest::newRow("two down") << "C" << "outer/middle/inner";
        QTest::newRow("unknown") << "Z" << "";
        // The parent "gone" has no row, so its part is empty, but the separator stays in front of
        // "orphan".
        QTest::newRow("missing parent") << "M" << "/orphan";
        // X and Y are each other's parent. The walk up stops when it meets X again, so each name
        // appears once and the call returns.
        QTest::newRow("cycle") << "X" << "y/x";
    }

    void folderPaths()
    {
        QFETCH(QString, shareid);
        QFETCH(QString, path);
        QVERIFY(folders()->updateFolderShare(data({ folder("A", "outer"), folder("B", "middle", "A"),
            folder("C", "inner", "B"), folder("M", "orphan", "gone"), folder("X", "x", "Y"), folder("Y", "y", "X") })));
        QCOMPARE(folders()->folderPath(shareid), path);
    }

    // The result is the first path part below the base: "a/b/c/d" below "a/b" leaves "c/d", which
    // gives "c". When nothing follows the base, it is empty.
    void dirNames_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("under base") << "a/b" << "a/b/c/d" << "c";
        QTest::newRow("no base") << "" << "c/d" << "c";
        QTest::newRow("bare") << "" << "x" << "x";
        QTest::newRow("trailing") << "a" << "a/" << "";
    }

    void dirNames()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(FolderShareTableModel::getDirName(base, path), name);
    }

    void recordsListEndedTransfersNewestFirst()
    {
        // Returns the new record's id, needed later to delete one record and to recognise the
        // newest. The record is filed under the login current at the call.
        const auto add = [](const QString &name, int state, const QString &date) {
            return records()->addFileShareMsg(
                { { "filename", name }, { "filestate", state }, { "editdate", date }, { "remotename", "" } });
        };
        const QDateTime now = QDateTime::currentDateTime();
        const int first = add("old.txt", 0, "2017-01-05 09:03:07");
        QVERIFY(first > 0);
        // State -1 is a transfer still listed, not ended, so the model must not show it.
        add("listed.txt", -1, now.toString("yyyy-MM-dd hh:mm:ss"));
        add("yesterday.txt", 6, now.addDays(-1).toString("yyyy-MM-dd hh:mm:ss"));
        const int newest = add("today.txt", 2, now.toString("yyyy-MM-dd hh:mm:ss"));
        logInAs(10001, "2002");
        add("other organisation", 1, "");
        logInAs(10001);
        FTShareMsgListModel list;
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.refresh();
        // Of five records, the unended one and the one of organisation 2002 are left out, leaving
        // today's, yesterday's and the old one in that order.
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(list.index(0).data(FTShareMsgListModel::IdRole).toInt(), newest);
        QCOMPARE(list.index(0).data(FTShareMsgListModel::EditDateRole).toString(), now.toString("hh:mm:ss"));
        QCOMPARE(list.index(1).data(FTShareMsgListModel::EditDateRole).toString(), QString("昨天"));
        QCOMPARE(list.index(1).data(FTShareMsgListModel::FileStateRole).toInt(), 6);
        QCOMPARE(list.index(2).data(FTShareMsgListModel::EditDateRole).toString(), QString("2017-01-05"));
        // One past the last role: an unknown role gives an invalid value.
        QVERIFY(!list.index(0).data(FTShareMsgListModel::CategoryRole + 1).isValid());
        QVERIFY(!list.data(list.index(0).sibling(5, 0), FTShareMsgListModel::IdRole).isValid());
        // One record goes; another account's record of the same id would not.
        records()->cleanFileShareMsgById(first);
        list.refresh();
        QCOMPARE(list.rowCount(), 2);
        records()->cleanFileShareMsgs();
        list.refresh();
        QCOMPARE(list.rowCount(), 0);
        // The clearing also took the unended record, which the model never showed. The row left is
        // the one of organisation 2002.
        QCOMPARE(count("filesharemsg"), 1);
    }

    // Days are counted by calendar date, not by elapsed hours: with the clock at 11:00 on the
    // 14th, 23:59:59 on the 13th is only some eleven hours ago and still reads as yesterday.
    void dayTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("today") << "2026-12-14 10:15:00" << "10:15:00";
        QTest::newRow("yesterday") << "2026-12-13 23:59:59" << "昨天";
        QTest::newRow("two days") << "2026-12-12 00:00:00" << "前天";
        QTest::newRow("older") << "2017-01-05 09:03:07" << "2017-01-05";
        // A date ahead of the clock is shown like one of today, by its time.
        QTest::newRow("future") << "2026-12-20 08:00:00" << "08:00:00";
        QTest::newRow("unreadable") << "yesterday" << "";
        QTest::newRow("empty") << "" << "";
    }

    void dayTexts()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // The clock is passed in, so the expected texts do not depend on the day the test runs.
        QCOMPARE(FTShareMsgListModel::dayText(stored, QDateTime(QDate(2026, 12, 14), QTime(11, 0))), shown);
    }

    void spaceModel()
    {
        FileShareThemeModel spaces;
        QAbstractItemModelTester tester(&spaces, QAbstractItemModelTester::FailureReportingMode::QtTest);
        spaces.addFileShareTheme(new FileShareThemeItem("123", "圈子的分享", 4, "", "", 0));
        spaces.addFileShareTheme(new FileShareThemeItem("12", "b", 4, "", "", 0));
        // Id and type must both match in full: "12" is not taken for "123" in row 0, and neither
        // "12" with type 2 nor the bare prefix "1" finds a row.
        QCOMPARE(spaces.rowOfSpace("12", 4), 1);
        QCOMPARE(spaces.rowOfSpace("12", 2), -1);
        QCOMPARE(spaces.rowOfSpace("1", 4), -1);
        QCOMPARE(spaces.index(1).data(FileShareThemeModel::RowRole).toInt(), 1);
        // The role can be read from C++ but has no name, so QML delegates do not get it by name.
        QVERIFY(!spaces.roleNames().contains(FileShareThemeModel::RowRole));
        QSignalSpy changed(&spaces, &QAbstractItemModel::dataChanged);
        QVERIFY(spaces.setData(spaces.index(1), "1.0G", FileShareThemeModel::AllSizeRole));
        // Text that is no number is accepted and signalled as a change, but reads back as the
        // number 0.
        QVERIFY(spaces.setData(spaces.index(1), "x", FileShareThemeModel::ShareCountRole));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(spaces.index(1).data(FileShareThemeModel::AllSizeRole).toString(), QString("1.0G"));
        QCOMPARE(spaces.index(1).data(FileShareThemeModel::ShareCountRole).toInt(), 0);
        // An unknown role also returns true, but changes nothing, so no dataChanged follows and
        // the count stays at 2.
        QVERIFY(spaces.setData(spaces.index(1), "ignored", Qt::UserRole + 100));
        QCOMPARE(changed.count(), 2);
        // There are only rows 0 and 1, so index(2) is invalid; writing fails and reading gives an
        // invalid value.
        QVERIFY(!spaces.setData(spaces.index(2), "x", FileShareThemeModel::PeerIdRole));
        QVERIFY(!spaces.index(2).data(FileShareThemeModel::PeerIdRole).isValid());
        while (spaces.rowCount() > 0)
            spaces.removeFileShareTheme(spaces.index(0));
        QCOMPARE(spaces.rowCount(), 0);
    }

    void listingModel()
    {
        FileShareTreeModel tree;
        QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Inserting at position 1 of an empty model would leave a gap and is refused, while
        // inserting zero rows at 0 succeeds without effect.
        QVERIFY(!tree.insertRows(1, 1));
        QVERIFY(tree.insertRows(0, 0));
        QCOMPARE(tree.rowCount(), 0);
        tree.appendRow({ { "id", 12 }, { "nodetype", "file" }, { "filename", "a" } });
        tree.appendRow({ { "id", 1 }, { "nodetype", "folder" }, { "foldername", "b" }, { "newfolder", 0 } });
        QCOMPARE(tree.index(1, 0).data(FileShareTreeModel::FolderNameRole).toString(), QString("b"));
        QCOMPARE(tree.index(1, 0).data(FileShareTreeModel::LevelRole).toInt(), 0);
        // The role returns the row's own index.
        QCOMPARE(tree.index(1, 0).data(FileShareTreeModel::SubNodeRole).toModelIndex(), tree.index(1, 0));
        // A file entry has no "foldername", and a missing key reads as an invalid value rather
        // than an empty text.
        QVERIFY(!tree.index(0, 0).data(FileShareTreeModel::FolderNameRole).isValid());
        // Ids compare exactly and by kind.
        QCOMPARE(tree.rowOfId("file", 1), -1);
        // Files and folders have separate ids: 1 is the folder in row 1, while as a file it
        // matches neither that folder nor file 12.
        QCOMPARE(tree.rowOfId("folder", 1), 1);
        QSignalSpy changed(&tree, &QAbstractItemModel::dataChanged);
        QVERIFY(tree.setData(tree.index(0, 0), "renamed", FileShareTreeModel::FileNameRole));
        QCOMPARE(changed.count(), 1);
        // ModelDataRole returns the row's whole map, which must include a change made through a
        // single role.
        QCOMPARE(tree.index(0, 0).data(FileShareTreeModel::ModelDataRole).toMap().value("filename").toString(),
            QString("renamed"));
        // An invalid index writes into the root, which is no row.
        QVERIFY(tree.setData(QModelIndex(), "root", FileShareTreeModel::FileNameRole));
        QCOMPARE(tree.itemData().value("filename").toString(), QString("root"));
        QVERIFY(!tree.data(QModelIndex(), FileShareTreeModel::FileNameRole).isValid());
        QVERIFY(!tree.removeRows(2, 1));
        // Row 1 exists but row 2 does not; a range that runs past the end is refused.
        QVERIFY(!tree.removeRows(1, 2));
        tree.clear();
        QCOMPARE(tree.rowCount(), 0);
    }
};

// The class uses Q_OBJECT inside a .cpp, so the moc output has to be included after it, as below.
EK_TEST_GUILESS_MAIN(TestFileShareTables)
#include "tst_filesharetables.moc"
