#include "ektest.h"
#include "testscene.h"
#include "harness.h"
#include "orgsteps.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

namespace {

const QString kPassword = QStringLiteral("service-seed");
// The ekids of the seeded accounts in peer order: peer 0 is Alice, peer 1 Bob and peer 2 Carol. A
// change to the log-in names in startLoggedIn has to be matched here.
const quint32 kAlice = 10001;
const quint32 kBob = 10002;
const quint32 kCarol = 10003;
// Notifications address their recipients by phone number, joined with commas, while circles and
// list messages take ekids.
const QString kBobPhone = QStringLiteral("13800010002");
const QString kCarolPhone = QStringLiteral("13800010003");
// Tells loginDefaultServer that the account text it gets is a phone number.
const int kLoginByPhone = 2;

using Accept = std::function<bool(const QJsonArray &)>;

// An empty argument list or a first argument that is no object gives an empty object, so lookups
// in it yield defaults such as 0 or an empty string instead of failing.
QJsonObject first(const QJsonArray &args)
{
    return args.at(0).toObject();
}

// Pass accept when the same signal can arrive more than once in a test, for instance a refusal
// followed by a success; without it nothing tells the two apart.
QJsonObject signal(PeerProcess &peer, const QString &name, const Accept &accept = {})
{
    return OrgSteps::firstObject(peer.waitForSignal(name, accept));
}

// The stand-in and that many peers, logged in as the first seeded colleagues; the failure text
// otherwise (empty on success).
QString startLoggedIn(Harness &harness, int peers)
{
    if (!harness.start(peers, { QStringLiteral("--seed-password"), kPassword }))
        return harness.errorText();
    QList<PeerProcess *> started;
    // Index order matters: the first peer takes the first name of the list below. There are three
    // names, so peers must not exceed three.
    for (int i = 0; i < peers; ++i)
        started << &harness.peer(i);
    return OrgSteps::logInAll(
        started, { QStringLiteral("zhangwei"), QStringLiteral("wangfang"), QStringLiteral("lina") }, kPassword);
}

// The stand-in and one peer that is not logged in; the failure text otherwise (empty on success).
// Nothing then waits for a timer, but a request sent before the log-in connects and looks up its
// server within the connect wait (400 ms at the harness's scale), which a loaded machine can
// miss, and the request is dropped unanswered: 5 s here.
QString startForRequestsBeforeLogIn(Harness &harness)
{
    // Started with no peers, since the one peer needs its own timing options and is added
    // separately; the tests then find it as peer 0.
    if (!harness.start(0, { QStringLiteral("--seed-password"), kPassword }))
        return harness.errorText();
    PeerOptions options;
    // A wait of 5 s at 0.25 means 20 s unscaled, of which the harness's 400 ms is a scale of 0.02.
    options.timingScale = 0.25;
    return harness.addPeer(options) ? QString() : harness.errorText();
}

// The entries of a listing whose member key has that value.
int entriesWith(const QJsonObject &document, const QString &key, const QString &value)
{
    // A document without a data array counts 0. An entry lacking the key reads as an empty string,
    // so searching for an empty value would count it too.
    int count = 0;
    for (const QJsonValue &entry : document.value(QStringLiteral("data")).toArray())
        count += entry.toObject().value(key).toString() == value ? 1 : 0;
    return count;
}

// The uuids of the list messages from that sender the peer received, in order.
QStringList receivedListMessages(const PeerProcess &peer, quint32 sender)
{
    // Looks only at what the peer has reported so far and does not wait, so callers have to poll.
    // Duplicates are kept: a message delivered twice shows up as an extra uuid.
    QStringList uuids;
    for (const QJsonObject &line : peer.lines()) {
        if (line.value(QStringLiteral("signal")).toString() != QLatin1String("EkMessage.onGetMessage"))
            continue;
        const QJsonObject record = first(line.value(QStringLiteral("args")).toArray());
        // JSON numbers are doubles, which hold every 32-bit ekid exactly, so comparing with == is
        // sound. A record without a contact reads as 0 and matches no seeded sender.
        if (record.value(QStringLiteral("contact")).toObject().value(QStringLiteral("ekid")).toDouble() == sender)
            uuids << record.value(QStringLiteral("uuid")).toString();
    }
    return uuids;
}

// Builds the filter for one recipient's receipt of one message. Both uuid and ekid must match,
// because Bob and Carol confirm the same uuids and Bob's receipt must not pass for Carol's.
Accept receiptFrom(quint32 ekid, const QString &uuid)
{
    // Captured by value, since the filter is used after this function has returned and its
    // parameters are gone.
    return [ekid, uuid](const QJsonArray &args) {
        const QJsonObject record = first(args);
        return record.value(QStringLiteral("uuid")).toString() == uuid && record.value(QStringLiteral("status")).toInt() == 1
            && record.value(QStringLiteral("contact")).toObject().value(QStringLiteral("ekid")).toDouble() == ekid;
    };
}

} // namespace

// Qt Test runs the private slots in the order they are declared. Each slot creates its own
// Harness, so none may count on accounts, circles or files made by another.
class TestServiceRequests : public EkTest::CleanStart
{
    Q_OBJECT

private slots:
    void notificationReachesRecipientsAndSigns();
    void circleNoticeIsSavedPushedAndFetched();
    void listMessagesCarryTheirOwnIdsAndReceipts();
    void cloudDiskFolderAndRecordAreListedBack();
    void applicationListAndHomePageRoundTrip();
    void signUpWithTheCodeThenLogIn();
    void demoOrganisationLogsIn();
};

// Follows one notification from Alice through delivery, Bob's signature and the sender's details
// to a recipient's stored list. The msgid chosen by the sender, 7, ties the answers to it.
void TestServiceRequests::notificationReachesRecipientsAndSigns()
{
    Harness harness;
    const QString started = startLoggedIn(harness, 3);
    // A failed QVERIFY2 returns from the test function, so the peers below are fetched only after
    // a successful start.
    QVERIFY2(started.isEmpty(), qPrintable(started));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    PeerProcess &carol = harness.peer(2);
    const QString text = QStringLiteral("标题:周会\n内容:周五下午三点\n发送者:张伟");

    EK_CALL(alice, "EkNotification.sendMsg",
        { QJsonObject { { "orgid", 1001 }, { "msgtype", 0 }, { "msgid", 7 }, { "msg", text },
            { "userlist", kBobPhone + QLatin1Char(',') + kCarolPhone }, { "extra", QString() } } });
    QVERIFY(alice.waitForSignal(QStringLiteral("EkNotification.sendMsgResult"), OrgSteps::with({ { "msgid", 7 }, { "result", 0 } })));
    for (PeerProcess *recipient : { &bob, &carol }) {
        const QJsonObject pushed = signal(*recipient, QStringLiteral("EkNotification.recvMsg"));
        QCOMPARE(pushed.value(QStringLiteral("msg")).toString(), text);
        QCOMPARE(pushed.value(QStringLiteral("sendekid")).toInt(), int(kAlice));
        QCOMPARE(pushed.value(QStringLiteral("msgid")).toInt(), 7);
        // A missing date reads as 0, so this also fails when the key is absent.
        QVERIFY(pushed.value(QStringLiteral("senddate")).toDouble() > 0);
    }

    // Bob signs; Alice's details show Bob signed and Carol not.
    EK_CALL(bob, "EkNotification.signNotification",
        { QJsonObject { { "orgid", 1001 }, { "msgtype", 0 }, { "msgid", 7 }, { "extra", QString() } } });
    // Bob and Alice are separate processes with no order between their requests; without this wait
    // Alice could ask for the details before the signature is stored.
    QVERIFY(bob.waitForSignal(QStringLiteral("EkNotification.signResult"), OrgSteps::with({ { "msgid", 7 }, { "result", 0 } })));
    EK_CALL(alice, "EkNotification.signDetails",
        { QJsonObject { { "orgid", 1001 }, { "msgtype", 0 }, { "msgid", 7 },
            { "userlist", kBobPhone + QLatin1Char(',') + kCarolPhone } } });
    const QJsonObject details = signal(alice, QStringLiteral("EkNotification.recvDetails"));
    QCOMPARE(details.value(QStringLiteral("usercount")).toInt(), 2);
    // Keyed by recipient, so the check does not depend on the order in which the details list
    // them.
    QHash<int, int> states;
    for (const QJsonValue &entry : details.value(QStringLiteral("signDetails")).toArray())
        states.insert(entry.toObject().value(QStringLiteral("toekid")).toInt(),
            entry.toObject().value(QStringLiteral("status")).toInt());
    // Status 2 is the signed state.
    QCOMPARE(states.value(int(kBob)), 2);
    // QHash::value gives 0 for a missing key, so the test for "not 2" alone would also pass if
    // Carol were left out of the details.
    QVERIFY(states.contains(int(kCarol)));
    QVERIFY(states.value(int(kCarol)) != 2);

    // A notification for nobody of the organisation is refused; Carol's list still holds the one.
    EK_CALL(alice, "EkNotification.sendMsg",
        { QJsonObject { { "orgid", 1001 }, { "msgid", 8 }, { "msg", text }, { "userlist", QStringLiteral("1") } } });
    // The new msgid 8 keeps this refusal apart from the earlier success for 7.
    QVERIFY(alice.waitForSignal(QStringLiteral("EkNotification.sendMsgResult"), OrgSteps::with({ { "msgid", 8 }, { "result", 1 } })));
    EK_CALL(carol, "EkNotification.getNotifications", { QJsonObject { { "orgid", 1001 }, { "lasttime", 0.0 } } });
    const QJsonObject listed = signal(carol, QStringLiteral("EkNotification.recvNotifications"));
    const QJsonArray notify = listed.value(QStringLiteral("jsondata")).toObject().value(QStringLiteral("notify")).toArray();
    // Comes before the access to the first entry: on an empty list the test ends here with a clear
    // size mismatch.
    QCOMPARE(notify.size(), 1);
    QCOMPARE(notify.at(0).toObject().value(QStringLiteral("msg")).toString(), text);
    QVERIFY(listed.value(QStringLiteral("lasttime")).toDouble() > 0);
    QVERIFY(harness.stop());
}

// Alice creates a circle, adds Bob and posts a notice; Bob must get it both pushed and on request,
// while Carol, who was not added, gets neither.
void TestServiceRequests::circleNoticeIsSavedPushedAndFetched()
{
    Harness harness;
    const QString started = startLoggedIn(harness, 3);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);
    PeerProcess &carol = harness.peer(2);
    EK_CALL(alice, "EkCircle.saveCircle",
        { QJsonObject { { "type", 1 }, { "name", QStringLiteral("公告群") }, { "roomtype", 5 }, { "property", 1 },
            { "orgid", 1001 } } });
    const double circleId = signal(alice, QStringLiteral("EkCircle.saveResult")).value(QStringLiteral("circleid")).toDouble();
    QVERIFY(circleId > 0);
    // The notice result carries the circle id as text. QString::number on a double keeps six
    // significant digits, turning 1234567 into 1.23457e+06, so the id is made an integer first.
    const QString circleText = QString::number(qint64(circleId));
    EK_CALL(alice, "EkCircle.manageCircleUser",
        { QJsonObject { { "type", 0 }, { "circleid", circleId },
            { "userlist", QJsonArray { QJsonObject { { "userekid", double(kBob) }, { "usertype", 0 }, { "name", QStringLiteral("王芳") } } } } } });
    // Bob has to be a member before the notice goes out, or the push to him checked below might
    // not happen.
    QVERIFY(alice.waitForSignal(QStringLiteral("EkCircle.manageUserResult"), OrgSteps::with({ { "result", 0 } })));

    const QJsonObject notice { { "gonggao", QStringLiteral("周五聚餐") } };
    EK_CALL(alice, "EkCircle.sendNotice", { QJsonObject { { "circleid", circleId }, { "packid", 42 }, { "notice", notice } } });
    const QJsonObject saved = signal(alice, QStringLiteral("EkCircle.sendNoticeResult"));
    QCOMPARE(saved.value(QStringLiteral("packid")).toInt(), 42);
    // The default -1 matters: a plain toInt() would read a missing result as 0, which is success.
    QCOMPARE(saved.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(saved.value(QStringLiteral("circleid")).toString(), circleText);
    // Also guards the later comparison of creation dates, where two missing values would compare
    // equal as empty strings.
    QVERIFY(!saved.value(QStringLiteral("createdate")).toString().isEmpty());
    const QJsonObject pushed = signal(bob, QStringLiteral("EkCircle.recvOtherNotice"));
    // Only the text is compared, not the whole object, since a notice can carry keys that Alice
    // did not send, as createdate in the fetched one shows.
    QCOMPARE(pushed.value(QStringLiteral("json")).toObject().value(QStringLiteral("gonggao")), notice.value(QStringLiteral("gonggao")));

    EK_CALL(bob, "EkCircle.getNotice", { QJsonObject { { "circleid", circleId } } });
    const QJsonObject fetched = signal(bob, QStringLiteral("EkCircle.recvNotice"));
    QCOMPARE(fetched.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(fetched.value(QStringLiteral("json")).toObject().value(QStringLiteral("createdate")).toString(),
        saved.value(QStringLiteral("createdate")).toString());
    // Carol is no member: she neither hears of it nor may read it.
    EK_CALL(carol, "EkCircle.getNotice", { QJsonObject { { "circleid", circleId } } });
    // Result 2 is the refusal for someone outside the circle, and is matched here so that another
    // result does not end the wait.
    QVERIFY(carol.waitForSignal(QStringLiteral("EkCircle.recvNotice"), OrgSteps::with({ { "result", 2 } })));
    // The wait is 0 because Bob has had his push and Carol her own answer by now; a notice wrongly
    // sent to her has had that long to arrive.
    QVERIFY(!carol.waitForSignal(QStringLiteral("EkCircle.recvOtherNotice"), {}, 0));
    QVERIFY(harness.stop());
}

// Sends two messages to the same two recipients. Each message must have its own uuid, the same for
// both recipients, and each recipient's reply must come back to Alice as a receipt for that uuid.
void TestServiceRequests::listMessagesCarryTheirOwnIdsAndReceipts()
{
    Harness harness;
    const QString started = startLoggedIn(harness, 3);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    PeerProcess &alice = harness.peer(0);
    const QJsonArray recipients = { QString::number(kBob), QString::number(kCarol) };
    const QJsonArray extra = { QString(), QString(), QString(), QString() };
    for (int number = 1; number <= 2; ++number)
        EK_CALL(alice, "EkMessage.sendGroupMsg",
            { QJsonObject { { "ekidlist", recipients }, { "msgid", number },
                { "msg", QStringLiteral("第%1条群发").arg(number) }, { "msgtype", 0 }, { "extra", extra } } });

    // Filled in the first pass of the loop, which is Bob's, and compared with in the second,
    // Carol's.
    QStringList uuidsOfBob;
    for (PeerProcess *recipient : { &harness.peer(1), &harness.peer(2) }) {
        // Re-reads the peer's lines until both messages are there, as they arrive at no fixed time
        // after the calls above.
        QTRY_COMPARE_WITH_TIMEOUT(receivedListMessages(*recipient, kAlice).size(), 2, PeerProcess::kWaitMs);
        const QStringList uuids = receivedListMessages(*recipient, kAlice);
        // QUuid is null for text that does not parse, so this rejects malformed and empty ids
        // alike.
        QVERIFY2(!QUuid(uuids.at(0)).isNull() && !QUuid(uuids.at(1)).isNull(), qPrintable(uuids.join(',')));
        // With the ids known to differ, turning them into sets below loses nothing.
        QVERIFY(uuids.at(0) != uuids.at(1));
        if (uuidsOfBob.isEmpty())
            uuidsOfBob = uuids;
        else
            QCOMPARE(QSet<QString>(uuids.begin(), uuids.end()), QSet<QString>(uuidsOfBob.begin(), uuidsOfBob.end()));
        // The reply names the sender and the uuid as received, which is what lets Alice's side
        // match the receipt to a message.
        for (const QString &uuid : uuids)
            EK_CALL(*recipient, "EkMessage.sendCCReply", { double(kAlice), 0, uuid, QString() });
    }
    // Two uuids and two recipients make four receipts, each waited for by its own filter. qAsConst
    // keeps the loop from detaching the list.
    for (const QString &uuid : qAsConst(uuidsOfBob)) {
        QVERIFY2(alice.waitForSignal(QStringLiteral("EkMessage.onGetMessageStatus"), receiptFrom(kBob, uuid)), qPrintable(uuid));
        QVERIFY2(alice.waitForSignal(QStringLiteral("EkMessage.onGetMessageStatus"), receiptFrom(kCarol, uuid)), qPrintable(uuid));
    }
    // One log line per message, not per recipient: two messages to two people give 2 lines, each
    // ending in recipients=2.
    QCOMPARE(harness.server().countLogLines(QRegularExpression(QStringLiteral("^list message ekid=10001 .* recipients=2$"))), 2);
    QVERIFY(harness.stop());
}

// Covers three kinds of upload, a folder, a file record and an announced file, and checks which of
// them the listings show.
void TestServiceRequests::cloudDiskFolderAndRecordAreListedBack()
{
    Harness harness;
    const QString started = startLoggedIn(harness, 2);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    PeerProcess &alice = harness.peer(0);
    PeerProcess &bob = harness.peer(1);

    const QJsonObject folder { { "edittype", 0 }, { "sharetype", 1 }, { "path", QStringLiteral("/设计稿") },
        { "shareekid", double(kAlice) }, { "sharelist", QJsonArray() } };
    EK_CALL(alice, "EkFileShare.uploadFolderInfo", { QJsonObject { { "fileinfo", QJsonObject { { "data", QJsonArray { folder } } } } } });
    QVERIFY(alice.waitForSignal(QStringLiteral("EkFileShare.uploadOrgFolderInfoResult"), OrgSteps::with({ { "result", 0 } })));
    // Bob is told of the folder even though its sharelist is empty.
    QVERIFY(bob.waitForSignal(QStringLiteral("EkFileShare.recvOrgFolderInfo")));
    EK_CALL(alice, "EkFileShare.downloadFolderlist", { QJsonObject { { "datetime", 0.0 } } });
    const QJsonObject folders = signal(alice, QStringLiteral("EkFileShare.recvOrgFolderList"));
    // Exactly one entry, so a folder stored twice fails as well.
    QCOMPARE(entriesWith(folders.value(QStringLiteral("folderinfo")).toObject(), QStringLiteral("path"), QStringLiteral("/设计稿")), 1);

    // The record is made out for the session's account, whatever account the map names.
    const QJsonObject record { { "md5", QStringLiteral("9e107d9d372bb6826bd81d3542a419d6") }, { "filesize", 2048 },
        { "filename", QStringLiteral("方案.docx") }, { "createdate", QStringLiteral("2026-12-13 10:00:00") },
        { "path", QStringLiteral("/设计稿") }, { "shareekid", double(kAlice) } };
    EK_CALL(alice, "EkFileShare.uploadOrgFileRecord",
        { QJsonObject { { "orgid", 1001 }, { "ekid", double(kBob) }, { "fileinfo", QJsonObject { { "data", QJsonArray { record } } } } } });
    const QJsonObject stored = signal(alice, QStringLiteral("EkFileShare.uploadOrgFileRecordResult"));
    QCOMPARE(stored.value(QStringLiteral("result")).toInt(-1), 0);
    // The request named Bob's ekid, so Alice's coming back shows that the one in the map was not
    // used.
    QCOMPARE(stored.value(QStringLiteral("ekid")).toDouble(), double(kAlice));
    QVERIFY(stored.value(QStringLiteral("datetime")).toDouble() > 0);
    // A download record is no shared file; an announced file is listed to the organisation.
    QJsonObject announced = record;
    // announced is a copy, and insert replaces the value of an existing key: path changes from the
    // folder to empty, while md5, size and file name stay those of the record.
    announced.insert("sharetype", 1);
    announced.insert("edittype", 0);
    announced.insert("path", QString());
    EK_CALL(alice, "EkFileShare.uploadOrgFileinfo",
        { QJsonObject { { "orgid", 1001 }, { "fileinfo", QJsonObject { { "data", QJsonArray { announced } } } } } });
    QVERIFY(alice.waitForSignal(QStringLiteral("EkFileShare.uploadOrgFileinfoResult"), OrgSteps::with({ { "result", 0 } })));
    EK_CALL(bob, "EkFileShare.downloadOrgFilelist", { QJsonObject { { "orgid", 1001 }, { "datetime", 0.0 } } });
    const QJsonObject files = signal(bob, QStringLiteral("EkFileShare.recvOrgFilelist"), OrgSteps::with({ { "result", 0 } }));
    const QJsonObject listing = files.value(QStringLiteral("fileinfo")).toObject();
    // The same file name was sent twice, as a record and as an announcement; a count of 2 would
    // mean the record is listed too.
    QCOMPARE(entriesWith(listing, QStringLiteral("filename"), QStringLiteral("方案.docx")), 1);
    QVERIFY(!listing.value(QStringLiteral("getdatetime")).toString().isEmpty());

    // Another organisation's share is refused.
    EK_CALL(alice, "EkFileShare.downloadOrgFilelist", { QJsonObject { { "orgid", 1002 }, { "datetime", 0.0 } } });
    // Matching orgid 1002 as well ties the refusal to this request rather than to a listing of
    // 1001.
    QVERIFY(alice.waitForSignal(QStringLiteral("EkFileShare.recvOrgFilelist"), OrgSteps::with({ { "orgid", 1002 }, { "result", 2 } })));
    QVERIFY(harness.stop());
}

// Reads the catalogue, fetches one of its icons, then checks the home page list before and after a
// selection is stored.
void TestServiceRequests::applicationListAndHomePageRoundTrip()
{
    Harness harness;
    const QString started = startLoggedIn(harness, 1);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    PeerProcess &alice = harness.peer(0);

    EK_CALL(alice, "EkFuncList.getEnterpriseFuncList",
        { QJsonObject { { "type", 0 }, { "usernotype", 5 }, { "userno", QStringLiteral("zhangwei") }, { "datetime", 0.0 } } });
    const QJsonObject catalogue = signal(alice, QStringLiteral("EkFuncList.recvEnterpriseFuncList"));
    QCOMPARE(catalogue.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(catalogue.value(QStringLiteral("orgid")).toInt(), 1001);
    const QJsonArray entries = catalogue.value(QStringLiteral("funclist")).toArray();
    // The selection made further down takes entries 0 and 1, so at least two are needed.
    QVERIFY(entries.size() >= 2);
    const QJsonObject firstEntry = entries.at(0).toObject();
    QVERIFY(!firstEntry.value(QStringLiteral("caption")).toString().isEmpty());
    const QString icon = firstEntry.value(QStringLiteral("jpgname")).toString();

    EK_CALL(alice, "EkFuncList.getEnterpriseFuncIcon", { QJsonObject { { "type", 0 }, { "jpgname", icon } } });
    const QJsonObject picture = signal(alice, QStringLiteral("EkFuncList.recvEnterpriseFuncIcon"));
    QCOMPARE(picture.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(picture.value(QStringLiteral("jpgname")).toString(), icon);
    // The icon comes as a JSON description, checked here by its color.
    QVERIFY(!picture.value(QStringLiteral("json")).toObject().value(QStringLiteral("color")).toString().isEmpty());

    // Nothing stored yet: the usual entries, every one but the calendar (id 7), in catalogue order;
    // then the selection comes back as stored.
    EK_CALL(alice, "EkFuncList.getHomepageFuncList", { QJsonObject { { "type", 0 }, { "datetime", 0.0 } } });
    const QJsonObject usual
        = signal(alice, QStringLiteral("EkFuncList.recvHomepageFuncList"), OrgSteps::with({ { "result", 0 } }));
    QStringList usualIds;
    for (const QJsonValue &entry : usual.value(QStringLiteral("function")).toObject().value(QStringLiteral("data")).toArray()) {
        // Compared before the id is appended, so the size is the number of entries already seen:
        // the third entry finds 2 and must have orderid 3.
        QCOMPARE(entry.toObject().value(QStringLiteral("orderid")).toString(), QString::number(usualIds.size() + 1));
        usualIds << entry.toObject().value(QStringLiteral("funid")).toString();
    }
    // Order numbers have no gap where the calendar is left out: the seventh entry has funid 8 but
    // orderid 7. An empty answer skips the loop and fails here.
    QCOMPARE(usualIds, QStringList({ "1", "2", "3", "4", "5", "6", "8" }));
    // The catalogue gives ids as numbers, the home page list uses strings. They are converted
    // because the later comparison of objects treats 1 and "1" as different.
    QJsonArray chosen;
    for (int i = 0; i < 2; ++i)
        chosen.append(QJsonObject { { "funid", QString::number(entries.at(i).toObject().value(QStringLiteral("id")).toInt()) },
            { "orderid", QString::number(i + 1) } });
    const QJsonObject function { { "data", chosen } };
    EK_CALL(alice, "EkFuncList.setHomepageFuncList",
        { QJsonObject { { "type", 0 }, { "function", QString::fromUtf8(QJsonDocument(function).toJson()) } } });
    QVERIFY(alice.waitForSignal(QStringLiteral("EkFuncList.setHomepageFuncListResult"), OrgSteps::with({ { "result", 0 } })));
    EK_CALL(alice, "EkFuncList.getHomepageFuncList", { QJsonObject { { "type", 0 }, { "datetime", 0.0 } } });
    const QJsonObject selection
        = signal(alice, QStringLiteral("EkFuncList.recvHomepageFuncList"), OrgSteps::with({ { "result", 0 } }));
    // Sent as JSON text but returned as an object; comparing parsed objects makes whitespace and
    // key order irrelevant.
    QCOMPARE(selection.value(QStringLiteral("function")).toObject(), function);
    QVERIFY(selection.value(QStringLiteral("editdate")).toDouble() > 0);
    QVERIFY(harness.stop());
}

// Takes a new phone number from the request for a code through a refused and an accepted
// registration to a log-in with the new password.
void TestServiceRequests::signUpWithTheCodeThenLogIn()
{
    Harness harness;
    const QString started = startForRequestsBeforeLogIn(harness);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    PeerProcess &peer = harness.peer(0);
    const QString phone = QStringLiteral("13912345678");
    EK_CALL(peer, "EkGlobal.initGlobalContext", { QStringLiteral("123456") });
    EK_CALL(peer, "EkRegister.getAuthCode", { QJsonObject { { "type", 1 }, { "phone", phone } } });
    QVERIFY(peer.waitForSignal(QStringLiteral("EkRegister.recvAuthCode"), OrgSteps::with({ { "result", 0 }, { "type", 1 } })));
    const QString codePattern = QStringLiteral("^auth code phone=%1 code=(\\d+)$").arg(phone);
    // The log line and the peer's signal come from different processes, so the signal's arrival
    // does not mean the line can be read yet.
    QVERIFY(harness.server().waitForLog(QRegularExpression(codePattern)));
    // The code goes to the log and is picked up by the pattern's one group. The wrong code is one
    // higher, 482913 giving 482914, except that 999999 becomes 100000 to stay at six digits.
    const int code = OrgSteps::capturedFromLog(harness.server(), codePattern).toInt();

    // A wrong code is refused and creates nothing; the printed one creates the account.
    EK_CALL(peer, "EkRegister.registerUser",
        { QJsonObject { { "type", 1 }, { "phone", phone }, { "authcode", code == 999999 ? 100000 : code + 1 },
            { "password", QStringLiteral("new-pass") } } });
    // The ekid 0 shows that the refusal handed out no account.
    QVERIFY(peer.waitForSignal(QStringLiteral("EkRegister.registerResult"), OrgSteps::with({ { "result", 1 }, { "ekid", 0 } })));
    EK_CALL(peer, "EkRegister.registerUser",
        { QJsonObject { { "type", 1 }, { "phone", phone }, { "authcode", code }, { "password", QStringLiteral("new-pass") } } });
    // Asks for result 0 so that the refusal of the wrong code cannot be taken for this answer.
    const QJsonObject registered = signal(peer, QStringLiteral("EkRegister.registerResult"), OrgSteps::with({ { "result", 0 } }));
    const int ekid = registered.value(QStringLiteral("ekid")).toInt();
    QVERIFY(ekid > 0);

    EK_CALL(peer, "EkGlobal.loginDefaultServer", { phone, QStringLiteral("new-pass"), kLoginByPhone, false });
    const QJsonObject login = signal(peer, QStringLiteral("EkGlobal.onLoginResult"));
    QCOMPARE(login.value(QStringLiteral("result")).toInt(-1), 0);
    // The log-in must lead to the very account the registration reported, not merely succeed.
    QCOMPARE(login.value(QStringLiteral("contact")).toObject().value(QStringLiteral("ekid")).toInt(), ekid);
    QVERIFY(harness.stop());
}

// Registers for a trial and logs in with nothing but the phone number and the password and
// organisation id the server hands back.
void TestServiceRequests::demoOrganisationLogsIn()
{
    Harness harness;
    const QString started = startForRequestsBeforeLogIn(harness);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    PeerProcess &peer = harness.peer(0);
    const QString phone = QStringLiteral("13700000001");
    EK_CALL(peer, "EkGlobal.initGlobalContext", { QStringLiteral("123456") });
    EK_CALL(peer, "EKExperience.registeredExperience",
        { QJsonObject { { "phone", phone }, { "username", QStringLiteral("试用者") } } });
    const QJsonObject demo = signal(peer, QStringLiteral("EKExperience.registeredExperienceResult"));
    QCOMPARE(demo.value(QStringLiteral("result")).toInt(-1), 0);
    QCOMPARE(demo.value(QStringLiteral("phone")).toString(), phone);
    const int orgId = demo.value(QStringLiteral("orgid")).toInt();
    // The demo must get an organisation of its own, not the seeded 1001. Being above 0 also makes
    // the cast to quint32 at the log-in harmless.
    QVERIFY(orgId > 0 && orgId != 1001);
    const QString password = demo.value(QStringLiteral("pass")).toString();
    QVERIFY(!password.isEmpty());
    QVERIFY(!demo.value(QStringLiteral("orgname")).toString().isEmpty());

    const QJsonObject login = OrgSteps::logIn(peer, phone, password, quint32(orgId));
    QCOMPARE(login.value(QStringLiteral("result")).toInt(-1), 0);
    QVERIFY(harness.stop());
}

// The class has Q_OBJECT inside a .cpp file, so its moc output has to be included here, after the
// class definition it refers to.
EK_TEST_GUILESS_MAIN(TestServiceRequests)
#include "tst_servicerequests.moc"
