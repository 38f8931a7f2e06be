#include "ekcard.h"
#include "ektest.h"

using namespace EKSDK_NAMESPACE;

namespace {

// count empty texts.
QStringList emptyTexts(int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QString();
    return texts;
}

EkCard fullCard()
{
    EkCard card;
    card.name = QStringLiteral("张三");
    card.sex = QStringLiteral("男");
    card.post = QStringLiteral("经理");
    card.company = QStringLiteral("Acme");
    card.address = QStringLiteral("Road 1");
    card.tel = QStringLiteral("010-1");
    card.email = QStringLiteral("a@b.c");
    card.notes = QStringLiteral("n");
    card.profession = QStringLiteral("p");
    card.homepage = QStringLiteral("h");
    card.fax = QStringLiteral("f");
    card.age = QStringLiteral("30");
    card.nickname = QStringLiteral("zs");
    card.phones = {EkContact(9, QStringLiteral("13800000000"), 5), EkContact(9, QStringLiteral("13900000000"))};
    return card;
}

QStringList textsOf(const EkCard &card)
{
    return {card.name, card.sex,        card.post,     card.company, card.address, card.tel, card.email,
            card.notes, card.profession, card.homepage, card.fax,     card.age,     card.nickname};
}

} // namespace

class TestEkCard : public QObject
{
    Q_OBJECT

private slots:
    void newCardHasFourteenEmptyPositions();
    void textFormPutsTheFirstPhoneSixth();
    void roundTripKeepsEveryText();
    void parseString_data();
    void parseString();
    void parseKeepsGroupDeptnameAndTag();
    void parseOtherStringReadsTheShortForm();
    void copiesCarryEveryField();
};

void TestEkCard::newCardHasFourteenEmptyPositions()
{
    const EkCard card;
    QCOMPARE(card.toStringList(), emptyTexts(14));
    QCOMPARE(card.toString(QStringLiteral(":")), QString(13, QLatin1Char(':')));
    const EkContact contact = card.getDefaultContact();
    QCOMPARE(contact.ekid, 0u);
    QVERIFY(contact.phone.isEmpty());
    QCOMPARE(contact.status, 2);
}

void TestEkCard::textFormPutsTheFirstPhoneSixth()
{
    const EkCard card = fullCard();
    QCOMPARE(card.toString(QStringLiteral(":")),
             QStringLiteral("张三:男:经理:Acme:Road 1:13800000000:010-1:a@b.c:n:p:h:f:30:zs"));
    const EkContact first = card.getDefaultContact();
    QCOMPARE(first.ekid, 9u);
    QCOMPARE(first.status, 5);
}

void TestEkCard::roundTripKeepsEveryText()
{
    const EkCard card = fullCard();
    EkCard parsed;
    parsed.parseString(card.toString(QStringLiteral(":")), 4, QStringLiteral(":"));
    QCOMPARE(textsOf(parsed), textsOf(card));
    // One entry only, its ekid and status from the call, not from the card.
    QCOMPARE(parsed.phones.size(), 1);
    QCOMPARE(parsed.phones.at(0).phone, QStringLiteral("13800000000"));
    QCOMPARE(parsed.phones.at(0).ekid, 4u);
    QCOMPARE(parsed.phones.at(0).status, 2);
    QCOMPARE(parsed.toString(QStringLiteral("|")), card.toString(QStringLiteral("|")));
}

void TestEkCard::parseString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("phone");
    const QStringList none = emptyTexts(13);
    QTest::newRow("empty text") << "" << none << "";
    QStringList threeParts = none;
    threeParts[0] = "n";
    threeParts[1] = "s";
    threeParts[2] = "p";
    QTest::newRow("three parts") << "n:s:p" << threeParts << "";
    QStringList all = {"0", "1", "2", "3", "4", "6", "7", "8", "9", "10", "11", "12", "13"};
    QTest::newRow("extra parts dropped") << "0:1:2:3:4:5:6:7:8:9:10:11:12:13:14:15" << all << "5";
    QStringList shifted = {"a", "b", "c", "d", "e", "g", "h", "", "", "", "", "", ""};
    QTest::newRow("separator inside a field shifts the rest") << "a:b:c:d:e:f:g:h" << shifted << "f";
    QStringList gaps = none;
    gaps[0] = "n";
    gaps[12] = "nick";
    QTest::newRow("empty parts kept") << QStringLiteral("n") + QString(13, QLatin1Char(':')) + QStringLiteral("nick") << gaps
                                      << "";
}

void TestEkCard::parseString()
{
    QFETCH(QString, text);
    QFETCH(QStringList, texts);
    QFETCH(QString, phone);
    EkCard card = fullCard();
    card.parseString(text, 7, QStringLiteral(":"));
    QCOMPARE(textsOf(card), texts);
    QCOMPARE(card.phones.size(), 1);
    QCOMPARE(card.phones.at(0).ekid, 7u);
    QCOMPARE(card.phones.at(0).phone, phone);
    QCOMPARE(card.phones.at(0).status, 2);
}

void TestEkCard::parseKeepsGroupDeptnameAndTag()
{
    EkCard card;
    card.group = QStringLiteral("friends");
    card.deptname = QStringLiteral("sales");
    card.setTag(3);
    card.parseString(QStringLiteral("a:b"), 1, QStringLiteral(":"));
    card.parseOtherString(QStringLiteral("a:b"), 1, QStringLiteral(":"));
    QCOMPARE(card.group, QStringLiteral("friends"));
    QCOMPARE(card.deptname, QStringLiteral("sales"));
    QCOMPARE(card.getTag(), 3);
    // Neither belongs to the text form.
    QVERIFY(!card.toString(QStringLiteral(":")).contains(QStringLiteral("friends")));
}

void TestEkCard::parseOtherStringReadsTheShortForm()
{
    EkCard card = fullCard();
    card.parseOtherString(QStringLiteral("name:post:sex:co:addr:139:ignored"), 5, QStringLiteral(":"));
    QCOMPARE(card.name, QStringLiteral("name"));
    QCOMPARE(card.post, QStringLiteral("post"));
    QCOMPARE(card.sex, QStringLiteral("sex"));
    QCOMPARE(card.company, QStringLiteral("co"));
    QCOMPARE(card.address, QStringLiteral("addr"));
    QCOMPARE(card.phones.size(), 1);
    QCOMPARE(card.phones.at(0).ekid, 5u);
    QCOMPARE(card.phones.at(0).phone, QStringLiteral("139"));
    // tel to nickname keep their values.
    QCOMPARE(textsOf(card).mid(5), textsOf(fullCard()).mid(5));

    card.parseOtherString(QStringLiteral("only"), 6, QStringLiteral(":"));
    QCOMPARE(card.name, QStringLiteral("only"));
    QVERIFY(card.post.isEmpty() && card.sex.isEmpty() && card.address.isEmpty());
    QCOMPARE(card.phones.at(0).ekid, 6u);
    QVERIFY(card.phones.at(0).phone.isEmpty());
}

void TestEkCard::copiesCarryEveryField()
{
    EkCard card = fullCard();
    card.group = QStringLiteral("g");
    card.deptname = QStringLiteral("d");
    card.setTag(11);
    const QVariant carried = QVariant::fromValue(card);
    const EkCard copy = carried.value<EkCard>();
    QCOMPARE(textsOf(copy), textsOf(card));
    QCOMPARE(copy.group, card.group);
    QCOMPARE(copy.deptname, card.deptname);
    QCOMPARE(copy.getTag(), 11);
    QCOMPARE(copy.phones.size(), 2);
    QCOMPARE(copy.phones.at(1).phone, QStringLiteral("13900000000"));
}

EK_TEST_GUILESS_MAIN(TestEkCard)
#include "tst_ekcard.moc"
