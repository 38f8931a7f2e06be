/*
 * Tests the organisation directory of a development server started inside the test process, over
 * its TCP wire protocol and its HTTP pages. Small builders at the top turn arguments into request
 * payloads; matching readers take answers apart by fixed byte offsets, so a change to a record
 * layout has to be made in both. A fresh seeded server precedes each test, and a test logs its
 * clients in, sends requests, then compares the answers with the server's own state or log.
 * Clients read their payloads strictly in arrival order, so the order of the reads in a test is
 * part of what it checks. Three tests need no client: they call the piece splitter, the change
 * batcher and the seeding directly.
 */
#include "devdirectory.h"
#include "devdirectoryseed.h"
#include "devdirectorywire.h"
#include "devhttpservice.h"
#include "devlog.h"
#include "devseed.h"
#include "devserver.h"
#include "devstate.h"
#include "devtestclient.h"
#include "ektest.h"
#include "ekwirereader.h"
#include "ekwirewriter.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>

#include <memory>

#include <poll.h>
#include <sys/socket.h>

using EKSDK_NAMESPACE::EkWireReader;
using EKSDK_NAMESPACE::EkWireWriter;

namespace {

// Goes into the server settings and into each log-in request, so the seeded accounts must share
// it. Tests also compare against it to show that a refused edit left a password alone.
const QString kPassword = QStringLiteral("seed-pw");
// Signed because the wire carries the organisation number as an i32; lookups in the server state
// use DevSeed::kOrgId directly.
const qint32 kOrg = qint32(DevSeed::kOrgId);
const quint32 kAdmin = DevSeed::kFirstEkid; // zhangwei, the administrator
const quint32 kBob = DevSeed::kFirstEkid + 1;
const quint32 kCarol = DevSeed::kFirstEkid + 2;
// Must stay above 255: a piece or batch counts its records in one byte, so 400 employees need at
// least two of them. It is also a multiple of 50, which makes the paging test meet an empty last
// page.
const int kEmployees = 400;

// Wraps a body in the frame shared by the requests here: byte 0 is 87, bytes 1 to 4 the ekid, byte
// 5 the sub-command, then the body with its length in front. The ekid in the header is not proof
// of who sends; several tests put another account there on purpose.
QByteArray orgRequest(quint32 headerEkid, quint8 subCommand, const QByteArray &body)
{
    return EkWireWriter().u8(87).u32(headerEkid).u8(subCommand).text32(body).packet();
}

// Builds the log-in, sub-command 12. The header ekid is 0 because the body identifies the account
// by its user number and password. The platform arrives as text but goes into the JSON as a
// number, so text that is not numeric would be sent as 0.
QByteArray loginRequest(quint32 ekid, const QString &device, const QString &platform = QStringLiteral("54"))
{
    const QJsonObject json { { QStringLiteral("uuid"), device }, { QStringLiteral("platform"), platform.toInt() },
        { QStringLiteral("name"), QStringLiteral("box-") + device.left(4) }, { QStringLiteral("firstlogin"), 0 } };
    const QByteArray body = EkWireWriter()
                                .i32(kOrg)
                                .u8(5)
                                .text8(DevSeed::userNoOf(ekid).toUtf8())
                                .text8(kPassword.toUtf8())
                                .text32(QJsonDocument(json).toJson())
                                .packet();
    return orgRequest(0, 12, body);
}

// Asks for what changed after the moment since; 0 asks for everything, and a date taken from an
// earlier answer asks for later changes. The body carries the administrator's phone and password,
// and the server compares the password with the session's, so this fits a connection logged in as
// kAdmin.
QByteArray changesRequest(double since)
{
    return orgRequest(kAdmin, 14,
        EkWireWriter()
            .u8(3)
            .text8(DevSeed::phoneOf(kAdmin).toUtf8())
            .text8(kPassword.toUtf8())
            .i32(kOrg)
            .text8("")
            .f64(since)
            .text32("")
            .packet());
}

// Bytes that arrived on the connection and are not read yet, once at least wanted are there or
// the wait ran out.
qint64 bytesArrived(qintptr descriptor, qint64 wanted, int waitMs)
{
    // The contents are not looked at, so the buffer stays uninitialised. Its size caps what one
    // peek can report: the result cannot exceed wanted.
    QByteArray buffer(int(wanted), Qt::Uninitialized);
    QElapsedTimer clock;
    clock.start();
    qint64 peeked = 0;
    // MSG_PEEK leaves the bytes queued for the client's own reads, and each round counts again
    // from the start of the queue, so the value is replaced, not added up. With nothing there yet,
    // recv gives -1, which is below wanted and keeps the loop going.
    while ((peeked = ::recv(int(descriptor), buffer.data(), size_t(buffer.size()), MSG_PEEK | MSG_DONTWAIT)) < wanted
        && clock.elapsed() < waitMs) {
        // Waits at most 50 ms at a time so that the clock is looked at again. Once part of the
        // bytes is there, poll returns at once, and the loop spins until the rest arrives or the
        // time is up.
        pollfd readable { int(descriptor), POLLIN, 0 };
        ::poll(&readable, 1, 50);
    }
    // Less than wanted after a timeout, and -1 when nothing had arrived at the last peek.
    return peeked;
}

// Sub-command 4; edit type 0 adds a department. The header ekid is a parameter so that a test can
// name someone other than the account logged in on the connection. The closing text "7" is the
// department's order, which the notices to other clients give back as the number 7.
QByteArray departmentEdit(quint32 headerEkid, quint8 editType, const QString &parent, const QString &deptNo,
    const QString &name, qint32 orgId = kOrg)
{
    return orgRequest(headerEkid, 4,
        EkWireWriter()
            .u8(editType)
            .i32(orgId)
            .text8(parent.toUtf8())
            .text8(deptNo.toUtf8())
            .text8(name.toUtf8())
            .text32("7")
            .packet());
}

// The editable columns of an employee row, preset to a valid new employee whose user number equals
// the phone number. A test overrides just what it is about.
struct EmployeeFields
{
    QString deptNo = QStringLiteral("1");
    QString userNo = QStringLiteral("13900000001");
    QString name = QStringLiteral("新同事");
    QString phone = QStringLiteral("13900000001");
    // Empty is allowed for a change and keeps the stored password; for a new employee it is
    // refused.
    QString password = QStringLiteral("start-pw");
    quint8 userType = 1;
    // The serial number. 0 clashes with nobody, while 2 is taken in the seeded directory.
    int order = 0;
};

// Sub-command 5. Here the header ekid names the row to edit, not the sender: 0 for a new employee,
// otherwise an existing account. Edit type 0 adds, 1 changes, 2 deletes. The telephone "010-1" is
// fixed, and the test of members' own edits looks for exactly that value.
QByteArray employeeEdit(quint32 employee, quint8 editType, const EmployeeFields &f)
{
    const QJsonObject json { { QStringLiteral("address"), QStringLiteral("上海") },
        { QStringLiteral("company"), QStringLiteral("Ekvo") }, { QStringLiteral("email"), QStringLiteral("n@e.x") },
        { QStringLiteral("order"), f.order } };
    return orgRequest(employee, 5,
        EkWireWriter()
            .u8(editType)
            .i32(kOrg)
            .text8(f.deptNo.toUtf8())
            .text8(f.userNo.toUtf8())
            .text8(f.name.toUtf8())
            .text8(f.phone.toUtf8())
            .text8("010-1")
            .text8(f.password.toUtf8())
            .text8("职员")
            .u8(f.userType)
            .text32(QJsonDocument(json).toJson())
            .packet());
}

// Sub-command 9. The header says kAdmin whoever sends it, so the refusals expected for a member
// show that the server goes by the connection's account. The byte 2 comes back in the answer.
QByteArray passwordChange(const QString &userNo, const QString &oldPassword, const QString &password)
{
    return orgRequest(kAdmin, 9,
        EkWireWriter()
            .i32(kOrg)
            .text8(userNo.toUtf8())
            .u8(2)
            .text8(oldPassword.toUtf8())
            .text8(password.toUtf8())
            .packet());
}

// [87][ekid][sub]: the sub-command of an answer, 0 when it is none.
quint8 subOf(const QByteArray &payload)
{
    // The size check comes first, so a null payload from a timed-out read gives 0 and fails a
    // comparison instead of reading out of range.
    return payload.size() > 5 && quint8(payload.at(0)) == 87 ? quint8(payload.at(5)) : 0;
}

// The full-download record bytes of the pieces, joined, and whether the counts add up.
struct Joined
{
    QByteArray records;
    // Stays -1 when no piece was read or a piece reported a failure, which keeps those cases apart
    // from an empty directory with total 0.
    int total = -1;
    int counted = 0;
    int pieces = 0;
};

// Reads each piece from byte 6: result, organisation and version, the total for the whole
// download, the count for this piece, then record bytes. The bytes must be joined before they are
// parsed, since a piece may stop in the middle of a record.
Joined joinPieces(const QList<QByteArray> &pieces)
{
    Joined joined;
    for (const QByteArray &piece : pieces) {
        EkWireReader reader(piece, 6);
        // One failure result discards everything gathered so far and gives the default Joined,
        // with counted 0 and total -1.
        if (reader.u8() != 0)
            return {};
        reader.skip(8); // orgid, version
        // The total is repeated in the pieces and not summed; the value of the last piece stands.
        joined.total = reader.i32();
        // A piece counts the records that end in it, so a split record is counted once. With
        // 10-byte records and a cut after 95 bytes, the first piece counts 9, and the tenth
        // belongs to the piece holding its last 5 bytes.
        joined.counted += reader.u8();
        joined.records += reader.rest();
        ++joined.pieces;
    }
    return joined;
}

// Employee records of the full form: the user numbers, in order.
QStringList employeeUserNos(const QByteArray &records, int count)
{
    // Walks the joined bytes field by field: ekid, a text, the user number, four more texts, a
    // byte and a long text. Fields that are not needed are still read, because reading is what
    // moves the cursor to the next record.
    QStringList userNos;
    EkWireReader reader(records);
    for (int i = 0; i < count && !reader.failed(); ++i) {
        reader.u32();
        reader.text8();
        userNos.append(QString::fromUtf8(reader.text8()));
        for (int text = 0; text < 4; ++text)
            reader.text8();
        reader.u8();
        reader.text32();
    }
    // Strict about the length: a record that runs short, or bytes left over after count records,
    // gives an empty list, so a wrong count cannot pass for a good download.
    return reader.failed() || !reader.atEnd() ? QStringList() : userNos;
}

// The result byte of an edit answer [87][ekid][4|5][result]...
int resultOf(const QByteArray &payload, int offset = 6)
{
    // Offset 6 suits answers that open with the result; answers that put the 4-byte organisation
    // number first have it at 6 + 4 = 10. Too short or null payloads give -1, which is no result
    // the tests expect.
    return payload.size() > offset ? quint8(payload.at(offset)) : -1;
}

} // namespace

class TestDevDirectory : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around every test function and around every data row, so edits
    // made for one row are gone in the next.
    void init();
    void cleanup();

    void piecesSplitOneRecordAcrossEachBoundary_data();
    void piecesSplitOneRecordAcrossEachBoundary();
    void changeBatchesHoldWholeRecords();
    void seedGrowsDeterministically();

    void fullDownloadsComeInPiecesThatJoin();
    void changesSinceAMomentReportEditsAndDeletions();
    void changeBatchesLeaveOneByOne();
    void directoryIsOnlyTheCallersOwn();
    void editsNeedAnAdministratorAndReachTheOthers_data();
    void editsNeedAnAdministratorAndReachTheOthers();
    void employeeEditsAreChecked_data();
    void employeeEditsAreChecked();
    void membersEditOnlyTheirOwnTelephone_data();
    void membersEditOnlyTheirOwnTelephone();
    void passwordChangesAreChecked_data();
    void passwordChangesAreChecked();
    void picturesAreStoredByTheirOwnerOrAnAdministrator();
    void presenceComesFromLiveSessions();
    void aSecondLogInOfAnAccountIsAnnounced();
    void httpPagesNeedTheGuidAndALogIn_data();
    void httpPagesNeedTheGuidAndALogIn();
    void httpPagesGiveTheTcpList();
    void httpSilenceHoldsOneList();
    void httpCutClosesTheNextRequestsOfOneList();
    void httpRefusalAnswersOneList();

private:
    // Gives null when connecting, the log-in or the announcement after it fails, so callers check
    // the pointer before use. With no device given, a random one is made up, and two calls for one
    // account count as two devices.
    std::unique_ptr<DevTestClient> orgLoggedIn(
        quint32 ekid, const QString &device = QString(), const QString &platform = QStringLiteral("54"));
    // The next count payloads of that sub-command the client gets; others are passed over.
    QList<QByteArray> collect(DevTestClient &client, quint8 subCommand, int count);
    // An empty object stands for a timeout as well as for a body that is no JSON object; status
    // then tells them apart, being 0 when no HTTP answer came.
    QJsonObject httpGet(const QString &path, const QUrlQuery &query, int *status = nullptr);
    QUrlQuery pageQuery(quint32 ekid, int type) const;

    std::unique_ptr<DevServer> m_server;
    // Collects the server's log lines. Several tests search it for events that send nothing to a
    // client.
    QStringList m_log;
};

void TestDevDirectory::init()
{
    DevServerSettings settings = devTestSettings(kPassword);
    settings.employees = kEmployees;
    QString error;
    m_server = startDevTestServer(settings, m_log, &error);
    QVERIFY2(m_server, qPrintable(error));
    // The HTTP helpers build their addresses from this port, so a service that is not listening is
    // caught here and not as a timeout later.
    QVERIFY(m_server->httpService().port() != 0);
}

void TestDevDirectory::cleanup()
{
    // The log is printed for failed tests alone, which keeps passing runs quiet.
    if (QTest::currentTestFailed())
        qInfo().noquote() << m_log.join(QLatin1Char('\n'));
    stopDevTestServer(m_server);
}

// Opens a connection of its own, logs in, and reads until the connection is quiet enough for a
// test: first the log-in answer, then message 126. Without taking that announcement, the first
// next() of a test would return it in place of the expected answer.
std::unique_ptr<DevTestClient> TestDevDirectory::orgLoggedIn(
    quint32 ekid, const QString &device, const QString &platform)
{
    auto client = std::make_unique<DevTestClient>(m_server->subPort());
    if (!client->connected())
        return nullptr;
    client->send(loginRequest(ekid, device.isEmpty() ? QUuid::createUuid().toString() : device, platform));
    EkWireReader reader(client->next());
    // The reads depend on && going left to right: 87, the ekid, sub-command 12, result 0. The
    // request carried ekid 0, so the ekid here shows that the server resolved the user number to
    // the right account.
    const bool ok = reader.u8() == 87 && reader.u32() == ekid && reader.u8() == 12 && reader.u8() == 0;
    // The file server's announcement that follows every log-in; the tests read what comes after.
    return ok && !client->take(126).isNull() ? std::move(client) : nullptr;
}

QList<QByteArray> TestDevDirectory::collect(DevTestClient &client, quint8 subCommand, int count)
{
    // Passed-over payloads are consumed and cannot be collected later, so a caller wanting two
    // sub-commands must ask for the one that arrives first. A null from next() ends the loop early
    // and the list is then shorter than count; callers use value(0), which turns that into a null
    // payload.
    QList<QByteArray> found;
    while (found.size() < count) {
        const QByteArray payload = client.next();
        if (payload.isNull())
            break;
        if (subOf(payload) == subCommand)
            found.append(payload);
    }
    return found;
}

QJsonObject TestDevDirectory::httpGet(const QString &path, const QUrlQuery &query, int *status)
{
    QNetworkAccessManager manager;
    // Keeps a proxy configured on the machine from getting between the test and the loopback
    // address.
    manager.setProxy(QNetworkProxy::NoProxy);
    QUrl url(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server->httpService().port()).arg(path));
    url.setQuery(query);
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    // Runs the event loop until the reply is done, 10 seconds at most. An unfinished reply falls
    // through to the lines below and yields no status and no JSON.
    EkTest::waitUntil([reply] { return reply->isFinished(); }, 10000);
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return body;
}

// The query shared by the pages: type 1 asks for the list, type 2 for changes since a DATETIME the
// caller adds. addQueryItem appends and does not replace, so a caller that wants another value for
// a key set here has to remove the key first.
QUrlQuery TestDevDirectory::pageQuery(quint32 ekid, int type) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("GUID"), QString::fromLatin1(DevHttpService::kDefaultGuid));
    query.addQueryItem(QStringLiteral("TYPE"), QString::number(type));
    query.addQueryItem(QStringLiteral("EKID"), QString::number(ekid));
    query.addQueryItem(QStringLiteral("ORGID"), QString::number(kOrg));
    query.addQueryItem(QStringLiteral("PAGELIMIT"), QStringLiteral("200"));
    return query;
}

void TestDevDirectory::piecesSplitOneRecordAcrossEachBoundary_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("recordBytes");
    QTest::addColumn<int>("pieceBytes");
    QTest::addColumn<int>("pieces");

    // No records still make one piece, so that the client gets an answer with total 0.
    QTest::newRow("none") << 0 << 10 << 100 << 1;
    QTest::newRow("all in one") << 5 << 10 << 100 << 1;
    // 10 records of 10 bytes fill the 100 bytes exactly; that must not open an empty second piece.
    QTest::newRow("exactly full") << 10 << 10 << 100 << 1;
    QTest::newRow("three pieces") << 25 << 10 << 100 << 3;
    // The 1200 bytes would fit easily; here the one-byte count forces the cut. 600 records end as
    // 255 + 255 + 90, which is 3 pieces.
    QTest::newRow("255 records at most") << 600 << 2 << 100000 << 3;
    // A single record spans several pieces, so some pieces count 0 records. 750 bytes in 7 pieces
    // also means that at least one piece carries over 100 record bytes: the piece size is a target
    // and not a strict limit.
    QTest::newRow("a record longer than a piece") << 3 << 250 << 100 << 7;
}

void TestDevDirectory::piecesSplitOneRecordAcrossEachBoundary()
{
    QFETCH(int, records);
    QFETCH(int, recordBytes);
    QFETCH(int, pieceBytes);
    QFETCH(int, pieces);

    QList<QByteArray> input;
    QList<int> ends;
    for (int i = 0; i < records; ++i) {
        // The fill letter changes from record to record, so pieces joined in the wrong order would
        // usually differ from the input.
        input.append(QByteArray(recordBytes, char('a' + i % 26)));
        // Where each record ends in the joined bytes: 10, 20, 30 and so on for 10-byte records.
        ends.append((i + 1) * recordBytes);
    }
    DevOrganisation organisation;
    organisation.orgId = 7;
    const QList<QByteArray> out = DevDirectoryWire::fullPieces(42, 6, organisation, input, pieceBytes);
    QCOMPARE(out.size(), pieces);

    const Joined joined = joinPieces(out);
    QCOMPARE(joined.records, input.join());
    QCOMPARE(joined.total, records);
    QCOMPARE(joined.counted, records);
    int offset = 0;
    int ended = 0;
    for (int i = 0; i < out.size(); ++i) {
        // The count sits at byte 19: 6 bytes of header, 1 of result, 8 of organisation and
        // version, 4 of total.
        EkWireReader reader(out.at(i), 19);
        const int count = reader.u8();
        QVERIFY(count <= 255);
        // Runs over the pieces so far, so counting the ends up to it gives the records finished by
        // now; taking away those of earlier pieces leaves this piece's share. If 9 had ended
        // before and 20 have ended now, the piece must say 11.
        offset += reader.rest().size();
        // Each piece's count is the records that end inside it; every cut but the last lies
        // inside a record.
        const int endedHere
            = int(std::count_if(ends.begin(), ends.end(), [&](int end) { return end <= offset; })) - ended;
        QCOMPARE(count, endedHere);
        ended += count;
        // The last piece is left out because it has to end on a record boundary, the end of the
        // last record.
        if (i + 1 < out.size())
            QVERIFY2(!ends.contains(offset), qPrintable(QStringLiteral("piece %1 ends on a record boundary").arg(i)));
    }
}

void TestDevDirectory::changeBatchesHoldWholeRecords()
{
    QList<QByteArray> records;
    // Lengths run 3, 4, 5, 6, 7 and repeat, 25 bytes for five records and 3500 in total. With 1000
    // bytes to a batch that takes at least four batches, and batches cannot come out even by
    // having equal records.
    for (int i = 0; i < 700; ++i)
        records.append(QByteArray(3 + i % 5, 'x'));
    DevOrganisation organisation;
    // Each batch is handed on as soon as it is full, before the records after it come.
    QList<QByteArray> batches;
    QList<int> addedBefore; // records added when each batch was handed on
    int added = 0;
    DevDirectoryWire::ChangeBatcher batcher(
        1, 15, organisation, 123.5,
        [&](const QByteArray &batch) {
            batches.append(batch);
            addedBefore.append(added);
        },
        1000);
    for (const QByteArray &record : qAsConst(records)) {
        batcher.add(record);
        // Raised after add returns. A batch handed on from inside add, because the new record no
        // longer fits, therefore sees exactly the number of records already batched; that is what
        // makes the comparison with addedBefore below exact.
        ++added;
    }
    // Hands on the last batch, which no further record pushes out.
    batcher.finish();
    QVERIFY(batches.size() > 2);
    QByteArray joined;
    int counted = 0;
    for (int i = 0; i < batches.size(); ++i) {
        // From byte 6: result, organisation and version, the date, an empty text, 4 more bytes,
        // the count, then the records. Unlike a full download, the batch carries a date.
        EkWireReader reader(batches.at(i), 6);
        QCOMPARE(reader.u8(), quint8(0));
        reader.skip(8);
        QCOMPARE(reader.f64(), 123.5);
        QCOMPARE(reader.text32(), QByteArray());
        reader.skip(4);
        const int count = reader.u8();
        const QByteArray bytes = reader.rest();
        QVERIFY(count > 0 && count <= 255 && bytes.size() <= 1000);
        // Equal to a run of complete input records, so no batch starts or stops inside one. That
        // is the difference from the pieces of a full download.
        QCOMPARE(bytes, records.mid(counted, count).join());
        counted += count;
        joined += bytes;
        QCOMPARE(addedBefore.at(i), counted);
    }
    QCOMPARE(counted, records.size());
    // Nothing changed: still one batch, with its date.
    batches.clear();
    // finish without a single add: the client still needs the date to ask from next time.
    DevDirectoryWire::ChangeBatcher(1, 15, organisation, 1, [&](const QByteArray &batch) {
        batches.append(batch);
    }).finish();
    QCOMPARE(batches.size(), 1);
}

void TestDevDirectory::seedGrowsDeterministically()
{
    const auto directory = [](int employees) {
        DevState state(QString(), employees);
        DevSeed::seed(state, kPassword);
        return state;
    };
    // Kept in a variable while the test runs, since the organisation and account pointers below
    // refer into it.
    const DevState big = directory(1000);
    const DevOrganisation *organisation = big.findOrganisation(DevSeed::kOrgId);
    const QList<const DevAccount *> employees = DevDirectory::employees(*organisation);
    QCOMPARE(employees.size(), 1000);
    // Sets drop duplicates, so a set size of 1000 proves that the values are unique over the 1000
    // employees.
    QSet<QString> phones;
    QSet<QString> userNos;
    QSet<int> orders;
    for (const DevAccount *account : employees) {
        phones.insert(account->phone);
        userNos.insert(account->userNo);
        orders.insert(account->order);
        // An employee may not point to a department that does not exist.
        QVERIFY2(DevDirectory::findDepartment(*organisation, account->deptNo), qPrintable(account->deptNo));
        QVERIFY(!account->name.isEmpty());
    }
    QCOMPARE(phones.size(), 1000);
    QCOMPARE(userNos.size(), 1000);
    QCOMPARE(orders.size(), 1000);
    // Adding 49 before dividing by 50 rounds up: 1044 / 50 is 20 in whole numbers, so 24
    // departments are expected.
    QCOMPARE(DevDirectory::departments(*organisation).size(), 4 + (995 + 49) / 50);
    // The same count gives the same directory; the named employees stay first.
    const DevState again = directory(1000);
    const QList<const DevAccount *> second = DevDirectory::employees(*again.findOrganisation(DevSeed::kOrgId));
    for (int i = 0; i < employees.size(); ++i) {
        QCOMPARE(second.at(i)->ekid, employees.at(i)->ekid);
        QCOMPARE(second.at(i)->name, employees.at(i)->name);
        QCOMPARE(second.at(i)->deptNo, employees.at(i)->deptNo);
    }
    QCOMPARE(employees.first()->userNo, QStringLiteral("zhangwei"));
    // A small count keeps the named ones.
    QCOMPARE(DevDirectory::employees(*directory(0).findOrganisation(DevSeed::kOrgId)).size(), DevSeed::kNamedCount);
}

void TestDevDirectory::fullDownloadsComeInPiecesThatJoin()
{
    auto admin = orgLoggedIn(kAdmin);
    QVERIFY(admin);
    // An empty department number asks for the employees of the whole organisation.
    admin->send(orgRequest(kAdmin, 7, EkWireWriter().i32(kOrg).text8("").text32("").packet()));
    QList<QByteArray> pieces;
    Joined joined;
    // Joins everything received again on each round and stops when the counts reach 400. A failed
    // piece resets the joined count to 0, so the loop then reads on until next() gives null and
    // the check inside fails.
    while ((joined = joinPieces(pieces)).counted < kEmployees || pieces.isEmpty()) {
        const QByteArray payload = admin->next();
        QVERIFY(!payload.isNull());
        QCOMPARE(subOf(payload), quint8(7));
        pieces.append(payload);
    }
    QVERIFY2(joined.pieces > 1, "a directory of this size comes in several pieces");
    QCOMPARE(joined.total, kEmployees);
    QStringList expected;
    for (const DevAccount *account : DevDirectory::employees(*m_server->state().findOrganisation(DevSeed::kOrgId)))
        expected.append(account->userNo);
    // Compares order as well as content: the download must follow the order in which the state
    // lists its employees.
    QCOMPARE(employeeUserNos(joined.records, kEmployees), expected);

    // One department's employees; an unknown department is a failure result.
    admin->send(orgRequest(kAdmin, 7, EkWireWriter().i32(kOrg).text8("3").text32("").packet()));
    // One payload is read, so this relies on the department fitting in a single piece.
    const Joined market = joinPieces({ admin->next() });
    QCOMPARE(employeeUserNos(market.records, market.total).contains(QStringLiteral("lina")), true);
    admin->send(orgRequest(kAdmin, 7, EkWireWriter().i32(kOrg).text8("nope").text32("").packet()));
    QCOMPARE(resultOf(admin->next()), 2);

    // Departments: every one, with its employee count.
    admin->send(orgRequest(kAdmin, 6, EkWireWriter().i32(kOrg).text32("").packet()));
    const Joined departments = joinPieces({ admin->next() });
    QCOMPARE(departments.total, DevDirectory::departments(*m_server->state().findOrganisation(DevSeed::kOrgId)).size());
    // Department records hold the parent number, the own number, the name and the employee count.
    // Just the first is checked field by field.
    EkWireReader reader(departments.records);
    QCOMPARE(reader.text8(), QByteArray()); // a top-level department: no parent number
    QCOMPARE(reader.text8(), QByteArray("1"));
    QCOMPARE(QString::fromUtf8(reader.text8()), QStringLiteral("总经办"));
    QCOMPARE(reader.i32(), 1); // zhangwei
}

void TestDevDirectory::changesSinceAMomentReportEditsAndDeletions()
{
    auto admin = orgLoggedIn(kAdmin);
    QVERIFY(admin);
    const auto changes = [&](double since) { admin->send(changesRequest(since)); };
    // Everything: department batches, then employee batches, all with the same date.
    changes(0);
    QList<QByteArray> departmentBatches;
    QList<QByteArray> employeeBatches;
    int employees = 0;
    double lastDate = 0;
    // No end marker is looked for; the loop ends when the employee counts add up to 400. The
    // department count is read but not added.
    while (employees < kEmployees) {
        const QByteArray payload = admin->next();
        QVERIFY(!payload.isNull());
        EkWireReader reader(payload, 6);
        QCOMPARE(reader.u8(), quint8(0));
        reader.skip(8);
        lastDate = reader.f64();
        reader.text32();
        reader.skip(4);
        const int count = reader.u8();
        if (subOf(payload) == 14) {
            // Once an employee batch has come, a department batch is out of order.
            QVERIFY(employeeBatches.isEmpty());
            departmentBatches.append(payload);
        } else {
            QCOMPARE(subOf(payload), quint8(15));
            employeeBatches.append(payload);
            employees += count;
        }
    }
    QCOMPARE(departmentBatches.size(), 1);
    QCOMPARE(employees, kEmployees);

    // Since that date: only what changed after it, deletions included.
    EmployeeFields bob;
    bob.userNo = QStringLiteral("wangfang");
    bob.name = QStringLiteral("王芳芳");
    bob.phone = DevSeed::phoneOf(kBob);
    bob.deptNo = QStringLiteral("4");
    // An empty password in a change keeps the old one.
    bob.password.clear();
    admin->send(employeeEdit(kBob, 1, bob));
    QCOMPARE(resultOf(admin->next()), 0);
    // The row is found by the ekid in the header: the default fields name a different user number,
    // yet the deletion is reported below for lina.
    admin->send(employeeEdit(kCarol, 2, EmployeeFields()));
    QCOMPARE(resultOf(admin->next()), 0);
    // The date of the first answer is the starting point, so the 400 rows already sent must not
    // come again, only the two edits.
    changes(lastDate);
    // The department batch of the same answer arrives first and is passed over here.
    const QList<QByteArray> batches = collect(*admin, 15, 1);
    QCOMPARE(batches.size(), 1);
    // The count is at byte 31: 6 header, 1 result, 8 organisation and version, 8 date, 4 for the
    // length of the empty text, and 4 more.
    EkWireReader reader(batches.first(), 31);
    QCOMPARE(reader.u8(), quint8(2));
    QMap<QString, int> editTypes;
    for (int i = 0; i < 2; ++i) {
        reader.u32();
        reader.text8();
        const QString userNo = QString::fromUtf8(reader.text8());
        for (int text = 0; text < 4; ++text)
            reader.text8();
        reader.u8();
        // A change record has one byte more than a full one, the edit type, just before the
        // closing text.
        editTypes.insert(userNo, reader.u8());
        reader.text32();
    }
    // The default -1 matters: a missing entry would otherwise read as 0, the edit type of an
    // addition.
    QCOMPARE(editTypes.value(QStringLiteral("wangfang"), -1), 1);
    QCOMPARE(editTypes.value(QStringLiteral("lina"), -1), 2);

    // The session's password must come with the request.
    admin->send(orgRequest(
        kAdmin, 14, EkWireWriter().u8(3).text8("x").text8("wrong").i32(kOrg).text8("").f64(0).text32("").packet()));
    // The refusal comes once for departments and once for employees. Sub-command 14 must be
    // collected first, because collecting 15 would throw away the 14 that precedes it.
    QCOMPARE(resultOf(collect(*admin, 14, 1).value(0)), 3);
    QCOMPARE(resultOf(collect(*admin, 15, 1).value(0)), 3);
}

// A server streams a long answer: each batch is on its way to the client before the next is built,
// not held until the whole answer is ready.
void TestDevDirectory::changeBatchesLeaveOneByOne()
{
    auto admin = orgLoggedIn(kAdmin);
    QVERIFY(admin);
    // Fetched before the request goes out, so the log sink can look at the connection itself
    // without going through the client's socket object.
    const qintptr descriptor = admin->socket.socketDescriptor();
    int batchesSent = 0;
    qint64 bytesSent = 0;
    qint64 sentBeforeTheThird = -1;
    qint64 arrivedBeforeTheThird = -1;
    const QRegularExpression batchSent(QStringLiteral("^send tcp/sub .* cmd=87 len=(\\d+)$"));
    // Still on the stand-in's thread, about to send the third batch: the two before it should be
    // on the client's connection already.
    DevLog::setSink([&](const QString &line) {
        m_log.append(line);
        const QRegularExpressionMatch sent = batchSent.match(line);
        if (!sent.hasMatch())
            return;
        // The lengths are added after this check, so at the third send bytesSent is the sum of the
        // first two messages, and the third is not yet expected on the connection.
        if (++batchesSent == 3) {
            sentBeforeTheThird = bytesSent;
            arrivedBeforeTheThird = bytesArrived(descriptor, bytesSent, kAnswerWaitMs);
        }
        bytesSent += sent.captured(1).toInt();
    });
    admin->send(changesRequest(0));
    // Three employee batches behind one department batch, so more than three sends are logged by
    // the time this returns.
    QVERIFY(!collect(*admin, 15, 3).isEmpty());
    // From here on the lines go to m_log alone and later sends no longer change the figures
    // compared below.
    DevLog::setSink([this](const QString &line) { m_log.append(line); });
    // Has to come before the comparison: with fewer than three sends both byte figures would still
    // be -1 and would compare as equal.
    QVERIFY2(batchesSent > 3, qPrintable(QString::number(batchesSent)));
    QVERIFY2(arrivedBeforeTheThird >= sentBeforeTheThird,
        qPrintable(QStringLiteral("%1 bytes on the connection of the %2 sent")
                       .arg(arrivedBeforeTheThird)
                       .arg(sentBeforeTheThird)));
}

void TestDevDirectory::directoryIsOnlyTheCallersOwn()
{
    auto bob = orgLoggedIn(kBob);
    QVERIFY(bob);
    const qint32 other = kOrg + 1;
    // Puts a second organisation into the state, so the refusals that follow are about membership
    // and not about an organisation that does not exist.
    m_server->state().organisation(quint32(other)).name = QStringLiteral("别家");
    bob->send(orgRequest(kBob, 6, EkWireWriter().i32(other).text32("").packet()));
    QCOMPARE(resultOf(bob->next()), 1);
    bob->send(orgRequest(kBob, 40, EkWireWriter().i32(other).text32("").packet()));
    QCOMPARE(resultOf(bob->next()), 1);
    bob->send(orgRequest(kBob, 40, EkWireWriter().i32(kOrg).text32("").packet()));
    EkWireReader count(bob->next(), 6);
    QCOMPARE(count.u8(), quint8(0));
    QCOMPARE(count.i32(), kOrg);
    // The fallback -1 keeps a missing key or a broken body from reading as the expected 0.
    QCOMPARE(QJsonDocument::fromJson(count.text16()).object().value(QStringLiteral("gettype")).toInt(-1), 0);

    // Details and search within the own organisation only.
    bob->send(orgRequest(kBob, 41, EkWireWriter().i32(kOrg).u32(kCarol).text32("").packet()));
    // These answers repeat the organisation number at bytes 6 to 9, hence the start at 10.
    EkWireReader details(bob->next(), 10);
    QCOMPARE(details.u8(), quint8(0));
    const QJsonObject carol = QJsonDocument::fromJson(details.text16()).object();
    QCOMPARE(carol.value(QStringLiteral("userid")).toString(), QStringLiteral("lina"));
    QCOMPARE(carol.value(QStringLiteral("job")).toString(), QStringLiteral("市场专员"));
    bob->send(orgRequest(kBob, 41, EkWireWriter().i32(kOrg).u32(DevSeed::kDepartedEkid).text32("").packet()));
    QCOMPARE(resultOf(bob->next(), 10), 1);

    // Capital letters on purpose: the match with user number lina must ignore case.
    bob->send(orgRequest(kBob, 27, EkWireWriter().i32(kOrg).text16(R"({"search":"LINA"})").packet()));
    EkWireReader search(bob->next(), 10);
    const QJsonObject found = QJsonDocument::fromJson(search.text16()).object();
    QCOMPARE(found.value(QStringLiteral("allcount")).toInt(), 1);
    QCOMPARE(
        found.value(QStringLiteral("userlist")).toArray().at(0).toObject().value(QStringLiteral("name")).toString(),
        QStringLiteral("李娜"));
    // A search in a foreign organisation is answered with zero hits and not with a failure result.
    bob->send(orgRequest(kBob, 27, EkWireWriter().i32(other).text16(R"({"search":"lina"})").packet()));
    EkWireReader elsewhere(bob->next(), 10);
    QCOMPARE(QJsonDocument::fromJson(elsewhere.text16()).object().value(QStringLiteral("allcount")).toInt(-1), 0);

    // Not logged in: nothing answered.
    DevTestClient stranger(m_server->subPort());
    QVERIFY(stranger.connected());
    // The header claims the administrator, but this connection has not logged in.
    stranger.send(orgRequest(kAdmin, 7, EkWireWriter().i32(kOrg).text8("").text32("").packet()));
    QVERIFY(EkTest::waitUntil(
        [&] { return m_log.contains(QStringLiteral("employee download from a client not logged in, dropped")); },
        5000));
    // Silence cannot be waited for, so the log line above marks the point where the request has
    // been handled; after it, an empty queue means something.
    QVERIFY(stranger.received.isEmpty());
}

void TestDevDirectory::editsNeedAnAdministratorAndReachTheOthers_data()
{
    QTest::addColumn<quint32>("editor");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("administrator") << kAdmin << true;
    QTest::newRow("member") << kBob << false;
}

void TestDevDirectory::editsNeedAnAdministratorAndReachTheOthers()
{
    QFETCH(quint32, editor);
    QFETCH(bool, accepted);
    const quint32 other = editor == kAdmin ? kBob : kAdmin;
    auto editing = orgLoggedIn(editor);
    auto watching = orgLoggedIn(other);
    auto carol = orgLoggedIn(kCarol);
    QVERIFY(editing && watching && carol);
    DevOrganisation &organisation = m_server->state().organisation(DevSeed::kOrgId);
    // Read after the log-ins and before the edits, so the difference below comes from the edits
    // alone.
    const int version = organisation.version;

    // The header names the administrator: the connection's account is the one that acts.
    editing->send(departmentEdit(kAdmin, 0, QStringLiteral("2"), QStringLiteral("77"), QStringLiteral("测试组")));
    const QByteArray answer = editing->next();
    QCOMPARE(subOf(answer), quint8(4));
    QCOMPARE(resultOf(answer), accepted ? 0 : 1);
    EmployeeFields fields;
    // For the member the department named is one that exists, so the refusal cannot be down to the
    // missing department 77.
    fields.deptNo = accepted ? QStringLiteral("77") : QStringLiteral("1");
    editing->send(employeeEdit(0, 0, fields));
    QCOMPARE(resultOf(editing->next()), accepted ? 0 : 1);

    if (!accepted) {
        QCOMPARE(organisation.version, version);
        QVERIFY(!DevDirectory::findDepartment(organisation, QStringLiteral("77")));
        QVERIFY(!m_server->state().findEmployee(DevSeed::kOrgId, fields.userNo));
        QVERIFY(m_log.contains(QStringLiteral("department edit ekid=%1 refused: not an administrator").arg(editor)));
        // Nothing reaches the others.
        editing->send(orgRequest(editor, 40, EkWireWriter().i32(kOrg).text32("").packet()));
        // A full round trip after the refused edits gives a wrongly sent notice the time to arrive
        // before the queues are checked.
        QCOMPARE(subOf(editing->next()), quint8(40));
        QVERIFY(watching->received.isEmpty() && carol->received.isEmpty());
        return;
    }
    // One step for the department and one for the employee.
    QCOMPARE(organisation.version, version + 2);
    // Both watchers must get the two notices in the order of the edits: the department first, so
    // that the employee's department is known when the employee arrives.
    for (DevTestClient *client : { watching.get(), carol.get() }) {
        // Starts at byte 5, the sub-command. A notice has no result byte; the organisation number
        // follows directly.
        EkWireReader department(client->next(), 5);
        QCOMPARE(department.u8(), quint8(21));
        QCOMPARE(department.i32(), kOrg);
        const QJsonObject json = QJsonDocument::fromJson(department.text16()).object();
        QCOMPARE(json.value(QStringLiteral("deptno")).toString(), QStringLiteral("77"));
        QCOMPARE(json.value(QStringLiteral("parentno")).toString(), QStringLiteral("2"));
        QCOMPARE(json.value(QStringLiteral("edittype")).toInt(-1), 0);
        QCOMPARE(json.value(QStringLiteral("order")).toInt(), 7);

        EkWireReader employee(client->next(), 1);
        // The header of an employee notice carries the employee's ekid. The request said 0, so
        // this is the number the server gave out, and it is compared with the state below.
        const quint32 ekid = employee.u32();
        QCOMPARE(employee.u8(), quint8(16));
        QCOMPARE(employee.u8(), quint8(0));
        QCOMPARE(employee.i32(), kOrg);
        QCOMPARE(QString::fromUtf8(employee.text8()), fields.userNo);
        QCOMPARE(QString::fromUtf8(employee.text8()), QStringLiteral("77"));
        QCOMPARE(QString::fromUtf8(employee.text8()), fields.name);
        QCOMPARE(m_server->state().findEmployee(DevSeed::kOrgId, fields.userNo)->ekid, ekid);
    }
    // The editor hears only its answers.
    QVERIFY(editing->received.isEmpty());
}

void TestDevDirectory::employeeEditsAreChecked_data()
{
    QTest::addColumn<quint32>("employee");
    QTest::addColumn<int>("editType");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("deptNo");
    QTest::addColumn<int>("result");

    const QString fresh = QStringLiteral("13911112222");
    QTest::newRow("new") << 0u << 0 << fresh << "pw" << 0 << "1" << 0;
    QTest::newRow("new without password") << 0u << 0 << fresh << "" << 0 << "1" << 1;
    // The phone number is checked apart from the user number: seeded user numbers are names, so
    // here it is the phone that clashes. Result 2 stands for that and 3 for a serial number in
    // use.
    QTest::newRow("new with a phone in use") << 0u << 0 << DevSeed::phoneOf(kBob) << "pw" << 0 << "1" << 2;
    QTest::newRow("new with a serial number in use") << 0u << 0 << fresh << "pw" << 2 << "1" << 3;
    QTest::newRow("new in no department") << 0u << 0 << fresh << "pw" << 0 << "999" << 1;
    // Edit type 0 with an existing ekid in the header is refused; an addition must not overwrite
    // an account.
    QTest::newRow("new under someone's account") << kBob << 0 << fresh << "pw" << 0 << "1" << 1;
    QTest::newRow("change keeps the password when none comes") << kBob << 1 << fresh << "" << 0 << "1" << 0;
    QTest::newRow("unknown edit type") << kBob << 7 << fresh << "pw" << 0 << "1" << 1;
}

void TestDevDirectory::employeeEditsAreChecked()
{
    QFETCH(quint32, employee);
    QFETCH(int, editType);
    QFETCH(QString, phone);
    QFETCH(QString, password);
    QFETCH(int, order);
    QFETCH(QString, deptNo);
    QFETCH(int, result);

    auto admin = orgLoggedIn(kAdmin);
    QVERIFY(admin);
    EmployeeFields fields;
    // A new employee's user number follows the phone of the row, so no two columns need to be kept
    // in step; otherwise the row edited is the one of kBob.
    fields.userNo = editType == 0 ? phone : QStringLiteral("wangfang");
    fields.phone = phone;
    fields.password = password;
    fields.order = order;
    fields.deptNo = deptNo;
    admin->send(employeeEdit(employee, quint8(editType), fields));
    QCOMPARE(resultOf(admin->next()), result);
    // Looks at the state to show that the new phone was stored while the empty password of the
    // request left the old one in place.
    if (editType == 1 && result == 0) {
        const DevAccount *bob = m_server->state().findAccount(kBob);
        QCOMPARE(bob->phone, phone);
        QCOMPARE(bob->password, kPassword);
    }
}

// A member changes its own telephone number and nothing else of its row; every other edit a
// member sends is refused.
void TestDevDirectory::membersEditOnlyTheirOwnTelephone_data()
{
    QTest::addColumn<quint32>("employee");
    QTest::addColumn<int>("editType");
    QTest::addColumn<int>("result");
    QTest::newRow("own row") << kBob << 1 << 0;
    QTest::newRow("another's row") << kCarol << 1 << 1;
    QTest::newRow("a new member") << 0u << 0 << 1;
    QTest::newRow("own row deleted") << kBob << 2 << 1;
}

void TestDevDirectory::membersEditOnlyTheirOwnTelephone()
{
    QFETCH(quint32, employee);
    QFETCH(int, editType);
    QFETCH(int, result);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(bob);
    // Copies and not pointers, since the edit changes the accounts in place.
    const DevAccount bobBefore = *m_server->state().findAccount(kBob);
    const DevAccount carolBefore = *m_server->state().findAccount(kCarol);
    EmployeeFields fields;
    fields.userNo = employee == kCarol ? QStringLiteral("lina") : QStringLiteral("wangfang");
    // The name, phone and user type all differ from the stored row, so a server that took over
    // more than the telephone would show up in the checks below.
    fields.name = QStringLiteral("改过的名字");
    fields.userType = 0;
    bob->send(employeeEdit(employee, quint8(editType), fields));
    // Result 0 even though the request asked for more than is allowed: the extra columns are
    // ignored, not refused.
    QCOMPARE(resultOf(bob->next()), result);
    const DevAccount *bobAfter = m_server->state().findAccount(kBob);
    QCOMPARE(bobAfter->tel, result == 0 ? QStringLiteral("010-1") : bobBefore.tel);
    QCOMPARE(bobAfter->name, bobBefore.name);
    QCOMPARE(bobAfter->phone, bobBefore.phone);
    QVERIFY(!bobAfter->administrator && !bobAfter->deleted);
    const DevAccount *carolAfter = m_server->state().findAccount(kCarol);
    QCOMPARE(carolAfter->tel, carolBefore.tel);
    QCOMPARE(carolAfter->name, carolBefore.name);
    // The user number a new member would have had; it must be unknown after every row.
    QVERIFY(!m_server->state().findEmployee(DevSeed::kOrgId, QStringLiteral("13900000001")));
}

void TestDevDirectory::passwordChangesAreChecked_data()
{
    QTest::addColumn<quint32>("caller");
    QTest::addColumn<QString>("userNo");
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("result");

    QTest::newRow("member, own, with the old one") << kBob << "wangfang" << kPassword << "new-pw-1" << 0;
    QTest::newRow("member, own, without the old one") << kBob << "wangfang"
                                                      << ""
                                                      << "new-pw-1" << 1;
    QTest::newRow("member, own, wrong old one") << kBob << "wangfang"
                                                << "guess"
                                                << "new-pw-1" << 3;
    // The seeded passwords are equal, so the old password given is right for lina too. The refusal
    // is about who asks, not about the password.
    QTest::newRow("member resets another's") << kBob << "lina" << kPassword << "new-pw-1" << 1;
    QTest::newRow("member resets another's, no old one") << kBob << "lina"
                                                         << ""
                                                         << "new-pw-1" << 1;
    QTest::newRow("administrator resets a member's") << kAdmin << "lina"
                                                     << ""
                                                     << "new-pw-1" << 0;
    QTest::newRow("administrator, own, without the old one") << kAdmin << "zhangwei"
                                                             << ""
                                                             << "new-pw-1" << 0;
    QTest::newRow("empty new password") << kAdmin << "lina"
                                        << ""
                                        << "" << 1;
    QTest::newRow("no such employee") << kAdmin << "nobody"
                                      << ""
                                      << "new-pw-1" << 2;
}

void TestDevDirectory::passwordChangesAreChecked()
{
    QFETCH(quint32, caller);
    QFETCH(QString, userNo);
    QFETCH(QString, oldPassword);
    QFETCH(QString, password);
    QFETCH(int, result);

    auto client = orgLoggedIn(caller);
    QVERIFY(client);
    client->send(passwordChange(userNo, oldPassword, password));
    // Here the result comes last: organisation number, user number, the byte 2, then the result.
    EkWireReader answer(client->next(), 6);
    QCOMPARE(answer.i32(), kOrg);
    QCOMPARE(QString::fromUtf8(answer.text8()), userNo);
    QCOMPARE(answer.u8(), quint8(2));
    QCOMPARE(int(answer.u8()), result);
    const DevAccount *target = m_server->state().findEmployee(DevSeed::kOrgId, userNo);
    // Null in the row with the unknown employee, where there is no password to compare.
    if (target)
        QCOMPARE(target->password, result == 0 ? password : kPassword);
}

void TestDevDirectory::picturesAreStoredByTheirOwnerOrAnAdministrator()
{
    auto admin = orgLoggedIn(kAdmin);
    auto bob = orgLoggedIn(kBob);
    QVERIFY(admin && bob);
    // The length is given because the data is binary. The loop adds 3000 bytes that run through
    // all 256 values, 7 and 256 having no common factor, so zero bytes have to survive storing and
    // fetching as well.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 3000; ++i)
        png.append(char(i * 7 % 256));
    // Stores a picture and gives the result, or -1 when the answer does not repeat the owner and
    // packet number sent. collect passes over notices that reach the same client in between.
    const auto store = [&](DevTestClient &client, quint32 owner, const QByteArray &data, qint32 packId) {
        client.send(orgRequest(0, 22, EkWireWriter().i32(kOrg).u32(owner).u8(0).i32(packId).text32(data).packet()));
        EkWireReader answer(collect(client, 22, 1).value(0), 10);
        const quint32 echoedOwner = answer.u32();
        answer.u8();
        const bool echoed = echoedOwner == owner && answer.i32() == packId;
        return echoed ? int(answer.u8()) : -1;
    };
    QCOMPARE(store(*bob, kBob, png, 5), 0);
    // The others hear that the employee changed (edit type 1); the storing connection does not.
    const QByteArray pushed = admin->next();
    QCOMPARE(subOf(pushed), quint8(16));
    QCOMPARE(EkWireReader(pushed, 1).u32(), kBob);
    // Byte 6 follows the ekid and the sub-command and holds the edit type.
    QCOMPARE(int(pushed.at(6)), 1);
    QCOMPARE(store(*bob, kCarol, "not mine", 6), 1);
    QCOMPARE(store(*admin, kCarol, "set by the administrator", 7), 0);
    QCOMPARE(EkWireReader(collect(*bob, 16, 1).value(0), 1).u32(), kCarol);

    admin->send(orgRequest(0, 23, EkWireWriter().i32(kOrg).u32(kBob).u8(0).i32(9).text32("").packet()));
    EkWireReader fetched(admin->next(), 10);
    QCOMPARE(fetched.u32(), kBob);
    QCOMPARE(fetched.u8(), quint8(0));
    QCOMPARE(fetched.i32(), 9);
    QCOMPARE(fetched.i32(), 1);
    QCOMPARE(fetched.text32(), png);

    // A last date of "0" asks for everyone with a picture: two owners, since the store that was
    // refused left nothing behind.
    admin->send(orgRequest(0, 24, EkWireWriter().i32(kOrg).u8(1).text16(R"({"lastdate":"0"})").packet()));
    EkWireReader list(admin->next(), 10);
    QCOMPARE(list.u8(), quint8(1));
    QCOMPARE(list.i32(), 2);
    QCOMPARE(list.u32(), kBob);
    QCOMPARE(list.u32(), kCarol);
    const QString lastDate
        = QJsonDocument::fromJson(list.text16()).object().value(QStringLiteral("lastdate")).toString();
    QVERIFY(QDateTime::fromString(lastDate, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());
}

void TestDevDirectory::presenceComesFromLiveSessions()
{
    auto admin = orgLoggedIn(kAdmin);
    const QString phoneDevice = QUuid::createUuid().toString();
    auto bobDesktop = orgLoggedIn(kBob);
    // A second connection of the same account with its own device and platform 3, beside the
    // desktop's 54.
    auto bobPhone = orgLoggedIn(kBob, phoneDevice, QStringLiteral("3"));
    QVERIFY(admin && bobDesktop && bobPhone);

    admin->send(orgRequest(kAdmin, 26, EkWireWriter().i32(kOrg).u32(kBob).packet()));
    EkWireReader devices(admin->next(), 10);
    QCOMPARE(devices.u32(), kBob);
    const QJsonArray list
        = QJsonDocument::fromJson(devices.text16()).object().value(QStringLiteral("uuidlist")).toArray();
    QCOMPARE(list.size(), 2);
    QList<int> codes;
    for (const QJsonValue &entry : list)
        codes.append(entry.toObject().value(QStringLiteral("filetype")).toInt());
    // Sorted because the order of the devices in the list is not part of the check.
    std::sort(codes.begin(), codes.end());
    QCOMPARE(codes, (QList<int> { 1, 2 }));

    // A list of colleagues: each with its state and clients; without a list the ones on line.
    admin->send(orgRequest(kAdmin, 28,
        EkWireWriter().i32(kOrg).text16(R"({"userlist":[{"ekid":10002},{"ekid":10003},{"ekid":1}]})").packet()));
    EkWireReader states(admin->next(), 6);
    QCOMPARE(states.i32(), kOrg);
    const QJsonObject json = QJsonDocument::fromJson(states.text16()).object();
    QCOMPARE(json.value(QStringLiteral("type")).toInt(-1), 0);
    const QJsonArray users = json.value(QStringLiteral("userlist")).toArray();
    // Three were asked for and two come back: ekid 1 belongs to nobody and is left out. The rest
    // keep the order of the request, the first on line with two clients (status 0), the second not
    // logged in (status 1).
    QCOMPARE(users.size(), 2);
    QCOMPARE(users.at(0).toObject().value(QStringLiteral("status")).toInt(-1), 0);
    QCOMPARE(users.at(0).toObject().value(QStringLiteral("statussub")).toArray().size(), 2);
    QCOMPARE(users.at(1).toObject().value(QStringLiteral("status")).toInt(-1), 1);

    bobPhone.reset();
    // The server learns of the closed connection in its own time; asking earlier could still show
    // the phone.
    QVERIFY(EkTest::waitUntil([&] { return m_server->sessionsOf(kBob).size() == 1; }, 5000));
    admin->send(orgRequest(kAdmin, 28, EkWireWriter().i32(kOrg).text16(QByteArray()).packet()));
    EkWireReader online(admin->next(), 10);
    QSet<double> ekids;
    for (const QJsonValue &user :
        QJsonDocument::fromJson(online.text16()).object().value(QStringLiteral("userlist")).toArray()) {
        ekids.insert(user.toObject().value(QStringLiteral("ekid")).toDouble());
        QCOMPARE(user.toObject()
                     .value(QStringLiteral("statussub"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("platform"))
                     .toString(),
            QStringLiteral("54"));
    }
    // The asking administrator is in the list too. The set holds doubles because that is how JSON
    // numbers are read.
    QCOMPARE(ekids, (QSet<double> { double(kAdmin), double(kBob) }));
}

void TestDevDirectory::aSecondLogInOfAnAccountIsAnnounced()
{
    const QString first = QUuid::createUuid().toString();
    const QString second = QUuid::createUuid().toString();
    auto earlier = orgLoggedIn(kBob, first);
    auto bystander = orgLoggedIn(kCarol);
    QVERIFY(earlier && bystander);
    auto later = orgLoggedIn(kBob, second, QStringLiteral("3"));
    QVERIFY(later);

    // Reads the fields in any case, so the caller's variables are filled even when the header is
    // wrong, and demands that nothing follows the platform.
    const auto readNotice = [](const QByteArray &payload, quint8 &state, QString &uuid, QString &platform) {
        EkWireReader reader(payload, 1);
        const bool header = reader.u32() == kBob && reader.u8() == 25;
        state = reader.u8();
        const bool org = reader.i32() == kOrg;
        uuid = QString::fromUtf8(reader.text8());
        reader.text8();
        platform = QString::fromUtf8(reader.text8());
        return header && org && reader.atEnd() && !reader.failed();
    };
    // A value that is neither 0 (came) nor 1 (went), so an unread notice cannot match.
    quint8 state = 9;
    QString uuid;
    QString platform;
    QVERIFY(readNotice(earlier->next(), state, uuid, platform));
    QCOMPARE(state, quint8(0));
    QCOMPARE(uuid, second);
    QCOMPARE(platform, QStringLiteral("3"));

    // The same device logging in again on its connection is nothing new; going away is.
    later->send(loginRequest(kBob, second, QStringLiteral("3")));
    // Waits for the repeated log-in to be answered before the connection is dropped, so the two
    // events stay apart.
    QCOMPARE(subOf(later->next()), quint8(12));
    later.reset();
    const QByteArray gone = earlier->next();
    QVERIFY(readNotice(gone, state, uuid, platform));
    // Also proves that the repeated log-in was not announced: its notice would have been next in
    // the queue, with state 0.
    QCOMPARE(state, quint8(1));
    QCOMPARE(uuid, second);
    QVERIFY(bystander->received.isEmpty());
}

void TestDevDirectory::httpPagesNeedTheGuidAndALogIn_data()
{
    QTest::addColumn<QString>("guid");
    QTest::addColumn<quint32>("ekid");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("status"); // -1: "success" false

    const QString guid = QString::fromLatin1(DevHttpService::kDefaultGuid);
    QTest::newRow("logged in") << guid << kAdmin << 200 << 100;
    QTest::newRow("wrong GUID") << QStringLiteral("00000000-0000-0000-0000-000000000000") << kAdmin << 403 << -1;
    QTest::newRow("no GUID") << QString() << kAdmin << 403 << -1;
    // A missing log-in is told in the JSON status and leaves HTTP at 200, while a wrong or absent
    // GUID is answered with 403 already.
    QTest::newRow("account not logged in") << guid << kCarol << 200 << 102;
    QTest::newRow("no such account") << guid << 4242u << 200 << 102;
}

void TestDevDirectory::httpPagesNeedTheGuidAndALogIn()
{
    QFETCH(QString, guid);
    QFETCH(quint32, ekid);
    QFETCH(int, httpStatus);
    QFETCH(int, status);

    // Logged in for every row, so a refusal depends on the account in the query and not on whether
    // anyone is on line.
    auto admin = orgLoggedIn(kAdmin);
    QVERIFY(admin);
    QUrlQuery query = pageQuery(ekid, 1);
    // Removed first because adding would leave two GUID values in the query; the empty row then
    // sends none.
    query.removeAllQueryItems(QStringLiteral("GUID"));
    if (!guid.isEmpty())
        query.addQueryItem(QStringLiteral("GUID"), guid);
    int code = 0;
    const QJsonObject body = httpGet(QStringLiteral("getorguser"), query, &code);
    QCOMPARE(code, httpStatus);
    // Status 102 still counts as "success": the flag is about the request being accepted, the
    // status about its outcome.
    QCOMPARE(body.value(QStringLiteral("success")).toBool(), status != -1);
    if (status != -1)
        QCOMPARE(body.value(QStringLiteral("status")).toInt(), status);
    // The query limits a page to 200 but names no page, and all 400 employees are expected in one
    // answer.
    if (status == 100)
        QCOMPARE(body.value(QStringLiteral("user")).toArray().size(), kEmployees);
    // The GUID is a key: never in the log.
    QVERIFY(!m_log.join(QLatin1Char('\n')).contains(QString::fromLatin1(DevHttpService::kDefaultGuid)));
}

void TestDevDirectory::httpPagesGiveTheTcpList()
{
    auto admin = orgLoggedIn(kAdmin);
    QVERIFY(admin);
    QStringList pages;
    for (int page = 1;; ++page) {
        QUrlQuery query = pageQuery(kAdmin, 1);
        // Replaces the 200 set by pageQuery.
        query.removeAllQueryItems(QStringLiteral("PAGELIMIT"));
        query.addQueryItem(QStringLiteral("PAGELIMIT"), QStringLiteral("50"));
        query.addQueryItem(QStringLiteral("PAGE"), QString::number(page));
        const QJsonObject body = httpGet(QStringLiteral("getorguser"), query);
        QCOMPARE(body.value(QStringLiteral("status")).toInt(), 100);
        const QJsonArray users = body.value(QStringLiteral("user")).toArray();
        for (const QJsonValue &user : users)
            pages.append(user.toObject().value(QStringLiteral("userid")).toString());
        // Pages 1 to 8 are full with 400 employees, so page 9 comes back empty and ends the loop.
        // The check below stops a service that keeps sending full pages beyond page 8.
        if (users.size() < 50)
            break;
        QVERIFY(page <= kEmployees / 50);
    }
    QStringList expected;
    for (const DevAccount *account : DevDirectory::employees(*m_server->state().findOrganisation(DevSeed::kOrgId)))
        expected.append(account->userNo);
    // Page order joined together must equal the order of the state, with no employee twice or left
    // out at a page boundary.
    QCOMPARE(pages, expected);

    // Departments of one parent; changes since a moment.
    QUrlQuery departments = pageQuery(kAdmin, 1);
    departments.addQueryItem(QStringLiteral("DEPTNO"), QStringLiteral("2"));
    const QJsonArray under = httpGet(QStringLiteral("getorgdept"), departments).value(QStringLiteral("dept")).toArray();
    QVERIFY(!under.isEmpty());
    for (const QJsonValue &department : under)
        QCOMPARE(department.toObject().value(QStringLiteral("parentno")).toString(), QStringLiteral("2"));

    QUrlQuery changes = pageQuery(kAdmin, 2);
    // Far in the future, so no change can be later.
    changes.addQueryItem(QStringLiteral("DATETIME"), QStringLiteral("2999-01-01 00:00:00"));
    QCOMPARE(httpGet(QStringLiteral("getorguser"), changes).value(QStringLiteral("user")).toArray().size(), 0);
    QUrlQuery bad = pageQuery(kAdmin, 2);
    bad.addQueryItem(QStringLiteral("DATETIME"), QStringLiteral("yesterday"));
    // A moment that cannot be read is reported as status 101 and not taken as the beginning of
    // time.
    QCOMPARE(httpGet(QStringLiteral("getorguser"), bad).value(QStringLiteral("status")).toInt(), 101);
}

// A silenced list is read and held without an answer while the others answer; switched off, it
// answers again.
void TestDevDirectory::httpSilenceHoldsOneList()
{
    auto admin = orgLoggedIn(kAdmin);
    QVERIFY(admin);
    DevHttpService &service = m_server->httpService();
    // A list name without on or off is refused.
    QVERIFY(service.setSilent(QStringLiteral("getorguser")).contains(QStringLiteral("error")));
    QCOMPARE(service.setSilent(QStringLiteral("getorguser on")).value(QStringLiteral("silent")).toBool(), true);
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QUrl url(QStringLiteral("http://127.0.0.1:%1/getorguser").arg(service.port()));
    url.setQuery(pageQuery(kAdmin, 1));
    // Declared after the manager, so the reply is destroyed before the manager that made it.
    std::unique_ptr<QNetworkReply> held(manager.get(QNetworkRequest(url)));
    QVERIFY(EkTest::waitUntil(
        [&] { return m_log.contains(QStringLiteral("http /getorguser unanswered (silence)")); }, 10000));
    // Once the log shows the request was taken in, the other list has to answer while this one is
    // still open.
    QCOMPARE(httpGet(QStringLiteral("getorgdept"), pageQuery(kAdmin, 1)).value(QStringLiteral("status")).toInt(), 100);
    QVERIFY(!held->isFinished());

    QCOMPARE(service.setSilent(QStringLiteral("getorguser off")).value(QStringLiteral("silent")).toBool(), false);
    QCOMPARE(httpGet(QStringLiteral("getorguser"), pageQuery(kAdmin, 1)).value(QStringLiteral("status")).toInt(), 100);
}

// The next requests of a cut list are read and their connections closed without a byte of an
// answer, the other lists answered meanwhile; then it answers again.
void TestDevDirectory::httpCutClosesTheNextRequestsOfOneList()
{
    auto admin = orgLoggedIn(kAdmin);
    QVERIFY(admin);
    DevHttpService &service = m_server->httpService();
    QVERIFY(service.setCut(QStringLiteral("getorguser")).contains(QStringLiteral("error")));
    // Neither a missing count nor a negative one is accepted.
    QVERIFY(service.setCut(QStringLiteral("getorguser -1")).contains(QStringLiteral("error")));
    QCOMPARE(service.setCut(QStringLiteral("getorguser 2")).value(QStringLiteral("cut")).toInt(), 2);
    // Path and query without a scheme or host, which is the form the request line of a direct HTTP
    // request needs.
    QUrl url(QStringLiteral("/getorguser"));
    url.setQuery(pageQuery(kAdmin, 1));
    const QByteArray request = "GET " + url.toEncoded() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The whole answer of one request on a connection of its own, as the service closes it.
    const auto answerOf = [&service, &request] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service.port());
        // The connection is not up yet; the socket buffers the request and sends it once it is.
        socket.write(request);
        QByteArray answer;
        // The end of the answer is the service closing the connection. What arrived with the close
        // is picked up by the last readAll.
        EkTest::waitUntil([&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, 10000);
        return answer + socket.readAll();
    };
    QCOMPARE(answerOf(), QByteArray());
    // The other list is asked between the two cuts; the empty answer after it shows that this used
    // up none of the count.
    QCOMPARE(httpGet(QStringLiteral("getorgdept"), pageQuery(kAdmin, 1)).value(QStringLiteral("status")).toInt(), 100);
    QCOMPARE(answerOf(), QByteArray());
    QVERIFY(answerOf().contains("\"status\":100"));
    // Exactly two, matching the count set: the third request was served, and the other list is not
    // among these lines.
    QCOMPARE(m_log.filter(QStringLiteral("http /getorguser cut unanswered")).size(), 2);

    QCOMPARE(service.setCut(QStringLiteral("getorguser 5")).value(QStringLiteral("cut")).toInt(), 5);
    // Clears the five cuts still open, so the next request is answered at once.
    QCOMPARE(service.setCut(QStringLiteral("getorguser off")).value(QStringLiteral("cut")).toInt(), 0);
    QVERIFY(answerOf().contains("\"status\":100"));
}

// A refused list answers the service's refusal, with no list, while the others are served.
void TestDevDirectory::httpRefusalAnswersOneList()
{
    auto admin = orgLoggedIn(kAdmin);
    QVERIFY(admin);
    DevHttpService &service = m_server->httpService();
    QCOMPARE(service.setRefused(QStringLiteral("getorgdept on")).value(QStringLiteral("refused")).toBool(), true);
    const QJsonObject refused = httpGet(QStringLiteral("getorgdept"), pageQuery(kAdmin, 1));
    // The refusal is told inside the JSON body, through a status and message the service defines,
    // and the list's own key is absent instead of empty.
    QCOMPARE(refused.value(QStringLiteral("status")).toInt(), DevHttpService::RefusedStatus);
    QCOMPARE(refused.value(QStringLiteral("message")).toString(), QString::fromUtf8(DevHttpService::RefusedMessage));
    QVERIFY(!refused.contains(QStringLiteral("dept")));
    // The refusal is set per list, so employees are still served while departments are refused.
    QCOMPARE(httpGet(QStringLiteral("getorguser"), pageQuery(kAdmin, 1)).value(QStringLiteral("status")).toInt(), 100);
    QCOMPARE(service.setRefused(QStringLiteral("getorgdept off")).value(QStringLiteral("refused")).toBool(), false);
    QCOMPARE(httpGet(QStringLiteral("getorgdept"), pageQuery(kAdmin, 1)).value(QStringLiteral("status")).toInt(), 100);
}

EK_TEST_GUILESS_MAIN(TestDevDirectory)
#include "tst_devdirectory.moc"
