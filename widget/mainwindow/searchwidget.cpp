#include "searchwidget.h"

#include "contactlistcontroller.h"
#include "ekimagebutton.h"
#include "orgarchcontroller.h"
#include "windowcontroller.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>

SearchWidget::SearchWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(50);
    m_edit = new QLineEdit(this);
    connect(m_edit, &QLineEdit::textChanged, this, &SearchWidget::slot_onLineEditChanged);
    m_edit->setPlaceholderText(tr(" 搜索姓名、手机号、单位"));
    m_edit->setFixedHeight(28);
    m_edit->setObjectName(QStringLiteral("searchEdit"));
    QFont font;
    font.setPixelSize(12);
    m_edit->setFont(font);
    QPalette palette = m_edit->palette();
    palette.setBrush(QPalette::Text, QBrush(QColor(QStringLiteral("#333333")), Qt::DiagCrossPattern));
    m_edit->setPalette(palette);
    // Room for the clear button inside the box's right end.
    m_edit->setTextMargins(0, 0, 18, 0);

    m_clear = new EkImageButton(this);
    m_clear->setObjectName(QStringLiteral("searchClearButton"));
    m_clear->setFixedSize(14, 14);
    m_clear->setPictures(QStringLiteral(":/widget/components/images/search/close.png"));
    m_clear->setDisablePicture(QStringLiteral(":/widget/components/images/search/search.png"));
    m_clear->setDisabled(true);
    connect(m_clear, &EkImageButton::sigClicked, this, &SearchWidget::slot_onDelBtnClicked);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_edit);
    layout->setContentsMargins(14, 0, 14, 0);
}

SearchWidget::~SearchWidget() = default;

QString SearchWidget::searchKey(const QString &text)
{
    return text.trimmed().toLower();
}

void SearchWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_clear->setGeometry(width() - 41, (height() - 14) / 2, 14, 14);
    m_clear->raise();
}

void SearchWidget::slot_onLineEditChanged(QString text)
{
    if (text.isEmpty()) {
        emit sig_searchContact(false);
        m_clear->setDisabled(true);
        return;
    }
    m_clear->setDisabled(false);
    const QString key = searchKey(text);
    if (OrgArchController::getInstance()->getType() != 0)
        ContactListController::getInstance()->searchEnterpriseInfo(key);
    else
        ContactListController::getInstance()->searchContactFormLocal(key);
    emit sig_searchContact(true);
}

void SearchWidget::slot_onDelBtnClicked()
{
    m_edit->clear();
}

void SearchWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->globalPos();
    QWidget::mousePressEvent(event);
}

void SearchWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Global positions: the bar moves with the window.
    if (QWidget *window = WindowController::getInstance()->getWidgetMainWindow())
        window->move(window->pos() + event->globalPos() - m_pressPos);
    m_pressPos = event->globalPos();
}
