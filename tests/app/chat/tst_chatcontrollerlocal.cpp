#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "chatcontroller.h"
#include "chatcontrollerwidget.h"
#include "core.h"
#include "datamanager.h"
#include "ekglobal.h"
#include "ektestgui.h"
#include "ekutils.h"
#include "filelistmodel.h"
#include "msgbaselistmodel.h"
#include "programsteps.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QThread>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

namespace {

const QString kPeer = QStringLiteral("10002");

ChatControllerWidget *chat()
{
    return ChatControllerWidget::getInstance();
}

using ProgramSteps::count;

// A history entry of a file kept on the file server, received from the peer.
QVariantMap mediaEntry(int msgtype, const QString &name, const QString &suffix)
{
    QVariantList ex;
    const QStringList values { name, "12KB", "2026-12-14 10:00:00", suffix, "3", "2" };
    for (int i = 0; i < values.size(); ++i)
        ex << QVariantMap { { QString::number(i + 1), values.at(i) } };
    return { { "msgtype", msgtype }, { "fromekid", kPeer }, { "toekid", "10001" }, { "status", 2 },
        { "guid", QUuid::createUuid().toString() }, { "uuid", QUuid::createUuid().toString() },
        { "sendtime", "2026-12-14T10:00:00.000" }, { "sign", 0 }, { "msgtxt", "0123456789abcdef0123456789abcdef" },
        { "ex", ex } };
}

} // namespace

// The chat controller's own rules without a session: history media, exchanged cards, group sending
// from a task thread, and the operations that must not act on an empty peer.
class TestChatControllerLocal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        EkSingleton<EKSDK_NAMESPACE::EkGlobal>::getInstance()->initGlobalContext("test");
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("insert into emp(loginekid, orgid, userid, ekid, name) values "
                           "('10001', '1001', 'wangfang', '10002', '王芳')"));
    }

    void historyMediaGoToTheListOfTheirKind()
    {
        QSignalSpy opened(chat(), &ChatControllerWidget::openFileTransView);
        const QVariantList entries { mediaEntry(2, "photo.png", "png"), mediaEntry(1, "clip.amr", "amr"),
            mediaEntry(3, "../../evil.txt", "txt") };
        const QVariantMap answer { { "result", 0 }, { "msglist", entries } };
        chat()->slot_onGetRoamMessage(answer);
        FileListModel *files = chat()->fileListModel(kPeer, 3);
        FileListModel *pictures = chat()->fileListModel(kPeer, 2);
        FileListModel *voices = chat()->fileListModel(kPeer, 1);
        // The picture and the clip are fetched at once (and, without a file server, fail and leave
        // their lists): what they were listed with is kept as they come.
        QVariantMap listed;
        int insertions = 0;
        for (FileListModel *list : { pictures, voices }) {
            connect(list, &QAbstractItemModel::rowsInserted, this, [list, &listed, &insertions](const QModelIndex &, int first) {
                ++insertions;
                const QModelIndex index = list->index(first, 0);
                listed.insert(QString::number(list->kind()),
                    QVariantList { index.data(FileListModel::MsgIdRole), index.data(FileListModel::TransIdRole) });
            });
        }
        QTRY_COMPARE(files->rowCount(), 1);
        QTRY_COMPARE(listed.size(), 2);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), kPeer);

        // The file waits for the user, in the download folder, under its own name only.
        const QString path = files->data(files->index(0, 0), FileListModel::FilePathRole).toString();
        QCOMPARE(QUrl(path).toLocalFile(), QDir::fromNativeSeparators(Core::getInstance()->getDefaultDir()) + "/evil.txt");
        QCOMPARE(files->data(files->index(0, 0), FileListModel::TransIdRole).toInt(), 0);
        const int fileId = files->data(files->index(0, 0), FileListModel::MsgIdRole).toInt();
        QCOMPARE(count("select count(*) from filemsg where msgid = ? and filestate = -1", { fileId }), 1);
        QCOMPARE(count("select msgstate from msgrecord where id = ?", { fileId }), -1);
        // A picture: thumbnail and full picture rows; the clip one.
        const int pictureId = listed.value("2").toList().value(0).toInt();
        QCOMPARE(count("select count(*) from filemsg where msgid = ?", { pictureId }), 2);
        QCOMPARE(count("select count(*) from filemsg where msgid = ? and imagetype = 1", { pictureId }), 1);
        QVERIFY(listed.value("2").toList().value(1).toInt() > 0);
        const int clipId = listed.value("1").toList().value(0).toInt();
        QCOMPARE(count("select count(*) from filemsg where msgid = ?", { clipId }), 1);

        // The same answer again changes nothing.
        QSignalSpy refreshed(chat()->getModel(kPeer), &MsgBaseListModel::sigUpdateList);
        chat()->slot_onGetRoamMessage(answer);
        QTRY_COMPARE(refreshed.size(), 1);
        QCOMPARE(files->rowCount(), 1);
        QCOMPARE(insertions, 2);
        QCOMPARE(count("select count(*) from msgrecord"), 3);
        QCOMPARE(count("select count(*) from filemsg"), 4);
        for (FileListModel *list : { pictures, voices })
            disconnect(list, nullptr, this, nullptr);
    }

    void exchangedCardIsStoredUnderItsReadersCategory()
    {
        EKSDK_NAMESPACE::EkCardMsgExchangeArgs args;
        args.type = static_cast<EKSDK_NAMESPACE::EkCardType>(0);
        args.contact = EKSDK_NAMESPACE::EkContact(10002);
        args.msgId = 4711;
        args.card.parseString("赵六:男:经理:ACME:北京:13800010004", 0, ":");
        chat()->slot_onGetExchangeCard(args);
        QCOMPARE(count("select count(*) from msgrecord where msgtype = 10 and content = '[赵六的名片]'"), 1);
        MsgBaseListModel *model = chat()->getModel(kPeer);
        model->refresh();
        bool found = false;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(MsgBaseListModel::MsgTypeRole).toInt() == 10) {
                QCOMPARE(index.data(MsgBaseListModel::ContentRole).toMap().value("company").toString(), QString("ACME"));
                found = true;
            }
        }
        QVERIFY(found);

        // Other kinds of exchange are not one-to-one chat.
        args.type = static_cast<EKSDK_NAMESPACE::EkCardType>(1);
        chat()->slot_onGetExchangeCard(args);
        QCOMPARE(count("select count(*) from msgrecord where msgtype = 10"), 1);
    }

    // The open chats of the recipients hear of their records on the GUI thread; a recipient whose
    // chat nobody has open gets no model (it reads the record when it opens).
    void groupSendingFromATaskThreadReachesModelsOnTheGuiThread()
    {
        const QStringList open { "20001", "20002", "20003" };
        const QStringList recipients = open + QStringList { "20004" };
        QList<QThread *> announcedOn;
        for (const QString &peer : open) {
            connect(chat()->getModel(peer), &MsgBaseListModel::sigAddItemToList, this,
                [&announcedOn] { announcedOn << QThread::currentThread(); });
        }
        QThread *task = QThread::create([recipients] {
            chat()->sendGroupMsg(QVariantMap { { "msgcontent", "通知：明天放假" }, { "msgtype", 0 },
                                     { "extralist", QStringList() }, { "msgid", "" }, { "uuid", "" } },
                recipients);
        });
        task->start();
        QVERIFY(task->wait(10000));
        delete task;
        // Handed to the GUI thread, where the message facade sends.
        QTRY_COMPARE(count("select count(*) from msgrecord where content = '通知：明天放假' and sign = 0"), 4);
        for (const QString &recipient : recipients)
            QCOMPARE(count("select count(*) from msgrecord where content = '通知：明天放假' and ekid = ?", { recipient }), 1);
        QCOMPARE(count("select count(distinct msgid) from msgrecord where content = '通知：明天放假'"), 4);
        QTRY_COMPARE(announcedOn.size(), open.size());
        for (QThread *thread : qAsConst(announcedOn))
            QCOMPARE(thread, QCoreApplication::instance()->thread());
        for (MsgBaseListModel *model : chat()->findChildren<MsgBaseListModel *>()) {
            QCOMPARE(model->thread(), QCoreApplication::instance()->thread());
            QVERIFY(model->peerEkid() != "20004");
        }
        for (const QString &peer : open)
            disconnect(chat()->getModel(peer), nullptr, this, nullptr);
    }

    void emptyPeerChangesNothing()
    {
        const int shown = count("select count(*) from msgrecord where nodesplay = 0");
        QSignalSpy deletions(chat(), &ChatControllerWidget::sig_DelSpecifiedMsg);
        chat()->cleanMsgRecord(QString());
        chat()->delMsgRecord(QString(), 1);
        chat()->delAllMsgRecord(QString());
        QCOMPARE(count("select count(*) from msgrecord where nodesplay = 0"), shown);
        QCOMPARE(deletions.size(), 0);
        const int models = chat()->findChildren<MsgBaseListModel *>().size();
        chat()->readMsgByMsgid(987654);
        QCOMPARE(chat()->findChildren<MsgBaseListModel *>().size(), models);
    }

    void recordTimeIsSetOnlyOnTheAccountsOwnRecord_data()
    {
        QTest::addColumn<bool>("widget");
        QTest::newRow("widget interface") << true;
        QTest::newRow("QML interface") << false;
    }

    // A transfer's server time reaches the record of the logged-in account and the current
    // organisation by its row id, in both interfaces alike; the same id elsewhere stays as it was.
    void recordTimeIsSetOnlyOnTheAccountsOwnRecord()
    {
        QFETCH(bool, widget);
        const auto setTime = [widget](int id, const QDateTime &time) {
            return widget ? chat()->updateTimeById(id, time) : ChatController::getInstance()->updateTimeById(id, time);
        };
        QMap<QString, int> ids;
        for (const QStringList &owner : { QStringList { "own", "10001", "1001" }, QStringList { "account", "10003", "1001" },
                 QStringList { "organisation", "10001", "1002" } }) {
            QSqlQuery query(CDatabase::getInstance()->connection());
            query.prepare("insert into msgrecord(loginekid, orgid, ekid, msgid, msgtype, content, send, msgstate, "
                          "nodesplay, datetime) values(?, ?, ?, ?, 3, 'a.txt', 1, 3, 0, '2026-01-02 03:04:05')");
            for (const QString &value : { owner.at(1), owner.at(2), kPeer, QUuid::createUuid().toString() })
                query.addBindValue(value);
            QVERIFY(query.exec());
            ids.insert(owner.first(), query.lastInsertId().toInt());
        }
        const QDateTime server(QDate(2026, 12, 14), QTime(9, 30, 5));
        for (int id : ids)
            QVERIFY(setTime(id, server));
        QCOMPARE(chat()->getDateTimeByMsgid(ids.value("own")), QString("12-14 09:30"));
        QCOMPARE(chat()->getDateTimeByMsgid(ids.value("account")), QString("01-02 03:04"));
        QCOMPARE(chat()->getDateTimeByMsgid(ids.value("organisation")), QString("01-02 03:04"));
    }

    // A folder with a link to a key outside it, a link to a folder outside it, a pipe, a hidden file
    // and a hidden folder: its row in the send list of either interface counts its visible plain
    // files only and says what is left out (the hidden folder once, whatever it holds).
    void aFolderRowSaysWhatItLeavesOut()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("资料");
        QVERIFY(QDir().mkpath(folder + "/report") && QDir().mkpath(dir.filePath("ssh")) && QDir().mkpath(folder + "/.git/objects"));
        for (const auto &[path, size] : { std::pair<QString, int> { folder + "/kept.txt", 4 }, { dir.filePath("ssh/id_rsa"), 3000 },
                 { folder + "/report/.env", 50 }, { folder + "/.git/config", 60 }, { folder + "/.git/objects/a", 70 } }) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(size, 'k'));
        }
        QVERIFY(QFile::link(dir.filePath("ssh/id_rsa"), folder + "/report/data.txt"));
        QVERIFY(QFile::link(dir.filePath("ssh"), folder + "/keys"));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600), 0);
        const QUrl url = QUrl::fromLocalFile(folder);
        // A peer of its own, last: it adds a record and list rows.
        const QString peer = QStringLiteral("10005");
        chat()->sendFiles(peer, { url }, -1, EKSDK_NAMESPACE::EkMessageType(3));
        ChatController::getInstance()->showFileTransView(peer, url, -1, 3, 0);
        for (FileListModel *rows : { chat()->fileListModel(peer, 3), ChatController::getInstance()->fileModel(peer, 3) }) {
            QModelIndex row;
            for (int i = 0; i < rows->rowCount(); ++i) {
                if (rows->index(i, 0).data(FileListModel::LocalNameRole).toString() == QStringLiteral("资料"))
                    row = rows->index(i, 0);
            }
            QVERIFY(row.isValid());
            QCOMPARE(row.data(FileListModel::TotalSizeRole).toString(), EKSDK_NAMESPACE::EkUtils::getFileSize(4));
            QCOMPARE(row.data(FileListModel::ExtraRole).toMap().value(FileListModel::LeftOutKey).toString(),
                QStringLiteral("未发送其中的 5 个隐藏文件、链接或特殊文件"));
        }
    }
};

EK_TEST_MAIN(TestChatControllerLocal)
#include "tst_chatcontrollerlocal.moc"
