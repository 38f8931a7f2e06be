#pragma once

#include <QByteArray>
#include <QObject>
#include <QVariantMap>

// Employee pictures through the peer: JSON carries no bytes inside a map, so the picture goes in
// and comes out as its own (base64) argument.
class PeerPictures : public QObject
{
    Q_OBJECT
public:
    explicit PeerPictures(QObject *parent = nullptr);

    // EkEnterprise::editEmpPic with the picture's bytes as "name".
    Q_INVOKABLE void editEmpPic(QVariantMap map, const QByteArray &picture);

signals:
    // EkEnterprise::recvEmpPic with its "name" bytes taken out of the map.
    void recvEmpPic(QVariantMap map, QByteArray name);
};
