#include "cardmsgtablemodel.h"
#include "testscene.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "ektest.h"
#include "harness.h"
#include "mapmsgtablemodel.h"
#include "orgsteps.h"
#include "roammsgimporter.h"

#include <QSqlQuery>
#include <QUuid>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001;
const quint32 kBob = 10002;

// Each call draws a new uuid, which later finds the stored row by its msgid. The ekid is cast to
// double because QJsonValue has no unsigned 32-bit constructor; a double holds such a number
// exactly.
QJsonObject message(quint32 to, int type, const QString &text, const QStringList &extra = {})
{
    return { { QStringLiteral("contact"),
                 QJsonObject { { QStringLiteral("ekid"), double(to) }, { QStringLiteral("status"), 2 } } },
        { QStringLiteral("uuid"), QUuid::createUuid().toString() }, { QStringLiteral("msg"), text },
        { QStringLiteral("type"), type }, { QStringLiteral("sign"), 0 },
        { QStringLiteral("extraList"), QJsonArray::fromStringList(extra) } };
}

// A failed statement and an empty result both give "none", so a comparison fails with readable
// text and a following toInt() gives 0.
QString scalar(const QString &sql)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    return query.exec(sql) && query.next() ? query.value(0).toString() : QStringLiteral("none");
}

} // namespace

// Server-side history of two colleagues, fetched from the stand-in and stored through the import.
class TestHistoryImport : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void historyIsStoredOnce()
    {
        Harness harness;
        QVERIFY2(harness.start(2, { QStringLiteral("--seed-password"), kPassword }, Harness::realTimings()), qPrintable(harness.errorText()));
        PeerProcess &alice = harness.peer(0);
        PeerProcess &bob = harness.peer(1);
        QCOMPARE(OrgSteps::logIn(alice, QStringLiteral("zhangwei"), kPassword).value("result").toInt(-1), 0);
        QCOMPARE(OrgSteps::logIn(bob, QStringLiteral("wangfang"), kPassword).value("result").toInt(-1), 0);

        const QJsonObject text = message(kBob, 0, QStringLiteral("明天见 ^wx^"));
        const QJsonObject card = message(kAlice, 255, QStringLiteral("赵六:男:经理:ACME:北京:13800010004"));
        const QJsonObject place = message(kAlice, 5, QStringLiteral("北京站"), { "39.9029", "116.4270" });
        EK_CALL(alice, "EkMessage.sendMessage", { text });
        QVERIFY(bob.waitForSignal(QStringLiteral("EkMessage.onGetMessage")));
        EK_CALL(bob, "EkMessage.sendMessage", { card });
        EK_CALL(bob, "EkMessage.sendMessage", { place });
        // The card raises the same signal, so the wait matches the uuid of the place, which was
        // sent last.
        QVERIFY(alice.waitForSignal(QStringLiteral("EkMessage.onGetMessage"),
            OrgSteps::with({ { QStringLiteral("uuid"), place.value("uuid") } })));

        EK_CALL(alice, "EkMessage.getRoamMessage",
            { QJsonObject { { QStringLiteral("toekid"), QString::number(kBob) }, { QStringLiteral("count"), 20 } } });
        const QJsonObject history = OrgSteps::firstObject(alice.waitForSignal(QStringLiteral("EkMessage.recvRoamMsg")));
        const QVariantList items = history.value(QStringLiteral("msglist")).toArray().toVariantList();
        // One message from Alice and two from Bob; the requested count of 20 leaves room for all
        // three.
        QCOMPARE(items.size(), 3);

        // Alice's store.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(kAlice));
        DataManager::getInstance()->setOrgId(QString::number(OrgSteps::kOrgId));
        RoamMsgImporter importer;
        importer.manageRoamMsg(items);
        QCOMPARE(scalar("select count(*) from msgrecord"), QString("3"));
        QCOMPARE(scalar(QString("select content from msgrecord where msgid = '%1'").arg(text.value("uuid").toString())),
            QString("明天见 ^wx^"));
        QCOMPARE(scalar(QString("select send from msgrecord where msgid = '%1'").arg(text.value("uuid").toString())),
            QString("1"));
        // The card and map tables are looked up by this row id, not by the uuid of the message.
        const int cardId = scalar(QString("select id from msgrecord where msgid = '%1'").arg(card.value("uuid").toString())).toInt();
        QCOMPARE(scalar(QString("select content from msgrecord where id = %1").arg(cardId)), QString("[赵六的名片]"));
        auto *cards = static_cast<CardMsgTableModel *>(CDatabase::getInstance()->getModel("cardmsg"));
        QCOMPARE(cards->getCardMsg(cardId, CardMsgTableModel::ReceivedCategory).value("company").toString(), QString("ACME"));
        const int placeId = scalar(QString("select id from msgrecord where msgid = '%1'").arg(place.value("uuid").toString())).toInt();
        auto *maps = static_cast<MapMsgTableModel *>(CDatabase::getInstance()->getModel("mapmsg"));
        const QVariantMap where = maps->getMapMsg(placeId, 0);
        QCOMPARE(where.value("address").toString(), QString("北京站"));
        // The longitude is the second entry of the extra list built above, so swapped coordinates
        // would show here.
        QCOMPARE(where.value("longitude").toString(), QString("116.4270"));

        // The same answer again adds nothing.
        importer.manageRoamMsg(items);
        // Messages stored twice would give 6 records here, and 2 rows in each of the tables below.
        QCOMPARE(scalar("select count(*) from msgrecord"), QString("3"));
        QCOMPARE(scalar("select count(*) from cardmsg"), QString("1"));
        QCOMPARE(scalar("select count(*) from mapmsg"), QString("1"));
    }
};

EK_TEST_GUILESS_MAIN(TestHistoryImport)
#include "tst_historyimport.moc"
