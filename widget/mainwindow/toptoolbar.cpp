#include "toptoolbar.h"

#include "onlinestatcontroller.h"
#include "pushbutton.h"
#include "settingscontroller.h"
#include "utils.h"
#include "windowcontroller.h"

#include <QFileDialog>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace {
const QString PersonPicture = QStringLiteral(":qml/ekvo/components/images/userpic/default-userpic-person.png");
const QString GroupPicture = QStringLiteral(":qml/ekvo/components/images/userpic/default-userpic-group.png");
} // namespace

TopToolBar::TopToolBar(QString title, QString kind, bool isAdmin, QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setObjectName(QStringLiteral("whiteWidget"));
    setFixedHeight(50);
    m_layout = new QHBoxLayout(this);
    m_picture = new QLabel(this);
    m_picture->setFixedSize(30, 30);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMaximumWidth(200);
    m_title->setObjectName(QStringLiteral("14BlackLabel"));
    m_title->setFixedHeight(20);
    m_buttonLayout = new QHBoxLayout;
    m_buttonLayout->setSpacing(5);
    m_buttonLayout->setContentsMargins(0, 0, 0, 0);
    if (kind == QLatin1String("chat")) {
        setTopIcon(PersonPicture, true);
        buildRow({ "callbtn", "sendfilebtn", "folderbtn", "vncbtn", "vnchelpbtn" },
            { tr("通话"), tr("发送文件"), tr("发送文件夹"), tr("远程控制"), tr("远程协助") });
    } else if (kind == QLatin1String("circle")) {
        setTopIcon(GroupPicture, true);
        if (isAdmin)
            buildRow({ "sendfilebtn", "filesharebtn", "dissolutionbtn" }, { tr("发送文件"), tr("文件共享"), tr("解散群组") });
        else
            buildRow({ "sendfilebtn", "filesharebtn", "quitbtn" }, { tr("发送文件"), tr("文件共享"), tr("离开群组") });
    }
    if (kind == QLatin1String("app") || kind == QLatin1String("msgbox")) {
        m_picture->hide();
        m_layout->addStretch();
        m_layout->addWidget(m_title, 0, Qt::AlignCenter);
        m_layout->addStretch();
    } else {
        m_layout->addWidget(m_picture);
        m_layout->addSpacing(5);
        m_layout->addWidget(m_title);
        m_layout->addSpacing(10);
        m_layout->addLayout(m_buttonLayout);
        m_layout->addStretch();
    }
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(10, 0, 0, 0);
}

TopToolBar::~TopToolBar() = default;

void TopToolBar::setTitleName(QString title)
{
    m_title->setText(title);
}

void TopToolBar::buildRow(const QStringList &names, const QStringList &titles)
{
    m_titles += titles;
    for (int i = 0; i < names.size(); ++i) {
        auto *button = new PushButton(
            QStringLiteral(":/widget/components/images/%1-normal.png").arg(names.at(i)), titles.at(i), this);
        button->setObjectName(names.at(i));
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, &TopToolBar::slot_onPushBtnClicked);
        m_buttons.append(button);
        m_buttonLayout->addWidget(button);
    }
}

PushButton *TopToolBar::button(const QString &title) const
{
    for (PushButton *button : m_buttons) {
        if (button->toolTip() == title)
            return button;
    }
    return nullptr;
}

void TopToolBar::setTopIcon(QString picture, bool inColour)
{
    m_picture->setPixmap(Utils::getInstance()->PixmapToRound(picture, 15, inColour));
}

void TopToolBar::slot_onPushBtnClicked()
{
    auto *button = qobject_cast<PushButton *>(sender());
    if (!button || !m_buttons.contains(button))
        return;
    if (OnlineStatController::getInstance()->getOnlineStat() != 0) {
        emit sigShowPrompt(tr("您已离线，请上线后重试！"));
        return;
    }
    const QString title = button->toolTip();
    if (title == tr("通话"))
        emit signal_call(false);
    else if (title == tr("发送文件"))
        openFileDialog();
    else if (title == tr("发送文件夹"))
        openFolderDialog();
    else if (title == tr("远程控制"))
        emit signal_vnc(false);
    else if (title == tr("远程协助"))
        emit signal_vnc(true);
    else if (title == tr("文件共享"))
        emit signal_fileshare();
    else if (title == tr("解散群组"))
        emit signal_dissolution();
    else if (title == tr("离开群组"))
        emit signal_quitcircle();
}

QUrl TopToolBar::startFolder()
{
    return SettingsController::getInstance()->uploadFolder();
}

// Every file, also one without a dot in its name.
void TopToolBar::openFileDialog()
{
    const QList<QUrl> urls = QFileDialog::getOpenFileUrls(nullptr, tr("选择文件"), startFolder(), tr("All files(*)"));
    if (!urls.isEmpty())
        emit signal_sendFiles(QUrl::toStringList(urls));
}

void TopToolBar::openFolderDialog()
{
    const QUrl folder = QFileDialog::getExistingDirectoryUrl(nullptr, tr("选择文件夹"), startFolder());
    if (!folder.isEmpty())
        emit signal_sendFiles({ folder.toString() });
}

void TopToolBar::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->pos();
    if (event->button() == Qt::LeftButton && at.x() >= EdgeMargin && at.y() >= EdgeMargin
        && at.x() < width() - EdgeMargin + 1) {
        m_pressed = true;
        m_lastPos = event->globalPos();
    }
    event->ignore();
}

void TopToolBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed) {
        if (QWidget *window = WindowController::getInstance()->getWidgetMainWindow())
            window->move(window->pos() + event->globalPos() - m_lastPos);
        m_lastPos = event->globalPos();
    }
    event->ignore();
}

void TopToolBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    event->ignore();
}

void TopToolBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit signal_maxrestore();
    event->ignore();
}

void TopToolBar::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setPen(QColor(230, 230, 230));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
