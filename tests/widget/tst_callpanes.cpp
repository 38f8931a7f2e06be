/*
 * Drives the call pane, the remote-desktop pane and the request toasts of one logged-in user
 * against two peer processes, with shell scripts in place of the real viewer and server programs.
 * The one-time setup starts the service, logs in all three users, points the remote-desktop
 * settings at the scripts and connects incoming requests to the toasts. Each test then acts on one
 * side, through a click or a remote call, and waits for the effect on the other side, in the
 * pane's text or in the message table. The tests share one window, one record list, one database
 * and the scripts' record files, so counts are mostly compared with a value taken beforehand, and
 * some expectations rest on the order in which the tests are declared.
 */
#include "callcontroller.h"
#include "testscene.h"
#include "callwidget.h"
#include "chatcomingpraywidget.h"
#include "chatcontrollerwidget.h"
#include "core.h"
#include "ektestgui.h"
#include "harness.h"
#include "memberchatrecordwidget.h"
#include "msgbaselistmodel.h"
#include "orgsteps.h"
#include "programsteps.h"
#include "pushbutton.h"
#include "recordcontentcall.h"
#include "recordslist.h"
#include "shellstartup.h"
#include "utils.h"
#include "vncwidget.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The service is seeded with this password and all three log-ins use it, so the two uses must stay
// the same.
const QString kPassword = QStringLiteral("s3cret-seed");
// Numeric because it is compared with the JSON number in a message; the other two are strings
// because they serve as database values and toast keys.
const quint32 kAlice = 10001;
const QString kBob = QStringLiteral("10002");
const QString kLina = QStringLiteral("10003");
// Upper limit in milliseconds for one wait; the QTRY macros go on as soon as their condition
// holds.
const int kWaitMs = 20000;

// The ekid is cast to double because QJsonValue has no constructor for quint32, and the choice
// among its numeric ones would be ambiguous.
QJsonObject contact(quint32 ekid)
{
    return { { "ekid", double(ekid) }, { "phone", QString() }, { "status", 2 } };
}

// Builds the predicate that picks one call message out of a peer's signals: the command must match
// and the contact must be Alice. It captures cmd by value because it outlives this function. An
// empty argument list reads as an empty object with ekid 0, so it does not match.
std::function<bool(const QJsonArray &)> callMessage(int cmd)
{
    return [cmd](const QJsonArray &args) {
        const QJsonObject record = args.at(0).toObject();
        return record.value("cmd").toInt() == cmd && record.value("contact").toObject().value("ekid").toDouble() == kAlice;
    };
}

// Matches a message of type 9 by the first entry of its extraList, so the host and port that may
// follow do not matter: a list of "require", host and port matches the word "require".
std::function<bool(const QJsonArray &)> controlMessage(const QString &word)
{
    return [word](const QJsonArray &args) {
        const QJsonObject message = args.at(0).toObject();
        return message.value("type").toInt() == 9 && message.value("extraList").toArray().at(0).toString() == word;
    };
}

// The command word comes first in extra, followed by host and port where the command has them;
// "cancel" is sent as the word alone. Every call makes a new uuid, so repeated requests are
// distinct messages.
QJsonObject controlTo(quint32 to, const QStringList &extra)
{
    return { { "contact", contact(to) }, { "uuid", QUuid::createUuid().toString() }, { "type", 9 },
        { "msg", QStringLiteral("[远程]") }, { "extraList", QJsonArray::fromStringList(extra) } };
}

// Counts only Bob's call rows with the given outcome. Rows stay from one test to the next, so
// callers take a count first and expect a growth: with 3 missed calls before, one more must give
// 4.
int callRecords(int kind)
{
    return ProgramSteps::count("select count(*) from msgrecord where msgtype = 11 and ekid = ? and msgstate = ?",
        { kBob, kind });
}

} // namespace

// Calls and remote-desktop help of the widget interface on a real X server: this process (张伟)
// with its call pane, remote-control pane and request toasts; 王芳 and 李娜 as test peers.
class TestCallPanes : public EkTest::CleanStart
{
    Q_OBJECT

private:
    // Declared before the window, so it is destroyed after it: the widgets go while the harness
    // still exists.
    Harness m_harness;
    // Both peers come from addPeer in initTestCase and are not deleted here.
    PeerProcess *m_bob = nullptr;
    PeerProcess *m_lina = nullptr;
    // Parent of the layout, of the record list and of the panes put into the layout. A pane whose
    // test stops early is therefore deleted with the window.
    QWidget m_window;
    QHBoxLayout *m_layout = nullptr;
    RecordsList *m_list = nullptr;
    // Holds the scripts, their .record files and the fifo; the directory is removed with the test
    // object.
    QTemporaryDir m_stubs;

    // The QVERIFY leaves only this helper when it fails: the test is marked as failed, but the
    // caller runs on.
    void screenshot(QWidget *widget, const QString &step)
    {
        QVERIFY(widget->grab().save(EkTest::screenshotPath("callpanes-" + step + ".png")));
    }

    // A program that records its arguments; the viewer then waits for a line on its fifo and ends
    // as a broken connection.
    QString stub(const QString &name, bool waits)
    {
        // Each argument is put in its own brackets, so their borders can be checked: two arguments
        // "a b" and "c" give the line "args:[a b][c]". Lines are appended, so several runs of one
        // script leave several lines.
        const QString path = m_stubs.filePath(name);
        QString script = QStringLiteral("#!/bin/sh\nline=''\nfor a in \"$@\"; do line=\"$line[$a]\"; done\n"
                                        "echo \"args:$line\" >> '%1.record'\n")
                             .arg(path);
        if (waits) {
            // The fifo has to exist before the script runs, or its read would fail at once and the
            // program would end without waiting.
            mkfifo(QFile::encodeName(path + ".fifo").constData(), 0600);
            // The shell blocks here until someone opens the fifo for writing and sends a line. The
            // line "gone" makes it print "The connection closed unexpectedly (gone)" and end with
            // exit code 1.
            script += QStringLiteral("read answer < '%1.fifo'\necho \"The connection closed unexpectedly ($answer)\"\n"
                                     "exit 1\n")
                          .arg(path);
        }
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(script.toUtf8());
        file.close();
        // A file made by QFile is not executable, and without this bit it could not be started as
        // a program.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    // One entry for each run of the script. A script that has not run yet has no record file and
    // gives an empty list, which lets callers poll. Skipping empty parts drops the piece after the
    // last newline.
    QStringList recorded(const QString &name) const
    {
        QFile file(m_stubs.filePath(name + ".record"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // The relay port must be the one written to Alice's own settings, as both ends meet at the
    // same relay.
    void configurePeer(PeerProcess &peer, const QString &viewer, const QString &server, int relay)
    {
        EK_CALL(peer, "PeerMedia.setConfig", { "remotedesktop", "relayPort", relay });
        EK_CALL(peer, "PeerMedia.setConfig", { "remotedesktop", "viewer", viewer });
        EK_CALL(peer, "PeerMedia.setConfig", { "remotedesktop", "server", server });
    }

    // Searches from the bottom row upwards, so the first hit is the latest call. Rows with another
    // kind of widget or bubble fail the casts and are passed over; null means no call is shown
    // yet, and callers poll on that.
    RecordContentCall *newestCallBubble() const
    {
        for (int row = m_list->count() - 1; row >= 0; --row) {
            auto *widget = qobject_cast<MemberChatRecordWidget *>(m_list->itemWidget(m_list->item(row)));
            if (auto *bubble = widget ? qobject_cast<RecordContentCall *>(widget->bubble()) : nullptr)
                return bubble;
        }
        return nullptr;
    }

    // Calls and remote-desktop requests have separate registries, and a toast's key holds both the
    // ekid and a type. The three types are tried in turn, so callers need not know which one a
    // request got; null means that no toast is open.
    ChatComingPrayWidget *toastOf(bool call, const QString &ekid) const
    {
        WindowController *windows = WindowController::getInstance();
        WindowManager *registry = call ? windows->getCallComingPrayWindowManager() : windows->getVncComingPrayWindowManager();
        for (int type : { 0, 1, 2 }) {
            if (auto *toast = qobject_cast<ChatComingPrayWidget *>(
                    registry->get(ChatComingPrayWidget::registryKey(ekid, type))))
                return toast;
        }
        return nullptr;
    }

private slots:
    // The order matters: resources before the style sheet that is read from them, the service
    // before the peers, and the scripts and settings before any test opens a pane.
    void initTestCase()
    {
        ShellStartup::registerResources();
        QFile styleSheet(":/qss/ekvowidget.qss");
        QVERIFY(styleSheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(ShellStartup::styleSheetText(styleSheet.readAll()));
        QVERIFY2(m_harness.start(0, { "--seed-password", kPassword }), qPrintable(m_harness.errorText()));
        PeerOptions options;
        options.timingScale = 1;
        m_bob = m_harness.addPeer(options);
        m_lina = m_harness.addPeer(options);
        QVERIFY(m_bob && m_lina);
        // The default of -1 keeps a reply without a result from reading as 0, which stands for
        // success.
        QCOMPARE(OrgSteps::logIn(*m_bob, "wangfang", kPassword).value("result").toInt(-1), 0);
        QCOMPARE(OrgSteps::logIn(*m_lina, "lina", kPassword).value("result").toInt(-1), 0);
        // Both controllers are fetched before the log-in, so they exist by the time the service
        // can deliver anything to this user.
        ChatControllerWidget::getInstance();
        CallController::getInstance();
        QCOMPARE(ProgramSteps::logIn(m_harness.server(), "zhangwei", kPassword).value("result").toInt(), 0);
        // Goes on only once the service has logged this user's UDP endpoint, so no call starts
        // before that.
        QVERIFY(m_harness.server().waitForLog(QRegularExpression("^udp endpoint ekid=10001 ")));
        const int relay = m_harness.server().port("relay");
        QVERIFY(relay != 0);
        Utils *utils = Utils::getInstance();
        utils->writeConfig("relayPort", "remotedesktop", relay);
        // Only this script waits on a fifo, because a test has to keep the viewer running and then
        // end it at a chosen moment. The others record their arguments and end at once.
        utils->writeConfig("viewer", "remotedesktop", stub("alice-viewer", true));
        // The tests expect the placeholders to arrive filled in, as [host][port] in the script's
        // record.
        utils->writeConfig("viewerArgs", "remotedesktop", QStringList { "{host}", "{port}" });
        utils->writeConfig("server", "remotedesktop", stub("alice-server", false));
        utils->writeConfig("serverConnectArgs", "remotedesktop", QStringList { "-connect", "{host}", "{port}" });
        configurePeer(*m_bob, stub("bob-viewer", false), stub("bob-server", false), relay);
        configurePeer(*m_lina, stub("lina-viewer", false), stub("lina-server", false), relay);
        // What the main window does with incoming requests.
        connect(CallController::getInstance(), &CallController::recvInCallingPray, this,
            [](QVariantMap map) { ChatComingPrayWidget::announce(map); });
        // With this object as context, the connection ends when the test object goes.
        connect(ChatControllerWidget::getInstance(), &ChatControllerWidget::vncCmd, this,
            [](QVariantMap map) { ChatComingPrayWidget::announce(map); });

        m_window.resize(820, 520);
        m_window.setWindowTitle("王芳");
        m_layout = new QHBoxLayout(&m_window);
        m_list = new RecordsList(USERDATA { 0, kBob }, &m_window);
        // The list has stretch 3 and the panes are added with none and a fixed width of 320, so
        // the list takes the remaining width.
        m_layout->addWidget(m_list, 3);
        m_window.show();
        // isVisible() is true for a child only while its window is shown, so the checks on the
        // mute button depend on this.
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    // Runs after every test function, also one that stopped at a failed check; the logs are dumped
    // only in that case.
    void cleanup()
    {
        EkTest::afterTestFunction();
        if (QTest::currentTestFailed())
            m_harness.dumpLogs();
    }

    // A calls B: connecting, calling, the duration; 静音 silences the microphone until it is
    // pressed again; B hangs up and the call shows as placed.
    void placedCallEndsWhenThePeerHangsUp()
    {
        // The false marks a call that this side places; that is why no agree button is expected
        // below.
        auto *pane = new CallWidget(kBob, false);
        pane->setFixedWidth(320);
        m_layout->addWidget(pane);
        // Set up before the call starts, so a closing signal cannot be missed.
        QSignalSpy closing(pane, &CallWidget::signal_closeCallTab);
        QCOMPARE(pane->stateText(), QString("正在连接..."));
        QVERIFY(!pane->findChild<QPushButton *>("btnCallAgree"));
        screenshot(&m_window, "connecting");
        QCOMPARE(pane->placeCall(), 0);
        QVERIFY(m_bob->waitForSignal("EkCall.onGetCallMessage", callMessage(CallController::Invite)));
        QTRY_COMPARE_WITH_TIMEOUT(pane->stateText(), QString("正在呼叫..."), kWaitMs);
        screenshot(&m_window, "calling");
        EK_CALL(*m_bob, "EkCall.agree");
        // Two counted seconds show that the duration advances, not merely that the call was
        // connected.
        QTRY_VERIFY_WITH_TIMEOUT(pane->countedSeconds() >= 2, kWaitMs);
        QVERIFY(pane->stateText().startsWith("通话时间: "));
        screenshot(&m_window, "talking");
        auto *mute = pane->findChild<QPushButton *>("btnCallMute");
        QVERIFY(mute && mute->isVisible());
        // Checked before the first click as well, so that the silence found after it is known to
        // come from the button.
        QVERIFY(!ProgramSteps::callCapturesSilence());
        QTest::mouseClick(mute, Qt::LeftButton);
        QCOMPARE(mute->text(), QString("取消静音"));
        QVERIFY(ProgramSteps::callCapturesSilence());
        screenshot(&m_window, "muted");
        QTest::mouseClick(mute, Qt::LeftButton);
        QCOMPARE(mute->text(), QString("静音"));
        QVERIFY(!ProgramSteps::callCapturesSilence());
        // Left muted: the next call starts with sound all the same.
        QTest::mouseClick(mute, Qt::LeftButton);
        // Taken while the call is still on; the check after the hang-up expects exactly one more,
        // so a row written earlier or twice would fail.
        const int placed = callRecords(CallController::Outgoing);
        EK_CALL(*m_bob, "EkCall.stop", { true });
        QTRY_COMPARE_WITH_TIMEOUT(pane->stateText(), QString("对方已结束通话..."), kWaitMs);
        QCOMPARE(callRecords(CallController::Outgoing), placed + 1);
        QTRY_VERIFY_WITH_TIMEOUT(newestCallBubble(), kWaitMs);
        QVERIFY(newestCallBubble()->textLabel()->text().contains("呼出电话"));
        QVERIFY(newestCallBubble()->textLabel()->text().contains(RecordContentCall::iconOf(CallController::Outgoing)));
        screenshot(&m_window, "placed-record");
        QTRY_COMPARE_WITH_TIMEOUT(closing.size(), 1, kWaitMs);
        QCOMPARE(closing.size(), 1);
        delete pane;
    }

    // B calls A: the toast offers "接听"; refusing refuses the call and records it as missed; a
    // second call that B gives up closes its toast and records one missed call.
    void incomingCallToasts()
    {
        const int missed = callRecords(CallController::Missed);
        EK_CALL(*m_bob, "EkCall.call", { contact(kAlice) });
        QTRY_VERIFY_WITH_TIMEOUT(toastOf(true, kBob), kWaitMs);
        // QPointer turns null when the toast is deleted, so "!toast" below tests that the widget
        // itself is gone, while toastOf tests the registry.
        QPointer<ChatComingPrayWidget> toast = toastOf(true, kBob);
        QCOMPARE(toast->agreeButton()->text(), QString("接听"));
        QVERIFY(toast->isVisible());
        screenshot(toast, "incoming-call");
        // Another colleague's hang-up, or another command of this one, leaves it open.
        toast->slot_onRecvAudioCmd(kLina, CallController::HungUp);
        // Here the sender matches but the command is not an end of the call; in the step before,
        // the command matches but the sender does not. Only both together may close the toast.
        toast->slot_onRecvAudioCmd(kBob, CallController::Ringing);
        QVERIFY(toast && toast->isVisible());
        QTest::mouseClick(toast->refuseButton(), Qt::LeftButton);
        QVERIFY(m_bob->waitForSignal("EkCall.onGetCallMessage", [](const QJsonArray &args) {
            return args.at(0).toObject().value("cmd").toInt() == CallController::Refused;
        }));
        QTRY_VERIFY(!toast);
        QVERIFY(!toastOf(true, kBob));
        QCOMPARE(callRecords(CallController::Missed), missed + 1);
        // Holds because Qt Test runs the functions in the order they are declared, and the test
        // that answers a call comes later. Moving that test up would break this line.
        QCOMPARE(callRecords(CallController::Answered), 0);

        EK_CALL(*m_bob, "EkCall.call", { contact(kAlice) });
        QTRY_VERIFY_WITH_TIMEOUT(toastOf(true, kBob), kWaitMs);
        toast = toastOf(true, kBob);
        EK_CALL(*m_bob, "EkCall.stop", { false });
        QTRY_VERIFY_WITH_TIMEOUT(!toast, kWaitMs);
        QVERIFY(!toastOf(true, kBob));
        // One missed call from the refusal and one from the call Bob gave up: starting at 0, the
        // count goes to 1 and then to 2.
        QCOMPARE(callRecords(CallController::Missed), missed + 2);
    }

    // An answered call hung up in its first second ends as answered, once, however often the
    // button is pressed; it has sound although the call before was left muted; a second call while one goes on is refused and its tab closes.
    void answeredCallEndsAsAnswered()
    {
        const int answered = callRecords(CallController::Answered);
        EK_CALL(*m_bob, "EkCall.call", { contact(kAlice) });
        QTRY_VERIFY_WITH_TIMEOUT(toastOf(true, kBob), kWaitMs);
        // The count is compared right after the click without waiting, so the signal has to be
        // emitted while the click is handled.
        QSignalSpy opened(Core::getInstance(), &Core::openChatView);
        QTest::mouseClick(toastOf(true, kBob)->agreeButton(), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().at(3).toBool(), true);
        // The pane the main window opens for it.
        auto *pane = new CallWidget(kBob, true);
        QSignalSpy closing(pane, &CallWidget::signal_closeCallTab);
        pane->setFixedWidth(320);
        m_layout->addWidget(pane);
        QCOMPARE(pane->stateText(), QString("来电中..."));
        auto *agree = pane->findChild<QPushButton *>("btnCallAgree");
        // isHidden() tells whether the button itself was hidden, whatever the state of its
        // parents; the pane has only just been added, and a layout shows new widgets later, from
        // the event loop.
        QVERIFY(agree && !agree->isHidden());
        screenshot(&m_window, "ringing");
        QTest::mouseClick(agree, Qt::LeftButton);
        QVERIFY(agree->isHidden());
        QVERIFY(m_bob->waitForSignal("EkCall.onGetCallMessage", callMessage(CallController::Agreed)));
        // The first test ended its call with the microphone muted, so this shows that the mute
        // does not carry over. It depends on that test having run before.
        QVERIFY(!ProgramSteps::callCapturesSilence());

        auto *other = new CallWidget(kLina, false);
        QSignalSpy otherClosing(other, &CallWidget::signal_closeCallTab);
        // The call with Bob is still on, so the result is 1, where an accepted call gives 0. This
        // pane is never put into the window; its text and its closing signal are enough.
        QCOMPARE(other->placeCall(), 1);
        QCOMPARE(other->stateText(), QString("暂不支持多路通话"));
        QTRY_COMPARE_WITH_TIMEOUT(otherClosing.size(), 1, kWaitMs);
        delete other;

        auto *hangUp = pane->findChild<QPushButton *>("btnCallHangup");
        QTest::mouseClick(hangUp, Qt::LeftButton);
        // The second click comes while the first hang-up is still in progress and must add neither
        // a record nor another closing signal.
        QTest::mouseClick(hangUp, Qt::LeftButton);
        QCOMPARE(pane->stateText(), QString("正在结束通话..."));
        QCOMPARE(callRecords(CallController::Answered), answered + 1);
        QVERIFY(m_bob->waitForSignal("EkCall.onGetCallMessage", callMessage(CallController::HungUp)));
        QTRY_COMPARE_WITH_TIMEOUT(closing.size(), 1, kWaitMs);
        // The same count once more after the tab has closed, so a second row written late in the
        // hang-up would be noticed.
        QCOMPARE(callRecords(CallController::Answered), answered + 1);
        delete pane;
    }

    // Remote assistance: Cancel closes the tab without stopping anything; reports of other keys
    // and commands of other colleagues change nothing.
    void remoteAssistanceCancelled()
    {
        // With true the pane asks the colleague for assistance, with false it asks to control her
        // desktop. Creating it is enough to send the request: nothing else is called before Lina
        // is expected to receive "vnchelp".
        auto *pane = new VncWidget(kLina, true);
        QSignalSpy closing(pane, &VncWidget::signal_closeVncTab);
        QVERIFY(pane->statusText().startsWith("您正在请求"));
        QVERIFY(m_lina->waitForSignal("EkMessage.onGetMessage", controlMessage("vnchelp")));
        const QString start = pane->statusText();
        // The slots are called directly, so the effect can be checked at once. Bob's agreement
        // must not count, because this pane belongs to Lina.
        pane->slot_onVncCmd(QVariantMap { { "cmd", "agree" }, { "ekid", kBob } });
        pane->slot_onVncFinished("10003@viewer", "x", "The connection closed unexpectedly", "1");
        QCOMPARE(pane->statusText(), start);
        QVERIFY(!pane->isClosing());
        pane->slot_onHangUp();
        // The text changes at once while the closing signal follows later, hence a plain
        // comparison here and a wait below.
        QCOMPARE(pane->statusText(), QString("正在结束..."));
        QTRY_COMPARE_WITH_TIMEOUT(closing.size(), 1, kWaitMs);
        delete pane;
    }

    // A asks to control B's desktop with stub programs: B agrees, the viewer ends as a broken
    // connection and the tab closes; another colleague's refusal changes nothing.
    void remoteControlOfAColleaguesDesktop()
    {

        auto *pane = new VncWidget(kBob, false);
        pane->setFixedWidth(320);
        m_layout->addWidget(pane);
        QSignalSpy closing(pane, &VncWidget::signal_closeVncTab);
        const QVariantMap started = pane->startResult();
        QCOMPARE(started.value("result").toString(), QString("ok"));
        const QString port = started.value("port").toString();
        QVERIFY(pane->statusText().startsWith("您正在请求远程控制"));
        // Comparing with a list of one line also proves that the viewer was started just once.
        // From here on the script waits on its fifo, which keeps the session open.
        QTRY_COMPARE_WITH_TIMEOUT(recorded("alice-viewer"), QStringList { "args:[127.0.0.1][" + port + "]" }, kWaitMs);
        screenshot(&m_window, "vnc-requesting");

        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", controlMessage("require")));
        // Bob agrees with the port that Alice's viewer was given, so both ends name the same
        // session.
        EK_CALL(*m_bob, "EkVnc.startVnc", { QString::number(kAlice), "127.0.0.1", port });
        QTRY_COMPARE_WITH_TIMEOUT(pane->statusText(), QString("正在控制..."), kWaitMs);
        screenshot(&m_window, "vnc-controlling");

        // Created only after Bob's agreement, so signals from setting up the session are not
        // counted.
        QSignalSpy finished(ChatControllerWidget::getInstance(), &ChatControllerWidget::sigVncFinished);
        QSignalSpy commands(ChatControllerWidget::getInstance(), &ChatControllerWidget::vncCmd);
        EK_CALL(*m_lina, "EkMessage.sendMessage", { controlTo(kAlice, { "refused", "127.0.0.1", "5999" }) });
        // Waiting for this signal makes sure Lina's refusal has arrived before the pane is
        // checked; otherwise "unchanged" could be true merely because nothing had come in yet.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
        QCOMPARE(finished.first().first().toString(), kLina);
        QCOMPARE(pane->statusText(), QString("正在控制..."));
        QVERIFY(!pane->isClosing());

        QFile fifo(m_stubs.filePath("alice-viewer.fifo"));
        // Opening a fifo for writing blocks until a reader has it open; here the reader is the
        // waiting viewer script.
        QVERIFY(fifo.open(QIODevice::WriteOnly));
        // The newline completes the line for the script's read, which then prints its error text
        // and ends with code 1.
        fifo.write("gone\n");
        fifo.close();
        QTRY_COMPARE_WITH_TIMEOUT(pane->statusText(), QString("网络异常中断"), kWaitMs);
        screenshot(&m_window, "vnc-broken");
        QTRY_COMPARE_WITH_TIMEOUT(closing.size(), 1, kWaitMs);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", controlMessage("cancel")));
        delete pane;
    }

    // B asks to control A's desktop: the toast's "接受" starts the server towards the relay of the
    // settings; a request naming another host starts nothing; a cancel closes only its sender's toast.
    void requestsToControlThisDesktop()
    {
        // Uses invoke because the port in the reply is needed: the server started on this side
        // must later be given the same one.
        const QString viewerCall = m_bob->invoke("EkVnc.startVncViewer", { QString::number(kAlice) })
                                       .result.toObject().value("port").toString();
        QVERIFY(!viewerCall.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(toastOf(false, kBob), kWaitMs);
        QPointer<ChatComingPrayWidget> toast = toastOf(false, kBob);
        QCOMPARE(toast->agreeButton()->text(), QString("接受"));
        QCOMPARE(toast->type(), ChatComingPrayWidget::RemoteControl);
        screenshot(toast, "vnc-request");
        QTest::mouseClick(toast->agreeButton(), Qt::LeftButton);
        QTRY_VERIFY(!toast);
        // The record must hold "-connect", the relay's host and the port from Bob's reply, each as
        // an argument of its own. The wait is needed because the script writes its line some time
        // after the click.
        QTRY_VERIFY_WITH_TIMEOUT(recorded("alice-server").contains("args:[-connect][127.0.0.1][" + viewerCall + "]"), kWaitMs);
        QVERIFY(m_bob->waitForSignal("EkMessage.onGetMessage", controlMessage("agree")));

        EK_CALL(*m_lina, "EkMessage.sendMessage", { controlTo(kAlice, { "require", "203.0.113.9", "5999" }) });
        QTRY_VERIFY_WITH_TIMEOUT(toastOf(false, kLina), kWaitMs);
        QPointer<ChatComingPrayWidget> hostile = toastOf(false, kLina);
        // Bob's cancel is not Lina's.
        hostile->slot_onVncCmd(QVariantMap { { "cmd", "cancel" }, { "ekid", kBob } });
        QVERIFY(hostile && hostile->isVisible());
        // Accepting is the point of this step: the toast closes as usual, but no server may be
        // started for the host named in the request.
        QTest::mouseClick(hostile->agreeButton(), Qt::LeftButton);
        QTRY_VERIFY(!hostile);
        QCOMPARE(m_lina->invoke("peer.ping").result.toString(), QString("pong"));
        // Bob's accepted request has already left a line here, so the record is not expected to be
        // empty; instead, no line may hold the other host or its port.
        for (const QString &line : recorded("alice-server"))
            QVERIFY2(!line.contains("203.0.113.9") && !line.contains("5999"), qPrintable(line));

        // An assistance request refused in its toast tells the colleague.
        EK_CALL(*m_lina, "EkMessage.sendMessage", { controlTo(kAlice, { "vnchelp", "127.0.0.1", "5997" }) });
        QTRY_VERIFY_WITH_TIMEOUT(toastOf(false, kLina), kWaitMs);
        hostile = toastOf(false, kLina);
        // The command word decides the type: "vnchelp" gives an assistance toast, whereas
        // "require" gave a control toast above.
        QCOMPARE(hostile->type(), ChatComingPrayWidget::RemoteAssistance);
        screenshot(hostile, "vnchelp-request");
        QTest::mouseClick(hostile->refuseButton(), Qt::LeftButton);
        QVERIFY(m_lina->waitForSignal("EkMessage.onGetMessage", controlMessage("refused")));
        QTRY_VERIFY(!hostile);

        EK_CALL(*m_lina, "EkMessage.sendMessage", { controlTo(kAlice, { "require", "127.0.0.1", "5998" }) });
        QTRY_VERIFY_WITH_TIMEOUT(toastOf(false, kLina), kWaitMs);
        hostile = toastOf(false, kLina);
        EK_CALL(*m_lina, "EkMessage.sendMessage", { controlTo(kAlice, { "cancel" }) });
        // The cancel carries no host or port, so Lina's toast has to be found by its sender alone.
        QTRY_VERIFY_WITH_TIMEOUT(!hostile, kWaitMs);
    }
};

// The moc file is included after this because a class with Q_OBJECT declared in a .cpp file needs
// its generated code in the same file.
EK_TEST_WINDOW_MAIN(TestCallPanes)
#include "tst_callpanes.moc"
