/*
 * Builds the page shown while a log-in is under way. After construction initUI has to run once: it
 * makes the button, the spinner row and the logo, and lays them out when all three succeeded. The
 * animation is set up here but not started; whoever shows the page gets it from
 * spinnerAnimation(), which is null until the spinner row exists. The button's click leaves the
 * page as sigCancel, and nothing here ends the log-in itself.
 */
#include "loginingwidget.h"

#include "ekimagebutton.h"
#include "eklog.h"
#include "picturerotationlabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

LoginingWidget::LoginingWidget(QWidget *parent)
    : QWidget(parent)
{
}

LoginingWidget::~LoginingWidget() = default;

QPropertyAnimation *LoginingWidget::spinnerAnimation() const
{
    return m_animation;
}

bool LoginingWidget::initUI()
{
    // The chain stops at the first failure, so the layout below meets no null widget or row.
    if (!initCancelButton() || !initSpinnerRow() || !initLogo())
        return false;
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addSpacing(50);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    // Until this call m_spinnerRow has no parent; the column takes it over here.
    column->addLayout(m_spinnerRow);
    column->addSpacing(48);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->setContentsMargins(10, 9, 10, 9);
    return true;
}

bool LoginingWidget::initCancelButton()
{
    m_cancel = new EkImageButton(this);
    m_cancel->setObjectName(QStringLiteral("loginCancelButton"));
    if (!m_cancel->setPictures(QStringLiteral(":/widget/components/images/login/cancelNormal.png"),
            QStringLiteral(":/widget/components/images/login/cancelPressed.png")))
        return false;
    connect(m_cancel, &EkImageButton::sigClicked, this, &LoginingWidget::sigCancel);
    return true;
}

bool LoginingWidget::initSpinnerRow()
{
    const QPixmap picture(QStringLiteral(":/widget/delegate/msgrecord/images/sending-rotation.png"));
    if (picture.isNull())
        return false;
    auto *spinner = new PictureRotationLabel(picture, this);
    spinner->setObjectName(QStringLiteral("loginSpinner"));
    // The fixed size keeps the text beside the spinner in its place while the picture turns.
    spinner->setFixedSize(picture.size());
    // The property is found by its name, so "rotation" has to match the one the label declares.
    m_animation = new QPropertyAnimation(spinner, "rotation", this);
    m_animation->setStartValue(0);
    m_animation->setEndValue(360);
    m_animation->setDuration(750);
    // Runs without end. 0 and 360 degrees look the same, so the jump back after each 750 ms is not
    // seen; halfway, at 375 ms, the picture stands at 180.
    m_animation->setLoopCount(-1);

    auto *text = new QLabel(tr("正在登录中..."), this);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(14);
    text->setFont(font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, QColor(153, 153, 153));
    text->setPalette(palette);
    // Measured with the font set above: after a change of font or text the fixed size still fits,
    // as long as this comes last.
    const QFontMetrics metrics(font);
    text->setFixedSize(metrics.horizontalAdvance(text->text()), metrics.height());

    m_spinnerRow = new QHBoxLayout;
    m_spinnerRow->setSpacing(0);
    m_spinnerRow->addStretch(1);
    m_spinnerRow->addWidget(spinner, 0, Qt::AlignHCenter);
    m_spinnerRow->addSpacing(5);
    m_spinnerRow->addWidget(text, 0, Qt::AlignHCenter);
    m_spinnerRow->addStretch(1);
    return true;
}

bool LoginingWidget::initLogo()
{
    m_logo = createLogo(this);
    return m_logo != nullptr;
}

QLabel *LoginingWidget::createLogo(QWidget *parent)
{
    const QPixmap logo(QStringLiteral(":qml/ekvo/images/logo-big.png"));
    // Null tells initLogo, and through it initUI, to give up.
    if (logo.isNull()) {
        EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral("LoginWidgetBase::_initOrganization : pixmap.isNull()"));
        return nullptr;
    }
    auto *label = new QLabel(parent);
    label->setPixmap(logo);
    label->setFixedSize(logo.size());
    return label;
}
