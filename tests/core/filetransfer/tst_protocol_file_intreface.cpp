/*
 * Runs a Protocol_File_Intreface against a FileWireServer in the same process and checks both
 * directions of its traffic. Outward, a test hands a transfer item to sendData, uploadData or
 * transferFolderFileData and inspects the decoded message that m_server->next() returns. Inward,
 * raw bodies go into _onParseData and the sigFileAction signals are counted. The item's transfer
 * type decides whether a message takes its server form or its online form. Server and protocol
 * object are new for each test, while the signed-in account and the time scale are set once for
 * the whole run.
 */
#include "ek_file_thransfer_item.h"
#include "ekfilemessage.h"
#include "ektest.h"
#include "ektimings.h"
#include "filetcpnetwork.h"
#include "filewireserver.h"
#include "protocol_file_intreface.h"
#include "transfersession.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace EKSDK_NAMESPACE;

namespace {
const QString kUuid = QStringLiteral("{6f1c2d3e-0000-4000-8000-000000000016}");
const quint32 kEkid = 10001;
const QString kOrg = QStringLiteral("1001");
const QString kPassword = QStringLiteral("pooled-secret");

// Sets only what identifies the transfer; paths and sizes keep their defaults, and tests that need
// them fill them in. The type is cast unchecked from the data rows, where 2 means through the
// server and 0 and 1 produce online messages.
EK_FILE_THRANSFER_ITEM itemOf(EkFileTransferMode mode, int transType)
{
    EK_FILE_THRANSFER_ITEM item;
    item.nTransferId = 1;
    item.strUuid = kUuid;
    item.strRemoteName = QStringLiteral("0123456789abcdef0123456789abcdef");
    item.eMode = mode;
    item.eTransferType = EkFileTransferTypes(transType);
    return item;
}

// QJsonObject returns its keys sorted, so an expected list has to be sorted too.
QStringList keysOf(const FileWireServer::Received &received)
{
    return received.message.json().keys();
}
} // namespace

// The messages that a worker's protocol layer puts on the wire, and what it hands the worker of
// what arrives.
class TestProtocolFileIntreface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginCarriesTheSessionsAccount_data();
    void loginCarriesTheSessionsAccount();
    void chunkIsTheLastOnlyWhenItReachesTheTotal_data();
    void chunkIsTheLastOnlyWhenItReachesTheTotal();
    void sizesTravelInTheFormOfTheirAction();
    void emptyDownloadLeavesAnEmptyFileAndLogsOut();
    void dataAndUnknownActionsAreNotSentBySendData();
    void cancelSaysWhichSideCancelled_data();
    void cancelSaysWhichSideCancelled();
    void receivedBodiesReachTheWorkerOnlyWhenReadable();

private:
    // Declared before m_protocol, so that it is also destroyed after it if cleanup() has not run.
    std::unique_ptr<FileWireServer> m_server;
    std::unique_ptr<Protocol_File_Intreface> m_protocol;
};

void TestProtocolFileIntreface::initTestCase()
{
    // Shortens the timings that EkTimings hands out to a tenth. The setting is shared by the whole
    // process, so it is made before any protocol object exists.
    EkTimings::setScale(0.1);
    TransferSession::signIn(kEkid, kOrg, kPassword);
}

void TestProtocolFileIntreface::init()
{
    m_server = std::make_unique<FileWireServer>();
    QVERIFY(m_server->server.isListening());
    // The port is known only once the server listens, and the session must have it before the
    // protocol object sends anything. Keep this order: server, session, protocol.
    TransferSession::useFileServer(m_server->port());
    m_protocol = std::make_unique<Protocol_File_Intreface>();
    m_protocol->initUserParameter();
}

void TestProtocolFileIntreface::cleanup()
{
    // The protocol object goes first, while the server it talks to still exists.
    m_protocol.reset();
    m_server.reset();
}

void TestProtocolFileIntreface::loginCarriesTheSessionsAccount_data()
{
    QTest::addColumn<int>("transType");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("addressKeys");
    QTest::newRow("through the server") << 2 << int(ModeUpload) << QStringList();
    // An online login carries four address members on top of the common ones; a login through the
    // server must not have them.
    QTest::newRow("online") << 0 << int(ModeDownload)
                            << QStringList { QStringLiteral("recvp2pip"), QStringLiteral("recvp2pport"),
                                   QStringLiteral("sendp2pip"), QStringLiteral("sendp2pport") };
}

void TestProtocolFileIntreface::loginCarriesTheSessionsAccount()
{
    QFETCH(int, transType);
    QFETCH(int, mode);
    QFETCH(QStringList, addressKeys);
    m_protocol->sendData(ActionLogin, itemOf(EkFileTransferMode(mode), transType));
    const FileWireServer::Received login = m_server->next();
    QStringList keys { QStringLiteral("action"), QStringLiteral("ekid"), QStringLiteral("filetrantype"),
        QStringLiteral("loadType"), QStringLiteral("orgid"), QStringLiteral("password"), QStringLiteral("platform"),
        QStringLiteral("sessionid") };
    keys += addressKeys;
    // The address keys fall between "platform" and "sessionid", so appending them is not enough.
    // Comparing the full list also catches a member that should not be there.
    keys.sort();
    QCOMPARE(keysOf(login), keys);
    const EkFileMessage &message = login.message;
    QCOMPARE(message.action(), int(ActionLogin));
    // The account number travels as the text "10001", whereas platform, filetrantype and loadType
    // below are JSON numbers.
    QCOMPARE(message.text(QStringLiteral("ekid")), QString::number(kEkid));
    QCOMPARE(message.text(QStringLiteral("orgid")), kOrg);
    QCOMPARE(message.text(QStringLiteral("password")), kPassword);
    QCOMPARE(message.number(QStringLiteral("platform")), qint64(54));
    QCOMPARE(message.text(QStringLiteral("sessionid")), kUuid);
    QCOMPARE(message.number(QStringLiteral("filetrantype")), qint64(transType));
    QCOMPARE(message.number(QStringLiteral("loadType")), qint64(mode));
}

// "finish" is 0 on the last chunk and 1 while more follows. With chunks of 32000 bytes, 0 + 32000
// reaches a total of 32000 (0) but not 32001 (1), and 64000 + 32000 reaches 96000 (0).
void TestProtocolFileIntreface::chunkIsTheLastOnlyWhenItReachesTheTotal_data()
{
    QTest::addColumn<int>("transType");
    QTest::addColumn<qint64>("startPos");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("finish");
    QTest::newRow("whole file, one chunk") << 2 << qint64(0) << qint64(32000) << int(ActionUploadData) << 0;
    QTest::newRow("one byte more to come") << 2 << qint64(0) << qint64(32001) << int(ActionUploadData) << 1;
    QTest::newRow("online, last of three") << 0 << qint64(64000) << qint64(96000) << int(ActionOnlineData) << 0;
}

void TestProtocolFileIntreface::chunkIsTheLastOnlyWhenItReachesTheTotal()
{
    QFETCH(int, transType);
    QFETCH(qint64, startPos);
    QFETCH(qint64, total);
    QFETCH(int, action);
    QFETCH(int, finish);
    const QByteArray chunk(EkFileMessage::ChunkSize, 'c');
    // The pack number 3 is passed through as given and is not derived from the position. The
    // transfer type alone turns the same call into ActionUploadData or ActionOnlineData.
    m_protocol->uploadData(itemOf(ModeUpload, transType), 3, quint64(startPos), quint64(total), chunk);
    const EkFileMessage sent = m_server->next().message;
    QCOMPARE(sent.action(), action);
    QCOMPARE(sent.number(QStringLiteral("finish")), qint64(finish));
    QCOMPARE(sent.number(QStringLiteral("packid")), qint64(3));
    QCOMPARE(sent.number(QStringLiteral("startPos")), startPos);
    QCOMPARE(sent.number(QStringLiteral("totalSize")), total);
    QCOMPARE(sent.number(QStringLiteral("packageSize")), qint64(chunk.size()));
    QCOMPARE(sent.text(QStringLiteral("cid")), kUuid);
    QCOMPARE(sent.data(), chunk);
}

// The upload request and the download-data request carry numbers; the online announcement and
// the online data request carry decimal texts.
void TestProtocolFileIntreface::sizesTravelInTheFormOfTheirAction()
{
    QTemporaryDir dir;
    EK_FILE_THRANSFER_ITEM upload = itemOf(ModeUpload, 2);
    upload.strLocalPath = dir.filePath(QStringLiteral("f.bin"));
    // Larger than 32 bits can hold: a cut to 32 bits would arrive as 705032704. A JSON double
    // still holds it exactly.
    upload.nTotalSize = 5000000000ull;
    m_protocol->sendData(ActionUpload, upload);
    // A copy that differs only in its type, so the change from number to text in the announcement
    // can come from nothing else.
    EK_FILE_THRANSFER_ITEM online = upload;
    online.eTransferType = TransferOnline;
    m_protocol->sendData(ActionOnlineTransfer, online);
    EK_FILE_THRANSFER_ITEM download = itemOf(ModeDownload, 2);
    download.strLocalPath = dir.filePath(QStringLiteral("g.bin"));
    // The total must not be zero here: the same action on an empty file sends a logout instead of
    // a data request.
    download.nTotalSize = 100;
    download.nTransferredSize = 64000;
    m_protocol->sendData(ActionDownloadData, download);
    m_protocol->transferFolderFileData(itemOf(ModeDownload, 0), 64000);

    // All four messages are already on their way; next() hands them out in the order sent, so
    // these blocks must follow the order of the calls above.
    const QJsonObject asUpload = m_server->next().message.json();
    QCOMPARE(asUpload.value(QStringLiteral("action")).toInt(), int(ActionUpload));
    QCOMPARE(asUpload.value(QStringLiteral("totalSize")), QJsonValue(5000000000.0));
    const QJsonObject announced = m_server->next().message.json();
    QCOMPARE(announced.value(QStringLiteral("action")).toInt(), int(ActionOnlineTransfer));
    QCOMPARE(announced.value(QStringLiteral("totalSize")), QJsonValue(QStringLiteral("5000000000")));
    QCOMPARE(announced.value(QStringLiteral("hasnextitem")), QJsonValue(false));
    const QJsonObject dataAsked = m_server->next().message.json();
    QCOMPARE(dataAsked.value(QStringLiteral("action")).toInt(), int(ActionDownloadData));
    QCOMPARE(dataAsked.value(QStringLiteral("startPos")), QJsonValue(64000.0));
    const QJsonObject onlineAsked = m_server->next().message.json();
    QCOMPARE(onlineAsked.value(QStringLiteral("action")).toInt(), int(ActionOnlineData));
    QCOMPARE(onlineAsked.value(QStringLiteral("startPos")), QJsonValue(QStringLiteral("64000")));
}

// With nothing to fetch, no data request goes out. The protocol object creates the empty file
// itself, and the first message the server sees is already the logout.
void TestProtocolFileIntreface::emptyDownloadLeavesAnEmptyFileAndLogsOut()
{
    QTemporaryDir dir;
    EK_FILE_THRANSFER_ITEM item = itemOf(ModeDownload, 2);
    item.strLocalPath = dir.filePath(QStringLiteral("empty.txt"));
    m_protocol->sendData(ActionDownloadData, item);
    const EkFileMessage sent = m_server->next().message;
    QCOMPARE(sent.action(), int(ActionLogout));
    QCOMPARE(sent.number(QStringLiteral("loadType")), qint64(ModeDownload));
    QCOMPARE(sent.number(QStringLiteral("startPos")), qint64(0));
    // Built only after the message has arrived, since QFileInfo may cache what it finds on its
    // first look.
    const QFileInfo left(item.strLocalPath);
    QVERIFY(left.isFile());
    QCOMPARE(left.size(), qint64(0));
}

void TestProtocolFileIntreface::dataAndUnknownActionsAreNotSentBySendData()
{
    const EK_FILE_THRANSFER_ITEM item = itemOf(ModeUpload, 2);
    for (EkFileTransferActions action :
        { ActionUploadData, ActionLocalError, ActionOnlineData, ActionDirectLink, ActionHeartbeat })
        m_protocol->sendData(action, item);
    // Serves as a marker. Messages arrive in the order sent, so if one of the five actions above
    // had gone out, next() would return it before this one. That proves their absence without
    // waiting for silence.
    m_protocol->sendData(ActionAsk, item);
    const FileWireServer::Received first = m_server->next();
    QCOMPARE(first.message.action(), int(ActionAsk));
    QCOMPARE(first.message.text(QStringLiteral("remoteName")), item.strRemoteName);
}

void TestProtocolFileIntreface::cancelSaysWhichSideCancelled_data()
{
    QTest::addColumn<int>("transType");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("error"); // -1: no "error" member
    QTest::newRow("through the server") << 2 << int(ModeDownload) << int(ActionCancel) << -1;
    // Online, a cancel becomes ActionOnlineLogout and its "error" names the side: 7 when the
    // uploading side cancels, 8 when the downloading side does. Through the server it stays
    // ActionCancel and has no such member.
    QTest::newRow("online sender") << 0 << int(ModeUpload) << int(ActionOnlineLogout) << 7;
    QTest::newRow("online receiver") << 1 << int(ModeDownload) << int(ActionOnlineLogout) << 8;
}

void TestProtocolFileIntreface::cancelSaysWhichSideCancelled()
{
    QFETCH(int, transType);
    QFETCH(int, mode);
    QFETCH(int, action);
    QFETCH(int, error);
    m_protocol->sendData(ActionCancel, itemOf(EkFileTransferMode(mode), transType));
    const EkFileMessage sent = m_server->next().message;
    QCOMPARE(sent.action(), action);
    // Checks for the member itself, because reading a number from a missing member could hide the
    // difference between absent and present.
    QCOMPARE(sent.contains(QStringLiteral("error")), error >= 0);
    if (error >= 0)
        QCOMPARE(sent.number(QStringLiteral("error")), qint64(error));
    QCOMPARE(sent.text(QStringLiteral("cid")), kUuid);
    // The online flags are cleared with it: what follows goes to the server connection.
    QVERIFY(!m_protocol->network()->isOnline());
}

void TestProtocolFileIntreface::receivedBodiesReachTheWorkerOnlyWhenReadable()
{
    QSignalSpy actions(m_protocol.get(), &Protocol_File_Intreface::sigFileAction);
    // Builds a body as a two-byte length, low byte first, then the JSON, then the same again for
    // the data. A JSON part of 24 bytes starts with 0x18 0x00. Two bytes limit each part to 65535
    // bytes.
    const auto body = [](const QByteArray &json, const QByteArray &data = QByteArray()) {
        QByteArray bytes;
        bytes.append(char(json.size() & 0xff)).append(char(json.size() >> 8)).append(json);
        bytes.append(char(data.size() & 0xff)).append(char(data.size() >> 8)).append(data);
        return bytes;
    };
    m_protocol->_onParseData(QByteArray());
    // A JSON length of zero with no data part behind it: like the empty body above, it must
    // produce no signal.
    m_protocol->_onParseData(QByteArray("\x00\x00", 2));
    // The explicit size of 14 keeps both zero bytes after the 12 characters of JSON. Two of them
    // make the body unreadable, while the single one in the next call is accepted.
    m_protocol->_onParseData(body(QByteArray("{\"action\":6}\0\0", 14)));
    m_protocol->_onParseData(body(QByteArray("{\"action\":6,\"finish\":1}\0", 24), "xyz"));
    m_protocol->_onParseData(body("{\"action\":2,\"error\":0}"));
    // Five bodies went in and two come out, the last two. The count is read straight after the
    // calls, so the signal has to be emitted inside _onParseData and not later from the event
    // loop.
    QCOMPARE(actions.count(), 2);
    QCOMPARE(actions.at(0).at(0).toJsonObject().value(QStringLiteral("finish")).toInt(), 1);
    QCOMPARE(actions.at(0).at(1).toByteArray(), QByteArray("xyz"));
    QCOMPARE(actions.at(1).at(0).toJsonObject().value(QStringLiteral("action")).toInt(), int(ActionAsk));
    // A body without data still emits the signal with both arguments, the second one empty.
    QVERIFY(actions.at(1).at(1).toByteArray().isEmpty());
}

EK_TEST_GUILESS_MAIN(TestProtocolFileIntreface)
#include "tst_protocol_file_intreface.moc"
