#include "answerteller.h"
#include "ektestgui.h"
#include "ekenterprise.h"
#include "ekglobal.h"
#include "orderedrequests.h"
#include "pendinganswers.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QScopedPointer>
#include <algorithm>

// A controller that numbers requests, as far as giving up tells it.
class GiveUps : public QObject
{
    Q_OBJECT

public:
    QList<int> numbers;
    Q_INVOKABLE void giveUp(int number) { numbers << number; }
};

// The one rule that pairs an answer with its request, in both forms: the class the widget panes
// and the controllers use, and PendingAnswers.qml of the QML views.
class TestPendingAnswers : public QObject
{
    Q_OBJECT

private:
    QQmlEngine m_engine;

    QObject *makeQml()
    {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qml/ekvo/components/PendingAnswers.qml")));
        QObject *made = component.create();
        if (!made)
            qWarning("%s", qPrintable(component.errorString()));
        return made;
    }

    static QVariant call(QObject *pending, const char *method, const QVariant &argument = QVariant(),
        const QVariant &kept = QVariant())
    {
        QVariant result;
        if (kept.isValid())
            QMetaObject::invokeMethod(pending, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, argument),
                Q_ARG(QVariant, kept));
        else if (argument.isValid())
            QMetaObject::invokeMethod(pending, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, argument));
        else
            QMetaObject::invokeMethod(pending, method, Q_RETURN_ARG(QVariant, result));
        return result;
    }

private slots:
    // Requests of one identity are answered in the order asked, each once; another identity's
    // answer takes nothing; numbers are never 0.
    void classTakesTheOldestOfItsIdentity()
    {
        PendingAnswers pending;
        const int first = pending.ask(QStringLiteral("0"), QStringLiteral("first tab"));
        const int other = pending.ask(QStringLiteral("1/7"));
        const int second = pending.ask(QStringLiteral("0"), QStringLiteral("second tab"));
        QVERIFY(first > 0 && other != first && second != first);
        QVERIFY(!pending.take(QStringLiteral("1/8")));
        PendingAnswers::Asked asked = pending.take(QStringLiteral("0"));
        QCOMPARE(asked.number, first);
        QCOMPARE(asked.kept.toString(), QStringLiteral("first tab"));
        QCOMPARE(pending.take(QStringLiteral("0")).number, second);
        QVERIFY(!pending.take(QStringLiteral("0")));
        QCOMPARE(pending.count(), 1);
        pending.clear();
        QVERIFY(pending.isEmpty());
    }

    // A number given out before its request is asked (a request sent later, one refused at once)
    // is no other request's, and the request asked with it is answered under it.
    void numberGivenBeforeTheRequestIsAsked()
    {
        PendingAnswers pending;
        const int early = pending.nextNumber();
        const int asked = pending.ask(QString());
        QVERIFY(early > 0 && asked != early);
        QCOMPARE(pending.ask(QString(), QStringLiteral("sent later"), early), early);
        QCOMPARE(pending.take(QString()).number, asked);
        const PendingAnswers::Asked later = pending.take(QString());
        QCOMPARE(later.number, early);
        QCOMPARE(later.kept.toString(), QStringLiteral("sent later"));
        QVERIFY(pending.isEmpty());
    }

    // A request given up is forgotten with those of its identity asked before it; those after it,
    // other identities and unknown numbers stay.
    void givingUpForgetsTheRequestsBeforeIt()
    {
        PendingAnswers pending;
        pending.ask(QStringLiteral("a"));
        const int other = pending.ask(QStringLiteral("b"));
        const int given = pending.ask(QStringLiteral("a"));
        const int after = pending.ask(QStringLiteral("a"));
        pending.forgetUpTo(after + 100);
        QCOMPARE(pending.count(), 4);
        pending.forgetUpTo(given);
        QCOMPARE(pending.count(), 2);
        QCOMPARE(pending.take(QStringLiteral("a")).number, after);
        QCOMPARE(pending.take(QStringLiteral("b")).number, other);
    }

    // What an edit and its answer name: a new record by its kind alone, others by kind and record,
    // the id compared as a number; the answer taken carries the number.
    void editsPairOnKindAndRecord_data()
    {
        QTest::addColumn<QVariantMap>("edit");
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<bool>("paired");
        QTest::newRow("new, answered with its new id") << QVariantMap { { "edittype", 0 }, { "planid", 0 } }
                                                       << QVariantMap { { "edittype", 0 }, { "planid", 41 } } << true;
        QTest::newRow("edit of the same plan, id as text") << QVariantMap { { "edittype", 1 }, { "planid", "41" } }
                                                           << QVariantMap { { "edittype", 1 }, { "planid", 41 } } << true;
        QTest::newRow("edit of another plan") << QVariantMap { { "edittype", 1 }, { "planid", 41 } }
                                              << QVariantMap { { "edittype", 1 }, { "planid", 42 } } << false;
        QTest::newRow("deletion answered as an edit") << QVariantMap { { "edittype", 2 }, { "planid", 41 } }
                                                      << QVariantMap { { "edittype", 1 }, { "planid", 41 } } << false;
    }

    void editsPairOnKindAndRecord()
    {
        QFETCH(QVariantMap, edit);
        QFETCH(QVariantMap, answer);
        QFETCH(bool, paired);
        PendingAnswers pending;
        const int number = pending.askEdit(edit, QStringLiteral("planid"));
        QCOMPARE(bool(pending.takeEdit(answer, QStringLiteral("planid"))), paired);
        QCOMPARE(answer.value(QStringLiteral("requestid")), paired ? QVariant(number) : QVariant());
    }

    // New records asked in a row (their contents), one of them possibly given up, and one answer: it
    // is bound by the record it stored where one is listed, else by order while none was given up;
    // after a give-up the oldest waiting is told its outcome is not known and no request takes the
    // answer. Either way the requests after it keep waiting for their own answers.
    void answersAreBoundOnlyWhereProved_data()
    {
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("givenUp");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("bound");
        QTest::addColumn<int>("unknown");
        QTest::addColumn<int>("waiting");
        QTest::newRow("alone, stored") << QStringList { "a" } << -1 << 0 << "" << 0 << -1 << 0;
        QTest::newRow("alone, refused") << QStringList { "a" } << -1 << 3 << "" << 0 << -1 << 0;
        QTest::newRow("two, the second's stored") << QStringList { "a", "b" } << -1 << 0 << "b" << 1 << -1 << 1;
        QTest::newRow("two, the first's stored") << QStringList { "a", "b" } << -1 << 0 << "a" << 0 << -1 << 1;
        QTest::newRow("two, refused, in order") << QStringList { "a", "b" } << -1 << 3 << "" << 0 << -1 << 1;
        QTest::newRow("two, stored but not listed, in order") << QStringList { "a", "b" } << -1 << 0 << "" << 0 << -1 << 1;
        QTest::newRow("first given up, the second refused") << QStringList { "a", "b" } << 0 << 3 << "" << -1 << 1 << 0;
        QTest::newRow("first given up, the second's stored") << QStringList { "a", "b" } << 0 << 0 << "b" << 1 << -1 << 0;
        QTest::newRow("first given up, its late answer") << QStringList { "a", "b" } << 0 << 0 << "a" << -1 << -1 << 1;
    }

    void answersAreBoundOnlyWhereProved()
    {
        QFETCH(QStringList, sent);
        QFETCH(int, givenUp);
        QFETCH(int, result);
        QFETCH(QString, stored);
        QFETCH(int, bound);
        QFETCH(int, unknown);
        QFETCH(int, waiting);
        const QString id = QStringLiteral("planid");
        PendingAnswers pending;
        QList<int> numbers;
        for (const QString &content : sent)
            numbers << pending.askEdit({ { "edittype", 0 }, { id, 0 }, { "caption", "c" }, { "content", content } }, id);
        if (givenUp >= 0)
            pending.giveUp(numbers.at(givenUp));
        QVariantMap answer { { "edittype", 0 }, { id, result == 0 ? 77 : 0 }, { "result", result } };
        QSignalSpy notKnown(AnswerTeller::getInstance(), &AnswerTeller::notKnown);
        if (pending.needsStoredRecord(answer, id)) {
            const QVariantMap record = stored.isEmpty() ? QVariantMap() : QVariantMap { { "caption", "c" }, { "content", stored } };
            pending.takeEditByRecord(answer, id, record, { "caption", "content" });
        } else {
            QVERIFY2(stored.isEmpty() || sent.size() == 1, "an answer order cannot bind was bound by order");
            pending.takeEdit(answer, id);
        }
        QCOMPARE(answer.value("requestid"), bound < 0 ? QVariant() : QVariant(numbers.at(bound)));
        QCOMPARE(answer.value("unknownid"), unknown < 0 ? QVariant() : QVariant(numbers.at(unknown)));
        QCOMPARE(notKnown.count(), unknown < 0 ? 0 : 1);
        if (unknown >= 0)
            QCOMPARE(notKnown.at(0).at(0).toInt(), numbers.at(unknown));
        QCOMPARE(pending.count(), waiting);
        for (int i = 0; i < sent.size(); ++i)
            QCOMPARE(pending.waits(numbers.at(i)), i != bound && i != unknown && i != givenUp);
    }

    // A result whose window closed is told once, by the texts it handed over; another request's
    // result, and a second answer, are told nowhere; not known is told as such.
    void tellerTellsAHandedOverResultOnce()
    {
        AnswerTeller *teller = AnswerTeller::getInstance();
        QSignalSpy told(teller, &AnswerTeller::told);
        const QVariantMap texts { { "0", "新建计划成功" }, { "", "保存失败" } };
        teller->handOver("901", texts);
        teller->handOver("902", texts);
        teller->handOver("903", QVariantMap { { "0", "新建成功" } });
        teller->answered(900, { { "result", 0 } });
        QCOMPARE(told.count(), 0);
        teller->answered(901, { { "result", 0 } });
        teller->answered(901, { { "result", 0 } });
        teller->answered(902, { { "result", 3 } });
        teller->unknown(903);
        QCOMPARE(told.count(), 3);
        QCOMPARE(told.at(0).at(0).toString(), QStringLiteral("新建计划成功"));
        QCOMPARE(told.at(1).at(0).toString(), QStringLiteral("保存失败"));
        QCOMPARE(told.at(2).at(0).toString(), AnswerTeller::notKnownText());
        QCOMPARE(teller->handedOver(), 0);
    }

    // The requests of one origin (the note upload cycle's) are counted and forgotten alone.
    void keptValuesMarkAnOrigin()
    {
        PendingAnswers pending;
        pending.ask(QStringLiteral("0"), true);
        pending.ask(QStringLiteral("0"), false);
        pending.ask(QStringLiteral("1/3"), true);
        QCOMPARE(pending.countKept(true), 2);
        pending.forgetKept(true);
        QCOMPARE(pending.count(), 1);
        QCOMPARE(pending.take(QStringLiteral("0")).kept, QVariant(false));
    }

    // The QML type: a number and its text are one key; one answer per request, oldest first;
    // takeFirst by the numbers asked under (the counters of answers that name none); waiting follows.
    void qmlTypeTakesItsOwn()
    {
        QScopedPointer<QObject> pending(makeQml());
        QVERIFY(pending);
        QCOMPARE(pending->property("waiting").toBool(), false);
        call(pending.data(), "ask", 7, QStringLiteral("row 3"));
        call(pending.data(), "ask", QStringLiteral("7"), QStringLiteral("row 5"));
        call(pending.data(), "ask", QStringLiteral("refer/2"), true);
        QCOMPARE(pending->property("count").toInt(), 3);
        QVERIFY(pending->property("waiting").toBool());
        QVERIFY(!call(pending.data(), "take", 8).isValid());
        QCOMPARE(call(pending.data(), "take", QStringLiteral("7")).toString(), QStringLiteral("row 3"));
        QCOMPARE(call(pending.data(), "take", 7.0).toString(), QStringLiteral("row 5"));
        QVERIFY(!call(pending.data(), "take", 7).isValid());
        QCOMPARE(call(pending.data(), "takeFirst").toBool(), true);
        QCOMPARE(pending->property("waiting").toBool(), false);

        call(pending.data(), "ask", 2, QStringLiteral("second"));
        call(pending.data(), "ask", 1, QStringLiteral("first"));
        call(pending.data(), "ask", 3, QStringLiteral("third"));
        QCOMPARE(call(pending.data(), "takeFirst").toString(), QStringLiteral("first"));
        call(pending.data(), "forget", 2);
        QCOMPARE(call(pending.data(), "takeFirst").toString(), QStringLiteral("third"));
        QVERIFY(!call(pending.data(), "takeFirst").isValid());
    }

    // Giving up tells the controller of each number still waiting, and waits no more.
    void qmlTypeGivesUpToItsController()
    {
        QScopedPointer<QObject> pending(makeQml());
        QVERIFY(pending);
        call(pending.data(), "ask", 4, true);
        call(pending.data(), "ask", QStringLiteral("9"), true);
        GiveUps controller;
        call(pending.data(), "giveUp", QVariant::fromValue<QObject *>(&controller));
        std::sort(controller.numbers.begin(), controller.numbers.end());
        QCOMPARE(controller.numbers, (QList<int> { 4, 9 }));
        QCOMPARE(pending->property("waiting").toBool(), false);
    }

    // Answers naming no request are the oldest request's while it waits within the bound; once
    // it waited past it, the answer that comes is nobody's, and those waiting then are forgotten:
    // a lost answer shifts no later one.
    void orderedAnswersStopAtALostOne()
    {
        qint64 now = 0;
        OrderedRequests requests(100, [&now] { return now; });
        QVariantMap answer;
        QVERIFY(!requests.takeFor(answer));
        const int first = requests.ask(QStringLiteral("13800010001"));
        now = 10;
        const int second = requests.ask(QStringLiteral("13800010009"));
        now = 50;
        PendingAnswers::Asked taken = requests.takeFor(answer);
        QCOMPARE(taken.number, first);
        QCOMPARE(taken.kept.toString(), QStringLiteral("13800010001"));
        QCOMPARE(answer.value("requestid").toInt(), first);
        taken = requests.takeFor(answer);
        QCOMPARE(taken.number, second);

        requests.ask(QStringLiteral("lost"));
        now = 60;
        requests.ask(QStringLiteral("after it"));
        now = 200;
        answer.clear();
        QVERIFY(!requests.takeFor(answer));
        QVERIFY(!answer.contains("requestid"));
        QVERIFY(requests.isEmpty());
        QVERIFY(!requests.takeFor(answer));
        const int next = requests.ask(QStringLiteral("next"));
        QCOMPARE(requests.takeFor(answer).number, next);
    }

    // What was sent on a link that went down, or on sockets the library rebuilt, is never
    // answered: it is forgotten then, and only then.
    void forgottenWhereNoAnswerWillCome_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<bool>("forgotten");
        QTest::newRow("link lost") << 1 << true;
        QTest::newRow("link back") << 0 << false;
        QTest::newRow("sockets rebuilt") << -1 << true;
    }

    void forgottenWhereNoAnswerWillCome()
    {
        QFETCH(int, event);
        QFETCH(bool, forgotten);
        QObject owner;
        PendingAnswers pending;
        pending.clearOnLinkLoss(&owner);
        pending.ask(QStringLiteral("lookup"), QStringLiteral("13800010001"));
        if (event < 0)
            emit EKSDK_NAMESPACE::EkGlobal::getInstance()->socketsReplaced();
        else
            emit EKSDK_NAMESPACE::EkEnterprise::getInstance()->HeartStat(event);
        QCOMPARE(pending.isEmpty(), forgotten);
    }
};

EK_TEST_MAIN(TestPendingAnswers)
#include "tst_pendinganswers.moc"
