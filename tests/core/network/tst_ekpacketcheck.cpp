#include "ekpacketcheck.h"
#include "ekpacketorigin.h"
#include "ekpaths.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekwirewriter.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QFile>
#include <QRegularExpression>

using namespace EKSDK_NAMESPACE;

namespace {

const quint32 kOwnAccount = 10001;
const qint32 kOrganisation = 1001;

QString logText()
{
    QFile file(EkPaths::logFolder() + QStringLiteral("/eksdk.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int warnings(int command)
{
    return logText().count(QRegularExpression(
        QStringLiteral("\\[Warning\\] \\{eksdk\\} EkPacketCheck: packet protocol:%1 length:\\d+ ").arg(command)));
}

// As the socket thread hands it on: from the session's sub connection, in a logged-in session.
void receive(const QByteArray &packet)
{
    Core *core = Core::getInstance();
    const EkPacketOrigin::Scope origin(core->getTcp());
    core->onReceive(packet);
}

// [12x][orgid][ekid][sub-command]: the office replies with the organisation first.
QByteArray officeReply(quint8 command, quint8 subCommand)
{
    return EkWireWriter().u8(command).i32(kOrganisation).u32(kOwnAccount).u8(subCommand).u32(0).packet();
}

} // namespace

// Malformed input leaves one warning line, whichever reader meets it, and a flood of it leaves
// at most ten lines of a command per minute and then, when the minute ends, their count.
class TestEkPacketCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        DataManager *data = DataManager::getInstance();
        data->user.update([](EkUser &user) { user.setEkid(kOwnAccount); });
        data->loginHost = QStringLiteral("127.0.0.1");
        data->loginPort = 1;
        data->orgIdText = QString::number(kOrganisation);
        data->loginState = 2;
        QVERIFY(Core::getInstance());
    }

    void malformedInputIsLoggedOnce_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::newRow("note: sub-command without a handler")
            << EkWireWriter().u8(122).u32(kOwnAccount).u8(9).u32(0).packet();
        QTest::newRow("diary: sub-command without a handler") << officeReply(123, 40);
        QTest::newRow("plan: sub-command without a handler") << officeReply(124, 40);
        QTest::newRow("schedule: sub-command without a handler") << officeReply(125, 40);
        QTest::newRow("server information: an array")
            << EkWireWriter().u8(126).u32(0).text32("[\"ftpip\", 1]").packet();
        QTest::newRow("server information: no JSON at all")
            << EkWireWriter().u8(126).u32(0).text32("ftpip=10.0.0.1").packet();
        QTest::newRow("notice: a kind without a handler")
            << EkWireWriter().u8(138).i32(kOrganisation).u32(kOwnAccount).u8(9).packet();
        QTest::newRow("notice: a body that is no JSON object")
            << EkWireWriter().u8(138).i32(kOrganisation).u32(kOwnAccount).u8(2).text16("[1,2]").u8(0).packet();
        QTest::newRow("presence: a body that is no JSON object")
            << EkWireWriter().u8(87).u32(kOwnAccount).u8(28).i32(kOrganisation).text16("userlist").packet();
        QTest::newRow("organisation: sub-command without a handler")
            << EkWireWriter().u8(87).u32(kOwnAccount).u8(250).i32(0).packet();
        QTest::newRow("command without a handler") << EkWireWriter().u8(200).u32(kOwnAccount).packet();
    }

    void malformedInputIsLoggedOnce()
    {
        QFETCH(QByteArray, packet);
        const int command = quint8(packet.at(0));
        const int before = warnings(command);
        receive(packet);
        QCOMPARE(warnings(command), before + 1);
    }

    // A minute of three seconds here: fifteen bad packets of one command, ten lines, then
    // the count of the five left out once the minute is over, with no further packet to bring it.
    void floodCountIsWrittenWhenTheMinuteEnds()
    {
        EkTimings::setScale(0.05);
        // A command of its own: no line of it in this window yet.
        const QByteArray packet = EkWireWriter().u8(201).u32(kOwnAccount).packet();
        for (int i = 0; i < 15; ++i)
            receive(packet);
        QCOMPARE(warnings(201), EkPacketCheck::kLinesPerWindow);
        QTRY_VERIFY_WITH_TIMEOUT(
            logText().contains(QStringLiteral("EkPacketCheck: 5 more packets of protocol:201 not logged")), 20000);
        QCOMPARE(warnings(201), EkPacketCheck::kLinesPerWindow);
        EkTimings::setScale(1.0);
    }
};

EK_TEST_GUILESS_MAIN(TestEkPacketCheck)
#include "tst_ekpacketcheck.moc"
