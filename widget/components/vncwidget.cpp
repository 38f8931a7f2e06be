/*
 * Sends one request while it is being constructed and keeps the answer map; after that the
 * controller's signals move the status text. Commands are matched to this tab by the peer's id,
 * the end of the helper by the key in the answer map. A request ends in one of two ways: the close
 * timer runs and then emits the signal that closes the tab, or m_failed is set and the tab stays
 * with its message.
 */
#include "vncwidget.h"

#include "chatcontrollerwidget.h"
#include "ektimings.h"
#include "peerbanner.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const int CloseMs = 2000;
const int PictureSide = 70;
// Compared as a prefix, so a result that goes on after these words matches too.
const QString Broken = QStringLiteral("The connection closed unexpectedly");
// The exit code of a task whose program did not start.
const char NotStarted[] = "-1";
} // namespace

VncWidget::VncWidget(QString strEkid, bool is_help, QWidget *parent)
    : QWidget(parent)
    , m_peer(strEkid)
    , m_isHelp(is_help)
    , m_closeTimer(new QTimer)
    , m_controller(ChatControllerWidget::getInstance())
{
    // The label has to exist before the request is made, because _showStartFailure() may write to
    // it straight away.
    initLayout();
    // unpaired: a remote-desktop command pushed by the colleague it names.
    connect(m_controller, &ChatControllerWidget::vncCmd, this, &VncWidget::slot_onVncCmd);
    // unpaired: a push: the end of a remote-desktop helper.
    connect(m_controller, &ChatControllerWidget::vncFinished, this, &VncWidget::slot_onVncFinished);
    m_startResult = m_isHelp ? m_controller->startVncHelp(m_peer) : m_controller->startVncViewer(m_peer);
    _showStartFailure();
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(EKSDK_NAMESPACE::EkTimings::ms(CloseMs));
    connect(m_closeTimer, &QTimer::timeout, this, &VncWidget::signal_closeVncTab);
}

VncWidget::~VncWidget()
{
    // The timer is made without a parent, so it has to be released here.
    m_closeTimer->stop();
    m_closeTimer->deleteLater();
}

void VncWidget::initLayout()
{
    m_banner = new PeerBanner(m_peer, PictureSide, this);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("12-color6-label"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setTextFormat(Qt::PlainText);
    // The name comes from the banner, which is why the banner is built before the label.
    m_statusLabel->setText((m_isHelp ? QStringLiteral("您正在请求%1远程控制您的电脑，请等待对方回应...")
                                     : QStringLiteral("您正在请求远程控制%1的电脑，请等待对方回应..."))
                               .arg(m_banner->name()));
    m_statusLabel->setWordWrap(true);
    m_cancelButton = new QPushButton(
        QIcon(QStringLiteral(":/widget/components/images/calling-normal.png")), QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("btnCallHangup"));
    m_cancelButton->setIconSize(QSize(20, 20));
    QPalette palette = m_cancelButton->palette();
    palette.setColor(QPalette::ButtonText, Qt::white);
    m_cancelButton->setPalette(palette);
    // The signal is pressed, not clicked, so the request is cancelled as the button goes down.
    connect(m_cancelButton, &QPushButton::pressed, this, &VncWidget::slot_onHangUp);

    auto *layout = new QVBoxLayout(this);
    layout->addSpacing(40);
    layout->addWidget(m_banner);
    layout->addSpacing(40);
    layout->addWidget(m_statusLabel);
    layout->addSpacing(30);
    layout->addWidget(m_cancelButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QString VncWidget::statusText() const
{
    return m_statusLabel->text();
}

bool VncWidget::isClosing() const
{
    // The timer is single-shot, so this is true from its start until it fires and false again
    // afterwards.
    return m_closeTimer->isActive();
}

bool VncWidget::isOver() const
{
    return isClosing() || m_failed;
}

// A request that did not go out says so instead of asking the user to wait.
void VncWidget::_showStartFailure()
{
    // Anything but "ok" counts as a failure, a missing result included. When the answer names a
    // program the text names it too; otherwise a general message is shown.
    if (m_startResult.value(QStringLiteral("result")).toString() == QLatin1String("ok"))
        return;
    m_failed = true;
    const QString program = m_startResult.value(QStringLiteral("program")).toString();
    if (!program.isEmpty() && m_isHelp)
        m_statusLabel->setText(QStringLiteral("无法启动远程协助共享程序%1，请先安装后再试").arg(program));
    else if (!program.isEmpty())
        m_statusLabel->setText(QStringLiteral("无法启动远程控制查看程序%1，请先安装后再试").arg(program));
    else
        m_statusLabel->setText(m_isHelp ? QStringLiteral("远程协助请求失败，请稍后再试") : QStringLiteral("远程控制请求失败，请稍后再试"));
}

QString VncWidget::key() const
{
    return m_startResult.value(QStringLiteral("key")).toString();
}

void VncWidget::slot_onVncCmd(QVariantMap cmd)
{
    // The signal comes from the shared controller, so commands about other peers are dropped.
    // Commands other than the two below leave the text as it is.
    if (cmd.value(QStringLiteral("ekid")).toString() != m_peer)
        return;
    const QString command = cmd.value(QStringLiteral("cmd")).toString();
    if (command == QLatin1String("agree"))
        m_statusLabel->setText(QStringLiteral("正在控制..."));
    else if (command == QLatin1String("agree_help"))
        m_statusLabel->setText(m_banner->name() + QStringLiteral("正在控制您的计算机"));
}

void VncWidget::slot_onHangUp()
{
    // The stop call comes before the timer check: another press during the countdown repeats it
    // but does not restart the countdown.
    if (!m_isHelp)
        m_controller->stopVncViewer(key(), m_peer);
    if (m_closeTimer->isActive())
        return;
    m_closeTimer->start();
    m_statusLabel->setText(QStringLiteral("正在结束..."));
}

void VncWidget::slot_onVncFinished(QString strKey, QString strCmd, QString strResult, QString strExitCode)
{
    // Without the check for a key, a failed start, whose key() is empty, would match a signal with
    // an empty key. The timer check keeps the text and countdown of a hang-up that is already
    // under way.
    if (!m_startResult.contains(QStringLiteral("key")) || key() != strKey || m_closeTimer->isActive())
        return;
    if (strExitCode == QLatin1String(NotStarted)) {
        // The viewer is not installed: the tab stays to say so until the user closes it.
        const QString program = QFileInfo(strCmd.section(QLatin1Char(' '), 0, 0)).fileName();
        // The program is the first word of the command without its folder: "/usr/bin/viewer -a"
        // gives "viewer".
        m_statusLabel->setText(QStringLiteral("无法启动远程控制查看程序%1，请先安装后再试").arg(program));
        m_controller->stopVncViewer(strKey, m_peer);
        // Makes isOver() true although the close timer is not running.
        m_failed = true;
        return;
    }
    // Started before the stop call below, so a finished signal raised within that call meets the
    // active timer and is ignored.
    m_closeTimer->start();
    m_statusLabel->setText(strResult.startsWith(Broken) ? QStringLiteral("网络异常中断") : QStringLiteral("正在停止..."));
    m_controller->stopVncViewer(strKey, m_peer);
}
