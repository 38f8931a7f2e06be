#include "cdatabase.h"
#include "circlemention.h"
#include "datamanager.h"
#include "ektest.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "msgrecordtablemodel.h"
#include "sqlrowcounter.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

using M = MessageListModel;

// The recent-conversation list: its rows and display rules, the rebuild from the local tables,
// single-conversation refreshes and the controller over the two lists.
class TestMessageListModel : public QObject
{
    Q_OBJECT

private:
    static constexpr quint32 Own = 10001;
    const QString Org = QStringLiteral("1001");

    static void exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY2(query.prepare(sql), qPrintable(query.lastError().text()));
        for (const QVariant &value : values)
            query.addBindValue(value);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }

    static QString at(int daysAgo, int hour, int minute = 0)
    {
        return QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(hour, minute)).toString(Qt::ISODateWithMs);
    }

    // One one-to-one record of the own account in the current organisation.
    void record(const QString &peer, const QString &datetime, const QString &content, int msgtype = 0, bool read = true,
        const QVariant &nodesplay = 0, const QString &name = QString(), const QString &uuid = {})
    {
        exec("insert into msgrecord(loginekid, msgtype, msgid, send, read, ekid, name, content, datetime, msgstate, "
             "orgid, nodesplay, category, uuid) values(?, ?, ?, 0, ?, ?, ?, ?, ?, 1, ?, ?, 0, ?)",
            { QString::number(Own), msgtype, QUuid::createUuid().toString(), read, peer, name, content, datetime, Org,
                nodesplay, uuid });
    }

    void circle(const QString &circleid, const QString &name, int usertype)
    {
        exec(
            "insert into circle(loginekid, orgid, circleid, circlename, circletype, usertype) values(?, ?, ?, ?, 5, ?)",
            { QString::number(Own), Org, circleid, name, usertype });
    }

    void circleMessage(const QString &circleid, const QString &datetime, const QString &msg, int msgtype, bool read)
    {
        exec("insert into circlemsg(loginekid, send, read, circleid, ekid, msg, datetime, msgstate, msgtype, orgid, "
             "nodisplay) values(?, 0, ?, ?, '20002', ?, ?, 1, ?, ?, 0)",
            { QString::number(Own), read, circleid, msg, datetime, msgtype, Org });
    }

    void notice(int category, const QString &content, const QString &editdate, int read = 0)
    {
        exec("insert into systemnotification(orgid, loginekid, read, category, content, editdate) "
             "values(?, ?, ?, ?, ?, ?)",
            { Org, QString::number(Own), read, category, content, editdate });
    }

    static QStringList column(M &model, int role)
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.data(model.index(row, 0), role).toString();
        return values;
    }

    static QStringList sorted(QStringList values)
    {
        values.sort();
        return values;
    }

    static QVariantList zeroCounts()
    {
        QVariantList counts;
        for (int type = 2; type <= 5; ++type)
            counts << QVariantMap { { "type", type }, { "count", 0 } };
        return counts;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    }

    void init()
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(Own));
        DataManager::getInstance()->setOrgId(Org);
        for (const char *table :
            { "msgrecord", "circle", "circlemsg", "authmsg", "notification", "systemnotification", "filemsg", "emp" })
            exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    }

    void displayTime_data()
    {
        QTest::addColumn<QDateTime>("datetime");
        QTest::addColumn<QString>("shown");
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime today(now.date(), QTime(now.time().hour(), now.time().minute()));
        QTest::newRow("today") << today << today.toString("hh:mm");
        QTest::newRow("yesterday 23:59") << QDateTime(now.date().addDays(-1), QTime(23, 59)) << "昨天";
        QTest::newRow("two days ago") << today.addDays(-2) << today.addDays(-2).toString("MM-dd");
        QTest::newRow("next week") << today.addDays(7) << today.addDays(7).toString("MM-dd");
        QTest::newRow("last year") << today.addYears(-1) << today.addYears(-1).toString("MM-dd");
        QTest::newRow("invalid") << QDateTime() << "";
    }
    void displayTime()
    {
        QFETCH(QDateTime, datetime);
        QFETCH(QString, shown);
        QCOMPARE(M().getDisplayTime(datetime), shown);
    }

    // Presentation maps by type, and data() of the other roles.
    void rowsAndRoles()
    {
        M model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(model.insertEntry("张三", "你好", now, 2, 0, { { "ekid", "20002" } }));
        QVERIFY(model.insertEntry("项目组", "", now.addSecs(-1), 0, 1, { { "circleid", "77" }, { "circletype", 5 } }));
        QVERIFY(model.insertEntry("新同事推荐", "", now.addSecs(-2), 0, 6, { { "ekid", "x" } }));
        QVERIFY(!model.insertEntry("?", "", now, 1, 9, {}));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(
            model.data(model.index(0, 0), M::ExtraRole).toMap(), (QVariantMap { { "ekid", "20002" }, { "uuid", "" } }));
        const QVariant admin = model.data(model.index(1, 0), M::ExtraRole).toMap().value("isadmin");
        QCOMPARE(admin.userType(), int(QMetaType::Bool));
        QCOMPARE(admin.toBool(), false);
        QVERIFY(model.data(model.index(2, 0), M::ExtraRole).toMap().isEmpty());
        QCOMPARE(model.data(model.index(1, 0), M::TypeRole).userType(), int(QMetaType::Int));
        QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(model.index(3, 0), M::CaptionRole).isValid());

        QSignalSpy changed(&model, &M::dataChanged);
        QVERIFY(model.setData(model.index(0, 0), "x", M::TypeRole));
        QCOMPARE(model.data(model.index(0, 0), M::TypeRole).toInt(), 0);
        QVERIFY(model.setData(model.index(0, 0), 5, M::UnreadRole));
        QCOMPARE(model.data(model.index(0, 0), M::UnreadRole).toInt(), 5);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!model.setData(model.index(7, 0), 5, M::UnreadRole));

        QVERIFY(!model.indexById("77", 2).isValid());
        QCOMPARE(model.indexById("77", 1).row(), 1);
        QVERIFY(!model.removeRow(-1));
        QVERIFY(!model.removeRow(model.rowCount()));
        QVERIFY(model.removeRow(0));
        QCOMPARE(column(model, M::CaptionRole), (QStringList { "项目组", "新同事推荐" }));
        QVERIFY(!model.hasUnreadMessage());
    }

    // Equal times keep their order; views' persistent rows follow their entries.
    void sortByLastDate()
    {
        M model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QDateTime now = QDateTime::currentDateTime();
        model.insertEntry("a", "", now, 0, 3, {});
        model.insertEntry("b", "", now, 0, 4, {});
        model.insertEntry("c", "", now.addSecs(-60), 1, 0, { { "ekid", "c" } });
        QPersistentModelIndex c = model.index(2, 0);
        QSignalSpy layout(&model, &M::layoutChanged);
        model.sortByLastDate();
        QCOMPARE(layout.size(), 0);
        QVERIFY(model.setData(model.index(2, 0), now.addSecs(60), M::DatetimeRole));
        model.sortByLastDate();
        QCOMPARE(layout.size(), 1);
        QCOMPARE(column(model, M::CaptionRole), (QStringList { "c", "a", "b" }));
        QCOMPARE(c.row(), 0);
        QVERIFY(model.hasUnreadMessage());
        model.sort(0, Qt::AscendingOrder);
        QCOMPARE(column(model, M::CaptionRole).last(), QString("c"));
        QCOMPARE(c.row(), 2);
    }

    void rebuildOneToOne()
    {
        exec("insert into emp(loginekid, orgid, ekid, name) values(?, ?, '20003', '李四')",
            { QString::number(Own), Org });
        record("20002", at(0, 9), "old", 0, true, 0, "张三");
        record("20002", at(0, 10), "pic", 2, false, QVariant(), "张三", "{dev}");
        record("20003", at(1, 8), "card text", 255, false);
        record("400", at(2, 8), "welcome");
        record("800", at(0, 11), "phone");
        record("20004", at(0, 12), "gone", 0, false, 2, "王五");
        M model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.refreshMessage(false), QVariantList());
        QCOMPARE(column(model, M::CaptionRole), (QStringList { "张三", "李四", "Ekvo团队" }));
        QCOMPARE(column(model, M::ContentRole), (QStringList { "[图片]", "card text", "welcome" }));
        QCOMPARE(column(model, M::UnreadRole), (QStringList { "1", "1", "0" }));
        QCOMPARE(column(model, M::DatetimeRole), (QStringList { "10:00", "昨天", at(2, 8).mid(5, 5) }));
        QCOMPARE(model.data(model.index(0, 0), M::ExtraRole).toMap().value("uuid").toString(), QString("{dev}"));

        QCOMPARE(model.refreshMessage(true), zeroCounts());
        QCOMPARE(column(model, M::CaptionRole), (QStringList { "张三", "李四" }));

        // Single refreshes: the "800" peer comes in, a peer without records changes nothing.
        QSignalSpy unread(&model, &M::sigUnreadMessage);
        model.updateOneIndexOfModel("800", 0, false);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(column(model, M::ContentRole).first(), QString("phone"));
        model.updateOneIndexOfModel("nobody", 0, false);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(unread.size(), 1);
        model.updateOneIndexOfModel("x", 3, false);
        QCOMPARE(unread.size(), 2);
        QCOMPARE(unread.last().first().toBool(), true);

        // A newer record moves its peer to the top and changes its row.
        record("400", at(0, 13), "new", 0, false);
        model.updateOneIndexOfModel("400", 0, false);
        QCOMPARE(model.index(0, 0).data(M::CaptionRole).toString(), QString(""));
        QCOMPARE(model.index(0, 0).data(M::ContentRole).toString(), QString("new"));
        QCOMPARE(model.index(0, 0).data(M::UnreadRole).toInt(), 1);
    }

    // The list is rebuilt at the same cost however long its conversations are: each refresh read
    // and sorted every record (a backlog of thousands, refreshed after each pass of them).
    void rebuildCostsAsMuchHoweverLongTheConversations()
    {
        const auto stepsOfARebuild = [&](int perPeer) {
            exec("delete from msgrecord");
            QSqlDatabase db = CDatabase::getInstance()->connection();
            db.transaction();
            for (const QString peer : { "20002", "20003", "20004" }) {
                for (int i = 0; i < perPeer; ++i)
                    record(peer, at(1, 8 + i / 60, i % 60), QString::number(i), 0, true, 0, "同事" + peer);
            }
            db.commit();
            M model;
            SqlRowCounter reads(db, "");
            model.refreshMessage(false);
            return reads.attached() && model.rowCount() == 3 ? reads.steps() : qint64(-1);
        };
        const qint64 few = stepsOfARebuild(10);
        const qint64 many = stepsOfARebuild(600);
        QVERIFY(few > 0);
        QVERIFY2(many > 0 && many < 2 * few, qPrintable(QStringLiteral("%1 steps with 600 records a peer, %2 with 10").arg(many).arg(few)));
    }

    // A group send's own record (category 2) is no conversation: it neither lists the user as a
    // peer nor hides his conversation with his own other device behind it.
    void groupSendRecordIsNoConversation()
    {
        const QString own = QString::number(Own);
        const auto groupRecord = [&](const QString &datetime) {
            exec("insert into msgrecord(loginekid, msgtype, msgid, send, read, ekid, name, content, datetime, msgstate, "
                 "orgid, nodesplay, category, gtekidlist) values(?, 0, ?, 1, 1, ?, '', '群发内容', ?, 1, ?, 0, 2, "
                 "'20002,20003')",
                { own, QUuid::createUuid().toString(), own, datetime, Org });
        };
        groupRecord(at(0, 9));
        M model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.refreshMessage(false);
        QCOMPARE(model.rowCount(), 0);
        model.updateOneIndexOfModel(own, 0, false);
        QCOMPARE(model.rowCount(), 0);

        record(own, at(0, 8), "电脑上的消息");
        groupRecord(at(0, 10));
        model.refreshMessage(false);
        QCOMPARE(column(model, M::ContentRole), QStringList { "电脑上的消息" });
        model.updateOneIndexOfModel(own, 0, false);
        QCOMPARE(column(model, M::ContentRole), QStringList { "电脑上的消息" });
    }

    // Several messages of one millisecond: the one stored last is the conversation's latest, in
    // the rebuild and in a single refresh, for colleagues and circles.
    void sameMillisecondLatestStoredWins()
    {
        circle("77", "项目组", 1);
        const QString time = at(0, 9);
        for (const QString text : { "第一条", "第二条", "第三条" }) {
            record("20002", time, text);
            circleMessage("77", time, text, 0, true);
        }
        M model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.refreshMessage(false);
        QCOMPARE(sorted(column(model, M::ContentRole)), (QStringList { " : 第三条", "第三条" }));
        record("20002", time, "第四条");
        circleMessage("77", time, "第四条", 0, true);
        model.updateOneIndexOfModel("20002", 0, false);
        model.updateOneIndexOfModel("77", 1, false);
        QCOMPARE(sorted(column(model, M::ContentRole)), (QStringList { " : 第四条", "第四条" }));
    }

    void rebuildCirclesAndNotices()
    {
        exec("insert into emp(loginekid, orgid, ekid, name) values(?, ?, '20002', '张三')",
            { QString::number(Own), Org });
        circle("77", "项目组", 1);
        circleMessage("77", at(0, 9), "早", 0, false);
        circleMessage("77", at(0, 10), "[位置]", 5, false);
        circleMessage("88", at(0, 11), "no circle stored", 0, false);
        record("20003", at(0, 10), "same time^wx^", 0, false);
        exec("insert into authmsg(loginekid, orgid, circleid, authinfo, senddate, read) values(?, ?, '77', '请加我', "
             "?, 0)",
            { QString::number(Own), Org, at(0, 8) });
        // An OLE day number and one half: noon of that day.
        const double day = QDate(1899, 12, 30).daysTo(QDate::currentDate().addDays(-3)) + 0.5;
        exec("insert into notification(loginekid, orgid, msg, datetime, read) values(?, ?, '放假', ?, 0)",
            { QString::number(Own), Org, QString::number(day) });
        const QString yesterday
            = QDateTime(QDate::currentDate().addDays(-1), QTime(7, 0)).toString("yyyy-MM-dd hh:mm:ss");
        notice(0, "开会", yesterday);
        notice(1, "日程", yesterday);
        notice(2, "read one", yesterday, 1);
        notice(4, "回访客户", yesterday);
        notice(3, "ignored", yesterday);

        M all;
        QCOMPARE(all.refreshMessage(false), QVariantList());
        // The conversation tab lists the notice kinds too, each with its unread count.
        QCOMPARE(column(all, M::TypeRole), (QStringList { "0", "1", "2", "4", "5", "6", "3" }));
        // Each row's key, what it is found again by whatever it shows.
        QCOMPARE(column(all, M::KeyRole),
            (QStringList { "20003", "circle77", "circleRequests", "workReminders", "customerReminders",
                "colleagueRecommendations", "notifications" }));
        QCOMPARE(all.roleNames().value(M::KeyRole), QByteArray("key"));
        QCOMPARE(column(all, M::ContentRole).mid(0, 2), (QStringList { "same time[微笑]", "张三 : [位置]" }));
        QCOMPARE(column(all, M::UnreadRole).mid(2), (QStringList { "1", "2", "1", "0", "1" }));
        QCOMPARE(all.data(all.index(1, 0), M::ExtraRole).toMap(),
            (QVariantMap { { "circleid", "77" }, { "circletype", 5 }, { "isadmin", true } }));
        QCOMPARE(all.data(all.index(1, 0), M::UnreadRole).toInt(), 2);

        M unread;
        QAbstractItemModelTester tester(&unread, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QVariantList counts = unread.refreshMessage(true);
        QCOMPARE(counts.size(), 4);
        QCOMPARE(counts.at(0).toMap(), (QVariantMap { { "type", 2 }, { "count", 1 } }));
        QCOMPARE(counts.at(1).toMap(), (QVariantMap { { "type", 3 }, { "count", 1 } }));
        QCOMPARE(counts.at(2).toMap(), (QVariantMap { { "type", 4 }, { "count", 2 } }));
        QCOMPARE(counts.at(3).toMap(), (QVariantMap { { "type", 5 }, { "count", 1 } }));
        QCOMPARE(column(unread, M::TypeRole), (QStringList { "0", "1", "2", "4", "5", "6", "3" }));
        QCOMPARE(column(unread, M::CaptionRole).mid(2),
            (QStringList { "验证消息", "工作提醒", "客户提醒", "新同事推荐", "组织通知" }));
        QCOMPARE(
            unread.data(unread.index(5, 0), M::ContentRole).toString(), QString("新同事刚加入组织，赶快来打招呼吧！"));
        QCOMPARE(unread.data(unread.index(5, 0), M::UnreadRole).toInt(), 0);
        QCOMPARE(unread.data(unread.index(6, 0), M::DatetimeRole).toString(),
            QDate::currentDate().addDays(-3).toString("MM-dd"));
        QCOMPARE(unread.data(unread.index(2, 0), M::ExtraRole).toMap(), (QVariantMap { { "circleid", "77" } }));

        unread.updateOneIndexOfModel("88", 1, true);
        QCOMPARE(unread.rowCount(), 7);

        // Read notices leave the unread list; the conversation tab keeps their row without a badge.
        exec("update systemnotification set read = 1");
        unread.refreshMessage(true);
        QCOMPARE(column(unread, M::TypeRole), (QStringList { "0", "1", "2", "3" }));
        all.refreshMessage(false);
        QCOMPARE(column(all, M::TypeRole), (QStringList { "0", "1", "2", "4", "5", "6", "3" }));
        QCOMPARE(column(all, M::UnreadRole).mid(3, 3), (QStringList { "0", "0", "0" }));
    }

    // A mention typed in the circle input travels in its span; the one-line preview shows it plain.
    void circleMentionPreviewIsPlain()
    {
        exec("insert into emp(loginekid, orgid, ekid, name) values(?, ?, '20002', '张三')",
            { QString::number(Own), Org });
        circle("77", "项目组", 1);
        circleMessage("77", at(0, 9), CircleMention::inputMarkup("张伟 & <b>") + "早^wx^" + CircleMention::inputMarkup("李娜"), 0, false);
        M all;
        all.refreshMessage(false);
        QCOMPARE(column(all, M::ContentRole), (QStringList { "张三 : @张伟 & <b> 早[微笑]@李娜 " }));
    }

    void unfetchedOfflineFiles()
    {
        exec("insert into msgrecord(id, loginekid, msgtype, send, read, ekid, content, datetime, msgstate, orgid, "
             "nodesplay, category) values(5, ?, 3, 0, 1, '20002', 'f', ?, -1, ?, NULL, 0)",
            { QString::number(Own), at(0, 9), Org });
        exec(
            "insert into filemsg(loginekid, msgid, filestate, filetrantype, category, orgid) values(?, 5, -1, 2, 0, ?)",
            { QString::number(Own), Org });
        M model;
        model.refreshMessage(true);
        QCOMPARE(model.rowCount(), 0);
        model.getUnRecvOfflineFileMsg();
        model.refreshMessage(true);
        QCOMPARE(column(model, M::ContentRole), QStringList { "[文件]" });
    }

    void filePreviewTellsAFolder_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("localname");
        QTest::addColumn<int>("filetrantype");
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<QString>("preview");
        // A direct offer names a folder by its own name, a file by its content's digest.
        QTest::newRow("folder offered, not taken") << "folder1" << "folder1" << 0 << false << "[文件夹]";
        QTest::newRow("file offered directly") << "0cc175b9c0f1b6a831c399e269772661" << "a.txt" << 0 << false << "[文件]";
        QTest::newRow("file through the file server") << "report" << "report" << 2 << false << "[文件]";
        QTest::newRow("folder on disk") << QString() << "folder2" << 0 << true << "[文件夹]";
    }

    // A conversation whose newest record is a folder reads "[文件夹]", whether it lies on disk or
    // was only offered.
    void filePreviewTellsAFolder()
    {
        QFETCH(QString, content);
        QFETCH(QString, localname);
        QFETCH(int, filetrantype);
        QFETCH(bool, onDisk);
        QFETCH(QString, preview);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(localname);
        if (onDisk)
            QVERIFY(QDir().mkpath(path));
        exec("insert into msgrecord(id, loginekid, msgtype, send, read, ekid, content, datetime, msgstate, orgid, "
             "nodesplay, category) values(7, ?, 3, 0, 1, '20002', ?, ?, -1, ?, 0, 0)",
            { QString::number(Own), content, at(0, 9), Org });
        exec("insert into filemsg(loginekid, msgid, localname, filepath, filestate, filetrantype, category, orgid) "
             "values(?, 7, ?, ?, -1, ?, 0, ?)",
            { QString::number(Own), localname, QUrl::fromLocalFile(path).toString(), filetrantype, Org });
        M model;
        model.refreshMessage(false);
        QCOMPARE(column(model, M::ContentRole), QStringList { preview });
    }

    // Once the colleagues are loaded, unread records shown without a name get it stored.
    void missingNamesAreStored()
    {
        MessageListController *controller = MessageListController::getInstance();
        record("20002", at(0, 9), "a", 0, true);
        record("20002", at(0, 10), "b", 0, false);
        controller->refreshModel();
        QCOMPARE(column(*controller->unReadModel(), M::CaptionRole), QStringList { "" });

        exec("insert into emp(loginekid, orgid, ekid, name) values(?, ?, '20002', '张三')",
            { QString::number(Own), Org });
        controller->fillMissingUnreadNames(0);
        QCOMPARE(column(*controller->unReadModel(), M::CaptionRole), QStringList { "张三" });
        QSqlQuery names(CDatabase::getInstance()->connection());
        QVERIFY(names.exec("select name from msgrecord order by datetime"));
        QStringList stored;
        while (names.next())
            stored << names.value(0).toString();
        QCOMPARE(stored, (QStringList { "", "张三" }));
    }

    void controller()
    {
        MessageListController *controller = MessageListController::getInstance();
        record("20002", at(0, 9), "a", 0, false);
        record("20003", at(0, 10), "b", 0, false);
        notice(0, "开会", QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss"));
        QSignalSpy counts(controller, &MessageListController::sig_unreadMsgCountChanged);
        controller->refreshModel();
        QCOMPARE(controller->model()->rowCount(), 3);
        QCOMPARE(controller->unReadModel()->rowCount(), 3);
        QCOMPARE(counts.size(), 1);

        controller->refreshSpecifiedMessage("nobody", 0);
        QCOMPARE(controller->model()->rowCount(), 3);

        controller->delMessageItem("20002", 0, false);
        QCOMPARE(controller->model()->rowCount(), 2);
        QCOMPARE(controller->unReadModel()->rowCount(), 3);

        controller->readMsgRecord();
        QCOMPARE(column(*controller->unReadModel(), M::TypeRole), QStringList { "4" });
        QCOMPARE(controller->model()->rowCount(), 3);
        QCOMPARE(counts.size(), 2);
        QCOMPARE(counts.last().first().toList().size(), 4);

        controller->delMsgRecord("20003");
        QStringList kinds = column(*controller->model(), M::TypeRole);
        kinds.sort();
        QCOMPARE(kinds, (QStringList { "0", "4" }));
        QVERIFY(!controller->openFileDir("file:///nonexistent/folder/x.txt"));
        QVERIFY(!controller->openFileDir());
        // The folder of a file gone is opened only while the folder is there.
        for (const QString &gone : { QStringLiteral("file:///nonexistent/folder/x.txt"), QStringLiteral("relative/x.txt"), QString() })
            QCOMPARE(controller->openFolderOf(gone), QString("文件夹不存在"));
    }
};

EK_TEST_GUILESS_MAIN(TestMessageListModel)
#include "tst_messagelistmodel.moc"
