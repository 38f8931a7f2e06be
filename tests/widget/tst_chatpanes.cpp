#include "atuseritemwidget.h"
#include "testscene.h"
#include "atuserlistwidget.h"
#include "chatcomingpraywidget.h"
#include "chattoolbar.h"
#include "chatwarnwidget.h"
#include "datetimeitemwidget.h"
#include "chatcontrollerwidget.h"
#include "chatwidget.h"
#include "circlechatwidget.h"
#include "cdatabase.h"
#include "circlecontrollerwidget.h"
#include "circlemsgbaselistmodel.h"
#include "addcircleuserdialog.h"
#include "callcontroller.h"
#include "callwidget.h"
#include "cardwidget.h"
#include "circleinfowidget.h"
#include "circleuserlistmodel.h"
#include "circlelistwidget.h"
#include "core.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "ekcircle.h"
#include "ekenterprise.h"
#include "ekglobal.h"
#include "ekimagebutton.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "entrypointsteps.h"
#include "facewidget.h"
#include "filedialogsteps.h"
#include "historyrecordslist.h"
#include "memberhistoryrecordwidget.h"
#include "msgrecordwidget.h"
#include "recordcontenttexthistory.h"
#include "settingscontroller.h"
#include "filelistmodel.h"
#include "harness.h"
#include "leftmaincontrol.h"
#include "logincontroller.h"
#include "mainselecttab.h"
#include "maintabitem.h"
#include "mainwindow.h"
#include "mainwindowsteps.h"
#include "midmaincontrol.h"
#include "mysortmodel.h"
#include "mytreeview.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "orgsteps.h"
#include "injectedtone.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "programsteps.h"
#include "pushbutton.h"
#include "recordcontentpicture.h"
#include "picturerotationlabel.h"
#include "recordcontenttext.h"
#include "recordslist.h"
#include "recordwidgetbase.h"
#include "screenshotwidget.h"
#include "sdkdatamanager.h"
#include "systoolwidget.h"
#include "tabwidget.h"
#include "textinputedwidget.h"
#include "toptoolbar.h"
#include "treemodel.h"
#include "userlistwidget.h"
#include "utils.h"
#include "vncwidget.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QSqlQuery>
#include <QApplication>
#include <QToolButton>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kA = 10001;
const QString kB = QStringLiteral("10002");
const QString kC = QStringLiteral("10003");
const int kWaitMs = 20000;

using namespace MainWindowSteps;

// Counts the moves and resizes of a list's row widgets (the children of its viewport): the work a
// change of the list makes for the rows.
class RowGeometryCounter : public QObject
{
public:
    explicit RowGeometryCounter(QWidget *viewport)
        : m_viewport(viewport)
    {
        qApp->installEventFilter(this);
    }
    ~RowGeometryCounter() override { qApp->removeEventFilter(this); }
    int take() { return std::exchange(m_count, 0); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->parentWidget() == m_viewport)
            ++m_count;
        return false;
    }

private:
    QWidget *m_viewport;
    int m_count = 0;
};

template <typename Pane>
Pane *shownPane()
{
    return qobject_cast<Pane *>(mainWindow()->rightStack()->currentWidget());
}

// The bubble of a record on a history page; null while it is not shown.
template <typename Bubble>
Bubble *historyBubble(const HistoryRecordsList *list, const QString &msgId)
{
    for (int row = 0; row < list->count(); ++row) {
        auto *widget = qobject_cast<MemberHistoryRecordWidget *>(list->itemWidget(list->item(row)));
        if (widget && widget->msgId() == msgId)
            return qobject_cast<Bubble *>(widget->bubble());
    }
    return nullptr;
}

// The lines a word-wrapped label takes at its width.
int linesOf(const QLabel *label)
{
    return label->heightForWidth(label->width()) / QFontMetrics(label->font()).lineSpacing();
}

QJsonObject contact(quint32 ekid)
{
    return { { "ekid", double(ekid) }, { "phone", QString() }, { "status", 2 } };
}

QJsonObject textTo(quint32 ekid, const QString &text, const QString &uuid)
{
    return { { "contact", contact(ekid) }, { "uuid", uuid }, { "msg", text }, { "type", 0 }, { "sign", 0 } };
}

// A remote-desktop control message (type 9) to that account.
QJsonObject controlTo(quint32 ekid, const QStringList &extra)
{
    return { { "contact", contact(ekid) }, { "uuid", QUuid::createUuid().toString() }, { "type", 9 },
        { "msg", QStringLiteral("[远程]") }, { "extraList", QJsonArray::fromStringList(extra) } };
}

std::function<bool(const QJsonArray &)> messageFrom(quint32 ekid, int type)
{
    return [ekid, type](const QJsonArray &args) {
        const QJsonObject message = args.at(0).toObject();
        return message.value("contact").toObject().value("ekid").toDouble() == ekid && message.value("type").toInt() == type;
    };
}

// Chooses those files in the next file dialog, once it is shown.
void chooseInNextFileDialog(const QString &folder, const QStringList &names)
{
    QTimer::singleShot(0, [folder, names] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            chooseInNextFileDialog(folder, names);
            return;
        }
        dialog->setDirectory(folder);
        QStringList quoted;
        for (const QString &name : names)
            quoted << '"' + name + '"';
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText(quoted.join(' '));
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// Picks that entry of the menu once the menu is open (it runs its own event loop).
void chooseInNextMenu(QMenu *menu, QAction *action)
{
    QTimer::singleShot(0, [menu, action] {
        if (!menu->isVisible()) {
            chooseInNextMenu(menu, action);
            return;
        }
        const QPoint at = menu->actionGeometry(action).center();
        QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, at);
    });
}

// Right-clicks the bubble beside its text and clicks that entry of the menu it pops up; false when
// the menu has no such entry.
bool chooseFromBubbleMenu(RecordContentBase *shown, const QString &text)
{
    QPointer<RecordContentBase> bubble = shown;
    if (!bubble)
        return false;
    QTest::mouseClick(bubble, Qt::RightButton, Qt::NoModifier, QPoint(bubble->width() - 6, bubble->height() / 2));
    QPointer<QMenu> menu = bubble ? bubble->menu() : nullptr;
    if (!menu || !QTest::qWaitForWindowExposed(menu, kWaitMs) || !menu)
        return false;
    for (QAction *action : menu->actions()) {
        if (action->text() != text)
            continue;
        const QPoint at = menu->actionGeometry(action).center();
        QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
    menu->close();
    return false;
}

// Reads the first entry of the next menu shown (it runs its own event loop), then closes it.
void readNextMenu(QString *entry)
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) {
        QTimer::singleShot(10, [entry] { readNextMenu(entry); });
        return;
    }
    if (!menu->actions().isEmpty())
        *entry = menu->actions().first()->text();
    menu->close();
}

} // namespace

// The chat panes in the logged-in widget main window (张伟, A), against the stand-in, with 王芳 (B)
// and 李娜 (C) as test peers: the one-to-one pane from the organisation tree, its tool bar, title
// bar and side tabs, the circle pane with its card and mentions, and the off-line refusals.
class TestChatPanes : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_b = nullptr;
    PeerProcess *m_c = nullptr;
    QString m_weekly;
    QString m_project;

    static void screenshot(QWidget *widget, const QString &name)
    {
        QApplication::processEvents();
        QVERIFY(widget->grab().save(EkTest::screenshotPath("chatpanes-" + name + ".png")));
    }

    // A circle of the peer's with these members beside the peer itself.
    QString createCircle(PeerProcess &peer, const QString &name, const QList<int> &members)
    {
        const QString failure = OrgSteps::callFails(peer, "EkCircle.saveCircle",
            { QJsonObject { { "type", 1 }, { "name", name }, { "roomtype", 5 }, { "property", 1 }, { "orgid", 1001 } } });
        if (!failure.isEmpty())
            return QString();
        const auto saved = peer.waitForSignal("EkCircle.saveResult");
        if (!saved)
            return QString();
        const QString id = QString::number(saved->at(0).toObject().value("circleid").toInt());
        QJsonArray list;
        for (int ekid : members)
            list.append(QJsonObject { { "userekid", ekid }, { "usertype", 0 }, { "name", QString("成员%1").arg(ekid) } });
        if (!OrgSteps::callFails(peer, "EkCircle.manageCircleUser",
                 { QJsonObject { { "type", 0 }, { "circleid", id.toInt() }, { "userlist", list } } })
                 .isEmpty()
            || !peer.waitForSignal("EkCircle.manageUserResult", OrgSteps::with({ { "type", 0 } })))
            return QString();
        return id;
    }

    void openBFromTheTree()
    {
        openFromTheTree(
            { { TreeModel::DeptNoRole, "2" }, { TreeModel::DeptNoRole, "4" }, { TreeModel::ContactEkidRole, kB } });
    }

    // Opens the departments on the way to a colleague's row with a click each (those not open yet),
    // then the colleague's pane with a double click on the row.
    void openFromTheTree(const QList<TreeStep> &path)
    {
        clickTab(2);
        for (int depth = 1; depth < path.size(); ++depth) {
            QTRY_VERIFY_WITH_TIMEOUT(rowAt(path.mid(0, depth)).isValid(), kWaitMs);
            QVERIFY(expandTreeRow(rowAt(path.mid(0, depth)), kWaitMs));
        }
        QTRY_VERIFY_WITH_TIMEOUT(rowAt(path).isValid(), kWaitMs);
        MyTreeView *tree = middle()->userList()->treeView();
        const QModelIndex row = rowAt(path);
        tree->scrollTo(row);
        QSignalSpy asked(middle(), &MidMainControl::openChatWidget);
        clickTreeRow(row);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(row).topLeft() + QPoint(10, 10));
        QCOMPARE(asked.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(shownPane<ChatWidget>(), kWaitMs);
        // What is typed next goes into the opened conversation.
        QCOMPARE(mainWindow()->focusWidget(), shownPane<ChatWidget>()->toolBar()->inputBox());
    }

    // Types into the pane's input box and presses Return; the uuid of the record it stored.
    static QString typeAndReturn(ChatWidget *pane, const QString &text)
    {
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->setFocus();
        typeText(input, text);
        QTest::keyClick(input, Qt::Key_Return);
        return ProgramSteps::row("select msgid from msgrecord where content = ? order by id desc limit 1", { text })
            .value("msgid")
            .toString();
    }

    // Types into the pane's input box and presses Return; what B receives.
    QJsonObject sendTyped(ChatWidget *pane, const QString &text)
    {
        typeAndReturn(pane, text);
        const auto got = m_b->waitForSignal("EkMessage.onGetMessage", messageFrom(kA, 0));
        return got ? got->at(0).toObject() : QJsonObject();
    }

    // The next message of that type from A that B receives; empty when none came.
    QJsonObject bReceives(int type) { return receives(*m_b, type); }

    QJsonObject receives(PeerProcess &peer, int type = 0)
    {
        const auto got = peer.waitForSignal("EkMessage.onGetMessage", messageFrom(kA, type));
        return got ? got->at(0).toObject() : QJsonObject();
    }

    // The pane's last time row, scrolled into view; null when it has none.
    static DateTimeItemWidget *lastTimeRow(RecordsList *list)
    {
        for (int row = list->count() - 1; row >= 0; --row) {
            if (list->itemKind(row) != RecordsList::TimeItem)
                continue;
            list->scrollToItem(list->item(row));
            return qobject_cast<DateTimeItemWidget *>(list->itemWidget(list->item(row)));
        }
        return nullptr;
    }

    // 消息记录 of a pane, opened from its tool bar's button; null when the page did not come.
    static MsgRecordWidget *openHistoryPage(ChatToolBar *toolBar, TabWidget *tabs)
    {
        if (!EkTest::clickWidget(toolBar->findChild<QPushButton *>("msgRecordBtn"))
            || !QTest::qWaitFor([tabs] { return tabs->_findTab(TabWidget::History) >= 0; }, kWaitMs))
            return nullptr;
        return qobject_cast<MsgRecordWidget *>(tabs->page(TabWidget::History));
    }

    // The tab's ✕ closes 消息记录.
    static void closeHistoryPage(TabWidget *tabs)
    {
        QWidget *close = tabs->tabBar()->tabButton(tabs->_findTab(TabWidget::History), QTabBar::RightSide);
        QVERIFY(close && close->isVisible());
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(tabs->_findTab(TabWidget::History) < 0);
    }

    // "删除" on the record's bubble in 消息记录 (opened from the pane's button, on its last page):
    // its row leaves the page and the pane shown beside it.
    void deleteOnTheHistoryPage(ChatToolBar *toolBar, TabWidget *tabs, RecordsList *records, const QString &msgId,
        const QString &shot)
    {
        QTRY_VERIFY_WITH_TIMEOUT(records->rowOfMsgId(msgId) >= 0, kWaitMs);
        MsgRecordWidget *page = openHistoryPage(toolBar, tabs);
        QVERIFY(page);
        RecordContentBase *bubble = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((bubble = historyBubble<RecordContentBase>(page->list(), msgId)), kWaitMs);
        page->list()->scrollToBottom();
        QTRY_VERIFY(bubble->isVisible());
        QVERIFY(chooseFromBubbleMenu(bubble, "删除"));
        QTRY_VERIFY(!historyBubble<RecordContentBase>(page->list(), msgId));
        QTRY_COMPARE_WITH_TIMEOUT(records->rowOfMsgId(msgId), -1, kWaitMs);
        screenshot(mainWindow(), shot);
        closeHistoryPage(tabs);
        QCOMPARE(records->rowOfMsgId(msgId), -1);
    }

    // "删除" on the record's bubble in the pane while 消息记录 is open beside it (on its last page):
    // its row leaves the pane and the open page, which is not opened again.
    void deleteInThePaneBesideTheHistory(ChatToolBar *toolBar, TabWidget *tabs, RecordsList *records,
        const QString &msgId, const QString &shot)
    {
        QTRY_VERIFY_WITH_TIMEOUT(records->rowOfMsgId(msgId) >= 0, kWaitMs);
        MsgRecordWidget *page = openHistoryPage(toolBar, tabs);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(historyBubble<RecordContentBase>(page->list(), msgId), kWaitMs);
        records->scrollToItem(records->item(records->rowOfMsgId(msgId)));
        RecordContentBase *bubble = nullptr;
        QTRY_VERIFY((bubble = ProgramSteps::bubbleOf<RecordContentBase>(records, msgId)) && bubble->isVisible());
        QVERIFY(chooseFromBubbleMenu(bubble, "删除"));
        QTRY_COMPARE(records->rowOfMsgId(msgId), -1);
        QTRY_VERIFY_WITH_TIMEOUT(!historyBubble<RecordContentBase>(page->list(), msgId), kWaitMs);
        QCOMPARE(tabs->page(TabWidget::History), page);
        screenshot(mainWindow(), shot);
        closeHistoryPage(tabs);
    }

    static QModelIndex circleRowOf(const QString &circleId)
    {
        QListView *list = middle()->circleList()->listView();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->index(row, 0).data(260).toString() == circleId)
                return list->model()->index(row, 0);
        }
        return QModelIndex();
    }

    // The 群组 tab, then a click on the circle's row: its pane, null when none showed.
    static CircleChatWidget *openCircleFromTheList(const QString &circleId)
    {
        clickTab(3);
        QListView *list = middle()->circleList()->listView();
        if (!QTest::qWaitFor([&] { return circleRowOf(circleId).isValid(); }, kWaitMs))
            return nullptr;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(circleRowOf(circleId)).center());
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        return pane && pane->circleId() == circleId ? pane : nullptr;
    }

    static int chatPanes()
    {
        int panes = 0;
        for (int i = 0; i < mainWindow()->rightStack()->count(); ++i)
            panes += qobject_cast<ChatWidget *>(mainWindow()->rightStack()->widget(i)) ? 1 : 0;
        return panes;
    }

    // The project circle's card with its three members, and its add-member dialog opened from it
    // with 刘洋 found and ticked.
    void openAddMemberDialogTickingLiuYang(CircleInfoWidget *&card, QPointer<AddCircleUserDialog> &picker)
    {
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane && pane->circleId() == m_project);
        card = qobject_cast<CircleInfoWidget *>(pane->tabWidget()->page(TabWidget::GroupCard));
        QVERIFY(card);
        QTRY_COMPARE_WITH_TIMEOUT(card->memberList()->model()->rowCount(), 3, kWaitMs);
        QTest::mouseClick(card->addButton(), Qt::LeftButton);
        QTRY_VERIFY((picker = mainWindow()->findChild<AddCircleUserDialog *>()) && picker->isVisible());
        typeText(picker->searchEdit(), "刘洋");
        QTRY_COMPARE(picker->resultList()->count(), 1);
        picker->resultList()->item(0)->setCheckState(Qt::Checked);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(2, { "--seed-password", kPassword }, Harness::realTimings()), qPrintable(m_harness.errorText()));
        m_b = &m_harness.peer(0);
        m_c = &m_harness.peer(1);
        QCOMPARE(OrgSteps::logIn(*m_b, "wangfang", kPassword).value("result").toInt(-1), 0);
        QCOMPARE(OrgSteps::logIn(*m_c, "lina", kPassword).value("result").toInt(-1), 0);
        const int filePort = m_harness.server().port("file");
        for (PeerProcess *peer : { m_b, m_c })
            EK_CALL(*peer, "DataManager.setFileServer", { "127.0.0.1", filePort });
        LoginController::getInstance()->setServerAddress("127.0.0.1", m_harness.server().loginPort());
        QVERIFY(logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerHost = QStringLiteral("127.0.0.1");
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort = quint16(filePort);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::count("select count(*) from emp") >= 4, kWaitMs);
        mainWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void treeOpensOnePaneThatSends()
    {
        // A record kept from an earlier session that the service's history does not hold: the pane
        // shows it as it opens, without waiting for an answer from the service.
        const QString kept = QUuid::createUuid().toString();
        QSqlQuery insert(CDatabase::getInstance()->connection());
        insert.prepare("insert into msgrecord(loginekid, msgtype, msgid, send, read, ekid, name, content, datetime, "
                       "msgstate, orgid, nodesplay, category) values (?, 0, ?, 1, 1, ?, '王芳', '上次的消息', ?, 1, ?, 0, 0)");
        for (const QVariant &value : QVariantList { QString::number(kA), kept, kB, QDateTime::currentDateTime().addSecs(-3600),
                 DataManager::getInstance()->orgId() })
            insert.addBindValue(value);
        QVERIFY(insert.exec());
        openBFromTheTree();
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        QVERIFY(ProgramSteps::bubbleOf<RecordContentText>(pane->recordsList(), kept));
        QCOMPARE(pane->peer(), kB);
        QCOMPARE(pane->titleBar()->titleLabel()->text(), QString("王芳"));
        QCOMPARE(pane->tabWidget()->tabText(0), QString("个人名片"));
        // A second open shows the same pane.
        emit Core::getInstance()->openChatView(kB, "王芳", false, false, QString());
        QCOMPARE(shownPane<ChatWidget>(), pane);
        QCOMPARE(chatPanes(), 1);

        const QString hostile = "下午三点 <b>开会</b> <img src=x>";
        const QRegularExpression sent("message ekid=10001 to=10002 ");
        const int before = m_harness.server().countLogLines(sent);
        const QJsonObject got = sendTyped(pane, hostile);
        QCOMPARE(got.value("msg").toString(), hostile);
        QVERIFY(m_harness.server().waitForLog(sent, before + 1, kWaitMs));
        QCOMPARE(m_harness.server().countLogLines(sent), before + 1);
        // Once the service has answered, the text bears on both sides the time the service gave it.
        const QString acknowledged = "select datetime from msgrecord where msgid = ? and msgstate in (2, 4)";
        const QString uuid = QUuid(got.value("uuid").toString()).toString();
        QTRY_VERIFY_WITH_TIMEOUT(!ProgramSteps::row(acknowledged, { uuid }).isEmpty(), kWaitMs);
        const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        QCOMPARE(ProgramSteps::row(acknowledged, { uuid }).value("datetime").toDateTime().toString(format),
            QDateTime::fromString(got.value("sendDate").toString(), Qt::ISODateWithMs).toLocalTime().toString(format));
        QVERIFY(pane->toolBar()->inputBox()->toPlainText().isEmpty());
        screenshot(mainWindow(), "one-to-one");
    }

    void lineBreakAndReceipt()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        TextInputedWidget *input = pane->toolBar()->inputBox();
        typeText(input, "第一行");
        QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
        typeText(input, "第二行");
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(bReceives(0).value("msg").toString(),
            QString("第一行\n第二行"));
        // The receipt holds for one send.
        QVERIFY(EkTest::clickWidget(pane->toolBar()->findChild<QPushButton *>("receiptBtn")));
        QVERIFY(pane->toolBar()->getReceiptStat());
        QCOMPARE(sendTyped(pane, "请回执").value("sign").toInt(), 1);
        QVERIFY(!pane->toolBar()->getReceiptStat());
        QCOMPARE(sendTyped(pane, "不用回执").value("sign").toInt(), 0);
    }

    void unansweredTextEnds_data()
    {
        QTest::addColumn<bool>("answeredLate");
        QTest::newRow("answered after a wait") << true;
        QTest::newRow("never answered") << false;
    }

    // A text the service takes and leaves unanswered while the link stays up (its heartbeats
    // answered) does not keep spinning: it ends as sent once the service answers a copy sent again,
    // or as failed with "重发" after the last one, and a click on "重发" sends it. The one never
    // answered is the first to 李娜: sent again, it keeps a time row above it.
    void unansweredTextEnds()
    {
        QFETCH(bool, answeredLate);
        if (!answeredLate) {
            QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where ekid = ?", { kC }), 0);
            openFromTheTree({ { TreeModel::DeptNoRole, "3" }, { TreeModel::ContactEkidRole, kC } });
        }
        const auto backToB = qScopeGuard([this, answeredLate] {
            if (!answeredLate)
                openBFromTheTree();
        });
        PeerProcess *receiver = answeredLate ? m_b : m_c;
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        RecordsList *records = pane->recordsList();
        DevServerProcess &server = m_harness.server();
        const QString text = answeredLate ? QStringLiteral("服务稍后才回的消息") : QStringLiteral("服务一直不回的消息");
        const QRegularExpression unanswered(
            QStringLiteral("^organisation message ekid=%1 unanswered \\(silence\\)$").arg(kA));
        const int before = server.countLogLines(unanswered);
        QSignalSpy heart(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::HeartStat);
        server.control("message-silence on");
        auto answerAgain = qScopeGuard([&server] { server.control("message-silence off"); });
        const QString uuid = typeAndReturn(pane, text);
        QVERIFY(server.waitForLog(unanswered, before + 1, kWaitMs));
        const auto bubble = [records, &uuid] { return ProgramSteps::bubbleOf<RecordContentText>(records, uuid); };
        const auto sent = [&bubble] {
            RecordContentText *shown = bubble();
            return shown && (!shown->spinner() || shown->spinner()->isHidden())
                && (!shown->resendLink() || shown->resendLink()->isHidden());
        };
        const QString stateOf = QStringLiteral("select msgstate from msgrecord where msgid = ?");
        if (answeredLate) {
            QVERIFY(bubble() && bubble()->spinner() && !bubble()->spinner()->isHidden());
            server.control("message-silence off");
            QCOMPARE(receives(*receiver).value("msg").toString(), text);
            QTRY_VERIFY_WITH_TIMEOUT(sent(), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(QList<int>({ 1, 2, 4 }).contains(ProgramSteps::count(stateOf, { uuid })), kWaitMs);
            QVERIFY(!heart.contains(QVariantList { 1 }));
            records->scrollToBottom();
            screenshot(mainWindow(), "one-to-one-answered-late");
            return;
        }
        RecordContentText *failed = nullptr;
        // It fails a while after the library's last copy: the wait lasts while copies go out.
        QVERIFY(EkTest::waitWhileMoving(
            [&] {
                return (failed = bubble()) && failed->resendLink() && failed->resendLink()->isVisible()
                    && (!failed->spinner() || failed->spinner()->isHidden());
            },
            [&] { return server.countLogLines(unanswered); }, kWaitMs));
        QVERIFY(!heart.contains(QVariantList { 1 }));
        QCOMPARE(OnlineStatController::getInstance()->getOnlineStat(), 0);
        records->scrollToBottom();
        screenshot(mainWindow(), "one-to-one-unanswered-text");

        server.control("message-silence off");
        QLabel *link = failed->resendLink();
        QTRY_VERIFY(records->viewport()->rect().contains(link->mapTo(records->viewport(), link->rect().center())));
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
        QCOMPARE(receives(*receiver).value("msg").toString(), text);
        QTRY_VERIFY_WITH_TIMEOUT(sent(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QList<int>({ 1, 2, 4 }).contains(ProgramSteps::count(stateOf, { uuid })), kWaitMs);
        const QString stored = ProgramSteps::row("select datetime from msgrecord where msgid = ?", { uuid })
                                   .value("datetime")
                                   .toDateTime()
                                   .toString("hh:mm:ss");
        const auto timeRowAbove = [records, &uuid]() -> QString {
            const int row = records->rowOfMsgId(uuid);
            if (row < 1 || records->itemKind(row - 1) != RecordsList::TimeItem)
                return QString();
            auto *time = qobject_cast<DateTimeItemWidget *>(records->itemWidget(records->item(row - 1)));
            return time ? time->label()->text() : QString();
        };
        QTRY_COMPARE(timeRowAbove(), stored);
        records->scrollToBottom();
        screenshot(mainWindow(), "one-to-one-sent-again");
    }

    // The service holds the answers to a text past the library's last wait (hold 87/20): the bubble
    // ends as failed with "重发", and a click on it sends the text again, held as well. Once the
    // service answers every copy, the same bubble says what its receipts say (no spinner, no
    // "重发"; sent or 送达 in the record), and 王芳 has the text once.
    void textAnsweredAfterTheGiveUpIsShownSent()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        RecordsList *records = pane->recordsList();
        DevServerProcess &server = m_harness.server();
        const QString text = QStringLiteral("服务压着才回的消息");
        const QRegularExpression held(QStringLiteral("^command 87/20 held$"));
        const int before = server.countLogLines(held);
        server.control("hold 87/20 on");
        auto answer = qScopeGuard([&server] { server.control("hold 87/20 off"); });
        const QString uuid = typeAndReturn(pane, text);
        QVERIFY(server.waitForLog(held, before + 1, kWaitMs));
        const auto bubble = [records, &uuid] { return ProgramSteps::bubbleOf<RecordContentText>(records, uuid); };
        const auto failed = [&bubble] {
            RecordContentText *shown = bubble();
            return shown && shown->resendLink() && shown->resendLink()->isVisible()
                && (!shown->spinner() || shown->spinner()->isHidden());
        };
        QTRY_VERIFY_WITH_TIMEOUT(failed(), kWaitMs);
        records->scrollToBottom();
        screenshot(mainWindow(), "one-to-one-held-given-up");

        QLabel *link = bubble()->resendLink();
        QTRY_VERIFY(records->viewport()->rect().contains(link->mapTo(records->viewport(), link->rect().center())));
        const int heldBefore = server.countLogLines(held);
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
        QVERIFY(server.waitForLog(held, heldBefore + 1, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(failed(), kWaitMs);

        QVERIFY(server.control("hold 87/20 off").value("answered").toInt() >= 2);
        QCOMPARE(bReceives(0).value("msg").toString(), text);
        QTRY_VERIFY_WITH_TIMEOUT(bubble() && (!bubble()->spinner() || bubble()->spinner()->isHidden())
                && (!bubble()->resendLink() || bubble()->resendLink()->isHidden()),
            kWaitMs);
        const QString stateOf = QStringLiteral("select msgstate from msgrecord where msgid = ?");
        QTRY_VERIFY_WITH_TIMEOUT(QList<int>({ 1, 2, 4 }).contains(ProgramSteps::count(stateOf, { uuid })), kWaitMs);
        QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where content = ? and send = 1", { text }), 1);
        records->scrollToBottom();
        screenshot(mainWindow(), "one-to-one-held-answered");
        // Once 王芳 has the line written after it, the copies sent again have all reached her: as one.
        typeAndReturn(pane, QStringLiteral("压着之后的一句"));
        QVERIFY(m_b->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "压着之后的一句" } })));
        QCOMPARE(m_b->signalCount("EkMessage.onGetMessage", OrgSteps::with({ { "msg", text } })), 1);
    }

    // Scrolling back through a thousand records stored with 刘洋, after a line written to him in his
    // pane: each click on "查看更多消息" at the top moves as few row
    // widgets whether ten rows are shown or a thousand, and the record at the top stays where it
    // stood; at the end the oldest record is at the top, the line written at the bottom.
    // The pane's choosers open in the home folder while no upload folder is stored, and list what
    // they offer there: "图片" the pictures, "发送文件" every file, one without a dot too.
    void fileChoosersListWhatTheyOffer_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("图片") << "图片" << QStringList { "photo.JPG", "pic.png", "scan.bmp" };
        QTest::newRow("发送文件") << "发送文件"
                              << QStringList { "Makefile", "README", "notes.txt", "photo.JPG", "pic.png", "scan.bmp" };
    }

    void fileChoosersListWhatTheyOffer()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, listed);
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        SettingsController::getInstance()->setValue(QString(), "uploadpath", "filetranspath");
        QTemporaryDir folder;
        for (const QString &name : { "Makefile", "README", "notes.txt", "photo.JPG", "pic.png", "scan.bmp" }) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QPushButton *door = pane->titleBar()->button(button);
        for (auto *tool : pane->toolBar()->findChildren<QPushButton *>())
            door = tool->toolTip() == button ? tool : door;
        QVERIFY(door && door->isVisible());
        bool answered = false;
        QString opened;
        QStringList shown;
        QTimer::singleShot(0, [&] { answered = EkTest::inspectFileDialog(folder.path(), listed, kWaitMs, &opened, &shown); });
        QTest::mouseClick(door, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs);
        QCOMPARE(opened, QDir::homePath());
        QCOMPARE(shown, listed);
    }

    void scrollingBackCostsAsMuchAtAnyDepth()
    {
        const QString liu = QStringLiteral("10004");
        const int stored = 1000;
        const QStringList ids = ProgramSteps::storeLongConversation(QString::number(kA), liu, "刘洋", stored,
            DataManager::getInstance()->orgId());
        QCOMPARE(ids.size(), stored);

        openFromTheTree({ { TreeModel::DeptNoRole, "2" }, { TreeModel::ContactEkidRole, liu } });
        QTRY_VERIFY_WITH_TIMEOUT(shownPane<ChatWidget>() && shownPane<ChatWidget>()->peer() == liu, kWaitMs);
        ChatWidget *pane = shownPane<ChatWidget>();
        RecordsList *list = pane->recordsList();
        const auto records = [list] {
            QList<QListWidgetItem *> rows;
            for (int row = 0; row < list->count(); ++row) {
                if (list->itemKind(row) == RecordsList::RecordItem)
                    rows << list->item(row);
            }
            return rows;
        };
        // A row far from the view has no widget: its message id is the row's.
        const auto idOf = [list](QListWidgetItem *row) {
            auto *widget = qobject_cast<RecordWidgetBase *>(list->itemWidget(row));
            const QString id = list->msgIdOfRow(list->row(row));
            return !widget || widget->msgId() == id ? id : QString();
        };
        // The pane opens on the newest stored records, the link to older ones above them.
        QVERIFY(!records().isEmpty());
        QCOMPARE(idOf(records().last()), ids.last());
        QCOMPARE(list->itemKind(0), int(RecordsList::MoreLinkItem));
        const int opened = records().size();
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->setFocus();
        typeText(input, "往前翻翻");
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(records().size(), opened + 1, kWaitMs);
        RowGeometryCounter rowWork(list->viewport());
        QList<int> work;
        int kept = 0;
        while (list->itemKind(0) == RecordsList::MoreLinkItem && work.size() < stored) {
            list->scrollToTop();
            QWidget *link = list->itemWidget(list->item(0));
            QTRY_VERIFY(link->isVisible() && list->viewport()->rect().contains(link->geometry().center()));
            QListWidgetItem *top = records().first();
            const int topAt = list->visualItemRect(top).top();
            QVERIFY(list->viewport()->rect().contains(list->visualItemRect(top).center()));
            const int before = records().size();
            rowWork.take();
            QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
            QApplication::processEvents();
            work << rowWork.take();
            QVERIFY(records().size() > before);
            // Where the rows shown do not reach that far up, the list stands at its end.
            QScrollBar *bar = list->verticalScrollBar();
            if (bar->value() == bar->maximum() && list->visualItemRect(top).top() != topAt) {
                QVERIFY2(kept == 0, "a load after the list filled its pane did not keep the place");
                continue;
            }
            ++kept;
            QCOMPARE(list->visualItemRect(top).top(), topAt);
            QCOMPARE(list->itemWidget(top)->y(), topAt);
            if (kept == 1) {
                // Nor does the list scroll a moment later, when a click is no longer a double click.
                QSignalSpy scrolled(bar, &QScrollBar::valueChanged);
                QVERIFY2(!scrolled.wait(QApplication::doubleClickInterval() + 300),
                    qPrintable(QString("scrolled to %1 after the click").arg(bar->value())));
            }
            if (work.size() == 100)
                screenshot(mainWindow(), "scrolled-back");
        }
        QVERIFY2(
            kept >= work.size() - 2, qPrintable(QString("%1 of %2 loads kept the place").arg(kept).arg(work.size())));
        const QList<QListWidgetItem *> shown = records();
        QCOMPARE(shown.size(), stored + 1);
        QCOMPARE(idOf(shown.first()), ids.first());
        QCOMPARE(idOf(shown.at(stored - 1)), ids.last());
        QCOMPARE(list->rowOfMsgId(idOf(shown.last())), list->count() - 1);
        // The row work of the last loads against that of the first ones.
        const auto median = [](QList<int> loads) {
            std::sort(loads.begin(), loads.end());
            return loads.at(loads.size() / 2);
        };
        const int first = median(work.mid(0, 20));
        const int last = median(work.mid(work.size() - 20));
        QVERIFY2(first > 0 && last <= 2 * first,
            qPrintable(QString("row widgets moved or resized per load: %1 at first, %2 at last").arg(first).arg(last)));
        list->scrollToTop();
        screenshot(mainWindow(), "scrolled-back-to-the-first");
        // Back to 王芳's pane, where the next steps write.
        openBFromTheTree();
        QTRY_VERIFY_WITH_TIMEOUT(shownPane<ChatWidget>() && shownPane<ChatWidget>()->peer() == kB, kWaitMs);
    }

    // The send-key menu of the pane's tool bar swaps the keys; each row picks an entry, then one
    // key breaks the line and the other sends both lines to B.
    void sendKeyMenuSwapsTheKeysInThePane_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("enterSends");
        QTest::newRow("按Ctrl+Enter键发送消息") << 1 << false;
        QTest::newRow("按Enter键发送消息") << 0 << true;
    }

    void sendKeyMenuSwapsTheKeysInThePane()
    {
        QFETCH(int, entry);
        QFETCH(bool, enterSends);
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        ChatToolBar *bar = pane->toolBar();
        QAction *chosen = bar->enterMenu()->actions().value(entry);
        QVERIFY(chosen);
        chooseInNextMenu(bar->enterMenu(), chosen);
        QVERIFY(EkTest::clickWidget(bar->findChild<QPushButton *>("enterMenuBtn")));
        QVERIFY(chosen->isChecked());
        TextInputedWidget *input = bar->inputBox();
        input->setFocus();
        const Qt::KeyboardModifiers breaks = enterSends ? Qt::ControlModifier : Qt::NoModifier;
        const Qt::KeyboardModifiers sends = enterSends ? Qt::NoModifier : Qt::ControlModifier;
        typeText(input, "换了键");
        QTest::keyClick(input, Qt::Key_Return, breaks);
        QCOMPARE(input->toPlainText(), QString("换了键\n"));
        typeText(input, "第二行");
        QTest::keyClick(input, Qt::Key_Return, sends);
        QCOMPARE(bReceives(0).value("msg").toString(), QString("换了键\n第二行"));
        QVERIFY(input->toPlainText().isEmpty());
    }

    // A copied picture pasted with Ctrl+V is sent at once; what is written stays in the input.
    void pastedPictureIsSentAtOnce()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        QImage copied(80, 50, QImage::Format_RGB32);
        copied.fill(QColor(0xd0, 0x40, 0x30));
        QGuiApplication::clipboard()->setImage(copied);
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->setFocus();
        typeText(input, "看这张图");
        QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(input->toPlainText(), QString("看这张图"));
        QVERIFY(!input->toHtml().contains("<img"));
        QVERIFY(!bReceives(2).isEmpty());
        screenshot(mainWindow(), "pasted-picture");
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(bReceives(0).value("msg").toString(), QString("看这张图"));
        QVERIFY(input->toPlainText().isEmpty());
    }

    // A right click in the input opens one menu, its four entries, however the window system
    // follows the press (a context-menu request): closed with Escape, a click back into the text
    // lands in the text and the written lines go out whole.
    void inputOpensOneMenu()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->setFocus();
        typeText(input, "keep1");
        QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
        typeText(input, "keep2");
        QWidget *area = input->viewport();
        const QPoint at = input->cursorRect().center() + QPoint(20, 0);
        QList<QStringList> menus;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, [&menus] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            QStringList entries;
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator())
                    entries << action->text();
            }
            menus << entries;
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        watch.start();
        QTest::mousePress(area, Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, area->mapToGlobal(at));
        QApplication::sendEvent(area, &request);
        QTest::mouseRelease(area, Qt::RightButton, Qt::NoModifier, at);
        QTRY_VERIFY(!menus.isEmpty() && !QApplication::activePopupWidget());
        watch.stop();
        QCOMPARE(menus, QList<QStringList>({ { "复制", "剪切", "粘贴", "全选" } }));
        QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(input->toPlainText(), QString("keep1\nkeep2"));
        QTest::keyClick(input, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(bReceives(0).value("msg").toString(), QString("keep1\nkeep2"));
    }

    void emoticonArrivesAsItsSign()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        QVERIFY(EkTest::clickWidget(pane->toolBar()->findChild<QPushButton *>("faceBtn")));
        FaceWidget *faces = pane->toolBar()->faceWidget();
        QVERIFY(faces);
        QTRY_VERIFY(faces->isVisible());
        screenshot(pane, "faces");
        QSignalSpy chosen(faces, &FaceWidget::signal_selectedFace);
        PushButton *first = faces->findChildren<PushButton *>().value(0);
        QVERIFY(first);
        QTest::mouseClick(first, Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        const QString sign = chosen.first().first().toString();
        QVERIFY(!sign.isEmpty());
        QTRY_VERIFY(!pane->toolBar()->faceWidget());
        // The picker hands the activation back: the pane shows its conversation again.
        QTRY_VERIFY(pane->isActiveWindow());
        QCOMPARE(pane->toolBar()->inputBox()->toPlainText(), sign);
        QTest::keyClick(pane->toolBar()->inputBox(), Qt::Key_Return);
        QCOMPARE(bReceives(0).value("msg").toString(), sign);
    }

    // Escape closes the emoticon picker without a choice; the input has the keys again.
    void emoticonPickerClosesOnEscape()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->clear();
        QVERIFY(EkTest::clickWidget(pane->toolBar()->findChild<QPushButton *>("faceBtn")));
        QPointer<FaceWidget> faces = pane->toolBar()->faceWidget();
        QVERIFY(faces);
        QTRY_VERIFY(faces->isVisible() && faces->hasFocus());
        QSignalSpy chosen(faces.data(), &FaceWidget::signal_selectedFace);
        QTest::keyClick(faces, Qt::Key_Escape);
        QTRY_VERIFY(!pane->toolBar()->faceWidget());
        QTRY_VERIFY(faces.isNull());
        QCOMPARE(chosen.size(), 0);
        QTRY_VERIFY(pane->isActiveWindow() && input->hasFocus());
        QVERIFY(input->toPlainText().isEmpty());
        screenshot(pane, "faces-escaped");
    }

    // 消息记录 needs more room than the narrowest window has: the window widens for the tab and
    // gives the width back once the tab is closed.
    void historyTabGivesTheWidthBack()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        MainWindow *window = mainWindow();
        window->resize(window->minimumWidth(), window->height());
        QTRY_COMPARE(window->width(), window->minimumWidth());
        const int before = window->width();
        QVERIFY(EkTest::clickWidget(pane->toolBar()->findChild<QPushButton *>("msgRecordBtn")));
        TabWidget *tabs = pane->tabWidget();
        QTRY_VERIFY(tabs->_findTab(TabWidget::History) >= 0);
        QTRY_VERIFY(window->width() > before);
        screenshot(window, "history-tab-widens");
        QWidget *close = tabs->tabBar()->tabButton(tabs->_findTab(TabWidget::History), QTabBar::RightSide);
        QVERIFY(close && close->isVisible());
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(tabs->_findTab(TabWidget::History) < 0);
        QTRY_COMPARE(window->width(), before);
        screenshot(window, "history-tab-closed");
    }

    // 王芳's window shake (a QML client's) and one of the user's own (as the service's history
    // brings those of his other devices) show their texts in the pane and on 消息记录, where a
    // Latin text takes the page's width before it wraps, as Chinese does.
    void shakesAndLatinTextsShowOnTheHistoryPage()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        RecordsList *records = pane->recordsList();
        const QString latin = QStringLiteral("Please review the quarterly report before Friday, thanks");
        const QString shake = QUuid::createUuid().toString();
        EK_CALL(*m_b, "EkMessage.sendMessage",
            { QJsonObject { { "contact", contact(kA) }, { "uuid", shake }, { "msg", "抖动窗口" }, { "type", 7 }, { "sign", 0 } } });
        const QJsonObject reply = textTo(kA, latin, QUuid::createUuid().toString());
        EK_CALL(*m_b, "EkMessage.sendMessage", { reply });
        RecordContentText *shaken = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shaken = ProgramSteps::bubbleOf<RecordContentText>(records, QUuid(shake).toString())), kWaitMs);
        QCOMPARE(shaken->textLabel()->text(), QString("[王芳发来抖动窗口]"));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::bubbleOf<RecordContentText>(records, QUuid(reply["uuid"].toString()).toString()), kWaitMs);
        records->scrollToBottom();
        screenshot(mainWindow(), "shake");

        // The newest record of the conversation.
        const QString ownShake = QUuid::createUuid().toString();
        QSqlQuery insert(CDatabase::getInstance()->connection());
        insert.prepare("insert into msgrecord(loginekid, msgtype, msgid, send, read, ekid, name, content, datetime, "
                       "msgstate, orgid, nodesplay, category) values (?, 7, ?, 1, 1, ?, '王芳', '[您发了抖动窗口]', ?, 1, ?, 0, 0)");
        for (const QVariant &value : QVariantList { QString::number(kA), ownShake, kB,
                 QDateTime::currentDateTime().addSecs(1), DataManager::getInstance()->orgId() })
            insert.addBindValue(value);
        QVERIFY(insert.exec());

        TabWidget *tabs = pane->tabWidget();
        MsgRecordWidget *page = openHistoryPage(pane->toolBar(), tabs);
        QVERIFY(page);
        RecordContentTextHistory *latinRow = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (latinRow = historyBubble<RecordContentTextHistory>(page->list(), QUuid(reply["uuid"].toString()).toString())),
            kWaitMs);
        QLabel *label = latinRow->textLabel();
        QVERIFY2(linesOf(label) <= 2, qPrintable(QString("%1 lines at %2 px").arg(linesOf(label)).arg(label->width())));
        QVERIFY(label->width() <= page->list()->viewport()->width());
        const QStringList shakes { "[王芳发来抖动窗口]", "[您发了抖动窗口]" };
        for (const QString &uuid : { shake, ownShake }) {
            auto *bubble = historyBubble<RecordContentTextHistory>(page->list(), QUuid(uuid).toString());
            QVERIFY2(bubble, qPrintable(uuid));
            QVERIFY(shakes.contains(bubble->textLabel()->text()));
            QCOMPARE(linesOf(bubble->textLabel()), 1);
        }
        page->list()->scrollToBottom();
        screenshot(mainWindow(), "history-latin-and-shakes");
        closeHistoryPage(tabs);
    }

    // A text of 王芳's deleted in 消息记录 leaves the open pane at once, and the store.
    void historyDeletionLeavesThePane()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        const QString uuid = QUuid::createUuid().toString();
        EK_CALL(*m_b, "EkMessage.sendMessage", { textTo(kA, "这条要删掉", uuid) });
        deleteOnTheHistoryPage(pane->toolBar(), pane->tabWidget(), pane->recordsList(), uuid, "history-deleted");
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select nodesplay from msgrecord where msgid = ?", { uuid }), 2, kWaitMs);
        QVERIFY(pane->recordsList()->count() > 0);
    }

    // A text of 王芳's deleted in the pane leaves the 消息记录 open beside it at once.
    void paneDeletionLeavesTheOpenHistory()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        const QString uuid = QUuid::createUuid().toString();
        EK_CALL(*m_b, "EkMessage.sendMessage", { textTo(kA, "在窗口里删掉", uuid) });
        deleteInThePaneBesideTheHistory(pane->toolBar(), pane->tabWidget(), pane->recordsList(), uuid, "pane-deleted");
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select nodesplay from msgrecord where msgid = ?", { uuid }), 2, kWaitMs);
    }

    void replyShowsAsBubbleAndIsRead()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        const QString uuid = QUuid::createUuid().toString();
        const QString reply = "收到 <b>好的</b>";
        EK_CALL(*m_b, "EkMessage.sendMessage", { textTo(kA, reply, uuid) });
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::bubbleOf<RecordContentText>(pane->recordsList(), uuid), kWaitMs);
        // The open pane shows it: read as it arrives, no unread count on the conversation.
        QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where ekid = ? and content = ? and read = 1",
                     { kB, reply }),
            1);
        const QModelIndex conversation = MessageListController::getInstance()->model()->indexById(kB, 0);
        QVERIFY(conversation.isValid());
        QCOMPARE(conversation.data(MessageListModel::UnreadRole).toInt(), 0);
        pane->recordsList()->scrollToBottom();
        screenshot(mainWindow(), "reply");
    }

    // A right click on a text bubble's text opens one menu: the program's, not Qt's text menu on
    // top of it.
    void textBubbleOpensOneMenu()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        const QString uuid = QUuid::createUuid().toString();
        EK_CALL(*m_b, "EkMessage.sendMessage", { textTo(kA, "看一下 http://example.com/a", uuid) });
        RecordContentText *bubble = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((bubble = ProgramSteps::bubbleOf<RecordContentText>(pane->recordsList(), uuid)), kWaitMs);
        pane->recordsList()->scrollToBottom();
        QLabel *text = bubble->textLabel();
        QTRY_VERIFY(text->isVisible());
        const QList<QMenu *> shown = EntryPointSteps::rightClickMenus(text);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first(), bubble->menu());
        screenshot(mainWindow(), "text-bubble-menu");
        for (QMenu *menu : shown)
            menu->close();
    }

    // The pane's time rows and the date rows of 消息记录 are drawn grey, as the list's style leaves
    // their text colour alone.
    void timeAndDateRowsAreGrey()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        DateTimeItemWidget *time = lastTimeRow(pane->recordsList());
        QTRY_VERIFY(time && time->label()->isVisible());
        QString found;
        QVERIFY2(EkTest::drawnIn(time->label(), QColor("grey"), &found), qPrintable(time->label()->text() + " drawn " + found));
        screenshot(time, "time-row");

        TabWidget *tabs = pane->tabWidget();
        MsgRecordWidget *page = openHistoryPage(pane->toolBar(), tabs);
        QVERIFY(page);
        DateTimeItemWidget *date = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((date = page->list()->findChild<DateTimeItemWidget *>()) && date->label()->isVisible(), kWaitMs);
        QVERIFY2(EkTest::drawnIn(date->label(), QColor("grey"), &found), qPrintable(date->label()->text() + " drawn " + found));
        screenshot(page, "history-date-row");
        closeHistoryPage(tabs);
    }

    // A right click on a time row shows the row's own menu, not the list's: "复制" only with a
    // selection, "全选"; select all, then copy, puts the row's text on the clipboard.
    void timeRowHasItsOwnMenu()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        DateTimeItemWidget *time = lastTimeRow(pane->recordsList());
        QVERIFY(time);
        QLabel *text = time->label();
        QTRY_VERIFY(text->isVisible());
        QVERIFY(!text->text().isEmpty());
        QList<QMenu *> shown = EntryPointSteps::rightClickMenus(text);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first(), time->menu());
        QCOMPARE(EntryPointSteps::menuCaptions(shown.first()), (QStringList { "[复制]", "全选" }));
        screenshot(shown.first(), "time-row-menu");
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("全选"));
        QCOMPARE(text->selectedText(), text->text());
        shown = EntryPointSteps::rightClickMenus(text);
        QCOMPARE(shown, QList<QMenu *> { time->menu() });
        QCOMPARE(EntryPointSteps::menuCaptions(shown.first()), (QStringList { "复制", "全选" }));
        QGuiApplication::clipboard()->clear();
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("复制"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), text->text());
    }

    // A text to 赵敏, the first of the conversation: its time row and its 消息记录 line read the
    // same second once the service's receipt has given the record the service's time.
    void timeRowReadsTheStoredTime()
    {
        QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where ekid = '10006'"), 0);
        openFromTheTree({ { TreeModel::DeptNoRole, "3" }, { TreeModel::ContactEkidRole, "10006" } });
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->setFocus();
        const QString text = QStringLiteral("几点发的 %1").arg(QUuid::createUuid().toString());
        typeText(input, text);
        QTest::keyClick(input, Qt::Key_Return);
        const QString sent = "select msgid, datetime from msgrecord where ekid = '10006' and content = ? and msgstate in (2, 4)";
        QTRY_VERIFY_WITH_TIMEOUT(!ProgramSteps::row(sent, { text }).isEmpty(), kWaitMs);
        const QVariantMap record = ProgramSteps::row(sent, { text });
        const QString stored = record.value("datetime").toDateTime().toString("hh:mm:ss");
        RecordsList *list = pane->recordsList();
        const int row = list->rowOfMsgId(record.value("msgid").toString());
        QVERIFY(row > 0);
        QCOMPARE(list->itemKind(row - 1), int(RecordsList::TimeItem));
        auto *time = qobject_cast<DateTimeItemWidget *>(list->itemWidget(list->item(row - 1)));
        QTRY_COMPARE(time->label()->text(), stored);
        screenshot(mainWindow(), "time-row-stored");

        TabWidget *tabs = pane->tabWidget();
        MsgRecordWidget *page = openHistoryPage(pane->toolBar(), tabs);
        QVERIFY(page);
        MemberHistoryRecordWidget *line = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((line = page->list()->findChild<MemberHistoryRecordWidget *>()), kWaitMs);
        QCOMPARE(line->msgId(), record.value("msgid").toString());
        QCOMPARE(line->timeLabel()->text(), stored);
        screenshot(mainWindow(), "time-row-and-history");
        closeHistoryPage(tabs);
        openBFromTheTree();
    }

    // A folder for 赵敏, who is not on line, cannot go: the strip over the conversation says why,
    // its whole reason readable beside the close button, however long it is.
    void folderForAnAbsentColleagueSaysWhyWhole()
    {
        openFromTheTree({ { TreeModel::DeptNoRole, "3" }, { TreeModel::ContactEkidRole, "10006" } });
        const auto backToB = qScopeGuard([this] { openBFromTheTree(); });
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane && pane->peer() == "10006");
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkpath("资料/子目录"));
        QFile file(base.filePath("资料/子目录/说明.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(3000, 'f')) == 3000);
        file.close();
        bool answered = false;
        QTimer::singleShot(0, [&] { answered = EkTest::answerFileDialog(base.path(), { "资料" }, kWaitMs); });
        QTest::mouseClick(pane->titleBar()->button(QStringLiteral("发送文件夹")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs);
        const QString reason = QStringLiteral("文件夹传输失败，对方不在线或多平台在线。 文件夹不支持离线传输!");
        ChatWarnWidget *strip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (strip = pane->recordsList()->promptStrip()) && strip->isVisible() && strip->text() == reason, kWaitMs);
        auto *label = strip->findChild<QLabel *>("chatWarnText");
        QVERIFY(label);
        screenshot(pane, "folder-reason");
        // The text, laid out at its label's width, fits the label, which ends before the close
        // button, within the strip.
        QTRY_VERIFY(label->geometry().right() < strip->closeButton()->geometry().left());
        QVERIFY(strip->geometry().right() <= pane->recordsList()->width());
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(0, 0, label->width(), 1000), Qt::TextWordWrap | Qt::AlignLeft, reason);
        QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
            qPrintable(QStringLiteral("the text needs %1 x %2, the label is %3 x %4")
                           .arg(needed.width())
                           .arg(needed.height())
                           .arg(label->width())
                           .arg(label->height())));
        // The rows start below the strip.
        QTRY_VERIFY(pane->recordsList()->viewport()->geometry().top() >= strip->height());
    }

    void filesListTransfersAndClosingAsks()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        QTemporaryDir folder;
        const QStringList names { "报告.txt", "数据.csv", "附件 <b>.bin" };
        for (const QString &name : names) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(50000, 'x'));
        }
        FileListModel *transfers = ChatControllerWidget::getInstance()->fileListModel(kB, 3);
        chooseInNextFileDialog(folder.path(), names);
        QTest::mouseClick(pane->titleBar()->button("发送文件"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(transfers->rowCount(), 3, kWaitMs);
        TabWidget *tabs = pane->tabWidget();
        QTRY_COMPARE(tabs->tabText(tabs->currentIndex()), QString("文件传输"));
        screenshot(mainWindow(), "transfers");
        // Cancel keeps them; OK cancels them and closes the tab.
        const int index = tabs->_findTab(TabWidget::FileTrans);
        answerNextQuestion(QMessageBox::Cancel);
        QTest::mouseClick(tabs->tabBar()->tabButton(index, QTabBar::RightSide), Qt::LeftButton);
        QCOMPARE(transfers->rowCount(), 3);
        QVERIFY(tabs->_findTab(TabWidget::FileTrans) >= 0);
        answerNextQuestion(QMessageBox::Ok);
        QTest::mouseClick(tabs->tabBar()->tabButton(tabs->_findTab(TabWidget::FileTrans), QTabBar::RightSide), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(transfers->rowCount(), 0, kWaitMs);
        QCOMPARE(tabs->_findTab(TabWidget::FileTrans), -1);
        QCOMPARE(tabs->_findTab(TabWidget::Card), 0);
    }

    // A capture goes out as the part the user released, and the own bubble shows it as it shows
    // any picture of that size; B gets that very file. Finished at once after the release.
    void captureArrivesAsPicture_data()
    {
        QTest::addColumn<QPoint>("to");
        QTest::newRow("200 x 100, shown as it is") << QPoint(240, 140);
        QTest::newRow("400 x 200, shown 280 wide") << QPoint(440, 240);
    }

    void captureArrivesAsPicture()
    {
        QFETCH(QPoint, to);
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        QVERIFY(EkTest::clickWidget(pane->toolBar()->findChild<QPushButton *>("screenShotBtn")));
        auto *shot = pane->toolBar()->findChild<ScreenShotWidget *>();
        QVERIFY(shot);
        QTRY_VERIFY(shot->isVisible());
        const QPoint from(40, 40);
        QTest::mousePress(shot, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(shot, (from + to) / 2);
        QTest::mouseMove(shot, to);
        QTest::mouseRelease(shot, Qt::LeftButton, Qt::NoModifier, to);
        QTest::mousePress(shot->findChild<QPushButton *>("shotOkButton"), Qt::LeftButton);
        const auto got = m_b->waitForSignal("EkMessage.onGetMessage", messageFrom(kA, 2));
        QVERIFY(got);
        QVERIFY(!shot->isVisible());
        const QJsonObject sent = got->at(0).toObject();

        RecordContentPicture *bubble = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (bubble = ProgramSteps::bubbleOf<RecordContentPicture>(pane->recordsList(), sent.value("uuid").toString()))
                && bubble->pictureLabel()->isVisible(),
            kWaitMs);
        QFile file(QUrl(bubble->recordData().content.toMap().value("filepath").toString()).toLocalFile());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray bytes = file.readAll();
        const QSize released = QSize(to.x() - from.x(), to.y() - from.y()) * shot->devicePixelRatioF();
        QCOMPARE(QImage::fromData(bytes).size(), released);
        QCOMPARE(bubble->pictureLabel()->size(), RecordContentPicture::shownSize(released));
        QCOMPARE(sent.value("msg").toString(), QString(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        pane->recordsList()->scrollToBottom();
        screenshot(mainWindow(), "capture-" + QString::number(released.width()));
    }

    // The key the capture menu names opens the capture tool.
    void captureKeyIsTheOneTheMenuNames()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        auto *shot = pane->toolBar()->findChild<ScreenShotWidget *>();
        QVERIFY2(shot && !shot->isVisible(), "made and closed by captureArrivesAsPicture");
        QString entry;
        QTimer::singleShot(0, [&entry] { readNextMenu(&entry); });
        QVERIFY(EkTest::clickWidget(pane->toolBar()->findChild<QPushButton *>("screenShotMenuBtn")));
        const QRegularExpressionMatch named = QRegularExpression("^屏幕截图\\(热键(.+)\\)$").match(entry);
        QVERIFY2(named.hasMatch(), qPrintable(entry));
        mainWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
        QTest::keySequence(mainWindow(), QKeySequence(named.captured(1)));
        QTRY_VERIFY2(shot->isVisible(), qPrintable(named.captured(1)));
        QTest::keyClick(shot, Qt::Key_Escape);
        QTRY_VERIFY(!shot->isVisible());
    }

    // A picture's "另存为" (its right-click menu) starts in the folder of the last upload, not in
    // that of the last download, which it only remembers.
    void pictureSaveAsStartsInTheUploadFolder()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        const QList<RecordContentPicture *> pictures = pane->recordsList()->findChildren<RecordContentPicture *>();
        QVERIFY2(!pictures.isEmpty(), "sent by captureArrivesAsPicture");
        RecordContentPicture *bubble = pictures.last();
        pane->recordsList()->scrollToBottom();
        QTRY_VERIFY(bubble->isVisible());
        QTemporaryDir uploaded;
        QTemporaryDir downloaded;
        QFile file(uploaded.filePath("上次发送.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        SettingsController::getInstance()->setValue("file:///" + uploaded.path(), "uploadpath", "filetranspath");
        SettingsController::getInstance()->setValue(
            QUrl::fromLocalFile(downloaded.path()).toString(), "downloadpath", "filetranspath");
        QTest::mousePress(bubble, Qt::RightButton, Qt::NoModifier, bubble->rect().center());
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr);
        QAction *saveAs = nullptr;
        for (QAction *action : menu->actions())
            saveAs = action->text() == QStringLiteral("另存为") ? action : saveAs;
        QVERIFY(saveAs);
        bool answered = false;
        QString opened;
        QStringList listed;
        QTimer::singleShot(0, [&] {
            answered = EkTest::inspectFileDialog(uploaded.path(), { "上次发送.png" }, kWaitMs, &opened, &listed);
        });
        menu->close();
        saveAs->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs);
        QCOMPARE(opened, uploaded.path());
        QCOMPARE(listed, QStringList { "上次发送.png" });
        QCOMPARE(SettingsController::getInstance()->getValue("downloadpath", "filetranspath").toString(),
            QUrl::fromLocalFile(downloaded.path()).toString());
    }

    void recordedClipArrivesAsVoice()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        const InjectedTone microphone(700, 1.0, this);
        QSignalSpy toneDone(microphone.tone(), &PeerToneSource::finished);
        auto *record = pane->toolBar()->findChild<QPushButton *>("recordBtn");
        QTest::mouseClick(record, Qt::LeftButton);
        QVERIFY(pane->toolBar()->isRecording());
        QVERIFY(record->isChecked());
        screenshot(pane, "recording");
        QVERIFY(toneDone.wait(kWaitMs));
        QTest::mouseClick(record, Qt::LeftButton);
        QVERIFY(!pane->toolBar()->isRecording());
        QVERIFY(!record->isChecked());
        QVERIFY(m_b->waitForSignal("EkMessage.onGetMessage", messageFrom(kA, 1)));
    }

    void remoteControlNeedsADesktopOnly()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        // No viewer installed: the tab says which program is missing and stays.
        Utils::getInstance()->writeConfig("relayHost", "remotedesktop", "127.0.0.1");
        Utils::getInstance()->writeConfig("relayPort", "remotedesktop", m_harness.server().port("relay"));
        Utils::getInstance()->writeConfig("viewer", "remotedesktop", "/nonexistent/ekvo-test-viewer");
        const auto control = [](const QJsonArray &args) {
            return args.at(0).toObject().value("type").toInt() == 9;
        };
        const int controls = m_b->signalCount("EkMessage.onGetMessage", control);
        QTest::mouseClick(pane->titleBar()->button("远程控制"), Qt::LeftButton);
        QVERIFY(pane->waitingForPlatforms());
        // An answer about another colleague leaves the wait alone.
        emit EKSDK_NAMESPACE::EkEnterprise::getInstance()->sigOnlinePlatform(kC, { 1 });
        QVERIFY(pane->waitingForPlatforms());
        QTRY_VERIFY_WITH_TIMEOUT(pane->tabWidget()->_findTab(TabWidget::Vnc) >= 0, kWaitMs);
        QVERIFY(!pane->waitingForPlatforms());
        VncWidget *vnc = pane->findChild<VncWidget *>();
        QVERIFY(vnc);
        QTRY_COMPARE_WITH_TIMEOUT(vnc->statusText(), QString("无法启动远程控制查看程序ekvo-test-viewer，请先安装后再试"), kWaitMs);
        QVERIFY(!vnc->isClosing());
        screenshot(mainWindow(), "remote-control-no-viewer");
        pane->tabWidget()->onCloseVnc();
        QTRY_COMPARE(pane->tabWidget()->_findTab(TabWidget::Vnc), -1);
        // B was asked nothing, nor told of a cancel: the text sent next is the next thing he gets.
        ChatControllerWidget::getInstance()->sendMsg(kB, "没有查看程序");
        QVERIFY(m_b->waitForSignal("EkMessage.onGetMessage",
            [](const QJsonArray &args) { return args.at(0).toObject().value("msg").toString() == "没有查看程序"; }));
        QCOMPARE(m_b->signalCount("EkMessage.onGetMessage", control), controls);

        // B on a mobile device as well: [1, 2] gives the prompt and no tab.
        PeerProcess *phone = m_harness.addPeer(Harness::realTimings());
        QVERIFY(phone);
        QCOMPARE(OrgSteps::logIn(*phone, "wangfang", kPassword).value("result").toInt(-1), 0);
        QVERIFY(!m_harness.server().control(QString("device-platform %1 1").arg(m_harness.server().newestSession(kB.toUInt()))).contains("error"));
        QTest::mouseClick(pane->titleBar()->button("远程控制"), Qt::LeftButton);
        ChatWarnWidget *prompt = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(!pane->waitingForPlatforms(), kWaitMs);
        prompt = pane->recordsList()->promptStrip();
        QVERIFY(prompt && prompt->isVisible());
        QCOMPARE(prompt->findChild<QLabel *>()->text(), QString("对方不在线，或者移动设备在线，不能发起远程控制（协助)！"));
        QCOMPARE(pane->tabWidget()->_findTab(TabWidget::Vnc), -1);
        screenshot(mainWindow(), "remote-refused");
        QVERIFY(phone->stop());
    }

    // 远程协助 or 通话 clicked again while the tab of the one just cancelled still shows its end: a
    // new request goes out, in a new tab.
    void requestRightAfterACancelGoesOut_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("远程协助") << "远程协助";
        QTest::newRow("通话") << "通话";
    }

    void requestRightAfterACancelGoesOut()
    {
        QFETCH(QString, button);
        const bool help = button == "远程协助";
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        Utils::getInstance()->writeConfig("relayHost", "remotedesktop", "127.0.0.1");
        Utils::getInstance()->writeConfig("relayPort", "remotedesktop", m_harness.server().port("relay"));
        Utils::getInstance()->writeConfig("server", "remotedesktop", "/bin/true");
        // A cancelled request's tab shows its end for 2 s, as a person sees it.
        const auto realTimings = ProgramSteps::timingsScaledTo(1);
        const auto requestsAtB = [this, help] {
            int count = 0;
            for (const QJsonObject &line : m_b->lines()) {
                const QString signal = line.value("signal").toString();
                const QJsonObject args = line.value("args").toArray().at(0).toObject();
                if (help)
                    count += signal == "EkMessage.onGetMessage" && args.value("type").toInt() == 9
                        && args.value("extraList").toArray().at(0).toString() == "vnchelp";
                else
                    count += signal == "EkCall.onGetCallMessage" && args.value("cmd").toInt() == CallController::Invite;
            }
            return count;
        };
        const int before = requestsAtB();
        const TabWidget::EXPAND_WINDOW_TYPE kind = help ? TabWidget::Vnc : TabWidget::Calling;
        QTest::mouseClick(pane->titleBar()->button(button), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pane->tabWidget()->page(kind), kWaitMs);
        QWidget *first = pane->tabWidget()->page(kind);
        QTRY_COMPARE_WITH_TIMEOUT(requestsAtB(), before + 1, kWaitMs);
        QTest::mousePress(first->findChild<QPushButton *>("btnCallHangup"), Qt::LeftButton);
        if (help)
            QVERIFY(qobject_cast<VncWidget *>(first)->isClosing());
        else
            QVERIFY(qobject_cast<CallWidget *>(first)->isEnding());
        QPointer<QWidget> ending = first;

        QTest::mouseClick(pane->titleBar()->button(button), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pane->tabWidget()->page(kind) && pane->tabWidget()->page(kind) != ending, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(requestsAtB(), before + 2, kWaitMs);
        QWidget *second = pane->tabWidget()->page(kind);
        if (help) {
            QVERIFY(qobject_cast<VncWidget *>(second)->statusText().startsWith("您正在请求"));
            QVERIFY(!qobject_cast<VncWidget *>(second)->isClosing());
        } else {
            QVERIFY(!qobject_cast<CallWidget *>(second)->isEnding());
        }
        screenshot(mainWindow(), "request-after-cancel-" + QString(help ? "help" : "call"));
        QTest::mousePress(second->findChild<QPushButton *>("btnCallHangup"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(pane->tabWidget()->_findTab(kind), -1, kWaitMs);
    }

    // 远程协助 with no sharing program (x11vnc) to start: the tab says so and 王芳 is not asked.
    void remoteAssistanceWithoutItsProgramSaysSo()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        Utils::getInstance()->writeConfig("relayHost", "remotedesktop", "127.0.0.1");
        Utils::getInstance()->writeConfig("relayPort", "remotedesktop", m_harness.server().port("relay"));
        Utils::getInstance()->writeConfig("server", "remotedesktop", "/nonexistent/ekvo-test-server");
        const int asked = m_b->lines().size();
        QTest::mouseClick(pane->titleBar()->button("远程协助"), Qt::LeftButton);
        VncWidget *vnc = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((vnc = qobject_cast<VncWidget *>(pane->tabWidget()->page(TabWidget::Vnc))), kWaitMs);
        QCOMPARE(vnc->statusText(), QString("无法启动远程协助共享程序ekvo-test-server，请先安装后再试"));
        screenshot(mainWindow(), "remote-assistance-no-program");
        // A line written after it reaches B; nothing asked for help before it.
        QCOMPARE(sendTyped(pane, "那我先装一下").value("msg").toString(), QString("那我先装一下"));
        for (const QJsonObject &line : m_b->lines().mid(asked)) {
            const QJsonObject args = line.value("args").toArray().at(0).toObject();
            QVERIFY2(!(line.value("signal").toString() == "EkMessage.onGetMessage" && args.value("type").toInt() == 9),
                qPrintable(QJsonDocument(line).toJson()));
        }
        QTest::mousePress(vnc->findChild<QPushButton *>("btnCallHangup"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(pane->tabWidget()->_findTab(TabWidget::Vnc), -1, kWaitMs);
    }

    void callsRingInThePaneOrAsAToast()
    {
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        EK_CALL(*m_b, "EkCall.call", { contact(kA) });
        QTRY_VERIFY_WITH_TIMEOUT(pane->tabWidget()->_findTab(TabWidget::Calling) >= 0, kWaitMs);
        WindowManager *toasts = WindowController::getInstance()->getCallComingPrayWindowManager();
        QVERIFY(!toasts->contains(ChatComingPrayWidget::registryKey(kB, ChatComingPrayWidget::IncomingCall)));
        screenshot(mainWindow(), "call-tab");
        // Answering is green, hanging up red.
        const auto tint = [pane](const char *name) {
            auto *button = pane->findChild<QPushButton *>(name);
            const QImage face = button ? button->grab().toImage() : QImage();
            return face.isNull() ? QColor() : face.pixelColor(face.width() - 6, face.height() / 2);
        };
        QVERIFY2(tint("btnCallAgree").green() > tint("btnCallAgree").red() + 40, qPrintable(tint("btnCallAgree").name()));
        QVERIFY2(tint("btnCallHangup").red() > tint("btnCallHangup").green() + 40, qPrintable(tint("btnCallHangup").name()));
        pane->tabWidget()->onCloseCalling();
        QCOMPARE(pane->tabWidget()->_findTab(TabWidget::Calling), -1);
        // B hears the refusal; until then a second call would find A busy.
        QVERIFY(m_b->waitForSignal("EkCall.onGetCallMessage", [](const QJsonArray &args) {
            return args.at(0).toObject().value("cmd").toInt() == CallController::Refused;
        }));

        EK_CALL(*m_c, "EkCall.call", { contact(kA) });
        const QString key = ChatComingPrayWidget::registryKey(kC, ChatComingPrayWidget::IncomingCall);
        QTRY_VERIFY_WITH_TIMEOUT(toasts->contains(key), kWaitMs);
        auto *toast = qobject_cast<ChatComingPrayWidget *>(toasts->get(key));
        QVERIFY(toast && toast->isVisible());
        QCOMPARE(toast->size(), QSize(210, 120));
        screenshot(toast, "call-toast");
        // C's remote-control request beside the call: a toast of its own, the call's stays.
        EK_CALL(*m_c, "EkMessage.sendMessage", { controlTo(kA, { "require", "127.0.0.1", "5998" }) });
        WindowManager *requests = WindowController::getInstance()->getVncComingPrayWindowManager();
        const QString requestKey = ChatComingPrayWidget::registryKey(kC, ChatComingPrayWidget::RemoteControl);
        QTRY_VERIFY_WITH_TIMEOUT(requests->contains(requestKey), kWaitMs);
        auto *request = qobject_cast<ChatComingPrayWidget *>(requests->get(requestKey));
        QVERIFY(request && request != toast && request->isVisible());
        QCOMPARE(request->type(), ChatComingPrayWidget::RemoteControl);
        QCOMPARE(toasts->get(key), toast);
        QCOMPARE(toast->type(), ChatComingPrayWidget::IncomingCall);
        screenshot(request, "control-toast");
        QTest::mouseClick(request->refuseButton(), Qt::LeftButton);
        QVERIFY(m_c->waitForSignal("EkMessage.onGetMessage", [](const QJsonArray &args) {
            const QJsonObject message = args.at(0).toObject();
            return message.value("type").toInt() == 9 && message.value("extraList").toArray().at(0).toString() == "refused";
        }));
        QTRY_VERIFY(!requests->contains(requestKey));
        QVERIFY(toast->isVisible());
        QTest::mouseClick(toast->refuseButton(), Qt::LeftButton);
        QTRY_VERIFY(!toasts->contains(key));
        QVERIFY(m_c->waitForSignal("EkCall.onGetCallMessage", [](const QJsonArray &args) {
            return args.at(0).toObject().value("cmd").toInt() == CallController::Refused;
        }));

        // The toast's "接听" answers the call: C hears it taken, A's pane shows it going on.
        EK_CALL(*m_c, "EkCall.call", { contact(kA) });
        QTRY_VERIFY_WITH_TIMEOUT(toasts->contains(key), kWaitMs);
        toast = qobject_cast<ChatComingPrayWidget *>(toasts->get(key));
        QVERIFY(toast);
        QTest::mouseClick(toast->agreeButton(), Qt::LeftButton);
        QVERIFY(m_c->waitForSignal("EkCall.onGetCallMessage", [](const QJsonArray &args) {
            return args.at(0).toObject().value("cmd").toInt() == CallController::Agreed;
        }));
        ChatWidget *answered = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((answered = shownPane<ChatWidget>()) && answered->peer() == kC, kWaitMs);
        auto *call = answered->findChild<CallWidget *>();
        QVERIFY(call && call->answered());
        QVERIFY(!answered->findChild<QPushButton *>("btnCallAgree")->isVisible());
        screenshot(mainWindow(), "call-answered-from-toast");
        QTest::mousePress(answered->findChild<QPushButton *>("btnCallHangup"), Qt::LeftButton);
        QVERIFY(m_c->waitForSignal("EkCall.onGetCallMessage", [](const QJsonArray &args) {
            return args.at(0).toObject().value("cmd").toInt() == CallController::HungUp;
        }));
        QTRY_COMPARE_WITH_TIMEOUT(answered->tabWidget()->_findTab(TabWidget::Calling), -1, kWaitMs);
    }

    void circlePaneFromTheList()
    {
        m_weekly = createCircle(*m_b, "周会群", { int(kA), kC.toInt() });
        QVERIFY(!m_weekly.isEmpty());
        CircleControllerWidget::getInstance()->getEnCircle("1001");
        CircleChatWidget *pane = openCircleFromTheList(m_weekly);
        QVERIFY(pane);
        QListView *list = middle()->circleList()->listView();
        const auto circleRow = [&] { return circleRowOf(m_weekly); };
        QCOMPARE(pane->circleId(), m_weekly);
        // A member: leave, not dissolve.
        QVERIFY(pane->titleBar()->button("离开群组"));
        QVERIFY(!pane->titleBar()->button("解散群组"));
        QTRY_VERIFY_WITH_TIMEOUT(pane->tabWidget()->_findTab(TabWidget::GroupCard) == 0, kWaitMs);
        auto *card = qobject_cast<CircleInfoWidget *>(pane->tabWidget()->page(TabWidget::GroupCard));
        QTRY_COMPARE_WITH_TIMEOUT(card->memberList()->model()->rowCount(), 3, kWaitMs);
        QVERIFY(card->noticeLabel()->textFormat() == Qt::PlainText);
        screenshot(mainWindow(), "circle");
        // "文件共享" asks for the circle's shared folder.
        QSignalSpy shareAsked(OrgArchController::getInstance(), &OrgArchController::signal_openMyCloudDiskView);
        QTest::mouseClick(pane->titleBar()->button("文件共享"), Qt::LeftButton);
        QCOMPARE(shareAsked.size(), 1);
        QCOMPARE(shareAsked.first(), (QVariantList { m_weekly, "circle" }));

        // "查看名片" on a member's row shows that member's card; the list brings the pane back.
        QListView *members = card->memberList();
        QModelIndex wang;
        for (int row = 0; row < members->model()->rowCount(); ++row) {
            if (members->model()->index(row, 0).data(CircleUserListModel::UserEkidRole).toString() == kB)
                wang = members->model()->index(row, 0);
        }
        QVERIFY(wang.isValid());
        emit members->customContextMenuRequested(members->visualRect(wang).center());
        QMenu *menu = card->contextMenu();
        QTRY_VERIFY(menu && menu->isVisible());
        QAction *openCard = nullptr;
        for (QAction *action : menu->actions())
            openCard = action->text() == "查看名片" ? action : openCard;
        QVERIFY(openCard);
        const QPoint at = menu->actionGeometry(openCard).center();
        QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(!menu->isVisible());
        QCOMPARE(mainWindow()->rightStack()->currentWidget(), mainWindow()->cardPage());
        QCOMPARE(mainWindow()->cardPage()->nameLabel()->text(), QString("王芳"));
        screenshot(mainWindow(), "member-card");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(circleRow()).center());
        QCOMPARE(shownPane<CircleChatWidget>(), pane);
    }

    // The picker's rows, by account number.
    static QHash<QString, AtUserItemWidget *> pickerRows(AtUserListWidget *picker)
    {
        QHash<QString, AtUserItemWidget *> rows;
        for (int row = 0; row < picker->count(); ++row) {
            if (auto *item = qobject_cast<AtUserItemWidget *>(picker->itemWidget(picker->item(row))))
                rows.insert(item->ekid(), item);
        }
        return rows;
    }

    // "@" offers the circle's members, the user among them; typed digits after it offer every
    // member whose card holds them, the circle's creator (王芳, whose card the service made) too.
    void mentionGoesToTheCircle()
    {
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane);
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->setFocus();
        QTest::keyClicks(input, "@");
        AtUserListWidget *picker = pane->toolBar()->atList();
        QTRY_VERIFY(picker->isVisible());
        QVERIFY(picker->count() > 0 && picker->count() <= 5);
        QHash<QString, AtUserItemWidget *> rows = pickerRows(picker);
        QCOMPARE(rows.size(), picker->count());
        QVERIFY2(rows.contains(QString::number(kA)), qPrintable(QStringList(rows.keys()).join(' ')));
        for (AtUserItemWidget *item : qAsConst(rows)) {
            // No empty brackets for a member without a phone. A member the circle's list names
            // without a phone (not chosen in the picker) shows the directory's.
            QVERIFY2(!item->text().endsWith("()"), qPrintable(item->text()));
            const QString phone = QString("1380001%1").arg(item->ekid().right(4));
            QVERIFY2(item->text().endsWith("(" + phone + ")"), qPrintable(item->text()));
        }
        screenshot(mainWindow(), "mention-picker");
        screenshot(picker, "mention-picker-rows");
        QTest::keyClicks(input, "138");
        QTRY_VERIFY(picker->isVisible() && pickerRows(picker).contains(kB));
        QCOMPARE(pickerRows(picker).value(kB)->text(), QString("王芳(13800010002)"));
        screenshot(picker, "mention-picker-typed");
        for (int typed = 0; typed < 4; ++typed)
            QTest::keyClick(input, Qt::Key_Backspace);
        QCOMPARE(input->toPlainText(), QString());
        QTest::keyClicks(input, "@");
        QTRY_VERIFY(picker->isVisible() && pickerRows(picker).contains(kC));
        AtUserItemWidget *lina = pickerRows(picker).value(kC);
        QTest::mousePress(lina, Qt::LeftButton);
        QVERIFY(!picker->isVisible());
        QVERIFY(input->toPlainText().startsWith("@"));
        QVERIFY(!input->toPlainText().contains("@@"));
        typeText(input, "请看议程");
        QTest::keyClick(input, Qt::Key_Return);
        const auto got = m_c->waitForSignal("EkCircle.sigRecvCircleMsg", [](const QJsonArray &args) {
            return args.at(0).toObject().value("msg").toString().endsWith("请看议程");
        });
        QVERIFY(got);
        QCOMPARE(got->at(0).toObject().value("extraList").toArray().first().toString(), kC);
    }

    // The text typed around a picked mention keeps the normal weight; only the mention is bold.
    void textAroundAMentionIsOfNormalWeight()
    {
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane);
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->setFocus();
        QTest::keyClicks(input, "hi all @");
        AtUserListWidget *picker = pane->toolBar()->atList();
        QTRY_VERIFY(picker->isVisible() && pickerRows(picker).contains(kC));
        AtUserItemWidget *picked = pickerRows(picker).value(kC);
        const QString mention = "@" + picked->text().section('(', 0, 0);
        QTest::mousePress(picked, Qt::LeftButton);
        QVERIFY(!picker->isVisible());
        typeText(input, "please look");
        const QString text = input->toPlainText();
        QCOMPARE(text, "hi all " + mention + " please look");
        screenshot(pane->toolBar(), "mention-weights");
        const int mentionAt = text.indexOf(mention);
        for (int i = 0; i < text.size(); ++i) {
            QTextCursor cursor(input->document());
            cursor.setPosition(i + 1);
            const int weight = cursor.charFormat().fontWeight();
            const bool inMention = i >= mentionAt && i < mentionAt + mention.size();
            QVERIFY2(inMention ? weight > QFont::Normal : weight == QFont::Normal,
                qPrintable(QStringLiteral("%1 at %2: weight %3").arg(text.at(i)).arg(i).arg(weight)));
        }
        input->clear();
    }

    void mentionOfTheUserShowsInTheStrip()
    {
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane);
        const QRegularExpression fromB(QString("circle message ekid=10002 circle=%1 ").arg(m_weekly));
        int sent = m_harness.server().countLogLines(fromB);
        QStringList uuids;
        for (const QString &text : { QString("@张伟 第一件事"), QString("@张伟 第二件事 <b>粗</b>") }) {
            uuids << QUuid::createUuid().toString();
            EK_CALL(*m_b, "EkCircle.sendCircleMsg",
                { QJsonObject { { "circleid", m_weekly.toInt() }, { "msgid", 700 + text.size() },
                    { "uuid", uuids.last() }, { "msg", text }, { "type", 0 },
                    { "extraList", QJsonArray { "10001" } } } });
            QVERIFY(m_harness.server().waitForLog(fromB, ++sent, kWaitMs));
        }
        ChatWarnWidget *strip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((strip = pane->recordsList()->mentionStrip()) && strip->isVisible()
                && strip->findChild<QLabel *>()->text().endsWith("第一件事")
                && pane->recordsList()->pendingMentions() == 1,
            kWaitMs);
        // The strip pushes the rows down: the time row above the first message stays in view.
        QVERIFY2(pane->recordsList()->viewport()->y() >= strip->height(),
            qPrintable(QString("%1 %2").arg(pane->recordsList()->viewport()->y()).arg(strip->height())));
        screenshot(mainWindow(), "mention-strip");
        QTest::mouseClick(strip, Qt::LeftButton);
        // The mentioning message's row comes into view and the next alert shows.
        RecordsList *list = pane->recordsList();
        QVERIFY(list->rowOfMsgId(QUuid(uuids.first()).toString()) >= 0);
        QCOMPARE(list->currentRow(), list->rowOfMsgId(QUuid(uuids.first()).toString()));
        QTRY_VERIFY(strip->findChild<QLabel *>()->text().contains("第二件事"));
        QTest::mouseClick(strip, Qt::LeftButton);
        QVERIFY(!strip->isVisible());
        QCOMPARE(pane->recordsList()->viewport()->y(), 0);
        QVERIFY(CircleControllerWidget::getInstance()->getAtMsgAlert(m_weekly).isEmpty());
    }

    // Closing the circle's chat (the main window's close button) counts the mentions it holds as
    // seen, in the store too; the pane shows none when the tray brings the window back.
    void mentionsAreSeenWhenThePaneCloses()
    {
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane && pane->circleId() == m_weekly);
        const QRegularExpression fromB(QString("circle message ekid=10002 circle=%1 ").arg(m_weekly));
        int sent = m_harness.server().countLogLines(fromB);
        for (const QString &text : { QString("@张伟 第三件事"), QString("@张伟 第四件事") }) {
            EK_CALL(*m_b, "EkCircle.sendCircleMsg",
                { QJsonObject { { "circleid", m_weekly.toInt() }, { "msgid", 800 + text.size() },
                    { "uuid", QUuid::createUuid().toString() }, { "msg", text }, { "type", 0 },
                    { "extraList", QJsonArray { "10001" } } } });
            QVERIFY(m_harness.server().waitForLog(fromB, ++sent, kWaitMs));
        }
        ChatWarnWidget *strip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((strip = pane->recordsList()->mentionStrip()) && strip->isVisible()
                && CircleControllerWidget::getInstance()->getAtMsgAlert(m_weekly).size() == 2,
            kWaitMs);
        const QString unread = "select count(*) from circlemsg where circleid = ? and send = 0 and atread = 0";
        QCOMPARE(ProgramSteps::count(unread, { m_weekly }), 2);

        QTest::mouseClick(mainWindow()->sysTools()->closeButton(), Qt::LeftButton);
        QVERIFY(mainWindow()->isHidden());
        QCOMPARE(ProgramSteps::count(unread, { m_weekly }), 0);
        QVERIFY(CircleControllerWidget::getInstance()->getAtMsgAlert(m_weekly).isEmpty());

        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("打开主面板")));
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        QCOMPARE(shownPane<CircleChatWidget>(), pane);
        QTRY_VERIFY(pane->recordsList()->isVisible());
        QVERIFY(!strip->isVisible());
        QCOMPARE(pane->recordsList()->pendingMentions(), 0);
        screenshot(mainWindow(), "mentions-seen");
    }

    // The circle's rows (A's own bubbles among them) fit the records list after the 通讯录 and 应用
    // tabs have hidden and shown the pane: none reaches past the list's right edge.
    void rowsFitThePaneAfterOtherTabs()
    {
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane && pane->circleId() == m_weekly);
        RecordsList *records = pane->recordsList();
        QVERIFY(records->count() > 0);
        const auto rowsOverflow = [records] {
            QStringList wide;
            for (int row = 0; row < records->count(); ++row) {
                const QWidget *widget = records->itemWidget(records->item(row));
                if (widget && widget->isVisible() && widget->geometry().right() >= records->viewport()->width())
                    wide << QString("%1: %2 of %3").arg(row).arg(widget->geometry().right()).arg(records->viewport()->width());
            }
            return wide;
        };
        QCOMPARE(rowsOverflow(), QStringList());
        for (int tab : { 2, 4, 2, 4, 3 }) {
            clickTab(tab);
            QApplication::processEvents();
        }
        QListView *list = middle()->circleList()->listView();
        QModelIndex circleRow;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->index(row, 0).data(260).toString() == m_weekly)
                circleRow = list->model()->index(row, 0);
        }
        QVERIFY(circleRow.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(circleRow).center());
        QCOMPARE(shownPane<CircleChatWidget>(), pane);
        QTRY_VERIFY(records->isVisible());
        QApplication::processEvents();
        screenshot(mainWindow(), "circle-after-tabs");
        QCOMPARE(rowsOverflow(), QStringList());
        mainWindow()->showMaximized();
        QTRY_VERIFY(mainWindow()->isMaximized());
        QApplication::processEvents();
        QCOMPARE(rowsOverflow(), QStringList());
        mainWindow()->showNormal();
        QTRY_VERIFY(!mainWindow()->isMaximized());
    }

    // A circle text the service takes and never answers turns failed when the time-out has
    // passed, while the connection stays up; "重发" sends it again to the members.
    void unansweredCircleTextTimesOut()
    {
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane && pane->circleId() == m_weekly);
        RecordsList *records = pane->recordsList();
        const QString text = QStringLiteral("没有回音的群消息");
        const QString stateOf = QStringLiteral("select msgstate from circlemsg where msg = ?");
        QSignalSpy heart(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::HeartStat);
        m_harness.server().control("silence 97 on");
        auto answerAgain = qScopeGuard([this] { m_harness.server().control("silence 97 off"); });
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->setFocus();
        typeText(input, text);
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(stateOf, { text }), 7, kWaitMs);
        QVERIFY(!heart.contains(QVariantList { 1 }));
        QCOMPARE(OnlineStatController::getInstance()->getOnlineStat(), 0);
        const QString guid = ProgramSteps::row("select msgid from circlemsg where msg = ?", { text }).value("msgid").toString();
        RecordContentText *failed = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((failed = ProgramSteps::bubbleOf<RecordContentText>(records, guid)) && failed->resendLink()
                && failed->resendLink()->isVisible() && (!failed->spinner() || failed->spinner()->isHidden()),
            kWaitMs);
        records->scrollToBottom();
        screenshot(mainWindow(), "circle-timed-out-text");

        m_harness.server().control("silence 97 off");
        QLabel *link = failed->resendLink();
        QTRY_VERIFY(records->viewport()->rect().contains(link->mapTo(records->viewport(), link->rect().center())));
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
        QVERIFY(m_c->waitForSignal("EkCircle.sigRecvCircleMsg",
            [&text](const QJsonArray &args) { return args.at(0).toObject().value("msg").toString() == text; }));
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(stateOf, { text }), 2, kWaitMs);
    }

    // A circle text the service never took turns failed when the connection is lost. Its bubble
    // shows "重发" whole, beside the bubble's frame, and a click on it sends the text again to the
    // members; the row comes back at the end. The bubble's menu asks the service for the circle's
    // history and deletes a record from the circle.
    void circleBubbleActionsReachTheCircle()
    {
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane && pane->circleId() == m_weekly);
        RecordsList *records = pane->recordsList();
        const QString text = QStringLiteral("断线前写的");
        const QString stateOf = QStringLiteral("select msgstate from circlemsg where msg = ?");
        m_harness.server().control("silence 97 on");
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->setFocus();
        typeText(input, text);
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(stateOf, { text }), 0, kWaitMs);
        const QString guid = ProgramSteps::row("select msgid from circlemsg where msg = ?", { text }).value("msgid").toString();
        QVERIFY(ProgramSteps::muteOwnHeartbeats(m_harness.server()));
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(stateOf, { text }), 7, kWaitMs);
        // The loss is noticed before the heartbeats are answered again: else the re-login it starts
        // comes after the session looked whole, and the resend goes out on the connection it drops.
        QTRY_VERIFY_WITH_TIMEOUT(!ProgramSteps::sessionBeats(), kWaitMs);
        m_harness.server().control("silence 97 off");
        m_harness.server().control("unmute-heartbeat");
        QTRY_VERIFY_WITH_TIMEOUT(
            ProgramSteps::sessionBeats() && OnlineStatController::getInstance()->getOnlineStat() == 0, kWaitMs);
        RecordContentText *failed = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((failed = ProgramSteps::bubbleOf<RecordContentText>(records, guid)) && failed->resendLink()
                && failed->resendLink()->isVisible(),
            kWaitMs);
        records->scrollToBottom();
        QLabel *link = failed->resendLink();
        QTRY_VERIFY(link->isVisible() && records->viewport()->rect().contains(link->mapTo(records->viewport(), link->rect().center())));
        QVERIFY(failed->grab().save(EkTest::screenshotPath("chatpanes-circle-failed-bubble.png")));
        // The whole link shows: the bubble's frame begins right of it and of the failure mark.
        QVERIFY2(failed->getSendDrawStartX() >= link->geometry().right() + 1,
            qPrintable(QString("frame at %1, link to %2").arg(failed->getSendDrawStartX()).arg(link->geometry().right())));
        QVERIFY2(failed->getSendDrawStartX() >= failed->failedMark()->geometry().right() + 1,
            qPrintable(QString("frame at %1, mark to %2").arg(failed->getSendDrawStartX()).arg(failed->failedMark()->geometry().right())));
        screenshot(mainWindow(), "circle-failed-text");

        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
        QVERIFY(m_c->waitForSignal("EkCircle.sigRecvCircleMsg",
            [&text](const QJsonArray &args) { return args.at(0).toObject().value("msg").toString() == text; }));
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(stateOf, { text }), 2, kWaitMs);
        const auto sentAgain = [records, &guid] {
            RecordContentText *bubble = ProgramSteps::bubbleOf<RecordContentText>(records, guid);
            return bubble && (!bubble->resendLink() || bubble->resendLink()->isHidden());
        };
        QTRY_VERIFY_WITH_TIMEOUT(sentAgain(), kWaitMs);
        int lastRecord = records->count() - 1;
        while (lastRecord >= 0 && records->itemKind(lastRecord) != RecordsList::RecordItem)
            --lastRecord;
        QCOMPARE(records->rowOfMsgId(guid), lastRecord);
        records->scrollToBottom();
        screenshot(mainWindow(), "circle-resent-text");

        // The service's history is asked for, and its answer read into the circle: the rows are made
        // anew then, so the next bubble is looked up after that.
        const QRegularExpression asked(QString("circle history ekid=%1 room=%2 ").arg(kA).arg(m_weekly));
        const int before = m_harness.server().countLogLines(asked);
        QSignalSpy reread(CircleControllerWidget::getInstance()->getMsgModel(m_weekly, 0), &CircleMsgBaseListModel::sigUpdateList);
        QVERIFY(chooseFromBubbleMenu(ProgramSteps::bubbleOf<RecordContentText>(records, guid), "获取漫游消息"));
        QVERIFY(m_harness.server().waitForLog(asked, before + 1, kWaitMs));
        QVERIFY(reread.count() || reread.wait(kWaitMs));
        QApplication::processEvents();

        QVERIFY(chooseFromBubbleMenu(ProgramSteps::bubbleOf<RecordContentText>(records, guid), "删除"));
        QTRY_COMPARE(records->rowOfMsgId(guid), -1);
        QCOMPARE(ProgramSteps::count("select nodisplay from circlemsg where msgid = ?", { guid }), 2);
        // One of 李娜's deleted in 消息记录 leaves the pane too.
        const QString fromC = QUuid::createUuid().toString();
        EK_CALL(*m_c, "EkCircle.sendCircleMsg",
            { QJsonObject { { "circleid", m_weekly.toInt() }, { "msgid", 901 }, { "uuid", fromC },
                { "msg", QStringLiteral("群里这条要删掉") }, { "type", 0 } } });
        deleteOnTheHistoryPage(pane->toolBar(), pane->tabWidget(), records, QUuid(fromC).toString(), "circle-history-deleted");
        QCOMPARE(ProgramSteps::count("select nodisplay from circlemsg where msgid = ?", { QUuid(fromC).toString() }), 2);
        // Read again, the circle's records leave it out.
        CircleControllerWidget::getInstance()->updateMsgModel(m_weekly, 0);
        emit CircleControllerWidget::getInstance()->getMsgModel(m_weekly, 0)->sigUpdateList();
        QVERIFY(records->count() > 0);
        QCOMPARE(records->rowOfMsgId(guid), -1);
        // One deleted in the pane leaves the open 消息记录.
        const QString inPane = QUuid::createUuid().toString();
        EK_CALL(*m_c, "EkCircle.sendCircleMsg",
            { QJsonObject { { "circleid", m_weekly.toInt() }, { "msgid", 902 }, { "uuid", inPane },
                { "msg", QStringLiteral("群里在窗口里删掉") }, { "type", 0 } } });
        deleteInThePaneBesideTheHistory(pane->toolBar(), pane->tabWidget(), records, QUuid(inPane).toString(),
            "circle-pane-deleted");
    }

    // "清屏" on a bubble empties the circle's pane for good: the next message that reads the
    // circle again brings only itself; the history keeps what was cleared, and not what was
    // deleted before.
    void clearedCircleStaysClear()
    {
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane && pane->circleId() == m_weekly);
        RecordsList *records = pane->recordsList();
        const QString shownCount = QStringLiteral("select count(*) from circlemsg where circleid = ? and nodisplay = 0");
        const int before = ProgramSteps::count(shownCount, { m_weekly });
        QVERIFY(before > 0);
        const QString deletedCount = QStringLiteral("select count(*) from circlemsg where circleid = ? and nodisplay = 2");
        const int deleted = ProgramSteps::count(deletedCount, { m_weekly });
        QVERIFY(deleted > 0);
        const QString newest = ProgramSteps::row(
            "select msgid from circlemsg where circleid = ? and nodisplay = 0 order by id desc limit 1", { m_weekly })
                                   .value("msgid")
                                   .toString();
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::bubbleOf<RecordContentBase>(records, newest), kWaitMs);
        records->scrollToBottom();
        QVERIFY(chooseFromBubbleMenu(ProgramSteps::bubbleOf<RecordContentBase>(records, newest), "清屏"));
        QTRY_COMPARE(records->rowOfMsgId(newest), -1);
        QCOMPARE(ProgramSteps::count(shownCount, { m_weekly }), 0);
        // What was deleted before stays deleted.
        QCOMPARE(ProgramSteps::count("select count(*) from circlemsg where circleid = ? and nodisplay = 1", { m_weekly }),
            before);
        QCOMPARE(ProgramSteps::count(deletedCount, { m_weekly }), deleted);

        const QString uuid = QUuid::createUuid().toString();
        EK_CALL(*m_c, "EkCircle.sendCircleMsg",
            { QJsonObject { { "circleid", m_weekly.toInt() }, { "msgid", 901 }, { "uuid", uuid }, { "msg", "清屏之后" },
                { "type", 0 }, { "extraList", QJsonArray() } } });
        QTRY_VERIFY_WITH_TIMEOUT(records->rowOfMsgId(uuid) >= 0, kWaitMs);
        int shown = 0;
        for (int row = 0; row < records->count(); ++row)
            shown += records->itemKind(row) == RecordsList::RecordItem ? 1 : 0;
        QCOMPARE(shown, 1);
        QCOMPARE(records->rowOfMsgId(newest), -1);
        screenshot(mainWindow(), "circle-cleared");
    }

    // Leaving closes the pane, and the conversation leaves the 消息 list: nothing reopens it.
    void leavingClosesThePane()
    {
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane);
        MessageListModel *conversations = MessageListController::getInstance()->model();
        QVERIFY(conversations->indexById(m_weekly, 1).isValid());
        QPointer<CircleChatWidget> watched = pane;
        answerNextQuestion(QMessageBox::Ok);
        QTest::mouseClick(pane->titleBar()->button("离开群组"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!watched, kWaitMs);
        const QString key = WindowController::getInstance()->getCircleChatWindowManager()->getKey(QVariantMap { { "ekid", m_weekly } });
        QVERIFY(!WindowController::getInstance()->getCircleChatWindowManager()->contains(key));
        QTRY_VERIFY(!conversations->indexById(m_weekly, 1).isValid());
        clickTab(1);
        screenshot(mainWindow(), "circle-left-list");
    }

    // The organisation's list shows 周会群 again after A left it: its pane opens from the 群组 tab
    // but says that A is not in it and takes no input.
    void aLeftCircleListedAgainTakesNoInput()
    {
        CircleControllerWidget::getInstance()->getEnCircle("1001");
        clickTab(3);
        QListView *list = middle()->circleList()->listView();
        QModelIndex circleRow;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                if (list->model()->index(row, 0).data(260).toString() == m_weekly)
                    return (circleRow = list->model()->index(row, 0)).isValid();
            }
            return false;
        }(), kWaitMs);
        // Its members are read again as it is new to the list: A is not among them.
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from circleuser where circleid = ?", { m_weekly }), 2, kWaitMs);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(circleRow).center());
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane && pane->circleId() == m_weekly);
        QTRY_VERIFY(pane->goneBar()->isVisible());
        QCOMPARE(pane->goneBar()->text(), QString("您已不在此群组中，无法发送消息"));
        QVERIFY(!pane->toolBar()->isEnabled());
        screenshot(mainWindow(), "circle-left-listed-again");
    }

    // 张伟's own circle: he publishes the notice and removes a member after the question.
    void administratorPublishesAndRemoves()
    {
        auto *facade = EKSDK_NAMESPACE::EkCircle::getInstance();
        QSignalSpy saved(facade, &EKSDK_NAMESPACE::EkCircle::saveResult);
        facade->saveCircle(QVariantMap { { "type", 1 }, { "name", "项目群" }, { "roomtype", 5 }, { "property", 1 }, { "orgid", 1001 } });
        QVERIFY(saved.wait(kWaitMs));
        m_project = QString::number(saved.first().first().toMap().value("circleid").toInt());
        QSignalSpy managed(facade, &EKSDK_NAMESPACE::EkCircle::manageUserResult);
        facade->manageCircleUser(QVariantMap { { "type", 0 }, { "circleid", m_project.toInt() },
            { "userlist", QVariantList { QVariantMap { { "userekid", 10002 }, { "usertype", 0 }, { "name", "王芳" } },
                              QVariantMap { { "userekid", 10003 }, { "usertype", 0 }, { "name", "李娜" } } } } });
        QVERIFY(managed.wait(kWaitMs));
        CircleControllerWidget::getInstance()->getEnCircle("1001");
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from circleuser where circleid = ?", { m_project }), 3, kWaitMs);

        emit Core::getInstance()->openCircleChatView(m_project, "项目群", 5, true);
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane && pane->circleId() == m_project);
        QVERIFY(pane->titleBar()->button("解散群组"));
        QTRY_VERIFY_WITH_TIMEOUT(pane->tabWidget()->_findTab(TabWidget::GroupCard) >= 0, kWaitMs);
        auto *card = qobject_cast<CircleInfoWidget *>(pane->tabWidget()->page(TabWidget::GroupCard));
        QTRY_COMPARE_WITH_TIMEOUT(card->memberList()->model()->rowCount(), 3, kWaitMs);

        // Editing keeps the card as wide as before: its member rows are not cut.
        QApplication::processEvents();
        const int cardWidth = card->width();
        QVERIFY(EkTest::clickWidget(card->findChild<QPushButton *>("editNoticeBtn")));
        QVERIFY(card->noticeEditor()->isVisible());
        const QString notice = "周五 <b>开会</b> https://example.invalid";
        card->noticeEditor()->setPlainText(notice);
        QApplication::processEvents();
        screenshot(mainWindow(), "notice-editing");
        QCOMPARE(card->width(), cardWidth);
        QVERIFY(EkTest::clickWidget(card->findChild<QPushButton *>("saveNoticeBtn")));
        QVERIFY(!card->noticeEditor()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(card->noticeLabel()->text(), notice, kWaitMs);
        QVERIFY(!card->dateLabel()->text().isEmpty());
        QVERIFY(!card->noticeLabel()->openExternalLinks());

        // The menu opens on a row only; removing asks first.
        QListView *members = card->memberList();
        emit members->customContextMenuRequested(QPoint(10, members->viewport()->height() - 3));
        QVERIFY(!card->contextMenu() || !card->contextMenu()->isVisible());
        QModelIndex lina;
        for (int row = 0; row < members->model()->rowCount(); ++row) {
            if (members->model()->index(row, 0).data(CircleUserListModel::UserEkidRole).toString() == kC)
                lina = members->model()->index(row, 0);
        }
        QVERIFY(lina.isValid());
        emit members->customContextMenuRequested(members->visualRect(lina).center());
        QMenu *menu = card->contextMenu();
        QTRY_VERIFY(menu && menu->isVisible());
        QStringList entries;
        QAction *remove = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            entries << action->text();
            if (action->text() == "删除成员")
                remove = action;
        }
        QCOMPARE(entries, QStringList({ "发送消息", "添加成员", "删除成员", "查看名片", "@TA" }));
        screenshot(mainWindow(), "member-menu");
        menu->hide();
        QSignalSpy removals(facade, &EKSDK_NAMESPACE::EkCircle::manageUserResult);
        answerNextQuestion(QMessageBox::Cancel);
        remove->trigger();
        QCOMPARE(members->model()->rowCount(), 3);
        answerNextQuestion(QMessageBox::Ok);
        remove->trigger();
        QVERIFY(removals.wait(kWaitMs));
        QCOMPARE(removals.size(), 1);
        QCOMPARE(removals.first().first().toMap().value("type").toInt(), 2);
        screenshot(mainWindow(), "circle-admin");
        QTRY_COMPARE_WITH_TIMEOUT(members->model()->rowCount(), 2, kWaitMs);

        // "添加成员" picks her again from the colleagues.
        QVERIFY(card->addButton()->isVisible());
        QTest::mouseClick(card->addButton(), Qt::LeftButton);
        AddCircleUserDialog *picker = nullptr;
        QTRY_VERIFY((picker = mainWindow()->findChild<AddCircleUserDialog *>()) && picker->isVisible());
        typeText(picker->searchEdit(), "李娜");
        QTRY_COMPARE(picker->resultList()->count(), 1);
        picker->resultList()->item(0)->setCheckState(Qt::Checked);
        screenshot(picker, "add-member");
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        QVERIFY(removals.wait(kWaitMs));
        QCOMPARE(removals.last().first().toMap().value("type").toInt(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(members->model()->rowCount(), 3, kWaitMs);
        QVERIFY(members->model()->match(members->model()->index(0, 0), CircleUserListModel::UserEkidRole, kC).size() == 1);
    }

    // The add-member dialog's failures: each shows its message, keeps the dialog open with the
    // ticks, and adds no one. Off line the dialog asks nothing of the service.
    void addMemberFailuresStayInTheDialog_data()
    {
        QTest::addColumn<QString>("faultOn");
        QTest::addColumn<QString>("faultOff");
        QTest::addColumn<QString>("prompt");
        // What the stand-in logs of the request; empty when it must get none.
        QTest::addColumn<QString>("serverLog");
        QTest::newRow("refused") << "circle-members-refuse on" << "circle-members-refuse off" << "提交成员列表失败!"
                                 << "circle members ekid=10001 circle=\\d+ change=0 count=0 result=3";
        QTest::newRow("no answer") << "silence 92 on" << "silence 92 off" << "操作超时!"
                                   << "command 92 unanswered";
        QTest::newRow("off line") << "mute-heartbeat" << "unmute-heartbeat" << "您已离线，请上线后重试！" << QString();
    }

    void addMemberFailuresStayInTheDialog()
    {
        QFETCH(QString, faultOn);
        QFETCH(QString, faultOff);
        QFETCH(QString, prompt);
        QFETCH(QString, serverLog);
        const bool offLine = serverLog.isEmpty();
        CircleInfoWidget *card = nullptr;
        QPointer<AddCircleUserDialog> picker;
        const auto closeDialog = qScopeGuard([&picker] { delete picker; });
        openAddMemberDialogTickingLiuYang(card, picker);
        if (QTest::currentTestFailed())
            return;

        DevServerProcess &server = m_harness.server();
        const QRegularExpression requests("recv tcp/sub [^ ]+ cmd=92 ");
        const int asked = server.countLogLines(requests);
        const QRegularExpression answer(serverLog);
        const int answered = offLine ? 0 : server.countLogLines(answer);
        QVERIFY(!server.control(faultOn).contains("error"));
        auto restore = qScopeGuard([&server, faultOff] { server.control(faultOff); });
        if (offLine)
            QTRY_VERIFY_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStat() != 0, kWaitMs);

        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(picker->promptLabel()->isVisible(), kWaitMs);
        QCOMPARE(picker->promptLabel()->text(), prompt);
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->chosen(), QStringList { "10004" });
        QVERIFY(picker->okButton()->isEnabled());
        screenshot(picker, "add-member-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        if (offLine)
            QCOMPARE(server.countLogLines(requests), asked);
        else
            QVERIFY(server.waitForLog(answer, answered + 1, kWaitMs));
        QCOMPARE(card->memberList()->model()->rowCount(), 3);
        restore.dismiss();
        QVERIFY(!server.control(faultOff).contains("error"));
        if (offLine) {
            QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStat(), 0, kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(EKSDK_NAMESPACE::EkGlobal::getInstance()->getLoginStatus() == 1, kWaitMs);
        }
    }

    // The card of 张伟's circle: a notice that wraps shows whole. Its add-member dialog: members
    // show ticked and fixed, a tick outlives the next search, and the new member is stored with a
    // card that carries the phone.
    // An addition the service answers after the dialog gave up ("操作超时!") is taken as it comes:
    // the dialog closes and the new member shows, as when the answer comes in time.
    void addMemberAnsweredLateStillAdds()
    {
        CircleInfoWidget *card = nullptr;
        QPointer<AddCircleUserDialog> picker;
        const auto closeDialog = qScopeGuard([&picker] { delete picker; });
        openAddMemberDialogTickingLiuYang(card, picker);
        if (QTest::currentTestFailed())
            return;
        QAbstractItemModel *members = card->memberList()->model();

        DevServerProcess &server = m_harness.server();
        QVERIFY(!server.control("hold 92 on").contains("error"));
        auto release = qScopeGuard([&server] { server.control("hold 92 off"); });
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(picker->promptLabel()->isVisible(), kWaitMs);
        QCOMPARE(picker->promptLabel()->text(), QString("操作超时!"));
        release.dismiss();
        QVERIFY(!server.control("hold 92 off").contains("error"));
        QTRY_VERIFY_WITH_TIMEOUT(!picker, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(members->rowCount(), 4, kWaitMs);

        // 刘洋 leaves again, for the cases after this one.
        CircleControllerWidget::getInstance()->manageCircleUser(QVariantMap { { "type", 2 }, { "circleid", m_project },
            { "userlist", QVariantList { QVariantMap { { "userekid", "10004" }, { "usertype", 0 }, { "name", "刘洋" } } } } });
        QTRY_COMPARE_WITH_TIMEOUT(members->rowCount(), 3, kWaitMs);
    }

    void addMemberDialogKnowsTheCircle()
    {
        CircleChatWidget *pane = shownPane<CircleChatWidget>();
        QVERIFY(pane && pane->circleId() == m_project);
        auto *card = qobject_cast<CircleInfoWidget *>(pane->tabWidget()->page(TabWidget::GroupCard));
        QVERIFY(card);
        // The notice published before wraps; all of its lines show.
        QLabel *notice = card->noticeLabel();
        QVERIFY(notice->heightForWidth(notice->width()) > notice->fontMetrics().height() * 3 / 2);
        QTRY_VERIFY(notice->height() >= notice->heightForWidth(notice->width()));
        QListView *members = card->memberList();
        QTRY_COMPARE_WITH_TIMEOUT(members->model()->rowCount(), 3, kWaitMs);
        QTest::mouseClick(card->addButton(), Qt::LeftButton);
        QPointer<AddCircleUserDialog> picker;
        QTRY_VERIFY((picker = mainWindow()->findChild<AddCircleUserDialog *>()) && picker->isVisible());
        QVERIFY(!picker->okButton()->isEnabled());

        // Searches as a table: what each shows and whether it may be ticked.
        const struct
        {
            QString key;
            QString shown;
            bool member;
        } searches[] = { { "王芳", "王芳", true }, { "刘洋", "刘洋", false }, { "李娜", "李娜", true } };
        for (const auto &search : searches) {
            picker->searchEdit()->clear();
            typeText(picker->searchEdit(), search.key);
            QTRY_COMPARE(picker->resultList()->count(), 1);
            const QListWidgetItem *row = picker->resultList()->item(0);
            QVERIFY(row->text().startsWith(search.shown));
            QCOMPARE(row->text().endsWith("（已是成员）"), search.member);
            QCOMPARE(bool(row->flags() & Qt::ItemIsEnabled), !search.member);
            QCOMPARE(row->checkState() == Qt::Checked, search.member);
        }
        // A member's row cannot be unticked by a click.
        picker->searchEdit()->clear();
        typeText(picker->searchEdit(), "王芳");
        QTRY_COMPARE(picker->resultList()->count(), 1);
        QListWidget *list = picker->resultList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
        QCOMPARE(list->item(0)->checkState(), Qt::Checked);
        QVERIFY(picker->chosen().isEmpty());

        picker->searchEdit()->clear();
        typeText(picker->searchEdit(), "刘洋");
        QTRY_COMPARE(list->count(), 1);
        list->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(picker->okButton()->text(), QString("确定(1)"));
        picker->searchEdit()->clear();
        typeText(picker->searchEdit(), "王芳");
        QTRY_VERIFY(list->count() == 1 && list->item(0)->text().startsWith("王芳"));
        picker->searchEdit()->clear();
        typeText(picker->searchEdit(), "刘洋");
        QTRY_VERIFY(list->count() == 1 && list->item(0)->text().startsWith("刘洋"));
        QCOMPARE(list->item(0)->checkState(), Qt::Checked);
        QCOMPARE(picker->chosen(), QStringList { "10004" });
        screenshot(picker, "add-member-ticked");

        // The dialog waits for the service's answer as long as a person would: at a tenth of the
        // clock a loaded machine's answer comes after it gave up.
        const auto realTimings = ProgramSteps::timingsScaledTo(1);
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!picker, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(members->model()->rowCount(), 4, kWaitMs);
        const QString phone = ProgramSteps::row("select phone from emp where ekid = '10004'").value("phone").toString();
        QVERIFY(!phone.isEmpty());
        // The card the member's row and its "查看名片" read.
        const QModelIndexList added = members->model()->match(members->model()->index(0, 0), CircleUserListModel::UserEkidRole, "10004");
        QCOMPARE(added.size(), 1);
        const QVariantMap stored = added.first().data(CircleUserListModel::UserNameRole).toMap();
        QCOMPARE(stored.value("name").toString(), QString("刘洋"));
        QCOMPARE(stored.value("phone").toString(), phone);
        screenshot(mainWindow(), "member-added");
    }

    // A circle A is removed from, or that B dissolves, loses its pane while another pane shows.
    void hiddenPaneOfALostCircleCloses_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("answerType");
        QTest::newRow("removed") << "EkCircle.manageCircleUser" << "EkCircle.manageUserResult" << 2;
        QTest::newRow("dissolved") << "EkCircle.cancelCircle" << "EkCircle.cancelResult" << 0;
    }

    void hiddenPaneOfALostCircleCloses()
    {
        QFETCH(QString, call);
        QFETCH(QString, answer);
        QFETCH(int, answerType);
        const QString circle = createCircle(*m_b, QString("临时群 ") + QTest::currentDataTag(), { int(kA) });
        QVERIFY(!circle.isEmpty());
        CircleControllerWidget::getInstance()->getEnCircle("1001");
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from circleuser where circleid = ?", { circle }), 2, kWaitMs);
        emit Core::getInstance()->openCircleChatView(circle, "临时群", 5, false);
        QPointer<CircleChatWidget> hidden = shownPane<CircleChatWidget>();
        QVERIFY(hidden && hidden->circleId() == circle);
        emit Core::getInstance()->openChatView(kB, "王芳", false, false, QString());
        ChatWidget *shown = shownPane<ChatWidget>();
        QVERIFY(shown);

        QJsonObject request { { "circleid", circle.toInt() } };
        if (call == "EkCircle.manageCircleUser") {
            request.insert("type", 2);
            request.insert("userlist", QJsonArray { QJsonObject { { "userekid", int(kA) }, { "usertype", 0 }, { "name", "张伟" } } });
        }
        const QString failure = OrgSteps::callFails(*m_b, call, { request });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(m_b->waitForSignal(answer, OrgSteps::with({ { "type", answerType }, { "result", 0 } })));
        QTRY_VERIFY_WITH_TIMEOUT(!hidden, kWaitMs);
        WindowManager *panes = WindowController::getInstance()->getCircleChatWindowManager();
        QVERIFY(!panes->contains(panes->getKey(QVariantMap { { "ekid", circle } })));
        QCOMPARE(shownPane<ChatWidget>(), shown);
    }

    // Notices 王芳 saves in her circle reach A's card: the one saved before the card is built
    // comes with the card's question, a later one by the service's push to the open card.
    void noticeOfAnotherMemberShowsInTheCard()
    {
        const QString circle = createCircle(*m_b, "公告群", { int(kA) });
        QVERIFY(!circle.isEmpty());
        const auto bSaves = [this, circle](const QString &text) {
            static int packid = 40;
            const QString failure = OrgSteps::callFails(*m_b, "EkCircle.sendNotice",
                { QJsonObject { { "circleid", circle }, { "packid", ++packid }, { "notice", QJsonObject { { "gonggao", text } } } } });
            return failure.isEmpty() && bool(m_b->waitForSignal("EkCircle.sendNoticeResult", OrgSteps::with({ { "packid", packid }, { "result", 0 } })));
        };
        const QString first = "本周五下午三点 全员会议";
        QVERIFY(bSaves(first));
        CircleControllerWidget::getInstance()->getEnCircle("1001");
        CircleChatWidget *pane = openCirclePane(circle, kWaitMs);
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(pane->tabWidget()->_findTab(TabWidget::GroupCard) >= 0, kWaitMs);
        auto *card = qobject_cast<CircleInfoWidget *>(pane->tabWidget()->page(TabWidget::GroupCard));
        QVERIFY(card && card->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(card->noticeLabel()->text(), first, kWaitMs);
        QVERIFY2(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$").match(card->dateLabel()->text()).hasMatch(),
            qPrintable(card->dateLabel()->text()));
        screenshot(mainWindow(), "notice-asked");

        const QString later = "改到 <b>周六</b> &lt;上午&gt;";
        QVERIFY(bSaves(later));
        QTRY_COMPARE_WITH_TIMEOUT(card->noticeLabel()->text(), later, kWaitMs);
        QCOMPARE(card->noticeLabel()->textFormat(), Qt::PlainText);
        QVERIFY(card->noticeLabel()->isVisible());
        screenshot(mainWindow(), "notice-pushed");
    }

    // ⊕群组 makes a circle with nobody chosen: the window closes as the service answers and the new
    // circle's pane opens telling the outcome the window could no longer show.
    void aNewCircleOpensItsPaneWithTheOutcome()
    {
        clickTab(3);
        QTest::mouseClick(middle()->circleList()->createButton(), Qt::LeftButton);
        QQuickWindow *create = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((create = EkTest::shownWindow("circleCreateView")) && create->isExposed(), kWaitMs);
        EkTest::windowItem(create, "circleNameField")->setProperty("text", QStringLiteral("新建的群"));
        QSignalSpy saved(CircleControllerWidget::getInstance(), &CircleControllerWidget::saveCircleResult);
        EkTest::click(create, "createOk");
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), kWaitMs);
        const QString circleId = QString::number(saved.first().first().toMap().value("circleid").toInt());
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow("circleCreateView"), kWaitMs);
        CircleChatWidget *pane = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pane = shownPane<CircleChatWidget>()) && pane->circleId() == circleId, kWaitMs);
        ChatWarnWidget *prompt = nullptr;
        QTRY_VERIFY((prompt = pane->recordsList()->promptStrip()) && prompt->isVisible());
        QCOMPARE(prompt->findChild<QLabel *>("chatWarnText")->text(), QString("创建群组成功!"));
        screenshot(mainWindow(), "circle-created");
        // The circle's list and members come after: then it is listed and the pane takes input.
        QTRY_VERIFY_WITH_TIMEOUT(circleRowOf(circleId).isValid() && pane->toolBar()->isEnabled(), kWaitMs);
        screenshot(mainWindow(), "circle-created-listed");
    }

    // 王芳 mentions 张伟 in his 项目群 while its pane shows; he reads it there and replies. After
    // 注销 and the next log-in the mention is not offered again.
    void aMentionReadInThePaneStaysRead()
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            ProgramSteps::sessionBeats() && OnlineStatController::getInstance()->getOnlineStat() == 0, kWaitMs);
        CircleChatWidget *pane = openCircleFromTheList(m_project);
        QVERIFY(pane);
        EK_CALL(*m_b, "EkCircle.sendCircleMsg",
            { QJsonObject { { "circleid", m_project.toInt() }, { "msgid", 950 }, { "uuid", QUuid::createUuid().toString() },
                { "msg", QStringLiteral("@张伟 周报记得交") }, { "type", 0 }, { "extraList", QJsonArray { "10001" } } } });
        ChatWarnWidget *strip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((strip = pane->recordsList()->mentionStrip()) && strip->isVisible()
                && strip->findChild<QLabel *>()->text().endsWith("周报记得交"),
            kWaitMs);
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->setFocus();
        typeText(input, "好的");
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(m_c->waitForSignal("EkCircle.sigRecvCircleMsg",
            [](const QJsonArray &args) { return args.at(0).toObject().value("msg").toString() == "好的"; }));
        screenshot(mainWindow(), "mention-read-and-replied");

        const QString unread = "select count(*) from circlemsg where circleid = ? and send = 0 and atread = 0";
        QPointer<MainWindow> old = mainWindow();
        Core::getInstance()->getSystemTrayIcon()->slot_onLogout();
        QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), kWaitMs);
        QCOMPARE(ProgramSteps::count(unread, { m_project }), 0);
        QVERIFY(logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
        pane = openCircleFromTheList(m_project);
        QVERIFY(pane);
        QTRY_VERIFY(pane->recordsList()->isVisible());
        QVERIFY(!pane->recordsList()->mentionStrip() || !pane->recordsList()->mentionStrip()->isVisible());
        QCOMPARE(pane->recordsList()->pendingMentions(), 0);
        screenshot(mainWindow(), "mention-read-after-log-in");
    }

    void offlineSendsNothing()
    {
        emit Core::getInstance()->openChatView(kB, "王芳", false, false, QString());
        ChatWidget *pane = shownPane<ChatWidget>();
        QVERIFY(pane);
        // The loss shows at the tick that finds three beats unanswered: a tenth of the 21 s.
        const auto fastHeartbeats = ProgramSteps::timingsScaledTo(0.1);
        QVERIFY(ProgramSteps::muteOwnHeartbeats(m_harness.server()));
        QTRY_VERIFY_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStat() != 0, kWaitMs);
        const int before = m_harness.server().countLogLines(QRegularExpression("message ekid=10001 to="));
        TextInputedWidget *input = pane->toolBar()->inputBox();
        typeText(input, "离线时写的");
        QTest::keyClick(input, Qt::Key_Return);
        ChatWarnWidget *prompt = pane->recordsList()->promptStrip();
        QVERIFY(prompt && prompt->isVisible());
        QCOMPARE(prompt->findChild<QLabel *>()->text(), QString("您已离线，请上线后重试！"));
        QString ink;
        QVERIFY2(EkTest::drawnIn(prompt->findChild<QLabel *>("chatWarnText"), QColor(141, 126, 41), &ink), qPrintable(ink));
        QCOMPARE(input->toPlainText(), QString("离线时写的"));
        screenshot(mainWindow(), "offline");
        // The strip's close button, a picture, takes it away (the strip shown anew just before, so
        // that its own time is far from over).
        EkImageButton *close = prompt->findChild<EkImageButton *>("chatWarnClose");
        QVERIFY(close);
        QVERIFY(!close->pixmap(Qt::ReturnByValue).isNull());
        QSignalSpy closed(prompt, &ChatWarnWidget::sig_close);
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(prompt->isVisible() && close->isVisible());
        QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, QPoint(7, 7));
        QCOMPARE(closed.size(), 1);
        QVERIFY(!prompt->isVisible());
        QCOMPARE(m_harness.server().countLogLines(QRegularExpression("message ekid=10001 to=")), before);
        m_harness.server().control("unmute-heartbeat");
        input->clear();
    }
};

EK_TEST_PROGRAM_MAIN(TestChatPanes)

#include "tst_chatpanes.moc"
