#include "cdatabase.h"
#include "testscene.h"
#include "circlecontroller.h"
#include "circlelistmodel.h"
#include "circlemention.h"
#include "core.h"
#include "circlemsgbaselistmodel.h"
#include "circleusertablemodel.h"
#include "devserverprocess.h"
#include "caudiodevices.h"
#include "ekcircle.h"
#include "ekenterprise.h"
#include "ekglobal.h"
#include "ekpaths.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "ekutils.h"
#include "filelistmodel.h"
#include "ektestgui.h"
#include "ektone.h"
#include "logincontroller.h"
#include "orgarchcontroller.h"
#include "filedialogsteps.h"
#include "harness.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "peerprocess.h"
#include "shellstartup.h"
#include "singleapplication.h"
#include "utils.h"
#include "windowcontroller.h"
#include "messageboxcloser.h"
#include "desktopcatcher.h"
#include "entrypointsteps.h"
#include "inputmenusteps.h"

#include <QApplication>
#include <algorithm>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QJsonArray>
#include <QMenu>
#include <QQuickItem>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <unistd.h>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const int kWaitMs = 30000;
// ListView.Contain: positionViewAtIndex() scrolls only as far as the row needs.
const int kListContain = 4;
// A chat row is named after this and its index in the list.
const QString kRowPrefix = QStringLiteral("circleRow");
// The program runs at real timings but for the cases that mute the heartbeats: there its clock is
// this much faster, so that the loss is noticed (three missed beats) and the session is back
// (a re-login 30 ticks later) within seconds.
const double kLossScale = 0.1;
using Accept = std::function<bool(const QJsonArray &)>;

QJsonObject first(const QJsonArray &args)
{
    return args.at(0).toObject();
}

Accept circleMessage(const QString &text)
{
    return [text](const QJsonArray &args) { return first(args).value("msg").toString() == text; };
}

Accept listing(const QString &circleId, const QString &name = QString())
{
    return [circleId, name](const QJsonArray &args) {
        for (const QJsonValue &entry : first(args).value("circlelist").toArray()) {
            const QJsonObject circle = entry.toObject();
            if (QString::number(circle.value("circleid").toInt()) == circleId
                && (name.isEmpty() || circle.value("circlename").toString() == name))
                return true;
        }
        return false;
    };
}

QJsonObject message(const QString &circleId, const QString &text, int type = 0, const QStringList &extra = {})
{
    static int msgid = 100;
    return { { "circleid", circleId.toInt() }, { "msgid", ++msgid }, { "uuid", QUuid::createUuid().toString() },
        { "msg", text }, { "type", type }, { "extraList", QJsonArray::fromStringList(extra) } };
}
} // namespace

// The QML circle chat on a real X server: A (张伟) in the QML interface, B (王芳) and C (李娜) as
// test peers, all against the stand-in. A creates a circle with B and C, renames it, talks in it,
// receives B's text, location, card and picture, publishes its notice and follows B's presence;
// lists that drop a circle sweep it, failing list answers change nothing.
class TestCircleChatView : public EkTest::CleanStart
{
    Q_OBJECT

private:
    DevServerProcess m_server;
    PeerProcess m_b { QStringLiteral("wangfang") };
    PeerProcess m_c { QStringLiteral("lina") };
    PeerProcess m_x { QStringLiteral("liuyang") };
    QTemporaryDir m_files;
    // The file server's name of a file A uploaded.
    QString m_uploaded;
    // The bytes of the pictures B uploaded, by name.
    QHash<QString, qint64> m_uploadedSizes;
    QString m_circleId;

    static CircleController *circles() { return CircleController::getInstance(); }
    QQuickWindow *loginWindow()
    {
        return qobject_cast<QQuickWindow *>(WindowController::getInstance()->getLoginWindow());
    }
    QQuickWindow *mainWindow()
    {
        return qobject_cast<QQuickWindow *>(WindowController::getInstance()->getMainWindow());
    }

    static QQuickWindow *window(const QString &name)
    {
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            if (w->objectName() == name && w->isVisible())
                return qobject_cast<QQuickWindow *>(w);
        }
        return nullptr;
    }

    static QQuickItem *find(QQuickItem *parent, const QString &name) { return EkTest::findItem(parent, name); }
    static QQuickItem *item(QQuickWindow *window, const QString &name) { return EkTest::windowItem(window, name); }

    static void click(QQuickWindow *window, QQuickItem *control, Qt::MouseButton button = Qt::LeftButton)
    {
        QVERIFY(EkTest::clickItem(window, control, button));
    }

    static void click(QQuickWindow *window, const QString &name) { click(window, item(window, name)); }

    static void screenshot(QQuickWindow *window, const QString &name) { QVERIFY(EkTest::saveScreenshot(window, name)); }

    // Makes a file undeletable: its folder read-only and, for root whom that does not stop, the
    // file immutable. Returns what undoes it (safe to call twice).
    static std::function<void()> lockFile(const QString &folder, const QString &file)
    {
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (geteuid() == 0 && QProcess::execute("chattr", { "+i", file }) != 0)
            qWarning("chattr +i failed: the locked file can go");
        return [folder, file] {
            if (geteuid() == 0)
                QProcess::execute("chattr", { "-i", file });
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        };
    }

    // Clicks "另存为", picks that existing file in the save dialog and agrees to replace it.
    void saveOverWith(QQuickItem *saveAs, const QString &folder, const QString &name)
    {
        QTimer replace;
        QObject::connect(&replace, &QTimer::timeout, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box && box->isVisible() && box->button(QMessageBox::Yes))
                box->button(QMessageBox::Yes)->click();
        });
        replace.start(10);
        // The save dialog is modal: it is answered from within the click.
        bool answered = false;
        QTimer::singleShot(0, [&answered, folder, name] { answered = EkTest::answerFileDialog(folder, { name }, kWaitMs); });
        click(chatView(), saveAs);
        QTRY_VERIFY(answered);
    }

    static int rows(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        if (!query.prepare(sql))
            return -1;
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }

    // A file of that name and size in the test's folder, its bytes made of its name.
    QUrl localFile(const QString &name, int size)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return QUrl();
        file.write(name.toUtf8().repeated(size / name.size() + 1).left(size));
        return QUrl::fromLocalFile(file.fileName());
    }

    // The circle's file list; the chat view deletes it once it is empty.
    FileListModel *fileList() { return static_cast<FileListModel *>(circles()->getFileModel(m_circleId, 3)); }

    static Accept fileMessage(const QString &name, int type = 3)
    {
        return [name, type](const QJsonArray &args) {
            return first(args).value("type").toInt() == type
                && (name.isEmpty() || first(args).value("extraList").toArray().first().toString() == name);
        };
    }

    // A picture of that name and size in the test's folder; its file name.
    QString localPicture(const QString &name, int width = 64, int height = 48)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(QColor("#3a7bd5"));
        return picture.save(m_files.filePath(name)) ? name : QString();
    }

    int received(int command, int fromLine) const
    {
        int count = 0;
        for (const DevReceived &packet : m_server.received(fromLine))
            count += packet.command == command ? 1 : 0;
        return count;
    }

    QQuickWindow *chatView() { return window("circleChatView"); }

    // After a log-out: A logs in through the log-in view, and the circle's window opens from the
    // 群组 tab.
    void logInAgainToTheCircle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(loginWindow() && loginWindow()->isExposed(), kWaitMs);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow() && mainWindow()->isExposed(), kWaitMs);
        m_server.control("server-info 10001");
        click(mainWindow(), "circleTab");
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = item(mainWindow(), "orgCircle_" + m_circleId)) && row->isVisible(), kWaitMs);
        QCOMPARE(openFromTheList(m_circleId), m_circleId);
    }

    // Double-clicks the circle's row in the main view as laid out, and waits for a chat window;
    // the circle it shows, empty when none came. Each answer after a log-in makes the list's rows
    // anew, at the list's top until the next layout: a click computed before that opens the circle
    // listed first.
    QString openFromTheList(const QString &circleId)
    {
        if (!EkTest::clickNamed(mainWindow(), "orgCircle_" + circleId, Qt::LeftButton, true))
            return QString();
        if (!QTest::qWaitFor([this] { return chatView() && chatView()->isExposed(); }, kWaitMs))
            return QString();
        return chatView()->property("circleid").toString();
    }

    // The item of that name in a chat row whose text holds that text, or null.
    QQuickItem *rowItem(const QString &name, const QString &text)
    {
        QQuickItem *list = item(chatView(), "circleMessageList");
        if (!list)
            return nullptr;
        QList<QQuickItem *> pending { list };
        while (!pending.isEmpty()) {
            QQuickItem *next = pending.takeFirst();
            if (next->objectName() == name && next->property("text").toString().contains(text))
                return next;
            pending += next->childItems();
        }
        return nullptr;
    }

    QQuickItem *rowWithText(const QString &text) { return rowItem("bubbleText", text); }

    // The chat row whose item of `name` shows that text.
    QQuickItem *rowOf(const QString &name, const QString &text)
    {
        QQuickItem *row = rowItem(name, text);
        while (row && !row->objectName().startsWith(kRowPrefix))
            row = row->parentItem();
        return row;
    }

    // The named item of the chat row whose item of `name` shows that text.
    QQuickItem *inRowOf(const QString &name, const QString &text, const QString &wanted)
    {
        QQuickItem *row = rowOf(name, text);
        return row ? find(row, wanted) : nullptr;
    }

    // The model row of the chat whose message (its text, or a field of its attachment) holds that
    // text; -1 when none.
    int modelRowWith(const QString &text)
    {
        auto *model = qobject_cast<QAbstractItemModel *>(circles()->getMsgModel(m_circleId));
        const QList<int> roles = model ? model->roleNames().keys() : QList<int>();
        for (int row = 0; model && row < model->rowCount(); ++row) {
            for (int role : roles) {
                const QVariant value = model->data(model->index(row, 0), role);
                const QVariantList parts = value.type() == QVariant::Map ? value.toMap().values() : QVariantList { value };
                for (const QVariant &part : parts) {
                    if (part.toString().contains(text))
                        return row;
                }
            }
        }
        return -1;
    }

    // As inRowOf(), the row scrolled into view first; null while it is not in view.
    QQuickItem *shownInRowOf(const QString &name, const QString &text, const QString &wanted)
    {
        QQuickItem *found = inRowOf(name, text, wanted);
        if (!found) {
            // Its delegate is not made while the row is far out of view.
            const int row = modelRowWith(text);
            if (row >= 0)
                QMetaObject::invokeMethod(item(chatView(), "circleMessageList"), "positionViewAtIndex", Q_ARG(int, row),
                    Q_ARG(int, kListContain));
            found = inRowOf(name, text, wanted);
        }
        if (!found || EkTest::centreShown(chatView(), found))
            return found;
        const int index = rowOf(name, text)->objectName().mid(kRowPrefix.size()).toInt();
        QMetaObject::invokeMethod(item(chatView(), "circleMessageList"), "positionViewAtIndex", Q_ARG(int, index),
            Q_ARG(int, kListContain));
        found = inRowOf(name, text, wanted);
        return found && EkTest::centreShown(chatView(), found) ? found : nullptr;
    }

    // The state text of the chat row showing that text.
    QQuickItem *rowStateOf(const QString &text) { return inRowOf("bubbleText", text, "rowState"); }

    // The entry of the menu a right click on the item pops up, the menu shown; null when none.
    static QAction *rightClickMenuEntry(QQuickWindow *window, QQuickItem *row, const QString &caption)
    {
        if (!row || !EkTest::clickItem(window, row, Qt::RightButton))
            return nullptr;
        QMenu *menu = EntryPointSteps::poppedUpMenu();
        return menu ? EntryPointSteps::menuEntry(menu, caption) : nullptr;
    }

    // The entry of the circle's menu in the main view's list, the menu shown; null when none.
    QAction *circleMenuEntry(const QString &caption)
    {
        return rightClickMenuEntry(mainWindow(), item(mainWindow(), "orgCircle_" + m_circleId), caption);
    }

    // The entry of Core's menu on a member row of the chat view, the menu shown; null when none.
    QAction *memberMenuEntry(const QString &ekid, const QString &caption)
    {
        return rightClickMenuEntry(chatView(), item(chatView(), "memberRow_" + ekid), caption);
    }

    static void closeMenu()
    {
        if (QWidget *menu = QApplication::activePopupWidget())
            menu->close();
    }

private slots:
    void initTestCase()
    {
        auto *application = qobject_cast<SingleApplication *>(QCoreApplication::instance());
        QSignalSpy done(application, &SingleApplication::globalInitDone);
        QVERIFY(done.wait(30000));
        // Real timings everywhere; the test's own wait for each start, since a loaded machine may
        // take longer than the usual ten seconds.
        QVERIFY2(m_server.start({ "--seed-password", kPassword }, 1, kWaitMs), qPrintable(m_server.errorText()));
        LoginController::getInstance()->setServerAddress("127.0.0.1", m_server.loginPort());
        Utils::getInstance()->writeConfig("port", "orghttp", m_server.port("http"));
        PeerOptions options = Harness::realTimings();
        options.loginPort = m_server.loginPort();
        QVERIFY2(m_b.start(options, kWaitMs), qPrintable(m_b.errorText()));
        QVERIFY2(m_c.start(options, kWaitMs), qPrintable(m_c.errorText()));
        QVERIFY2(m_x.start(options, kWaitMs), qPrintable(m_x.errorText()));
        QCOMPARE(OrgSteps::logIn(m_b, "wangfang", kPassword).value("result").toInt(-1), 0);
        QCOMPARE(OrgSteps::logIn(m_c, "lina", kPassword).value("result").toInt(-1), 0);
        QCOMPARE(OrgSteps::logIn(m_x, "liuyang", kPassword).value("result").toInt(-1), 0);
        QTRY_VERIFY_WITH_TIMEOUT(loginWindow() && loginWindow()->isExposed(), kWaitMs);
        QSignalSpy answers(OrgArchController::getInstance(), &OrgArchController::loginOrgResult);
        item(loginWindow(), "accountField")->setProperty("text", "13800010001@1001");
        item(loginWindow(), "passwordField")->setProperty("text", kPassword);
        click(loginWindow(), "loginButton");
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), kWaitMs);
        QCOMPARE(answers.first().first().toMap().value("result").toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow() && mainWindow()->isExposed(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(OrgArchController::getInstance()->getEmpCountFormLocal() >= 4, kWaitMs);
        m_server.control("server-info 10001");
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (!QTest::currentTestFailed())
            return;
        m_server.dumpLog();
        for (const PeerProcess *peer : { &m_b, &m_c, &m_x })
            peer->dumpLog();
    }

    void createCircleFromTheMainView()
    {
        click(mainWindow(), "circleTab");
        click(mainWindow(), "createCircleButton");
        QQuickWindow *create = nullptr;
        QTRY_VERIFY((create = window("circleCreateView")) != nullptr);
        QTRY_VERIFY(create->isExposed());
        QCOMPARE(item(create, "circleNameField")->property("text").toString(), QString("张伟的群组"));
        item(create, "circleNameField")->setProperty("text", "项目讨论组");
        for (const QString &search : { QStringLiteral("wangfang"), QStringLiteral("lina") }) {
            QVERIFY(EkTest::retypeText(create, "memberSearchField", search, kWaitMs));
            QQuickItem *result = nullptr;
            QTRY_VERIFY((result = item(create, "memberResult0")) != nullptr && result->isVisible());
            click(create, result);
        }
        screenshot(create, "circle-create.png");
        const int mark = m_server.logLines().size();
        QSignalSpy saved(circles(), &CircleController::saveCircleResult);
        click(create, "createOk");
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), kWaitMs);
        m_circleId = QString::number(saved.first().first().toMap().value("circleid").toInt());
        QVERIFY(m_circleId.toInt() > 0);
        // A's organisation list shows it and its chat opens; B and C find it in their lists.
        QTRY_VERIFY_WITH_TIMEOUT(item(mainWindow(), "orgCircle_" + m_circleId), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(chatView() && chatView()->isExposed(), kWaitMs);
        // It tells what the creation window, gone as the answer came, could not.
        QTRY_VERIFY(EkTest::itemShown(chatView(), "circleChatNotice"));
        QCOMPARE(EkTest::itemText(chatView(), "circleChatNotice"), QString("提交成员列表,成功创建群组!"));
        screenshot(chatView(), "circle-created-notice.png");
        // The window made by the main view asks for the circle's history.
        QVERIFY(m_server.waitForLog(QRegularExpression("circle history ekid=10001 room=" + m_circleId + " "), 1, kWaitMs));
        // Each member with his post, the creator too.
        const auto memberName = [this](const QString &ekid) {
            QQuickItem *row = item(chatView(), "memberRow_" + ekid);
            QQuickItem *name = row ? EkTest::findItem(row, "memberName") : nullptr;
            return name ? name->property("text").toString() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(memberName("10001"), QString("张伟(管理员) [总经理]"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(memberName("10002"), QString("王芳 [开发工程师]"), kWaitMs);
        for (PeerProcess *peer : { &m_b, &m_c }) {
            EK_CALL(*peer, "EkCircle.getEnCircle", { QJsonObject { { "orgid", 1001 } } });
            QVERIFY(peer->waitForSignal("EkCircle.recvEnCircle", listing(m_circleId, "项目讨论组")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(
            rows("select count(*) from circleuser where circleid = ?", { m_circleId }), 3, kWaitMs);
        // The new circle's notice is asked once by the merge and once by its chat window; its
        // members once by the merge and once after the service's answer to A's adding them.
        QTRY_COMPARE_WITH_TIMEOUT(received(138, mark), 2, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(received(94, mark), 2, kWaitMs);
        screenshot(mainWindow(), "circle-list-created.png");
    }

    void renameShowsAtTheMembers()
    {
        QAction *rename = circleMenuEntry("修改群组名字");
        QVERIFY(rename);
        rename->trigger();
        closeMenu();
        QTRY_VERIFY(item(mainWindow(), "renamePanel")->isVisible());
        item(mainWindow(), "renameField")->setProperty("text", "产品讨论组");
        QSignalSpy renamed(circles(), &CircleController::manageResult);
        click(mainWindow(), "renameOk");
        QTRY_VERIFY_WITH_TIMEOUT(!renamed.isEmpty(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            find(item(mainWindow(), "orgCircle_" + m_circleId), "circleName")->property("text").toString(),
            QString("产品讨论组"), kWaitMs);
        EK_CALL(m_b, "EkCircle.getEnCircle", { QJsonObject { { "orgid", 1001 } } });
        QVERIFY(m_b.waitForSignal("EkCircle.recvEnCircle", listing(m_circleId, "产品讨论组")));
        screenshot(mainWindow(), "circle-list-renamed.png");

        // Searching by the circle's number lists it; an empty search is refused.
        click(mainWindow(), "circleSearchButton");
        QTRY_COMPARE(item(mainWindow(), "mainNotice")->property("text").toString(), QString("请输入关键字"));
        QVERIFY(EkTest::retypeText(mainWindow(), "circleSearchField", m_circleId, kWaitMs));
        click(mainWindow(), "circleSearchButton");
        QTRY_VERIFY_WITH_TIMEOUT(item(mainWindow(), "circleSearchList")->isVisible(), kWaitMs);
        QCOMPARE(item(mainWindow(), "circleSearchList")->property("count").toInt(), 1);
        // The user's own circle offers no joining; the list below starts under the results.
        QTRY_COMPARE(item(mainWindow(), "joinCircle_" + m_circleId)->property("text").toString(), QString("已加入"));
        QQuickItem *results = item(mainWindow(), "circleSearchList");
        QQuickItem *ownSection = item(mainWindow(), "circleSection_own");
        QTRY_VERIFY(ownSection->mapToScene(QPointF(0, 0)).y() >= results->mapToScene(QPointF(0, results->height())).y());
        screenshot(mainWindow(), "circle-search.png");
        item(mainWindow(), "circleSearchField")->setProperty("text", QString());
        QTRY_COMPARE(item(chatView(), "circleTitle")->property("text").toString(), QString("产品讨论组"));
    }

    void typedTextReachesTheMembers()
    {
        QQuickWindow *view = chatView();
        QVERIFY(view);
        view->requestActivate();
        QTRY_VERIFY(view->isActive());
        QVERIFY(EkTest::retypeText(view, "circleInput", "hello circle", kWaitMs));
        QTest::keyClick(view, Qt::Key_Return);
        for (PeerProcess *peer : { &m_b, &m_c }) {
            const auto got = peer->waitForSignal("EkCircle.sigRecvCircleMsg", circleMessage("hello circle"));
            QVERIFY(got);
            QCOMPARE(first(*got).value("senderEkid").toInt(), 10001);
        }
        QCOMPARE(item(view, "circleInput")->property("text").toString(), QString());
        // Sending, then accepted by the service.
        QTRY_COMPARE_WITH_TIMEOUT(
            rows("select msgstate from circlemsg where send = 1 and msg = 'hello circle'"), 2, kWaitMs);
        QTRY_VERIFY(rowWithText("hello circle"));
        screenshot(view, "circle-chat-sent.png");

        for (const int length : { 1800, 1801 }) {
            const int before = rows("select count(*) from circlemsg where send = 1");
            item(view, "circleInput")->setProperty("text", QString(length, QLatin1Char('x')));
            item(view, "circleInput")->forceActiveFocus();
            QTest::keyClick(view, Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(
                rows("select count(*) from circlemsg where send = 1") - before, length == 1800 ? 2 : 3, kWaitMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rows("select count(*) from circlemsg where send = 1 and msgstate != 2"), 0, kWaitMs);
    }

    // With "按Ctrl+Enter键发送消息" chosen beside "发送", Return breaks the line and Ctrl+Return
    // sends; the choice back to Return is kept for the cases after this one.
    void ctrlReturnSendsOnceChosen()
    {
        QQuickWindow *view = chatView();
        QVERIFY(view && EkTest::activateWindow(view, kWaitMs));
        const auto choose = [view](const char *entry, const char *stored) {
            QVERIFY(EkTest::clickNamed(view, "sendKeyButton"));
            QTRY_VERIFY(EkTest::itemShown(view, entry));
            QVERIFY(EkTest::clickNamed(view, entry));
            QTRY_COMPARE(Utils::getInstance()->readConfig("enterToSend", "chat").toString(), QString(stored));
        };
        choose("ctrlEnterSendsEntry", "false");
        QQuickItem *input = item(view, "circleInput");
        input->forceActiveFocus();
        input->setProperty("text", QStringLiteral("两行"));
        input->setProperty("cursorPosition", 2);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(input->property("text").toString(), QStringLiteral("两行\n"));
        // Shift with the sending key breaks the line too.
        QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier);
        QTRY_COMPARE(input->property("text").toString(), QStringLiteral("两行\n\n"));
        QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(m_b.waitForSignal("EkCircle.sigRecvCircleMsg", circleMessage("两行\n\n")));
        QTRY_COMPARE(input->property("text").toString(), QString());
        choose("enterSendsEntry", "true");
    }

    // "发送" and the arrow beside it stand on one line, of one height.
    void sendButtonStandsBesideItsArrow()
    {
        QQuickWindow *view = chatView();
        QVERIFY(view);
        const auto sceneRect = [view](const QString &name) {
            QQuickItem *control = item(view, name);
            return control ? control->mapRectToScene(QRectF(0, 0, control->width(), control->height())) : QRectF();
        };
        const QRectF send = sceneRect("circleSendButton");
        const QRectF arrow = sceneRect("sendKeyButton");
        QVERIFY(send.isValid() && arrow.isValid());
        QCOMPARE(send.top(), arrow.top());
        QCOMPARE(send.bottom(), arrow.bottom());
        QCOMPARE(send.right(), arrow.left());
        screenshot(view, "circle-send-buttons.png");
    }

    // The input box's and the capture button's menus do what their entries say.
    void inputAndCaptureMenus()
    {
        QQuickWindow *view = chatView();
        QVERIFY(view);
        InputMenuSteps::editThroughTheMenu(view, "circleInput", kWaitMs);
        if (QTest::currentTestFailed())
            return;
        InputMenuSteps::hideWhenShotTogglesThroughTheMenu(view, kWaitMs);
    }

    // A right click on a member row: Core's member menu. "查看名片" shows the member's card, "@TA"
    // puts the mention into the input box; the own row offers neither deleting nor mentioning.
    void memberMenuShowsTheCardAndMentions()
    {
        QQuickWindow *view = chatView();
        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        QTRY_VERIFY(item(view, "memberRow_10002"));
        click(view, item(view, "memberRow_10002"), Qt::RightButton);
        QMenu *menu = EntryPointSteps::poppedUpMenu();
        QCOMPARE(EntryPointSteps::menuCaptions(menu), (QStringList { "编辑成员", "删除成员", "-", "查看名片", "@TA" }));
        QVERIFY(menu->grab().save(EkTest::screenshotPath("circle-member-menu.png")));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("查看名片"));
        QQuickWindow *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = window("cardView")) && card->isExposed(), kWaitMs);
        screenshot(card, "circle-member-card.png");
        card->close();
        QTRY_VERIFY(!window("cardView"));

        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        item(view, "circleInput")->setProperty("text", QString());
        click(view, item(view, "memberRow_10002"), Qt::RightButton);
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("@TA"));
        QTRY_COMPARE(item(view, "circleInput")->property("text").toString(), QString("@王芳 "));
        item(view, "circleInput")->setProperty("text", QString());

        click(view, item(view, "memberRow_10001"), Qt::RightButton);
        QCOMPARE(EntryPointSteps::menuCaptions(EntryPointSteps::poppedUpMenu()), (QStringList { "编辑成员", "-", "查看名片" }));
        // The own card edits the signature line; the main view follows.
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("查看名片"));
        QQuickWindow *own = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((own = window("cardView")) && own->isExposed(), kWaitMs);
        QCOMPARE(own->property("ekid").toString(), QString("10001"));
        QTRY_COMPARE(EkTest::itemText(own, "signatureText"), QString("编辑个性签名"));
        click(own, "cardSigned");
        QTRY_VERIFY(item(own, "signatureEditor") && item(own, "signatureEditor")->isVisible());
        QVERIFY(EkTest::retypeText(own, "signatureEditor", "名片上写的一句", kWaitMs));
        QTest::keyClick(own, Qt::Key_Return);
        QTRY_COMPARE(EkTest::itemText(own, "signatureText"), QString("名片上写的一句"));
        QTRY_COMPARE(EkTest::itemText(mainWindow(), "signatureText"), QString("名片上写的一句"));
        // Told in the card that asked, not on the main view.
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(own, "cardNotice"), QString("更新签名成功！"), kWaitMs);
        QVERIFY(!EkTest::visibleTexts(mainWindow(), "mainNotice").contains(QStringLiteral("更新签名成功！")));
        QVERIFY(m_server.waitForLog(QRegularExpression("^signature ekid=10001 org=1001 kept$"), 1, kWaitMs));
        screenshot(own, "circle-own-card-signature.png");
        own->close();
        QTRY_VERIFY(!window("cardView"));
    }

    // A message's menu is Core's: "复制" puts the text on the clipboard, "删除" takes the message
    // from the database and the view.
    void messageMenuCopiesAndDeletes()
    {
        QQuickWindow *view = chatView();
        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        QVERIFY(EkTest::retypeText(view, "circleInput", "菜单里的话", kWaitMs));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(rows("select msgstate from circlemsg where send = 1 and msg = '菜单里的话'"), 2, kWaitMs);
        QQuickItem *text = nullptr;
        QTRY_VERIFY((text = shownInRowOf("bubbleText", "菜单里的话", "bubbleText")) != nullptr);
        click(view, text, Qt::RightButton);
        QCOMPARE(EntryPointSteps::menuCaptions(EntryPointSteps::poppedUpMenu()),
            (QStringList { "复制", "删除", "清屏", "-", "获取漫游消息" }));
        QGuiApplication::clipboard()->clear();
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("复制"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("菜单里的话"));

        const int id = rows("select id from circlemsg where send = 1 and msg = '菜单里的话'");
        QTRY_VERIFY((text = shownInRowOf("bubbleText", "菜单里的话", "bubbleText")) != nullptr);
        click(view, text, Qt::RightButton);
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("删除"));
        QTRY_COMPARE_WITH_TIMEOUT(rows("select nodisplay from circlemsg where id = ?", { id }), 2, kWaitMs);
        QTRY_VERIFY(!rowWithText("菜单里的话"));
        screenshot(view, "circle-message-deleted.png");
    }

    void receivedMessagesShowAsTheirKind()
    {
        const QString hostile = "<b>粗</b><img src=http://127.0.0.1:1/x.png>&lt;";
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, hostile) });
        EK_CALL(
            m_b, "EkCircle.sendCircleMsg", { message(m_circleId, "北京市天安门广场", 5, { "39.9087", "116.3975" }) });
        EK_CALL(m_b, "EkCircle.sendCircleMsg",
            { message(m_circleId, "李娜:0:工程师:Ekvo演示企业::13800010003:", 6, { "李娜", "", "10003" }) });
        QTRY_COMPARE_WITH_TIMEOUT(rows("select count(*) from circlemsg where send = 0"), 3, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(item(chatView(), "locationBubble"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(item(chatView(), "cardBubble"), kWaitMs);
        QCOMPARE(find(item(chatView(), "cardBubble"), "cardName")->property("text").toString(), QString("李娜"));
        QCOMPARE(find(item(chatView(), "locationBubble"), "locationAddress")->property("text").toString(),
            QString("北京市天安门广场"));
        // "打开" opens the map service's page of the place, latitude first.
        {
            DesktopCatcher browser(false, { "https", "http", "file" });
            click(chatView(), find(item(chatView(), "locationBubble"), "locationOpen"));
            QTRY_COMPARE(browser.opened(), QList<QUrl> { QUrl("https://m.amap.com/#!poi!!q=39.9087,116.3975&dev=0") });
            QCOMPARE(browser.asked, QStringList());
        }
        QQuickItem *text = nullptr;
        QTRY_VERIFY((text = rowWithText("&lt;img src")) != nullptr);
        QVERIFY(!text->property("text").toString().contains("<img"));
        // Lines the sender broke show as lines.
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, "上一行\n下一行") });
        QTRY_COMPARE_WITH_TIMEOUT(rows("select count(*) from circlemsg where msg = ?", { QStringLiteral("上一行\n下一行") }), 1, kWaitMs);
        QQuickItem *lines = nullptr;
        QTRY_VERIFY((lines = rowWithText("下一行")) != nullptr);
        // Rich text counts no lines: two lines are two line heights high.
        const int lineHeight = QFontMetrics(lines->property("font").value<QFont>()).lineSpacing();
        QTRY_VERIFY2(lines->property("contentHeight").toReal() >= 1.8 * lineHeight,
            qPrintable(QString("%1 px of %2 px lines").arg(lines->property("contentHeight").toReal()).arg(lineHeight)));
        QVERIFY(lines->property("contentHeight").toReal() < 2.8 * lineHeight);
        // The sender is named from the circle's members.
        QQuickItem *row = rowOf("bubbleText", "&lt;img src");
        QVERIFY(row);
        QVERIFY(find(row, "rowHeader")->property("text").toString().startsWith("王芳"));
        screenshot(chatView(), "circle-chat-received.png");

        // A picture from B: its thumbnail is fetched at once from the file server.
        const QString md5 = "0123456789abcdef0123456789abcdef";
        EK_CALL(m_b, "EkCircle.sendCircleMsg",
            { message(m_circleId, md5, 2, { "holiday.png", "2.3KB", "2017-01-18 10:00:00", "png" }) });
        QVERIFY(m_server.waitForLog(QRegularExpression("file ask name=" + md5 + "_min "), 1, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(
            rows("select count(*) from filemsg where category = 1 and imagetype = 1"), 1, kWaitMs);
    }

    // Delivered twice: one row, two receipts, each after the row is stored.
    // A right click on a sender's name: Core's member menu without the editing entries. "查看名片"
    // shows the sender's card, "@TA" mentions the sender; one's own name offers only the card.
    void senderNameMenuShowsTheCardAndMentions()
    {
        QQuickWindow *view = chatView();
        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        QQuickItem *name = nullptr;
        QTRY_VERIFY((name = shownInRowOf("bubbleText", "&lt;img src", "senderMenuArea")) != nullptr);
        click(view, name, Qt::RightButton);
        QMenu *menu = EntryPointSteps::poppedUpMenu();
        QCOMPARE(EntryPointSteps::menuCaptions(menu), (QStringList { "查看名片", "@TA" }));
        QVERIFY(menu->grab().save(EkTest::screenshotPath("circle-sender-menu.png")));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("查看名片"));
        QQuickWindow *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = window("cardView")) && card->isExposed(), kWaitMs);
        QCOMPARE(card->property("ekid").toString(), QString("10002"));
        QTRY_COMPARE(item(card, "cardName")->property("text").toString(), QString("王芳"));
        screenshot(card, "circle-sender-card.png");
        card->close();
        QTRY_VERIFY(!window("cardView"));

        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        item(view, "circleInput")->setProperty("text", QString());
        QTRY_VERIFY((name = shownInRowOf("bubbleText", "&lt;img src", "senderMenuArea")) != nullptr);
        click(view, name, Qt::RightButton);
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("@TA"));
        QTRY_COMPARE(item(view, "circleInput")->property("text").toString(), QString("@王芳 "));
        item(view, "circleInput")->setProperty("text", QString());

        QTRY_VERIFY((name = shownInRowOf("bubbleText", "hello circle", "senderMenuArea")) != nullptr);
        click(view, name, Qt::RightButton);
        QCOMPARE(EntryPointSteps::menuCaptions(EntryPointSteps::poppedUpMenu()), (QStringList { "查看名片" }));
        QVERIFY(EntryPointSteps::closePoppedUpMenu());
    }

    void aMessageDeliveredTwiceIsStoredOnce()
    {
        const QRegularExpression receipt("circle receipt ekid=10001 circle=" + m_circleId + " from=10002 known=1");
        // Every message stored so far has had its one receipt.
        const int before = rows("select count(*) from circlemsg where send = 0");
        QVERIFY(m_server.waitForLog(receipt, before, kWaitMs));
        QCOMPARE(m_server.countLogLines(receipt), before);
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, "once only") });
        QVERIFY(m_server.waitForLog(receipt, before + 1, kWaitMs));
        QCOMPARE(rows("select count(*) from circlemsg where msg = 'once only'"), 1);
        QCOMPARE(m_server.control("circle-redeliver").value("sent").toInt() > 0, true);
        QVERIFY(m_server.waitForLog(receipt, before + 2, kWaitMs));
        QCOMPARE(rows("select count(*) from circlemsg where msg = 'once only'"), 1);
    }

    // C's circle of that name with A in it; its id.
    QString secondCircleWithA(const QString &name = QStringLiteral("历史组"))
    {
        if (!OrgSteps::callFails(m_c, "EkCircle.saveCircle",
                { QJsonObject {
                    { "type", 1 }, { "name", name }, { "roomtype", 5 }, { "property", 1 }, { "orgid", 1001 } } })
                 .isEmpty())
            return QString();
        const auto saved = m_c.waitForSignal("EkCircle.saveResult", OrgSteps::with({ { "result", 0 } }));
        const QString id = saved ? QString::number(first(*saved).value("circleid").toInt()) : QString();
        const QJsonArray members { QJsonObject { { "userekid", 10001 }, { "usertype", 0 }, { "name", "张伟" } } };
        if (id.isEmpty()
            || !OrgSteps::callFails(m_c, "EkCircle.manageCircleUser",
                { QJsonObject { { "type", 0 }, { "circleid", id.toInt() }, { "userlist", members } } })
                    .isEmpty()
            || !m_c.waitForSignal("EkCircle.manageUserResult", OrgSteps::with({ { "circleid", id }, { "result", 0 } })))
            return QString();
        circles()->getEnCircle("1001");
        return QTest::qWaitFor([&] { return item(mainWindow(), "orgCircle_" + id) != nullptr; }, kWaitMs) ? id : QString();
    }

    // Deletes this device's rows of those texts in a circle, attachments included.
    static bool forget(const QString &circleId, const QStringList &texts)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        for (const QString &text : texts) {
            for (const char *sql : { "delete from filemsg where category = 1 and msgid in "
                                     "(select id from circlemsg where circleid = ? and msg = ?)",
                     "delete from circlemsg where circleid = ? and msg = ?" }) {
                if (!query.prepare(QLatin1String(sql)))
                    return false;
                query.addBindValue(circleId);
                query.addBindValue(text);
                if (!query.exec())
                    return false;
            }
        }
        return true;
    }

    // History as the organisation log-in asks for it, over the user's circles: the rows this
    // device lost in two circles come back once each and the picture's thumbnail is fetched
    // again; the same answer again stores nothing.
    void historyRestoresLostRowsOnce()
    {
        const QString md5 = "0123456789abcdef0123456789abcdef";
        const QRegularExpression thumbnail("file ask name=" + md5 + "_min ");
        const QString second = secondCircleWithA();
        QVERIFY(!second.isEmpty());
        const QStringList secondTexts { "历史组 A 1", "历史组 A 2", "历史组 C", "历史组 A 3" };
        for (const QString &text : secondTexts) {
            if (text.contains(" A "))
                circles()->sendCircleMsg(second, text);
            else
                EK_CALL(m_c, "EkCircle.sendCircleMsg", { message(second, text) });
        }
        const auto storedIn = [](const QString &circleId, const QString &text) {
            return rows("select count(*) from circlemsg where circleid = ? and msg = ?", { circleId, text });
        };
        const auto storedOf = [&](const QString &text) { return storedIn(m_circleId, text); };
        const auto total = [](const QString &circleId) {
            return rows("select count(*) from circlemsg where circleid = ?", { circleId });
        };
        for (const QString &text : secondTexts)
            QTRY_COMPARE_WITH_TIMEOUT(storedIn(second, text), 1, kWaitMs);
        // A's own texts are kept by the stand-in once they are sent.
        QTRY_COMPARE_WITH_TIMEOUT(rows("select count(*) from circlemsg where circleid = ? and send = 1 and msgstate = 2",
                                      { second }),
            3, kWaitMs);
        // Each circle's chat model is told when its history is stored.
        QSignalSpy refreshedFirst(circles()->getMsgModel(m_circleId), SIGNAL(sigUpdateList()));
        QSignalSpy refreshedSecond(circles()->getMsgModel(second), SIGNAL(sigUpdateList()));
        const auto importHistory = [] {
            QSignalSpy answers(EKSDK_NAMESPACE::EkCircle::getInstance(), &EKSDK_NAMESPACE::EkCircle::recvCircleRoamMsg);
            circles()->getCircelRoamMsg({ { "toekid", 0 }, { "count", 40 }, { "roomid", 0 } });
            return QTest::qWaitFor([&answers] { return !answers.isEmpty() && !circles()->importingHistory(); },
                kWaitMs);
        };
        const int stored = total(m_circleId);
        const int storedSecond = total(second);
        QCOMPARE(storedOf("once only"), 1);
        QCOMPARE(storedOf(md5), 1);

        QVERIFY(importHistory());
        QCOMPARE(total(m_circleId), stored);
        QCOMPARE(total(second), storedSecond);

        const int fetched = m_server.countLogLines(thumbnail);
        QVERIFY(forget(m_circleId, { md5, "once only" }));
        QVERIFY(forget(second, secondTexts));
        refreshedFirst.clear();
        refreshedSecond.clear();

        QVERIFY(importHistory());
        QCOMPARE(storedOf("once only"), 1);
        QCOMPARE(storedOf(md5), 1);
        for (const QString &text : secondTexts)
            QCOMPARE(storedIn(second, text), 1);
        QCOMPARE(rows("select count(*) from circlemsg where circleid = ? and send = 1", { second }), 3);
        QVERIFY(m_server.waitForLog(thumbnail, fetched + 1, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(rows("select count(*) from filemsg where category = 1 and msgid = "
                                       "(select id from circlemsg where circleid = ? and msg = ?)",
                                      { m_circleId, md5 }),
            2, kWaitMs);
        QCOMPARE(total(m_circleId), stored);
        QCOMPARE(total(second), storedSecond);
        QVERIFY(!refreshedFirst.isEmpty());
        QVERIFY(!refreshedSecond.isEmpty());

        QVERIFY(importHistory());
        QCOMPARE(total(m_circleId), stored);
        QCOMPARE(total(second), storedSecond);
        QCOMPARE(rows("select count(*) from filemsg where category = 1 and msgid = "
                      "(select id from circlemsg where circleid = ? and msg = ?)",
                     { m_circleId, md5 }),
            2);
        QTRY_VERIFY_WITH_TIMEOUT(rowWithText("once only"), kWaitMs);
        screenshot(chatView(), "circle-chat-history.png");
    }

    // "消息记录" of the circle: its records ten a page, the newest page first with the newest text,
    // and a day narrows them; the service's history of the circle is fetched at the first opening;
    // closing it leaves the chat as it was.
    void historyWindowPagesTheCircle()
    {
        QQuickWindow *view = chatView();
        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        const QRegularExpression asked("circle history ekid=10001 room=" + m_circleId + " ");
        const int askedBefore = m_server.countLogLines(asked);
        QSignalSpy imported(circles()->getMsgModel(m_circleId), SIGNAL(sigUpdateList()));
        click(view, "historyButton");
        // The service's history of the circle is asked for as the window opens the first time.
        QVERIFY(m_server.waitForLog(asked, askedBefore + 1, kWaitMs));
        QQuickWindow *history = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((history = EkTest::shownWindow("circleHistoryView")) && history->isExposed(), kWaitMs);
        // The fetched history is stored and the pages read again (at the newest) before they are
        // counted and turned.
        QTRY_VERIFY_WITH_TIMEOUT(imported.count() >= 1, kWaitMs);
        const int total = rows("select count(*) from circlemsg where circleid = ? and msgstate != -1 "
                               "and (nodisplay is null or nodisplay != 2)",
            { m_circleId });
        QVERIFY(total > 10);
        const int pages = (total + 9) / 10;
        QTRY_COMPARE(EkTest::itemText(history, "historyPage"), QStringLiteral("%1 / %1").arg(pages));
        QCOMPARE(item(history, "historyList")->property("count").toInt(), 10);
        QSqlQuery newest(CDatabase::getInstance()->connection());
        QVERIFY(newest.prepare("select msg from circlemsg where circleid = ? and msgtype = 0 and msgstate != -1 "
                               "order by datetime desc, id desc limit 1"));
        newest.addBindValue(m_circleId);
        QVERIFY(newest.exec() && newest.next());
        const QString newestText = newest.value(0).toString();
        // The page reads downwards, its newest record last (scrolled to again should the fetched
        // history reload the page).
        const auto endShows = [&] {
            QMetaObject::invokeMethod(item(history, "historyList"), "positionViewAtEnd");
            return EkTest::visibleTexts(history, "bubbleText").join('\n').contains(newestText);
        };
        QTRY_VERIFY2(endShows(), qPrintable(newestText));
        screenshot(history, "circle-history-last-page.png");

        // Up to the top of the page and back down, the page turned straight after: rows the list
        // makes in the background for the top of the page are still on their way.
        QMetaObject::invokeMethod(item(history, "historyList"), "positionViewAtBeginning");
        QMetaObject::invokeMethod(item(history, "historyList"), "positionViewAtEnd");
        QVERIFY(EkTest::clickItem(history, item(history, "historyFirst")));
        QTRY_COMPARE(EkTest::itemText(history, "historyPage"), QStringLiteral("1 / %1").arg(pages));
        QCOMPARE(item(history, "historyList")->property("count").toInt(), total % 10 == 0 ? 10 : total % 10);
        QVERIFY(!EkTest::visibleTexts(history, "bubbleText").join('\n').contains(newestText));

        QVERIFY(EkTest::retypeText(history, "historyDay", "2000-01-01"));
        click(history, "historyDayPick");
        QTRY_VERIFY(EkTest::itemShown(history, "historyEmpty"));
        click(history, "historyAllDays");
        QTRY_COMPARE(EkTest::itemText(history, "historyPage"), QStringLiteral("%1 / %1").arg(pages));
        screenshot(history, "circle-history-all-days.png");

        // "删除" from a record's menu on the first page: the record leaves the page, which stays.
        click(history, "historyFirst");
        QTRY_COMPARE(EkTest::itemText(history, "historyPage"), QStringLiteral("1 / %1").arg(pages));
        const auto idOf = [](QQuickItem *row) {
            QObject *message = row ? row->property("message").value<QObject *>() : nullptr;
            return message ? message->property("id").toInt() : -1;
        };
        QQuickItem *oldest = nullptr;
        QTRY_VERIFY((oldest = item(history, "circleHistoryRow")) != nullptr && oldest->isVisible());
        const int deleted = idOf(oldest);
        QVERIFY(deleted > 0);
        click(history, find(oldest, "bubbleMenuArea"), Qt::RightButton);
        const QStringList captions = EntryPointSteps::menuCaptions(EntryPointSteps::poppedUpMenu());
        QVERIFY2(captions.contains("删除全部") && !captions.contains("清屏"), qPrintable(captions.join(',')));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("删除"));
        QTRY_COMPARE_WITH_TIMEOUT(rows("select nodisplay from circlemsg where id = ?", { deleted }), 2, kWaitMs);
        QTRY_COMPARE(EkTest::itemText(history, "historyPage"), QStringLiteral("1 / %1").arg((total + 8) / 10));
        QTRY_VERIFY(item(history, "circleHistoryRow") && idOf(item(history, "circleHistoryRow")) != deleted);
        screenshot(history, "circle-history-deleted.png");
        history->close();
        QTRY_VERIFY(!EkTest::shownWindow("circleHistoryView"));
        QVERIFY(rowWithText(newestText));
    }

    // The newest text deleted in the circle's "消息记录" leaves the chat window too.
    void historyDeletionLeavesTheChat()
    {
        QQuickWindow *view = chatView();
        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        QSqlQuery newest(CDatabase::getInstance()->connection());
        QVERIFY(newest.prepare("select id, msg from circlemsg where circleid = ? and msgtype = 0 and msgstate != -1 "
                               "and (nodisplay is null or nodisplay = 0) order by datetime desc, id desc limit 1"));
        newest.addBindValue(m_circleId);
        QVERIFY(newest.exec() && newest.next());
        const int id = newest.value(0).toInt();
        const QString text = newest.value(1).toString();
        QTRY_VERIFY(rowWithText(text));
        click(view, "historyButton");
        QQuickWindow *history = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((history = EkTest::shownWindow("circleHistoryView")) && history->isExposed(), kWaitMs);
        const auto rowOfRecord = [history, id]() -> QQuickItem * {
            QMetaObject::invokeMethod(item(history, "historyList"), "positionViewAtEnd");
            QList<QQuickItem *> pending { item(history, "historyList") };
            while (!pending.isEmpty()) {
                QQuickItem *next = pending.takeFirst();
                QObject *message = next->objectName() == "circleHistoryRow" ? next->property("message").value<QObject *>() : nullptr;
                if (message && message->property("id").toInt() == id)
                    return next;
                pending += next->childItems();
            }
            return nullptr;
        };
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = rowOfRecord()) && EkTest::centreShown(history, find(row, "bubbleMenuArea")), kWaitMs);
        click(history, find(row, "bubbleMenuArea"), Qt::RightButton);
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("删除"));
        QTRY_COMPARE_WITH_TIMEOUT(rows("select nodisplay from circlemsg where id = ?", { id }), 2, kWaitMs);
        QTRY_VERIFY(!rowOfRecord());
        QTRY_VERIFY(!rowWithText(text));
        screenshot(view, "circle-chat-history-deleted.png");
        history->close();
        QTRY_VERIFY(!EkTest::shownWindow("circleHistoryView"));
    }

    void noticeShowsAtTheMembers()
    {
        QQuickWindow *view = chatView();
        QTRY_VERIFY(item(view, "noticeButton")->isVisible());
        click(view, "noticeButton");
        QTRY_VERIFY(item(view, "noticePanel")->isVisible());
        item(view, "noticeEditor")->setProperty("text", "周五下午三点开会");
        QSignalSpy saved(circles(), &CircleController::sendNoticeResult);
        click(view, "noticeSave");
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), kWaitMs);
        QCOMPARE(saved.first().first().toMap().value("result").toInt(), 0);
        QTRY_VERIFY(!item(view, "noticePanel")->isVisible());
        QVERIFY(item(view, "circleNotice")->property("text").toString().contains("周五下午三点开会"));
        const auto pushed = m_b.waitForSignal("EkCircle.recvOtherNotice", [](const QJsonArray &args) {
            return first(args).value("json").toObject().value("gonggao").toString() == "周五下午三点开会";
        });
        QVERIFY(pushed);
        screenshot(view, "circle-chat-notice.png");
    }

    // The notice panel's text has Core's menu of a text box: read only ("textNotice", opened by a
    // click on the notice line, which it shows whole) it copies and selects but neither cuts nor
    // pastes; edited ("editNotice", the administrator's "发布公告") it does everything.
    void noticeTextsHaveTheirMenus()
    {
        using namespace EntryPointSteps;
        QQuickWindow *view = chatView();
        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        QTRY_VERIFY(item(view, "circleNotice")->property("text").toString().contains("周五下午三点开会"));
        click(view, "circleNotice");
        QQuickItem *notice = item(view, "noticeEditor");
        QTRY_VERIFY(item(view, "noticePanel")->isVisible());
        QVERIFY(notice->property("readOnly").toBool());
        QCOMPARE(notice->property("text").toString(), QString("周五下午三点开会"));
        QVERIFY(!item(view, "noticeSave")->isVisible());
        QGuiApplication::clipboard()->setText(QStringLiteral("板上的字"));
        QVERIFY(EkTest::clickItem(view, notice, Qt::RightButton));
        QCOMPARE(menuCaptions(poppedUpMenu()), (QStringList { "[复制]", "[剪切]", "[粘贴]", "-", "全选" }));
        QVERIFY(poppedUpMenu()->grab().save(EkTest::screenshotPath("circle-notice-read-menu.png")));
        QVERIFY(clickPoppedUpEntry(QStringLiteral("全选")));
        QTRY_COMPARE(notice->property("selectedText").toString(), QString("周五下午三点开会"));
        QVERIFY(EkTest::clickItem(view, notice, Qt::RightButton));
        QCOMPARE(menuCaptions(poppedUpMenu()), (QStringList { "复制", "[剪切]", "[粘贴]", "-", "全选" }));
        QVERIFY(clickPoppedUpEntry(QStringLiteral("复制")));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("周五下午三点开会"));
        QCOMPARE(notice->property("text").toString(), QString("周五下午三点开会"));
        screenshot(view, "circle-notice-read.png");
        click(view, "noticeClose");
        QTRY_VERIFY(!item(view, "noticePanel")->isVisible());

        click(view, "noticeButton");
        QTRY_VERIFY(item(view, "noticePanel")->isVisible());
        QVERIFY(!notice->property("readOnly").toBool());
        InputMenuSteps::editThroughTheMenu(view, "noticeEditor", kWaitMs);
        if (QTest::currentTestFailed())
            return;
        click(view, "noticeClose");
        QTRY_VERIFY(!item(view, "noticePanel")->isVisible());
        QVERIFY(item(view, "circleNotice")->property("text").toString().contains("周五下午三点开会"));
    }

    // Typed on while the service holds the answer, the window shows the notice it saved, not what
    // its editor holds when the answer comes.
    void noticeSavedIsTheOneSent()
    {
        QQuickWindow *view = chatView();
        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        click(view, "noticeButton");
        QTRY_VERIFY(item(view, "noticePanel")->isVisible());
        const auto release = qScopeGuard([this] { m_server.control("hold 138 off"); });
        const QRegularExpression held("command 138 held");
        const int before = m_server.countLogLines(held);
        QVERIFY(!m_server.control("hold 138 on").contains("error"));
        item(view, "noticeEditor")->setProperty("text", "周五下午三点开会");
        QSignalSpy saved(circles(), &CircleController::sendNoticeResult);
        click(view, "noticeSave");
        QVERIFY(m_server.waitForLog(held, before + 1));
        item(view, "noticeEditor")->setProperty("text", "还没保存的字");
        QVERIFY(!m_server.control("hold 138 off").contains("error"));
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), kWaitMs);
        QCOMPARE(saved.first().first().toMap().value("result").toInt(), 0);
        QTRY_VERIFY(!item(view, "noticePanel")->isVisible());
        const QString shown = item(view, "circleNotice")->property("text").toString();
        QVERIFY2(shown.startsWith("公告：周五下午三点开会") && !shown.contains("还没保存的字"), qPrintable(shown));
    }

    void presenceMovesTheMemberRow()
    {
        QQuickWindow *view = chatView();
        QTRY_COMPARE(item(view, "memberTitle")->property("text").toString(), QString("群组成员:3"));
        QTRY_VERIFY_WITH_TIMEOUT(
            item(view, "memberRow_10002") && item(view, "memberRow_10002")->property("online").toBool(), kWaitMs);
        screenshot(view, "circle-members-online.png");
        EK_CALL(m_b, "EkGlobal.logout");
        QTRY_VERIFY_WITH_TIMEOUT(
            item(view, "memberRow_10002") && !item(view, "memberRow_10002")->property("online").toBool(), kWaitMs);
        screenshot(view, "circle-members-b-offline.png");
    }

    // Not logged in: each piece is stored in state 6 and offers the resend link, which sends it
    // once the session is back.
    void loggedOutMessagesWaitForResending()
    {
        QQuickItem *state = nullptr;
        {
            const auto fastHeartbeat = ProgramSteps::timingsScaledTo(kLossScale);
            QVERIFY(ProgramSteps::muteOwnHeartbeats(m_server));
            QTRY_VERIFY_WITH_TIMEOUT(EKSDK_NAMESPACE::EkGlobal::getInstance()->getLoginStatus() != 1, kWaitMs);
            circles()->sendCircleMsg(m_circleId, "while away", 0, { "" });
            QCOMPARE(rows("select msgstate from circlemsg where msg = 'while away'"), 6);
            QTRY_VERIFY((state = rowStateOf("while away")) != nullptr && state->isVisible());
            QCOMPARE(state->property("text").toString(), QString("(重新发送)"));
            screenshot(chatView(), "circle-chat-resend.png");
            // Off line, the member panel adds, edits and removes nothing.
            const int mark = m_server.logLines().size();
            click(chatView(), "memberAddButton");
            QTRY_COMPARE(EkTest::itemText(chatView(), "circleChatNotice"),
                QString("您已处于离线状态，无法发送信息，请上线后再次尝试"));
            QVERIFY(!window("circleCreateView"));
            for (const QString &caption : { QStringLiteral("编辑成员"), QStringLiteral("删除成员") }) {
                item(chatView(), "circleChatNotice")->setProperty("text", QString());
                QAction *entry = memberMenuEntry("10002", caption);
                QVERIFY(entry);
                MessageBoxCloser agree(true);
                entry->trigger();
                closeMenu();
                QTRY_COMPARE(EkTest::itemText(chatView(), "circleChatNotice"),
                    QString("您已处于离线状态，无法发送信息，请上线后再次尝试"));
                QVERIFY(!EkTest::itemShown(chatView(), "memberNameField"));
            }
            screenshot(chatView(), "circle-members-offline.png");
            QCOMPARE(received(92, mark), 0);
            m_server.control("unmute-heartbeat");
            QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::sessionBeats(), kWaitMs);
        }
        // The log-in again may reload the records: find the row's link anew.
        QTRY_VERIFY((state = rowStateOf("while away")) != nullptr && state->isVisible());
        click(chatView(), state);
        QTRY_COMPARE_WITH_TIMEOUT(rows("select msgstate from circlemsg where msg = 'while away'"), 2, kWaitMs);
        QVERIFY(m_c.waitForSignal("EkCircle.sigRecvCircleMsg", circleMessage("while away")));
    }

    // A text the service takes and never answers turns failed once the time-out has passed,
    // while the session stays up and also after its window was closed; "(重新发送)" in the window
    // opened again sends it to the members.
    void unansweredTextTimesOut()
    {
        QQuickWindow *view = chatView();
        QVERIFY(view);
        const QString text = QStringLiteral("无人应答的群消息");
        const QString stateOf = QStringLiteral("select msgstate from circlemsg where send = 1 and msg = ?");
        QSignalSpy heart(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::HeartStat);
        m_server.control("silence 97 on");
        auto answerAgain = qScopeGuard([this] { m_server.control("silence 97 off"); });
        {
            const auto fastClock = ProgramSteps::timingsScaledTo(kLossScale);
            QVERIFY(EkTest::activateWindow(view, kWaitMs));
            QVERIFY(EkTest::retypeText(view, "circleInput", text, kWaitMs));
            QTest::keyClick(view, Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(rows("select count(*) from circlemsg where send = 1 and msg = ?", { text }), 1, kWaitMs);
        }
        view->close();
        QTRY_VERIFY(!chatView());
        QTRY_COMPARE_WITH_TIMEOUT(rows(stateOf, { text }), 7, kWaitMs);
        QVERIFY(!heart.contains(QVariantList { 1 }));

        m_server.control("silence 97 off");
        QCOMPARE(openFromTheList(m_circleId), m_circleId);
        QQuickItem *state = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((state = rowStateOf(text)) != nullptr && state->isVisible(), kWaitMs);
        QCOMPARE(state->property("text").toString(), QString("(重新发送)"));
        screenshot(chatView(), "circle-chat-timed-out.png");
        click(chatView(), state);
        QVERIFY(m_c.waitForSignal("EkCircle.sigRecvCircleMsg", circleMessage(text)));
        QTRY_COMPARE_WITH_TIMEOUT(rows(stateOf, { text }), 2, kWaitMs);
    }

    // A list without a circle sweeps it with its members; failing answers change nothing.
    void listsSweepAndFailingAnswersKeep()
    {
        EK_CALL(m_c, "EkCircle.saveCircle",
            { QJsonObject {
                { "type", 1 }, { "name", "临时组" }, { "roomtype", 5 }, { "property", 1 }, { "orgid", 1001 } } });
        const QString temporary
            = QString::number(first(*m_c.waitForSignal("EkCircle.saveResult")).value("circleid").toInt());
        EK_CALL(m_c, "EkCircle.manageCircleUser",
            { QJsonObject { { "type", 0 }, { "circleid", temporary.toInt() },
                { "userlist",
                    QJsonArray { QJsonObject { { "userekid", 10001 }, { "usertype", 0 }, { "name", "张伟" } } } } } });
        QVERIFY(m_c.waitForSignal("EkCircle.manageUserResult", OrgSteps::with({ { "type", 0 } })));
        circles()->getEnCircle("1001");
        QTRY_VERIFY_WITH_TIMEOUT(item(mainWindow(), "orgCircle_" + temporary), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            rows("select count(*) from circleuser where circleid = ?", { temporary }), 2, kWaitMs);

        EK_CALL(m_c, "EkCircle.cancelCircle", { QJsonObject { { "circleid", temporary.toInt() } } });
        QVERIFY(m_c.waitForSignal("EkCircle.cancelResult", OrgSteps::with({ { "type", 0 }, { "result", 0 } })));
        circles()->getEnCircle("1001");
        QTRY_VERIFY_WITH_TIMEOUT(!item(mainWindow(), "orgCircle_" + temporary), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            rows("select count(*) from circleuser where circleid = ?", { temporary }), 0, kWaitMs);
        QVERIFY(item(mainWindow(), "orgCircle_" + m_circleId));

        m_server.control("circle-list-fail on");
        QSignalSpy lists(EKSDK_NAMESPACE::EkCircle::getInstance(), &EKSDK_NAMESPACE::EkCircle::recvEnCircle);
        QSignalSpy members(EKSDK_NAMESPACE::EkCircle::getInstance(), &EKSDK_NAMESPACE::EkCircle::recvCircleUser);
        circles()->getEnCircle("1001");
        circles()->slot_onGetCircleUser(m_circleId);
        // An answer to an earlier request may come first.
        const auto refused = [&lists] {
            return std::any_of(lists.cbegin(), lists.cend(),
                [](const QList<QVariant> &answer) { return answer.first().toMap().value("result").toInt() == 1; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(refused(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!members.isEmpty(), kWaitMs);
        QCoreApplication::processEvents();
        QVERIFY(item(mainWindow(), "orgCircle_" + m_circleId));
        QCOMPARE(rows("select count(*) from circle where circleid = ?", { m_circleId }), 1);
        QCOMPARE(rows("select count(*) from circleuser where circleid = ?", { m_circleId }), 3);
        m_server.control("circle-list-fail off");
        screenshot(mainWindow(), "circle-list-after-sweep.png");
    }

    // "@" offers the members, the user (the circle's creator) as any other; "@138" every member
    // whose card holds a phone beginning so, the creator's card too. A pick takes the place of the
    // "@" and what was typed after it.
    void pickerOffersEveryMemberTheUserToo()
    {
        QQuickWindow *view = chatView();
        QVERIFY(view && EkTest::activateWindow(view, kWaitMs));
        const auto offered = [view](const QStringList &ekids) {
            for (const QString &ekid : ekids) {
                QQuickItem *entry = item(view, "mentionEntry_" + ekid);
                if (!entry || !entry->isVisible())
                    return false;
            }
            return item(view, "mentionPicker")->isVisible();
        };
        QVERIFY(EkTest::retypeText(view, "circleInput", "@", kWaitMs));
        QTRY_VERIFY(offered({ "10001", "10002", "10003" }));
        QVERIFY(EkTest::retypeText(view, "circleInput", "@138", kWaitMs));
        QTRY_VERIFY(offered({ "10001", "10002", "10003" }));
        screenshot(view, "circle-mention-picker-typed.png");
        click(view, item(view, "mentionEntry_10002"));
        QTRY_COMPARE(item(view, "circleInput")->property("text").toString(), QString("@王芳 "));
        QVERIFY(!item(view, "mentionPicker")->isVisible());
        QVERIFY(EkTest::retypeText(view, "circleInput", "请看 @13800010003", kWaitMs));
        QTRY_VERIFY(offered({ "10003" }));
        click(view, item(view, "mentionEntry_10003"));
        QTRY_COMPARE(item(view, "circleInput")->property("text").toString(), QString("请看 @李娜 "));
        item(view, "circleInput")->setProperty("text", QString());
        QTRY_VERIFY(!item(view, "mentionPicker")->isVisible());
    }

    // A picks B after "@" and sends: B and C get the text with B in its mention list. B's mention
    // of A shows in A's alert bar (its text escaped) until clicked; C's mention of B does not.
    void mentionsAlertOnlyTheMentioned()
    {
        QCOMPARE(OrgSteps::logIn(m_b, "wangfang", kPassword).value("result").toInt(-1), 0);
        QQuickWindow *view = chatView();
        view->requestActivate();
        QTRY_VERIFY(view->isActive());
        // The tool bar's "@" offers the recent writers and members; the pick goes in at the cursor.
        item(view, "circleInput")->setProperty("text", "请");
        item(view, "circleInput")->setProperty("cursorPosition", 1);
        click(view, "circleAtButton");
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = item(view, "mentionEntry_10002")) != nullptr && entry->isVisible());
        click(view, entry);
        QTRY_COMPARE(item(view, "circleInput")->property("text").toString(), QString("请@王芳 "));
        QVERIFY(!item(view, "mentionPicker")->isVisible());
        QVERIFY(EkTest::retypeText(view, "circleInput", "@", kWaitMs));
        entry = nullptr;
        QTRY_VERIFY((entry = item(view, "mentionEntry_10002")) != nullptr && entry->isVisible());
        screenshot(view, "circle-mention-picker.png");
        click(view, entry);
        QTRY_COMPARE(item(view, "circleInput")->property("text").toString(), QString("@王芳 "));
        item(view, "circleInput")->setProperty("text", "@王芳 请看");
        item(view, "circleInput")->forceActiveFocus();
        QTest::keyClick(view, Qt::Key_Return);
        const QString sent = CircleMention::inputMarkup("王芳") + "请看";
        for (PeerProcess *peer : { &m_b, &m_c }) {
            const auto got = peer->waitForSignal("EkCircle.sigRecvCircleMsg", circleMessage(sent));
            QVERIFY(got);
            QCOMPARE(first(*got).value("extraList").toArray().first().toString(), QString("10002"));
        }
        // A's own bubble colours the mention of somebody else, over escaped text, and draws it so.
        QQuickItem *own = nullptr;
        QTRY_VERIFY((own = rowWithText("请看")) != nullptr);
        QVERIFY2(own->property("text").toString().contains(CircleMention::openTag("#7ae6f5") + "@王芳"),
            qPrintable(own->property("text").toString()));
        QTRY_VERIFY(EkTest::pixelsShownIn(own, QColor("#7ae6f5")) > 0);
        QCOMPARE(own->property("textFormat").toInt(), int(Qt::RichText));
        // "复制" gives the text as it reads, not its mark-up.
        click(view, own, Qt::RightButton);
        QGuiApplication::clipboard()->clear();
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("复制"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("@王芳 请看"));
        EK_CALL(m_c, "EkCircle.sendCircleMsg", { message(m_circleId, "@王芳 收到", 0, { "10002" }) });
        EK_CALL(m_b, "EkCircle.sendCircleMsg",
            { message(m_circleId, "<img src=http://127.0.0.1:1/y.png>@张伟 在吗", 0, { "10001" }) });
        QQuickItem *alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = item(view, "mentionAlert")) != nullptr && alert->isVisible(), kWaitMs);
        QCOMPARE(item(view, "mentionAlertSender")->property("text").toString(), QString("王芳 : "));
        const QString shown = item(view, "mentionAlertText")->property("text").toString();
        QVERIFY2(shown.startsWith("&lt;img src=http://127.0.0.1:1/y.png&gt;<span"), qPrintable(shown));
        // The alert's "@张伟" drawn in the alert colour; in B's bubble the own colour, in C's (typed as
        // the widget interface sends it, without mark-up) that of others.
        QTRY_VERIFY(EkTest::pixelsShownIn(item(view, "mentionAlertText"), QColor("#0f76bd")) > 0);
        QQuickItem *toMe = nullptr;
        QTRY_VERIFY((toMe = rowWithText("在吗")) != nullptr);
        QVERIFY2(toMe->property("text").toString().contains(CircleMention::openTag("#a6e6a1") + "@张伟</span>")
                && !toMe->property("text").toString().contains("<img"),
            qPrintable(toMe->property("text").toString()));
        QTRY_VERIFY(EkTest::pixelsShownIn(toMe, QColor("#a6e6a1")) > 0);
        QQuickItem *toOther = nullptr;
        QTRY_VERIFY((toOther = rowWithText("收到")) != nullptr);
        QTRY_VERIFY(EkTest::pixelsShownIn(toOther, QColor("#7ae6f5")) > 0);
        QCOMPARE(EkTest::pixelsShownIn(toOther, QColor("#a6e6a1")), 0);
        // C's text may come after B's.
        QTRY_COMPARE_WITH_TIMEOUT(rows("select atread from circlemsg where msg = '@王芳 收到'"), 1, kWaitMs);
        screenshot(view, "circle-mention-alert.png");
        click(view, alert);
        QTRY_VERIFY(!item(view, "mentionAlert")->isVisible());
        QVERIFY(circles()->getAtMsgAlert(m_circleId).isEmpty());
    }

    // A mention older than the rows the window loads (C's, stored read in an earlier session, with
    // twelve later texts): a click on its alert brings it into view before it counts as seen.
    void oldMentionIsShownBeforeItCountsAsSeen()
    {
        QQuickWindow *view = chatView();
        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(!chatView());
        const QString circle = secondCircleWithA(QStringLiteral("提醒组"));
        QVERIFY(!circle.isEmpty());
        QSqlQuery insert(CDatabase::getInstance()->connection());
        QVERIFY(insert.prepare("insert into circlemsg(loginekid, msgid, send, read, circleid, ekid, msg, datetime, msgstate, "
                               "msgtype, orgid, nodisplay, atuserlist, atread) values ('10001', ?, 0, 1, ?, '10003', ?, ?, 1, "
                               "0, '1001', 0, ?, ?)"));
        // After the circle's creation: a list of circles purges what is older.
        const QDateTime start = QDateTime::currentDateTime();
        for (int i = 0; i <= 12; ++i) {
            const bool mention = i == 0;
            for (const QVariant &value : QVariantList { QUuid::createUuid().toString(), circle,
                     mention ? QStringLiteral("@张伟 旧的提醒") : QStringLiteral("后来的消息%1").arg(i),
                     start.addMSecs(i), mention ? "10001" : "", mention ? 0 : 1 })
                insert.addBindValue(value);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        QCOMPARE(openFromTheList(circle), circle);
        view = chatView();
        QQuickItem *alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = item(view, "mentionAlert")) != nullptr && alert->isVisible(), kWaitMs);
        QVERIFY(item(view, "mentionAlertText")->property("text").toString().endsWith("旧的提醒"));
        const auto loadedRowOf = [circle](const QString &text) {
            auto *model = qobject_cast<QAbstractItemModel *>(circles()->getMsgModel(circle));
            for (int row = 0; model && row < model->rowCount(); ++row) {
                // The shown content, its mention coloured, ends in the stored text's own words.
                if (model->index(row, 0).data(CircleMsgBaseListModel::ContentRole).toString().endsWith(text))
                    return row;
            }
            return -1;
        };
        // The window holds the newest texts only.
        QTRY_VERIFY(loadedRowOf("后来的消息12") >= 0);
        QCOMPARE(loadedRowOf(" 旧的提醒"), -1);
        screenshot(view, "circle-old-mention-alert.png");

        click(view, alert);
        QTRY_VERIFY(!item(view, "mentionAlert")->isVisible());
        QVERIFY(loadedRowOf(" 旧的提醒") >= 0);
        QQuickItem *mentioned = nullptr;
        QTRY_VERIFY((mentioned = rowItem("bubbleText", "旧的提醒")) != nullptr && EkTest::centreShown(view, mentioned));
        QCOMPARE(rows("select atread from circlemsg where circleid = ? and msg = '@张伟 旧的提醒'", { circle }), 1);
        screenshot(view, "circle-old-mention-shown.png");

        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(!chatView());
        QCOMPARE(openFromTheList(m_circleId), m_circleId);
    }

    // Four files at once: three upload, the fourth waits; each message goes out when its upload
    // ends.
    void fourFilesThreeUploadOneWaits()
    {
        QList<QUrl> urls;
        for (const QString name : { "f1.txt", "f2.txt", "f3.txt", "f4.txt" })
            urls << localFile(name, 40000);
        circles()->sendFiles(m_circleId, urls);
        FileListModel *list = fileList();
        QCOMPARE(list->rowCount(), 4);
        int started = 0;
        for (int row = 0; row < 4; ++row) {
            const QModelIndex index = list->index(row, 0);
            if (index.data(FileListModel::TransIdRole).toInt() >= 0) {
                ++started;
                QCOMPARE(index.data(FileListModel::SpeedRole).toString(), QString("传输连接中..."));
            } else {
                QCOMPARE(index.data(FileListModel::SpeedRole).toString(), QString("传输队列中..."));
            }
        }
        QCOMPARE(started, 3);
        QTRY_VERIFY(item(chatView(), "fileTransView") && item(chatView(), "fileTransView")->isVisible());
        screenshot(chatView(), "circle-files-queued.png");
        for (const QString name : { "f1.txt", "f2.txt", "f3.txt", "f4.txt" }) {
            const auto got = m_b.waitForSignal("EkCircle.sigRecvCircleMsg", fileMessage(name));
            QVERIFY(got);
            m_uploaded = first(*got).value("msg").toString();
            QVERIFY(m_c.waitForSignal("EkCircle.sigRecvCircleMsg", fileMessage(name)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(circles()->getFileCount(m_circleId), 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            rows("select count(*) from filemsg where category = 1 and filestate = 0 and localname like 'f_.txt'"), 4,
            kWaitMs);
        QCOMPARE(rows("select count(*) from circlemsg where msgtype = 3 and send = 1 and msgstate = 3"), 0);
    }

    // "接收" stores a(2).txt beside a.txt and a(1).txt.
    void receivedFileTakesAFreeName()
    {
        const QString md5 = m_uploaded;
        QCOMPARE(md5.size(), 32);
        const QString folder = Core::getInstance()->getDefaultDir();
        QVERIFY(QDir().mkpath(folder));
        for (const QString name : { "a.txt", "a(1).txt" }) {
            QFile file(folder + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, md5, 3, { "a.txt", "39KB", "2017-01-18", "txt" }) });
        QTRY_COMPARE_WITH_TIMEOUT(circles()->getFileCount(m_circleId), 1, kWaitMs);
        QVERIFY(circles()->hasRecvFile(m_circleId));
        QQuickItem *receive = nullptr;
        QTRY_VERIFY((receive = item(chatView(), "transReceive")) != nullptr && receive->isVisible());
        screenshot(chatView(), "circle-file-offered.png");
        click(chatView(), receive);
        QTRY_COMPARE_WITH_TIMEOUT(rows("select filestate from filemsg where localname = 'a(2).txt'"), 1, kWaitMs);
        QCOMPARE(QFileInfo(folder + "/a(2).txt").size(), 40000);
        QCOMPARE(QFileInfo(folder + "/a.txt").size(), 4);
        QTRY_COMPARE(circles()->getFileCount(m_circleId), 0);

        // The received file's bubble opens it.
        QQuickItem *open = nullptr;
        QTRY_VERIFY((open = shownInRowOf("fileName", "a(2).txt", "fileOpen")) != nullptr && open->isVisible());
        QVERIFY(inRowOf("fileName", "a(2).txt", "fileOpenFolder")->isVisible());
        screenshot(chatView(), "circle-file-received.png");
        DesktopCatcher desktop;
        click(chatView(), open);
        QTRY_COMPARE(desktop.opened(), QList<QUrl> { QUrl::fromLocalFile(QFileInfo(folder + "/a(2).txt").absoluteFilePath()) });

        // "打开文件夹" opens the folder, also once the file is gone; the folder gone too, the
        // window says so.
        const QUrl folderUrl = QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath());
        click(chatView(), inRowOf("fileName", "a(2).txt", "fileOpenFolder"));
        QTRY_COMPARE(desktop.opened().size(), 2);
        QCOMPARE(desktop.opened().last(), folderUrl);
        const QString moved = QFileInfo(folder).absoluteFilePath() + "-moved";
        QVERIFY(QDir().rename(folder, moved));
        const auto back = qScopeGuard([folder, moved] { QDir().rename(moved, folder); });
        click(chatView(), inRowOf("fileName", "a(2).txt", "fileOpenFolder"));
        QTRY_COMPARE(EkTest::itemText(chatView(), "circleChatNotice"), QString("文件夹不存在"));
        QVERIFY(item(chatView(), "circleChatNotice")->isVisible());
        QCOMPARE(desktop.opened().size(), 2);
        screenshot(chatView(), "circle-file-folder-gone.png");
    }

    // B offers the 40,000 bytes of the file server as 80 bytes: "接收" is refused before a byte is
    // written, and the bubble says why, with nothing to receive again.
    void fileLargerThanItsOfferIsRefused()
    {
        const QString folder = Core::getInstance()->getDefaultDir();
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, m_uploaded, 3, { "小文件.txt", "80B", "2017-01-18", "txt" }) });
        QTRY_COMPARE_WITH_TIMEOUT(circles()->getFileCount(m_circleId), 1, kWaitMs);
        QQuickItem *receive = nullptr;
        QTRY_VERIFY((receive = item(chatView(), "transReceive")) != nullptr && receive->isVisible());
        click(chatView(), receive);
        QTRY_COMPARE_WITH_TIMEOUT(rows("select filestate from filemsg where localname = '小文件.txt'"), 31, kWaitMs);
        QQuickItem *state = nullptr;
        QTRY_VERIFY((state = shownInRowOf("fileName", "小文件.txt", "fileState")) != nullptr && state->isVisible());
        QCOMPARE(state->property("text").toString(), QString("文件大小与发送时不符，已拒绝接收"));
        QVERIFY(!inRowOf("fileName", "小文件.txt", "fileReceiveAgain")->isVisible());
        QVERIFY(QDir(folder).entryList({ "小文件*" }, QDir::Files | QDir::Hidden).isEmpty());
        QTRY_COMPARE(circles()->getFileCount(m_circleId), 0);
        screenshot(chatView(), "circle-file-refused-larger-than-offered.png");
    }

    // A file taken with "接收" a while after it came keeps the time it was sent at: its row stays
    // before the text sent after it, also in the stored record.
    void acceptedFileKeepsItsSendTime()
    {
        const QString md5 = m_uploaded;
        QCOMPARE(md5.size(), 32);
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, md5, 3, { "later.txt", "39KB", "2017-01-18", "txt" }) });
        QTRY_COMPARE_WITH_TIMEOUT(circles()->getFileCount(m_circleId), 1, kWaitMs);
        const auto recordOf = [] {
            QSqlQuery query(CDatabase::getInstance()->connection());
            query.prepare("select circlemsg.id, circlemsg.datetime from circlemsg join filemsg on filemsg.msgid = "
                          "circlemsg.id and filemsg.category = 1 where filemsg.localname = 'later.txt'");
            return query.exec() && query.next() ? qMakePair(query.value(0).toInt(), query.value(1).toString())
                                                : qMakePair(0, QString());
        };
        QTRY_VERIFY(recordOf().first > 0);
        const auto [id, sentAt] = recordOf();
        const QDateTime sent = QDateTime::fromString(sentAt, Qt::ISODateWithMs);
        QVERIFY2(sent.isValid(), qPrintable(sentAt));
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, "sent after the file") });
        QTRY_VERIFY_WITH_TIMEOUT(modelRowWith("sent after the file") >= 0, kWaitMs);
        // The user takes it a few seconds later.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime() > sent.addSecs(2), kWaitMs);
        QQuickItem *receive = nullptr;
        QTRY_VERIFY((receive = item(chatView(), "transReceive")) != nullptr && receive->isVisible());
        click(chatView(), receive);
        QTRY_COMPARE_WITH_TIMEOUT(rows("select filestate from filemsg where category = 1 and msgid = ?", { id }), 1, kWaitMs);
        QTRY_COMPARE(circles()->getFileCount(m_circleId), 0);
        QCOMPARE(recordOf().second, sentAt);
        QQuickItem *header = nullptr;
        QTRY_VERIFY((header = shownInRowOf("fileName", "later.txt", "rowHeader")) != nullptr);
        // The file stays above the text sent after it.
        QQuickItem *later = nullptr;
        QTRY_VERIFY((later = shownInRowOf("bubbleText", "sent after the file", "rowHeader")) != nullptr);
        QVERIFY(header->mapToScene(QPointF(0, 0)).y() < later->mapToScene(QPointF(0, 0)).y());
        QVERIFY2(header->property("text").toString().endsWith(sent.toString("hh:mm:ss")),
            qPrintable(header->property("text").toString()));
        screenshot(chatView(), "circle-file-accepted-later.png");
    }

    // With no opener on the desktop, "打开" and "打开文件夹" of a received file say that it could not
    // be opened, in the circle's window and in its "消息记录".
    void openingWithoutADesktopOpenerSaysSo()
    {
        NoDesktopOpener noOpener;
        QQuickWindow *view = chatView();
        QVERIFY(view && EkTest::activateWindow(view, kWaitMs));
        QQuickItem *folder = nullptr;
        QTRY_VERIFY((folder = shownInRowOf("fileName", "later.txt", "fileOpenFolder")) != nullptr && folder->isVisible());
        click(view, folder);
        QTRY_COMPARE(EkTest::itemText(view, "circleChatNotice"), QString("打开文件夹失败！"));
        QVERIFY(item(view, "circleChatNotice")->isVisible());
        screenshot(view, "circle-no-opener.png");

        click(view, "historyButton");
        QQuickWindow *history = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((history = EkTest::shownWindow("circleHistoryView")) && history->isExposed(), kWaitMs);
        const auto closeHistory = qScopeGuard([history] { history->close(); });
        // The link of the history's row that shows the file.
        const auto link = [history](const char *name) -> QQuickItem * {
            QQuickItem *file = nullptr;
            QList<QQuickItem *> pending { history->contentItem() };
            while (!pending.isEmpty() && !file) {
                QQuickItem *next = pending.takeFirst();
                if (next->objectName() == "fileName" && next->property("text").toString().contains("later.txt"))
                    file = next;
                pending += next->childItems();
            }
            while (file && file->objectName() != "circleHistoryRow")
                file = file->parentItem();
            QQuickItem *found = file ? EkTest::findItem(file, name) : nullptr;
            return found && found->isVisible() ? found : nullptr;
        };
        for (const auto &[name, text] : { std::pair { "fileOpen", "文件打开失败，格式不支持或文件不存在!" },
                 std::pair { "fileOpenFolder", "打开文件夹失败！" } }) {
            QMetaObject::invokeMethod(item(history, "historyList"), "positionViewAtEnd");
            QTRY_VERIFY_WITH_TIMEOUT(link(name), kWaitMs);
            click(history, link(name));
            QTRY_COMPARE(EkTest::itemText(history, "noticeText"), QString(text));
            QVERIFY(EkTest::itemShown(history, "noticeText"));
        }
        screenshot(history, "circle-history-no-opener.png");
    }

    // "另存为" onto a file that cannot be deleted leaves it, says so and starts nothing; once it can
    // go, the received file takes its place.
    void saveAsOverAFileThatCannotGo()
    {
        const QString md5 = m_uploaded;
        QCOMPARE(md5.size(), 32);
        QTemporaryDir folder;
        const QString target = folder.filePath("locked.txt");
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        auto unlock = lockFile(folder.path(), target);
        const auto restore = qScopeGuard([&unlock] { unlock(); });
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, md5, 3, { "locked.txt", "39KB", "2017-01-18", "txt" }) });
        QTRY_COMPARE_WITH_TIMEOUT(circles()->getFileCount(m_circleId), 1, kWaitMs);
        QQuickItem *saveAs = nullptr;
        QTRY_VERIFY((saveAs = item(chatView(), "transSaveAs")) != nullptr && saveAs->isVisible());
        screenshot(chatView(), "circle-file-save-as-offered.png");

        saveOverWith(saveAs, folder.path(), "locked.txt");
        QTRY_COMPARE(EkTest::itemText(chatView(), "circleChatNotice"), QString("文件覆盖失败，请确认文件是否打开"));
        QVERIFY(item(chatView(), "circleChatNotice")->isVisible());
        screenshot(chatView(), "circle-file-save-as-locked.png");
        QCOMPARE(circles()->getFileCount(m_circleId), 1);
        QVERIFY(item(chatView(), "transSaveAs")->isVisible());
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
        kept.close();

        unlock();
        saveOverWith(item(chatView(), "transSaveAs"), folder.path(), "locked.txt");
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(target).size(), 40000, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(circles()->getFileCount(m_circleId), 0, kWaitMs);
    }

    // The tool bar's dialogs refuse more than 5 pictures or 10 files; one picture goes out, a
    // pasted file and picture go out, a recorded voice clip goes out.
    void toolBarSendsWithinItsLimits()
    {
        QQuickWindow *view = chatView();
        view->requestActivate();
        QTRY_VERIFY(view->isActive());
        const QString sentFiles = "select count(*) from circlemsg where send = 1 and msgtype in (1, 2, 3)";
        const int before = rows(sentFiles);
        QStringList pictures;
        for (int i = 0; i < 6; ++i)
            pictures << localPicture(QString("p%1.png").arg(i));
        QStringList files;
        for (int i = 0; i < 11; ++i)
            files << QFileInfo(localFile(QString("t%1.txt").arg(i), 100).toLocalFile()).fileName();
        click(view, "circlePictureButton");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), pictures, kWaitMs));
        QTRY_COMPARE(item(view, "circleChatNotice")->property("text").toString(), QString("最多支持同时上传5张图片"));
        screenshot(view, "circle-too-many-pictures.png");
        click(view, "circleFileButton");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), files, kWaitMs));
        QTRY_COMPARE(item(view, "circleChatNotice")->property("text").toString(), QString("最多支持同时传送10个文件"));
        QCOMPARE(rows(sentFiles), before);

        click(view, "circlePictureButton");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), { "p0.png" }, kWaitMs));
        QVERIFY2(m_b.waitForSignal("EkCircle.sigRecvCircleMsg", fileMessage("p0.png", 2)),
            qPrintable(QString("p0.png: attachments %1, file state %2, record state %3, listed %4, records sent %5")
                           .arg(rows("select count(*) from filemsg where localname = 'p0.png'"))
                           .arg(rows("select filestate from filemsg where localname = 'p0.png'"))
                           .arg(rows("select msgstate from circlemsg where id = (select msgid from filemsg where localname = 'p0.png')"))
                           .arg(static_cast<FileListModel *>(circles()->getFileModel(m_circleId, 2))->rowCount())
                           .arg(rows(sentFiles) - before)));

        auto *pasted = new QMimeData;
        pasted->setUrls({ localFile("pasted.txt", 500) });
        QGuiApplication::clipboard()->setMimeData(pasted);
        item(view, "circleInput")->setProperty("text", QString());
        view->requestActivate();
        QTRY_VERIFY(view->isActive());
        item(view, "circleInput")->forceActiveFocus();
        QTRY_VERIFY(item(view, "circleInput")->hasActiveFocus());
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(m_b.waitForSignal("EkCircle.sigRecvCircleMsg", fileMessage("pasted.txt")));
        QImage picture(80, 60, QImage::Format_RGB32);
        picture.fill(QColor("#e0524a"));
        QGuiApplication::clipboard()->setImage(picture);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(m_b.waitForSignal("EkCircle.sigRecvCircleMsg", fileMessage(QString(), 2)));
        QCOMPARE(item(view, "circleInput")->property("text").toString(), QString());

        // The voice clip comes from a stand-in microphone.
        QBuffer microphone;
        microphone.setData(EkTone::tone(500, 8000 * 3));
        QVERIFY(microphone.open(QIODevice::ReadOnly));
        EKSDK_NAMESPACE::CAudioDevices::setInput(&microphone);
        QQuickItem *record = item(view, "circleRecordButton");
        click(view, record);
        QTRY_VERIFY_WITH_TIMEOUT(record->property("seconds").toInt() >= 1, kWaitMs);
        screenshot(view, "circle-recording.png");
        click(view, record);
        const auto clip = m_b.waitForSignal("EkCircle.sigRecvCircleMsg", fileMessage(QString(), 1));
        EKSDK_NAMESPACE::CAudioDevices::setInput(nullptr);
        QVERIFY(clip);
        QTRY_COMPARE_WITH_TIMEOUT(circles()->getFileCount(m_circleId), 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rows(sentFiles + " and msgstate = 2"), before + 4, kWaitMs);
        screenshot(view, "circle-toolbar-sent.png");
    }

    // B's picture shows as its thumbnail; the viewer fetches and shows the full picture. The
    // record keeps the time B sent it at and its place before the line B wrote after it.
    // An 800 x 600 picture B uploads through the file server the stand-in announces to it: its
    // name on the server, empty when it did not go up.
    // The size of the picture B uploaded under that name, as his client writes it in a message.
    QString sizeOfUpload(const QString &name) const
    {
        return EKSDK_NAMESPACE::EkUtils::getFileSize(m_uploadedSizes.value(name));
    }

    QString uploadedByB(const QString &name, const QColor &colour)
    {
        QImage big(800, 600, QImage::Format_RGB32);
        big.fill(colour);
        const QString path = m_b.home() + "/" + name;
        if (!big.save(path) || m_server.control("server-info 10002").value("sent").toInt() != 1)
            return QString();
        m_uploadedSizes.insert(name, QFileInfo(path).size());
        const int filePort = m_server.port("file");
        if (!QTest::qWaitFor(
                [&] {
                    return m_b.invoke("DataManager.fileSession").result.toObject().value("fileServerPort").toInt()
                        == filePort;
                },
                kWaitMs))
            return QString();
        const int upload = m_b.invoke("EkFileTrans.uploadFile", { path, "", QUuid::createUuid().toString(), 2 }).result.toInt(-1);
        return OrgSteps::firstObject(m_b.waitForSignal("EkFileTrans.onTransStatusChanged",
                                         [upload](const QJsonArray &args) {
                                             return first(args).value("transId").toInt() == upload
                                                 && first(args).value("status").toInt() == 4;
                                         }))
            .value("remoteName")
            .toString();
    }

    void pictureOpensWithItsFullPicture()
    {
        const QString md5 = uploadedByB("view.png", QColor("#2d9c5a"));
        QCOMPARE(md5.size(), 32);
        EK_CALL(m_b, "EkCircle.sendCircleMsg",
            { message(m_circleId, md5, 2, { "view.png", sizeOfUpload("view.png"), "2017-01-18 10:00:00", "png" }) });
        QQuickItem *thumbnail = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((thumbnail = inRowOf("fileName", "view.png", "bubblePicture")) != nullptr
                && thumbnail->isVisible() && thumbnail->property("status").toInt() == 1,
            kWaitMs);
        const int record = rows("select id from circlemsg where msgtype = 2 and msg = ?", { md5 });
        QVERIFY(record > 0);
        // What the bubble shows is the thumbnail, stored; the full picture waits for the viewer.
        QTRY_COMPARE_WITH_TIMEOUT(rows("select filestate from filemsg where imagetype = 1 and msgid = ?", { record }), 1, kWaitMs);
        QCOMPARE(rows("select filestate from filemsg where imagetype = 0 and msgid = ?", { record }), -1);
        const QString after = QStringLiteral("看到那张图了吗");
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, after) });
        QTRY_VERIFY_WITH_TIMEOUT(modelRowWith(after) >= 0, kWaitMs);
        // Which way the model lists them: the picture stays on its side of the line.
        const bool pictureFirst = modelRowWith("view.png") < modelRowWith(after);
        const auto storedTime = [record] {
            return ProgramSteps::row("select datetime from circlemsg where id = ?", { record })
                .value("datetime")
                .toString();
        };
        const QString sentAt = storedTime();
        QTRY_VERIFY((thumbnail = shownInRowOf("fileName", "view.png", "bubblePicture")) != nullptr);
        click(chatView(), thumbnail);
        QQuickWindow *viewer = nullptr;
        QTRY_VERIFY((viewer = window("circlePictureViewer")) != nullptr && viewer->isExposed());
        QTRY_COMPARE_WITH_TIMEOUT(rows("select filestate from filemsg where imagetype = 0 and msgid = ?", { record }), 1, kWaitMs);
        const QVariantMap full = circles()->getImageFileInfo(record);
        QCOMPARE(full.value("imagetype").toInt(), 0);
        QTRY_COMPARE(item(viewer, "viewerPicture")->property("source").toUrl(), QUrl(full.value("filepath").toString()));
        QTRY_COMPARE(item(viewer, "viewerPicture")->property("sourceSize").toSize(), QSize(800, 600));
        screenshot(viewer, "circle-picture-viewer.png");
        QCOMPARE(storedTime(), sentAt);
        QTRY_VERIFY(modelRowWith("view.png") >= 0);
        QCOMPARE(modelRowWith("view.png") < modelRowWith(after), pictureFirst);
        // "复制" puts the picture shown on the clipboard.
        QGuiApplication::clipboard()->clear();
        click(viewer, "viewerCopy");
        QTRY_COMPARE(QGuiApplication::clipboard()->image().size(), QSize(800, 600));
        viewer->close();
    }

    // B's picture whose thumbnail the file server refuses is not left "receiving": the refusal
    // ends it as a failure, and the full picture is fetched in its place, as for a thumbnail that
    // failed.
    void refusedThumbnailGivesWayToTheFullPicture()
    {
        const QString name = QStringLiteral("refused.png");
        const QString md5 = uploadedByB(name, QColor("#9c2d5a"));
        QCOMPARE(md5.size(), 32);
        QVERIFY(!m_server.control("file-end cancel download").contains("error"));
        const auto restore = qScopeGuard([this] { m_server.control("file-end off"); });
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, md5, 2, { name, sizeOfUpload(name), "2017-01-18 10:00:00", "png" }) });
        QTRY_VERIFY_WITH_TIMEOUT(rows("select id from circlemsg where msgtype = 2 and msg = ?", { md5 }) > 0, kWaitMs);
        const int record = rows("select id from circlemsg where msgtype = 2 and msg = ?", { md5 });
        const QString stateOf = QStringLiteral("select filestate from filemsg where imagetype = %1 and msgid = ?");
        // The thumbnail's download ended as a failure (6), never left waiting (-1).
        QTRY_COMPARE_WITH_TIMEOUT(rows(stateOf.arg(1), { record }), 6, kWaitMs);
        QQuickItem *picture = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((picture = inRowOf("fileName", name, "bubblePicture")) != nullptr && picture->isVisible()
                && picture->property("status").toInt() == 1,
            kWaitMs);
        QCOMPARE(rows(stateOf.arg(0), { record }), 1);
        QCOMPARE(picture->property("sourceSize").toSize(), QSize(800, 600));
        QCOMPARE(rows("select msgstate from circlemsg where id = ?", { record }), 1);
        screenshot(chatView(), "circle-picture-thumbnail-refused.png");
    }

    void failedUploadIsResent_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::newRow("file server error") << "file-error 3" << "g.txt" << 3000;
        QTest::newRow("link cut part-way") << "file-cut bytes 40000" << "h.txt" << 150000;
    }

    // The file server's error or a cut link fails the upload; the bubble's link sends it anew.
    void failedUploadIsResent()
    {
        QFETCH(QString, fault);
        QFETCH(QString, name);
        QFETCH(int, size);
        m_server.control(fault);
        const QString off = fault.section(' ', 0, 0) + " off";
        const auto restore = qScopeGuard([this, off] { m_server.control(off); });
        circles()->sendFile(m_circleId, localFile(name, size));
        const QString recordOf = "select msgid from filemsg where localname = ?";
        QTRY_COMPARE_WITH_TIMEOUT(rows("select msgstate from circlemsg where id = (" + recordOf + ")", { name }), 3, kWaitMs);
        QVERIFY(rows("select filestate from filemsg where localname = ?", { name }) > 0);
        m_server.control(off);
        const int record = rows(recordOf, { name });
        QQuickItem *resend = nullptr;
        // The record takes the file server's time, whole seconds: it may sort under messages sent
        // just before it, out of view.
        QTRY_VERIFY_WITH_TIMEOUT((resend = shownInRowOf("fileName", name, "rowState")) != nullptr
                && resend->isVisible() && resend->property("text").toString() == "(重新发送)",
            kWaitMs);
        screenshot(chatView(), "circle-file-failed-" + name + ".png");
        click(chatView(), resend);
        QTRY_VERIFY_WITH_TIMEOUT(item(chatView(), "fileTransView")->isVisible(), kWaitMs);
        QVERIFY(m_b.waitForSignal("EkCircle.sigRecvCircleMsg", fileMessage(name)));
        QCOMPARE(rows("select count(*) from circlemsg where id = ?", { record }), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rows("select filestate from filemsg where localname = ?", { name }), 0, kWaitMs);
    }

    // A lost connection empties the circle's file list (records 3, attachments 27) and times out
    // the text still sending.
    void connectionLossDropsTransfers()
    {
        const QString md5 = m_uploaded;
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, md5, 3, { "lost.txt", "39KB", "2017-01-18", "txt" }) });
        QTRY_COMPARE_WITH_TIMEOUT(circles()->getFileCount(m_circleId), 1, kWaitMs);
        {
            const auto fastHeartbeat = ProgramSteps::timingsScaledTo(kLossScale);
            // Circle messages are taken and left unanswered: the text stays sending.
            m_server.control("silence 97 on");
            circles()->sendCircleMsg(m_circleId, "never answered", 0, { "" });
            QCOMPARE(rows("select msgstate from circlemsg where msg = 'never answered'"), 0);
            QVERIFY(ProgramSteps::muteOwnHeartbeats(m_server));
            QTRY_COMPARE_WITH_TIMEOUT(circles()->getFileCount(m_circleId), 0, kWaitMs);
            QCOMPARE(rows("select filestate from filemsg where localname = 'lost.txt'"), 27);
            QCOMPARE(rows("select msgstate from circlemsg where id = (select msgid from filemsg where localname = 'lost.txt')"), 3);
            QCOMPARE(rows("select msgstate from circlemsg where msg = 'never answered'"), 7);
            m_server.control("silence 97 off");
            m_server.control("unmute-heartbeat");
            QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::sessionBeats(), kWaitMs);
        }

        // The dropped file is received again from its bubble.
        QQuickItem *again = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (again = inRowOf("fileName", "lost.txt", "fileReceiveAgain")) != nullptr && again->isVisible(), kWaitMs);
        screenshot(chatView(), "circle-file-receive-again.png");
        click(chatView(), again);
        QTRY_COMPARE(circles()->getFileCount(m_circleId), 1);
        QQuickItem *receive = nullptr;
        QTRY_VERIFY((receive = item(chatView(), "transReceive")) != nullptr && receive->isVisible());
        click(chatView(), receive);
        QTRY_COMPARE_WITH_TIMEOUT(rows("select filestate from filemsg where localname like 'lost%.txt'"), 1, kWaitMs);
        QTRY_COMPARE(circles()->getFileCount(m_circleId), 0);
    }

    // X asks to join: A refuses in "验证信息" (X hears it), X asks again, A agrees and X becomes a
    // member in A's list.
    void joinRequestsAreAnswered()
    {
        const QJsonObject apply { { "circleid", m_circleId }, { "authinfo", "我是刘洋<b>" } };
        EK_CALL(m_x, "EkCircle.applyCircle", { apply });
        QVERIFY(m_x.waitForSignal("EkCircle.applySendResult", OrgSteps::with({ { "result", 0 } })));
        QTRY_COMPARE_WITH_TIMEOUT(rows("select count(*) from authmsg where ekid = '10004' and authstate = 0"), 1, kWaitMs);
        QVERIFY(circles()->getCircleAuthMsgUnRead() >= 1);
        const int refused = rows("select id from authmsg where ekid = '10004' and authstate = 0");
        emit Core::getInstance()->openCircleAuthView();
        QQuickWindow *auth = nullptr;
        QTRY_VERIFY((auth = window("circleAuthView")) != nullptr && auth->isExposed());
        QCOMPARE(circles()->getCircleAuthMsgUnRead(), 0);
        QQuickItem *refuse = nullptr;
        QTRY_VERIFY((refuse = item(auth, "authRefuse_" + QString::number(refused))) != nullptr && refuse->isVisible());
        screenshot(auth, "circle-join-request.png");
        click(auth, refuse);
        QVERIFY(m_x.waitForSignal("EkCircle.applyReply"));
        QCOMPARE(rows("select authstate from authmsg where id = " + QString::number(refused)), 2);
        QTRY_VERIFY_WITH_TIMEOUT(item(auth, "authState_" + QString::number(refused))
                && item(auth, "authState_" + QString::number(refused))->isVisible(), kWaitMs);

        EK_CALL(m_x, "EkCircle.applyCircle", { apply });
        QTRY_COMPARE_WITH_TIMEOUT(rows("select count(*) from authmsg where ekid = '10004' and authstate = 0"), 1, kWaitMs);
        const int agreed = rows("select id from authmsg where ekid = '10004' and authstate = 0");
        QSignalSpy answered(circles(), &CircleController::applyReplyResult);
        emit Core::getInstance()->openCircleAuthView();
        // The view reads the requests again as it shows (they are marked read then): the button is
        // looked up by name as it is clicked, not kept from a list that may be made again.
        QTRY_COMPARE(circles()->getCircleAuthMsgUnRead(), 0);
        const QString agree = "authAgree_" + QString::number(agreed);
        QTRY_VERIFY(item(auth, agree) != nullptr && item(auth, agree)->isVisible());
        click(auth, agree);
        QVERIFY(answered.count() || answered.wait(kWaitMs));
        QCOMPARE(rows("select authstate from authmsg where id = " + QString::number(agreed)), 1);
        QTRY_COMPARE(item(auth, "authNotice")->property("text").toString(), QString("处理成功"));
        screenshot(auth, "circle-join-agreed.png");
        auth->close();
        // The service tells the other members, not A's session: A reads the members itself.
        QTRY_VERIFY_WITH_TIMEOUT(item(chatView(), "memberRow_10004"), kWaitMs);
        QTRY_COMPARE(item(chatView(), "memberTitle")->property("text").toString(), QString("群组成员:4"));
        QCOMPARE(rows("select count(*) from circleuser where circleid = ? and userekid = '10004'", { m_circleId }), 1);
    }

    // A edits C's name and removes X through the member row's menu (X hears it), then adds X again
    // with the panel's add button: A's list follows each answer.
    void membersAreEditedRemovedAndAdded()
    {
        QVERIFY(EkTest::activateWindow(chatView(), kWaitMs));
        QAction *edit = memberMenuEntry("10003", "编辑成员");
        QVERIFY(edit);
        edit->trigger();
        closeMenu();
        QTRY_VERIFY(EkTest::itemShown(chatView(), "memberNameField"));
        QCOMPARE(EkTest::itemText(chatView(), "memberPhoneText"), QString("13800010003"));
        item(chatView(), "memberNameField")->setProperty("text", "李娜<b>");
        screenshot(chatView(), "circle-member-edit.png");
        click(chatView(), "memberEditOk");
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(chatView(), "circleChatNotice"), QString("编辑人员成功"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(find(item(chatView(), "memberRow_10003"), "memberName")
                                     ->property("text").toString().startsWith("李娜<b>"),
            kWaitMs);
        QCOMPARE(circles()->getCircleUserInfoByEkid(m_circleId, "10003").value("phone").toString(), QString("13800010003"));
        screenshot(chatView(), "circle-member-edited.png");

        QAction *remove = memberMenuEntry("10004", "删除成员");
        QVERIFY(remove);
        MessageBoxCloser agree(true);
        remove->trigger();
        closeMenu();
        QCOMPARE(agree.seen.size(), 1);
        QCOMPARE(agree.seen.first().text, QString("确定要删除该成员吗？"));
        QTRY_COMPARE_WITH_TIMEOUT(EkTest::itemText(chatView(), "circleChatNotice"), QString("删除人员成功"), kWaitMs);
        QVERIFY(m_x.waitForSignal("EkCircle.quitResult", OrgSteps::with({ { "type", 2 }, { "edittype", 2 } })));
        QTRY_VERIFY_WITH_TIMEOUT(!item(chatView(), "memberRow_10004"), kWaitMs);
        QTRY_COMPARE(EkTest::itemText(chatView(), "memberTitle"), QString("群组成员:3"));
        screenshot(chatView(), "circle-member-removed.png");

        click(chatView(), "memberAddButton");
        QQuickWindow *add = nullptr;
        QTRY_VERIFY((add = window("circleCreateView")) != nullptr && add->isExposed());
        QCOMPARE(add->title(), QString("添加群组成员"));
        // The circle's members are picked already.
        QCOMPARE(add->property("chosen").value<QObject *>()->property("count").toInt(), 3);
        QVERIFY(EkTest::retypeText(add, "memberSearchField", "liuyang", kWaitMs));
        QQuickItem *result = nullptr;
        QTRY_VERIFY((result = item(add, "memberResult0")) != nullptr && result->isVisible());
        click(add, result);
        QCOMPARE(add->property("chosen").value<QObject *>()->property("count").toInt(), 4);
        screenshot(add, "circle-member-add.png");
        click(add, "createOk");
        QTRY_VERIFY_WITH_TIMEOUT(!add->isVisible(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(item(chatView(), "memberRow_10004"), kWaitMs);
        QTRY_COMPARE(EkTest::itemText(chatView(), "memberTitle"), QString("群组成员:4"));
    }

    // Closing the view while a file waits asks first; agreeing ends the transfers. The circle
    // opens again from the list.
    void closingAsksWhileFilesWait()
    {
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, m_uploaded, 3, { "wait.txt", "39KB", "2017-01-18", "txt" }) });
        QTRY_COMPARE_WITH_TIMEOUT(circles()->getFileCount(m_circleId), 1, kWaitMs);
        QQuickWindow *view = chatView();
        QTRY_VERIFY(item(view, "fileTransView")->isVisible());
        view->close();
        QTRY_VERIFY(item(view, "closeQuestion")->isVisible());
        QCOMPARE(item(view, "closeQuestionText")->property("text").toString(),
            QString("如果关闭窗口，将会终止文件传送。是否关闭窗口？"));
        screenshot(view, "circle-close-question.png");
        click(view, "closeQuestionCancel");
        QTRY_VERIFY(!item(view, "closeQuestion")->isVisible());
        QVERIFY(chatView() == view);
        QCOMPARE(circles()->getFileCount(m_circleId), 1);
        view->close();
        QTRY_VERIFY(item(view, "closeQuestion")->isVisible());
        click(view, "closeQuestionOk");
        QTRY_VERIFY(!chatView());
        QCOMPARE(circles()->getFileCount(m_circleId), 0);

        QCOMPARE(openFromTheList(m_circleId), m_circleId);
    }

    // An offer to a circle whose window stays closed moves nothing: "注销" of the main view's menu
    // asks nothing about files and logs out. The next log-in finds the circle again.
    void logOutAsksNothingForAnOfferNotTaken()
    {
        QQuickWindow *view = chatView();
        QVERIFY(view);
        view->close();
        QTRY_VERIFY(!chatView());
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, m_uploaded, 3, { "未收.txt", "39KB", "2017-01-18", "txt" }) });
        QTRY_COMPARE_WITH_TIMEOUT(circles()->getFileCount(m_circleId), 1, kWaitMs);
        {
            MessageBoxCloser declines;
            QVERIFY(EkTest::activateWindow(mainWindow(), kWaitMs));
            QVERIFY(QmlDoorSteps::clickMainMenuEntry(QStringLiteral(" 注 销")));
            QTRY_VERIFY_WITH_TIMEOUT(!LoginController::getInstance()->getLogined(), kWaitMs);
            QVERIFY2(declines.seen.isEmpty(), qPrintable(declines.seen.value(0).text));
        }
        logInAgainToTheCircle();
    }

    // B mentions A while the circle's window is open; A reads it there and replies. After "注销"
    // and the next log-in the mention is not offered again.
    void aMentionReadInTheWindowStaysRead()
    {
        QQuickWindow *view = chatView();
        QVERIFY(view);
        QVERIFY(EkTest::activateWindow(view, kWaitMs));
        EK_CALL(m_b, "EkCircle.sendCircleMsg", { message(m_circleId, "@张伟 周报记得交", 0, { "10001" }) });
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::itemShown(view, "mentionAlert")
                && item(view, "mentionAlertText")->property("text").toString().endsWith("周报记得交"),
            kWaitMs);
        QVERIFY(EkTest::retypeText(view, "circleInput", "好的", kWaitMs));
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(m_c.waitForSignal("EkCircle.sigRecvCircleMsg", circleMessage("好的")));
        screenshot(view, "circle-mention-read-and-replied.png");

        const QString unread = "select count(*) from circlemsg where circleid = ? and send = 0 and atread = 0";
        QVERIFY(EkTest::activateWindow(mainWindow(), kWaitMs));
        QVERIFY(QmlDoorSteps::clickMainMenuEntry(QStringLiteral(" 注 销")));
        QTRY_VERIFY_WITH_TIMEOUT(!LoginController::getInstance()->getLogined(), kWaitMs);
        QCOMPARE(rows(unread, { m_circleId }), 0);
        logInAgainToTheCircle();
        QTRY_VERIFY(chatView()->isExposed());
        QVERIFY(!EkTest::itemShown(chatView(), "mentionAlert"));
        screenshot(chatView(), "circle-mention-read-after-log-in.png");
    }

    // B leaves (A, the administrator, keeps a notice); A asks in the chat view, then dissolves
    // from the list's menu: C hears it and A's data of the circle is gone.
    void leavingAndDissolving()
    {
        EK_CALL(m_b, "EkCircle.quitCircle", { QJsonObject { { "circleid", m_circleId.toInt() } } });
        QVERIFY(m_b.waitForSignal("EkCircle.quitResult", OrgSteps::with({ { "type", 0 }, { "result", 0 } })));
        QTRY_COMPARE_WITH_TIMEOUT(rows("select count(*) from authmsg where authinfo = '王芳已退出群组 产品讨论组'"), 1, kWaitMs);
        QCOMPARE(rows("select count(*) from circleuser where circleid = '" + m_circleId + "' and userekid = '10002'"), 0);

        QSignalSpy dissolved(circles(), &CircleController::cancelResult);
        QSignalSpy gone(circles(), &CircleController::recvCancelResult);
        QQuickWindow *view = chatView();
        // The user made the circle: its window offers dissolving.
        QTRY_COMPARE_WITH_TIMEOUT(item(view, "leaveButton")->property("text").toString(), QString("解散群组"), kWaitMs);
        click(view, "leaveButton");
        QTRY_VERIFY(item(view, "leaveConfirm")->isVisible());
        QCOMPARE(item(view, "leaveQuestion")->property("text").toString(), QString("确定要解散此群组？"));
        screenshot(view, "circle-dissolve-question.png");
        click(view, "leaveCancel");
        QTRY_VERIFY(!item(view, "leaveConfirm")->isVisible());

        QAction *dissolve = circleMenuEntry("解散群组");
        QVERIFY(dissolve);
        MessageBoxCloser agree(true);
        dissolve->trigger();
        closeMenu();
        QVERIFY(dissolved.count() || dissolved.wait(kWaitMs));
        // The window is destroyed by now, its deletion still pending: a collection meanwhile must
        // not tear it down before its items.
        qmlEngine(mainWindow())->collectGarbage();
        QCOMPARE(agree.seen.size(), 1);
        QCOMPARE(agree.seen.first().text, QString("确定要解散此群组吗？"));
        QTRY_COMPARE(item(mainWindow(), "mainNotice")->property("text").toString(), QString("解散成功"));
        QCOMPARE(dissolved.first().first().toMap().value("result").toInt(), 0);
        QVERIFY(m_c.waitForSignal("EkCircle.cancelResult", OrgSteps::with({ { "type", 1 } })));
        QTRY_COMPARE(gone.size(), 1);
        for (const char *table : { "circle", "circleuser", "circlemsg" })
            QCOMPARE(rows(QString("select count(*) from %1 where circleid = '%2'").arg(table, m_circleId)), 0);
        QCOMPARE(rows("select count(*) from authmsg where authinfo = '你已解散群组 产品讨论组'"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!item(mainWindow(), "orgCircle_" + m_circleId), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!chatView(), kWaitMs);
        screenshot(mainWindow(), "circle-dissolved.png");
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestCircleChatView)
#include "tst_circlechatview.moc"
