#pragma once

#include "csqltablemodel.h"

#include <QVariantMap>

// Locations of location messages (table mapmsg), one per record: category 0 a msgrecord id,
// 1 a circlemsg id.
class MapMsgTableModel : public CSqlTableModel
{
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        LoginEkidRole,
        MsgIdRole,
        AddressRole,
        LatitudeRole,
        LongitudeRole,
        CategoryRole,
        OrgIdRole,
    };

    MapMsgTableModel(QSqlDatabase db, QObject *parent);

    QHash<int, QByteArray> roleNames() const override;

    void addMapMsg(int msgid, const QString &address, const QString &latitude, const QString &longitude, int category);
    // {"address", "latitude", "longitude"} of the logged-in account's row; empty when there is none.
    QVariantMap getMapMsg(int msgid, int category);
};
