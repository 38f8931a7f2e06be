#include "datamanager.h"
#include "testscene.h"
#include "diarycontroller.h"
#include "diarylistmodel.h"
#include "eknote.h"
#include "ektestgui.h"
#include "ektimings.h"
#include "ekwirewriter.h"
#include "harness.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "workboardcontroller.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

const QString kPassword = QStringLiteral("diary-seed");
const int kWaitMs = 20000;

int manageRequests(const DevServerProcess &server, int fromLine = 0)
{
    int found = 0;
    for (const DevReceived &packet : server.received(fromLine))
        found += packet.command == 123 && packet.origin.startsWith(QLatin1String("tcp/sub")) ? 1 : 0;
    return found;
}

} // namespace

// The diaries of the program (张伟, in this process) against the stand-in, with a test peer
// (王芳) as the colleague who reads and comments on them.
class TestDiaryService : public EkTest::CleanStart
{
    Q_OBJECT

private:
    Harness m_harness;
    static DiaryController *diaries() { return DiaryController::getInstance(); }

    static QVariantMap diary(int editType, int diaryid, const QString &caption)
    {
        return { { "orgid", "1001" }, { "edittype", editType }, { "diaryid", diaryid }, { "msgtype", 0 },
            { "caption", caption }, { "content", caption + "的内容" }, { "userlist", "13800010002" },
            { "circlelist", "" }, { "extra", "" } };
    }

    static QVariantMap ownRow(const QString &dailylogid)
    {
        return ProgramSteps::row(
            "select diaryid, unupload from diary where datasrc = 3 and dailylogid = ?", { dailylogid });
    }

    // Saves a new own diary under a dailylogid of the test's own: the newest row is no way to find
    // it while a list merge may be storing rows beside it.
    static QString saveNew(const QString &caption)
    {
        const QString id = DataManager::getInstance()->createNewMsgId().toString();
        diaries()->saveDiary(diary(0, 0, caption), QVariantMap { { "dailylogtype", 0 }, { "dailylogid", id } });
        return id;
    }

    // A diary saved and confirmed; id becomes its dailylogid.
    void saveConfirmed(const QString &caption, QString &id)
    {
        QSignalSpy answers(diaries(), &DiaryController::manageResult);
        id = saveNew(caption);
        QVERIFY(answers.wait(kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(ownRow(id).value("unupload").toInt(), 0, kWaitMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_harness.start(1, { "--seed-password", kPassword }, Harness::realTimings()), qPrintable(m_harness.errorText()));
        QCOMPARE(OrgSteps::logIn(m_harness.peer(0), "wangfang", kPassword).value("result").toInt(-1), 0);
        const QVariantMap login = ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword, "1001", kWaitMs);
        QCOMPARE(login.value("result", -1).toInt(), 0);
    }

    void cleanupTestCase()
    {
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // Saved while the service does not answer: kept unsent, one request per re-send period at
    // most; once answered, the number is stored and the own list re-read.
    void unansweredSaveIsSentAgain()
    {
        DevServerProcess &server = m_harness.server();
        QCOMPARE(server.control("silence 123 on").value("silent").toBool(), true);
        const int mark = server.logLines().size();
        QElapsedTimer silent;
        silent.start();
        const QString id = saveNew("离线日报");
        QCOMPARE(ownRow(id).value("unupload").toInt(), 1);
        QVERIFY2(
            EkTest::waitUntil([&] { return manageRequests(server, mark) >= 2; }, kWaitMs), qPrintable(server.log()));
        QCOMPARE(ownRow(id).value("unupload").toInt(), 1);

        QSignalSpy refreshed(diaries(), &DiaryController::refreshOwnDiaries);
        QSignalSpy answers(diaries(), &DiaryController::manageResult);
        const int sentWhileSilent = manageRequests(server, mark);
        const qint64 silentMs = silent.elapsed();
        QCOMPARE(server.control("silence 123 off").value("silent").toBool(), false);
        QVERIFY(answers.wait(kWaitMs));
        QCOMPARE(answers.first().first().toMap().value("result", -1).toInt(), 0);
        // While unanswered, sent again only once the answer counts as lost.
        const qint64 answerWaitMs = qint64(EKSDK_NAMESPACE::EkTimings::ms(DiaryController::ResendIntervalMs))
            * DiaryController::AnswerWaitPeriods;
        QVERIFY2(sentWhileSilent <= silentMs / answerWaitMs + 1,
            qPrintable(QString("%1 sends in %2 ms").arg(sentWhileSilent).arg(silentMs)));
        QTRY_COMPARE_WITH_TIMEOUT(ownRow(id).value("unupload").toInt(), 0, kWaitMs);
        QVERIFY(ownRow(id).value("diaryid").toInt() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), kWaitMs);
        QCOMPARE(diaries()->getOneDiary(id).value("caption").toString(), QString("离线日报"));
    }

    // 王芳 comments: the comment shows in the user's list with its count, and the diary, read,
    // can no longer be changed: the refusal ends the re-sends and the server's version returns.
    void commentedDiaryIsRead()
    {
        QString id;
        saveConfirmed("周一日报", id);
        if (QTest::currentTestFailed())
            return;
        const int diaryid = ownRow(id).value("diaryid").toInt();
        PeerProcess &wang = m_harness.peer(0);
        QVERIFY(OrgSteps::callFails(wang, "EkDiary.referDiary",
            { QJsonObject { { "orgid", "1001" }, { "diaryid", diaryid }, { "phone", "13800010001" },
                { "refer", "<b>写得好</b>" }, { "extra", "" } } })
                    .isEmpty());
        QVERIFY(wang.waitForSignal("EkDiary.referResult", {}, kWaitMs));

        QSignalSpy details(diaries(), &DiaryController::recvDetails);
        diaries()->referDetails(QVariantMap { { "orgid", "1001" }, { "diaryid", diaryid } });
        QVERIFY(details.wait(kWaitMs));
        const QVariantList comments = details.first().first().toMap().value("referlist").toList();
        QCOMPARE(comments.size(), 1);
        QCOMPARE(comments.first().toMap().value("refer").toString(), QString("<b>写得好</b>"));
        QCOMPARE(diaries()->getOneDiaryRefersCount("10001", diaryid), 1);

        QSignalSpy answers(diaries(), &DiaryController::manageResult);
        QSignalSpy refreshed(diaries(), &DiaryController::refreshOwnDiaries);
        diaries()->editDiary(
            diary(1, diaryid, "改过的日报"), QVariantMap { { "dailylogid", id }, { "dailylogtype", 0 } });
        QVERIFY(answers.wait(kWaitMs));
        QCOMPARE(answers.first().first().toMap().value("result", -1).toInt(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(diaries()->getOneDiary(id).value("caption").toString(), QString("周一日报"), kWaitMs);
        QCOMPARE(ownRow(id).value("unupload").toInt(), 0);
        // Nothing is left to send: a later save is answered, and the refused edit never went again.
        QString next;
        saveConfirmed("周二日报", next);
        QCOMPARE(m_harness.server().countLogLines(QRegularExpression("^diary ekid=10001 edit=1 ")), 1);
    }

    // The server answers an unanswered save with 2 (expired): the answer reaches the views, the
    // row is no longer sent and the own list is read again.
    void expiredChangeEndsTheResends()
    {
        DevServerProcess &server = m_harness.server();
        QCOMPARE(server.control("silence 123 on").value("silent").toBool(), true);
        const int mark = server.logLines().size();
        const QString id = saveNew("过期日报");
        QVERIFY2(
            EkTest::waitUntil([&] { return manageRequests(server, mark) >= 1; }, kWaitMs), qPrintable(server.log()));

        QSignalSpy answers(diaries(), &DiaryController::manageResult);
        QSignalSpy refreshed(diaries(), &DiaryController::refreshOwnDiaries);
        const QByteArray extra = QJsonDocument(QJsonObject { { "dailylogid", id } }).toJson(QJsonDocument::Compact);
        const QByteArray answer = EKSDK_NAMESPACE::EkWireWriter()
                                      .u8(123)
                                      .i32(1001)
                                      .u32(10001)
                                      .u8(0)
                                      .u8(0)
                                      .i32(0)
                                      .u8(0)
                                      .u8(2)
                                      .f64(0)
                                      .text16(extra)
                                      .packet();
        QCOMPARE(server.control("office-send 10001 " + QString::fromLatin1(answer.toHex())).value("sent").toInt(), 1);
        // The control answer is awaited in an event loop: the client may have taken the packet by then.
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, kWaitMs);
        QCOMPARE(answers.first().first().toMap().value("result", -1).toInt(), 2);
        QCOMPARE(ownRow(id).value("unupload").toInt(), 0);
        QVERIFY(!refreshed.isEmpty());
        // What left before the answer was handled (under load a re-send of the expired diary, and
        // the list the answer asks for) reaches the server while it is silent: the link keeps its
        // order, so once a request made now is in, so is all of that.
        const QRegularExpression noteList("^note list ekid=10001 ");
        const int noteLists = server.countLogLines(noteList);
        EKSDK_NAMESPACE::EkNote::getInstance()->getNotes(0);
        QVERIFY(server.waitForLog(noteList, noteLists + 1));

        QCOMPARE(server.control("silence 123 off").value("silent").toBool(), false);
        const int before = server.logLines().size();
        QString next;
        saveConfirmed("过期之后的日报", next);
        const QString number = QString::number(ownRow(next).value("diaryid").toInt());
        // A list asked for after it: once its line is in, every earlier one of the link is too.
        const QRegularExpression ownList("^diary list ekid=10001 sub=3 ");
        const int lists = server.countLogLines(ownList);
        diaries()->getOwnDiaries("1001");
        QVERIFY(server.waitForLog(ownList, lists + 1));
        // Only the later save went out (perhaps more than once under load): the expired one never
        // did again, which would have been given a number of its own.
        static const QRegularExpression created("^diary ekid=10001 edit=0 diaryid=(\\d+) ");
        QStringList numbers;
        for (const QString &line : server.logLines().mid(before)) {
            const QRegularExpressionMatch match = created.match(line);
            if (match.hasMatch())
                numbers << match.captured(1);
        }
        const QString since = server.logLines().mid(before).join(QLatin1Char('\n'));
        QVERIFY2(!numbers.isEmpty(), qPrintable(since));
        QVERIFY2(numbers.filter(QRegularExpression("^" + number + "$")).size() == numbers.size(),
            qPrintable(number + " expected in\n" + since));
    }

    void boardListsTheDiary()
    {
        QString id;
        saveConfirmed("看板日报", id);
        if (QTest::currentTestFailed())
            return;
        const QString today = QDate::currentDate().toString("yyyyMMdd");
        bool listed = false;
        for (const QVariant &value : WorkBoardController::getInstance()->getHandledWorks(today).value("list").toList())
            listed = listed || (value.toMap().value("type") == "diary" && value.toMap().value("msgid") == id);
        QVERIFY(listed);
    }
};

EK_TEST_MAIN(TestDiaryService)
#include "tst_diaryservice.moc"
