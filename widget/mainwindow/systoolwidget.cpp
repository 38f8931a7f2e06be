#include "systoolwidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>

SysToolWidget::SysToolWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(120, 30);
    setStyleSheet(QStringLiteral("background-color:transparent"));
    initUI();
    CreateEventFiter();
}

SysToolWidget::~SysToolWidget() = default;

QToolButton *SysToolWidget::newButton(const QString &objectName)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void SysToolWidget::initUI()
{
    if (m_skin)
        return;
    m_skin = newButton(QStringLiteral("sysSkinButton"));
    m_skin->setToolTip(tr("换肤"));
    m_min = newButton(QStringLiteral("sysMinButton"));
    m_min->setToolTip(tr("最小化"));
    m_max = newButton(QStringLiteral("sysMaxButton"));
    m_max->setToolTip(tr("最大化"));
    m_close = newButton(QStringLiteral("sysCloseButton"));
    m_close->setToolTip(tr("关闭"));
    auto *layout = new QHBoxLayout(this);
    for (QToolButton *button : { m_skin, m_min, m_max, m_close }) {
        SetBtnIcon(button, Normal, true);
        layout->addWidget(button, 0, Qt::AlignTop);
    }
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QToolButton *button : findChildren<QToolButton *>()) {
        button->setMouseTracking(true);
        connect(button, &QToolButton::clicked, this, &SysToolWidget::slot_onToolBtnClicked);
    }
}

void SysToolWidget::CreateEventFiter()
{
    for (QToolButton *button : { m_skin, m_min, m_max, m_close })
        button->installEventFilter(this);
}

QString SysToolWidget::GetBtnImagePath(QToolButton *button, eBtnState state, bool) const
{
    QString name;
    if (button == m_skin)
        name = QStringLiteral("btnskin");
    else if (button == m_min)
        name = QStringLiteral("btnmin");
    else if (button == m_max)
        name = QStringLiteral("btnmax");
    else if (button == m_close)
        name = QStringLiteral("btnclose");
    const char *suffix = state == Hover ? "hover" : state == Pressed ? "pressed" : "normal";
    return QStringLiteral(":/widget/components/images/%1-%2.png").arg(name, QLatin1String(suffix));
}

void SysToolWidget::SetBtnIcon(QToolButton *button, eBtnState state, bool init)
{
    const QPixmap picture(GetBtnImagePath(button, state, init));
    if (picture.isNull())
        return;
    button->setIcon(QIcon(picture));
    button->setIconSize(picture.size());
}

bool SysToolWidget::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QToolButton *>(watched);
    if (button && (button == m_skin || button == m_min || button == m_max || button == m_close)) {
        switch (event->type()) {
        case QEvent::Leave:
            SetBtnIcon(button, Normal);
            break;
        case QEvent::Enter:
            SetBtnIcon(button, Hover);
            break;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                SetBtnIcon(button, Pressed);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SysToolWidget::slot_onToolBtnClicked()
{
    QObject *button = sender();
    if (button == m_min)
        emit signal_min();
    else if (button == m_max)
        emit signal_maxrestore();
    else if (button == m_close)
        emit signal_close();
    else if (button == m_skin)
        emit signal_skinset();
}
