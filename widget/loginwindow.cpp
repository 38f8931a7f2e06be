/*
 * Shows the log-in form and the logging-in page in one fixed-size window, one page at a time. The
 * form's two signals turn the pages: one starts the spinner and brings up the logging-in page, the
 * other stops it and brings the form back. A cancel on the logging-in page goes both to the
 * window, which turns the page back, and to the form. As the window has no system frame, it lays
 * out its own header buttons and moves itself from the mouse events.
 */
#include "loginwindow.h"

#include "ekimagebutton.h"
#include "eklog.h"
#include "loginingwidget.h"
#include "loginwidget.h"
#include "shellplatform.h"
#include "shellstartup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStackedLayout>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

const QString LogModule = QStringLiteral("eksdk");
const QString LoginImages = QStringLiteral(":/widget/components/images/login/");

// Writes one failure at two log levels; the two wordings are passed separately because they can
// differ in spacing.
void logFailure(const QString &errorLine, const QString &debugLine)
{
    EkLog_Error(LogModule, errorLine);
    EkLog_Debug(LogModule, debugLine);
}

} // namespace

LoginWindow::LoginWindow(bool noAutoLogin, QWidget *parent)
    : QWidget(parent)
    , m_noAutoLogin(noAutoLogin)
{
    setObjectName(QStringLiteral("loginWindow"));
    setWindowTitle(QStringLiteral("Ekvo"));
    setWindowIcon(QIcon(QLatin1String(ShellStartup::ProgramIcon)));
    setMouseTracking(false);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    // The picture's shadow margin is clear: without a compositor clear pixels show black, so the
    // window is opaque there (as the main window asks).
    setAttribute(Qt::WA_TranslucentBackground, ShellPlatform::compositorRunning());

    const QPixmap background(LoginImages + QStringLiteral("background.png"));
    // Made before the other children, the label lies beneath them, since later siblings stack on
    // top. It stays out of the layout, and the picture's size becomes the fixed size of the
    // window.
    auto *backgroundLabel = new QLabel(this);
    backgroundLabel->setPixmap(background);
    backgroundLabel->setFixedSize(background.size());
    backgroundLabel->move(0, 0);
    setFixedSize(background.size());
    // The layout fills only the contents rectangle, so these margins keep the header and pages off
    // the picture's outer 10 and 9 pixels.
    setContentsMargins(10, 9, 10, 9);

    m_form = new LoginWidget(noAutoLogin, this);
    // A failed set-up is logged and construction goes on: m_form still points to a widget, which
    // the connections and showNotice need.
    if (!m_form->initUI())
        logFailure(QStringLiteral("LoginWindow: LoginWidget initial UI failed!"),
            QStringLiteral("LoginWindow: LoginWidget initial UI failed!"));
    connect(m_form, &LoginWidget::sigSwitchToLogining, this, &LoginWindow::onSwitchToLogining);
    connect(m_form, &LoginWidget::sigSwitchToLogin, this, &LoginWindow::onSwitchToLogin);

    m_logining = new LoginingWidget(this);
    if (!m_logining->initUI())
        logFailure(QStringLiteral("LoginWindow: LoginingWidget initial UI failed!    sending"),
            QStringLiteral("LoginWindow: LoginingWidget initial UI failed! sending"));
    // With direct connections the receivers run in the order connected: the page turns back first,
    // then the form's onCancelLogin runs.
    connect(m_logining, &LoginingWidget::sigCancel, this, &LoginWindow::onSwitchToLogin);
    connect(m_logining, &LoginingWidget::sigCancel, m_form, &LoginWidget::onCancelLogin);

    if (!initHeader())
        logFailure(QStringLiteral("LoginWindow: initial header failed!    sending"),
            QStringLiteral("LoginWindow: initial header failed! sending"));

    m_pages = new QStackedLayout;
    m_pages->addWidget(m_form);
    m_pages->addWidget(m_logining);
    m_pages->setCurrentWidget(m_form);

    auto *column = new QVBoxLayout;
    // m_header is null when initHeader failed; the pages then take the whole column.
    if (m_header)
        column->addLayout(m_header);
    column->addLayout(m_pages);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    setLayout(column);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The available area need not start at 0,0, so its origin is added. For an area of 1920 by
        // 1040 at (0, 40) and a window of 400 by 300, the window goes to (760, 410).
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::showNotice(const QString &text)
{
    m_form->showNotice(text);
}

bool LoginWindow::noAutoLogin() const
{
    return m_noAutoLogin;
}

bool LoginWindow::initHeader()
{
    m_close = new EkImageButton(this);
    m_close->setObjectName(QStringLiteral("loginCloseButton"));
    if (!m_close->setPictures(LoginImages + QStringLiteral("closeNormal.png"), LoginImages + QStringLiteral("closePressed.png"),
            LoginImages + QStringLiteral("closeHover.png"))) {
        logFailure(QStringLiteral("LoginWindow::_initHeader : m_pBntClose->setPictures false"),
            QStringLiteral("LoginWindow::_initHeader : m_pBntClose->setPictures false"));
        return false;
    }
    m_close->setFixedSize(m_close->sizeHint());
    connect(m_close, &EkImageButton::sigClicked, this, &LoginWindow::onClose);

    m_minimise = new EkImageButton(this);
    m_minimise->setObjectName(QStringLiteral("loginMinimizeButton"));
    if (!m_minimise->setPictures(LoginImages + QStringLiteral("minimizeNormal.png"),
            LoginImages + QStringLiteral("minimizePressed.png"), LoginImages + QStringLiteral("minimizeHover.png"))) {
        logFailure(QStringLiteral("LoginWindow::_initHeader : m_pBntMinimize->setPictures false"),
            QStringLiteral("LoginWindow::_initHeader : m_pBntMinimize->setPictures false"));
        return false;
    }
    m_minimise->setFixedSize(m_minimise->sizeHint());
    connect(m_minimise, &EkImageButton::sigClicked, this, &LoginWindow::onMinimise);

    // Built only after both picture sets have loaded, so an early return leaves m_header null,
    // which the constructor tests. The stretch pushes the buttons to the right.
    m_header = new QHBoxLayout;
    m_header->addStretch(1);
    m_header->addWidget(m_minimise);
    m_header->addWidget(m_close);
    m_header->setSpacing(0);
    return true;
}

void LoginWindow::onMinimise()
{
    // Hidden, the window comes back through the tray; without a tray it could not come back.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

void LoginWindow::onSwitchToLogining()
{
    // The signals are connected before m_pages is made, so it is tested here. If the page is
    // already showing, nothing happens and the spinner is not started again.
    if (!m_pages || !m_logining || m_pages->currentWidget() == m_logining)
        return;
    if (QPropertyAnimation *spinner = m_logining->spinnerAnimation())
        spinner->start();
    m_pages->setCurrentWidget(m_logining);
}

void LoginWindow::onSwitchToLogin()
{
    if (!m_pages || !m_form || m_pages->currentWidget() == m_form)
        return;
    // Stopped before the page is hidden, so the animation does not go on running unseen.
    if (QPropertyAnimation *spinner = m_logining ? m_logining->spinnerAnimation() : nullptr)
        spinner->stop();
    m_pages->setCurrentWidget(m_form);
}

void LoginWindow::onClose()
{
    // Ends the application's event loop rather than only closing this window.
    QCoreApplication::quit();
}

void LoginWindow::mousePressEvent(QMouseEvent *event)
{
    m_dragging = true;
    // Kept in screen coordinates: a position relative to the window would change as the window
    // itself moves.
    m_lastMousePos = event->globalPos();
}

void LoginWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // Moves by the step since the last event. From (100, 100), a pointer going from (150, 120) to
    // (160, 125) puts the window at (110, 105).
    move(pos() + event->globalPos() - m_lastMousePos);
    m_lastMousePos = event->globalPos();
}

void LoginWindow::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}
