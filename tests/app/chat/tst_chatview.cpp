#include "cdatabase.h"
#include "testscene.h"
#include "chatcontroller.h"
#include "core.h"
#include "desktopcatcher.h"
#include "messageboxcloser.h"
#include "entrypointsteps.h"
#include "inputmenusteps.h"
#include "ekenterprise.h"
#include "ekvnc.h"
#include "ekprocesstask.h"
#include "grouptranscontroller.h"
#include "ekmessage.h"
#include "ekfiletrans.h"
#include "ekfiletransitem.h"
#include "ekglobal.h"
#include "ekqmlprogrammain.h"
#include "ektransferpath.h"
#include "filelistmodel.h"
#include "ektimings.h"
#include "ekutils.h"
#include "harness.h"
#include "logincontroller.h"
#include "mediamsgcontent.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "orgsteps.h"
#include "filedialogsteps.h"
#include "injectedtone.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "screenshotcontroller.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

const QString kPassword = QStringLiteral("s3cret-seed");
const quint32 kAlice = 10001; // this process, the QML interface
const quint32 kBob = 10002;   // 王芳, peer 0
const QString kBobText = QStringLiteral("10002");
const QString kAliceText = QStringLiteral("10001");
const int kWaitMs = 30000;

using EkTest::centreOf;
using EkTest::click;
using EkTest::findItem;
using EkTest::itemShown;
using EkTest::itemText;
using EkTest::screenshot;
using EkTest::windowItem;
using ProgramSteps::count;
using ProgramSteps::qmlLoginWindow;
using ProgramSteps::qmlMainWindow;

// The share of the pixels two pictures of one size have alike.
double sameShare(const QImage &one, const QImage &other)
{
    if (one.size() != other.size() || one.isNull())
        return 0;
    const QImage a = one.convertToFormat(QImage::Format_RGB32);
    const QImage b = other.convertToFormat(QImage::Format_RGB32);
    qint64 alike = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            alike += a.pixel(x, y) == b.pixel(x, y);
    }
    return double(alike) / (qint64(a.width()) * a.height());
}

// The shown row of the user's other device in the organisation tab; null while there is none.
QQuickItem *deviceRow(QQuickWindow *main)
{
    QList<QQuickItem *> pending { main->contentItem() };
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName().startsWith(QLatin1String("treeRow_device_")) && item->isVisible())
            return item;
        pending += item->childItems();
    }
    return nullptr;
}

// The newest record of the conversation with B, by column name.
QVariantMap newest(bool sent)
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare("select id, msgid, content, msgstate, sign, nodesplay, msgtype from msgrecord where ekid = ? and "
                  "send = ? order by id desc limit 1");
    query.addBindValue(kBobText);
    query.addBindValue(sent ? 1 : 0);
    QVariantMap row;
    if (query.exec() && query.next()) {
        for (const char *column : { "id", "msgid", "content", "msgstate", "sign", "nodesplay", "msgtype" })
            row.insert(QLatin1String(column), query.value(QLatin1String(column)));
    }
    return row;
}

int stateOf(int id)
{
    return count("select msgstate from msgrecord where id = ?", { id });
}

QJsonObject message(int type, const QString &text, const QStringList &extra = {})
{
    return { { "contact", QJsonObject { { "ekid", double(kAlice) }, { "status", 2 } } },
        { "uuid", QUuid::createUuid().toString() }, { "msg", text }, { "type", type },
        { "extraList", QJsonArray::fromStringList(extra) } };
}

std::function<bool(const QJsonArray &)> status(const QString &uuid, int code)
{
    return OrgSteps::with({ { "uuid", QUuid(uuid).toString() }, { "status", code } });
}

} // namespace

// The QML chat on a real X server against the stand-in: 张伟 (A) in this process, 王芳 (B) a test
// peer, and 张伟 on another device a second peer.
class TestChatView : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    // The bytes of the pictures B uploaded, by name.
    QHash<QString, qint64> m_uploadedSizes;
    PeerProcess *m_bob = nullptr;
    PeerProcess *m_aliceElsewhere = nullptr;
    QTemporaryDir m_stubs;
    QStringList m_questions;
    // The file B offered and A received, once received.
    int m_receivedFile = 0;

    QQuickWindow *chatWindow()
    {
        return ProgramSteps::qmlChatWindow(kBobText);
    }

    // The file transfer lists the chat controller keeps for B.
    static int bobsFileLists()
    {
        int lists = 0;
        for (FileListModel *list : ChatController::getInstance()->findChildren<FileListModel *>(QString(), Qt::FindDirectChildrenOnly))
            lists += list->id() == kBobText && list->kind() == 3;
        return lists;
    }

    // The row of a record in the chat view, scrolled into sight; null when the view has none.
    QQuickItem *rowItem(int id)
    {
        QQuickItem *list = windowItem(chatWindow(), "recordList");
        const QModelIndex index = ChatController::getInstance()->getModelIndexByMsgId(kBobText, 0, recordUuid(id));
        if (!list || !index.isValid())
            return nullptr;
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index.row()), Q_ARG(int, 1));
        return windowItem(chatWindow(), QStringLiteral("record_%1").arg(id));
    }

    static QString recordUuid(int id)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        query.prepare("select msgid from msgrecord where id = ?");
        query.addBindValue(id);
        return query.exec() && query.next() ? query.value(0).toString() : QString();
    }

    // Whether the chat shows both records, the first before the second (its model lists the newest
    // first).
    static bool recordsInOrder(int first, int second)
    {
        ChatController *chat = ChatController::getInstance();
        const int newer = chat->getModelIndexByMsgId(kBobText, 0, recordUuid(second)).row();
        return newer >= 0 && chat->getModelIndexByMsgId(kBobText, 0, recordUuid(first)).row() > newer;
    }

    // A named item in a record's row, looked up afresh (a reload replaces the rows); null while the
    // row or the item is missing.
    QQuickItem *rowPart(int id, const QString &name)
    {
        QQuickItem *row = rowItem(id);
        return row ? findItem(row, name) : nullptr;
    }

    // Right-clicks a record's bubble once it shows (a reload makes its row anew): one click, so one
    // menu. A QTRY_VERIFY around the click would click again on each of its checks.
    bool rightClickRecord(int id)
    {
        return QTest::qWaitFor([this, id] { return EkTest::clickItem(chatWindow(), rowPart(id, "bubble"), Qt::RightButton); },
            kWaitMs);
    }

    bool rowPartShown(int id, const QString &name)
    {
        QQuickItem *part = rowPart(id, name);
        return part && part->isVisible();
    }

    // A property of a named item in a record's row; invalid while the item is missing.
    QVariant rowProperty(int id, const QString &name, const char *property)
    {
        QQuickItem *part = rowPart(id, name);
        return part ? part->property(property) : QVariant();
    }

    // The text of a named item in a record's row, empty when there is none.
    QString rowText(int id, const QString &name) { return rowProperty(id, name, "text").toString(); }

    // "群发" of the main view; the group-sending window it shows.
    QQuickWindow *openGroupSending()
    {
        auto *main = qobject_cast<QQuickWindow *>(WindowController::getInstance()->getMainWindow());
        if (!main || !EkTest::activateWindow(main, kWaitMs) || !EkTest::clickNamed(main, "groupSendButton"))
            return nullptr;
        QQuickWindow *group = nullptr;
        QTest::qWaitFor([&group] { return (group = EkTest::shownWindow("groupTransView")) && group->isExposed(); }, kWaitMs);
        return group;
    }

    // The group window opened anew, nothing ticked: one left open is closed first.
    QQuickWindow *freshGroupSending()
    {
        if (QQuickWindow *open = EkTest::shownWindow("groupTransView")) {
            open->close();
            if (!QTest::qWaitFor([] { return !EkTest::shownWindow("groupTransView"); }, kWaitMs))
                return nullptr;
        }
        return openGroupSending();
    }

    static int groupSendingWindows()
    {
        int windows = 0;
        for (QWindow *top : QGuiApplication::topLevelWindows())
            windows += top->objectName() == "groupTransView" && top->isVisible();
        return windows;
    }

    // The state text under a record's bubble in the chat view.
    QString shownState(int id) { return rowPartShown(id, "recordState") ? rowText(id, "recordState") : QString(); }

    void typeAndSend(const QString &text)
    {
        pressReturnAfter(text);
        QTRY_COMPARE(windowItem(chatWindow(), "chatInput")->property("text").toString(), QString());
    }

    void pressReturnAfter(const QString &text)
    {
        QQuickWindow *window = chatWindow();
        QVERIFY(window);
        window->requestActivate();
        QTRY_VERIFY(window->isActive());
        QQuickItem *input = windowItem(window, "chatInput");
        QVERIFY(input);
        input->forceActiveFocus();
        input->setProperty("text", text);
        QTest::keyClick(window, Qt::Key_Return);
    }

    static bool answerFileDialog(const QString &folder, const QStringList &names)
    {
        return EkTest::answerFileDialog(folder, names, kWaitMs);
    }

    // B's file on the file server; its name there.
    QString uploadByBob(const QString &path)
    {
        const int id = m_bob->invoke("EkFileTrans.uploadFile", { path, "", QUuid::createUuid().toString(), 2 }).result.toInt(-1);
        return OrgSteps::firstObject(m_bob->waitForSignal("EkFileTrans.onTransStatusChanged",
            [id](const QJsonArray &a) { return a.first()["transId"].toInt() == id && a.first()["status"].toInt() == 4; },
            kWaitMs)).value("remoteName").toString();
    }

    // B's file offered to A directly, its upload logged in at the file server and waiting; the
    // offer as sent and B's transfer id (empty and -1 when it failed).
    QPair<QJsonObject, int> directOfferFromBob(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_bob->home() + "/" + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return { {}, -1 };
        file.close();
        const QString uuid = QUuid::createUuid().toString();
        const int id = m_bob->invoke("EkFileTrans.uploadFile", { file.fileName(), "", uuid, 0 }).result.toInt(-1);
        const QJsonObject waiting = OrgSteps::firstObject(m_bob->waitForSignal("EkFileTrans.onTransStatusChanged",
            [id](const QJsonArray &a) { return a.first()["transId"].toInt() == id && a.first()["status"].toInt() == 9; },
            kWaitMs));
        if (id < 0 || waiting.isEmpty())
            return { {}, -1 };
        QJsonObject offer = message(3, waiting.value("remoteName").toString(),
            { name, EKSDK_NAMESPACE::EkUtils::getFileSize(bytes.size()), "2026-12-14", QFileInfo(name).suffix(), "0", "0" });
        offer.insert("uuid", uuid);
        return { fromBob(offer).isEmpty() ? QJsonObject() : offer, id };
    }

    // B's file of `size` bytes offered to A through the file server; the offer as sent, empty when
    // the sending failed.
    // sizeText: what the offer says of the size; empty: the size as it is.
    QJsonObject offerFromBob(const QString &name, int size, QString sizeText = QString())
    {
        QFile file(m_bob->home() + "/" + name);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QByteArray(size, char('a' + size % 26)));
        file.close();
        if (sizeText.isEmpty())
            sizeText = QString::number(size / 1024.0, 'f', 1) + "KB";
        const QJsonObject offer = message(3, uploadByBob(file.fileName()), { name, sizeText, "2026-12-14", "txt", "0", "2" });
        return OrgSteps::callFails(*m_bob, "EkMessage.sendMessage", { offer }).isEmpty() ? offer : QJsonObject();
    }

    // Files of the given sizes in the stub folder; their names.
    QStringList makeFiles(const QString &stem, int howMany, int size)
    {
        QStringList names;
        for (int i = 0; i < howMany; ++i) {
            QFile file(m_stubs.filePath(QString("%1%2.txt").arg(stem).arg(i)));
            if (!file.open(QIODevice::WriteOnly))
                return {};
            file.write(QByteArray(size + i, char('a' + i)));
            names << QFileInfo(file).fileName();
        }
        return names;
    }

    // Ticks a colleague in the group window's tree, in his department: 王芳 in 客户端组 under
    // 研发部, 李娜 in 市场部, 刘洋 in 研发部.
    void tickColleague(QQuickWindow *group, const QString &ekid)
    {
        static const QHash<QString, QStringList> departments { { kBobText, { "2", "4" } }, { "10003", { "3" } },
            { "10004", { "2" } } };
        QVERIFY(QmlDoorSteps::showSelectionLevel(group, departments.value(ekid)));
        const QString row = "selectRow_" + ekid;
        QTRY_VERIFY(itemShown(group, row));
        click(group, row);
        QTRY_VERIFY(QmlDoorSteps::selectionTicked(group, row));
        QVERIFY(itemShown(group, "groupChosen_" + ekid));
    }

    // A list whose newest row is at the bottom, scrolled up to its oldest rows until no more join
    // (the group records are revealed as they are scrolled to).
    static bool toOldest(QQuickWindow *window, QQuickItem *list)
    {
        int seen = -1;
        return QTest::qWaitFor([&] {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            EkTest::waitForLayout(window);
            const int now = list->property("count").toInt();
            const bool settled = now == seen;
            seen = now;
            return settled;
        }, kWaitMs);
    }

    // The rows in sight in a list whose names start so, by name, with where each stands in it;
    // once the same two frames running (a picture laid out late moves the rows).
    static QHash<QString, qreal> rowsInSight(QQuickWindow *window, QQuickItem *list, const QString &prefix)
    {
        const auto read = [list, &prefix] {
            QHash<QString, qreal> rows;
            for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems()) {
                const qreal y = row->mapToItem(list, QPointF()).y();
                if (row->objectName().startsWith(prefix) && row->isVisible() && y + row->height() > 0 && y < list->height())
                    rows.insert(row->objectName(), y);
            }
            return rows;
        };
        QHash<QString, qreal> seen;
        QHash<QString, qreal> now;
        QTest::qWaitFor([&] {
            EkTest::waitForLayout(window);
            now = read();
            const bool settled = now == seen;
            seen = now;
            return settled;
        }, kWaitMs);
        return now;
    }

    // Clicks a list's link at its oldest end once it stands in sight (pictures laid out late move
    // it), once.
    static bool clickOldestLink(QQuickWindow *window, QQuickItem *list, const QString &link)
    {
        return QTest::qWaitFor([&] {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            EkTest::waitForLayout(window);
            return EkTest::clickItem(window, windowItem(window, link));
        }, kWaitMs);
    }

    // Older rows loaded with a list's link (at the top) until the list is half as tall again as it
    // shows, then once more: the rows read stay where they were, the newer ones below them.
    void olderRowsKeepThePlace(QQuickWindow *window, const QString &listName, const QString &link, const QString &prefix)
    {
        QQuickItem *list = windowItem(window, listName);
        QVERIFY(list);
        for (int turns = 0; turns < 20; ++turns) {
            QVERIFY(toOldest(window, list));
            if (list->property("contentHeight").toDouble() > list->height() * 3 / 2)
                break;
            QVERIFY2(clickOldestLink(window, list, link), qPrintable(listName + ": too few rows"));
        }
        QVERIFY(toOldest(window, list));
        const QHash<QString, qreal> before = rowsInSight(window, list, prefix);
        QVERIFY(before.size() >= 2);
        const int rows = list->property("count").toInt();
        QVERIFY(clickOldestLink(window, list, link));
        QTRY_VERIFY(list->property("count").toInt() > rows);
        // Each row read is where it was; an older one may come into the space the link left.
        const QHash<QString, qreal> after = rowsInSight(window, list, prefix);
        for (auto row = before.cbegin(); row != before.cend(); ++row) {
            QVERIFY2(after.contains(row.key()), qPrintable(QStringList(after.keys()).join(",")));
            QVERIFY2(qAbs(after.value(row.key()) - row.value()) <= 1,
                qPrintable(QString("%1: %2, was %3").arg(row.key()).arg(after.value(row.key())).arg(row.value())));
        }
    }

    // The next message of that type B gets whose first extra (the file name) the test accepts.
    QJsonObject bobGetsFile(int type, const std::function<bool(const QString &)> &name)
    {
        return OrgSteps::firstObject(m_bob->waitForSignal("EkMessage.onGetMessage", [type, name](const QJsonArray &a) {
            return a.first()["type"].toInt() == type && name(a.first()["extraList"].toArray().first().toString());
        }));
    }


    // Ctrl+V in a window's text box (the group window's unless named).
    static void pasteInto(QQuickWindow *window, const char *box = "groupInput")
    {
        QQuickItem *input = windowItem(window, box);
        QVERIFY(input);
        window->requestActivate();
        QTRY_VERIFY(window->isActive());
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    }

    // Both sides send and fetch files through the stand-in's file server; false when B was not told.
    bool useTheStandInsFileServer()
    {
        const int filePort = m_harness.server().port("file");
        if (!OrgSteps::callFails(*m_bob, "DataManager.setFileServer", { "127.0.0.1", filePort }).isEmpty())
            return false;
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerHost = QStringLiteral("127.0.0.1");
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort = quint16(filePort);
        return true;
    }

    // The name of A's newest picture sent to B, as stored.
    static QString newestPictureName()
    {
        return ProgramSteps::row("select localname from filemsg where msgid = (select max(id) from msgrecord where ekid = "
                                 "'10002' and send = 1 and msgtype = 2) and category = 0",
            {})
            .value("localname")
            .toString();
    }
    static std::function<bool(const QString &)> nameIs(const QString &wanted)
    {
        return [wanted](const QString &name) { return !wanted.isEmpty() && name == wanted; };
    }

    // The remote-desktop questions are noted and answered 确定 at once.
    void answerQuestionsAtOnce()
    {
        ChatController::getInstance()->setQuestion([this](const QString &title, const QString &text) {
            m_questions << title + "|" + text;
            return int(QMessageBox::Ok);
        });
    }

    // The remote-desktop question box in sight, or null.
    static QWidget *shownRemoteQuestion()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "remoteDesktopQuestion" && window->isVisible())
                return window;
        }
        return nullptr;
    }

    // The remote-desktop commands of that kind B got from A so far.
    int controlsBobGot(const QString &command) const
    {
        return m_bob->signalCount("EkMessage.onGetMessage", [command](const QJsonArray &a) {
            return a.first()["extraList"].toArray().first().toString() == command;
        });
    }

    // "远程控制" in the chat window; the request B gets: "require", the relay's host and port.
    QJsonArray askToControlBob()
    {
        if (!EkTest::activateWindow(chatWindow(), kWaitMs) || !EkTest::clickNamed(chatWindow(), "remoteControlButton"))
            return {};
        return OrgSteps::firstObject(m_bob->waitForSignal("EkMessage.onGetMessage", [](const QJsonArray &a) {
            return a.first()["extraList"].toArray().first().toString() == "require";
        })).value("extraList").toArray();
    }

    // The history view a click on that item of the chat window opens; null when it does not show.
    QQuickWindow *historyFrom(const char *item)
    {
        if (!EkTest::clickNamed(chatWindow(), item))
            return nullptr;
        QQuickWindow *history = nullptr;
        (void)QTest::qWaitFor([&] { return (history = EkTest::shownWindow("chatHistoryView")) && history->isExposed(); }, kWaitMs);
        return history && history->isExposed() ? history : nullptr;
    }

    // B's message to A, stored by A; its record.
    QVariantMap fromBob(const QJsonObject &sent)
    {
        if (!OrgSteps::callFails(*m_bob, "EkMessage.sendMessage", { sent }).isEmpty())
            return {};
        const QString uuid = QUuid(sent.value("uuid").toString()).toString();
        if (!QTest::qWaitFor([&] { return newest(false).value("msgid").toString() == uuid; }, kWaitMs))
            return {};
        return newest(false);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramSteps::waitForGlobalInit());
        // At the harness's scale the peers' transfers time out after a fraction of a second, which
        // a loaded machine exceeds, and a missed heartbeat or two sends a peer into a re-login.
        QVERIFY2(m_harness.start(2, { "--seed-password", kPassword }, Harness::realTimings()),
            qPrintable(m_harness.errorText()));
        m_bob = &m_harness.peer(0);
        m_aliceElsewhere = &m_harness.peer(1);
        DevServerProcess &server = m_harness.server();
        ProgramSteps::useServer(server);
        Utils *utils = Utils::getInstance();
        utils->writeConfig("staticHost", "map", QStringLiteral("http://127.0.0.1:%1").arg(server.port("site")));
        utils->writeConfig("relayHost", "remotedesktop", "127.0.0.1");
        utils->writeConfig("relayPort", "remotedesktop", server.port("relay"));
        utils->writeConfig("server", "remotedesktop", EkTest::writeRecordingStub(m_stubs.filePath("alice-server")));
        // A's viewer stays until its input ends, as a viewer stays until its window is closed.
        QFile viewer(m_stubs.filePath("alice-viewer"));
        QVERIFY(viewer.open(QIODevice::WriteOnly));
        viewer.write("#!/bin/sh\nread line\n");
        viewer.close();
        QVERIFY(viewer.setPermissions(viewer.permissions() | QFileDevice::ExeOwner));
        utils->writeConfig("viewer", "remotedesktop", viewer.fileName());
        utils->writeConfig("serverConnectArgs", "remotedesktop", QStringList { "-connect", "{host}", "{port}" });
        answerQuestionsAtOnce();
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
        // The other device logs in first: a later log-in of the same kind tells the earlier ones.
        QCOMPARE(OrgSteps::logIn(*m_aliceElsewhere, "zhangwei", kPassword).value("result").toInt(-1), 0);
        for (const QString &key : { QStringLiteral("relayPort"), QStringLiteral("viewer") }) {
            const QVariant value = key == "relayPort"
                ? QVariant(server.port("relay"))
                : QVariant(EkTest::writeRecordingStub(m_stubs.filePath("bob-viewer")));
            EK_CALL(*m_bob, "PeerMedia.setConfig", { "remotedesktop", key, QJsonValue::fromVariant(value) });
        }

        QVERIFY(qmlLoginWindow());
        QTRY_VERIFY_WITH_TIMEOUT(qmlLoginWindow()->isExposed(), 10000);
        QCOMPARE(ProgramSteps::logInThroughView("13800010001@1001", kPassword, kWaitMs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(qmlMainWindow() && qmlMainWindow()->isExposed(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(count("select count(*) from emp where ekid = '10002'") == 1, kWaitMs);
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // Double click in the tree opens the chat, which asks for 60 records of history.
    void treeOpensTheChatAndItsHistory()
    {
        QSignalSpy history(EKSDK_NAMESPACE::EkMessage::getInstance(), &EKSDK_NAMESPACE::EkMessage::recvRoamMsg);
        click(qmlMainWindow(), "orgTab");
        for (const QString &row : { QStringLiteral("treeRow_dept2"), QStringLiteral("treeRow_dept4") }) {
            QTRY_VERIFY_WITH_TIMEOUT(windowItem(qmlMainWindow(), row), kWaitMs);
            click(qmlMainWindow(), row);
        }
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(qmlMainWindow(), "treeRow_10002"), kWaitMs);
        QTest::mouseDClick(qmlMainWindow(), Qt::LeftButton, Qt::NoModifier, centreOf(windowItem(qmlMainWindow(), "treeRow_10002")));
        QTRY_VERIFY_WITH_TIMEOUT(chatWindow() && chatWindow()->isExposed(), kWaitMs);
        QCOMPARE(windowItem(chatWindow(), "chatTitle")->property("text").toString(), QString("王芳"));
        QTRY_VERIFY_WITH_TIMEOUT(!history.isEmpty(), kWaitMs);
        QCOMPARE(history.first().first().toMap().value("result").toInt(), 0);
        screenshot(chatWindow(), "chatview-opened.png");
    }

    // A chat window 420 pixels wide wraps its tools: "回执" stays in sight and works.
    void narrowWindowKeepsItsTools()
    {
        QQuickWindow *chat = chatWindow();
        QVERIFY(chat);
        const int width = chat->width();
        // The window reads its new width at once; its content takes it once the X server has
        // resized the window.
        chat->resize(420, chat->height());
        QTRY_COMPARE(chat->contentItem()->width(), 420.0);
        EkTest::waitForLayout(chat);
        QQuickItem *receipt = windowItem(chat, "receiptSwitch");
        QVERIFY(receipt && receipt->isVisible());
        const QRectF shown = receipt->mapRectToScene(QRectF(0, 0, receipt->width(), receipt->height()));
        QVERIFY2(shown.right() <= chat->width() && shown.left() >= 0, qPrintable(QString::number(shown.right())));
        screenshot(chat, "chatview-narrow-tools.png");
        click(chat, "receiptSwitch");
        QTRY_VERIFY(receipt->property("checked").toBool());
        click(chat, "receiptSwitch");
        QTRY_VERIFY(!receipt->property("checked").toBool());
        chat->resize(width, chat->height());
        QTRY_COMPARE(chat->contentItem()->width(), qreal(width));
    }

    void sentTextFollowsItsStates()
    {
        typeAndSend(QStringLiteral("你好，王芳 hello"));
        const QJsonObject got = OrgSteps::firstObject(
            m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "你好，王芳 hello" } })));
        QVERIFY(!got.isEmpty());
        const QVariantMap sent = newest(true);
        const int id = sent.value("id").toInt();
        QCOMPARE(QUuid(got.value("uuid").toString()), QUuid(sent.value("msgid").toString()));
        // Passed on to B's live connection: the server's receipt, 2.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), 2, kWaitMs);
        QTRY_COMPARE(shownState(id), QString("已发送"));
        screenshot(chatWindow(), "chatview-sent.png");
        const QString device = got.value("msgid").toString();
        EK_CALL(*m_bob, "EkMessage.sendCCReply", { double(kAlice), 0, got.value("uuid"), device });
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), 1, kWaitMs);
        QTRY_COMPARE(shownState(id), QString("已送达"));
        // B opens it: read.
        EK_CALL(*m_bob, "EkMessage.sendCCReply", { double(kAlice), 2, got.value("uuid"), device });
        QTRY_COMPARE_WITH_TIMEOUT(shownState(id), QString("已读"), kWaitMs);
        screenshot(chatWindow(), "chatview-read.png");

        // B off line: kept by the service, an offline message, handed over at B's next log-in.
        EK_CALL(*m_bob, "EkGlobal.logout");
        QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStatEkid(kBobText), 1, kWaitMs);
        typeAndSend(QStringLiteral("你不在线"));
        const int offline = newest(true).value("id").toInt();
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(offline), 4, kWaitMs);
        QTRY_COMPARE(shownState(offline), QString("(离线消息)"));
        screenshot(chatWindow(), "chatview-offline.png");
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "你不在线" } })));
    }

    void longTextLeavesInTwoRecords()
    {
        const int before = count("select count(*) from msgrecord where ekid = '10002' and send = 1");
        QString text;
        for (int i = 0; i < 1000; ++i)
            text += QChar(0x4e00 + i % 100);
        typeAndSend(text);
        QTRY_COMPARE(count("select count(*) from msgrecord where ekid = '10002' and send = 1"), before + 2);
        QCOMPARE(count("select count(*) from msgrecord where ekid = '10002' and send = 1 and length(content) = 900"), 1);
        QCOMPARE(count("select count(*) from msgrecord where ekid = '10002' and send = 1 and length(content) = 100"), 1);
        QVERIFY(m_bob->waitForSignal(
            "EkMessage.onGetMessage", [](const QJsonArray &a) { return a.first()["msg"].toString().size() == 900; }));
        QVERIFY(m_bob->waitForSignal(
            "EkMessage.onGetMessage", [](const QJsonArray &a) { return a.first()["msg"].toString().size() == 100; }));
        screenshot(chatWindow(), "chatview-long-text.png");
    }

    // A text still sending when the heartbeats stop times out; sent while off line it is not sent
    // at all, and the resend link sends it once the user is back.
    void lostConnectionAndResend()
    {
        DevServerProcess &server = m_harness.server();
        const auto fastHeartbeat = ProgramSteps::timingsScaledTo(0.1);
        EKSDK_NAMESPACE::EkMessage *messages = EKSDK_NAMESPACE::EkMessage::getInstance();
        const auto restore = qScopeGuard([&server, messages] {
            messages->setIsAutoResend(true);
            server.control("message-silence off");
            server.control("unmute-heartbeat");
        });
        // A loss of the busy machine's own, just before, would leave the client in re-login mode,
        // where the muted heartbeats are never reported lost: start from a session that beats.
        QSignalSpy heart(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::HeartStat);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::sessionBeats(), kWaitMs);
        // The library's own last resend would end the text with "not sent" on a timer of its own,
        // before or after the heartbeats run out; here the lost connection alone decides.
        messages->setIsAutoResend(false);
        server.control("message-silence on");
        typeAndSend(QStringLiteral("没有回音"));
        const int silent = newest(true).value("id").toInt();
        QCOMPARE(stateOf(silent), 0);
        QVERIFY(ProgramSteps::muteOwnHeartbeats(m_harness.server()));
        QTRY_VERIFY_WITH_TIMEOUT(heart.contains(QVariantList { 1 }), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(silent), 7, kWaitMs);
        QTRY_COMPARE(shownState(silent), QString("发送超时"));
        messages->setIsAutoResend(true);

        // Off line now: the view refuses and keeps the text; the controller reports 6.
        pressReturnAfter(QStringLiteral("离线时发送"));
        QVERIFY(windowItem(chatWindow(), "warningBar")->isVisible());
        QCOMPARE(windowItem(chatWindow(), "chatInput")->property("text").toString(), QString("离线时发送"));
        windowItem(chatWindow(), "chatInput")->setProperty("text", QString());
        QCOMPARE(windowItem(chatWindow(), "warningText")->property("text").toString(),
            QString("您已处于离线状态，无法发送信息，请上线后再次尝试"));
        ChatController::getInstance()->sendMsg(kBobText, QStringLiteral("离线时发送"));
        const int unsent = newest(true).value("id").toInt();
        QTRY_COMPARE(stateOf(unsent), 6);
        QTRY_VERIFY(rowPartShown(unsent, "resendLink"));
        screenshot(chatWindow(), "chatview-unsent.png");

        server.control("message-silence off");
        server.control("unmute-heartbeat");
        QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStat(), 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(EKSDK_NAMESPACE::EkGlobal::getInstance()->getLoginStatus() == 1, kWaitMs);
        QTRY_VERIFY(rowItem(unsent));
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(unsent, "resendLink")));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(unsent), 2, kWaitMs);
        QCOMPARE(count("select count(*) from msgrecord where content = '离线时发送'"), 1);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "离线时发送" } })));
        screenshot(chatWindow(), "chatview-resent.png");
    }

    void unansweredTextEnds_data()
    {
        QTest::addColumn<bool>("answeredLate");
        QTest::newRow("answered after a wait") << true;
        QTest::newRow("never answered") << false;
    }

    // A text the service takes and leaves unanswered while the link stays up (its heartbeats
    // answered) does not keep spinning: it ends as sent once the service answers a copy sent again,
    // or as timed out with the resend link after the last one, which sends it.
    void unansweredTextEnds()
    {
        QFETCH(bool, answeredLate);
        DevServerProcess &server = m_harness.server();
        const auto fastResends = ProgramSteps::timingsScaledTo(0.1);
        const QRegularExpression unanswered(
            QStringLiteral("^organisation message ekid=%1 unanswered \\(silence\\)$").arg(kAlice));
        const int before = server.countLogLines(unanswered);
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::sessionBeats(), kWaitMs);
        QSignalSpy heart(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::HeartStat);
        server.control("message-silence on");
        const auto answerAgain = qScopeGuard([&server] { server.control("message-silence off"); });
        const QString text = answeredLate ? QStringLiteral("服务稍后才回") : QStringLiteral("服务一直不回");
        QSignalSpy statuses(EKSDK_NAMESPACE::EkMessage::getInstance(), &EKSDK_NAMESPACE::EkMessage::onGetMessageStatus);
        typeAndSend(text);
        const QVariantMap record = newest(true);
        const int id = record.value("id").toInt();
        const QUuid uuid(record.value("msgid").toString());
        QVERIFY(server.waitForLog(unanswered, before + 1, kWaitMs));
        if (answeredLate) {
            QCOMPARE(shownState(id), QString("发送中"));
            server.control("message-silence off");
            QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", text } })));
            QTRY_COMPARE_WITH_TIMEOUT(shownState(id), QString("已发送"), kWaitMs);
            QVERIFY(!rowPartShown(id, "resendLink"));
            QVERIFY(!heart.contains(QVariantList { 1 }));
            screenshot(chatWindow(), "chatview-answered-late.png");
            return;
        }
        // The library gives it up (not by the view's own timer of a row left sending).
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(statuses.cbegin(), statuses.cend(),
                                     [&uuid](const QList<QVariant> &signal) {
                                         const auto status = signal.at(0).value<EKSDK_NAMESPACE::EkMessageStatusArgs>();
                                         return status.uuid == uuid && status.status == 6;
                                     }),
            kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownState(id), QString("发送超时"), kWaitMs);
        QTRY_VERIFY(rowPartShown(id, "resendLink"));
        QVERIFY(!heart.contains(QVariantList { 1 }));
        QCOMPARE(OnlineStatController::getInstance()->getOnlineStat(), 0);
        screenshot(chatWindow(), "chatview-unanswered.png");

        server.control("message-silence off");
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(id, "resendLink")));
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", text } })));
        QTRY_COMPARE_WITH_TIMEOUT(
            count("select msgstate from msgrecord where content = ? and send = 1", { text }), 2, kWaitMs);
        QCOMPARE(count("select count(*) from msgrecord where content = ? and send = 1", { text }), 1);
    }

    // The service holds the answers to a text past the library's last wait (hold 87/20): the row
    // says "发送超时" with the resend link, and a click on it sends the text again, held as well.
    // Once the service answers every copy, the same row says what its receipts say (已发送 or
    // 已送达) without the link, and B has the text once.
    void textAnsweredAfterTheGiveUpIsShownSent()
    {
        DevServerProcess &server = m_harness.server();
        const auto fastResends = ProgramSteps::timingsScaledTo(0.1);
        const QRegularExpression held(QStringLiteral("^command 87/20 held$"));
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::sessionBeats(), kWaitMs);
        const int before = server.countLogLines(held);
        server.control("hold 87/20 on");
        const auto answer = qScopeGuard([&server] { server.control("hold 87/20 off"); });
        const QString text = QStringLiteral("服务压着才回");
        typeAndSend(text);
        const int id = newest(true).value("id").toInt();
        QVERIFY(server.waitForLog(held, before + 1, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(shownState(id), QString("发送超时"), kWaitMs);
        QTRY_VERIFY(rowPartShown(id, "resendLink"));
        screenshot(chatWindow(), "chatview-held-given-up.png");

        const int heldBefore = server.countLogLines(held);
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(id, "resendLink")));
        QVERIFY(server.waitForLog(held, heldBefore + 1, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(shownState(id), QString("发送超时"), kWaitMs);

        QVERIFY(server.control("hold 87/20 off").value("answered").toInt() >= 2);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", text } })));
        QTRY_VERIFY_WITH_TIMEOUT(QStringList({ "已发送", "已送达" }).contains(shownState(id)), kWaitMs);
        QVERIFY(!rowPartShown(id, "resendLink"));
        QCOMPARE(newest(true).value("id").toInt(), id);
        QCOMPARE(count("select count(*) from msgrecord where content = ? and send = 1", { text }), 1);
        screenshot(chatWindow(), "chatview-held-answered.png");
        // Once B has the line written after it, the copies sent again have all reached B: as one.
        typeAndSend(QStringLiteral("压着之后"));
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "压着之后" } })));
        QCOMPARE(m_bob->signalCount("EkMessage.onGetMessage", OrgSteps::with({ { "msg", text } })), 1);
    }

    // B's text handed over twice (a lost receipt): one record, two receipts; its mark-up shows as typed.
    void redeliveredMessageIsStoredOnce()
    {
        const QString hostile = QStringLiteral("<b>粗</b><img src=http://127.0.0.1:1/x.png>&lt;");
        const QJsonObject sent = message(0, hostile);
        const QVariantMap stored = fromBob(sent);
        QCOMPARE(stored.value("content").toString(), hostile);
        const QString uuid = sent.value("uuid").toString();
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessageStatus", status(uuid, 1)));
        // To both of A's devices again.
        QCOMPARE(m_harness.server().control("redeliver 10002").value("sessions").toInt(), 2);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessageStatus", status(uuid, 1)));
        QCOMPARE(count("select count(*) from msgrecord where msgid = ?", { QUuid(uuid).toString() }), 1);
        QTRY_VERIFY(rowText(stored.value("id").toInt(), "textBubble").contains("&lt;b&gt;"));
        screenshot(chatWindow(), "chatview-hostile-text.png");
    }

    // B's text of three lines shows on three lines; the stored text keeps its breaks.
    void multiLineTextKeepsItsLines()
    {
        const QString text = QStringLiteral("第一行\n第二行 <b>\r\n第三行");
        const QVariantMap stored = fromBob(message(0, text));
        QCOMPARE(stored.value("content").toString(), text);
        const int id = stored.value("id").toInt();
        QTRY_VERIFY(rowPart(id, "textBubble"));
        QTRY_COMPARE(rowProperty(id, "textBubble", "lineCount").toInt(), 3);
        QVERIFY(rowText(id, "textBubble").contains("第二行 &lt;b&gt;"));
        screenshot(chatWindow(), "chatview-three-lines.png");
        // Deleted again: the history's pages below count the records before it.
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(id, "bubble"), Qt::RightButton));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("删除"));
        QTRY_COMPARE_WITH_TIMEOUT(count("select nodesplay from msgrecord where id = ?", { id }), 2, kWaitMs);
    }

    // A text the user sent from his other device: a sent record of this conversation, unacknowledged.
    void ownTextFromAnotherDevice()
    {
        QJsonObject text = message(0, QStringLiteral("另一台设备发的"));
        text.insert("contact", QJsonObject { { "ekid", double(kBob) }, { "status", 2 } });
        EK_CALL(*m_aliceElsewhere, "EkMessage.sendMessage", { text });
        QTRY_COMPARE_WITH_TIMEOUT(newest(true).value("content").toString(), QString("另一台设备发的"), kWaitMs);
        const QVariantMap copy = newest(true);
        QCOMPARE(copy.value("msgstate").toInt(), 1);
        QCOMPARE(QUuid(copy.value("msgid").toString()), QUuid(text.value("uuid").toString()));
        QTRY_VERIFY(rowItem(copy.value("id").toInt()));
        screenshot(chatWindow(), "chatview-own-device.png");
    }

    // A note to the user's other device, from its row in the organisation tab: the service hands
    // it to every session of the account, this one too; here it stays the one sent record, with
    // no received copy "[来自…]" beside it.
    void noteToTheOtherDeviceShowsOnce()
    {
        QQuickWindow *main = qmlMainWindow();
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        click(main, "orgTab");
        // The tab keeps the department the tree opened earlier: back up to the top, where the
        // devices are.
        for (int up = 0; up < 5 && itemShown(main, "treeBack"); ++up)
            click(main, "treeBack");
        QVERIFY(!itemShown(main, "treeBack"));
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = deviceRow(main)) != nullptr, kWaitMs);
        QVERIFY(EkTest::clickItem(main, row, Qt::LeftButton, true));
        QQuickWindow *note = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((note = EkTest::shownWindow(QStringLiteral("chatView_%1").arg(kAlice))) && note->isExposed(), kWaitMs);
        QVERIFY(EkTest::activateWindow(note, kWaitMs));
        QQuickItem *input = windowItem(note, "chatInput");
        input->forceActiveFocus();
        input->setProperty("text", QStringLiteral("给另一台设备"));
        QTest::keyClick(note, Qt::Key_Return);
        QVERIFY(m_aliceElsewhere->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "给另一台设备" } })));
        // The service's receipt follows its copy to this session on the same connection: once the
        // record left "sending", the copy has been handled.
        const QString sentRow = "select id from msgrecord where ekid = ? and send = 1 and content = ?";
        int sent = 0;
        QTRY_VERIFY_WITH_TIMEOUT((sent = count(sentRow, { QString::number(kAlice), QStringLiteral("给另一台设备") })) > 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(stateOf(sent) != 0, kWaitMs);
        QCOMPARE(count("select count(*) from msgrecord where content like ?", { QStringLiteral("给另一台设备%") }), 1);
        const QStringList shown = EkTest::visibleTexts(note, "textBubble");
        QVERIFY2(shown.filter("给另一台设备").size() == 1, qPrintable(shown.join(" | ")));
        screenshot(note, "chatview-device-note.png");
        note->close();
        QTRY_VERIFY(!EkTest::shownWindow(QStringLiteral("chatView_%1").arg(kAlice)));
    }

    void cardsLocationAndShakeShow()
    {
        // A card in its text form, and one through the card facade.
        const QVariantMap card = fromBob(message(255, QStringLiteral("赵六:男:经理:ACME:北京:13800010004")));
        QCOMPARE(card.value("content").toString(), QString("[赵六的名片]"));
        QCOMPARE(count("select category from cardmsg where msgid = ?", { card.value("id") }), 1);
        QTRY_COMPARE(rowText(card.value("id").toInt(), "cardName"), QString("赵六"));

        const QVariantMap place = fromBob(message(5, QStringLiteral("北京站 <b>东</b>"), { "39.9029", "116.4270" }));
        QTRY_COMPARE(rowText(place.value("id").toInt(), "mapAddress"), QString("北京站 <b>东</b>"));
        const QString picture = ChatController::getInstance()->mapImageFile("39.9029", "116.4270");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(picture), kWaitMs);
        QVERIFY(m_harness.server().control("static-maps").value("served").toInt() >= 1);
        QVERIFY(picture.startsWith(ChatController::getInstance()->getMapImageDir()));
        // "打开" and the picture open the map service's page of the place, latitude first.
        {
            DesktopCatcher browser(false, { "https", "http", "file" });
            const QUrl page("https://m.amap.com/#!poi!!q=39.9029,116.4270&dev=0");
            QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
            QTRY_VERIFY(rowPartShown(place.value("id").toInt(), "mapOpen"));
            QVERIFY(EkTest::clickItem(chatWindow(), rowPart(place.value("id").toInt(), "mapOpen")));
            QTRY_COMPARE(browser.opened(), QList<QUrl> { page });
            QVERIFY(EkTest::clickItem(chatWindow(), rowPart(place.value("id").toInt(), "mapPicture")));
            QTRY_COMPARE(browser.opened(), QList<QUrl>({ page, page }));
            QCOMPARE(browser.asked, QStringList());
        }

        // The shaken window swings about where it stands and comes back there. The swing is read
        // from its animation: on a busy machine the X connection folds the window's moves into
        // the last one, and the window reports no move at all.
        QVERIFY(chatWindow());
        chatWindow()->setX(300);
        QTRY_COMPARE(chatWindow()->x(), 300);
        QObject *swing = chatWindow()->findChild<QObject *>("shakeAnimation");
        QVERIFY(swing);
        QSignalSpy swung(swing, SIGNAL(runningChanged(bool)));
        QSignalSpy shaken(ChatController::getInstance(), &ChatController::shakeWindow);
        const QVariantMap shake = fromBob(message(7, QStringLiteral("抖动窗口")));
        QCOMPARE(shake.value("content").toString(), QString("[王芳发来抖动窗口]"));
        QTRY_COMPARE(shaken.size(), 1);
        QCOMPARE(shaken.first().at(0).toString(), kBobText);
        QCOMPARE(shaken.first().at(1).toString(), QString("王芳"));
        QTRY_VERIFY(rowItem(shake.value("id").toInt()));
        QTRY_COMPARE(swung.size(), 2);
        QCOMPARE(swung.first().first().toBool(), true);
        QCOMPARE(swing->property("origin").toInt(), 300);
        QTRY_COMPARE(chatWindow()->x(), 300);
        screenshot(chatWindow(), "chatview-card-location-shake.png");
    }

    void deleteOneThenClear()
    {
        const int id = newest(false).value("id").toInt();
        QTRY_VERIFY(rowItem(id));
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(id, "bubble"), Qt::RightButton));
        QVERIFY(EntryPointSteps::poppedUpMenu());
        QVERIFY(EntryPointSteps::poppedUpMenu()->grab().save(EkTest::screenshotPath("chatview-menu.png")));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("删除"));
        QTRY_COMPARE_WITH_TIMEOUT(count("select nodesplay from msgrecord where id = ?", { id }), 2, kWaitMs);
        QTRY_VERIFY(!rowItem(id));

        const int shown = newest(true).value("id").toInt();
        QTRY_VERIFY(rowItem(shown));
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(shown, "bubble"), Qt::RightButton));
        // "清屏" asks first: cancelled, nothing goes.
        const int listed = windowItem(chatWindow(), "recordList")->property("count").toInt();
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("清屏"));
        QTRY_VERIFY(itemShown(chatWindow(), "clearCancel"));
        screenshot(chatWindow(), "chatview-clear-question.png");
        click(chatWindow(), "clearCancel");
        QTRY_VERIFY(!itemShown(chatWindow(), "clearCancel"));
        QCOMPARE(windowItem(chatWindow(), "recordList")->property("count").toInt(), listed);
        QVERIFY(rightClickRecord(shown));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("清屏"));
        QTRY_VERIFY(itemShown(chatWindow(), "clearOk"));
        click(chatWindow(), "clearOk");
        QTRY_COMPARE(windowItem(chatWindow(), "recordList")->property("count").toInt(), 0);
        QCOMPARE(count("select count(*) from msgrecord where ekid = '10002' and nodesplay = 0"), 0);
        QCOMPARE(count("select nodesplay from msgrecord where id = ?", { id }), 2);
        screenshot(chatWindow(), "chatview-cleared.png");
        // The way back: what was cleared is still in "消息记录", the deleted record is not.
        QTRY_VERIFY(itemShown(chatWindow(), "clearedHistoryLink"));
        QQuickWindow *historyView = historyFrom("clearedHistoryLink");
        QVERIFY(historyView);
        const int kept = count("select count(*) from msgrecord where ekid = '10002' and nodesplay = 1 and msgstate != -1 "
                               "and category = 0");
        QVERIFY(kept > 0);
        // Ten to a page, the oldest page the short one: the window opens on the newest, a full one.
        QTRY_COMPARE(windowItem(historyView, "historyList")->property("count").toInt(), qMin(kept, 10));
        QVERIFY(!windowItem(historyView, QStringLiteral("record_%1").arg(id)));
        screenshot(historyView, "chatview-history-after-clear.png");
        historyView->close();

        // Fetching the history twice stores nothing twice.
        const int before = count("select count(*) from msgrecord");
        QSignalSpy history(EKSDK_NAMESPACE::EkMessage::getInstance(), &EKSDK_NAMESPACE::EkMessage::recvRoamMsg);
        for (int round = 1; round <= 2; ++round) {
            ChatController::getInstance()->getRoamMessage({ { "toekid", kBobText }, { "count", 60 } });
            QTRY_COMPARE_WITH_TIMEOUT(history.size(), round, kWaitMs);
        }
        QTRY_COMPARE(count("select count(*) from msgrecord"), before);
    }

    void remoteControlRequestIsAgreed()
    {
        const QJsonObject asked = m_bob->invoke("EkVnc.startVncViewer", { QString::number(kAlice) }).result.toObject();
        QCOMPARE(asked.value("result").toString(), QString("ok"));
        const QString port = asked.value("port").toString();
        QTRY_COMPARE_WITH_TIMEOUT(m_questions.size(), 1, kWaitMs);
        QCOMPARE(m_questions.first(), QString("提示|王芳正在申请控制您的电脑，是否同意？"));
        const QString record = m_stubs.filePath("alice-server.record");
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::readLines(record).contains(QString("args:[-connect][127.0.0.1][%1]").arg(port)), kWaitMs);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", [](const QJsonArray &a) {
            return a.first()["extraList"].toArray().first().toString() == "agree";
        }));
        EK_CALL(*m_bob, "EkVnc.stopVncViewer", { asked.value("key"), QString::number(kAlice) });
        EKSDK_NAMESPACE::EkVnc::getInstance()->killVncProcess();
    }

    // A asks to control B's desktop, B refuses: the header says so for a while, then no more.
    void remoteControlRefusalPasses()
    {
        const QJsonArray asked = askToControlBob();
        QCOMPARE(asked.size(), 3);
        QVERIFY(m_bob->invoke("EkVnc.stopVnc", { QString::number(kAlice), asked.at(1), asked.at(2) }).result.toBool());
        QTRY_COMPARE_WITH_TIMEOUT(itemText(chatWindow(), "remoteState"), QString("对方拒绝了远程控制"), kWaitMs);
        screenshot(chatWindow(), "chatview-remote-refused.png");
        QTRY_COMPARE_WITH_TIMEOUT(itemText(chatWindow(), "remoteState"), QString(), kWaitMs);
        EKSDK_NAMESPACE::EkVnc::getInstance()->killVncProcess();
    }

    // A controls B's desktop until A's viewer ends: then B is told and the header says so no more.
    // A relay that cannot be reached is told, and nothing is under way.
    void remoteControlEndsWithItsViewer()
    {
        const QJsonArray asked = askToControlBob();
        QCOMPARE(asked.size(), 3);
        QVERIFY(m_bob->invoke("EkVnc.startVnc", { QString::number(kAlice), asked.at(1), asked.at(2) }).result.toBool());
        QTRY_COMPARE_WITH_TIMEOUT(itemText(chatWindow(), "remoteState"), QString("正在控制"), kWaitMs);
        screenshot(chatWindow(), "chatview-remote-controlling.png");
        EKSDK_NAMESPACE::EkProcessTask *viewer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((viewer = EKSDK_NAMESPACE::EkVnc::getInstance()->task(kBobText + "@viewer"))
                && viewer->getStatus() == QProcess::Running,
            kWaitMs);
        // The user closes the viewer.
        viewer->getProc()->closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(itemText(chatWindow(), "remoteState"), QString(), kWaitMs);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", [](const QJsonArray &a) {
            return a.first()["extraList"].toArray().first().toString() == "cancel";
        }));
        QVERIFY(!EKSDK_NAMESPACE::EkVnc::getInstance()->task(kBobText + "@viewer"));
        screenshot(chatWindow(), "chatview-remote-ended.png");

        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 closedPort = closed.serverPort();
        closed.close();
        Utils *utils = Utils::getInstance();
        const QVariant relayPort = utils->readConfig("relayPort", "remotedesktop");
        utils->writeConfig("relayPort", "remotedesktop", closedPort);
        const auto restore = qScopeGuard([&] { utils->writeConfig("relayPort", "remotedesktop", relayPort); });
        click(chatWindow(), "remoteControlButton");
        QTRY_VERIFY(itemShown(chatWindow(), "warningBar"));
        QCOMPARE(itemText(chatWindow(), "warningText"), QString("无法发起远程控制：connnect failed"));
        QCOMPARE(itemText(chatWindow(), "remoteState"), QString());
        QVERIFY(!EKSDK_NAMESPACE::EkVnc::getInstance()->task(kBobText + "@viewer"));
        screenshot(chatWindow(), "chatview-remote-relay-refused.png");
    }

    // Without its viewer program "远程控制" asks nothing of B: the warning names the program, and
    // the text A sends next is the next thing B gets.
    void remoteControlWithoutItsViewerAsksNothing()
    {
        Utils *utils = Utils::getInstance();
        const QVariant viewer = utils->readConfig("viewer", "remotedesktop");
        utils->writeConfig("viewer", "remotedesktop", m_stubs.filePath("no-such-viewer"));
        const auto restore = qScopeGuard([&] { utils->writeConfig("viewer", "remotedesktop", viewer); });
        const int requests = controlsBobGot("require");
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        click(chatWindow(), "remoteControlButton");
        QTRY_VERIFY(itemShown(chatWindow(), "warningBar"));
        QCOMPARE(itemText(chatWindow(), "warningText"), QString("无法启动远程控制查看程序no-such-viewer，请先安装后再试"));
        QCOMPARE(itemText(chatWindow(), "remoteState"), QString());
        screenshot(chatWindow(), "chatview-remote-without-viewer.png");
        ChatController::getInstance()->sendMsg(kBobText, "没有查看程序");
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage",
            [](const QJsonArray &a) { return a.first()["msg"].toString() == "没有查看程序"; }, kWaitMs));
        QCOMPARE(controlsBobGot("require"), requests);
    }

    // B asks to control A's desktop and cancels before A answers: A's question closes by itself
    // and answers nothing; B's messages reach A while it is open. A later request's 确定, clicked,
    // lets B in.
    void remoteControlQuestionClosesWithItsCancel()
    {
        ChatController::getInstance()->setQuestion({});
        const auto restore = qScopeGuard([this] { answerQuestionsAtOnce(); });
        const int answers = controlsBobGot("agree") + controlsBobGot("refused");
        QJsonObject asked = m_bob->invoke("EkVnc.startVncViewer", { QString::number(kAlice) }).result.toObject();
        QCOMPARE(asked.value("result").toString(), QString("ok"));
        QWidget *question = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((question = shownRemoteQuestion()) != nullptr, kWaitMs);
        QCOMPARE(question->findChild<QLabel *>("messageBoxText")->text(), QString("王芳正在申请控制您的电脑，是否同意？"));
        QVERIFY(fromBob(message(0, QStringLiteral("我先不控制了"))).value("id").toInt() > 0);
        screenshot(chatWindow(), "chatview-remote-question-open.png");
        // B's client cancels as its viewer's end makes it (B's viewer here ends at once).
        QCOMPARE(OrgSteps::callFails(*m_bob, "EkMessage.sendMessage",
                     { message(9, QStringLiteral("[取消远程控制]"), { QStringLiteral("cancel") }) }),
            QString());
        QTRY_VERIFY_WITH_TIMEOUT(!shownRemoteQuestion(), kWaitMs);
        QVERIFY(EKSDK_NAMESPACE::EkVnc::getInstance()->pendingRequest(kBobText).isEmpty());

        asked = m_bob->invoke("EkVnc.startVncViewer", { QString::number(kAlice) }).result.toObject();
        QCOMPARE(asked.value("result").toString(), QString("ok"));
        QTRY_VERIFY_WITH_TIMEOUT((question = shownRemoteQuestion()) != nullptr, kWaitMs);
        QPushButton *agree = nullptr;
        for (QPushButton *button : question->findChildren<QPushButton *>()) {
            if (button->text() == "确定")
                agree = button;
        }
        QVERIFY(agree && agree->isVisible());
        QTest::mouseClick(agree, Qt::LeftButton);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", [](const QJsonArray &a) {
            return a.first()["extraList"].toArray().first().toString() == "agree";
        }));
        QCOMPARE(controlsBobGot("agree") + controlsBobGot("refused"), answers + 1);
        QTRY_VERIFY(!shownRemoteQuestion());
        EK_CALL(*m_bob, "EkVnc.stopVncViewer", { asked.value("key"), QString::number(kAlice) });
        EKSDK_NAMESPACE::EkVnc::getInstance()->killVncProcess();
    }

    // B offers a file directly and A presses 取消 in 文件传送: the bubble says so and offers no
    // 重新接收, for nobody would make that offer again.
    void cancelledDirectOfferIsNotReceivedAgain()
    {
        const auto offered = directOfferFromBob("直接的.png", QByteArray(3300, 'd'));
        QVERIFY(!offered.first.isEmpty());
        const auto endOffer = qScopeGuard([this, offered] { m_bob->invoke("EkFileTrans.cancel", { offered.second }); });
        const int id = count("select id from msgrecord where msgid = ?", { QUuid(offered.first.value("uuid").toString()).toString() });
        QVERIFY(id > 0);
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(ChatController::getInstance()->fileModel(kBobText, 3)->rowCount(), 1, kWaitMs);
        QQuickItem *cancel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((cancel = windowItem(chatWindow(), "cancelLink")) && cancel->isVisible(), kWaitMs);
        QVERIFY(EkTest::clickItem(chatWindow(), cancel));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), 3, kWaitMs);
        QTRY_COMPARE(rowText(id, "fileState"), QString("已取消在线接收文件"));
        QVERIFY(rowPartShown(id, "fileName"));
        QVERIFY(!rowPartShown(id, "fileRetry"));
        QCOMPARE(ChatController::getInstance()->fileModel(kBobText, 3)->rowCount(), 0);
        screenshot(chatWindow(), "chatview-direct-offer-cancelled.png");
    }

    // B puts 200,000 bytes on the file server and offers them as 80 bytes: A's 接收 is refused
    // before a byte is written, and the bubble says why, with nothing to try again.
    void fileLargerThanItsOfferIsRefused()
    {
        const int filePort = m_harness.server().port("file");
        EK_CALL(*m_bob, "DataManager.setFileServer", { "127.0.0.1", filePort });
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerHost = QStringLiteral("127.0.0.1");
        EKSDK_NAMESPACE::DataManager::getInstance()->fileServerPort = quint16(filePort);
        const QJsonObject offer = offerFromBob("小文件.txt", 200000, "80B");
        QVERIFY(!offer.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(chatWindow(), "receiveLink") && windowItem(chatWindow(), "receiveLink")->isVisible(), kWaitMs);
        click(chatWindow(), "receiveLink");
        const int fileId = count("select id from msgrecord where msgid = ?", { QUuid(offer.value("uuid").toString()).toString() });
        QTRY_COMPARE_WITH_TIMEOUT(rowText(fileId, "fileState"), QString("文件大小与发送时不符，已拒绝接收"), kWaitMs);
        QCOMPARE(rowText(fileId, "fileSize"), QString("80B"));
        QVERIFY(!rowPartShown(fileId, "fileRetry"));
        const QDir folder(Core::getInstance()->getDefaultDir());
        QVERIFY2(folder.entryList({ "小文件*" }, QDir::Files | QDir::Hidden).isEmpty(), qPrintable(folder.path()));
        screenshot(chatWindow(), "chatview-file-refused-larger-than-offered.png");
    }

    // B's picture shows its thumbnail by itself; B's file waits in the transfer view until A
    // takes it, then its bubble tells it was received.
    void picturesAndFilesShow()
    {
        QVERIFY(useTheStandInsFileServer());
        const QString remote = pictureUploadedByBob("风景.png", QSize(480, 320), QColor("#3a7bd5"));
        QVERIFY(!remote.isEmpty());
        const QVariantMap image = fromBob(message(2, remote, { "风景.png", sizeOfUpload("风景.png"), "2026-12-14", "png" }));
        const int imageId = image.value("id").toInt();
        QVERIFY(imageId > 0);
        QTRY_VERIFY_WITH_TIMEOUT(rowPart(imageId, "bubblePicture"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rowPartShown(imageId, "bubblePicture"), kWaitMs);
        QTRY_COMPARE(rowProperty(imageId, "bubblePicture", "status").toInt(), 1);

        const QJsonObject offer = offerFromBob("季度报告.txt", 30000);
        QVERIFY(!offer.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(chatWindow(), "fileTransView") && windowItem(chatWindow(), "fileTransView")->isVisible(), kWaitMs);
        QTRY_VERIFY(windowItem(chatWindow(), "receiveLink") && windowItem(chatWindow(), "receiveLink")->isVisible());
        QCOMPARE(windowItem(chatWindow(), "transName")->property("text").toString(), "接收: " + EkTest::isolated("季度报告.txt"));
        screenshot(chatWindow(), "chatview-picture-and-offer.png");
        click(chatWindow(), "receiveLink");
        const int fileId = count("select id from msgrecord where msgid = ?", { QUuid(offer.value("uuid").toString()).toString() });
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(fileId), 1, kWaitMs);
        QTRY_VERIFY(!windowItem(chatWindow(), "fileTransView")->isVisible());
        QTRY_COMPARE(rowText(fileId, "fileState"), QString("离线接收文件成功"));
        QCOMPARE(rowText(fileId, "fileName"), "[文件] " + EkTest::isolated("季度报告.txt"));
        // The received file shows where it lies, and "打开" hands it to the desktop.
        const QString path = ChatController::getInstance()->recordFilePath(fileId);
        QVERIFY(path.endsWith("/季度报告.txt"));
        QTRY_COMPARE(rowText(fileId, "filePath"), path);
        QVERIFY(rowPartShown(fileId, "fileOpenFolder"));
        screenshot(chatWindow(), "chatview-file-received.png");
        DesktopCatcher desktop;
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(fileId, "fileOpen")));
        QTRY_COMPARE(desktop.opened(), QList<QUrl> { QUrl::fromLocalFile(path) });

        // "打开文件夹": the file's folder; with the file gone its folder all the same; with the
        // folder gone too, the window says so.
        const QString folder = QFileInfo(path).absolutePath();
        const QUrl folderUrl = QUrl::fromLocalFile(folder);
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(fileId, "fileOpenFolder")));
        QTRY_COMPARE(desktop.opened().size(), 2);
        QCOMPARE(desktop.opened().last(), folderUrl);
        QVERIFY(QFile::rename(path, path + ".moved"));
        const auto fileBack = qScopeGuard([path] { QFile::rename(path + ".moved", path); });
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(fileId, "fileOpenFolder")));
        QTRY_COMPARE(desktop.opened().size(), 3);
        QCOMPARE(desktop.opened().last(), folderUrl);
        QVERIFY(QDir().rename(folder, folder + "-moved"));
        const auto folderBack = qScopeGuard([folder] { QDir().rename(folder + "-moved", folder); });
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(fileId, "fileOpenFolder")));
        QTRY_VERIFY(itemShown(chatWindow(), "warningBar"));
        QCOMPARE(itemText(chatWindow(), "warningText"), QString("文件夹不存在"));
        QCOMPARE(desktop.opened().size(), 3);
        screenshot(chatWindow(), "chatview-file-folder-gone.png");
        QTRY_VERIFY_WITH_TIMEOUT(!itemShown(chatWindow(), "warningBar"), kWaitMs);
        m_receivedFile = fileId;
    }

    // With no opener on the desktop, "打开" and "打开文件夹" of the received file say that it could
    // not be opened, in the chat window and in "消息记录".
    void openingWithoutADesktopOpenerSaysSo()
    {
        QVERIFY(m_receivedFile > 0);
        QVERIFY(QFileInfo::exists(ChatController::getInstance()->recordFilePath(m_receivedFile)));
        NoDesktopOpener noOpener;
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        QTRY_VERIFY(rowPartShown(m_receivedFile, "fileOpen"));
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(m_receivedFile, "fileOpen")));
        QTRY_VERIFY(itemShown(chatWindow(), "warningBar"));
        QCOMPARE(itemText(chatWindow(), "warningText"), QString("文件打开失败，格式不支持或文件不存在!"));
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(m_receivedFile, "fileOpenFolder")));
        QTRY_COMPARE(itemText(chatWindow(), "warningText"), QString("打开文件夹失败！"));
        QVERIFY(itemShown(chatWindow(), "warningBar"));
        screenshot(chatWindow(), "chatview-no-opener.png");

        QQuickWindow *history = historyFrom("historyButton");
        QVERIFY(history);
        const auto closeHistory = qScopeGuard([history] { history->close(); });
        // The newest page, its newest record last, scrolled into sight.
        const QString row = QStringLiteral("record_%1").arg(m_receivedFile);
        const auto shownLink = [history, row](const char *link) -> QQuickItem * {
            QMetaObject::invokeMethod(windowItem(history, "historyList"), "positionViewAtEnd");
            QQuickItem *record = windowItem(history, row);
            QQuickItem *found = record ? findItem(record, link) : nullptr;
            return found && found->isVisible() && EkTest::centreShown(history, found) ? found : nullptr;
        };
        for (const auto &asked : { std::pair { "fileOpen", "文件打开失败，格式不支持或文件不存在!" },
                 std::pair { "fileOpenFolder", "打开文件夹失败！" } }) {
            QQuickItem *linkItem = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (linkItem = shownLink(asked.first)) != nullptr; }, kWaitMs));
            QVERIFY(EkTest::clickItem(history, linkItem));
            QTRY_COMPARE(itemText(history, "noticeText"), QString(asked.second));
            QVERIFY(itemShown(history, "noticeText"));
        }
        screenshot(history, "chatview-history-no-opener.png");
        QTRY_VERIFY_WITH_TIMEOUT(!itemShown(chatWindow(), "warningBar"), kWaitMs);
    }

    void acceptedFileKeepsItsSendTime_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("cut");
        QTest::newRow("taken later") << "稍后接收.txt" << 3000 << false;
        QTest::newRow("cut, received again") << "断了再收.txt" << 150000 << true;
    }

    // A file taken with "接收" a while after it came keeps the time it was sent at. One the file
    // server cuts part-way offers "重新接收" in its bubble: received again, it keeps that time and
    // its place above the line B wrote after it, in sight all the while.
    void acceptedFileKeepsItsSendTime()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(bool, cut);
        const QJsonObject offer = offerFromBob(name, size);
        QVERIFY(!offer.isEmpty());
        const QString uuid = QUuid(offer.value("uuid").toString()).toString();
        int id = 0;
        QTRY_VERIFY_WITH_TIMEOUT((id = count("select id from msgrecord where msgid = ?", { uuid })) > 0, kWaitMs);
        const auto storedTime = [id] {
            QSqlQuery query(CDatabase::getInstance()->connection());
            query.prepare("select datetime from msgrecord where id = ?");
            query.addBindValue(id);
            return query.exec() && query.next() ? query.value(0).toString() : QString();
        };
        const QString sentAt = storedTime();
        const QDateTime sent = QDateTime::fromString(sentAt, Qt::ISODateWithMs);
        QVERIFY2(sent.isValid(), qPrintable(sentAt));
        // The user takes it a few seconds later.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime() > sent.addSecs(2), kWaitMs);
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        // "接收" of the offer in the transfer view, once it shows.
        const auto receive = [this] {
            const auto link = [this] { return windowItem(chatWindow(), "receiveLink"); };
            return QTest::qWaitFor([&link] { return link() && link()->isVisible(); }, kWaitMs)
                && EkTest::clickItem(chatWindow(), link());
        };
        int after = 0;
        // What a failure leaves listed goes with it.
        const auto dropOffers = qScopeGuard([] { ChatController::getInstance()->cancelFiles(kBobText); });
        if (cut) {
            QCOMPARE(
                m_harness.server().control("file-cut bytes 40000").value("fileCut").toString(), QString("bytes 40000"));
            const auto restore = qScopeGuard([this] { m_harness.server().control("file-cut off"); });
            QVERIFY(receive());
            QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), 3, kWaitMs);
            QTRY_COMPARE(rowText(id, "fileRetry"), QString("重新接收"));
            after = fromBob(message(0, QStringLiteral("断了吗"))).value("id").toInt();
            QVERIFY(after > id);
            QTRY_VERIFY(recordsInOrder(id, after));
            screenshot(chatWindow(), "chatview-received-file-cut.png");
            QVERIFY(
                QTest::qWaitFor([&] { return EkTest::clickItem(chatWindow(), rowPart(id, "fileRetry")); }, kWaitMs));
            QTRY_COMPARE_WITH_TIMEOUT(ChatController::getInstance()->fileModel(kBobText, 3)->rowCount(), 1, kWaitMs);
            QCOMPARE(storedTime(), sentAt);
            QTRY_VERIFY(rowPartShown(id, "fileName") && !rowPartShown(id, "fileRetry"));
            QVERIFY(recordsInOrder(id, after));
            screenshot(chatWindow(), "chatview-received-file-offered-again.png");
        }
        QVERIFY(receive());
        QTRY_COMPARE_WITH_TIMEOUT(rowText(id, "fileState"), QString("离线接收文件成功"), kWaitMs);
        QCOMPARE(QFileInfo(ChatController::getInstance()->recordFilePath(id)).size(), qint64(size));
        QCOMPARE(storedTime(), sentAt);
        QVERIFY2(rowText(id, "recordTime").endsWith(sent.toString("hh:mm:ss")), qPrintable(rowText(id, "recordTime")));
        if (cut)
            QVERIFY(recordsInOrder(id, after));
        screenshot(chatWindow(), cut ? "chatview-file-received-again.png" : "chatview-file-accepted-later.png");
    }

    // The menu of a picture that is here offers to open, copy and save it: "打开" shows it in the
    // window's viewer, "复制" puts the picture on the clipboard. A text's menu copies the text.
    void recordMenuOpensAndCopies()
    {
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        const int picture = count("select max(id) from msgrecord where ekid = '10002' and send = 0 and msgtype = 2");
        QTRY_VERIFY_WITH_TIMEOUT(rowPartShown(picture, "bubblePicture"), kWaitMs);
        QVERIFY(rightClickRecord(picture));
        QMenu *menu = EntryPointSteps::poppedUpMenu();
        QCOMPARE(EntryPointSteps::menuCaptions(menu),
            (QStringList { "打开", "打开文件夹", "-", "复制", "另存为", "-", "删除", "清屏", "-", "获取漫游消息" }));
        QVERIFY(menu->grab().save(EkTest::screenshotPath("chatview-picture-menu.png")));
        QGuiApplication::clipboard()->clear();
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("复制"));
        QTRY_VERIFY(!QGuiApplication::clipboard()->image().isNull());

        QVERIFY(rightClickRecord(picture));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("打开"));
        QQuickWindow *viewer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((viewer = EkTest::shownWindow("pictureViewer")) && viewer->isExposed(), kWaitMs);
        QCOMPARE(viewer->property("recordId").toInt(), picture);
        // The picture shown: the full one once the viewer fetched it. Till then the record's
        // picture is the thumbnail, which the viewer shows meanwhile.
        const auto shownFile = [picture] {
            const QString shown = ChatController::getInstance()->getImageFileInfo(picture).toMap().value("filepath").toString();
            return QFileInfo(shown.startsWith("file:") ? QUrl(shown).toLocalFile() : shown);
        };
        QTRY_COMPARE_WITH_TIMEOUT(
            ChatController::getInstance()->getImageFileInfo(picture).toMap().value("imagetype").toInt(), 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(QUrl(viewer->property("shown").toString()).toLocalFile(), shownFile().absoluteFilePath(), kWaitMs);
        QVERIFY(shownFile().isFile());

        // The viewer's "复制" puts the picture on the clipboard, and says so when its file is gone.
        QGuiApplication::clipboard()->clear();
        click(viewer, "viewerCopy");
        QTRY_COMPARE(QGuiApplication::clipboard()->image().size(), QImage(shownFile().absoluteFilePath()).size());
        const QString kept = shownFile().absoluteFilePath();
        QVERIFY(QFile::rename(kept, kept + ".moved"));
        {
            const auto back = qScopeGuard([kept] { QFile::rename(kept + ".moved", kept); });
            click(viewer, "viewerCopy");
            QTRY_VERIFY(itemShown(viewer, "noticeText"));
            QCOMPARE(itemText(viewer, "noticeText"), QString("图片复制失败！"));
            screenshot(viewer, "chatview-viewer-copy-failed.png");

            // "打开文件夹" of the picture gone says so too.
            viewer->close();
            QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
            QVERIFY(rightClickRecord(picture));
            QVERIFY(EntryPointSteps::clickPoppedUpEntry("打开文件夹"));
            QTRY_VERIFY(itemShown(chatWindow(), "warningBar"));
            QCOMPARE(itemText(chatWindow(), "warningText"), QString("打开图片所在文件夹失败！"));
            screenshot(chatWindow(), "chatview-picture-folder-failed.png");
            QTRY_VERIFY_WITH_TIMEOUT(!itemShown(chatWindow(), "warningBar"), kWaitMs);
        }
        // The chat window takes the focus back first: its activation would close the next menu.
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));

        // "打开文件夹" hands the picture's folder to the desktop's opener.
        QVERIFY(shownFile().isFile());
        {
            DesktopCatcher desktop;
            QVERIFY(rightClickRecord(picture));
            QVERIFY(EntryPointSteps::clickPoppedUpEntry("打开文件夹"));
            QTRY_COMPARE(desktop.opened(), QList<QUrl> { QUrl::fromLocalFile(shownFile().absolutePath()) });
        }
        // "另存为": a copy where the save dialog says (the dialog blocks; a timer answers it).
        const QString copy = m_stubs.filePath("另存的风景.png");
        const EkTest::FileDialogAnswer answer(copy);
        QVERIFY(rightClickRecord(picture));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("另存为"));
        QTRY_VERIFY_WITH_TIMEOUT(answer.done(), kWaitMs);
        QVERIFY(answer.answered());
        QTRY_VERIFY_WITH_TIMEOUT(!QImage(copy).isNull(), kWaitMs);
        QCOMPARE(QImage(copy), QImage(shownFile().absoluteFilePath()));
        QVERIFY(!itemShown(chatWindow(), "warningBar"));

        typeAndSend("复制这一句");
        const int text = newest(true).value("id").toInt();
        QTRY_VERIFY(rowItem(text));
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(text, "bubble"), Qt::RightButton));
        QCOMPARE(EntryPointSteps::menuCaptions(EntryPointSteps::poppedUpMenu()),
            (QStringList { "复制", "删除", "清屏", "-", "获取漫游消息" }));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("复制"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("复制这一句"));
    }

    // A picture clicked in the chat opens on the conversation's pictures: the viewer's arrows step
    // to the one before and back. So does a picture clicked in "消息记录", in that window's own
    // viewer, which leaves the chat's viewer on its picture. A full picture the viewer fetches
    // leaves its record at its time and in its place, in the chat and in "消息记录".
    void pictureViewerStepsThroughTheConversation()
    {
        QVERIFY(useTheStandInsFileServer());
        const QString dawn = pictureUploadedByBob("晨.png", QSize(300, 200), QColor("#d53a3a"));
        const QString dusk = pictureUploadedByBob("暮.png", QSize(200, 300), QColor("#3ad57b"));
        QVERIFY(!dawn.isEmpty() && !dusk.isEmpty());
        const int earlier = fromBob(message(2, dawn, { "晨.png", sizeOfUpload("晨.png"), "2026-12-14", "png" })).value("id").toInt();
        const int later = fromBob(message(2, dusk, { "暮.png", sizeOfUpload("暮.png"), "2026-12-14", "png" })).value("id").toInt();
        QVERIFY(earlier > 0 && later > earlier);
        const auto storedTimes = [earlier, later] {
            QStringList times;
            for (int id : { earlier, later })
                times << ProgramSteps::row("select datetime from msgrecord where id = ?", { id })
                             .value("datetime")
                             .toString();
            return times;
        };
        const QStringList sentAt = storedTimes();
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        for (int id : { earlier, later })
            QTRY_VERIFY_WITH_TIMEOUT(
                rowPartShown(id, "bubblePicture") && rowProperty(id, "bubblePicture", "status").toInt() == 1, kWaitMs);
        // The picture a viewer shows: the record's full picture, which the viewer fetches.
        const auto showsPictureOf = [](QQuickWindow *viewer, int id) {
            const auto local
                = [](const QString &file) { return file.startsWith("file:") ? QUrl(file).toLocalFile() : file; };
            const QVariantMap file = ChatController::getInstance()->getImageFileInfo(id).toMap();
            return viewer->property("recordId").toInt() == id && file.value("imagetype").toInt() == 0
                && local(windowItem(viewer, "viewerPicture")->property("source").toUrl().toString())
                == local(file.value("filepath").toString());
        };

        QVERIFY(
            QTest::qWaitFor([&] { return EkTest::clickItem(chatWindow(), rowPart(later, "bubblePicture")); }, kWaitMs));
        QQuickWindow *viewer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((viewer = EkTest::shownWindow("pictureViewer")) && viewer->isExposed(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(showsPictureOf(viewer, later), kWaitMs);
        QVERIFY(!itemShown(viewer, "viewerLater"));
        QVERIFY(itemShown(viewer, "viewerEarlier"));
        click(viewer, "viewerEarlier");
        QTRY_VERIFY_WITH_TIMEOUT(showsPictureOf(viewer, earlier), kWaitMs);
        QVERIFY(itemShown(viewer, "viewerLater"));
        screenshot(viewer, "chatview-viewer-stepped-back.png");
        click(viewer, "viewerLater");
        QTRY_VERIFY_WITH_TIMEOUT(showsPictureOf(viewer, later), kWaitMs);
        QVERIFY(!itemShown(viewer, "viewerLater"));
        // Both full pictures fetched: the records kept the times B sent them at, and their order.
        QCOMPARE(storedTimes(), sentAt);
        QVERIFY(recordsInOrder(earlier, later));
        for (int id : { earlier, later })
            QTRY_VERIFY_WITH_TIMEOUT(rowPartShown(id, "bubblePicture"), kWaitMs);
        screenshot(chatWindow(), "chatview-viewer-order-kept.png");

        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        QQuickWindow *history = historyFrom("historyButton");
        QVERIFY(history);
        const auto historyPicture = [history](int id) {
            return findItem(windowItem(history, QStringLiteral("record_%1").arg(id)), "bubblePicture");
        };
        // The newest page's last rows, made and in sight at its end (the list makes the rows it
        // shows).
        QVERIFY(QTest::qWaitFor(
            [&] {
                QMetaObject::invokeMethod(windowItem(history, "historyList"), "positionViewAtEnd");
                EkTest::waitForLayout(history);
                QQuickItem *picture = historyPicture(earlier);
                return picture && picture->property("status").toInt() == 1 /* Image.Ready */
                    && EkTest::clickItem(history, picture);
            },
            kWaitMs));
        QQuickWindow *ofHistory = nullptr;
        const auto historyViewer = [&viewer] {
            for (QWindow *top : QGuiApplication::topLevelWindows()) {
                if (top != viewer && top->objectName() == "pictureViewer" && top->isVisible())
                    return qobject_cast<QQuickWindow *>(top);
            }
            return static_cast<QQuickWindow *>(nullptr);
        };
        QTRY_VERIFY_WITH_TIMEOUT((ofHistory = historyViewer()) && ofHistory->isExposed(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(showsPictureOf(ofHistory, earlier), kWaitMs);
        {
            QQuickItem *first = windowItem(history, QStringLiteral("record_%1").arg(earlier));
            QQuickItem *second = windowItem(history, QStringLiteral("record_%1").arg(later));
            QVERIFY(first && second);
            QVERIFY(first->mapToScene({}).y() < second->mapToScene({}).y());
        }
        QVERIFY(itemShown(ofHistory, "viewerLater"));
        click(ofHistory, "viewerLater");
        QTRY_VERIFY_WITH_TIMEOUT(showsPictureOf(ofHistory, later), kWaitMs);
        QVERIFY(itemShown(ofHistory, "viewerEarlier"));
        click(ofHistory, "viewerEarlier");
        QTRY_VERIFY_WITH_TIMEOUT(showsPictureOf(ofHistory, earlier), kWaitMs);
        screenshot(ofHistory, "chatview-history-viewer-stepped.png");
        QVERIFY(showsPictureOf(viewer, later));
        ofHistory->close();
        viewer->close();
        history->close();
        QTRY_VERIFY(!EkTest::shownWindow("pictureViewer") && !EkTest::shownWindow("chatHistoryView"));
    }

    // "截图时隐藏当前窗口" never chosen: the capture menu shows it unticked and the chat window
    // stays; the frozen screen shows the window where the menu was, not the menu.
    void captureLeavesTheWindowUntilChosen()
    {
        QVERIFY(Utils::getInstance()->readConfig("hideWhenShot", "chat").isNull());
        QQuickWindow *chat = chatWindow();
        QVERIFY(EkTest::activateWindow(chat, kWaitMs));
        // The menu opens where the pointer is: on the button, as a person's right click.
        QCursor::setPos(chat->mapToGlobal(EkTest::centreOf(windowItem(chat, "screenshotButton"))));
        const QImage before = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QVERIFY(EkTest::clickNamed(chat, "screenshotButton", Qt::RightButton));
        QMenu *menu = EntryPointSteps::poppedUpMenu();
        QVERIFY(menu);
        QVERIFY(!EntryPointSteps::menuEntry(menu, "截图时隐藏当前窗口")->isChecked());
        const QRect covered = menu->geometry().intersected(chat->geometry());
        QVERIFY(!covered.isEmpty());
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("屏幕截图Alt+A"));
        QQuickWindow *capture = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((capture = EkTest::shownWindow("screenShotView")) && capture->isExposed(), kWaitMs);
        QTRY_COMPARE(windowItem(capture, "shotBackground")->property("status").toInt(), 1);
        QVERIFY(chat->isVisible());
        // Where the menu was, the frozen screen shows what the screen showed before it opened.
        const QImage grabbed = ScreenShotController::getInstance()->getFullScreen()->toImage().copy(covered);
        const QImage beneath = before.copy(covered);
        QVERIFY(grabbed.save(EkTest::screenshotPath("chatview-capture-under-menu.png")));
        QVERIFY(beneath.save(EkTest::screenshotPath("chatview-capture-before-menu.png")));
        QVERIFY2(sameShare(grabbed, beneath) > 0.8, qPrintable(QString::number(sameShare(grabbed, beneath))));
        capture->close();
        QTRY_VERIFY(!EkTest::shownWindow("screenShotView"));
    }

    // The window that stays for the capture puts itself whole on the screen before the grab: what
    // another window left on it and the window was not told of yet (a menu closed a moment ago)
    // is not in the frozen screen.
    void captureShowsTheWindowAsItDraws()
    {
        QQuickWindow *chat = chatWindow();
        QVERIFY(EkTest::activateWindow(chat, kWaitMs));
        // The title bar: nothing there moves or changes.
        const QRect titleBar(0, 0, 200, 40);
        const QImage drawn = chat->grabWindow().copy(titleBar);
        const QRect onScreen = titleBar.translated(chat->geometry().topLeft());
        // Painted over until it stays so across a frame of the window: an expose still on its way
        // from an earlier step would put the window there again.
        const auto paintedOver = [&] {
            if (!EkTest::paintOverWindow(chat->winId(), titleBar))
                return false;
            EkTest::waitForLayout(chat);
            const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(onScreen);
            return sameShare(shown, drawn) < 0.2;
        };
        QVERIFY(QTest::qWaitFor(paintedOver, kWaitMs));
        click(chat, "screenshotButton");
        QQuickWindow *capture = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((capture = EkTest::shownWindow("screenShotView")) && capture->isExposed(), kWaitMs);
        QTRY_COMPARE(windowItem(capture, "shotBackground")->property("status").toInt(), 1);
        const QImage grabbed = ScreenShotController::getInstance()->getFullScreen()->toImage().copy(onScreen);
        QVERIFY(grabbed.save(EkTest::screenshotPath("chatview-capture-painted-over.png")));
        QVERIFY2(sameShare(grabbed, drawn) > 0.8, qPrintable(QString::number(sameShare(grabbed, drawn))));
        capture->close();
        QTRY_VERIFY(!EkTest::shownWindow("screenShotView"));
    }

    // The capture view from the tool bar, "截图时隐藏当前窗口" chosen: a dragged rectangle of the
    // frozen screen is sent as a picture, and the chat window, hidden meanwhile, comes back.
    void captureIsSentAsAPicture()
    {
        const int before = count("select max(id) from msgrecord where ekid = '10002' and send = 1 and msgtype = 2");
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        QVERIFY(EkTest::clickNamed(chatWindow(), "screenshotButton", Qt::RightButton));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("截图时隐藏当前窗口"));
        QTRY_COMPARE(Utils::getInstance()->readConfig("hideWhenShot", "chat").toString(), QString("true"));
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        click(chatWindow(), "screenshotButton");
        QQuickWindow *capture = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((capture = EkTest::shownWindow("screenShotView")) && capture->isExposed(), kWaitMs);
        QTRY_VERIFY(!chatWindow()->isVisible());
        QTRY_COMPARE(windowItem(capture, "shotBackground")->property("status").toInt(), 1);
        QTest::mousePress(capture, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseMove(capture, QPoint(200, 180));
        QTest::mouseMove(capture, QPoint(300, 250));
        QTest::mouseRelease(capture, Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
        QTRY_VERIFY(itemShown(capture, "shotSend"));
        screenshot(capture, "chatview-capture.png");
        click(capture, "shotSend");
        QTRY_VERIFY(!capture->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(chatWindow() && chatWindow()->isVisible(), kWaitMs);
        int sent = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            (sent = count("select max(id) from msgrecord where ekid = '10002' and send = 1 and msgtype = 2")) > before, kWaitMs);
        const QString file = ChatController::getInstance()->getImageFileInfo(sent).toMap().value("filepath").toString();
        const QImage picture(file.startsWith("file:") ? QUrl(file).toLocalFile() : file);
        QCOMPARE(picture.size(), QSize(200, 150));
        QTRY_VERIFY_WITH_TIMEOUT(rowPart(sent, "bubble"), kWaitMs);
        screenshot(chatWindow(), "chatview-capture-sent.png");
        // Off again, as the menus' test finds it.
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        QVERIFY(EkTest::clickNamed(chatWindow(), "screenshotButton", Qt::RightButton));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("截图时隐藏当前窗口"));
        QTRY_COMPARE(Utils::getInstance()->readConfig("hideWhenShot", "chat").toString(), QString("false"));
    }

    // "保存" of a capture takes the frozen screen away before its dialog asks, so the dialog is seen
    // and answered, and the rectangle is written where it says. A capture ended through a button of
    // its bar still answers Escape and Return the next time.
    void captureSavedThenKeysStillAnswer()
    {
        const auto startCapture = [this] {
            QQuickWindow *capture = nullptr;
            if (!EkTest::activateWindow(chatWindow(), kWaitMs) || !EkTest::clickNamed(chatWindow(), "screenshotButton"))
                return capture;
            QTest::qWaitFor(
                [&capture] {
                    return (capture = EkTest::shownWindow("screenShotView")) && capture->isExposed()
                        && windowItem(capture, "shotBackground")->property("status").toInt() == 1 /* Image.Ready */;
                },
                kWaitMs);
            const bool chosen = capture && EkTest::drag(capture, QPoint(100, 100), QPoint(300, 250), kWaitMs)
                && QTest::qWaitFor([capture] { return itemShown(capture, "shotBar"); }, kWaitMs);
            return chosen ? capture : nullptr;
        };
        QQuickWindow *capture = startCapture();
        QVERIFY(capture);
        const QString target = m_stubs.filePath("截下来的.png");
        bool coveredByCapture = true;
        const EkTest::FileDialogAnswer answer(target, [&](QFileDialog *dialog) {
            coveredByCapture = capture->isVisible();
            dialog->grab().save(EkTest::screenshotPath("chatview-capture-save-dialog.png"));
        });
        click(capture, "shotSave");
        QTRY_VERIFY_WITH_TIMEOUT(answer.done(), kWaitMs);
        QVERIFY(answer.answered());
        QVERIFY2(!coveredByCapture, "the capture stayed over the save dialog");
        // Written before the dialog's call returned to the capture.
        QCOMPARE(QImage(target).size(), QSize(200, 150));
        QTRY_VERIFY(!capture->isVisible());

        // The bar's "保存" had the focus; the next capture takes Escape all the same.
        QVERIFY(capture = startCapture());
        QVERIFY(EkTest::activateWindow(capture, kWaitMs));
        QTest::keyClick(capture, Qt::Key_Escape);
        QTRY_VERIFY(!capture->isVisible());

        // Ended through "取消", the next capture is sent by Return.
        QVERIFY(capture = startCapture());
        click(capture, "shotCancel");
        QTRY_VERIFY(!capture->isVisible());
        const int before = count("select max(id) from msgrecord where ekid = '10002' and send = 1 and msgtype = 2");
        QVERIFY(capture = startCapture());
        QVERIFY(EkTest::activateWindow(capture, kWaitMs));
        QTest::keyClick(capture, Qt::Key_Return);
        QTRY_VERIFY(!capture->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(
            count("select max(id) from msgrecord where ekid = '10002' and send = 1 and msgtype = 2") > before, kWaitMs);
    }

    // The input box's menu (Core's) cuts, copies, pastes and selects; the capture button's menu
    // starts a capture and turns chat/hideWhenShot on and off.
    void inputAndCaptureMenus()
    {
        QQuickWindow *chat = chatWindow();
        QVERIFY(EkTest::activateWindow(chat, kWaitMs));
        QQuickItem *input = windowItem(chat, "chatInput");
        QVERIFY(EkTest::retypeText(chat, "chatInput", "剪下来再贴回去", kWaitMs));
        QGuiApplication::clipboard()->setText("板上的字");
        QVERIFY(EkTest::clickItem(chat, input, Qt::RightButton));
        QCOMPARE(EntryPointSteps::menuCaptions(EntryPointSteps::poppedUpMenu()),
            (QStringList { "[复制]", "[剪切]", "粘贴", "-", "全选" }));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("全选"));
        QTRY_COMPARE(input->property("selectedText").toString(), QString("剪下来再贴回去"));
        QVERIFY(EkTest::clickItem(chat, input, Qt::RightButton));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("剪切"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("剪下来再贴回去"));
        QCOMPARE(input->property("text").toString(), QString());
        QVERIFY(EkTest::clickItem(chat, input, Qt::RightButton));
        QCOMPARE(EntryPointSteps::menuCaptions(EntryPointSteps::poppedUpMenu()),
            (QStringList { "[复制]", "[剪切]", "粘贴", "-", "[全选]" }));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("粘贴"));
        QTRY_COMPARE(input->property("text").toString(), QString("剪下来再贴回去"));
        input->setProperty("text", QString());

        const auto hideWhenShot = [] { return Utils::getInstance()->readConfig("hideWhenShot", "chat").toString(); };
        for (const QString &stored : { QStringLiteral("true"), QStringLiteral("false") }) {
            QVERIFY(EkTest::clickNamed(chat, "screenshotButton", Qt::RightButton));
            QMenu *menu = EntryPointSteps::poppedUpMenu();
            QCOMPARE(EntryPointSteps::menuCaptions(menu), (QStringList { "屏幕截图Alt+A", "截图时隐藏当前窗口" }));
            QCOMPARE(EntryPointSteps::menuEntry(menu, "截图时隐藏当前窗口")->isChecked(), stored == "false");
            QVERIFY(EntryPointSteps::clickPoppedUpEntry("截图时隐藏当前窗口"));
            QTRY_COMPARE(hideWhenShot(), stored);
        }
        QVERIFY(EkTest::clickNamed(chat, "screenshotButton", Qt::RightButton));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("屏幕截图Alt+A"));
        QQuickWindow *capture = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((capture = EkTest::shownWindow("screenShotView")) && capture->isExposed(), kWaitMs);
        // chat/hideWhenShot is off: the chat window stays.
        QVERIFY(chat->isVisible());
        capture->close();
        QTRY_VERIFY(!EkTest::shownWindow("screenShotView"));
    }

    // Pasted into the chat's text box: copied files go as files (the box stays empty), a picture as
    // a picture with the receipt asked for, and text as text; the box's "粘贴" is offered for a
    // picture alone and sends it too.
    void pastedFilesAndPicturesAreSent()
    {
        QQuickWindow *chat = chatWindow();
        QVERIFY(EkTest::activateWindow(chat, kWaitMs));
        QQuickItem *input = windowItem(chat, "chatInput");
        input->setProperty("text", QString());

        const QStringList copied = makeFiles("粘贴给王芳", 2, 3000);
        QCOMPARE(copied.size(), 2);
        auto *files = new QMimeData;
        files->setUrls({ QUrl::fromLocalFile(m_stubs.filePath(copied.at(0))), QUrl::fromLocalFile(m_stubs.filePath(copied.at(1))) });
        QGuiApplication::clipboard()->setMimeData(files);
        pasteInto(chat, "chatInput");
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(chat, "fileTransList")->property("count").toInt(), 2, kWaitMs);
        QCOMPARE(count("select count(*) from filemsg where localname like '粘贴给王芳%' and category = 0"), 2);
        QCOMPARE(input->property("text").toString(), QString());
        screenshot(chat, "chatview-pasted-files.png");
        click(chat, "cancelAllLink");
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(chat, "fileTransList")->property("count").toInt(), 0, kWaitMs);

        const auto pastedPictures = [] { return count("select count(*) from msgrecord where ekid = '10002' and send = 1 and msgtype = 2 and category = 0"); };
        const int pictures = pastedPictures();
        QImage shot(200, 120, QImage::Format_RGB32);
        shot.fill(QColor("#6a5acd"));
        QGuiApplication::clipboard()->setImage(shot);
        click(chat, "receiptSwitch");
        QTRY_VERIFY(windowItem(chat, "receiptSwitch")->property("checked").toBool());
        pasteInto(chat, "chatInput");
        QTRY_COMPARE_WITH_TIMEOUT(pastedPictures(), pictures + 1, kWaitMs);
        QCOMPARE(newest(true).value("sign").toInt(), 1);
        const QJsonObject got = bobGetsFile(2, nameIs(newestPictureName()));
        QVERIFY(!got.isEmpty());
        QVERIFY(!windowItem(chat, "receiptSwitch")->property("checked").toBool());
        QCOMPARE(input->property("text").toString(), QString());
        QVERIFY(bobDownloads(got.value("msg").toString(), m_bob->home() + "/pasted.png"));
        QCOMPARE(QImage(m_bob->home() + "/pasted.png").size(), shot.size());

        shot.fill(QColor("#daa520"));
        QGuiApplication::clipboard()->setImage(shot);
        QVERIFY(EkTest::clickItem(chat, input, Qt::RightButton));
        QCOMPARE(EntryPointSteps::menuCaptions(EntryPointSteps::poppedUpMenu()),
            (QStringList { "[复制]", "[剪切]", "粘贴", "-", "[全选]" }));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("粘贴"));
        QTRY_COMPARE_WITH_TIMEOUT(pastedPictures(), pictures + 2, kWaitMs);
        QCOMPARE(newest(true).value("sign").toInt(), 0);
        QVERIFY(!bobGetsFile(2, nameIs(newestPictureName())).isEmpty());
        QCOMPARE(input->property("text").toString(), QString());

        QGuiApplication::clipboard()->setText("贴上的字");
        pasteInto(chat, "chatInput");
        QTRY_COMPARE(input->property("text").toString(), QString("贴上的字"));
        QCOMPARE(pastedPictures(), pictures + 2);
        input->setProperty("text", QString());
        QGuiApplication::clipboard()->clear();
    }

    // The arrow beside "发送" chooses the sending key, kept in chat/enterToSend: the other key breaks
    // the line, the chosen one sends. Ctrl+Return first, then back to Return.
    void sendKeyMenuChoosesTheKey_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("sending");
        QTest::newRow("Ctrl+Return") << "ctrlEnterSendsEntry" << "false" << int(Qt::ControlModifier);
        QTest::newRow("Return") << "enterSendsEntry" << "true" << int(Qt::NoModifier);
    }

    void sendKeyMenuChoosesTheKey()
    {
        QFETCH(QString, entry);
        QFETCH(QString, stored);
        QFETCH(int, sending);
        QQuickWindow *chat = chatWindow();
        QVERIFY(EkTest::activateWindow(chat, kWaitMs));
        QVERIFY(EkTest::clickNamed(chat, "sendKeyButton"));
        QTRY_VERIFY(EkTest::itemShown(chat, entry));
        screenshot(chat, "chatview-sendkeys-" + stored + ".png");
        QVERIFY(EkTest::clickNamed(chat, entry));
        QTRY_COMPARE(Utils::getInstance()->readConfig("enterToSend", "chat").toString(), stored);
        QTRY_VERIFY(!EkTest::itemShown(chat, entry));

        const QString first = "按键" + stored;
        QQuickItem *input = windowItem(chat, "chatInput");
        input->forceActiveFocus();
        input->setProperty("text", first);
        input->setProperty("cursorPosition", first.size());
        const Qt::KeyboardModifiers breaking = sending ? Qt::NoModifier : Qt::ControlModifier;
        QTest::keyClick(chat, Qt::Key_Return, breaking);
        QTRY_COMPARE(input->property("text").toString(), first + "\n");
        input->setProperty("text", first + "\n第二行");
        input->setProperty("cursorPosition", first.size() + 4);
        QTest::keyClick(chat, Qt::Key_Return, Qt::KeyboardModifiers(sending));
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", first + "\n第二行" } })));
        QTRY_COMPARE(input->property("text").toString(), QString());
    }

    // Shift+Return, also with Ctrl, breaks the line whichever key sends: the first line never
    // leaves alone, and the sending key then sends both lines as one message.
    void shiftReturnBreaksTheLine_data()
    {
        QTest::addColumn<QString>("enterToSend");
        QTest::addColumn<int>("sending");
        QTest::addColumn<int>("breaking");
        const int shift = int(Qt::ShiftModifier), ctrl = int(Qt::ControlModifier);
        QTest::newRow("Return sends, Shift+Return") << "true" << 0 << shift;
        QTest::newRow("Return sends, Shift+Ctrl+Return") << "true" << 0 << (shift | ctrl);
        QTest::newRow("Ctrl+Return sends, Shift+Return") << "false" << ctrl << shift;
        QTest::newRow("Ctrl+Return sends, Shift+Ctrl+Return") << "false" << ctrl << (shift | ctrl);
    }

    void shiftReturnBreaksTheLine()
    {
        QFETCH(QString, enterToSend);
        QFETCH(int, sending);
        QFETCH(int, breaking);
        Utils::getInstance()->writeConfig("enterToSend", "chat", enterToSend);
        const auto restore = qScopeGuard([] { Utils::getInstance()->writeConfig("enterToSend", "chat", "true"); });
        QQuickWindow *chat = chatWindow();
        QVERIFY(EkTest::activateWindow(chat, kWaitMs));
        const QString first = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(EkTest::retypeText(chat, "chatInput", first, kWaitMs));
        QQuickItem *input = windowItem(chat, "chatInput");
        QTest::keyClick(chat, Qt::Key_Return, Qt::KeyboardModifiers(breaking));
        QTRY_COMPARE(input->property("text").toString(), first + "\n");
        QCOMPARE(count("select count(*) from msgrecord where ekid = '10002' and send = 1 and content like ?",
                     { first + "%" }),
            0);
        for (const char key : QByteArray("second"))
            QTest::keyClick(chat, key);
        QTRY_COMPARE(input->property("text").toString(), first + "\nsecond");
        screenshot(chat, "chatview-shift-return.png");
        QTest::keyClick(chat, Qt::Key_Return, Qt::KeyboardModifiers(sending));
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", first + "\nsecond" } })));
        QTRY_COMPARE(input->property("text").toString(), QString());
        QCOMPARE(count("select count(*) from msgrecord where ekid = '10002' and send = 1 and content like ?",
                     { first + "%" }),
            1);
    }

    // "消息记录": ten records a page, the newest page first, and a day narrows it.
    void historyPagesAndDays()
    {
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        QQuickWindow *history = historyFrom("historyButton");
        QVERIFY(history);
        const int total = count("select count(*) from msgrecord where ekid = '10002' and msgstate != -1 and category = 0 "
                                "and nodesplay != 2");
        QVERIFY(total > 10);
        const int pages = (total + 9) / 10;
        QTRY_COMPARE(itemText(history, "historyPage"), QStringLiteral("%1 / %1").arg(pages));
        QCOMPARE(windowItem(history, "historyList")->property("count").toInt(), 10);
        click(history, "historyFirst");
        QTRY_COMPARE(itemText(history, "historyPage"), QStringLiteral("1 / %1").arg(pages));
        QCOMPARE(windowItem(history, "historyList")->property("count").toInt(), total % 10 == 0 ? 10 : total % 10);
        click(history, "historyNext");
        QTRY_COMPARE(itemText(history, "historyPage"), QStringLiteral("2 / %1").arg(pages));
        screenshot(history, "chatview-history-pages.png");

        QVERIFY(EkTest::retypeText(history, "historyDay", "2000-01-01"));
        click(history, "historyDayPick");
        QTRY_VERIFY(itemShown(history, "historyEmpty"));
        QVERIFY(EkTest::retypeText(history, "historyDay", QDate::currentDate().toString("yyyy-MM-dd")));
        click(history, "historyDayPick");
        QTRY_COMPARE(itemText(history, "historyPage"), QStringLiteral("1 / %1").arg(pages));
        click(history, "historyAllDays");
        QTRY_COMPARE(itemText(history, "historyPage"), QStringLiteral("%1 / %1").arg(pages));
        // Escape closes it.
        QVERIFY(EkTest::activateWindow(history, kWaitMs));
        QTest::keyClick(history, Qt::Key_Escape);
        QTRY_VERIFY(!EkTest::shownWindow("chatHistoryView"));
    }

    // B's pictures that do not come say why: one naming nothing stored cannot be received; one
    // the silent file server never gives fails, and its link fetches it once the server answers,
    // at the time B sent it and in its place.
    void missingAndFailedPicturesSayWhy()
    {
        const QVariantMap missing = fromBob(message(2, QString(32, 'f'), { "不存在.png", "5KB", "2026-12-14", "png" }));
        const int missingId = missing.value("id").toInt();
        QVERIFY(missingId > 0);
        QTRY_COMPARE_WITH_TIMEOUT(rowText(missingId, "pictureState"), QString("[图片] 文件不存在,无法接收"), kWaitMs);
        QVERIFY(rowPart(missingId, "pictureReceiveAgain") && !rowPartShown(missingId, "pictureReceiveAgain"));

        const QString remote = pictureUploadedByBob("晚霞.png", QSize(480, 320), QColor("#c0392b"));
        QVERIFY(!remote.isEmpty());
        QCOMPARE(m_harness.server().control("file-silence on").value("fileSilent").toBool(), true);
        const auto silence = qScopeGuard([this] { m_harness.server().control("file-silence off"); });
        const int failedId = fromBob(message(2, remote, { "晚霞.png", sizeOfUpload("晚霞.png"), "2026-12-14", "png" })).value("id").toInt();
        QVERIFY(failedId > 0);
        const auto storedTime = [failedId] {
            return ProgramSteps::row("select datetime from msgrecord where id = ?", { failedId })
                .value("datetime")
                .toString();
        };
        const QString sentAt = storedTime();
        QTRY_COMPARE_WITH_TIMEOUT(rowText(failedId, "pictureState"), QString("[图片] 接收失败"), kWaitMs);
        // The full picture, tried once the thumbnail failed, fails too: then the link has its turn.
        QTRY_COMPARE_WITH_TIMEOUT(ChatController::getInstance()->fileModel(kBobText, 2)->rowCount(), 0, kWaitMs);
        QCOMPARE(storedTime(), sentAt);
        const int after = fromBob(message(0, QStringLiteral("看到晚霞了吗"))).value("id").toInt();
        QTRY_VERIFY(recordsInOrder(failedId, after));
        screenshot(chatWindow(), "chatview-pictures-not-come.png");
        m_harness.server().control("file-silence off");
        QVERIFY(EkTest::clickItem(chatWindow(), rowPart(failedId, "pictureReceiveAgain")));
        QTRY_VERIFY_WITH_TIMEOUT(rowPartShown(failedId, "bubblePicture"), kWaitMs);
        QTRY_COMPARE(rowProperty(failedId, "bubblePicture", "status").toInt(), 1);
        QCOMPARE(storedTime(), sentAt);
        QVERIFY(recordsInOrder(failedId, after));
        QVERIFY(QUrl(rowProperty(failedId, "bubblePicture", "source").toString()).toLocalFile().contains("_min."));
        screenshot(chatWindow(), "chatview-picture-received-again.png");
    }

    // A picture of B's whose thumbnail the file server ends (its cancel) gives way to the full
    // picture, as a thumbnail that fails does: it stayed "receiving" for good.
    void pictureWhoseThumbnailTheServerEndsComesWhole()
    {
        const QString remote = pictureUploadedByBob("被拒.png", QSize(400, 300), QColor("#2d5a9c"));
        QVERIFY(!remote.isEmpty());
        QVERIFY(!m_harness.server().control("file-end cancel download").contains("error"));
        const auto restore = qScopeGuard([this] { m_harness.server().control("file-end off"); });
        const int id = fromBob(message(2, remote, { "被拒.png", sizeOfUpload("被拒.png"), "2026-12-14", "png" })).value("id").toInt();
        QVERIFY(id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(rowPartShown(id, "bubblePicture"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rowProperty(id, "bubblePicture", "status").toInt(), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ChatController::getInstance()->fileModel(kBobText, 2)->rowCount(), 0, kWaitMs);
        screenshot(chatWindow(), "chatview-picture-thumbnail-ended.png");
    }

    // B's offers saved where A's save dialogs say; three files A chooses in the file dialog list in
    // the transfer view until A cancels them.
    void filesThroughTheDialogs()
    {
        QVERIFY(!offerFromBob("合同.txt", 12000).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(chatWindow(), "saveAsLink") && windowItem(chatWindow(), "saveAsLink")->isVisible(), kWaitMs);
        click(chatWindow(), "saveAsLink");
        QVERIFY(answerFileDialog(m_stubs.path(), { "存档的合同.txt" }));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(m_stubs.filePath("存档的合同.txt")).size(), qint64(12000), kWaitMs);
        QTRY_VERIFY(!windowItem(chatWindow(), "fileTransView")->isVisible());

        // Two offers saved into a folder at once: the name taken there gets "(1)".
        const QList<QPair<QString, int>> offers { { "存档的合同.txt", 9000 }, { "附件二.txt", 7000 } };
        for (const auto &[name, size] : offers)
            QVERIFY(!offerFromBob(name, size).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 2, kWaitMs);
        QTRY_VERIFY(windowItem(chatWindow(), "saveAllLink")->isVisible());
        screenshot(chatWindow(), "chatview-two-offers.png");
        click(chatWindow(), "saveAllLink");
        QVERIFY(answerFileDialog(m_stubs.path(), {}));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(m_stubs.filePath("存档的合同(1).txt")).size(), qint64(9000), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(m_stubs.filePath("附件二.txt")).size(), qint64(7000), kWaitMs);
        QCOMPARE(QFileInfo(m_stubs.filePath("存档的合同.txt")).size(), qint64(12000));
        QTRY_VERIFY(!windowItem(chatWindow(), "fileTransView")->isVisible());

        const QStringList names = makeFiles("发给王芳", 3, 40000);
        QCOMPARE(names.size(), 3);
        click(chatWindow(), "fileButton");
        QVERIFY(answerFileDialog(m_stubs.path(), names));
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 3, kWaitMs);
        QCOMPARE(count("select count(*) from filemsg where localname like '发给王芳%'"), 3);
        QTRY_VERIFY(windowItem(chatWindow(), "fileTransView")->isVisible());
        screenshot(chatWindow(), "chatview-three-files.png");
        click(chatWindow(), "cancelAllLink");
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 0, kWaitMs);
        QTRY_VERIFY(!windowItem(chatWindow(), "fileTransView")->isVisible());

        // The emptied list is dropped; B's next offer makes a new one, which the view shows.
        QTRY_COMPARE(bobsFileLists(), 0);
        QVERIFY(!offerFromBob("补充材料.txt", 6000).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 1, kWaitMs);
        QTRY_VERIFY(windowItem(chatWindow(), "fileTransView")->isVisible());
        QCOMPARE(bobsFileLists(), 1);
        click(chatWindow(), "cancelAllLink");
        QTRY_COMPARE_WITH_TIMEOUT(bobsFileLists(), 0, kWaitMs);
    }

    // "另存为" keeps to its file while its dialog is open: B takes back the offer listed above it
    // meanwhile, the rows below move up, and the chosen name still goes to the file it was asked for.
    void saveAsKeepsToItsFileWhileTheDialogIsOpen()
    {
        const QJsonObject first = offerFromBob("甲方清单.txt", 5000);
        const QJsonObject second = offerFromBob("乙方清单.txt", 6000);
        QVERIFY(!first.isEmpty() && !second.isEmpty() && !offerFromBob("丙方清单.txt", 7000).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 3, kWaitMs);
        FileListModel *files = ChatController::getInstance()->fileModel(kBobText, 3);
        QCOMPARE(files->indexByMsgId(recordOfFile("甲方清单.txt")), 0);
        QCOMPARE(files->indexByMsgId(recordOfFile("乙方清单.txt")), 1);
        const int asked = recordOfFile("乙方清单.txt");
        QTRY_VERIFY(transferItem(asked, "saveAsLink") && transferItem(asked, "saveAsLink")->isVisible());
        QVERIFY(EkTest::clickItem(chatWindow(), transferItem(asked, "saveAsLink")));
        QTRY_VERIFY_WITH_TIMEOUT(EkTest::shownFileDialog(), kWaitMs);
        QVERIFY(OrgSteps::callFails(*m_bob, "EkMessage.sendMessage",
            { message(31, "", { "7", first.value("uuid").toString() }) }).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(files->rowCount(), 2, kWaitMs);
        QCOMPARE(files->indexByMsgId(asked), 0);
        QVERIFY(answerFileDialog(m_stubs.path(), { "存档的乙方清单.txt" }));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(m_stubs.filePath("存档的乙方清单.txt")).size(), qint64(6000), kWaitMs);
        // The other offer still waits under its own name.
        const int other = recordOfFile("丙方清单.txt");
        QTRY_VERIFY(transferItem(other, "saveAsLink") && transferItem(other, "saveAsLink")->isVisible());
        screenshot(chatWindow(), "chatview-save-as-kept-to-its-file.png");
        click(chatWindow(), "cancelAllLink");
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 0, kWaitMs);
    }

    // Transfers of files whose name starts with the stem that reported logging in to the file
    // server, each counted once.
    static int loggingIn(const QSignalSpy &statuses, const QString &stem)
    {
        QSet<int> ids;
        for (const QList<QVariant> &args : statuses) {
            const auto item = args.first().value<EKSDK_NAMESPACE::EkFileTransItem>();
            if (item.status == EKSDK_NAMESPACE::StatusLoggingIn && QFileInfo(item.localPath).fileName().startsWith(stem))
                ids.insert(item.transId);
        }
        return ids.size();
    }

    // B fetches a file A sent, by its name on the file server; false when the download failed.
    bool bobDownloads(const QString &remote, const QString &target)
    {
        const int id = m_bob->invoke("EkFileTrans.downloadFile", { false, remote, target, QUuid::createUuid().toString(), 2 })
                           .result.toInt(-1);
        return m_bob->waitForSignal("EkFileTrans.onTransStatusChanged",
            [id](const QJsonArray &a) { return a.first()["transId"].toInt() == id && a.first()["status"].toInt() == 4; },
            kWaitMs).has_value();
    }

    // A's picture and voice clip from the chat window's buttons reach B: the picture whole, the
    // clip with its tone.
    void pictureAndClipFromTheButtons()
    {
        QImage picture(900, 600, QImage::Format_RGB32);
        picture.fill(QColor("#8a2be2"));
        QVERIFY(picture.save(m_stubs.filePath("给王芳的图.png")));
        click(chatWindow(), "pictureButton");
        QVERIFY(answerFileDialog(m_stubs.path(), { "给王芳的图.png" }));
        const QJsonObject sent = OrgSteps::firstObject(m_bob->waitForSignal("EkMessage.onGetMessage", [](const QJsonArray &a) {
            return a.first()["type"].toInt() == 2 && a.first()["extraList"].toArray().first().toString() == "给王芳的图.png";
        }));
        QVERIFY(!sent.isEmpty());
        QVERIFY(bobDownloads(sent.value("msg").toString(), m_bob->home() + "/picture.png"));
        QCOMPARE(QImage(m_bob->home() + "/picture.png").size(), QSize(900, 600));
        const int pictureId = count("select msgid from filemsg where localname = '给王芳的图.png' and category = 0");
        QTRY_VERIFY_WITH_TIMEOUT(rowPart(pictureId, "bubblePicture"), kWaitMs);
        QTRY_COMPARE(rowProperty(pictureId, "bubblePicture", "status").toInt(), 1);
        screenshot(chatWindow(), "chatview-picture-sent.png");

        const InjectedTone microphone(700, 0, this);
        click(chatWindow(), "recordButton");
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(chatWindow(), "recordButton")->property("seconds").toInt() >= 2, kWaitMs);
        click(chatWindow(), "recordButton");
        const QJsonObject clip = OrgSteps::firstObject(m_bob->waitForSignal(
            "EkMessage.onGetMessage", [](const QJsonArray &a) { return a.first()["type"].toInt() == 1; }));
        QVERIFY(!clip.isEmpty());
        const QJsonObject played
            = OrgSteps::downloadAndPlayClip(*m_bob, clip.value("msg").toString(), m_bob->home() + "/clip", kWaitMs);
        QVERIFY(played.value("bytes").toInt() > 8000);
        QVERIFY2(std::abs(played.value("dominantHz").toDouble() - 700) <= 15,
            qPrintable(QString::number(played.value("dominantHz").toDouble())));
        screenshot(chatWindow(), "chatview-clip-sent.png");
    }

    // B is on line on one desktop: two files chosen go to B directly; "转离线传" sends one through
    // the file server instead, and it reaches B; "取消" ends the other, failed as cancelled here.
    void directFilesSwitchedOrCancelled()
    {
        const double scale = EKSDK_NAMESPACE::EkTimings::scale();
        auto restore = qScopeGuard([scale] { EKSDK_NAMESPACE::EkTimings::setScale(scale); });
        // The uploads wait for B to take them long enough to be seen.
        EKSDK_NAMESPACE::EkTimings::setScale(10);
        QSignalSpy statuses(EKSDK_NAMESPACE::EkFileTrans::getInstance(), &EKSDK_NAMESPACE::EkFileTrans::onTransStatusChanged);
        const QStringList names = makeFiles("直传的文件", 2, 9000);
        QCOMPARE(names.size(), 2);
        click(chatWindow(), "fileButton");
        QVERIFY(answerFileDialog(m_stubs.path(), names));
        QTRY_COMPARE_WITH_TIMEOUT(loggingIn(statuses, names.first().chopped(5)), 2, kWaitMs);
        EKSDK_NAMESPACE::EkTimings::setScale(scale);
        const auto recordOf = [](const QString &name) {
            return count("select max(msgid) from filemsg where category = 0 and localname = ?", { name });
        };
        const auto link = [this, &recordOf](const QString &name, const QString &which) {
            QQuickItem *row = windowItem(chatWindow(), QStringLiteral("fileTransRow_%1").arg(recordOf(name)));
            return row ? findItem(row, which) : nullptr;
        };
        QTRY_VERIFY(link(names.at(0), "offlineLink") && link(names.at(0), "offlineLink")->isVisible());
        QCOMPARE(count("select filetrantype from filemsg where category = 0 and msgid = ?", { recordOf(names.at(0)) }), 0);
        screenshot(chatWindow(), "chatview-direct-files.png");

        QVERIFY(EkTest::clickItem(chatWindow(), link(names.at(0), "offlineLink")));
        const QJsonObject got = OrgSteps::firstObject(m_bob->waitForSignal("EkMessage.onGetMessage", [&names](const QJsonArray &a) {
            return a.first()["type"].toInt() == 3 && a.first()["extraList"].toArray().first().toString() == names.at(0)
                && a.first()["extraList"].toArray().at(5).toString() == "2";
        }));
        QVERIFY(!got.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(count("select filestate from filemsg where category = 0 and msgid = ?", { recordOf(names.at(0)) }),
            0, kWaitMs);

        QTRY_VERIFY(link(names.at(1), "cancelLink"));
        QVERIFY(EkTest::clickItem(chatWindow(), link(names.at(1), "cancelLink")));
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 0, kWaitMs);
        const int cancelled = recordOf(names.at(1));
        QCOMPARE(count("select filestate from filemsg where category = 0 and msgid = ?", { cancelled }), 2);
        QTRY_VERIFY(rowItem(cancelled) && !rowText(cancelled, "fileState").isEmpty());
        screenshot(chatWindow(), "chatview-file-cancelled.png");
    }

private:
    // The newest one-to-one record of an attachment with that local name.
    static int recordOfFile(const QString &name)
    {
        return count("select max(msgid) from filemsg where category = 0 and localname = ?", { name });
    }

    // A named item of a transfer view row, null while the view has no such row or item.
    QQuickItem *transferItem(int record, const QString &name)
    {
        QQuickItem *row = windowItem(chatWindow(), QStringLiteral("fileTransRow_%1").arg(record));
        return row ? findItem(row, name) : nullptr;
    }

    // Files chosen in the dialog, with long waits so that they stay until the test ends them; true
    // once `started` of them logged in to the file server and, sent directly, wait for B (who does
    // not take them) with B holding their offers.
    bool chooseFilesForB(const QStringList &names, int started, bool direct = true)
    {
        const double scale = EKSDK_NAMESPACE::EkTimings::scale();
        const auto restore = qScopeGuard([scale] { EKSDK_NAMESPACE::EkTimings::setScale(scale); });
        EKSDK_NAMESPACE::EkTimings::setScale(10);
        const QRegularExpression login(QStringLiteral("file recv tcp/file \\S+ action=0 "));
        DevServerProcess &server = m_harness.server();
        const int before = server.countLogLines(login);
        if (!EkTest::clickNamed(chatWindow(), "fileButton") || !answerFileDialog(m_stubs.path(), names)
            || !server.waitForLog(login, before + started, kWaitMs))
            return false;
        for (const QString &name : names) {
            if (direct && bobGetsOffer(name, "0").isEmpty())
                return false;
        }
        return true;
    }

    // B's offer of a file of that name sent as that transfer type ("0" directly, "2" through the
    // file server); empty when none came.
    QJsonObject bobGetsOffer(const QString &name, const QString &tranType)
    {
        return OrgSteps::firstObject(m_bob->waitForSignal("EkMessage.onGetMessage", [&name, &tranType](const QJsonArray &a) {
            const QJsonArray extra = a.first()["extraList"].toArray();
            return a.first()["type"].toInt() == 3 && extra.first().toString() == name && extra.at(5).toString() == tranType;
        }));
    }

    // The message B gets with that uuid; empty when none came.
    QJsonObject bobGetsUuid(const QString &uuid)
    {
        return OrgSteps::firstObject(m_bob->waitForSignal(
            "EkMessage.onGetMessage", [uuid](const QJsonArray &a) { return QUuid(a.first()["uuid"].toString()) == QUuid(uuid); }));
    }

    // Clicks a named item of a record's bubble; false when the row or the item is missing.
    bool clickInRow(int id, const QString &name) { return EkTest::clickItem(chatWindow(), rowPart(id, name)); }

    // "删除" from a record's menu, then its rows leave the database as well: the record is then
    // known to the server's history only, as on a computer that never had it.
    bool forgetRecord(int id)
    {
        if (!rightClickRecord(id) || !EntryPointSteps::clickPoppedUpEntry(QStringLiteral("删除"), kWaitMs))
            return false;
        if (!QTest::qWaitFor([&] { return count("select nodesplay from msgrecord where id = ?", { id }) == 2; }, kWaitMs))
            return false;
        QSqlQuery query(CDatabase::getInstance()->connection());
        for (const char *sql : { "delete from filemsg where category = 0 and msgid = ?", "delete from msgrecord where id = ?" }) {
            query.prepare(QLatin1String(sql));
            query.addBindValue(id);
            if (!query.exec())
                return false;
        }
        return true;
    }

    // "获取漫游消息" from the menu of the newest record shown; true once the answer is stored and
    // the conversation's records read again.
    bool fetchHistoryFromTheMenu()
    {
        const int shown = count("select max(id) from msgrecord where ekid = ? and nodesplay = 0", { kBobText });
        // Read again after the answer came: its records are stored by then.
        bool answered = false;
        bool reloaded = false;
        QObject guard;
        connect(EKSDK_NAMESPACE::EkMessage::getInstance(), &EKSDK_NAMESPACE::EkMessage::recvRoamMsg, &guard,
            [&answered] { answered = true; });
        connect(ChatController::getInstance(), &ChatController::signal_chatmsgmodelchanged, &guard,
            [&answered, &reloaded] { reloaded = reloaded || answered; });
        if (!rightClickRecord(shown) || !EntryPointSteps::clickPoppedUpEntry(QStringLiteral("获取漫游消息"), kWaitMs))
            return false;
        return QTest::qWaitFor([&reloaded] { return reloaded; }, kWaitMs);
    }

    // Where a record's file was stored.
    static QString storedPath(int id)
    {
        return QUrl(ProgramSteps::row("select filepath from filemsg where category = 0 and imagetype = 0 and msgid = ?", { id })
                        .value("filepath")
                        .toString())
            .toLocalFile();
    }

    // B's picture of one colour on the file server; its name there, empty when it could not go.
    QString pictureUploadedByBob(const QString &name, const QSize &size, const QColor &colour)
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        const QString source = m_bob->home() + "/" + name;
        if (!picture.save(source))
            return QString();
        m_uploadedSizes.insert(name, QFileInfo(source).size());
        return uploadByBob(source);
    }

    // The size of the picture B uploaded under that name, as his client writes it in a message.
    QString sizeOfUpload(const QString &name) const
    {
        return EKSDK_NAMESPACE::EkUtils::getFileSize(m_uploadedSizes.value(name));
    }

    // B's file of its own bytes on the file server; its name there.
    QString uploadedByBob(const QByteArray &bytes)
    {
        QFile file(m_bob->home() + "/upload-" + QUuid::createUuid().toString(QUuid::Id128));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        file.close();
        return uploadByBob(file.fileName());
    }

private slots:
    // B is off line, so files go through the file server, two at a time: of three chosen at once
    // the third waits in the transfer view, starts when A cancels one, and reaches B.
    void thirdFileWaitsForAFreeSlot()
    {
        EK_CALL(*m_bob, "EkGlobal.logout");
        // B comes back for the tests after this one even when this one fails.
        const auto backAfterFailure = qScopeGuard([this] {
            if (QTest::currentTestFailed())
                OrgSteps::logIn(*m_bob, "wangfang", kPassword);
        });
        QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStatEkid(kBobText), 1, kWaitMs);
        // The file server keeps the first two logging in until the test lets it answer.
        QCOMPARE(m_harness.server().control("file-silence on").value("fileSilent").toBool(), true);
        const auto silence = qScopeGuard([this] { m_harness.server().control("file-silence off"); });
        const QStringList names = makeFiles("排队的文件", 3, 30000);
        QCOMPARE(names.size(), 3);
        QVERIFY(chooseFilesForB(names, 2, false));
        QTRY_COMPARE(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 3);
        QStringList queued;
        QStringList running;
        for (const QString &name : names) {
            QTRY_VERIFY(transferItem(recordOfFile(name), "transSpeed"));
            const bool waits = transferItem(recordOfFile(name), "transSpeed")->property("text").toString().endsWith("传输队列中...");
            (waits ? queued : running) << name;
        }
        QCOMPARE(queued.size(), 1);
        screenshot(chatWindow(), "chatview-third-file-queued.png");

        m_harness.server().control("file-silence off");
        const double scale = EKSDK_NAMESPACE::EkTimings::scale();
        const auto restore = qScopeGuard([scale] { EKSDK_NAMESPACE::EkTimings::setScale(scale); });
        EKSDK_NAMESPACE::EkTimings::setScale(10);
        const int cancelled = recordOfFile(running.first());
        QVERIFY(EkTest::clickItem(chatWindow(), transferItem(cancelled, "cancelLink")));
        const int waited = recordOfFile(queued.first());
        QTRY_VERIFY_WITH_TIMEOUT(!transferItem(waited, "transSpeed")
                || !transferItem(waited, "transSpeed")->property("text").toString().endsWith("传输队列中..."),
            kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(count("select filestate from filemsg where category = 0 and msgid = ?", { waited }), 0, kWaitMs);
        QCOMPARE(count("select filestate from filemsg where category = 0 and msgid = ?", { cancelled }), 2);
        QTRY_COMPARE(rowText(waited, "fileState"), QString("离线发送文件成功"));
        screenshot(chatWindow(), "chatview-third-file-sent.png");
        click(chatWindow(), "cancelAllLink");
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 0, kWaitMs);

        // Kept for B until B logs in.
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
        QVERIFY(!bobGetsOffer(queued.first(), "2").isEmpty());
    }

    // The file server cuts a file switched to it: its bubble fails and offers "重新发送", which
    // sends it again, tells the views which file it sent again and the chat window takes it; with
    // the file gone from its folder the view says so and sends nothing.
    void cutFileIsSentAgainFromItsBubble()
    {
        const QStringList names = makeFiles("被切断的文件", 1, 150000);
        QCOMPARE(names.size(), 1);
        const QString name = names.first();
        QVERIFY(chooseFilesForB(names, 1));
        const int cut = recordOfFile(name);
        QCOMPARE(m_harness.server().control("file-cut bytes 40000").value("fileCut").toString(), QString("bytes 40000"));
        const auto restore = qScopeGuard([this] { m_harness.server().control("file-cut off"); });
        QTRY_VERIFY(transferItem(cut, "offlineLink") && transferItem(cut, "offlineLink")->isVisible());
        QVERIFY(EkTest::clickItem(chatWindow(), transferItem(cut, "offlineLink")));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(cut), 3, kWaitMs);
        const QStringList failures { "离线发送文件失败", "网络异常,传送失败", "服务器超时，请检查网络是否异常" };
        QTRY_VERIFY2(failures.contains(rowText(cut, "fileState")), qPrintable(rowText(cut, "fileState")));
        QTRY_COMPARE(rowText(cut, "fileRetry"), QString("重新发送"));
        QTRY_COMPARE(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 0);
        screenshot(chatWindow(), "chatview-file-cut.png");

        const double scale = EKSDK_NAMESPACE::EkTimings::scale();
        const auto restoreScale = qScopeGuard([scale] { EKSDK_NAMESPACE::EkTimings::setScale(scale); });
        EKSDK_NAMESPACE::EkTimings::setScale(10);
        const QString stored = ProgramSteps::row("select filepath from filemsg where category = 0 and msgid = ?", { cut })
                                   .value("filepath").toString();
        QSignalSpy resent(ChatController::getInstance(), &ChatController::repeatSendFile);
        QVERIFY(clickInRow(cut, "fileRetry"));
        QCOMPARE(resent.size(), 1);
        QCOMPARE(resent.first().first().toString(), stored);
        QObject *asked = chatWindow()->findChild<QObject *>("resentFiles");
        QVERIFY(asked);
        QCOMPARE(asked->property("waiting").toBool(), false);
        const int again = recordOfFile(name);
        QVERIFY(again != cut);
        QVERIFY(!bobGetsUuid(ProgramSteps::row("select msgid from msgrecord where id = ?", { again }).value("msgid").toString())
                     .isEmpty());
        QCOMPARE(count("select nodesplay from msgrecord where id = ?", { cut }), 2);
        QTRY_VERIFY(transferItem(again, "cancelLink") && transferItem(again, "cancelLink")->isVisible());
        EKSDK_NAMESPACE::EkTimings::setScale(scale);
        QVERIFY(EkTest::clickItem(chatWindow(), transferItem(again, "cancelLink")));
        QTRY_COMPARE(rowText(again, "fileRetry"), QString("重新发送"));

        QVERIFY(QFile::remove(m_stubs.filePath(name)));
        const int records = count("select count(*) from msgrecord");
        QVERIFY(clickInRow(again, "fileRetry"));
        QTRY_COMPARE(itemText(chatWindow(), "warningText"), QString("该文件不存在，无法进行此操作！"));
        QCOMPARE(count("select count(*) from msgrecord"), records);
        QCOMPARE(resent.size(), 1);
        QCOMPARE(asked->property("waiting").toBool(), false);
        QCOMPARE(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 0);
        screenshot(chatWindow(), "chatview-resend-missing.png");
    }

    // B going off line fails the direct file waiting for B (29), and its bubble tells so.
    void peerGoingOffLineFailsDirectRows()
    {
        const QStringList names = makeFiles("等对方的文件", 1, 9000);
        QCOMPARE(names.size(), 1);
        QVERIFY(chooseFilesForB(names, 1));
        const int waiting = recordOfFile(names.first());
        EK_CALL(*m_bob, "EkGlobal.logout");
        QTRY_COMPARE_WITH_TIMEOUT(count("select filestate from filemsg where category = 0 and msgid = ?", { waiting }), 29, kWaitMs);
        QCOMPARE(stateOf(waiting), 3);
        QTRY_COMPARE(rowText(waiting, "fileState"), QString("对方网络异常,传送失败"));
        QTRY_COMPARE(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 0);
        screenshot(chatWindow(), "chatview-peer-off-line.png");
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
    }

    // B's picture, known to this computer from the server's history only: fetched from the
    // view's menu, its thumbnail downloads and shows, two attachment rows; fetched again, nothing
    // doubles.
    void historyPictureFromTheMenu()
    {
        const QString remote = pictureUploadedByBob("历史里的图.png", QSize(640, 480), QColor("#b8860b"));
        QVERIFY(!remote.isEmpty());
        const QJsonObject sent = message(2, remote, { "历史里的图.png", sizeOfUpload("历史里的图.png"), "2026-12-14", "png" });
        const int live = fromBob(sent).value("id").toInt();
        QVERIFY(live > 0);
        const QString thumbnailSql = "select filepath from filemsg where category = 0 and imagetype = 1 and msgid = ?";
        QTRY_COMPARE_WITH_TIMEOUT(count("select filestate from filemsg where category = 0 and imagetype = 1 and msgid = ?", { live }),
            1, kWaitMs);
        const QString thumbnail = QUrl(ProgramSteps::row(thumbnailSql, { live }).value("filepath").toString()).toLocalFile();
        QVERIFY(thumbnail.contains("_min"));
        QVERIFY(forgetRecord(live));
        QVERIFY(QFile::remove(thumbnail));

        const QString uuid = QUuid(sent.value("uuid").toString()).toString();
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(fetchHistoryFromTheMenu());
            QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from msgrecord where msgid = ?", { uuid }), 1, kWaitMs);
            const int id = count("select id from msgrecord where msgid = ?", { uuid });
            QTRY_COMPARE_WITH_TIMEOUT(
                count("select filestate from filemsg where category = 0 and imagetype = 1 and msgid = ?", { id }), 1, kWaitMs);
            QCOMPARE(count("select count(*) from filemsg where category = 0 and msgid = ?", { id }), 2);
            const QString fetched = QUrl(ProgramSteps::row(thumbnailSql, { id }).value("filepath").toString()).toLocalFile();
            QVERIFY(fetched.contains("_min"));
            QCOMPARE(QImage(fetched).width(), 200);
            QTRY_VERIFY_WITH_TIMEOUT(rowPart(id, "bubblePicture"), kWaitMs);
            QTRY_COMPARE(rowProperty(id, "bubblePicture", "status").toInt(), 1);
        }
        screenshot(chatWindow(), "chatview-history-picture.png");
    }

    // File names from B and from the server's history that would leave the folder: the file is
    // saved inside the download folder all the same, under a name of its own.
    void hostileNamesFromPeerAndHistory_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("up") << "../x";
        QTest::newRow("absolute") << "/etc/x";
        QTest::newRow("sub-folder") << "a/b";
        QTest::newRow("empty") << "";
    }

    void hostileNamesFromPeerAndHistory()
    {
        QFETCH(QString, name);
        const QString downloads = Core::getInstance()->getDefaultDir();
        // Bytes of their own: a file stored already is not uploaded again.
        const QByteArray bytes = QByteArray(2500, 'h') + QTest::currentDataTag();
        const QString remote = uploadedByBob(bytes);
        QVERIFY(!remote.isEmpty());
        const QJsonObject offer = message(3, remote, { name, "2.5KB", "2026-12-14", "bin", "0", "2" });
        const int live = fromBob(offer).value("id").toInt();
        QVERIFY(live > 0);
        const auto receive = [this, &bytes, &downloads](int id) {
            QTRY_VERIFY_WITH_TIMEOUT(transferItem(id, "receiveLink") && transferItem(id, "receiveLink")->isVisible(), kWaitMs);
            QVERIFY(EkTest::clickItem(chatWindow(), transferItem(id, "receiveLink")));
            QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), 1, kWaitMs);
            QVERIFY2(MediaMsgContent::isInside(downloads, storedPath(id)), qPrintable(storedPath(id)));
            QCOMPARE(QFileInfo(storedPath(id)).size(), qint64(bytes.size()));
            QTRY_VERIFY(rowText(id, "fileName").startsWith("[文件] "));
        };
        receive(live);
        if (QTest::currentTestFailed())
            return;
        screenshot(chatWindow(), QStringLiteral("chatview-hostile-name-%1.png").arg(QTest::currentDataTag()));

        QVERIFY(forgetRecord(live));
        QVERIFY(fetchHistoryFromTheMenu());
        const QString uuid = QUuid(offer.value("uuid").toString()).toString();
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from msgrecord where msgid = ?", { uuid }), 1, kWaitMs);
        receive(count("select id from msgrecord where msgid = ?", { uuid }));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFileInfo::exists("/etc/x"));
        QVERIFY(!QFileInfo::exists(QDir(downloads).filePath("../x")));
        QVERIFY(!QFileInfo::exists(QDir(downloads).filePath("a/b")));
    }

    void receivedNamesShowAsTheyAreAndFitTheDisk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("existing"); // a file already in the download folder
        QTest::addColumn<QString>("saved");
        const QString longStem = QString(86, QChar(0x62A5)); // 报, 3 bytes each: 262 bytes with ".txt"
        QTest::newRow("right-to-left override") << QString("photo") + QChar(0x202E) + "gpj.desktop" << QString()
                                                << "photogpj.desktop";
        QTest::newRow("marks, embeddings and isolates")
            << QString(QChar(0x200F)) + "双向" + QChar(0x202B) + "标记" + QChar(0x2067) + ".txt" + QChar(0x2069) + QChar(0x061C)
            << QString() << "双向标记.txt";
        QTest::newRow("line separator") << QString("report.pdf") + QChar(0x2028) + ".desktop" << QString()
                                        << "report.pdf.desktop";
        QTest::newRow("run of blanks") << "invoice.pdf" + QString(60, ' ') + ".desktop" << QString()
                                       << "invoice.pdf .desktop";
        QTest::newRow("braille blanks") << "invoice2.pdf" + QString(60, QChar(0x2800)) + ".desktop" << QString()
                                        << "invoice2.pdf .desktop";
        QTest::newRow("Hangul fillers") << "invoice3.pdf" + QString(20, QChar(0x3164)) + QString(20, QChar(0xFFA0))
                + QString(20, QChar(0x115F)) + ".desktop"
                                        << QString() << "invoice3.pdf .desktop";
        const QString longName = "合同.pdf 请审阅" + QString("第一部分附件二附件三").repeated(4) + "附件四.desktop";
        QTest::newRow("long name") << longName << QString() << longName;
        QTest::newRow("over 255 bytes") << longStem + ".txt" << QString() << QString(83, QChar(0x62A5)) + ".txt";
        QTest::newRow("over 255 bytes, the shortened name taken")
            << longStem + ".txt" << QString(83, QChar(0x62A5)) + ".txt" << QString(82, QChar(0x62A5)) + "(1).txt";
    }

    // A file name after its prefix, shown whole, or cut in the middle with the prefix and the
    // suffix in sight and the whole name as the tool tip that shows while the mouse rests on it.
    bool keepsItsSuffixInSight(QQuickItem *item, const QString &prefix, const QString &name)
    {
        EkTest::waitForLayout(chatWindow());
        if (!item || item->property("fullText").toString() != prefix + name) {
            qWarning() << "shown in full" << (item ? item->property("fullText").toString() : QString()) << "not" << prefix + name;
            return false;
        }
        const QString shown = item->property("text").toString();
        if (shown == prefix + name)
            return true;
        if (!shown.startsWith(prefix + name.left(2)) || !shown.endsWith(name.mid(name.lastIndexOf('.')))
            || !shown.contains(QChar(0x2026))) {
            qWarning() << "cut as" << shown;
            return false;
        }
        if (!EkTest::centreShown(chatWindow(), item))
            return false;
        QTest::mouseMove(chatWindow(), EkTest::centreOf(item));
        const QString tipName = item->objectName() + "Tip";
        QQuickItem *tip = nullptr;
        const bool tipShown = QTest::qWaitFor(
            [&] { return (tip = windowItem(chatWindow(), tipName)) && tip->isVisible() && tip->opacity() > 0.99; }, kWaitMs);
        screenshot(chatWindow(), QStringLiteral("chatview-name-tip-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'));
        const QString tipText = tip ? tip->property("text").toString() : QString();
        QTest::mouseMove(chatWindow(), QPoint(1, 1));
        if (!tipShown || tipText != name)
            qWarning() << "tool tip" << tipShown << tipText;
        return tipShown && tipText == name;
    }

    // A name from B with characters that reorder text or break its line is listed, saved and shown
    // without them, on one line (a run of blanks as one), isolated from the text around it; a name longer than the disk takes is saved shortened
    // with its suffix, also beside a file of the shortened name, and nothing is left half-named.
    void receivedNamesShowAsTheyAreAndFitTheDisk()
    {
        QFETCH(QString, name);
        QFETCH(QString, existing);
        QFETCH(QString, saved);
        const QString downloads = Core::getInstance()->getDefaultDir();
        if (!existing.isEmpty()) {
            QFile older(QDir(downloads).filePath(existing));
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("older");
        }
        const QByteArray bytes = QByteArray(3000, 'n') + QTest::currentDataTag();
        const QString remote = uploadedByBob(bytes);
        QVERIFY(!remote.isEmpty());
        const int id = fromBob(message(3, remote, { name, "2.9KB", "2026-12-14", "txt", "0", "2" })).value("id").toInt();
        QVERIFY(id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(transferItem(id, "receiveLink") && transferItem(id, "receiveLink")->isVisible(), kWaitMs);
        const QString listed = ProgramSteps::row("select localname from filemsg where category = 0 and msgid = ?", { id })
                                   .value("localname")
                                   .toString();
        QVERIFY2(EKSDK_NAMESPACE::EkTransferPath::oneLineName(listed) == listed, qPrintable(listed));
        QVERIFY(keepsItsSuffixInSight(transferItem(id, "transName"), "接收: ", EkTest::isolated(listed)));
        screenshot(chatWindow(), QStringLiteral("chatview-received-name-offer-%1.png").arg(QTest::currentDataTag()));
        QVERIFY(EkTest::clickItem(chatWindow(), transferItem(id, "receiveLink")));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(id), 1, kWaitMs);
        QCOMPARE(storedPath(id), QDir(downloads).filePath(saved));
        QCOMPARE(QFileInfo(storedPath(id)).size(), qint64(bytes.size()));
        QTRY_COMPARE(rowProperty(id, "fileName", "fullText").toString(), "[文件] " + EkTest::isolated(saved));
        QVERIFY(keepsItsSuffixInSight(rowPart(id, "fileName"), "[文件] ", EkTest::isolated(saved)));
        QCOMPARE(QDir(downloads).entryList({ "*.ekdownloading*" }, QDir::Files), QStringList());
        screenshot(chatWindow(), QStringLiteral("chatview-received-name-%1.png").arg(QTest::currentDataTag()));
    }

    // A picture on its way out, not yet at hand, is named under its bubble: a right-to-left
    // override in the name turns nothing round, the name shows isolated, without the mark.
    void pictureBubbleNamesThePictureAsItIs()
    {
        QQmlComponent component(Core::getInstance()->getQmlApplicationEngine(),
            QUrl("qrc:/qml/ekvo/delegate/msgrecord/ImageMsgRecord.qml"));
        std::unique_ptr<QObject> bubble(component.create());
        QVERIFY2(bubble, qPrintable(component.errorString()));
        const QVariantMap sending { { "localname", QString("photo") + QChar(0x202E) + "gpj.exe" }, { "filestate", 2 } };
        bubble->setProperty("record", QVariantMap { { "send", true }, { "content", sending } });
        QQuickItem *state = EkTest::findItem(qobject_cast<QQuickItem *>(bubble.get()), "pictureState");
        QVERIFY(state);
        QCOMPARE(state->property("text").toString(), "[图片] " + EkTest::isolated("photogpj.exe"));
    }

    // The heartbeats stop while a file waits for B: its row fails as a network fault (27).
    // The connection comes back afterwards.
    void lostConnectionFailsListedFiles()
    {
        const QStringList names = makeFiles("断网时的文件", 1, 9000);
        QCOMPARE(names.size(), 1);
        QVERIFY(chooseFilesForB(names, 1));
        const int listed = recordOfFile(names.first());
        DevServerProcess &server = m_harness.server();
        const auto fastHeartbeat = ProgramSteps::timingsScaledTo(0.1);
        const auto restore = qScopeGuard([&server] { server.control("unmute-heartbeat"); });
        QVERIFY(ProgramSteps::muteOwnHeartbeats(m_harness.server()));
        QTRY_COMPARE_WITH_TIMEOUT(count("select filestate from filemsg where category = 0 and msgid = ?", { listed }), 27, kWaitMs);
        QCOMPARE(stateOf(listed), 3);
        QTRY_COMPARE(rowText(listed, "fileState"), QString("网络异常,传送失败"));
        QTRY_COMPARE(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 0);
        screenshot(chatWindow(), "chatview-files-connection-lost.png");
        server.control("unmute-heartbeat");
        QTRY_COMPARE_WITH_TIMEOUT(OnlineStatController::getInstance()->getOnlineStat(), 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(EKSDK_NAMESPACE::EkGlobal::getInstance()->getLoginStatus() == 1, kWaitMs);
    }

    // Group sending: a department and two colleagues ticked, a text to each; files chosen in the
    // dialog and uploading when the window closes still reach the colleagues ticked for them.
    void groupSendingWindow()
    {
        QQuickWindow *group = openGroupSending();
        QVERIFY(group);
        // A second click brings the same window back, no second one.
        QCOMPARE(openGroupSending(), group);
        QCOMPARE(groupSendingWindows(), 1);
        group->requestActivate();
        QTRY_VERIFY(group->isActive());
        // 王芳 comes with her department, 客户端组 under 研发部, which she alone is in.
        QVERIFY(QmlDoorSteps::showSelectionLevel(group, { "2" }));
        QTRY_VERIFY(itemShown(group, "selectDeptTick_4"));
        click(group, "selectDeptTick_4");
        QTRY_VERIFY(QmlDoorSteps::selectionTicked(group, "selectDept_4"));
        QVERIFY(GroupTransController::getInstance()->isDeptSelected("4"));
        QTRY_VERIFY(itemShown(group, "groupChosen_" + kBobText));
        for (const QString &ekid : { QStringLiteral("10003"), QStringLiteral("10004") })
            tickColleague(group, ekid);
        QStringList ticked = GroupTransController::getInstance()->getSelectedEmp();
        ticked.sort();
        QCOMPARE(ticked.join(","), QString("10002,10003,10004"));
        QCOMPARE(windowItem(group, "groupSelectedCount")->property("text").toString(), QString("已选择 3 人"));
        // The pane of choices keeps its edge beside the tree and the chosen names.
        QQuickItem *choices = windowItem(group, "groupChoicePane");
        for (QQuickItem *beside : { windowItem(group, "groupPicker"), windowItem(group, "groupChosen_" + kBobText) }) {
            QVERIFY(beside);
            const qreal y = choices->mapFromItem(beside, QPointF(0, beside->height() / 2)).y();
            QCOMPARE(EkTest::colourShown(choices, QPointF(choices->width() - 1, y)).name(), QString("#d6dde3"));
        }
        screenshot(group, "chatview-group-chosen.png");
        windowItem(group, "groupInput")->setProperty("text", QStringLiteral("大家好，<b>群发</b>"));
        click(group, "groupSendButton");
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "大家好，<b>群发</b>" } })));
        QCOMPARE(count("select count(*) from msgrecord where category = 2 and content = ? and length(gtekidlist) = 17 and "
                       "gtekidlist like '%10002%' and gtekidlist like '%10003%' and gtekidlist like '%10004%'",
                     { QStringLiteral("大家好，<b>群发</b>") }),
            1);
        // Its record, the text shown as typed.
        QTRY_VERIFY(windowItem(group, "groupRecordText")
            && windowItem(group, "groupRecordText")->property("text").toString().contains("&lt;b&gt;"));
        // Return sends here as in a chat.
        QQuickItem *input = windowItem(group, "groupInput");
        input->forceActiveFocus();
        input->setProperty("text", QStringLiteral("回车群发"));
        QTest::keyClick(group, Qt::Key_Return);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "回车群发" } })));
        QTRY_COMPARE(input->property("text").toString(), QString());
        const QStringList names = makeFiles("群发附件", 4, 20000);
        QCOMPARE(names.size(), 4);
        click(group, "groupFileButton");
        QVERIFY(answerFileDialog(m_stubs.path(), names));
        QCOMPARE(GroupTransController::getInstance()->waitingIds(3).size(), 1);
        QTRY_VERIFY(windowItem(group, "groupUploads") && windowItem(group, "groupUploads")->property("count").toInt() >= 1);
        // An upload's row shows its file's name isolated from the size after it.
        const auto shownIsolated = [&names](const QString &row) {
            return std::any_of(names.cbegin(), names.cend(),
                [&row](const QString &name) { return row.startsWith(EkTest::isolated(name) + "  "); });
        };
        QTRY_VERIFY2(shownIsolated(itemText(group, "groupUploadText")), qPrintable(itemText(group, "groupUploadText")));
        screenshot(group, "group-sending.png");
        // The ticks cleared while the files upload: they still go to the three colleagues.
        click(group, "groupSelectAll");
        click(group, "groupSelectAll");
        QTRY_COMPARE(windowItem(group, "groupSelectedCount")->property("text").toString(), QString("已选择 0 人"));
        QVERIFY(GroupTransController::getInstance()->getSelectedEmp().isEmpty());
        for (int i = 0; i < 4; ++i)
            QVERIFY(!bobGetsFile(3, [](const QString &name) { return name.startsWith("群发附件"); }).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from msgrecord where category = 0 and msgtype = 3 and "
                                        "ekid = '10004' and msgstate = 1"),
            4, kWaitMs);
        QTRY_COMPARE(windowItem(group, "groupUploads")->property("count").toInt(), 0);
        screenshot(group, "group-sent.png");
    }

    // The group window's picture and voice-clip buttons, files and a picture pasted into its text
    // box, and files dropped on it: each reaches the ticked colleague; a folder is refused.
    void groupPicturesClipsPastesAndDrops()
    {
        QQuickWindow *group = EkTest::shownWindow("groupTransView");
        QVERIFY(group);
        tickColleague(group, kBobText);
        QCOMPARE(GroupTransController::getInstance()->getSelectedEmp(), QStringList { kBobText });

        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor("#2e8b57"));
        QVERIFY(picture.save(m_stubs.filePath("群发图片.png")));
        click(group, "groupPictureButton");
        QVERIFY(answerFileDialog(m_stubs.path(), { "群发图片.png" }));
        QVERIFY(!bobGetsFile(2, [](const QString &name) { return name == "群发图片.png"; }).isEmpty());
        // Its record names the picture: a name with a right-to-left override isolated, without it.
        const QString turned = QString("photo") + QChar(0x202E) + "gpj.png";
        QVERIFY(picture.save(m_stubs.filePath(turned), "PNG"));
        click(group, "groupPictureButton");
        QVERIFY(answerFileDialog(m_stubs.path(), { turned }));
        QVERIFY(!bobGetsFile(2, [&turned](const QString &name) { return name == turned; }).isEmpty());
        const auto recordTexts = [group] {
            QMetaObject::invokeMethod(windowItem(group, "groupRecords"), "positionViewAtEnd");
            return EkTest::visibleTexts(group, "groupRecordText");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(recordTexts().contains("[图片] " + EkTest::isolated("photogpj.png")),
            qPrintable(recordTexts().join(" | ")), kWaitMs);
        screenshot(group, "group-record-name-isolated.png");

        // A clip from a stand-in microphone: recording shows its seconds, the second click sends it.
        const InjectedTone microphone(700, 0, this);
        click(group, "groupRecordButton");
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(group, "groupRecordButton")->property("seconds").toInt() >= 1, kWaitMs);
        QVERIFY(itemText(group, "groupRecordButton").startsWith("正在录音... "));
        screenshot(group, "group-recording.png");
        click(group, "groupRecordButton");
        QCOMPARE(itemText(group, "groupRecordButton"), QString("语音"));
        const QString seconds = windowItem(group, "groupRecordButton")->property("seconds").toString();
        // This clip, by its file's name: an earlier clip whose receipt was lost comes to B again.
        const QString clipName
            = QFileInfo(windowItem(group, "groupRecordButton")->property("clip").toUrl().toLocalFile()).fileName();
        QVERIFY(!clipName.isEmpty());
        const QJsonObject clip = bobGetsFile(1, [clipName](const QString &name) { return name == clipName; });
        QVERIFY(!clip.isEmpty());
        QCOMPARE(clip.value("extraList").toArray().at(4).toString(), seconds);
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from msgrecord where category = 2 and msgtype = 1 and "
                                        "gtekidlist = '10002' and msgstate = 1"),
            1, kWaitMs);

        // Pasted: local files go as files and leave the text box empty; a picture goes as a picture.
        const QStringList pasted = makeFiles("粘贴的附件", 2, 5000);
        QCOMPARE(pasted.size(), 2);
        auto *files = new QMimeData;
        files->setUrls({ QUrl::fromLocalFile(m_stubs.filePath(pasted.at(0))), QUrl::fromLocalFile(m_stubs.filePath(pasted.at(1))) });
        QGuiApplication::clipboard()->setMimeData(files);
        pasteInto(group);
        for (const QString &name : pasted)
            QVERIFY(!bobGetsFile(3, [name](const QString &got) { return got == name; }).isEmpty());
        QCOMPARE(itemText(group, "groupInput"), QString());
        QImage shot(240, 160, QImage::Format_RGB32);
        shot.fill(QColor("#d2691e"));
        QGuiApplication::clipboard()->setImage(shot);
        pasteInto(group);
        QVERIFY(!bobGetsFile(2, [](const QString &name) { return name.endsWith(".png") && name != "群发图片.png"; }).isEmpty());
        QCOMPARE(itemText(group, "groupInput"), QString());
        // The input box's menu pastes the same way: the picture goes, the box stays empty.
        const int pictures = count("select count(*) from msgrecord where category = 2 and msgtype = 2");
        shot.fill(QColor("#4682b4"));
        QGuiApplication::clipboard()->setImage(shot);
        QVERIFY(EkTest::clickNamed(group, "groupInput", Qt::RightButton));
        QCOMPARE(EntryPointSteps::menuCaptions(EntryPointSteps::poppedUpMenu()),
            (QStringList { "[复制]", "[剪切]", "粘贴", "-", "[全选]" }));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("粘贴"));
        QVERIFY(!bobGetsFile(2, [](const QString &name) { return name.endsWith(".png") && name != "群发图片.png"; }).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from msgrecord where category = 2 and msgtype = 2"), pictures + 1, kWaitMs);
        QCOMPARE(itemText(group, "groupInput"), QString());
        QGuiApplication::clipboard()->clear();

        // Dropped: a folder is refused with a warning, a file goes.
        EkTest::dropOn(group, { QUrl::fromLocalFile(m_stubs.path()) });
        QTRY_VERIFY(itemShown(group, "groupWarning"));
        QCOMPARE(itemText(group, "groupWarning"), QString("不支持群发文件夹"));
        screenshot(group, "group-folder-refused.png");
        const QStringList dropped = makeFiles("拖来的附件", 1, 6000);
        QCOMPARE(dropped.size(), 1);
        EkTest::dropOn(group, { QUrl::fromLocalFile(m_stubs.filePath(dropped.first())) });
        QVERIFY(!bobGetsFile(3, [&dropped](const QString &name) { return name == dropped.first(); }).isEmpty());
        QTRY_COMPARE(windowItem(group, "groupUploads")->property("count").toInt(), 0);
    }

    // The group window's input box and capture button menus do what their entries say.
    void groupInputAndCaptureMenus()
    {
        QQuickWindow *group = EkTest::shownWindow("groupTransView");
        QVERIFY(group);
        InputMenuSteps::editThroughTheMenu(group, "groupInput", kWaitMs);
        if (QTest::currentTestFailed())
            return;
        InputMenuSteps::hideWhenShotTogglesThroughTheMenu(group, kWaitMs);
    }

    // In the group-sending input too, Shift+Return breaks the line and sends nothing.
    void groupShiftReturnBreaksTheLine()
    {
        QQuickWindow *group = openGroupSending();
        QVERIFY(group);
        QVERIFY(EkTest::retypeText(group, "groupInput", "group line", kWaitMs));
        QTest::keyClick(group, Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE(windowItem(group, "groupInput")->property("text").toString(), QString("group line\n"));
        QCOMPARE(count("select count(*) from msgrecord where content like 'group line%'"), 0);
        windowItem(group, "groupInput")->setProperty("text", QString());
    }

    // Closing the window while files upload asks first; "取消" keeps it and its uploads, "确定"
    // ends the uploads: their records fail, cancelled on the sending side.
    void groupWindowCloseAsksFirst()
    {
        QQuickWindow *group = EkTest::shownWindow("groupTransView");
        QVERIFY(group);
        QCOMPARE(GroupTransController::getInstance()->getSelectedEmp(), QStringList { kBobText });
        // The file server answers nothing, so the uploads wait for it; their waits are long.
        QCOMPARE(m_harness.server().control("file-silence on").value("fileSilent").toBool(), true);
        const double scale = EKSDK_NAMESPACE::EkTimings::scale();
        auto silence = qScopeGuard([this, scale] {
            EKSDK_NAMESPACE::EkTimings::setScale(scale);
            m_harness.server().control("file-silence off");
        });
        EKSDK_NAMESPACE::EkTimings::setScale(10);
        QSignalSpy statuses(EKSDK_NAMESPACE::EkFileTrans::getInstance(), &EKSDK_NAMESPACE::EkFileTrans::onTransStatusChanged);
        const QStringList names = makeFiles("关窗前的附件", 2, 8000);
        QCOMPARE(names.size(), 2);
        click(group, "groupFileButton");
        QVERIFY(answerFileDialog(m_stubs.path(), names));
        // Both uploads are logging in: their timers are made.
        QTRY_COMPARE_WITH_TIMEOUT(loggingIn(statuses, names.first().chopped(5)), 2, kWaitMs);
        EKSDK_NAMESPACE::EkTimings::setScale(scale);
        QCOMPARE(windowItem(group, "groupUploads")->property("count").toInt(), 2);

        group->close();
        QTRY_VERIFY(itemShown(group, "groupCloseQuestion"));
        QCOMPARE(itemText(group, "messageDialogText"), QString("如果关闭窗口，将会终止文件传送。是否关闭窗口？"));
        screenshot(group, "group-close-question.png");
        click(group, "messageDialogReject");
        QTRY_VERIFY(!itemShown(group, "groupCloseQuestion"));
        QVERIFY(EkTest::shownWindow("groupTransView"));
        QCOMPARE(windowItem(group, "groupUploads")->property("count").toInt(), 2);

        group->close();
        QTRY_VERIFY(itemShown(group, "groupCloseQuestion"));
        click(group, "messageDialogAccept");
        QTRY_VERIFY(!EkTest::shownWindow("groupTransView"));
        QCOMPARE(GroupTransController::getInstance()->getGroupTransFileCount(kAliceText), 0);
        for (const QString &name : names) {
            QTRY_COMPARE(count("select msgstate from msgrecord where category = 2 and id = "
                               "(select msgid from filemsg where category = 2 and localname = ?)",
                             { name }),
                3);
            QCOMPARE(count("select filestate from filemsg where category = 2 and localname = ?", { name }), 2);
        }
        QVERIFY(GroupTransController::getInstance()->getSelectedEmp().isEmpty());

        // Sent again from the reopened window's records: to the colleague each was for, nobody
        // ticked; a file gone from its folder is refused.
        m_harness.server().control("file-silence off");
        group = openGroupSending();
        QVERIFY(group);
        QCOMPARE(groupSendingWindows(), 1);
        const auto recordOf = [](const QString &name) {
            return count("select max(msgid) from filemsg where category = 2 and localname = ?", { name });
        };
        const auto resendLink = [&group](int record) {
            QQuickItem *row = windowItem(group, QStringLiteral("groupRecord_%1").arg(record));
            return row ? findItem(row, "groupRecordResend") : nullptr;
        };
        const int failed = recordOf(names.at(0));
        const int missing = recordOf(names.at(1));
        QVERIFY(QFile::remove(m_stubs.filePath(names.at(1))));
        QTRY_VERIFY(resendLink(missing) && resendLink(missing)->isVisible());
        QVERIFY(EkTest::clickItem(group, resendLink(missing)));
        QTRY_COMPARE(itemText(group, "groupWarning"), QString("该文件不存在，无法进行此操作！"));
        screenshot(group, "group-resend-missing.png");
        QVERIFY(EkTest::clickItem(group, resendLink(failed)));
        QVERIFY(!bobGetsFile(3, [&names](const QString &name) { return name == names.at(0); }).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(count("select msgstate from msgrecord where category = 2 and gtekidlist = '10002' and "
                                        "id = ?",
                                      { recordOf(names.at(0)) }),
            1, kWaitMs);
        QVERIFY(recordOf(names.at(0)) != failed);
        screenshot(group, "group-resent.png");
        group->close();
        QTRY_VERIFY(!EkTest::shownWindow("groupTransView"));
    }

    // Pictures are not in the window's file list: closing the window while one uploads asks
    // nothing, and it still reaches the colleagues ticked when it was chosen.
    void groupPictureGoesOnWhenTheWindowCloses()
    {
        OrgArchController::getInstance()->openGroupTransView();
        QQuickWindow *group = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((group = EkTest::shownWindow("groupTransView")) && group->isExposed(), kWaitMs);
        for (const QString &ekid : { kBobText, QStringLiteral("10003") })
            tickColleague(group, ekid);
        QCOMPARE(GroupTransController::getInstance()->getSelectedEmp().size(), 2);
        // Noise does not compress: the picture's bytes take a while to go.
        QImage picture(800, 800, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
            QRandomGenerator::global()->fillRange(line, picture.width());
        }
        const QString name = QStringLiteral("关窗时的图片.png");
        QVERIFY(picture.save(m_stubs.filePath(name)));
        // The window closes at the upload's first report, logging in to the file server.
        bool closed = false;
        const auto closing = connect(EKSDK_NAMESPACE::EkFileTrans::getInstance(), &EKSDK_NAMESPACE::EkFileTrans::onTransStatusChanged,
            this, [&closed, group, &name](const EKSDK_NAMESPACE::EkFileTransItem &item) {
                if (closed || item.status != EKSDK_NAMESPACE::StatusLoggingIn || QFileInfo(item.localPath).fileName() != name)
                    return;
                closed = true;
                group->close();
            });
        const auto stopClosing = qScopeGuard([closing] { QObject::disconnect(closing); });
        click(group, "groupPictureButton");
        QVERIFY(answerFileDialog(m_stubs.path(), { name }));
        QTRY_VERIFY_WITH_TIMEOUT(closed, kWaitMs);
        QTRY_VERIFY(!EkTest::shownWindow("groupTransView"));
        QVERIFY(GroupTransController::getInstance()->getSelectedEmp().isEmpty());

        const QJsonObject got = bobGetsFile(2, [&name](const QString &sent) { return sent == name; });
        QVERIFY(!got.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from msgrecord where category = 2 and msgtype = 2 and msgstate = 1 and "
                                        "length(gtekidlist) = 11 and gtekidlist like '%10002%' and gtekidlist like '%10003%' and "
                                        "id = (select max(msgid) from filemsg where category = 2 and localname = ?)",
                                      { name }),
            1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(distinct msgrecord.ekid) from msgrecord, filemsg where msgrecord.category = 0 "
                                        "and msgrecord.send = 1 and msgrecord.msgtype = 2 and filemsg.category = 0 and "
                                        "filemsg.msgid = msgrecord.id and filemsg.localname = ?",
                                      { name }),
            2, kWaitMs);
    }

    // The group window's records, reopened: older ones come with "查看更多记录" until none is
    // left, the newest picture opens in the viewer, which steps to the one before; a record is
    // deleted, then the rest cleared, and the reopened window stays empty.
    void groupRecordsOlderPicturesDeletedAndCleared()
    {
        const QString shown = "from msgrecord where category = 2 and ekid = '10001' and msgstate <> -1 and "
                              "(nodesplay = 0 or nodesplay is null)";
        const auto pictureOf = [](int record) {
            return QUrl(ProgramSteps::row("select filepath from filemsg where msgid = ? and category = 2 and imagetype = 0 "
                                          "order by id desc",
                            { record })
                            .value("filepath")
                            .toString())
                .toLocalFile();
        };
        QQuickWindow *group = openGroupSending();
        QVERIFY(group);
        QQuickItem *records = windowItem(group, "groupRecords");
        QVERIFY(records);
        const int stored = count("select count(*) " + shown);
        QVERIFY2(stored > 8, qPrintable(QString::number(stored)));
        QTRY_VERIFY(records->property("count").toInt() > 0);
        QVERIFY(records->property("count").toInt() < stored);

        // The newest record is the picture sent last; the viewer steps back to the one before.
        const int newest = count("select max(id) " + shown);
        QCOMPARE(count("select msgtype from msgrecord where id = ?", { newest }), 2);
        const int before = count("select max(msgrecord.id) from msgrecord, filemsg where filemsg.msgid = msgrecord.id and "
                                 "filemsg.category = 2 and filemsg.filestate = 0 and msgrecord.msgtype = 2 and msgrecord.id < ? and "
                                 "msgrecord.category = 2 and (nodesplay = 0 or nodesplay is null)",
            { newest });
        QVERIFY(before > 0);
        QQuickItem *picture = nullptr;
        QTRY_VERIFY((picture = EkTest::findItem(windowItem(group, QString("groupRecord_%1").arg(newest)), "groupRecordPicture"))
            && picture->isVisible() && picture->property("status").toInt() == 1 /* Image.Ready */);
        screenshot(group, "group-records.png");
        QVERIFY(EkTest::clickItem(group, picture));
        QQuickWindow *viewer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((viewer = EkTest::shownWindow("imageDisplayWindow")) && viewer->isExposed(), kWaitMs);
        const auto viewed = [&viewer] {
            return windowItem(viewer, "viewerPicture")->property("source").toUrl().toLocalFile();
        };
        QTRY_COMPARE(viewed(), pictureOf(newest));
        QVERIFY(!itemShown(viewer, "viewerLater"));
        QTRY_VERIFY(itemShown(viewer, "viewerEarlier"));
        click(viewer, "viewerEarlier");
        QTRY_COMPARE(viewed(), pictureOf(before));
        QTRY_VERIFY(itemShown(viewer, "viewerLater"));
        screenshot(viewer, "group-record-viewer.png");
        viewer->close();
        QTRY_VERIFY(!EkTest::shownWindow("imageDisplayWindow"));

        // Deleted: gone from the window, kept in the table marked deleted.
        QVERIFY(EkTest::activateWindow(group, kWaitMs));
        QVERIFY(EkTest::clickItem(group, EkTest::findItem(windowItem(group, QString("groupRecord_%1").arg(newest)), "groupRecordDelete")));
        QTRY_VERIFY(!windowItem(group, QString("groupRecord_%1").arg(newest)));
        QCOMPARE(count("select nodesplay from msgrecord where id = ?", { newest }), 2);

        // Older ones, five at a time, above the oldest shown, until none is left. The list shows
        // its rows as a person scrolls up to them.
        const int left = count("select count(*) " + shown);
        for (int turns = 0; turns < left && itemShown(group, "groupMoreRecords"); ++turns) {
            QVERIFY(toOldest(group, records));
            click(group, "groupMoreRecords");
        }
        QVERIFY(!itemShown(group, "groupMoreRecords"));
        QVERIFY(toOldest(group, records));
        QCOMPARE(records->property("count").toInt(), left);
        screenshot(group, "group-records-all.png");

        // Cleared: nothing shown, none left to load, also after the window opens again.
        click(group, "groupRecordsClear");
        QTRY_COMPARE(records->property("count").toInt(), 0);
        QCOMPARE(count("select count(*) " + shown), 0);
        group->close();
        QTRY_VERIFY(!EkTest::shownWindow("groupTransView"));
        group = openGroupSending();
        QVERIFY(group);
        EkTest::waitForLayout(group);
        QCOMPARE(windowItem(group, "groupRecords")->property("count").toInt(), 0);
        QVERIFY(!itemShown(group, "groupMoreRecords"));
        screenshot(group, "group-records-cleared.png");
        group->close();
        QTRY_VERIFY(!EkTest::shownWindow("groupTransView"));
    }

    // A group text keeps its lines in its record; a picture sent to B shows at once in A's open
    // chat with B.
    void groupRecordKeepsItsLinesAndReachesTheOpenChat()
    {
        QVERIFY(chatWindow());
        QQuickWindow *group = freshGroupSending();
        QVERIFY(group);
        tickColleague(group, kBobText);
        windowItem(group, "groupInput")->setProperty("text", QStringLiteral("gs line1\ngs line2"));
        click(group, "groupSendButton");
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "gs line1\ngs line2" } })));
        const int text = count("select max(id) from msgrecord where category = 2 and content = ?",
            { QStringLiteral("gs line1\ngs line2") });
        QQuickItem *shown = nullptr;
        QTRY_VERIFY((shown = EkTest::findItem(windowItem(group, QString("groupRecord_%1").arg(text)), "groupRecordText")));
        QTRY_COMPARE(shown->property("lineCount").toInt(), 2);
        QVERIFY(shown->property("contentWidth").toDouble() < shown->width() / 2);
        screenshot(group, "group-record-lines.png");

        QImage picture(200, 120, QImage::Format_RGB32);
        picture.fill(QColor("#8b3a62"));
        QVERIFY(picture.save(m_stubs.filePath("群发到开着的窗口.png")));
        const QString copies = "select max(id) from msgrecord where category = 0 and ekid = '10002' and msgtype = 2";
        const int before = count(copies);
        click(group, "groupPictureButton");
        QVERIFY(answerFileDialog(m_stubs.path(), { "群发到开着的窗口.png" }));
        QVERIFY(!bobGetsFile(2, [](const QString &name) { return name == "群发到开着的窗口.png"; }).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(count(copies) > before, kWaitMs);
        const int copy = count(copies);
        QTRY_VERIFY_WITH_TIMEOUT(rowPartShown(copy, "bubble"), kWaitMs);
        screenshot(chatWindow(), "group-picture-in-open-chat.png");
        group->close();
        QTRY_VERIFY(!EkTest::shownWindow("groupTransView"));
    }

    // 查看更多消息 of the chat and 查看更多记录 of the group window load older entries above the
    // one read, which stays where it was; deleting a group record leaves the others in place.
    void olderEntriesKeepThePlace()
    {
        // The chat opened anew holds its last few records, once its history is stored.
        QSignalSpy history(EKSDK_NAMESPACE::EkMessage::getInstance(), &EKSDK_NAMESPACE::EkMessage::recvRoamMsg);
        if (chatWindow()) {
            chatWindow()->close();
            QTRY_VERIFY(!chatWindow());
        }
        QVERIFY(EkTest::activateWindow(qmlMainWindow(), kWaitMs));
        click(qmlMainWindow(), "orgTab");
        for (const QString &row : { QStringLiteral("treeRow_dept2"), QStringLiteral("treeRow_dept4") }) {
            QTRY_VERIFY_WITH_TIMEOUT(itemShown(qmlMainWindow(), row) || itemShown(qmlMainWindow(), "treeRow_10002"), kWaitMs);
            if (!itemShown(qmlMainWindow(), "treeRow_10002"))
                click(qmlMainWindow(), row);
        }
        QTRY_VERIFY_WITH_TIMEOUT(itemShown(qmlMainWindow(), "treeRow_10002"), kWaitMs);
        QTest::mouseDClick(qmlMainWindow(), Qt::LeftButton, Qt::NoModifier, centreOf(windowItem(qmlMainWindow(), "treeRow_10002")));
        QTRY_VERIFY_WITH_TIMEOUT(chatWindow() && chatWindow()->isExposed(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!history.isEmpty() && !ChatController::getInstance()->importingHistory(), kWaitMs);
        olderRowsKeepThePlace(chatWindow(), "recordList", "moreRecordsLink", "record_");
        screenshot(chatWindow(), "chatview-older-kept-place.png");

        // Enough group records for more than a list and a half.
        QQuickWindow *group = openGroupSending();
        QVERIFY(group);
        tickColleague(group, kBobText);
        for (int i = 1; i <= 24; ++i) {
            windowItem(group, "groupInput")->setProperty("text", QString("第%1条群发").arg(i));
            click(group, "groupSendButton");
            QTRY_COMPARE(itemText(group, "groupInput"), QString());
        }
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "第24条群发" } })));
        // Their receipts are in: nothing reloads the lists meanwhile.
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from msgrecord where category = 0 and ekid = '10002' and "
                                        "content like '第%条群发' and msgstate in (1, 2)"),
            24, kWaitMs);
        group->close();
        QTRY_VERIFY(!EkTest::shownWindow("groupTransView"));
        group = openGroupSending();
        QVERIFY(group);
        olderRowsKeepThePlace(group, "groupRecords", "groupMoreRecords", "groupRecord_");
        screenshot(group, "group-older-kept-place.png");

        // A record deleted from the rows read: the others stay in sight.
        QQuickItem *records = windowItem(group, "groupRecords");
        const QHash<QString, qreal> inSight = rowsInSight(group, records, "groupRecord_");
        QVERIFY(inSight.size() >= 3);
        // The second from the top goes.
        QStringList byPlace = inSight.keys();
        std::sort(byPlace.begin(), byPlace.end(), [&inSight](const QString &a, const QString &b) { return inSight[a] < inSight[b]; });
        const int shown = records->property("count").toInt();
        QVERIFY(EkTest::clickItem(group, EkTest::findItem(windowItem(group, byPlace.at(1)), "groupRecordDelete")));
        QTRY_COMPARE(records->property("count").toInt(), shown - 1);
        const QHash<QString, qreal> left = rowsInSight(group, records, "groupRecord_");
        QVERIFY2(!left.contains(byPlace.at(1)) && left.contains(byPlace.at(0)) && left.contains(byPlace.at(2)),
            qPrintable(QStringList(left.keys()).join(",")));
        screenshot(group, "group-deleted-kept-place.png");
        group->close();
        QTRY_VERIFY(!EkTest::shownWindow("groupTransView"));
    }

    // The chosen colleagues follow the directory: one the administrator removes leaves the chips,
    // the count and the recipients; a record sent to him before still names him. A chip taken off
    // unticks the department that chose it.
    void groupChoiceFollowsTheDirectory()
    {
        // 李伟, a new colleague of 市场部, made by the administrator on his other device.
        QJsonObject employee { { "orgid", "1001" }, { "edittype", 0 }, { "ekid", 0 }, { "deptno", "3" },
            { "userid", "13911110002" }, { "name", "李伟" }, { "phone", "13911110002" }, { "password", "first-pw" },
            { "usertype", 1 }, { "extra", "0" } };
        m_aliceElsewhere->invoke("EkEnterprise.editEmp", { employee });
        const auto stored = [] {
            return OrgArchController::getInstance()->getEmpByUserId("1001", "13911110002").value("ekid").toInt();
        };
        QTRY_VERIFY_WITH_TIMEOUT(stored() > 0, kWaitMs);
        const QString liwei = QString::number(stored());
        employee.insert("ekid", liwei.toInt());
        QQuickWindow *group = freshGroupSending();
        QVERIFY(group);
        tickColleague(group, kBobText);
        QVERIFY(QmlDoorSteps::showSelectionLevel(group, { "3" }));
        QTRY_VERIFY2_WITH_TIMEOUT(itemShown(group, "selectRow_" + liwei),
            qPrintable(liwei + ": " + EkTest::visibleTexts(group, "selectTick").join(",")), kWaitMs);
        click(group, "selectRow_" + liwei);
        QTRY_VERIFY(itemShown(group, "groupChosen_" + liwei));
        windowItem(group, "groupInput")->setProperty("text", QStringLiteral("删前群发"));
        click(group, "groupSendButton");
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "删前群发" } })));
        const int before = count("select max(id) from msgrecord where category = 2 and content = '删前群发'");
        const auto people = [group](int record) {
            QQuickItem *row = windowItem(group, QString("groupRecord_%1").arg(record));
            QQuickItem *text = row ? EkTest::findItem(row, "groupRecordPeople") : nullptr;
            return text ? text->property("text").toString().section("  ", 1) : QString();
        };
        QTRY_COMPARE(people(before), QString("群发2人(王芳,李伟)"));

        employee.insert("edittype", 2);
        m_aliceElsewhere->invoke("EkEnterprise.editEmp", { employee });
        QTRY_VERIFY_WITH_TIMEOUT(!itemShown(group, "groupChosen_" + liwei), kWaitMs);
        QTRY_COMPARE(itemText(group, "groupSelectedCount"), QString("已选择 1 人"));
        QCOMPARE(GroupTransController::getInstance()->getSelectedEmp(), QStringList { kBobText });
        QCOMPARE(people(before), QString("群发2人(王芳,李伟)"));
        screenshot(group, "group-removed-colleague.png");
        const int toHim = count("select count(*) from msgrecord where ekid = ?", { liwei });
        windowItem(group, "groupInput")->setProperty("text", QStringLiteral("删后群发"));
        click(group, "groupSendButton");
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", OrgSteps::with({ { "msg", "删后群发" } })));
        const int after = count("select max(id) from msgrecord where category = 2 and content = '删后群发'");
        QTRY_COMPARE(people(after), QString("群发1人(王芳)"));
        QTRY_COMPARE_WITH_TIMEOUT(count("select count(*) from msgrecord where category = 0 and ekid = '10002' and "
                                        "content in ('删前群发', '删后群发') and msgstate in (1, 2)"),
            2, kWaitMs);
        QCOMPARE(count("select gtekidlist from msgrecord where id = ?", { after }), kBobText.toInt());
        QCOMPARE(count("select count(*) from msgrecord where ekid = ?", { liwei }), toHim);

        // 客户端组 ticked whole chose 王芳; her chip taken off unticks it.
        click(group, "groupClearChoice");
        QTRY_COMPARE(itemText(group, "groupSelectedCount"), QString("已选择 0 人"));
        QVERIFY(QmlDoorSteps::showSelectionLevel(group, { "2" }));
        QTRY_VERIFY(itemShown(group, "selectDeptTick_4"));
        click(group, "selectDeptTick_4");
        QTRY_VERIFY(itemShown(group, "groupChosen_" + kBobText));
        QVERIFY(QmlDoorSteps::selectionTicked(group, "selectDept_4"));
        click(group, "groupChosen_" + kBobText);
        QTRY_VERIFY(!itemShown(group, "groupChosen_" + kBobText));
        QTRY_VERIFY(!QmlDoorSteps::selectionTicked(group, "selectDept_4"));
        QVERIFY(!GroupTransController::getInstance()->isDeptSelected("4"));
        group->close();
        QTRY_VERIFY(!EkTest::shownWindow("groupTransView"));
    }

    void dialPadOpensTheChat()
    {
        // Escape closes the chat window.
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        QTest::keyClick(chatWindow(), Qt::Key_Escape);
        QTRY_VERIFY(!chatWindow());
        click(qmlMainWindow(), "dialTab");
        QQuickItem *input = nullptr;
        QTRY_VERIFY((input = windowItem(qmlMainWindow(), "dialInput")) && input->isVisible());
        // Quick taps, a double click each second one, all count: six on "1", then four on "←".
        const auto tapTwice = [](const QString &key) {
            QQuickItem *button = windowItem(qmlMainWindow(), key);
            const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
            QTest::mouseDClick(qmlMainWindow(), Qt::LeftButton, Qt::NoModifier, centre);
        };
        for (int i = 0; i < 3; ++i)
            tapTwice("dialKey_0");
        QTRY_COMPARE(input->property("text").toString(), QString("111111"));
        for (int i = 0; i < 2; ++i)
            tapTwice("dialKey_11");
        QTRY_COMPARE(input->property("text").toString(), QString("11"));
        input->setProperty("text", QString());
        click(qmlMainWindow(), "dialMessageButton");
        QTRY_COMPARE(windowItem(qmlMainWindow(), "mainNotice")->property("text").toString(), QString("号码不能为空"));
        input->setProperty("text", "123");
        click(qmlMainWindow(), "dialMessageButton");
        QTRY_COMPARE(windowItem(qmlMainWindow(), "mainNotice")->property("text").toString(), QString("号码格式不对"));
        QVERIFY(windowItem(qmlMainWindow(), "mainNotice")->isVisible());
        screenshot(qmlMainWindow(), "dialpad-bad-number.png");
        input->setProperty("text", "13800010002");
        click(qmlMainWindow(), "dialMessageButton");
        QTRY_VERIFY_WITH_TIMEOUT(chatWindow() && chatWindow()->isExposed(), kWaitMs);
        QCOMPARE(chatWindow()->title(), QString("王芳"));
        screenshot(chatWindow(), "dialpad-opened-chat.png");

        // "拨打" classifies the number as "发消息" does, and calls: the chat opens with its call.
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        QTest::keyClick(chatWindow(), Qt::Key_Escape);
        QTRY_VERIFY(!chatWindow());
        QVERIFY(EkTest::activateWindow(qmlMainWindow(), kWaitMs));
        input->setProperty("text", "123");
        click(qmlMainWindow(), "dialCallButton");
        QTRY_COMPARE(windowItem(qmlMainWindow(), "mainNotice")->property("text").toString(), QString("号码格式不对"));
        QVERIFY(!EkTest::shownWindow("callView"));
        input->setProperty("text", "13800010002");
        click(qmlMainWindow(), "dialCallButton");
        QQuickWindow *call = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((call = EkTest::shownWindow("callView")) && call->isExposed(), kWaitMs);
        QCOMPARE(itemText(call, "callName"), QString("王芳"));
        QVERIFY(chatWindow());
        QVERIFY(m_bob->waitForSignal("EkCall.onGetCallMessage"));
        screenshot(call, "dialpad-call.png");
        click(call, "callHangup");
        QTRY_VERIFY_WITH_TIMEOUT(!EkTest::shownWindow("callView"), kWaitMs);
    }

    // "删除" in "消息记录" deletes: the record leaves the page the user is on, which stays, and the
    // database; "删除全部", agreed to, empties the history and the chat window.
    void historyDeletesOneThenAll()
    {
        QVERIFY(EkTest::activateWindow(chatWindow(), kWaitMs));
        QQuickWindow *history = historyFrom("historyButton");
        QVERIFY(history);
        const QString inHistory = "select %1 from msgrecord where ekid = '10002' and msgstate != -1 and category = 0 "
                                  "and (nodesplay is null or nodesplay != 2)";
        const int total = count(inHistory.arg("count(*)"));
        QVERIFY(total > 20);
        const int pages = (total + 9) / 10;
        click(history, "historyFirst");
        QTRY_COMPARE(itemText(history, "historyPage"), QStringLiteral("1 / %1").arg(pages));
        const int oldest = count(inHistory.arg("id") + " order by datetime, id limit 1");
        const QString row = QStringLiteral("record_%1").arg(oldest);
        QTRY_VERIFY(windowItem(history, row));
        QVERIFY(EkTest::clickItem(history, findItem(windowItem(history, row), "bubble"), Qt::RightButton));
        const QStringList captions = EntryPointSteps::menuCaptions(EntryPointSteps::poppedUpMenu());
        const QStringList historyEntries { "删除", "删除全部" };
        QVERIFY2(captions.mid(captions.size() - 2) == historyEntries && !captions.contains("清屏"), qPrintable(captions.join(',')));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("删除"));
        QTRY_COMPARE_WITH_TIMEOUT(count("select nodesplay from msgrecord where id = ?", { oldest }), 2, kWaitMs);
        QTRY_VERIFY(!windowItem(history, row));
        QCOMPARE(count(inHistory.arg("count(*)")), total - 1);
        QTRY_COMPARE(itemText(history, "historyPage"), QStringLiteral("1 / %1").arg((total + 8) / 10));
        screenshot(history, "chatview-history-deleted.png");

        MessageBoxCloser agree(true);
        click(history, "historyLast");
        QTRY_COMPARE(itemText(history, "historyPage"), QStringLiteral("%1 / %1").arg((total + 8) / 10));
        // The newest record, deleted there, leaves the chat window too.
        const int newest = count(inHistory.arg("id") + " order by datetime desc, id desc limit 1");
        const QString newestRow = QStringLiteral("record_%1").arg(newest);
        QTRY_VERIFY(rowItem(newest));
        QMetaObject::invokeMethod(windowItem(history, "historyList"), "positionViewAtEnd");
        QTRY_VERIFY(windowItem(history, newestRow) && EkTest::centreShown(history, findItem(windowItem(history, newestRow), "bubble")));
        QVERIFY(EkTest::clickItem(history, findItem(windowItem(history, newestRow), "bubble"), Qt::RightButton));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("删除"));
        QTRY_COMPARE_WITH_TIMEOUT(count("select nodesplay from msgrecord where id = ?", { newest }), 2, kWaitMs);
        QTRY_VERIFY(!windowItem(history, newestRow));
        QTRY_VERIFY(!windowItem(chatWindow(), newestRow));
        QVERIFY(!ChatController::getInstance()->getModelIndexByMsgId(kBobText, 0, recordUuid(newest)).isValid());
        screenshot(chatWindow(), "chatview-history-deleted-in-chat.png");
        // Any row of the last page whose bubble shows.
        QQuickItem *bubble = nullptr;
        QTRY_VERIFY([&] {
            auto *rows = windowItem(history, "historyList")->property("contentItem").value<QQuickItem *>();
            for (QQuickItem *loader : rows->childItems()) {
                for (QQuickItem *row : loader->childItems()) {
                    QQuickItem *part = row->objectName().startsWith("record_") ? findItem(row, "bubble") : nullptr;
                    if (part && part->isVisible() && EkTest::centreShown(history, part))
                        return (bubble = part) != nullptr;
                }
            }
            return false;
        }());
        QVERIFY(EkTest::clickItem(history, bubble, Qt::RightButton));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("删除全部"));
        QTRY_VERIFY_WITH_TIMEOUT(itemShown(history, "historyEmpty"), kWaitMs);
        QCOMPARE(agree.seen.size(), 1);
        QCOMPARE(agree.seen.first().text, QString("确定要删除全部消息吗？"));
        QCOMPARE(count(inHistory.arg("count(*)")), 0);
        QTRY_COMPARE(windowItem(chatWindow(), "recordList")->property("count").toInt(), 0);
        screenshot(history, "chatview-history-all-deleted.png");
        history->close();
    }

    // Closing the chat window with an offer listed cancels it and drops B's transfer list; the
    // chat opened again lists nothing.
    void closedChatDropsItsTransferList()
    {
        QVERIFY(chatWindow());
        const QJsonObject offer = offerFromBob("没收下的.txt", 4000);
        QVERIFY(!offer.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 1, kWaitMs);
        QCOMPARE(bobsFileLists(), 1);
        chatWindow()->close();
        QTRY_VERIFY(!chatWindow());
        QCOMPARE(bobsFileLists(), 0);
        click(qmlMainWindow(), "dialTab");
        click(qmlMainWindow(), "dialMessageButton");
        QTRY_VERIFY_WITH_TIMEOUT(chatWindow() && chatWindow()->isExposed(), kWaitMs);
        QCOMPARE(windowItem(chatWindow(), "fileTransList")->property("count").toInt(), 0);
        QVERIFY(!windowItem(chatWindow(), "fileTransView")->isVisible());
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestChatView)

#include "tst_chatview.moc"
