/*
 * Pins down the two records that describe a file transfer: the values they start with, the
 * password dropped on construction, the queue of folder entries, and what a copy shares with its
 * source. Entries go in through appendFilesInfo() and come out of firstItem() as variant maps,
 * oldest first, until an empty map marks the end.
 */
#include "ek_file_thransfer_item.h"
#include "ekfiletransitem.h"
#include "ektest.h"

using namespace EKSDK_NAMESPACE;

class TestEkFileTransItem : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void passwordNeverKept();
    void firstItemTakesEntriesInOrder();
    void copiesAreIndependent();
};

void TestEkFileTransItem::defaults()
{
    const EkFileTransItem unknown;
    QCOMPARE(int(unknown.status), 0);
    QCOMPARE(int(unknown.mode), 0);
    QVERIFY(unknown.localPath.isEmpty() && unknown.cid.isEmpty());
    const EkFileTransItem created(nullptr, "/a", "ftp://h/r", "r", "10001", QString(), ModeUpload, "c", 2);
    QCOMPARE(created.result, ResultUnknown);
    QCOMPARE(created.transId, 0);

    // The mode starts at 2 here but at 0 in the item above, so the numbers of the two records
    // cannot be assumed to agree.
    const EK_FILE_THRANSFER_ITEM pooled;
    QCOMPARE(int(pooled.eResult), -1);
    QCOMPARE(int(pooled.eMode), 2);
    QCOMPARE(int(pooled.eTransferType), 2);
    QVERIFY(pooled.bResume);
    QVERIFY(!pooled.bHasNextItem && !pooled.bOnlineStart);
}

void TestEkFileTransItem::passwordNeverKept()
{
    const EkFileTransItem item(nullptr, "/a", "", "r", "10001", "secret", ModeDownload, "c", 2);
    QVERIFY(item.password.isEmpty());
    QVERIFY(!item.toVariantMap().contains("password"));
    // Looks at the values as well, so the password cannot slip out under another key.
    QVERIFY(!item.toVariantMap().values().contains(QVariant(QStringLiteral("secret"))));
}

void TestEkFileTransItem::firstItemTakesEntriesInOrder()
{
    EkFileTransItem item;
    QVERIFY(item.firstItem().isEmpty());
    item.appendFilesInfo("md5", "a/b.txt", 0, 12, "/send/a/b.txt", 2049, 77, 1766400000123456789);
    item.appendFilesInfo("", "c", 1, 0, "/send/c");
    const QVariantMap first = item.firstItem();
    // QVariantMap keeps its keys sorted, so this list is alphabetical whatever the order of
    // insertion; a new key belongs at its sorted place.
    QCOMPARE(first.keys(),
        (QStringList { "abspath", "device", "filePath", "inode", "itemtype", "modified", "remoteName", "size" }));
    QCOMPARE(first.value("device").toULongLong(), 2049u);
    QCOMPARE(first.value("inode").toULongLong(), 77u);
    // Beyond 2^53, so a trip through double would lose the last digits.
    QCOMPARE(first.value("modified").toLongLong(), 1766400000123456789);
    QCOMPARE(first.value("filePath").toString(), QStringLiteral("a/b.txt"));
    QCOMPARE(first.value("size").toLongLong(), 12);
    // firstItem() removes what it returns: this second call yields c, the third nothing.
    QCOMPARE(item.firstItem().value("itemtype").toInt(), 1);
    QVERIFY(item.firstItem().isEmpty());
    QVERIFY(item.folderEntries.isEmpty());
}

void TestEkFileTransItem::copiesAreIndependent()
{
    EkFileTransItem item(nullptr, "/a", "", "r", "1", QString(), ModeUpload, "c", 0);
    // The variant holds its own copy, taken before the changes below.
    const QVariant carried = QVariant::fromValue(item);
    item.status = StatusFinished;
    item.localPath = "/b";
    const EkFileTransItem copy = carried.value<EkFileTransItem>();
    QCOMPARE(copy.status, StatusNew);
    QCOMPARE(copy.localPath, QStringLiteral("/a"));
}

EK_TEST_GUILESS_MAIN(TestEkFileTransItem)
#include "tst_ekfiletransitem.moc"
