/*
 * Puts calls and signals through a PeerDispatcher and checks the JSON that comes out. Sample
 * supplies methods whose parameters and results need conversion; requests go in through call() or
 * handleLine() and come back as an object with a result or an error. Signals go the other way: the
 * dispatcher hands each one to a callback, which appends it to m_signals for the test to read. The
 * table of calls spells its answers out in full, so a changed error text fails there.
 */
#include "ektest.h"
#include "peerdispatcher.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

namespace {

// Compact JSON with sorted keys: equal objects give equal texts, and a failure shows both.
QByteArray text(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

struct Point
{
    int x = 0;
    int y = 0;
};

} // namespace

Q_DECLARE_METATYPE(Point)

class Sample : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE int add(int a, int b) const { return a + b; }
    // The default argument makes moc list two methods, join(parts) and join(parts, separator). The
    // dispatcher therefore has to choose by argument count, and its arity error names both counts,
    // 1 or 2.
    Q_INVOKABLE QString join(const QStringList &parts, const QString &separator = QStringLiteral(",")) const
    {
        return parts.join(separator);
    }
    // Turning the bytes round proves that the base64 was decoded: AQID is 01 02 03, and 03 02 01
    // is AwIB.
    Q_INVOKABLE QByteArray reversed(const QByteArray &bytes) const
    {
        QByteArray result;
        for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
            result.append(*it);
        return result;
    }
    Q_INVOKABLE QVariantMap describe(const QDateTime &when, const QUuid &id, quint8 small, qint64 big) const
    {
        // UTC keeps the answer the same in whatever zone the test runs. big goes out as text
        // because 9007199254740993 is 2^53 + 1, which a JSON number held as a double would round.
        return { { QStringLiteral("when"), when.toUTC().toString(Qt::ISODateWithMs) },
            { QStringLiteral("id"), id.toString() }, { QStringLiteral("small"), small },
            { QStringLiteral("big"), QString::number(big) } };
    }
    Q_INVOKABLE Point mirror(const Point &point) const { return { -point.x, -point.y }; }

    QString name;

public slots:
    void setName(const QString &text) { name = text; }

signals:
    void changed(int count, const QString &text, bool flag, const QByteArray &bytes, const QDateTime &when,
        const QVariantMap &extra, const QUuid &id, quint16 port);
    void moved(const Point &point);

private slots:
    void hidden() { }
};

class TestPeerDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void callsAnswerWithResultOrError_data();
    void callsAnswerWithResultOrError();
    void slotChangesTheObject();
    void signalBecomesOneJsonLine();
    void recordConverterRoundTrips();
    void badLinesGetAnError();

private:
    // Goes past the text parsing of handleLine. The id is fixed at 5, and
    // callsAnswerWithResultOrError puts the same 5 into its expected reply, so change both
    // together.
    QJsonObject call(const QString &name, const QJsonArray &args)
    {
        return m_dispatcher->handle(
            { { QStringLiteral("id"), 5 }, { QStringLiteral("call"), name }, { QStringLiteral("args"), args } });
    }

    std::unique_ptr<Sample> m_sample;
    std::unique_ptr<PeerDispatcher> m_dispatcher;
    QList<QJsonObject> m_signals;
};

// QtTest runs this before each test function and each row of a data table, so no converter, name
// or recorded signal is carried over from one to the next.
void TestPeerDispatcher::init()
{
    m_signals.clear();
    m_sample = std::make_unique<Sample>();
    m_dispatcher = std::make_unique<PeerDispatcher>([this](const QJsonObject &line) { m_signals.append(line); });
    m_dispatcher->registerObject(QStringLiteral("Sample"), m_sample.get());
    // A plain function is registered under its full dotted name. It refuses by filling error; the
    // value returned then is a placeholder, as the expected reply holds the error and no result.
    m_dispatcher->registerFunction(QStringLiteral("Test.sum"), [](const QJsonArray &args, QString &error) {
        if (!PeerDispatcher::expectArguments(args, 2, error))
            return QJsonValue();
        return QJsonValue(args.at(0).toDouble() + args.at(1).toDouble());
    });
}

void TestPeerDispatcher::callsAnswerWithResultOrError_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QByteArray>("answer"); // the reply without its id

    const QByteArray uuid = "\"{67c8770b-44f1-410a-ab9a-f9b5446f13ee}\"";
    QTest::newRow("ints") << "Sample.add" << QByteArray("[2,40]") << QByteArray(R"({"result":42})");
    QTest::newRow("default left out") << "Sample.join" << QByteArray(R"([["a","b"]])")
                                      << QByteArray(R"({"result":"a,b"})");
    QTest::newRow("default given") << "Sample.join" << QByteArray(R"([["a","b"],"+"])")
                                   << QByteArray(R"({"result":"a+b"})");
    QTest::newRow("bytes as base64") << "Sample.reversed" << QByteArray(R"(["AQID"])")
                                     << QByteArray(R"({"result":"AwIB"})");
    // The offset must be honoured, not dropped: 10:00:00.250 at +08:00 is 02:00:00.250Z. 255 is
    // the largest quint8, and the qint64 is given as text to keep its last digit.
    QTest::newRow("date, uuid, quint8, qint64 text")
        << "Sample.describe"
        << QByteArray(R"(["2017-01-18T10:00:00.250+08:00",)" + uuid + R"(,255,"9007199254740993"])")
        << QByteArray(R"({"result":{"when":"2017-01-18T02:00:00.250Z","id":)" + uuid
               + R"(,"small":255,"big":"9007199254740993"}})");
    QTest::newRow("slot without result") << "Sample.setName" << QByteArray(R"(["x"])")
                                         << QByteArray(R"({"result":null})");
    QTest::newRow("function") << "Test.sum" << QByteArray("[1,2]") << QByteArray(R"({"result":3})");

    QTest::newRow("function refuses") << "Test.sum" << QByteArray("[1]")
                                      << QByteArray(R"({"error":"Test.sum: takes 2 arguments, not 1"})");
    QTest::newRow("unknown object") << "Nobody.add" << QByteArray("[]")
                                    << QByteArray(R"({"error":"unknown call: Nobody.add"})");
    QTest::newRow("no object part") << "add" << QByteArray("[]") << QByteArray(R"({"error":"unknown call: add"})");
    QTest::newRow("unknown method") << "Sample.subtract" << QByteArray("[]")
                                    << QByteArray(R"({"error":"unknown method: Sample.subtract"})");
    QTest::newRow("private slot") << "Sample.hidden" << QByteArray("[]")
                                  << QByteArray(R"({"error":"unknown method: Sample.hidden"})");
    // Signals are methods of the meta-object as well, and invoking one would emit it. The
    // dispatcher must refuse, in the same words as for a missing method.
    QTest::newRow("signal") << "Sample.moved" << QByteArray("[{}]")
                            << QByteArray(R"({"error":"unknown method: Sample.moved"})");
    QTest::newRow("arity") << "Sample.add" << QByteArray("[1]")
                           << QByteArray(R"({"error":"Sample.add takes 2 arguments, not 1"})");
    QTest::newRow("arity of overloads") << "Sample.join" << QByteArray("[]")
                                        << QByteArray(R"({"error":"Sample.join takes 1 or 2 arguments, not 0"})");
    QTest::newRow("text for int") << "Sample.add" << QByteArray(R"(["2",40])")
                                  << QByteArray(R"({"error":"Sample.add argument 1: cannot read int from \"2\""})");
    QTest::newRow("fraction for int") << "Sample.add" << QByteArray("[40,1.5]")
                                      << QByteArray(R"({"error":"Sample.add argument 2: cannot read int from 1.5"})");
    QTest::newRow("int out of range") << "Sample.add" << QByteArray("[2147483648,0]")
                                      << QByteArray(
                                             R"({"error":"Sample.add argument 1: cannot read int from 2147483648"})");
    // The type is named uchar because quint8 is a typedef and the meta-type system knows the
    // underlying type's name. The two nulls ahead of it must not be the arguments complained of.
    QTest::newRow("quint8 out of range")
        << "Sample.describe" << QByteArray(R"([null,null,256,0])")
        << QByteArray(R"({"error":"Sample.describe argument 3: cannot read uchar from 256"})");
    QTest::newRow("negative quint8") << "Sample.describe" << QByteArray(R"([null,null,-1,0])")
                                     << QByteArray(
                                            R"({"error":"Sample.describe argument 3: cannot read uchar from -1"})");
    QTest::newRow("bad date")
        << "Sample.describe" << QByteArray(R"(["yesterday",null,1,0])")
        << QByteArray(R"({"error":"Sample.describe argument 1: cannot read QDateTime from \"yesterday\""})");
    QTest::newRow("bad uuid")
        << "Sample.describe" << QByteArray(R"([null,"not-a-uuid",1,0])")
        << QByteArray(R"({"error":"Sample.describe argument 2: cannot read QUuid from \"not-a-uuid\""})");
    // The space and the exclamation mark lie outside the base64 alphabet. Qt's default decoding
    // would skip them, so this row asks for strict decoding.
    QTest::newRow("bad base64")
        << "Sample.reversed" << QByteArray(R"(["no base64!"])")
        << QByteArray(R"({"error":"Sample.reversed argument 1: cannot read QByteArray from \"no base64!\""})");
    QTest::newRow("list of non-texts")
        << "Sample.join" << QByteArray("[[1,2]]")
        << QByteArray(R"({"error":"Sample.join argument 1: cannot read QStringList from [1,2]"})");
}

void TestPeerDispatcher::callsAnswerWithResultOrError()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, answer);

    QJsonObject expected = QJsonDocument::fromJson(answer).object();
    // A slip in a table's answer parses to an empty object; without this check the row would fail
    // further down with a misleading difference.
    QVERIFY2(!expected.isEmpty(), answer.constData());
    expected.insert(QStringLiteral("id"), 5);
    const QJsonObject reply = call(name, QJsonDocument::fromJson(args).array());
    QCOMPARE(text(reply), text(expected));
}

void TestPeerDispatcher::slotChangesTheObject()
{
    QCOMPARE(call(QStringLiteral("Sample.setName"), { QStringLiteral("名字") }).value(QStringLiteral("result")),
        QJsonValue());
    QCOMPARE(m_sample->name, QStringLiteral("名字"));
}

void TestPeerDispatcher::signalBecomesOneJsonLine()
{
    const QUuid id(QStringLiteral("{67c8770b-44f1-410a-ab9a-f9b5446f13ee}"));
    // The expected text ends in +08:00, so this holds only where the process runs in a zone of
    // that offset. The 5 ms must come out padded, as .005.
    const QDateTime when(QDate(2017, 1, 18), QTime(10, 0, 0, 5)); // local time, Asia/Shanghai
    emit m_sample->changed(
        3, QStringLiteral("文本"), true, QByteArray("\x01\x02", 2), when, { { QStringLiteral("k"), 1 } }, id, 4666);

    const QByteArray expected
        = R"({"signal":"Sample.changed","args":[3,"文本",true,"AQI=",)"
          R"("2017-01-18T10:00:00.005+08:00",{"k":1},"{67c8770b-44f1-410a-ab9a-f9b5446f13ee}",4666]})";
    QCOMPARE(m_signals.size(), 1);
    QCOMPARE(text(m_signals.first()), text(QJsonDocument::fromJson(expected).object()));
}

void TestPeerDispatcher::recordConverterRoundTrips()
{
    qRegisterMetaType<Point>();
    // Without a converter a signal is still reported, with a marker naming the type in place of
    // the argument. A call in the same state is refused, since there is no value to pass.
    emit m_sample->moved({ 1, 2 });
    QCOMPARE(m_signals.last().value(QStringLiteral("args")),
        QJsonValue(QJsonArray { QJsonObject { { QStringLiteral("unconverted"), QStringLiteral("Point") } } }));
    QCOMPARE(call(QStringLiteral("Sample.mirror"), { QJsonObject() }).value(QStringLiteral("error")).toString(),
        QStringLiteral("Sample.mirror argument 1: no converter for Point"));

    // Sample was registered in init(), before this converter, so converters have to be looked up
    // when a call or signal arrives and not when the object is registered.
    m_dispatcher->converters().registerRecord<Point>(
        [](const Point &point) {
            return QJsonValue(QJsonObject { { QStringLiteral("x"), point.x }, { QStringLiteral("y"), point.y } });
        },
        [](const QJsonValue &json) {
            return Point { json[QLatin1String("x")].toInt(), json[QLatin1String("y")].toInt() };
        });

    const QJsonObject point { { QStringLiteral("x"), 1 }, { QStringLiteral("y"), -2 } };
    QCOMPARE(call(QStringLiteral("Sample.mirror"), { point }).value(QStringLiteral("result")),
        QJsonValue(QJsonObject { { QStringLiteral("x"), -1 }, { QStringLiteral("y"), 2 } }));
    emit m_sample->moved({ 7, 8 });
    // The outer parentheses keep the commas inside the braces from being taken by the preprocessor
    // as further macro arguments.
    QCOMPARE(m_signals.last(),
        (QJsonObject { { QStringLiteral("signal"), QStringLiteral("Sample.moved") },
            { QStringLiteral("args"),
                QJsonArray { QJsonObject { { QStringLiteral("x"), 7 }, { QStringLiteral("y"), 8 } } } } }));
}

void TestPeerDispatcher::badLinesGetAnError()
{
    // The line is cut off, so no id can be read and the reply must go without one. The start of
    // the message is compared and the words after it are left open.
    const QJsonObject notJson = m_dispatcher->handleLine("{\"id\":1,");
    QVERIFY(notJson.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("bad request: ")));
    QVERIFY(!notJson.contains(QStringLiteral("id")));
    QCOMPARE(m_dispatcher->handleLine("[1]").value(QStringLiteral("error")).toString(),
        QStringLiteral("bad request: not an object"));

    // The id comes back whatever its kind, so a caller can match the error to its call.
    const QJsonObject noCall = m_dispatcher->handleLine(R"({"id":"seven","args":[]})");
    QCOMPARE(noCall,
        (QJsonObject { { QStringLiteral("id"), QStringLiteral("seven") },
            { QStringLiteral("error"), QStringLiteral("bad request: no call") } }));
    QCOMPARE(m_dispatcher->handleLine(R"({"id":8,"call":"Sample.add","args":{"a":1}})")
                 .value(QStringLiteral("error"))
                 .toString(),
        QStringLiteral("bad request: args is not an array"));
    // Missing args count as an empty array, not as a bad request: the call gets as far as the
    // arity check.
    const QJsonObject noArgs = m_dispatcher->handleLine(R"({"id":9,"call":"Sample.setName"})");
    QCOMPARE(
        noArgs.value(QStringLiteral("error")).toString(), QStringLiteral("Sample.setName takes 1 arguments, not 0"));
}

EK_TEST_GUILESS_MAIN(TestPeerDispatcher)
#include "tst_peerdispatcher.moc"
