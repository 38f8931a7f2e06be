#include "ekenterprise.h"
#include "testscene.h"
#include "ekfiletrans.h"
#include "ektestgui.h"
#include "ekutils.h"
#include "harness.h"
#include "orgcrmrelatedcontroller.h"
#include "programsteps.h"
#include "sdkdatamanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString kPassword = QStringLiteral("crm-files");
const int kWaitMs = 30000;

OrgCrmRelatedController *crm()
{
    return OrgCrmRelatedController::getInstance();
}

EKSDK_NAMESPACE::EkFileTrans *files()
{
    return EKSDK_NAMESPACE::EkFileTrans::getInstance();
}

} // namespace

// Attachment uploads of visit records through the stand-in's file server, 张伟 being the program
// in this process: however the running upload ends (finished, cancelled by the file server,
// refused, ended by the peer), its slot comes back and the queue goes on, past an attachment
// whose start yields no transfer (its file is being sent by another feature), to the last one, after
// which the record's attachment list goes to the service.
class TestOrgCrmTransfers : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    QTemporaryDir m_files;
    QString m_customer;
    int m_round = 0;

    // A file of its own content each time; its URL.
    QUrl freshFile(const QString &name)
    {
        const QString path = m_files.filePath(QStringLiteral("%1-%2").arg(++m_round).arg(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QUrl();
        const QByteArray line = QStringLiteral("%1 %2\n").arg(path).arg(m_round).toUtf8();
        for (int i = 0; i < 4000; ++i)
            file.write(line);
        return QUrl::fromLocalFile(path);
    }

    bool stored(const QString &md5)
    {
        return m_harness.server().control("file-stored 1001 " + md5).value("exists").toBool();
    }

    static int loadStatus(const QString &packid, const QString &md5)
    {
        return ProgramSteps::count("select enclosureloadstatus from orgcrmmsgenclosure where packid = ? and "
                                   "enclosuremd5 = ?",
            { packid, md5 });
    }

    static int mark(const QString &packid)
    {
        return ProgramSteps::count("select createtype from orgcrmmsg where packid = ?", { packid });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        const QVariantMap login = ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword, "1001", kWaitMs);
        QCOMPARE(login.value("result", -1).toInt(), 0);
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerHost = QStringLiteral("127.0.0.1");
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort = m_harness.server().port("file");
        crm()->stopUpLoadTimer();

        m_customer = crm()->createNewPickId();
        crm()->editOrgCrmUserInfo(QVariantMap { { "edittype", 0 }, { "userid", m_customer }, { "name", "附件客户" },
            { "phone", "13900000009" }, { "company", "远景" }, { "usertype", 1 }, { "order", 0 } });
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select createtype from orgcrmuser where crmuserid = ?", { m_customer }), 0, kWaitMs);
    }

    void cleanupTestCase()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void endingUploadHandsTheSlotOn_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("status");
        QTest::newRow("finished") << QString() << int(EKSDK_NAMESPACE::StatusFinished);
        QTest::newRow("cancelled by the file server") << "cancel" << int(EKSDK_NAMESPACE::StatusCancelled);
        QTest::newRow("refused by the file server") << "fail" << int(EKSDK_NAMESPACE::StatusFailed);
        QTest::newRow("held, then ended by the peer") << "hold" << int(EKSDK_NAMESPACE::StatusSwitched);
    }

    void endingUploadHandsTheSlotOn()
    {
        QFETCH(QString, end);
        QFETCH(int, status);
        // Another feature sends the second attachment's file and is held there, so that the
        // attachment's own start yields no transfer.
        const QUrl busy = freshFile("busy.txt");
        const QString busyMd5 = EKSDK_NAMESPACE::EkUtils::getFileMd5(busy.toLocalFile());
        QVERIFY(!m_harness.server().control("file-end hold upload").contains("error"));
        const int other = files()->uploadFile(busy.toLocalFile(), busyMd5, QUuid::createUuid().toString(), 2);
        QVERIFY(other >= 0);
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("file end hold name=" + busyMd5), 1, kWaitMs));
        if (!end.isEmpty())
            QVERIFY(!m_harness.server().control("file-end " + end + " upload").contains("error"));

        const QVariantList entries
            = crm()->addOrgCrmEnClosureInfoList({ freshFile("first.txt"), busy, freshFile("last.txt") }, {});
        QCOMPARE(entries.size(), 3);
        QStringList md5s;
        for (const QVariant &entry : entries)
            md5s << entry.toMap().value("enclosuremd5").toString();
        QSignalSpy transfers(files(), &EKSDK_NAMESPACE::EkFileTrans::onTransStatusChanged);
        const QString packid = crm()->createNewPickId();
        const int listsBefore
            = m_harness.server().countLogLines(QRegularExpression("crm sub=50 ekid=10001 org=1001 ok"));
        crm()->editOrgCrmMsg(QVariantMap { { "crmuserid", m_customer }, { "edittype", 0 }, { "packid", packid },
            { "msg", "带附件的拜访" }, { "runtime", "2099-03-01 10:00:00" }, { "address", "上海" }, { "iswarn", 0 },
            { "isenclosure", 1 }, { "enclosurelist", entries } });
        QCOMPARE(mark(packid), 0x101);

        // The first upload runs alone; how it ends is the row's case.
        int firstId = -1;
        auto ended = [&](int wanted) {
            for (const QList<QVariant> &change : qAsConst(transfers)) {
                const auto item = change.first().value<EKSDK_NAMESPACE::EkFileTransItem>();
                if (item.remoteName == md5s.at(0))
                    firstId = item.transId;
                if (item.remoteName == md5s.at(0) && int(item.status) == wanted)
                    return true;
            }
            return false;
        };
        if (end == "hold") {
            // The library ends a transfer through the file server with 8 on no message of the
            // file server, and refuses to switch one (it is through the file server already):
            // the held transfer's end is reported as the facade would report it.
            QVERIFY(m_harness.server().waitForLog(QRegularExpression("file end hold name=" + md5s.at(0)), 1, kWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(ended(int(EKSDK_NAMESPACE::StatusConnecting)), kWaitMs);
            QCOMPARE(files()->switchOnlineToOffline(firstId), -3);
            EKSDK_NAMESPACE::EkFileTransItem item = files()->getItem(firstId);
            item.status = EKSDK_NAMESPACE::StatusSwitched;
            emit files()->onTransStatusChanged(item);
        }
        QTRY_VERIFY_WITH_TIMEOUT(ended(status), kWaitMs);

        // The last upload lands, then the record's list goes out with what is on this computer.
        QTRY_VERIFY_WITH_TIMEOUT(stored(md5s.at(2)), kWaitMs);
        QVERIFY(m_harness.server().waitForLog(
            QRegularExpression("crm sub=50 ekid=10001 org=1001 ok"), listsBefore + 1, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(mark(packid), 0, kWaitMs);
        const bool finished = status == int(EKSDK_NAMESPACE::StatusFinished);
        QCOMPARE(stored(md5s.at(0)), finished);
        QCOMPARE(loadStatus(packid, md5s.at(0)), finished ? 0 : 1);
        QCOMPARE(loadStatus(packid, md5s.at(1)), 1);
        QCOMPARE(loadStatus(packid, md5s.at(2)), 0);
        QCOMPARE(ProgramSteps::count("select count(*) from orgcrmmsgenclosure where packid = ? and cast(enclosureid as integer) > 0",
                     { packid }),
            finished ? 2 : 1);

        // The other feature's held transfer ends on its own cancel.
        QCOMPARE(files()->cancel(other), 1);
        QTRY_COMPARE_WITH_TIMEOUT(int(files()->getItem(other).status), int(EKSDK_NAMESPACE::StatusCancelled), kWaitMs);
        QCOMPARE(files()->remove(other), 1);
        QCOMPARE(m_harness.server().control("file-end off").value("fileEnd").toString(), QString("off"));
    }

    // An attachment whose file is not on this computer (one attached elsewhere, or gone since) is
    // never offered for upload: the others go, and the list still reaches the service.
    void attachmentNotHereIsNotOffered()
    {
        const QUrl gone = freshFile("gone.txt");
        const QVariantList entries = crm()->addOrgCrmEnClosureInfoList({ gone, freshFile("here.txt") }, {});
        QCOMPARE(entries.size(), 2);
        QVERIFY(QFile::remove(gone.toLocalFile()));
        const QString goneMd5 = entries.at(0).toMap().value("enclosuremd5").toString();
        const QString hereMd5 = entries.at(1).toMap().value("enclosuremd5").toString();
        const QString packid = crm()->createNewPickId();
        crm()->editOrgCrmMsg(QVariantMap { { "crmuserid", m_customer }, { "edittype", 0 }, { "packid", packid },
            { "msg", "一个附件不在本机" }, { "runtime", "2099-03-02 10:00:00" }, { "iswarn", 0 }, { "isenclosure", 1 },
            { "enclosurelist", entries } });
        QTRY_COMPARE_WITH_TIMEOUT(mark(packid), 0, kWaitMs);
        QVERIFY(stored(hereMd5));
        QVERIFY(!stored(goneMd5));
        QCOMPARE(m_harness.server().countLogLines(QRegularExpression("file recv .*" + goneMd5)), 0);
        QCOMPARE(loadStatus(packid, goneMd5), 1);
        QCOMPARE(loadStatus(packid, hereMd5), 0);
    }

    // A visit record merged from the service carries an attachment made on another computer (by
    // the same account): its node names a path there. Whatever lies at that path here, neither the
    // edit that adds a file nor the re-upload pass reads it or sends anything under its name, and
    // it is not a file to open.
    void attachmentFromElsewhereNeverLeaves_data()
    {
        QTest::addColumn<QByteArray>("atThatPath");
        QTest::newRow("absent here") << QByteArray();
        QTest::newRow("present with other content") << QByteArray(59, 'p');
        QTest::newRow("present with the same content") << QByteArray("别处附件的内容");
    }

    void attachmentFromElsewhereNeverLeaves()
    {
        QFETCH(QByteArray, atThatPath);
        const QString packid = crm()->createNewPickId();
        crm()->editOrgCrmMsg(QVariantMap { { "crmuserid", m_customer }, { "edittype", 0 }, { "packid", packid },
            { "msg", "别处的附件" }, { "runtime", "2099-03-04 10:00:00" }, { "iswarn", 0 }, { "isenclosure", 0 } });
        QTRY_COMPARE_WITH_TIMEOUT(mark(packid), 0, kWaitMs);

        const QString elsewhere = m_files.filePath(QStringLiteral("elsewhere-%1/报告.txt").arg(++m_round));
        QVERIFY(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
        if (!atThatPath.isNull()) {
            QFile file(elsewhere);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(atThatPath);
        }
        const QString md5 = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray("别处附件的内容"), QCryptographicHash::Md5).toHex());
        const QJsonObject attachment { { "edittype", "0" }, { "packid", packid }, { "crmuserid", m_customer },
            { "enclosuremd5", md5 }, { "enclosurename", "报告.txt" }, { "enclosureid", "3" },
            { "enclosuretype", 0 }, { "ekid", 10001 }, { "enclosurenode", QUrl::fromLocalFile(elsewhere).toString() } };
        const QJsonObject record { { "edittype", "0" }, { "orgid", 1001 }, { "ekid", 10001 },
            { "crmuserid", m_customer }, { "packid", packid }, { "msg", "别处的附件" },
            { "runtime", "2099-03-04 10:00:00" }, { "enclosurecount", 1 },
            { "dataenclosure", QJsonArray { attachment } } };
        QSignalSpy merged(crm(), &OrgCrmRelatedController::recvOrgCrmMsgInfo);
        // As the service's answer to a fetch arrives.
        emit EKSDK_NAMESPACE::EkEnterprise::getInstance()->recvOrgCrmMsg(
            QVariantMap { { "crmmsgjson", QJsonObject { { "data", QJsonArray { record } } } } });
        QVERIFY(merged.wait(kWaitMs));
        QCOMPARE(loadStatus(packid, md5), 1);
        QVERIFY(crm()->getOrgCrmEnClosureLocalFile(packid, md5).isEmpty());

        // The user adds a file of his own to the record.
        QVariantList entries = crm()->getOrgCrmMsgEnClosureListFrmLocal(packid);
        QCOMPARE(entries.size(), 1);
        const QVariantList added = crm()->addOrgCrmEnClosureInfoList({ freshFile("mine.txt") }, {});
        QCOMPARE(added.size(), 1);
        const QString mine = added.first().toMap().value("enclosuremd5").toString();
        entries += added;
        crm()->editOrgCrmMsg(QVariantMap { { "crmuserid", m_customer }, { "edittype", 1 }, { "packid", packid },
            { "msg", "别处的附件" }, { "runtime", "2099-03-04 10:00:00" }, { "iswarn", 0 }, { "isenclosure", 1 },
            { "enclosurelist", entries } });
        QTRY_COMPARE_WITH_TIMEOUT(mark(packid), 0, kWaitMs);
        QVERIFY(stored(mine));

        // The re-upload pass of a record whose attachment digit is set again.
        ProgramSteps::count("update orgcrmmsg set createtype = 256 where packid = ?", { packid });
        const QRegularExpression listed("crm sub=50 ekid=10001 org=1001 ok");
        const int lists = m_harness.server().countLogLines(listed);
        crm()->uploadOrgCrmDataFromLocal();
        QVERIFY(m_harness.server().waitForLog(listed, lists + 1, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(mark(packid), 0, kWaitMs);

        QCOMPARE(m_harness.server().countLogLines(QRegularExpression("file recv .*" + md5)), 0);
        QVERIFY(!stored(md5));
        QCOMPARE(loadStatus(packid, md5), 1);
        QVERIFY(crm()->getOrgCrmEnClosureLocalFile(packid, md5).isEmpty());
        QCOMPARE(QFileInfo(crm()->getOrgCrmEnClosureLocalFile(packid, mine)).fileName(), QString("%1-mine.txt").arg(m_round));
    }

    // The records of every customer stored here come again, one request per customer; a customer
    // whose deletion waits for the service is not asked for.
    // The visit record's listing names no size for its attachments: a download is held to the
    // largest file the program lets anyone attach, and one larger is refused before a byte of it
    // is stored (it is no attachment of this record's).
    void attachmentLargerThanAnyAttachedIsRefused()
    {
        const QString path = m_files.filePath("huge.bin");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block(1024 * 1024, 'h');
            for (int i = 0; i < 30; ++i)
                QVERIFY(file.write(block) == block.size());
            QVERIFY(file.write("one byte more than 30 MiB", 1) == 1);
        }
        const QString md5 = EKSDK_NAMESPACE::EkUtils::getFileMd5(path);
        QSignalSpy transfers(files(), &EKSDK_NAMESPACE::EkFileTrans::onTransStatusChanged);
        QVERIFY(files()->uploadFile(path, md5, QUuid::createUuid().toString(), 2) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(stored(md5), kWaitMs);

        const auto downloadEnded = [&](EKSDK_NAMESPACE::EkFileTransItem *found) {
            for (const QList<QVariant> &change : qAsConst(transfers)) {
                const auto item = change.first().value<EKSDK_NAMESPACE::EkFileTransItem>();
                if (item.remoteName == md5 && item.mode == EKSDK_NAMESPACE::ModeDownload
                    && (item.status == EKSDK_NAMESPACE::StatusFinished || item.status == EKSDK_NAMESPACE::StatusFailed)) {
                    *found = item;
                    return true;
                }
            }
            return false;
        };
        transfers.clear();
        const QString packid = crm()->createNewPickId();
        crm()->downEnClosureFile(m_customer, packid,
            QVariantMap { { "enclosuremd5", md5 }, { "enclosurename", "大附件.bin" }, { "enclosuretype", 0 } });
        EKSDK_NAMESPACE::EkFileTransItem ended;
        QTRY_VERIFY_WITH_TIMEOUT(downloadEnded(&ended), kWaitMs);
        QCOMPARE(int(ended.status), int(EKSDK_NAMESPACE::StatusFailed));
        QCOMPARE(int(ended.result), int(EKSDK_NAMESPACE::ResultSizeMismatch));
        QVERIFY2(!QFileInfo(ended.localPath).exists() || QFileInfo(ended.localPath).size() == 0, qPrintable(ended.localPath));
    }

    void allRecordsComeOnePerCustomer()
    {
        // Stored in this order: the request the deleted one would get would come before the
        // second one's.
        const QString leaving = crm()->createNewPickId();
        const QString second = crm()->createNewPickId();
        for (const QString &id : { leaving, second }) {
            crm()->editOrgCrmUserInfo(QVariantMap { { "edittype", 0 }, { "userid", id }, { "name", "客户" + id.left(5) },
                { "phone", "139" + id.mid(1, 8) }, { "company", "远景" }, { "usertype", 1 }, { "order", 0 } });
        }
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from orgcrmuser where createtype <> 0"), 0, kWaitMs);
        const QString packid = crm()->createNewPickId();
        crm()->editOrgCrmMsg(QVariantMap { { "crmuserid", second }, { "edittype", 0 }, { "packid", packid },
            { "msg", "第二位客户" }, { "runtime", "2099-03-03 10:00:00" }, { "iswarn", 0 }, { "isenclosure", 0 } });
        QTRY_COMPARE_WITH_TIMEOUT(mark(packid), 0, kWaitMs);
        QVERIFY(!m_harness.server().control("crm-fault 42 silent").contains("error"));
        crm()->editOrgCrmUserInfo(QVariantMap { { "edittype", 2 }, { "userid", leaving } });
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("crm sub=42 ekid=10001 silenced"), 1, kWaitMs));

        const int records = ProgramSteps::count("select count(*) from orgcrmmsg");
        QVERIFY(records >= 4);
        ProgramSteps::count("delete from orgcrmmsg");
        const QRegularExpression fetched("crm sub=53 ekid=10001 org=1001 ok");
        const int before = m_harness.server().countLogLines(fetched);
        const int requestsBefore = m_harness.server().countLogLines(QRegularExpression("crm sub=53 "));
        QSignalSpy merged(crm(), &OrgCrmRelatedController::recvOrgCrmMsgInfo);
        crm()->getAllOrgCrmMsg();
        QVERIFY(m_harness.server().waitForLog(fetched, before + 2, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from orgcrmmsg"), records, kWaitMs);
        QCOMPARE(crm()->getOrgCrmGeneralMsgList(second).size(), 1);
        QCOMPARE(m_harness.server().countLogLines(QRegularExpression("crm sub=53 ")), requestsBefore + 2);
        QTRY_VERIFY_WITH_TIMEOUT(!merged.isEmpty(), kWaitMs);
        QVERIFY(!m_harness.server().control("crm-fault off").contains("error"));
    }
};

EK_TEST_MAIN(TestOrgCrmTransfers)
#include "tst_orgcrmtransfers.moc"
