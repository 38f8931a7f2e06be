#include "cdatabase.h"
#include "datamanager.h"
#include "ektestgui.h"
#include "messagelistcontroller.h"
#include "messagelistmodel.h"
#include "shellstartup.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QSqlQuery>

// The conversation tab on a real X server: captions, day texts and unread badges as the user sees
// them, a screenshot of the list, and a double click that opens the conversation.
class TestMessageView : public QObject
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

    // The texts of every item with that object name, in the order of the rows on screen.
    static QStringList texts(QQuickView &view, const char *name)
    {
        QList<QQuickItem *> items;
        collect(view.rootObject(), QLatin1String(name), items);
        std::sort(items.begin(), items.end(),
            [](QQuickItem *a, QQuickItem *b) { return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y(); });
        QStringList values;
        for (QQuickItem *item : qAsConst(items))
            values << item->property("text").toString();
        return values;
    }

private slots:
    void initTestCase()
    {
        ShellStartup::registerResources();
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
        DataManager::getInstance()->setOrgId("1001");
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

        QQuickView view;
        view.rootContext()->setContextProperty("messagelistmodel", MessageListController::getInstance()->model());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(300, 320);
        view.setSource(QUrl("qrc:/qml/ekvo/MessageView.qml"));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QTRY_COMPARE(texts(view, "caption"), (QStringList { "张三", "李四", "王五", "Ekvo团队" }));
        QCOMPARE(texts(view, "datetime"),
            (QStringList {
                "00:02", "昨天", today.addDays(-5).toString("MM-dd"), today.addDays(-9).toString("MM-dd") }));
        QCOMPARE(texts(view, "content").first(), QString("今天开会吗？"));
        QCOMPARE(texts(view, "badgeText"), (QStringList { "2", "1" }));

        const QImage shot = view.grabWindow();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(EkTest::screenshotPath("messageview.png")));

        QSignalSpy chats(view.rootObject(), SIGNAL(openChatView(QString, QString, QString)));
        QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 55 + 27));
        QTRY_COMPARE(chats.size(), 1);
        QCOMPARE(chats.at(0).at(0).toString(), QString("20003"));
        QCOMPARE(chats.at(0).at(1).toString(), QString("李四"));
    }
};

EK_TEST_WINDOW_MAIN(TestMessageView)
#include "tst_messageview.moc"
