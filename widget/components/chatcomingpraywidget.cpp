/*
 * Announces a colleague's incoming call or remote-desktop request in a small window beside the
 * tray icon, with a ring tone and two buttons. A request map enters through announce(), which
 * finds or builds the toast, registers it and shows it. The toast then ends by accept, by refuse
 * or by a command from the colleague, and all these ways meet in hideWidget(). The stored map and
 * kind supply the peer, the registry and its key throughout, so they have to stay unchanged while
 * the toast lives.
 */
#include "chatcomingpraywidget.h"

#include "callcontroller.h"
#include "callwidget.h"
#include "chatcontrollerwidget.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "pushbutton.h"
#include "screenplacement.h"
#include "toneplayer.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const int TonePlays = 50;
const QSize ToastSize(210, 120);
const QString Images = QStringLiteral(":/widget/components/images/");

// Calls have a registry of their own, while both remote-desktop kinds share the other one. That
// sharing is why registryKey() has to carry the kind.
WindowManager *registryOf(int type)
{
    WindowController *windows = WindowController::getInstance();
    return type == ChatComingPrayWidget::IncomingCall ? windows->getCallComingPrayWindowManager()
                                                      : windows->getVncComingPrayWindowManager();
}

// Without a tray object the icon rectangle is null, so the screen area is looked up at the point
// (0, 0) and placeBeside() takes its corner case.
QPoint toastPosition()
{
    CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon();
    const QRect icon = tray ? tray->geometry() : QRect();
    const bool shown = icon.isValid() && !icon.isEmpty();
    return ChatComingPrayWidget::placeBeside(
        icon, ScreenPlacement::availableAt(shown ? icon.center() : QPoint()));
}
} // namespace

QPoint ChatComingPrayWidget::placeBeside(const QRect &trayIcon, const QRect &available)
{
    const bool shown = trayIcon.isValid() && !trayIcon.isEmpty();
    // The wanted point is the toast's top left corner. An icon at left 1800 and top 1050 gives
    // (1800, 929): the 120 px toast covers rows 929 to 1048 and leaves row 1049 free. In the
    // corner case the point lies at the area's far end, so the toast fits only because inside()
    // brings it back.
    const QPoint wanted = shown ? QPoint(trayIcon.left(), trayIcon.top() - 1 - ToastSize.height())
                                : available.bottomRight();
    return ScreenPlacement::inside(available, ToastSize, wanted);
}

// Kind and map are set in the initialiser list because initLayout() reads both. The constructor
// does not register the toast; announce() does that, so a toast built directly is not found by a
// later request.
ChatComingPrayWidget::ChatComingPrayWidget(ChatComingPrayTypes types, QVariantMap map, QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::WindowStaysOnTopHint)
    , m_type(types)
    , m_map(map)
    , m_tone(new TonePlayer(QStringLiteral("ring.wav"), this))
{
    setObjectName(QStringLiteral("chatComingPray"));
    setAttribute(Qt::WA_StyledBackground);
    initLayout();
    m_tone->start(TonePlays);
    // unpaired: the commands of the one call under way, pushed by its colleague.
    connect(CallController::getInstance(), qOverload<QString, int>(&CallController::recvAudioCmd), this,
        &ChatComingPrayWidget::slot_onRecvAudioCmd);
    // unpaired: a remote-desktop command pushed by the colleague it names.
    connect(ChatControllerWidget::getInstance(), &ChatControllerWidget::vncCmd, this,
        &ChatComingPrayWidget::slot_onVncCmd);
}

ChatComingPrayWidget::~ChatComingPrayWidget()
{
    // Covers a toast deleted without hideWidget(), for instance by its parent. After hideWidget()
    // it is a second removal, and a new toast of the same colleague and kind may hold the key by
    // then, so the widget is passed along with the key.
    registryOf(m_type)->remove(registryKey(peer(), m_type), this);
}

// The comparison is exact and case-sensitive. The result doubles as the enum value, so -1 has to
// be ruled out before it is cast.
int ChatComingPrayWidget::typeOf(const QString &cmd)
{
    if (cmd == QLatin1String("call"))
        return IncomingCall;
    if (cmd == QLatin1String("require"))
        return RemoteControl;
    if (cmd == QLatin1String("vnchelp"))
        return RemoteAssistance;
    return -1;
}

ChatComingPrayWidget *ChatComingPrayWidget::announce(const QVariantMap &map)
{
    const int type = typeOf(map.value(QStringLiteral("cmd")).toString());
    if (type < 0)
        return nullptr;
    const QString ekid = map.value(QStringLiteral("ekid")).toString();
    WindowManager *registry = registryOf(type);
    const QString key = registryKey(ekid, type);
    // The cast gives null for a missing entry as well as for a widget of another class, and both
    // lead to a new toast.
    auto *toast = qobject_cast<ChatComingPrayWidget *>(registry->get(key));
    if (!toast) {
        toast = new ChatComingPrayWidget(ChatComingPrayTypes(type), map);
        registry->insert(key, toast);
    }
    // Size and place are set on reuse too, because the tray icon may have moved since the toast
    // was first shown. The size has to be ToastSize, which placeBeside() calculates with.
    toast->setFixedSize(ToastSize);
    toast->move(toastPosition());
    toast->show();
    return toast;
}

QString ChatComingPrayWidget::registryKey(const QString &ekid, int type)
{
    // Account 1001 asking for assistance gives "1001/2", and asking for control gives "1001/1", so
    // the two can stand side by side in the shared registry.
    return ekid + QLatin1Char('/') + QString::number(type);
}

QString ChatComingPrayWidget::peer() const
{
    return m_map.value(QStringLiteral("ekid")).toString();
}

void ChatComingPrayWidget::initLayout()
{
    auto *picture = new QLabel(this);
    auto *subtitle = new QLabel(this);
    subtitle->setObjectName(QStringLiteral("12-color6-label"));
    if (m_type == IncomingCall || m_type == RemoteControl || m_type == RemoteAssistance) {
        const QPixmap pixmap(Images + (isCall() ? QStringLiteral("comingpray-call.png") : QStringLiteral("comingpray-vnc.png")));
        picture->setPixmap(pixmap);
        picture->setFixedSize(pixmap.size());
        // The order follows the enum values 0, 1 and 2, since the kind is the index. A new kind
        // needs its text here at the same position, and the condition above keeps at() within the
        // list.
        static const QStringList subtitles { QStringLiteral("正在发起通话..."), QStringLiteral("正在发起远程控制..."),
            QStringLiteral("正在请求远程协助...") };
        subtitle->setText(subtitles.at(m_type));
    }
    auto *name = new QLabel(this);
    name->setObjectName(QStringLiteral("14-color3-bold-label"));
    // A QLabel guesses the format by default, so a name containing markup would otherwise be
    // rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setText(m_map.value(QStringLiteral("name")).toString());

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addStretch();
    texts->addWidget(name);
    texts->addWidget(subtitle);
    texts->addStretch();
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(picture);
    top->addLayout(texts);

    // The caption follows the command in the map, whereas picture and subtitle follow the kind.
    // announce() derives the kind from that same command, so there they agree.
    const bool call = m_map.value(QStringLiteral("cmd")).toString() == QLatin1String("call");
    m_agreeButton = new PushButton(call ? QStringLiteral("接听") : QStringLiteral("接受"), this);
    m_agreeButton->setObjectName(QStringLiteral("btnComingPrayAgree"));
    m_agreeButton->setBtnPicName(Images + QStringLiteral("comingpray-agree"));
    connect(m_agreeButton, &QPushButton::clicked, this, &ChatComingPrayWidget::slot_onBtnAgreeClicked);
    m_refuseButton = new PushButton(QStringLiteral("拒绝"), this);
    m_refuseButton->setObjectName(QStringLiteral("btnComingPrayRefuse"));
    m_refuseButton->setBtnPicName(Images + QStringLiteral("comingpray-cancel"));
    connect(m_refuseButton, &QPushButton::clicked, this, &ChatComingPrayWidget::slot_onBtnRefuseClicked);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_agreeButton, 0, Qt::AlignLeft);
    buttons->addWidget(m_refuseButton, 0, Qt::AlignRight);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->setAlignment(top, Qt::AlignHCenter);
    layout->addLayout(buttons);
    layout->setContentsMargins(10, 0, 10, 10);
}

// The request is passed on first and the toast closed afterwards, whatever the kind. Address and
// port come from the request map as text.
void ChatComingPrayWidget::slot_onBtnAgreeClicked()
{
    const QString ip = m_map.value(QStringLiteral("ip")).toString();
    const QString port = m_map.value(QStringLiteral("port")).toString();
    switch (m_type) {
    case IncomingCall:
        answerCall();
        break;
    case RemoteControl: ChatControllerWidget::getInstance()->startVnc(peer(), ip, port); break;
    case RemoteAssistance: ChatControllerWidget::getInstance()->agreeVncHelp(peer(), ip, port); break;
    }
    hideWidget();
}

// "接听" answers: the pane opens on its call tab, which takes the call as its own "接听" does.
void ChatComingPrayWidget::answerCall()
{
    emit Core::getInstance()->openChatView(peer(), m_map.value(QStringLiteral("name")).toString(), true, true, QString());
    QWidget *main = WindowController::getInstance()->getWidgetMainWindow();
    // The search sees just the panes that exist when the emit above returns. Without a main window
    // the list is empty and no call is taken; panes of other colleagues and calls already answered
    // are passed over.
    for (CallWidget *call : main ? main->findChildren<CallWidget *>() : QList<CallWidget *>()) {
        if (call->peer() == peer() && !call->answered())
            call->slot_onAgreeCall();
    }
}

// A refused call was never answered: it is recorded as missed.
void ChatComingPrayWidget::slot_onBtnRefuseClicked()
{
    // The record is written here, and hideWidget() then marks the toast closed. A hang-up that
    // arrives before the delayed deletion is therefore ignored and adds no second missed call.
    if (isCall()) {
        CallController::getInstance()->refuse();
        CallController::getInstance()->addCallRecord(
            peer(), m_map.value(QStringLiteral("name")).toString(), true, 0, CallController::Missed);
    } else {
        ChatControllerWidget::getInstance()->stopVnc(
            peer(), m_map.value(QStringLiteral("ip")).toString(), m_map.value(QStringLiteral("port")).toString());
    }
    hideWidget();
}

// Handles a caller who gives up while the toast is still open. Commands for remote-desktop toasts,
// other colleagues or a toast already closed are dropped, as is any command but the hang-up.
void ChatComingPrayWidget::slot_onRecvAudioCmd(QString strEkid, int varCmd)
{
    if (!isCall() || m_closed || strEkid != peer() || varCmd != CallController::HungUp)
        return;
    CallController::getInstance()->addCallRecord(
        peer(), m_map.value(QStringLiteral("name")).toString(), true, 0, CallController::Missed);
    hideWidget();
}

// A cancel is matched by colleague and not by kind, so it closes a control toast and an assistance
// toast of that colleague alike. No call record is written.
void ChatComingPrayWidget::slot_onVncCmd(QVariantMap vncMap)
{
    if (isCall() || vncMap.value(QStringLiteral("cmd")).toString() != QLatin1String("cancel")
        || vncMap.value(QStringLiteral("ekid")).toString() != peer())
        return;
    hideWidget();
}

// Runs its steps once, however often it is called. The key is given up at once so that a new
// request gets a new toast, while deletion waits for the event loop: the caller may be a slot of
// one of the toast's own buttons, which must outlive its clicked signal.
void ChatComingPrayWidget::hideWidget()
{
    if (m_closed)
        return;
    m_closed = true;
    hide();
    m_tone->stop();
    registryOf(m_type)->remove(registryKey(peer(), m_type), this);
    deleteLater();
}
