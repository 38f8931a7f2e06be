/*
 * Shows the user's picture, presence, name and organisation, and turns presses on all but the name
 * into actions. m_user holds the last record: setUserInfo replaces it, and the picture and card
 * requests take their ids from it. Presence is not stored but asked of OnlineStatController when
 * needed, and its change signal refreshes the picture and the presence icon. initUI makes the
 * labels, so it must come before setUserInfo and setTextColor.
 */
#include "mainuserinfo.h"

#include "core.h"
#include "csystemtrayicon.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "userpiccontroller.h"
#include "utils.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char *const OnLinePicture = ":/widget/components/images/on_line.png";
const char *const OffLinePicture = ":/widget/components/images/not_on_line.png";
} // namespace

MainUserInfo::MainUserInfo(QWidget *parent)
    : QWidget(parent)
{
    // unpaired: presence pushed by the service.
    connect(OnlineStatController::getInstance(), &OnlineStatController::onlinestatchange, this,
        &MainUserInfo::onOnlineStateChanged);
    // unpaired: the own record read again, wherever it changed.
    connect(OrgArchController::getInstance(), &OrgArchController::updateLoginEmpInfo, this,
        &MainUserInfo::onUserNameChanged);
}

MainUserInfo::~MainUserInfo() = default;

bool MainUserInfo::offLine()
{
    return OnlineStatController::getInstance()->getOnlineStat() == OnlineStatController::OffLine;
}

bool MainUserInfo::initUI()
{
    if (m_picture)
        return false;
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("userPictureLabel"));
    m_picture->setFixedSize(40, 40);
    m_picture->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so presses on it are caught in eventFilter.
    m_picture->installEventFilter(this);
    // m_user is still empty here unless a name has come in, so this asks with empty ids; a null
    // result leaves the label as it is.
    _setUserIcon();

    m_presence = new QPushButton(this);
    m_presence->setObjectName(QStringLiteral("presenceButton"));
    m_presence->setToolTip(tr("在线状态菜单"));
    m_presence->setFixedSize(30, 15);
    m_presence->setIcon(QIcon(QLatin1String(OnLinePicture)));
    m_presence->setIconSize(QSize(30, 15));
    m_presence->setFocusPolicy(Qt::NoFocus);
    m_presence->setFlat(true);
    m_presence->setStyleSheet(QStringLiteral("border: none;"));
    // Connected to pressed, not clicked, so the tray's handler runs as the button goes down.
    connect(m_presence, &QPushButton::pressed, this, &MainUserInfo::_onChangeOnlienState);

    m_name = new QLabel(QStringLiteral("--"), this);
    m_name->setObjectName(QStringLiteral("userNameLabel"));
    m_name->setTextFormat(Qt::PlainText);
    QFont nameFont;
    nameFont.setWeight(75);
    nameFont.setPixelSize(14);
    m_name->setFont(nameFont);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setMaximumWidth(76);

    m_org = new QLabel(QStringLiteral("--"), this);
    m_org->setObjectName(QStringLiteral("userOrgLabel"));
    m_org->setTextFormat(Qt::PlainText);
    QFont orgFont;
    orgFont.setPixelSize(12);
    m_org->setFont(orgFont);
    m_org->setAlignment(Qt::AlignCenter);
    m_org->setMaximumWidth(76);
    m_org->setCursor(Qt::PointingHandCursor);
    m_org->installEventFilter(this);
    // Gives both labels their colours for a light background; LeftMainControl turns them white
    // after this method succeeds.
    setTextColor(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addWidget(m_presence, 0, Qt::AlignHCenter);
    layout->addWidget(m_name, 0, Qt::AlignHCenter);
    layout->addWidget(m_org, 0, Qt::AlignHCenter);
    layout->setContentsMargins(0, 15, 0, 0);
    return true;
}

bool MainUserInfo::_setUserIcon()
{
    if (!m_picture)
        return false;
    const QString file = UserPicController::getInstance()->getUserPic(m_user.ekid, m_user.orgId, QStringLiteral("widget"));
    // 20 is half the side of the 40 by 40 label. The last argument is false only when the user is
    // offline, which is why a presence change calls this method again.
    const QPixmap picture = Utils::getInstance()->PixmapToRound(file, 20, !offLine());
    // A null pixmap would blank the label, so the old picture stays.
    if (picture.isNull())
        return false;
    m_picture->setPixmap(picture);
    return true;
}

void MainUserInfo::setUserInfo(const USER_INFO_DATA &data)
{
    // The whole record is replaced, empty fields included, while the tests below keep the shown
    // text where a field is empty.
    m_user = data;
    if (!data.loginName.isEmpty())
        m_name->setText(data.loginName);
    if (!data.shortName.isEmpty()) {
        // Cut to 76 pixels with an ellipsis at the end; the tooltip carries the full name.
        m_org->setText(m_org->fontMetrics().elidedText(data.shortName, Qt::ElideRight, m_org->maximumWidth()));
        m_org->setToolTip(Utils::plainToolTip(data.shortName));
    }
    // The picture is looked up by both ids, so it is fetched again only when both are there.
    if (!data.ekid.isEmpty() && !data.orgId.isEmpty())
        _setUserIcon();
}

void MainUserInfo::setTextColor(bool dark)
{
    for (QLabel *label : { m_name, m_org }) {
        QPalette palette = label->palette();
        // On dark both labels are white; otherwise the name is black and the organisation grey.
        QColor colour = dark ? QColor(Qt::white) : label == m_name ? QColor(Qt::black) : QColor(QStringLiteral("#666666"));
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
}

void MainUserInfo::onOnlineStateChanged()
{
    _setUserIcon();
    m_presence->setIcon(QIcon(QLatin1String(offLine() ? OffLinePicture : OnLinePicture)));
}

void MainUserInfo::onUserNameChanged(QVariant data)
{
    // Only the name is taken from the map; the other fields of m_user stay.
    m_user.loginName = data.toMap().value(QStringLiteral("name")).toString();
    m_name->setText(m_user.loginName);
}

void MainUserInfo::_onChangeOnlienState()
{
    if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
        tray->onOnlineStateMenuClicked();
}

bool MainUserInfo::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first because the cast holds only for mouse events.
    const bool leftPress = event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (watched == m_picture) {
        if (leftPress) {
            OrgArchController::getInstance()->openMyCardView(m_user.ekid, m_user.phone);
            // True ends the press here, so the label itself does not get it.
            return true;
        }
        return false;
    }
    if (watched == m_org) {
        if (leftPress) {
            // LeftMainControl passes this on as sigShowOrgInfo.
            emit sig_orgLabClicked();
            return true;
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}
