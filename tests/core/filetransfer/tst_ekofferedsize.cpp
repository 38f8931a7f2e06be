/*
 * Tests how the size text of a file offer is weighed against a byte count. The decision falls in
 * admits(); ofOffer() and atMost() first turn an offer's text into a limit for it, and names()
 * tells whether a text states a size at all. Data tables feed sizes() and hostileForms() one row
 * at a time. Rounded texts leave room for the digits they dropped, while texts that cannot be read
 * admit nothing.
 */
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
        // 117.2 × 1024 is 120012.8, and one step of the last digit lower, 117.1 × 1024, is
        // 119910.4: 119911 lies just inside, the 119900 of the next row outside.
        QTest::newRow("kibibytes, at the edge") << "117.2KB" << qint64(119911) << true;
        QTest::newRow("kibibytes, past the edge") << "117.2KB" << qint64(119900) << false;
        QTest::newRow("kilobytes of 1000") << "2.5KB" << qint64(2502) << true;
        QTest::newRow("whole kilobytes") << "39KB" << qint64(40000) << true;
        // Above 117.2KB in either reading, 117200 or 120012.8 bytes, by far more than a step of
        // 0.1.
        QTest::newRow("a tenth more than either") << "117.2KB" << qint64(125000) << false;
        QTest::newRow("mebibytes") << "200.00M" << qint64(209715200) << true;
        // 199 × 1048576 is 208666624, a full 1048576 bytes short, while a step of 0.01M is only
        // about 10486.
        QTest::newRow("mebibytes, a megabyte off") << "199.00M" << qint64(209715200) << false;
        QTest::newRow("gibibytes") << "1.500G" << qint64(1610612736) << true;
        QTest::newRow("longer unit names") << "1.5 GB" << qint64(1610612736) << true;
        QTest::newRow("lower case") << "117.2kb" << qint64(120000) << true;
        QTest::newRow("zero") << "0B" << qint64(0) << true;
        QTest::newRow("no offer names a size") << "" << qint64(209715200) << true;
        QTest::newRow("a form it does not know") << "大约80字节" << qint64(209715200) << false;
        QTest::newRow("an unknown unit") << "80X" << qint64(209715200) << false;
        // Digits of other scripts and widths count by their value, and an invisible character does
        // not spoil the text: such an offer may be read, but it holds the file to the size it
        // names.
        QTest::newRow("full-width, its own size") << "８０B" << qint64(80) << true;
        QTest::newRow("a zero-width space, its own size") << "80B\u200B" << qint64(80) << true;
        QTest::newRow("Arabic-Indic digits, its own size") << "\u0668\u0660B" << qint64(80) << true;
        QTest::newRow("full-width unit, its own size") << "1.5ＭＢ" << qint64(1572864) << true;
        // The form with <= sets a ceiling, so smaller files pass as well; a size behind it that
        // cannot be read still admits nothing, not even one byte.
        QTest::newRow("at most, under") << "<=80B" << qint64(79) << true;
        QTest::newRow("at most, over") << "<=80B" << qint64(81) << false;
        QTest::newRow("at most, unreadable") << "<=80X" << qint64(1) << false;
    }

    // The forms a hostile peer offered a 200 MB file under: each names 80 bytes once read as a
    // person reads it, or no size at all.
    void hostileForms_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::newRow("zero-width space after") << "80B\u200B";
        QTest::newRow("left-to-right mark after") << "80B\u200E";
        QTest::newRow("left-to-right override before") << "\u202D80B";
        QTest::newRow("no-break space inside") << "80\u00A0B";
        QTest::newRow("full-width digits") << "８０B";
        QTest::newRow("Greek capital beta") << "80\u0392";
        QTest::newRow("Cyrillic KB") << "80\u041A\u0412";
        QTest::newRow("letter O for a zero") << "8OB";
        QTest::newRow("a decimal comma") << "0,1KB";
        QTest::newRow("terabytes") << "80TB";
        QTest::newRow("a word for the unit") << "80 bytes";
        QTest::newRow("a Chinese unit") << "80字节";
        QTest::newRow("a word joiner inside") << "8\u20600B";
        QTest::newRow("no size") << "-";
    }

    void hostileForms()
    {
        QFETCH(QString, offered);
        // Three routes for the same text: as it stands, as an offer, and as a limit raised to at
        // least 262144. None may let 200 × 1048576 bytes through, whether the text is read as 80
        // bytes or not at all.
        QVERIFY(!EkOfferedSize::admits(offered, 209715200));
        QVERIFY(!EkOfferedSize::admits(EkOfferedSize::ofOffer(offered), 209715200));
        QVERIFY(!EkOfferedSize::admits(EkOfferedSize::atMost(offered, 262144), 209715200));
    }

    // An offer that names no size holds its download to none; one that names one, to it.
    void offersHoldTheirDownloads()
    {
        // Zero bytes are refused as well, so a missing size is not the same as 0B. Given straight
        // to admits(), an empty text sets no limit, as a row of sizes_data() shows, so an offer's
        // text has to pass through ofOffer() first.
        QVERIFY(!EkOfferedSize::admits(EkOfferedSize::ofOffer(QString()), 0));
        QVERIFY(!EkOfferedSize::admits(EkOfferedSize::ofOffer(QString()), 209715200));
        QVERIFY(EkOfferedSize::admits(EkOfferedSize::ofOffer("80B"), 80));
        QVERIFY(!EkOfferedSize::names(QString()));
        QVERIFY(EkOfferedSize::names("８０B"));
        // Ends in a Greek capital beta, not a Latin B, so it names no size.
        QVERIFY(!EkOfferedSize::names("80Β"));
    }

    // A thumbnail is held to the larger of its picture's size and the bound given.
    void atMostTheLarger()
    {
        // 2.0KB is 2048, below the bound, so 262144 becomes the limit, exact to the byte.
        const QString small = EkOfferedSize::atMost("2.0KB", 262144);
        QVERIFY(EkOfferedSize::admits(small, 262144));
        QVERIFY(!EkOfferedSize::admits(small, 262145));
        const QString large = EkOfferedSize::atMost("3.00M", 262144);
        // 3.00M is 3145728 and beats the bound; the extra 5000 bytes stay within its rounding step
        // of about 10486.
        QVERIFY(EkOfferedSize::admits(large, 3 * 1048576 + 5000));
        QVERIFY(!EkOfferedSize::admits(large, 209715200));
        // Without a picture size the bound does not step in, and even one byte is refused.
        QVERIFY(!EkOfferedSize::admits(EkOfferedSize::atMost(QString(), 262144), 1));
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
        // Takes values on both sides of 1024, 1024² and 1024³, where a change of unit and rounding
        // matter most, plus one beyond 32 bits.
        for (const qint64 bytes : { qint64(0), qint64(1023), qint64(1024), qint64(1048575), qint64(1048576),
                 qint64(999999999), qint64(1073741823), qint64(1073741824), qint64(5000000000) })
            QVERIFY2(EkOfferedSize::admits(EkUtils::getFileSize(bytes), bytes), qPrintable(EkUtils::getFileSize(bytes)));
    }
};

EK_TEST_GUILESS_MAIN(TestEkOfferedSize)
#include "tst_ekofferedsize.moc"
