#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One function of the application catalogue.
struct DevFuncEntry
{
    qint32 id = 0;
    QByteArray caption;
    QByteArray memo;
    QByteArray url;
    QByteArray icon; // the icon's name
    quint8 itype = 1; // 3: the title row of a built-in function type
    quint8 functype = 0;
    quint8 mode = 0;
    quint8 istatus = 1; // 2: withdrawn
    QByteArray parameter; // JSON text with the category ("funtypecode", "funtypename", "funtypeorder")
    QByteArray color; // the tile colour of the icon, "#rrggbb"
    double changed = 0; // day number of the last change
    bool homePage = false; // on the home page of an account that has stored no selection
};

// The application catalogue that every organisation of the stand-in offers: the title rows of
// the office functions (types 1 to 5 and 9), the cloud disk and one web application (a page of the
// stand-in's own web site), in two categories. The usual entries, all but the calendar, make the
// home page of an account that has stored none. Tests add, change and withdraw entries through the
// control channel (`catalogue <json>`); each change carries a day number later than any before, so
// that the next fetch brings it alone.
class DevFuncCatalogue
{
public:
    DevFuncCatalogue();

    // The entries changed after a day number, in catalogue order.
    QList<const DevFuncEntry *> changedAfter(double after) const;
    // The entry whose icon has that name; null when none.
    const DevFuncEntry *withIcon(const QByteArray &icon) const;
    // {"op": "add"|"change"|"delete", "id", and for add and change any of "caption", "memo",
    // "url", "icon", "itype", "functype", "mode", "color", "funtypecode", "funtypename",
    // "funtypeorder"}; answers {"catalogue": op, "id", "changed"} or {"error"}.
    QJsonObject apply(const QJsonObject &command);
    // The home page of an account that has stored none, as the client stores one:
    // {"data": [{"funid": "1", "orderid": "1"}, ...]}.
    QByteArray defaultHomePage() const;
    // Points the web application at the stand-in's web site on that port.
    void placeOnSite(quint16 sitePort);

    static const char *const kSitePagePath;

private:
    double stamp();
    static void fill(DevFuncEntry &entry, const QJsonObject &values);
    DevFuncEntry *find(qint32 id);

    QList<DevFuncEntry> m_entries;
    double m_lastStamp = 0;
};
