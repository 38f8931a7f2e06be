#include "singleapplication.h"

#include "core.h"
#include "csystemtrayicon.h"
#include "eklog.h"
#include "shellplatform.h"
#include "shellteardown.h"
#include "utils.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {
const int ConnectWaitMs = 100;
const int ReadWaitMs = 200;
const int IntervalMs = 1000;
// How long a start waits for its turn to decide (another copy deciding the same).
const int LockWaitMs = 10000;
} // namespace

SingleApplication::SingleApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    m_serverName = ShellPlatform::singleInstanceName(QFileInfo(applicationFilePath()).fileName());
    m_collectTimer.setInterval(IntervalMs);
    m_startAgainTimer.setInterval(IntervalMs);
    initLocalConnection();
    installEventFilter(this);
}

SingleApplication::~SingleApplication()
{
    // Windows hidden from here on are no activity: the timer ends with this object.
    removeEventFilter(this);
    m_collectTimer.stop();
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

bool SingleApplication::anotherCopyAnswers() const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName, QIODevice::ReadWrite);
    return socket.waitForConnected(ConnectWaitMs);
}

QString SingleApplication::lockFile() const
{
    // A bare server name lives in the temporary folder, as QLocalServer puts it.
    const QString path = m_serverName.contains(QLatin1Char('/')) ? m_serverName : QDir::temp().filePath(m_serverName);
    return path + QStringLiteral(".lock");
}

void SingleApplication::initLocalConnection()
{
    m_running = false;
    // Copies starting together take turns: each asks whether one answers and, when none does,
    // listens before the next asks. Without the turns two copies both found none, and the later
    // one took the name over as if it were left behind.
    QLockFile turn(lockFile());
    if (!turn.tryLock(LockWaitMs))
        EkLog_Warning(QStringLiteral("eksdk"), QStringLiteral("single instance: no turn within %1 ms").arg(LockWaitMs));
    if (anotherCopyAnswers()) {
        m_running = true;
        return;
    }
    m_localServer = new QLocalServer(this);
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_localServer, &QLocalServer::newConnection, this, &SingleApplication::onNewLocalConnection);
    if (!m_localServer->listen(m_serverName) && m_localServer->serverError() == QAbstractSocket::AddressInUseError) {
        // Nothing answered in our turn: left behind by a copy that ended abnormally.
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
    // Before the set-up has ended (a knock may come while it runs) the warning waits for it.
    if (!m_globalInitDone) {
        m_startAgainPending = true;
        return;
    }
    warnStartAgain();
}

void SingleApplication::warnStartAgain()
{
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
    m_globalInitDone = true;
    emit globalInitDone();
    if (m_startAgainPending) {
        m_startAgainPending = false;
        warnStartAgain();
    }
}

bool SingleApplication::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::Show:
    case QEvent::Hide:
        m_collectDue = true;
        if (m_globalInitDone && !m_collectTimer.isActive())
            m_collectTimer.start();
        break;
    default:
        break;
    }
    return QApplication::eventFilter(watched, event);
}

void SingleApplication::onCollectGarbage()
{
    if (!m_collectDue) {
        m_collectTimer.stop();
        return;
    }
    m_collectDue = false;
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
