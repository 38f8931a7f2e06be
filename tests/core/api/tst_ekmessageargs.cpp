/*
 * Checks that the message, status and circle records start with known values, keep their fields
 * when copied, and can travel over queued signals. A source object emits a record, Qt copies it
 * into an event, and a sink object in the same thread appends it to a list once the event loop
 * runs. The connections are made by signature text, so the record names must be known to Qt's
 * meta-type system, which has a check of its own. The remaining cases cover the conversions
 * between a string map and a flat list of alternating keys and values.
 */
#include "ekcirclemessageargs.h"
#include "ekglobal.h"
#include "ekmessage_p.h"
#include "ekmessageargs.h"
#include "ekmessagestatusargs.h"
#include "ektest.h"

using namespace EKSDK_NAMESPACE;

namespace {

class RecordSource : public QObject
{
    Q_OBJECT
signals:
    void message(EkMessageArgs args);
    void status(EkMessageStatusArgs args);
    // Qt drops the const and the reference when it normalises a signature, so this signal matches
    // the text circleMessage(EkCircleMessageArgs) in connect().
    void circleMessage(const EkCircleMessageArgs &args);
};

// Takes the records through queued connections made by signature text, as the program does.
class RecordSink : public QObject
{
    Q_OBJECT
public:
    explicit RecordSink(RecordSource *source)
    {
        // A queued connection made by text looks up each argument type by name. With an
        // unregistered name, connect() only prints a warning and makes no connection: the code
        // still compiles, but the slot is not called.
        connect(source, SIGNAL(message(EkMessageArgs)), this, SLOT(takeMessage(EkMessageArgs)), Qt::QueuedConnection);
        connect(source, SIGNAL(status(EkMessageStatusArgs)), this, SLOT(takeStatus(EkMessageStatusArgs)),
            Qt::QueuedConnection);
        connect(source, SIGNAL(circleMessage(EkCircleMessageArgs)), this, SLOT(takeCircleMessage(EkCircleMessageArgs)),
            Qt::QueuedConnection);
    }

    QList<EkMessageArgs> messages;
    QList<EkMessageStatusArgs> statuses;
    // Uses the STR_ name while the slot takes the other one; both names must lead to one meta-type
    // id for the queued copy to work.
    QList<STR_CIRCLE_MESSAGE_ARGS> circleMessages;

public slots:
    void takeMessage(EkMessageArgs args) { messages << args; }
    void takeStatus(EkMessageStatusArgs args) { statuses << args; }
    void takeCircleMessage(const EkCircleMessageArgs &args) { circleMessages << args; }
};

} // namespace

class TestEkMessageArgs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test slot, so the global context exists before a
    // record is built.
    void initTestCase();

    void recordsRegisteredByName();
    void defaults();
    void sevenValueConstructor();
    void queuedDeliveryKeepsEveryField();
    void circleRecordCrossesQueued();
    void setExtraListLeavesTheMap();
    void mapToList_data();
    void mapToList();
    void listToMap_data();
    void listToMap();
};

void TestEkMessageArgs::initTestCase()
{
    EkGlobal::getInstance()->initGlobalContext(QStringLiteral("100001"));
}

void TestEkMessageArgs::recordsRegisteredByName()
{
    // QMetaType::type() looks a name up at run time and gives 0 for an unknown one, while
    // qMetaTypeId() starts from the C++ type. The short and the eksdk:: spelling must both reach
    // the same id, because signature text may use either.
    QCOMPARE(QMetaType::type("EkMessageArgs"), qMetaTypeId<EkMessageArgs>());
    QCOMPARE(QMetaType::type("eksdk::EkMessageArgs"), qMetaTypeId<EkMessageArgs>());
    QCOMPARE(QMetaType::type("EkMessageStatusArgs"), qMetaTypeId<EkMessageStatusArgs>());
    QCOMPARE(QMetaType::type("eksdk::EkMessageStatusArgs"), qMetaTypeId<EkMessageStatusArgs>());
    QCOMPARE(QMetaType::type("EkCircleMessageArgs"), qMetaTypeId<STR_CIRCLE_MESSAGE_ARGS>());
    QCOMPARE(QMetaType::type("eksdk::EkCircleMessageArgs"), qMetaTypeId<STR_CIRCLE_MESSAGE_ARGS>());
}

void TestEkMessageArgs::defaults()
{
    const EkMessageArgs message;
    QCOMPARE(message.status, 8);
    QVERIFY(message.uuid.isNull());
    QVERIFY(!message.sendDate.isValid());
    QVERIFY(message.toEkid.isNull());
    QCOMPARE(message.sign, 0);
    QCOMPARE(message.type, 0);
    // The u suffix matters: QCOMPARE wants the same type on both sides, and ekid is unsigned.
    QCOMPARE(message.contact.ekid, 0u);
    QCOMPARE(message.contact.status, 2);
    QCOMPARE(message.sender, nullptr);
    QCOMPARE(message.getTag(), 0);

    const EkMessageStatusArgs status;
    QCOMPARE(status.status, 8);
    QCOMPARE(status.time, 0.0);
    QVERIFY(status.uuid.isNull());

    // The circle record takes the current time while it is built, so no fixed value can be
    // expected. Two clock readings around the construction give the range in which it must lie.
    const QDateTime before = QDateTime::currentDateTime();
    const STR_CIRCLE_MESSAGE_ARGS circle;
    const QDateTime after = QDateTime::currentDateTime();
    // The circle numbers start at -1, unlike the contact's ekid above, which starts at 0.
    QCOMPARE(circle.circleid, -1);
    QCOMPARE(circle.msgid, -1);
    QCOMPARE(circle.senderEkid, -1);
    QCOMPARE(circle.status, 0);
    QVERIFY(circle.uuid.isNull());
    QVERIFY(circle.msg.isNull());
    QVERIFY(circle.time >= before && circle.time <= after);
}

void TestEkMessageArgs::sevenValueConstructor()
{
    const QUuid uuid = QUuid::createUuid();
    const QDateTime when(QDate(2017, 1, 18), QTime(10, 0));
    EkObject sender;
    // The third text-like arguments are easy to swap, since "dev" and "hi" are both plain strings.
    // The checks below pin "dev" to msgid and "hi" to msg.
    const EkMessageArgs message(&sender, EkContact(77), uuid, QStringLiteral("dev"), 3, QStringLiteral("hi"), when);
    QCOMPARE(message.sender, &sender);
    QCOMPARE(message.contact.ekid, 77u);
    QCOMPARE(message.uuid, uuid);
    QCOMPARE(message.msgid, QStringLiteral("dev"));
    QCOMPARE(message.type, 3);
    QCOMPARE(message.msg, QStringLiteral("hi"));
    QCOMPARE(message.sendDate, when);
    // The constructor takes no status, so the default of 8 must remain.
    QCOMPARE(message.status, 8);
}

void TestEkMessageArgs::queuedDeliveryKeepsEveryField()
{
    EkObject sender;
    int userData = 0;
    // 3000000001 is above 2147483647, the largest signed 32-bit number, so a detour through int on
    // the way would show up as a changed ekid.
    EkMessageArgs message(&sender, EkContact(3000000001u, QStringLiteral("138"), 5), QUuid::createUuid(),
        QStringLiteral("dev"), 2, QStringLiteral("hi"), QDateTime::currentDateTime());
    message.status = 4;
    message.extraList = QStringList { QStringLiteral("x") };
    message.uuidList = QStringList { QStringLiteral("d1"), QString() };
    message.extraMap = { { QStringLiteral("a"), QStringLiteral("1") }, { QStringLiteral("b"), QStringLiteral("2") } };
    message.toEkid = QStringLiteral("3000000001");
    message.sign = 2;
    message.setTag(3);
    message.setUserData(&userData);
    EkMessageStatusArgs status;
    status.sender = &sender;
    status.status = 10;
    status.contact = EkContact(9);
    status.uuid = message.uuid;
    status.time = 42736.25;
    status.setTag(1);

    RecordSource source;
    RecordSink sink(&source);
    emit source.message(message);
    emit source.status(status);
    // Emitting only posts an event, so the list must still be empty here; a size of 1 would mean
    // that the connection was direct.
    QCOMPARE(sink.messages.size(), 0); // queued
    // QTRY_COMPARE keeps running the event loop until the value matches or its time limit ends,
    // and that is what lets the posted records arrive.
    QTRY_COMPARE(sink.messages.size(), 1);
    QTRY_COMPARE(sink.statuses.size(), 1);

    const EkMessageArgs copy = sink.messages.first();
    // The copy holds the same address, not a copy of the sender, so the sender object has to
    // outlive the records that point to it.
    QCOMPARE(copy.sender, &sender);
    QCOMPARE(copy.getTag(), 3);
    // The user data pointer is carried as it is. The cast gives both sides the type void *, as
    // QCOMPARE needs.
    QCOMPARE(copy.getUserData(), static_cast<void *>(&userData));
    QCOMPARE(copy.contact.ekid, 3000000001u);
    QCOMPARE(copy.contact.phone, QStringLiteral("138"));
    QCOMPARE(copy.contact.status, 5);
    QCOMPARE(copy.uuid, message.uuid);
    QCOMPARE(copy.msgid, message.msgid);
    QCOMPARE(copy.type, 2);
    QCOMPARE(copy.msg, message.msg);
    QCOMPARE(copy.sendDate, message.sendDate);
    QCOMPARE(copy.status, 4);
    QCOMPARE(copy.extraList, message.extraList);
    QCOMPARE(copy.uuidList, message.uuidList);
    QCOMPARE(copy.extraMap, message.extraMap);
    QCOMPARE(copy.toEkid, message.toEkid);
    QCOMPARE(copy.sign, 2);

    const EkMessageStatusArgs statusCopy = sink.statuses.first();
    QCOMPARE(statusCopy.sender, &sender);
    QCOMPARE(statusCopy.getTag(), 1);
    QCOMPARE(statusCopy.status, 10);
    QCOMPARE(statusCopy.contact.ekid, 9u);
    QCOMPARE(statusCopy.uuid, message.uuid);
    // 42736.25 has an exact binary form, so rounding plays no part in this comparison.
    QCOMPARE(statusCopy.time, 42736.25);
}

void TestEkMessageArgs::circleRecordCrossesQueued()
{
    STR_CIRCLE_MESSAGE_ARGS circle;
    circle.circleid = 12;
    circle.msgid = 4;
    circle.uuid = QUuid::createUuid().toString();
    circle.msg = QStringLiteral("hi");
    circle.type = 2;
    circle.status = 3;
    circle.senderEkid = 77;
    circle.time = QDateTime(QDate(2017, 1, 18), QTime(10, 0));
    circle.extraList = QStringList { QStringLiteral("x") };

    RecordSource source;
    RecordSink sink(&source);
    emit source.circleMessage(circle);
    QTRY_COMPARE(sink.circleMessages.size(), 1);
    const STR_CIRCLE_MESSAGE_ARGS copy = sink.circleMessages.first();
    QCOMPARE(copy.circleid, 12);
    QCOMPARE(copy.msgid, 4);
    QCOMPARE(copy.uuid, circle.uuid);
    QCOMPARE(copy.msg, circle.msg);
    // The type field is a uchar, so the plain 2 has to be converted before QCOMPARE accepts it.
    QCOMPARE(copy.type, uchar(2));
    QCOMPARE(copy.status, 3);
    QCOMPARE(copy.senderEkid, 77);
    QCOMPARE(copy.time, circle.time);
    QCOMPARE(copy.extraList, circle.extraList);
}

void TestEkMessageArgs::setExtraListLeavesTheMap()
{
    EkMessageArgs message;
    message.extraMap = { { QStringLiteral("k"), QStringLiteral("v") } };
    message.setExtraList({ QStringLiteral("x") });
    QCOMPARE(message.extraList, QStringList { QStringLiteral("x") });
    // value() gives an empty string for a missing key, so a map cleared by setExtraList() would
    // fail here.
    QCOMPARE(message.extraMap.value(QStringLiteral("k")), QStringLiteral("v"));
}

void TestEkMessageArgs::mapToList_data()
{
    QTest::addColumn<QStringList>("pairs");
    QTest::addColumn<QStringList>("list");
    // QMap iterates by ascending key, so the insertion order b, a comes out as a, 1, b, 2.
    QTest::newRow("ascending key order") << QStringList { "b", "2", "a", "1" } << QStringList { "a", "1", "b", "2" };
    QTest::newRow("empty value") << QStringList { "k", "" } << QStringList { "k", "" };
    QTest::newRow("empty map") << QStringList() << QStringList();
}

void TestEkMessageArgs::mapToList()
{
    QFETCH(QStringList, pairs);
    QFETCH(QStringList, list);
    QMap<QString, QString> map;
    // The test on i + 1 takes whole pairs only and also ends at once for an empty list, where 1 <
    // 0 is false.
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        map.insert(pairs.at(i), pairs.at(i + 1));
    // The output starts filled, so the comparison also proves that the conversion discards what
    // the caller's list held.
    QStringList result { QStringLiteral("stale") };
    EkMessagePrivate::MapToList(map, result);
    QCOMPARE(result, list);
}

void TestEkMessageArgs::listToMap_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("pairs");
    // "alpha" takes "one", and "beta" has no partner, so it stays in the map with an empty value
    // instead of being dropped.
    QTest::newRow("odd count: last key maps to empty")
        << QStringList { "alpha", "one", "beta" } << QStringList { "alpha", "one", "beta", "" };
    QTest::newRow("later key wins") << QStringList { "k", "1", "k", "2" } << QStringList { "k", "2" };
    QTest::newRow("empty") << QStringList() << QStringList();
}

void TestEkMessageArgs::listToMap()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, pairs);
    // The old "stale" entry must be gone afterwards, or it would appear in the flattened result.
    QMap<QString, QString> map { { QStringLiteral("stale"), QStringLiteral("x") } };
    EkMessagePrivate::ListToMap(list, map);
    // Flattening follows key order, so the expected pairs in the data rows must be listed by
    // ascending key.
    QStringList flat;
    for (auto entry = map.constBegin(); entry != map.constEnd(); ++entry)
        flat << entry.key() << entry.value();
    QCOMPARE(flat, pairs);
}

// The classes with Q_OBJECT are declared in this .cpp, so its moc output has to be included here
// for their meta-objects to be linked.
EK_TEST_GUILESS_MAIN(TestEkMessageArgs)
#include "tst_ekmessageargs.moc"
