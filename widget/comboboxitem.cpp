/*
 * Shows one account and reports what the user does with it by id alone. setItemData fills the
 * labels and the id that the signals then carry, so it has to come before the row is used. The
 * delete button and a click on the rest of the row are separate paths.
 */
#include "comboboxitem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

ComboBoxItem::ComboBoxItem(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("comboBoxItem"));
    setAutoFillBackground(true);
    // Names come from the service: shown as typed.
    m_account = new QLabel(this);
    m_account->setObjectName(QStringLiteral("12GreyLabel"));
    m_account->setTextFormat(Qt::PlainText);
    m_organisation = new QLabel(this);
    m_organisation->setObjectName(QStringLiteral("14BlackLabel"));
    m_organisation->setTextFormat(Qt::PlainText);
    m_delete = new QPushButton(this);
    m_delete->setObjectName(QStringLiteral("btnDelComboBoxItem"));
    connect(m_delete, &QPushButton::clicked, this, &ComboBoxItem::_onDeleteAccount);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(m_account);
    texts->addWidget(m_organisation);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->addLayout(texts);
    row->addStretch();
    row->addWidget(m_delete);
}

ComboBoxItem::~ComboBoxItem() = default;

void ComboBoxItem::setItemData(const ACCOUNT_INFO &account)
{
    m_account->setText(account.userid);
    m_organisation->setText(account.orgname);
    m_id = account.id;
}

int ComboBoxItem::id() const
{
    return m_id;
}

QString ComboBoxItem::accountText() const
{
    return m_account->text();
}

void ComboBoxItem::_onDeleteAccount()
{
    emit sigDelete(m_id);
}

void ComboBoxItem::mousePressEvent(QMouseEvent *event)
{
    // The row's top edge on the screen: a press at screen y 305, 5 px into the row, gives 300.
    m_pressTop = event->globalPos().y() - event->localPos().toPoint().y();
}

void ComboBoxItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Measured from the row's place at the press, even if the row has moved since. With a top of
    // 300 and a height of 40, a release at 339 selects and one at 340 does not; the horizontal
    // position is not checked.
    const int distance = event->globalPos().y() - m_pressTop;
    if (distance >= 0 && distance < height())
        emit sigSelected(m_id);
}

void ComboBoxItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QColor(QStringLiteral("#d0d5df")));
    // The last pixel row is height() - 1; a line at height() would fall outside the widget.
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}
