/*
 * Shows a shared place as a map picture with its address, or an unread cover while a received
 * record asks for a receipt. The constructor picks one of the two, and updateStatus switches
 * between them later. The picture comes from a cache file when there is one; otherwise it is
 * requested over the network, and slot_replyFinished puts it into the label and saves it. Cover
 * and map share one layout, and m_built records that the map part has been laid out.
 */
#include "recordcontentmap.h"

#include "eklog.h"
#include "ekreplylimit.h"
#include "hyperlinklabel.h"
#include "locationmap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>

namespace {
const QSize CardSize(300, 180);
const QSize MapSize(146, 146);
const QString CoverPicture = QStringLiteral(":/widget/delegate/msgrecord/images/unread-msg.png");
const QString LoadingPicture = QStringLiteral(":/widget/components/images/map-loading.png");
const QString Background = QStringLiteral(":/widget/components/images/bg_mapinfo.png");
} // namespace

RecordContentMap::RecordContentMap(const RECORDCONTENTDATA &data, QWidget *parent)
    : RecordContentBase(data, parent)
    , m_network(new QNetworkAccessManager(this))
{
    // Connected before initialUI runs, since that may already send the request.
    connect(m_network, &QNetworkAccessManager::finished, this, &RecordContentMap::slot_replyFinished);
    // A covered record builds no map part, so its picture is not requested until the receipt is
    // read.
    if (!own() && m_data.status == RCORD_RECEIPT_ASKED) {
        _onReceiptUnread();
        return;
    }
    if (!initialUI())
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("RecordContentMap: initail UI failed!"));
}

QString RecordContentMap::latitude() const
{
    return m_data.content.toMap().value(QStringLiteral("latitude")).toString();
}

QString RecordContentMap::longitude() const
{
    return m_data.content.toMap().value(QStringLiteral("longitude")).toString();
}

void RecordContentMap::initImageAndAddress()
{
    const QVariantMap place = m_data.content.toMap();
    // An empty place creates neither label, and initialUI then returns false.
    if (place.isEmpty())
        return;
    if (!m_addressLabel) {
        m_addressLabel = new QLabel(this);
        m_addressLabel->setObjectName(QStringLiteral("mapAddress"));
        m_addressLabel->setTextFormat(Qt::PlainText);
        m_addressLabel->setFont(pixelFont(12));
        m_addressLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_addressLabel->setFixedWidth(110);
        m_addressLabel->setWordWrap(true);
        m_addressLabel->setText(place.value(QStringLiteral("address")).toString());
    }
    // The map label also marks that the picture was dealt with, so calling this again sends no
    // second request.
    if (m_mapLabel)
        return;
    m_mapLabel = new QLabel(this);
    m_mapLabel->setObjectName(QStringLiteral("mapPicture"));
    m_mapLabel->setFixedSize(MapSize);
    if (LocationMap::findImage(latitude(), longitude())) {
        m_mapLabel->setPixmap(QPixmap(LocationMap::imageFile(latitude(), longitude())));
        return;
    }
    // A place that is no pair of decimal numbers is not asked for.
    const QUrl request = LocationMap::staticMapUrl(latitude(), longitude());
    // The label stays without a picture, but it exists, so the card is still built with its
    // address.
    if (!request.isValid())
        return;
    m_mapLabel->setPixmap(QPixmap(LoadingPicture));
    // The answer arrives later in slot_replyFinished, which asks EkReplyLimit whether this reply
    // went over its limit.
    EKSDK_NAMESPACE::EkReplyLimit::watch(m_network->get(QNetworkRequest(request)),
        EKSDK_NAMESPACE::EkReplyLimit::MapPictureBytes, QStringLiteral("RecordContentMap: the map picture"));
}

bool RecordContentMap::initialUI()
{
    initImageAndAddress();
    if (!m_mapLabel || !m_addressLabel)
        return false;
    // Without this check a second call would add another title, link and row to the layout.
    if (m_built)
        return true;
    auto *title = new QLabel(QStringLiteral("我在这里"), this);
    title->setFont(pixelFont(16));
    title->setFixedWidth(110);
    title->setAlignment(Qt::AlignCenter);
    auto *link = new HyperLinkLabel(this);
    link->setObjectName(QStringLiteral("mapOpen"));
    link->setHyperLinkText(QStringLiteral("打开"));
    connect(link, &HyperLinkLabel::clicked, this, &RecordContentMap::slot_onOpenMap);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(20, 0, 10, 20);
    column->addWidget(title);
    column->addWidget(m_addressLabel);
    auto *picture = new QHBoxLayout;
    picture->setContentsMargins(2, 2, 2, 2);
    picture->addWidget(m_mapLabel, 0, Qt::AlignLeft);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(picture);
    row->addLayout(column);
    // A widget can hold one layout only. When the record was covered first, the cover's layout is
    // already there and the map row is added to it.
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
    if (!layout)
        layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(link, 0, Qt::AlignRight);
    // Also replaces the zero margins that _onReceiptUnread sets for the cover.
    layout->setContentsMargins(0, 0, 10, 0);
    setFixedSize(CardSize);
    m_built = true;
    update();
    return true;
}

void RecordContentMap::updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data)
{
    // The new data is taken over first. A status other than the two receipt states then leaves the
    // display as it is.
    adoptData(data);
    if (status == RCORD_RECEIPT_READ)
        _onReceiptRead();
    else if (status == RCORD_RECEIPT_ASKED)
        _onReceiptUnread();
}

void RecordContentMap::_onReceiptUnread()
{
    if (own())
        return;
    if (!m_coverLabel) {
        m_coverLabel = new QLabel(this);
        const QPixmap cover(CoverPicture);
        m_coverLabel->setFixedSize(cover.size());
        m_coverLabel->setPixmap(cover.scaled(m_coverLabel->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
        if (!layout)
            layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_coverLabel, 0, Qt::AlignCenter);
    }
    // The labels are still null when the record was covered from the start.
    for (QLabel *part : { m_mapLabel, m_addressLabel })
        if (part)
            part->hide();
    m_coverLabel->show();
    // The bubble takes the cover's size; _onReceiptRead restores the card's size.
    setFixedSize(m_coverLabel->size());
}

void RecordContentMap::_onReceiptRead()
{
    if (m_coverLabel)
        m_coverLabel->hide();
    // The first reading builds the map part and may start the download. Once both labels exist,
    // initialUI is skipped and they are just shown again.
    if ((!m_mapLabel || !m_addressLabel) && !initialUI())
        EkLog_Error(QStringLiteral("eksdk"), QStringLiteral("RecordContentMap: initail UI failed!"));
    for (QLabel *part : { m_mapLabel, m_addressLabel })
        if (part)
            part->show();
    // If the build failed for want of data, the bubble keeps the size it had.
    if (m_built)
        setFixedSize(CardSize);
    update();
}

void RecordContentMap::slot_replyFinished(QNetworkReply *reply)
{
    // The reply is left to the receiver to free, and it must not be deleted directly inside the
    // slot that its own finish triggered.
    reply->deleteLater();
    QImage picture;
    // After an error, an exceeded limit or data that is no image, the picture stays null. Setting
    // it below then clears the loading picture and nothing is saved.
    if (reply->error() == QNetworkReply::NoError && !EKSDK_NAMESPACE::EkReplyLimit::exceeded(reply))
        picture.loadFromData(reply->readAll());
    if (!m_mapLabel)
        return;
    m_mapLabel->setPixmap(QPixmap::fromImage(picture));
    // The file name is the one initImageAndAddress loads from, so a later bubble for the same
    // coordinates can use the saved picture. An empty name means there is nowhere to save it.
    const QString cache = LocationMap::imageFile(latitude(), longitude());
    if (!picture.isNull() && !cache.isEmpty())
        picture.save(cache);
}

// The map service's page of the place, in the browser.
void RecordContentMap::slot_onOpenMap()
{
    if (!m_data.content.toMap().isEmpty())
        LocationMap::openPlacePage(latitude(), longitude());
}

void RecordContentMap::addActionsToMenu()
{
}

void RecordContentMap::mouseDoubleClickEvent(QMouseEvent *)
{
    slot_onOpenMap();
}

void RecordContentMap::paintEvent(QPaintEvent *)
{
    // The cover is a picture of its own, so the map background is not painted behind it.
    if (m_coverLabel && !m_coverLabel->isHidden())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(Background));
}
