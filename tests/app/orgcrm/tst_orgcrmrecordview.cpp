/*
 * Drives the QML window of one visit record against the local tables and checks what it displays,
 * stores and hands to the desktop. A test writes a JSON answer, shaped as the service sends it,
 * into the record table model, opens the window for that packid and then reads or clicks items by
 * object name. The tables are emptied and user 10001 is logged in before each run, so a record
 * with ekid 10003 is a colleague's and one with 10001 the user's own.
 */
#include "cdatabase.h"
#include "testscene.h"
#include "core.h"
#include "desktopcatcher.h"
#include "ekquickitems.h"
#include "ektestgui.h"
#include "ekutils.h"
#include "functiontest.h"
#include "orgcrmmsgenclosuretablemodel.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "orgcrmrelatedcontroller.h"
#include "utils.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

// The visit-record window on a real display: a record as the service delivered it, its comments
// and attachments shown as plain text, a comment typed and sent.
class TestOrgCrmRecordView : public EkTest::CleanStart
{
    Q_OBJECT

private:
    // One engine serves the windows of all tests. As a member it outlives them, since each test
    // keeps its window in a local pointer.
    QQmlEngine m_engine;

    static OrgCrmRelatedController *crm() { return OrgCrmRelatedController::getInstance(); }

    // Why the last window did not open.
    QString m_openErrors;

    // Null, with the view's errors in m_openErrors, when the view does not build.
    QQuickWindow *open(const QString &packid)
    {
        // The texts are read from the tables here and passed in as initial properties, so a test
        // has to store its record before it calls open().
        const QVariantMap record = crm()->getOrgCrmDetailMsgRecord(packid).toMap();
        QQmlComponent component(&m_engine, QUrl("qrc:///qml/ekvo/orgcrm/OrgCrmVisitingClientsRecordView.qml"));
        // Taken before the readiness check, so a failed load leaves its reason and a good one
        // clears the text of an earlier call.
        m_openErrors = component.errorString();
        if (!component.isReady())
            return nullptr;
        QObject *object = component.createWithInitialProperties({ { "crmuserid", "c1" }, { "packid", packid },
            { "orgcrmusername", "王客户" }, { "vlrecordcaption", record.value("createdate") },
            { "vlrecordcontent", record.value("msgcontent") }, { "vlrecordexecutetime", record.value("runtime") },
            { "vlrecordaddress", record.value("address") }, { "referlist", crm()->getOrgCrmMsgReferList(packid) },
            { "enclosurelist", crm()->getOrgCrmMsgEnClosureListFrmLocal(packid) } });
        if (!object)
            m_openErrors = component.errorString();
        auto *window = qobject_cast<QQuickWindow *>(object);
        if (window)
            window->show();
        // The caller owns the window; the tests put it in a unique_ptr.
        return window;
    }

private slots:
    void initTestCase()
    {
        // Resources in a static library need this explicit call before their qrc paths can be
        // found.
        Q_INIT_RESOURCE(applications);
        // QML code reaches these objects by the exact strings, "uitls" included, in every
        // component of the engine.
        m_engine.rootContext()->setContextProperty("orgcrmrelatedcontroller", crm());
        m_engine.rootContext()->setContextProperty("uitls", Utils::getInstance());
        m_engine.rootContext()->setContextProperty("core", Core::getInstance());
    }

    // Qt Test calls this before each test function and before each row of a data-driven one, so
    // the row counts below start from empty tables.
    void init()
    {
        FunctionTest::clearTables({ "orgcrmmsg", "orgcrmmsgwarn", "orgcrmmsgreview", "orgcrmmsgenclosure", "emp" });
        FunctionTest::logInAs(10001, "1001");
        QSqlQuery query(CDatabase::getInstance()->connection());
        // Gives ekid 10003, the author of the colleague's records, an employee row with a name
        // under login 10001 and org 1001.
        QVERIFY(query.exec("insert into emp(loginekid, orgid, deptno, userid, usertype, ekid, name, phone) values "
                           "('10001', '1001', '1', 'lina', 0, '10003', '李娜', '13800010003')"));
    }

    void showsRecordAndSendsComment()
    {
        // The tags are part of the text: the content item has to give them back character by
        // character, not as bold type or an image.
        const QString hostile = QStringLiteral("<b>粗体</b> <img src=\"http://127.0.0.1:1/x.png\">");
        FunctionTest::table<OrgCrmMsgRecordTableModel>("orgcrmmsg")
            ->updateOrgCrmMsg(QVariant(QJsonObject { { "data",
                QJsonArray { QJsonObject { { "orgid", 1001 }, { "ekid", 10003 }, { "crmuserid", "c1" },
                    { "packid", "p1" }, { "msg", "与王经理面谈报价\n" + hostile },
                    { "createdate", "2030-01-03 09:00:00" }, { "runtime", "2030-01-05 15:00:00" },
                    { "address", "上海市浦东新区" },
                    { "datareview",
                        QJsonArray { QJsonObject { { "packid", "p1" }, { "reviewpackid", "r1" }, { "crmuserid", "c1" },
                            { "reviewekid", 10003 }, { "msg", "[赞]" }, { "editdate", "2030-01-03 10:00:00" } } } },
                    { "dataenclosure",
                        QJsonArray { QJsonObject { { "packid", "p1" }, { "crmuserid", "c1" }, { "enclosuremd5", "m1" },
                            { "enclosurename", "../报价单.pdf" },
                            { "enclosurenode", "http://127.0.0.1:1/m1" } } } } } } } }));
        std::unique_ptr<QQuickWindow> window(open("p1"));
        QVERIFY2(window, qPrintable(m_openErrors));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->title(), QString("客户记录-王客户"));
        QCOMPARE(EkTest::itemText(window.get(), "recordContent"), "与王经理面谈报价\n" + hostile);
        QCOMPARE(EkTest::itemText(window.get(), "recordRunTime"), QString("预约时间：2030-01-05 15:00:00"));
        // The delivered name is "../报价单.pdf"; the label shows the last part only, without the step
        // to the parent folder.
        QCOMPARE(EkTest::itemText(window.get(), "attachmentName"), EkTest::isolated("报价单.pdf"));
        // No local file was set for m1, so the download button is there; the opener test below
        // sets one and expects it hidden.
        QVERIFY(EkTest::itemShown(window.get(), "attachmentDownload"));
        // A colleague's record: no edit, no delete.
        QVERIFY(!EkTest::itemShown(window.get(), "editButton"));
        QVERIFY(!EkTest::itemShown(window.get(), "deleteButton"));
        QCOMPARE(EkTest::itemText(window.get(), "commentCount"), QString("点评(1)"));
        EkTest::screenshot(window.get(), "orgcrm-record-window.png");

        // "赞" is listed already: nothing is sent; a typed comment is kept until confirmed.
        EkTest::click(window.get(), "praiseButton");
        QCOMPARE(FunctionTest::count("orgcrmmsgreview"), 1);
        QVERIFY(EkTest::typeText(window.get(), "commentInput", "下周再访"));
        EkTest::click(window.get(), "commentButton");
        QSqlQuery query(CDatabase::getInstance()->connection());
        // The new comment's id is not known here, so it is found as the row that is not r1.
        QVERIFY(query.exec("select msgcontent, createtype from orgcrmmsgreview where reviewpackid <> 'r1'"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QString("下周再访"));
        // The mark of a comment that no service has confirmed; this test gives no answer to it.
        QCOMPARE(query.value(1).toInt(), -1);
        QCOMPARE(EkTest::itemText(window.get(), "commentInput"), QString());
        EkTest::screenshot(window.get(), "orgcrm-record-window-commented.png");
    }

    // A double click on an attachment this client keeps opens exactly that file, whatever its name
    // holds ("#" and "?" once cut the path); one the desktop would run waits for a yes.
    void attachmentOpensThroughTheDesktopOpener_data()
    {
        // name is the file's name on disk and in the record, shown the label expected for it, text
        // the file's bytes; runs tells that the opener must ask first.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("runs");
        QTest::newRow("hash, question mark, blank") << "a#1 报价?.txt" << "a#1 报价?.txt" << QByteArray("报价单\n") << false;
        QTest::newRow("desktop entry") << "说明.desktop" << "说明.desktop" << QByteArray("[Desktop Entry]\n") << true;
        // The same bytes under a .txt name still have to raise the question, so the suffix alone
        // cannot decide it.
        QTest::newRow("desktop entry named as text") << "说明.txt" << "说明.txt" << QByteArray("[Desktop Entry]\n") << true;
        // U+202E makes the characters after it run from right to left, so "fdp.exe" would read as
        // "exe.pdf".
        QTest::newRow("right-to-left override") << QString("invoice") + QChar(0x202E) + "fdp.exe" << "invoicefdp.exe"
                                                << QByteArray("MZ") << true;
    }

    void attachmentOpensThroughTheDesktopOpener()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QByteArray, text);
        QFETCH(bool, runs);
        QTemporaryDir folder;
        const QString path = folder.path() + '/' + name;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // Hashed after close(), when the bytes are on disk; the same md5 then links the record's
        // attachment with the local file.
        const QString md5 = EKSDK_NAMESPACE::EkUtils::getFileMd5(path);
        auto *enclosures = FunctionTest::table<OrgCrmMsgEnClosureTableModel>("orgcrmmsgenclosure");
        FunctionTest::table<OrgCrmMsgRecordTableModel>("orgcrmmsg")
            ->updateOrgCrmMsg(QVariant(QJsonObject { { "data",
                QJsonArray { QJsonObject { { "orgid", 1001 }, { "ekid", 10003 }, { "crmuserid", "c1" },
                    { "packid", "p1" }, { "msg", "附件" }, { "createdate", "2030-01-03 09:00:00" },
                    { "dataenclosure",
                        QJsonArray { QJsonObject { { "enclosuremd5", md5 }, { "enclosurename", name },
                            { "enclosurenode", "http://127.0.0.1:1/m1" } } } } } } } }));
        // Comes after the record is stored, as the attachment is addressed by the record's c1 and
        // p1; the JSON of the attachment itself names neither.
        QVERIFY(enclosures->setLocalFile("c1", "p1", md5, path));
        // Set up before the window, so it is in place for the double click and outlives the
        // window.
        DesktopCatcher desktop;
        std::unique_ptr<QQuickWindow> window(open("p1"));
        QVERIFY2(window, qPrintable(m_openErrors));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Isolated, without the marks that would turn ".exe" round into "fdp".
        QCOMPARE(EkTest::itemText(window.get(), "attachmentName"), EkTest::isolated(shown));
        QVERIFY(!EkTest::itemShown(window.get(), "attachmentDownload"));
        EkTest::screenshot(window.get(), QStringLiteral("orgcrm-record-attachment-%1.png").arg(QTest::currentDataTag()));
        QVERIFY(EkTest::clickItem(window.get(), EkTest::windowItem(window.get(), "attachmentName"), Qt::LeftButton, true));
        // The question carries the raw name: in the right-to-left row asked holds the U+202E that
        // the label left out. In the rows that run, nothing is opened.
        QCOMPARE(desktop.asked, runs ? QStringList { name } : QStringList());
        QCOMPARE(desktop.opened().size(), runs ? 0 : 1);
        if (!runs)
            QCOMPARE(desktop.opened().first().toLocalFile(), path);
    }

    // The author's record in edit mode lists its attachments in the editor, their names isolated
    // as in the record.
    void editorShowsAttachmentNamesAsTheyAre()
    {
        const QString name = QString("invoice") + QChar(0x202E) + "fdp.exe";
        // ekid 10001 is the logged-in user, which is what brings up the edit button that a
        // colleague's record lacks.
        FunctionTest::table<OrgCrmMsgRecordTableModel>("orgcrmmsg")
            ->updateOrgCrmMsg(QVariant(QJsonObject { { "data",
                QJsonArray { QJsonObject { { "orgid", 1001 }, { "ekid", 10001 }, { "crmuserid", "c1" },
                    { "packid", "p2" }, { "msg", "自己的记录" }, { "createdate", "2030-01-04 09:00:00" },
                    { "runtime", "2030-01-06 15:00:00" },
                    { "dataenclosure",
                        QJsonArray { QJsonObject { { "packid", "p2" }, { "crmuserid", "c1" }, { "enclosuremd5", "m2" },
                            { "enclosurename", name }, { "enclosurenode", "http://127.0.0.1:1/m2" } } } } } } } }));
        std::unique_ptr<QQuickWindow> window(open("p2"));
        QVERIFY2(window, qPrintable(m_openErrors));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(EkTest::itemText(window.get(), "attachmentName"), EkTest::isolated("invoicefdp.exe"));
        QTRY_VERIFY(EkTest::itemShown(window.get(), "editButton"));
        EkTest::click(window.get(), "editButton");
        QTRY_VERIFY(EkTest::itemShown(window.get(), "crmRecordAttachmentName"));
        QCOMPARE(EkTest::itemText(window.get(), "crmRecordAttachmentName"), EkTest::isolated("invoicefdp.exe"));
        EkTest::screenshot(window.get(), "orgcrm-record-editor-attachment.png");
    }
};

// Supplies main(). The .moc include after it is needed because a Q_OBJECT class is declared in a
// .cpp file.
EK_TEST_WINDOW_MAIN(TestOrgCrmRecordView)
#include "tst_orgcrmrecordview.moc"
