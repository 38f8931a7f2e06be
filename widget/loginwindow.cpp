#include "loginwindow.h"

#include "core.h"
#include "csystemtrayicon.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

LoginWindow::LoginWindow(bool noAutoLogin, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_noAutoLogin(noAutoLogin)
{
    setObjectName(QStringLiteral("loginWindow"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("Ekvo"));
    resize(470, 400);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }

    auto *close = new QPushButton(QStringLiteral("×"), this);
    close->setObjectName(QStringLiteral("loginCloseButton"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setFlat(true);
    // Without a tray host this is the only way out.
    connect(close, &QPushButton::clicked, this, [] {
        if (CSystemTrayIcon *tray = Core::getInstance()->getSystemTrayIcon())
            tray->slot_onQuit();
    });

    auto *title = new QLabel(QStringLiteral("Ekvo企业版"), this);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setAlignment(Qt::AlignCenter);

    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch(2);
}

LoginWindow::~LoginWindow() = default;

bool LoginWindow::noAutoLogin() const
{
    return m_noAutoLogin;
}
