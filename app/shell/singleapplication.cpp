#include "singleapplication.h"

#include "core.h"
#include "csystemtrayicon.h"
#include "eklog.h"
#include "shellplatform.h"
#include "shellteardown.h"
#include "utils.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
const int ConnectWaitMs = 100;
const int ReadWaitMs = 200;
const int IntervalMs = 1000;
} // namespace

SingleApplication::SingleApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    m_serverName = ShellPlatform::singleInstanceName(QFileInfo(applicationFilePath()).fileName());
    m_collectTimer.setInterval(IntervalMs);
    m_startAgainTimer.setInterval(IntervalMs);
    initLocalConnection();
}

SingleApplication::~SingleApplication()
{
    // Windows and the tray belong to the GUI, which ends with this object.
    if (!m_running) {
        Core::getInstance()->tearDown();
        ShellTeardown::beforeApplicationEnds();
    }
}

bool SingleApplication::isRunning()
{
    return m_running;
}

QQmlApplicationEngine *SingleApplication::engine()
{
    return &m_engine;
}

QString SingleApplication::serverName() const
{
    return m_serverName;
}

void SingleApplication::initLocalConnection()
{
    m_running = false;
    {
        QLocalSocket socket;
        socket.connectToServer(m_serverName, QIODevice::ReadWrite);
        if (socket.waitForConnected(ConnectWaitMs)) {
            m_running = true;
            return;
        }
    }
    m_localServer = new QLocalServer(this);
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_localServer, &QLocalServer::newConnection, this, &SingleApplication::onNewLocalConnection);
    if (!m_localServer->listen(m_serverName) && m_localServer->serverError() == QAbstractSocket::AddressInUseError) {
        // Left behind by a copy that ended abnormally.
        QLocalServer::removeServer(m_serverName);
        m_localServer->listen(m_serverName);
    }
    m_trayIcon = Core::getInstance()->getSystemTrayIcon();
    connect(&m_collectTimer, &QTimer::timeout, this, &SingleApplication::onCollectGarbage);
    connect(&m_startAgainTimer, &QTimer::timeout, this, &SingleApplication::onWarnStartAgain);
}

void SingleApplication::releaseInstance()
{
    if (!m_localServer)
        return;
    m_localServer->close();
    delete m_localServer;
    m_localServer = nullptr;
    emit instanceReleased();
}

void SingleApplication::onNewLocalConnection()
{
    QLocalSocket *connection = m_localServer ? m_localServer->nextPendingConnection() : nullptr;
    if (!connection)
        return;
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    connection->waitForReadyRead(ReadWaitMs);
    if (m_trayIcon)
        m_trayIcon->slot_onWarn();
    m_startAgainTimer.start(IntervalMs);
}

void SingleApplication::GlobalInitPlace()
{
    Utils::getInstance()->loadProxy();
    Core::getInstance()->init(&m_engine);
    m_trayIcon = Core::getInstance()->getSystemTrayIcon();
    EkLog_Debug(QStringLiteral("eksdk"), QStringLiteral("-------------EKVO START-------------------"));
    m_collectTimer.start(IntervalMs);
    emit globalInitDone();
}

void SingleApplication::onCollectGarbage()
{
    m_engine.collectGarbage();
}

void SingleApplication::onWarnStartAgain()
{
    while (m_localServer && m_localServer->hasPendingConnections())
        delete m_localServer->nextPendingConnection();
    if (m_trayIcon)
        m_trayIcon->slot_onOpenMainWindow();
    m_startAgainTimer.stop();
}
