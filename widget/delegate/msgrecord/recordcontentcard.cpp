/*
 * Builds a card bubble in one of two looks, the card itself or an unread cover, with updateStatus
 * as the switch between them. Construction makes the outer layout and then takes the same path as
 * a later status change. Own cards and states without a receipt go straight to initCardInfoUI.
 * Otherwise the cover is put up, a click emits sigReadReceiptMsg, and a later RCORD_RECEIPT_READ
 * hides the cover and builds the card. Parts are made on first need and kept.
 */
#include "recordcontentcard.h"

#include "core.h"
#include "datamanager.h"
#include "hyperlinklabel.h"
#include "orgarchcontroller.h"
#include "utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>

namespace {
const QSize CardSize(300, 100);
const QString DefaultPicture = QStringLiteral(":qml/ekvo/components/images/userpic/default-userpic-person.png");
const QString CoverPicture = QStringLiteral(":/widget/delegate/msgrecord/images/unread-msg.png");
const QString Background = QStringLiteral(":/widget/components/images/bg-fileinfo.png");

QLabel *plainLabel(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}
} // namespace

RecordContentCard::RecordContentCard(const RECORDCONTENTDATA &data, QWidget *parent)
    : RecordContentBase(data, parent)
{
    initialUI();
}

bool RecordContentCard::initialUI()
{
    // The layout must exist before updateStatus runs, because both the card and the cover are
    // added to it.
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    updateStatus(m_data.status, RECORDCONTENTDATA());
    return true;
}

bool RecordContentCard::initialLabels()
{
    const QVariantMap card = m_data.content.toMap();
    // An empty card creates no labels, which initCardInfoUI then reports as a failure. Labels that
    // exist already are kept with their first texts.
    if (card.isEmpty())
        return false;
    if (!m_pictureLabel) {
        m_pictureLabel = new QLabel(this);
        m_pictureLabel->setPixmap(Utils::getInstance()->PixmapToRound(DefaultPicture, 15, true));
    }
    if (!m_nameLabel)
        m_nameLabel = plainLabel(QStringLiteral("cardName"), card.value(QStringLiteral("name")).toString(), this);
    if (!m_phoneLabel)
        m_phoneLabel = plainLabel(QStringLiteral("12-color6-label"), card.value(QStringLiteral("phone")).toString(), this);
    return true;
}

bool RecordContentCard::initCardInfoUI()
{
    setFixedSize(CardSize);
    initialLabels();
    // The pointers decide here, not the result of initialLabels, so labels made by an earlier call
    // still count.
    if (!m_pictureLabel || !m_nameLabel || !m_phoneLabel)
        return false;
    // The layouts and the link are built once. A repeated call would otherwise add a second link
    // and lay the labels out again, so it just shows the parts.
    if (m_cardShown) {
        for (QWidget *part : { m_pictureLabel, m_nameLabel, m_phoneLabel })
            part->show();
        return true;
    }
    auto *link = new HyperLinkLabel(this);
    link->setObjectName(QStringLiteral("openCardLink"));
    link->setHyperLinkText(QStringLiteral("打开名片"));
    connect(link, &HyperLinkLabel::clicked, this, &RecordContentCard::openCard);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_nameLabel);
    texts->addWidget(m_phoneLabel);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_pictureLabel);
    row->addLayout(texts);
    row->addStretch();
    auto *outer = new QVBoxLayout;
    outer->setContentsMargins(20, 10, 10, 0);
    outer->addLayout(row);
    outer->addWidget(link, 0, Qt::AlignRight);
    m_layout->addLayout(outer);
    m_cardShown = true;
    update();
    return true;
}

void RecordContentCard::openCard()
{
    const QVariantMap card = m_data.content.toMap();
    const QString phone = card.value(QStringLiteral("phone")).toString();
    const QString orgId = DataManager::getInstance()->orgId();
    QString ekid = card.value(QStringLiteral("ekid")).toString();
    // The card's account is tried first. An empty account, "0" or one the organisation does not
    // know falls back to a search by phone. With ekid "0" and a phone, the id comes from
    // getEmpByPhone; without a phone it becomes empty and the message box below is used.
    if (ekid.isEmpty() || ekid == QLatin1String("0") || OrgArchController::getInstance()->getEmpByEkid(orgId.toInt(), ekid).isEmpty())
        ekid = phone.isEmpty() ? QString() : OrgArchController::getInstance()->getEmpByPhone(orgId, phone).value(QStringLiteral("ekid")).toString();
    if (!ekid.isEmpty()) {
        emit Core::getInstance()->userpicClicked(ekid, phone);
        return;
    }
    // The order of this list is the order of the lines in the box. Fields with an empty value are
    // left out, caption included.
    static const QList<QPair<const char *, QString>> fields { { "name", QStringLiteral("姓名") },
        { "sex", QStringLiteral("性别") }, { "post", QStringLiteral("职位") }, { "company", QStringLiteral("单位") },
        { "address", QStringLiteral("地址") }, { "phone", QStringLiteral("手机") } };
    QStringList lines;
    for (const auto &[key, caption] : fields) {
        const QString value = card.value(QLatin1String(key)).toString();
        if (!value.isEmpty())
            lines << caption + QStringLiteral("：") + value;
    }
    auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("名片"), lines.join(QLatin1Char('\n')), QMessageBox::Ok, window());
    box->setObjectName(QStringLiteral("cardBox"));
    // Card values come from the message, so they are shown literally and not read as markup.
    box->setTextFormat(Qt::PlainText);
    // open() returns at once and the box outlives this method, so it has to delete itself when it
    // is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void RecordContentCard::initReceiptLabel()
{
    // Own cards get no cover, and an existing cover is not added to the layout a second time.
    if (receiptLabel() || own())
        return;
    QLabel *label = ensureReceiptLabel();
    const QPixmap cover(CoverPicture);
    label->setFixedSize(cover.size());
    label->setPixmap(cover.scaled(label->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The bubble shrinks to the cover picture; initCardInfoUI gives it the card's size again.
    setFixedSize(cover.size());
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(label, 0, Qt::AlignCenter);
}

bool RecordContentCard::isCovered() const
{
    // isHidden tells whether the cover itself was hidden. isVisible would also be false while a
    // parent window is not shown, and a covered card would then count as open.
    return receiptLabel() && !receiptLabel()->isHidden();
}

void RecordContentCard::onReceiptUnread()
{
    initReceiptLabel();
}

void RecordContentCard::onReceiptRead()
{
    // The cover goes first, so that it takes no room in the layout and paintEvent draws the card
    // background again.
    if (receiptLabel())
        receiptLabel()->hide();
    initCardInfoUI();
}

void RecordContentCard::updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data)
{
    adoptData(data);
    // An own card shows itself in every state.
    if (own() || (status != RCORD_RECEIPT_ASKED && status != RCORD_RECEIPT_READ)) {
        initCardInfoUI();
        return;
    }
    if (status == RCORD_RECEIPT_READ)
        onReceiptRead();
    else
        onReceiptUnread();
}

void RecordContentCard::clickMsgContent()
{
    // The click just reports the wish to read. The cover stays until updateStatus is called with
    // RCORD_RECEIPT_READ.
    if (!own() && m_data.status == RCORD_RECEIPT_ASKED)
        emit sigReadReceiptMsg();
}

void RecordContentCard::addActionsToMenu()
{
}

void RecordContentCard::paintEvent(QPaintEvent *)
{
    if (isCovered())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(Background));
}
