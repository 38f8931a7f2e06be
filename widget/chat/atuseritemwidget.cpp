/*
 * Shows a person's name and phone as a one-line row that lights up under the mouse and reports a
 * left press with the account number and name. The widget filters its own events, so hover and
 * press are handled in one place.
 */
#include "atuseritemwidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

AtUserItemWidget::AtUserItemWidget(QString name, QString phone, QString ekid, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_phone(phone)
    , m_ekid(ekid)
{
    setFixedHeight(20);
    initUi();
    installEventFilter(this);
    setStyleSheet(QStringLiteral("border: 0px;"));
}

AtUserItemWidget::~AtUserItemWidget() = default;

void AtUserItemWidget::initUi()
{
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    // Name Li with phone 123 reads "Li(123)"; without a phone the brackets go too.
    m_label->setText(m_phone.isEmpty() ? m_name : m_name + QStringLiteral("(") + m_phone + QStringLiteral(")"));
    m_label->setContentsMargins(4, 4, 4, 4);
    m_label->setAlignment(Qt::AlignVCenter);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

QString AtUserItemWidget::text() const
{
    return m_label->text();
}

bool AtUserItemWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Emitted on press, without waiting for the release.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                emit sig_clicked(m_ekid, m_name);
            break;
        case QEvent::Enter: setStyleSheet(QStringLiteral("background: #f6f4d8;border: 0px;")); break;
        // setStyleSheet replaces the whole sheet, so the border rule is repeated with each
        // background.
        case QEvent::Leave: setStyleSheet(QStringLiteral("background: transparent;border: 0px;")); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
