/*
 * Hands reply maps to FunctionController's slots and checks what reaches the tables, the image
 * folder, the list models and the signals. Replies are merged in tasks of their own, so a test
 * calls waitForMerges() before it looks at a table; model refreshes and the refresh timer come
 * later through the event loop and are polled for. Controller and database are singletons that
 * live through the whole run. init() empties the tables and logs the account in again, but it
 * leaves the controller and the image folder as they are.
 */
#include "appfunclistmodel.h"
#include "cdatabase.h"
#include "datamanager.h"
#include "ektest.h"
#include "funcicontablemodel.h"
#include "funclisttablemodel.h"
#include "functioncontroller.h"
#include "functiontest.h"
#include "homepagefunclistmodel.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

// The function controller's handling of the service's replies, without a service: replies are
// handed to its slots as the facade would.
class TestFunctionController : public QObject
{
    Q_OBJECT

private:
    static FunctionController *controller() { return FunctionController::getInstance(); }
    static FuncListTableModel *catalogue() { return FunctionTest::table<FuncListTableModel>("funclist"); }

    // Encodes one plain colour in memory. PNG loses nothing, so a pixel read from the stored file
    // can be compared exactly with the colour given here.
    static QByteArray png(const QColor &color)
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Carries the account that init() logs in, so the reply is not dropped for its account. The
    // picture may be any bytes, which is how a test delivers something that is no picture.
    static QVariantMap iconReply(const QString &name, const QByteArray &picture)
    {
        return { { "orgid", 1001 }, { "ekid", 10001 }, { "type", 0 }, { "result", 0 }, { "jpgname", name },
            { "jpg", picture }, { "pictype", 0 }, { "json", QJsonObject { { "color", "3a8ee6" } } } };
    }

    // The place where the controller is expected to store an icon: the image folder, the bare name
    // and ".png".
    static QString iconFile(const QString &name)
    {
        return QDir(DataManager::getInstance()->getImageDir()).filePath(name + ".png");
    }

    // Polls while the event loop runs. Zero tasks means that the merges are over, not that the
    // models have been refreshed, which is why signals and the timer are still waited for after
    // it.
    static void waitForMerges() { QTRY_COMPARE(controller()->runningTasks(), 0); }

private slots:
    void initTestCase()
    {
        CDatabase::getInstance();
        controller();
    }

    // Runs before each data row as well, so a row does not see the entries or icons of the row
    // before it. Files in the image folder survive it.
    void init()
    {
        FunctionTest::clearTables({ "funclist", "funcicon", "functype" });
        FunctionTest::logInAs(10001, "1001");
    }

    void homePageDocumentNumbersFromOne()
    {
        const QByteArray document = FunctionController::homePageDocument({ "5", "12" });
        // Checked on the raw bytes, because parsing discards white space and the comparisons below
        // would pass for a document on a single line too.
        QVERIFY(document.contains('\n'));
        const QJsonArray data = QJsonDocument::fromJson(document).object().value("data").toArray();
        QCOMPARE(data.size(), 2);
        QCOMPARE(data.at(0).toObject(), (QJsonObject { { "funid", "5" }, { "orderid", "1" } }));
        QCOMPARE(data.at(1).toObject(), (QJsonObject { { "funid", "12" }, { "orderid", "2" } }));
        // An empty home page gives no rows at all, not a row with an empty id.
        QCOMPARE(
            QJsonDocument::fromJson(FunctionController::homePageDocument({})).object().value("data").toArray().size(),
            0);
    }

    // Each foreign row differs from the logged-in account in one field, which shows that
    // organisation and account are both compared.
    void repliesForAnotherAccountAreDropped_data()
    {
        QTest::addColumn<int>("orgid");
        QTest::addColumn<int>("ekid");
        QTest::addColumn<bool>("merged");
        QTest::newRow("ours") << 1001 << 10001 << true;
        QTest::newRow("another organisation") << 1002 << 10001 << false;
        QTest::newRow("another account") << 1001 << 10002 << false;
    }

    void repliesForAnotherAccountAreDropped()
    {
        QFETCH(int, orgid);
        QFETCH(int, ekid);
        QFETCH(bool, merged);
        QVariantMap reply = FunctionTest::catalogueReply({ FunctionTest::entry(4, "便签", "note", 3, 4) }, orgid, ekid);
        // A reply without "result" counts as a success.
        reply.remove("result");
        controller()->slot_onRecvEnterpriseFuncList(reply);
        waitForMerges();
        // A merged reply writes the function and its category, so both tables are looked at. A
        // dropped one leaves the name unknown, which reads as an empty string, and no category
        // row.
        QCOMPARE(controller()->getFunctionName(4), merged ? QString("便签") : QString());
        QCOMPARE(FunctionTest::count("functype"), merged ? 1 : 0);
    }

    // The first row shows that a good reply is stored, so the refusals below it are due to what
    // they change: three have a name that is not a bare file name, and the last has a good name
    // with bytes that are no picture.
    void iconsAreBareFilesInTheImageFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<bool>("stored");
        QTest::newRow("a picture") << "plan" << png(Qt::red) << true;
        QTest::newRow("climbing out") << "../plan" << png(Qt::red) << false;
        QTest::newRow("a separator") << "sub/plan" << png(Qt::red) << false;
        QTest::newRow("dot dot") << ".." << png(Qt::red) << false;
        QTest::newRow("not a picture") << "plan" << QByteArray("<html>") << false;
    }

    // The catalogue entry asks for "plan" whatever name the reply carries. A refused reply must
    // therefore leave no file, keep the catalogue waiting for its icon and leave the cursor at 0.
    void iconsAreBareFilesInTheImageFolder()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, picture);
        QFETCH(bool, stored);
        // init() does not clear the image folder, so a file stored by an earlier row would
        // otherwise be taken for this row's result.
        QFile::remove(iconFile("plan"));
        catalogue()->updateFuncList(FunctionTest::catalogueReply({ FunctionTest::entry(1, "计划", "plan", 3, 1) }));
        controller()->slot_onRecvEnterpriseFuncIcon(iconReply(name, picture));
        waitForMerges();
        QCOMPARE(QFile::exists(iconFile("plan")), stored);
        QVERIFY(!QFile::exists(QDir(DataManager::getInstance()->getImageDir()).filePath("../plan.png")));
        QCOMPARE(catalogue()->isAllIconDownloaded(), stored);
        // The entry's datetime is the default 45000.0, but it counts for the cursor once its icon
        // is stored; until then the cursor stays at 0.
        QCOMPARE(catalogue()->getLastDate("1001", "10001") > 0, stored);
        if (stored) {
            QCOMPARE(QImage(iconFile("plan")).pixelColor(0, 0), QColor(Qt::red));
            QCOMPARE(FunctionTest::table<FuncIconTableModel>("funcicon")->getFuncColor("plan"), QString("3a8ee6"));
        }
    }

    void homePageReplyRefreshesTheModels()
    {
        catalogue()->updateFuncList(FunctionTest::catalogueReply(
            { FunctionTest::entry(1, "计划", "plan", 3, 1), FunctionTest::entry(2, "日程", "sched", 3, 2) }));
        // Attached before the reply is handed in, so a signal sent during the call is counted as
        // well.
        QSignalSpy changed(controller(), &FunctionController::signal_homepagefunctionlistchanged);
        const QJsonObject function { { "data",
            QJsonArray { QJsonObject { { "funid", "2" }, { "orderid", "1" } },
                QJsonObject { { "funid", "1" }, { "orderid", "2" } } } } };
        controller()->slot_onRecvHomepageFuncList(
            QVariantMap { { "orgid", 1001 }, { "ekid", 10001 }, { "result", 0 }, { "function", function } });
        waitForMerges();
        QTRY_VERIFY(changed.count() >= 1);
        // Two functions and the closing tile for more applications make three rows; the
        // application list has no such tile and shows two.
        QCOMPARE(controller()->homepageFuncListModel()->rowCount(), 3);
        QCOMPARE(controller()->appFuncListModel()->rowCount(), 2);
        QVERIFY(controller()->findHomepageFunction("2"));
        QVERIFY(!controller()->findHomepageFunction("3"));

        // Adding one that is there already says so and stores nothing.
        QSignalSpy already(controller(), &FunctionController::addHomePageFunctionResult);
        controller()->addHomepageFunction("1");
        // No wait is needed: the answer is sent within the call itself.
        QCOMPARE(already.count(), 1);
        QCOMPARE(already.first().first().toInt(), 1);
    }

    // A catalogue read again tells the views even when the home page's rows stay: the manager's
    // categories and entries follow it.
    void catalogueOffTheHomePageIsTold()
    {
        QSignalSpy changed(controller(), &FunctionController::signal_homepagefunctionlistchanged);
        const QVariantMap plan = FunctionTest::entry(1, "计划", "plan", 3, 1);
        controller()->slot_onRecvEnterpriseFuncList(FunctionTest::catalogueReply({ plan }));
        waitForMerges();
        QTRY_VERIFY(changed.count() >= 1);
        // Taken from the model and not written as a number, since what matters is that the second
        // reply leaves it the same: no function is marked for the home page here.
        const int homeRows = controller()->homepageFuncListModel()->rowCount();
        // Forgets the signals so far, so the wait after the second reply needs a new one.
        changed.clear();
        controller()->slot_onRecvEnterpriseFuncList(
            FunctionTest::catalogueReply({ plan, FunctionTest::entry(7, "日历", "calendar", 3, 1) }));
        waitForMerges();
        QTRY_VERIFY(changed.count() >= 1);
        QCOMPARE(controller()->homepageFuncListModel()->rowCount(), homeRows);
    }

    // Both entries share the icon "plan", so a single icon reply completes the catalogue. The
    // timer is already running after the merge because that icon is missing, and it stops at a
    // later tick, hence the polling at the end.
    void refreshTimerRunsUntilEveryIconIsThere()
    {
        controller()->slot_onRecvEnterpriseFuncList(FunctionTest::catalogueReply(
            { FunctionTest::entry(1, "计划", "plan", 3, 1), FunctionTest::entry(2, "日程", "plan", 3, 2) }));
        waitForMerges();
        QVERIFY(controller()->isRefreshing());
        controller()->slot_onRecvEnterpriseFuncIcon(iconReply("plan", png(Qt::blue)));
        waitForMerges();
        QTRY_VERIFY(!controller()->isRefreshing());
    }

    // An icon stored just after a tick refreshed the models, and before that tick looked whether
    // every icon is there, still gets a refresh: the views never stop on a catalogue without it.
    void iconStoredDuringATickIsShown()
    {
        controller()->slot_onRecvEnterpriseFuncList(FunctionTest::catalogueReply({ FunctionTest::entry(1, "计划", "plan", 3, 1) }));
        waitForMerges();
        QVERIFY(controller()->isRefreshing());
        bool stored = false;
        // Counts the change signals sent after the icon was stored; the one during which it is
        // stored is not included.
        int refreshedSince = 0;
        // The lambda runs inside the signal's emission, which places the store between the refresh
        // of the models and the tick's look at the icons. If storing fails, the flag stays false
        // and the next signal tries again.
        QMetaObject::Connection storing
            = connect(controller(), &FunctionController::signal_homepagefunctionlistchanged, this, [&] {
                  if (stored) {
                      ++refreshedSince;
                      return;
                  }
                  // The icon's merge ends right now, on its own thread as it may.
                  stored = FunctionTest::table<FuncIconTableModel>("funcicon")->replaceOneRow(
                      { { FuncIconTableModel::JpgNameRole, "plan" }, { FuncIconTableModel::TypeRole, 0 },
                          { FuncIconTableModel::ColorRole, "3a8ee6" } });
              });
        QTRY_VERIFY(stored);
        QTRY_VERIFY(!controller()->isRefreshing());
        // The lambda refers to locals of this slot while the controller lives on, so the
        // connection has to end before the slot returns.
        disconnect(storing);
        // Without a refresh after the store, the timer would have stopped with the views still
        // lacking the icon.
        QVERIFY(refreshedSince >= 1);
    }
};

EK_TEST_GUILESS_MAIN(TestFunctionController)

#include "tst_functioncontroller.moc"
