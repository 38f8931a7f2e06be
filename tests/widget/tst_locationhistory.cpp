/*
 * Tests location bubbles, contact cards and the history pages of conversations against a local
 * server that the harness starts. One test peer logs in as kBob and sends messages; this process
 * logs in as kAlice, shows them in m_list, and finds each bubble by the message id that the send
 * returned. The history tests write most records straight into the local database and open a
 * MsgRecordWidget on them. All test functions share one server, log-in, database and picture
 * cache, and Qt Test runs them in declaration order, which the first one needs because it expects
 * the server's map count to start at zero.
 */
#include "cdatabase.h"
#include "testscene.h"
#include "chatcontrollerwidget.h"
#include "circlecontrollerwidget.h"
#include "circlemsgbaselistmodel.h"
#include "circlemsgtablemodel.h"
#include "datetimeitemwidget.h"
#include "desktopcatcher.h"
#include "ekpaths.h"
#include "ekreplylimit.h"
#include "ektestgui.h"
#include "harness.h"
#include "historyrecordslist.h"
#include "hyperlinklabel.h"
#include "locationmap.h"
#include "memberchatrecordwidget.h"
#include "memberhistoryrecordwidget.h"
#include "messagestore.h"
#include "msgabstractlistmodel.h"
#include "msgrecordtablemodel.h"
#include "msgrecordwidget.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "pushbutton.h"
#include "recordcontentcard.h"
#include "recordcontentmap.h"
#include "recordcontenttexthistory.h"
#include "recordslist.h"
#include "shellstartup.h"
#include "utils.h"

#include <QCalendarWidget>
#include <QFile>
#include <QScopeGuard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
// Numeric because the message JSON and the circle's member list take a number, while the other
// accounts are strings, the form the record tables and widgets take.
const quint32 kAlice = 10001;
const QString kBob = QStringLiteral("10002");
const QString kLiu = QStringLiteral("10004");
// An upper bound, not a delay: the QTRY macros go on as soon as their condition holds.
const int kWaitMs = 20000;

// Builds the argument of EkMessage.sendMessage, addressed to this process's account. Type 5 with
// latitude and longitude in extra gives a location, type 255 a card, and sign 1 asks for a read
// receipt. Each call makes a fresh uuid, which later serves as the key for finding the bubble.
QJsonObject message(int type, const QString &text, const QStringList &extra = {}, int sign = 0)
{
    // The cast to double is needed: QJsonValue has no constructor for an unsigned integer, so a
    // quint32 would be ambiguous.
    return { { "contact", QJsonObject { { "ekid", double(kAlice) }, { "status", 2 } } },
        { "uuid", QUuid::createUuid().toString() }, { "msg", text }, { "type", type }, { "sign", sign },
        { "extraList", QJsonArray::fromStringList(extra) } };
}

using R = MsgRecordTableModel;

// A stored text record of that conversation.
int storeText(const QString &peer, const QString &text, const QDateTime &time, bool send, int msgstate)
{
    // Returns the new record's id, which the callers expect to be above zero. The caller chooses
    // the time and so the record's place on the page; msgstate 3 makes an own text appear as
    // failed, 1 as an ordinary one.
    return MessageStore::recordModel()->insertWithNewId({ { R::LoginEkidRole, MessageStore::ownEkid() },
        { R::MsgTypeRole, 0 }, { R::MsgIdRole, QUuid::createUuid().toString() }, { R::SendRole, send },
        { R::ReadRole, true }, { R::EkidRole, peer }, { R::NameRole, "刘洋" }, { R::ContentRole, text },
        { R::DatetimeRole, time }, { R::MsgStateRole, msgstate }, { R::OrgIdRole, MessageStore::orgId() },
        { R::SignRole, 0 } });
}

// A stored text record of a circle, sent by this account (send) or by 王芳.
int storeCircleText(const QString &circle, const QString &guid, const QString &text, const QDateTime &time, bool send,
    int msgstate)
{
    using C = CircleMsgTableModel;
    // A short-lived model on the application's own connection, so the record lands in the same
    // database that the page under test reads.
    C table(CDatabase::getInstance()->connection(), nullptr);
    // The guid goes in twice, as the text of the message id column and as a QUuid argument, and
    // both must name the same message. An own record carries this account as its sender, any other
    // carries kBob.
    return table.insertUnlessStored({ { C::LoginEkidRole, MessageStore::ownEkid() }, { C::MsgIdRole, guid },
                                        { C::SendRole, send }, { C::ReadRole, true }, { C::CircleIdRole, circle },
                                        { C::EkidRole, send ? MessageStore::ownEkid() : kBob }, { C::MsgRole, text },
                                        { C::DatetimeRole, time }, { C::MsgStateRole, msgstate }, { C::MsgTypeRole, 0 },
                                        { C::OrgIdRole, MessageStore::orgId() } },
        QUuid(guid), circle, send ? 1 : 0);
}

// The row of a record on the history page; null when it is not shown.
MemberHistoryRecordWidget *historyRow(const HistoryRecordsList *list, const QString &msgId)
{
    // Date rows hold another widget class, so the cast gives null and they are skipped. The search
    // starts afresh on each call, which lets the QTRY checks poll while the page replaces its
    // rows.
    for (int row = 0; row < list->count(); ++row) {
        auto *widget = qobject_cast<MemberHistoryRecordWidget *>(list->itemWidget(list->item(row)));
        if (widget && widget->msgId() == msgId)
            return widget;
    }
    return nullptr;
}

// The record's row is on the page as sent: its text without the failed mark and the resend link.
bool shownSent(const HistoryRecordsList *list, const QString &msgId)
{
    // A missing row or a bubble that is no text counts as not sent. The link and the mark may be
    // either absent or merely hidden, so both cases are accepted.
    const MemberHistoryRecordWidget *row = historyRow(list, msgId);
    const auto *text = row ? qobject_cast<RecordContentTextHistory *>(row->bubble()) : nullptr;
    return text && !(text->resendLink() && text->resendLink()->isVisible())
        && !(text->failedMark() && text->failedMark()->isVisible());
}

// The record's row is the last on the page, as sent: where a text sent again joins it.
bool lastShownSent(const HistoryRecordsList *list, const QString &msgId)
{
    // Comparing the widget of the last item with the found row also rules out a date row at the
    // end. An empty list is no problem, since the missing row ends the expression first.
    const MemberHistoryRecordWidget *row = historyRow(list, msgId);
    return row && list->itemWidget(list->item(list->count() - 1)) == row && shownSent(list, msgId);
}

// Opens the bubble's context menu and triggers its entry of that text; false when there is none.
bool chooseFromMenu(RecordContentBase *bubble, const QString &text)
{
    // Callers pass the bubble of a row they have just looked up, and a null one becomes an
    // ordinary false here.
    if (!bubble)
        return false;
    // The slot is called directly, with a point just inside the bubble turned into global
    // coordinates, so no real right click is needed.
    bubble->slot_onCustomContextMenuRequested(bubble->mapToGlobal(QPoint(4, 4)));
    QMenu *menu = bubble->menu();
    if (!menu)
        return false;
    // An open popup grabs mouse and keyboard, so it is hidden before its entry runs. The actions
    // still work while the menu is hidden.
    menu->hide();
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            // Leaves the loop right after the trigger, because an entry such as "删除" takes away
            // the very row that the menu belongs to.
            action->trigger();
            return true;
        }
    }
    return false;
}

} // namespace

// Locations, cards and the history page of the widget interface on a real X server: this process
// (张伟) shows 王芳's conversation while she sends from a test peer; the history page pages stored
// records of a colleague and of a circle.
class TestLocationHistory : public EkTest::CleanStart
{
    Q_OBJECT

private:
    // Declared first and therefore destroyed last, after the window and its list.
    Harness m_harness;
    // Points into m_harness, which owns the peer; set in initTestCase once the harness has
    // started.
    PeerProcess *m_bob = nullptr;
    QWidget m_window;
    // A child of m_window, which deletes it.
    RecordsList *m_list = nullptr;

    template <typename Bubble>
    Bubble *bubbleOf(const QString &msgId) const
    {
        // Gives null when the message has no row yet, when the row is no chat record, or when its
        // bubble is of another class. Tests can therefore wait with QTRY_VERIFY for the right kind
        // of bubble to arrive.
        const int at = m_list->rowOfMsgId(msgId);
        auto *widget = at < 0 ? nullptr : qobject_cast<MemberChatRecordWidget *>(m_list->itemWidget(m_list->item(at)));
        return widget ? qobject_cast<Bubble *>(widget->bubble()) : nullptr;
    }

    // Returns the uuid of the sent message, or an empty string when the peer's call failed.
    QString bobSends(const QJsonObject &sent)
    {
        const QString failure = OrgSteps::callFails(*m_bob, "EkMessage.sendMessage", { sent });
        return failure.isEmpty() ? sent.value("uuid").toString() : QString();
    }

    int servedMaps()
    {
        // A reply without the count gives -1, which can't be mistaken for "no map served".
        return m_harness.server().control("static-maps").value("served").toInt(-1);
    }

    void screenshot(QWidget *widget, const QString &step)
    {
        // A QVERIFY in a helper marks the test as failed but returns from the helper only, so the
        // calling test runs on after a failed save.
        QVERIFY(widget->grab().save(EkTest::screenshotPath("locationhistory-" + step + ".png")));
    }

    static QList<int> kinds(const HistoryRecordsList *list)
    {
        // The kinds in row order let a test compare the whole layout of a page, date rows
        // included, with one expected list.
        QList<int> found;
        for (int row = 0; row < list->count(); ++row)
            found << list->itemKind(row);
        return found;
    }

private slots:
    void initTestCase()
    {
        // The style sheet is opened from a resource path, so the resources have to be registered
        // first.
        ShellStartup::registerResources();
        QFile styleSheet(":/qss/ekvowidget.qss");
        QVERIFY(styleSheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(ShellStartup::styleSheetText(styleSheet.readAll()));
        QVERIFY2(m_harness.start(1, { "--seed-password", kPassword }, Harness::realTimings()), qPrintable(m_harness.errorText()));
        // Taken after the start, when the single peer requested there exists.
        m_bob = &m_harness.peer(0);
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
        // The results are dropped because the calls serve to create the two controllers, and that
        // happens before this process logs in.
        ChatControllerWidget::getInstance();
        CircleControllerWidget::getInstance();
        QCOMPARE(ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword).value("result").toInt(), 0);
        // Sends the map requests to the harness's own site port, where the tests can count them
        // and read their queries.
        Utils::getInstance()->writeConfig(
            "staticHost", "map", QString("http://127.0.0.1:%1").arg(m_harness.server().port("site")));
        // The location test expects these same characters in the query and their count, 32, in the
        // server's log line, so a change here has to be made there too.
        Utils::getInstance()->writeConfig("staticKey", "map", "0123456789abcdef0123456789abcdef");

        m_window.resize(620, 640);
        m_window.setWindowTitle("王芳");
        auto *layout = new QHBoxLayout(&m_window);
        // The 0 marks a conversation with a person; the history pages below take the same 0 for a
        // colleague and 1 for a circle.
        m_list = new RecordsList(USERDATA { 0, kBob }, &m_window);
        layout->addWidget(m_list);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void cleanup()
    {
        // Runs after each test function, failed ones included; the logs are written out just for
        // the failed ones.
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // The first bubble of a place asks the map service once and caches the picture; a second
    // bubble reads the cache; "打开" and a double click open the map service's page of the place.
    void locationsAskOnceAndOpenThePage()
    {
        // The file name is latitude and longitude put together without a separator: "39.9" and
        // "116.4" give 39.9116.4.png. The file must not exist yet, or the first bubble would have
        // no reason to ask the service.
        const QString cache = LocationMap::imageDir() + "/39.9116.4.png";
        QVERIFY(!QFile::exists(cache));
        const QString first = bobSends(message(5, "北京站 <b>东</b>", { "39.9", "116.4" }));
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentMap>(first), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cache), kWaitMs);
        const QJsonObject maps = m_harness.server().control("static-maps");
        // The count covers the server's whole run, so no earlier test may show a location.
        QCOMPARE(maps.value("served").toInt(), 1);
        const QJsonObject query = maps.value("queries").toArray().first().toObject();
        // The service is asked with longitude first, the reverse of the order in the message.
        QCOMPARE(query.value("location").toString(), QString("116.4,39.9"));
        QCOMPARE(query.value("zoom").toString(), QString("15"));
        QCOMPARE(query.value("size").toString(), QString("150*150"));
        QCOMPARE(query.value("markers").toString(), QString("mid,,A:116.4,39.9"));
        QCOMPARE(query.value("key").toString(), QString("0123456789abcdef0123456789abcdef"));
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("^static map location=116.4,39.9 .* key=<32 characters>$")));
        RecordContentMap *bubble = bubbleOf<RecordContentMap>(first);
        QCOMPARE(bubble->addressLabel()->text(), QString("北京站 <b>东</b>"));
        QCOMPARE(bubble->addressLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(bubble->size(), QSize(300, 180));

        // Same coordinates with a different address: the cache goes by the place alone. The
        // picture is checked without waiting, as it comes from the file, and the served count
        // stays at 1.
        const QString second = bobSends(message(5, "北京站", { "39.9", "116.4" }));
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentMap>(second), kWaitMs);
        QVERIFY(!bubbleOf<RecordContentMap>(second)->mapLabel()->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(servedMaps(), 1);
        m_list->scrollToBottom();
        screenshot(&m_window, "locations");

        // The browser gets the map service's page of the place, latitude first, with no question
        // and no page of the program's own.
        Utils::getInstance()->writeConfig("placeHost", "map", "https://places.example.test");
        const QUrl placePage("https://places.example.test/#!poi!!q=39.9,116.4&dev=0");
        // Catches the opened addresses of these schemes, so the test can read them from opened()
        // and any question put to the user from asked. It must exist before the first click.
        DesktopCatcher desktop(false, { "https", "http", "file" });
        auto *open = bubbleOf<RecordContentMap>(first)->findChild<HyperLinkLabel *>("mapOpen");
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_COMPARE(desktop.opened(), QList<QUrl> { placePage });
        // Compares the written form as well, since two QUrl values can be equal however the text
        // was put in.
        QCOMPARE(desktop.opened().first().toString(), QString("https://places.example.test/#!poi!!q=39.9,116.4&dev=0"));
        QCOMPARE(desktop.asked, QStringList());
        QVERIFY(!QFile::exists(LocationMap::imageDir() + "/map.html"));
        RecordContentMap *secondBubble = bubbleOf<RecordContentMap>(second);
        // With the bubble at 300 by 180 this is the point (296, 90). The check that no child lies
        // there makes sure the double click reaches the bubble itself and not a label or link.
        const QPoint margin(secondBubble->width() - 4, secondBubble->height() / 2);
        QVERIFY(!secondBubble->childAt(margin));
        QTest::mouseDClick(secondBubble, Qt::LeftButton, Qt::NoModifier, margin);
        QTRY_COMPARE(desktop.opened(), QList<QUrl>({ placePage, placePage }));

        // A place that is no pair of numbers asks for nothing and opens nothing.
        const QString odd = bobSends(message(5, "别处", { "39.9/../../x", "116.4" }));
        // Coordinates become part of a file name and of a request, so a latitude with path parts
        // must lead to neither. The counts stay at the two openings and the one map from before.
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentMap>(odd), kWaitMs);
        bubbleOf<RecordContentMap>(odd)->slot_onOpenMap();
        QCOMPARE(desktop.opened().size(), 2);
        QCOMPARE(servedMaps(), 1);
    }

    // The map service (or anyone on its plain-HTTP path) answers a picture without end: the
    // bubble takes in no more than a map picture's bound, shows its place without a picture, and
    // the log says so once.
    void floodedMapPictureIsAborted()
    {
        // A place that no other test uses, so a cached picture can't answer in place of the
        // service.
        const QString cache = LocationMap::imageDir() + "/31.2121.5.png";
        m_harness.server().control("site-flood on");
        // Ends the flood on every way out, including the early return of a failed check; otherwise
        // later requests to the site would be flooded too.
        const auto calm = qScopeGuard([this] { m_harness.server().control("site-flood off"); });
        // Counts the matching messages in the log file, reading it anew on each call so that it
        // can be polled. A log that can't be opened counts as 0.
        const auto aborted = [] {
            QFile log(EKSDK_NAMESPACE::EkPaths::logFolder() + "/eksdk.log");
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).count("RecordContentMap: the map picture") : 0;
        };
        // The log may hold earlier lines, so the test looks for one more than before.
        const int before = aborted();
        const QString sent = bobSends(message(5, "上海站", { "31.2", "121.5" }));
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentMap>(sent), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(aborted(), before + 1, kWaitMs);
        const qint64 served = qint64(m_harness.server().control("site-flood").value("served").toDouble());
        // The server counts the bytes it sent, which can exceed what the bubble read because some
        // wait in socket buffers. The limit therefore allows twice the picture bound plus 16 MiB.
        QVERIFY2(served < 2 * EKSDK_NAMESPACE::EkReplyLimit::MapPictureBytes + 16 * 1024 * 1024, qPrintable(QString::number(served)));
        RecordContentMap *bubble = bubbleOf<RecordContentMap>(sent);
        QCOMPARE(bubble->addressLabel()->text(), QString("上海站"));
        QVERIFY(bubble->mapLabel()->pixmap(Qt::ReturnByValue).isNull());
        // A cut-off picture must not reach the cache, where later bubbles of the place would take
        // it for the real one.
        QVERIFY(!QFile::exists(cache));
    }

    // A card shows name and phone; one that asks for a read receipt stays covered until clicked.
    void cardsShowAndReceiptsCover()
    {
        // Six fields joined by colons: the first is shown as the name, the last as the phone
        // number.
        const QString card = bobSends(message(255, "赵六:男:经理:ACME:北京:13800010004"));
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentCard>(card), kWaitMs);
        RecordContentCard *shown = bubbleOf<RecordContentCard>(card);
        QCOMPARE(shown->nameLabel()->text(), QString("赵六"));
        QCOMPARE(shown->phoneLabel()->text(), QString("13800010004"));
        QCOMPARE(shown->size(), QSize(300, 100));
        QVERIFY(!shown->isCovered());

        const QString covered = bobSends(message(255, "孙七 <b>粗</b>:男:经理:ACME:北京:13800010005", {}, 1));
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentCard>(covered), kWaitMs);
        QVERIFY(bubbleOf<RecordContentCard>(covered)->isCovered());
        // While covered, the card has no name label at all, so the content isn't merely hidden
        // behind something.
        QVERIFY(!bubbleOf<RecordContentCard>(covered)->nameLabel());
        m_list->scrollToBottom();
        screenshot(&m_window, "card-covered");
        QTest::mouseClick(bubbleOf<RecordContentCard>(covered), Qt::LeftButton);
        // The bubble is looked up again at each poll, and a null is accepted meanwhile, because
        // uncovering may replace the widget.
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf<RecordContentCard>(covered) && !bubbleOf<RecordContentCard>(covered)->isCovered(),
            kWaitMs);
        QCOMPARE(bubbleOf<RecordContentCard>(covered)->nameLabel()->text(), QString("孙七 <b>粗</b>"));
        QCOMPARE(bubbleOf<RecordContentCard>(covered)->nameLabel()->textFormat(), Qt::PlainText);
        m_list->scrollToBottom();
        screenshot(&m_window, "cards");
    }

    // Eleven records open on page 2/2, each page starting with a date row; a chosen day shows that
    // day with the paging buttons set by the same rule; a failed own text offers "重发".
    void historyPagesOfAColleague()
    {
        // An hour back, so that the seconds added below still leave all the records in the past.
        const QDateTime today = QDateTime::currentDateTime().addSecs(-3600);
        const QDateTime yesterday = today.addDays(-1);
        for (int i = 0; i < 3; ++i)
            QVERIFY(storeText(kLiu, QString("昨天的消息 %1").arg(i), yesterday.addSecs(i), i == 0, 1) > 0);
        for (int i = 0; i < 7; ++i)
            QVERIFY(storeText(kLiu, QString("今天的消息 %1").arg(i), today.addSecs(i), i % 2 == 0, 1) > 0);
        // The latest time of all puts this record in the last row; its id is kept to recognise the
        // record after the resend.
        const int failed = storeText(kLiu, "没发出去 <b>粗</b>", today.addSecs(10), true, 3);

        MsgRecordWidget page(kLiu, 0);
        page.resize(420, 640);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Ten records fill a page, counted from the newest. Of the 3 + 7 + 1 = 11 records, page 2
        // holds the last two of yesterday and all eight of today, under two date rows, and page 1
        // holds the one left over.
        QCOMPARE(page.counterText(), QString("2/2"));
        QCOMPARE(page.dateText(), QDate::currentDate().toString("yyyy-MM-dd"));
        QVERIFY(page.firstButton()->isEnabled() && page.previousButton()->isEnabled());
        QVERIFY(!page.nextButton()->isEnabled() && !page.lastButton()->isEnabled());
        const QList<int> newest = kinds(page.list());
        QCOMPARE(newest.first(), int(HistoryRecordsList::DateItem));
        QCOMPARE(newest.count(HistoryRecordsList::RecordItem), 10);
        QCOMPARE(newest.count(HistoryRecordsList::DateItem), 2);
        auto *date = qobject_cast<DateTimeItemWidget *>(page.list()->itemWidget(page.list()->item(0)));
        QCOMPARE(date->label()->text(), yesterday.toString("yyyy/MM/dd"));

        auto *failedRow = qobject_cast<MemberHistoryRecordWidget *>(page.list()->itemWidget(page.list()->item(page.list()->count() - 1)));
        QVERIFY(failedRow);
        auto *failedText = qobject_cast<RecordContentTextHistory *>(failedRow->bubble());
        QVERIFY(failedText);
        QVERIFY(failedText->resendLink() && failedText->resendLink()->isVisible());
        QCOMPARE(failedText->resendLink()->text().contains("重发"), true);
        // The label shows rich text because of its markup, so the message's own tags must arrive
        // escaped.
        QVERIFY(failedText->textLabel()->text().contains("&lt;b&gt;"));
        screenshot(&page, "history-newest");

        QTest::mouseClick(page.firstButton(), Qt::LeftButton);
        QCOMPARE(page.counterText(), QString("1/2"));
        QCOMPARE(kinds(page.list()), (QList<int> { HistoryRecordsList::DateItem, HistoryRecordsList::RecordItem }));
        QVERIFY(!page.firstButton()->isEnabled() && page.nextButton()->isEnabled());

        QTest::mouseClick(page.calendarButton(), Qt::LeftButton);
        QVERIFY(page.calendar() && page.calendar()->isVisible());
        screenshot(&page, "history-calendar");
        // Emits the calendar's signal in place of a click on a day cell, whose position depends on
        // the month shown. The calendar is gone as soon as the slot returns.
        emit page.calendar()->clicked(yesterday.date());
        QVERIFY(!page.calendar());
        QCOMPARE(page.dateText(), yesterday.date().toString("yyyy-MM-dd"));
        QCOMPARE(page.counterText(), QString("1/1"));
        QCOMPARE(kinds(page.list()), (QList<int> { HistoryRecordsList::DateItem, HistoryRecordsList::RecordItem,
                                         HistoryRecordsList::RecordItem, HistoryRecordsList::RecordItem }));
        // With a single page there is nowhere to go in either direction.
        for (PushButton *button : { page.firstButton(), page.previousButton(), page.nextButton(), page.lastButton() })
            QVERIFY(!button->isEnabled());
        screenshot(&page, "history-day");

        // Resending the failed text sends the record anew: its failed row leaves the page, and the
        // record comes back at the end once its report came, as in the chat.
        page.model()->changeDate(QDate());
        // The null date set just above lifts the choice of a day, so the last page is 2/2 again
        // with the failed text at its end. Paging has replaced the rows, so failedRow and
        // failedText must be fetched anew.
        QTest::mouseClick(page.lastButton(), Qt::LeftButton);
        page.model()->refresh();
        page.list()->refreshListWidget();
        failedRow = qobject_cast<MemberHistoryRecordWidget *>(page.list()->itemWidget(page.list()->item(page.list()->count() - 1)));
        QVERIFY(failedRow && failedRow->recordId() == failed);
        failedText = qobject_cast<RecordContentTextHistory *>(failedRow->bubble());
        // Copied before the resend, since the row that could tell it leaves the page at once.
        const QString failedGuid = failedRow->msgId();
        emit failedText->resendLink()->linkActivated("resend");
        QVERIFY(!historyRow(page.list(), failedGuid));
        QTRY_COMPARE(ProgramSteps::count("select count(*) from msgrecord where content = ? and msgstate not in (0, 3)",
                         { "没发出去 <b>粗</b>" }),
            1);
        // Finds the record under its old id and still displayed, so the resend has kept the row in
        // the table. The coalesce treats an unset flag as 0. The column is spelled nodesplay here
        // but nodisplay in circlemsg.
        QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where id = ? and coalesce(nodesplay, 0) = 0", { failed }), 1);
        QTRY_VERIFY_WITH_TIMEOUT(lastShownSent(page.list(), failedGuid), kWaitMs);
        QCOMPARE(page.counterText(), QString("2/2"));
    }

    // A circle's page reads the circle history from the circle tables.
    void historyPagesOfACircle()
    {
        // This circle exists in the local table alone; the server never hears of it.
        const QString circle = "7001";
        const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
        for (int i = 0; i < 12; ++i)
            QVERIFY(storeCircleText(circle, QUuid::createUuid().toString(), QString("群消息 %1").arg(i), start.addSecs(i),
                        i == 0, 1)
                > 0);
        MsgRecordWidget page(circle, 1);
        page.resize(420, 640);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.counterText(), QString("2/2"));
        // Twelve records split as ten on the newest page and two on the first.
        QCOMPARE(kinds(page.list()).count(HistoryRecordsList::RecordItem), 10);
        QCOMPARE(kinds(page.list()).first(), int(HistoryRecordsList::DateItem));
        screenshot(&page, "history-circle");
        QTest::mouseClick(page.firstButton(), Qt::LeftButton);
        QCOMPARE(page.counterText(), QString("1/2"));
        QCOMPARE(kinds(page.list()).count(HistoryRecordsList::RecordItem), 2);
        emit page.calendarButton()->clicked();
        // A day without records gives 0/0 and an entirely empty list, with no date row either.
        emit page.calendar()->clicked(QDate::currentDate().addDays(-3));
        QCOMPARE(page.counterText(), QString("0/0"));
        QCOMPARE(page.list()->count(), 0);
    }

    // A circle's page acts through the circle controller: a failed own text goes out again and
    // stays in the circle, a deleted record leaves the page and the chat, the service is asked for
    // the circle's history, and clearing empties the page until the next page change.
    void historyActionsOfACircle()
    {
        // A real circle on the server this time, with this account as a member, because the
        // messages and the resend have to travel through it.
        const QString circle = OrgSteps::createCircle(*m_bob, "项目组", { int(kAlice) });
        QVERIFY(!circle.isEmpty());
        QStringList fromBob;
        for (int i = 0; i < 2; ++i) {
            const QString guid = QUuid::createUuid().toString();
            EK_CALL(*m_bob, "EkCircle.sendCircleMsg",
                { QJsonObject { { "circleid", circle.toInt() }, { "msgid", 900 + i }, { "uuid", guid },
                    { "msg", QString("群里的消息 %1").arg(i) }, { "type", 0 }, { "extraList", QJsonArray() } } });
            fromBob << guid;
        }
        // Both messages must be stored before the failed one is added, so that its later time puts
        // it last on the page.
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from circlemsg where circleid = ?", { circle }), 2, kWaitMs);
        const QString failedGuid = QUuid::createUuid().toString();
        QVERIFY(storeCircleText(circle, failedGuid, "没发出去的群消息", QDateTime::currentDateTime(), true, 3) > 0);
        MsgRecordWidget page(circle, 1);
        // The page works on the very model the controller hands out for this circle, which is how
        // the controller's changes reach it.
        QVERIFY(page.model() == CircleControllerWidget::getInstance()->getMsgModel(circle, 1));
        page.resize(420, 640);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.counterText(), QString("1/1"));
        QCOMPARE(kinds(page.list()), (QList<int> { HistoryRecordsList::DateItem, HistoryRecordsList::RecordItem,
                                         HistoryRecordsList::RecordItem, HistoryRecordsList::RecordItem }));
        screenshot(&page, "history-circle-actions");

        MemberHistoryRecordWidget *failedRow = historyRow(page.list(), failedGuid);
        QVERIFY(failedRow);
        auto *failedText = qobject_cast<RecordContentTextHistory *>(failedRow->bubble());
        QVERIFY(failedText && failedText->resendLink() && failedText->resendLink()->isVisible());
        emit failedText->resendLink()->linkActivated("resend");
        // The row leaves the page at once; the page, following its circle, shows the record again
        // once it is sent.
        QVERIFY(!historyRow(page.list(), failedGuid));
        // The peer receiving the text proves that the resend went out to the circle and wasn't
        // just marked as sent locally.
        QVERIFY(m_bob->waitForSignal("EkCircle.sigRecvCircleMsg", [](const QJsonArray &args) {
            return args.at(0).toObject().value("msg").toString() == "没发出去的群消息";
        }));
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from circlemsg where msgid = ? and msgstate "
                                                      "not in (0, 3) and coalesce(nodisplay, 0) = 0",
                                      { failedGuid }),
            1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(lastShownSent(page.list(), failedGuid), kWaitMs);

        QVERIFY(chooseFromMenu(historyRow(page.list(), fromBob.at(0))->bubble(), "删除"));
        QVERIFY(!historyRow(page.list(), fromBob.at(0)));
        // Deleting keeps the record in the table and sets its flag to 2.
        QCOMPARE(ProgramSteps::count("select nodisplay from circlemsg where msgid = ?", { fromBob.at(0) }), 2);

        // The space at the end closes the room number; without it, room 12 would also match a line
        // for room 123.
        const QRegularExpression asked(QString("circle history ekid=%1 room=%2 ").arg(kAlice).arg(circle));
        // Counted beforehand, so that an earlier history request can't pass for the one the menu
        // entry makes.
        const int before = m_harness.server().countLogLines(asked);
        QVERIFY(chooseFromMenu(historyRow(page.list(), fromBob.at(1))->bubble(), "获取漫游消息"));
        QVERIFY(m_harness.server().waitForLog(asked, before + 1, kWaitMs));

        QVERIFY(chooseFromMenu(historyRow(page.list(), fromBob.at(1))->bubble(), "清屏"));
        QCOMPARE(page.list()->count(), 0);
        QCOMPARE(ProgramSteps::count("select count(*) from circlemsg where circleid = ? and coalesce(nodisplay, 0) = 0", { circle }), 0);
        // Choosing a day loads the page again. The cleared records come back here although the
        // table no longer counts them as displayed, so clearing hides them without erasing them.
        emit page.calendarButton()->clicked();
        emit page.calendar()->clicked(QDate::currentDate());
        QVERIFY(historyRow(page.list(), fromBob.at(1)));
        QVERIFY(historyRow(page.list(), failedGuid));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the class.
EK_TEST_WINDOW_MAIN(TestLocationHistory)
#include "tst_locationhistory.moc"
