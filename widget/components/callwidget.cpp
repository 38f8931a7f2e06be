/*
 * Runs one voice call as a small state machine fed by the buttons and by the call controller's
 * signals. m_answered decides between refusing and hanging up and helps pick the record; the end
 * timer and then m_closing mark a call that is over. The paths to the end start that timer, which
 * leaves the last text on view for a moment before signal_closeCallTab asks the host to drop the
 * tab. The first path to get there wins, so later events add no second record.
 */
#include "callwidget.h"

#include "callcontroller.h"
#include "ektimings.h"
#include "peerbanner.h"
#include "toneplayer.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using EKSDK_NAMESPACE::EkTimings;

namespace {
const int TonePlays = 50;
const int CallingTickMs = 1000;
const int EndMs = 2000;
const int PictureSide = 60;
} // namespace

CallWidget::CallWidget(QString strEkid, bool incoming, QWidget *parent)
    : QWidget(parent)
    , m_peer(strEkid)
    , m_incoming(incoming)
    , m_callingTimer(new QTimer(this))
    , m_endTimer(new QTimer(this))
    , m_tone(new TonePlayer(incoming ? QStringLiteral("ring.wav") : QStringLiteral("call.wav"), this))
{
    m_callingTimer->setInterval(EkTimings::ms(CallingTickMs));
    // The timer is started only once the call is answered, so unanswered calls are recorded with 0
    // seconds.
    connect(m_callingTimer, &QTimer::timeout, this, &CallWidget::slot_onCallingTimeout);
    m_endTimer->setSingleShot(true);
    m_endTimer->setInterval(EkTimings::ms(EndMs));
    connect(m_endTimer, &QTimer::timeout, this, &CallWidget::onEndTimer);
    initLayout();
    m_tone->start(TonePlays);
    CallController *calls = CallController::getInstance();
    // unpaired: the state of the one call under way, pushed.
    connect(calls, &CallController::callState, this, &CallWidget::slot_onCallState);
    connect(calls, qOverload<QString, int>(&CallController::recvAudioCmd), this, &CallWidget::slot_onRecvAudioCmd);
}

CallWidget::~CallWidget() = default;

QPushButton *CallWidget::callButton(const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(QIcon(QStringLiteral(":/widget/components/images/calling-normal.png")), text, this);
    button->setObjectName(objectName);
    button->setIconSize(QSize(20, 20));
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(palette);
    return button;
}

void CallWidget::initLayout()
{
    m_banner = new PeerBanner(m_peer, PictureSide, this);
    m_stateLabel = new QLabel(this);
    m_stateLabel->setObjectName(QStringLiteral("12-color6-label"));
    m_stateLabel->setAlignment(Qt::AlignCenter);
    m_stateLabel->setText(m_incoming ? QStringLiteral("来电中...") : QStringLiteral("正在连接..."));
    m_hangupButton = callButton(QStringLiteral("挂断"), QStringLiteral("btnCallHangup"));
    connect(m_hangupButton, &QPushButton::pressed, this, &CallWidget::slot_onHangupCall);
    m_muteButton = new QPushButton(QStringLiteral("静音"), this);
    m_muteButton->setObjectName(QStringLiteral("btnCallMute"));
    m_muteButton->setCheckable(true);
    connect(m_muteButton, &QPushButton::toggled, this, &CallWidget::slot_onMuteToggled);

    auto *layout = new QVBoxLayout(this);
    layout->addSpacing(40);
    layout->addWidget(m_banner);
    layout->addSpacing(40);
    layout->addWidget(m_stateLabel);
    layout->addSpacing(30);
    // An outgoing call has no answer button and m_agreeButton stays null, hence the check in
    // slot_onAgreeCall.
    if (m_incoming) {
        m_agreeButton = callButton(QStringLiteral("接听"), QStringLiteral("btnCallAgree"));
        connect(m_agreeButton, &QPushButton::pressed, this, &CallWidget::slot_onAgreeCall);
        layout->addWidget(m_agreeButton, 0, Qt::AlignCenter);
    }
    layout->addWidget(m_hangupButton, 0, Qt::AlignHCenter);
    layout->addWidget(m_muteButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QString CallWidget::stateText() const
{
    return m_stateLabel->text();
}

bool CallWidget::isEnding() const
{
    // The single-shot timer is no longer active once it has fired; from then on m_closing keeps
    // the answer true.
    return m_endTimer->isActive() || m_closing;
}

void CallWidget::setState(const QString &text)
{
    m_stateLabel->setText(text);
}

int CallWidget::placeCall()
{
    const int result = CallController::getInstance()->call(m_peer);
    if (result == 1 || result == 2) {
        // Nothing was placed: no record, the tab goes.
        setState(result == 1 ? QStringLiteral("暂不支持多路通话") : QStringLiteral("您已离线，请上线后重试！"));
        end();
    }
    return result;
}

bool CallWidget::end()
{
    // The false lets a caller skip its text and record when another path ended the call first.
    if (isEnding())
        return false;
    m_endTimer->start();
    m_callingTimer->stop();
    m_tone->stop();
    return true;
}

void CallWidget::record(int kind)
{
    CallController::getInstance()->addCallRecord(m_peer, m_banner->name(), true, m_seconds, kind);
}

void CallWidget::slot_onAgreeCall()
{
    if (isEnding())
        return;
    if (m_agreeButton)
        m_agreeButton->hide();
    m_answered = true;
    // Calling start() on a running timer would begin the current second anew.
    if (!m_callingTimer->isActive())
        m_callingTimer->start();
    m_tone->stop();
    CallController::getInstance()->agree();
}

void CallWidget::slot_onMuteToggled(bool mute)
{
    m_muteButton->setText(mute ? QStringLiteral("取消静音") : QStringLiteral("静音"));
    CallController::getInstance()->setMute(mute);
}

void CallWidget::slot_onHangupCall()
{
    // Checks m_closing, not isEnding: while the end timer runs, hanging up a placed or answered
    // call still reaches hangUpCall, which stops the call in the controller.
    if (m_closing)
        return;
    if (m_incoming && !m_answered)
        refuseCall();
    else
        hangUpCall();
}

// A refused call was never answered: it is recorded as missed.
void CallWidget::refuseCall()
{
    if (isEnding())
        return;
    m_tone->stop();
    CallController::getInstance()->refuse();
    end();
    record(CallController::Missed);
}

void CallWidget::hangUpCall()
{
    // The stop goes out even when the end has begun; only the text and the record are held back
    // then, so no record is written twice.
    CallController::getInstance()->stop(m_incoming);
    if (!end())
        return;
    setState(QStringLiteral("正在结束通话..."));
    record(m_incoming ? CallController::Answered : CallController::Outgoing);
}

void CallWidget::slot_onCallingTimeout()
{
    // Shows the count before raising it: the first tick shows 0, the third shows 2 and leaves 3
    // for the record.
    setState(QStringLiteral("通话时间: %1").arg(CallController::getInstance()->formatTime(m_seconds)));
    ++m_seconds;
}

void CallWidget::slot_onCallState(int state)
{
    if (m_incoming || isEnding())
        return;
    static const QStringList texts { QStringLiteral("无法连接..."), QStringLiteral("对方无应答..."),
        QStringLiteral("对方不在线..."), QStringLiteral("对方正忙...") };
    // The tone and the counter go on until the pane closes.
    m_endTimer->start();
    // States start at 1 and the list at 0: state 4 takes texts.at(3), while 0 or 5 empties the
    // label.
    setState(state >= 1 && state <= texts.size() ? texts.at(state - 1) : QString());
    record(CallController::Outgoing);
}

void CallWidget::slot_onRecvAudioCmd(QString strEkid, int varCmd)
{
    if (strEkid != m_peer)
        return;
    switch (varCmd) {
    case CallController::Ringing:
        if (isEnding())
            return;
        setState(QStringLiteral("正在呼叫..."));
        m_tone->start(TonePlays);
        break;
    case CallController::Agreed:
        if (isEnding())
            return;
        // The colleague took the call: the counter and the tone are handled as in
        // slot_onAgreeCall, but the controller is not told.
        m_answered = true;
        if (!m_callingTimer->isActive())
            m_callingTimer->start();
        m_tone->stop();
        break;
    case CallController::Refused:
        // end() stands first so that it runs in any case; text and record follow only for a call
        // that was not answered.
        if (end() && !m_answered) {
            setState(QStringLiteral("对方不方便接听..."));
            record(CallController::Outgoing);
        }
        break;
    case CallController::HungUp:
        // After a hang-up from this side the end has already begun, so the colleague's HungUp
        // changes neither text nor record.
        if (!end())
            return;
        if (m_answered) {
            setState(QStringLiteral("对方已结束通话..."));
            // A placed call stays a placed call, answered or not.
            record(m_incoming ? CallController::Answered : CallController::Outgoing);
        } else if (m_incoming) {
            setState(QStringLiteral("正在结束通话..."));
            // It rang here and the colleague gave up before it was answered.
            record(CallController::Missed);
        } else {
            setState(QStringLiteral("对方无应答..."));
            record(CallController::Outgoing);
        }
        break;
    default:
        break;
    }
}

void CallWidget::onEndTimer()
{
    // Set before the emit: the host's handler calls slot_onHangupCall, which has to return at once
    // instead of stopping or refusing a call that is over.
    m_closing = true;
    emit signal_closeCallTab();
}
