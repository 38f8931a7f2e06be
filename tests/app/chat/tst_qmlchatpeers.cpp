#include "cdatabase.h"
#include "testscene.h"
#include "chatcontroller.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "ekmessage.h"
#include "ekqmlprogrammain.h"
#include "ekquickitems.h"
#include "onlinestatcontroller.h"
#include "entrypointsteps.h"
#include "filedialogsteps.h"
#include "programsteps.h"
#include "qmldoorsteps.h"
#include "qmlpeertest.h"
#include "windowmanager.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlQuery>

#include <algorithm>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
// B's chat window with A, and A's with B.
const QString kBobsChat = QStringLiteral("chatView_10001");
const QString kAlicesChat = QStringLiteral("chatView_10002");
const QString kSmile = QStringLiteral("<img src=\"qrc:/qml/ekvo/components/images/face/face_1.png\"");

// A's records from B, newest first: "id", "read" and "content".
QList<QVariantMap> recordsFromBob()
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    QList<QVariantMap> rows;
    if (!query.exec("select id, read, content from msgrecord where ekid = '10002' and send = 0 order by id desc"))
        return rows;
    while (query.next())
        rows << QVariantMap { { "id", query.value(0) }, { "read", query.value(1).toInt() }, { "content", query.value(2) } };
    return rows;
}

// Every item whose name begins so under the item, itself included.
QList<QQuickItem *> itemsNamedLike(QQuickItem *item, const QString &start)
{
    QList<QQuickItem *> found;
    if (!item)
        return found;
    if (item->objectName().startsWith(start))
        found << item;
    for (QQuickItem *child : item->childItems())
        found << itemsNamedLike(child, start);
    return found;
}

// Every item of that name under the item, itself included.
QList<QQuickItem *> itemsNamed(QQuickItem *item, const QString &name)
{
    QList<QQuickItem *> found;
    if (!item)
        return found;
    if (item->objectName() == name)
        found << item;
    for (QQuickItem *child : item->childItems())
        found << itemsNamed(child, name);
    return found;
}
} // namespace

// The QML chat doors between two QML clients on a real X server against the stand-in: 张伟 (A) in
// this process, 王芳 (B) in ekvo-qmlpeer, both driven through their windows.
class TestQmlChatPeers : public QmlPeerTest
{
    Q_OBJECT

private:
    static QQuickWindow *mainWindow() { return qobject_cast<QQuickWindow *>(WindowController::getInstance()->getMainWindow()); }
    static QQuickWindow *alicesChat() { return window(kAlicesChat); }

    // The texts of the visible items of that name in B's chat window.
    QStringList bobTexts(const QString &name)
    {
        return m_bob.invoke(QStringLiteral("Quick.texts"), { kBobsChat, name }).result.toVariant().toStringList();
    }

    // A's chat window with B, opened by a double click on her in the directory tree.
    void aliceOpensChat()
    {
        if (alicesChat())
            return;
        showBobInTheTree();
        QVERIFY(EkTest::clickNamed(mainWindow(), "treeRow_10002", Qt::LeftButton, true));
        QTRY_VERIFY_WITH_TIMEOUT(alicesChat() && alicesChat()->isExposed(), kWaitMs);
    }

    // The window a click on that item of A's chat window with B opens; null when none shows.
    QQuickWindow *openFromAlicesChat(const char *item, const char *windowName)
    {
        aliceOpensChat();
        if (!alicesChat() || !EkTest::activateWindow(alicesChat(), kWaitMs))
            return nullptr;
        click(alicesChat(), item);
        return waitForWindow(windowName);
    }

    // B types a text into her chat window with A and sends it.
    void bobSends(const QString &text)
    {
        bobCalls("Quick.type", { kBobsChat, "chatInput", text });
        bobCalls("Quick.click", { kBobsChat, "sendButton" });
    }

    // A's conversation row of B in the conversation tab, by B's account number; null while there
    // is none.
    static QQuickItem *conversationRow()
    {
        return QmlDoorSteps::conversationRowIn(mainWindow(), QStringLiteral("10002"));
    }

    static QString badgeOf(QQuickItem *row)
    {
        QQuickItem *badge = row ? EkTest::findItem(row, "badge") : nullptr;
        QQuickItem *text = row ? EkTest::findItem(row, "badgeText") : nullptr;
        return badge && badge->isVisible() && text ? text->property("text").toString() : QString();
    }

    // The chat windows registered for B, by key.
    static QStringList chatKeysOfBob()
    {
        QStringList keys;
        for (const QString &key : WindowController::getInstance()->getChatWindowManager()->getKeys()) {
            if (key.startsWith(QLatin1String("10002")))
                keys << key;
        }
        return keys;
    }

    // The texts of the items of that name, for failure messages.
    static QString textsOf(QQuickItem *under, const QString &name)
    {
        QStringList texts;
        for (QQuickItem *item : itemsNamed(under, name))
            texts << QStringLiteral("%1%2").arg(item->property("text").toString(), item->isVisible() ? "" : " (hidden)");
        return texts.join(QLatin1String(", "));
    }

    bool bobHasDatagramEndpoint()
    {
        const QJsonArray logins = m_server.control("logins").value("logins").toArray();
        return std::any_of(logins.begin(), logins.end(), [](const QJsonValue &login) {
            return login["ekid"].toDouble() == 10002 && !login["udp"].toString().isEmpty();
        });
    }

    // The own signature line's box opened as a person opens it: a click on the line, again when
    // the window lost the focus before the box took it (a window B's program shows or hides
    // meanwhile takes the focus, and the box, left, closes). False when it never took the focus.
    static bool openSignatureEditor(QQuickWindow *main)
    {
        const QDeadlineTimer deadline(kWaitMs);
        const auto editing = [main] {
            QQuickItem *editor = EkTest::windowItem(main, "signatureEditor");
            return editor && editor->isVisible() && editor->hasActiveFocus();
        };
        while (!deadline.hasExpired()) {
            if (!EkTest::activateWindow(main, int(deadline.remainingTime())))
                return false;
            if (!shown(main, "signatureEditor") && !EkTest::clickNamed(main, "ownSigned"))
                return false;
            if (QTest::qWaitFor(editing, 2000))
                return true;
        }
        qWarning("the signature box %s", shown(main, "signatureEditor") ? "shows without the focus" : "did not open");
        return false;
    }

    // B's own state, chosen in his main view's state menu.
    void setBobsState(const char *entry)
    {
        bobCalls("Quick.click", { "mainView", "stateButton" });
        QVERIFY(bobSees("mainView", entry, true, "visible"));
        bobCalls("Quick.click", { "mainView", entry });
    }

    // A's own state, chosen in the main view's state menu.
    static void setOwnState(const char *entry)
    {
        QQuickWindow *main = mainWindow();
        QVERIFY(main && EkTest::activateWindow(main, kWaitMs));
        click(main, "stateButton");
        QTRY_VERIFY(shown(main, entry));
        click(main, entry);
    }

    // B's row in A's directory tree, with the departments on the way opened (and so read again).
    static void showBobInTheTree()
    {
        QQuickWindow *main = mainWindow();
        QVERIFY(main && EkTest::activateWindow(main, kWaitMs));
        // From the first level: the tab keeps a department opened before, and opening it again is
        // what asks for its colleagues' presence.
        QmlDoorSteps::showOrgTop();
        for (const QString &row : { QStringLiteral("treeRow_dept2"), QStringLiteral("treeRow_dept4") }) {
            QTRY_VERIFY_WITH_TIMEOUT(shown(main, row) || shown(main, "treeRow_10002"), kWaitMs);
            if (!shown(main, "treeRow_10002"))
                click(main, row);
        }
        QTRY_VERIFY_WITH_TIMEOUT(shown(main, "treeRow_10002"), kWaitMs);
    }

    // A's tray pop-up, shown as a hover on the tray icon shows it; its row of B clicked.
    static void clickTrayRowOfBob()
    {
        auto *popup = qobject_cast<QQuickWindow *>(WindowController::getInstance()->getTooltipWindow());
        QVERIFY(popup);
        QQuickItem *row = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                Core::getInstance()->getSystemTrayIcon()->setTooltipWindowGeometry(popup);
                popup->show();
                row = QmlDoorSteps::conversationRowIn(popup, QStringLiteral("10002"));
                return row && popup->isExposed();
            }(),
            qPrintable(QmlDoorSteps::conversationRowsShown(popup)),
            kWaitMs);
        // His account number follows his name, as in the widget interface's pop-up.
        QQuickItem *id = EkTest::findItem(row, "idText");
        QVERIFY(id && id->isVisible());
        QCOMPARE(id->property("text").toString(), QStringLiteral("(10002)"));
        QVERIFY(QRectF(0, 0, popup->width(), popup->height()).contains(id->mapRectToScene(QRectF(0, 0, id->width(), id->height()))));
        screenshot(popup, "qmlchatpeers-tray-row.png");
        QVERIFY(EkTest::clickItem(popup, row));
    }

private slots:
    void initTestCase()
    {
        logInBoth(kPassword, EKVO_QMLPEER, "10002", 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(
            OnlineStatController::getInstance()->getOnlineStatEkid("10002"), int(OnlineStatController::OnLine), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow() && mainWindow()->isExposed(), kWaitMs);
        // The main window carries the program's icon (the log-in window: offlineMessageStaysUnread).
        QVERIFY(!mainWindow()->icon().isNull());
        peerOpensChatWith(m_bob, { "dept1" }, "10001");
    }

    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed()) {
            qInfo("%s", qPrintable(m_bob.log()));
            qInfo("%s", qPrintable(m_server.timedLog()));
        }
    }

    void cleanupTestCase() { quitBob(); }

    // A picks 微笑 in the picker and sends it with a word: both clients show the picture, and "复制"
    // puts the text as typed on A's clipboard.
    void emoticonFromThePickerShowsInBoth()
    {
        QQuickWindow *picker = openFromAlicesChat("faceButton", "facePicker");
        QVERIFY(picker);
        screenshot(picker, "qmlchatpeers-a-emoticon-picker.png");
        QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
        QTRY_COMPARE(text(alicesChat(), "chatInput"), QString("^wx^"));
        EkTest::windowItem(alicesChat(), "chatInput")->setProperty("text", "^wx^ 你好");
        click(alicesChat(), "sendButton");

        QTRY_VERIFY_WITH_TIMEOUT(EkTest::visibleTexts(alicesChat(), "textBubble").join("\n").contains(kSmile), kWaitMs);
        const int sent = ProgramSteps::count("select max(id) from msgrecord where ekid = '10002' and send = 1");
        // The bubble of the sent record, looked up afresh: a reload replaces the rows.
        auto bubbleOf = [sent]() -> QQuickItem * {
            QQuickItem *row = EkTest::windowItem(alicesChat(), QStringLiteral("record_%1").arg(sent));
            return row ? EkTest::findItem(row, "textBubble") : nullptr;
        };
        QTRY_VERIFY(bubbleOf() && bubbleOf()->property("text").toString().contains(kSmile));
        QQuickItem *bubble = bubbleOf();
        // The picture is 25 pixels high, the text line less.
        QTRY_VERIFY(bubble->property("implicitHeight").toReal() >= 25);
        screenshot(alicesChat(), "qmlchatpeers-a-emoticon.png");

        QVERIFY(QTest::qWaitFor(
            [&] {
                const QStringList texts = m_bob.invoke("Quick.texts", { kBobsChat, "textBubble" }).result.toVariant().toStringList();
                return texts.join("\n").contains(kSmile);
            },
            kWaitMs));
        int bobsRecord = 0;
        for (const QJsonValue &record : m_bob.invoke("Quick.attachmentRecords", { "10001", 0 }).result.toArray())
            bobsRecord = qMax(bobsRecord, record["id"].toInt());
        QVERIFY(bobsRecord > 0);
        const QString bobsBubble = QStringLiteral("record_%1/textBubble").arg(bobsRecord);
        QVERIFY(QTest::qWaitFor([&] { return bob(kBobsChat, bobsBubble, "implicitHeight").toDouble() >= 25; }, kWaitMs));
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("qmlchatpeers-b-emoticon.png") });

        // "复制" of the bubble: the text with its sign, as A typed it.
        QGuiApplication::clipboard()->clear();
        // One right click, so one menu (a QTRY_VERIFY would click again on each of its checks), in
        // the chat window active again: the picker, active till it hid, gave the focus away.
        QVERIFY(EkTest::activateWindow(alicesChat(), kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return EkTest::clickItem(alicesChat(), bubbleOf(), Qt::RightButton); }, kWaitMs));
        QVERIFY(EntryPointSteps::poppedUpMenu());
        QVERIFY(EntryPointSteps::poppedUpMenu()->grab().save(EkTest::screenshotPath("qmlchatpeers-a-menu.png")));
        QVERIFY(EntryPointSteps::clickPoppedUpEntry("复制"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("^wx^ 你好"));
    }

    // The window B's message opens from the tray pop-up is the one the conversation row opens,
    // whatever device B wrote from; closing it leaves the conversation list and the next opening
    // whole.
    void trayAndConversationRowOpenOneWindow()
    {
        if (QQuickWindow *open = alicesChat()) {
            open->close();
            QTRY_VERIFY(!alicesChat());
        }
        const int before = recordsFromBob().size();
        bobSends("托盘里的消息");
        QTRY_VERIFY_WITH_TIMEOUT(recordsFromBob().size() == before + 1, kWaitMs);
        QCOMPARE(recordsFromBob().first().value("read").toInt(), 0);

        clickTrayRowOfBob();
        QTRY_VERIFY_WITH_TIMEOUT(alicesChat() && alicesChat()->isExposed(), kWaitMs);
        QPointer<QQuickWindow> fromTray = alicesChat();
        QCOMPARE(chatKeysOfBob(), QStringList { "10002" });

        QQuickWindow *main = mainWindow();
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        click(main, "messageTab");
        QTRY_VERIFY_WITH_TIMEOUT(conversationRow(), kWaitMs);
        QVERIFY(EkTest::clickItem(main, conversationRow(), Qt::LeftButton, true));
        QTRY_VERIFY(fromTray && fromTray->isActive());
        QCOMPARE(chatKeysOfBob(), QStringList { "10002" });
        int windows = 0;
        for (QWindow *top : QGuiApplication::topLevelWindows())
            windows += top->objectName() == kAlicesChat && top->isVisible();
        QCOMPARE(windows, 1);

        // While the window shows, B's next message arrives read: no badge.
        bobSends("窗口开着");
        QTRY_VERIFY_WITH_TIMEOUT(recordsFromBob().first().value("content").toString() == "窗口开着", kWaitMs);
        QCOMPARE(recordsFromBob().first().value("read").toInt(), 1);
        QTRY_COMPARE(badgeOf(conversationRow()), QString());
        screenshot(fromTray, "qmlchatpeers-one-window.png");

        fromTray->close();
        QTRY_VERIFY(!alicesChat());
        QTRY_VERIFY(conversationRow());
        QVERIFY(EkTest::clickItem(main, conversationRow(), Qt::LeftButton, true));
        QTRY_VERIFY_WITH_TIMEOUT(alicesChat() && alicesChat()->isExposed(), kWaitMs);
        QTRY_VERIFY(EkTest::visibleTexts(alicesChat(), "textBubble").contains("窗口开着"));
        screenshot(main, "qmlchatpeers-list-after-close.png");
    }

    // A's chat window shows B's card from its header; "发送我的名片" there puts A's card, filled from
    // the directory, into B's chat.
    void cardOfAColleagueAndOwnCardSent()
    {
        QQuickWindow *card = openFromAlicesChat("peerCardButton", "cardView");
        QVERIFY(card);
        QCOMPARE(text(card, "cardName"), QString("王芳"));
        QCOMPARE(text(card, "cardField_phone"), QString("手机：13800010002"));
        screenshot(card, "qmlchatpeers-card.png");
        click(card, "cardSendOwn");
        QTRY_VERIFY(shown(card, "cardNotice"));
        QVERIFY(bobSees(kBobsChat, "cardName", "张伟"));
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("qmlchatpeers-b-card.png") });
        // The sender's chat shows the card too.
        QTRY_VERIFY(EkTest::visibleTexts(alicesChat(), "cardName").contains("张伟"));
        screenshot(alicesChat(), "qmlchatpeers-a-card.png");
        // The same door closes it again.
        QVERIFY(EkTest::activateWindow(alicesChat(), kWaitMs));
        click(alicesChat(), "peerCardButton");
        QTRY_VERIFY(!window("cardView"));
    }

    // B's card from A's chat header while A's directory does not hold her (as for a member of
    // another organisation): the card comes from the service and fills the window.
    void cardOutsideTheDirectoryIsFetched()
    {
        aliceOpensChat();
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.exec("create temporary table heldrow as select * from emp where ekid = '10002'"));
        QVERIFY(query.exec("delete from emp where ekid = '10002'"));
        const auto restore = qScopeGuard([] {
            QSqlQuery back(CDatabase::getInstance()->connection());
            back.exec("insert into emp select * from heldrow");
            back.exec("drop table heldrow");
        });
        QVERIFY(OrgArchController::getInstance()->getEmpByEkid(1001, "10002").value("phone").toString().isEmpty());
        QQuickWindow *card = openFromAlicesChat("peerCardButton", "cardView");
        QVERIFY(card);
        QTRY_COMPARE_WITH_TIMEOUT(text(card, "cardField_phone"), QString("手机：13800010002"), kWaitMs);
        QCOMPARE(text(card, "cardName"), QString("王芳"));
        QCOMPARE(text(card, "cardField_post"), QString("职位：开发工程师"));
        QCOMPARE(text(card, "cardField_company"), QString("公司：Ekvo 演示企业"));
        QCOMPARE(card->title(), QString("名片 - 王芳"));
        QVERIFY(m_server.waitForLog(QRegularExpression("^other card ekid=10001 owner=10002 type=0 result=0"), 1, kWaitMs));
        screenshot(card, "qmlchatpeers-card-fetched.png");
        QVERIFY(EkTest::activateWindow(alicesChat(), kWaitMs));
        click(alicesChat(), "peerCardButton");
        QTRY_VERIFY(!window("cardView"));
    }

    // A's signature line under the name in the main view: a click opens it, Return sends it
    // without its surrounding blanks. What the service keeps, B's card of A shows; a line too long
    // is refused and the one before comes back; without an answer the time-out is told and the
    // line stays; emptied, the placeholder shows.
    void ownSignatureFromTheMainView_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("line");
        // What B's card of A shows afterwards; null: not looked at.
        QTest::addColumn<QString>("seenByBob");
        QTest::newRow("kept") << "  今日事今日毕 " << true << "更新签名成功！"
                              << "今日事今日毕"
                              << "今日事今日毕";
        QTest::newRow("too long") << QString(61, QChar(0x957f)) << true << "更新签名失败，签名过长！"
                                  << "今日事今日毕" << QString();
        QTest::newRow("unanswered") << "无人应答" << false << "更新签名失败，服务器回应超时！"
                                    << "无人应答" << QString();
        QTest::newRow("emptied") << "" << true << "更新签名成功！"
                                 << "编辑个性签名" << "";
    }

    void ownSignatureFromTheMainView()
    {
        QFETCH(QString, typed);
        QFETCH(bool, answered);
        QFETCH(QString, notice);
        QFETCH(QString, line);
        QFETCH(QString, seenByBob);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        // The answer's 5 s wait runs out only where no answer comes.
        const auto timings = ProgramSteps::timingsScaledTo(answered ? 1.0 : 0.1);
        if (!answered)
            QCOMPARE(m_server.control("org-silence 59 on").value("silent").toBool(), true);
        const auto silence = qScopeGuard([this] { m_server.control("org-silence 59 off"); });

        QQuickWindow *main = mainWindow();
        QVERIFY(main && openSignatureEditor(main));
        QVERIFY(EkTest::retypeText(main, "signatureEditor", typed, kWaitMs));
        screenshot(main, "qmlchatpeers-signature-typed-" + tag + ".png");
        QTest::keyClick(main, Qt::Key_Return);
        QTRY_VERIFY(!shown(main, "signatureEditor"));
        QTRY_COMPARE_WITH_TIMEOUT(text(main, "mainNotice"), notice, kWaitMs);
        QTRY_COMPARE(text(main, "signatureText"), line);
        screenshot(main, "qmlchatpeers-signature-" + tag + ".png");
        if (seenByBob.isNull())
            return;

        // B's directory takes the service's change, and her card of A shows it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_bob.invoke("Database.count", { "select count(*) from emp where ekid = '10001' and ifnull(signed, '') = ?",
                                                          QJsonArray { seenByBob } })
                           .result.toInt()
                    == 1;
            },
            kWaitMs));
        if (!m_bob.invoke("Quick.shown", { kBobsChat }).result.toBool())
            peerOpensChatWith(m_bob, { "dept1" }, "10001");
        bobCalls("Quick.click", { kBobsChat, "peerCardButton" });
        QVERIFY(QTest::qWaitFor([&] { return m_bob.invoke("Quick.shown", { "cardView" }).result.toBool(); }, kWaitMs));
        if (seenByBob.isEmpty())
            QVERIFY(bobSees("cardView", "cardSigned", false, "visible"));
        else
            QVERIFY(bobSees("cardView", "cardSigned/signatureText", seenByBob));
        bobCalls("Quick.screenshot", { "cardView", EkTest::screenshotPath("qmlchatpeers-b-signature-" + tag + ".png") });
        bobCalls("Quick.click", { kBobsChat, "peerCardButton" });
        QVERIFY(QTest::qWaitFor([&] { return !m_bob.invoke("Quick.shown", { "cardView" }).result.toBool(); }, kWaitMs));
    }

    // A asks to join the circle B made, found by search; B, its administrator, gets the request.
    void joinRequestFromASearchResult()
    {
        // B makes the circle in her new-circle view, under its default name.
        bobCalls("Quick.click", { "mainView", "circleTab" });
        bobCalls("Quick.click", { "mainView", "createCircleButton" });
        QVERIFY(QTest::qWaitFor([&] { return m_bob.invoke("Quick.shown", { "circleCreateView" }).result.toBool(); }, kWaitMs));
        QCOMPARE(bob("circleCreateView", "circleNameField").toString(), QStringLiteral("王芳的群组"));
        bobCalls("Quick.click", { "circleCreateView", "createOk" });
        QVERIFY(QTest::qWaitFor([&] { return m_bob.invoke("Quick.shown", { "circleChatView" }).result.toBool(); }, kWaitMs));
        // The window of the circle just made shows a group's picture, as the list does.
        QVERIFY2(QTest::qWaitFor(
                     [&] { return bob("circleChatView", "circlePicture", "source").toString().endsWith("default-userpic-group.png"); },
                     kWaitMs),
            qPrintable(bob("circleChatView", "circlePicture", "source").toString()));
        bobCalls("Quick.screenshot", { "circleChatView", EkTest::screenshotPath("qmlchatpeers-b-circle-made.png") });

        QQuickWindow *main = mainWindow();
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        click(main, "circleTab");
        QVERIFY(EkTest::retypeText(main, "circleSearchField", QStringLiteral("王芳的")));
        click(main, "circleSearchButton");
        QQuickItem *join = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<QQuickItem *> links = itemsNamedLike(main->contentItem(), "joinCircle_");
                join = links.isEmpty() ? nullptr : links.first();
                return join && join->isVisible();
            }(),
            kWaitMs);
        const QString circleId = join->objectName().mid(QStringLiteral("joinCircle_").size());
        const QString found = "circleFound_" + circleId;
        QCOMPARE(text(main, found), QStringLiteral("王芳的群组（%1，1人）").arg(circleId));
        QVERIFY(EkTest::clickItem(main, join));
        QQuickWindow *apply = waitForWindow("circleApplyView");
        QVERIFY(apply);
        QVERIFY(EkTest::typeText(apply, "applyInfo", QStringLiteral("我是张伟")));
        screenshot(apply, "qmlchatpeers-join.png");
        click(apply, "applySend");
        QTRY_VERIFY_WITH_TIMEOUT(!window("circleApplyView"), kWaitMs);
        QTRY_COMPARE(text(main, "mainNotice"), QString("申请发送成功"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QJsonArray entries = m_bob.invoke("Quick.conversations").result.toObject().value("unreadEntries").toArray();
                for (const QJsonValue &entry : entries) {
                    if (entry["caption"].toString() == QStringLiteral("验证消息"))
                        return true;
                }
                return false;
            },
            kWaitMs));
        // B lets him in: the circle found follows, with its second member and "已加入".
        QVERIFY(m_bob.invoke("CircleController.applyCircleReply",
            { QJsonObject { { "id", 0 }, { "circleid", circleId.toInt() }, { "toekid", 10001 }, { "reply", 0 } } }).ok());
        QTRY_COMPARE_WITH_TIMEOUT(text(main, found), QStringLiteral("王芳的群组（%1，2人）").arg(circleId), kWaitMs);
        QTRY_COMPARE(text(main, "joinCircle_" + circleId), QString("已加入"));
        screenshot(main, "qmlchatpeers-found-circle-joined.png");
    }

    // A minimised chat window leaves B's message unread; brought back, it reads it.
    void minimisedWindowLeavesMessagesUnread()
    {
        aliceOpensChat();
        alicesChat()->showMinimized();
        QTRY_COMPARE(alicesChat()->visibility(), QWindow::Minimized);
        bobSends("你在忙吗");
        QTRY_VERIFY_WITH_TIMEOUT(recordsFromBob().first().value("content").toString() == "你在忙吗", kWaitMs);
        QCOMPARE(recordsFromBob().first().value("read").toInt(), 0);
        alicesChat()->showNormal();
        QVERIFY(EkTest::activateWindow(alicesChat(), kWaitMs));
        QTRY_COMPARE(recordsFromBob().first().value("read").toInt(), 1);
    }

    // B going off line turns her picture's presence mark in A's conversation tab.
    void conversationRowFollowsPresence()
    {
        QQuickWindow *main = mainWindow();
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        click(main, "messageTab");
        auto presence = [] {
            QQuickItem *mark = conversationRow() ? EkTest::findItem(conversationRow(), "presence") : nullptr;
            return mark ? mark->property("source").toUrl().fileName() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(presence(), QString("on_line.png"), kWaitMs);
        bobCalls("Quick.click", { "mainView", "stateButton" });
        QVERIFY(bobSees("mainView", "stateOffline", true, "visible"));
        bobCalls("Quick.click", { "mainView", "stateOffline" });
        QTRY_COMPARE_WITH_TIMEOUT(presence(), QString("not_on_line.png"), kWaitMs);
        screenshot(main, "qmlchatpeers-presence-off.png");
        bobCalls("Quick.click", { "mainView", "stateButton" });
        QVERIFY(bobSees("mainView", "stateOnline", true, "visible"));
        bobCalls("Quick.click", { "mainView", "stateOnline" });
        QTRY_COMPARE_WITH_TIMEOUT(presence(), QString("on_line.png"), kWaitMs);
    }

    // A's chat header follows B's presence and A's own: "离线" while either is off line, else the
    // kind of client B is on line with. A shake goes only while both are on line; off line, A
    // sends nothing at all and is told why.
    void chatWindowFollowsPresence()
    {
        const QString shakes = QStringLiteral("select count(*) from msgrecord where ekid = '10002' and msgtype = 7");
        const int before = ProgramSteps::count(shakes);
        const int delivered = ProgramSteps::count(shakes + " and msgstate = 1");
        aliceOpensChat();
        QQuickWindow *chat = alicesChat();
        QVERIFY(chat);
        QTRY_COMPARE_WITH_TIMEOUT(text(chat, "peerPresence"), QString("电脑在线"), kWaitMs);

        setBobsState("stateOffline");
        QTRY_COMPARE_WITH_TIMEOUT(text(chat, "peerPresence"), QString("离线"), kWaitMs);
        QVERIFY(EkTest::activateWindow(chat, kWaitMs));
        click(chat, "shakeButton");
        QTRY_COMPARE(text(chat, "warningText"), QString("对方不在线，不能发送抖动窗口"));
        screenshot(chat, "qmlchatpeers-presence-peer-off.png");
        QCOMPARE(ProgramSteps::count(shakes), before);

        // B back on line, now on a phone; A off line meanwhile.
        setBobsState("stateOnline");
        QTRY_COMPARE_WITH_TIMEOUT(text(chat, "peerPresence"), QString("电脑在线"), kWaitMs);
        const int bobsSession = m_server.newestSession(10002);
        QVERIFY(!m_server.control(QString("device-platform %1 2").arg(bobsSession)).contains("error"));
        auto desktopAgain = qScopeGuard(
            [this, bobsSession] { m_server.control(QString("device-platform %1 54").arg(bobsSession)); });
        setOwnState("stateOffline");
        QTRY_COMPARE_WITH_TIMEOUT(text(chat, "peerPresence"), QString("离线"), kWaitMs);
        QVERIFY(EkTest::activateWindow(chat, kWaitMs));
        const QString refusal = QStringLiteral("您已处于离线状态，无法发送信息，请上线后再次尝试");
        for (const char *send : { "shakeButton", "fileButton", "pictureButton", "folderButton", "recordButton" }) {
            QVERIFY(EkTest::activateWindow(chat, kWaitMs));
            // The bar still shows the last refusal: cleared, the next one shows anew.
            EkTest::windowItem(chat, "warningText")->setProperty("text", QString());
            click(chat, send);
            QTRY_COMPARE(text(chat, "warningText"), refusal);
            QFileDialog *chooser = EkTest::shownFileDialog();
            if (chooser)
                chooser->reject();
            QVERIFY2(!chooser, send);
            QCOMPARE(text(chat, "recordButton"), QString("语音"));
        }
        screenshot(chat, "qmlchatpeers-presence-own-off.png");
        QCOMPARE(ProgramSteps::count(shakes), before);

        // On line again, the shake goes while B's presence is being asked again as his department
        // is read (the answer held), and B's phone shows once it comes.
        setOwnState("stateOnline");
        OnlineStatController *presence = OnlineStatController::getInstance();
        QTRY_VERIFY_WITH_TIMEOUT(presence->getOnlineStat() == 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(presence->getOnlineStatEkid("10002"), int(OnlineStatController::OnLine), kWaitMs);
        QVERIFY(!m_server.control("hold 87/28 on").contains("error"));
        auto answered = qScopeGuard([this] { m_server.control("hold 87/28 off"); });
        showBobInTheTree();
        QCOMPARE(presence->getOnlineStatEkid("10002"), int(OnlineStatController::AwaitingConfirmation));
        QVERIFY(EkTest::activateWindow(chat, kWaitMs));
        click(chat, "shakeButton");
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(shakes), before + 1, kWaitMs);
        m_server.control("hold 87/28 off");
        QTRY_COMPARE_WITH_TIMEOUT(text(chat, "peerPresence"), QString("手机在线"), kWaitMs);
        // Acknowledged by B's client.
        QTRY_COMPARE_WITH_TIMEOUT(ProgramSteps::count(shakes + " and msgstate = 1"), delivered + 1, kWaitMs);
        screenshot(chat, "qmlchatpeers-presence-phone.png");
    }

    // A calls B from the chat header: B's chat window comes with the incoming call, B answers, the
    // duration counts at A, 静音 silences A's microphone until it is pressed again, and A's hang-up
    // ends it on both sides with a call record each.
    void callFromTheChatWindow()
    {
        // B takes calls once the stand-in knows where his datagrams come from: his first heartbeat
        // after a log-in, which may still be on its way after his presence has reached A.
        QTRY_VERIFY_WITH_TIMEOUT(bobHasDatagramEndpoint(), kWaitMs);
        aliceOpensChat();
        QVERIFY(EkTest::activateWindow(alicesChat(), kWaitMs));
        const int records = ProgramSteps::count("select count(*) from msgrecord where ekid = '10002' and msgtype = 11");
        click(alicesChat(), "callButton");
        QQuickWindow *call = waitForWindow("callView");
        QVERIFY(call && !call->icon().isNull());
        QVERIFY(call);
        QCOMPARE(text(call, "callName"), QString("王芳"));
        QVERIFY(QTest::qWaitFor([&] { return m_bob.invoke("Quick.shown", { "callView" }).result.toBool(); }, kWaitMs));
        QVERIFY(bobSees("callView", "callState", "来电中..."));
        bobCalls("Quick.screenshot", { "callView", EkTest::screenshotPath("qmlchatpeers-b-incoming-call.png") });
        bobCalls("Quick.click", { "callView", "callAgree" });
        QTRY_VERIFY2_WITH_TIMEOUT(text(call, "callState").startsWith("通话时间: "), qPrintable(text(call, "callState")), kWaitMs);
        screenshot(call, "qmlchatpeers-a-call.png");
        QVERIFY(!ProgramSteps::callCapturesSilence());
        click(call, "callMute");
        QCOMPARE(text(call, "callMute"), QString("取消静音"));
        QVERIFY(ProgramSteps::callCapturesSilence());
        screenshot(call, "qmlchatpeers-a-call-muted.png");
        click(call, "callMute");
        QCOMPARE(text(call, "callMute"), QString("静音"));
        QVERIFY(!ProgramSteps::callCapturesSilence());
        click(call, "callHangup");
        QTRY_VERIFY_WITH_TIMEOUT(!window("callView"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from msgrecord where ekid = '10002' and msgtype = 11"), records + 1, kWaitMs);
        QCOMPARE(ProgramSteps::count("select msgstate from msgrecord where ekid = '10002' and msgtype = 11 order by id desc limit 1"), 0);
        // A's record of the call is no message: no sending state, no resend link.
        const int record = ProgramSteps::count("select max(id) from msgrecord where ekid = '10002' and msgtype = 11");
        auto rowPart = [record](const char *name) -> QQuickItem * {
            QQuickItem *row = EkTest::windowItem(alicesChat(), QStringLiteral("record_%1").arg(record));
            return row ? EkTest::findItem(row, name) : nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowPart("recordState"), kWaitMs);
        QVERIFY2(!rowPart("recordState")->isVisible(), qPrintable(rowPart("recordState")->property("text").toString()));
        QVERIFY(!rowPart("resendLink")->isVisible());
        screenshot(alicesChat(), "qmlchatpeers-a-call-record.png");
        QVERIFY(QTest::qWaitFor([&] { return !m_bob.invoke("Quick.shown", { "callView" }).result.toBool(); }, kWaitMs));
    }

    // A calls B; B hangs up while it still rings: B's record of the call reads "未接电话", never
    // answered, and A's is the placed call.
    void callDeclinedWhileRingingIsNotAnswered()
    {
        QTRY_VERIFY_WITH_TIMEOUT(bobHasDatagramEndpoint(), kWaitMs);
        aliceOpensChat();
        QVERIFY(EkTest::activateWindow(alicesChat(), kWaitMs));
        const int records = ProgramSteps::count("select count(*) from msgrecord where ekid = '10002' and msgtype = 11");
        const int missedAtB = bobTexts("textBubble").count("未接电话") + 1;
        const auto answeredAtB = [this] { return bobTexts("textBubble").filter("已接电话").size(); };
        const int answeredBefore = answeredAtB();
        click(alicesChat(), "callButton");
        QQuickWindow *call = waitForWindow("callView");
        QVERIFY(call);
        QVERIFY(QTest::qWaitFor([&] { return m_bob.invoke("Quick.shown", { "callView" }).result.toBool(); }, kWaitMs));
        QVERIFY(bobSees("callView", "callState", "来电中..."));
        bobCalls("Quick.click", { "callView", "callHangup" });
        QVERIFY2(QTest::qWaitFor([&] { return bobTexts("textBubble").count("未接电话") == missedAtB; }, kWaitMs),
            qPrintable(bobTexts("textBubble").join(" | ")));
        QCOMPARE(answeredAtB(), answeredBefore);
        QTRY_VERIFY_WITH_TIMEOUT(!window("callView"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count("select count(*) from msgrecord where ekid = '10002' and msgtype = 11"), records + 1, kWaitMs);
        QCOMPARE(ProgramSteps::count("select msgstate from msgrecord where ekid = '10002' and msgtype = 11 order by id desc limit 1"), 0);
        bobCalls("Quick.screenshot", { kBobsChat, EkTest::screenshotPath("qmlchatpeers-b-declined-call.png") });
        QVERIFY(QTest::qWaitFor([&] { return !m_bob.invoke("Quick.shown", { "callView" }).result.toBool(); }, kWaitMs));
    }

    // B writes while A is logged out: after A's log-in the message is unread, with its badge, once
    // the log-in's history fetch has come and gone.
    void offlineMessageStaysUnread()
    {
        if (QQuickWindow *open = alicesChat()) {
            open->close();
            QTRY_VERIFY(!alicesChat());
        }
        QQuickWindow *main = mainWindow();
        QVERIFY(EkTest::activateWindow(main, kWaitMs));
        QVERIFY(QmlDoorSteps::clickMainMenuEntry(QStringLiteral(" 注 销")));
        auto *login = qobject_cast<QQuickWindow *>(WindowController::getInstance()->getLoginWindow());
        QTRY_VERIFY_WITH_TIMEOUT(login && login->isExposed() && !mainWindow(), kWaitMs);
        QVERIFY(!login->icon().isNull());

        bobSends("你不在的时候");

        // The log-in's history import of B's conversation, observed on B's chat list.
        auto *records = qobject_cast<QAbstractItemModel *>(ChatController::getInstance()->getModel("10002"));
        QSignalSpy imported(records, SIGNAL(sigUpdateList()));
        EkTest::windowItem(login, "accountField")->setProperty("text", "13800010001@1001");
        EkTest::windowItem(login, "passwordField")->setProperty("text", kPassword);
        click(login, "loginButton");
        QTRY_VERIFY_WITH_TIMEOUT(mainWindow() && mainWindow()->isExposed(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!recordsFromBob().isEmpty()
                && recordsFromBob().first().value("content").toString() == "你不在的时候",
            kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(imported.size() >= 1, kWaitMs);
        QCOMPARE(recordsFromBob().first().value("read").toInt(), 0);

        click(mainWindow(), "messageTab");
        QTRY_VERIFY2_WITH_TIMEOUT(!badgeOf(conversationRow()).isEmpty(),
            qPrintable(QmlDoorSteps::conversationRowsShown(mainWindow()) + " / " + textsOf(mainWindow()->contentItem(), "badgeText")),
            kWaitMs);
        QVERIFY(badgeOf(conversationRow()).toInt() >= 1);
        screenshot(mainWindow(), "qmlchatpeers-offline-badge.png");
    }

    // On which kind of client B is on line holds whether or not her department was opened in
    // 通讯录: after a new log-in (no department opened) the chat window opened from her
    // conversation row says 电脑在线, and 手机在线 once the service tells she is on a phone.
    void chatHeaderNamesTheClientsOfAColleagueOutsideTheTree()
    {
        if (QQuickWindow *open = alicesChat()) {
            open->close();
            QTRY_VERIFY(!alicesChat());
        }
        QQuickWindow *main = mainWindow();
        QVERIFY(main && EkTest::activateWindow(main, kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(
            OnlineStatController::getInstance()->getOnlineStatEkid("10002"), int(OnlineStatController::OnLine), kWaitMs);
        click(main, "messageTab");
        QTRY_VERIFY_WITH_TIMEOUT(conversationRow(), kWaitMs);
        QVERIFY(!shown(main, "treeRow_10002"));
        QVERIFY(EkTest::clickItem(main, conversationRow(), Qt::LeftButton, true));
        QTRY_VERIFY_WITH_TIMEOUT(alicesChat() && alicesChat()->isExposed(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(text(alicesChat(), "peerPresence"), QString("电脑在线"), kWaitMs);
        screenshot(alicesChat(), "qmlchatpeers-clients-outside-tree.png");

        const int bobsSession = m_server.newestSession(10002);
        QVERIFY(!m_server.control(QString("device-platform %1 2").arg(bobsSession)).contains("error"));
        auto desktopAgain = qScopeGuard(
            [this, bobsSession] { m_server.control(QString("device-platform %1 54").arg(bobsSession)); });
        // A off line and back asks for everybody's state; B now answers from a phone.
        setOwnState("stateOffline");
        QTRY_COMPARE_WITH_TIMEOUT(text(alicesChat(), "peerPresence"), QString("离线"), kWaitMs);
        setOwnState("stateOnline");
        QTRY_COMPARE_WITH_TIMEOUT(text(alicesChat(), "peerPresence"), QString("手机在线"), kWaitMs);
        QVERIFY(!shown(main, "treeRow_10002"));
        screenshot(alicesChat(), "qmlchatpeers-phone-outside-tree.png");
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestQmlChatPeers)
#include "tst_qmlchatpeers.moc"
