#include "appmanagewidget.h"
#include "testscene.h"
#include "appmanageitemwidget.h"
#include "callcontroller.h"
#include "cardwidget.h"
#include "chatcomingpraywidget.h"
#include "chatwidget.h"
#include "textinputedwidget.h"
#include "chattoolbar.h"
#include "chatwidgetbase.h"
#include "circlecontrollerwidget.h"
#include "circlelistmodel.h"
#include "circlelistwidget.h"
#include "circletablemodel.h"
#include "mysortmodel.h"
#include "contactlistcontroller.h"
#include "contactlistmodel.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "defaultpagewidget.h"
#include "desktopcatcher.h"
#include "ekenterprise.h"
#include "ekimagebutton.h"
#include "ekqmlprogrammain.h"
#include "entrypointsteps.h"
#include "ekquickitems.h"
#include "harness.h"
#include "hyperlinklabel.h"
#include "imagenumbutton.h"
#include "leftmaincontrol.h"
#include "mainuserinfo.h"
#include "logincombobox.h"
#include "logincontroller.h"
#include "loginwidget.h"
#include "loginwindow.h"
#include "mainselecttab.h"
#include "maintabitem.h"
#include "mainwindow.h"
#include "mainwindowsteps.h"
#include "messageitemdelegate.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "messagelistwidget.h"
#include "midmaincontrol.h"
#include "mytreeview.h"
#include "orgarchcontroller.h"
#include "orgmanagewidget.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "pushbutton.h"
#include "searchcontactlistwidget.h"
#include "searchwidget.h"
#include "settingthread.h"
#include "shellstartup.h"
#include "singleapplication.h"
#include "systemalertwidget.h"
#include "systoolwidget.h"
#include "tooltipwindow.h"
#include "treemodel.h"
#include "windowmanagersession.h"
#include "unreadbadge.h"
#include "userlistwidget.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"
#include "chatwarnwidget.h"
#include "circlechatwidget.h"
#include "recordslist.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QScreen>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QQuickWindow>
#include <QSignalSpy>
#include <numeric>
#include <QScopeGuard>
#include <QScrollBar>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kZhangWei = 10001;
const QString kWangFang = QStringLiteral("10002");
const int kWaitMs = 20000;
// The circle list the program asks for when it is added to a circle.
const int kCircleListCommand = 93;

using namespace MainWindowSteps;

ToolTipWindow *popup()
{
    return qobject_cast<ToolTipWindow *>(WindowController::getInstance()->getWidgetTooltipWindow());
}

MessageListModel *conversations()
{
    return MessageListController::getInstance()->model();
}

QJsonObject textTo(quint32 ekid, const QString &text)
{
    return { { "contact", QJsonObject { { "ekid", double(ekid) }, { "status", 2 } } },
        { "uuid", QUuid::createUuid().toString() }, { "msg", text }, { "type", 0 }, { "sign", 0 } };
}

} // namespace

// The widget main window on a real X server, logged in through the log-in window against the
// stand-in, while 王芳 writes from a test peer.
class TestMainWindow : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    PeerProcess *m_wang = nullptr;

    static void screenshot(QWidget *widget, const QString &name)
    {
        QApplication::processEvents();
        const QString path = EkTest::screenshotPath("mainwindow-" + name + ".png");
        QVERIFY(widget->grab().save(path));
    }

    // Clicks that item as a person does: the menu closes before the item's action runs.
    // Clicks the entry once the menu has the keyboard, as a person does; false when the menu
    // closed first.
    static bool clickItem(QMenu *menu, QAction *action)
    {
        return EntryPointSteps::clickMenuEntry(menu, action->text());
    }

    static QModelIndex conversationOf(const QString &ekid) { return conversations()->indexById(ekid, 0); }

    void logInThroughTheWindow(const QString &account)
    {
        QVERIFY(MainWindowSteps::logInThroughTheWindow(account, kPassword, kWaitMs));
        QVERIFY(popup());
        QVERIFY(popup()->isHidden());
    }

    // Shows the pop-up as the tray's hover does.
    static void showPopup() { QVERIFY(MainWindowSteps::showTrayPopup(kWaitMs)); }

    // Something of that conversation kind arrives unread: a colleague's message, a circle's, a
    // request to join the user's circle, a notification, a work or a customer alert.
    void makeUnread(int kind)
    {
        const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
        switch (kind) {
        case 0:
            EK_CALL(*m_wang, "EkMessage.sendMessage", { textTo(kZhangWei, "还没看的消息") });
            // An earlier test's message may still be unread: this one must be stored before it counts.
            QTRY_COMPARE_WITH_TIMEOUT(
                ProgramSteps::count("select count(*) from msgrecord where content = '还没看的消息' and read = 0"), 1, kWaitMs);
            break;
        case 1: {
            // The circle's first message comes before the circle list's answer, as it may on a
            // busy link: the conversation is listed (and draws attention) only once the circle is.
            QVERIFY(!m_harness.server().control(QStringLiteral("hold %1 on").arg(kCircleListCommand)).isEmpty());
            const QString circle = OrgSteps::createCircle(*m_wang, "王芳的群", { int(kZhangWei) });
            QVERIFY(!circle.isEmpty());
            EK_CALL(*m_wang, "EkCircle.sendCircleMsg",
                { QJsonObject { { "circleid", circle.toInt() }, { "msgid", 901 }, { "uuid", QUuid::createUuid().toString() },
                    { "msg", "群里还没看的消息" }, { "type", 0 }, { "extraList", QJsonArray() } } });
            QTRY_COMPARE_WITH_TIMEOUT(
                ProgramSteps::count("select count(*) from circlemsg where msg = '群里还没看的消息' and read = 0"), 1, kWaitMs);
            QVERIFY(!m_harness.server().control(QStringLiteral("hold %1 off").arg(kCircleListCommand)).isEmpty());
            break;
        }
        case 2: {
            // A circle of the user's own, whose administrator the program knows him to be.
            CircleControllerWidget *circles = CircleControllerWidget::getInstance();
            QSignalSpy saved(circles, &CircleControllerWidget::saveCircleResult);
            circles->saveCircle(QVariantMap { { "type", 1 }, { "name", "张伟管理的群" }, { "roomtype", 5 },
                { "property", 1 }, { "orgid", "1001" } });
            QVERIFY(saved.wait(kWaitMs));
            const int own = saved.first().first().toMap().value("circleid").toInt();
            QVERIFY(own > 0);
            circles->getEnCircle("1001");
            QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select usertype from circleuser where circleid = ? and userekid = ?",
                                          { QString::number(own), QString::number(kZhangWei) }),
                1, kWaitMs);
            EK_CALL(*m_wang, "EkCircle.applyCircle", { QJsonObject { { "circleid", own }, { "authinfo", "我是王芳" } } });
            break;
        }
        case 3:
            EK_CALL(*m_wang, "EkNotification.sendMsg",
                { QJsonObject { { "orgid", 1001 }, { "msgtype", 0 }, { "msgid", 31 },
                    { "msg", "标题:周会\n内容:周五下午三点\n发送者:王芳" }, { "userlist", "13800010001" },
                    { "extra", QString() } } });
            break;
        case 4:
            QVERIFY(!m_harness.server()
                         .control(QStringLiteral(R"(push-notice 1001 {"type":2,"data":[{"usertype":0,"edittype":0,)"
                                                 R"("createekid":10002,"jobid":77,"sname":"周报","editdate":"%1"}]})")
                                      .arg(now))
                         .isEmpty());
            break;
        case 5:
            QVERIFY(!m_harness.server()
                         .control(QStringLiteral(R"(push-notice 1001 {"type":4,"data":[{"usertype":0,"edittype":1,)"
                                                 R"("createekid":10002,"userid":"crm-1","name":"客户甲","editdate":"%1"}]})")
                                      .arg(now))
                         .isEmpty());
            break;
        default:
            QFAIL("no such kind");
        }
    }

    static QPoint popupRowCentre(const QString &ekid)
    {
        QListView *list = popup()->listView();
        MessageListModel *unread = MessageListController::getInstance()->unReadModel();
        return list->visualRect(unread->indexById(ekid, 0)).center();
    }

private slots:
    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        // A peer that re-logs in after a heartbeat loss fails what it sends meanwhile.
        QVERIFY2(m_harness.start(1, { "--seed-password", kPassword, "--employees", "204" }, Harness::realTimings()),
            qPrintable(m_harness.errorText()));
        m_wang = &m_harness.peer(0);
        QCOMPARE(OrgSteps::logIn(*m_wang, "wangfang", kPassword).value("result").toInt(-1), 0);
        LoginController::getInstance()->setServerAddress("127.0.0.1", m_harness.server().loginPort());
        logInThroughTheWindow("zhangwei@1001");
        // The chart is stored before the tree is driven.
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::count("select count(*) from emp") >= 204, kWaitMs);
    }

    void opensOnTheOrganisationPage()
    {
        MainWindow *window = mainWindow();
        QCOMPARE(window->rightStack()->currentWidget(), window->orgPage());
        QCOMPARE(window->splitter()->sizes().first() > 0, true);
        QCOMPARE(window->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
        QStringList values;
        for (QLabel *label : window->orgPage()->valueLabels())
            values << label->text();
        QCOMPARE(values, QStringList({ "Ekvo 演示企业", "Ekvo", "1001", "张伟", "", "13800010001" }));
        // No conversation yet: the organisation tree, with its own tab lit, not the messages tab.
        QCOMPARE(middle()->pages()->currentWidget(), middle()->userList());
        QCOMPARE(window->leftColumn()->selectTab()->item(2)->state(), int(MainTabItem::Selected));
        QCOMPARE(window->leftColumn()->selectTab()->item(1)->state(), int(MainTabItem::Normal));
        QCOMPARE(window->leftColumn()->currentTab(), 2);
        // 张伟 administers the organisation.
        QVERIFY(middle()->userList()->manageWidget()->isVisible());
        screenshot(window, "orgpage");
    }

    // A wide window: the width of a maximised one on a screen 1920 pixels wide. The columns keep
    // their shares of the width, so the middle column grows with the window.
    static void widen(MainWindow *window) { window->resize(1900, window->height()); }

    // The organisation tree shows its header and the 手机, 职位 and 单位 columns only where the four
    // fit side by side: as opened (a column of about 251 px) and at its narrowest it stays one
    // column filling the view; in a wide window, or with the column widened, it is the table, with
    // no sideways scroll bar either way.
    void theTreeShowsItsTableWhereItFits_data()
    {
        QTest::addColumn<int>("windowWidth"); // 0: as opened, -1: a wide window
        QTest::addColumn<int>("columnWidth"); // 0: as the window lays it out
        QTest::addColumn<bool>("table");
        QTest::newRow("as opened") << 0 << 0 << false;
        QTest::newRow("narrowest") << 1 << 0 << false;
        QTest::newRow("wide window") << -1 << 0 << true;
        QTest::newRow("wide column") << 1200 << 560 << true;
        QTest::newRow("narrow again") << 1 << 0 << false;
    }

    void theTreeShowsItsTableWhereItFits()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, columnWidth);
        QFETCH(bool, table);
        MainWindow *window = mainWindow();
        clickTab(2);
        // The next test finds the window as this one did.
        const QSize before = window->size();
        const QList<int> split = window->splitter()->sizes();
        auto restore = qScopeGuard([window, before, split] {
            window->resize(before);
            window->splitter()->setSizes(split);
        });
        if (windowWidth < 0)
            widen(window);
        else if (windowWidth > 0)
            window->resize(qMax(windowWidth, window->minimumSizeHint().width()), window->height());
        if (columnWidth > 0) {
            QList<int> sizes = window->splitter()->sizes();
            const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
            sizes = { columnWidth, total - columnWidth };
            window->splitter()->setSizes(sizes);
        }
        MyTreeView *tree = middle()->userList()->treeView();
        QTRY_VERIFY(tree->isVisible());
        if (table)
            QTRY_VERIFY2(tree->width() >= tree->tableWidth(),
                qPrintable(QStringLiteral("%1 < %2").arg(tree->width()).arg(tree->tableWidth())));
        else
            QTRY_VERIFY(tree->width() < tree->tableWidth());
        QTRY_COMPARE(tree->header()->isHidden(), !table);
        for (int column = 1; column < tree->model()->columnCount(); ++column)
            QVERIFY2(tree->isColumnHidden(column) == !table, qPrintable(QString::number(column)));
        // The columns fill the view, none cut off.
        int shown = 0;
        for (int column = 0; column < tree->model()->columnCount(); ++column)
            shown += tree->isColumnHidden(column) ? 0 : tree->columnWidth(column);
        QTRY_COMPARE(shown, tree->viewport()->width());
        QVERIFY(!tree->horizontalScrollBar()->isVisible());
        if (table) {
            QCOMPARE(tree->model()->headerData(1, Qt::Horizontal).toString(), QString("手机"));
            QVERIFY(tree->columnWidth(0) > tree->indentation() * 4);
        } else {
            QCOMPARE(tree->columnWidth(0), tree->viewport()->width());
        }
        screenshot(window, QStringLiteral("tree-table-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        restore.dismiss();
        window->resize(before);
        window->splitter()->setSizes(split);
    }

    // Maximised by its button, the window gives the middle column the width the table needs (the
    // organisation tree shows its header and columns, the right-hand pages keep their share);
    // restored, the column is as it was and the tree one column again.
    void maximisedWindowShowsTheTable()
    {
        // A window manager maximises it, as on a desktop.
        EkTest::WindowManagerSession windowManager;
        QVERIFY(windowManager.start(kWaitMs));
        MainWindow *window = mainWindow();
        clickTab(2);
        const QList<int> split = window->splitter()->sizes();
        MyTreeView *tree = middle()->userList()->treeView();
        QTRY_VERIFY(tree->isVisible() && tree->header()->isHidden());
        auto *maximise = window->sysTools()->findChild<QToolButton *>("sysMaxButton");
        QVERIFY(EkTest::clickWidget(maximise));
        QTRY_VERIFY(window->isMaximized());
        QTRY_VERIFY_WITH_TIMEOUT(window->width() >= window->screen()->availableGeometry().width() - 2, kWaitMs);
        QTRY_VERIFY2(!tree->header()->isHidden(), qPrintable(QStringLiteral("%1 < %2").arg(tree->width()).arg(tree->tableWidth())));
        for (int column = 1; column < tree->model()->columnCount(); ++column)
            QVERIFY2(!tree->isColumnHidden(column), qPrintable(QString::number(column)));
        QVERIFY(window->rightStack()->width() >= 700);
        QVERIFY(!tree->horizontalScrollBar()->isVisible());
        screenshot(window, "tree-table-maximised");
        QVERIFY(EkTest::clickWidget(maximise));
        QTRY_VERIFY(!window->isMaximized());
        QTRY_COMPARE(window->splitter()->sizes(), split);
        QTRY_VERIFY(tree->header()->isHidden());
    }

    // In the table a click on a column's header sorts the rows by it, a second click the other way
    // round: 项目1组's colleagues by their phones; narrowed again, the tree is in the model's order.
    void theTableSortsByItsHeader()
    {
        MainWindow *window = mainWindow();
        clickTab(2);
        const QSize opened = window->size();
        const QList<int> split = window->splitter()->sizes();
        widen(window);
        MyTreeView *tree = middle()->userList()->treeView();
        QTRY_VERIFY(!tree->header()->isHidden());
        // 研发部, then its 项目1组.
        const QList<MainWindowSteps::TreeStep> group { { TreeModel::DeptNoRole, QStringLiteral("2") },
            { TreeModel::DeptNoRole, QStringLiteral("100") } };
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowSteps::rowAt(group.mid(0, 1)).isValid(), kWaitMs);
        QVERIFY(MainWindowSteps::expandTreeRow(MainWindowSteps::rowAt(group.mid(0, 1)), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(MainWindowSteps::rowAt(group).isValid(), kWaitMs);
        QVERIFY(MainWindowSteps::expandTreeRow(MainWindowSteps::rowAt(group), kWaitMs));
        // The phones of the department's colleagues, top to bottom as shown.
        const auto phones = [&group] {
            QStringList shown;
            const QModelIndex department = MainWindowSteps::rowAt(group);
            const QAbstractItemModel *model = department.model();
            for (int row = 0; model && row < model->rowCount(department); ++row) {
                const QModelIndex index = model->index(row, 0, department);
                if (index.data(TreeModel::NodeTypeRole).toString() == QLatin1String("emp"))
                    shown << index.data(TreeModel::ContactPhoneRole).toString();
            }
            return shown;
        };
        QTRY_VERIFY_WITH_TIMEOUT(phones().size() >= 10, kWaitMs);
        const QStringList unsorted = phones();
        QStringList ascending = unsorted;
        ascending.sort();
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        QHeaderView *header = tree->header();
        const QPoint phoneHeader(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, phoneHeader);
        QTRY_COMPARE(header->sortIndicatorSection(), 1);
        const Qt::SortOrder first = header->sortIndicatorOrder();
        QTRY_COMPARE(phones(), first == Qt::AscendingOrder ? ascending : descending);
        screenshot(window, "tree-table-sorted");
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, phoneHeader);
        QTRY_VERIFY(header->sortIndicatorOrder() != first);
        QTRY_COMPARE(phones(), first == Qt::AscendingOrder ? descending : ascending);

        window->resize(opened);
        window->splitter()->setSizes(split);
        QTRY_VERIFY(tree->header()->isHidden());
        QTRY_COMPARE(phones(), unsorted);
    }

    // 我的空间's own devices (我的手机, 我的云盘) show their pictures beside their names, and below
    // the kind the device's own name.
    void ownDevicesShowTheirPictures()
    {
        clickTab(2);
        QString missing;
        QVERIFY2(MainWindowSteps::openedTreeRow({ "group0", "cloudDisk" }, kWaitMs, &missing).isValid(), qPrintable(missing));
        MyTreeView *tree = middle()->userList()->treeView();
        QStringList pictured;
        QTRY_VERIFY(tree->model()->rowCount(MainWindowSteps::groupRow(TreeModel::KeyRole, "group0")) >= 2);
        const QModelIndex group = MainWindowSteps::groupRow(TreeModel::KeyRole, "group0");
        for (int row = 0; row < tree->model()->rowCount(group); ++row) {
            const QModelIndex device = tree->model()->index(row, 0, group);
            const QPixmap picture = device.data(Qt::DecorationRole).value<QPixmap>();
            QVERIFY2(!picture.isNull(), qPrintable(device.data(Qt::DisplayRole).toString()));
            // Drawn in the row: the picture's middle pixel is on the screen there.
            tree->scrollTo(device);
            const QRect rect = tree->visualRect(device);
            const QImage shown = tree->viewport()->grab(rect).toImage();
            const QColor middle = picture.toImage().pixelColor(picture.width() / 2, 3);
            bool found = false;
            for (int y = 0; y < shown.height() && !found; ++y)
                for (int x = 0; x < qMin(shown.width(), 80) && !found; ++x)
                    found = shown.pixelColor(x, y) == middle;
            QVERIFY2(found, qPrintable(device.data(Qt::DisplayRole).toString()));
            pictured << device.data(Qt::DisplayRole).toString();
            // Its name shows on a line below the kind, as in the QML tree: something is drawn
            // there, right of the picture, where a single line in the middle draws nothing.
            const QString name = device.data(TreeModel::NameRole).toString();
            QVERIFY(!name.isEmpty());
            int drawn = 0;
            const QColor background = shown.pixelColor(shown.width() - 2, shown.height() - 2);
            for (int y = shown.height() / 2 + 10; y < shown.height() - 2; ++y)
                for (int x = 40; x < shown.width() - 2; ++x)
                    drawn += shown.pixelColor(x, y) != background;
            QVERIFY2(drawn > 20, qPrintable(name));
        }
        QVERIFY(pictured.contains("我的手机"));
        QVERIFY(pictured.contains("我的云盘"));
        screenshot(mainWindow(), "tree-own-devices");
    }

    void tabsSwitchTheMiddleColumn()
    {
        clickTab(2);
        QCOMPARE(middle()->pages()->currentWidget(), middle()->userList());
        clickTab(3);
        QCOMPARE(middle()->pages()->currentWidget(), middle()->circleList());
        clickTab(4);
        QCOMPARE(middle()->pages()->currentWidget(), middle()->appPage());
        QVERIFY(middle()->searchWidget()->isHidden());
        QVERIFY(mainWindow()->rightStack()->isHidden());
        screenshot(mainWindow(), "apptab");
        clickTab(1);
        QCOMPARE(middle()->pages()->currentWidget(), middle()->messageList());
        QVERIFY(middle()->searchWidget()->isVisible());
        QVERIFY(mainWindow()->rightStack()->isVisible());
    }

    void aMessageArrives()
    {
        // Nothing unread yet: the first message sets the tray blinking and its hover check going.
        CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
        QCOMPARE(MessageListController::getInstance()->unReadModel()->rowCount(), 0);
        QVERIFY(!tray->blinkTimer()->isActive());
        EK_CALL(*m_wang, "EkMessage.sendMessage", { textTo(kZhangWei, "下午三点开会，<b>别迟到</b>") });
        QTRY_VERIFY_WITH_TIMEOUT(conversationOf(kWangFang).isValid(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(tray->blinkTimer()->isActive(), kWaitMs);
        QVERIFY(tray->hoverTimer()->isActive());
        QCOMPARE(conversationOf(kWangFang).row(), 0);
        // Looked up afresh: a reload of the list replaces its rows.
        QTRY_COMPARE_WITH_TIMEOUT(conversationOf(kWangFang).data(MessageListModel::UnreadRole).toInt(), 1, kWaitMs);
        QCOMPARE(UnreadBadge::text(conversationOf(kWangFang).data(MessageListModel::UnreadRole).toInt()), QString("1"));
        QTRY_COMPARE(mainWindow()->leftColumn()->selectTab()->item(1)->iconName(), QString("unreadmessagebtn"));
        screenshot(mainWindow(), "unread");

        showPopup();
        MessageListModel *unread = MessageListController::getInstance()->unReadModel();
        QVERIFY(unread->indexById(kWangFang, 0).isValid());
        QCOMPARE(popup()->height(), ToolTipWindow::heightFor(unread->rowCount()));
        screenshot(popup(), "popup");

        // The only row: it asks for the chat, brings the main window up and hides the pop-up.
        mainWindow()->hide();
        QSignalSpy opened(Core::getInstance(), &Core::openChatView);
        QTest::mouseClick(popup()->listView()->viewport(), Qt::LeftButton, Qt::NoModifier, popupRowCentre(kWangFang));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().at(0).toString(), kWangFang);
        QCOMPARE(opened.first().at(1).toString(), QString("王芳"));
        QVERIFY(popup()->isHidden());
        QVERIFY(mainWindow()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    }

    // The pop-up left 王芳's pane shown in the active main window: what she writes now is read as it
    // arrives, also while another window has the keyboard (the pane is in sight). Once her pane is
    // out of sight it stays unread.
    void aShownPaneReadsWhatArrives_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("otherWindowActive");
        QTest::addColumn<QString>("text");
        QTest::newRow("pane shown") << true << false << QString("会议室换到三楼");
        QTest::newRow("pane shown, another window active") << true << true << QString("带上投影仪");
        QTest::newRow("pane hidden") << false << false << QString("还有一件事");
    }

    void aShownPaneReadsWhatArrives()
    {
        QFETCH(bool, shown);
        QFETCH(bool, otherWindowActive);
        QFETCH(QString, text);
        QWidget other;
        if (otherWindowActive) {
            other.setGeometry(900, 600, 200, 100);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QVERIFY(!mainWindow()->isActiveWindow());
            QVERIFY(mainWindow()->rightStack()->currentWidget()->isVisible());
        } else if (shown) {
            QTRY_VERIFY(mainWindow()->isActiveWindow());
            QVERIFY(mainWindow()->rightStack()->currentWidget()->isVisible());
        } else {
            // The application page hides the right-hand column with the pane.
            clickTab(4);
            QTRY_VERIFY(mainWindow()->rightStack()->isHidden());
        }
        EK_CALL(*m_wang, "EkMessage.sendMessage", { textTo(kZhangWei, text) });
        const QString stored = "select count(*) from msgrecord where ekid = ? and content = ? and read = ?";
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(stored, { kWangFang, text, shown }), 1, kWaitMs);
        QTRY_COMPARE(conversationOf(kWangFang).data(MessageListModel::UnreadRole).toInt() >= 1, !shown);
        if (otherWindowActive) {
            other.close();
            mainWindow()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
        }
    }

    // "忽略全部" marks every kind the pop-up lists read: its table keeps nothing unread, the pop-up and
    // the 消息 tab's mark say so, and the tray stops blinking.
    void ignoreAllMarksEveryKindRead_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("unreadRows");
        QTest::newRow("colleague") << 0 << "select count(*) from msgrecord where read = 0 and send = 0";
        QTest::newRow("circle") << 1 << "select count(*) from circlemsg where read = 0 and send = 0";
        QTest::newRow("join request") << 2 << "select count(*) from authmsg where read = 0";
        QTest::newRow("notification") << 3 << "select count(*) from notification where read = 0";
        QTest::newRow("work alert") << 4 << "select count(*) from systemnotification where read = 0 and category in (0, 1, 2)";
        QTest::newRow("customer alert") << 5 << "select count(*) from systemnotification where read = 0 and category = 4";
    }

    void ignoreAllMarksEveryKindRead()
    {
        QFETCH(int, kind);
        QFETCH(QString, unreadRows);
        // Nothing is read as it arrives: no conversation is in sight.
        clickTab(4);
        QTRY_VERIFY(mainWindow()->rightStack()->isHidden());
        makeUnread(kind);
        const auto unreadOfKind = [kind] {
            for (int row = 0; row < conversations()->rowCount(); ++row) {
                const QModelIndex index = conversations()->index(row, 0);
                if (index.data(MessageListModel::TypeRole).toInt() == kind && index.data(MessageListModel::UnreadRole).toInt() > 0)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::count(unreadRows) > 0, kWaitMs);
        QTRY_VERIFY(Core::getInstance()->getSystemTrayIcon()->blinkTimer()->isActive());
        QTRY_COMPARE(mainWindow()->leftColumn()->selectTab()->item(1)->iconName(), QString("unreadmessagebtn"));
        showPopup();
        MessageListModel *unread = MessageListController::getInstance()->unReadModel();
        bool listed = false;
        for (int row = 0; row < unread->rowCount(); ++row)
            listed = listed || unread->index(row, 0).data(MessageListModel::TypeRole).toInt() == kind;
        QVERIFY(listed);
        screenshot(popup(), QStringLiteral("ignore-all-%1").arg(kind));
        // The link in its link colour.
        QString ink;
        QVERIFY2(EkTest::drawnIn(popup()->ignoreAllLink(), QColor("#0099ff"), &ink), qPrintable(ink));
        QTest::mouseClick(popup()->ignoreAllLink(), Qt::LeftButton);
        QVERIFY(popup()->isHidden());
        QCOMPARE(unread->rowCount(), 0);
        QCOMPARE(ProgramSteps::count(unreadRows), 0);
        QTRY_VERIFY(!unreadOfKind());
        QTRY_COMPARE(mainWindow()->leftColumn()->selectTab()->item(1)->iconName(), QString("messagebtn"));
        QTRY_VERIFY(!Core::getInstance()->getSystemTrayIcon()->blinkTimer()->isActive());
        clickTab(1);
    }

    // 王芳's pane is the current one when 张伟 minimises the window with its own button: the pane is
    // out of sight. Her call shows its toast, her message stays unread and sets the tray blinking;
    // the tray's "打开主面板" brings the window back, and with the pane in sight again her message is
    // read.
    void aMinimisedWindowDrawsAttention()
    {
        clickTab(1);
        QListView *list = middle()->messageList()->listView();
        QTRY_VERIFY_WITH_TIMEOUT(conversationOf(kWangFang).isValid(), kWaitMs);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(conversationOf(kWangFang)).center());
        auto *pane = qobject_cast<ChatWidgetBase *>(mainWindow()->rightStack()->currentWidget());
        QVERIFY(pane && pane->isVisible());
        CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
        QTRY_COMPARE(MessageListController::getInstance()->unReadModel()->rowCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!tray->blinkTimer()->isActive(), kWaitMs);

        QVERIFY(EkTest::clickWidget(mainWindow()->sysTools()->findChild<QToolButton *>("sysMinButton")));
        QTRY_VERIFY(mainWindow()->isMinimized());
        const QString text = "窗口最小化时发来的";
        EK_CALL(*m_wang, "EkMessage.sendMessage", { textTo(kZhangWei, text) });
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from msgrecord where ekid = ? and content = ? and read = 0", { kWangFang, text }), 1,
            kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(conversationOf(kWangFang).data(MessageListModel::UnreadRole).toInt(), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(tray->blinkTimer()->isActive(), kWaitMs);

        QVERIFY(m_harness.server().waitForLog(QRegularExpression("^udp endpoint ekid=10001 ")));
        EK_CALL(*m_wang, "EkCall.call", { QJsonObject { { "ekid", double(kZhangWei) }, { "phone", QString() }, { "status", 2 } } });
        WindowManager *toasts = WindowController::getInstance()->getCallComingPrayWindowManager();
        const QString key = ChatComingPrayWidget::registryKey(kWangFang, ChatComingPrayWidget::IncomingCall);
        QTRY_VERIFY_WITH_TIMEOUT(toasts->contains(key), kWaitMs);
        auto *toast = qobject_cast<ChatComingPrayWidget *>(toasts->get(key));
        QVERIFY(toast && toast->isVisible());
        screenshot(toast, "minimised-call-toast");
        QTest::mouseClick(toast->refuseButton(), Qt::LeftButton);
        QTRY_VERIFY(!toasts->contains(key));
        QVERIFY(m_wang->waitForSignal("EkCall.onGetCallMessage", [](const QJsonArray &args) {
            return args.at(0).toObject().value("cmd").toInt() == CallController::Refused;
        }));
        QVERIFY(mainWindow()->isMinimized());

        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("打开主面板")));
        QTRY_VERIFY(!mainWindow()->isMinimized() && mainWindow()->isVisible());
        QCOMPARE(mainWindow()->rightStack()->currentWidget(), pane);
        QTRY_COMPARE_WITH_TIMEOUT(conversationOf(kWangFang).data(MessageListModel::UnreadRole).toInt(), 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from msgrecord where ekid = ? and read = 0", { kWangFang }), 0, kWaitMs);
        QCOMPARE(MessageListController::getInstance()->unReadModel()->rowCount(), 0);
        screenshot(mainWindow(), "restored-read");
    }

    void deletingAConversationAsksFirst()
    {
        clickTab(1);
        QListView *list = middle()->messageList()->listView();
        QSignalSpy deleted(middle()->messageList(), &MessageListWidget::delCurrentIndex);
        // Beside the rows: no menu, nothing deleted.
        const QPoint empty(20, list->viewport()->height() - 5);
        QVERIFY(!list->indexAt(empty).isValid());
        emit list->customContextMenuRequested(empty);
        QVERIFY(!middle()->messageList()->lastMenu() || !middle()->messageList()->lastMenu()->isVisible());

        for (QMessageBox::StandardButton answer : { QMessageBox::Cancel, QMessageBox::Ok }) {
            // A refreshed list lays its rows out again before a click can reach one.
            QTRY_VERIFY(list->indexAt(list->visualRect(conversationOf(kWangFang)).center()) == conversationOf(kWangFang));
            emit list->customContextMenuRequested(list->visualRect(conversationOf(kWangFang)).center());
            QMenu *menu = middle()->messageList()->lastMenu();
            QVERIFY(menu);
            QTRY_VERIFY(menu->isVisible());
            QCOMPARE(menu->actions().first()->text(), QString("删除消息"));
            if (answer == QMessageBox::Cancel)
                screenshot(mainWindow(), "deletemenu");
            answerNextQuestion(answer);
            menu->actions().first()->trigger();
            menu->close();
            if (answer == QMessageBox::Cancel) {
                QVERIFY(conversationOf(kWangFang).isValid());
                QCOMPARE(deleted.size(), 0);
            }
        }
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first().at(0).toInt(), 0);
        QCOMPARE(deleted.first().at(1).toString(), kWangFang);
        QTRY_VERIFY(!conversationOf(kWangFang).isValid());
    }

    // A circle's conversation is deleted as a colleague's is, from a right click on its row: asked
    // first, its messages hidden, its row and its open pane gone. The organisation page takes the
    // shown pane's place, with no row marked: 王芳's pane, opened before, stays behind it. The
    // circle's next message brings the conversation back with that message alone.
    void deletingACircleConversationClosesItsPane()
    {
        EK_CALL(*m_wang, "EkMessage.sendMessage", { textTo(kZhangWei, "读书会之前先聊") });
        clickTab(1);
        QListView *list = middle()->messageList()->listView();
        QTRY_VERIFY_WITH_TIMEOUT(conversationOf(kWangFang).isValid()
                && list->indexAt(list->visualRect(conversationOf(kWangFang)).center()) == conversationOf(kWangFang),
            kWaitMs);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
            list->visualRect(conversationOf(kWangFang)).center());
        QPointer<QWidget> wangsPane = mainWindow()->rightStack()->currentWidget();
        QVERIFY(qobject_cast<ChatWidget *>(wangsPane));

        const QString circle = OrgSteps::createCircle(*m_wang, "周末读书会", { int(kZhangWei) });
        QVERIFY(!circle.isEmpty());
        const auto say = [&](const QString &text, const QJsonArray &mentioned) {
            EK_CALL(*m_wang, "EkCircle.sendCircleMsg",
                { QJsonObject { { "circleid", circle.toInt() }, { "msgid", 800 + text.size() },
                    { "uuid", QUuid::createUuid().toString() }, { "msg", text }, { "type", 0 },
                    { "extraList", mentioned } } });
        };
        const auto row = [&circle] { return conversations()->indexById(circle, 1); };
        say("周六下午三点", {});
        say("@张伟 请看一下", { QString::number(kZhangWei) });
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from circlemsg where circleid = ? and atread = 0", { circle }), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(row().isValid() && list->indexAt(list->visualRect(row()).center()) == row(), kWaitMs);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(row()).center());
        QPointer<CircleChatWidget> pane = qobject_cast<CircleChatWidget *>(mainWindow()->rightStack()->currentWidget());
        QVERIFY(pane && pane->circleId() == circle);
        QTRY_VERIFY(pane->recordsList()->mentionStrip() && pane->recordsList()->mentionStrip()->isVisible());

        for (QMessageBox::StandardButton answer : { QMessageBox::Cancel, QMessageBox::Ok }) {
            QTRY_VERIFY(list->indexAt(list->visualRect(row()).center()) == row());
            rightClickConversation(row());
            if (QTest::currentTestFailed())
                return;
            QMenu *menu = middle()->messageList()->lastMenu();
            QTRY_VERIFY(menu && menu->isVisible());
            QAction *del = menu->actions().first();
            QCOMPARE(del->text(), QString("删除消息"));
            QVERIFY(del->isEnabled());
            if (answer == QMessageBox::Cancel) {
                QVERIFY(QTest::qWaitForWindowExposed(menu, kWaitMs));
                QApplication::processEvents();
                QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
                    EkTest::screenshotPath("mainwindow-circle-delete-menu.png")));
            }
            answerNextQuestion(answer);
            QVERIFY(clickItem(menu, del));
            if (answer == QMessageBox::Cancel) {
                QVERIFY(row().isValid());
                QVERIFY(!pane.isNull());
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(pane.isNull(), kWaitMs);
        QTRY_VERIFY(!row().isValid());
        QCOMPARE(mainWindow()->rightStack()->currentWidget(), static_cast<QWidget *>(mainWindow()->orgPage()));
        QVERIFY(!wangsPane.isNull());
        QVERIFY(!list->selectionModel()->hasSelection());
        for (int i = 0; i < conversations()->rowCount(); ++i)
            QVERIFY2(!middle()->messageList()->delegate()->isCurrIndex(conversations()->index(i, 0)),
                qPrintable(conversations()->index(i, 0).data(MessageListModel::CaptionRole).toString()));
        QCOMPARE(ProgramSteps::count("select count(*) from circlemsg where circleid = ? and coalesce(nodisplay, 0) != 2",
                     { circle }),
            0);
        WindowManager *panes = WindowController::getInstance()->getCircleChatWindowManager();
        QVERIFY(!panes->contains(panes->getKey(QVariantMap { { "ekid", circle } })));
        screenshot(mainWindow(), "circle-deleted");
        // The deleted mention is no alert any more: not in the circle's pane opened again, nor at
        // the next start, which reads the same rows.
        CircleChatWidget *again = MainWindowSteps::openCirclePane(circle, kWaitMs);
        QVERIFY(again);
        QVERIFY(!again->recordsList()->mentionStrip() || !again->recordsList()->mentionStrip()->isVisible());
        QVERIFY(CircleControllerWidget::getInstance()->getAtMsgAlert(circle).isEmpty());
        screenshot(mainWindow(), "circle-deleted-opened-again");

        say("改到周日", {});
        QTRY_VERIFY_WITH_TIMEOUT(row().isValid(), kWaitMs);
        QTRY_COMPARE(row().data(MessageListModel::ContentRole).toString(), QString("王芳 : 改到周日"));
    }

    // The own picture shows the user's own card, which offers no chat with himself.
    void ownCardOffersNoChat()
    {
        QVERIFY(EkTest::clickWidget(mainWindow()->findChild<QLabel *>("userPictureLabel")));
        QCOMPARE(mainWindow()->rightStack()->currentWidget(), mainWindow()->cardPage());
        QCOMPARE(mainWindow()->cardPage()->nameLabel()->text(), QString("张伟"));
        QVERIFY(mainWindow()->cardPage()->sendButton()->isHidden());
        screenshot(mainWindow(), "owncard");
    }

    void theTreeOpensCardsAndChats()
    {
        clickTab(2);
        // A click shows the colleague's card, a double click asks for a chat.
        const TreeStep market { TreeModel::DeptNoRole, "3" };
        const TreeStep lina { TreeModel::ContactEkidRole, "10003" };
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ market }).isValid(), kWaitMs);
        clickTreeRow(rowAt({ market }));
        QTRY_VERIFY(rowAt({ market, lina }).isValid());
        const QModelIndex colleague = rowAt({ market, lina });
        const QString ekid = "10003";
        const QString name = "李娜";
        QSignalSpy chats(middle(), &MidMainControl::openChatWidget);
        clickTreeRow(colleague);
        QCOMPARE(mainWindow()->rightStack()->currentWidget(), mainWindow()->cardPage());
        QCOMPARE(mainWindow()->cardPage()->nameLabel()->text(), name);
        QVERIFY(mainWindow()->cardPage()->sendButton()->isVisible());
        screenshot(mainWindow(), "card");
        MyTreeView *tree = middle()->userList()->treeView();
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
            tree->visualRect(colleague).topLeft() + QPoint(10, 10));
        QCOMPARE(chats.size(), 1);
        QCOMPARE(chats.first().at(0).toString(), ekid);
        QCOMPARE(chats.first().at(1).toString(), name);

        // The card's button asks for a chat with the record's account.
        QSignalSpy sends(mainWindow()->cardPage(), &CardWidget::sigClicked);
        QTest::mouseClick(mainWindow()->cardPage()->sendButton(), Qt::LeftButton);
        QCOMPARE(sends.size(), 1);
        QCOMPARE(sends.first().at(0).toString(), ekid);
        QCOMPARE(sends.first().at(1).toString(), name);
    }

    // The members of 项目2组 (under 市场部) the tree shows, page by page, from its first page; the
    // pages turned as "current/total".
    QSet<QString> membersReached(QStringList &pages)
    {
        const TreeStep market { TreeModel::DeptNoRole, "3" };
        const TreeStep group { TreeModel::DeptNoRole, "101" }; // 项目2组
        const TreeStep page { TreeModel::NodeTypeRole, "page" };
        QSet<QString> seen;
        if (!EkTest::waitUntil([&] { return rowAt({ market }).isValid(); }, kWaitMs))
            return seen;
        if (!middle()->userList()->treeView()->isExpanded(rowAt({ market })))
            clickTreeRow(rowAt({ market }));
        if (!EkTest::waitUntil([&] { return rowAt({ market, group }).isValid(); }, kWaitMs))
            return seen;
        if (!middle()->userList()->treeView()->isExpanded(rowAt({ market, group })))
            clickTreeRow(rowAt({ market, group }));
        QAbstractItemModel *model = middle()->userList()->proxy();
        EkTest::waitUntil([&] { return model->rowCount(rowAt({ market, group })) > 0; }, kWaitMs);
        for (int turn = 0; turn < 5; ++turn) {
            const QModelIndex parent = rowAt({ market, group });
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                if (index.data(TreeModel::NodeTypeRole).toString() == "emp")
                    seen.insert(index.data(TreeModel::ContactEkidRole).toString());
            }
            const QModelIndex pageRow = rowAt({ market, group, page });
            if (model->rowCount(parent) - (pageRow.isValid() ? 1 : 0) > 50)
                pages << QString("%1 rows").arg(model->rowCount(parent));
            if (!pageRow.isValid())
                break;
            const int current = pageRow.data(TreeModel::CurrentPageRole).toInt();
            const int total = pageRow.data(TreeModel::TotalPageRole).toInt();
            pages << QString("%1/%2").arg(current).arg(total);
            if (current >= total)
                break;
            clickTreeRow(pageRow, true);
            EkTest::waitUntil([&] {
                return rowAt({ market, group, page }).data(TreeModel::CurrentPageRole).toInt() == current + 1; }, kWaitMs);
        }
        return seen;
    }

    // A department of 50 members and one sub-department holds more rows than a page of 50: every
    // member is reached.
    void everyMemberOfALargeDepartmentIsReached()
    {
        clickTab(2);
        QCOMPARE(ProgramSteps::count("select count(*) from emp where deptno = '101'"), 50);
        QStringList pages;
        const QSet<QString> seen = membersReached(pages);
        screenshot(mainWindow(), "large-department-page2");
        QCOMPARE(pages, QStringList({ "1/2", "2/2" }));
        QCOMPARE(seen.size(), 50);
    }

    // 张伟 renames the organisation from his client: the service asks this one (李娜's) to log in
    // again, and the header under her name, the organisation page and the tree take the new names.
    void organisationRenamedElsewhereReachesTheHeader()
    {
        // 王芳, made a second administrator, renames it: a second log-in of 张伟 would end this session.
        QCOMPARE(m_harness.server().control("org-admin 10002 on").value("administrator").toBool(), true);
        const auto demote = qScopeGuard([this] { m_harness.server().control("org-admin 10002 off"); });
        PeerProcess *admin = m_wang;
        QCOMPARE(mainWindow()->leftColumn()->userInfo()->orgLabel()->text(), QString("Ekvo"));
        EK_CALL(*admin, "EkEnterprise.regEnterprise",
            { QJsonObject { { "edittype", 1 }, { "orgid", 1001 }, { "name", QStringLiteral("Ekvo 示范企业") },
                { "shortname", QStringLiteral("示范") }, { "defaultpassword", "" }, { "createname", QStringLiteral("张伟") },
                { "createtel", "" }, { "createphone", "13800010001" } } });
        QVERIFY(admin->waitForSignal(QStringLiteral("EkEnterprise.regResult"), OrgSteps::with({ { "result", 0 } }), kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(mainWindow()->leftColumn()->userInfo()->orgLabel()->text(), QString("示范"), kWaitMs);
        QCOMPARE(mainWindow()->orgPage()->valueLabels().at(0)->text(), QString("Ekvo 示范企业"));
        QCOMPARE(mainWindow()->orgPage()->valueLabels().at(1)->text(), QString("示范"));
        QCOMPARE(mainWindow()->orgPage()->valueLabels().size(), 6);
        QCOMPARE(middle()->userList()->proxy()->index(1, 0).data(TreeModel::OrgNameRole).toString(), QString("示范"));
        clickTab(2);
        screenshot(mainWindow(), "organisation-renamed");
    }

    // The search goes through everyone: the own name lists the own entry (张伟).
    void searchListsTheOwnEntry()
    {
        clickTab(1);
        QLineEdit *edit = middle()->searchWidget()->lineEdit();
        QTest::keyClicks(edit, "zhangwei");
        QCOMPARE(middle()->pages()->currentWidget(), middle()->searchResults());
        QAbstractItemModel *results = middle()->searchResults()->model();
        const auto ownRow = [results] {
            for (int row = 0; row < results->rowCount(); ++row) {
                if (results->index(row, 0).data(ContactListModel::ContactEkidRole).toString() == QString::number(kZhangWei))
                    return row;
            }
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ownRow() >= 0, kWaitMs);
        const QModelIndex own = results->index(ownRow(), 0);
        QCOMPARE(own.data(ContactListModel::ContactNameRole).toString(), QString("张伟"));
        QVERIFY(middle()->searchResults()->viewport()->rect().intersects(middle()->searchResults()->visualRect(own)));
        screenshot(mainWindow(), "search-own-entry");
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTRY_COMPARE(middle()->pages()->currentWidget(), middle()->messageList());
    }

    void searchAsksForAChatAndClears()
    {
        clickTab(1);
        QLineEdit *edit = middle()->searchWidget()->lineEdit();
        QTest::keyClicks(edit, "wangfang");
        QCOMPARE(middle()->pages()->currentWidget(), middle()->searchResults());
        QAbstractItemModel *results = middle()->searchResults()->model();
        QTRY_VERIFY(results->rowCount() >= 1);
        const QModelIndex first = results->index(0, 0);
        QCOMPARE(first.data(ContactListModel::ContactEkidRole).toString(), kWangFang);
        QVERIFY(first.data(ContactListModel::HighlightNameRole).toString().contains("<font color='#0080ff'>"));
        screenshot(mainWindow(), "search");
        QSignalSpy chats(middle(), &MidMainControl::openChatWidget);
        QTest::mouseClick(middle()->searchResults()->viewport(), Qt::LeftButton, Qt::NoModifier,
            middle()->searchResults()->visualRect(first).center());
        QCOMPARE(chats.size(), 1);
        QCOMPARE(chats.first().at(0).toString(), kWangFang);
        QTRY_COMPARE(edit->text(), QString());
        QCOMPARE(middle()->pages()->currentWidget(), middle()->messageList());
    }

    // With 王芳's conversation shown and its row highlighted, a colleague found in the search box
    // who has no conversation row yet opens in the pane and no other row stays highlighted; the
    // first line written to him gives him his row, highlighted.
    void searchedColleagueWithoutARowLeavesNoOtherHighlighted()
    {
        EK_CALL(*m_wang, "EkMessage.sendMessage", { textTo(kZhangWei, "看一下这个") });
        clickTab(1);
        QTRY_VERIFY_WITH_TIMEOUT(conversationOf(kWangFang).isValid(), kWaitMs);
        QListView *view = middle()->messageList()->listView();
        const auto shownPeer = [] {
            auto *pane = qobject_cast<ChatWidget *>(mainWindow()->rightStack()->currentWidget());
            return pane && pane->isVisible() ? pane->peer() : QString();
        };
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(conversationOf(kWangFang)).center());
        QTRY_COMPARE_WITH_TIMEOUT(shownPeer(), kWangFang, kWaitMs);
        QCOMPARE(view->selectionModel()->selectedIndexes(), QModelIndexList { conversationOf(kWangFang) });

        QLineEdit *edit = middle()->searchWidget()->lineEdit();
        QTest::keyClicks(edit, "13800020007");
        QAbstractItemModel *results = middle()->searchResults()->model();
        QTRY_VERIFY_WITH_TIMEOUT(results->rowCount() >= 1, kWaitMs);
        const QModelIndex found = results->index(0, 0);
        const QString colleague = found.data(ContactListModel::ContactEkidRole).toString();
        QVERIFY(!colleague.isEmpty());
        QVERIFY(!conversationOf(colleague).isValid());
        QTest::mouseClick(middle()->searchResults()->viewport(), Qt::LeftButton, Qt::NoModifier,
            middle()->searchResults()->visualRect(found).center());
        QTRY_COMPARE_WITH_TIMEOUT(shownPeer(), colleague, kWaitMs);
        QTRY_COMPARE(middle()->pages()->currentWidget(), middle()->messageList());
        QVERIFY2(view->selectionModel()->selectedIndexes().isEmpty(),
            qPrintable(view->currentIndex().data(MessageListModel::CaptionRole).toString()));
        screenshot(mainWindow(), "searched-colleague-shown");

        auto *pane = qobject_cast<ChatWidget *>(mainWindow()->rightStack()->currentWidget());
        TextInputedWidget *input = pane->toolBar()->inputBox();
        input->setFocus();
        typeText(input, "你好，初次联系");
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(conversationOf(colleague).isValid(), kWaitMs);
        QTRY_COMPARE(view->selectionModel()->selectedIndexes(), QModelIndexList { conversationOf(colleague) });
        screenshot(mainWindow(), "searched-colleague-row");
    }

    void alertBadgesFollowTheCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << QString(QChar(0x2026));
    }

    void alertBadgesFollowTheCounts()
    {
        QFETCH(int, count);
        QFETCH(QString, shown);
        SystemAlertWidget *bar = middle()->messageList()->alertWidget();
        emit MessageListController::getInstance()->sig_unreadMsgCountChanged(
            { QVariantMap { { "type", 2 }, { "count", count } }, QVariantMap { { "type", 3 }, { "count", count } },
                QVariantMap { { "type", 4 }, { "count", count } }, QVariantMap { { "type", 5 }, { "count", count } } });
        for (ImageNumButton *button :
            { bar->notificationButton(), bar->workAlertButton(), bar->crmAlertButton(), bar->authAlertButton() }) {
            QCOMPARE(button->count(), count);
            QCOMPARE(UnreadBadge::text(button->count()), shown);
            // The badge's red shows at its centre only with a count.
            const QImage face = button->grab().toImage();
            const QColor centre = face.pixelColor(button->width() - 9, 1);
            QCOMPARE(centre.red() > 200 && centre.green() < 120, count > 0);
        }
        screenshot(mainWindow(), QStringLiteral("alerts-%1").arg(count));
    }

    // A pushed customer reminder gets its row in the conversation list; a click on it opens the
    // customer alerts.
    void reminderRowOpensItsWindow()
    {
        clickTab(1);
        const QString customer = R"({"type":4,"data":[{"usertype":0,"edittype":1,"createekid":10002,)"
                                 R"("userid":"crm-9","name":"客户乙","editdate":"%1"}]})";
        QVERIFY(!m_harness.server()
                     .control("push-notice 1001 "
                         + customer.arg(QDateTime::currentDateTime().addSecs(-60).toString("yyyy-MM-dd hh:mm:ss")))
                     .isEmpty());
        const auto reminderRow = [] {
            for (int row = 0; row < conversations()->rowCount(); ++row) {
                const QModelIndex index = conversations()->index(row, 0);
                if (index.data(MessageListModel::TypeRole).toInt() == 5)
                    return index;
            }
            return QModelIndex();
        };
        QTRY_VERIFY_WITH_TIMEOUT(reminderRow().isValid(), kWaitMs);
        QCOMPARE(reminderRow().data(MessageListModel::CaptionRole).toString(), QString("客户提醒"));
        QVERIFY(!EkTest::shownWindow("orgCrmAlertView"));
        QListView *list = middle()->messageList()->listView();
        QTRY_VERIFY(list->indexAt(list->visualRect(reminderRow()).center()) == reminderRow());
        screenshot(mainWindow(), "reminder-row");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(reminderRow()).center());
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::shownWindow("orgCrmAlertView"), kWaitMs);
        EkTest::shownWindow("orgCrmAlertView")->close();
    }

    // An organisation notification 王芳 sends gets its row with the time it came, above the
    // conversations before it.
    void notificationRowShowsWhenItCame()
    {
        clickTab(1);
        const auto rowOf = [](int type) {
            for (int row = 0; row < conversations()->rowCount(); ++row) {
                const QModelIndex index = conversations()->index(row, 0);
                if (index.data(MessageListModel::TypeRole).toInt() == type)
                    return index;
            }
            return QModelIndex();
        };
        // A conversation of earlier, a second before the notification.
        EK_CALL(*m_wang, "EkMessage.sendMessage", { textTo(kZhangWei, "通知之前") });
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(0).isValid(), kWaitMs);
        const QDateTime before = QDateTime::currentDateTime();
        QTRY_VERIFY(QDateTime::currentDateTime().toSecsSinceEpoch() > before.toSecsSinceEpoch());
        EK_CALL(*m_wang, "EkNotification.sendMsg",
            { QJsonObject { { "orgid", 1001 }, { "msgtype", 0 }, { "msgid", 902 },
                { "msg", QStringLiteral("标题:例会\n内容:下周一上午九点\n发送者:王芳") }, { "userlist", "13800010001" },
                { "extra", QString() } } });
        // An earlier test's notification may hold the row already: this one must be stored.
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count("select count(*) from notification where msg like '%下周一上午九点%'"), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(3).isValid() && rowOf(3).row() < rowOf(0).row(), kWaitMs);
        QCOMPARE(rowOf(3).data(MessageListModel::CaptionRole).toString(), QString("组织通知"));
        const QString shown = rowOf(3).data(MessageListModel::DatetimeRole).toString();
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d$").match(shown).hasMatch(), qPrintable(shown));
        screenshot(mainWindow(), "notification-row");
    }

    // The circle page: the user's own circle with its administrator mark, 王芳's with its notice
    // shown as typed; the menu offers dissolving to the administrator and leaving to a member, and
    // a confirmed leave takes the row away.
    void theCircleListOffersDissolveOrLeave()
    {
        CircleControllerWidget *circles = CircleControllerWidget::getInstance();
        QSignalSpy saved(circles, &CircleControllerWidget::saveCircleResult);
        circles->saveCircle(QVariantMap {
            { "type", 1 }, { "name", "张伟的项目组" }, { "roomtype", 5 }, { "property", 1 }, { "orgid", "1001" } });
        QVERIFY(saved.wait(kWaitMs));
        EK_CALL(*m_wang, "EkCircle.saveCircle",
            { QJsonObject { { "type", 1 }, { "name", "王芳的读书会，名字很长很长很长很长很长" }, { "roomtype", 5 },
                { "property", 1 }, { "orgid", 1001 } } });
        const QString member
            = QString::number(OrgSteps::firstObject(m_wang->waitForSignal("EkCircle.saveResult")).value("circleid").toInt());
        EK_CALL(*m_wang, "EkCircle.manageCircleUser",
            { QJsonObject { { "type", 0 }, { "circleid", member.toInt() },
                { "userlist", QJsonArray { QJsonObject { { "userekid", 10001 }, { "usertype", 0 }, { "name", "张伟" } } } } } });
        QVERIFY(m_wang->waitForSignal("EkCircle.manageUserResult"));
        EK_CALL(*m_wang, "EkCircle.sendNotice",
            { QJsonObject { { "circleid", member.toInt() }, { "packid", 1 }, { "orgid", 1001 },
                { "notice", QJsonObject { { "gonggao", "<b>周五</b>读完第三章" } } } } });
        QVERIFY(m_wang->waitForSignal("EkCircle.sendNoticeResult"));
        // The list reads a circle's notice when it first stores the circle, which can be before the
        // notice was posted; the card reads it again, as here.
        circles->getNotice(member);
        circles->getEnCircle("1001");
        clickTab(3);
        CircleListWidget *page = middle()->circleList();
        QListView *list = page->listView();
        const auto rowOf = [list](const QString &name) {
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                if (list->model()->index(row, 0).data(CircleTableModel::CircleNameRole).toString() == name)
                    return list->model()->index(row, 0);
            }
            return QModelIndex();
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowOf("张伟的项目组").isValid() && rowOf("王芳的读书会，名字很长很长很长很长很长").isValid(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rowOf("王芳的读书会，名字很长很长很长很长很长").data(CircleTableModel::CircleNoticeRole).toString(),
            QString("公告:<b>周五</b>读完第三章"), kWaitMs);
        QCOMPARE(rowOf("张伟的项目组").data(CircleTableModel::UserTypeRole).toInt(), 1);
        screenshot(mainWindow(), "circles");

        const auto menuFor = [list](const QModelIndex &index) -> QMenu * {
            const QPoint at = list->visualRect(index).center();
            emit list->customContextMenuRequested(at);
            QMenu *menu = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == "circleListMenu" && widget->isVisible())
                    menu = qobject_cast<QMenu *>(widget);
            }
            return menu;
        };
        const auto texts = [](QMenu *menu) {
            QStringList all;
            for (QAction *action : menu->actions())
                all << action->text();
            return all;
        };
        QMenu *own = menuFor(rowOf("张伟的项目组"));
        QVERIFY(own);
        QCOMPARE(texts(own), (QStringList { "新建群组", "解散群组" }));
        own->close();
        QPointer<QMenu> theirs = menuFor(rowOf("王芳的读书会，名字很长很长很长很长很长"));
        QVERIFY(theirs);
        QCOMPARE(texts(theirs), (QStringList { "新建群组", "退出群组" }));
        QVERIFY(QTest::qWaitForWindowExposed(theirs, kWaitMs));
        QApplication::processEvents();
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(EkTest::screenshotPath("mainwindow-circle-menu.png")));
        const int rows = list->model()->rowCount();
        // The list is read again while the menu shows: the leave still goes to the row clicked.
        CircleControllerWidget::getInstance()->enmodel()->refresh();
        answerNextQuestion(QMessageBox::Ok);
        QVERIFY(clickItem(theirs, theirs->actions().last()));
        QVERIFY(theirs.isNull() || !theirs->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), rows - 1, kWaitMs);
        QVERIFY(!rowOf("王芳的读书会，名字很长很长很长很长很长").isValid());
        QVERIFY(m_wang->waitForSignal("EkCircle.quitResult"));
        screenshot(mainWindow(), "circle-left");
        // Declining sends nothing; confirming dissolves the own circle.
        const QRegularExpression dissolve("recv tcp/sub [^ ]+ cmd=112 ");
        const int asked = m_harness.server().countLogLines(dissolve);
        for (const QMessageBox::StandardButton answer : { QMessageBox::Cancel, QMessageBox::Ok }) {
            // The menu closes (and goes) with its action.
            QPointer<QMenu> menu = menuFor(rowOf("张伟的项目组"));
            QCOMPARE(menu->actions().last()->text(), QString("解散群组"));
            answerNextQuestion(answer);
            QVERIFY(clickItem(menu, menu->actions().last()));
            QVERIFY(menu.isNull() || !menu->isVisible());
            QVERIFY(rowOf("张伟的项目组").isValid());
            if (answer == QMessageBox::Ok)
                QVERIFY(m_harness.server().waitForLog(dissolve, asked + 1));
            else
                QCOMPARE(m_harness.server().countLogLines(dissolve), asked);
        }
        QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), rows - 2, kWaitMs);
        QCOMPARE(m_harness.server().countLogLines(dissolve), asked + 1);
    }

    void theFrameResizesAndKeepsItsButtons()
    {
        MainWindow *window = mainWindow();
        window->showNormal();
        // An open pane (the send box and the card beside the records) fits the width a pane opens
        // the window at; the sizes below stay above that minimum.
        QVERIFY(qobject_cast<ChatWidgetBase *>(window->rightStack()->currentWidget()));
        QVERIFY(window->minimumSizeHint().width() <= MainWindow::PaneWidth);
        window->setGeometry(40, 150, 1100, 700);
        QTRY_COMPARE(window->geometry(), QRect(40, 150, 1100, 700));
        const auto drag = [window](const QPoint &from, const QPoint &by) {
            const QPoint global = window->mapToGlobal(from);
            QMouseEvent move(QEvent::MouseMove, from, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(window, &move);
            QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window, &press);
            QMouseEvent drag(
                QEvent::MouseMove, from + by, global + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window, &drag);
            QMouseEvent release(
                QEvent::MouseButtonRelease, from + by, global + by, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(window, &release);
        };
        const auto buttonsInPlace = [window] {
            return window->sysTools()->geometry().topRight() == QPoint(window->width() - 12, 10);
        };
        QTRY_VERIFY(buttonsInPlace());
        // The top zone grows the window upwards.
        drag(QPoint(500, 3), QPoint(0, -50));
        QTRY_COMPARE(window->geometry(), QRect(40, 100, 1100, 750));
        QTRY_VERIFY(buttonsInPlace());
        // Not below the minimum height.
        drag(QPoint(500, 3), QPoint(0, 200));
        QCOMPARE(window->geometry(), QRect(40, 100, 1100, 750));
        drag(QPoint(500, 3), QPoint(0, 120));
        QTRY_COMPARE(window->geometry(), QRect(40, 220, 1100, 630));
        // The right and bottom zones move their own edges.
        drag(QPoint(window->width() - 3, 300), QPoint(80, 0));
        QTRY_COMPARE(window->geometry(), QRect(40, 220, 1180, 630));
        drag(QPoint(window->width() - 3, window->height() - 3), QPoint(-40, 30));
        QTRY_COMPARE(window->geometry(), QRect(40, 220, 1140, 660));
        QTRY_VERIFY(buttonsInPlace());
        screenshot(window, "resized");
        // The close button only hides the window.
        QTest::mouseClick(window->sysTools()->closeButton(), Qt::LeftButton);
        QVERIFY(window->isHidden());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    // 王芳 changes her picture on her client: the service tells this one, which fetches it anew;
    // her row of the tree and her conversation show it.
    void colleaguesChangedPictureShows()
    {
        clickTab(2);
        const TreeStep research { TreeModel::DeptNoRole, "2" };
        const TreeStep clients { TreeModel::DeptNoRole, "4" };
        const TreeStep wang { TreeModel::ContactEkidRole, kWangFang };
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ research }).isValid(), kWaitMs);
        QVERIFY(expandTreeRow(rowAt({ research }), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ research, clients }).isValid(), kWaitMs);
        QVERIFY(expandTreeRow(rowAt({ research, clients }), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ research, clients, wang }).isValid(), kWaitMs);
        MyTreeView *tree = middle()->userList()->treeView();
        QListView *list = middle()->messageList()->listView();
        // Whether the row as painted holds a red picture (grey while she is off line).
        const auto redIn = [](QAbstractItemView *view, const QModelIndex &index) {
            view->scrollTo(index);
            const QImage shown = view->viewport()->grab(view->visualRect(index)).toImage();
            int red = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    const QColor colour = shown.pixelColor(x, y);
                    red += colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
                }
            return red > 100;
        };
        QVERIFY(!redIn(tree, rowAt({ research, clients, wang })));

        QImage picture(96, 96, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        QSignalSpy pushed(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::recvEmpSingle);
        EK_CALL(*m_wang, "PeerPictures.editEmpPic",
            { QJsonObject { { "getekid", kWangFang }, { "type", 0 }, { "packid", 12 } }, QString::fromLatin1(bytes.toBase64()) });
        const QJsonObject stored = OrgSteps::firstObject(m_wang->waitForSignal("EkEnterprise.editEmpPicResult"));
        QCOMPARE(stored.value("result").toInt(-1), 0);
        // The change makes the tree anew: her department is opened again.
        QTRY_VERIFY_WITH_TIMEOUT(!pushed.isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ research }).isValid(), kWaitMs);
        QVERIFY(expandTreeRow(rowAt({ research }), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ research, clients }).isValid(), kWaitMs);
        QVERIFY(expandTreeRow(rowAt({ research, clients }), kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(redIn(tree, rowAt({ research, clients, wang })), kWaitMs);
        screenshot(mainWindow(), "colleague-picture-tree");
        clickTab(1);
        if (!conversationOf(kWangFang).isValid())
            EK_CALL(*m_wang, "EkMessage.sendMessage", { textTo(kZhangWei, "换了头像") });
        QTRY_VERIFY_WITH_TIMEOUT(conversationOf(kWangFang).isValid(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(redIn(list, conversationOf(kWangFang)), kWaitMs);
        screenshot(mainWindow(), "colleague-picture-list");
    }

    // Log-out deletes the main window; the next log-in (a member, not an administrator, in an
    // organisation whose chart comes page by page) builds a new one without the department and
    // member buttons; the organisation's own buttons stay.
    void aMemberPagesTheTree()
    {
        QPointer<MainWindow> old = mainWindow();
        Core::getInstance()->getSystemTrayIcon()->slot_onLogout();
        QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), kWaitMs);
        m_harness.server().control("directory-mode http");
        Utils::getInstance()->writeConfig("port", "orghttp", m_harness.server().port("http"));
        logInThroughTheWindow("lina@1001");
        OrgManageWidget *bar = middle()->userList()->manageWidget();
        QVERIFY(bar->deptButton()->isHidden() && bar->empButton()->isHidden());
        QVERIFY(bar->findChild<QPushButton *>("organizationBtn")->isVisible());
        // The pop-up, made at the first log-in, follows the new window's unread state.
        popup()->show();
        emit mainWindow()->sigUnreadMessage(false);
        QVERIFY(popup()->isHidden());
        QCOMPARE(mainWindow()->orgPage()->valueLabels().at(2)->text(), QString("1001"));

        clickTab(2);
        const TreeStep market { TreeModel::DeptNoRole, "3" };
        const TreeStep group { TreeModel::DeptNoRole, "101" }; // 项目2组
        const TreeStep page { TreeModel::NodeTypeRole, "page" };
        screenshot(mainWindow(), "member-tree");
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ market }).isValid(), kWaitMs);
        clickTreeRow(rowAt({ market }));
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ market, group }).isValid(), kWaitMs);
        clickTreeRow(rowAt({ market, group }));
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ market, group, page }).isValid(), kWaitMs);
        const auto currentPage = [&] { return rowAt({ market, group, page }).data(TreeModel::CurrentPageRole).toInt(); };
        QCOMPARE(currentPage(), 1);
        QCOMPARE(rowAt({ market, group, page }).data(TreeModel::TotalPageRole).toInt(), 2);
        screenshot(mainWindow(), "tree-page1");
        // The left half of the first page stays; the right half turns on; the right half of the last stays.
        clickTreeRow(rowAt({ market, group, page }), false);
        QCOMPARE(currentPage(), 1);
        clickTreeRow(rowAt({ market, group, page }), true);
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), 2, kWaitMs);
        clickTreeRow(rowAt({ market, group, page }), true);
        QCOMPARE(currentPage(), 2);
        screenshot(mainWindow(), "tree-page2");
        clickTreeRow(rowAt({ market, group, page }), false);
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(), 1, kWaitMs);
        QStringList pages;
        const QSet<QString> seen = membersReached(pages);
        QCOMPARE(pages, QStringList({ "1/2", "2/2" }));
        QCOMPARE(seen.size(), 50);
    }

    // The gear menu of a member, as of an administrator, offers "web后台管理", which opens the
    // deployment's management pages.
    // The service floods its departments' answer while 市场部 is opened again: the tree says so
    // above its rows, and says it no more once an answer is read again.
    void aDirectoryAnswerPastItsBoundIsTold()
    {
        QLabel *status = middle()->userList()->directoryStatus();
        QVERIFY(status->isHidden());
        const TreeStep market { TreeModel::DeptNoRole, "3" };
        QTRY_VERIFY_WITH_TIMEOUT(rowAt({ market }).isValid(), kWaitMs);
        const auto reopenMarket = [&] {
            if (middle()->userList()->treeView()->isExpanded(rowAt({ market })))
                clickTreeRow(rowAt({ market }));
            clickTreeRow(rowAt({ market }));
        };
        QVERIFY(m_harness.server().control("http-flood getorgdept on").value("flood").toBool());
        auto calm = qScopeGuard([this] { m_harness.server().control("http-flood getorgdept off"); });
        reopenMarket();
        QTRY_VERIFY_WITH_TIMEOUT(status->isVisible(), kWaitMs);
        QCOMPARE(status->text(), QString("组织架构加载失败：服务器的应答过大"));
        screenshot(mainWindow(), "directory-too-large");
        calm.dismiss();
        QVERIFY(!m_harness.server().control("http-flood getorgdept off").value("flood").toBool());
        reopenMarket();
        QTRY_VERIFY_WITH_TIMEOUT(status->isHidden(), kWaitMs);
    }

    void aMemberReachesTheWebManagement()
    {
        if (DataManager::getInstance()->myselfText() != QLatin1String("10003")) {
            QPointer<MainWindow> old = mainWindow();
            Core::getInstance()->getSystemTrayIcon()->slot_onLogout();
            QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), kWaitMs);
            logInThroughTheWindow("lina@1001");
        }
        QVERIFY(!DataManager::getInstance()->Administrator());
        DesktopCatcher desktop(false, { QStringLiteral("http") });
        QVERIFY(EkTest::clickWidget(mainWindow()->findChild<EkImageButton *>("settingbtn")));
        QMenu *menu = Core::getInstance()->getSystemTrayIcon()->mainWindowMenu();
        QTRY_VERIFY(menu && menu->isVisible());
        screenshot(menu, "member-gear-menu");
        QVERIFY(EntryPointSteps::clickMenuEntry(menu, QStringLiteral("web后台管理")));
        QTRY_COMPARE(desktop.opened().size(), 1);
        QCOMPARE(desktop.opened().first(), QUrl(SettingThread::siteAddress() + "/ekvomanage/"));
    }

    // 王芳 sends 李娜 a notification while this device is logged out and her other device is on
    // line: only the service's list brings it here. 组织通知, opened right after the log-in while
    // that list is held back, shows its empty page; once the list comes the pane shows the
    // notification the list shows.
    void aNotificationFetchedAfterTheWindowOpenedIsShown()
    {
        QPointer<MainWindow> old = mainWindow();
        Core::getInstance()->getSystemTrayIcon()->slot_onLogout();
        QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), kWaitMs);
        PeerProcess *otherDevice = m_harness.addPeer(Harness::realTimings());
        QVERIFY2(otherDevice, qPrintable(m_harness.errorText()));
        QCOMPARE(OrgSteps::logIn(*otherDevice, "lina", kPassword).value("result").toInt(-1), 0);
        EK_CALL(*m_wang, "EkNotification.sendMsg",
            { QJsonObject { { "orgid", 1001 }, { "msgtype", 0 }, { "msgid", 903 },
                { "msg", QStringLiteral("标题:季度总结\n内容:周四前交季度总结\n发送者:王芳") },
                { "userlist", "13800010003" }, { "extra", QString() } } });
        QVERIFY(otherDevice->waitForSignal("EkNotification.recvMsg"));
        QVERIFY(otherDevice->stop());

        QCOMPARE(m_harness.server().control("notification-list hold").value("notificationListsHeld").toBool(), true);
        auto release = qScopeGuard([this] { m_harness.server().control("notification-list off"); });
        logInThroughTheWindow("lina@1001");
        clickTab(1);
        ImageNumButton *entry = middle()->messageList()->alertWidget()->notificationButton();
        QVERIFY(entry->isVisible());
        QTest::mouseClick(entry, Qt::LeftButton);
        QQuickWindow *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = EkTest::shownWindow("notificationView")) && view->isExposed(), kWaitMs);
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("notification list ekid=10003 entries=1 held")));
        QCOMPARE(EkTest::itemText(view, "defaultPageText"), QString("您还没有接收到组织通知！"));
        QVERIFY(EkTest::itemShown(view, "defaultPageText"));
        QVERIFY(!EkTest::itemShown(view, "notificationPage"));
        EkTest::screenshot(view, "mainwindow-notification-held.png");

        QVERIFY(m_harness.server().control("notification-list off").value("released").toInt() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(view, "notificationPage"), kWaitMs);
        QCOMPARE(EkTest::itemText(view, "notificationCaption"), QString("季度总结"));
        QCOMPARE(EkTest::itemText(view, "notificationContent"), QString("周四前交季度总结\n"));
        QVERIFY(EkTest::itemText(view, "notificationSender").endsWith("  王芳"));
        QVERIFY(!EkTest::itemShown(view, "defaultPageText"));
        QVERIFY(EkTest::itemShown(view, "signButton"));
        EkTest::screenshot(view, "mainwindow-notification-fetched.png");
        view->close();
    }

    // The account signs in on another device: this session ends at once, without a question, and
    // the log-in window says why until the user closes the notice.
    // A desktop whose tray keeps no strip of the screen (trayer at the bottom right, no window
    // manager): the pop-up of unread entries that the cursor resting on the tray icon opens lies
    // beside the icon, not over it, so a right click on the icon reaches the icon and opens the
    // tray's menu.
    void trayPopupLeavesTheIconFree()
    {
        QProcess trayer;
        trayer.start(QStringLiteral("trayer"), { "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
                                                   "60", "--height", "24", "--expand", "false" });
        QVERIFY2(trayer.waitForStarted(kWaitMs), "trayer (scripts/setup) did not start");
        const auto stopTrayer = qScopeGuard([&trayer] {
            trayer.terminate();
            trayer.waitForFinished(kWaitMs);
        });
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), kWaitMs);
        QWidget *icon = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((icon = MainWindowSteps::trayIconWidget()) && icon->isVisible(), kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(icon, kWaitMs));
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QGuiApplication::primaryScreen()->geometry());

        // Nothing in sight reads it: the main window is hidden.
        mainWindow()->hide();
        const auto showAgain = qScopeGuard([] { mainWindow()->show(); });
        EK_CALL(*m_wang, "EkMessage.sendMessage", { textTo(DataManager::getInstance()->getMyself()->ekid, "托盘旁边的消息") });
        QTRY_VERIFY_WITH_TIMEOUT(conversationOf(kWangFang).data(MessageListModel::UnreadRole).toInt() > 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(icon->geometry().isValid() && icon->isVisible(), kWaitMs);
        const QRect onScreen(icon->mapToGlobal(QPoint(0, 0)), icon->size());
        QCursor::setPos(onScreen.center());
        QTRY_VERIFY_WITH_TIMEOUT(popup()->isVisible(), kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(popup(), kWaitMs));
        QVERIFY2(!popup()->frameGeometry().intersects(onScreen),
            qPrintable(QString("pop-up %1,%2 %3x%4 over the icon at %5,%6")
                           .arg(popup()->x()).arg(popup()->y()).arg(popup()->width()).arg(popup()->height())
                           .arg(onScreen.x()).arg(onScreen.y())));
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(EkTest::screenshotPath("mainwindow-tray-popup.png")));

        // What a right click at the icon reaches, and what it opens.
        QWidget *clicked = QApplication::widgetAt(onScreen.center());
        QCOMPARE(clicked, icon);
        QMenu *menu = Core::getInstance()->getSystemTrayIcon()->trayMenu();
        QTest::mouseClick(clicked, Qt::RightButton, Qt::NoModifier, clicked->mapFromGlobal(onScreen.center()));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), kWaitMs);
        menu->hide();
        QCursor::setPos(mainWindow()->geometry().center());
        QTRY_VERIFY(popup()->isHidden());
    }

    void signingInElsewhereEndsTheSession()
    {
        QPointer<MainWindow> old = mainWindow();
        QVERIFY(old);
        PeerProcess *elsewhere = m_harness.addPeer();
        QVERIFY2(elsewhere, qPrintable(m_harness.errorText()));
        QCOMPARE(OrgSteps::logIn(*elsewhere, "lina", kPassword).value("result").toInt(-1), 0);
        QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), kWaitMs);
        QVERIFY(!LoginController::getInstance()->getLogined());
        auto *login = qobject_cast<LoginWindow *>(WindowController::getInstance()->getWidgetLoginWindow());
        QVERIFY(login);
        QTRY_VERIFY(login->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(login));
        auto *notice = login->findChild<QLabel *>("loginPromptText");
        QVERIFY(notice);
        QTRY_COMPARE(notice->text(), QString("您的帐号已在其他地方登录"));
        QVERIFY(notice->isVisible());
        screenshot(login, "signed-in-elsewhere");
        // The other device keeps its session; this one left.
        const auto sessionsOfLina = [this] {
            int sessions = 0;
            for (const QJsonValue &login : m_harness.server().control("logins").value("logins").toArray())
                sessions += login.toObject().value("ekid").toInt() == 10003 ? 1 : 0;
            return sessions;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sessionsOfLina(), 1, kWaitMs);
        QVERIFY(EkTest::clickWidget(login->findChild<QWidget *>("promptCloseButton")));
        QVERIFY(!notice->isVisible());
    }
};

EK_TEST_PROGRAM_MAIN(TestMainWindow)

#include "tst_mainwindow.moc"
