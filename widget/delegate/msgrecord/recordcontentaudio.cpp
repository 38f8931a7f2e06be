/*
 * Builds a voice bubble from the content map ("second", "filepath") and plays the clip through a
 * shared player object. A mouse release switches between playing and stopping, and m_playing goes
 * with the picture shown: the still icon or the running animation. The player's finish signal
 * brings a playing bubble back to idle. New states pass from updateStatus to the base's
 * showStatus, which calls back into showReceiptMarks for the receipt states; that puts a label
 * beside an own clip or a cover in place of a received one.
 */
#include "recordcontentaudio.h"

#include "ekaudiotools.h"
#include "eklog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPainter>
#include <QUrl>

const QSize RecordContentAudio::m_s_imgFixedSize(20, 20);

namespace {

const QString Components = QStringLiteral(":/widget/components/images/");
const QString Records = QStringLiteral(":/widget/delegate/msgrecord/images/");
const QSize SpinnerSize(16, 16);
const int BubbleHeight = 25;
const int PointerMargin = 15;

} // namespace

RecordContentAudio::RecordContentAudio(const RECORDCONTENTDATA &data, QWidget *parent)
    : RecordContentBase(data, parent)
{
    setAutoFillBackground(false);
    // A virtual call in a constructor reaches this class's own initialUI, not an override in a
    // further derived class.
    if (!initialUI())
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("RecordContentAudio: initail UI failed!"));
    m_player = EKSDK_NAMESPACE::EkAudioTools::getInstance();
    connect(m_player, &EKSDK_NAMESPACE::EkAudioTools::sigPlayFinish, this, &RecordContentAudio::_onPlayFinish);
}

bool RecordContentAudio::initialUI()
{
    const QVariantMap clip = m_data.content.toMap();
    m_lengthLabel = new QLabel(this);
    m_lengthLabel->setObjectName(QStringLiteral("lengthLabel"));
    m_lengthLabel->setTextFormat(Qt::PlainText);
    m_lengthLabel->setMaximumWidth(80);
    // A clip with "second" of 5 is labelled 5".
    m_lengthLabel->setText(clip.value(QStringLiteral("second")).toString() + QLatin1Char('"'));
    m_lengthLabel->adjustSize();
    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setFixedSize(m_s_imgFixedSize);
    m_iconLabel->setPixmap(QPixmap(Components + (own() ? QStringLiteral("audio-send.png") : QStringLiteral("audio-recv.png")))
                               .scaled(m_s_imgFixedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_movie = new QMovie(playingPicture(own()), QByteArray(), this);
    m_playingLabel = new QLabel(this);
    m_playingLabel->setObjectName(QStringLiteral("playingLabel"));
    m_playingLabel->setFixedSize(18, 18);
    m_playingLabel->setMovie(m_movie);
    m_playingLabel->hide();
    m_layout = new QHBoxLayout(this);
    m_layout->addWidget(m_lengthLabel, 0, Qt::AlignCenter);
    m_layout->addSpacing(5);
    m_layout->addWidget(m_iconLabel, 0, Qt::AlignCenter);
    m_layout->addWidget(m_playingLabel, 0, Qt::AlignCenter);
    if (own()) {
        // Right to left, the first widget added sits at the right, by the frame's pointer. Status
        // widgets are added later and so land at the left, where getSendDrawStartX leaves room for
        // them.
        m_layout->setDirection(QBoxLayout::RightToLeft);
        m_layout->setContentsMargins(0, 0, PointerMargin, 0);
    } else {
        m_layout->setContentsMargins(PointerMargin, 0, 0, 0);
    }
    setFixedHeight(BubbleHeight);
    // Runs last because the receipt states change the labels, the layout and the fixed height set
    // above. The empty record has no valid content, so m_data stays as constructed.
    updateStatus(m_data.status, RECORDCONTENTDATA());
    return true;
}

void RecordContentAudio::onPlayAudio()
{
    // Without a player the answer is taken as 2, which playWarning turns into the message about a
    // missing playback device.
    const int answer = m_player ? m_player->startPlay(clipPath(m_data.content)) : 2;
    if (answer == 0) {
        m_iconLabel->hide();
        m_playingLabel->show();
        m_movie->start();
        m_playing = true;
    } else if (!playWarning(answer).isEmpty()) {
        emit sigWarning(playWarning(answer));
    }
}

QString RecordContentAudio::clipPath(const QVariant &content)
{
    const QString path = content.toMap().value(QStringLiteral("filepath")).toString();
    return path.contains(QLatin1String("file:///")) ? QUrl(path).toLocalFile() : path;
}

QString RecordContentAudio::playingPicture(bool own)
{
    return Records + (own ? QStringLiteral("audio-playing-send.gif") : QStringLiteral("audio-playing-recv.gif"));
}

QString RecordContentAudio::playWarning(int answer)
{
    switch (answer) {
    case 2: return QStringLiteral("未检测到可用的音频播放设备！");
    case 3: return QStringLiteral("打开视频文件失败！");
    case 4: return QStringLiteral("音频文件编码格式错误。");
    default: return QString();
    }
}

void RecordContentAudio::showIdle()
{
    m_iconLabel->show();
    m_playingLabel->hide();
    m_movie->stop();
    m_playing = false;
}

void RecordContentAudio::mouseReleaseEvent(QMouseEvent *)
{
    // The receipt is reported before playback is switched, so a click that starts the clip also
    // answers the sender's request.
    if (!own() && m_data.status == RCORD_RECEIPT_ASKED)
        emit sigReadReceiptMsg();
    if (!m_playing) {
        onPlayAudio();
        return;
    }
    // Clears m_playing before stopping, so a finish signal that arrives from the stop is ignored
    // by _onPlayFinish.
    showIdle();
    m_player->stopPlay();
}

void RecordContentAudio::_onPlayFinish()
{
    // The player is shared, so its signal may concern another bubble's clip; an idle bubble
    // ignores it.
    if (m_playing)
        showIdle();
}

void RecordContentAudio::clickMsgContent()
{
    if (!own() && m_data.status == RCORD_RECEIPT_ASKED)
        emit sigReadReceiptMsg();
}

void RecordContentAudio::addActionsToMenu()
{
    connect(menu()->addAction(QStringLiteral("播放")), &QAction::triggered, this, &RecordContentAudio::onPlayAudio);
}

bool RecordContentAudio::showReceiptMarks(RCORD_STATUS status)
{
    if (own()) {
        QLabel *label = ensureOwnReceiptLabel(m_layout);
        label->setText(status == RCORD_RECEIPT_READ ? QStringLiteral("已读") : QStringLiteral("未读"));
        label->show();
        return true;
    }
    showCover(status == RCORD_RECEIPT_ASKED);
    return true;
}

// A received clip that asks for a receipt shows only the cover until it is clicked.
void RecordContentAudio::showCover(bool covered)
{
    // Covering makes the label on first need; uncovering only looks for an existing one and may
    // get null, when there is nothing to hide.
    QLabel *cover = covered ? ensureReceiptCover(m_layout) : receiptLabel();
    if (cover)
        cover->setVisible(covered);
    m_lengthLabel->setVisible(!covered);
    m_iconLabel->setVisible(!covered);
    m_layout->setContentsMargins(covered ? 0 : PointerMargin, 0, 0, 0);
    // The cover's height is read only when covered, the case in which the label surely exists.
    // Otherwise the bubble returns to 25 pixels.
    setFixedHeight(covered ? cover->height() : BubbleHeight);
}

void RecordContentAudio::updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data)
{
    adoptData(data);
    if (showStatus(status, m_layout, SpinnerSize))
        adjustSize();
}

void RecordContentAudio::paintEvent(QPaintEvent *event)
{
    // While the cover shows, no frame is painted, so the cover picture stands alone. An own
    // bubble's receipt label does not suppress its frame.
    if (!own() && receiptLabel() && receiptLabel()->isVisible())
        return;
    QPainter painter(this);
    paintFrame(painter, own(), own() ? getSendDrawStartX() : 0);
    QWidget::paintEvent(event);
}
