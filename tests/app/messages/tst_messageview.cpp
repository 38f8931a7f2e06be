#include "cdatabase.h"
#include "testscene.h"
#include "datamanager.h"
#include "ektestgui.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "onlinestatcontroller.h"
#include "shellstartup.h"
#include "userpiccontroller.h"
#include "userpictablemodel.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>

// Stands in for the controllers a view calls: records each call as "name argument".
class CallLog : public QObject
{
    Q_OBJECT

public:
    explicit CallLog(QStringList *calls)
        : m_calls(calls)
    {
    }

    Q_INVOKABLE void readCircleMsg() { *m_calls << "readCircleMsg"; }
    Q_INVOKABLE void readAuthMsg() { *m_calls << "readAuthMsg"; }
    Q_INVOKABLE void readNotificationMsg() { *m_calls << "readNotificationMsg"; }
    Q_INVOKABLE void readSysNotifyMsgRecord() { *m_calls << "readSysNotifyMsgRecord"; }
    Q_INVOKABLE void delCircleMsg(QString circleid) { *m_calls << "delCircleMsg " + circleid; }
    Q_INVOKABLE void onMessageListViewMenu(int type, QString id) { *m_calls << QString("menu %1 %2").arg(type).arg(id); }

signals:
    // The context menu's confirmed delete actions, as Core sends them.
    void delMsgClicked(QString ekid);
    void delCircleMsgClicked(QString circleID);

private:
    QStringList *m_calls;
};

// The conversation tab on a real X server: captions, day texts and unread badges as the user sees
// them, a screenshot of the list, and a double click that opens the conversation.
class TestMessageView : public EkTest::CleanStart
{
    Q_OBJECT

private:
    static void exec(const QString &sql, const QVariantList &values)
    {
        QSqlQuery query(CDatabase::getInstance()->connection());
        QVERIFY(query.prepare(sql));
        for (const QVariant &value : values)
            query.addBindValue(value);
        QVERIFY(query.exec());
    }

    static void record(const QString &peer, const QString &name, const QDateTime &at, const QString &content, bool read)
    {
        exec("insert into msgrecord(loginekid, msgtype, send, read, ekid, name, content, datetime, msgstate, orgid, "
             "nodesplay, category) values('10001', 0, 0, ?, ?, ?, ?, ?, 1, '1001', 0, 0)",
            { read, peer, name, content, at.toString(Qt::ISODateWithMs) });
    }

    // Visible items of that object name in the visual tree (delegates have no object parent).
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (!item->isVisible())
            return;
        if (item->objectName() == name)
            found << item;
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }

    // The texts (or another property) of every item with that object name, in the order of the rows
    // on screen.
    static QStringList texts(QQuickItem *root, const char *name, const char *property = "text")
    {
        QList<QQuickItem *> items;
        collect(root, QLatin1String(name), items);
        std::sort(items.begin(), items.end(),
            [](QQuickItem *a, QQuickItem *b) { return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y(); });
        QStringList values;
        for (QQuickItem *item : qAsConst(items))
            values << item->property(property).toString();
        return values;
    }

private slots:
    void initTestCase()
    {
        ShellStartup::registerResources();
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
    }

    void init()
    {
        QSqlQuery(CDatabase::getInstance()->connection()).exec("delete from msgrecord");
    }

    void showsConversations()
    {
        const QDate today = QDate::currentDate();
        record("20002", "张三", QDateTime(today, QTime(0, 1)), "早上好", false);
        record("20002", "张三", QDateTime(today, QTime(0, 2)), "  \t今天开会吗？", false);
        record("20003", "李四", QDateTime(today.addDays(-1), QTime(23, 59)), "好的", true);
        record("20004", "王五", QDateTime(today.addDays(-5), QTime(8, 0)), "收到", false);
        record("400", "", QDateTime(today.addDays(-9), QTime(8, 0)), "欢迎使用", true);
        MessageListController::getInstance()->refreshModel();
        const QString picture = QUrl::fromLocalFile(QDir::home().filePath("lisi.png")).toString();
        QImage face(40, 40, QImage::Format_RGB32);
        face.fill(QColor("#e8a33d"));
        QVERIFY(face.save(QUrl(picture).toLocalFile()));
        static_cast<UserPicTableModel *>(CDatabase::getInstance()->getModel("userpic"))->storePic("1001", "20003", picture);

        QQuickView view;
        view.rootContext()->setContextProperty("messagelistmodel", MessageListController::getInstance()->model());
        view.rootContext()->setContextProperty("userpiccontroller", UserPicController::getInstance());
        view.rootContext()->setContextProperty("onlinestatcontroller", OnlineStatController::getInstance());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(300, 320);
        view.setSource(QUrl("qrc:/qml/ekvo/MessageView.qml"));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.rootObject()->setProperty("orgid", "1001");
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QTRY_COMPARE(texts(view.rootObject(), "caption"), (QStringList { "张三", "李四", "王五", "Ekvo团队" }));
        QCOMPARE(texts(view.rootObject(), "datetime"),
            (QStringList {
                "00:02", "昨天", today.addDays(-5).toString("MM-dd"), today.addDays(-9).toString("MM-dd") }));
        QCOMPARE(texts(view.rootObject(), "content").first(), QString("今天开会吗？"));
        QCOMPARE(texts(view.rootObject(), "badgeText"), (QStringList { "2", "1" }));
        const QString person = "qrc:/qml/ekvo/components/images/userpic/default-userpic-person.png";
        QCOMPARE(texts(view.rootObject(), "picture", "source"), (QStringList { person, picture, person, person }));
        const QString offline = "qrc:/qml/ekvo/images/userStat/not_on_line.png";
        // The team account has no presence.
        QCOMPARE(texts(view.rootObject(), "presence", "source"), (QStringList { offline, offline, offline }));

        const QImage shot = view.grabWindow();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(EkTest::screenshotPath("messageview.png")));

        QSignalSpy chats(view.rootObject(), SIGNAL(openChatView(QString, QString, QString)));
        QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 55 + 27));
        QTRY_COMPARE(chats.size(), 1);
        QCOMPARE(chats.at(0).at(0).toString(), QString("20003"));
        QCOMPARE(chats.at(0).at(1).toString(), QString("李四"));
    }

    // The context menu of a row is asked from Core; its confirmed delete actions delete the
    // conversation's records (the row goes) or hand the circle to the circle controller.
    void deleteActionsOfTheMenu()
    {
        const QDateTime now = QDateTime::currentDateTime();
        record("20002", "张三", now.addSecs(-60), "在吗", true);
        record("20003", "李四", now.addSecs(-120), "好的", true);
        MessageListController *messages = MessageListController::getInstance();
        messages->refreshModel();
        QStringList calls;
        CallLog core(&calls);
        CallLog circles(&calls);

        QQuickView view;
        view.rootContext()->setContextProperty("messagelistmodel", messages->model());
        view.rootContext()->setContextProperty("messagelistcontroller", messages);
        view.rootContext()->setContextProperty("core", &core);
        view.rootContext()->setContextProperty("circlecontroller", &circles);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(300, 200);
        view.setSource(QUrl("qrc:/qml/ekvo/MessageView.qml"));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(texts(view.rootObject(), "caption"), (QStringList { "张三", "李四" }));

        QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, QPoint(150, 55 + 27));
        QTRY_COMPARE(calls, QStringList { "menu 0 20003" });

        emit core.delMsgClicked("20003");
        QTRY_COMPARE(texts(view.rootObject(), "caption"), QStringList { "张三" });
        QSqlQuery hidden(CDatabase::getInstance()->connection());
        QVERIFY(hidden.exec("select nodesplay from msgrecord where ekid = '20003'") && hidden.next());
        QCOMPARE(hidden.value(0).toInt(), 2);

        emit core.delCircleMsgClicked("77");
        QCOMPARE(calls, (QStringList { "menu 0 20003", "delCircleMsg 77" }));
    }

    // Every entry type has its own picture, and the picture is in the resources.
    void entryPictures_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("extra");
        QTest::addColumn<QString>("picture");
        const QString userpic = "qrc:/qml/ekvo/components/images/userpic/";
        QTest::newRow("colleague") << 0 << QVariantMap { { "ekid", "20002" } } << userpic + "default-userpic-person.png";
        QTest::newRow("group") << 1 << QVariantMap { { "circletype", 5 } } << userpic + "default-userpic-group.png";
        QTest::newRow("circle") << 1 << QVariantMap { { "circletype", 1 } } << userpic + "default-userpic-circle.png";
        QTest::newRow("join requests") << 2 << QVariantMap() << userpic + "default-userpic-cardsys.png";
        QTest::newRow("notifications") << 3 << QVariantMap() << "qrc:/qml/ekvo/components/images/notification.png";
        QTest::newRow("work reminders") << 4 << QVariantMap() << "qrc:/qml/ekvo/images/workalert.png";
        QTest::newRow("customer reminders") << 5 << QVariantMap() << "qrc:/qml/ekvo/images/orgcrmuseralert.png";
        QTest::newRow("recommendations") << 6 << QVariantMap() << "qrc:/qml/ekvo/images/colleaguerecommend.png";
    }

    void entryPictures()
    {
        QFETCH(int, type);
        QFETCH(QVariantMap, extra);
        QFETCH(QString, picture);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.15\n"
                          "import \"qrc:/qml/ekvo/delegate/message/entrypictures.js\" as Pictures\n"
                          "QtObject { function pictureOf(type, extra) { return Pictures.pictureOf(type, extra, \"\") } }",
            QUrl("qrc:/qml/ekvo/PictureProbe.qml"));
        QScopedPointer<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        QVariant source;
        QVERIFY(QMetaObject::invokeMethod(probe.data(), "pictureOf", Q_RETURN_ARG(QVariant, source), Q_ARG(QVariant, type),
            Q_ARG(QVariant, extra)));
        QCOMPARE(source.toString(), picture);
        QVERIFY(QFile::exists(picture.mid(3)));
    }

    // A name and a text from a peer show as typed in the conversation list and the tray pop-up,
    // and a picture address in them is never fetched. A control item that does render mark-up
    // fetches from the same listener, so the listener is known to see what a view would ask.
    void peerTextShownAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        QTest::newRow("picture tag") << "<img src=\"http://{host}/x.png\">hi" << "<img src=\"http://{host}/x.png\">hi";
        QTest::newRow("formatting") << "<b>x</b><font color=red>y</font>" << "<b>x</b><font color=red>y</font>";
        QTest::newRow("entity") << "&lt;" << "&lt;";
        QTest::newRow("emoticon inside a link") << "http://a.com/^wx^x ^wx^" << "http://a.com/^wx^x [微笑]";
    }

    void peerTextShownAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        QStringList requests;
        connect(&listener, &QTcpServer::newConnection, [&] {
            QTcpSocket *socket = listener.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, [socket, &requests] {
                if (socket->canReadLine())
                    requests << QString::fromLatin1(socket->readLine()).trimmed();
            });
        });
        const QString host = QString("127.0.0.1:%1").arg(listener.serverPort());
        text.replace("{host}", host);
        preview.replace("{host}", host);
        record("20002", text, QDateTime::currentDateTime(), text, false);
        MessageListController *messages = MessageListController::getInstance();
        messages->refreshModel();

        QQuickView view;
        view.rootContext()->setContextProperty("messagelistmodel", messages->model());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(300, 120);
        view.setSource(QUrl("qrc:/qml/ekvo/MessageView.qml"));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(texts(view.rootObject(), "caption"), QStringList { text });
        QCOMPARE(texts(view.rootObject(), "content"), QStringList { preview });
        QVERIFY(view.grabWindow().save(EkTest::screenshotPath(
            QString("messageview-peertext-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'))));

        QQmlEngine engine;
        engine.rootContext()->setContextProperty("unreadmessagelistmodel", messages->unReadModel());
        QQmlComponent component(&engine, QUrl("qrc:/qml/ekvo/TooltipWindow.qml"));
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *tooltip = qobject_cast<QQuickWindow *>(object.data());
        tooltip->show();
        QVERIFY(QTest::qWaitForWindowExposed(tooltip));
        QTRY_COMPARE(texts(tooltip->contentItem(), "caption"), QStringList { text });
        QVERIFY(tooltip->grabWindow().save(EkTest::screenshotPath(
            QString("tooltip-peertext-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'))));

        QQmlComponent control(view.engine());
        control.setData(QString("import QtQuick 2.15\nText { textFormat: Text.StyledText; "
                                "text: '<img src=\"http://%1/control.png\">' }")
                            .arg(host)
                            .toUtf8(),
            QUrl());
        QScopedPointer<QObject> probe(control.create());
        QVERIFY2(probe, qPrintable(control.errorString()));
        qobject_cast<QQuickItem *>(probe.data())->setParentItem(view.rootObject());
        QTRY_VERIFY(requests.contains("GET /control.png HTTP/1.1"));
        QCOMPARE(requests, QStringList { "GET /control.png HTTP/1.1" });
    }

    // The tray pop-up lists the unread entries with their counts; a click opens one,
    // "忽略全部" reads everything and the pop-up hides as its rows go.
    void tooltipListsUnreadEntries()
    {
        const QDate today = QDate::currentDate();
        record("20002", "张三", QDateTime(today, QTime(0, 1)), "早上好", false);
        record("20002", "张三", QDateTime(today, QTime(0, 2)), "在吗", false);
        record("20003", "李四", QDateTime(today, QTime(0, 3)), "好的", true);
        record("20004", "王五", QDateTime(today, QTime(0, 4)), "收到", false);
        MessageListController *messages = MessageListController::getInstance();
        messages->refreshModel();

        QStringList calls;
        CallLog others(&calls);
        QQmlEngine engine;
        engine.rootContext()->setContextProperty("unreadmessagelistmodel", messages->unReadModel());
        engine.rootContext()->setContextProperty("messagelistcontroller", messages);
        engine.rootContext()->setContextProperty("circlecontroller", &others);
        engine.rootContext()->setContextProperty("notificationcontroller", &others);
        engine.rootContext()->setContextProperty("systemnotifypushcontroller", &others);
        QQmlComponent component(&engine, QUrl("qrc:/qml/ekvo/TooltipWindow.qml"));
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(object.data());
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // A colleague by his name, then his account number in grey.
        QTRY_COMPARE(texts(window->contentItem(), "caption"), (QStringList { "王五", "张三" }));
        QCOMPARE(texts(window->contentItem(), "idText"), (QStringList { "(20004)", "(20002)" }));
        QCOMPARE(texts(window->contentItem(), "unread"), (QStringList { "(1)", "(2)" }));
        QCOMPARE(window->height(), 2 * 32 + 60);
        QVERIFY(window->grabWindow().save(EkTest::screenshotPath("tooltipwindow.png")));

        QSignalSpy chats(object.data(), SIGNAL(openChatView(QString, QString, QString)));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 30 + 32 + 16));
        QTRY_COMPARE(chats.size(), 1);
        QCOMPARE(chats.at(0).at(0).toString(), QString("20002"));

        QList<QQuickItem *> ignore;
        collect(window->contentItem(), "ignoreAll", ignore);
        QCOMPARE(ignore.size(), 1);
        const QPointF at = ignore.first()->mapToScene(QPointF(ignore.first()->width() / 2, ignore.first()->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at.toPoint());
        QTRY_COMPARE(messages->unReadModel()->rowCount(), 0);
        QTRY_VERIFY(!window->isVisible());
        QCOMPARE(calls, (QStringList { "readCircleMsg", "readNotificationMsg", "readSysNotifyMsgRecord", "readAuthMsg" }));
    }
};

EK_TEST_WINDOW_MAIN(TestMessageView)
#include "tst_messageview.moc"
