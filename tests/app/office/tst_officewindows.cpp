#include "datamanager.h"
#include "desktopcatcher.h"
#include "ekpaths.h"
#include "ekqmlprogrammain.h"
#include "entrypointsteps.h"
#include "filedialogsteps.h"
#include "functioncontroller.h"
#include "homepagefunclistmodel.h"
#include "programsteps.h"
#include "webapppolicy.h"
#include "qmlpeertest.h"

#include <QCryptographicHash>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const QString kAccount = QStringLiteral("13800010001@1001");

// Web pages on 127.0.0.1 by path: a title and a script, or a whole page; notes every path asked
// for.
struct WebPageText
{
    QString title;
    QString script;
    QString html;
};

class PageServer : public QObject
{
public:
    explicit PageServer(const QMap<QString, WebPageText> &pages)
        : m_pages(pages)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *connection = m_server.nextPendingConnection())
                connect(connection, &QTcpSocket::readyRead, this, [this, connection] { answer(connection); });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // The path answers 401 with an HTTP Basic challenge unless the request names that user and
    // password.
    void protect(const QString &path, const QString &user, const QString &password)
    {
        m_protected.insert(path, "Basic " + (user + ':' + password).toUtf8().toBase64());
    }
    // The path answers with that status and no page at all.
    void fail(const QString &path, int status) { m_failing.insert(path, status); }
    QStringList asked;
    // The Authorization headers that came, in order.
    QList<QByteArray> authorizations;

private:
    void answer(QTcpSocket *connection)
    {
        QByteArray &request = m_requests[connection];
        request += connection->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QByteArray whole = request;
        const QString path = QString::fromLatin1(whole.split(' ').value(1));
        m_requests.remove(connection);
        asked << path;
        QByteArray authorization;
        for (const QByteArray &line : whole.split('\n')) {
            if (line.toLower().startsWith("authorization:"))
                authorization = line.mid(14).trimmed();
        }
        if (!authorization.isEmpty())
            authorizations << authorization;
        if (m_failing.contains(path)) {
            connection->write("HTTP/1.1 " + QByteArray::number(m_failing.value(path))
                + " Failed\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
            connection->disconnectFromHost();
            return;
        }
        if (m_protected.contains(path) && authorization != m_protected.value(path)) {
            const QByteArray body = "<!DOCTYPE html><html><head><title>需要登录</title></head><body>401</body></html>";
            connection->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Ekvo intranet\"\r\n"
                              "Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            connection->disconnectFromHost();
            return;
        }
        const WebPageText page = m_pages.value(path, { QStringLiteral("没有此页"), QString(), QString() });
        const QByteArray body = !page.html.isEmpty()
            ? page.html.toUtf8()
            : QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                             "<body><p>%1</p><script>%2</script></body></html>")
                  .arg(page.title, page.script)
                  .toUtf8();
        connection->write(QByteArray(m_pages.contains(path) ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
            + "Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        connection->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QString, WebPageText> m_pages;
    QMap<QString, QByteArray> m_protected;
    QMap<QString, int> m_failing;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

// A page with a button at the top left (its click runs `onClick`) and below it a link to
// another site (localhost is another origin than 127.0.0.1) at "/clicked"; `onLoad` runs as the
// page loads, and with a `framePath` a frame of that other site shows that path. Its title turns
// "就绪" once its script (and the frame) ran and it is painted. Not on its load event: a navigation
// the page starts stops its loading, dropped or not.
QString pageWithALink(const QString &onLoad, const QString &onClick, const QString &framePath)
{
    const QString frame = framePath.isEmpty()
        ? QString()
        : QStringLiteral("<script>document.write('<iframe onload=\"ready()\" style=\"position:fixed;left:0;top:320px;"
                         "width:300px;height:60px\" src=\"' + other + '%1\"></iframe>');</script>")
              .arg(framePath);
    return QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>加载中</title></head>"
        "<body style=\"margin:0\"><script>var other = 'http://localhost:' + location.port;\n"
        "function ready() { requestAnimationFrame(function () { requestAnimationFrame(function () {"
        " document.title = '就绪'; }); }); }</script>"
        "<button style=\"position:fixed;left:0;top:0;width:200px;height:80px\" onclick=\"%2\">按钮</button>"
        "<a id=\"link\" href=\"/\" style=\"position:fixed;left:0;top:100px;width:400px;height:200px;display:block;"
        "background:#dde8f5\">到别的网站</a>%3"
        "<script>document.getElementById('link').href = other + '/clicked';\n%1\n%4</script></body></html>")
        .arg(onLoad, onClick, frame, framePath.isEmpty() ? QStringLiteral("ready();") : QString());
}
} // namespace

// The office applications reached from the application page of the QML interface, on a real X
// server against the stand-in: 张伟 (A) in this process, 王芳 (B) in ekvo-qmlpeer, both driven
// through their windows. A puts 日历 on the home page, writes a calendar entry and finds it on the
// month, the week and the work board, opens the catalogue's web application, and sends B a diary
// with an attachment, which B reads, fetches and comments on.
class TestOfficeWindows : public QmlPeerTest
{
    Q_OBJECT

private:
    QTemporaryDir m_files;

    static QQuickWindow *mainView() { return ProgramSteps::qmlMainWindow(); }
    static QString today() { return QDate::currentDate().toString("yyyyMMdd"); }

    // The application tab of the main view, then the tile; the window it opens.
    static QQuickWindow *openApplication(const QString &caption, const QString &windowName)
    {
        if (!EkTest::activateWindow(mainView(), kWaitMs))
            return nullptr;
        click(mainView(), "appTab");
        const QString tile = "appTile_" + caption;
        if (!QTest::qWaitFor([&] { return shown(mainView(), tile); }, kWaitMs))
            return nullptr;
        click(mainView(), tile);
        QQuickWindow *opened = waitForWindow(windowName);
        return opened && EkTest::activateWindow(opened, kWaitMs) ? opened : nullptr;
    }

    // The tray's "工作看板", then its "新建": the create window; null when a step does not come.
    // The board is handed back too.
    static QQuickWindow *boardCreateWindow(QQuickWindow *&board)
    {
        if (!EntryPointSteps::clickTrayEntry(QStringLiteral("工作看板")))
            return nullptr;
        board = waitForWindow("workBoardWindow");
        if (!board || !EkTest::activateWindow(board, kWaitMs))
            return nullptr;
        click(board, "workBoardNew");
        return waitForWindow("workPanelCreateFrame");
    }

    // "更多应用" opened from its tile and refreshed from the service, its 应用 page showing the web
    // application of that caption; null when any step does not come.
    static QQuickWindow *managerShowingWebApplication(const QString &caption)
    {
        QQuickWindow *manager = openApplication("更多应用", "appManagerView");
        if (!manager)
            return nullptr;
        click(manager, "appManagerRefresh");
        if (!QTest::qWaitFor([manager] { return property(manager, "appManagerRefresh", "enabled").toBool(); }, kWaitMs))
            return nullptr;
        click(manager, "appCategory_应用");
        const QString entry = "appEntry_" + caption;
        return QTest::qWaitFor([&] { return shown(manager, entry); }, kWaitMs) ? manager : nullptr;
    }

    // The X position of a tile of the main view's application page; -1 when it shows none.
    static qreal tileX(const QString &caption)
    {
        QQuickItem *tile = EkTest::windowItem(mainView(), "appTile_" + caption);
        return tile && tile->isVisible() ? tile->mapToScene(QPointF(0, 0)).x() : -1;
    }

    // Drags one tile onto another as a person does: press, a few moves, release.
    static void drag(QQuickWindow *window, const QString &from, const QString &onto)
    {
        const QPoint start = EkTest::centreOf(EkTest::windowItem(window, from));
        const QPoint end = EkTest::centreOf(EkTest::windowItem(window, onto));
        QVERIFY(EkTest::drag(window, start, end));
    }

    // Picks 王芳 (研发部 > 客户端组) in the selection dialog that the add button opens.
    static void pickWangFang(QQuickWindow *editor, const QString &addButton, const QString &farmName)
    {
        click(editor, addButton);
        QQuickWindow *farm = waitForWindow(farmName);
        QVERIFY(farm);
        pick(farm, { "2", "4" }, "10002");
        click(farm, "selectFinish");
        QTRY_VERIFY(!window(farmName));
    }

    // The service tells the account where its file server is; for A, once A knows.
    void tellFileServer(const char *ekid)
    {
        QCOMPARE(m_server.control(QStringLiteral("server-info ") + ekid).value("sent").toInt(), 1);
        if (QByteArray(ekid) == "10001")
            QTRY_COMPARE_WITH_TIMEOUT(
                int(EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort), m_server.port("file"), kWaitMs);
    }

    bool bobShows(const QString &windowName, const QString &item)
    {
        return bobSees(windowName, item, true, "visible");
    }

    // B's application tab, then the tile; waits for an item of the window it opens.
    void bobOpensApplication(const QString &caption, const QString &windowName, const QString &item)
    {
        bobCalls("Quick.click", { "mainView", "appTab" });
        QVERIFY(bobShows("mainView", "appTile_" + caption));
        bobCalls("Quick.click", { "mainView", "appTile_" + caption });
        QVERIFY(bobShows(windowName, item));
    }

    // Waits until B's item text holds the part.
    bool bobTextHolds(const QString &windowName, const QString &item, const QString &part)
    {
        return QTest::qWaitFor([&] { return bob(windowName, item).toString().contains(part); }, kWaitMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        logInBoth(kPassword, EKVO_QMLPEER, "10002", 1.0);
        tellFileServer("10002");
        tellFileServer("10001");
        // The home page is in and its icons are stored: the tiles stay put.
        QTRY_VERIFY_WITH_TIMEOUT(FunctionController::getInstance()->homepageFuncListModel()->rowCount() > 1
                && !FunctionController::getInstance()->isRefreshing(),
            kWaitMs);
    }

    void cleanupTestCase() { quitBob(); }

    // The manager puts 日历 on the home page and a drag puts it first; both stay after logging in
    // again.
    void calendarStaysOnTheHomePage()
    {
        QVERIFY(tileX("日历") < 0);
        QQuickWindow *manager = openApplication("更多应用", "appManagerView");
        QVERIFY(manager);
        QTRY_VERIFY_WITH_TIMEOUT(shown(manager, "appAdd_日历"), kWaitMs);
        QCOMPARE(text(manager, "appAdd_日历"), QString("添加"));
        click(manager, "appAdd_日历");
        QTRY_VERIFY_WITH_TIMEOUT(shown(manager, "homeTile_日历"), kWaitMs);
        QTRY_COMPARE(text(manager, "appAdd_日历"), QString("已添加"));
        QVERIFY(m_server.waitForLog(QRegularExpression("home-page selection ekid=10001 stored")));
        // Adding one that is there already: the manager says so.
        QCOMPARE(text(manager, "appAdd_项目计划"), QString("已添加"));
        click(manager, "appAdd_项目计划");
        QTRY_COMPARE(text(manager, "alertText"), QString("此应用已添加"));
        drag(manager, "homeTile_日历", "homeTile_项目计划");
        QTRY_VERIFY_WITH_TIMEOUT(tileX("日历") >= 0 && tileX("日历") < tileX("项目计划"), kWaitMs);
        screenshot(manager, "office-manager-calendar-added.png");
        manager->close();
        screenshot(mainView(), "office-home-page.png");

        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("注销")));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::qmlLoginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView(kAccount, kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(mainView() && mainView()->isExposed(), kWaitMs);
        tellFileServer("10001");
        click(mainView(), "appTab");
        QTRY_VERIFY_WITH_TIMEOUT(tileX("日历") >= 0 && tileX("日历") < tileX("项目计划"), kWaitMs);
        screenshot(mainView(), "office-home-page-again.png");
    }

    // A calendar entry written in the calendar shows on its day in the month and the week, opens
    // in the item window, changes there, and is on the work board of the day.
    void calendarEntryOnMonthWeekAndBoard()
    {
        QQuickWindow *calendar = openApplication("日历", "workCalendarFarm");
        QVERIFY(calendar);
        click(calendar, "newCalendarButton");
        QQuickWindow *editor = waitForWindow("newCalendarView");
        QVERIFY(editor);
        const QString day = QDate::currentDate().toString("yyyy-MM-dd");
        QCOMPARE(text(editor, "calendarStart"), day + " 09:00");
        // Longer than a day's caption (12 characters), with mark-up that must show as typed.
        const QString typed = QStringLiteral("评审会：准备<b>原型</b>");
        QVERIFY(EkTest::typeText(editor, "calendarContentInput", typed));
        screenshot(editor, "office-calendar-new.png");
        click(editor, "calendarSave");
        QVERIFY(m_server.waitForLog(QRegularExpression("calendar sub=\\d+ ekid=10001 org=1001 ok")));
        QTRY_VERIFY_WITH_TIMEOUT(!window("newCalendarView"), kWaitMs);

        const QString entry = "calendarDayEntry_" + today();
        QTRY_COMPARE_WITH_TIMEOUT(text(calendar, entry), typed.left(12), kWaitMs);
        QVERIFY(shown(calendar, "dayItem_calendar_0"));
        screenshot(calendar, "office-calendar-month.png");
        click(calendar, "calendarWeekMode");
        const QString weekEntry = "weekEntryText_" + today() + "_0";
        QTRY_COMPARE(text(calendar, weekEntry), typed.left(12));
        screenshot(calendar, "office-calendar-week.png");

        // The item window shows it as typed; marking it done and editing it reach the month.
        click(calendar, "weekEntry_" + today() + "_0");
        QQuickWindow *item = waitForWindow("viewFrame");
        QVERIFY(item);
        QTRY_COMPARE(text(item, "calendarShownContent"), typed);
        QCOMPARE(text(item, "calendarShownState"), QString("待办"));
        screenshot(item, "office-calendar-item.png");
        click(item, "calendarToggleDone");
        QTRY_COMPARE_WITH_TIMEOUT(text(item, "calendarShownState"), QString("已完成"), kWaitMs);
        QVERIFY(text(item, "calendarShownContent").contains("确定完成"));
        click(item, "calendarEdit");
        QQuickWindow *edit = waitForWindow("newCalendarView");
        QVERIFY(edit);
        QCOMPARE(text(edit, "windowTitle"), QString("编辑日程"));
        QQuickItem *content = EkTest::windowItem(edit, "calendarContentInput");
        content->setProperty("text", QString("评审会改到下午"));
        click(edit, "calendarSave");
        QTRY_VERIFY_WITH_TIMEOUT(!window("newCalendarView"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text(calendar, weekEntry), QString("✓ 评审会改到下午"), kWaitMs);
        item->close();

        // The work board lists it among the day's handled items, and opens it.
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("工作看板")));
        QQuickWindow *board = waitForWindow("workBoardWindow");
        QVERIFY(board);
        QVERIFY(EkTest::activateWindow(board, kWaitMs));
        click(board, "workBoardDoneTab");
        QTRY_VERIFY_WITH_TIMEOUT(shown(board, "workBoardItem_calendar_0"), kWaitMs);
        QVariantList items = property(board, "workBoard", "items").toList();
        QCOMPARE(items.first().toMap().value("caption").toString(), QString("日程Todo-完成"));
        QCOMPARE(items.first().toMap().value("content").toString(), QString("评审会改到下午"));
        screenshot(board, "office-board-done.png");
        click(board, "workBoardItem_calendar_0");
        QTRY_VERIFY_WITH_TIMEOUT(window("viewFrame"), kWaitMs);
        QTRY_COMPARE(text(window("viewFrame"), "calendarShownContent").section('\n', 0, 0), QString("评审会改到下午"));
        window("viewFrame")->close();
        board->close();
        calendar->close();
    }

    // A double click on a day of the month opens the new entry at the pointer, kept on the screen.
    void newEntryOfADayOpensAtThePointer()
    {
        QQuickWindow *calendar = openApplication("日历", "workCalendarFarm");
        QVERIFY(calendar);
        const QString cell = "calendarDay_" + today();
        QTRY_VERIFY(shown(calendar, cell));
        EkTest::waitForLayout(calendar);
        const QPoint local = EkTest::centreOf(EkTest::windowItem(calendar, cell));
        const QPoint at = calendar->mapToGlobal(local);
        QCursor::setPos(at);
        QTRY_COMPARE(QCursor::pos(), at);
        QTest::mouseDClick(calendar, Qt::LeftButton, Qt::NoModifier, local);
        QQuickWindow *editor = waitForWindow("newCalendarView");
        QVERIFY(editor);
        QCOMPARE(text(editor, "calendarStart"), QDate::currentDate().toString("yyyy-MM-dd") + " 09:00");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(editor->position(),
            QPoint(qMin(at.x(), screen.width() - editor->width()), qMin(at.y(), screen.height() - editor->height())));
        QVERIFY(screen.contains(editor->geometry()));
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(EkTest::screenshotPath("office-calendar-new-at-pointer.png")));
        QPointer<QQuickWindow> closing(editor);
        click(editor, "btnClose");
        QTRY_VERIFY(!closing);
        calendar->close();
    }

    // The create frame's note tab (the work board's 新建) writes a note, which the board lists among
    // the day's handled items, opens for editing, and deletes: by the row's button, or by "删除" of
    // its right-click menu.
    void workBoardWritesAndDeletesANote_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("button") << false;
        QTest::newRow("menu") << true;
    }
    void workBoardWritesAndDeletesANote()
    {
        QFETCH(bool, byMenu);
        QQuickWindow *board = nullptr;
        QQuickWindow *create = boardCreateWindow(board);
        QVERIFY(board && create);
        QCOMPARE(text(create, "createNoteTab"), QString("便签"));
        click(create, "createNoteTab");
        QTRY_VERIFY(shown(create, "noteTitleField"));
        QVERIFY(EkTest::typeText(create, "noteTitleField", "周会纪要"));
        QVERIFY(EkTest::typeText(create, "noteContentBox", "讨论下周排期"));
        screenshot(create, "office-board-new-note.png");
        click(create, "createNoteSave");
        // The second row writes the second note.
        const int round = byMenu ? 2 : 1;
        QVERIFY(m_server.waitForLog(QRegularExpression("note ekid=10001 edit=0 msgid=\\d+ result=0"), round));
        QTRY_VERIFY_WITH_TIMEOUT(!window("workPanelCreateFrame"), kWaitMs);

        click(board, "workBoardDoneTab");
        const auto noteRow = [board] {
            const QVariantList items = property(board, "workBoard", "items").toList();
            for (int i = 0; i < items.size(); ++i) {
                if (items.at(i).toMap().value("type") == "note" && items.at(i).toMap().value("content") == "周会纪要")
                    return i;
            }
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(noteRow() >= 0, kWaitMs);
        QCOMPARE(property(board, "workBoard", "items").toList().at(noteRow()).toMap().value("caption").toString(),
            QString("便签-新建"));
        click(board, QString("workBoardItem_note_%1").arg(noteRow()));
        QTRY_VERIFY(shown(board, "editNoteView"));
        QCOMPARE(text(board, "noteTitleField"), QString("周会纪要"));
        screenshot(board, "office-board-note.png");
        if (byMenu) {
            QVERIFY(EkTest::clickNamed(board, QString("workBoardItem_note_%1").arg(noteRow()), Qt::RightButton));
            QCOMPARE(EntryPointSteps::menuCaptions(EntryPointSteps::poppedUpMenu()), QStringList { "删除" });
            QVERIFY(EntryPointSteps::clickPoppedUpEntry(QStringLiteral("删除")));
        } else {
            click(board, QString("workBoardDelete_%1").arg(noteRow()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(noteRow() < 0, kWaitMs);
        QVERIFY(m_server.waitForLog(QRegularExpression("note ekid=10001 edit=2 msgid=\\d+ result=0"), round));
        board->close();
    }

    // The create frame the board opens holds the plan and schedule tabs beside the note's: each
    // sends its record, which the board then lists among the day's open items, and closes the frame.
    void workBoardCreatesPlansAndSchedules_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("saved");
        QTest::newRow("plan") << "plan" << "项目计划" << "plan ekid=10001 edit=0 planid=\\d+ result=0";
        QTest::newRow("schedule") << "schedule" << "日程任务" << "schedule ekid=10001 edit=0 msgid=\\d+ result=0";
    }

    void workBoardCreatesPlansAndSchedules()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, caption);
        QFETCH(QString, saved);
        QQuickWindow *board = nullptr;
        QQuickWindow *create = boardCreateWindow(board);
        QVERIFY(board && create);
        const QString tab = "create" + prefix.left(1).toUpper() + prefix.mid(1);
        QCOMPARE(text(create, tab + "Tab"), caption);
        click(create, tab + "Tab");
        QTRY_VERIFY(shown(create, prefix + "ContentBox"));
        const QString content = "看板里新建的" + caption;
        QVERIFY(EkTest::typeText(create, prefix + "ContentBox", content));
        screenshot(create, QString("office-board-new-%1.png").arg(prefix));
        click(create, tab + "ViewSave");
        QVERIFY(m_server.waitForLog(QRegularExpression(saved)));
        QTRY_VERIFY_WITH_TIMEOUT(!window("workPanelCreateFrame"), kWaitMs);
        const auto listed = [board, prefix, content] {
            for (const QVariant &item : property(board, "workBoard", "items").toList())
                if (item.toMap().value("type") == prefix && item.toMap().value("content").toString().contains(content))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), kWaitMs);
        board->close();
    }

    // The catalogue's enterprise disk is the program's own cloud-disk window on the organisation's
    // share.
    void cloudDiskTileAsksForTheOrganisationShare()
    {
        QSignalSpy asked(OrgArchController::getInstance(), &OrgArchController::signal_openMyCloudDiskView);
        QVERIFY(EkTest::activateWindow(mainView(), kWaitMs));
        click(mainView(), "appTab");
        QTRY_VERIFY_WITH_TIMEOUT(shown(mainView(), "appTile_企业网盘"), kWaitMs);
        click(mainView(), "appTile_企业网盘");
        QTRY_COMPARE(asked.count(), 1);
        QCOMPARE(asked.first(), QVariantList({ "1001", "1" }));
        QQuickWindow *disk = waitForWindow("myCloudDisk");
        QVERIFY(disk);
        QTRY_COMPARE(EkTest::itemText(disk, "cloudPath"), QString("组织共享"));
        QVERIFY(!window("webAppView"));
        disk->close();
        QTRY_VERIFY(!window("myCloudDisk"));
    }

    // The catalogue's web application opens in the program's web window and loads its page.
    void webApplicationLoadsItsPage()
    {
        // The interface draws without GL: no GL driver is loaded before the first web page.
        const QStringList drivers = EkTest::glDriversOf(QCoreApplication::applicationPid());
        QVERIFY2(drivers.isEmpty(), qPrintable(drivers.join(' ')));
        QQuickWindow *web = openApplication("企业主页", "webAppView");
        QVERIFY(web);
        QCOMPARE(text(web, "windowTitle"), QString("企业主页"));
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("企业主页"), kWaitMs);
        QVERIFY(!shown(web, "webProblem"));
        QVERIFY(m_server.control("site-pages").value("served").toInt() >= 1);
        // The page's heading and text are drawn in the window, still without a GL driver.
        QQuickItem *page = EkTest::windowItem(web, "webView");
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::darkPixelsShown(page) > 200, kWaitMs);
        const QStringList withPage = EkTest::glDriversOf(QCoreApplication::applicationPid());
        QVERIFY2(withPage.isEmpty(), qPrintable(withPage.join(' ')));
        screenshot(web, "office-web-application.png");
        web->close();
        QTRY_VERIFY(!window("webAppView"));
    }

    // Entries the organisation adds reach the manager through 刷新: the work groups open the
    // circle tab, organisation maintenance opens for the administrator (A) and is refused to B, and
    // a web application that cannot show says why.
    void catalogueEntriesOpenTheirFeatures()
    {
        const QStringList added {
            R"({"op":"add","id":30,"caption":"工作群组","icon":"groups","itype":3,"functype":6,"funtypecode":1,"funtypename":"办公","funtypeorder":1})",
            R"({"op":"add","id":31,"caption":"组织维护","icon":"maintain","itype":3,"functype":8,"funtypecode":1,"funtypename":"办公","funtypeorder":1})",
            R"({"op":"add","id":32,"caption":"本机文件","icon":"local","mode":1,"url":"file:///etc/hostname"})",
            R"({"op":"add","id":33,"caption":"失联网站","icon":"lost","mode":1,"url":"http://127.0.0.1:1/"})",
        };
        for (const QString &entry : added)
            QCOMPARE(m_server.control("catalogue " + entry).value("catalogue").toString(), QString("add"));

        QQuickWindow *manager = openApplication("更多应用", "appManagerView");
        QVERIFY(manager);
        click(manager, "appManagerRefresh");
        QVERIFY(!property(manager, "appManagerRefresh", "enabled").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(shown(manager, "appEntry_组织维护"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(property(manager, "appManagerRefresh", "enabled").toBool(), kWaitMs);
        screenshot(manager, "office-manager-refreshed.png");

        click(manager, "appEntry_工作群组");
        QTRY_VERIFY_WITH_TIMEOUT(shown(mainView(), "circleListView"), kWaitMs);
        QCOMPARE(property(mainView(), "mainTabs", "currentIndex").toInt(), 2);

        QVERIFY(EkTest::activateWindow(manager, kWaitMs));
        click(manager, "appEntry_组织维护");
        QQuickWindow *maintenance = waitForWindow("orgMaintenanceView");
        QVERIFY(maintenance);
        QTRY_VERIFY_WITH_TIMEOUT(shown(maintenance, "maintenanceNewDept"), kWaitMs);
        screenshot(maintenance, "office-maintenance.png");
        maintenance->close();

        // Web addresses only; a page that does not load says so.
        QVERIFY(EkTest::activateWindow(manager, kWaitMs));
        click(manager, "appCategory_应用");
        QTRY_VERIFY_WITH_TIMEOUT(shown(manager, "appEntry_本机文件"), kWaitMs);
        click(manager, "appEntry_本机文件");
        QQuickWindow *web = waitForWindow("webAppView");
        QVERIFY(web);
        QTRY_COMPARE(text(web, "webProblem"), QString("无法打开此地址：file:///etc/hostname"));
        QVERIFY(shown(web, "webProblem"));
        web->close();
        QTRY_VERIFY(!window("webAppView"));
        QVERIFY(EkTest::activateWindow(manager, kWaitMs));
        click(manager, "appEntry_失联网站");
        QVERIFY((web = waitForWindow("webAppView")));
        QTRY_VERIFY_WITH_TIMEOUT(text(web, "webProblem").startsWith("网页加载失败："), kWaitMs);
        screenshot(web, "office-web-unreachable.png");
        web->close();
        manager->close();

        // B is no administrator.
        bobOpensApplication("更多应用", "appManagerView", "appManagerRefresh");
        bobCalls("Quick.click", { "appManagerView", "appManagerRefresh" });
        QVERIFY(bobShows("appManagerView", "appEntry_组织维护"));
        bobCalls("Quick.click", { "appManagerView", "appEntry_组织维护" });
        QVERIFY(bobSees("officeNotice", "officeNoticeText", "非管理员没有操作权限！"));
        QCOMPARE(m_bob.invoke(QStringLiteral("Quick.shown"), { "orgMaintenanceView" }).result.toBool(), false);
        bobCalls("Quick.screenshot", { "officeNotice", EkTest::screenshotPath("office-maintenance-refused.png") });
    }

    // A page keeps to its entry: a new window of its own site loads in the window. Its cookies
    // and storage are the account's own, one profile for all the account's windows.
    void webPagesKeepToTheirEntry()
    {
        PageServer site({
            { "/inside", { "站内页", QString(), QString() } },
            { "/samesite", { "同站弹出", "window.open('/inside')", QString() } },
            { "/stay", { "站内首页", QString(), QString() } },
        });
        const QString base = QString("http://127.0.0.1:%1").arg(site.port());
        const QList<QPair<QString, QString>> entries { { "同站弹出", base + "/samesite" }, { "站内首页", base + "/stay" } };
        int id = 40;
        for (const auto &entry : entries) {
            const QString added = QString(R"({"op":"add","id":%1,"caption":"%2","icon":"web%1","mode":1,"url":"%3"})")
                                      .arg(id++)
                                      .arg(entry.first, entry.second);
            QCOMPARE(m_server.control("catalogue " + added).value("catalogue").toString(), QString("add"));
        }
        DesktopCatcher desktop(false, { "http", "https", "data" });
        QQuickWindow *manager = managerShowingWebApplication("站内首页");
        QVERIFY(manager);

        click(manager, "appEntry_同站弹出");
        QQuickWindow *web = waitForWindow("webAppView");
        QVERIFY(web);
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("站内页"), kWaitMs);
        // The page's web data lives in the account's own folder.
        auto *profile = qvariant_cast<QObject *>(property(web, "webView", "profile"));
        QVERIFY(profile);
        QCOMPARE(profile->property("offTheRecord").toBool(), false);
        QCOMPARE(QDir::cleanPath(profile->property("persistentStoragePath").toString()),
            QDir::cleanPath(
                EKSDK_NAMESPACE::EkPaths::appRoot() + "/web/" + ::DataManager::getInstance()->orgId() + "-10001"));
        web->close();
        QTRY_VERIFY(!window("webAppView"));

        QVERIFY(EkTest::activateWindow(manager, kWaitMs));
        click(manager, "appEntry_站内首页");
        QVERIFY((web = waitForWindow("webAppView")));
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("站内首页"), kWaitMs);
        QCOMPARE(qvariant_cast<QObject *>(property(web, "webView", "profile")), profile);
        QVERIFY(desktop.opened().isEmpty());
        web->close();
        QTRY_VERIFY(!window("webAppView"));
        manager->close();
    }

    void webPageLeavesForTheBrowserOnlyOnAClick_data()
    {
        QTest::addColumn<QString>("onLoad");
        QTest::addColumn<QString>("onClick");
        QTest::addColumn<QString>("framePath");
        // Paths on the other site that reach the browser, in order; the link last.
        QTest::addColumn<QStringList>("browsed");
        const QString opensThree = "window.open(other + '/a'); window.open(other + '/b'); window.open('https://ekvo.invalid/c');";
        QTest::newRow("three windows opened on load") << opensThree << QString() << QString() << QStringList { "/clicked" };
        QTest::newRow("another site set as the address on load")
            << "location.href = other + '/away';" << QString() << QString() << QStringList { "/clicked" };
        QTest::newRow("a frame of another site opens windows") << QString() << QString() << "/framepopups"
                                                                << QStringList { "/clicked" };
        QTest::newRow("a data page opened on load")
            << "window.open('data:text/html,<title>数据页</title>');" << QString() << QString() << QStringList { "/clicked" };
        QTest::newRow("a window without an address on load") << "window.open();" << QString() << QString()
                                                              << QStringList { "/clicked" };
        QTest::newRow("a window without an address on a click") << QString() << "window.open()" << QString()
                                                                 << QStringList { "/clicked" };
        QTest::newRow("a window of another site on a click")
            << QString() << "window.open(other + '/button')" << QString() << QStringList { "/button", "/clicked" };
    }

    // A catalogue page (or a frame of another site in it) sends nothing to the desktop's browser by
    // itself: windows it opens, an address it sets, a window with no address are dropped, and the
    // page stays as it is. What the user clicks to another site (the link, a button opening a
    // window) goes to the browser.
    void webPageLeavesForTheBrowserOnlyOnAClick()
    {
        QFETCH(QString, onLoad);
        QFETCH(QString, onClick);
        QFETCH(QString, framePath);
        QFETCH(QStringList, browsed);
        static int row = 0;
        ++row;
        const QString caption = QStringLiteral("网页%1").arg(row);
        const QString framePopups = "window.open(location.origin + '/f1'); window.open('https://ekvo.invalid/f2');";
        PageServer site({
            { "/page", { QString(), QString(), pageWithALink(onLoad, onClick, framePath) } },
            { "/framepopups", { "框架", framePopups, QString() } },
        });
        const QString added = QString(R"({"op":"add","id":%1,"caption":"%2","icon":"page%1","mode":1,"url":"%3"})")
                                  .arg(60 + row)
                                  .arg(caption, QString("http://127.0.0.1:%1/page").arg(site.port()));
        QCOMPARE(m_server.control("catalogue " + added).value("catalogue").toString(), QString("add"));
        // Withdrawn at the end: the next row's refresh leaves one page entry in the category.
        const auto withdraw = qScopeGuard([this] {
            m_server.control(QString(R"(catalogue {"op":"delete","id":%1})").arg(60 + row));
        });
        DesktopCatcher desktop(false, { "http", "https", "data" });
        QQuickWindow *manager = managerShowingWebApplication(caption);
        QVERIFY(manager);
        click(manager, "appEntry_" + caption);
        QQuickWindow *web = waitForWindow("webAppView");
        QVERIFY(web);
        const bool ready = QTest::qWaitFor([web] { return text(web, "webStatus") == "就绪"; }, kWaitMs);
        if (!ready)
            screenshot(web, QStringLiteral("office-web-only-on-a-click-%1-not-ready.png").arg(row));
        QVERIFY2(ready, qPrintable(text(web, "webStatus") + " " + text(web, "webProblem") + ", asked: " + site.asked.join(' ')));

        QQuickItem *view = EkTest::windowItem(web, "webView");
        QVERIFY(view);
        const QPoint page = view->mapToScene(QPointF(0, 0)).toPoint();
        QList<QUrl> expected;
        for (const QString &path : browsed)
            expected << QUrl(QString("http://localhost:%1%2").arg(site.port()).arg(path));
        if (!onClick.isEmpty()) {
            // What the button's click hands on is in before the link is clicked.
            QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, page + QPoint(100, 40));
            QTRY_COMPARE_WITH_TIMEOUT(desktop.opened(), expected.mid(0, expected.size() - 1), kWaitMs);
        }
        QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, page + QPoint(200, 200));
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened(), expected, kWaitMs);
        // The page stays, shown: nothing it asked for replaced it or a notice.
        QVERIFY(!shown(web, "webProblem"));
        QCOMPARE(text(web, "webStatus"), QString("就绪"));
        for (const QString &path : { "/a", "/b", "/away", "/f1", "/clicked", "/button" })
            QVERIFY2(!site.asked.contains(path), qPrintable(site.asked.join(' ')));
        screenshot(web, QStringLiteral("office-web-only-on-a-click-%1.png").arg(row));
        web->close();
        QTRY_VERIFY(!window("webAppView"));
        manager->close();
    }

    // A catalogue entry for the page at path of the site, its web window opened from the
    // application manager (left open in *manager); null when it did not open. The entry is
    // withdrawn when the returned guard ends.
    QQuickWindow *openWebEntry(const PageServer &site, const QString &path, const QString &caption, int id,
        QQuickWindow **manager)
    {
        const QString added = QString(R"({"op":"add","id":%1,"caption":"%2","icon":"page%1","mode":1,"url":"%3"})")
                                  .arg(id)
                                  .arg(caption, QString("http://127.0.0.1:%1%2").arg(site.port()).arg(path));
        if (m_server.control("catalogue " + added).value("catalogue").toString() != QLatin1String("add"))
            return nullptr;
        *manager = managerShowingWebApplication(caption);
        if (!*manager)
            return nullptr;
        click(*manager, "appEntry_" + caption);
        return waitForWindow("webAppView");
    }

    void withdrawWebEntry(int id)
    {
        m_server.control(QString(R"(catalogue {"op":"delete","id":%1})").arg(id));
    }

    // A page that asks confirm() over and over cannot hold its window: the question shows inside
    // the window, and ✕ closes the window and ends the page's questions.
    void pageQuestionsCannotHoldTheWindow()
    {
        PageServer site({ { "/confirms", { "问个不停", "while (true) confirm('继续吗？');", QString() } } });
        const auto withdraw = qScopeGuard([this] { withdrawWebEntry(71); });
        QQuickWindow *manager = nullptr;
        QPointer<QQuickWindow> web = openWebEntry(site, "/confirms", "问个不停", 71, &manager);
        QVERIFY(web);
        QTRY_VERIFY_WITH_TIMEOUT(shown(web, "webDialog"), kWaitMs);
        QCOMPARE(text(web, "webDialogText"), QString("继续吗？"));
        QVERIFY(shown(web, "webDialogCancel"));
        screenshot(web, "office-web-question.png");
        click(web, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!web, kWaitMs);
        QVERIFY(!window("webAppView"));
        manager->close();
    }

    // A page raising alerts one after the other: "不再显示" with the first ends them, the page
    // goes on at once; a prompt answered before takes what the user typed.
    void pageDialogsStopWhenTheUserSaysSo()
    {
        const QString script = "var name = prompt('您的名字？', '张'); document.title = '你好' + name;"
                               "for (var i = 0; i < 40; ++i) alert('第' + i + '次'); document.title = '完成' + name;";
        PageServer site({ { "/alerts", { "提示不停", script, QString() } } });
        const auto withdraw = qScopeGuard([this] { withdrawWebEntry(72); });
        QQuickWindow *manager = nullptr;
        QQuickWindow *web = openWebEntry(site, "/alerts", "提示不停", 72, &manager);
        QVERIFY(web);
        QTRY_VERIFY_WITH_TIMEOUT(shown(web, "webDialogInput"), kWaitMs);
        QCOMPARE(text(web, "webDialogText"), QString("您的名字？"));
        QCOMPARE(text(web, "webDialogInput"), QString("张"));
        EkTest::windowItem(web, "webDialogInput")->setProperty("text", QStringLiteral("张伟"));
        click(web, "webDialogOk");
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webDialogText"), QString("第0次"), kWaitMs);
        QVERIFY(!shown(web, "webDialogCancel"));
        screenshot(web, "office-web-alert.png");
        click(web, "webDialogNoMore");
        QTRY_VERIFY(property(web, "webDialogNoMore", "checked").toBool());
        click(web, "webDialogOk");
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("完成张伟"), kWaitMs);
        QVERIFY(!shown(web, "webDialog"));
        web->close();
        QTRY_VERIFY(!window("webAppView"));
        manager->close();
    }

    // With its dialogs stopped, a page that asks whether to leave it lets the user go: 刷新
    // reloads it, 后退 goes back.
    void stoppedDialogsLetTheUserLeave()
    {
        const QString leaving = "window.onbeforeunload = function(e) { e.preventDefault(); e.returnValue = '离开吗？';"
                                " return '离开吗？'; }; alert('欢迎');";
        PageServer site({ { "/first", { QString(), QString(),
                                          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>首页</title></head>"
                                          "<body style=\"margin:0\"><a href=\"/leave\" style=\"display:block;"
                                          "width:300px;height:200px\">下一页</a></body></html>" } },
            { "/leave", { "离开测试", leaving, QString() } } });
        const auto withdraw = qScopeGuard([this] { withdrawWebEntry(74); });
        QQuickWindow *manager = nullptr;
        QQuickWindow *web = openWebEntry(site, "/first", "留住用户", 74, &manager);
        QVERIFY(web);
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("首页"), kWaitMs);
        QQuickItem *view = EkTest::windowItem(web, "webView");
        const QPoint page = view->mapToScene(QPointF(0, 0)).toPoint();
        QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, page + QPoint(100, 100));
        QTRY_VERIFY_WITH_TIMEOUT(shown(web, "webDialog"), kWaitMs);
        QCOMPARE(text(web, "webDialogText"), QString("欢迎"));
        click(web, "webDialogNoMore");
        QTRY_VERIFY(property(web, "webDialogNoMore", "checked").toBool());
        click(web, "webDialogOk");
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("离开测试"), kWaitMs);
        // A click of the user's in the page: it may ask whether to leave from now on.
        QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, page + QPoint(200, 200));

        const int asked = site.asked.count("/leave");
        click(web, "webReload");
        QTRY_COMPARE_WITH_TIMEOUT(site.asked.count("/leave"), asked + 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("离开测试"), kWaitMs);
        QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, page + QPoint(200, 200));
        click(web, "webBack");
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("首页"), kWaitMs);
        QVERIFY(!shown(web, "webDialog"));
        screenshot(web, "office-web-left.png");
        web->close();
        QTRY_VERIFY(!window("webAppView"));
        manager->close();
    }

    // With its dialogs stopped, a page looping confirm() is answered as fast as it asks only for
    // a while: then its question is left open, which holds the page and its loop, and the window
    // says so. 刷新 still loads the page again.
    void aPageAskingFasterThanAPersonReadsIsHeld()
    {
        PageServer site({ { "/loop",
            { "问个不停", "var n = 0; while (true) { confirm('继续吗？'); n += 1; document.title = '问了' + n + '次'; }",
                QString() } } });
        const auto withdraw = qScopeGuard([this] { withdrawWebEntry(75); });
        QQuickWindow *manager = nullptr;
        QQuickWindow *web = openWebEntry(site, "/loop", "问个不停", 75, &manager);
        QVERIFY(web);
        QTRY_VERIFY_WITH_TIMEOUT(shown(web, "webDialog"), kWaitMs);
        click(web, "webDialogNoMore");
        QTRY_VERIFY(property(web, "webDialogNoMore", "checked").toBool());
        click(web, "webDialogOk");
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("此网页的对话框过于频繁，已不再应答"), kWaitMs);
        const int limit = web->property("quickAnswerLimit").toInt();
        QVERIFY(limit > 0);
        const auto asked = [web] {
            const QString title = property(web, "webView", "title").toString();
            return title.startsWith("问了") ? title.mid(2, title.size() - 3).toInt() : 0;
        };
        QVERIFY2(asked() <= limit + 1, qPrintable(property(web, "webView", "title").toString()));
        screenshot(web, "office-web-held.png");

        const int loads = site.asked.count("/loop");
        click(web, "webReload");
        QTRY_COMPARE_WITH_TIMEOUT(site.asked.count("/loop"), loads + 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("此网页的对话框过于频繁，已不再应答"), kWaitMs);
        click(web, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!window("webAppView"), kWaitMs);
        manager->close();
    }

    // A page stuck in an endless script loop answers nothing, 刷新 included: the window says so
    // over the page; "等待" gives it more time, "结束网页" ends its process, and 刷新 then loads
    // it anew.
    void aPageThatStopsAnsweringCanBeEnded()
    {
        PageServer site({ { "/stuck", { "卡住的网页", "setTimeout(function() { while (true) {} }, 200);", QString() } } });
        const auto withdraw = qScopeGuard([this] { withdrawWebEntry(79); });
        QQuickWindow *manager = nullptr;
        QQuickWindow *web = openWebEntry(site, "/stuck", "卡住的网页", 79, &manager);
        QVERIFY(web);
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("卡住的网页"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(shown(web, "webUnresponsive"), kWaitMs);
        QVERIFY(text(web, "webUnresponsiveText").startsWith("此网页没有响应"));
        screenshot(web, "office-web-unresponsive.png");
        click(web, "webWaitForPage");
        QTRY_VERIFY(!shown(web, "webUnresponsive"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(web, "webUnresponsive"), kWaitMs);

        const qint64 renderer = property(web, "webView", "renderProcessPid").toLongLong();
        QVERIFY(renderer > 0);
        click(web, "webEndPage");
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webProblem"), QString("网页显示进程已结束，请刷新"), kWaitMs);
        QVERIFY(!shown(web, "webUnresponsive"));
        QVERIFY(property(web, "webView", "renderProcessPid").toLongLong() != renderer);
        screenshot(web, "office-web-unresponsive-ended.png");

        const int loads = site.asked.count("/stuck");
        click(web, "webReload");
        QTRY_COMPARE_WITH_TIMEOUT(site.asked.count("/stuck"), loads + 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("卡住的网页"), kWaitMs);
        QVERIFY(!shown(web, "webProblem"));
        click(web, "btnClose");
        QTRY_VERIFY_WITH_TIMEOUT(!window("webAppView"), kWaitMs);
        manager->close();
    }

    // A web application behind HTTP Basic authentication: the window asks for the name and
    // password itself, and the page loads with them; cancelled, the window says the site refused.
    void siteAsksForANameAndPassword()
    {
        PageServer site({ { "/intranet", { "内部首页", QString(), QString() } } });
        site.protect("/intranet", "zhangwei", "pass word!");
        const auto withdraw = qScopeGuard([this] { withdrawWebEntry(76); });
        QQuickWindow *manager = nullptr;
        QQuickWindow *web = openWebEntry(site, "/intranet", "内部应用", 76, &manager);
        QVERIFY(web);
        QTRY_VERIFY_WITH_TIMEOUT(shown(web, "webAuthentication"), kWaitMs);
        QVERIFY(text(web, "webAuthenticationText").contains(QString("127.0.0.1:%1").arg(site.port())));
        QVERIFY(text(web, "webAuthenticationText").contains("Ekvo intranet"));
        QVERIFY(EkTest::activateWindow(web, kWaitMs));
        QVERIFY(EkTest::typeText(web, "webAuthenticationUser", "zhangwei", kWaitMs));
        QVERIFY(EkTest::typeText(web, "webAuthenticationPassword", "pass word!", kWaitMs));
        screenshot(web, "office-web-authentication.png");
        click(web, "webAuthenticationOk");
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("内部首页"), kWaitMs);
        QVERIFY(!shown(web, "webAuthentication"));
        QVERIFY(!shown(web, "webProblem"));
        QCOMPARE(site.authorizations.last(), QByteArray("Basic ") + QByteArray("zhangwei:pass word!").toBase64());
        QCOMPARE(text(web, "webAuthenticationPassword"), QString());

        // Another site (the web profile keeps the name given to the first one), the name refused:
        // the site's answer shows.
        web->close();
        QTRY_VERIFY(!window("webAppView"));
        manager->close();
        PageServer other({ { "/intranet", { "内部首页", QString(), QString() } } });
        other.protect("/intranet", "zhangwei", "pass word!");
        const auto withdrawOther = qScopeGuard([this] { withdrawWebEntry(78); });
        QVERIFY((web = openWebEntry(other, "/intranet", "另一内部应用", 78, &manager)));
        QTRY_VERIFY_WITH_TIMEOUT(shown(web, "webAuthentication"), kWaitMs);
        click(web, "webAuthenticationCancel");
        QTRY_VERIFY_WITH_TIMEOUT(!shown(web, "webAuthentication"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webProblem"), QString("网页加载失败：服务器回答 HTTP 401"), kWaitMs);
        QVERIFY(shown(web, "webProblem"));
        screenshot(web, "office-web-authentication-cancelled.png");
        web->close();
        QTRY_VERIFY(!window("webAppView"));
        manager->close();
    }

    // A page that fails with no text of the web engine's says why all the same.
    void loadFailureNamesItsReason()
    {
        PageServer site({});
        site.fail("/broken", 500);
        const auto withdraw = qScopeGuard([this] { withdrawWebEntry(77); });
        QQuickWindow *manager = nullptr;
        QQuickWindow *web = openWebEntry(site, "/broken", "坏页面", 77, &manager);
        QVERIFY(web);
        const bool failed = QTest::qWaitFor([web] { return shown(web, "webProblem"); }, kWaitMs);
        screenshot(web, "office-web-load-failed.png");
        QVERIFY2(failed, qPrintable(text(web, "webStatus") + " | " + site.asked.join(' ')));
        QCOMPARE(text(web, "webProblem"), QString("网页加载失败：服务器回答 HTTP 500"));
        screenshot(web, "office-web-load-failed.png");
        web->close();
        QTRY_VERIFY(!window("webAppView"));
        manager->close();
    }

    // Return held down on a button that opens a window of another site: each of the key's repeats
    // clicks the button, which the page takes as the user's; the user pressed once, one address
    // goes to the browser.
    void heldKeyOpensOneAddress()
    {
        const QString page = QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>就绪</title></head><body style=\"margin:0\">"
            "<script>var other = 'http://localhost:' + location.port; var clicks = 0;</script>"
            "<button id=\"opener\" autofocus style=\"width:200px;height:80px\" onclick=\"window.open(other + '/w' + clicks);"
            " clicks += 1; document.title = '按了' + clicks + '次';\">打开</button></body></html>");
        PageServer site({ { "/page", { QString(), QString(), page } } });
        const auto withdraw = qScopeGuard([this] { withdrawWebEntry(73); });
        DesktopCatcher desktop(false, { "http", "https", "data" });
        QQuickWindow *manager = nullptr;
        QQuickWindow *web = openWebEntry(site, "/page", "按住不放", 73, &manager);
        QVERIFY(web);
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("就绪"), kWaitMs);
        QVERIFY(EkTest::activateWindow(web, kWaitMs));
        // The keyboard in the page, whose button has the focus.
        QQuickItem *view = EkTest::windowItem(web, "webView");
        QVERIFY(view);
        view->forceActiveFocus();
        QTRY_VERIFY(view->hasActiveFocus());
        const int repeats = 10;
        for (int i = 0; i <= repeats; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), i > 0);
            QCoreApplication::sendEvent(web, &press);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(web, &release);
        QTRY_COMPARE_WITH_TIMEOUT(text(web, "webStatus"), QString("按了%1次").arg(repeats + 1), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.opened().isEmpty(), kWaitMs);
        QCOMPARE(desktop.opened(), QList<QUrl> { QUrl(QString("http://localhost:%1/w0").arg(site.port())) });
        screenshot(web, "office-web-held-key.png");
        web->close();
        QTRY_VERIFY(!window("webAppView"));
        manager->close();
    }

    // As root the page would run without Chromium's sandbox: a plain-http page from the network
    // is not loaded, the window says why.
    void plainHttpFromTheNetworkIsRefusedToRoot()
    {
        if (!WebAppPolicy::runningAsRoot())
            QSKIP("the program runs as root only there");
        const QString address = "http://ekvo.invalid/home";
        const QString added = QString(R"({"op":"add","id":50,"caption":"网络页面","icon":"web50","mode":1,"url":"%1"})")
                                  .arg(address);
        QCOMPARE(m_server.control("catalogue " + added).value("catalogue").toString(), QString("add"));
        QQuickWindow *manager = managerShowingWebApplication("网络页面");
        QVERIFY(manager);
        click(manager, "appEntry_网络页面");
        QQuickWindow *web = waitForWindow("webAppView");
        QVERIFY(web);
        QTRY_COMPARE(text(web, "webProblem"), "以 root 身份运行时网页没有沙箱保护，只打开 https 网页：" + address);
        screenshot(web, "office-web-root-refused.png");
        web->close();
        QTRY_VERIFY(!window("webAppView"));
        manager->close();
    }

    // A writes a diary to B with an attachment; B reads it in the colleagues' diaries, fetches the
    // attachment and comments, lists A's diaries and goes back from one to the list; A sees the
    // comment on the diary.
    void diaryTravelsWithItsAttachmentAndComment()
    {
        const QByteArray bytes = QByteArray("联调记录\n") + QByteArray(20000, 'x');
        QFile note(m_files.filePath("联调记录.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write(bytes);
        note.close();

        QQuickWindow *diaries = openApplication("工作日志", "diaryView");
        QVERIFY(diaries);
        click(diaries, "newDiaryButton");
        QQuickWindow *writer = waitForWindow("newDiaryView");
        QVERIFY(writer);
        QVERIFY(EkTest::activateWindow(writer, kWaitMs));
        QVERIFY(EkTest::typeText(writer, "diaryContentInput", "完成了接口联调"));
        pickWangFang(writer, "diaryAddColleague", "diaryColleagueFarm");
        QTRY_VERIFY(shown(writer, "diaryColleaguesChip0"));
        click(writer, "diaryAddAttachment");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), { "联调记录.txt" }, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(shown(writer, "diaryUpload_0"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(property(writer, "diaryUpload_0", "speed").toString() == "上传成功", kWaitMs);
        QVERIFY(text(writer, "diaryUploadName").startsWith(EkTest::isolated("联调记录.txt") + "  "));
        screenshot(writer, "office-diary-writing.png");
        click(writer, "diarySave");
        QVERIFY(m_server.waitForLog(QRegularExpression("diary ekid=10001 edit=0 diaryid=\\d+ result=0")));
        QTRY_VERIFY(!window("newDiaryView"));
        QTRY_COMPARE_WITH_TIMEOUT(text(diaries, "diaryContent"), QString("完成了接口联调"), kWaitMs);
        // Once the server has it, it no longer waits to be sent.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(diaries, "diaryUnsent_0"), kWaitMs);
        QVERIFY(text(diaries, "diaryAddressees").contains("王芳"));
        screenshot(diaries, "office-diary-own.png");

        // B finds it among the colleagues' diaries.
        bobOpensApplication("工作日志", "diaryView", "leftBarTab1");
        // B has written none: her own tab says so, the colleagues' tab does not.
        QVERIFY(bobSees("diaryView", "defaultPageText", true, "visible"));
        bobCalls("Quick.click", { "diaryView", "leftBarTab1" });
        QVERIFY(bobShows("diaryView", "feedRow_0"));
        QVERIFY(bobSees("diaryView", "defaultPageText", false, "visible"));
        // The tab opens on the newest diary of the feed.
        QVERIFY(bobSees("diaryView", "diaryContent", "完成了接口联调"));
        QVERIFY(bobSees("diaryView", "diaryTitle", "张伟的日报"));
        QVERIFY(bobShows("diaryView", "diaryDetail"));
        // The attachment's name is shown isolated from the text around it.
        QVERIFY(bobTextHolds("diaryView", "diaryAttachmentName", EkTest::isolated("联调记录.txt") + "  "));
        bobCalls("Quick.click", { "diaryView", "diaryAttachment_0" });
        QVERIFY(bobTextHolds("diaryView", "diaryTransfer_0", EkTest::isolated("联调记录.txt") + "  下载成功"));
        const QString bobFolder = m_bob.invoke(QStringLiteral("Quick.defaultDir"), {}).result.toString();
        QFile fetched(QDir(bobFolder).filePath("联调记录.txt"));
        QVERIFY(fetched.open(QIODevice::ReadOnly));
        QCOMPARE(fetched.readAll(), bytes);
        bobCalls("Quick.type", { "diaryView", "diaryCommentInput", "辛苦了，<b>干得好</b>" });
        bobCalls("Quick.click", { "diaryView", "diaryCommentSend" });
        QVERIFY(m_server.waitForLog(QRegularExpression("diary comment ekid=10002 diaryid=\\d+ result=0")));
        QVERIFY(bobSees("diaryView", "diaryCommentText_0", "辛苦了，<b>干得好</b>"));
        QVERIFY(bobSees("diaryView", "diaryCommentCount", "评论（1）"));
        bobCalls("Quick.screenshot", { "diaryView", EkTest::screenshotPath("office-diary-b-comment.png") });

        // B lists A's diaries, opens one and goes back to the list.
        bobCalls("Quick.click", { "diaryView", "colleagueDiaries" });
        QVERIFY(bobShows("diaryView", "colleagueRow_0"));
        QVERIFY(bobSees("diaryView", "diaryDetail", false, "visible"));
        bobCalls("Quick.click", { "diaryView", "colleagueRow_0" });
        QVERIFY(bobSees("diaryView", "diaryContent", "完成了接口联调"));
        QVERIFY(bobShows("diaryView", "diaryBackToList"));
        bobCalls("Quick.screenshot", { "diaryView", EkTest::screenshotPath("office-diary-b-colleague.png") });
        bobCalls("Quick.click", { "diaryView", "diaryBackToList" });
        QVERIFY(bobSees("diaryView", "diaryDetail", false, "visible"));
        QVERIFY(bobSees("diaryView", "diaryBackToList", false, "visible"));
        QVERIFY(bobShows("diaryView", "colleagueRow_0"));

        // A opens the diary again and reads the comment, as typed.
        QVERIFY(EkTest::activateWindow(diaries, kWaitMs));
        click(diaries, "diaryRow_0");
        QTRY_COMPARE_WITH_TIMEOUT(text(diaries, "diaryCommentText_0"), QString("辛苦了，<b>干得好</b>"), kWaitMs);
        QCOMPARE(property(diaries, "diaryCommentText_0", "textFormat").toInt(), int(Qt::PlainText));
        screenshot(diaries, "office-diary-a-comment.png");

        // The next diary goes to the same colleague unless A changes it.
        click(diaries, "newDiaryButton");
        QVERIFY((writer = waitForWindow("newDiaryView")));
        QTRY_VERIFY(shown(writer, "diaryColleaguesChip0"));
        QVERIFY(!shown(writer, "diaryColleaguesChip1"));
        screenshot(writer, "office-diary-next.png");
        click(writer, "diaryCancel");
        QTRY_VERIFY(!window("newDiaryView"));
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestOfficeWindows)
#include "tst_officewindows.moc"
