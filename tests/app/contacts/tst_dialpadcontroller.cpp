/*
 * Checks how DialpadController sorts typed text, expecting 0 for an account number, 1 for a mobile
 * number and -1 for neither. Qt Test runs inputType once for each row that inputType_data adds, so
 * a new case needs only a new row.
 */
#include "dialpadcontroller.h"
#include "ektest.h"

// What kind of number was typed: account number, mobile phone, or neither.
class TestDialpadController : public QObject
{
    Q_OBJECT

private slots:
    void inputType_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("type");
        QTest::newRow("service 800") << "800" << 0;
        QTest::newRow("service 8001") << "8001" << 0;
        QTest::newRow("80") << "80" << -1;
        QTest::newRow("80010") << "80010" << -1;
        QTest::newRow("seven digits") << "0000001" << 0;
        // Differs from the row above only in its last digit: seven digits alone are not enough, as
        // all zeros must give -1.
        QTest::newRow("seven zeros") << "0000000" << -1;
        QTest::newRow("mobile") << "13800138000" << 1;
        QTest::newRow("+86") << "+8613800138000" << 1;
        QTest::newRow("0086") << "008613800138000" << 1;
        QTest::newRow("86") << "8613800138000" << 1;
        QTest::newRow("0") << "013800138000" << 1;
        // Prefixes may combine: 86, then 0, then the eleven digits 13800138000.
        QTest::newRow("86 and 0") << "86013800138000" << 1;
        QTest::newRow("three zeros") << "00013800138000" << 1;
        QTest::newRow("four zeros") << "000013800138000" << -1;
        QTest::newRow("+0") << "+013800138000" << 1;
        // 0086 and +86 each pass alone, but a plus before 0086 must not.
        QTest::newRow("+0086") << "+008613800138000" << -1;
        QTest::newRow("not starting with 1") << "23800138000" << -1;
        QTest::newRow("ten digits") << "1380013800" << -1;
        QTest::newRow("spaces") << "138 0013 8000" << -1;
        QTest::newRow("dashes") << "138-0013-8000" << -1;
        QTest::newRow("empty") << "" << -1;
        // QChar::isDigit accepts these characters too, so this row fails if the check stops being
        // limited to ASCII digits.
        QTest::newRow("full-width digits") << QString::fromUtf8("１３８００１３８０００") << -1;
    }

    void inputType()
    {
        QFETCH(QString, input);
        QFETCH(int, type);
        QCOMPARE(DialpadController::getInstance()->getInputType(input), type);
    }
};

EK_TEST_GUILESS_MAIN(TestDialpadController)
#include "tst_dialpadcontroller.moc"
