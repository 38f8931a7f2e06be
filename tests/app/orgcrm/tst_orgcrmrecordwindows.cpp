/*
 * Runs this program and a second one against a test server and follows a customer's visit records
 * through the windows of both. initTestCase() logs both in, writes two files and creates the
 * shared customer; the first test writes the record whose id the next ones use. The tests depend
 * on their declared order: the edit needs that record, the work board the edited text, the
 * deletion the empty record left by the save checks, and the log-out comes last because it ends
 * the session. Results that travel through the server are awaited for up to kWaitMs.
 */
#include "cdatabase.h"
#include "core.h"
#include "ekqmlprogrammain.h"
#include "ektest.h"
#include "entrypointsteps.h"
#include "filedialogsteps.h"
#include "orgcrmrelatedcontroller.h"
#include "programsteps.h"
#include "qmlpeertest.h"

#include <QCryptographicHash>
#include <QQmlContext>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace {
const QString kPassword = QStringLiteral("s3cret-seed");
const QString kWangFang = QStringLiteral("10002");
const QString kText = QStringLiteral("与陈总面谈报价 <b>未加粗</b>");
const QString kComment = QStringLiteral("下周带合同再访");
const char *const kRecordWindow = "orgCrmVisitingClientsRecordView";

// Lower-case hex of the whole file's md5. A file that cannot be opened gives an empty array, which
// does not match a real md5.
QByteArray md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
}
} // namespace

// Visit records through their windows, 张伟 (A, this program) the customer's creator and 王芳
// (B, a second program) the colleague it is shared with: A writes a record with two reminders and
// two attachments from the customer card, B finds it on its card, downloads an attachment and
// comments, A's customer reminders lead back to the record; A edits it; the work-board panels
// show it.
class TestOrgCrmRecordWindows : public QmlPeerTest
{
    Q_OBJECT

private:
    static OrgCrmRelatedController *crm() { return OrgCrmRelatedController::getInstance(); }

    // A fixed time of day some days ahead: digits in the format stand for themselves, so on
    // 2030-01-01 inDays(2) gives "2030-01-03 15:30:00". From one day up the result lies in the
    // future, whatever the hour of the run.
    static QString inDays(int days)
    {
        return QDateTime::currentDateTime().addDays(days).toString(QStringLiteral("yyyy-MM-dd 15:30:00"));
    }

    // The record's reminder offsets in minutes, smallest first.
    static QList<int> reminders(const QString &packid)
    {
        QList<int> minutes;
        for (const QVariant &offset : crm()->getOrgCrmMsgWarnList(packid))
            minutes << offset.toInt();
        // Sorting frees the comparisons from the order in which the offsets are stored.
        std::sort(minutes.begin(), minutes.end());
        return minutes;
    }

    // Reads the table anew on each call, so it can be polled. A missing key converts to 0 with
    // toInt(), the same as a confirmed createtype, so callers also have to show that the row
    // exists.
    static QVariantMap record(const QString &packid)
    {
        return ProgramSteps::row(QStringLiteral("select * from orgcrmmsg where packid = ?"), { packid });
    }

    // Position in the server's log of its "ok" for a call of A with this sub number, looking from
    // the given position on; -1 when there is none.
    int okAt(int sub, int from) const
    {
        return m_server.log().indexOf(QStringLiteral("crm sub=%1 ekid=10001 org=1001 ok").arg(sub), from);
    }

    QTemporaryDir m_files;
    QString m_customer;
    // Set by the first test and empty until then; tests that need the record check it before they
    // go on.
    QString m_packid;
    QStringList m_attachments;

private slots:
    void initTestCase()
    {
        logInBoth(kPassword, EKVO_QMLPEER, kWangFang);
        // Both learn the file server the service's way.
        QCOMPARE(m_server.control("server-info 10001").value("sent").toInt(), 1);
        QCOMPARE(m_server.control("server-info 10002").value("sent").toInt(), 1);
        QVERIFY(m_files.isValid());
        for (const auto &[name, size] : { std::pair { "报价单.pdf", 4000 }, std::pair { "合同.docx", 70000 } }) {
            QFile file(m_files.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray bytes(size, '\0');
            // A pattern that depends on the size, so the two files differ from the first byte:
            // 4000 % 251 is 235, 70000 % 251 is 222. It repeats every 251 bytes.
            for (int i = 0; i < size; ++i)
                bytes[i] = char((i * 31 + size) % 251);
            file.write(bytes);
            m_attachments << QString::fromUtf8(name);
        }
        m_customer = crm()->createNewPickId();
        crm()->editOrgCrmUserInfo(QVariantMap { { "edittype", 0 }, { "userid", m_customer }, { "name", "陈客户" },
            { "company", "远景科技" }, { "phone", "13900000001" }, { "usertype", 1 }, { "order", 0 },
            { "editshareuser", true }, { "crmshareuserlist", QVariantList { kWangFang } } });
        // createtype 0 tells that the service has confirmed the customer; the id is read back only
        // after that.
        QTRY_VERIFY_WITH_TIMEOUT(ProgramSteps::count(QStringLiteral("select count(*) from orgcrmuser where "
                                                                    "crmusername = '陈客户' and createtype = 0"))
                == 1,
            kWaitMs);
        // The service may have named the customer anew.
        m_customer = ProgramSteps::row(QStringLiteral("select crmuserid from orgcrmuser where crmusername = '陈客户'"))
                         .value("crmuserid")
                         .toString();
    }
    void cleanupTestCase() { quitBob(); }

    void recordReachesTheColleagueAndItsCommentComesBack()
    {
        emit Core::getInstance()->openCrmEmpCardClicked(m_customer, QString());
        QQuickWindow *card = waitForWindow("orgCrmUserCardView");
        QVERIFY(card);
        click(card, "crmRecordNew");
        QQuickWindow *editor = waitForWindow("newVisitingClientsRecordView");
        QVERIFY(editor);
        QVERIFY(EkTest::typeText(editor, "crmRecordContent", kText));
        // Two days ahead at 15:30 is well over 24 hours away, so the reminder 1440 minutes before
        // it is still to come.
        const QString runtime = inDays(2);
        typeOver(editor, "crmRecordRunTime", runtime);
        // The run time has to be in the field before a reminder is ticked, as the editor unticks
        // one whose moment has passed.
        QTRY_COMPARE(text(editor, "crmRecordRunTime"), runtime);
        click(editor, "crmRecordWarn10");
        click(editor, "crmRecordWarn1440");
        QVERIFY(EkTest::typeText(editor, "crmRecordAddress", "上海市浦东新区世纪大道100号"));
        click(editor, "crmRecordAddAttachment");
        QVERIFY(EkTest::answerFileDialog(m_files.path(), m_attachments, kWaitMs));
        // The list fills after the dialog is answered; saving waits until both attachments are in
        // it.
        QTRY_COMPARE(property(editor, "crmRecordEditor", "md5list").toList().size(), 2);
        screenshot(editor, "orgcrm-new-record.png");
        // Marks the end of the log before the save, so that okAt() does not find confirmations of
        // earlier calls.
        const int before = m_server.log().size();
        click(editor, "crmRecordSave");

        // Stored here, sent, its reminders and its attachments confirmed: the mark ends at 0.
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count(QStringLiteral("select count(*) from orgcrmmsg where crmuserid = ?"), { m_customer }),
            1, kWaitMs);
        // The id was made by the program, so it is read back; the count of one just checked makes
        // the row unambiguous.
        m_packid = ProgramSteps::row(QStringLiteral("select packid from orgcrmmsg where crmuserid = ?"), { m_customer })
                       .value("packid")
                       .toString();
        QVERIFY2(QTest::qWaitFor([&] { return record(m_packid).value("createtype").toInt() == 0; }, kWaitMs),
            qPrintable(m_server.log().mid(before)));
        const QVariantMap stored = record(m_packid);
        QCOMPARE(stored.value("msgcontent").toString(), kText);
        QCOMPARE(stored.value("runtime").toString(), runtime);
        QCOMPARE(reminders(m_packid), QList<int>({ 10, 1440 }));
        QCOMPARE(crm()->getOrgCrmEnClosureMd5ListByPackId(m_packid).size(), 2);
        // The record's own call, 49, has to be confirmed first; 52 and 50 are looked for after it
        // and may come in either order. If one is missing its position is -1 and the check below
        // fails.
        const int sent = okAt(49, before);
        const int warned = okAt(52, sent);
        const int listed = okAt(50, sent);
        QVERIFY2(sent >= 0 && warned > sent && listed > sent, qPrintable(m_server.log().mid(before)));

        // The card has been open since before the save, so it has to pick up the new record by
        // itself.
        QTRY_COMPARE_WITH_TIMEOUT(text(card, "crmRecordText"), kText, kWaitMs);
        QVERIFY(shown(card, "crmRecordWarnMark"));
        QVERIFY(shown(card, "crmRecordAttachmentMark"));
        screenshot(card, "orgcrm-card-records.png");

        // B: the card lists the record; the record window downloads an attachment and comments.
        // Both programs share this machine: A's files step aside while B looks, as on a machine
        // of B's own.
        for (const QString &name : qAsConst(m_attachments))
            QVERIFY(QFile::rename(m_files.filePath(name), m_files.filePath(name + ".away")));
        // Opened only after the renames: B then finds no file under A's paths, and its window has
        // to offer the download checked below.
        bobCalls(QStringLiteral("Quick.openCustomerCard"), { m_customer });
        QVERIFY(bobSees(QStringLiteral("orgCrmUserCardView"), QStringLiteral("crmRecordText"), kText));
        QVERIFY(bobSees(QStringLiteral("orgCrmUserCardView"), QStringLiteral("crmRecordWarnMark"), true, QStringLiteral("visible")));
        QVERIFY(bobSees(QStringLiteral("orgCrmUserCardView"), QStringLiteral("crmRecordAttachmentMark"), true, QStringLiteral("visible")));
        bobCalls(QStringLiteral("Quick.click"), { "orgCrmUserCardView", "crmRecordRow0" });
        QVERIFY(bobSees(kRecordWindow, QStringLiteral("recordContent"), kText));
        QVERIFY(bobSees(kRecordWindow, QStringLiteral("attachmentDownload"), true, QStringLiteral("visible")));
        bobCalls(QStringLiteral("Quick.click"), { kRecordWindow, "attachmentDownload" });
        QString downloaded;
        const QString wantedMd5 = crm()->getOrgCrmMsgEnClosureListFrmLocal(m_packid)
                                      .first()
                                      .toMap()
                                      .value("enclosuremd5")
                                      .toString();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // B answers with an empty path until the file is there. downloaded is captured by
                // reference and keeps the last answer for the md5 check.
                const PeerReply reply = m_bob.invoke(
                    QStringLiteral("OrgCrmRelatedController.getOrgCrmEnClosureLocalFile"), { m_packid, wantedMd5 });
                downloaded = reply.result.toString();
                return !downloaded.isEmpty();
            },
            kWaitMs));
        QCOMPARE(QString::fromLatin1(md5Of(downloaded)), wantedMd5);
        // Gives A's files their names back, so that the paths A knows lead to them again in later
        // tests.
        for (const QString &name : qAsConst(m_attachments))
            QVERIFY(QFile::rename(m_files.filePath(name + ".away"), m_files.filePath(name)));
        bobCalls(QStringLiteral("Quick.type"), { kRecordWindow, "commentInput", kComment });
        bobCalls(QStringLiteral("Quick.click"), { kRecordWindow, "commentButton" });
        QVERIFY(bobSees(kRecordWindow, QStringLiteral("commentText"), kComment));
        bobCalls(QStringLiteral("Quick.screenshot"),
            { kRecordWindow, EkTest::screenshotPath(QStringLiteral("orgcrm-record-colleague.png")) });

        // A: the reminder names the colleague; a double click opens the record with the comment.
        emit Core::getInstance()->openOrgCrmAlertView();
        QQuickWindow *alerts = waitForWindow("orgCrmAlertView");
        QVERIFY(alerts);
        QTRY_COMPARE_WITH_TIMEOUT(property(alerts, "orgCrmAlertRow0", "sentence").toString(),
            QString("王芳点评了你的拜访记录"), kWaitMs);
        screenshot(alerts, "orgcrm-alert-view.png");
        QVERIFY(EkTest::clickNamed(alerts, "orgCrmAlertRow0", Qt::LeftButton, true));
        QQuickWindow *opened = waitForWindow(kRecordWindow);
        QVERIFY(opened);
        QTRY_COMPARE_WITH_TIMEOUT(text(opened, "commentText"), kComment, kWaitMs);
        QCOMPARE(text(opened, "recordContent"), kText);
        QCOMPARE(text(opened, "commentCount"), QString("点评(1)"));
        QVERIFY(shown(opened, "editButton"));
        screenshot(opened, "orgcrm-record-from-alert.png");
        // Only the alert window is closed. The customer card stays open, and the next two tests
        // find it without opening it again.
        alerts->close();
    }

    void ownRecordIsEditedInItsWindow()
    {
        QVERIFY(!m_packid.isEmpty());
        QQuickWindow *card = waitForWindow("orgCrmUserCardView");
        QVERIFY(card);
        click(card, "crmRecordRow0");
        QQuickWindow *window = waitForWindow(kRecordWindow);
        QVERIFY(window);
        QCOMPARE(window->title(), QString("客户记录-陈客户"));
        QTRY_COMPARE(text(window, "recordContent"), kText);
        click(window, "editButton");
        QTRY_VERIFY(shown(window, "crmRecordEditor"));
        // The ticks come from the stored offsets 10 and 1440; 30 was not chosen and has to stay
        // clear.
        QCOMPARE(property(window, "crmRecordWarn10", "checked").toBool(), true);
        QCOMPARE(property(window, "crmRecordWarn1440", "checked").toBool(), true);
        QCOMPARE(property(window, "crmRecordWarn30", "checked").toBool(), false);
        QVERIFY(EkTest::retypeText(window, "crmRecordContent", "改为周五上午面谈"));
        click(window, "crmRecordWarn1440");
        click(window, "crmRecordRemoveAttachment1");
        QTRY_COMPARE(property(window, "crmRecordEditor", "md5list").toList().size(), 1);
        screenshot(window, "orgcrm-record-edit.png");
        // Becomes null when the window is destroyed, which the raw pointer cannot tell; window
        // must not be used once the save has gone through.
        QPointer<QQuickWindow> closing(window);
        click(window, "crmRecordSave");

        // The answer to the change closes the window; the record keeps one reminder and one file.
        QTRY_VERIFY_WITH_TIMEOUT(!closing, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(record(m_packid).value("createtype").toInt(), 0, kWaitMs);
        QCOMPARE(record(m_packid).value("msgcontent").toString(), QString("改为周五上午面谈"));
        QCOMPARE(reminders(m_packid), QList<int> { 10 });
        QCOMPARE(crm()->getOrgCrmMsgEnClosureListFrmLocal(m_packid).size(), 1);
    }

    void workBoardShowsTheRecordAndItsCustomer()
    {
        QVERIFY(!m_packid.isEmpty());
        QQuickWindow *card = waitForWindow("orgCrmUserCardView");
        QVERIFY(card);
        // The engine of the open card is the program's own, so the panel runs with the same types
        // and singletons as the program's windows.
        QQmlComponent component(qmlEngine(card));
        // setData() compiles this text as if it were read from the URL below, which serves as base
        // address and as name in error texts; there need not be such a file.
        component.setData("import QtQuick 2.15\nimport QtQuick.Window 2.15\nimport \"qrc:/qml/ekvo/views\"\n"
                          "Window { objectName: \"boardHost\"; width: 860; height: 600; color: \"white\"\n"
                          "  WorkBoard { anchors.fill: parent } }",
            QUrl(QStringLiteral("qrc:/qml/ekvo/boardhost.qml")));
        // Made where the program's windows are made, under the QML root, which opens windows.
        std::unique_ptr<QObject> host(component.create(qmlContext(card)));
        QVERIFY2(host, qPrintable(component.errorString()));
        auto *board = qobject_cast<QQuickWindow *>(host.get());
        board->show();
        QVERIFY(QTest::qWaitForWindowExposed(board));
        // Index of the item with this type and id in the board's list, or -1. The index is part of
        // the item's object name: row 2 of type orgcrmmsg is "workBoardItem_orgcrmmsg_2".
        auto rowOf = [&](const QString &type, const QString &id) {
            const QVariantList items = property(board, "workBoard", "items").toList();
            for (int i = 0; i < items.size(); ++i) {
                if (items.at(i).toMap().value("type") == type && items.at(i).toMap().value("msgid") == id)
                    return i;
            }
            return -1;
        };
        const int recordRow = rowOf("orgcrmmsg", m_packid);
        const int customerRow = rowOf("orgcrmuser", m_customer);
        QVERIFY(recordRow >= 0 && customerRow >= 0);

        click(board, QStringLiteral("workBoardItem_orgcrmmsg_%1").arg(recordRow));
        QTRY_COMPARE(text(board, "recordContent"), QString("改为周五上午面谈"));
        // The comment belongs to the packid, so it has to survive the edit of the record's text.
        QCOMPARE(text(board, "commentText"), kComment);
        screenshot(board, "orgcrm-board-record.png");

        click(board, QStringLiteral("workBoardItem_orgcrmuser_%1").arg(customerRow));
        QTRY_COMPARE(text(board, "crmRecordText"), QString("改为周五上午面谈"));
        screenshot(board, "orgcrm-board-customer.png");
        // "新建" of the panel opens the new-record window for its customer.
        click(board, "crmRecordNew");
        QQuickWindow *editor = waitForWindow("newVisitingClientsRecordView");
        QVERIFY(editor);
        QCOMPARE(editor->property("crmuserid").toString(), m_customer);
        editor->close();
    }

    // The editor's own refusals: a reminder already past is unticked, more than five attachments
    // are refused as a whole.
    void newRecordEditorRefusals()
    {
        QDir folder(m_files.path());
        QVERIFY(folder.mkpath("many") && folder.cd("many"));
        QStringList names;
        for (int i = 0; i < 6; ++i) {
            names << QStringLiteral("附件%1.txt").arg(i);
            QFile file(folder.filePath(names.last()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The number makes each content, and so each md5, different; the editor's list is kept
            // by md5.
            file.write(QByteArray("attachment ") + QByteArray::number(i));
        }
        emit Core::getInstance()->addCrmVisitingRecordClicked(QString(), m_customer);
        QQuickWindow *editor = waitForWindow("newVisitingClientsRecordView");
        QVERIFY(editor);
        // 180 seconds ahead the appointment itself is still valid, but a reminder 5 minutes (300
        // seconds) before it fell due 120 seconds ago.
        EkTest::windowItem(editor, "crmRecordRunTime")
            ->setProperty("text", QDateTime::currentDateTime().addSecs(180).toString("yyyy-MM-dd hh:mm:ss"));
        click(editor, "crmRecordWarn5");
        QTRY_COMPARE(text(editor, "alertText"), QString("提前提醒时间早于当前时间"));
        QVERIFY(!property(editor, "crmRecordWarn5", "checked").toBool());

        // Returns once the dialog is answered, not once the files are listed; the callers wait for
        // that themselves.
        auto attach = [&](const QStringList &chosen) {
            click(editor, "crmRecordAddAttachment");
            return EkTest::answerFileDialog(folder.path(), chosen, kWaitMs);
        };
        auto listed = [&] { return property(editor, "crmRecordEditor", "md5list").toList().size(); };
        QVERIFY(attach(names.mid(0, 1)));
        QTRY_COMPARE(listed(), 1);
        // One listed plus five chosen makes six, over the limit of five; the four chosen further
        // down make exactly five, which is allowed.
        QVERIFY(attach(names.mid(1, 5)));
        QTRY_COMPARE(text(editor, "alertText"), QString("上传附件最多为5个"));
        // Read after the alert, when the refusal is done: none of the five was added, not even the
        // four that would fit.
        QCOMPARE(listed(), 1);
        QVERIFY(attach(names.mid(1, 4)));
        QTRY_COMPARE(listed(), 5);
        screenshot(editor, "orgcrm-new-record-five-attachments.png");
        editor->close();
    }

    // The save of the new-record window, opened from the tree's menu: what it stores, or why not.
    void newRecordSaveChecks_data()
    {
        // runsInSecs is the appointment counted from now, reminders the minute values to tick. An
        // empty refusal means that the save must succeed and store the text in stored.
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("runsInSecs");
        QTest::addColumn<QStringList>("reminders");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("stored");
        // The record stored here as "[空记录]" is the one ownRecordIsDeletedInItsWindow() deletes
        // later.
        QTest::newRow("empty text") << "" << 86400 << QStringList() << "" << "[空记录]";
        // The 5-minute reminder is past as well, yet the message about the appointment is the only
        // one expected.
        QTest::newRow("appointment past") << "昨天的拜访" << -86400 << QStringList { "5" } << "执行时间比当前时间小" << "";
        // Each reminder already past is named, in the order of the choices.
        QTest::newRow("reminder past") << "马上回电" << 180 << QStringList { "10", "5" }
                                       << "设置的提前五分钟提醒时间早于当前时间\n设置的提前十分钟提醒时间早于当前时间" << "";
    }
    void newRecordSaveChecks()
    {
        QFETCH(QString, content);
        QFETCH(int, runsInSecs);
        QFETCH(QStringList, reminders);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        const QString countSql = QStringLiteral("select count(*) from orgcrmmsg where crmuserid = ?");
        // Earlier tests have left records of this customer, so the save is judged by the
        // difference.
        const int records = ProgramSteps::count(countSql, { m_customer });
        emit Core::getInstance()->addCrmVisitingRecordClicked(QString(), m_customer);
        QQuickWindow *editor = waitForWindow("newVisitingClientsRecordView");
        QVERIFY(editor);
        QPointer<QQuickWindow> open(editor);
        // A run time a day ahead comes first, because the editor unticks a reminder already past
        // at the click. The row's real time is set after the ticks, so it is the save that has to
        // find the conflict.
        EkTest::windowItem(editor, "crmRecordRunTime")->setProperty("text", inDays(1));
        for (const QString &minutes : reminders) {
            click(editor, "crmRecordWarn" + minutes);
            QTRY_VERIFY(property(editor, "crmRecordWarn" + minutes, "checked").toBool());
        }
        // Computed after the ticks, so the time they took does not use up the 180 seconds of the
        // last row.
        const QString runtime
            = QDateTime::currentDateTime().addSecs(runsInSecs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        EkTest::windowItem(editor, "crmRecordRunTime")->setProperty("text", runtime);
        if (!content.isEmpty())
            QVERIFY(EkTest::typeText(editor, "crmRecordContent", content));
        click(editor, "crmRecordSave");
        if (!refusal.isEmpty()) {
            QTRY_COMPARE(text(editor, "alertText"), refusal);
            QVERIFY(open);
            QCOMPARE(ProgramSteps::count(countSql, { m_customer }), records);
            screenshot(editor, QStringLiteral("orgcrm-new-record-refused-%1.png").arg(QTest::currentDataTag()));
            editor->close();
            return;
        }
        QTRY_VERIFY(!open);
        QTRY_COMPARE(ProgramSteps::count(countSql, { m_customer }), records + 1);
        QCOMPARE(ProgramSteps::count(QStringLiteral("select count(*) from orgcrmmsg where crmuserid = ? and msgcontent = ?"),
                     { m_customer, stored }),
            1);
    }

    // The author's own record in its window, 500 px wide: 赞, 阅, 点评, 编辑 and 删除 all lie inside
    // it; 删除 deletes the record at once and the window closes.
    void ownRecordIsDeletedInItsWindow()
    {
        const QString packid = ProgramSteps::row(
            QStringLiteral("select packid from orgcrmmsg where crmuserid = ? and msgcontent = '[空记录]'"), { m_customer })
                                   .value("packid")
                                   .toString();
        QVERIFY(!packid.isEmpty());
        emit Core::getInstance()->openCrmEmpCardClicked(m_customer, QString());
        QQuickWindow *card = waitForWindow("orgCrmUserCardView");
        QVERIFY(card);
        // Object name of the first row whose text is the given content, or an empty string. The
        // rows are numbered without a gap from crmRecordRow0, so the walk ends at the first name
        // not found; the text item is looked up inside its row because other rows have one of the
        // same name.
        const auto rowShowing = [card](const QString &content) {
            for (int row = 0; QQuickItem *item = EkTest::windowItem(card, QStringLiteral("crmRecordRow%1").arg(row)); ++row) {
                QQuickItem *shown = EkTest::findItem(item, QStringLiteral("crmRecordText"));
                if (shown && shown->property("text").toString() == content)
                    return QStringLiteral("crmRecordRow%1").arg(row);
            }
            return QString();
        };
        QString row;
        // The assignment inside the condition keeps the name found by the last try, as the list
        // may still be filling.
        QTRY_VERIFY_WITH_TIMEOUT(!(row = rowShowing(QStringLiteral("[空记录]"))).isEmpty(), kWaitMs);
        click(card, row);
        QQuickWindow *window = waitForWindow(kRecordWindow);
        QVERIFY(window);
        QCOMPARE(window->width(), 500);
        for (const char *button : { "praiseButton", "readButton", "commentButton", "editButton", "deleteButton" }) {
            QQuickItem *item = nullptr;
            QTRY_VERIFY2((item = EkTest::windowItem(window, QLatin1String(button))) && item->isVisible(), button);
            // The button's rectangle in window coordinates; it must lie wholly within the width of
            // 500. A button 70 wide at x 420 ends at 490 and fits, at x 440 it would end at 510
            // and fail.
            const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(QRectF(0, 0, window->width(), window->height()).contains(area), button);
        }
        screenshot(window, "orgcrm-record-buttons.png");
        QPointer<QQuickWindow> closing(window);
        click(window, "deleteButton");
        QTRY_VERIFY_WITH_TIMEOUT(!closing, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            ProgramSteps::count(QStringLiteral("select count(*) from orgcrmmsg where packid = ?"), { packid }), 0, kWaitMs);
        // The open card has to drop the row by itself; it is closed only afterwards, as the lookup
        // goes through it.
        QTRY_VERIFY(rowShowing(QStringLiteral("[空记录]")).isEmpty());
        card->close();
    }

    // The customer's card, a record's window and a new record's window go with the session that
    // "注销" of the tray ends: nothing typed there goes out on the next one.
    void customerWindowsCloseAtLogOut()
    {
        emit Core::getInstance()->openCrmEmpCardClicked(m_customer, QString());
        QQuickWindow *card = waitForWindow("orgCrmUserCardView");
        QVERIFY(card);
        QTRY_VERIFY_WITH_TIMEOUT(shown(card, "crmRecordRow0"), kWaitMs);
        click(card, "crmRecordRow0");
        QVERIFY(waitForWindow(kRecordWindow));
        click(card, "crmRecordNew");
        QVERIFY(waitForWindow("newVisitingClientsRecordView"));
        // Taken while the three windows are shown. A window deleted at log-out makes its pointer
        // null, one merely hidden stays reachable, and the check below accepts both.
        const QList<QPointer<QQuickWindow>> open { card, EkTest::shownWindow(kRecordWindow),
            EkTest::shownWindow("newVisitingClientsRecordView") };
        QVERIFY(EntryPointSteps::clickTrayEntry(QStringLiteral("注销")));
        QTRY_VERIFY_WITH_TIMEOUT(!LoginController::getInstance()->getLogined(), kWaitMs);
        for (const QPointer<QQuickWindow> &window : open)
            QTRY_VERIFY(!window || !window->isVisible());
    }
};

EK_TEST_QML_PROGRAM_MAIN(TestOrgCrmRecordWindows)

#include "tst_orgcrmrecordwindows.moc"
