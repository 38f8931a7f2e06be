/*
 * Moves the picture bytes between the "name" entry of EkEnterprise's maps and a separate argument,
 * in both directions.
 */
#include "peerpictures.h"

#include "ekenterprise.h"

using EKSDK_NAMESPACE::EkEnterprise;

PeerPictures::PeerPictures(QObject *parent)
    : QObject(parent)
{
    connect(EkEnterprise::getInstance(), &EkEnterprise::recvEmpPic, this, [this](const QVariant &variant) {
        // A copy, so taking "name" out leaves the signal's own variant unchanged.
        QVariantMap map = variant.toMap();
        const QByteArray name = map.take(QStringLiteral("name")).toByteArray();
        emit recvEmpPic(map, name);
    });
}

void PeerPictures::editEmpPic(QVariantMap map, const QByteArray &picture)
{
    map.insert(QStringLiteral("name"), picture);
    EkEnterprise::getInstance()->editEmpPic(map);
}
