#include "chatrecordrules.h"
#include "ektest.h"

// The text rules of one-to-one records that need no database.
class TestChatRecordRules : public QObject
{
    Q_OBJECT

private slots:
    void textPieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("sizes");
        const QString emoji = QString::fromUtf8("😀");
        QTest::newRow("empty") << QString() << QList<int> {};
        QTest::newRow("900") << QString(900, 'a') << QList<int> { 900 };
        QTest::newRow("901") << QString(901, 'a') << QList<int> { 900, 1 };
        QTest::newRow("1800") << QString(1800, 'a') << QList<int> { 900, 900 };
        QTest::newRow("pair across the cut") << QString(899, 'a') + emoji + "b" << QList<int> { 899, 3 };
        QTest::newRow("pair before the cut") << QString(898, 'a') + emoji + "b" << QList<int> { 900, 1 };
        QTest::newRow("pair at the end") << QString(899, 'a') + emoji << QList<int> { 899, 2 };
    }

    void textPieces()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, sizes);
        const QStringList pieces = ChatRecordRules::textPieces(text);
        QList<int> found;
        for (const QString &piece : pieces) {
            found << piece.size();
            QVERIFY(!piece.back().isHighSurrogate() || piece.size() == 1);
            QVERIFY(!piece.front().isLowSurrogate());
        }
        QCOMPARE(found, sizes);
        QCOMPARE(pieces.join(QString()), text);
    }

    void deviceMark_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("marked");
        QTest::newRow("short") << "MacBook" << "hi [来自MacBook]";
        QTest::newRow("20") << QString(20, 'd') << "hi [来自" + QString(20, 'd') + "]";
        QTest::newRow("21") << QString(21, 'd') << "hi [来自" + QString(20, 'd') + "...]";
    }

    void deviceMark()
    {
        QFETCH(QString, device);
        QFETCH(QString, marked);
        QCOMPARE(ChatRecordRules::markedWithDevice("hi", device), marked);
    }

    void receivedContent_data()
    {
        QTest::addColumn<int>("msgtype");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("content");
        QTest::newRow("text") << 0 << "a:b" << "a:b";
        QTest::newRow("card") << 255 << "赵六:男" << "[赵六的名片]";
        QTest::newRow("old card") << -1 << "" << "[的名片]";
        QTest::newRow("card 6 keeps its text") << 6 << "a:b" << "a:b";
        QTest::newRow("shake") << 7 << "x" << "[王芳发来抖动窗口]";
    }

    void receivedContent()
    {
        QFETCH(int, msgtype);
        QFETCH(QString, text);
        QFETCH(QString, content);
        QCOMPARE(ChatRecordRules::receivedContent(msgtype, text, "王芳"), content);
    }
};

EK_TEST_GUILESS_MAIN(TestChatRecordRules)
#include "tst_chatrecordrules.moc"
