#include "ekofferedsize.h"
#include "ektest.h"
#include "ekutils.h"

using EKSDK_NAMESPACE::EkOfferedSize;
using EKSDK_NAMESPACE::EkUtils;

// The size a file offer names holds the file server's size to it: a file it cannot stand for is
// not the file offered.
class TestEkOfferedSize : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("bytes, exactly") << "80B" << qint64(80) << true;
        QTest::newRow("bytes, one more") << "80B" << qint64(81) << false;
        QTest::newRow("200 MB offered as 80B") << "80B" << qint64(209715200) << false;
        QTest::newRow("kibibytes, rounded down") << "117.2KB" << qint64(120000) << true;
        QTest::newRow("kibibytes, at the edge") << "117.2KB" << qint64(119911) << true;
        QTest::newRow("kibibytes, past the edge") << "117.2KB" << qint64(119900) << false;
        QTest::newRow("kilobytes of 1000") << "2.5KB" << qint64(2502) << true;
        QTest::newRow("whole kilobytes") << "39KB" << qint64(40000) << true;
        QTest::newRow("a tenth more than either") << "117.2KB" << qint64(125000) << false;
        QTest::newRow("mebibytes") << "200.00M" << qint64(209715200) << true;
        QTest::newRow("mebibytes, a megabyte off") << "199.00M" << qint64(209715200) << false;
        QTest::newRow("gibibytes") << "1.500G" << qint64(1610612736) << true;
        QTest::newRow("longer unit names") << "1.5 GB" << qint64(1610612736) << true;
        QTest::newRow("lower case") << "117.2kb" << qint64(120000) << true;
        QTest::newRow("zero") << "0B" << qint64(0) << true;
        QTest::newRow("no size named") << "" << qint64(209715200) << true;
        QTest::newRow("a form it does not know") << "大约80字节" << qint64(209715200) << true;
        QTest::newRow("an unknown unit") << "80X" << qint64(209715200) << true;
    }

    void sizes()
    {
        QFETCH(QString, offered);
        QFETCH(qint64, bytes);
        QFETCH(bool, admitted);
        QCOMPARE(EkOfferedSize::admits(offered, bytes), admitted);
    }

    // Every size the program writes into an offer stands for the bytes it was written from.
    void ownTextsAdmitTheirSizes()
    {
        for (const qint64 bytes : { qint64(0), qint64(1023), qint64(1024), qint64(1048575), qint64(1048576),
                 qint64(999999999), qint64(1073741823), qint64(1073741824), qint64(5000000000) })
            QVERIFY2(EkOfferedSize::admits(EkUtils::getFileSize(bytes), bytes), qPrintable(EkUtils::getFileSize(bytes)));
    }
};

EK_TEST_GUILESS_MAIN(TestEkOfferedSize)
#include "tst_ekofferedsize.moc"
