/*
 * Maps text keys to windows and enters each inserted window in a list lent by its owner, which
 * several managers may share. Inserting places a new QML window relative to the last one listed,
 * records it and starts watching its destruction; removing undoes that, and forget cleans up after
 * a window that dies unregistered. Neither map nor list owns a window. The list has to be set
 * before the first insert, or windows are mapped without being listed or cascaded.
 */
#include "windowmanager.h"

#include "datamanager.h"
#include "ekglobal.h"
#include "utils.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace {
const int CascadeRoom = 512;
const int CascadeStepX = 30;
const int CascadeStepY = 45;
const QString QrcPrefix = QStringLiteral("qrc:///");
const QString QrcShortPrefix = QStringLiteral("qrc:/");

bool qmlInterface()
{
    return !Utils::getInstance()->widgetInterface();
}
} // namespace

WindowManager::WindowManager(QObject *parent)
    : QObject(parent)
{
}

WindowManager::~WindowManager() = default;

QString WindowManager::getKey(QVariant strKey)
{
    const QVariantMap peer = strKey.toMap();
    const QString ekid = peer.value(QStringLiteral("ekid")).toString();
    const QString uuid = peer.value(QStringLiteral("uuid")).toString();
    // One conversation per colleague whatever device wrote; only each other device of the user's
    // own gets a key of its own. The texts themselves, not a hash of them, so two peers never share
    // a key.
    if (uuid.isEmpty() || uuid == EKSDK_NAMESPACE::EkGlobal::getInstance()->uuid()
        || ekid != DataManager::getInstance()->myselfText())
        return ekid;
    // For example "1001" with the uuid "d2" gives "1001/d2".
    return ekid + QLatin1Char('/') + uuid;
}

QStringList WindowManager::getKeys()
{
    return m_windows.keys();
}

void WindowManager::insert(QString key, QObject *pWindow)
{
    if (!pWindow)
        return;
    // A window already listed, for instance under a second key, is not moved again. Placing comes
    // before appending, because the cascade starts from the list's last entry.
    if (m_pWindowList && !m_pWindowList->contains(pWindow)) {
        if (qmlInterface())
            placeInCascade(pWindow);
        m_pWindowList->append(pWindow);
    }
    m_windows.insert(key, pWindow);
    watch(pWindow);
}

void WindowManager::remove(QString key, QObject *pWindow)
{
    if (m_pWindowList)
        m_pWindowList->removeOne(pWindow);
    // A key taken over by a newer window stays with it.
    const auto mapped = m_windows.constFind(key);
    if (mapped != m_windows.constEnd() && mapped.value() == pWindow)
        m_windows.remove(key);
    // Still mapped under another key: still watched.
    if (pWindow && !m_windows.values().contains(pWindow))
        disconnect(pWindow, &QObject::destroyed, this, &WindowManager::forget);
}

bool WindowManager::contains(QString key)
{
    return m_windows.contains(key);
}

QObject *WindowManager::get(QString key)
{
    return m_windows.value(key, nullptr);
}

void WindowManager::setIco(QString key, QString path)
{
    if (QObject *window = get(key))
        applyIcon(window, path);
}

void WindowManager::applyIcon(QObject *window, const QString &path)
{
    const QIcon icon(iconFile(path));
    if (auto *quick = qobject_cast<QWindow *>(window))
        quick->setIcon(icon);
    else if (auto *widget = qobject_cast<QWidget *>(window))
        widget->setWindowIcon(icon);
}

void WindowManager::setWindowList(QList<QObject *> *windowList)
{
    m_pWindowList = windowList;
}

void WindowManager::clearHash()
{
    // List and destroyed connections stay, so windows that die later still leave the list through
    // forget.
    m_windows.clear();
}

QPoint WindowManager::cascadePosition(const QRect &last, int availableHeight)
{
    // With 1040 available, a last y of 528 still fits (528 + 512 = 1040) and the next window gets
    // y 573; from 529 on the cascade restarts at (30, 45).
    if (last.y() + CascadeRoom <= availableHeight)
        return { last.x() + CascadeStepX, last.y() + CascadeStepY };
    return { CascadeStepX, CascadeStepY };
}

QString WindowManager::iconFile(const QString &path)
{
    if (path.startsWith(QrcPrefix)) {
        QString resource = path;
        return resource.replace(QrcPrefix, QStringLiteral(":/"));
    }
    // QML writes resources as "qrc:/..." too.
    if (path.startsWith(QrcShortPrefix))
        return QLatin1Char(':') + path.mid(QrcShortPrefix.size() - 1);
    // Only a file: URL has a local path; other text gives an empty name and so an empty icon.
    return QDir::toNativeSeparators(QUrl(path).toLocalFile());
}

void WindowManager::placeInCascade(QObject *pWindow)
{
    auto *window = qobject_cast<QWindow *>(pWindow);
    if (!window || m_pWindowList->isEmpty())
        return;
    auto *last = qobject_cast<QWindow *>(m_pWindowList->last());
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!last || !screen)
        return;
    // A maximised window keeps its normal rectangle in "location".
    const QRect lastRect
        = last->visibility() == QWindow::Maximized ? last->property("location").toRect() : last->geometry();
    window->setPosition(cascadePosition(lastRect, screen->availableGeometry().height()));
}

void WindowManager::watch(QObject *pWindow)
{
    // A window mapped under two keys is still connected only once.
    connect(pWindow, &QObject::destroyed, this, &WindowManager::forget, Qt::UniqueConnection);
}

// A window destroyed without unregistering leaves no trace.
void WindowManager::forget(QObject *pWindow)
{
    // This runs while the object is being destroyed, so only its address may be compared, not its
    // members used.
    if (m_pWindowList)
        m_pWindowList->removeAll(pWindow);
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (it.value() == pWindow)
            it = m_windows.erase(it);
        else
            ++it;
    }
}
