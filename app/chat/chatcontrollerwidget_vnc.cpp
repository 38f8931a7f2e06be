// Remote-desktop requests over chat, and the location pictures and map page.
#include "chatcontrollerwidget.h"

#include "chatrecordrules.h"
#include "ekvnc.h"
#include "locationmap.h"
#include "messagestore.h"
#include "utils.h"

#include <QFileInfo>

using EKSDK_NAMESPACE::EkMessageArgs;
using EKSDK_NAMESPACE::EkVnc;

namespace {
// Compared with the first entry of a message's extra list, exactly and with its case.
const QString RefusedCommand = QStringLiteral("refused");
} // namespace

QVariantMap ChatControllerWidget::startVncViewer(QString peerEkid)
{
    return EkVnc::getInstance()->startVncViewer(peerEkid);
}

QVariantMap ChatControllerWidget::startVncHelp(QString peerEkid)
{
    return EkVnc::getInstance()->startVncHelp(peerEkid);
}

void ChatControllerWidget::startVnc(QString peerEkid, QString ip, QString port)
{
    EkVnc::getInstance()->startVnc(peerEkid, ip, port);
}

void ChatControllerWidget::stopVnc(QString peerEkid, QString ip, QString port)
{
    EkVnc::getInstance()->stopVnc(peerEkid, ip, port);
}

void ChatControllerWidget::stopVncViewer(QString key, QString peerEkid)
{
    EkVnc::getInstance()->stopVncViewer(key, peerEkid);
}

// Passes the consent on first and then tells the views. The command map has the same keys as in
// _onGetVncMessage, so one handler can read both, but the name is left empty here.
void ChatControllerWidget::agreeVncHelp(QString peerEkid, QString ip, QString port)
{
    EkVnc::getInstance()->agreeVncHelp(peerEkid, ip, port);
    emit sigVncRequire(peerEkid, true);
    emit vncCmd(QVariantMap { { QStringLiteral("cmd"), QStringLiteral("agree") }, { QStringLiteral("ip"), ip },
        { QStringLiteral("port"), port }, { QStringLiteral("name"), QString() },
        { QStringLiteral("ekid"), peerEkid } });
}

// Stores the message, then passes its command on to the views. Nothing is emitted when storing
// gave no record, and -1 is returned. The extra list holds command, address and port in that
// order; an entry that is missing is read as an empty text, so a list with just "refused" still
// gives a complete map.
int ChatControllerWidget::_onGetVncMessage(EkMessageArgs args)
{
    bool duplicate = false;
    const int id = _storeReceived(args, &duplicate);
    if (id <= 0)
        return -1;
    // A message without a command stays in the history and its record number is returned, but
    // there is nothing to tell the views.
    if (args.extraList.isEmpty())
        return id;
    const QString peer = ChatRecordRules::ekidText(args.contact.ekid);
    const QString cmd = args.extraList.value(0);
    emit vncCmd(QVariantMap { { QStringLiteral("cmd"), cmd }, { QStringLiteral("ip"), args.extraList.value(1) },
        { QStringLiteral("port"), args.extraList.value(2) },
        { QStringLiteral("name"), MessageStore::employeeName(peer) }, { QStringLiteral("ekid"), peer } });
    // Only the panel of the colleague who refused closes.
    if (cmd == RefusedCommand)
        emit sigVncFinished(peer);
    return id;
}

// A viewer task (it has a key) closes only its own panel, which follows vncFinished, and ends the
// remote-control servers this program started; the end of a server (no key) ends nothing more, so
// ending the servers never sets itself off again.
void ChatControllerWidget::slot_onProcessFinished(QString key, QString cmd, QString result, QString exitCode)
{
    emit vncFinished(key, cmd, result, exitCode);
    if (key.isEmpty())
        return;
    EkVnc *vnc = EkVnc::getInstance();
    // Servers are ended by file name, without the folder: a setting of "/usr/bin/x11vnc" gives
    // "x11vnc".
    vnc->killAll(QFileInfo(vncServerProgram()).fileName());
}

// Reads the remote desktop program from the settings. A missing or blank entry gives x11vnc, and
// spaces around a name are cut off, so the result is not empty.
QString ChatControllerWidget::vncServerProgram()
{
    const QString program
        = Utils::getInstance()->readConfig(QStringLiteral("server"), QStringLiteral("remotedesktop")).toString();
    return program.trimmed().isEmpty() ? QStringLiteral("x11vnc") : program.trimmed();
}

bool ChatControllerWidget::findMapImage(QString latitude, QString longitude)
{
    return LocationMap::findImage(latitude, longitude);
}

QString ChatControllerWidget::getMapImage(QString latitude, QString longitude)
{
    return LocationMap::imageSource(latitude, longitude);
}

QString ChatControllerWidget::getMapImageDir()
{
    return LocationMap::imageDir();
}

void ChatControllerWidget::openMap(QString strAddress, QString strLatitude, QString strLongitude)
{
    LocationMap::openPage(strAddress, strLatitude, strLongitude);
}
