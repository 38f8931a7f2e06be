#include "ekpacketcheck.h"
#include "ekpacketorigin.h"
#include "ekpaths.h"
#include "ektest.h"
#include "ektimings.h"
#include "ekwirewriter.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QFile>
#include <QMetaMethod>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>
#include <optional>
#include <vector>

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

// [87][ekid][sub-command], the start of every organisation answer.
EkWireWriter answer(quint8 subCommand)
{
    return EkWireWriter().u8(87).u32(kOwnAccount).u8(subCommand);
}

// The accepted organisation log-in answer up to its server address.
EkWireWriter logInUpToAddress()
{
    return answer(12).u8(0).u8(1).i32(kOrganisation).i32(3).text8("组织").text8("组").u8(0).text8("127.0.0.1");
}

// The same up to its extra text's length.
EkWireWriter acceptedLogIn()
{
    return logInUpToAddress().i32(4667).text16("");
}

// A department batch: the header with its extra text's length, then one department whose extra
// text has the given length (none when there is no record).
QByteArray departments(qint32 headerExtra, std::optional<qint32> recordExtra = std::nullopt)
{
    EkWireWriter writer = answer(14).u8(0).i32(kOrganisation).i32(3).f64(0).i32(headerExtra).u32(0);
    if (!recordExtra)
        return writer.u8(0).packet();
    return writer.u8(1).text8("0").text8("1").text8("研发部").i32(3).u8(0).i32(*recordExtra).packet();
}

// The same bytes in every run.
QByteArray noise(int count, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(count, '\0');
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Spies on every signal a handler declares.
std::vector<std::unique_ptr<QSignalSpy>> spiesOn(QObject *handler)
{
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = handler->metaObject();
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            spies.emplace_back(new QSignalSpy(handler, meta->method(i)));
    }
    return spies;
}

QStringList emitted(const std::vector<std::unique_ptr<QSignalSpy>> &spies)
{
    QStringList names;
    for (const auto &spy : spies) {
        if (spy->count() > 0)
            names << QString::fromLatin1(spy->signal());
    }
    return names;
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

    // Answers and pushes whose fields do not hold together are refused: no handler signal, one
    // warning line.
    void malformedAnswersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("packet");
        const QByteArray json = "{\"phone\":\"13800010001\"}";
        QTest::newRow("log-in: extra length -1") << acceptedLogIn().i32(-1).packet();
        QTest::newRow("log-in: extra length -5, then a JSON text") << acceptedLogIn().i32(-5).text16(json).packet();
        QTest::newRow("log-in: all 0xff") << answer(12).packet() + QByteArray(40, '\xff');
        QTest::newRow("log-in: cut inside the name")
            << answer(12).u8(0).u8(1).i32(kOrganisation).i32(3).u8(20).packet() + "组";
        QTest::newRow("log-in: cut before the port") << logInUpToAddress().packet();
        QTest::newRow("log-in: extra beyond the packet") << acceptedLogIn().i32(5000).text16(json).packet();
        QTest::newRow("log-in: refusal with a tail") << answer(12).u8(3).packet() + noise(24, 1);
        QTest::newRow("organisation log-in: random body") << answer(3).packet() + noise(48, 2);
        QTest::newRow("organisation log-in: random accepted body") << answer(3).u8(0).packet() + noise(48, 3);
        QTest::newRow("directory count: cut short") << answer(40).u8(0).packet() + QByteArray(2, '\0');
        QTest::newRow("directory count: JSON beyond the packet")
            << answer(40).u8(0).i32(kOrganisation).u16(300).packet() + "{}";
        QTest::newRow("departments: extra length -5") << departments(-5);
        QTest::newRow("departments: extra length 65535") << departments(65535);
        QTest::newRow("departments: record extra length -5") << departments(0, -5);
        QTest::newRow("departments: record extra length 65535") << departments(0, 65535);
        const EkWireWriter noteList = EkWireWriter().u8(122).u32(kOwnAccount).u8(1);
        QTest::newRow("notes: 0xff tail") << noteList.packet() + QByteArray(30, '\xff');
        QTest::newRow("notes: random tail") << EkWireWriter().u8(122).u32(kOwnAccount).u8(0).packet() + noise(3, 4);
        QTest::newRow("work notice: an array") << answer(58).i32(kOrganisation).text16("[1,2]").packet();
        QTest::newRow("work notice: a text") << answer(58).i32(kOrganisation).text16("\"x\"").packet();
        QTest::newRow("server information: host a number")
            << EkWireWriter().u8(126).u32(0).text32("{\"ftpip\":5,\"ftpport\":6000}").packet();
        QTest::newRow("server information: host empty")
            << EkWireWriter().u8(126).u32(0).text32("{\"ftpip\":\"\",\"ftpport\":6000}").packet();
        QTest::newRow("server information: no host")
            << EkWireWriter().u8(126).u32(0).text32("{\"ftpport\":6000}").packet();
        QTest::newRow("server information: port an array")
            << EkWireWriter().u8(126).u32(0).text32("{\"ftpip\":\"10.0.0.5\",\"ftpport\":[6000]}").packet();
    }

    void malformedAnswersAreRefused()
    {
        QFETCH(QByteArray, packet);
        const auto command = Protocol::ProtocolDefine(quint8(packet.at(0)));
        auto *handler = dynamic_cast<QObject *>(Core::getInstance()->getProtocol(command));
        QVERIFY(handler);
        const auto spies = spiesOn(handler);
        const int before = warnings(command);
        const QString fileServer = DataManager::getInstance()->fileServerHost.get();
        EkPacketCheck::startNewWindows();
        // A log-in answer is read only while one is awaited.
        Core::getInstance()->beginSession();
        receive(packet);
        QCOMPARE(emitted(spies), QStringList());
        QCOMPARE(warnings(command), before + 1);
        QCOMPARE(DataManager::getInstance()->fileServerHost.get(), fileServer);
    }

    // Office answers whose texts or numbers run past their end are acted on as read (a text cut
    // there, a number or a JSON text read as zero or empty), and so are those with bytes after
    // their last field, with one warning line.
    void officeAnswersCutShortAreActedOnWithAWarning_data()
    {
        QTest::addColumn<QByteArray>("packet");
        const EkWireWriter oneNote = EkWireWriter().u8(122).u32(kOwnAccount).u8(1).f64(0).u16(0).u16(1).i32(7).f64(0).f64(0)
                                         .u8(0).u8(0);
        QTest::newRow("notes: length 0x7fffffff")
            << EkWireWriter(oneNote).text8("标题").i32(0x7fffffff).packet() + "正文";
        QTest::newRow("diaries: random tail") << officeReply(123, 0) + noise(40, 5);
        QTest::newRow("diaries: 0xff tail") << officeReply(123, 1) + QByteArray(30, '\xff');
        QTest::newRow("plans: 0xff tail") << officeReply(124, 1) + QByteArray(30, '\xff');
        QTest::newRow("plans: random tail") << officeReply(124, 0) + noise(40, 6);
        QTest::newRow("schedules: 0xff tail") << officeReply(125, 1) + QByteArray(30, '\xff');
        QTest::newRow("schedules: random tail") << officeReply(125, 0) + noise(40, 7);
    }

    void officeAnswersCutShortAreActedOnWithAWarning()
    {
        QFETCH(QByteArray, packet);
        const auto command = Protocol::ProtocolDefine(quint8(packet.at(0)));
        auto *handler = dynamic_cast<QObject *>(Core::getInstance()->getProtocol(command));
        QVERIFY(handler);
        const auto spies = spiesOn(handler);
        const int before = warnings(command);
        EkPacketCheck::startNewWindows();
        receive(packet);
        QCOMPARE(emitted(spies).size(), 1);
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
