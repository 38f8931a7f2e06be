// Server-side history, location pictures and the map page.
#include "chatcontroller.h"

#include "chatrecordrules.h"
#include "core.h"
#include "csystemtrayicon.h"
#include "datamanager.h"
#include "ekmessage.h"
#include "ekroammsgthread.h"
#include "messagelistcontroller.h"
#include "messagestore.h"
#include "msgrecordlistmodel.h"
#include "msgrecordtablemodel.h"
#include "utils.h"
#include "windowcontroller.h"
#include "windowmanager.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QScreen>
#include <QUrl>
#include <QWindow>

namespace {

const QString MapGroup = QStringLiteral("map");
// The outside map service: its hosts and keys are settings of group "map".
const QString DefaultStaticHost = QStringLiteral("https://restapi.amap.com");
const QString DefaultStaticKey = QStringLiteral("5f6b1e0c2a9d4e7b8c3f1a2d6e9b0c47");
const QString DefaultScriptHost = QStringLiteral("https://webapi.amap.com");
const QString DefaultScriptKey = QStringLiteral("a7c2e9f14b3d8e6f0c5a1b9d2e7f4c38");

QString mapSetting(const QString &key, const QString &fallback)
{
    return Utils::getInstance()->readConfig(key, MapGroup, fallback).toString();
}

// A coordinate as the map names use it; empty when the text is no finite number in range.
QString coordinate(const QString &text, double limit)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && qAbs(value) <= limit ? QString::number(value, 'f', 6) : QString();
}

} // namespace

void ChatController::getRoamMessage(QVariantMap varent)
{
    m_pMessage->getRoamMessage(varent);
}

int ChatController::addRecvedRoamMsg(QVariantMap map)
{
    const QString from = map.value(QStringLiteral("fromekid")).toString();
    const QString peer = from == MessageStore::ownEkid() ? map.value(QStringLiteral("toekid")).toString() : from;
    map.insert(QStringLiteral("read"), ChatRecordRules::readOnArrival(map.value(QStringLiteral("msgtype")).toInt(),
                                           _windowOpen(peer, map.value(QStringLiteral("uuid")).toString())));
    MsgRecordTableModel *records = MessageStore::recordModel();
    return records ? records->addRecvedRoamMsg(map) : -1;
}

int ChatController::updateRecvedRoamMsg(QVariantMap map)
{
    MsgRecordTableModel *records = MessageStore::recordModel();
    return records ? records->updateRecvedRoamMsg(map) : -1;
}

bool ChatController::_windowOpen(const QString &peer, const QString &deviceUuid) const
{
    const QString key = _windowKey(peer, deviceUuid);
    QMutexLocker lock(&m_openWindowsMutex);
    return m_openWindows.contains(key);
}

// The history threads cannot ask the windows: the GUI thread tells them which are open.
void ChatController::_rememberOpenWindows()
{
    const QStringList keys = WindowController::getInstance()->getChatWindowManager()->getKeys();
    QMutexLocker lock(&m_openWindowsMutex);
    m_openWindows = QSet<QString>(keys.cbegin(), keys.cend());
}

void ChatController::slot_onGetRoamMessage(QVariantMap msg)
{
    if (msg.value(QStringLiteral("result")).toInt() != 0)
        return;
    _rememberOpenWindows();
    auto *thread = new EkRoamMsgThread(
        [this](const QString &peer, const QString &device) { return _windowOpen(peer, device); });
    m_roamThreads.append(thread);
    connect(thread, &QThread::finished, this, &ChatController::slot_onManageRoamMsgFinished);
    connect(thread, &EkRoamMsgThread::sig_getRoamFileMsg, this, &ChatController::slot_onGetRoamFileMsg);
    connect(thread, &EkRoamMsgThread::sig_updateRelatedModel, this, &ChatController::slot_onGetRoamMsgTreadFinished);
    thread->startManageRoamMsgThread(msg);
}

void ChatController::slot_onManageRoamMsgFinished()
{
    auto *thread = qobject_cast<EkRoamMsgThread *>(sender());
    if (!thread)
        return;
    m_roamThreads.removeOne(thread);
    delete thread;
}

void ChatController::slot_onGetRoamMsgTreadFinished(QString ekid)
{
    _reloadViews(ekid);
    emit _chatModel(ekid)->sigUpdateList();
    MessageListController::getInstance()->updateOneIndexOfModel(ekid, 0, false);
    MessageListController::getInstance()->updateOneIndexOfModel(ekid, 0, true);
    _startGlitter();
}

QString ChatController::getMapImageDir()
{
    return DataManager::getInstance()->getMapDir();
}

QString ChatController::mapImageFile(QString latitude, QString longitude)
{
    const QString lat = coordinate(latitude, 90);
    const QString lng = coordinate(longitude, 180);
    if (lat.isEmpty() || lng.isEmpty())
        return QString();
    return getMapImageDir() + QLatin1Char('/') + lat + lng + QStringLiteral(".png");
}

bool ChatController::findMapImage(QString latitude, QString longitude)
{
    const QString path = mapImageFile(latitude, longitude);
    QFile file(path);
    return !path.isEmpty() && file.open(QIODevice::ReadOnly);
}

QString ChatController::getMapImage(QString latitude, QString longitude)
{
    const QString lat = coordinate(latitude, 90);
    const QString lng = coordinate(longitude, 180);
    if (lat.isEmpty() || lng.isEmpty())
        return QString();
    if (findMapImage(lat, lng))
        return QUrl::fromLocalFile(mapImageFile(lat, lng)).toString();
    const QString location = lng + QLatin1Char(',') + lat;
    return mapSetting(QStringLiteral("staticHost"), DefaultStaticHost) + QStringLiteral("/v3/staticmap?location=")
        + location + QStringLiteral("&zoom=15&size=150*150&markers=mid,,A:") + location + QStringLiteral("&key=")
        + mapSetting(QStringLiteral("staticKey"), DefaultStaticKey);
}

QString ChatController::writeMapPage(const QString &strAddress, const QString &strLatitude, const QString &strLongitude)
{
    const QString lat = coordinate(strLatitude, 90);
    const QString lng = coordinate(strLongitude, 180);
    if (lat.isEmpty() || lng.isEmpty())
        return QString();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->availableSize() : QSize(1024, 768);
    // The address is the peer's text: it goes in escaped, and the script reads it as text.
    const QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>位置</title>\n"
        "<style>html,body{margin:0;padding:0}#map{width:%1px;height:%2px}</style>\n"
        "<script src=\"%3/maps?v=1.4.15&key=%4\"></script></head>\n"
        "<body><div id=\"map\"></div><div id=\"address\">%5</div>\n<script>\n"
        "var map = new AMap.Map('map', {zoom: 15, center: [%6, %7]});\n"
        "var marker = new AMap.Marker({position: [%6, %7], map: map});\n"
        "marker.setLabel({content: document.getElementById('address').innerHTML});\n"
        "</script></body></html>\n")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(mapSetting(QStringLiteral("scriptHost"), DefaultScriptHost).toHtmlEscaped(),
                                 QString::fromLatin1(
                                     QUrl::toPercentEncoding(mapSetting(QStringLiteral("scriptKey"), DefaultScriptKey))),
                                 strAddress.toHtmlEscaped(), lng, lat);
    QFile file(getMapImageDir() + QStringLiteral("/map.html"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(page.toUtf8()) < 0)
        return QString();
    return file.fileName();
}

void ChatController::openMap(QString strAddress, QString strLatitude, QString strLongitude)
{
    const QString page = writeMapPage(strAddress, strLatitude, strLongitude);
    if (!page.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}
