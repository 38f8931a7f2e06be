/*
 * Drives the circle controller directly, through its public calls and the slots that take the
 * service's answers and pushes, then checks the rows left in the local database, the models it
 * hands out and the signals it emits. The mention mark-up functions are also tested on their own,
 * with names supplied by the test. Rows are prepared by small helpers that default to circle 7,
 * and the circle tables are emptied before each test or data row. The controller and the other
 * singletons live through the whole run, so tests that open models or connect lambdas also release
 * them. No session is started, so uploads and downloads end in their failure states.
 */
#include "authmsglistmodel.h"
#include "authmsgtablemodel.h"
#include "cachedecoys.h"
#include "cdatabase.h"
#include "circletestsql.h"
#include "circlecontroller.h"
#include "circlemention.h"
#include "circlemsgbaselistmodel.h"
#include "circlemsgtablemodel.h"
#include "circleusertablemodel.h"
#include "core.h"
#include "datamanager.h"
#include "ekcircleroammsgthread.h"
#include "filelistmodel.h"
#include "filemsgtablemodel.h"
#include "ekglobal.h"
#include "ektestgui.h"
#include "tablefixture.h"
#include "utils.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

using M = CircleMsgTableModel;

// What the circle controller does on its own tables: mentions and the member picker, join
// requests and circle notices, leaving and dissolving circles.
class TestCircleActions : public QObject
{
    Q_OBJECT

private:
    // The cast is unchecked: it holds only as long as the model registered under "circlemsg"
    // really is a CircleMsgTableModel. The same goes for the "circleuser" cast in members().
    static M *messages() { return static_cast<M *>(CDatabase::getInstance()->getModel("circlemsg")); }
    static CircleUserTableModel *members()
    {
        return static_cast<CircleUserTableModel *>(CDatabase::getInstance()->getModel("circleuser"));
    }
    static CircleController *controller() { return CircleController::getInstance(); }

    // Results are compared as lists of strings, one per row, so tests that check several fields
    // join them with '|' inside the statement.
    static QStringList column(const QString &sql) { return TableFixture::column(sql); }
    // QVERIFY2 returns only from the function it stands in. A failing statement therefore marks
    // the test as failed, but the calling test goes on with its next line.
    static void exec(const QString &sql) { CircleTestSql::exec(sql); }

    // A message row of circle 7 from sender at 10:00 plus the minutes given.
    static int addMessage(int minute, const QString &sender, const QString &text = "m", bool send = false,
        const QString &atuserlist = QString(), int atread = 1, const QString &circleid = "7")
    {
        // The row id is returned because later updates and controller calls address a message by
        // it. With the defaults the row is a received, read text that mentions nobody; a mention
        // that still has to raise an alert needs both atuserlist and atread 0. Minute 5 gives
        // 10:05, and each row gets its own uuid.
        return messages()->insertWithNewId({ { M::LoginEkidRole, "10001" },
            { M::MsgIdRole, QUuid::createUuid().toString() }, { M::SendRole, send }, { M::ReadRole, 1 },
            { M::CircleIdRole, circleid }, { M::EkidRole, sender }, { M::MsgRole, text },
            { M::DatetimeRole, QDateTime(QDate(2017, 1, 18), QTime(10, 0)).addSecs(minute * 60) },
            { M::MsgStateRole, 1 }, { M::MsgTypeRole, 0 }, { M::OrgIdRole, "1001" }, { M::NoDisplayRole, 0 },
            { M::AtUserListRole, atuserlist }, { M::AtReadRole, atread } });
    }

    // Members of circle 7 in this order; the own account's usertype as given.
    static void addMembers(const QStringList &ekids, int ownType = 1, const QString &circleid = "7")
    {
        QVariantList list;
        for (const QString &ekid : ekids) {
            // The user name packs several fields between colons, and arg() fills both %1 places:
            // 10004 becomes "n10004:0:post:Ekvo::138010004". The picker tests expect the name
            // n10004 and the phone 138010004 back from it. Only 10001 takes ownType, everybody
            // else has usertype 0.
            list << QVariantMap { { "userekid", ekid }, { "usertype", ekid == "10001" ? ownType : 0 },
                { "username", QString("n%1:0:post:Ekvo::1380%1").arg(ekid) } };
        }
        // The list's order matters: pickerOffersRecentWritersThenMembers expects the members back
        // in the order they were given here.
        members()->updateCircleUser(circleid, list);
    }

    static void addCircle(const QString &circleid, const QString &name, int creator)
    {
        // The first arg() call fills %1 and %2 together, which leaves %3 for the creator's number.
        // The values are pasted into the statement, so a name with a single quote would break it.
        exec(QString("insert into circle(loginekid, orgid, circleid, circlename, createekid, usertype, flag) values "
                     "('10001', '1001', '%1', '%2', %3, 1, 1)")
                 .arg(circleid, name)
                 .arg(creator));
    }

    static QStringList ekidsOf(const QVariantList &entries)
    {
        // The order is kept, so comparing the result checks who was offered and in which place. An
        // entry without the key gives an empty string instead of being dropped.
        QStringList ekids;
        for (const QVariant &entry : entries)
            ekids << entry.toMap().value("userekid").toString();
        return ekids;
    }

    // A server-history entry of circle 7 from sender at 9:00 plus the minutes given; ex by position.
    static QVariantMap roamEntry(int type, const QString &text, const QStringList &ex, const QString &from = "10002",
        int minute = 0)
    {
        // Each attribute is a map of its own whose key is the position counted from 1: {
        // "holiday.png", "2KB" } becomes { "1": "holiday.png" }, { "2": "2KB" }.
        QVariantList attributes;
        for (int n = 0; n < ex.size(); ++n)
            attributes << QVariantMap { { QString::number(n + 1), ex.at(n) } };
        // The minute goes straight into QTime here, unlike in addMessage, so it must stay within 0
        // to 59. A fresh guid keeps the entries distinct from one another.
        return { { "roomid", "7" }, { "guid", QUuid::createUuid().toString() }, { "msgtype", type }, { "fromekid", from },
            { "sendtime", QDateTime(QDate(2017, 1, 18), QTime(9, minute)).toString(Qt::ISODate) }, { "msgtxt", text },
            { "ex", attributes } };
    }

    // A received file offer of circle 7 (filestate -1), as the receipt stores it.
    static int addReceivedFile(const QString &name, int minute)
    {
        // The message comes first because the file row below carries its id, which is how tests
        // find the file row again with "where msgid = ...".
        const int id = addMessage(minute, "10002", "md5" + name);
        exec(QString("update circlemsg set msgtype = 3, msgstate = -1 where id = %1").arg(id));
        // The path points into the default folder, but no file is created there. A test that needs
        // one on disk, such as downloadTakesAFreeName, writes it itself.
        static_cast<FileMsgTableModel *>(CDatabase::getInstance()->getModel("filemsg"))
            ->addFileMsg(name, "1KB", "2017-01-18", "txt",
                QUrl::fromLocalFile(Core::getInstance()->getDefaultDir() + "/" + name).toString(), id, 1, 0, 2, -1, 0);
        return id;
    }

    // Asking for a list opens it in the controller, which outlives the test. Tests that use it
    // therefore end with delFileModel, so that the next one starts without leftover rows. Kind 3
    // is the list of files, kind 2 that of pictures.
    static FileListModel *fileList(int kind = 3)
    {
        return static_cast<FileListModel *>(controller()->getFileModel("7", kind));
    }

private slots:
    void initTestCase()
    {
        EKSDK_NAMESPACE::EkGlobal::getInstance()->initGlobalContext(QStringLiteral("test"));
        // The account 10001 and the organisation 1001 must match the loginekid and orgid the
        // helpers write, as rows of another account or organisation are left out by the
        // controller's queries under test.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
        Utils::getInstance()->writeConfig("showwidget", "model", false);
        // These names are what the alerts and bubbles show: 10001 is Zhang, 10002 is Wang. "Li<b>"
        // holds mark-up on purpose, to show that names are escaped as well as texts.
        exec("insert into emp(loginekid, orgid, userid, ekid, name) values ('10001', '1001', 'u2', '10002', 'Wang'), "
             "('10001', '1001', 'u1', '10001', 'Zhang'), ('10001', '1001', 'u3', '10003', 'Li<b>')");
    }

    void init()
    {
        // emp is left out on purpose: its names are written once in initTestCase and are needed by
        // all later tests. Only tables are emptied here; models still open in the controller are
        // not touched.
        for (const char *table : { "circle", "circleuser", "circlemsg", "authmsg", "filemsg", "mapmsg", "cardmsg" })
            exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    }

    void ownUserIsFoundOnlyByExactNumber_data()
    {
        // The list searched is "1001:1002". A plain substring search would also find "100" in it,
        // and a comparison of beginnings could take "10021" for "1002"; only a comparison of whole
        // entries passes all rows.
        QTest::addColumn<QString>("own");
        QTest::addColumn<bool>("mentioned");
        QTest::newRow("listed") << "1002" << true;
        QTest::newRow("prefix") << "100" << false;
        QTest::newRow("longer") << "10021" << false;
        QTest::newRow("nobody") << "" << false;
    }

    void ownUserIsFoundOnlyByExactNumber()
    {
        QFETCH(QString, own);
        QFETCH(bool, mentioned);
        QCOMPARE(CircleMention::mentions("1001:1002", own), mentioned);
    }

    // Three mentions oldest first (own messages never), one acknowledged by a click, all by
    // closing the view.
    void alertsListAndAcknowledge()
    {
        // The last argument, atread 0, is what makes the mention pending. With the helper's
        // default of 1 the message would raise no alert.
        const int first = addMessage(1, "10002", "@Zhang hi", false, "10001", 0);
        const int second = addMessage(2, "10003", "<img src=\"http://127.0.0.1:1/x.png\"> @Zhang", false, "10001", 0);
        addMessage(3, "10002", "third", false, "10001", 0);
        // This message and the next differ from the first three in one respect each, the own
        // sender and the circle. Three alerts out of five rows show that both are filtered out.
        addMessage(4, "10001", "own", true, "10001", 0);
        addMessage(5, "10002", "other circle", false, "10001", 0, "8");
        QVariantList alerts = controller()->getAtMsgAlert("7");
        QCOMPARE(alerts.size(), 3);
        QCOMPARE(alerts.first().toMap().value("id").toInt(), first);
        QCOMPARE(alerts.first().toMap().value("sendname").toString(), QString("Wang"));
        // The text holds a bare "@Zhang" without any span; the alert finds it through the ids in
        // atuserlist and their names, and adds the highlight itself.
        QCOMPARE(alerts.first().toMap().value("msg").toString(),
            QString("<span style=\"font-weight:600; color:#0f76bd;\">@Zhang</span> hi"));
        // Brackets and quotes of the message arrive as entities, so the image tag is shown as
        // text, while the highlight's own span stays working mark-up. Escaping the finished string
        // would have spoiled the span too.
        QCOMPARE(alerts.at(1).toMap().value("msg").toString(),
            QString("&lt;img src=&quot;http://127.0.0.1:1/x.png&quot;&gt; "
                    "<span style=\"font-weight:600; color:#0f76bd;\">@Zhang</span>"));
        // The click is addressed by the message's row id. Only the second alert goes: two remain,
        // and "third" is still the last.
        QVERIFY(controller()->atmsgReadClicked(second));
        alerts = controller()->getAtMsgAlert("7");
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(alerts.last().toMap().value("msg").toString(), QString("third"));
        controller()->setAllMsgAtRead("7");
        QVERIFY(controller()->getAtMsgAlert("7").isEmpty());
        // Circle 8 still has its alert, so acknowledging all is limited to the circle given.
        QCOMPARE(controller()->getAtMsgAlert("8").size(), 1);
    }

    // The bubble escapes the peer's text and recolours only the input box's mention spans.
    void bubbleMarkupEscapesAndRecolours()
    {
        const QString text = CircleMention::inputMarkup("Zhang") + "<b>x</b> " + CircleMention::inputMarkup("Li<b>")
            + "and " + CircleMention::inputMarkup("Zhang");
        // The bubble call below passes only the id and the text, so the ids of the mentioned users
        // have to be stored with the message.
        const int id = addMessage(1, "10002", text, false, "10001:10003", 0);
        const QString shown = controller()->getCircleChatMsgRichText(id, text);
        const QString own = "<span style=\"font-weight:600; color:#a6e6a1;\">@Zhang </span>";
        // The own mention and the other member's get different colours, and Zhang is recoloured in
        // both places. The <b> typed in the message and the one in Li's name come out escaped. The
        // space after each name stays inside its span.
        QCOMPARE(shown,
            own + "&lt;b&gt;x&lt;/b&gt; <span style=\"font-weight:600; color:#7ae6f5;\">@Li&lt;b&gt; </span>and " + own);
        // Without mentions and special characters the text must come back unchanged.
        const int plain = addMessage(2, "10002", "plain text");
        QCOMPARE(controller()->getCircleChatMsgRichText(plain, "plain text"), QString("plain text"));
    }

    // The mark-up of mentions, bubble and alert alike: escaped text, each mention of the list
    // recoloured, the longest name at a place winning over a shorter one that starts it.
    void mentionMarkup_data()
    {
        QTest::addColumn<bool>("alert"); // alert mark-up, else the bubble's
        QTest::addColumn<bool>("links");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("atuserlist");
        QTest::addColumn<QString>("expected");
        // Builds a mention as the input box writes it, a coloured span with a space after the
        // name. The rows without sent() use the bare "@name" form instead.
        const auto sent = [](const QString &name) { return CircleMention::inputMarkup(name); };
        // Builds the expected output only. It does not escape, so rows with a hostile name pass
        // the inner text already escaped.
        const auto span = [](const char *colour, const QString &inner) {
            return QStringLiteral("<span style=\"font-weight:600; color:%1;\">%2</span>").arg(QLatin1String(colour), inner);
        };
        QTest::newRow("no mention") << false << false << "a <b>b</b> & c" << "" << "a &lt;b&gt;b&lt;/b&gt; &amp; c";
        QTest::newRow("own and other") << false << false << "hi " + sent("Zhang") + "and " + sent("Wang") + "!"
                                       << "10001:10002"
                                       << "hi " + span("#a6e6a1", "@Zhang ") + "and " + span("#7ae6f5", "@Wang ") + "!";
        // The empty entries in ":10002::10001:" must be skipped without upsetting the ids beside
        // them. Touching spans show that a new mention may start right where the last one ended.
        QTest::newRow("side by side, twice") << false << false << sent("Wang") + sent("Wang") + sent("Zhang")
                                             << ":10002::10001:"
                                             << span("#7ae6f5", "@Wang ") + span("#7ae6f5", "@Wang ")
                + span("#a6e6a1", "@Zhang ");
        // "@Wang2" starts with "@Wang", and both ids are listed. Taking the shorter name first
        // would colour "@Wang" and leave a stray "2" behind it.
        QTest::newRow("bare, as the widget interface sends them") << false << false << "@Zhang and @Wang2, @Wang!"
                                                                << "10001:10002:10004"
                                                                << span("#a6e6a1", "@Zhang") + " and "
                + span("#7ae6f5", "@Wang2") + ", " + span("#7ae6f5", "@Wang") + "!";
        // Wang has a name in the test's map, but his id is not in the list, so the text stays
        // uncoloured. The list decides, not the known names.
        QTest::newRow("bare, someone not listed") << false << false << "@Wang <b>" << "10001"
                                                  << "@Wang &lt;b&gt;";
        QTest::newRow("hostile name") << false << false << "x" + sent("Li<b>") + "<i>" << "10003"
                                      << "x" + span("#7ae6f5", "@Li&lt;b&gt; ") + "&lt;i&gt;";
        // A span counts as a mention only for a listed id. Otherwise it is ordinary text typed by
        // the peer and is escaped whole, its tags included.
        QTest::newRow("span of someone not listed") << false << false << sent("Wang") << "10001"
                                                    << "&lt;span style=&quot;font-weight:600; color:#63b3ed;&quot;&gt;@Wang "
                                                       "&lt;/span&gt;";
        QTest::newRow("links around a mention") << false << true << "www.ekvo.example " + sent("Wang") + "<b>" << "10002"
                                                << "<a href=\"http://www.ekvo.example\">www.ekvo.example</a> "
                + span("#7ae6f5", "@Wang ") + "&lt;b&gt;";
        // Alert and bubble treat the space after a name differently: the alert puts it behind the
        // closing tag, the bubble keeps it inside the span.
        QTest::newRow("alert, bare and in a span") << true << false << "@Zhang and " + sent("Zhang") + "end" << "10001"
                                                   << span("#0f76bd", "@Zhang") + " and " + span("#0f76bd", "@Zhang")
                + " end";
        // Wang's id stands before Wang2's in the list, so the longer name must win by its length
        // and not by its place.
        QTest::newRow("alert, longest name wins") << true << false << "@Wang @Wang2 <" << "10002:10004"
                                                  << span("#0f76bd", "@Wang") + " " + span("#0f76bd", "@Wang2") + " &lt;";
        // 10009 has no name in the map. Searching for an empty name would match the lone "@", so
        // such an id is passed over while the next one still counts.
        QTest::newRow("alert, nameless skipped") << true << false << "@ and @Wang" << "10009:10002"
                                                 << "@ and " + span("#0f76bd", "@Wang");
    }

    void mentionMarkup()
    {
        QFETCH(bool, alert);
        QFETCH(bool, links);
        QFETCH(QString, text);
        QFETCH(QString, atuserlist);
        QFETCH(QString, expected);
        // These names take the place of the database, which lets the mark-up be tested alone. An
        // id missing from the map gives an empty name.
        const QMap<QString, QString> names { { "10001", "Zhang" }, { "10002", "Wang" }, { "10003", "Li<b>" },
            { "10004", "Wang2" } };
        const auto nameOf = [&names](const QString &ekid) { return names.value(ekid); };
        // Only the bubble form takes the own id, since it colours the user's mentions differently;
        // alerts use one colour for all. The links column therefore has no effect on alert rows.
        const QString shown = alert ? CircleMention::alertMarkup(text, atuserlist, nameOf)
                                    : CircleMention::displayMarkup(text, atuserlist, "10001", nameOf, links);
        QCOMPARE(shown, expected);
    }

    // A peer writes the text and picks the ids: 40,000 characters with 200 ids take one pass over
    // the text, not one per mention and id.
    void mentionMarkupOfALongTextIsQuick_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("atuserlist");
        QStringList ids;
        QString mentions;
        for (int i = 0; i < 200; ++i) {
            // Id 20000 + i belongs to the name with number i, and nameOf in the test turns it
            // back: 20007 gives 成员7. Many of the names begin with a shorter one, such as 成员1 and
            // 成员10, so the longest-name rule is at work too.
            ids << QString::number(20000 + i);
            mentions += CircleMention::inputMarkup(QStringLiteral("成员%1").arg(i)) + QStringLiteral("看这里 ");
        }
        QString text;
        while (text.size() < 40000)
            text += mentions;
        // The loop overshoots the length and left() trims it, so the text may end in the middle of
        // a mention. Such a remainder must be handled as plain text.
        QTest::newRow("every id mentioned, over and over") << text.left(40000) << ids.join(':');
        const QString one = CircleMention::inputMarkup(QStringLiteral("成员0")) + QStringLiteral("看");
        // The division rounds down, so the text stays at or just under 40,000 characters. The 199
        // ids that never occur must not cost a search of the text each.
        QTest::newRow("one id over and over, 199 never") << one.repeated(40000 / one.size()) << ids.join(':');
        // The mention is five characters long with its space, so 8000 of them make 40,000 again,
        // this time without any span.
        QTest::newRow("one bare mention over and over") << QStringLiteral("@成员0 ").repeated(8000) << ids.join(':');
        // Tags that never close and name nobody: looking ahead for the end of each one would be
        // the costly way to find that none is a mention.
        QTest::newRow("opening tags only") << CircleMention::openTag("#63b3ed").repeated(1000).left(40000)
                                           << ids.join(':');
    }

    void mentionMarkupOfALongTextIsQuick()
    {
        QFETCH(QString, text);
        QFETCH(QString, atuserlist);
        const auto nameOf = [](const QString &ekid) { return QStringLiteral("成员%1").arg(ekid.toInt() - 20000); };
        // One clock covers both calls, bubble and alert, so the limit below applies to their sum.
        QElapsedTimer clock;
        clock.start();
        const QString shown = CircleMention::displayMarkup(text, atuserlist, "10001", nameOf, true);
        const QString alert = CircleMention::alertMarkup(text, atuserlist, nameOf);
        // Well under a second on an idle machine; rescanning the text per id and mention took 50 s.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // No opening tag of the input box may survive as working mark-up: it is either recoloured
        // as a mention or escaped. This also covers the row that holds nothing but opening tags.
        QVERIFY(!shown.contains("<span style=\"font-weight:600; color:#63b3ed;\">"));
        QVERIFY(!alert.contains("<span style=\"font-weight:600; color:#63b3ed;\">"));
    }

    // The recent writers first, the user (10001) among them, a former member never; then members in
    // member order; five at most.
    void pickerOffersRecentWritersThenMembers()
    {
        addMembers({ "10001", "10002", "10003", "10004", "10005", "10006", "10007" });
        addMessage(1, "10004");
        addMessage(2, "10009");
        addMessage(3, "10001");
        addMessage(4, "10003");
        addMessage(5, "10004");
        // Newest first the writers are 10004, 10003, 10001, 10009 and 10004 again. The repeat is
        // dropped, and so is 10009, who is no member. That leaves three, and 10002 and 10005 fill
        // the list up to five in member order; 10006 and 10007 no longer fit.
        QCOMPARE(ekidsOf(controller()->getCircleChatUserLately("7")),
            (QStringList { "10004", "10003", "10001", "10002", "10005" }));
        const QVariantMap entry = controller()->getCircleChatUserLately("7").first().toMap();
        // The name and the phone are cut out of the packed user name that addMembers stored. The
        // emp table has no row for 10004.
        QCOMPARE(entry.value("name").toString(), QString("n10004"));
        QCOMPARE(entry.value("phone").toString(), QString("138010004"));
    }

    // The typed filter is a bound value in which % and _ match themselves.
    void pickerFilterMatchesTypedTextLiterally_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        // The digits occur in all three phone numbers, so this row also fixes the order of the
        // result: the order in which the members are stored.
        QTest::newRow("phone") << "1380100" << QStringList { "10002", "10003", "10001" };
        // As a wildcard, % would match 10002 as well. Taken literally it finds only the two names
        // that contain "50%".
        QTest::newRow("percent") << "%" << QStringList { "10003", "10001" };
        // As a wildcard, _ would match any single character and find everybody; no stored name or
        // phone holds a real one. The quote in the next row would end the string early if it were
        // pasted into the statement.
        QTest::newRow("underscore") << "_" << QStringList();
        QTest::newRow("quote") << "'" << QStringList();
        QTest::newRow("the user's own name") << "Me" << QStringList { "10001" };
    }

    void pickerFilterMatchesTypedTextLiterally()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        // The members are written here without addMembers because its generated names hold no
        // percent sign. The own account comes last, which is why 10001 ends the expected lists.
        members()->updateCircleUser("7",
            QVariantList { QVariantMap { { "userekid", "10002" }, { "usertype", 0 },
                               { "username", "Wang:0:post:Ekvo::138010002" } },
                QVariantMap { { "userekid", "10003" }, { "usertype", 0 }, { "username", "50%:0:post:Ekvo::138010003" } },
                QVariantMap { { "userekid", "10001" }, { "usertype", 0 }, { "username", "Me 50%:0:post:Ekvo::138010001" } } });
        QCOMPARE(ekidsOf(controller()->getCircleChatUserByInputed("7", typed)), found);
    }

    // A loaded message gives its row; an older one pages back once.
    void alertPositionPagesBackForOlderMessages()
    {
        const int oldest = addMessage(1, "10002");
        for (int minute = 2; minute <= 6; ++minute)
            addMessage(minute, "10002");
        const int newest = addMessage(7, "10002");
        auto *chat = static_cast<CircleMsgBaseListModel *>(controller()->getMsgModel("7"));
        // Seven messages are stored, but the model starts with the newest three, so the oldest is
        // not loaded yet.
        QCOMPARE(chat->rowCount(), 3);
        // Row 0 is the newest message, the rows run from new to old.
        QCOMPARE(controller()->getAtMsgPostion("7", newest), 0);
        // The -1 says that the message was not loaded when asked for, but the call has a lasting
        // effect: it fetches older messages, and the model grows from 3 to 7 rows. Asking again
        // then finds the message at row 6, the last one.
        QCOMPARE(controller()->getAtMsgPostion("7", oldest), -1);
        QCOMPARE(chat->rowCount(), 7);
        QCOMPARE(controller()->getAtMsgPostion("7", oldest), 6);
        controller()->delMsgModel("7");
    }

    // Requests are kept for circles the user administers only; two identical ones twice.
    void joinRequestsAreStoredForAdministrators()
    {
        // The own usertype is 1 in circle 7 and 0 in circle 8. That is the only difference between
        // them, so it alone decides which request is stored.
        addMembers({ "10001", "10002" }, 1, "7");
        addMembers({ "10001", "10002" }, 0, "8");
        // Circle and sender arrive as numbers but are compared as text below. Name, sex and
        // address are stored joined by colons in extrainfo, here "Li:M:Room 5".
        const QVariantMap request { { "circleid", 7 }, { "sendekid", 10005 }, { "authinfo", "<b>me</b>" },
            { "name", "Li" }, { "sex", "M" }, { "addr", "Room 5" } };
        controller()->slot_onRecvApplyRequest(request);
        controller()->slot_onRecvApplyRequest(request);
        QVariantMap other = request;
        other.insert("circleid", 8);
        controller()->slot_onRecvApplyRequest(other);
        QCOMPARE(column("select circleid || '|' || ekid || '|' || extrainfo || '|' || authstate || '|' || read "
                        "from authmsg order by id"),
            (QStringList { "7|10005|Li:M:Room 5|0|0", "7|10005|Li:M:Room 5|0|0" }));
        QCOMPARE(controller()->getCircleAuthMsgUnRead(), 2);

        auto *list = static_cast<AuthMsgListModel *>(controller()->getAuthMsgModel());
        // The tester watches the model from here on and reports broken model rules as test
        // failures, also for changes made by later calls.
        QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list->rowCount(), 2);
        const QString date = list->index(0).data(AuthMsgTableModel::SendDateRole).toString();
        QVERIFY2(QDateTime::fromString(date, "yyyy-MM-dd hh:mm:ss").isValid(), qPrintable(date));
        // With two rows, index 2 is one past the end and must give an invalid value instead of
        // some other row's data.
        QVERIFY(!list->index(2).data(AuthMsgTableModel::AuthInfoRole).isValid());
        controller()->readAuthMsg();
        QCOMPARE(controller()->getCircleAuthMsgUnRead(), 0);

        // Another organisation's rows are neither listed nor counted.
        DataManager::getInstance()->setOrgId("1002");
        // The model is asked for again after the change of organisation. The two requests are
        // still in the table but carry organisation 1001, so the new list is empty.
        list = static_cast<AuthMsgListModel *>(controller()->getAuthMsgModel());
        QCOMPARE(list->rowCount(), 0);
        // Later tests write their rows with organisation 1001, so it has to be set back here.
        DataManager::getInstance()->setOrgId("1001");
        controller()->delAuthMsgModel();
    }

    // An answer turns the row agreed or refused at once; a refusal by the service makes it
    // pending again, so the administrator can answer again.
    void answerStateFollowsTheService_data()
    {
        QTest::addColumn<int>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("state");
        // The reply 0 agrees and 1 refuses, and the stored state is the reply plus one: 1 or 2.
        // State 0 means pending, so the third row goes from 1 back to 0 when the service answers
        // with a result other than 0.
        QTest::newRow("agreed") << 0 << 0 << "1";
        QTest::newRow("refused") << 1 << 0 << "2";
        QTest::newRow("service refuses") << 0 << 3 << "0";
    }

    void answerStateFollowsTheService()
    {
        QFETCH(int, reply);
        QFETCH(int, result);
        QFETCH(QString, state);
        addMembers({ "10001" }, 1, "7");
        controller()->slot_onRecvApplyRequest(QVariantMap { { "circleid", 7 }, { "sendekid", 10005 } });
        const int id = column("select id from authmsg").first().toInt();
        controller()->applyCircleReply(QVariantMap { { "id", id }, { "circleid", "7" }, { "toekid", "10005" }, { "reply", reply } });
        // This is checked before any answer from the service, so it shows that the state changes
        // with the user's click.
        QCOMPARE(column("select authstate from authmsg"), QStringList(QString::number(reply + 1)));
        QSignalSpy results(controller(), &CircleController::applyReplyResult);
        // The service's answer names no row id, so the request has to be found again by its circle
        // and the applicant's number.
        controller()->slot_onApplyReplyResult(QVariantMap { { "recvekid", "10005" }, { "circleid", "7" }, { "result", result } });
        QCOMPARE(results.size(), 1);
        QCOMPARE(column("select authstate from authmsg"), QStringList(state));
    }

    // Another account's row is never answered.
    void answerTouchesOnlyTheOwnRow()
    {
        // Circle, sender and id all fit the answer given below; only the loginekid 10009 differs
        // from the user. The state must stay 0.
        exec("insert into authmsg(loginekid, type, ekid, circleid, authstate, orgid) values ('10009', 0, '5', '7', 0, '1001')");
        const int id = column("select id from authmsg").first().toInt();
        controller()->applyCircleReply(QVariantMap { { "id", id }, { "circleid", "7" }, { "toekid", "5" }, { "reply", 0 } });
        QCOMPARE(column("select authstate from authmsg"), QStringList("0"));
    }

    // The own leave answer removes the circle's data before quitResult, then recvCancelResult.
    void ownLeaveRemovesTheCircle()
    {
        addCircle("7", "Team", 10002);
        // Circle 8 gets the same kinds of rows as circle 7, so the checks below would notice a
        // removal that is not limited to one circle.
        addCircle("8", "Other", 10002);
        addMembers({ "10001", "10002" }, 0, "7");
        addMembers({ "10001", "10002" }, 0, "8");
        addMessage(1, "10002");
        addMessage(1, "10002", "m", false, {}, 1, "8");
        // Opens the member model, so that the circle is left while its member list is in use.
        controller()->getUserModel("7");
        QStringList order;
        // The count is taken while the signal is being handled. "quit:0" therefore proves that the
        // row was already gone when listeners heard of it, which a check after the call could not
        // show.
        connect(controller(), &CircleController::quitResult, this,
            [&order] { order << "quit:" + column("select count(*) from circle where circleid = '7'").first(); });
        connect(controller(), &CircleController::recvCancelResult, this, [&order](const QString &id) { order << "gone:" + id; });
        // Type 0 is the answer to the user's own leave request, type 1 the push about another
        // member, and type 2 a change made by the administrator. The result 0 means success.
        controller()->slot_onQuitResult(QVariantMap { { "type", 0 }, { "circleid", 7 }, { "result", 0 } });
        QCOMPARE(order, (QStringList { "quit:0", "gone:7" }));
        QCOMPARE(column("select circleid from circle"), QStringList("8"));
        QCOMPARE(column("select distinct circleid from circleuser"), QStringList("8"));
        QCOMPARE(column("select circleid from circlemsg"), QStringList("8"));
        QCOMPARE(column("select count(*) from authmsg"), QStringList("0"));
        // The lambdas hold a reference to the local list, while the controller lives on after this
        // function. They must be disconnected before the list goes out of scope, or a later signal
        // would write to a dead variable.
        disconnect(controller(), nullptr, this, nullptr);

        // A refused leave keeps everything.
        QSignalSpy answers(controller(), &CircleController::quitResult);
        // A refusal is still announced through quitResult, so the view gets its answer, but no
        // data is removed.
        controller()->slot_onQuitResult(QVariantMap { { "type", 0 }, { "circleid", 8 }, { "result", 1 } });
        QCOMPARE(answers.size(), 1);
        QCOMPARE(column("select circleid from circle"), QStringList("8"));
    }

    // A member leaving is noted for an administrator only; the member goes either way.
    void memberLeftPush_data()
    {
        QTest::addColumn<int>("ownType");
        QTest::addColumn<QStringList>("notices");
        // The notice shows n10002, the name from the member's own row and not "Wang" from emp. It
        // has to be read before that row is deleted.
        QTest::newRow("administrator") << 1 << QStringList("n10002已退出群组 Team");
        QTest::newRow("member") << 0 << QStringList();
    }

    void memberLeftPush()
    {
        QFETCH(int, ownType);
        QFETCH(QStringList, notices);
        addCircle("7", "Team", 10001);
        addMembers({ "10001", "10002", "10003" }, ownType);
        controller()->slot_onQuitResult(QVariantMap { { "type", 1 }, { "circleid", 7 }, { "ekid", "10002" }, { "result", 0 } });
        QCOMPARE(column("select authinfo from authmsg"), notices);
        // Checked for both data rows: the member disappears whether or not a notice was written.
        QCOMPARE(column("select userekid from circleuser order by id"), (QStringList { "10001", "10003" }));
        if (!notices.isEmpty()) {
            // The notice keeps the member who left, the circle and its name in separate columns.
            // Its state 4 sets it apart from join requests, which use 0 to 2.
            QCOMPARE(column("select ekid || '|' || circleid || '|' || extrainfo || '|' || authstate from authmsg"),
                QStringList("10002|7|Team|4"));
        }
    }

    // Removed by the administrator: the data goes, then the view closes; somebody else removed:
    // his rows (by phone) go, the circle stays.
    void administratorRemovesMembers()
    {
        addCircle("7", "Team", 10002);
        addMembers({ "10001", "10002", "10003" }, 0);
        QSignalSpy closed(controller(), &CircleController::closeCircleChatView);
        // The phone must equal the one addMembers packed into the user name, 1380 followed by the
        // number, because the removed member's rows are found by it.
        controller()->slot_onQuitResult(
            QVariantMap { { "type", 2 }, { "edittype", 2 }, { "circleid", 7 }, { "ekid", "10003" }, { "phone", "138010003" } });
        QCOMPARE(column("select userekid from circleuser order by id"), (QStringList { "10001", "10002" }));
        QCOMPARE(closed.size(), 0);
        // The same push with the own number takes the other path: the circle's data goes, a notice
        // is written and the view is told to close.
        controller()->slot_onQuitResult(QVariantMap { { "type", 2 }, { "edittype", 2 }, { "circleid", 7 }, { "ekid", "10001" } });
        QCOMPARE(closed.size(), 1);
        // The circle number came in as an integer but leaves in the signal as a string.
        QCOMPARE(closed.first(), (QVariantList { "7", 0 }));
        QCOMPARE(column("select count(*) from circle"), QStringList("0"));
        QCOMPARE(column("select authinfo from authmsg"), QStringList("你已被管理员移出群组 Team"));
    }

    // A dissolve push is acted on only from the circle's stored creator, and never the user's own.
    void dissolvePush_data()
    {
        QTest::addColumn<int>("creator");
        QTest::addColumn<bool>("removed");
        // The creator in the push is compared with the one stored by addCircle below, 10002. The
        // last row names the user himself, whose own dissolving arrives as an answer of type 0 and
        // not as a push.
        QTest::newRow("stored creator") << 10002 << true;
        QTest::newRow("somebody else") << 10003 << false;
        QTest::newRow("the user") << 10001 << false;
    }

    void dissolvePush()
    {
        QFETCH(int, creator);
        QFETCH(bool, removed);
        addCircle("7", "Team", 10002);
        addMembers({ "10001", "10002" }, 0);
        QStringList order;
        // The count at the moment of closing is part of the expected text: "close:1" means the
        // view closes while the circle's row still exists, and the removal follows before "gone".
        connect(controller(), &CircleController::closeCircleChatView, this,
            [&order] { order << "close:" + column("select count(*) from circle").first(); });
        connect(controller(), &CircleController::recvCancelResult, this, [&order] { order << "gone"; });
        controller()->slot_onCancelResult(QVariantMap { { "type", 1 }, { "circleid", 7 }, { "createekid", creator } });
        // Done ahead of the comparisons, since a failing QCOMPARE leaves the function at once and
        // the lambdas would keep pointing at the local list.
        disconnect(controller(), nullptr, this, nullptr);
        QCOMPARE(order, removed ? (QStringList { "close:1", "gone" }) : QStringList());
        QCOMPARE(column("select count(*) from circle"), QStringList(removed ? "0" : "1"));
        // The notice is stored under the user's own number, 10001, and not under the creator's. A
        // push that is not acted on leaves no notice at all.
        QCOMPARE(column("select authinfo || '|' || ekid from authmsg"),
            removed ? QStringList("管理员已经解散群组 Team|10001") : QStringList());
    }

    // The own dissolve answer: cancelResult first, then the notice and the removal.
    void ownDissolveAnswer()
    {
        addCircle("7", "Team", 10001);
        addMembers({ "10001", "10002" }, 1);
        QStringList order;
        // Counts the notices when the answer is announced: "answer:0" shows that none is written
        // yet, while the "gone" lambda shows that the circle's row has been removed by then.
        connect(controller(), &CircleController::cancelResult, this,
            [&order] { order << "answer:" + column("select count(*) from authmsg").first(); });
        connect(controller(), &CircleController::recvCancelResult, this,
            [&order] { order << "gone:" + column("select count(*) from circle").first(); });
        controller()->slot_onCancelResult(QVariantMap { { "type", 0 }, { "circleid", 7 }, { "result", 0 } });
        disconnect(controller(), nullptr, this, nullptr);
        QCOMPARE(order, (QStringList { "answer:0", "gone:0" }));
        QCOMPARE(column("select authinfo from authmsg"), QStringList("你已解散群组 Team"));
        QCOMPARE(column("select count(*) from circleuser"), QStringList("0"));
    }

    // Media, locations and cards of the history are stored with their parts; own media and
    // entries short of their attributes are not. Without a session the thumbnail's download is
    // refused: its row fails at once and leaves the list.
    void historyImportsEveryKind()
    {
        // Four of the seven entries are stored. direct.txt differs from plan.txt in its sixth
        // attribute, "0" in place of "2", and is left out; mine.png is the user's own; clip.amr
        // brings two attributes only.
        const QList<QVariantMap> entries { roamEntry(2, "abc", { "holiday.png", "2KB", "2017-01-18", "png" }),
            roamEntry(3, "def", { "plan.txt", "1KB", "2017-01-18", "txt", "0", "2" }),
            roamEntry(3, "ghi", { "direct.txt", "1KB", "2017-01-18", "txt", "0", "0" }),
            roamEntry(2, "own", { "mine.png", "2KB", "2017-01-18", "png" }, "10001"),
            roamEntry(1, "short", { "clip.amr", "1KB" }),
            roamEntry(5, "天安门", { "39.9", "116.4" }),
            roamEntry(6, "李娜:1:post:Ekvo::13800010003", { "李娜", "", "10003" }) };
        QVariantList list;
        for (const QVariantMap &entry : entries)
            list << entry;
        // The list and the spy are set up before the import, so that what it adds and announces is
        // seen from the start.
        auto *files = fileList(3);
        QSignalSpy offered(controller(), &CircleController::openFileTransView);
        controller()->slot_onRecvCircleRoamMsg({ { "result", 0 }, { "msglist", list } });
        // The picture's row fails once its thumbnail's fetch, queued from the import's thread, is
        // refused.
        QTRY_COMPARE(column("select msgtype || '|' || msgstate || '|' || msg from circlemsg order by id"),
            (QStringList { "2|3|abc", "3|-1|def", "5|1|天安门", "6|1|[李娜的名片]" }));
        QTRY_COMPARE(files->rowCount(), 1);
        QCOMPARE(offered.size(), 1);
        // A picture has two file rows: the picture itself, still waiting at -1, and its thumbnail
        // (imagetype 1), whose refused download put it in state 6.
        QCOMPARE(column("select imagetype || '|' || filestate from filemsg where localname = 'holiday.png' order by imagetype"),
            (QStringList { "0|-1", "1|6" }));
        QCOMPARE(fileList(2)->rowCount(), 0);
        QCOMPARE(column("select count(*) from mapmsg where category = 1"), QStringList("1"));
        QCOMPARE(column("select count(*) from cardmsg where category = 1"), QStringList("1"));
        controller()->delFileModel("7", 3);
        controller()->delFileModel("7", 2);
    }

    // A peer's clip or picture is never pointed at a file the cache holds (its fetch would write
    // over it): not the one its own name and uuid make, not one a hostile name climbs to.
    void mediaNeverLandsOnACachedFile_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("extra");
        // The names try to climb out of the folder. Only the last part may be used, so
        // "../../clip.ekv" must be stored as "clip.ekv".
        QTest::newRow("voice clip") << 1 << QStringList { "../../clip.ekv", "1KB", "2017-01-18", "ekv", "3" };
        QTest::newRow("picture") << 2 << QStringList { "../pic.png", "2KB", "2017-01-18", "png" };
    }

    void mediaNeverLandsOnACachedFile()
    {
        QFETCH(int, type);
        QFETCH(QStringList, extra);
        EKSDK_NAMESPACE::EkCircleMessageArgs args;
        args.circleid = 7;
        args.msgid = 31;
        args.uuid = QUuid::createUuid().toString();
        args.msg = "0123456789abcdef0123456789abcdef";
        args.type = uchar(type);
        args.senderEkid = 10002;
        args.extraList = extra;
        const QString cache = DataManager::getInstance()->getTempDir();
        const QString key = QUuid(args.uuid).toString(QUuid::WithoutBraces);
        const QString name = QFileInfo(extra.first()).fileName();
        // Files are placed beforehand at the paths a simple scheme would choose: the bare name,
        // the uuid with the name, and the thumbnail's paths. A stored path equal to one of them
        // would let the download overwrite a cached file.
        const CacheDecoys cached(QStringList { cache + "/" + name, cache + "/" + key + "_" + name }
            + CacheDecoys::thumbnailPaths(cache, args.uuid, args.msg));
        QVERIFY(cached.written());
        controller()->slot_onRecvCircleMsg(args);
        const QStringList stored = column("select localname || '|' || filepath from filemsg order by imagetype");
        // A picture stores one row for itself and one for its thumbnail, a voice clip just one.
        QCOMPARE(stored.size(), type == 2 ? 2 : 1);
        for (const QString &entry : stored) {
            QCOMPARE(entry.section('|', 0, 0), name);
            const QString path = QUrl(entry.section('|', 1)).toLocalFile();
            // Two conditions have to hold together: the path is none of the occupied ones, and it
            // lies directly in the cache folder, so avoiding a clash by leaving the folder would
            // not pass either.
            QVERIFY2(!cached.contains(path), qPrintable(path));
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(cache).absoluteFilePath());
        }
        controller()->delFileModel("7", type);
    }

    // Only received files are offered again; the queue of a circle never runs more than three.
    void receivedFilesAreOfferedOnce()
    {
        addReceivedFile("a.txt", 1);
        const int own = addReceivedFile("own.txt", 2);
        // From here the second file counts as sent by the user and must not be offered for
        // receiving.
        exec(QString("update circlemsg set send = 1 where id = %1").arg(own));
        controller()->refreshRecvFailedFile("7");
        // The second call checks that a file already listed is not added again: the count stays at
        // 1.
        controller()->refreshRecvFailedFile("7");
        QCOMPARE(fileList()->rowCount(), 1);
        QCOMPARE(controller()->getFileCount("8"), 0);
        QVERIFY(controller()->hasRecvFile("7"));
        controller()->delFileModel("7");
        QCOMPARE(controller()->getFileCount("7"), 0);
    }

    // "接收" takes a free name beside existing files; without a session the stack refuses the
    // download and the row fails at once.
    void downloadTakesAFreeName()
    {
        const QString folder = Core::getInstance()->getDefaultDir();
        QDir().mkpath(folder);
        // With a.txt and a(1).txt both taken, the next free name is a(2).txt, which the row has to
        // show below.
        for (const QString name : { "a.txt", "a(1).txt" }) {
            QFile file(folder + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        const int id = addReceivedFile("a.txt", 1);
        // downloadFile takes a row of the list and not a message id, so the waiting file has to be
        // listed first; 0 is then its row.
        controller()->refreshRecvFailedFile("7");
        controller()->downloadFile("7", 0);
        // The new name is stored even though the download is refused, so it is chosen before the
        // transfer starts. The file row ends in state 6, its message in state 3.
        QCOMPARE(column("select localname || '|' || filestate from filemsg where msgid = " + QString::number(id)),
            QStringList("a(2).txt|6"));
        QCOMPARE(column("select msgstate from circlemsg where id = " + QString::number(id)), QStringList("3"));
        QCOMPARE(fileList()->rowCount(), 0);
        QFile kept(folder + "/a.txt");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The refused download must not have emptied or replaced the file that was there.
        QCOMPARE(kept.readAll(), QByteArray("kept"));
        controller()->delFileModel("7");
    }

    // Without a session an upload is refused: its records fail at once, nothing stays listed
    // and a resend keeps the old message until the new one is written.
    void refusedUploadFailsAtOnce()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("report.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("report");
        file.close();
        QSignalSpy opened(controller(), &CircleController::openSendFileView);
        controller()->sendFiles("7", { QUrl::fromLocalFile(file.fileName()) });
        QCOMPARE(opened.size(), 1);
        QCOMPARE(column("select msgstate || '|' || msgtype from circlemsg"), QStringList("3|3"));
        // A refused upload leaves file state 5, a refused download 6; the message state is 3 for
        // both.
        QCOMPARE(column("select filestate || '|' || localname from filemsg"), QStringList("5|report.txt"));
        QCOMPARE(fileList()->rowCount(), 0);

        const int record = column("select id from circlemsg").first().toInt();
        const int attachment = column("select id from filemsg").first().toInt();
        // The resend returns 0 although its new upload is refused as well. The old message is gone
        // and one with a new id has taken its place, so there is still exactly one.
        QCOMPARE(controller()->reSendFile(attachment, record, 3), 0);
        QCOMPARE(column("select count(*) from circlemsg where id = " + QString::number(record)), QStringList("0"));
        QCOMPARE(column("select count(*) from circlemsg"), QStringList("1"));
        QFile::remove(file.fileName());
        // Both ids must be read again, because the resend replaced the message and its file row.
        const int next = column("select id from circlemsg").first().toInt();
        // The file was deleted from disk just before, which gives 3; ids that match no record give
        // 1 below.
        QCOMPARE(controller()->reSendFile(column("select id from filemsg").first().toInt(), next, 3), 3);
        QCOMPARE(controller()->reSendFile(0, 999, 3), 1);

        // A folder among the files sends nothing.
        QSignalSpy warned(controller(), &CircleController::sysWarnDisplay);
        controller()->sendFiles("7", { QUrl::fromLocalFile(dir.path()) });
        QCOMPARE(warned.size(), 1);
        // The count is still 1, so neither the failed resends nor the folder added or removed a
        // message.
        QCOMPARE(column("select count(*) from circlemsg"), QStringList("1"));
        controller()->delFileModel("7");
    }

    // A lost connection drops the circles' file rows (record 3, attachment 27) and times out the
    // sending texts loaded in a chat; other states and other circles keep theirs.
    void connectionLossDropsTransfers()
    {
        const int offered = addReceivedFile("b.txt", 1);
        const int sending = addMessage(2, "10001", "sending", true);
        // A sending message in a circle whose chat is not opened. It serves as the control: the
        // timeout applies to loaded messages only.
        const int elsewhere = addMessage(3, "10001", "elsewhere", true, {}, 1, "8");
        exec(QString("update circlemsg set msgstate = 0 where id in (%1, %2)").arg(sending).arg(elsewhere));
        controller()->refreshRecvFailedFile("7");
        // Opened after the update above, so that the model loads the text as still sending (state
        // 0).
        auto *chat = static_cast<CircleMsgBaseListModel *>(controller()->getMsgModel("7"));
        // State 0 means the connection is alive: the file stays listed and the text stays in
        // sending.
        controller()->slot_onNetHeartState(0);
        QCOMPARE(fileList()->rowCount(), 1);
        QCOMPARE(column("select msgstate from circlemsg where id = " + QString::number(sending)), QStringList("0"));
        QSignalSpy removed(fileList(), &FileListModel::sigRemoveFile);
        // State 1 reports the loss. The offered file leaves the list with one signal and its rows
        // are marked failed, the loaded text goes from 0 to 7, and the one in circle 8 stays at 0.
        controller()->slot_onNetHeartState(1);
        QCOMPARE(fileList()->rowCount(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(column("select msgstate from circlemsg where id = " + QString::number(offered)), QStringList("3"));
        QCOMPARE(column("select filestate from filemsg where msgid = " + QString::number(offered)), QStringList("27"));
        QCOMPARE(column("select msgstate from circlemsg where id = " + QString::number(sending)), QStringList("7"));
        QCOMPARE(column("select msgstate from circlemsg where id = " + QString::number(elsewhere)), QStringList("0"));
        Q_UNUSED(chat);
        controller()->delMsgModel("7");
        controller()->delFileModel("7");
    }
};

EK_TEST_MAIN(TestCircleActions)
#include "tst_circleactions.moc"
