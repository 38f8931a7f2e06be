#include "cdatabase.h"
#include "testscene.h"
#include "datamanager.h"
#include "chatcontrollerwidget.h"
#include "chatrecordrules.h"
#include "chatwarnwidget.h"
#include "ekglobal.h"
#include "ektestgui.h"
#include "harness.h"
#include "memberchatrecordwidget.h"
#include "msgbaselistmodel.h"
#include "msgrecordlistmodel.h"
#include "msgrecordtablemodel.h"
#include "orgarchcontroller.h"
#include "orgsteps.h"
#include "picturerotationlabel.h"
#include "programsteps.h"
#include "recordcontenttext.h"
#include "recordslist.h"
#include "sdkdatamanager.h"
#include "shellstartup.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001;
const QString kBob = QStringLiteral("10002");
const QString kLina = QStringLiteral("10003");
const int kWaitMs = 20000;

ChatControllerWidget *chat()
{
    return ChatControllerWidget::getInstance();
}

QJsonObject message(const QString &text, int sign = 0)
{
    return { { "contact", QJsonObject { { "ekid", double(kAlice) }, { "status", 2 } } },
        { "uuid", QUuid::createUuid().toString() }, { "msg", text }, { "type", 0 }, { "sign", sign } };
}

} // namespace

// The conversation view of a chat pane on a real X server, over the chat controller of this
// process (logged in as 张伟) while 王芳 writes from a test peer.
class TestRecordsList : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_bob = nullptr;
    QWidget m_window;
    RecordsList *m_list = nullptr;

    RecordContentText *bubbleOf(const QString &msgId) const
    {
        return ProgramSteps::bubbleOf<RecordContentText>(m_list, msgId);
    }

    void screenshot(const QString &step)
    {
        m_list->doItemsLayout();
        QVERIFY(m_window.grab().save(EkTest::screenshotPath("recordslist-" + step + ".png")));
    }

    // Text records at those seconds after a start an hour ago.
    static void fillRecords(QStandardItemModel &records, const QList<int> &seconds)
    {
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
        for (int second : seconds) {
            auto *row = new QStandardItem;
            row->setData(QUuid::createUuid().toString(), MsgBaseListModel::MsgIdRole);
            row->setData(0, MsgBaseListModel::MsgTypeRole);
            row->setData(1, MsgBaseListModel::MsgStateRole);
            row->setData("文字", MsgBaseListModel::ContentRole);
            row->setData(start.addSecs(second), MsgBaseListModel::RealDatetimeRole);
            records.appendRow(row);
        }
    }

    // A conversation view of that colleague in a shown window of its own.
    static RecordsList *listInShownWindow(QWidget &window, const QString &peer)
    {
        window.resize(620, 400);
        auto *layout = new QVBoxLayout(&window);
        auto *list = new RecordsList(USERDATA { 0, peer }, &window);
        layout->addWidget(list);
        window.show();
        return QTest::qWaitForWindowExposed(&window) ? list : nullptr;
    }

    // Rows of a list by kind, from the top.
    // A record sent to that peer, stored with that time; its id, or -1.
    static int storeSentAt(const QString &text, const QString &peer, const QDateTime &at)
    {
        const int id = ChatRecordRules::storeSent(text, peer, QUuid::createUuid(), 0, 1, true, 0);
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("update msgrecord set datetime = ? where id = ?");
        query.addBindValue(at);
        query.addBindValue(id);
        return id > 0 && query.exec() ? id : -1;
    }

    struct Arrivals
    {
        int made = -1;
        int scrolls = -1;
        QString failed;
    };

    // Texts a second apart stored for a peer and told to the peer's pane in one pass, as a pass of
    // received texts is: the row widgets made and the moves of the current row until every record
    // has its row; then the oldest and the newest get their widgets when scrolled to.
    Arrivals backlogIntoShownPane(const QString &peer, int count)
    {
        QWidget window;
        RecordsList *list = listInShownWindow(window, peer);
        auto *model = qobject_cast<MsgRecordListModel *>(chat()->getModel(peer));
        if (!list || !model)
            return { -1, -1, "no pane" };
        const QDateTime start = QDateTime::currentDateTime().addSecs(-count - 60);
        QVector<int> ids;
        QStringList msgIds;
        for (int i = 1; i <= count; ++i) {
            ids << storeSentAt(QString("积压 %1").arg(i), peer, start.addSecs(i));
            msgIds << ProgramSteps::row("select msgid from msgrecord where id = ?", { ids.last() }).value("msgid").toString();
        }
        const int before = list->findChildren<RecordWidgetBase *>().size();
        QSignalSpy scrolls(list, &QListWidget::currentRowChanged);
        model->addStoredRecords(ids, msgIds);
        const auto records = [list] { return kinds(*list).count(RecordsList::RecordItem); };
        if (!QTest::qWaitFor([&] { return records() == count; }, kWaitMs))
            return { -1, -1, QString("%1 record rows of %2").arg(records()).arg(count) };
        QCoreApplication::processEvents();
        const Arrivals arrivals { list->findChildren<RecordWidgetBase *>().size() - before, int(scrolls.size()), {} };
        const auto shownText = [list](const QString &msgId) {
            RecordContentText *bubble = ProgramSteps::bubbleOf<RecordContentText>(list, msgId);
            const QListWidgetItem *row = list->item(list->rowOfMsgId(msgId));
            return bubble && row && list->visualItemRect(row).intersects(list->viewport()->rect())
                ? bubble->textLabel()->text() : QString();
        };
        if (shownText(msgIds.last()) != QString("积压 %1").arg(count))
            return { -1, -1, "the newest shows " + shownText(msgIds.last()) };
        list->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        if (shownText(msgIds.first()) != QString("积压 1"))
        {
            const int r = list->rowOfMsgId(msgIds.first());
            RecordContentText *bubble = ProgramSteps::bubbleOf<RecordContentText>(list, msgIds.first());
            return { -1, -1, QString("scrolled back, row %1 bubble %2 rect %3,%4 value %5 text %6 kinds %7").arg(r).arg(bubble != nullptr)
                .arg(list->visualItemRect(list->item(r)).top()).arg(list->visualItemRect(list->item(r)).height())
                .arg(list->verticalScrollBar()->value()).arg(bubble ? bubble->textLabel()->text() : QString())
                .arg(kinds(*list).mid(0, 5).size()) };
        }
        if (!window.grab().save(EkTest::screenshotPath(QString("recordslist-backlog-%1-scrolled-back.png").arg(count))))
            return { -1, -1, "no screenshot" };
        return arrivals;
    }

    static QList<int> kinds(const RecordsList &list)
    {
        QList<int> found;
        for (int row = 0; row < list.count(); ++row)
            found << list.itemKind(row);
        return found;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::useWidgetStyleSheet());

        QVERIFY2(m_harness.start(1, { "--seed-password", kPassword }, Harness::realTimings()), qPrintable(m_harness.errorText()));
        m_bob = &m_harness.peer(0);
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
        chat();
        const QVariantMap answer = ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword);
        QVERIFY(answer.contains("result"));
        QCOMPARE(answer.value("result").toInt(), 0);

        m_window.resize(620, 560);
        m_window.setWindowTitle("王芳");
        auto *layout = new QVBoxLayout(&m_window);
        m_list = new RecordsList(USERDATA { 0, kBob }, &m_window);
        layout->addWidget(m_list);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        connect(chat(), &ChatControllerWidget::sigWarning, m_list, &RecordsList::showPromptText);
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void peerMessagesShowAsTheyArrive()
    {
        const QString hostile = "你好，我是王芳 <b>粗体</b> <img src=\"http://127.0.0.1:1/x.png\"> &lt; 见 www.ekvo.cn";
        const QString longText = QString::fromUtf8("\u202E") + QString(10000, 'x');
        for (const QString &text : { QString("早上好！今天的会议改到下午三点。"), longText, hostile }) {
            const QJsonObject sent = message(text);
            EK_CALL(*m_bob, "EkMessage.sendMessage", { sent });
            QTRY_VERIFY_WITH_TIMEOUT(bubbleOf(sent.value("uuid").toString()), kWaitMs);
        }
        // Shown as typed: the mark-up is text, only the address became a link.
        RecordContentText *bubble = bubbleOf(m_list->model()->index(m_list->model()->rowCount() - 1, 0)
                                                 .data(MsgBaseListModel::MsgIdRole).toString());
        QVERIFY(bubble);
        QTextDocument shown;
        shown.setHtml(bubble->textLabel()->text());
        QCOMPARE(shown.toPlainText(), hostile);
        QVERIFY(!bubble->textLabel()->text().contains("<img"));
        QVERIFY(bubble->textLabel()->text().contains("<a href=\"http://www.ekvo.cn\">"));
        QCOMPARE(m_list->itemKind(0), int(RecordsList::TimeItem));
        // The long one keeps the bubble's width and all of its text.
        const int longRow = m_list->model()->rowCount() - 2;
        RecordContentText *longBubble = bubbleOf(m_list->model()->index(longRow, 0).data(MsgBaseListModel::MsgIdRole).toString());
        QVERIFY(longBubble);
        QVERIFY(longBubble->width() <= 312 + 30);
        QTextDocument longShown;
        longShown.setHtml(longBubble->textLabel()->text());
        QCOMPARE(longShown.toPlainText().remove(QChar(0x200B)), longText);
        QVERIFY(longBubble->height() > 100);
        m_list->scrollToBottom();
        screenshot("received");
    }

    void ownTextGoesFromSpinnerToUnreadToRead()
    {
        QSignalSpy added(chat()->getModel(kBob), &MsgBaseListModel::sigAddItemToList);
        chat()->sendMsg(kBob, "请确认收到这条需要回执的消息", 0, {}, QUuid(), QString(), 1);
        const QString uuid = added.first().first().toString();
        RecordContentText *bubble = bubbleOf(uuid);
        QVERIFY(bubble);
        QVERIFY(bubble->spinner() && !bubble->spinner()->isHidden());
        QCOMPARE(bubble->spinnerAnimation()->state(), QAbstractAnimation::Running);
        screenshot("sending");

        // The bubble the list shows: a report that moves the record's time makes its row anew.
        QTRY_VERIFY_WITH_TIMEOUT((bubble = bubbleOf(uuid)) && bubble->receiptLabel() && !bubble->receiptLabel()->isHidden(), kWaitMs);
        QCOMPARE(bubble->receiptLabel()->text(), QString("未读"));
        QVERIFY(bubble->spinner()->isHidden());
        QCOMPARE(bubble->spinnerAnimation()->state(), QAbstractAnimation::Stopped);
        screenshot("unread");

        const QJsonObject got = OrgSteps::firstObject(
            m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "uuid", uuid } })));
        EK_CALL(*m_bob, "EkMessage.sendCCReply", { double(kAlice), 2, uuid, got.value("msgid").toString() });
        QTRY_VERIFY_WITH_TIMEOUT((bubble = bubbleOf(uuid)) && bubble->receiptLabel()->text() == QString("已读"), kWaitMs);
        screenshot("read");
    }

    void receiptAskedTextIsCoveredUntilClicked()
    {
        const QJsonObject sent = message("这是一条需要阅读回执的消息，请查看。", 1);
        const QString uuid = sent.value("uuid").toString();
        EK_CALL(*m_bob, "EkMessage.sendMessage", { sent });
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf(uuid), kWaitMs);
        RecordContentText *bubble = bubbleOf(uuid);
        QVERIFY(bubble->receiptLabel() && !bubble->receiptLabel()->isHidden());
        QVERIFY(bubble->textLabel()->isHidden());
        QCOMPARE(bubble->size(), QSize(156, 85));
        screenshot("covered");

        m_list->scrollToBottom();
        QTest::mouseClick(bubble, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessageStatus", OrgSteps::with({ { "uuid", uuid }, { "status", 10 } })));
        QTRY_VERIFY_WITH_TIMEOUT(!bubble->textLabel()->isHidden(), kWaitMs);
        QVERIFY(bubble->receiptLabel()->isHidden());
        screenshot("uncovered");
    }

    void timeRowsFollowTheInterval_data()
    {
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<QList<int>>("kinds");
        const int T = RecordsList::TimeItem;
        const int R = RecordsList::RecordItem;
        QTest::newRow("0 200 400") << QList<int> { 0, 200, 400 } << QList<int> { T, R, R, T, R };
        QTest::newRow("299") << QList<int> { 0, 299 } << QList<int> { T, R, R };
        QTest::newRow("300") << QList<int> { 0, 300 } << QList<int> { T, R, T, R };
        QTest::newRow("earlier") << QList<int> { 0, -600 } << QList<int> { T, R, R };
    }

    void timeRowsFollowTheInterval()
    {
        QFETCH(QList<int>, seconds);
        QFETCH(QList<int>, kinds);
        QStandardItemModel records;
        fillRecords(records, seconds);
        RecordsList list(USERDATA { 0, "90001" });
        for (int row = 0; row < records.rowCount(); ++row)
            QVERIFY(list.addRecordItem(records.index(row, 0), -1));
        QCOMPARE(TestRecordsList::kinds(list), kinds);
        QCOMPARE(list.addRecordItem(records.index(0, 0), list.count() + 1), nullptr);
    }

    // A record stored after the rows were shown (a file offer taken later, a record given an
    // earlier time) joins the rows where its time puts it, the time rows around it following the
    // interval as a rebuild gives them.
    void recordJoinsWhereItsTimePutsIt_data()
    {
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<int>("joining");
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<int>("at");
        const int T = RecordsList::TimeItem;
        const int R = RecordsList::RecordItem;
        QTest::newRow("within the interval") << QList<int> { 0, 200, 900 } << 100 << QList<int> { T, R, R, R, T, R } << 2;
        QTest::newRow("a time row of its own, the next keeps its")
            << QList<int> { 0, 200, 900 } << 500 << QList<int> { T, R, R, T, R, T, R } << 4;
        QTest::newRow("a time row of its own, the next's goes")
            << QList<int> { 0, 200, 700 } << 500 << QList<int> { T, R, R, T, R, R } << 4;
        // Below the newest, as a record that comes: the history marker that waited goes above it.
        QTest::newRow("after all") << QList<int> { 0, 200 } << 600
                                   << QList<int> { T, R, R, RecordsList::HistoryMarkerItem, T, R } << 5;
    }

    void recordJoinsWhereItsTimePutsIt()
    {
        QFETCH(QList<int>, seconds);
        QFETCH(int, joining);
        QFETCH(QList<int>, kinds);
        QFETCH(int, at);
        static int conversation = 0;
        const QString peer = QString::number(93000 + ++conversation);
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
        for (int second : seconds)
            QVERIFY(storeSentAt(QString("第%1秒").arg(second), peer, start.addSecs(second)) > 0);
        QWidget window;
        RecordsList *list = listInShownWindow(window, peer);
        QVERIFY(list);
        QCOMPARE(TestRecordsList::kinds(*list).count(RecordsList::RecordItem), seconds.size());
        const int id = storeSentAt("后来的", peer, start.addSecs(joining));
        const QString msgId = ProgramSteps::row("select msgid from msgrecord where id = ?", { id }).value("msgid").toString();
        emit chat()->getModel(peer)->sigAddItemToList(msgId, -1);
        QCOMPARE(TestRecordsList::kinds(*list), kinds);
        QCOMPARE(list->rowOfMsgId(msgId), at);
    }

    // A record the service gave a later time moves where the model moves it, its time row with it.
    void recordMovesWithItsTime()
    {
        const QString peer = QStringLiteral("93100");
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
        QStringList msgIds;
        for (int second : { 0, 200, 900 }) {
            const int id = storeSentAt(QString("第%1秒").arg(second), peer, start.addSecs(second));
            msgIds << ProgramSteps::row("select msgid from msgrecord where id = ?", { id }).value("msgid").toString();
        }
        QWidget window;
        RecordsList *list = listInShownWindow(window, peer);
        QVERIFY(list);
        const int T = RecordsList::TimeItem;
        const int R = RecordsList::RecordItem;
        QCOMPARE(kinds(*list), (QList<int> { T, R, R, T, R }));
        QSignalSpy moved(chat()->getModel(peer), &QAbstractItemModel::rowsMoved);
        chat()->getModel(peer)->changeMsgStatus(MsgRecordTableModel::DatetimeRole, start.addSecs(1000), msgIds.first());
        QCOMPARE(moved.size(), 1);
        QCOMPARE(kinds(*list), (QList<int> { T, R, T, R, R }));
        QCOMPARE(list->rowOfMsgId(msgIds.first()), 4);
        QCOMPARE(list->rowOfMsgId(msgIds.at(1)), 1);
    }

    void deletingARecordTakesItsTimeRow()
    {
        QStandardItemModel records;
        fillRecords(records, { 0, 400, 450 });
        RecordsList list(USERDATA { 0, "90001" });
        for (int row = 0; row < records.rowCount(); ++row)
            list.addRecordItem(records.index(row, 0), -1);
        const int T = RecordsList::TimeItem;
        const int R = RecordsList::RecordItem;
        QCOMPARE(kinds(list), (QList<int> { T, R, T, R, R }));
        // The record after the second time row goes, and that time row with it; the record after
        // it, 450 s after the first time row, opens one of its own, as a rebuild would show it.
        auto *row = qobject_cast<RecordWidgetBase *>(list.itemWidget(list.item(3)));
        emit row->sigDelete(row->msgId());
        QCOMPARE(kinds(list), (QList<int> { T, R, T, R }));
        // The last record and its time row go: one that comes within the interval of the first
        // time row joins it, one past it gets a time row.
        row = qobject_cast<RecordWidgetBase *>(list.itemWidget(list.item(3)));
        emit row->sigDelete(row->msgId());
        QCOMPARE(kinds(list), (QList<int> { T, R }));
        fillRecords(records, { 200, 460 });
        QVERIFY(list.addRecordItem(records.index(3, 0), -1));
        QCOMPARE(kinds(list), (QList<int> { T, R, R }));
        QVERIFY(list.addRecordItem(records.index(4, 0), -1));
        QCOMPARE(kinds(list), (QList<int> { T, R, R, T, R }));
    }

    void wheelAtTheTopLoadsFiveOlderRecords()
    {
        // Stored before any view of hers is open.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
        for (int i = 0; i < 12; ++i) {
            QVERIFY(storeSentAt(QString("第%1条").arg(i), kLina, start.addSecs(i)) > 0);
        }
        QWidget window;
        RecordsList *list = listInShownWindow(window, kLina);
        QVERIFY(list);
        emit chat()->getModel(kLina)->sigUpdateList();
        auto records = [list] { return kinds(*list).count(RecordsList::RecordItem); };
        const int first = records();
        QVERIFY(first >= 3 && first < 12);
        QCOMPARE(list->itemKind(0), int(RecordsList::MoreLinkItem));

        auto wheelUp = [list] {
            list->verticalScrollBar()->setValue(0);
            const QPoint at(50, 50);
            QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list->viewport(), &wheel);
        };
        wheelUp();
        QCOMPARE(records(), first + 5);
        // Within two seconds another turn loads nothing.
        wheelUp();
        QCOMPARE(records(), first + 5);
        QVERIFY(window.grab().save(EkTest::screenshotPath("recordslist-older.png")));
    }

    // Scrolling back through a long conversation: each click on the link puts the older records
    // above the rows shown, which stay the same row objects, with the time rows a rebuild gives.
    void olderRecordsJoinAboveTheRowsShown()
    {
        const QString peer = "10004";
        const int stored = 500;
        const QStringList ids = ProgramSteps::storeLongConversation(QString::number(kAlice), peer, "赵敏", stored,
            DataManager::getInstance()->orgId());
        QCOMPARE(ids.size(), stored);

        QWidget window;
        RecordsList *list = listInShownWindow(window, peer);
        QVERIFY(list);
        // The record rows: message id, item, and widget (rows far from the view have none).
        struct Row
        {
            QString msgId;
            QListWidgetItem *item;
            QPointer<QWidget> widget;
        };
        auto shown = [list] {
            QList<Row> rows;
            for (int row = 0; row < list->count(); ++row) {
                if (list->itemKind(row) != RecordsList::RecordItem)
                    continue;
                auto *widget = qobject_cast<RecordWidgetBase *>(list->itemWidget(list->item(row)));
                if (widget && widget->msgId() != list->msgIdOfRow(row))
                    return QList<Row>();
                rows.append({ list->msgIdOfRow(row), list->item(row), QPointer<QWidget>(widget) });
            }
            return rows;
        };
        QCOMPARE(list->itemKind(0), int(RecordsList::MoreLinkItem));
        for (int load = 1; load <= 4; ++load) {
            const auto before = shown();
            list->scrollToTop();
            auto *link = list->findChild<QLabel *>("moreRecordsLink");
            QVERIFY(link);
            QTRY_VERIFY(link->isVisible() && list->viewport()->rect().contains(link->geometry().center()));
            QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
            const auto after = shown();
            QCOMPARE(after.size(), before.size() + 5);
            QStringList order;
            for (const auto &row : after)
                order << row.msgId;
            QCOMPARE(order, ids.mid(stored - after.size()));
            // The rows stay; those near the view keep their widgets too.
            for (int i = 0; i < before.size(); ++i) {
                QVERIFY2(after.at(5 + i).item == before.at(i).item,
                    qPrintable(QString("row %1 of the load %2 was made again").arg(i).arg(load)));
                QVERIFY2(!after.at(5 + i).widget || after.at(5 + i).widget == before.at(i).widget,
                    qPrintable(QString("row %1 of the load %2 got another widget").arg(i).arg(load)));
            }
            QVERIFY(after.at(5).widget);
            // Found by message id where they now stand; the newest gets its widget scrolled to.
            for (const QString &id : { order.first(), order.at(5), order.last() }) {
                const int row = list->rowOfMsgId(id);
                QCOMPARE(list->msgIdOfRow(row), id);
                list->scrollToItem(list->item(row));
                auto *widget = qobject_cast<RecordWidgetBase *>(list->itemWidget(list->item(row)));
                QVERIFY(widget && widget->msgId() == id);
            }
        }
        // The rows a rebuild of the same records gives, time rows included.
        RecordsList rebuilt(USERDATA { 0, peer });
        rebuilt.onUpdateList();
        QCOMPARE(kinds(*list), kinds(rebuilt));
        list->scrollToTop();
        QVERIFY(window.grab().save(EkTest::screenshotPath("recordslist-scrolled-back.png")));
    }

    // A rebuild (the service's history stored, the conversation read) leaves the rows of the
    // records it shows where they are, the same row objects, a state that changed shown in place;
    // a record that came gets a row where the model has it, one that went loses its own; the rows
    // are those a list made from nothing shows. It made every row again: seconds for a
    // conversation of some thousand records.
    void rebuildKeepsTheRowsOfUnchangedRecords()
    {
        const QString peer = QStringLiteral("10012");
        const QDateTime start = QDateTime::currentDateTime().addSecs(-7200);
        QList<int> ids;
        for (int i = 0; i < 40; ++i)
            ids << storeSentAt(QString("第%1条").arg(i), peer, start.addSecs(i * 100));
        QVERIFY(!ids.contains(-1));
        QWidget window;
        RecordsList *list = listInShownWindow(window, peer);
        QVERIFY(list);
        QCOMPARE(chat()->getModel(peer)->getMoreRecords(0, 40), 37);
        emit chat()->getModel(peer)->sigUpdateList();
        const auto rows = [list] {
            QHash<QString, QPointer<QWidget>> shown;
            for (int row = 0; row < list->count(); ++row) {
                if (auto *widget = qobject_cast<RecordWidgetBase *>(list->itemWidget(list->item(row))))
                    shown.insert(widget->msgId(), widget);
            }
            return shown;
        };
        const auto before = rows();
        QCOMPARE(before.size(), 40);
        const auto msgIdOf = [](int id) {
            return ProgramSteps::row("select msgid from msgrecord where id = ?", { id }).value("msgid").toString();
        };
        QSqlQuery change(CDatabase::getInstance()->connection());
        QVERIFY(change.exec(QString("update msgrecord set msgstate = 3 where id = %1").arg(ids.at(10))));
        QVERIFY(change.exec(QString("update msgrecord set nodesplay = 2 where id = %1").arg(ids.at(30))));
        const int added = storeSentAt("补上的一条", peer, start.addSecs(20 * 100 + 50));
        QVERIFY(added > 0);
        emit chat()->getModel(peer)->sigUpdateList();
        const auto after = rows();
        QCOMPARE(after.size(), 40);
        for (auto shown = before.cbegin(); shown != before.cend(); ++shown) {
            if (shown.key() == msgIdOf(ids.at(30)))
                QVERIFY(!after.contains(shown.key()));
            else
                QVERIFY2(after.value(shown.key()) == shown.value(), qPrintable(shown.key() + " made again"));
        }
        auto *failed = ProgramSteps::bubbleOf<RecordContentText>(list, msgIdOf(ids.at(10)));
        QVERIFY(failed && failed->failedMark() && !failed->failedMark()->isHidden());
        const int addedRow = list->rowOfMsgId(msgIdOf(added));
        QVERIFY(list->rowOfMsgId(msgIdOf(ids.at(20))) < addedRow && addedRow < list->rowOfMsgId(msgIdOf(ids.at(21))));
        RecordsList fresh(USERDATA { 0, peer });
        QCOMPARE(kinds(*list), kinds(fresh));
        for (int row = 0; row < list->count(); ++row)
            QCOMPARE(list->msgIdOfRow(row), fresh.msgIdOfRow(row));
    }

    // "--以上是历史消息--" follows the records seen before the view was made; what was still unread
    // then is no history, and comes below it. With nothing new the marker does not close the list
    // below the newest message: it waits for the next record and goes above it.
    void historyMarkerFollowsWhatWasSeen_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QList<bool>>("unread"); // per record, oldest first; false: seen (sent or read)
        QTest::addColumn<int>("recordsAbove"); // -1: no marker
        QTest::addColumn<int>("aboveAfterArrival"); // once one more record came
        QTest::newRow("first message ever received") << "10006" << QList<bool> { true } << -1 << -1;
        QTest::newRow("all unread") << "10007" << QList<bool> { true, true } << -1 << -1;
        QTest::newRow("seen, then unread") << "10008" << QList<bool> { false, true, true } << 1 << 1;
        QTest::newRow("all seen") << "10009" << QList<bool> { false, false } << -1 << 2;
    }
    void historyMarkerFollowsWhatWasSeen()
    {
        QFETCH(QString, peer);
        QFETCH(QList<bool>, unread);
        QFETCH(int, recordsAbove);
        QFETCH(int, aboveAfterArrival);
        const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
        for (int i = 0; i < unread.size(); ++i) {
            const int id = storeSentAt(QString("第%1条").arg(i), peer, start.addSecs(i));
            QVERIFY(id > 0);
            QSqlQuery query(CDatabase::getInstance()->connection());
            query.prepare("update msgrecord set send = ?, read = ? where id = ?");
            query.addBindValue(unread.at(i) ? 0 : 1);
            query.addBindValue(unread.at(i) ? 0 : 1);
            query.addBindValue(id);
            QVERIFY(query.exec());
        }
        RecordsList list(USERDATA { 0, peer });
        // Opening the conversation marks its records read before the view is rebuilt.
        QSqlQuery read(CDatabase::getInstance()->connection());
        read.prepare("update msgrecord set read = 1 where ekid = ?");
        read.addBindValue(peer);
        QVERIFY(read.exec());
        emit chat()->getModel(peer)->sigUpdateList();
        const auto markedAbove = [&list] {
            const QList<int> rows = kinds(list);
            const int marker = rows.indexOf(RecordsList::HistoryMarkerItem);
            return marker >= 0 ? rows.mid(0, marker).count(RecordsList::RecordItem) : -1;
        };
        QList<int> rows = kinds(list);
        QCOMPARE(rows.count(RecordsList::RecordItem), unread.size());
        QCOMPARE(markedAbove(), recordsAbove);
        QCOMPARE(rows.count(RecordsList::HistoryMarkerItem), recordsAbove < 0 ? 0 : 1);
        QVERIFY2(rows.last() != RecordsList::HistoryMarkerItem, "the marker closes the list");

        // One more record comes.
        const int id = storeSentAt(QString("新的一条"), peer, QDateTime::currentDateTime());
        QVERIFY(id > 0);
        QSqlQuery uuid(CDatabase::getInstance()->connection());
        uuid.prepare("select msgid from msgrecord where id = ?");
        uuid.addBindValue(id);
        QVERIFY(uuid.exec() && uuid.next());
        emit chat()->getModel(peer)->sigAddItemToList(uuid.value(0).toString(), -1);
        rows = kinds(list);
        QCOMPARE(rows.count(RecordsList::RecordItem), unread.size() + 1);
        QCOMPARE(markedAbove(), aboveAfterArrival);
        QCOMPARE(rows.count(RecordsList::HistoryMarkerItem), aboveAfterArrival < 0 ? 0 : 1);
        QCOMPARE(rows.last(), int(RecordsList::RecordItem));
    }

    // A view built while its pane is hidden (a conversation opened at log-in, or behind another)
    // shows its rows as soon as it is shown, each whole, without a wheel turn or a resize first.
    void rowsShowWithoutAWheelTurn_data()
    {
        QTest::addColumn<bool>("builtHidden");
        QTest::newRow("built while hidden") << true;
        QTest::newRow("built while shown") << false;
    }
    void rowsShowWithoutAWheelTurn()
    {
        QFETCH(bool, builtHidden);
        const QString peer = builtHidden ? QStringLiteral("10010") : QStringLiteral("10011");
        const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
        for (int i = 0; i < 6; ++i) {
            const QString text = QString("第%1条：一段会折成两三行的文字，一段会折成两三行的文字，一段会折成两三行的文字。").arg(i);
            QVERIFY(storeSentAt(text, peer, start.addSecs(i)) > 0);
        }
        QWidget window;
        window.resize(620, 400);
        auto *layout = new QVBoxLayout(&window);
        auto *list = new RecordsList(USERDATA { 0, peer }, &window);
        layout->addWidget(list);
        if (!builtHidden) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        emit chat()->getModel(peer)->sigUpdateList();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        int shown = 0;
        for (int row = 0; row < list->count(); ++row) {
            const QRect place = list->visualItemRect(list->item(row));
            QWidget *widget = list->itemWidget(list->item(row));
            if (!widget || !place.intersects(list->viewport()->rect()))
                continue;
            QVERIFY2(widget->isVisible(), qPrintable(QString::number(row)));
            QCOMPARE(widget->geometry().topLeft(), place.topLeft());
            ++shown;
            auto *bubble = widget->findChild<RecordContentText *>();
            if (!bubble)
                continue;
            // The whole text fits its bubble, and the bubble its row.
            QLabel *label = bubble->textLabel();
            QVERIFY(label->height() >= label->heightForWidth(label->width()));
            QVERIFY(bubble->mapTo(widget, QPoint(0, bubble->height())).y() <= place.height());
        }
        QVERIFY(shown >= 3);
        QVERIFY(window.grab().save(EkTest::screenshotPath(QString("recordslist-shown-%1.png").arg(builtHidden))));
    }

    // A bubble that grows after its row was put (a picture arriving, a text laid out again) takes
    // its row and the row's place in the list with it: nothing cuts its lower lines.
    void rowsFollowTheirBubbles()
    {
        const QJsonObject sent = message("一段文字");
        EK_CALL(*m_bob, "EkMessage.sendMessage", { sent });
        RecordContentText *bubble = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((bubble = bubbleOf(sent.value("uuid").toString())), kWaitMs);
        m_list->scrollToBottom();
        const int at = m_list->rowOfMsgId(sent.value("uuid").toString());
        QWidget *row = m_list->itemWidget(m_list->item(at));
        const int before = m_list->visualItemRect(m_list->item(at)).height();
        bubble->setFixedHeight(bubble->height() + 60);
        QTRY_COMPARE(row->height(), qMax(before, bubble->mapTo(row, QPoint(0, bubble->height())).y() + 6));
        QTRY_COMPARE(m_list->visualItemRect(m_list->item(at)).height(), row->height());
        QVERIFY(row->height() >= before + 60);
        screenshot("grown");
    }

    // The current row (the newest, scrolled to) is only where the list stands: no selection frame or
    // fill around its bubble, whether the window is active or not.
    void currentRowShowsNoSelection()
    {
        const QJsonObject sent = message("看这一行");
        EK_CALL(*m_bob, "EkMessage.sendMessage", { sent });
        QTRY_VERIFY_WITH_TIMEOUT(bubbleOf(sent.value("uuid").toString()), kWaitMs);
        QListWidgetItem *row = m_list->item(m_list->rowOfMsgId(sent.value("uuid").toString()));
        QVERIFY(row && row->isSelected());
        m_list->scrollToBottom();
        m_list->doItemsLayout();
        const QRect rect = m_list->visualItemRect(row);
        const QImage shown = m_list->viewport()->grab().toImage();
        const QList<QColor> selectionColours { QColor(218, 232, 242), QColor(0x6a, 0x6e, 0xa9) };
        for (const QPoint &at : { QPoint(rect.left(), rect.center().y()), QPoint(rect.left() + 3, rect.center().y()),
                 QPoint(rect.center().x(), rect.top()) }) {
            const QColor colour = shown.pixelColor(at);
            QVERIFY2(!selectionColours.contains(colour), qPrintable(colour.name()));
        }
        screenshot("current-row");
    }

    // A backlog that comes in one pass into the pane on screen, at two sizes: the rows in view get
    // their widgets, and the list goes to its newest row once; the others get theirs when scrolled
    // to. Every row had its widget made (a bubble and its text each), a turn of 30 ms at a time,
    // the list going to its newest row after each turn.
    void backlogMakesTheRowsInView()
    {
        const Arrivals few = backlogIntoShownPane("90101", 100);
        const Arrivals many = backlogIntoShownPane("90102", 1000);
        const QString counted = QString("widgets %1 and %2, scrolls %3 and %4 for 100 and 1,000")
                                    .arg(few.made).arg(many.made).arg(few.scrolls).arg(many.scrolls);
        QVERIFY2(few.failed.isEmpty() && many.failed.isEmpty(), qPrintable(few.failed + " / " + many.failed));
        QVERIFY2(few.made > 0 && many.made > 0, qPrintable(counted));
        QVERIFY2(many.made <= few.made + 2 && many.made <= 40, qPrintable(counted));
        QVERIFY2(few.scrolls <= 2 && many.scrolls <= 2, qPrintable(counted));
    }

    void promptStripShowsOverTheTop()
    {
        m_list->showPromptText("您已离线，请上线后重试！");
        QVERIFY(m_list->promptStrip() && m_list->promptStrip()->isVisible());
        QCOMPARE(m_list->promptStrip()->text(), QString("您已离线，请上线后重试！"));
        m_list->showPromptText(QString());
        QCOMPARE(m_list->promptStrip()->text(), QString("您已离线，请上线后重试！"));
        screenshot("prompt");
    }
};

EK_TEST_WINDOW_MAIN(TestRecordsList)
#include "tst_recordslist.moc"
