/*
 * Feeds the card controller made-up answers by calling its slots directly and checks the signals
 * it emits, the maps it returns and the rows left in the local database. Both the controller and
 * the database are singletons, so one test's changes are there for the next. Qt Test runs the
 * slots in the order they are declared, and some rely on it: the look-ups need the own name as
 * first stored, which a later test replaces, and the empty-account test expects the post left by
 * the last save case.
 */
#include "cardcontroller.h"
#include "cdatabase.h"
#include "contacttablemodel.h"
#include "datamanager.h"
#include "ekcard.h"
#include "ekcontact.h"
#include "ektestgui.h"
#include "sqlconnections.h"

#include <QSignalSpy>
#include <QSqlQuery>

using EKSDK_NAMESPACE::EkCard;
using EKSDK_NAMESPACE::EkCardMsgArgs;
using EKSDK_NAMESPACE::EkCardMsgResultArgs;
using EKSDK_NAMESPACE::EkContact;

// The stored cards as the views read them, and the answers of the card requests, without the
// service: the own card (self) of 1001 with the number 13800010001, a card of a phone contact.
class TestCardController : public QObject
{
    Q_OBJECT

private:
    CardController *cards() { return CardController::getInstance(); }

    // Reads the own card by SQL rather than through the controller, so a test sees what was really
    // written. The column name is put into the text because SQL can't bind names. A failed query
    // and a missing row both give an empty string.
    static QString stored(const QString &column)
    {
        QSqlQuery query(SqlConnections::forThread(CDatabase::getInstance()->openedFile()));
        query.exec(QString("select %1 from contact where self = 1 and loginekid = '1001'").arg(column));
        return query.next() ? query.value(0).toString() : QString();
    }

    // The post is the same on every card, which makes it the value that the save tests change and
    // check.
    static EkCard card(const QString &name, quint32 ekid, const QString &phone)
    {
        EkCard card;
        card.name = name;
        card.post = "经理";
        card.phones = { EkContact(ekid, phone, 2) };
        return card;
    }

private slots:
    void initTestCase()
    {
        DataManager::getInstance()->setMyself(EkContact(1001));
        DataManager::getInstance()->setOrgId("1001");
        auto *contacts = qobject_cast<ContactTableModel *>(CDatabase::getInstance()->getModel("contact"));
        QVERIFY(contacts);
        contacts->addPersonalCard(card("张伟", 1001, "13800010001"));
        // Account number 0: the look-ups find this contact by phone.
        contacts->addContact({ card("老同学", 0, "13900000001") });
    }

    void lookUps_data()
    {
        QTest::addColumn<QString>("contactId");
        QTest::addColumn<QString>("ekid");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("keys");
        // Kept in alphabetical order, because QVariantMap::keys() returns sorted keys and the
        // lists are compared element by element. A new key has to go in its sorted place.
        const QStringList full { "address", "age", "company", "ekid", "email", "fax", "homepage", "name", "nickname",
            "notes", "phone", "post", "profession", "self", "sex", "tel" };
        // A card that isn't stored has no "self", so 15 keys mean defaults and 16 a stored card.
        QStringList defaults = full;
        defaults.removeOne("self");
        QTest::newRow("nothing given: no query") << "" << "" << "" << "" << QStringList();
        QTest::newRow("by account number") << "" << "1001" << "" << "张伟" << full;
        QTest::newRow("by phone") << "" << "" << "13900000001" << "老同学" << full;
        QTest::newRow("unknown account: defaults") << "" << "2002" << "" << "" << defaults;
        QTest::newRow("unknown phone: nothing") << "" << "" << "13700000000" << "" << QStringList();
        QTest::newRow("unknown contact id, account given: defaults") << "999" << "2002" << "" << "" << defaults;
        // Pasted between quotes in a query, this text would become a condition true for every row
        // and some card would come back. The empty result shows it is compared as a plain phone
        // number.
        QTest::newRow("quote in the phone stays a value") << "" << "" << "1' or '1'='1" << "" << QStringList();
    }

    void lookUps()
    {
        QFETCH(QString, contactId);
        QFETCH(QString, ekid);
        QFETCH(QString, phone);
        QFETCH(QString, name);
        QFETCH(QStringList, keys);
        const QVariantMap found = cards()->getCardInfo(contactId, ekid, phone);
        QStringList names = found.keys();
        QCOMPARE(names, keys);
        QCOMPARE(found.value("name").toString(), name);
        // Only the defaults have 15 keys. They carry the account asked for, such as 2002, and "0"
        // for sex and profession.
        if (keys.size() == 15) {
            QCOMPARE(found.value("ekid").toString(), ekid);
            QCOMPARE(found.value("sex").toString(), QString("0"));
            QCOMPARE(found.value("profession").toString(), QString("0"));
        }
    }

    void saveAnswers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("reported");
        QTest::addColumn<QString>("post");
        QTest::newRow("texts accepted") << 0 << 0 << 0 << "总经理";
        QTest::newRow("texts refused") << 0 << 1 << 2 << "经理";
        QTest::newRow("picture refused") << 1 << 1 << 1 << "经理";
        // Result 0 alone isn't enough: with kind 3 the answer is reported as 2 and the post stays
        // as it was.
        QTest::newRow("unknown kind") << 3 << 0 << 2 << "经理";
    }

    void saveAnswers()
    {
        QFETCH(int, kind);
        QFETCH(int, result);
        QFETCH(int, reported);
        QFETCH(QString, post);
        CSqlTableModel *contacts = CDatabase::getInstance()->getModel("contact");
        const QHash<int, QByteArray> names = contacts->roleNames();
        // Puts the post back, since the accepted case leaves the new one stored. Rows are
        // addressed by role number, so each column name is looked up backwards in roleNames().
        contacts->updateOneRow({ { names.key("post"), "经理" } }, { { names.key("self"), 1 } });
        cards()->saveSelfCardInfoToServer({ { "ekid", "1001" }, { "name", "张伟" }, { "post", "总经理" } });
        // Created after the save call, so the single signal counted below comes from the answer.
        // The slot is called directly, which is why no waiting is needed.
        QSignalSpy answered(cards(), &CardController::saveSelfCardResult);
        cards()->slot_onGetSaveSelfCardResult(
            EkCardMsgResultArgs(nullptr, EKSDK_NAMESPACE::EkCardResult(result), EKSDK_NAMESPACE::EkCardType(kind)));
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.first().first().toMap(), (QVariantMap { { "type", kind }, { "result", reported } }));
        QCOMPARE(stored("post"), post);
    }

    void emptyAccountIsRefused()
    {
        // No "ekid" is given, so the new post must not reach the own card.
        cards()->saveCardInfo({ { "post", "清洁工" } });
        QCOMPARE(stored("post"), QString("经理"));
    }

    void onlyTheOwnCardIsStored()
    {
        QSignalSpy own(cards(), &CardController::updateSelfCard);
        // The foreign card comes first: it must neither overwrite the own row nor emit
        // updateSelfCard. The own account's card then does both, once.
        cards()->slot_onGetCard(EkCardMsgArgs(nullptr, EKSDK_NAMESPACE::Success, EKSDK_NAMESPACE::NameCard,
            card("别人", 2002, "13700000002"), EkContact(2002), QByteArray(), 1));
        QCOMPARE(stored("name"), QString("张伟"));
        QCOMPARE(own.size(), 0);
        cards()->slot_onGetCard(EkCardMsgArgs(nullptr, EKSDK_NAMESPACE::Success, EKSDK_NAMESPACE::NameCard,
            card("张伟新", 1001, "13800010001"), EkContact(1001), QByteArray(), 2));
        QCOMPARE(stored("name"), QString("张伟新"));
        QCOMPARE(own.size(), 1);
    }

    void otherCardWithoutPhoneEntry()
    {
        QSignalSpy shown(cards(), &CardController::updateCard);
        EkCard other = card("王芳", 0, "");
        // The helper always adds one phone entry, so it is removed to get an empty list. The map's
        // "ekid" then stays empty, although the answer itself names account 1002.
        other.phones.clear();
        cards()->slot_onGetOtherCard(EkCardMsgArgs(
            nullptr, EKSDK_NAMESPACE::Success, EKSDK_NAMESPACE::NameCard, other, EkContact(1002), QByteArray(), 1));
        QCOMPARE(shown.size(), 1);
        const QVariantMap map = shown.first().first().toMap();
        QCOMPARE(map.value("ekid").toString(), QString());
        QCOMPARE(map.value("phone").toString(), QString());
        QCOMPARE(map.value("name").toString(), QString("王芳"));
        QCOMPARE(map.value("profession").toString(), QString("0"));
    }

    void storedPictureWhoseFileIsGone()
    {
        QSqlQuery query(SqlConnections::forThread(CDatabase::getInstance()->openedFile()));
        // An update that matches no row still succeeds, so it is the qrc comparison below that
        // proves account 1001 has a row here. A file path that no longer exists gives an empty
        // string, a qrc path comes back unchanged, and an unknown account gives an empty string
        // too.
        QVERIFY(query.exec("update phone set userpic = 'file:///nowhere/gone.png' where ekid = '1001'"));
        QCOMPARE(cards()->getUserpicFromLocal("1001"), QString());
        QVERIFY(query.exec("update phone set userpic = 'qrc:/pic.png' where ekid = '1001'"));
        QCOMPARE(cards()->getUserpicFromLocal("1001"), QString("qrc:/pic.png"));
        QCOMPARE(cards()->getUserpicFromLocal("4242"), QString());
    }
};

EK_TEST_MAIN(TestCardController)
#include "tst_cardcontroller.moc"
