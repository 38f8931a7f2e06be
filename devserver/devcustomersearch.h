#pragma once

#include "devhttpservice.h"

#include <QList>
#include <QString>

class DevServer;

// "searchcustomer" of the organisation HTTP service: the directory of client companies, searched
// by TYPE with a JSON PARAM: 0 {"param": text in name, contact, address, trade or phone},
// 1 {"orgname", "orgaddress", "trade"} (each given one must occur), 2 {"lng", "lat",
// "distance"} (kilometres from the place), 3 {} (recommendations: every company). PAGE (from 0)
// and PAGELIMIT cut one page. The query's account (EKID) must be logged in to its organisation
// (ORGID) on a live connection. Answer {"success", "status", "type", "customer": [companies]}:
// status 100 found, 101 none, 102 bad query, 103 not logged in.
class DevCustomerSearch
{
public:
    enum Status { Found = 100, NoneFound = 101, BadQuery = 102, NotLoggedIn = 103 };
    static constexpr int kDefaultPageLimit = 20;
    static constexpr int kMaxPageLimit = 100;

    struct Company
    {
        QString orgname;
        QString linkman;
        QString phone;
        QString orgaddress;
        QString orgregion;
        QString orgdept;
        QString orgjob;
        QString orgtrade;
        double lng = 0;
        double lat = 0;
    };

    // The seeded directory, by name.
    static const QList<Company> &companies();

    static void addTo(DevHttpService &service, DevServer &server);
    static DevHttpReply search(DevServer &server, const DevHttpRequest &request);

    // Great-circle distance in kilometres.
    static double distanceKm(double lng1, double lat1, double lng2, double lat2);
};
