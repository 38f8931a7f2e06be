#include "caudiodevices.h"
#include "datamanager.h"
#include "cdatabase.h"
#include "testscene.h"
#include "cardwidget.h"
#include "chatcontrollerwidget.h"
#include "ekmessagestatusargs.h"
#include "msgbaselistmodel.h"
#include "chattoolbar.h"
#include "chatwarnwidget.h"
#include "chatwidget.h"
#include "circlechatwidget.h"
#include "circlecontrollerwidget.h"
#include "circlemsgbaselistmodel.h"
#include "tabwidget.h"
#include "circleuserlistmodel.h"
#include "circleinfowidget.h"
#include "desktopcatcher.h"
#include "ekqmlprogrammain.h"
#include "entrypointsteps.h"
#include "filedialogsteps.h"
#include "filelistmodel.h"
#include "filetransitemdelegate.h"
#include "filetranswidget.h"
#include "ekutils.h"
#include "harness.h"
#include "hyperlinklabel.h"
#include "textinputedwidget.h"
#include "historyrecordslist.h"
#include "msgabstractlistmodel.h"
#include "listedfoldersteps.h"
#include "imagenumbutton.h"
#include "logincontroller.h"
#include "mainwindowsteps.h"
#include "mainuserinfo.h"
#include "maintabitem.h"
#include "memberhistoryrecordwidget.h"
#include "datetimeitemwidget.h"
#include "defaultpagewidget.h"
#include "elidedlabel.h"
#include "messageboxcloser.h"
#include "messagelistwidget.h"
#include "msgabstractlistmodel.h"
#include "msgrecordwidget.h"
#include "orgsteps.h"
#include "picturerotationlabel.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "pushbutton.h"
#include "recordcontentaudio.h"
#include "recordcontentfile.h"
#include "recordcontentcard.h"
#include "memberchatrecordwidget.h"
#include "recordcontentpicture.h"
#include "recordcontenttext.h"
#include "recordslist.h"
#include "recordsystemnotice.h"
#include "sdkdatamanager.h"
#include "settingscontroller.h"
#include "settingthread.h"
#include "toptoolbar.h"
#include "treemodel.h"
#include "utils.h"

#include <QHash>
#include <QMessageBox>
#include <QBuffer>
#include <QSqlQuery>
#include <QHelpEvent>
#include <QToolTip>
#include <QCalendarWidget>
#include <QMenu>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQmlProperty>
#include <QToolButton>
#include <QQuickWindow>
#include <QClipboard>
#include <QFile>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kZhangWei = 10001;
const QString kWangFang = QStringLiteral("10002");
const int kWaitMs = 30000;

using namespace EntryPointSteps;
using MainWindowSteps::clickTab;
using MainWindowSteps::mainWindow;
using MainWindowSteps::middle;

QJsonObject message(int type, const QString &text, const QStringList &extra)
{
    return { { "contact", QJsonObject { { "ekid", double(kZhangWei) }, { "status", 2 } } },
        { "uuid", QUuid::createUuid().toString() }, { "msg", text }, { "type", type }, { "sign", 0 },
        { "extraList", QJsonArray::fromStringList(extra) } };
}

QJsonObject circleMessage(const QString &circleId, int type, const QString &text, const QStringList &extra)
{
    static int msgid = 500;
    return { { "circleid", circleId.toInt() }, { "msgid", ++msgid }, { "uuid", QUuid::createUuid().toString() },
        { "msg", text }, { "type", type }, { "extraList", QJsonArray::fromStringList(extra) } };
}

// The attachment fields of a file or picture message: name, size, date, suffix.
// bytes: the size the offer names (a download of a file of another size is refused).
// The bytes of the last file uploaded under each name.
QHash<QString, qint64> &uploadedSizes()
{
    static QHash<QString, qint64> sizes;
    return sizes;
}

// A message's attachment part; its size that of the file last uploaded under the name, as the
// sender's client writes it, unless bytes names another.
QStringList attachment(const QString &name, const QString &suffix, qint64 bytes = -1)
{
    const qint64 size = bytes >= 0 ? bytes : uploadedSizes().value(name, 4096);
    return { name, EKSDK_NAMESPACE::EkUtils::getFileSize(size), QStringLiteral("2026-12-14"), suffix, QStringLiteral("0"),
        QStringLiteral("2") };
}

// A shown QML window with that object name, or null.
QQuickWindow *quickWindow(const QString &name)
{
    return qobject_cast<QQuickWindow *>(shownWindow(name));
}

// Whether the named item shows wholly inside its window (not cut off at an edge).
bool insideWindow(QQuickWindow *window, const char *name)
{
    EkTest::waitForLayout(window);
    QQuickItem *item = EkTest::windowItem(window, QLatin1String(name));
    if (!item || !item->isVisible())
        return false;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return rect.top() >= 0 && rect.left() >= 0 && rect.bottom() <= window->height() && rect.right() <= window->width();
}

// The picture the viewer shows, as a local path.
QString viewerPicture(QQuickWindow *viewer)
{
    auto *picture = viewer->findChild<QQuickItem *>(QStringLiteral("viewerPicture"));
    return picture ? picture->property("source").toUrl().toLocalFile() : QString();
}

// Direct transfers go through the stand-in's relay, which keeps their data back past the first
// 20000 bytes while it lives.
struct RelayHold
{
    explicit RelayHold(DevServerProcess &server)
        : server(server)
        , held(!server.control("file-direct off").value("fileDirect").toBool()
              && server.control("file-relay-hold 20000").value("fileRelayHold").toInt() == 20000)
    {
    }
    ~RelayHold()
    {
        server.control("file-relay-hold off");
        server.control("file-direct on");
    }
    DevServerProcess &server;
    const bool held;
};

// The mouse comes to rest at that point of the widget: the tool tip that shows there reads text.
bool showsToolTip(QWidget *widget, const QPoint &at, const QString &text)
{
    QTest::mouseMove(widget, at);
    QHelpEvent rest(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &rest);
    const bool shown = QTest::qWaitFor([] { return QToolTip::isVisible(); }, kWaitMs);
    const QString tip = QToolTip::text();
    QToolTip::hideText();
    return shown && EkTest::shownToolTip(tip) == text;
}

FileTransWidget *transferList(QWidget *pane)
{
    for (FileTransWidget *list : pane->findChildren<FileTransWidget *>()) {
        if (list->isVisible())
            return list;
    }
    return nullptr;
}

} // namespace

// The widget interface's doors that need something to be there first (a picture, a file offer, a
// join request, a running transfer) or that go on past the window they open, logged in as 张伟
// through the log-in window while 王芳 writes from a test peer.
class TestWidgetDoors : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_wang = nullptr;
    QString m_shared; // 王芳's circle with 张伟 in it
    QString m_own; // 张伟's own circle
    QTemporaryDir m_files;
    QDateTime m_offerDate; // the service's time of the last offer 王芳 was made

    // 王芳 puts a file on the file server; its remote name.
    QString upload(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_wang->home() + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(bytes);
        file.close();
        uploadedSizes().insert(name, bytes.size());
        return OrgSteps::uploadThroughFileServer(*m_wang, path);
    }

    QString uploadPicture(const QString &name, const QColor &colour, const QSize &size = QSize(900, 600))
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return upload(name, bytes);
    }

    void screenshot(QObject *window, const QString &step)
    {
        QVERIFY(saveScreenshot(window, QStringLiteral("widgetdoors-%1.png").arg(step)));
    }

    // 消息 → "工作提醒" once it counts a notice, then double clicks on the newest row until the item
    // window shows that text in that item (the view asks for the items again, which come later);
    // the item window, null when it did not show it. The alerts are handed back.
    QQuickWindow *openNewestAlertItem(QPointer<QQuickWindow> &alerts, const QString &item, const QString &text)
    {
        clickTab(1);
        auto *button = mainWindow()->findChild<ImageNumButton *>("workalertButton");
        if (!button || !QTest::qWaitFor([button] { return button->count() >= 1; }, kWaitMs))
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        const auto rowShown = [&alerts] {
            alerts = quickWindow("workAlertView");
            return alerts && EkTest::itemShown(alerts, "workAlertRow0");
        };
        if (!QTest::qWaitFor(rowShown, kWaitMs))
            return nullptr;
        QQuickWindow *window = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                EkTest::clickNamed(alerts, "workAlertRow0", Qt::LeftButton, true);
                window = quickWindow("viewFrame");
                return window && EkTest::itemText(window, item) == text;
            },
            kWaitMs);
        return shown ? window : nullptr;
    }

    // 应用 → 更多应用 → 日历: the calendar, active; null when it did not come.
    QQuickWindow *openCalendar()
    {
        if (!MainWindowSteps::clickAppTile("更多应用", kWaitMs))
            return nullptr;
        EntryPointSteps::clickManagerEntry("日历", false, kWaitMs);
        QQuickWindow *calendar = nullptr;
        if (!QTest::qWaitFor([&calendar] { return (calendar = quickWindow("workCalendarFarm")) != nullptr; }, kWaitMs))
            return nullptr;
        return EkTest::activateWindow(calendar, kWaitMs) ? calendar : nullptr;
    }

    // Opens the conversation with 王芳 from the conversation list, as a click on its row does.
    ChatWidget *openWangFang()
    {
        clickTab(1);
        MessageListModel *list = MessageListController::getInstance()->model();
        if (!QTest::qWaitFor([list] { return list->indexById(kWangFang, 0).isValid(); }, kWaitMs))
            return nullptr;
        QListView *view = middle()->messageList()->listView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
            view->visualRect(list->indexById(kWangFang, 0)).center());
        return qobject_cast<ChatWidget *>(mainWindow()->rightStack()->currentWidget());
    }

    // 李娜's pane from the organisation tree (市场部), by a double click on her row.
    ChatWidget *openLiNaFromTheTree() { return openFromTheTree("3", "10003"); }

    // A colleague's pane from the organisation tree, by a double click on the row in that
    // department.
    ChatWidget *openFromTheTree(const QString &deptno, const QString &ekid)
    {
        clickTab(2);
        const QList<MainWindowSteps::TreeStep> department { { TreeModel::DeptNoRole, deptno } };
        if (!QTest::qWaitFor([&department] { return MainWindowSteps::rowAt(department).isValid(); }, kWaitMs)
            || !MainWindowSteps::expandTreeRow(MainWindowSteps::rowAt(department), kWaitMs))
            return nullptr;
        const auto colleague = [&department, &ekid] {
            return MainWindowSteps::treeRow(MainWindowSteps::rowAt(department), TreeModel::ContactEkidRole, ekid);
        };
        if (!QTest::qWaitFor([&colleague] { return colleague().isValid(); }, kWaitMs))
            return nullptr;
        MainWindowSteps::doubleClickTreeRow(colleague());
        auto *pane = qobject_cast<ChatWidget *>(mainWindow()->rightStack()->currentWidget());
        return pane && pane->peer() == ekid ? pane : nullptr;
    }

    // Double-clicks the picture of a bubble as a person does; the viewer it opens. The bubble is
    // held by a guard: a rebuild of its list between the two clicks makes it fail, not crash.
    QQuickWindow *doubleClickPicture(RecordContentPicture *shown)
    {
        QPointer<RecordContentPicture> bubble = shown;
        const QPoint at = bubble->pictureLabel()->geometry().center();
        QTest::mouseClick(bubble, Qt::LeftButton, Qt::NoModifier, at);
        if (!bubble)
            return nullptr;
        QTest::mouseDClick(bubble, Qt::LeftButton, Qt::NoModifier, at);
        QQuickWindow *viewer = nullptr;
        const bool opened
            = QTest::qWaitFor([&viewer] { return (viewer = quickWindow("imageDisplayWindow")) != nullptr; }, kWaitMs);
        return opened ? viewer : nullptr;
    }

    // The viewer shows the full picture once it is fetched: an existing file of that size.
    static bool showsFullPicture(QQuickWindow *viewer, const QSize &size)
    {
        return QTest::qWaitFor(
            [viewer, size] { return QImage(viewerPicture(viewer)).size() == size; }, kWaitMs);
    }

    // The record's row holds its whole bubble, and the list gives the row its whole height.
    static bool wholeInItsRow(RecordsList *list, const QString &msgId)
    {
        const int at = list->rowOfMsgId(msgId);
        QWidget *row = at < 0 ? nullptr : list->itemWidget(list->item(at));
        auto *bubble = row ? row->findChild<RecordContentPicture *>() : nullptr;
        return bubble && bubble->mapTo(row, QPoint(0, bubble->height())).y() <= row->height()
            && list->visualItemRect(list->item(at)).height() >= row->height();
    }

    // Writes a file among the test's files and sends it from the pane's "发送文件"; false when the
    // file dialog did not take it.
    bool sendFileFromThePane(TopToolBar *titleBar, const QString &name, const QByteArray &bytes)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        file.close();
        bool answered = false;
        QTimer::singleShot(0, [&] { answered = EkTest::answerFileDialog(m_files.path(), { name }, kWaitMs); });
        QTest::mouseClick(titleBar->button(QStringLiteral("发送文件")), Qt::LeftButton);
        return QTest::qWaitFor([&answered] { return answered; }, kWaitMs);
    }

    // A file message of that name, offered directly ("0") or through the file server ("2").
    static std::function<bool(const QJsonArray &)> fileMessage(const QString &name, const QString &transfer)
    {
        return [name, transfer](const QJsonArray &a) {
            const QJsonObject got = a.first().toObject();
            const QJsonArray extra = got.value("extraList").toArray();
            return got.value("type").toInt() == 3 && extra.at(0).toString() == name && extra.at(5).toString() == transfer;
        };
    }

    // Clicks that button of the transfer row of that record in the pane's transfer list; false
    // when it is not shown.
    static bool clickTransferButton(QWidget *pane, int msgid, const QString &text)
    {
        FileTransWidget *list = transferList(pane);
        if (!list)
            return false;
        list->viewport()->repaint();
        const QRect at = qobject_cast<FileTransItemDelegate *>(list->itemDelegate())->buttonRect(msgid, text);
        if (!list->viewport()->rect().contains(at))
            return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
        return true;
    }

    // The row of a record on a history page; -1 while it is not shown.
    // 消息记录 of the pane opened anew (closed first when it is open), so that it reads the newest
    // records; null when it did not show.
    static MsgRecordWidget *openHistoryAnew(QWidget *pane)
    {
        auto *records = pane->findChild<QPushButton *>("msgRecordBtn");
        if (pane->findChild<MsgRecordWidget *>()) {
            QTest::mouseClick(records, Qt::LeftButton);
            if (!QTest::qWaitFor([pane] { return !pane->findChild<MsgRecordWidget *>(); }, kWaitMs))
                return nullptr;
        }
        QTest::mouseClick(records, Qt::LeftButton);
        MsgRecordWidget *history = nullptr;
        QTest::qWaitFor([&] { return (history = pane->findChild<MsgRecordWidget *>()) && history->isVisible(); }, kWaitMs);
        return history && history->isVisible() ? history : nullptr;
    }

    static int rowOfHistory(const HistoryRecordsList *list, const QString &msgId)
    {
        for (int row = 0; row < list->count(); ++row) {
            auto *widget = qobject_cast<MemberHistoryRecordWidget *>(list->itemWidget(list->item(row)));
            if (widget && widget->msgId() == msgId)
                return row;
        }
        return -1;
    }

    // Whether a history page shows both records, the first above the second.
    static bool inOrderOnThePage(MsgRecordWidget *history, const QString &first, const QString &second)
    {
        const int above = rowOfHistory(history->list(), first);
        return above >= 0 && above < rowOfHistory(history->list(), second);
    }

    // The bubble of a record on a history page; null while it is not shown.
    template <typename Bubble> static Bubble *historyBubble(const HistoryRecordsList *list, const QString &msgId)
    {
        const int row = rowOfHistory(list, msgId);
        QWidget *widget = row < 0 ? nullptr : list->itemWidget(list->item(row));
        return widget ? widget->findChild<Bubble *>() : nullptr;
    }

    static void closeViewer()
    {
        closeWindow(shownWindow("imageDisplayWindow"));
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindow("imageDisplayWindow"), kWaitMs);
    }

    // 通讯录 → the member's department → right-click the member → "编辑成员": the member form, or
    // null.
    void openMemberForm(const QString &deptno, int role, const QString &member, QQuickWindow *&form)
    {
        clickTab(2);
        const QList<MainWindowSteps::TreeStep> department { { TreeModel::DeptNoRole, deptno } };
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowSteps::rowAt(department).isValid(), kWaitMs);
        QVERIFY(MainWindowSteps::expandTreeRow(MainWindowSteps::rowAt(department), kWaitMs));
        QModelIndex row;
        QTRY_VERIFY((row = MainWindowSteps::treeRow(MainWindowSteps::rowAt(department), role, member)).isValid());
        MainWindowSteps::rightClickTreeRow(row);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(clickMenuEntry(Core::getInstance()->lastMenu(), QStringLiteral("编辑成员")));
        QTRY_VERIFY_WITH_TIMEOUT((form = quickWindow("empEditView")) != nullptr, kWaitMs);
    }

    // 通讯录 → 市场部 → right-click 李娜 → "编辑成员".
    void openLinasMemberForm(QQuickWindow *&form) { openMemberForm("3", TreeModel::ContactEkidRole, "10003", form); }

    // 张伟 sends tree/ from the pane; 王芳 takes it once four entries changed. The offer's uuid.
    QString sendChangedFolder(ChatWidget *pane)
    {
        const QString base = m_files.filePath("changed");
        int seed = 0;
        for (const char *name : { "tree/a.txt", "tree/keep.txt", "tree/grown.txt", "tree/sub/b.txt", "tree/sub/c.txt",
                 "tree/sub/d.txt", "outside/secret-a.txt", "outside/secret-b.txt", "outside/other-c.txt" }) {
            const QString path = base + QLatin1Char('/') + QLatin1String(name);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(5000, char('a' + seed++))) != 5000)
                return QString();
        }
        bool answered = false;
        QTimer::singleShot(0, [&] { answered = EkTest::answerFileDialog(base, { "tree" }, kWaitMs); });
        QTest::mouseClick(pane->titleBar()->button(QStringLiteral("发送文件夹")), Qt::LeftButton);
        if (!QTest::qWaitFor([&answered] { return answered; }, kWaitMs)) {
            qWarning("the folder dialog did not take tree");
            return QString();
        }
        const QJsonObject offer = OrgSteps::firstObject(m_wang->waitForSignal("EkMessage.onGetMessage",
            [](const QJsonArray &a) {
                const QJsonObject got = a.first().toObject();
                return got.value("type").toInt() == 3 && got.value("extraList").toArray().at(0).toString() == "tree";
            },
            kWaitMs));
        if (offer.isEmpty() || !ListedFolderSteps::changeFolder(base)) {
            qWarning("王芳 got no offer of tree, or it did not change");
            return QString();
        }
        const QString uuid = offer.value("uuid").toString();
        m_offerDate = QDateTime::fromString(offer.value("sendDate").toString(), Qt::ISODateWithMs).toLocalTime();
        const QString target = m_wang->home() + "/in/tree";
        QDir().mkpath(m_wang->home() + "/in");
        const PeerReply registered = m_wang->invoke("EKFileTransferManager.downloadFile",
            { target, uuid, true, offer.value("msg").toString(), offer.value("extraList").toArray().at(5).toString().toInt() });
        const uint receiving = registered.ok() ? uint(registered.result.toDouble()) : 0;
        const auto reported = [this, uuid](int status) {
            return bool(m_wang->waitForSignal("EKFileTransferManager.sigTranferDataChanged", [uuid, status](const QJsonArray &a) {
                const QJsonObject item = a.first().toObject();
                return item.value("strUuid").toString() == uuid && item.value("eStatus").toInt() == status;
            }, kWaitMs));
        };
        // She takes it in a later second than it was offered, as a person does: the two times differ.
        const bool later = QTest::qWaitFor([this] { return QDateTime::currentDateTime().addSecs(-1) > m_offerDate; }, kWaitMs);
        if (receiving == 0 || !reported(9) || !later
            || !m_wang->invoke("EKFileTransferManager.startOnlineTransfer", { double(receiving), target }).result.toBool()
            || !reported(4)) {
            qWarning("王芳 did not receive tree");
            // She gives it up: a failed case leaves no transfer on its way for the cases after it.
            if (receiving != 0)
                m_wang->invoke("EKFileTransferManager.cancelTransfer", { double(receiving) });
            return QString();
        }
        return uuid;
    }

    // 王芳 offers tree/ directly; 张伟 takes it from the transfer list once four entries changed.
    // The offer's uuid.
    QString receiveChangedFolder(ChatWidget *pane)
    {
        QString failure;
        ListedFolderSteps::writeFolder(*m_wang, &failure);
        if (!failure.isEmpty())
            return QString();
        const QString uuid = QUuid::createUuid().toString();
        const PeerReply upload = m_wang->invoke("EKFileTransferManager.uploadFile", { m_wang->home() + "/tree", uuid, 0 });
        const auto loggedIn = !upload.ok() ? std::nullopt
                                           : m_wang->waitForSignal("EKFileTransferManager.sigTranferDataChanged",
                                               [uuid](const QJsonArray &a) {
                                                   const QJsonObject item = a.at(0).toObject();
                                                   return item.value("strUuid").toString() == uuid
                                                       && item.value("eStatus").toInt() == 9;
                                               },
                                               kWaitMs);
        if (!loggedIn)
            return QString();
        QJsonObject offer = message(3, loggedIn->at(0).toObject().value("strRemoteName").toString(),
            { QStringLiteral("tree"), QStringLiteral("29.3KB"), QStringLiteral("2026-12-14"), QString(),
                QStringLiteral("0"), QStringLiteral("0") });
        offer.insert("uuid", uuid);
        if (!OrgSteps::callFails(*m_wang, "EkMessage.sendMessage", { offer }).isEmpty())
            return QString();
        FileListModel *offers = ChatControllerWidget::getInstance()->fileListModel(kWangFang, 3);
        if (!QTest::qWaitFor([&] { return offers->isContainsMessage(uuid) && transferList(pane); }, kWaitMs)
            || !ListedFolderSteps::changeFolder(m_wang->home())
            || !clickTransferButton(pane, offers->modelIndexByUuid(uuid).data(FileListModel::MsgIdRole).toInt(),
                QStringLiteral("接收")))
            return QString();
        return uuid;
    }

private slots:
    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
        if (mainWindow())
            mainWindow()->activateWindow();
    }

    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QVERIFY(ProgramSteps::waitForGlobalInit());
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        PeerOptions realTimings;
        realTimings.timingScale = 1;
        m_wang = m_harness.addPeer(realTimings);
        QVERIFY2(m_wang, qPrintable(m_harness.errorText()));
        QCOMPARE(OrgSteps::logIn(*m_wang, "wangfang", kPassword).value("result").toInt(-1), 0);
        ProgramSteps::useServer(m_harness.server());
        m_shared = QString::number(m_harness.server().control("circle-seed 10002 10001 项目群").value("circleid").toInt());
        m_own = QString::number(m_harness.server().control("circle-seed 10001 - 张伟的群").value("circleid").toInt());
        QVERIFY(m_shared != "0" && m_own != "0");
        // As in a scripts/run session: the library knows no file server but its built-in one.
        QCOMPARE(EKSDK_NAMESPACE::DataManager::getInstance()->fileServerHost.get(), QStringLiteral("im.ekvo.com"));
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
    }

    // "查看名片" of a member shows the card page; "删除成员" asks first and, declined, deletes nothing.
    void memberMenuCardAndDeleteQuestion()
    {
        clickTab(2);
        const QList<MainWindowSteps::TreeStep> market { { TreeModel::DeptNoRole, "3" } };
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowSteps::rowAt(market).isValid(), kWaitMs);
        QVERIFY(MainWindowSteps::expandTreeRow(MainWindowSteps::rowAt(market), kWaitMs));
        const auto lina = [&market] {
            return MainWindowSteps::treeRow(MainWindowSteps::rowAt(market), TreeModel::ContactEkidRole, "10003");
        };
        QTRY_VERIFY(lina().isValid());
        MainWindowSteps::rightClickTreeRow(lina());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(clickMenuEntry(Core::getInstance()->lastMenu(), QStringLiteral("查看名片")));
        QTRY_COMPARE(mainWindow()->rightStack()->currentWidget(), static_cast<QWidget *>(mainWindow()->cardPage()));
        QCOMPARE(mainWindow()->cardPage()->nameLabel()->text(), QString("李娜"));
        screenshot(mainWindow(), "member-card");

        const QRegularExpression edit("employee edit ");
        const int edits = m_harness.server().countLogLines(edit);
        MessageBoxCloser closer;
        MainWindowSteps::rightClickTreeRow(lina());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(clickMenuEntry(Core::getInstance()->lastMenu(), QStringLiteral("删除成员")));
        QTRY_COMPARE(closer.seen.size(), 1);
        QCOMPARE(closer.seen.first().text, QString("确定要删除该成员吗？"));
        QCOMPARE(m_harness.server().countLogLines(edit), edits);
        QVERIFY(lina().isValid());
    }

    // 换肤 opens on the current colour and font (a font that is not installed included); a colour
    // click keeps that colour, and 保存 without another font leaves the font as it was.
    void skinDialogKeepsWhatTheUserDidNotChange()
    {
        Utils *utils = Utils::getInstance();
        const QString font = utils->readConfig("fontfamily", "AppFont").toString();
        QVERIFY(!font.isEmpty());
        SettingsController *settings = SettingsController::getInstance();
        const QStringList swatches { "#0067b8", "#2d8cf0", "#1e9e6a", "#e35b5b", "#54b3e1", "#7a5cc6", "#f08c2e", "#3b4a5a" };
        const auto marked = [](QQuickWindow *skin) {
            QList<int> indexes;
            for (int i = 0; i < 8; ++i) {
                QQuickItem *swatch = EkTest::windowItem(skin, QStringLiteral("skinColour%1").arg(i));
                if (swatch && QQmlProperty::read(swatch, "border.width").toInt() > 0)
                    indexes << i;
            }
            return indexes;
        };
        const auto open = []() -> QQuickWindow * {
            if (!EkTest::clickWidget(mainWindow()->findChild<QToolButton *>("sysSkinButton")))
                return nullptr;
            QQuickWindow *skin = nullptr;
            return QTest::qWaitFor([&] { return (skin = quickWindow("changeSkinView")) != nullptr; }, kWaitMs) ? skin : nullptr;
        };
        QQuickWindow *skin = open();
        QVERIFY(skin);
        QCOMPARE(marked(skin), QList<int> { int(swatches.indexOf(settings->skinColour())) });
        QCOMPARE(EkTest::windowItem(skin, "fontList")->property("currentText").toString(), font);
        screenshot(skin, "skin-dialog");

        EkTest::click(skin, "skinColour2");
        EkTest::click(skin, "saveFontButton");
        QTRY_VERIFY(!quickWindow("changeSkinView"));
        QCOMPARE(utils->readConfig("fontfamily", "AppFont").toString(), font);
        QCOMPARE(settings->skinColour(), QString("#1e9e6a"));
        // The left column's chosen tab takes the skin too: its caption, picture and marker.
        MainTabItem *chosen = nullptr;
        for (MainTabItem *item : mainWindow()->findChildren<MainTabItem *>()) {
            if (item->state() == MainTabItem::Selected)
                chosen = item;
        }
        QVERIFY(chosen);
        const auto inColour = [](const QLabel *label) {
            const QImage image = label->pixmap() ? label->pixmap()->toImage() : QImage();
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() < 250)
                        continue;
                    if (pixel.rgb() != QColor("#1e9e6a").rgb())
                        return false;
                    ++opaque;
                }
            }
            return opaque > 0;
        };
        QTRY_COMPARE(chosen->textLabel()->palette().color(QPalette::WindowText).name(), QString("#1e9e6a"));
        QVERIFY(inColour(chosen->iconLabel()));
        QVERIFY(inColour(chosen->markerLabel()));
        screenshot(mainWindow(), "skin-chosen-tab");
        skin = open();
        QVERIFY(skin);
        QCOMPARE(marked(skin), QList<int> { 2 });
        // A point of the colour picture gives its colour, and no swatch is marked.
        EkTest::click(skin, "skinColourPicture");
        const QString picked = QImage(":/qml/ekvo/images/skin/color.bmp").pixelColor(120, 60).name();
        QTRY_COMPARE(settings->skinColour(), picked);
        QCOMPARE(marked(skin), QList<int>());
        screenshot(skin, "skin-picked");
        EkTest::click(skin, "skinColour0");
        EkTest::click(skin, "btnClose");
        QTRY_VERIFY(!quickWindow("changeSkinView"));
        QCOMPARE(settings->skinColour(), QString("#0067b8"));
        QTRY_COMPARE(chosen->textLabel()->palette().color(QPalette::WindowText).name(), QString("#0065b2"));
    }

    // The member form lays itself out from its rows: every row and its buttons show inside the
    // window, and Enter in a field adds the member the service keeps.
    void memberFormFitsAndEnterAddsTheMember()
    {
        clickTab(2);
        QVERIFY(EkTest::clickWidget(middle()->userList()->findChild<QPushButton *>("createEmpBtn")));
        QQuickWindow *form = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((form = quickWindow("empEditView")) != nullptr, kWaitMs);
        for (const char *name : { "empNameField", "empPasswordField", "empOrderField", "empAdminBox", "empOkButton",
                 "empCancelButton" })
            QVERIFY2(insideWindow(form, name), name);
        QVERIFY(EkTest::typeText(form, "empNameField", "赵新", kWaitMs));
        QVERIFY(EkTest::typeText(form, "empPhoneField", "13912340000", kWaitMs));
        QVERIFY(EkTest::typeText(form, "empUseridField", "zhaoxin", kWaitMs));
        QVERIFY(EkTest::typeText(form, "empPasswordField", "abc12345", kWaitMs));
        // A new member is offered the number after the largest stored one.
        const int largest = ProgramSteps::count("select max(cast(extra as integer)) from emp where loginekid = '10001' and orgid = '1001'");
        QCOMPARE(EkTest::itemText(form, "empOrderField"), QString::number(qMin(largest + 1, 999)));
        screenshot(form, "member-form");
        QVERIFY(EkTest::retypeText(form, "empOrderField", QString()));
        QTest::keyClick(form, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!quickWindow("empEditView"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from emp where phone = '13912340000' and name = '赵新'"), 1, kWaitMs);

        // His card names the organisation he was added to, as those of the seeded colleagues do.
        const QString department = ProgramSteps::row("select deptno from emp where name = '赵新'", {}).value("deptno").toString();
        const QList<MainWindowSteps::TreeStep> added { { TreeModel::DeptNoRole, department } };
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowSteps::rowAt(added).isValid(), kWaitMs);
        QVERIFY(MainWindowSteps::expandTreeRow(MainWindowSteps::rowAt(added), kWaitMs));
        QModelIndex newcomer;
        QTRY_VERIFY_WITH_TIMEOUT(
            (newcomer = MainWindowSteps::treeRow(MainWindowSteps::rowAt(added), TreeModel::ContactNameRole, "赵新")).isValid(),
            kWaitMs);
        MainWindowSteps::clickTreeRow(newcomer);
        QTRY_COMPARE(mainWindow()->rightStack()->currentWidget(), static_cast<QWidget *>(mainWindow()->cardPage()));
        QCOMPARE(mainWindow()->cardPage()->nameLabel()->text(), QString("赵新"));
        QCOMPARE(mainWindow()->cardPage()->valueLabels().value(0)->text(), QString("Ekvo 演示企业"));
        QCOMPARE(mainWindow()->cardPage()->valueLabels().value(3)->text(), QString("13912340000"));
        screenshot(mainWindow(), "added-member-card");

        // Added without 员工编号: the form shows none, not the 0 the service keeps for it.
        openMemberForm(department, TreeModel::ContactNameRole, "赵新", form);
        QVERIFY(form);
        QCOMPARE(EkTest::itemText(form, "empNameField"), QString("赵新"));
        QCOMPARE(EkTest::itemText(form, "empOrderField"), QString());
        screenshot(form, "member-form-without-number");
        closeWindow(form);
        QTRY_VERIFY_WITH_TIMEOUT(!quickWindow("empEditView"), kWaitMs);
    }

    // The department form adds a department the service keeps; the tree shows it.
    void departmentFormAddsADepartment()
    {
        clickTab(2);
        QVERIFY(EkTest::clickWidget(middle()->userList()->findChild<QPushButton *>("createDeptBtn")));
        QQuickWindow *form = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((form = quickWindow("deptEditView")) != nullptr, kWaitMs);
        for (const char *name : { "deptOrderField", "deptOkButton", "deptCancelButton" })
            QVERIFY2(insideWindow(form, name), name);
        QVERIFY(EkTest::typeText(form, "deptNameField", "测试部", kWaitMs));
        QVERIFY(EkTest::typeText(form, "deptNumberField", "90", kWaitMs));
        screenshot(form, "department-form");
        EkTest::click(form, "deptOkButton");
        QTRY_VERIFY_WITH_TIMEOUT(!quickWindow("deptEditView"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from dept where deptno = '90' and name = '测试部'"), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowSteps::rowAt({ { TreeModel::DeptNoRole, "90" } }).isValid(), kWaitMs);
    }

    // The member form edits a member's post; the stored directory follows, and what the form does
    // not show (address, e-mail) stays.
    void memberFormEditsAMember()
    {
        const QVariantMap before
            = ProgramSteps::row("select address, email from emp where ekid = '10003'", {});
        QVERIFY(!before.value("address").toString().isEmpty());
        QQuickWindow *form = nullptr;
        openLinasMemberForm(form);
        QVERIFY(form);
        QVERIFY(EkTest::retypeText(form, "empPostField", "市场经理", kWaitMs));
        EkTest::click(form, "empOkButton");
        QTRY_VERIFY_WITH_TIMEOUT(!quickWindow("empEditView"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from emp where ekid = '10003' and post = '市场经理'"), 1, kWaitMs);
        QCOMPARE(ProgramSteps::row("select address, email from emp where ekid = '10003'", {}), before);
    }

    // Departments opened in 通讯录 stay open when a change of the directory builds the tree again,
    // level by level: 研发部 and its 客户端组, after 王芳's post changed.
    void openDepartmentsStayOpenAfterADirectoryChange()
    {
        using MainWindowSteps::rowAt;
        using MainWindowSteps::treeRow;
        clickTab(2);
        MyTreeView *tree = middle()->userList()->treeView();
        const MainWindowSteps::TreeStep development { TreeModel::DeptNoRole, QStringLiteral("2") }; // 研发部
        const MainWindowSteps::TreeStep client { TreeModel::DeptNoRole, QStringLiteral("4") }; // 客户端组
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ development }).isValid(), kWaitMs);
        QVERIFY(MainWindowSteps::expandTreeRow(rowAt({ development }), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ development, client }).isValid(), kWaitMs);
        QVERIFY(MainWindowSteps::expandTreeRow(rowAt({ development, client }), kWaitMs));
        const auto wang = [&] { return treeRow(rowAt({ development, client }), TreeModel::ContactEkidRole, kWangFang); };
        QTRY_VERIFY_WITH_TIMEOUT(wang().isValid(), kWaitMs);

        // The organisation's rows are built again once the change is in.
        QSignalSpy rebuilt(middle()->userList()->proxy(), &QAbstractItemModel::rowsRemoved);
        MainWindowSteps::rightClickTreeRow(wang());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(clickMenuEntry(Core::getInstance()->lastMenu(), QStringLiteral("编辑成员")));
        QQuickWindow *form = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((form = quickWindow("empEditView")) != nullptr, kWaitMs);
        QVERIFY(EkTest::retypeText(form, "empPostField", "高级开发工程师", kWaitMs));
        EkTest::click(form, "empOkButton");
        QTRY_VERIFY_WITH_TIMEOUT(!quickWindow("empEditView"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from emp where ekid = '10002' and post = '高级开发工程师'"), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!rebuilt.isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ development, client }).isValid() && tree->isExpanded(rowAt({ development }))
                && tree->isExpanded(rowAt({ development, client })) && wang().isValid()
                && !tree->visualRect(wang()).isEmpty(),
            kWaitMs);
        screenshot(mainWindow(), "tree-stays-open");
    }

    // "设置成员密码" of the member form: the administrator sets a member's password without the
    // old one; the local checks send nothing, the service's agreement shows in the form.
    void memberPasswordFromTheMemberForm()
    {
        QQuickWindow *form = nullptr;
        openLinasMemberForm(form);
        QVERIFY(form);
        EkTest::click(form, "memberPasswordButton");
        QQuickWindow *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = quickWindow("changePassWordDialog")) && dialog->isExposed(), kWaitMs);

        const QRegularExpression sent("password change ekid=10001 of 10003");
        for (const auto &[typed, shown] : { std::pair { "", "请输入新密码" }, std::pair { "12345", "新密码长度为6-16位" } }) {
            QVERIFY(EkTest::retypeText(dialog, "memberPasswordField", QString::fromUtf8(typed), kWaitMs));
            EkTest::click(dialog, "memberPasswordOk");
            QTRY_COMPARE(EkTest::itemText(dialog, "memberPasswordAlert"), QString::fromUtf8(shown));
        }
        QCOMPARE(m_harness.server().countLogLines(sent), 0);
        QVERIFY(EkTest::retypeText(dialog, "memberPasswordField", "lin4new8", kWaitMs));
        QVERIFY(EkTest::saveScreenshot(dialog, "member-password-dialog.png"));
        EkTest::click(dialog, "memberPasswordOk");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), kWaitMs);
        QTRY_COMPARE(EkTest::itemText(form, "noticeText"), QString("修改成功"));
        QVERIFY(EkTest::saveScreenshot(form, "member-password-changed.png"));
        QCOMPARE(m_harness.server().countLogLines(QRegularExpression("password change ekid=10001 of 10003 done")), 1);
        closeWindow(form);
        QTRY_VERIFY_WITH_TIMEOUT(!quickWindow("empEditView"), kWaitMs);
    }

    // The bar under the tree: "组织信息" lets the administrator rename the organisation, which the
    // tree's organisation row and the stand-in follow; "创建组织" founds another one, and the same
    // name again is refused and shown.
    void organisationWindowsOfTheAdministrator()
    {
        clickTab(2);
        QVERIFY(EkTest::clickWidget(middle()->userList()->findChild<QPushButton *>("organizationBtn")));
        QQuickWindow *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = quickWindow("organizationView")) && view->isExposed(), kWaitMs);
        QCOMPARE(EkTest::itemText(view, "orgNameField"), QString("Ekvo 演示企业"));
        QCOMPARE(EkTest::itemText(view, "orgShortNameField"), QString("Ekvo"));
        QVERIFY(EkTest::retypeText(view, "orgNameField", QStringLiteral("Ekvo 示范企业"), kWaitMs));
        QVERIFY(EkTest::retypeText(view, "orgShortNameField", QStringLiteral("示范"), kWaitMs));
        EkTest::click(view, "orgSaveButton");
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(view, "noticeText"), QString("编辑成功"), kWaitMs);
        QVERIFY(EkTest::saveScreenshot(view, "organization-edited.png"));
        TreeModel *tree = Core::getInstance()->getTreeModel();
        QCOMPARE(tree->data(tree->index(1, 0), TreeModel::OrgNameRole).toString(), QString("示范"));
        // The administrator's own header and organisation page follow at once; a colleague's
        // client is asked to log in again, and its log-in brings the new names.
        QTRY_COMPARE(mainWindow()->leftColumn()->userInfo()->orgLabel()->text(), QString("示范"));
        QCOMPARE(mainWindow()->orgPage()->valueLabels().at(0)->text(), QString("Ekvo 示范企业"));
        QCOMPARE(mainWindow()->orgPage()->valueLabels().at(1)->text(), QString("示范"));
        QVERIFY(m_wang->waitForSignal(QStringLiteral("EkEnterprise.loginOrgResult"),
            OrgSteps::with({ { "result", 0 }, { "name", QStringLiteral("Ekvo 示范企业") }, { "shortname", QStringLiteral("示范") } }),
            kWaitMs));
        // The answer may reach the program before the stand-in's log line reaches the test.
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("registration type=1 org=1001 result=0")));
        QCOMPARE(m_harness.server().countLogLines(QRegularExpression("registration type=1 org=1001 result=0")), 1);
        closeWindow(view);
        QTRY_VERIFY_WITH_TIMEOUT(!quickWindow("organizationView"), kWaitMs);

        QVERIFY(EkTest::clickWidget(middle()->userList()->findChild<QPushButton *>("newOrganizationBtn")));
        QTRY_VERIFY_WITH_TIMEOUT((view = quickWindow("newOrganizationView")) && view->isExposed(), kWaitMs);
        QCOMPARE(EkTest::itemText(view, "newOrgFounderField"), QString("张伟"));
        QCOMPARE(EkTest::itemText(view, "newOrgPhoneText"), QString("13800010001"));
        const auto fill = [view] {
            QVERIFY(EkTest::retypeText(view, "newOrgNameField", QStringLiteral("张伟的新公司"), kWaitMs));
            QVERIFY(EkTest::retypeText(view, "newOrgAdminPasswordField", "adm1npass", kWaitMs));
            QVERIFY(EkTest::retypeText(view, "newOrgDefaultPasswordField", "def4ult1", kWaitMs));
        };
        fill();
        EkTest::click(view, "newOrgCreateButton");
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(view, "noticeText"), QString("创建成功"), kWaitMs);
        QVERIFY(EkTest::itemText(view, "newOrgCreatedText").endsWith(" 登录"));
        QVERIFY(EkTest::saveScreenshot(view, "organization-created.png"));
        const QRegularExpression created("registration type=0 org=\\d+ result=0");
        QVERIFY(m_harness.server().waitForLog(created));
        QCOMPARE(m_harness.server().countLogLines(created), 1);
        fill();
        EkTest::click(view, "newOrgCreateButton");
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(view, "noticeText"), QString("已有同名组织"), kWaitMs);
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("registration type=0 org=0 result=2")));
        QCOMPARE(m_harness.server().countLogLines(QRegularExpression("registration type=0 org=0 result=2")), 1);
        QCOMPARE(m_harness.server().countLogLines(created), 1);
        closeWindow(view);
        QTRY_VERIFY_WITH_TIMEOUT(!quickWindow("newOrganizationView"), kWaitMs);
    }

    // "web后台管理" opens the deployment's management pages in the browser.
    void webManagementOpensTheSite()
    {
        DesktopCatcher desktop(false, { QStringLiteral("http") });
        QVERIFY(EkTest::clickWidget(mainWindow()->findChild<EkImageButton *>("settingbtn")));
        QVERIFY(clickMenuEntry(Core::getInstance()->getSystemTrayIcon()->mainWindowMenu(), QStringLiteral("web后台管理")));
        QTRY_COMPARE(desktop.opened().size(), 1);
        QCOMPARE(desktop.opened().first(), QUrl(SettingThread::siteAddress() + "/ekvomanage/"));
    }

    // Without a browser "web后台管理" says so, and where the pages are.
    void webManagementWithoutABrowserSaysSo()
    {
        const QByteArray path = qgetenv("PATH");
        const QByteArray browser = qgetenv("BROWSER");
        QTemporaryDir empty;
        qputenv("PATH", QFile::encodeName(empty.path()));
        qunsetenv("BROWSER");
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", path);
            if (!browser.isEmpty())
                qputenv("BROWSER", browser);
        });
        MessageBoxCloser closer;
        QVERIFY(EkTest::clickWidget(mainWindow()->findChild<EkImageButton *>("settingbtn")));
        QVERIFY(clickMenuEntry(Core::getInstance()->getSystemTrayIcon()->mainWindowMenu(), QStringLiteral("web后台管理")));
        QTRY_COMPARE(closer.seen.size(), 1);
        QCOMPARE(closer.seen.first().text,
            QString("未找到可用的浏览器，无法打开web后台管理，请安装浏览器后访问：%1/ekvomanage/").arg(SettingThread::siteAddress()));
    }

    // A join request to the user's circle shows in the tray's pop-up; its row opens "验证信息".
    void joinRequestOpensFromTheTrayPopup()
    {
        EK_CALL(*m_wang, "EkCircle.applyCircle", { QJsonObject { { "circleid", m_own.toInt() }, { "authinfo", "我是王芳" } } });
        QTRY_VERIFY_WITH_TIMEOUT(CircleControllerWidget::getInstance()->getCircleAuthMsgUnRead() >= 1, kWaitMs);
        ToolTipWindow *popup = MainWindowSteps::showTrayPopup(kWaitMs);
        QVERIFY(popup);
        // The tray's menu does not open under the pop-up: the pop-up gives way.
        QMenu *menu = popUpTrayMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!popup->isVisible());
        menu->hide();
        QVERIFY(popup = MainWindowSteps::showTrayPopup(kWaitMs));
        MessageListModel *unread = MessageListController::getInstance()->unReadModel();
        QModelIndex requests;
        for (int row = 0; row < unread->rowCount(); ++row) {
            if (unread->index(row, 0).data(MessageListModel::TypeRole).toInt() == 2)
                requests = unread->index(row, 0);
        }
        QVERIFY(requests.isValid());
        screenshot(popup, "popup-join-request");
        QTest::mouseClick(popup->listView()->viewport(), Qt::LeftButton, Qt::NoModifier,
            popup->listView()->visualRect(requests).center());
        QQuickWindow *auth = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((auth = quickWindow("circleAuthView")) != nullptr, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(auth, "authList"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(auth->findChild<QQuickItem *>("authList")->property("count").toInt(), 1, kWaitMs);
        // The request names the circle it is for.
        QTRY_COMPARE(EkTest::visibleTexts(auth, "authCircle"), QStringList { "群组: 张伟的群" });
        screenshot(auth, "join-request");

        // Agreed, 王芳 is a member; the circle's card lists her with her phone, as it lists the
        // members added with theirs.
        const int request = ProgramSteps::count("select id from authmsg where circleid = ? order by id desc", { m_own });
        QVERIFY(EkTest::clickNamed(auth, QStringLiteral("authAgree_%1").arg(request)));
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from circleuser where circleid = ? and userekid = ?", { m_own, kWangFang }),
            1, kWaitMs);
        closeWindow(auth);
        QTRY_VERIFY_WITH_TIMEOUT(!quickWindow("circleAuthView"), kWaitMs);
        CircleChatWidget *pane = MainWindowSteps::openCirclePane(m_own, kWaitMs);
        QVERIFY(pane);
        QTRY_VERIFY_WITH_TIMEOUT(pane->tabWidget()->_findTab(TabWidget::GroupCard) == 0, kWaitMs);
        auto *card = qobject_cast<CircleInfoWidget *>(pane->tabWidget()->page(TabWidget::GroupCard));
        QVERIFY(card);
        const auto wangsCard = [card] {
            QAbstractItemModel *members = card->memberList()->model();
            for (int row = 0; members && row < members->rowCount(); ++row) {
                const QModelIndex index = members->index(row, 0);
                if (index.data(CircleUserListModel::UserEkidRole).toString() == kWangFang)
                    return index.data(CircleUserListModel::UserNameRole).toMap();
            }
            return QVariantMap();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!wangsCard().isEmpty(), kWaitMs);
        QCOMPARE(wangsCard().value("name").toString(), QString("王芳"));
        QCOMPARE(wangsCard().value("phone").toString(), QString("13800010002"));
        screenshot(mainWindow(), "admitted-member");
    }

    // A plan 王芳 assigns reaches "工作提醒"; its row opens the plan in a window of its own, which
    // stays open when the alerts close.
    void planOpenedFromTheAlertsOutlivesThem()
    {
        const double today = EKSDK_NAMESPACE::EkUtils::datetimeToDouble(QDateTime::currentDateTime());
        EK_CALL(*m_wang, "EkProjectPlan.managePlans",
            { QJsonObject { { "orgid", 1001 }, { "edittype", 0 }, { "planid", 0 }, { "plantype", 2 },
                { "caption", QStringLiteral("季度总结") }, { "content", QStringLiteral("整理本季度的工作") },
                { "startdate", today }, { "enddate", today + 7 }, { "srclist", "2:wangfang" },
                { "userlist", "zhangwei" }, { "referlist", "" }, { "extra", "" }, { "msgtype", 1 } } });
        QPointer<QQuickWindow> alerts;
        QQuickWindow *plan = openNewestAlertItem(alerts, "planShownContent", QStringLiteral("整理本季度的工作"));
        QVERIFY(plan);
        screenshot(plan, "alert-plan");
        const QPointer<QQuickWindow> planWindow(plan);
        EkTest::click(alerts, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!alerts, kWaitMs);
        QVERIFY(planWindow && planWindow->isVisible());
        QCOMPARE(EkTest::itemText(planWindow, "planShownContent"), QString("整理本季度的工作"));
        closeWindow(planWindow);
        QTRY_VERIFY_WITH_TIMEOUT(!quickWindow("viewFrame"), kWaitMs);
    }

    // A window opened from another lives on its own: what is typed in the work board's 新建便签,
    // in the calendar's 新建日程 and in 编辑日程 of an entry's item window stays when the window it
    // came from closes, and is saved from there.
    void windowsOpenedFromAnotherOutliveIt()
    {
        QVERIFY(EkTest::clickWidget(mainWindow()->findChild<EkImageButton *>("workboardbtn")));
        QPointer<QQuickWindow> board;
        QTRY_VERIFY_WITH_TIMEOUT((board = quickWindow("workBoardWindow")) != nullptr, kWaitMs);
        QVERIFY(EkTest::activateWindow(board, kWaitMs));
        EkTest::click(board, "workBoardNewNote");
        QPointer<QQuickWindow> note;
        QTRY_VERIFY_WITH_TIMEOUT((note = quickWindow("newNoteView")) != nullptr, kWaitMs);
        QVERIFY(EkTest::typeText(note, "noteTitleField", "周会纪要", kWaitMs));
        EkTest::click(board, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!board, kWaitMs);
        QVERIFY(note && note->isVisible());
        QCOMPARE(EkTest::itemText(note, "noteTitleField"), QString("周会纪要"));
        screenshot(note, "board-note-outlives-the-board");
        EkTest::click(note, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!note, kWaitMs);

        const QRegularExpression saved("calendar sub=56 ekid=10001 org=1001 ok");
        const int savedBefore = m_harness.server().countLogLines(saved);
        QPointer<QQuickWindow> calendar = openCalendar();
        QVERIFY(calendar);
        EkTest::click(calendar, "newCalendarButton");
        QPointer<QQuickWindow> editor;
        QTRY_VERIFY_WITH_TIMEOUT((editor = quickWindow("newCalendarView")) != nullptr, kWaitMs);
        QVERIFY(EkTest::typeText(editor, "calendarContentInput", "评审会", kWaitMs));
        EkTest::click(calendar, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!calendar, kWaitMs);
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(EkTest::itemText(editor, "calendarContentInput"), QString("评审会"));
        screenshot(editor, "new-calendar-entry-outlives-the-calendar");
        EkTest::click(editor, "calendarSave");
        QVERIFY(m_harness.server().waitForLog(saved, savedBefore + 1, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!editor, kWaitMs);

        calendar = openCalendar();
        QVERIFY(calendar);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(calendar, "dayItem_calendar_0"), kWaitMs);
        EkTest::click(calendar, "dayItem_calendar_0");
        QPointer<QQuickWindow> item;
        QTRY_VERIFY_WITH_TIMEOUT((item = quickWindow("viewFrame")) != nullptr, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(item, "calendarShownContent"), QString("评审会"), kWaitMs);
        EkTest::click(item, "calendarEdit");
        QTRY_VERIFY_WITH_TIMEOUT((editor = quickWindow("newCalendarView")) != nullptr, kWaitMs);
        QCOMPARE(EkTest::itemText(editor, "windowTitle"), QString("编辑日程"));
        QVERIFY(EkTest::retypeText(editor, "calendarContentInput", "评审会改到下午", kWaitMs));
        EkTest::click(item, "btnClose");
        EkTest::click(calendar, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!item && !calendar, kWaitMs);
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(EkTest::itemText(editor, "calendarContentInput"), QString("评审会改到下午"));
        screenshot(editor, "calendar-edit-outlives-the-item-window");
        EkTest::click(editor, "calendarSave");
        QVERIFY(m_harness.server().waitForLog(saved, savedBefore + 2, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!editor, kWaitMs);
    }

    // 王芳 shares a calendar entry with 张伟: opened from "工作提醒" it offers him, who did not write
    // it, neither 编辑 nor 完成 nor 删除, which the service refuses to anyone but its creator. An entry
    // of his own that the service refuses says so at once, keeps what was typed and is not sent
    // again; sent again once the service takes it, the window goes.
    void calendarChangesAreTheCreatorsAndARefusalIsToldAtOnce()
    {
        clickTab(1);
        auto *button = mainWindow()->findChild<ImageNumButton *>("workalertButton");
        QVERIFY(button);
        // The notices of earlier steps go first.
        QTest::mouseClick(button, Qt::LeftButton);
        QPointer<QQuickWindow> alerts;
        QTRY_VERIFY_WITH_TIMEOUT((alerts = quickWindow("workAlertView")) != nullptr, kWaitMs);
        if (EkTest::itemShown(alerts, "clearAllLink"))
            EkTest::click(alerts, "clearAllLink");
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(alerts, "alertEmptyText"), kWaitMs);
        EkTest::click(alerts, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!alerts, kWaitMs);

        const QString day = QDate::currentDate().toString("yyyy-MM-dd");
        EK_CALL(*m_wang, "EkEnterprise.manageCalendars",
            { QJsonObject { { "edittype", 0 }, { "msgid", QUuid::createUuid().toString() }, { "orgid", "1001" },
                { "content", QStringLiteral("王芳的评审会") }, { "startdate", day + " 09:00:00" },
                { "enddate", day + " 10:00:00" }, { "editstatus", 0 }, { "sharetype", 2 }, { "sharelist", "10001" },
                { "important", 0 }, { "warn", "" }, { "extra", "" } } });
        QQuickWindow *entry = openNewestAlertItem(alerts, "calendarShownContent", QStringLiteral("王芳的评审会"));
        QVERIFY(entry);
        for (const char *action : { "calendarEdit", "calendarToggleDone", "calendarDelete" })
            QVERIFY2(!EkTest::itemShown(entry, action), action);
        screenshot(entry, "calendar-entry-of-a-colleague");
        closeWindow(entry);
        EkTest::click(alerts, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!alerts && !quickWindow("viewFrame"), kWaitMs);

        const QRegularExpression refused("calendar sub=56 ekid=10001 refused: refusal switched on");
        const QRegularExpression saved("calendar sub=56 ekid=10001 org=1001 ok");
        const int savedBefore = m_harness.server().countLogLines(saved);
        m_harness.server().control("crm-fault 56 refuse");
        auto faultOff = qScopeGuard([this] { m_harness.server().control("crm-fault off"); });
        QPointer<QQuickWindow> calendar = openCalendar();
        QVERIFY(calendar);
        EkTest::click(calendar, "newCalendarButton");
        QPointer<QQuickWindow> editor;
        QTRY_VERIFY_WITH_TIMEOUT((editor = quickWindow("newCalendarView")) != nullptr, kWaitMs);
        QVERIFY(EkTest::typeText(editor, "calendarContentInput", "被拒绝的日程", kWaitMs));
        EkTest::click(editor, "calendarSave");
        QVERIFY(m_harness.server().waitForLog(refused, 1, kWaitMs));
        // Told at once: long before the wait for an answer would give up.
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(editor, "alertText"), QString("新建日程失败"), 10000);
        QCOMPARE(EkTest::itemText(editor, "calendarContentInput"), QString("被拒绝的日程"));
        screenshot(editor, "calendar-entry-refused");
        QCOMPARE(m_harness.server().countLogLines(refused), 1);
        m_harness.server().control("crm-fault off");
        EkTest::click(editor, "calendarSave");
        QVERIFY(m_harness.server().waitForLog(saved, savedBefore + 1, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!editor, kWaitMs);
        QCOMPARE(m_harness.server().countLogLines(refused), 1);
        EkTest::click(calendar, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!calendar, kWaitMs);
    }

    // 王芳's plan and schedule for 张伟 run today: the calendar's day lists them, and a click opens
    // the plan, which only its creator may change.
    void calendarDayListsPlansAndSchedules()
    {
        const QDate today = QDate::currentDate();
        const double start = EKSDK_NAMESPACE::EkUtils::datetimeToDouble(QDateTime(today, QTime(8, 0)));
        const double end = EKSDK_NAMESPACE::EkUtils::datetimeToDouble(QDateTime(today, QTime(20, 0)));
        EK_CALL(*m_wang, "EkProjectPlan.managePlans",
            { QJsonObject { { "orgid", 1001 }, { "edittype", 0 }, { "planid", 0 }, { "plantype", 5 }, { "caption", "接口联调" },
                { "content", "和张伟联调" }, { "startdate", start }, { "enddate", end }, { "srclist", "2:wangfang" },
                { "userlist", "zhangwei" }, { "referlist", "" }, { "extra", "" } } });
        QVERIFY(m_wang->waitForSignal("EkProjectPlan.manageResult", OrgSteps::with({ { "result", 0 } })));
        EK_CALL(*m_wang, "EkSchedule.manageSchedules",
            { QJsonObject { { "orgid", 1001 }, { "edittype", 0 }, { "msgid", 0 }, { "caption", "站会" }, { "content", "每日站会" },
                { "startdate", start }, { "enddate", end }, { "srclist", "2:wangfang" }, { "userlist", "zhangwei" },
                { "important", 0 }, { "warn1", 0 }, { "warn2", 0 }, { "warn3", 0 }, { "extra", "" } } });
        QVERIFY(m_wang->waitForSignal("EkSchedule.manageResult", OrgSteps::with({ { "result", 0 } })));

        QPointer<QQuickWindow> calendar = openCalendar();
        QVERIFY(calendar);
        // The chosen day's item of that kind and caption; -1 while there is none.
        const auto dayItem = [&calendar](const QString &kind, const QString &caption) {
            for (int i = 0; EkTest::windowItem(calendar, QString("dayItemText_%1_%2").arg(kind).arg(i)); ++i) {
                if (EkTest::itemText(calendar, QString("dayItemText_%1_%2").arg(kind).arg(i)) == caption)
                    return i;
            }
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(dayItem("plan", "接口联调") >= 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(dayItem("schedule", "站会") >= 0, kWaitMs);
        screenshot(calendar, "calendar-day-plans");
        EkTest::click(calendar, QString("dayItem_plan_%1").arg(dayItem("plan", "接口联调")));
        QPointer<QQuickWindow> item;
        QTRY_VERIFY_WITH_TIMEOUT((item = quickWindow("viewFrame")) != nullptr, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(item, "planShownCaption"), QString("接口联调"), kWaitMs);
        QVERIFY(!EkTest::windowItem(item, "planEditButton")->property("enabled").toBool());
        screenshot(item, "calendar-day-plan-item");
        EkTest::click(item, "btnClose");
        EkTest::click(calendar, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!item && !calendar, kWaitMs);
    }

    // A picture of a conversation opens full size from a double click and from the menu's "打开",
    // on the chat and on the history page; the viewer fetches the full picture of a thumbnail, and
    // its arrows step to her earlier picture and back. The pictures keep the times she sent them
    // at and their order, in the chat and on the history page.
    void pictureViewerOfAConversation()
    {
        const QString earlierRemote = uploadPicture("晨光.png", QColor(0xe0, 0xa0, 0x30), QSize(600, 400));
        const QJsonObject earlier = message(2, earlierRemote, attachment("晨光.png", "png"));
        EK_CALL(*m_wang, "EkMessage.sendMessage", { earlier });
        const QString remote = uploadPicture("海边.png", QColor(0x2a, 0x7a, 0xb8));
        QCOMPARE(remote.size(), 32);
        const QJsonObject sent = message(2, remote, attachment("海边.png", "png"));
        EK_CALL(*m_wang, "EkMessage.sendMessage", { sent });
        const QStringList guids { earlier.value("uuid").toString(), sent.value("uuid").toString() };
        const auto storedTimes = [&guids] {
            QStringList times;
            for (const QString &guid : guids)
                times << ProgramSteps::row("select datetime from msgrecord where msgid = ?", { guid })
                             .value("datetime")
                             .toString();
            return times;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!storedTimes().contains(QString()), kWaitMs);
        const QStringList sentAt = storedTimes();
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        // Found afresh each time: the full picture's arrival rebuilds the conversation's rows.
        RecordContentPicture *bubble = nullptr;
        const auto shownBubble = [&] {
            bubble = ProgramSteps::bubbleOf<RecordContentPicture>(pane->recordsList(), sent.value("uuid").toString());
            return bubble && bubble->pictureLabel()->isVisible();
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownBubble(), kWaitMs);
        QQuickWindow *viewer = doubleClickPicture(bubble);
        QVERIFY(viewer);
        QVERIFY(showsFullPicture(viewer, QSize(900, 600)));
        screenshot(viewer, "viewer-chat");
        EkTest::click(viewer, "viewerEarlier");
        QVERIFY(showsFullPicture(viewer, QSize(600, 400)));
        EkTest::click(viewer, "viewerLater");
        QVERIFY(showsFullPicture(viewer, QSize(900, 600)));
        QCOMPARE(storedTimes(), sentAt);
        RecordsList *records = pane->recordsList();
        QVERIFY(records->rowOfMsgId(guids.first()) >= 0
            && records->rowOfMsgId(guids.first()) < records->rowOfMsgId(guids.last()));
        // "复制" puts the picture on the clipboard, and says so when its file is gone.
        QGuiApplication::clipboard()->clear();
        EkTest::click(viewer, "viewerCopy");
        QTRY_COMPARE(QGuiApplication::clipboard()->image().size(), QSize(900, 600));
        {
            const QString full = viewerPicture(viewer);
            QVERIFY(QFile::rename(full, full + ".moved"));
            const auto back = qScopeGuard([full] { QFile::rename(full + ".moved", full); });
            EkTest::click(viewer, "viewerCopy");
            QTRY_VERIFY(EkTest::itemShown(viewer, "noticeText"));
            QCOMPARE(EkTest::itemText(viewer, "noticeText"), QString("图片复制失败！"));
            screenshot(viewer, "viewer-copy-failed");
        }
        closeViewer();

        // The bubble's menu: "打开". The full picture's arrival rebuilds the rows when it likes; a
        // menu whose row went meanwhile is gone, and a person right-clicks the picture again.
        const auto openFromMenu = [&] {
            if (!shownBubble())
                return false;
            QPointer<RecordContentPicture> shown = bubble;
            QTest::mouseClick(shown, Qt::RightButton, Qt::NoModifier, shown->pictureLabel()->geometry().center());
            QPointer<QMenu> menu = shown ? shown->menu() : nullptr;
            if (!menu || !QTest::qWaitFor([&menu] { return !menu || menu->isVisible(); }, kWaitMs) || !menu)
                return false;
            QAction *open = menuEntry(menu, QStringLiteral("打开"));
            if (!open)
                return false;
            const QPoint at = menu->actionGeometry(open).center();
            QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, at);
            if (menu)
                QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, at);
            return true;
        };
        // Until one try opened it: a QTRY_VERIFY would open it again on each of its checks.
        QVERIFY(QTest::qWaitFor(openFromMenu, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT((viewer = quickWindow("imageDisplayWindow")) != nullptr, kWaitMs);
        QVERIFY(showsFullPicture(viewer, QSize(900, 600)));
        closeViewer();

        QVERIFY(EkTest::clickWidget(pane->findChild<QPushButton *>("msgRecordBtn")));
        MsgRecordWidget *history = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((history = pane->findChild<MsgRecordWidget *>()) && history->isVisible(), kWaitMs);
        QVERIFY(inOrderOnThePage(history, guids.first(), guids.last()));
        RecordContentPicture *old = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((old = historyBubble<RecordContentPicture>(history->list(), guids.last()))
                && old->isVisible() && old->pictureLabel()->isVisible(),
            kWaitMs);
        QVERIFY(viewer = doubleClickPicture(old));
        QVERIFY(showsFullPicture(viewer, QSize(900, 600)));
        screenshot(viewer, "viewer-history");
        closeViewer();
    }

    void failedPictureIsFetchedAgainInItsPlace_data()
    {
        QTest::addColumn<bool>("fromHistory");
        QTest::newRow("in the chat") << false;
        QTest::newRow("on the history page") << true;
    }

    // A picture of 王芳's that failed to come shows "重试"; clicked in the chat or on the history
    // page, it fetches the picture into its record, which keeps its time and its place above the
    // line she wrote after it: nothing is deleted.
    void failedPictureIsFetchedAgainInItsPlace()
    {
        QFETCH(bool, fromHistory);
        const QString remote
            = uploadPicture(QStringLiteral("重试%1.png").arg(fromHistory), QColor(0x50, 0x90, 0x40), QSize(500, 300));
        QVERIFY(!remote.isEmpty());
        QVERIFY(!m_harness.server().control("file-end fail download").contains("error"));
        const auto restore = qScopeGuard([this] { m_harness.server().control("file-end off"); });
        const QJsonObject picture
            = message(2, remote, attachment(QStringLiteral("重试%1.png").arg(fromHistory), "png"));
        const QString guid = picture.value("uuid").toString();
        EK_CALL(*m_wang, "EkMessage.sendMessage", { picture });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        RecordsList *records = pane->recordsList();
        const auto retryIn = [](RecordContentPicture *bubble) {
            return bubble && bubble->link() && bubble->link()->isVisible() ? bubble->link() : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(retryIn(ProgramSteps::bubbleOf<RecordContentPicture>(records, guid)), kWaitMs);
        const QJsonObject after = message(0, QStringLiteral("图没过来吗"), {});
        EK_CALL(*m_wang, "EkMessage.sendMessage", { after });
        const QString afterGuid = after.value("uuid").toString();
        QTRY_VERIFY_WITH_TIMEOUT(records->rowOfMsgId(afterGuid) > records->rowOfMsgId(guid), kWaitMs);
        const QString timeOf = QStringLiteral("select datetime from msgrecord where msgid = ?");
        const QDateTime sentAt = ProgramSteps::row(timeOf, { guid }).value("datetime").toDateTime();
        const int stored = ProgramSteps::count(
            "select count(*) from msgrecord where ekid = ? and coalesce(nodesplay, 0) = 0", { kWangFang });
        MsgRecordWidget *history = openHistoryAnew(pane);
        QVERIFY(history);
        QTRY_VERIFY_WITH_TIMEOUT(inOrderOnThePage(history, guid, afterGuid), kWaitMs);
        QListWidget *list = fromHistory ? static_cast<QListWidget *>(history->list()) : records;
        list->scrollToItem(list->item(fromHistory ? rowOfHistory(history->list(), guid) : records->rowOfMsgId(guid)));
        HyperLinkLabel *retry = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (retry = retryIn(fromHistory ? historyBubble<RecordContentPicture>(history->list(), guid)
                                         : ProgramSteps::bubbleOf<RecordContentPicture>(records, guid)))
                && list->viewport()->rect().contains(retry->mapTo(list->viewport(), retry->rect().center())),
            kWaitMs);
        screenshot(mainWindow(), QStringLiteral("picture-failed-%1").arg(fromHistory ? "history" : "chat"));
        const int rowBefore = records->rowOfMsgId(guid);
        QTest::mouseClick(retry, Qt::LeftButton);
        const auto fetched = [](RecordContentPicture *bubble) {
            return bubble && !(bubble->link() && bubble->link()->isVisible()) && bubble->pictureLabel()->isVisible()
                && bubble->pictureLabel()->width() > 0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::row(
                "select f.filestate from filemsg f join msgrecord m on m.id = f.msgid where m.msgid = ? and "
                "f.imagetype = 1",
                { guid })
                .value("filestate")
                .toInt(),
            1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(fetched(ProgramSteps::bubbleOf<RecordContentPicture>(records, guid)), kWaitMs);
        QCOMPARE(records->rowOfMsgId(guid), rowBefore);
        QVERIFY(records->rowOfMsgId(guid) < records->rowOfMsgId(afterGuid));
        QCOMPARE(ProgramSteps::row(timeOf, { guid }).value("datetime").toDateTime(), sentAt);
        QCOMPARE(ProgramSteps::count(
                     "select count(*) from msgrecord where ekid = ? and coalesce(nodesplay, 0) = 0", { kWangFang }),
            stored);
        QTRY_VERIFY_WITH_TIMEOUT(inOrderOnThePage(history, guid, afterGuid)
                && fetched(historyBubble<RecordContentPicture>(history->list(), guid)),
            kWaitMs);
        screenshot(mainWindow(), QStringLiteral("picture-fetched-again-%1").arg(fromHistory ? "history" : "chat"));
    }

    // 张伟 has read his conversation with 王芳 when she writes again (a text, pictures and texts)
    // while he shows 李娜's pane, or sends a picture while hers shows: her conversation shows her
    // newest message wholly in view, opened from her row or as it stands, also once the pictures
    // have come and grown their rows.
    void conversationShowsItsNewestMessage_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("texts");
        QTest::newRow("a text while another pane shows") << true << 0 << 1;
        QTest::newRow("pictures and texts while another pane shows") << true << 2 << 9;
        QTest::newRow("a picture while her pane shows") << false << 1 << 0;
    }

    void conversationShowsItsNewestMessage()
    {
        QFETCH(bool, elsewhere);
        QFETCH(int, pictures);
        QFETCH(int, texts);
        const auto stored = [](const QJsonObject &sent) {
            return ProgramSteps::count(
                       "select count(*) from msgrecord where msgid = ?", { QUuid(sent.value("uuid").toString()).toString() })
                == 1;
        };
        const QJsonObject seen = message(0, QStringLiteral("在吗？"), {});
        EK_CALL(*m_wang, "EkMessage.sendMessage", { seen });
        QTRY_VERIFY_WITH_TIMEOUT(stored(seen), kWaitMs);
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        RecordsList *list = pane->recordsList();
        const auto inView = [list](const QString &msgId) {
            const int at = list->rowOfMsgId(msgId);
            const QRect place = at < 0 ? QRect() : list->visualItemRect(list->item(at));
            return place.isValid() && place.top() >= 0 && place.bottom() <= list->viewport()->height()
                && list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
        };
        QTRY_VERIFY_WITH_TIMEOUT(inView(seen.value("uuid").toString()), kWaitMs);

        if (elsewhere)
            QVERIFY(openLiNaFromTheTree());
        QStringList sentPictures;
        QJsonObject newest;
        for (int i = 0; i < pictures; ++i) {
            // Tall: its row grows well past the place held while it comes.
            const QString remote = uploadPicture(QStringLiteral("看板%1.png").arg(i),
                i % 2 ? QColor(0x2c, 0x6a, 0x8a) : QColor(0x8a, 0x3b, 0x2c), QSize(300, 900));
            QCOMPARE(remote.size(), 32);
            newest = message(2, remote, attachment(QStringLiteral("看板.png"), "png"));
            EK_CALL(*m_wang, "EkMessage.sendMessage", { newest });
            sentPictures << newest.value("uuid").toString();
        }
        for (int i = 0; i < texts; ++i) {
            newest = message(0, QStringLiteral("第%1条：看到了吗？").arg(i + 1), {});
            EK_CALL(*m_wang, "EkMessage.sendMessage", { newest });
        }
        QTRY_VERIFY_WITH_TIMEOUT(stored(newest), kWaitMs);
        if (elsewhere)
            QCOMPARE(openWangFang(), pane);
        // Each shows its picture whole in its row (a row out of view is hidden as a whole).
        for (const QString &picture : qAsConst(sentPictures)) {
            QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::bubbleOf<RecordContentPicture>(list, picture)
                    && ProgramSteps::bubbleOf<RecordContentPicture>(list, picture)->pictureLabel()->isVisibleTo(
                        ProgramSteps::bubbleOf<RecordContentPicture>(list, picture))
                    && wholeInItsRow(list, picture),
                kWaitMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(inView(newest.value("uuid").toString()), kWaitMs);
        screenshot(mainWindow(), QStringLiteral("newest-in-view-%1").arg(QTest::currentDataTag()));
    }

    // A picture and a file go from 张伟 to 王芳 through the pane's buttons in a session set up as
    // scripts/run sets one up: the log-in address in the configuration and nothing else. The
    // file server's address comes from the stand-in's push after the log-in; 王芳 fetches both
    // through it, byte for byte.
    void fileAndPictureToAColleague()
    {
        auto *library = EKSDK_NAMESPACE::DataManager::getInstance();
        QCOMPARE(library->fileServerHost.get(), QStringLiteral("127.0.0.1"));
        QCOMPARE(int(library->fileServerPort), m_harness.server().port("file"));

        const QJsonObject hello = message(0, QStringLiteral("发我那张图和文件"), {});
        EK_CALL(*m_wang, "EkMessage.sendMessage", { hello });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        // The message of that type and transfer type (the sixth field: "0" offers a direct
        // transfer, "2" names a file on the file server).
        const auto wangGets = [this](int type, const QString &transfer) {
            return OrgSteps::firstObject(m_wang->waitForSignal("EkMessage.onGetMessage",
                [type, transfer](const QJsonArray &a) {
                    const QJsonObject got = a.first().toObject();
                    return got.value("type").toInt() == type
                        && got.value("extraList").toArray().at(5).toString() == transfer;
                },
                kWaitMs));
        };
        const auto wangFetches = [this](const QString &remote, const QString &name) {
            const QString target = m_wang->home() + "/fetched-" + name;
            const PeerReply download
                = m_wang->invoke("EkFileTrans.downloadFile", { false, remote, target, QUuid::createUuid().toString(), 2 });
            const int id = download.ok() ? download.result.toInt(-1) : -1;
            const bool done = id >= 0
                && m_wang->waitForSignal("EkFileTrans.onTransStatusChanged",
                    [id](const QJsonArray &a) {
                        return a.first().toObject().value("transId").toInt() == id
                            && a.first().toObject().value("status").toInt() == 4;
                    },
                    kWaitMs);
            QFile file(target);
            return done && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };

        // The picture, from "图片".
        QImage picture(640, 400, QImage::Format_RGB32);
        picture.fill(QColor(0x3c, 0x8d, 0x5a));
        const QString picturePath = m_files.filePath("苗圃.png");
        QVERIFY(picture.save(picturePath));
        QPushButton *pictureButton = nullptr;
        for (auto *button : pane->toolBar()->findChildren<QPushButton *>()) {
            if (button->toolTip() == QStringLiteral("图片"))
                pictureButton = button;
        }
        QVERIFY(pictureButton && pictureButton->isVisible());
        bool answered = false;
        QTimer::singleShot(0, [&] { answered = EkTest::answerFileDialog(m_files.path(), { "苗圃.png" }, kWaitMs); });
        QTest::mouseClick(pictureButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs);
        const QJsonObject gotPicture = wangGets(2, "2");
        QVERIFY2(!gotPicture.isEmpty(), "王芳 got no picture");
        QFile original(picturePath);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(wangFetches(gotPicture.value("msg").toString(), "苗圃.png"), original.readAll());

        // The file, from "发送文件", then "离线发送" of its row.
        const QByteArray bytes = QByteArray(60000, 'f') + "计划书";
        const QString filePath = m_files.filePath("计划书.txt");
        {
            QFile file(filePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        answered = false;
        QTimer::singleShot(0, [&] { answered = EkTest::answerFileDialog(m_files.path(), { "计划书.txt" }, kWaitMs); });
        QTest::mouseClick(pane->titleBar()->button(QStringLiteral("发送文件")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs);
        FileListModel *sending = ChatControllerWidget::getInstance()->fileListModel(kWangFang, 3);
        QTRY_COMPARE_WITH_TIMEOUT(sending->rowCount(), 1, kWaitMs);
        // 王芳 is on line: the file is offered for a direct transfer first, which she leaves
        // waiting; 张伟 sends it through the server instead.
        QVERIFY2(!wangGets(3, "0").isEmpty(), "王芳 got no offer");
        FileTransWidget *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = transferList(pane)), kWaitMs);
        list->viewport()->repaint();
        auto *delegate = qobject_cast<FileTransItemDelegate *>(list->itemDelegate());
        const int msgid = sending->index(0, 0).data(FileListModel::MsgIdRole).toInt();
        const QRect offline = delegate->buttonRect(msgid, QStringLiteral("离线发送"));
        QVERIFY(list->viewport()->rect().contains(offline));
        screenshot(mainWindow(), "file-offer");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, offline.center());
        const QJsonObject gotFile = wangGets(3, "2");
        QVERIFY2(!gotFile.isEmpty(), "王芳 got no file");
        QCOMPARE(gotFile.value("extraList").toArray().first().toString(), QString("计划书.txt"));
        QCOMPARE(wangFetches(gotFile.value("msg").toString(), "计划书.txt"), bytes);
        QTRY_COMPARE_WITH_TIMEOUT(sending->rowCount(), 0, kWaitMs);
        pane->recordsList()->scrollToBottom();
        screenshot(mainWindow(), "file-and-picture-sent");
    }

    // 张伟's own picture beside each line he writes shows whole in his pane with 王芳, also once the
    // lines fill the pane and its scroll bar shows.
    void ownPictureShowsBesideTheScrollBar()
    {
        EK_CALL(*m_wang, "EkMessage.sendMessage", { message(0, QStringLiteral("有空聊聊吗"), {}) });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        RecordsList *list = pane->recordsList();
        TextInputedWidget *input = pane->toolBar()->inputBox();
        QStringList lines;
        for (int i = 0; i < 8; ++i) {
            lines << QStringLiteral("第%1行：好的，我这就来。").arg(i + 1);
            input->setFocus();
            MainWindowSteps::typeText(input, lines.last());
            QTest::keyClick(input, Qt::Key_Return);
        }
        const QString newest = QStringLiteral("select msgid from msgrecord where ekid = ? and content = ?");
        QTRY_VERIFY_WITH_TIMEOUT(!ProgramSteps::row(newest, { kWangFang, lines.last() }).isEmpty(), kWaitMs);
        const QString guid = QUuid(ProgramSteps::row(newest, { kWangFang, lines.last() }).value("msgid").toString()).toString();
        QTRY_VERIFY_WITH_TIMEOUT(list->rowOfMsgId(guid) >= 0 && list->verticalScrollBar()->isVisible(), kWaitMs);
        list->scrollToBottom();
        // Every own row in view shows its picture whole, left of the scroll bar.
        const auto picturesWhole = [list] {
            int seen = 0;
            for (int row = 0; row < list->count(); ++row) {
                auto *widget = qobject_cast<MemberChatRecordWidget *>(list->itemWidget(list->item(row)));
                if (!widget || !widget->avatar() || !widget->isVisible()
                    || !list->visualItemRect(list->item(row)).intersects(list->viewport()->rect())
                    || !qobject_cast<RecordContentText *>(widget->bubble()) || !widget->bubble()->recordData().send)
                    continue;
                const QRect picture(widget->avatar()->mapTo(list->viewport(), QPoint()), widget->avatar()->size());
                if (!list->viewport()->rect().contains(picture))
                    return false;
                ++seen;
            }
            return seen >= 3;
        };
        QTRY_VERIFY(picturesWhole());
        screenshot(mainWindow(), "own-picture-beside-scroll-bar");
    }

    // 张伟 sends 王芳 a file online, relayed by the file server, which closes his link part-way:
    // his transfer row goes and the file's bubble says the send failed and offers it again, as
    // 王芳's side fails too.
    void cutRelayedSendShowsFailed()
    {
        EK_CALL(*m_wang, "EkMessage.sendMessage", { message(0, QStringLiteral("发我那份报表"), {}) });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        DevServerProcess &server = m_harness.server();
        QVERIFY(!server.control("file-direct off").value("fileDirect").toBool());
        const auto restore = qScopeGuard([&server] {
            server.control("file-cut off");
            server.control("file-direct on");
        });
        const QString name = QStringLiteral("季度报表.bin");
        QVERIFY(sendFileFromThePane(pane->titleBar(), name, QByteArray(3 * 1000 * 1000, 'q')));
        const QJsonObject offer
            = OrgSteps::firstObject(m_wang->waitForSignal("EkMessage.onGetMessage", fileMessage(name, "0"), kWaitMs));
        QVERIFY2(!offer.isEmpty(), "王芳 got no offer");
        FileListModel *sending = ChatControllerWidget::getInstance()->fileListModel(kWangFang, 3);
        const QString uuid = offer.value("uuid").toString();
        QTRY_VERIFY_WITH_TIMEOUT(sending->isContainsMessage(uuid), kWaitMs);

        QVERIFY(!server.control("file-cut bytes 320000").contains("error"));
        const QString target = m_wang->home() + QLatin1Char('/') + name;
        const PeerReply download = m_wang->invoke(
            "EKFileTransferManager.downloadFile", { target, uuid, true, offer.value("msg").toString(), 0 });
        const uint receiving = download.ok() ? uint(download.result.toDouble()) : 0;
        QVERIFY2(receiving > 0, qPrintable(download.describe()));
        const auto wangReport = [this, receiving](const std::function<bool(const QJsonObject &)> &accept) {
            return m_wang->waitForSignal("EKFileTransferManager.sigTranferDataChanged",
                [receiving, accept](const QJsonArray &a) {
                    const QJsonObject item = a.at(0).toObject();
                    return uint(item.value("nTransferId").toDouble()) == receiving && accept(item);
                },
                kWaitMs);
        };
        QVERIFY(wangReport([](const QJsonObject &item) { return item.value("eStatus").toInt() == 9; }));
        EK_CALL(*m_wang, "EKFileTransferManager.startOnlineTransfer", { double(receiving), target });
        QVERIFY(server.waitForLog(QRegularExpression("^file cut "), 1, kWaitMs));

        // 张伟 sees it end: the row leaves the list, the bubble says so and offers "重新发送".
        QTRY_COMPARE_WITH_TIMEOUT(sending->rowCount(), 0, kWaitMs);
        const auto repeatLink = [&]() -> HyperLinkLabel * {
            RecordContentFile *bubble = ProgramSteps::bubbleOf<RecordContentFile>(pane->recordsList(), uuid);
            auto *link = bubble ? bubble->findChild<HyperLinkLabel *>("repeatLink") : nullptr;
            return link && link->isVisible() ? link : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(repeatLink(), kWaitMs);
        QCOMPARE(repeatLink()->text(), QString("重新发送"));
        RecordContentFile *failed = ProgramSteps::bubbleOf<RecordContentFile>(pane->recordsList(), uuid);
        QCOMPARE(failed->getFileStateDescribe(), QString("网络异常,传送失败"));
        QVERIFY(wangReport([](const QJsonObject &item) { return item.value("eStatus").toInt() == 6; }));
        pane->recordsList()->scrollToBottom();
        screenshot(mainWindow(), "cut-relayed-send");
    }

    // A file sent to 李娜 shows whole on the history page (消息记录): its bubble's foot with the state
    // and the links lies inside its row, and the next row starts below it.
    void historyShowsFileBubblesWhole()
    {
        ChatWidget *pane = openLiNaFromTheTree();
        QVERIFY(pane);
        const QString name = QStringLiteral("会议纪要.txt");
        QVERIFY(sendFileFromThePane(pane->titleBar(), name, QByteArray(20000, 'm') + name.toUtf8()));
        const QString sentOf = QStringLiteral("select m.msgid from msgrecord m join filemsg f on f.msgid = m.id and "
                                              "f.category = 0 where f.localname = ? and f.filestate = 0 and m.msgstate = 1");
        QTRY_VERIFY_WITH_TIMEOUT(!ProgramSteps::row(sentOf, { name }).isEmpty(), kWaitMs);
        const QString guid = QUuid(ProgramSteps::row(sentOf, { name }).value("msgid").toString()).toString();
        // One more line below it, as the page's next row.
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->setFocus();
        MainWindowSteps::typeText(input, QStringLiteral("纪要发你了"));
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from msgrecord where ekid = '10003' and content = ?",
                                      { QStringLiteral("纪要发你了") }),
            1, kWaitMs);

        QTest::mouseClick(pane->findChild<QPushButton *>("msgRecordBtn"), Qt::LeftButton);
        MsgRecordWidget *history = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((history = pane->findChild<MsgRecordWidget *>()) && history->isVisible(), kWaitMs);
        HistoryRecordsList *rows = history->list();
        int at = -1;
        QTRY_VERIFY_WITH_TIMEOUT((at = rowOfHistory(rows, guid)) >= 0, kWaitMs);
        QVERIFY(at + 1 < rows->count());
        auto *row = qobject_cast<MemberHistoryRecordWidget *>(rows->itemWidget(rows->item(at)));
        auto *bubble = qobject_cast<RecordContentFile *>(row->bubble());
        QVERIFY(bubble);
        rows->scrollToItem(rows->item(at));
        QTRY_VERIFY(row->isVisible() && bubble->isVisible());
        QCOMPARE(bubble->getFileStateDescribe(), QString("离线发送文件成功"));
        QVERIFY2(bubble->mapTo(row, QPoint(0, bubble->height())).y() <= row->height(),
            qPrintable(QString("bubble foot at %1 in a row of %2").arg(bubble->mapTo(row, QPoint(0, bubble->height())).y()).arg(row->height())));
        const QRect place = rows->visualItemRect(rows->item(at));
        QVERIFY(place.height() >= row->height());
        QVERIFY(rows->visualItemRect(rows->item(at + 1)).top() > place.top() + row->height() - 1);
        screenshot(mainWindow(), "history-file-whole");
    }

    // 消息记录 open beside the chat follows what arrives, as the pane does: 王芳's text and picture
    // in the one-to-one history, her text and the file 张伟 takes in the circle's, and his own line.
    // 消息记录 open beside the chat shows a sent line's delivery as the chat does: the report
    // changes the chat's row in place, and the page reads its rows again.
    void openHistoryFollowsADelivery()
    {
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        const QUuid uuid = QUuid::createUuid();
        QVERIFY(ChatControllerWidget::getInstance()->addSendMsgRecord("记录页里的回执", kWangFang, uuid, 0, 0, true, 0) > 0);
        MsgRecordWidget *history = openHistoryAnew(pane);
        QVERIFY(history);
        const auto stateShown = [history, &uuid] {
            const int row = rowOfHistory(history->list(), uuid.toString());
            for (int i = 0; row >= 0 && i < history->model()->rowCount(); ++i) {
                const QModelIndex index = history->model()->index(i, 0);
                if (index.data(MsgBaseListModel::MsgIdRole).toString() == uuid.toString())
                    return index.data(MsgBaseListModel::MsgStateRole).toInt();
            }
            return -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(stateShown(), 0, kWaitMs);
        // 王芳 read it: a report that leaves its time as it is.
        EKSDK_NAMESPACE::EkMessageStatusArgs report;
        report.status = 10;
        report.contact = EKSDK_NAMESPACE::EkContact(kWangFang.toUInt());
        report.uuid = uuid;
        ChatControllerWidget::getInstance()->slot_onGetMessageStatus(report);
        QTRY_COMPARE_WITH_TIMEOUT(stateShown(), 1, kWaitMs);
    }

    void openHistoryFollowsWhatArrives()
    {
        EK_CALL(*m_wang, "EkMessage.sendMessage", { message(0, QStringLiteral("记录页开着"), {}) });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        MsgRecordWidget *history = openHistoryAnew(pane);
        QVERIFY(history);
        const auto shownInHistory = [](MsgRecordWidget *page, const QString &guid) {
            return QTest::qWaitFor([page, guid] { return rowOfHistory(page->list(), guid) >= 0; }, kWaitMs);
        };
        const QJsonObject text = message(0, QStringLiteral("开着记录页也能看到"), {});
        EK_CALL(*m_wang, "EkMessage.sendMessage", { text });
        QVERIFY(shownInHistory(history, text.value("uuid").toString()));
        const QString remote = uploadPicture("记录页.png", QColor(0x88, 0x44, 0x22));
        QVERIFY(!remote.isEmpty());
        const QJsonObject picture = message(2, remote, attachment("记录页.png", "png"));
        EK_CALL(*m_wang, "EkMessage.sendMessage", { picture });
        QVERIFY(shownInHistory(history, picture.value("uuid").toString()));
        QCOMPARE(history->counterText(), QStringLiteral("%1/%1").arg(history->model()->totalPage()));
        screenshot(mainWindow(), "history-follows-one-to-one");

        CircleChatWidget *circle = MainWindowSteps::openCirclePane(m_shared, kWaitMs);
        QVERIFY(circle);
        QTest::mouseClick(circle->findChild<QPushButton *>("msgRecordBtn"), Qt::LeftButton);
        MsgRecordWidget *circleHistory = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((circleHistory = circle->findChild<MsgRecordWidget *>()) && circleHistory->isVisible(), kWaitMs);
        const QJsonObject circleText = circleMessage(m_shared, 0, QStringLiteral("群里开着记录页"), {});
        EK_CALL(*m_wang, "EkCircle.sendCircleMsg", { circleText });
        QVERIFY(shownInHistory(circleHistory, QUuid(circleText.value("uuid").toString()).toString()));
        const QString fileRemote = upload("记录页.txt", QByteArray(12000, 'h'));
        const QJsonObject file = circleMessage(m_shared, 3, fileRemote, attachment("记录页.txt", "txt", 12000));
        EK_CALL(*m_wang, "EkCircle.sendCircleMsg", { file });
        FileListModel *offers = CircleControllerWidget::getInstance()->fileListModel(m_shared, 3);
        const QString fileGuid = QUuid(file.value("uuid").toString()).toString();
        QTRY_VERIFY_WITH_TIMEOUT(offers->modelIndexByUuid(fileGuid).isValid() && transferList(circle), kWaitMs);
        QVERIFY(clickTransferButton(circle, offers->modelIndexByUuid(fileGuid).data(FileListModel::MsgIdRole).toInt(),
            QStringLiteral("接收")));
        QVERIFY(shownInHistory(circleHistory, fileGuid));
        TextInputedWidget *input = circle->toolBar()->inputBox();
        input->setFocus();
        MainWindowSteps::typeText(input, QStringLiteral("我也说一句"));
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!ProgramSteps::row("select msgid from circlemsg where msg = ?", { QStringLiteral("我也说一句") }).isEmpty(), kWaitMs);
        QVERIFY(shownInHistory(circleHistory,
            ProgramSteps::row("select msgid from circlemsg where msg = ?", { QStringLiteral("我也说一句") }).value("msgid").toString()));
        screenshot(mainWindow(), "history-follows-circle");
    }

    // A file 张伟 sent 刘洋 that failed on the file server's time-out, kept from an earlier session:
    // its bubble's reason beside 打开 and 打开文件夹 is cut in its middle, the whole reason shows
    // where the mouse rests on it.
    void failedUploadTellsItsWholeReason()
    {
        const QString guid = QUuid::createUuid().toString();
        const QString own = DataManager::getInstance()->myselfText();
        const QString org = DataManager::getInstance()->orgId();
        QSqlQuery insert(CDatabase::getInstance()->connection());
        insert.prepare("insert into msgrecord(loginekid, msgtype, msgid, send, read, ekid, name, content, datetime, "
                       "msgstate, orgid, nodesplay, category) values (?, 3, ?, 1, 1, '10004', '刘洋', '', ?, 3, ?, 0, 0)");
        for (const QVariant &value : QVariantList { own, guid, QDateTime::currentDateTime().addSecs(-600), org })
            insert.addBindValue(value);
        QVERIFY(insert.exec());
        const int record = insert.lastInsertId().toInt();
        insert.prepare("insert into filemsg(loginekid, orgid, msgid, category, localname, totalsize, createdate, suffix, "
                       "filepath, filetrantype, filestate, progress, imagetype) values (?, ?, ?, 0, '周报.txt', '2KB', "
                       "'2026-12-14', 'txt', ?, 2, 4, 0.3, 0)");
        for (const QVariant &value : QVariantList { own, org, record, QUrl::fromLocalFile(m_files.filePath("周报.txt")).toString() })
            insert.addBindValue(value);
        QVERIFY(insert.exec());
        ChatWidget *pane = openFromTheTree("2", "10004");
        QVERIFY(pane);
        RecordContentFile *bubble = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((bubble = ProgramSteps::bubbleOf<RecordContentFile>(pane->recordsList(), guid)), kWaitMs);
        pane->recordsList()->scrollToItem(pane->recordsList()->item(pane->recordsList()->rowOfMsgId(guid)));
        const QString reason = QStringLiteral("服务器超时，请检查网络是否异常");
        QCOMPARE(bubble->getFileStateDescribe(), reason);
        QLabel *state = nullptr;
        for (auto *label : bubble->findChildren<QLabel *>()) {
            if (label->property("role").toString() == QLatin1String("state"))
                state = label;
        }
        QVERIFY(state);
        QTRY_VERIFY(state->isVisible());
        state->repaint();
        auto *open = bubble->findChild<HyperLinkLabel *>("openLink");
        QVERIFY(open && open->isVisible());
        QVERIFY(state->geometry().right() < open->geometry().left());
        QVERIFY2(state->text() != reason, qPrintable(state->text()));
        QVERIFY(showsToolTip(state, state->rect().center(), reason));
        screenshot(mainWindow(), "failed-upload-reason");
    }

    // 王芳 sends 张伟 her card ("发送我的名片" of the other interface) twice, a day's session apart,
    // each under the message id 1 of her session, while his pane with her shows: each card shows
    // in the pane as it comes.
    void cardsShowInTheOpenPane()
    {
        EK_CALL(*m_wang, "EkMessage.sendMessage", { message(0, QStringLiteral("我把名片发你"), {}) });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        RecordsList *list = pane->recordsList();
        const auto cardsShown = [list](const QString &name) {
            int shown = 0;
            for (int row = 0; row < list->count(); ++row) {
                auto *widget = qobject_cast<MemberChatRecordWidget *>(list->itemWidget(list->item(row)));
                auto *card = widget ? qobject_cast<RecordContentCard *>(widget->bubble()) : nullptr;
                shown += card && card->nameLabel() && card->nameLabel()->text() == name ? 1 : 0;
            }
            return shown;
        };
        const int before = cardsShown(QStringLiteral("王芳"));
        const QJsonObject card { { "name", "王芳" }, { "post", "开发工程师" }, { "company", "Ekvo 演示企业" },
            { "phones", QJsonArray { QJsonObject { { "ekid", 10002 }, { "phone", "13800010002" }, { "status", 2 } } } } };
        for (int sent = 1; sent <= 2; ++sent) {
            EK_CALL(*m_wang, "EkCardMsg.sendCardMsg",
                { 1, QJsonObject { { "ekid", double(kZhangWei) }, { "phone", QString() }, { "status", 2 } }, card, QString() });
            QTRY_COMPARE_WITH_TIMEOUT(cardsShown(QStringLiteral("王芳")), before + sent, kWaitMs);
        }
        list->scrollToBottom();
        screenshot(mainWindow(), "cards-in-the-open-pane");
    }

    // "打开名片" on a colleague's card shows her card page; on the card of someone outside the
    // organisation, what the card holds, as plain text.
    void cardLinkOpensTheCard()
    {
        EK_CALL(*m_wang, "EkMessage.sendMessage", { message(0, QStringLiteral("两张名片给你"), {}) });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        RecordsList *list = pane->recordsList();
        const auto lastCard = [list](const QString &name) -> RecordContentCard * {
            for (int row = list->count() - 1; row >= 0; --row) {
                auto *widget = qobject_cast<MemberChatRecordWidget *>(list->itemWidget(list->item(row)));
                auto *card = widget ? qobject_cast<RecordContentCard *>(widget->bubble()) : nullptr;
                if (card && card->nameLabel() && card->nameLabel()->text() == name)
                    return card;
            }
            return nullptr;
        };
        const auto sendCard = [this](const QJsonObject &card) {
            EK_CALL(*m_wang, "EkCardMsg.sendCardMsg",
                { 1, QJsonObject { { "ekid", double(kZhangWei) }, { "phone", QString() }, { "status", 2 } }, card, QString() });
        };
        sendCard({ { "name", "赵六 <b>外</b>" }, { "post", "经理" }, { "company", "ACME" },
            { "phones", QJsonArray { QJsonObject { { "ekid", 0 }, { "phone", "13900099999" }, { "status", 2 } } } } });
        QTRY_VERIFY_WITH_TIMEOUT(lastCard(QStringLiteral("赵六 <b>外</b>")), kWaitMs);
        list->scrollToBottom();
        auto *link = lastCard(QStringLiteral("赵六 <b>外</b>"))->findChild<HyperLinkLabel *>("openCardLink");
        QTRY_VERIFY(link && link->isVisible());
        QTest::mouseClick(link, Qt::LeftButton);
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = mainWindow()->findChild<QMessageBox *>("cardBox")) && box->isVisible());
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY2(box->text().contains(QStringLiteral("赵六 <b>外</b>")) && box->text().contains(QStringLiteral("13900099999")),
            qPrintable(box->text()));
        screenshot(box, "card-link-outside-the-organisation");
        box->close();

        sendCard({ { "name", "王芳" }, { "post", "开发工程师" }, { "company", "Ekvo 演示企业" },
            { "phones", QJsonArray { QJsonObject { { "ekid", 10002 }, { "phone", "13800010002" }, { "status", 2 } } } } });
        QTRY_VERIFY_WITH_TIMEOUT(lastCard(QStringLiteral("王芳")), kWaitMs);
        list->scrollToBottom();
        link = lastCard(QStringLiteral("王芳"))->findChild<HyperLinkLabel *>("openCardLink");
        QTRY_VERIFY(link && link->isVisible());
        QTest::mouseClick(link, Qt::LeftButton);
        CardWidget *page = mainWindow()->findChild<CardWidget *>();
        QTRY_VERIFY(page && page->isVisible() && page->nameLabel()->text() == QStringLiteral("王芳"));
        screenshot(mainWindow(), "card-link-opens-her-card");
    }

    // On 消息记录 her card shows whole, its "打开名片" inside the card's frame as in the pane.
    void cardOnTheHistoryPageKeepsItsLinkInside()
    {
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        MsgRecordWidget *history = openHistoryAnew(pane);
        QVERIFY(history);
        auto *records = pane->findChild<QPushButton *>("msgRecordBtn");
        HistoryRecordsList *rows = history->list();
        RecordContentCard *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (int row = rows->count() - 1; row >= 0 && !card; --row) {
                auto *widget = qobject_cast<MemberHistoryRecordWidget *>(rows->itemWidget(rows->item(row)));
                card = widget ? qobject_cast<RecordContentCard *>(widget->bubble()) : nullptr;
            }
            return card != nullptr;
        }(), kWaitMs);
        rows->scrollToBottom();
        QTRY_VERIFY(card->isVisible());
        auto *link = card->findChild<QLabel *>("openCardLink");
        QVERIFY(link && link->isVisible());
        // Under the link the card's frame shows as its picture draws it: the link paints no box
        // of its own over the bottom edge.
        const QImage frame = QImage(":/widget/components/images/bg-fileinfo.png").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(frame.size(), card->size());
        const QImage shown = card->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(shown.save(EkTest::screenshotPath("widgetdoors-history-card-bubble.png")));
        const int x = link->mapTo(card, link->rect().center()).x();
        int edge = frame.height() - 1;
        while (edge > 0 && QColor(frame.pixel(x, edge)).lightness() > 235)
            --edge;
        QVERIFY(edge > frame.height() - 6 && link->mapTo(card, QPoint(0, link->height() - 1)).y() >= edge);
        QVERIFY2(qAbs(QColor(shown.pixel(x, edge)).lightness() - QColor(frame.pixel(x, edge)).lightness()) <= 12,
            qPrintable(QString("at %1,%2 %3 shown, %4 drawn").arg(x).arg(edge).arg(QColor(shown.pixel(x, edge)).name(),
                QColor(frame.pixel(x, edge)).name())));
        const QRect inList(card->mapTo(rows->viewport(), QPoint(0, 0)), card->size());
        QVERIFY2(rows->viewport()->rect().contains(inList),
            qPrintable(QString("card at %1,%2 in a list %3 wide").arg(inList.x()).arg(inList.y()).arg(rows->viewport()->width())));
        screenshot(mainWindow(), "history-card");
        QTest::mouseClick(records, Qt::LeftButton);
        QTRY_VERIFY(!pane->findChild<MsgRecordWidget *>());
    }

    // The history's date picker names the month and the weekdays in Chinese whatever the locale,
    // draws its title, and is as large as its content asks, inside the page.
    void historyCalendarIsChineseAndWhole()
    {
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        MsgRecordWidget *history = openHistoryAnew(pane);
        QVERIFY(history);
        auto *records = pane->findChild<QPushButton *>("msgRecordBtn");
        QTest::mouseClick(history->calendarButton(), Qt::LeftButton);
        QCalendarWidget *calendar = history->calendar();
        QVERIFY(calendar && calendar->isVisible());
        screenshot(mainWindow(), "history-calendar");

        auto *month = calendar->findChild<QToolButton *>("qt_calendar_monthbutton");
        QVERIFY(month);
        const QStringList months { "一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月",
            "十一月", "十二月" };
        QCOMPARE(month->text(), months.at(calendar->monthShown() - 1));
        // Its text is drawn: the button shows more than its background.
        const QImage title = month->grab().toImage();
        int inked = 0;
        for (int y = 0; y < title.height(); ++y) {
            for (int x = 0; x < title.width(); ++x)
                inked += qAbs(qGray(title.pixel(x, y)) - qGray(title.pixel(0, 0))) > 60;
        }
        QVERIFY2(inked > 10, qPrintable(QString::number(inked)));

        auto *days = calendar->findChild<QTableView *>("qt_calendar_calendarview");
        QVERIFY(days);
        QStringList names;
        for (int column = 0; column < days->model()->columnCount(); ++column) {
            const QString name = days->model()->index(0, column).data().toString();
            if (name.isEmpty())
                continue;
            names << name;
            QVERIFY2(days->fontMetrics().horizontalAdvance(name) < days->columnWidth(column), qPrintable(name));
        }
        names.sort();
        QCOMPARE(names, (QStringList { "周一", "周三", "周二", "周五", "周六", "周四", "周日" }));
        QVERIFY(calendar->width() >= calendar->sizeHint().width() && calendar->height() >= calendar->sizeHint().height());
        QVERIFY(history->rect().contains(calendar->geometry()));
        QTest::mouseClick(history->calendarButton(), Qt::LeftButton);
        QTRY_VERIFY(!history->calendar());
    }

    // The day a calendar marks: its selected day as drawn, the cell of its selection, which the
    // view takes from the calendar's weeks; an invalid date when it marks none or two.
    static QDate markedDay(QCalendarWidget *calendar)
    {
        auto *days = calendar->findChild<QTableView *>("qt_calendar_calendarview");
        const QModelIndexList marked = days ? days->selectionModel()->selectedIndexes() : QModelIndexList();
        if (marked.size() != 1)
            return QDate();
        const QDate shown = calendar->selectedDate();
        return marked.first().data().toInt() == shown.day() ? shown : QDate();
    }

    // The history's calendar opens on the day the page shows, marked there: today at first; the day
    // chosen once one is; and that day again on a page opened later, which shows it still.
    void historyCalendarMarksTheDayShown()
    {
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        MsgRecordWidget *history = openHistoryAnew(pane);
        QVERIFY(history);
        // The controller keeps the page's model with its day: all days again for the other cases.
        MsgAbstractListModel *records = history->model();
        QVERIFY(records);
        const auto allDaysAfter = qScopeGuard([records] { records->changeDate(QDate()); });
        QCOMPARE(history->dateText(), QDate::currentDate().toString("yyyy-MM-dd"));
        QTest::mouseClick(history->calendarButton(), Qt::LeftButton);
        QCalendarWidget *calendar = history->calendar();
        QVERIFY(calendar && calendar->isVisible());
        QCOMPARE(markedDay(calendar), QDate::currentDate());

        // The tenth of the month shown, as a person clicks it in the grid.
        const QDate tenth(calendar->yearShown(), calendar->monthShown(), 10);
        auto *days = calendar->findChild<QTableView *>("qt_calendar_calendarview");
        QModelIndex cell;
        const int firstDay = calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
        for (int row = 1; row < days->model()->rowCount() && !cell.isValid(); ++row) {
            for (int column = firstDay; column < days->model()->columnCount() && !cell.isValid(); ++column) {
                const QModelIndex at = days->model()->index(row, column);
                cell = at.data().toInt() == 10 ? at : QModelIndex();
            }
        }
        QVERIFY(cell.isValid());
        QTest::mouseClick(days->viewport(), Qt::LeftButton, Qt::NoModifier, days->visualRect(cell).center());
        QTRY_VERIFY(!history->calendar());
        QCOMPARE(history->dateText(), tenth.toString("yyyy-MM-dd"));
        QTest::mouseClick(history->calendarButton(), Qt::LeftButton);
        QVERIFY(history->calendar() && history->calendar()->isVisible());
        QCOMPARE(markedDay(history->calendar()), tenth);
        screenshot(mainWindow(), "history-calendar-chosen-day");
        QTest::mouseClick(history->calendarButton(), Qt::LeftButton);
        QTRY_VERIFY(!history->calendar());

        history = openHistoryAnew(pane);
        QVERIFY(history);
        QCOMPARE(history->dateText(), tenth.toString("yyyy-MM-dd"));
        QTest::mouseClick(history->calendarButton(), Qt::LeftButton);
        QVERIFY(history->calendar());
        QCOMPARE(markedDay(history->calendar()), tenth);
        QTest::mouseClick(history->calendarButton(), Qt::LeftButton);
        QTRY_VERIFY(!history->calendar());
    }

    // A circle's picture opens in the viewer too, which fetches its full picture.
    // A voice clip from 王芳 in her conversation: a click plays it, and while it plays its bubble
    // shows the animated loudspeaker; the clip's end brings the still one back.
    void voiceClipPlaysWithItsAnimation()
    {
        QBuffer sink;
        QVERIFY(sink.open(QIODevice::WriteOnly));
        EKSDK_NAMESPACE::CAudioDevices::setOutput(&sink);
        const QString remote = upload("留言", QByteArray::fromHex("00000001") + QByteArray(300 * 10, '\0'));
        QCOMPARE(remote.size(), 32);
        const QJsonObject sent = message(1, remote, { "留言", "3KB", "2026-12-14", "", "3", "2" });
        EK_CALL(*m_wang, "EkMessage.sendMessage", { sent });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        RecordContentAudio *bubble = nullptr;
        const auto downloaded = [&] {
            bubble = ProgramSteps::bubbleOf<RecordContentAudio>(pane->recordsList(), sent.value("uuid").toString());
            return bubble && bubble->isVisible()
                && QFileInfo(RecordContentAudio::clipPath(bubble->recordData().content)).size() > 4;
        };
        QTRY_VERIFY_WITH_TIMEOUT(downloaded(), kWaitMs);
        QCOMPARE(bubble->lengthLabel()->text(), QString("3\""));
        QMovie *movie = bubble->playingLabel()->movie();
        QVERIFY(movie && movie->isValid());
        QCOMPARE(movie->frameCount(), 3);
        QTest::mouseClick(bubble, Qt::LeftButton);
        QVERIFY(bubble->isPlaying());
        QVERIFY(bubble->playingLabel()->isVisible() && !bubble->iconLabel()->isVisible());
        QCOMPARE(movie->state(), QMovie::Running);
        // Grabbed at once: the stand-in loudspeaker ends the clip at the next turn of the event loop.
        QVERIFY(bubble->grab().save(EkTest::screenshotPath("widgetdoors-voice-clip-playing.png")));
        // The stand-in loudspeaker takes the clip at once.
        QTRY_VERIFY(!bubble->isPlaying());
        QVERIFY(bubble->iconLabel()->isVisible() && !bubble->playingLabel()->isVisible());
        QCOMPARE(movie->state(), QMovie::NotRunning);
        QVERIFY(sink.size() > 0);
        EKSDK_NAMESPACE::CAudioDevices::setOutput(nullptr);
    }

    // The viewer fetches a circle picture's full picture; the record keeps the time it was sent at.
    void pictureViewerOfACircle()
    {
        const QString remote = uploadPicture("合影.png", QColor(0xd0, 0x60, 0x30));
        const QJsonObject sent = circleMessage(m_shared, 2, remote, attachment("合影.png", "png"));
        EK_CALL(*m_wang, "EkCircle.sendCircleMsg", { sent });
        CircleChatWidget *pane = MainWindowSteps::openCirclePane(m_shared, kWaitMs);
        QVERIFY(pane);
        RecordContentPicture *bubble = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (bubble = ProgramSteps::bubbleOf<RecordContentPicture>(pane->recordsList(), sent.value("uuid").toString()))
                && bubble->pictureLabel()->isVisible(),
            kWaitMs);
        const QString timeOf = QStringLiteral("select datetime from circlemsg where msgid = ?");
        const QString guid = QUuid(sent.value("uuid").toString()).toString();
        const QString sentAt = ProgramSteps::row(timeOf, { guid }).value("datetime").toString();
        QVERIFY(!sentAt.isEmpty());
        QQuickWindow *viewer = doubleClickPicture(bubble);
        QVERIFY(viewer);
        QVERIFY(showsFullPicture(viewer, QSize(900, 600)));
        QCOMPARE(ProgramSteps::row(timeOf, { guid }).value("datetime").toString(), sentAt);
        screenshot(viewer, "viewer-circle");
        closeViewer();
        // The bubble now shows the full picture, larger than the thumbnail: its row grew with it.
        QTRY_VERIFY_WITH_TIMEOUT(
            (bubble = ProgramSteps::bubbleOf<RecordContentPicture>(pane->recordsList(), sent.value("uuid").toString()))
                && bubble->pictureLabel()->width() == 280,
            kWaitMs);
        QTRY_VERIFY(wholeInItsRow(pane->recordsList(), sent.value("uuid").toString()));
        screenshot(mainWindow(), "circle-full-picture");
    }

    void updateLeavesTheViewWhereItStands_data()
    {
        QTest::addColumn<bool>("circle");
        QTest::addColumn<bool>("picture");
        QTest::newRow("circle: the service's report of his own text") << true << false;
        QTest::newRow("circle: the full picture the viewer fetched") << true << true;
        QTest::newRow("one-to-one: the service's report of his own text") << false << false;
        QTest::newRow("one-to-one: the full picture the viewer fetched") << false << true;
    }

    // 张伟 turns the wheel back in the circle's pane, or in 王芳's, and clicks beside one of her
    // messages, as a person reading there does; a record updated in its row (the service's report of
    // a text he sent, a picture's full picture fetched by the viewer) leaves the view where he
    // scrolled to: the pane went to its newest row at each update. A text he sends brings it to the
    // bottom, and at the bottom what she writes keeps it there.
    void updateLeavesTheViewWhereItStands()
    {
        QFETCH(bool, circle);
        QFETCH(bool, picture);
        const QString records = circle ? QStringLiteral("circlemsg") : QStringLiteral("msgrecord");
        const QString text = circle ? QStringLiteral("msg") : QStringLiteral("content");
        const auto herMessage = [this, circle](int type, const QString &content, const QStringList &extra) {
            return circle ? circleMessage(m_shared, type, content, extra) : message(type, content, extra);
        };
        const QString sending = circle ? QStringLiteral("EkCircle.sendCircleMsg") : QStringLiteral("EkMessage.sendMessage");
        // What her peer said when the call failed; empty when it went.
        const auto sendHers = [this, &sending](const QJsonObject &sent) {
            return OrgSteps::callFails(*m_wang, sending, { sent });
        };
        QJsonObject read = picture ? herMessage(2, uploadPicture("翻看.png", QColor(0x40, 0x80, 0x60)), attachment("翻看.png", "png"))
                                   : herMessage(0, QStringLiteral("往上翻到这一条"), {});
        RecordsList *list = nullptr;
        TextInputedWidget *input = nullptr;
        if (circle) {
            CircleChatWidget *circlePane = MainWindowSteps::openCirclePane(m_shared, kWaitMs);
            QVERIFY(circlePane);
            list = circlePane->recordsList();
            input = circlePane->toolBar()->inputBox();
            QCOMPARE(sendHers(read), QString());
        } else {
            // Her conversation's row comes with her first message.
            QCOMPARE(sendHers(read), QString());
            ChatWidget *chatPane = openWangFang();
            QVERIFY(chatPane);
            list = chatPane->recordsList();
            input = chatPane->toolBar()->inputBox();
        }
        QScrollBar *bar = list->verticalScrollBar();
        const auto rowOf = [list](const QJsonObject &sent) {
            return list->rowOfMsgId(QUuid(sent.value("uuid").toString()).toString());
        };
        const auto typeAndSend = [input](const QString &typed) {
            input->setFocus();
            MainWindowSteps::typeText(input, typed);
            QTest::keyClick(input, Qt::Key_Return);
        };
        QJsonObject newest;
        for (int i = 1; i <= 12; ++i) {
            newest = herMessage(0, QStringLiteral("后面的第%1条").arg(i), {});
            QCOMPARE(sendHers(newest), QString());
        }
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(newest) > rowOf(read) && rowOf(read) >= 0, kWaitMs);
        const QString guid = QUuid(read.value("uuid").toString()).toString();
        // Her picture's thumbnail is stored (its row, out of view below the texts, shows it once
        // scrolled to).
        if (picture) {
            QTRY_COMPARE_WITH_TIMEOUT(
                ProgramSteps::count(QStringLiteral("select f.filestate from filemsg f join %1 m on m.id = f.msgid where "
                                                   "m.msgid = ? and f.category = %2 and f.imagetype = 1")
                                        .arg(records)
                                        .arg(circle ? 1 : 0),
                    { guid }),
                1, kWaitMs);
        }
        // His own text waits for the service's report.
        const QString own = QStringLiteral("我在往上翻%1").arg(QTest::currentDataTag());
        const QString stateOfOwn = QStringLiteral("select msgstate from %1 where %2 = ?").arg(records, text);
        const QString held = circle ? QStringLiteral("hold 97") : QStringLiteral("hold 87/20");
        if (!picture) {
            // (A failed function's clean-up answers what the stand-in holds.)
            QVERIFY(!m_harness.server().control(held + " on").contains("error"));
            typeAndSend(own);
            QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(stateOfOwn, { own }), 0, kWaitMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && bar->value() == bar->maximum(), kWaitMs);

        // Back to her message, wholly in view, with the wheel.
        const auto inView = [list, &rowOf, &read] {
            const QRect place = list->visualItemRect(list->item(rowOf(read)));
            return place.top() >= 0 && place.bottom() <= list->viewport()->height();
        };
        while (!inView() && bar->value() > 0) {
            const QPoint at(list->viewport()->width() / 2, list->viewport()->height() / 2);
            QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list->viewport(), &wheel);
            QCoreApplication::processEvents();
        }
        QWidget *row = list->itemWidget(list->item(rowOf(read)));
        QTRY_VERIFY(inView() && row && row->isVisible());
        const QPoint beside(row->width() - 20, row->height() / 2);
        QVERIFY2(!row->childAt(beside), "her row has something where a click beside her message lands");
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, beside);
        QCoreApplication::processEvents();
        const int scrolled = bar->value();
        QVERIFY2(scrolled < bar->maximum(), qPrintable(QString("%1 of %2").arg(scrolled).arg(bar->maximum())));

        if (picture) {
            RecordContentPicture *bubble = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((bubble = ProgramSteps::bubbleOf<RecordContentPicture>(list, guid))
                    && bubble->pictureLabel()->isVisible() && bubble->pictureLabel()->width() > 0,
                kWaitMs);
            const int thumbnailWidth = bubble->pictureLabel()->width();
            QQuickWindow *viewer = doubleClickPicture(bubble);
            QVERIFY(viewer);
            QVERIFY(showsFullPicture(viewer, QSize(900, 600)));
            closeViewer();
            // The bubble shows the full picture, wider than its thumbnail, and its row grew with it.
            QTRY_VERIFY_WITH_TIMEOUT((bubble = ProgramSteps::bubbleOf<RecordContentPicture>(list, guid))
                    && bubble->pictureLabel()->width() == 280 && bubble->pictureLabel()->width() > thumbnailWidth
                    && wholeInItsRow(list, guid),
                kWaitMs);
        } else {
            QVERIFY(m_harness.server().control(held + " off").value("answered").toInt() >= 1);
            QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::count(stateOfOwn, { own }) > 0, kWaitMs);
            const QString ownGuid = ProgramSteps::row(QStringLiteral("select msgid from %1 where %2 = ?").arg(records, text), { own })
                                        .value("msgid")
                                        .toString();
            QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::bubbleOf<RecordContentText>(list, ownGuid)
                    && ProgramSteps::bubbleOf<RecordContentText>(list, ownGuid)->spinner()->isHidden(),
                kWaitMs);
        }
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), scrolled);
        QVERIFY(inView());
        screenshot(mainWindow(),
            QStringLiteral("scrolled-back-%1-%2").arg(circle ? "circle" : "one-to-one", picture ? "picture" : "report"));

        // What he sends takes him to it; at the bottom, what she writes keeps him there.
        const QString sentNow = QStringLiteral("我回到最新%1").arg(QTest::currentDataTag());
        typeAndSend(sentNow);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::count(stateOfOwn, { sentNow }) > 0, kWaitMs);
        QTRY_VERIFY(bar->value() == bar->maximum());
        const QJsonObject answer = herMessage(0, QStringLiteral("看到了"), {});
        QCOMPARE(sendHers(answer), QString());
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(answer) >= 0, kWaitMs);
        QTRY_VERIFY(bar->value() == bar->maximum());
        screenshot(mainWindow(),
            QStringLiteral("back-at-the-newest-%1-%2").arg(circle ? "circle" : "one-to-one", picture ? "picture" : "report"));
    }

    void refusedCirclePictureShowsItsRetry_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("the file server refuses it") << "file-end cancel download";
        QTest::newRow("the file server fails it") << "file-end fail download";
    }

    // A picture of 王芳's in the circle whose download the file server refuses or fails shows at
    // once that it failed, with its 重试: the file server's cancel left it "receiving" until the
    // link had been silent long enough to count as timed out. 重试 then fetches it into its row.
    void refusedCirclePictureShowsItsRetry()
    {
        QFETCH(QString, fault);
        const QString name = QStringLiteral("拒收%1.png").arg(QTest::currentDataTag());
        const QString remote = uploadPicture(name, QColor(0x90, 0x40, 0x50), QSize(500, 300));
        QVERIFY(!remote.isEmpty());
        CircleChatWidget *pane = MainWindowSteps::openCirclePane(m_shared, kWaitMs);
        QVERIFY(pane);
        RecordsList *list = pane->recordsList();
        QVERIFY(!m_harness.server().control(fault).contains("error"));
        const auto restore = qScopeGuard([this] { m_harness.server().control("file-end off"); });
        const QJsonObject picture = circleMessage(m_shared, 2, remote, attachment(name, "png"));
        EK_CALL(*m_wang, "EkCircle.sendCircleMsg", { picture });
        const QString guid = QUuid(picture.value("uuid").toString()).toString();
        const auto retryIn = [](RecordContentPicture *bubble) {
            return bubble && bubble->link() && bubble->link()->isVisible() ? bubble->link() : nullptr;
        };
        HyperLinkLabel *retry = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((retry = retryIn(ProgramSteps::bubbleOf<RecordContentPicture>(list, guid)))
                && list->viewport()->rect().contains(retry->mapTo(list->viewport(), retry->rect().center())),
            kWaitMs);
        QCOMPARE(ProgramSteps::count("select msgstate from circlemsg where msgid = ?", { guid }), 3);
        const QString thumbnailState = QStringLiteral("select f.filestate from filemsg f join circlemsg m on m.id = "
                                                      "f.msgid where m.msgid = ? and f.category = 1 and f.imagetype = 1");
        // Refused by the file server, not timed out on a link that fell silent.
        QCOMPARE(ProgramSteps::count(thumbnailState, { guid }), int(EKSDK_NAMESPACE::ResultDownloadRefused));
        screenshot(mainWindow(), QStringLiteral("circle-picture-%1").arg(fault.section(' ', 1, 1)));

        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(thumbnailState, { guid }), 1, kWaitMs);
        RecordContentPicture *bubble = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((bubble = ProgramSteps::bubbleOf<RecordContentPicture>(list, guid)) && !retryIn(bubble)
                && bubble->pictureLabel()->isVisible() && bubble->pictureLabel()->width() > 0,
            kWaitMs);
        QCOMPARE(ProgramSteps::count("select msgstate from circlemsg where msgid = ?", { guid }), 1);
        screenshot(mainWindow(), QStringLiteral("circle-picture-%1-fetched-again").arg(fault.section(' ', 1, 1)));
    }

    // A file offered in a circle is received, saved elsewhere or refused from the pane's transfer
    // list; a received file then shows as a bubble.
    // The widget interface's "群发" opens the same group window: texts to 王芳, ticked in the
    // tree; reopened, older records come with "查看更多记录", one is deleted, the rest cleared.
    void groupSendingRecordsFromTheMainWindow()
    {
        MainWindowSteps::clickMainButton("grouptransbtn");
        QQuickWindow *group = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((group = quickWindow("groupTransView")) && group->isExposed(), kWaitMs);
        QVERIFY(QmlDoorSteps::showSelectionLevel(group, { "2", "4" }));
        QTRY_VERIFY(EkTest::itemShown(group, "selectRow_" + kWangFang));
        EkTest::click(group, "selectRow_" + kWangFang);
        QTRY_COMPARE(EkTest::itemText(group, "groupSelectedCount"), QString("已选择 1 人"));
        for (int i = 1; i <= 5; ++i) {
            const QString text = QStringLiteral("群发记录%1").arg(i);
            EkTest::windowItem(group, "groupInput")->setProperty("text", text);
            EkTest::click(group, "groupSendButton");
            QVERIFY(m_wang->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", text } })));
        }
        group->close();
        QTRY_VERIFY(!quickWindow("groupTransView"));

        MainWindowSteps::clickMainButton("grouptransbtn");
        QTRY_VERIFY_WITH_TIMEOUT((group = quickWindow("groupTransView")) && group->isExposed(), kWaitMs);
        QQuickItem *records = EkTest::windowItem(group, "groupRecords");
        QTRY_COMPARE(records->property("count").toInt(), 3);
        QTRY_VERIFY(EkTest::itemShown(group, "groupMoreRecords"));
        EkTest::click(group, "groupMoreRecords");
        QTRY_COMPARE(records->property("count").toInt(), 5);
        QVERIFY(!EkTest::itemShown(group, "groupMoreRecords"));
        const int first = ProgramSteps::count("select id from msgrecord where category = 2 and content = '群发记录1'");
        const QString row = QStringLiteral("groupRecord_%1").arg(first);
        QTRY_VERIFY(EkTest::itemShown(group, row));
        QVERIFY(EkTest::clickItem(group, EkTest::findItem(EkTest::windowItem(group, row), "groupRecordDelete")));
        QTRY_COMPARE(records->property("count").toInt(), 4);
        // The row is removed in place; the view lets its delegate go at its next layout.
        QTRY_VERIFY(!EkTest::windowItem(group, row));
        EkTest::screenshot(group, "widgetdoors-group-records.png");
        EkTest::click(group, "groupRecordsClear");
        QTRY_COMPARE(records->property("count").toInt(), 0);
        QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where category = 2 and (nodesplay = 0 or nodesplay is null)"), 0);
        group->close();
        QTRY_VERIFY(!quickWindow("groupTransView"));
    }

    // 应用 → 工作日志 → 写日志 → 群组 "添加" lists the circles the user is in (his own and 王芳's);
    // the diary saved goes into the one ticked, where 王芳 reads it.
    void diaryComposerSharesIntoACircle()
    {
        QVERIFY(MainWindowSteps::clickAppTile(QStringLiteral("工作日志"), kWaitMs));
        QQuickWindow *diaries = QmlDoorSteps::waitForShownWindow(QStringLiteral("diaryView"));
        QQuickWindow *writer = QmlDoorSteps::openFrom(diaries, "newDiaryButton", "newDiaryView");
        QVERIFY(writer);
        QQuickWindow *farm = QmlDoorSteps::openFrom(writer, "diaryAddCircle", "diaryCircleFarm");
        QVERIFY(farm);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(farm, "selectCircle_" + m_shared), kWaitMs);
        QVERIFY(EkTest::itemShown(farm, "selectCircle_" + m_own));
        EkTest::screenshot(farm, "widgetdoors-diary-circles.png");
        EkTest::click(farm, "selectCircle_" + m_shared);
        EkTest::click(farm, "selectCircleFinish");
        QTRY_VERIFY(!quickWindow("diaryCircleFarm"));
        QTRY_VERIFY(EkTest::itemShown(writer, "diaryCirclesChip0"));
        QVERIFY(EkTest::typeText(writer, "diaryCaption", QStringLiteral("项目周报"), kWaitMs));
        QVERIFY(EkTest::typeText(writer, "diaryContentInput", QStringLiteral("接口联调完成"), kWaitMs));
        const QPointer<QQuickWindow> closing(writer);
        EkTest::click(writer, "diarySave");
        QTRY_VERIFY_WITH_TIMEOUT(!closing, kWaitMs);
        // The circle holds what earlier cases wrote there: the diary's message is found by its text.
        const QString shared = QStringLiteral("【日报】项目周报\n接口联调完成");
        QVERIFY(m_wang->waitForSignal("EkCircle.sigRecvCircleMsg", [this, shared](const QJsonArray &args) {
            const QJsonObject got = args.at(0).toObject();
            return got.value("circleid").toVariant().toString() == m_shared && got.value("msg").toString() == shared;
        }));
        closeWindow(diaries);
        QTRY_VERIFY(!quickWindow("diaryView"));
    }

    void circleFileOffersFromTheTransferList()
    {
        CircleChatWidget *pane = MainWindowSteps::openCirclePane(m_shared, kWaitMs);
        QVERIFY(pane);
        FileListModel *offers = CircleControllerWidget::getInstance()->fileListModel(m_shared, 3);
        const auto offer = [&](const QString &name) -> QString {
            const QByteArray bytes = QByteArray(30000, 'c') + name.toUtf8();
            const QString remote = upload(name, bytes);
            const QJsonObject sent = circleMessage(m_shared, 3, remote, attachment(name, "txt", bytes.size()));
            if (remote.isEmpty() || !OrgSteps::callFails(*m_wang, "EkCircle.sendCircleMsg", { sent }).isEmpty())
                return QString();
            return sent.value("uuid").toString();
        };
        const auto rowOf = [offers](const QString &name) {
            for (int row = 0; row < offers->rowCount(); ++row) {
                if (offers->index(row, 0).data(FileListModel::LocalNameRole).toString() == name)
                    return offers->index(row, 0);
            }
            return QModelIndex();
        };
        const auto click = [&](const QString &name, const QString &button) {
            FileTransWidget *list = transferList(pane);
            QVERIFY(list);
            list->viewport()->repaint();
            auto *delegate = qobject_cast<FileTransItemDelegate *>(list->itemDelegate());
            const int msgid = rowOf(name).data(FileListModel::MsgIdRole).toInt();
            QCOMPARE(delegate->placedButtons(msgid), QStringList({ "取消", "另存为", "接收" }));
            QCOMPARE(delegate->titleOf(rowOf(name)), QString("王芳"));
            const QRect at = delegate->buttonRect(msgid, button);
            // Where a person can click it: inside the list.
            QVERIFY2(list->viewport()->rect().contains(at), qPrintable(button));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
        };

        const QString received = offer("会议纪要.txt");
        QVERIFY(!received.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(rowOf("会议纪要.txt").isValid() && transferList(pane), kWaitMs);
        screenshot(mainWindow(), "circle-offer");
        click("会议纪要.txt", QStringLiteral("接收"));
        QVERIFY(rowOf("会议纪要.txt").data(FileListModel::ClickBtnRole).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!rowOf("会议纪要.txt").isValid(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::bubbleOf<RecordContentFile>(pane->recordsList(), received), kWaitMs);
        QVERIFY(QFile::exists(Core::getInstance()->getDefaultDir() + "/会议纪要.txt"));
        screenshot(mainWindow(), "circle-file-received");

        QVERIFY(!offer("预算.txt").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(rowOf("预算.txt").isValid() && transferList(pane), kWaitMs);
        const QString target = m_files.filePath("预算-副本.txt");
        bool answered = false;
        QTimer::singleShot(0, [&] { answered = EkTest::answerFileDialog(m_files.path(), { "预算-副本.txt" }, kWaitMs); });
        click("预算.txt", QStringLiteral("另存为"));
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() == 30000 + QByteArray("预算.txt").size(), kWaitMs);

        QVERIFY(!offer("草稿.txt").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(rowOf("草稿.txt").isValid() && transferList(pane), kWaitMs);
        click("草稿.txt", QStringLiteral("取消"));
        QTRY_VERIFY_WITH_TIMEOUT(!rowOf("草稿.txt").isValid(), kWaitMs);
        QVERIFY(!QFile::exists(Core::getInstance()->getDefaultDir() + "/草稿.txt"));
    }

    // The pane's rows from the top: each record at or after the one above it in time, a time row
    // (its text the record's time) above each record that follows the last time row by 300 s or
    // more, and above no other; empty when they do, else the first row that does not.
    static QString rowsFollowTheirTimes(RecordsList *records, const QString &table)
    {
        const QString timeOf = QStringLiteral("select datetime from %1 where msgid = ?").arg(table);
        QDateTime lastTimeRow = QDateTime::fromSecsSinceEpoch(0);
        QDateTime last = lastTimeRow;
        for (int row = 0; row < records->count(); ++row) {
            const int kind = records->itemKind(row);
            if (kind != RecordsList::RecordItem && kind != RecordsList::NoticeItem)
                continue;
            const QDateTime time = ProgramSteps::row(timeOf, { records->msgIdOfRow(row) }).value("datetime").toDateTime();
            const bool wanted = lastTimeRow.secsTo(time) >= RecordsList::m_s_showTimeInterval;
            const bool shown = row > 0 && records->itemKind(row - 1) == RecordsList::TimeItem;
            if (time < last || wanted != shown)
                return QString("row %1 at %2 after %3, time row %4, wanted %5")
                    .arg(row).arg(time.toString(Qt::ISODate), last.toString(Qt::ISODate)).arg(shown).arg(wanted);
            if (shown) {
                records->scrollToItem(records->item(row - 1));
                auto *timeRow = qobject_cast<DateTimeItemWidget *>(records->itemWidget(records->item(row - 1)));
                if (!timeRow || timeRow->label()->text() != records->formatDispalyTime(time))
                    return QString("time row of row %1 reads %2").arg(row).arg(timeRow ? timeRow->label()->text() : "nothing");
                lastTimeRow = time;
            }
            last = time;
        }
        return QString();
    }

    // A file 王芳 offered in the circle before the texts that followed it, taken by 张伟 after them
    // with 接收 in the transfer list (the offer shows in the pane once taken): its bubble joins the
    // pane at its time, above those texts, with the time row its time asks for and no other.
    void circleFileTakenLaterStandsAtItsTime()
    {
        CircleChatWidget *pane = MainWindowSteps::openCirclePane(m_shared, kWaitMs);
        QVERIFY(pane);
        RecordsList *records = pane->recordsList();
        const QString remote = upload("晚些收.bin", QByteArray(15000, 'l'));
        const QJsonObject offer = circleMessage(m_shared, 3, remote, attachment("晚些收.bin", "bin", 15000));
        EK_CALL(*m_wang, "EkCircle.sendCircleMsg", { offer });
        FileListModel *offers = CircleControllerWidget::getInstance()->fileListModel(m_shared, 3);
        const QString fileGuid = QUuid(offer.value("uuid").toString()).toString();
        QTRY_VERIFY_WITH_TIMEOUT(offers->modelIndexByUuid(fileGuid).isValid() && transferList(pane), kWaitMs);
        const int fileRecord = offers->modelIndexByUuid(fileGuid).data(FileListModel::MsgIdRole).toInt();
        QStringList texts;
        for (const QString &text : { QStringLiteral("文件之后的一句"), QStringLiteral("文件之后的又一句") }) {
            const QJsonObject sent = circleMessage(m_shared, 0, text, {});
            EK_CALL(*m_wang, "EkCircle.sendCircleMsg", { sent });
            texts << QUuid(sent.value("uuid").toString()).toString();
            QTRY_VERIFY_WITH_TIMEOUT(records->rowOfMsgId(texts.last()) >= 0, kWaitMs);
        }
        QCOMPARE(records->rowOfMsgId(fileGuid), -1);
        QCOMPARE(rowsFollowTheirTimes(records, "circlemsg"), QString());

        QVERIFY(clickTransferButton(pane, fileRecord, QStringLiteral("接收")));
        // Looked for where it stands, as a person scrolls to it.
        const auto bubble = [records, &fileGuid] {
            const int row = records->rowOfMsgId(fileGuid);
            if (row >= 0)
                records->scrollToItem(records->item(row));
            return ProgramSteps::bubbleOf<RecordContentFile>(records, fileGuid);
        };
        QTRY_VERIFY_WITH_TIMEOUT(bubble() && bubble()->getFileStateDescribe() == "离线接收文件成功", kWaitMs);
        QVERIFY(records->rowOfMsgId(fileGuid) < records->rowOfMsgId(texts.first()));
        QCOMPARE(rowsFollowTheirTimes(records, "circlemsg"), QString());
        records->scrollToItem(records->item(records->rowOfMsgId(fileGuid)));
        screenshot(mainWindow(), "circle-file-taken-later");
    }

    void receivedNameKeepsItsSuffixInSight_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("cut"); // too long for the transfer list and the bubble
        const QString longName = "合同.pdf 请审阅" + QString("第一部分附件二附件三").repeated(4) + "附件四.desktop";
        QTest::newRow("braille blanks") << "invoice2.pdf" + QString(60, QChar(0x2800)) + ".desktop" << "invoice2.pdf .desktop"
                                        << false;
        QTest::newRow("Hangul fillers") << "invoice3.pdf" + QString(20, QChar(0x3164)) + QString(20, QChar(0xFFA0))
                + QString(20, QChar(0x115F)) + ".desktop"
                                        << "invoice3.pdf .desktop" << false;
        QTest::newRow("long name") << longName << longName << true;
    }

    // A received name whose blanks or length would push ".desktop" out of sight: its blanks fold
    // to one space in what is saved and shown; a name too long for its place is cut in the middle
    // in the transfer list and the bubble, ".desktop" in sight and the whole name as the tool tip
    // over it; the question before opening names it whole.
    void receivedNameKeepsItsSuffixInSight()
    {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        QFETCH(bool, cut);
        const QByteArray bytes = QByteArray(5000, 's') + QTest::currentDataTag();
        const QString remote = upload("名字.bin", bytes);
        QVERIFY(!remote.isEmpty());
        const QJsonObject sent = message(3, remote, attachment(name, "desktop", bytes.size()));
        const QString guid = QUuid(sent.value("uuid").toString()).toString();
        EK_CALL(*m_wang, "EkMessage.sendMessage", { sent });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        FileListModel *offers = ChatControllerWidget::getInstance()->fileListModel(kWangFang, 3);
        FileTransWidget *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(offers->modelIndexByUuid(guid).isValid() && (list = transferList(pane)), kWaitMs);
        list->viewport()->repaint();
        auto *delegate = qobject_cast<FileTransItemDelegate *>(list->itemDelegate());
        const QModelIndex row = offers->modelIndexByUuid(guid);
        const int msgid = row.data(FileListModel::MsgIdRole).toInt();
        const QString whole = EkTest::isolated(saved);
        const QString suffixEnd = QStringLiteral(".desktop") + QChar(0x2069);
        QCOMPARE(delegate->nameOf(row), whole);
        const QString listed = delegate->shownName(msgid);
        QVERIFY2(listed.endsWith(suffixEnd), qPrintable(listed));
        QCOMPARE(listed != whole, cut);
        const QRect nameAt = delegate->nameRect(msgid);
        QVERIFY(list->viewport()->rect().contains(nameAt.center()));
        if (cut) {
            QVERIFY(listed.startsWith(QChar(0x2068) + QStringLiteral("合同.pdf")));
            QVERIFY(showsToolTip(list->viewport(), nameAt.center(), whole));
        }
        screenshot(mainWindow(), QStringLiteral("suffix-in-sight-offer-%1").arg(QTest::currentDataTag()).replace(' ', '-'));

        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, delegate->buttonRect(msgid, "接收").center());
        RecordsList *records = pane->recordsList();
        const auto bubble = [records, guid] { return ProgramSteps::bubbleOf<RecordContentFile>(records, guid); };
        QTRY_VERIFY_WITH_TIMEOUT(bubble() && bubble()->getFileStateDescribe() == "离线接收文件成功", kWaitMs);
        QVERIFY(QFileInfo::exists(QDir(Core::getInstance()->getDefaultDir()).filePath(saved)));
        records->scrollToItem(records->item(records->rowOfMsgId(guid)));
        auto *label = bubble()->findChild<ElidedLabel *>("nameLabel");
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible());
        label->repaint();
        QCOMPARE(label->fullText(), whole);
        QVERIFY2(label->text().endsWith(suffixEnd), qPrintable(label->text()));
        QCOMPARE(label->text() != whole, cut);
        if (cut)
            QVERIFY(showsToolTip(label, label->rect().center(), whole));
        screenshot(mainWindow(), QStringLiteral("suffix-in-sight-bubble-%1").arg(QTest::currentDataTag()).replace(' ', '-'));

        UrlCatcher urls;
        QDesktopServices::setUrlHandler("file", &urls, "open");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("file"); });
        MessageBoxCloser declines;
        auto *open = bubble()->findChild<HyperLinkLabel *>("openLink");
        QVERIFY(open && open->isVisible());
        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_COMPARE(declines.seen.size(), 1);
        QCOMPARE(declines.seen.first().text, "“" + whole + "”是程序或脚本，打开它会在本机运行。确定要打开吗？");
        QVERIFY(urls.opened.isEmpty());
    }

    // 张伟 sends a file directly to 王芳 and she takes it; its data waits at the stand-in's relay
    // past the first bytes. "退出" in the gear's menu asks first, as before she took it; declined,
    // the session and the transfer go on, and the file arrives whole.
    void quitAsksWhileAFileIsReceived()
    {
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        DevServerProcess &server = m_harness.server();
        const RelayHold hold(server);
        QVERIFY(hold.held);
        const QByteArray bytes = QByteArray(300000, 'q') + "报告";
        const QString filePath = m_files.filePath("季度报告.bin");
        {
            QFile file(filePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        bool answered = false;
        QTimer::singleShot(0, [&] { answered = EkTest::answerFileDialog(m_files.path(), { "季度报告.bin" }, kWaitMs); });
        QTest::mouseClick(pane->titleBar()->button(QStringLiteral("发送文件")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs);
        const QJsonObject offer = OrgSteps::firstObject(m_wang->waitForSignal("EkMessage.onGetMessage",
            [](const QJsonArray &a) {
                const QJsonObject got = a.first().toObject();
                return got.value("type").toInt() == 3 && got.value("extraList").toArray().at(0).toString() == "季度报告.bin";
            },
            kWaitMs));
        QVERIFY2(!offer.isEmpty(), "王芳 got no offer");
        // Not through the file server: straight to her client.
        const int transferType = offer.value("extraList").toArray().at(5).toString().toInt();
        QVERIFY(transferType != 2);

        // 王芳 takes it.
        const QString uuid = offer.value("uuid").toString();
        const QString target = m_wang->home() + "/季度报告.bin";
        const PeerReply registered = m_wang->invoke("EKFileTransferManager.downloadFile",
            { target, uuid, true, offer.value("msg").toString(), transferType });
        const uint receiving = registered.ok() ? uint(registered.result.toDouble()) : 0;
        QVERIFY2(receiving > 0, qPrintable(registered.describe()));
        const auto reported = [this, uuid](int status) {
            return bool(m_wang->waitForSignal("EKFileTransferManager.sigTranferDataChanged", [uuid, status](const QJsonArray &a) {
                const QJsonObject item = a.first().toObject();
                return item.value("strUuid").toString() == uuid && item.value("eMode").toInt() == 2
                    && item.value("eStatus").toInt() == status;
            }, kWaitMs));
        };
        QVERIFY(reported(9));
        QVERIFY(m_wang->invoke("EKFileTransferManager.startOnlineTransfer", { double(receiving), target }).result.toBool());
        // Held there, the transfer stalls: both ends give up once their link has been silent for
        // their time-out. The question comes before that.
        QTRY_VERIFY_WITH_TIMEOUT(server.control("file-relayed").value("held").toInt() > 0, kWaitMs);
        const QString question = QStringLiteral("您有文件正在传输，关闭窗口将取消传输，离线文件可续传，是否关闭？");
        {
            MessageBoxCloser declines;
            MainWindowSteps::clickSettingsMenuEntry(QStringLiteral("退出"));
            QTRY_COMPARE(declines.seen.size(), 1);
            QCOMPARE(declines.seen.first().text, question);
        }
        QVERIFY(LoginController::getInstance()->getLogined());
        QVERIFY(mainWindow() && mainWindow()->isVisible());
        screenshot(mainWindow(), "quit-declined-while-sending");

        server.control("file-relay-hold off");
        QVERIFY(reported(4));
        QFile received(target);
        QVERIFY(received.open(QIODevice::ReadOnly));
        QCOMPARE(received.readAll(), bytes);
        QTRY_VERIFY_WITH_TIMEOUT(!ChatControllerWidget::getInstance()->isTransferingFile(), kWaitMs);
    }

    // A file of a circle or of a colleague whose receiving broke off shows "重新接收" and "续传" on
    // its bubble. "续传" goes on where it stopped; "重新接收" offers the file in the transfer list
    // again. Either ends with the whole file and a bubble that says so, at the time the file was
    // offered and in its place, in the chat and on the open history page.
    void brokenFileGoesOnFromItsBubble_data()
    {
        QTest::addColumn<bool>("circle");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("link");
        QTest::newRow("circle, 续传") << true << "断点.txt"
                                      << "continueReceiveLink";
        QTest::newRow("circle, 重新接收") << true << "重收.txt"
                                          << "repeatLink";
        QTest::newRow("colleague, 续传") << false << "断点续收.txt"
                                         << "continueReceiveLink";
        QTest::newRow("colleague, 重新接收") << false << "重新收.txt"
                                             << "repeatLink";
    }

    void brokenFileGoesOnFromItsBubble()
    {
        QFETCH(bool, circle);
        QFETCH(QString, name);
        QFETCH(QString, link);
        ChatWidgetBase *pane
            = circle ? static_cast<ChatWidgetBase *>(MainWindowSteps::openCirclePane(m_shared, kWaitMs)) : nullptr;
        FileListModel *offers = circle ? CircleControllerWidget::getInstance()->fileListModel(m_shared, 3)
                                       : ChatControllerWidget::getInstance()->fileListModel(kWangFang, 3);
        const QString table = circle ? QStringLiteral("circlemsg") : QStringLiteral("msgrecord");
        const QString shownColumn = circle ? QStringLiteral("nodisplay") : QStringLiteral("nodesplay");
        // 王芳's message to the circle or to 张伟; its uuid, empty when the sending failed.
        const auto send = [&](int type, const QString &text, const QStringList &extra) {
            const QJsonObject sent = circle ? circleMessage(m_shared, type, text, extra) : message(type, text, extra);
            const QString method
                = circle ? QStringLiteral("EkCircle.sendCircleMsg") : QStringLiteral("EkMessage.sendMessage");
            return OrgSteps::callFails(*m_wang, method, { sent }).isEmpty()
                ? QUuid(sent.value("uuid").toString()).toString()
                : QString();
        };
        const QByteArray bytes = QByteArray(300000, 'b') + name.toUtf8();
        const QString remote = upload(name, bytes);
        QVERIFY(!remote.isEmpty());
        const QString guid = send(3, remote, attachment(name, "txt", bytes.size()));
        QVERIFY(!guid.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(offers->rowCount(), 1, kWaitMs);
        if (!circle)
            pane = openWangFang();
        QVERIFY(pane);
        RecordsList *records = pane->recordsList();
        const int rowId = offers->index(0, 0).data(FileListModel::MsgIdRole).toInt();
        const auto clickOffer = [&] { QVERIFY(clickTransferButton(pane, rowId, QStringLiteral("接收"))); };
        const auto linkOf = [&](const QString &object) -> HyperLinkLabel * {
            RecordContentFile *bubble = ProgramSteps::bubbleOf<RecordContentFile>(records, guid);
            auto *found = bubble ? bubble->findChild<HyperLinkLabel *>(object) : nullptr;
            return found && found->isVisible() ? found : nullptr;
        };
        // The file server closes the connection a third of the way through.
        m_harness.server().control("file-cut bytes 100000");
        QTRY_VERIFY_WITH_TIMEOUT(transferList(pane), kWaitMs);
        clickOffer();
        const QString target = Core::getInstance()->getDefaultDir() + QLatin1Char('/') + name;
        QTRY_VERIFY_WITH_TIMEOUT(linkOf("continueReceiveLink") && linkOf("repeatLink"), kWaitMs);
        QCOMPARE(linkOf("repeatLink")->text(), QStringLiteral("重新接收"));
        QVERIFY(!QFile::exists(target));
        records->scrollToItem(records->item(records->rowOfMsgId(guid)));
        screenshot(mainWindow(), QStringLiteral("file-broken-%1-%2").arg(circle ? "circle" : "colleague", link));

        // A line written after the offer: the offer taken again keeps its place above it, and its
        // time, in the chat and on the open history page.
        const QString afterGuid = send(0, QStringLiteral("收到了吗") + link, {});
        QVERIFY(!afterGuid.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(records->rowOfMsgId(afterGuid) > records->rowOfMsgId(guid), kWaitMs);
        const QString timeOf = QStringLiteral("select datetime from %1 where msgid = ?").arg(table);
        const QDateTime offered = ProgramSteps::row(timeOf, { guid }).value("datetime").toDateTime();
        MsgRecordWidget *history = openHistoryAnew(pane);
        QVERIFY(history);
        QTRY_VERIFY_WITH_TIMEOUT(inOrderOnThePage(history, guid, afterGuid), kWaitMs);
        const int rowBefore = records->rowOfMsgId(guid);
        QTest::mouseClick(linkOf(link), Qt::LeftButton);
        if (link == "repeatLink") {
            QTRY_COMPARE_WITH_TIMEOUT(offers->rowCount(), 1, kWaitMs);
            QCOMPARE(offers->index(0, 0).data(FileListModel::MsgIdRole).toInt(), rowId);
            QCOMPARE(records->rowOfMsgId(guid), rowBefore);
            QTRY_VERIFY(!linkOf("repeatLink"));
            QCOMPARE(ProgramSteps::row(timeOf, { guid }).value("datetime").toDateTime(), offered);
            screenshot(mainWindow(), QStringLiteral("file-offered-again-%1").arg(circle ? "circle" : "colleague"));
            QTRY_VERIFY_WITH_TIMEOUT(transferList(pane), kWaitMs);
            clickOffer();
        } else {
            QCOMPARE(records->rowOfMsgId(guid), rowBefore);
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() == bytes.size(), kWaitMs);
        QFile received(target);
        QVERIFY(received.open(QIODevice::ReadOnly));
        QCOMPARE(received.readAll(), bytes);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::bubbleOf<RecordContentFile>(records, guid)
                && ProgramSteps::bubbleOf<RecordContentFile>(records, guid)->getFileStateDescribe() == "离线接收文件成功",
            kWaitMs);
        QCOMPARE(ProgramSteps::count(QStringLiteral("select count(*) from %1 where msgid = ? and coalesce(%2, 0) = 0")
                                         .arg(table, shownColumn),
                     { guid }),
            1);
        QCOMPARE(ProgramSteps::row(timeOf, { guid }).value("datetime").toDateTime(), offered);
        QVERIFY(records->rowOfMsgId(guid) < records->rowOfMsgId(afterGuid));
        QTRY_VERIFY_WITH_TIMEOUT(inOrderOnThePage(history, guid, afterGuid), kWaitMs);
        // "续传" asked the file server for the rest only.
        if (link == "continueReceiveLink")
            QCOMPARE(m_harness.server().countLogLines(QRegularExpression("file send name=" + remote + " from=[1-9]")), 1);
        records->scrollToItem(records->item(records->rowOfMsgId(guid)));
        screenshot(mainWindow(), QStringLiteral("file-whole-%1-%2").arg(circle ? "circle" : "colleague", link));
    }

    // 王芳 offers a file directly and 张伟 takes it from the pane's transfer list; while its data
    // waits at the stand-in's relay she sends it through the file server instead. The pane with
    // her says nothing of it until her program says how that ended: stored there, the pane's
    // warning bar says so (no other pane does) and the offer goes; not stored, the offer ends as
    // cancelled by her, and nothing says it went off line.
    void switchedOfferIsToldInThePane_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored on the file server") << true;
        QTest::newRow("not stored") << false;
    }

    void switchedOfferIsToldInThePane()
    {
        QFETCH(bool, stored);
        EK_CALL(*m_wang, "EkMessage.sendMessage", { message(0, QStringLiteral("我直接发你"), {}) });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        DevServerProcess &server = m_harness.server();
        const RelayHold hold(server);
        QVERIFY(hold.held);
        const QString name = stored ? QStringLiteral("直传的图纸.dwg") : QStringLiteral("没传上的图纸.dwg");
        const QString path = m_wang->home() + QLatin1Char('/') + name;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(300000, stored ? 'z' : 'y'));
        }
        const QString uuid = QUuid::createUuid().toString();
        const PeerReply upload = m_wang->invoke("EKFileTransferManager.uploadFile", { path, uuid, 0 });
        const uint sending = upload.ok() ? uint(upload.result.toDouble()) : 0;
        QVERIFY2(sending > 0, qPrintable(upload.describe()));
        const auto wangReport = [this, uuid](int status) {
            return m_wang->waitForSignal("EKFileTransferManager.sigTranferDataChanged",
                [uuid, status](const QJsonArray &a) {
                    const QJsonObject item = a.at(0).toObject();
                    return item.value("strUuid").toString() == uuid && item.value("eStatus").toInt() == status;
                },
                kWaitMs);
        };
        const auto loggedIn = wangReport(9);
        QVERIFY(loggedIn);
        QJsonObject offer = message(3, loggedIn->at(0).toObject().value("strRemoteName").toString(),
            { name, QStringLiteral("293KB"), QStringLiteral("2026-12-14"), QStringLiteral("dwg"), QStringLiteral("0"),
                QStringLiteral("0") });
        offer.insert("uuid", uuid);
        EK_CALL(*m_wang, "EkMessage.sendMessage", { offer });
        FileListModel *offers = ChatControllerWidget::getInstance()->fileListModel(kWangFang, 3);
        QTRY_VERIFY_WITH_TIMEOUT(offers->isContainsMessage(uuid) && transferList(pane), kWaitMs);
        QVERIFY(clickTransferButton(
            pane, offers->modelIndexByUuid(uuid).data(FileListModel::MsgIdRole).toInt(), QStringLiteral("接收")));
        QTRY_VERIFY_WITH_TIMEOUT(server.control("file-relayed").value("held").toInt() > 0, kWaitMs);

        const QString told = QStringLiteral("对方已将文件\"%1\" 转为离线发送。 ").arg(name);
        const auto toldInPane = [pane, &told] {
            ChatWarnWidget *bar = pane->recordsList()->promptStrip();
            return bar && bar->isVisible() && bar->text() == told;
        };
        EK_CALL(*m_wang, "EKFileTransferManager.switchOfflineSend", { double(sending) });
        // 张伟's receive ends with her switch, the row waiting for what her program says.
        QTRY_COMPARE_WITH_TIMEOUT(offers->modelIndexByUuid(uuid).data(FileListModel::TransferResultRole).toInt(), 26, kWaitMs);
        QVERIFY(!toldInPane());
        QVERIFY(wangReport(4));
        // What her program sends once the upload ended: the file's new place, or the end of it.
        const QJsonObject control { { "contact", QJsonObject { { "ekid", double(kZhangWei) }, { "status", 2 } } },
            { "uuid", QUuid::createUuid().toString() }, { "msg", loggedIn->at(0).toObject().value("strRemoteName").toString() },
            { "type", 31 }, { "sign", 0 }, { "extraList", QJsonArray { stored ? "26" : "7", uuid } } };
        EK_CALL(*m_wang, "EkMessage.sendMessage", { control });
        QTRY_VERIFY_WITH_TIMEOUT(!offers->isContainsMessage(uuid), kWaitMs);
        if (stored) {
            QTRY_VERIFY_WITH_TIMEOUT(toldInPane(), kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from msgrecord where msgtype = 8 and content = ?", { told }), 1,
                kWaitMs);
            screenshot(mainWindow(), "switched-offer");
            // Another pane heard nothing of it.
            for (ChatWidget *other : mainWindow()->findChildren<ChatWidget *>()) {
                if (other != pane && other->recordsList()->promptStrip())
                    QVERIFY(other->recordsList()->promptStrip()->text() != told);
            }
            return;
        }
        RecordContentFile *ended = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (ended = ProgramSteps::bubbleOf<RecordContentFile>(pane->recordsList(), uuid)), kWaitMs);
        QCOMPARE(ended->getFileStateDescribe(), QString("对方取消发送文件"));
        QVERIFY(!toldInPane());
        QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where msgtype = 8 and content = ?", { told }), 0);
        pane->recordsList()->scrollToBottom();
        screenshot(mainWindow(), "switched-offer-not-stored");
    }

    // 张伟 sends 王芳 a file directly; while its data waits at the stand-in's relay he clicks
    // "离线发送". She hears that it went off line only once the file server holds it, and then gets
    // the offline offer; when the file server refuses the upload she hears that he ended the
    // sending instead, never that it went off line, and his bubble offers "重新发送".
    void switchedSendTellsTheReceiverHowItEnded_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("stored on the file server") << false;
        QTest::newRow("refused by the file server") << true;
    }

    void switchedSendTellsTheReceiverHowItEnded()
    {
        QFETCH(bool, refused);
        EK_CALL(*m_wang, "EkMessage.sendMessage", { message(0, QStringLiteral("发我吧"), {}) });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        DevServerProcess &server = m_harness.server();
        const RelayHold hold(server);
        QVERIFY(hold.held);
        const auto takeFilesAgain = qScopeGuard([&server] { server.control("file-error off"); });
        const QString name = refused ? QStringLiteral("转不过去的方案.txt") : QStringLiteral("转过去的方案.txt");
        QVERIFY(sendFileFromThePane(pane->titleBar(), name, QByteArray(300000, refused ? 'n' : 's') + name.toUtf8()));
        const QJsonObject offer = OrgSteps::firstObject(m_wang->waitForSignal("EkMessage.onGetMessage", fileMessage(name, "0"), kWaitMs));
        QVERIFY2(!offer.isEmpty(), "王芳 got no offer");
        const QString uuid = offer.value("uuid").toString();
        const QString target = m_wang->home() + QLatin1Char('/') + name;
        const PeerReply download
            = m_wang->invoke("EKFileTransferManager.downloadFile", { target, uuid, true, offer.value("msg").toString(), 0 });
        const uint receiving = download.ok() ? uint(download.result.toDouble()) : 0;
        QVERIFY2(receiving > 0, qPrintable(download.describe()));
        QVERIFY(m_wang->waitForSignal("EKFileTransferManager.sigTranferDataChanged",
            [receiving](const QJsonArray &a) {
                const QJsonObject item = a.at(0).toObject();
                return uint(item.value("nTransferId").toDouble()) == receiving && item.value("eStatus").toInt() == 9;
            },
            kWaitMs));
        EK_CALL(*m_wang, "EKFileTransferManager.startOnlineTransfer", { double(receiving), target });
        QTRY_VERIFY_WITH_TIMEOUT(server.control("file-relayed").value("held").toInt() > 0, kWaitMs);
        if (refused)
            QVERIFY(!server.control("file-error 3").contains("error"));

        FileListModel *sending = ChatControllerWidget::getInstance()->fileListModel(kWangFang, 3);
        QVERIFY(clickTransferButton(
            pane, sending->modelIndexByUuid(uuid).data(FileListModel::MsgIdRole).toInt(), QStringLiteral("离线发送")));

        // The first word she gets about her offer says how it ended.
        const auto control = m_wang->waitForSignal("EkMessage.onGetMessage",
            [uuid](const QJsonArray &a) {
                const QJsonObject got = a.first().toObject();
                return got.value("type").toInt() == 31 && got.value("extraList").toArray().at(1).toString() == uuid;
            },
            kWaitMs);
        QVERIFY2(control, "王芳 heard nothing of her offer");
        QCOMPARE(control->first().toObject().value("extraList").toArray().at(0).toString(), QString(refused ? "7" : "26"));
        if (!refused) {
            QVERIFY2(m_wang->waitForSignal("EkMessage.onGetMessage", fileMessage(name, "2"), kWaitMs), "王芳 got no offline offer");
            QTRY_COMPARE_WITH_TIMEOUT(sending->rowCount(), 0, kWaitMs);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(sending->rowCount(), 0, kWaitMs);
        const QString recordOf = QStringLiteral("select m.msgid from msgrecord m join filemsg f on f.msgid = m.id and "
                                                "f.category = 0 where f.localname = ? and m.msgstate = 3");
        QTRY_VERIFY_WITH_TIMEOUT(!ProgramSteps::row(recordOf, { name }).isEmpty(), kWaitMs);
        const QString guid = QUuid(ProgramSteps::row(recordOf, { name }).value("msgid").toString()).toString();
        RecordContentFile *failed = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((failed = ProgramSteps::bubbleOf<RecordContentFile>(pane->recordsList(), guid)), kWaitMs);
        QCOMPARE(failed->getFileStateDescribe(), QString("离线发送文件失败"));
        QCOMPARE(failed->findChild<HyperLinkLabel *>("repeatLink")->text(), QString("重新发送"));
        pane->recordsList()->scrollToBottom();
        screenshot(mainWindow(), "switched-send-refused");
    }

    // A folder offered directly (tree/: a.txt, keep.txt, grown.txt, sub/b.txt, sub/c.txt,
    // sub/d.txt, 5000 bytes each) whose a.txt and sub/b.txt become links to files outside,
    // sub/c.txt another file and grown.txt a larger file in place before it is taken: sent by 张伟
    // from the pane's "发送文件夹" or received by him from the transfer list. The pane keeps a line
    // saying what was left out, and the bubble the size that came (9.8KB, not the 29.3KB offered),
    // after the strip has gone.
    void folderWithChangedEntriesIsToldInTheChat_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::newRow("sent by 张伟") << true;
        QTest::newRow("received by 张伟") << false;
    }

    void folderWithChangedEntriesIsToldInTheChat()
    {
        QFETCH(bool, sent);
        EK_CALL(*m_wang, "EkMessage.sendMessage", { message(0, QStringLiteral("文件夹发我"), {}) });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        const QString uuid = sent ? sendChangedFolder(pane) : receiveChangedFolder(pane);
        QVERIFY(!uuid.isEmpty());
        const QString notice
            = (sent ? QStringLiteral("文件夹“tree”中有 %1 个文件在发送前已改变，未发送")
                    : QStringLiteral("文件夹“tree”未收全：其中 %1 个文件在发送前已改变，对方未发送"))
                  .arg(ListedFolderSteps::kChanged);
        // What came of a folder received in part does not count as received whole; it opens all
        // the same.
        RecordContentFile *bubble = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((bubble = ProgramSteps::bubbleOf<RecordContentFile>(pane->recordsList(), uuid))
                && bubble->getFileStateDescribe() == (sent ? "在线发送文件成功" : "文件夹未收全"),
            kWaitMs);
        pane->recordsList()->scrollToItem(pane->recordsList()->item(pane->recordsList()->rowOfMsgId(uuid)));
        QTRY_VERIFY(bubble->findChild<HyperLinkLabel *>("openFolderLink")->isVisible());
        const auto sizeShown = [&bubble, &pane, &uuid](const QString &size) {
            bubble = ProgramSteps::bubbleOf<RecordContentFile>(pane->recordsList(), uuid);
            if (!bubble)
                return false;
            for (const QLabel *label : bubble->findChildren<QLabel *>()) {
                if (label->text() == size && label->isVisible())
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(sizeShown("(9.8KB)"), kWaitMs);
        RecordSystemNotice *line = nullptr;
        const auto lineShown = [&] {
            RecordsList *records = pane->recordsList();
            line = nullptr;
            for (int row = records->count() - 1; row >= 0 && !line; --row) {
                auto *shown = qobject_cast<RecordSystemNotice *>(records->itemWidget(records->item(row)));
                if (shown && shown->label()->text().endsWith(notice))
                    line = shown;
            }
            return line && line->isVisible();
        };
        QTRY_VERIFY_WITH_TIMEOUT(lineShown(), kWaitMs);
        // It tells of something missing: no success icon beside it.
        QVERIFY2(!line->label()->text().contains("<img"), qPrintable(line->label()->text()));
        QCOMPARE(ProgramSteps::count("select count(*) from msgrecord where msgtype = 8 and content = ?", { notice }), 1);
        // Her sending ends too, before or after his receiving, and counts what was left out (her
        // receiving ended before sendChangedFolder returned).
        if (!sent) {
            const auto sendingEnded = m_wang->waitForSignal("EKFileTransferManager.sigTranferDataChanged",
                [uuid](const QJsonArray &a) {
                    const QJsonObject item = a.first().toObject();
                    return item.value("strUuid").toString() == uuid && item.value("eStatus").toInt() == 4;
                },
                kWaitMs);
            QVERIFY2(sendingEnded, "王芳's sending of tree did not end");
            QCOMPARE(sendingEnded->first().toObject().value("nLeftOut").toInt(), ListedFolderSteps::kChanged);
        }
        // The folder sent bears the time of its offer, as 王芳's record of it does.
        if (sent) {
            const QDateTime stored
                = ProgramSteps::row("select datetime from msgrecord where msgid = ?", { QUuid(uuid).toString() }).value("datetime").toDateTime();
            QCOMPARE(stored.toString("yyyy-MM-dd hh:mm:ss"), m_offerDate.toString("yyyy-MM-dd hh:mm:ss"));
        }
        pane->recordsList()->scrollToBottom();
        screenshot(mainWindow(), sent ? "folder-changed-sent" : "folder-changed-received");
    }

    // A notice row's own menu, reached by a right click on its text: "复制" only with a selection,
    // and "全选"; select all, then copy, puts the notice's text on the clipboard.
    void noticeMenuCopiesTheNotice(RecordSystemNotice *notice, const QString &name)
    {
        QLabel *text = notice->label();
        QTRY_VERIFY(text->isVisible());
        QList<QMenu *> shown = EntryPointSteps::rightClickMenus(text);
        QVERIFY(notice->menu());
        QCOMPARE(shown, QList<QMenu *> { notice->menu() });
        QCOMPARE(EntryPointSteps::menuCaptions(shown.first()), (QStringList { "[复制]", "全选" }));
        screenshot(shown.first(), "notice-row-menu");
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("全选"));
        QVERIFY(text->hasSelectedText());
        shown = EntryPointSteps::rightClickMenus(text);
        QCOMPARE(shown, QList<QMenu *> { notice->menu() });
        QCOMPARE(EntryPointSteps::menuCaptions(shown.first()), (QStringList { "复制", "全选" }));
        QGuiApplication::clipboard()->clear();
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("复制"));
        // The text alone, without the icon.
        QTRY_VERIFY2(
            QGuiApplication::clipboard()->text().startsWith(QStringLiteral("对方已成功接收了您发送的离线文件")),
            qPrintable(QGuiApplication::clipboard()->text()));
        QVERIFY(QGuiApplication::clipboard()->text().contains(name));
    }

    // 张伟 sends 王芳 a file through the file server ("离线发送"); when she has taken it, his pane
    // says "对方已成功接收了您发送的离线文件" and the file's name: the long name goes to the next line
    // as a whole, and the line above ends with "文件", not between its two characters. The notice
    // has its own menu, in the pane and on 消息记录.
    void offlineFileTakenNoticeWrapsBeforeTheName()
    {
        EK_CALL(*m_wang, "EkMessage.sendMessage", { message(0, QStringLiteral("离线发我就行"), {}) });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        const QString name = QStringLiteral("Q1SalesReport2026.xlsx");
        QVERIFY(sendFileFromThePane(pane->titleBar(), name, QByteArray(50000, 'x')));
        // She is on line: it is offered directly first, which she leaves waiting.
        const QString direct = OrgSteps::firstObject(m_wang->waitForSignal("EkMessage.onGetMessage", fileMessage(name, "0"), kWaitMs))
                                   .value("uuid")
                                   .toString();
        QVERIFY2(!direct.isEmpty(), "王芳 got no offer");
        // Its row in the transfer list, by the offer's id: a row another case left is not it.
        FileListModel *sending = ChatControllerWidget::getInstance()->fileListModel(kWangFang, 3);
        QTRY_VERIFY_WITH_TIMEOUT(sending->isContainsMessage(direct) && transferList(pane), kWaitMs);
        QVERIFY(clickTransferButton(
            pane, sending->modelIndexByUuid(direct).data(FileListModel::MsgIdRole).toInt(), QStringLiteral("离线发送")));
        const QJsonObject offer = OrgSteps::firstObject(m_wang->waitForSignal("EkMessage.onGetMessage", fileMessage(name, "2"), kWaitMs));
        QVERIFY2(!offer.isEmpty(), "王芳 got no offline offer");
        // Her program's word that she took it: the notice naming the file message.
        EK_CALL(*m_wang, "EkMessage.sendMessage", { message(8, offer.value("uuid").toString(), {}) });
        RecordSystemNotice *notice = nullptr;
        const auto noticeShown = [&] {
            notice = nullptr;
            RecordsList *records = pane->recordsList();
            for (int row = records->count() - 1; row >= 0 && !notice; --row) {
                auto *shown = qobject_cast<RecordSystemNotice *>(records->itemWidget(records->item(row)));
                if (shown && shown->label()->text().contains(name))
                    notice = shown;
            }
            return notice && notice->isVisible();
        };
        QTRY_VERIFY_WITH_TIMEOUT(noticeShown(), kWaitMs);
        QLabel *label = notice->label();
        QTextDocument shown;
        shown.setDefaultFont(label->font());
        shown.setDocumentMargin(0);
        shown.setHtml(label->text());
        shown.setTextWidth(label->contentsRect().width());
        QVERIFY(shown.size().height() > 0); // laid out
        const QString plain = shown.toPlainText();
        QVERIFY2(plain.contains(QStringLiteral("对方已成功接收了您发送的离线文件")), qPrintable(plain));
        const int file = plain.indexOf(QStringLiteral("离线文件")) + 2;
        QTextLayout *lines = shown.firstBlock().layout();
        QVERIFY(lines->lineCount() >= 2);
        QCOMPARE(lines->lineForTextPosition(file).lineNumber(), lines->lineForTextPosition(file + 1).lineNumber());
        QCOMPARE(lines->lineForTextPosition(file + 1).lineNumber(), 0);
        pane->recordsList()->scrollToBottom();
        screenshot(mainWindow(), "offline-file-taken-notice");
        noticeMenuCopiesTheNotice(notice, name);

        MsgRecordWidget *history = openHistoryAnew(pane);
        QVERIFY(history);
        HistoryRecordsList *page = history->list();
        RecordSystemNotice *kept = nullptr;
        for (int row = page->count() - 1; row >= 0 && !kept; --row) {
            auto *shown = qobject_cast<RecordSystemNotice *>(page->itemWidget(page->item(row)));
            if (shown && shown->label()->text().contains(name)) {
                page->scrollToItem(page->item(row));
                kept = shown;
            }
        }
        QVERIFY(kept);
        noticeMenuCopiesTheNotice(kept, name);
        QTest::mouseClick(pane->findChild<QPushButton *>("msgRecordBtn"), Qt::LeftButton);
        QTRY_VERIFY(!pane->findChild<MsgRecordWidget *>());
    }

    // A file whose upload the file server refuses shows failed, "离线发送文件失败" with "重新发送",
    // in a circle and to a colleague who is off line (so it goes through the server); sent again
    // once the server takes it, it reaches the circle or the colleague's conversation.
    void refusedFileShowsFailedAndIsSentAgain_data()
    {
        QTest::addColumn<bool>("circle");
        QTest::newRow("circle") << true;
        QTest::newRow("colleague off line") << false;
    }

    void refusedFileShowsFailedAndIsSentAgain()
    {
        QFETCH(bool, circle);
        const QString name = circle ? QStringLiteral("群里的方案.txt") : QStringLiteral("给李娜的方案.txt");
        {
            QFile file(m_files.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(40000, 'r') + name.toUtf8());
        }
        RecordsList *records = nullptr;
        TopToolBar *titleBar = nullptr;
        if (circle) {
            CircleChatWidget *pane = MainWindowSteps::openCirclePane(m_shared, kWaitMs);
            QVERIFY(pane);
            records = pane->recordsList();
            titleBar = pane->titleBar();
        } else {
            ChatWidget *pane = openLiNaFromTheTree();
            QVERIFY(pane);
            records = pane->recordsList();
            titleBar = pane->titleBar();
        }
        const QString recordOf = circle
            ? QStringLiteral("select c.msgid, c.msgstate, f.filestate from circlemsg c join filemsg f on f.msgid = c.id "
                             "and f.category = 1 where f.localname = ? order by f.id desc")
            : QStringLiteral("select m.msgid, m.msgstate, f.filestate from msgrecord m join filemsg f on f.msgid = m.id "
                             "and f.category = 0 where f.localname = ? order by f.id desc");
        DevServerProcess &server = m_harness.server();
        QVERIFY(!server.control("file-error 3").contains("error"));
        auto takeFilesAgain = qScopeGuard([&server] { server.control("file-error off"); });
        bool answered = false;
        QTimer::singleShot(0, [&] { answered = EkTest::answerFileDialog(m_files.path(), { name }, kWaitMs); });
        QTest::mouseClick(titleBar->button(QStringLiteral("发送文件")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::row(recordOf, { name }).value("msgstate").toInt(), 3, kWaitMs);
        QCOMPARE(ProgramSteps::row(recordOf, { name }).value("filestate").toInt(), 12);
        const QString guid = QUuid(ProgramSteps::row(recordOf, { name }).value("msgid").toString()).toString();
        const auto repeatLink = [&]() -> HyperLinkLabel * {
            RecordContentFile *bubble = ProgramSteps::bubbleOf<RecordContentFile>(records, guid);
            auto *link = bubble ? bubble->findChild<HyperLinkLabel *>("repeatLink") : nullptr;
            return link && link->isVisible() ? link : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(repeatLink(), kWaitMs);
        RecordContentFile *failed = ProgramSteps::bubbleOf<RecordContentFile>(records, guid);
        QCOMPARE(failed->getFileStateDescribe(), QString("离线发送文件失败"));
        QCOMPARE(repeatLink()->text(), QString("重新发送"));
        QVERIFY(!failed->findChild<QLabel *>("onlineIcon")->isVisible());
        records->scrollToItem(records->item(records->rowOfMsgId(guid)));
        screenshot(mainWindow(), circle ? "circle-file-refused" : "file-refused");

        server.control("file-error off");
        const int sent = server.countLogLines(QRegularExpression("file stored name="));
        QTest::mouseClick(repeatLink(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(server.countLogLines(QRegularExpression("file stored name=")) > sent, kWaitMs);
        if (circle) {
            QVERIFY(m_wang->waitForSignal("EkCircle.sigRecvCircleMsg", [&name](const QJsonArray &args) {
                const QJsonObject got = args.at(0).toObject();
                return got.value("type").toInt() == 3 && got.value("extraList").toArray().at(0).toString() == name;
            }));
        } else {
            QVERIFY(server.waitForLog(QRegularExpression("message ekid=10001 to=10003 "), 1, kWaitMs));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from filemsg where localname = ? and filestate = 0", { name }) >= 1, kWaitMs);
        records->scrollToBottom();
        screenshot(mainWindow(), circle ? "circle-file-sent-again" : "file-sent-again");
    }

    // Log-out and quit ask first while a file is on its way (one 张伟 sends 王芳, waiting for her);
    // any answer but OK keeps the session and the file, OK cancels it and logs out. A circle's
    // offer he has seen and not taken moves nothing: it is asked about by nobody, stays as it was,
    // and is his to take at the next log-in, where 注销 with only that offer listed asks nothing.
    void logOutAndQuitAskWhileFilesTransfer()
    {
        const QString remote = upload("待收.txt", QByteArray(20000, 'w'));
        const QJsonObject circleOffer = circleMessage(m_shared, 3, remote, attachment("待收.txt", "txt", 20000));
        EK_CALL(*m_wang, "EkCircle.sendCircleMsg", { circleOffer });
        FileListModel *offers = CircleControllerWidget::getInstance()->fileListModel(m_shared, 3);
        QTRY_COMPARE_WITH_TIMEOUT(offers->rowCount(), 1, kWaitMs);
        QVERIFY(MainWindowSteps::openCirclePane(m_shared, kWaitMs));
        const int offerRecord = offers->index(0, 0).data(FileListModel::MsgIdRole).toInt();
        const auto offerState = [offerRecord] {
            return ProgramSteps::count(
                "select filestate from filemsg where msgid = ? and category = 1 and imagetype = 0", { offerRecord });
        };
        QCOMPARE(offerState(), -1);
        EK_CALL(*m_wang, "EkMessage.sendMessage", { message(0, QStringLiteral("发我吧，我等着"), {}) });
        ChatWidget *pane = openWangFang();
        QVERIFY(pane);
        QVERIFY(sendFileFromThePane(pane->titleBar(), QStringLiteral("等她收.txt"), QByteArray(30000, 's')));
        QVERIFY2(m_wang->waitForSignal("EkMessage.onGetMessage", fileMessage("等她收.txt", "0"), kWaitMs), "王芳 got no offer");
        FileListModel *sending = ChatControllerWidget::getInstance()->fileListModel(kWangFang, 3);
        QTRY_COMPARE_WITH_TIMEOUT(sending->rowCount(), 1, kWaitMs);
        const QString question = QStringLiteral("您有文件正在传输，关闭窗口将取消传输，离线文件可续传，是否关闭？");
        {
            MessageBoxCloser declines;
            QVERIFY(clickTrayEntry(QStringLiteral("注销")));
            QTRY_COMPARE(declines.seen.size(), 1);
            QCOMPARE(declines.seen.first().text, question);
            QVERIFY(clickTrayEntry(QStringLiteral("退出")));
            QTRY_COMPARE(declines.seen.size(), 2);
        }
        QVERIFY(LoginController::getInstance()->getLogined());
        QCOMPARE(sending->rowCount(), 1);
        QCOMPARE(offers->rowCount(), 1);
        QVERIFY(mainWindow());

        {
            MessageBoxCloser agrees(true);
            QVERIFY(clickTrayEntry(QStringLiteral("注销")));
            QTRY_COMPARE(agrees.seen.size(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(!LoginController::getInstance()->getLogined(), kWaitMs);
        }
        QVERIFY(!CircleControllerWidget::getInstance()->isTransferingFile());
        QVERIFY(!ChatControllerWidget::getInstance()->isTransferingFile());
        QCOMPARE(offerState(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(WindowController::getInstance()->getWidgetLoginWindow()
                && WindowController::getInstance()->getWidgetLoginWindow()->isVisible(),
            kWaitMs);

        // The next session offers it again in the circle's pane.
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
        CircleChatWidget *circle = MainWindowSteps::openCirclePane(m_shared, kWaitMs);
        QVERIFY(circle);
        offers = CircleControllerWidget::getInstance()->fileListModel(m_shared, 3);
        QTRY_VERIFY_WITH_TIMEOUT(offers->findFile(offerRecord) && transferList(circle), kWaitMs);
        FileTransWidget *list = transferList(circle);
        list->viewport()->repaint();
        QCOMPARE(qobject_cast<FileTransItemDelegate *>(list->itemDelegate())->placedButtons(offerRecord),
            QStringList({ "取消", "另存为", "接收" }));
        screenshot(mainWindow(), "offer-kept-over-log-out");
        {
            MessageBoxCloser asksNothing;
            QVERIFY(clickTrayEntry(QStringLiteral("注销")));
            QTRY_VERIFY_WITH_TIMEOUT(!LoginController::getInstance()->getLogined(), kWaitMs);
            QVERIFY2(asksNothing.seen.isEmpty(), qPrintable(asksNothing.seen.value(0).text));
        }
        QCOMPARE(offerState(), -1);

        // Listed again, the offer is taken with the first 接收.
        QVERIFY(MainWindowSteps::logInThroughTheWindow("zhangwei@1001", kPassword, kWaitMs));
        circle = MainWindowSteps::openCirclePane(m_shared, kWaitMs);
        QVERIFY(circle);
        offers = CircleControllerWidget::getInstance()->fileListModel(m_shared, 3);
        QTRY_VERIFY_WITH_TIMEOUT(offers->findFile(offerRecord) && transferList(circle), kWaitMs);
        QVERIFY(clickTransferButton(circle, offerRecord, QStringLiteral("接收")));
        const QString guid = QUuid(circleOffer.value("uuid").toString()).toString();
        const auto bubble = [circle, guid] { return ProgramSteps::bubbleOf<RecordContentFile>(circle->recordsList(), guid); };
        QTRY_VERIFY_WITH_TIMEOUT(bubble() && bubble()->getFileStateDescribe() == "离线接收文件成功", kWaitMs);
        QCOMPARE(offerState(), 1);
        QFile received(Core::getInstance()->getDefaultDir() + "/待收.txt");
        QVERIFY(received.open(QIODevice::ReadOnly));
        QCOMPARE(received.readAll(), QByteArray(20000, 'w'));
        screenshot(mainWindow(), "offer-kept-over-log-out-taken");
    }
};

EK_TEST_PROGRAM_MAIN(TestWidgetDoors)
#include "tst_widgetdoors.moc"
