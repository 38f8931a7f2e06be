/*
 * Checks the list of file transfers as a Qt model and as a register of message ids. Rows are
 * entered through addFile, found by transfer id, message id or uuid, and changed through setData.
 * Negative message ids are placeholders that stand in until the real id is written over them, and
 * much of the code checks when such a number may be handed out again. The sender name test also
 * needs a stored message record and a logged-in account.
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "ektest.h"
#include "filelistmodel.h"
#include "msgrecordtablemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>

using F = FileListModel;

// The transfer list: ownership, duplicate message ids, placeholders, look-ups and model signals.
class TestFileListModel : public QObject
{
    Q_OBJECT

private:
    // The message id comes first here because the tests vary it most, while the File constructor
    // takes the transfer id first.
    static File *item(int msgid, int transid = 0, const QString &uuid = QString(), const QString &progress = "0.0")
    {
        return new File(transid, msgid, true, "file:///tmp/a.txt", "a.txt", "remote", "2017-01-18", "txt", "1KB",
            QVariantMap(), "0B", "0KB/s", progress, false, uuid, 0, -1);
    }

private slots:
    void duplicatesAreRefusedAndSignalled()
    {
        F list("20002", 3);
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        list.addFile(item(5, 1));
        // Same message id, other transfer id. The first item stays, so the transfer id read below
        // is 1, and no second insertion is announced.
        list.addFile(item(5, 2));
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(list.data(list.index(0, 0), F::TransIdRole).toInt(), 1);
        QCOMPARE(list.data(list.index(0, 0), F::FileTranTypeRole).toInt(), 2);
        QCOMPARE(list.data(list.index(0, 0), F::DownloadTypeRole).toInt(), 0);
    }

    void lookUpsCompareWholeValues()
    {
        F list("20002", 3);
        // The values are chosen so that one begins with the other: 1 and 12, 5 and 51, "{u-1}" and
        // "{u-12}". A look-up by prefix or substring would hit row 0 or find an id that is not
        // there.
        list.addFile(item(51, 12, "{u-12}"));
        list.addFile(item(52, 1, "{u-1}"));
        QCOMPARE(list.modelIndexById(1).row(), 1);
        QVERIFY(!list.modelIndexById(2).isValid());
        QVERIFY(!list.findFile(5));
        QCOMPARE(list.indexByMsgId(52), 1);
        QCOMPARE(list.indexByMsgId(5), -1);
        QVERIFY(list.isContainsMessage("{u-1}"));
        // Uuids are compared with their case.
        QVERIFY(!list.isContainsMessage("{U-1}"));
        QCOMPARE(list.modelIndexByUuid("{u-12}").row(), 0);
        QVERIFY(list.isContainTransferId(12));
        QVERIFY(!list.isContainTransferId(3));
    }

    void placeholdersAreNeverReused()
    {
        F list("20002", 3);
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.addFile(item(list.createInitailMsgId()));
        list.addFile(item(list.createInitailMsgId()));
        // The two rows hold -1 and -2, so the next free placeholder is -3.
        QCOMPARE(list.createInitailMsgId(), -3);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        QVERIFY(list.setData(list.index(0, 0), 57, F::MsgIdRole));
        QCOMPARE(changed.count(), 1);
        // A role the items do not have stores nothing and answers as a known one does.
        QVERIFY(list.setData(list.index(0, 0), 1, 300));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(list.data(list.index(0, 0), F::MsgIdRole).toInt(), 57);
        list.removeFile(list.index(0, 0));
        // Row 0 had its -1 replaced by 57 before it was removed. A replaced placeholder stays used
        // up, so the answer is still -3 and not -1.
        QCOMPARE(list.createInitailMsgId(), -3);
        list.addFile(item(57));
        QCOMPARE(list.rowCount(), 2);
        // -2 is still in the list and is refused like any other duplicate.
        list.addFile(item(-2));
        QCOMPARE(list.rowCount(), 2);
        // An invalid index removes nothing.
        list.removeFile(QModelIndex());
        QCOMPARE(list.rowCount(), 2);
    }

    void placeholderReplacedStaysTaken()
    {
        F list("20002", 3);
        list.addFile(item(-1));
        list.addFile(item(-2));
        list.removeFile(list.index(0, 0));
        // This -1 was removed without ever being replaced, so it is free again.
        QCOMPARE(list.createInitailMsgId(), -1);
        list.addFile(item(-1));
        list.setData(list.index(1, 0), 57, F::MsgIdRole);
        list.removeFile(list.index(1, 0));
        QCOMPARE(list.createInitailMsgId(), -3);
        // Once -1 has been replaced by 57 it is refused even though no row holds it any more; the
        // row with -2 remains alone.
        list.addFile(item(-1));
        QCOMPARE(list.rowCount(), 1);
    }

    void progressAndShareFields_data()
    {
        QTest::addColumn<QString>("progress");
        QTest::addColumn<double>("value");
        QTest::newRow("running") << "0.500" << 0.5;
        QTest::newRow("empty") << "" << 0.0;
        // Progress is kept as text and may hold a status message. Whatever is not a number reads
        // as 0.
        QTest::newRow("status text") << "传输队列中..." << 0.0;
    }

    void progressAndShareFields()
    {
        QFETCH(QString, progress);
        QFETCH(double, value);
        F list("space", 3);
        list.addFile(item(1, 0, QString(), progress));
        const QModelIndex index = list.index(0, 0);
        QCOMPARE(list.data(index, F::ProgressRole).toDouble(), value);
        QVERIFY(list.setData(index, QVariantList { "a", "b" }, F::ShareListRole));
        QCOMPARE(list.data(index, F::ShareListRole).toList().size(), 2);
        QVERIFY(list.setData(index, "/docs", F::SharePathRole));
        QCOMPARE(list.data(index, F::SharePathRole).toString(), QString("/docs"));
        // The role works through data and setData but has no name, so QML delegates cannot reach
        // it by name.
        QVERIFY(!list.roleNames().contains(F::SharePathRole));
        QVERIFY(!list.data(index, 300).isValid());
        QVERIFY(!list.setData(list.index(3, 0), 1, F::SpeedRole));
    }

    void senderNames()
    {
        // Account and organisation must match those of the record inserted below, so they are set
        // first.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
        auto *records = static_cast<MsgRecordTableModel *>(CDatabase::getInstance()->getModel("msgrecord"));
        const int id = records->insertWithNewId({ { MsgRecordTableModel::LoginEkidRole, "10001" },
            { MsgRecordTableModel::OrgIdRole, "1001" }, { MsgRecordTableModel::NameRole, "Wang" } });
        F list("20002", 3);
        QCOMPARE(list.getSenderNameByMsgId(id, 0), QString("Wang"));
        // The record exists, yet with 2 as second argument it is not consulted and the name stays
        // empty.
        QCOMPARE(list.getSenderNameByMsgId(id, 2), QString());
    }

    void refreshResetsViews()
    {
        F list("20002", 3);
        list.addFile(item(1));
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        list.refresh();
        QCOMPARE(reset.count(), 1);
        // A refresh resets the views but keeps the rows.
        QCOMPARE(list.rowCount(), 1);
    }
};

EK_TEST_GUILESS_MAIN(TestFileListModel)
#include "tst_filelistmodel.moc"
