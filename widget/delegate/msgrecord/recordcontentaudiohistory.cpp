/*
 * Shows a voice clip on one left-aligned line and paints a frame of computed width behind it,
 * leaving the rest of the widget for the failed marks. A mouse release starts or stops the clip
 * through the shared player, and clip path, warnings and animation file come from
 * RecordContentAudio's static helpers. Unlike the chat bubble it bypasses the base's showStatus:
 * of all states only a failed own clip changes the display. The frame width must be known before
 * the first updateStatus, which may widen the bubble by it.
 */
#include "recordcontentaudiohistory.h"

#include "ekaudiotools.h"
#include "recordcontentaudio.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>

using EKSDK_NAMESPACE::EkAudioTools;

const QSize RecordContentAudioHistory::m_s_imgFixedSize(20, 20);

namespace {
const QString Components = QStringLiteral(":/widget/components/images/");
const QString Records = QStringLiteral(":/widget/delegate/msgrecord/images/");
const int FrameCorner = 8;
const int FrameLeft = 16;
} // namespace

RecordContentAudioHistory::RecordContentAudioHistory(const RECORDCONTENTDATA &data, QWidget *parent)
    : RecordContentBase(data, parent)
    , m_player(EkSingleton<EkAudioTools>::getInstance())
{
    initialUI();
    connect(m_player, &EkAudioTools::sigPlayFinish, this, &RecordContentAudioHistory::_onPlayFinish);
}

bool RecordContentAudioHistory::initialUI()
{
    const QVariantMap clip = m_data.content.toMap();
    m_lengthLabel = new QLabel(this);
    m_lengthLabel->setObjectName(QStringLiteral("audioLength"));
    m_lengthLabel->setTextFormat(Qt::PlainText);
    m_lengthLabel->setMaximumWidth(80);
    m_lengthLabel->setText(clip.value(QStringLiteral("second")).toString() + QLatin1Char('"'));
    m_lengthLabel->adjustSize();
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(m_s_imgFixedSize);
    m_iconLabel->setPixmap(QPixmap(Components + QStringLiteral("audio-recv.png"))
                               .scaled(m_s_imgFixedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_playingLabel = new QLabel(this);
    m_playingLabel->setFixedSize(18, 18);
    m_movie = new QMovie(RecordContentAudio::playingPicture(m_data.send), QByteArray(), this);
    m_playingLabel->setMovie(m_movie);
    m_playingLabel->hide();
    m_layout = new QHBoxLayout(this);
    m_layout->addWidget(m_lengthLabel, 0, Qt::AlignLeft);
    m_layout->addSpacing(5);
    m_layout->addWidget(m_iconLabel, 0, Qt::AlignLeft);
    m_layout->addWidget(m_playingLabel, 0, Qt::AlignCenter);
    // The stretch keeps length and icon at the left; the failed marks are added behind it and so
    // end up at the right edge.
    m_layout->addStretch();
    m_layout->setContentsMargins(15, 0, 0, 0);
    // The 30 covers the left margin of 15, the spacing of 5 and 10 more at the right. A length
    // label 12 wide gives 12 + 20 + 30 = 62.
    m_frameWidth = m_lengthLabel->width() + m_iconLabel->width() + 30;
    setFixedHeight(25);
    setMinimumWidth(m_frameWidth);
    // Must follow the width calculation, because a record that is already failed goes straight to
    // onSendFialed, which adds to m_frameWidth.
    updateStatus(m_data.status, RECORDCONTENTDATA());
    return true;
}

void RecordContentAudioHistory::updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data)
{
    adoptData(data);
    if (status == RCORD_FAILED)
        onSendFialed();
}

void RecordContentAudioHistory::onSendFialed()
{
    if (!m_data.send)
        return;
    showFailedPair(m_layout);
    // The failed state can be reported repeatedly while the link is made once; without the flag,
    // one click would emit sigDelete several times. The base connected sigResendMsg when it made
    // the link, and Qt runs connections in the order they were made, so the resend is emitted
    // before the delete.
    if (!m_resendFollowed) {
        connect(resendLink(), &QLabel::linkActivated, this, &RecordContentBase::sigDelete);
        m_resendFollowed = true;
    }
    // Room for the frame, the link, the mark and two gaps of 8: with a frame of 62, a link of 24
    // and a mark of 16 this is 118.
    setMinimumWidth(m_frameWidth + resendLink()->width() + failedMark()->width() + 16);
}

void RecordContentAudioHistory::slot_onResendMsg()
{
    emit sigResendMsg();
    // Comes after the resend signal, so that directly connected receivers still find the record
    // while they handle the resend.
    emit sigDelete();
}

void RecordContentAudioHistory::onPlayAudio()
{
    const int answer = m_player->startPlay(RecordContentAudio::clipPath(m_data.content));
    if (answer == 0) {
        m_iconLabel->hide();
        m_playingLabel->show();
        m_movie->start();
        // An answer without a warning text leaves the bubble idle and silent.
        m_playing = true;
    } else if (!RecordContentAudio::playWarning(answer).isEmpty()) {
        emit sigWarning(RecordContentAudio::playWarning(answer));
    }
}

void RecordContentAudioHistory::showIdle()
{
    m_iconLabel->show();
    m_playingLabel->hide();
    m_movie->stop();
    m_playing = false;
}

void RecordContentAudioHistory::_onPlayFinish()
{
    showIdle();
}

void RecordContentAudioHistory::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_playing) {
        onPlayAudio();
        return;
    }
    showIdle();
    m_player->stopPlay();
}

void RecordContentAudioHistory::addActionsToMenu()
{
}

// The received-message frame, from the left edge, whoever sent the clip.
void RecordContentAudioHistory::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The frame takes its computed width, not width(), since the layout may make the bubble wider
    // and the failed marks lie outside the frame.
    const int w = m_frameWidth;
    const int h = height();
    auto picture = [](const QString &name) { return QPixmap(Records + QStringLiteral("othermsg-") + name); };
    painter.drawPixmap(0, 0, FrameLeft, FrameCorner, picture(QStringLiteral("left-top.png")));
    painter.drawPixmap(w - FrameCorner, 0, FrameCorner, FrameCorner, picture(QStringLiteral("right-top.png")));
    painter.drawPixmap(0, h - FrameCorner, FrameLeft, FrameCorner, picture(QStringLiteral("left-bottom.png")));
    painter.drawPixmap(w - FrameCorner, h - FrameCorner, FrameCorner, FrameCorner, picture(QStringLiteral("right-bottom.png")));
    // The edge pieces are stretched between the corners: at the fixed height of 25 they are 25 -
    // 16 = 9 high.
    painter.drawPixmap(0, FrameCorner, FrameLeft, h - 2 * FrameCorner, picture(QStringLiteral("left.png")));
    painter.drawPixmap(w - FrameCorner, FrameCorner, FrameCorner, h - 2 * FrameCorner, picture(QStringLiteral("main.png")));
    // The middle fills what the 16 wide left and 8 wide right strips leave: 38 pixels of a 62 wide
    // frame.
    painter.drawPixmap(FrameLeft, 0, w - FrameLeft - FrameCorner, h, picture(QStringLiteral("main.png")));
}
