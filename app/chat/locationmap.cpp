/*
 * Turns a latitude and longitude, passed as text, into map pictures and pages. Each builder first
 * puts both texts through coordinate() and yields an empty result if either fails, so bad input
 * reaches neither a file name, a URL nor the page script. A chat picture comes from the map folder
 * when it is stored there and from the static map service otherwise. The full map is either an
 * HTML page filled from a template, saved in that same folder and opened on the desktop, or the
 * place page of a web site. Hosts and keys come from the configuration, with built-in defaults.
 */
#include "locationmap.h"

#include "datamanager.h"
#include "desktopopener.h"
#include "utils.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrlQuery>

namespace {

const QString MapGroup = QStringLiteral("map");
// The static, script and site hosts carry no trailing slash, because a path that begins with one
// is appended to them directly.
const QString DefaultStaticHost = QStringLiteral("https://restapi.amap.com");
const QString DefaultStaticKey = QStringLiteral("5f6b1e0c2a9d4e7b8c3f1a2d6e9b0c47");
const QString DefaultScriptHost = QStringLiteral("https://webapi.amap.com");
const QString DefaultScriptKey = QStringLiteral("a7c2e9f14b3d8e6f0c5a1b9d2e7f4c38");
const QString DefaultSiteHost = QStringLiteral("https://lbs.amap.com");
const QString DefaultPlaceHost = QStringLiteral("https://m.amap.com");

// A setting that is missing, empty or only spaces yields the fallback, so clearing an entry
// restores the default. The configuration is read on every call; no value is kept here.
QString mapSetting(const QString &key, const QString &fallback)
{
    const QString value = Utils::getInstance()->readConfig(key, MapGroup, fallback).toString().trimmed();
    return value.isEmpty() ? fallback : value;
}

// The page's lines as the map service's script expects them: %1 the address, %2 and %3 the desktop's
// size, %4 the sprite host, %5 and %6 the script host and key, %7 the longitude and %8 the latitude.
const char *const PageLines[] = {
    "<!DOCTYPE html>",
    "<html>",
    "<head>",
    "<meta charset=\"utf-8\">",
    "<title>%1</title>",
    "<style>",
    "body { margin: 0; font: 13px/1.5 \"Microsoft YaHei\", \"Helvetica Neue\", \"Sans-Serif\"; min-height: 960px; "
    "min-width: 600px; }",
    ".my-map { margin: 0 auto; width: %2px; height: %3px; }",
    ".my-map .icon { background: url(%4/console/public/show/marker.png) no-repeat; }",
    ".my-map .icon-cir { height: 31px; width: 28px; }",
    ".my-map .icon-cir-blue { background-position: -11px -55px; }",
    "</style>",
    "</head>",
    "<body>",
    "<div id=\"wrap\" class=\"my-map\">",
    "<div id=\"mapContainer\"></div>",
    "</div>",
    "<script src=\"%5/maps?v=1.2&key=%6\"></script>",
    "<script>",
    "!function(){",
    "var infoWindow, map, level = 15,",
    "center = {lng: %7, lat:%8},",
    "features = [{type: \"Marker\", name: \"\", desc: \"\", color: \"blue\", icon: \"cir\", offset: {x: -9, y: -31}, "
    "lnglat: {lng: %7, lat:%8}}];",
    "function loadFeatures(){",
    "for(var feature, data, i = 0, len = features.length, j, jl, path; i < len; i++){",
    "data = features[i];",
    "switch(data.type){",
    "case \"Marker\":",
    "feature = new AMap.Marker({ map: map, position: new AMap.LngLat(data.lnglat.lng, data.lnglat.lat),",
    "zIndex: 3, extData: data, offset: new AMap.Pixel(data.offset.x, data.offset.y), title: data.name,",
    "content: '<div class=\"icon icon-' + data.icon + ' icon-'+ data.icon +'-' + data.color +'\"></div>' });",
    "break;",
    "case \"Polyline\":",
    "for(j = 0, jl = data.lnglat.length, path = []; j < jl; j++){",
    "path.push(new AMap.LngLat(data.lnglat[j].lng, data.lnglat[j].lat));",
    "}",
    "feature = new AMap.Polyline({ map: map, path: path, extData: data, zIndex: 2,",
    "strokeWeight: data.strokeWeight, strokeColor: data.strokeColor, strokeOpacity: data.strokeOpacity });",
    "break;",
    "case \"Polygon\":",
    "for(j = 0, jl = data.lnglat.length, path = []; j < jl; j++){",
    "path.push(new AMap.LngLat(data.lnglat[j].lng, data.lnglat[j].lat));",
    "}",
    "feature = new AMap.Polygon({ map: map, path: path, extData: data, zIndex: 1,",
    "strokeWeight: data.strokeWeight, strokeColor: data.strokeColor, strokeOpacity: data.strokeOpacity,",
    "fillColor: data.fillColor, fillOpacity: data.fillOpacity });",
    "break;",
    "default: feature = null;",
    "}",
    "if(feature){ AMap.event.addListener(feature, \"click\", mapFeatureClick); }",
    "}",
    "}",
    "function mapFeatureClick(e){",
    "if(!infoWindow){ infoWindow = new AMap.InfoWindow({autoMove: true}); }",
    "var extData = e.target.getExtData();",
    "infoWindow.setContent(\"<h5>\" + extData.name + \"</h5><div>\" + extData.desc + \"</div>\");",
    "infoWindow.open(map, e.lnglat);",
    "}",
    "map = new AMap.Map(\"mapContainer\", {center: new AMap.LngLat(center.lng, center.lat), level: level});",
    "new AMap.Buildings({map: map, zIndex: 2});",
    "loadFeatures();",
    "map.plugin([\"AMap.ToolBar\", \"AMap.OverView\", \"AMap.Scale\"], function(){",
    "map.addControl(new AMap.ToolBar);",
    "map.addControl(new AMap.OverView({isOpen: true}));",
    "map.addControl(new AMap.Scale);",
    "});",
    "}();",
    "</script>",
    "</body>",
    "</html>",
};

} // namespace

// Returns the text itself, not a reformatted number, so file names and URLs keep the sender's
// spelling: "39.90" and "39.9" lead to different picture files. An empty result means the text was
// rejected.
QString LocationMap::coordinate(const QString &text, double limit)
{
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,3}(\\.[0-9]{1,15})?$"));
    if (!decimal.match(text).hasMatch())
        return QString();
    // The limit is inclusive and holds for both signs: with 90, "-90" passes, while "91" matches
    // the pattern but is rejected here.
    return qAbs(text.toDouble()) <= limit ? text : QString();
}

QString LocationMap::imageDir()
{
    return DataManager::getInstance()->getMapDir();
}

// Both texts are joined without a separator, so 39.9 and 116.4 give "39.9116.4.png". Whatever
// stores a picture must use this same path, or findImage() will not see it.
QString LocationMap::imageFile(const QString &latitude, const QString &longitude)
{
    const QString lat = coordinate(latitude, 90);
    const QString lng = coordinate(longitude, 180);
    const QString folder = imageDir();
    if (lat.isEmpty() || lng.isEmpty() || folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + lat + lng + QStringLiteral(".png");
}

// Opens the file instead of testing that it exists, so a picture that cannot be read counts as
// absent. The content is not checked, and the file closes again on return.
bool LocationMap::findImage(const QString &latitude, const QString &longitude)
{
    const QString path = imageFile(latitude, longitude);
    QFile file(path);
    return !path.isEmpty() && file.open(QIODevice::ReadOnly);
}

QUrl LocationMap::staticMapUrl(const QString &latitude, const QString &longitude)
{
    const QString lat = coordinate(latitude, 90);
    const QString lng = coordinate(longitude, 180);
    if (lat.isEmpty() || lng.isEmpty())
        return QUrl();
    QUrl url(mapSetting(QStringLiteral("staticHost"), DefaultStaticHost) + QStringLiteral("/v3/staticmap"));
    // The service takes longitude first: latitude 39.9 and longitude 116.4 become "116.4,39.9".
    // The marker below reuses the string, so it sits at the picture's centre.
    const QString location = lng + QLatin1Char(',') + lat;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("location"), location);
    query.addQueryItem(QStringLiteral("zoom"), QStringLiteral("15"));
    query.addQueryItem(QStringLiteral("size"), QStringLiteral("150*150"));
    query.addQueryItem(QStringLiteral("markers"), QStringLiteral("mid,,A:") + location);
    query.addQueryItem(QStringLiteral("key"), mapSetting(QStringLiteral("staticKey"), DefaultStaticKey));
    url.setQuery(query);
    return url;
}

// With invalid coordinates findImage() fails and staticMapUrl() is empty, so the result is an
// empty string.
QString LocationMap::imageSource(const QString &latitude, const QString &longitude)
{
    if (findImage(latitude, longitude))
        return QUrl::fromLocalFile(imageFile(latitude, longitude)).toString();
    return staticMapUrl(latitude, longitude).toString();
}

QString LocationMap::pageText(const QString &address, const QString &latitude, const QString &longitude)
{
    const QString lat = coordinate(latitude, 90);
    const QString lng = coordinate(longitude, 180);
    if (lat.isEmpty() || lng.isEmpty())
        return QString();
    // This size stays in use when there is no desktop widget to ask.
    QRect desktop(0, 0, 1024, 768);
    if (QApplication::desktop())
        desktop = QApplication::desktop()->geometry();
    // Percent-encoding keeps the key a single query value in the script address; an "&" inside it
    // becomes "%26".
    const QString scriptKey = QString::fromLatin1(
        QUrl::toPercentEncoding(mapSetting(QStringLiteral("scriptKey"), DefaultScriptKey)));
    QStringList lines;
    for (const char *line : PageLines) {
        // The branches test the untouched template line and at most one runs, so an address that
        // itself contains "%7" is not filled in again. Host and key, like longitude and latitude,
        // go through one arg() call with two values, which also leaves percent signs inside those
        // values alone.
        QString text = QString::fromUtf8(line);
        if (text.contains(QLatin1String("%1")))
            text = text.arg(address.toHtmlEscaped());
        else if (text.contains(QLatin1String("%2")))
            text = text.arg(desktop.width()).arg(desktop.height());
        else if (text.contains(QLatin1String("%4")))
            text = text.arg(mapSetting(QStringLiteral("siteHost"), DefaultSiteHost).toHtmlEscaped());
        else if (text.contains(QLatin1String("%5")))
            text = text.arg(mapSetting(QStringLiteral("scriptHost"), DefaultScriptHost).toHtmlEscaped(), scriptKey);
        else if (text.contains(QLatin1String("%7")))
            text = text.arg(lng, lat);
        lines.append(text);
    }
    return lines.join(QLatin1Char('\n'));
}

// The file name is fixed, so each call replaces the page written before. Returns the path of the
// page, or an empty string if there is no page text, no folder or the write fails.
QString LocationMap::writePage(const QString &address, const QString &latitude, const QString &longitude)
{
    const QString page = pageText(address, latitude, longitude);
    const QString folder = imageDir();
    if (page.isEmpty() || folder.isEmpty())
        return QString();
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves the previous page intact.
    QSaveFile file(folder + QStringLiteral("/map.html"));
    if (!file.open(QIODevice::WriteOnly) || file.write(page.toUtf8()) < 0 || !file.commit())
        return QString();
    return file.fileName();
}

bool LocationMap::openPage(const QString &address, const QString &latitude, const QString &longitude)
{
    const QString page = writePage(address, latitude, longitude);
    return !page.isEmpty() && DesktopOpener::openOwnPage(page) == DesktopOpener::Opened;
}

// Here latitude comes first, the reverse of staticMapUrl(): 39.9 and 116.4 give the fragment
// "!poi!!q=39.9,116.4&dev=0".
QUrl LocationMap::placePageUrl(const QString &latitude, const QString &longitude)
{
    const QString lat = coordinate(latitude, 90);
    const QString lng = coordinate(longitude, 180);
    if (lat.isEmpty() || lng.isEmpty())
        return QUrl();
    QString host = mapSetting(QStringLiteral("placeHost"), DefaultPlaceHost);
    // Trailing slashes in the configured host are cut so that exactly one is added back below.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    QUrl url(host + QLatin1Char('/'));
    url.setFragment(QStringLiteral("!poi!!q=") + lat + QLatin1Char(',') + lng + QStringLiteral("&dev=0"));
    return url;
}

bool LocationMap::openPlacePage(const QString &latitude, const QString &longitude)
{
    const QUrl page = placePageUrl(latitude, longitude);
    // An empty URL is not valid, so rejected coordinates end here without a browser being opened.
    return page.isValid() && DesktopOpener::openWeb(page);
}
