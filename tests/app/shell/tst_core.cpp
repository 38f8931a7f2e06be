/*
 * Drives the process-wide Core object and the tray icon, and checks the menus, signals, database
 * rows, settings and files that come out. Most menu cases take one path: an on...Menu() call
 * builds a menu, lastMenu() fetches it, entry() finds an action to trigger, and closeAndFree()
 * releases it. Entries that ask first open a modal box, so a BoxAnswer has to exist before they
 * are triggered. The singletons live for the whole run; init() resets the unread list, login,
 * presence, filter and own contact before each case, while stored rows, settings and the
 * organisation id carry over to later cases.
 */
#include "cdatabase.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "depttablemodel.h"
#include "ekpaths.h"
#include "ektestgui.h"
#include "logincontroller.h"
#include "loginwindow.h"
#include "messagelistcontroller.h"
#include "mymessagebox.h"
#include "messagelistmodel.h"
#include "msgrecordtablemodel.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "settingscontroller.h"
#include "shellstartup.h"
#include "userpictablemodel.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QSqlQuery>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

namespace {

// Answers the next modal message box with a button once it shows; keeps its text.
class BoxAnswer : public QObject
{
public:
    // Create it before triggering the entry that opens the box: trigger() returns only after the
    // question is answered, so nothing written after it could press a button. Keep it in a block
    // of its own, so that its polling ends before another answer with a different button is set
    // up.
    explicit BoxAnswer(QMessageBox::StandardButton button)
        : m_button(button)
    {
        // The timer ticks inside the modal box's own event loop, which is how the box gets
        // answered while the test function is still held in trigger(). The connection ends with
        // this object.
        connect(&m_poll, &QTimer::timeout, this, [this] {
            // With no modal widget, or one of another class, the cast gives null and the tick
            // passes without effect; the next one looks again.
            auto *box = qobject_cast<MyMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Read before the click below, as the box may be gone once a button has closed it.
            const QString shown = box->findChild<QLabel *>(QStringLiteral("messageBoxText"))->text();
            // Only the first box fills text and title. In a run of question and notice they keep
            // the question, while texts gets both.
            if (texts.isEmpty()) {
                text = shown;
                title = box->windowTitle();
            }
            texts << shown;
            // A box without that button (a notice after the question) is closed with OK.
            auto *buttons = box->findChild<QDialogButtonBox *>();
            // The cast works because QMessageBox and QDialogButtonBox give their standard buttons
            // the same numeric values. button() returns null for a button the box lacks, which
            // leads to the OK fallback.
            QAbstractButton *button = buttons->button(QDialogButtonBox::StandardButton(int(m_button)));
            (button ? button : buttons->button(QDialogButtonBox::Ok))->click();
        });
        // Polls for as long as the object lives, so one BoxAnswer can close several boxes in turn.
        m_poll.start(10);
    }
    // The first box's text and title.
    QString text;
    QString title;
    // Every box answered, in order.
    QStringList texts;

private:
    QMessageBox::StandardButton m_button;
    QTimer m_poll;
};

// The captions a menu shows, "-" for a separator.
QStringList entries(QMenu *menu)
{
    // Hidden actions are skipped, so the expected lists in the cases name what a user can see, in
    // menu order.
    QStringList captions;
    for (QAction *action : menu->actions()) {
        if (action->isVisible())
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return captions;
}

// Finds the first action with exactly this caption, whether visible, enabled or not, and returns
// null when there is none. The cases use the result at once, so a caption has to match the menu's
// text to the letter.
QAction *entry(QMenu *menu, const QString &caption)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == caption)
            return action;
    }
    return nullptr;
}

// QIcon has no comparison by content, so both sides are drawn at 16 by 16 and brought to one pixel
// format; QImage's equality then compares the pixels.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// The root object's services and context menus, and the tray icon with log-out.
class TestCore : public QObject
{
    Q_OBJECT

private:
    Core *core() { return Core::getInstance(); }
    // The same list that openAllWindow() and the tray icon work from, so rows put in here steer
    // both of them.
    MessageListModel *unread() { return MessageListController::getInstance()->unReadModel(); }

    // Hides the menu, makes its deletion happen now and returns what Core still holds as its last
    // menu, which is null once the menu is freed. The pointer passed in must not be used
    // afterwards.
    QMenu *closeAndFree(QMenu *menu)
    {
        menu->hide();
        // deleteLater() normally waits for the event loop, which does not run between two
        // statements of a case. Sending the pending DeferredDelete events for all objects lets the
        // caller check straight away that the menu is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return core()->lastMenu();
    }

    void clearUnread()
    {
        // Takes row 0 until none is left, so shifting row numbers do not matter, and neither do
        // rows that vanish in some other way.
        while (unread()->rowCount() > 0)
            unread()->removeRow(0);
    }

private slots:
    // Resources come first, since later cases load icons and pictures from ":/" paths. Core has no
    // tray icon of its own here; the tray cases each build one on the stack.
    void initTestCase()
    {
        ShellStartup::registerResources();
        QVERIFY(core()->getSystemTrayIcon() == nullptr);
    }

    // Presence 1 counts as offline and 0 as online: circleMenus() is refused a rename with 1 and
    // allowed it with 0. The filter value 0 lists everyone, so the next organisation menu offers
    // "只显示在线"; with 1 it offers "显示全部". A case that needs a login, a presence or an own number has
    // to set it itself.
    void init()
    {
        clearUnread();
        LoginController::getInstance()->setLogined(false);
        OnlineStatController::getInstance()->setonlineStat(1);
        OnlineStatController::getInstance()->setShieldUser(0);
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact());
    }

    void buildInfo()
    {
        QCOMPARE(Core::buildInfo(), QString("BUILD: 2148,2016-01-18_16:14:36\n"));
        QVERIFY(core()->getColorByPoint(QPoint(0, 0)).isValid());
    }

    // The results tell the cases apart: 0 when the end is later than the start, 1 for a start that
    // cannot be read, 2 for an end that cannot be read, 3 when the end is not later. Equal moments
    // give 3, and a single second more gives 0.
    void verifyDate_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("result");
        QTest::newRow("equal moments") << "2017-01-18 09:00:00"
                                       << "2017-01-18 09:00:00" << 3;
        QTest::newRow("one second later") << "2017-01-18 09:00:00"
                                          << "2017-01-18 09:00:01" << 0;
        QTest::newRow("end earlier") << "2017-01-18 09:00:00"
                                     << "2017-01-17 09:00:00" << 3;
        QTest::newRow("month 13") << "2017-13-18 09:00:00"
                                  << "2017-01-18 09:00:01" << 1;
        QTest::newRow("bad end") << "2017-01-18 09:00:00"
                                 << "soon" << 2;
    }
    void verifyDate()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, result);
        QCOMPARE(core()->verifyDate(start, end), result);
    }

    // The moment lies 600 seconds ahead and the second argument is a lead in minutes. With 5 the
    // warning would fall about five minutes from now, giving false; with 30 it would have been due
    // twenty minutes ago, giving true. Both leads are far from 10, so the fraction of a second
    // lost in formatting cannot tip the result.
    void verifyWarnDate()
    {
        const QString inTenMinutes
            = QDateTime::currentDateTime().addSecs(600).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY(!core()->verifyWarnDate(inTenMinutes, 5));
        QVERIFY(core()->verifyWarnDate(inTenMinutes, 30));
    }

    void defaultFolder()
    {
        SettingsController *settings = SettingsController::getInstance();
        // Two forms are in play: the methods return a plain local path, while the setting holds
        // the same folder as a file URL. Each comparison below converts accordingly.
        const QString first = core()->getDefaultDir();
        QCOMPARE(first, DataManager::getInstance()->getDefaultDir());
        QCOMPARE(settings->getValue("defaultdir", "filetranspath").toString(), QUrl::fromLocalFile(first).toString());

        QTemporaryDir notAFolder;
        const QString file = notAFolder.filePath("plain-file");
        // The temporary QFile creates an empty file and closes it at the end of the statement. A
        // path that exists but is no folder has to give "nofile" and leave the former folder in
        // force.
        QFile(file).open(QIODevice::WriteOnly);
        QCOMPARE(core()->setDefaultDir(QUrl::fromLocalFile(file).toString()), QString("nofile"));
        QCOMPARE(core()->getDefaultDir(), first);

        QTemporaryDir chosen;
        const QString url = QUrl::fromLocalFile(chosen.path()).toString();
        QCOMPARE(core()->setDefaultDir(url), chosen.path());
        // Choosing a folder may not leave a file of this name behind in it.
        QVERIFY(!QFile::exists(chosen.filePath("ekvo.ekvo")));
        QCOMPARE(settings->getValue("defaultdir", "filetranspath").toString(), url);
        QCOMPARE(core()->getDefaultDir(), chosen.path());
    }

    // An empty targetAfter means that the target must not exist afterwards. "gone.txt" is never
    // written, so that row shows a failed copy leaving the old target's bytes as they were; "onto
    // itself" shows that a file copied to its own path is not emptied.
    void moveFile_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QByteArray>("targetAfter");
        QTest::newRow("new place") << "src.txt"
                                   << "new.txt" << true << QByteArray("source bytes");
        QTest::newRow("replaces") << "src.txt"
                                  << "old.txt" << true << QByteArray("source bytes");
        QTest::newRow("onto itself") << "src.txt"
                                     << "src.txt" << true << QByteArray("source bytes");
        QTest::newRow("missing source keeps the target") << "gone.txt"
                                                         << "old.txt" << false << QByteArray("old bytes");
        QTest::newRow("missing folder") << "src.txt"
                                        << "no/such/folder/x.txt" << false << QByteArray();
    }
    void moveFile()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, copied);
        QFETCH(QByteArray, targetAfter);
        QTemporaryDir dir;
        // The QFile is local to the lambda, so the bytes are flushed and the file closed before
        // moveFile() reads it.
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        };
        write("src.txt", "source bytes");
        write("old.txt", "old bytes");
        const QString from = QUrl::fromLocalFile(dir.filePath(source)).toString();
        const QString to = QUrl::fromLocalFile(dir.filePath(target)).toString();
        // Source and target are handed over as file URLs, not as plain paths.
        QCOMPARE(core()->moveFile(from, to), copied);
        QFile result(dir.filePath(target));
        if (targetAfter.isEmpty()) {
            QVERIFY(!result.exists());
        } else {
            QVERIFY(result.open(QIODevice::ReadOnly));
            QCOMPARE(result.readAll(), targetAfter);
        }
        // Despite the method's name the source stays: it is checked in each row, the successful
        // ones included.
        QVERIFY(QFile::exists(dir.filePath("src.txt")));
        // Compares the count of "*.txt" files with the count of all files. A leftover working file
        // with another suffix would make the second count larger.
        QCOMPARE(QDir(dir.path()).entryList({ "*.txt" }, QDir::Files).size(),
            QDir(dir.path()).entryList(QDir::Files).size());
        // The target's folder is remembered even when the copy fails: the "missing folder" row
        // expects no/such/folder in the setting although it does not exist. absolutePath() only
        // works on the text of the path, so it needs no such folder either.
        const QString folder = QFileInfo(dir.filePath(target)).absolutePath();
        QCOMPARE(SettingsController::getInstance()->getValue("downloadpath", "filetranspath").toString(),
            QUrl::fromLocalFile(folder).toString());
    }

    // Removing a file that is not there counts as success, so the first call gives true before the
    // file exists and the second after it was really deleted.
    void removeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("x");
        QVERIFY(core()->removeFile(path));
        QFile(path).open(QIODevice::WriteOnly);
        QVERIFY(core()->removeFile(path));
        QVERIFY(!QFile::exists(path));
    }

    // A picture renamed to its real type: its row names the new file.
    void updateFileMsgRecord()
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("insert into filemsg(id, loginekid, msgid, filepath, localname, suffix) "
                           "values(4711, '1234567', 9, 'file:///tmp/风景.jpg', '风景.jpg', 'jpg')"));
        // Only the id and the new URL are passed. The local name and the suffix have to be derived
        // from the URL's last part: "风景.png" gives the suffix "png" in place of "jpg".
        core()->updateFileMsgRecord(4711, "file:///tmp/风景.png");
        QVERIFY(query.exec("select filepath, localname, suffix from filemsg where id = 4711"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QString("file:///tmp/风景.png"));
        QCOMPARE(query.value(1).toString(), QString("风景.png"));
        QCOMPARE(query.value(2).toString(), QString("png"));
        // The database is shared by the whole run, so the row is taken out again.
        QVERIFY(query.exec("delete from filemsg where id = 4711"));
    }

    // Entries nobody removes, or of types nobody opens, are opened once and the call ends.
    void openAllWindowOpensEachOnce()
    {
        // The own number has to match loginekid of the stored record. It also makes the "我的手机"
        // entry, whose ekid is the same number, a conversation with another device of the user.
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1234567));
        const QDateTime now = QDateTime::currentDateTime();
        QSqlQuery stored(CDatabase::getInstance()->connection());
        QVERIFY(stored.prepare("insert into msgrecord(loginekid, msgtype, send, read, ekid, content, datetime, "
                               "msgstate, orgid, nodesplay, category) values('1234567', 0, 0, 0, '1000001', '你好', ?, "
                               "1, ?, 0, 0)"));
        stored.addBindValue(now);
        const QString org = DataManager::getInstance()->orgId();
        // A null QString would be bound as SQL NULL, which no "=" comparison matches. An empty
        // string is stored instead, so that the record can be found by organisation.
        stored.addBindValue(org.isNull() ? QString("") : org);
        QVERIFY(stored.exec());
        // Makes sure the record counts as unread beforehand; otherwise the zero at the end would
        // prove nothing.
        QCOMPARE(static_cast<MsgRecordTableModel *>(CDatabase::getInstance()->getModel("msgrecord"))
                     ->getUnReadCount(QString(), 0),
            1);
        // The fifth argument is the entry's type and decides which signal opens it: 0 the chat, 1
        // the circle, 3 the notifications. The entries of types 6 and 9 add nothing to the three
        // spies, yet must not keep the call from ending.
        unread()->insertEntry("张三", "你好", now, 2, 0, { { "ekid", "1000001" }, { "uuid", "{a}" } });
        unread()->insertEntry(
            "我的手机", "在吗", now.addSecs(-1), 1, 0, { { "ekid", "1234567" }, { "uuid", "{phone}" } });
        unread()->insertEntry("项目组", "开会", now.addSecs(-2), 3, 1,
            { { "circleid", "77" }, { "circletype", 5 }, { "isadmin", true } });
        unread()->insertEntry("组织通知", "", now.addSecs(-3), 1, 3, {});
        unread()->insertEntry("新同事推荐", "", now.addSecs(-4), 1, 6, {});
        unread()->insertEntry("?", "", now.addSecs(-5), 1, 9, {});
        QSignalSpy chats(core(), &Core::openChatView);
        QSignalSpy circles(core(), &Core::openCircleChatView);
        QSignalSpy notices(core(), &Core::openNotificationView);
        core()->openAllWindow();
        QCOMPARE(chats.size(), 2);
        // A colleague's chat is opened with an empty uuid although the entry carries "{a}". The
        // next check shows the uuid passed on when the peer is the user's own number.
        QCOMPARE(chats.at(0), (QVariantList { "1000001", "张三", false, false, "" }));
        QCOMPARE(chats.at(1), (QVariantList { "1234567", "我的手机", false, false, "{phone}" }));
        QCOMPARE(circles.size(), 1);
        QCOMPARE(circles.at(0), (QVariantList { "77", "项目组", 5, true }));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toBool(), false);
        // The one-to-one records were marked read in the store, and the unread list rebuilt from it.
        auto *records = static_cast<MsgRecordTableModel *>(CDatabase::getInstance()->getModel("msgrecord"));
        QCOMPARE(records->getUnReadCount(QString(), 0), 0);
        QCOMPARE(unread()->rowCount(), 0);
    }

    // The receiver takes row 0 away while openAllWindow() is still at work. A plain walk by row
    // number would skip entries: after row 0 goes, the entry "1" becomes row 0 and index 1 already
    // points at "2". Three signals and an empty list show that each entry was opened once.
    void openAllWindowWhileReceiversRemove()
    {
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 3; ++i)
            unread()->insertEntry(QString::number(i), "", now.addSecs(-i), 1, 4, {});
        QSignalSpy alerts(core(), &Core::openWorkAlertView);
        const auto connection = connect(core(), &Core::openWorkAlertView, this, [this] { unread()->removeRow(0); });
        core()->openAllWindow();
        // The test object lives on after this case, so without this the lambda would go on
        // removing unread rows in later ones.
        disconnect(connection);
        QCOMPARE(alerts.size(), 3);
        QCOMPARE(unread()->rowCount(), 0);
    }

    void openAllWindowWithNothingUnread()
    {
        // init() has already emptied the list, so the call has nothing to open and simply has to
        // return.
        QSignalSpy chats(core(), &Core::openChatView);
        core()->openAllWindow();
        QCOMPARE(chats.size(), 0);
    }

    void organisationMenus()
    {
        // The first flag adds the entries for departments and members. The second marks a demo
        // account, for which most entries raise experienceTrigger instead of their own signal.
        core()->onOrgArchMenu(false, false);
        QMenu *menu = core()->lastMenu();
        QVERIFY(menu);
        QCOMPARE(entries(menu), (QStringList { "刷新", "只显示在线", "-", "组织信息", "创建组织" }));
        QVERIFY(entry(menu, "刷新")->isEnabled());
        QSignalSpy organisation(core(), &Core::organizationClicked);
        QSignalSpy newOrganisation(core(), &Core::newOrganizationClicked);
        entry(menu, "组织信息")->trigger();
        entry(menu, "创建组织")->trigger();
        QCOMPARE(organisation.size(), 1);
        QCOMPARE(newOrganisation.size(), 1);
        // Switches the filter to 1. It stays so for the rest of this case, which is why the menus
        // below show "显示全部" in the same place.
        entry(menu, "只显示在线")->trigger();
        QCOMPARE(OnlineStatController::getInstance()->getShieldUser(), 1);
        QCOMPARE(closeAndFree(menu), nullptr);

        core()->onOrgArchMenu(true, true);
        menu = core()->lastMenu();
        QCOMPARE(entries(menu),
            (QStringList { "刷新", "显示全部", "-", "新增部门", "添加成员", "-", "组织信息", "创建组织" }));
        QSignalSpy trial(core(), &Core::experienceTrigger);
        QSignalSpy newDept(core(), &Core::newDeptClicked);
        entry(menu, "新增部门")->trigger();
        entry(menu, "添加成员")->trigger();
        entry(menu, "创建组织")->trigger();
        // Three entries were triggered and each raised the trial signal. newDept stays at 0, and
        // newOrganisation still has the 1 from the first menu.
        QCOMPARE(trial.size(), 3);
        QCOMPARE(newDept.size(), 0);
        QCOMPARE(newOrganisation.size(), 1);
        // A demo account may look at its organisation's window, which sends nothing for it.
        entry(menu, "组织信息")->trigger();
        QCOMPARE(organisation.size(), 2);
        closeAndFree(menu);

        // The department's number travels through the menu into the signals: as the first argument
        // when a department is added, as the second when one is edited.
        core()->onDeptArchMenu(true, false, "org", "D1");
        menu = core()->lastMenu();
        QCOMPARE(entries(menu),
            (QStringList { "刷新", "显示全部", "-", "新增部门", "编辑部门", "删除部门", "-", "添加成员" }));
        entry(menu, "新增部门")->trigger();
        QCOMPARE(newDept.size(), 1);
        QCOMPARE(newDept.at(0).at(0).toString(), QString("D1"));
        QSignalSpy editDept(core(), &Core::editDeptClicked);
        entry(menu, "编辑部门")->trigger();
        QCOMPARE(editDept.size(), 1);
        QCOMPARE(editDept.at(0).at(1).toString(), QString("D1"));
        closeAndFree(menu);

        // With "crm" in place of "org" the same call offers customers instead of departments and
        // members.
        core()->onDeptArchMenu(true, false, "crm", "D2");
        QCOMPARE(entries(core()->lastMenu()), (QStringList { "刷新", "显示全部", "-", "添加客户", "搜索客户" }));
        closeAndFree(core()->lastMenu());
    }

    // "删除部门" and "删除成员" ask first, then hand the deletion to the organisation chart (which
    // refuses it here: the user is no administrator); a department with members is not deleted.
    void deleteEntries()
    {
        // D5 is stored with three members, so its deletion stops at a notice. D6 is not stored, so
        // its deletion goes on to the organisation chart. The organisation id set here is not
        // reset by init().
        DataManager::getInstance()->setOrgId("1001");
        static_cast<DeptTableModel *>(CDatabase::getInstance()->getModel("dept"))
            ->updateDept(1001, QVariantList { QVariantMap { { "deptno", "D5" }, { "name", "满员" }, { "parentno", "" },
                                   { "usercount", 3 } } });
        QSignalSpy deptResult(OrgArchController::getInstance(), &OrgArchController::editDeptResult);
        QSignalSpy empResult(OrgArchController::getInstance(), &OrgArchController::editEmpResult);

        core()->onDeptArchMenu(true, false, "org", "D6");
        QMenu *menu = core()->lastMenu();
        QVERIFY(entry(menu, "删除部门")->isEnabled());
        {
            BoxAnswer answer(QMessageBox::Cancel);
            entry(menu, "删除部门")->trigger();
            // The whole list is compared, not just the first text, so a second box after Cancel
            // would fail here.
            QCOMPARE(answer.texts, QStringList { "确定要删除该部门吗？" });
        }
        QCOMPARE(deptResult.size(), 0);
        {
            BoxAnswer answer(QMessageBox::Ok);
            entry(menu, "删除部门")->trigger();
        }
        closeAndFree(menu);
        // The refusal is told once the call has returned.
        QTRY_COMPARE(deptResult.size(), 1);

        core()->onDeptArchMenu(true, false, "org", "D5");
        {
            BoxAnswer answer(QMessageBox::Ok);
            entry(core()->lastMenu(), "删除部门")->trigger();
            // The question and then the notice. Asked to press OK, the same BoxAnswer closes both,
            // and the wait allows for the notice to open after trigger() has returned.
            QTRY_COMPARE(answer.texts, (QStringList { "确定要删除该部门吗？", "清空部门下的成员后，才能删除部门!" }));
        }
        // Still the single result from D6: the department with members never reached the
        // organisation chart.
        QCOMPARE(deptResult.size(), 1);
        closeAndFree(core()->lastMenu());

        core()->onEmpArchMenu(true, false, "org", "D6", "1000001", "13800138000");
        menu = core()->lastMenu();
        {
            BoxAnswer answer(QMessageBox::Cancel);
            entry(menu, "删除成员")->trigger();
            QCOMPARE(answer.texts, QStringList { "确定要删除该成员吗？" });
        }
        QCOMPARE(empResult.size(), 0);
        {
            BoxAnswer answer(QMessageBox::Ok);
            entry(menu, "删除成员")->trigger();
        }
        closeAndFree(menu);
        QTRY_COMPARE(empResult.size(), 1);
    }

    void memberMenus()
    {
        core()->onEmpArchMenu(true, false, "org", "D1", "1000001", "13800138000");
        QMenu *menu = core()->lastMenu();
        QCOMPARE(entries(menu), (QStringList { "添加成员", "编辑成员", "删除成员", "-", "查看名片" }));
        QSignalSpy card(core(), &Core::userpicClicked);
        entry(menu, "查看名片")->trigger();
        QCOMPARE(card.at(0), (QVariantList { "1000001", "13800138000" }));
        closeAndFree(menu);

        // The trailing 0 takes "删除成员" out of the menu; without that argument, as above, the entry
        // is there.
        core()->onEmpArchMenu(true, false, "org", "D1", "1000001", "138", 0);
        QCOMPARE(entries(core()->lastMenu()), (QStringList { "添加成员", "编辑成员", "-", "查看名片" }));
        closeAndFree(core()->lastMenu());

        core()->onEmpArchMenu(true, false, "crm", "D3", "U9", "139");
        menu = core()->lastMenu();
        QCOMPARE(entries(menu), (QStringList { "添加客户", "编辑客户", "删除客户", "-", "添加记录", "-", "查看名片" }));
        // Deleting a customer is announced by a signal of Core with the department and the
        // customer's id, while deleting a member goes to the organisation chart. Cancel has to
        // leave the spy empty.
        QSignalSpy deleted(core(), &Core::delCrmEmpClicked);
        {
            BoxAnswer answer(QMessageBox::Cancel);
            entry(menu, "删除客户")->trigger();
            QCOMPARE(answer.text, QString("确定要删除此客户吗？"));
            QCOMPARE(answer.title, QString("提示"));
        }
        QCOMPARE(deleted.size(), 0);
        {
            BoxAnswer answer(QMessageBox::Ok);
            entry(menu, "删除客户")->trigger();
        }
        QCOMPARE(deleted.at(0), (QVariantList { "D3", "U9" }));
        closeAndFree(menu);

        // For a demo account even looking at a card raises the trial signal.
        core()->onEmpArchMenu(false, true, "org", "D1", "1000001", "138");
        QSignalSpy trial(core(), &Core::experienceTrigger);
        entry(core()->lastMenu(), "查看名片")->trigger();
        QCOMPARE(trial.size(), 1);
        closeAndFree(core()->lastMenu());
    }

    void circleMenus()
    {
        QSignalSpy errors(core(), &Core::circleErr);
        QSignalSpy renamed(core(), &Core::renameCircleClicked);
        // The first argument is 1 for someone who may rename and dissolve the circle; with 0,
        // below, only leaving it is offered. init() has set presence 1, so the rename ends in
        // circleErr with the offline text and the rename signal stays away.
        core()->onCircleViewMenu(1, "C1");
        QMenu *menu = core()->lastMenu();
        QCOMPARE(entries(menu), (QStringList { "修改群组名字", "解散群组" }));
        entry(menu, "修改群组名字")->trigger();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QString("您已处于离线状态，无法发送信息，请上线后再次尝试"));
        QCOMPARE(renamed.size(), 0);
        closeAndFree(menu);

        OnlineStatController::getInstance()->setonlineStat(0);
        core()->onCircleViewMenu(1, "C1");
        entry(core()->lastMenu(), "修改群组名字")->trigger();
        QCOMPARE(renamed.at(0).at(0).toString(), QString("C1"));
        closeAndFree(core()->lastMenu());
        core()->onCircleViewMenu(0, "C2");
        QCOMPARE(entries(core()->lastMenu()), QStringList { "退出群组" });
        closeAndFree(core()->lastMenu());
    }

    void circleMemberMenu()
    {
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1234567));
        // The base for both maps: the two type fields give the right to edit. The last menu in
        // this case goes without them and loses "编辑成员" and "删除成员".
        const QVariantMap admin { { "circleid", "C1" }, { "usertype", 1 }, { "menutype", 1 } };
        QVariantMap self = admin;
        self.insert("userekid", "1234567");
        // For the user's own entry there is neither "删除成员" nor "@TA", even with the right to edit.
        core()->onCircleUserClickedMenu(self);
        QCOMPARE(entries(core()->lastMenu()), (QStringList { "编辑成员", "-", "查看名片" }));
        closeAndFree(core()->lastMenu());

        QVariantMap other = admin;
        other.insert("userekid", "1000001");
        core()->onCircleUserClickedMenu(other);
        QMenu *menu = core()->lastMenu();
        QCOMPARE(entries(menu), (QStringList { "编辑成员", "删除成员", "-", "查看名片", "@TA" }));
        QSignalSpy edits(core(), &Core::editCircleUserClicked);
        {
            BoxAnswer answer(QMessageBox::Ok);
            entry(menu, "删除成员")->trigger();
            QCOMPARE(answer.text, QString("确定要删除该成员吗？"));
        }
        QCOMPARE(edits.size(), 1);
        // A deletion uses the same signal as an edit. Receivers tell it by edittype 2, and the map
        // names the member concerned.
        QVariantMap sent = edits.at(0).at(0).toMap();
        QCOMPARE(sent.value("edittype").toInt(), 2);
        QCOMPARE(sent.value("userekid").toString(), QString("1000001"));
        closeAndFree(menu);

        core()->onCircleUserClickedMenu(QVariantMap { { "userekid", "1000001" } });
        QCOMPARE(entries(core()->lastMenu()), (QStringList { "查看名片", "@TA" }));
        closeAndFree(core()->lastMenu());
    }

    void conversationAndRecordMenus()
    {
        core()->onMessageListViewMenu(0, "1000001");
        QMenu *menu = core()->lastMenu();
        QCOMPARE(entries(menu), (QStringList { "发送消息", "删除消息" }));
        QSignalSpy deleted(core(), &Core::delMsgClicked);
        {
            BoxAnswer answer(QMessageBox::Ok);
            entry(menu, "删除消息")->trigger();
            QCOMPARE(answer.text, QString("确定要删除消息吗？"));
        }
        QCOMPARE(deleted.at(0).at(0).toString(), QString("1000001"));
        closeAndFree(menu);

        // A reminder entry is no circle: its entries act on nothing.
        core()->onMessageListViewMenu(1, "C7");
        closeAndFree(core()->lastMenu());
        // An empty id leaves the deletion visible but disabled, as there is no conversation it
        // could act on.
        core()->onMessageListViewMenu(4, "");
        menu = core()->lastMenu();
        QCOMPARE(entries(menu), (QStringList { "发送群组消息", "删除群组消息" }));
        QVERIFY(!entry(menu, "删除群组消息")->isEnabled());
        closeAndFree(menu);

        // The first argument is the kind of record: 0 gets the entries for copying, 2 adds those
        // for opening and saving a file. The M2 call, with both flags set, is left with the two
        // deletions.
        core()->onMsgRecordMenu(0, "M1", false, false);
        QCOMPARE(entries(core()->lastMenu()), (QStringList { "复制", "删除", "清屏", "-", "获取漫游消息" }));
        closeAndFree(core()->lastMenu());
        core()->onMsgRecordMenu(3, "M2", true, true);
        QCOMPARE(entries(core()->lastMenu()), (QStringList { "删除", "删除全部" }));
        closeAndFree(core()->lastMenu());
        core()->onMsgRecordMenu(2, "M3", false, true);
        menu = core()->lastMenu();
        QCOMPARE(entries(menu),
            (QStringList { "打开", "打开文件夹", "-", "复制", "另存为", "-", "删除", "清屏", "-", "获取漫游消息" }));
        // Record entries act once the menu has closed.
        QSignalSpy removed(core(), &Core::delMsgRecordClicked);
        entry(menu, "删除")->trigger();
        // Nothing may be sent from within trigger(). The menu is then freed before the signal
        // arrives, so the delayed action has to carry the record's id itself and cannot lean on
        // the menu.
        QCOMPARE(removed.size(), 0);
        QVERIFY(closeAndFree(menu) == nullptr);
        QTRY_COMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), QString("M3"));
    }

    void textAreaAndCaptureMenus()
    {
        // The third argument says whether text is selected and the last whether the area is
        // read-only. Without a selection "复制" is disabled, and a read-only area disables "粘贴";
        // selecting all needs neither.
        core()->onSendMsgAreaMenu(true, true, false, "textNotice", "1000001", true);
        QMenu *menu = core()->lastMenu();
        QCOMPARE(entries(menu), (QStringList { "复制", "剪切", "粘贴", "-", "全选" }));
        QVERIFY(!entry(menu, "复制")->isEnabled());
        QVERIFY(!entry(menu, "粘贴")->isEnabled());
        QVERIFY(entry(menu, "全选")->isEnabled());
        QSignalSpy all(core(), &Core::selectAllClicked);
        entry(menu, "全选")->trigger();
        QCOMPARE(all.at(0), (QVariantList { "textNotice", "1000001" }));
        closeAndFree(menu);
        // A selection of a read-only text is copied, never cut; of an edited one, both.
        for (const bool readOnly : { true, false }) {
            core()->onSendMsgAreaMenu(true, true, true, readOnly ? "textNotice" : "editNotice", "1000001", readOnly);
            menu = core()->lastMenu();
            QVERIFY(entry(menu, "复制")->isEnabled());
            QCOMPARE(entry(menu, "剪切")->isEnabled(), !readOnly);
            QCOMPARE(entry(menu, "粘贴")->isEnabled(), !readOnly);
            closeAndFree(menu);
        }

        core()->onScreenShot("1000001");
        menu = core()->lastMenu();
        // Expects that the option has not been stored before. Triggering the entry writes the
        // string "true", and the menu built next has to read it back and show the mark.
        QVERIFY(!entry(menu, "截图时隐藏当前窗口")->isChecked());
        entry(menu, "截图时隐藏当前窗口")->trigger();
        QCOMPARE(Utils::getInstance()->readConfig("hideWhenShot", "chat").toString(), QString("true"));
        closeAndFree(menu);
        core()->onScreenShot("1000001");
        QVERIFY(entry(core()->lastMenu(), "截图时隐藏当前窗口")->isChecked());
        closeAndFree(core()->lastMenu());
    }

    // One menu per right-click, and none left behind.
    void menusAreFreed()
    {
        for (int i = 0; i < 20; ++i) {
            core()->onWorkBoardListMenu("plan", QString::number(i));
            closeAndFree(core()->lastMenu());
        }
        // The search goes through all of Core's descendants, so a menu that an earlier case left
        // behind would be counted as well.
        QCOMPARE(core()->findChildren<QMenu *>().size(), 0);
    }

    void trayMenus()
    {
        CSystemTrayIcon tray(QIcon(":/resources/EKVON.ico"));
        // Unlike entries(), this keeps hidden actions, so the lists below are the menu as built.
        // The two separators in a row are two separate actions.
        const auto captions = [&tray] {
            QStringList shown;
            for (QAction *action : tray.trayMenu()->actions())
                shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
            return shown;
        };
        QCOMPARE(captions(), (QStringList { "打开主面板", "-", "切换到聊天模式", "-", "-", "退出" }));
        LoginController::getInstance()->setLogined(true);
        // The login state alone changes nothing in the menu: setAction() has to be called after it
        // to build the entries for the new state.
        tray.setAction();
        QCOMPARE(captions(),
            (QStringList { "在线", "离线", "-", "打开主面板", "工作看板", "-", "切换到聊天模式", "-", "-", "设置",
                "关于", "-", "注销", "退出" }));
        // Every user's, an administrator's or not.
        for (const bool administrator : { true, false }) {
            DataManager::getInstance()->setAdministrator(administrator);
            tray.openMenuFromMainWindow();
            QCOMPARE(entries(tray.mainWindowMenu()),
                (QStringList {
                    "web后台管理", "移动端下载", "-", "切换到聊天模式", "-", "设置", "关于", "-", "注销", "退出" }));
            tray.mainWindowMenu()->hide();
        }
        QCOMPARE(tray.toolTip(), QCoreApplication::applicationName());
    }

    // The pop-up is 200 by 100 on a 1280 by 800 screen; the space missing from the available area
    // shows where the panel is. It is centred on the cursor along the panel: with the cursor at y
    // 400, 400 - 50 gives 350. Near an end it is held back: y 780 would give 730, but the last row
    // is 799, and 799 - 100 gives 699.
    void tooltipPlacement_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("panel left") << QRect(60, 0, 1220, 800) << QPoint(30, 400) << QPoint(60, 350);
        QTest::newRow("panel left, cursor low") << QRect(60, 0, 1220, 800) << QPoint(30, 780) << QPoint(60, 699);
        QTest::newRow("panel bottom") << QRect(0, 0, 1280, 760) << QPoint(600, 780) << QPoint(500, 660);
        QTest::newRow("panel bottom, right end") << QRect(0, 0, 1280, 760) << QPoint(1200, 780) << QPoint(1079, 660);
        QTest::newRow("panel right") << QRect(0, 0, 1220, 800) << QPoint(1250, 300) << QPoint(1020, 250);
        QTest::newRow("panel top") << QRect(0, 28, 1280, 772) << QPoint(1000, 10) << QPoint(900, 28);
        QTest::newRow("panels left and top") << QRect(60, 28, 1220, 772) << QPoint(1250, 10) << QPoint(1019, 28);
    }
    void tooltipPlacement()
    {
        QFETCH(QRect, available);
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, place);
        QCOMPARE(CSystemTrayIcon::tooltipPosition(available, QRect(0, 0, 1280, 800), QSize(200, 100), cursor), place);
    }

    // Wherever the tray sits on a desktop that keeps no strip for it (a corner, no panel to go by)
    // and however small the screen, the pop-up lies inside the available area, next to the icon
    // (24 px square about the cursor) and, where the screen has room, not over it.
    void tooltipStaysOnScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("place");
        const QRect screen(0, 0, 1280, 800);
        const QSize popup(200, 161);
        // The icon's top is 790 - 12 = 778, and 778 - 161 = 617 puts the pop-up right above it.
        // Centring gives x 1270 - 100 = 1170, which is pulled back to 1280 - 200 = 1080.
        QTest::newRow("tray bottom right") << screen << popup << QPoint(1270, 790) << QPoint(1080, 617);
        QTest::newRow("tray bottom left") << screen << popup << QPoint(6, 792) << QPoint(0, 619);
        // No room above, so it goes below: the icon starts at 4 - 12 = -8 and is 24 high, which
        // gives 16.
        QTest::newRow("tray top right") << screen << popup << QPoint(1275, 4) << QPoint(1080, 16);
        QTest::newRow("tray top left") << screen << popup << QPoint(3, 3) << QPoint(0, 15);
        // When the pop-up does not fit, it is aligned with the top left of the available area. On
        // the second screen below only the width is too small, so x is 1280 while y is still 890 -
        // 12 - 161 = 717.
        QTest::newRow("screen smaller than the pop-up") << QRect(0, 0, 150, 120) << popup << QPoint(140, 110)
                                                        << QPoint(0, 0);
        QTest::newRow("second screen, smaller") << QRect(1280, 0, 180, 900) << popup << QPoint(1450, 890)
                                                << QPoint(1280, 717);
    }
    void tooltipStaysOnScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, size);
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, place);
        const QRect icon(cursor - QPoint(12, 12), QSize(24, 24));
        // The available area is passed as the screen too, so no difference between them hints at a
        // panel, and the icon's rectangle has to decide.
        const QPoint at = CSystemTrayIcon::tooltipPosition(available, available, size, cursor, icon);
        QCOMPARE(at, place);
        // The two rules are checked only where they can hold. On the second screen 200 is wider
        // than 180, so containment is left out, but 161 + 24 = 185 fits into 900 and the icon must
        // stay uncovered. On the 150 by 120 screen neither applies, and only the exact place
        // counts.
        if (size.width() <= available.width() && size.height() <= available.height())
            QVERIFY(available.contains(QRect(at, size)));
        if (size.height() + icon.height() <= available.height())
            QVERIFY(!QRect(at, size).intersects(icon));
    }

    // The values fit 65 plus 32 for each entry: 65 + 32 = 97 for one and 65 + 512 = 577 for
    // sixteen. Twenty give the same 577, so the height stops growing at sixteen.
    void tooltipHeight()
    {
        QCOMPARE(CSystemTrayIcon::tooltipHeight(1), 97);
        QCOMPARE(CSystemTrayIcon::tooltipHeight(16), 577);
        QCOMPARE(CSystemTrayIcon::tooltipHeight(20), 577);
    }

    void blinking()
    {
        LoginController::getInstance()->setLogined(true);
        CSystemTrayIcon tray(QIcon(":/resources/EKVON.ico"));
        // The hover timer (the cursor asked for every tick) runs only while something is unread.
        QVERIFY(!tray.hoverTimer()->isActive());
        // With an empty list the call must start neither timer; it has to be made again once
        // something is unread.
        tray.startGlitterIcon();
        QVERIFY(!tray.blinkTimer()->isActive());
        QVERIFY(!tray.hoverTimer()->isActive());
        unread()->insertEntry(
            "项目组", "", QDateTime::currentDateTime(), 1, 1, { { "circleid", "7" }, { "circletype", 5 } });
        tray.startGlitterIcon();
        QVERIFY(tray.blinkTimer()->isActive());
        QVERIFY(tray.hoverTimer()->isActive());
        // Ticks alternate between an empty icon and the picture. The slot is called directly,
        // without waiting for the timer, and in pairs from here on, so that each check finds the
        // picture showing.
        tray.slot_onTimeout();
        QVERIFY(tray.icon().isNull());
        tray.slot_onTimeout();
        QCOMPARE(
            iconImage(tray.icon()), iconImage(QIcon(":/qml/ekvo/components/images/userpic/default-userpic-group.png")));

        clearUnread();
        unread()->insertEntry("张三", "", QDateTime::currentDateTime(), 1, 0, { { "ekid", "1000001" } });
        tray.slot_onTimeout();
        tray.slot_onTimeout();
        QCOMPARE(tray.blinkPicturePath(), QString(":/qml/ekvo/components/images/userpic/default-userpic-person.png"));

        // A sender with a stored picture blinks with it: a cached file, or a built-in picture.
        const QString file = QDir::home().filePath("sender.png");
        QImage face(16, 16, QImage::Format_RGB32);
        // A plain colour of its own makes sure the icon compared below can only come from this
        // file and not from a default picture.
        face.fill(Qt::magenta);
        QVERIFY(face.save(file));
        auto *pictures = static_cast<UserPicTableModel *>(CDatabase::getInstance()->getModel("userpic"));
        const QString org = DataManager::getInstance()->orgId();
        pictures->storePic(org, "1000002", QUrl::fromLocalFile(file).toString());
        pictures->storePic(org, "1000003", "qrc:///qml/ekvo/components/images/userpic/userpic_3.png");
        clearUnread();
        unread()->insertEntry("李四", "", QDateTime::currentDateTime(), 1, 0, { { "ekid", "1000002" } });
        tray.slot_onTimeout();
        tray.slot_onTimeout();
        QCOMPARE(tray.blinkPicturePath(), file);
        QCOMPARE(iconImage(tray.icon()), iconImage(QIcon(file)));
        clearUnread();
        unread()->insertEntry("王五", "", QDateTime::currentDateTime(), 1, 0, { { "ekid", "1000003" } });
        tray.slot_onTimeout();
        tray.slot_onTimeout();
        QCOMPARE(tray.blinkPicturePath(), QString(":/qml/ekvo/components/images/userpic/userpic_3.png"));

        QVERIFY(tray.hoverTimer()->isActive());
        // Something is still unread, so this tick has to leave the hover timer running.
        tray.slot_onHoverTimeout();
        QVERIFY(tray.hoverTimer()->isActive());
        clearUnread();
        tray.slot_onTimeout();
        tray.slot_onTimeout();
        // Emptying the list stops nothing by itself. Each timer notices it at its own next tick:
        // first the blinking here, then the hover timer after its slot has run.
        QVERIFY(!tray.blinkTimer()->isActive());
        tray.slot_onHoverTimeout();
        QVERIFY(!tray.hoverTimer()->isActive());
        // The resting icon follows presence: init() set 1, which shows EKVON.ico, and 0 below
        // shows EKVO.ico.
        QCOMPARE(iconImage(tray.icon()), iconImage(QIcon(":/resources/EKVON.ico")));
        OnlineStatController::getInstance()->setonlineStat(0);
        tray.showPresenceIcon();
        QCOMPARE(iconImage(tray.icon()), iconImage(QIcon(":/resources/EKVO.ico")));
    }

    // The uuid is handed on only when the peer is the user's own number and the message came from
    // another device. For a colleague it stays empty even though the entry has one, and so it does
    // for this very device.
    void doubleClick_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("otherDevice");
        QTest::addColumn<QString>("uuid");
        QTest::newRow("colleague") << "1000001" << true << "";
        QTest::newRow("own other device") << "1234567" << true << "{other}";
        QTest::newRow("own same device") << "1234567" << false << "";
    }
    void doubleClick()
    {
        QFETCH(QString, peer);
        QFETCH(bool, otherDevice);
        QFETCH(QString, uuid);
        const QString local = QUuid::createUuid().toString();
        {
            // The block ends the QSettings object, which writes the uuid to the file before the
            // tray icon has to compare it with the entry's.
            QSettings settings(EKSDK_NAMESPACE::EkPaths::uuidFile(), QSettings::IniFormat);
            settings.setValue("Settings/uuid", local);
        }
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1234567));
        CSystemTrayIcon tray(QIcon(":/resources/EKVON.ico"));
        unread()->insertEntry("名字", "", QDateTime::currentDateTime(), 1, 0,
            { { "ekid", peer }, { "uuid", otherDevice ? QString("{other}") : local } });
        QSignalSpy chats(core(), &Core::openChatView);
        // The entry is already unread, but the icon does not blink yet, so the double click opens
        // nothing.
        tray.slot_onActivated(QSystemTrayIcon::DoubleClick);
        QCOMPARE(chats.size(), 0);
        tray.startGlitterIcon();
        // A single click and a right click must not open the conversation, even while blinking.
        tray.slot_onActivated(QSystemTrayIcon::Trigger);
        tray.slot_onActivated(QSystemTrayIcon::Context);
        QCOMPARE(chats.size(), 0);
        tray.slot_onActivated(QSystemTrayIcon::DoubleClick);
        QCOMPARE(chats.size(), 1);
        QCOMPARE(chats.at(0), (QVariantList { peer, "名字", false, false, uuid }));
        tray.stopRemind();
        QVERIFY(!tray.blinkTimer()->isActive());
        // After stopRemind() the double click is without effect again, so the count stays at 1.
        tray.slot_onActivated(QSystemTrayIcon::DoubleClick);
        QCOMPARE(chats.size(), 1);
    }

    void logoutWhileLoggedOut()
    {
        CSystemTrayIcon tray(QIcon(":/resources/EKVO.ico"));
        // Set to false so that the check below can see the slot turn it to true. That is all the
        // slot does here: no signal, no change of icon and no login window.
        OrgArchController::getInstance()->setFirstLogin(false);
        QSignalSpy logouts(&tray, &CSystemTrayIcon::logout);
        tray.slot_onLogout();
        QVERIFY(OrgArchController::getInstance()->firstLogin());
        QCOMPARE(logouts.size(), 0);
        QCOMPARE(iconImage(tray.icon()), iconImage(QIcon(":/resources/EKVO.ico")));
        QVERIFY(WindowController::getInstance()->getWidgetLoginWindow() == nullptr);
    }

    void logout()
    {
        CSystemTrayIcon tray(QIcon(":/resources/EKVO.ico"));
        LoginController::getInstance()->setLogined(true);
        // Builds the longer menu of a logged-in user, so that the six entries counted after the
        // log-out show that it was rebuilt.
        tray.setAction();
        unread()->insertEntry("张三", "", QDateTime::currentDateTime(), 1, 0, { { "ekid", "1000001" } });
        tray.startGlitterIcon();
        QSignalSpy logouts(&tray, &CSystemTrayIcon::logout);
        QSignalSpy imageWindow(OrgArchController::getInstance(), &OrgArchController::sigCloseImageDisplayWindow);
        tray.slot_onLogout();
        QCOMPARE(logouts.size(), 1);
        QCOMPARE(imageWindow.size(), 1);
        QVERIFY(!LoginController::getInstance()->getLogined());
        QCOMPARE(tray.trayMenu()->actions().last()->text(), QString("退出"));
        // The same six as in the logged-out list of trayMenus(), separators included.
        QCOMPARE(tray.trayMenu()->actions().size(), 6);
        QVERIFY(!tray.blinkTimer()->isActive());
        QVERIFY(!tray.hoverTimer()->isActive());
        // The icon was created with EKVO.ico, so the log-out itself must have put the other one in
        // place.
        QCOMPARE(iconImage(tray.icon()), iconImage(QIcon(":/resources/EKVON.ico")));
        auto *login = qobject_cast<LoginWindow *>(WindowController::getInstance()->getWidgetLoginWindow());
        QVERIFY(login);
        QVERIFY(login->isVisible());
        // The window must not log in by itself, or the user would be back in right after logging
        // out.
        QVERIFY(login->noAutoLogin());
        // The window came up through the log-out and is still open, so the case disposes of it
        // here.
        delete login;
    }
};

EK_TEST_MAIN(TestCore)
#include "tst_core.moc"
