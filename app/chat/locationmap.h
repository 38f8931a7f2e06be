#pragma once

#include <QString>
#include <QUrl>

// The location pictures and the map page of both chat controllers. A place is named by its
// latitude and longitude texts exactly as stored, and only when both are plain decimal numbers in
// range: anything else gets no picture, no request and no page. The outside map service's hosts
// (with their scheme) and its two keys are settings of group "map": staticHost, staticKey,
// scriptHost, scriptKey, siteHost (the marker sprite of the page) and placeHost (its place pages).
class LocationMap
{
public:
    // The text itself when it is a decimal number within limit, else empty.
    static QString coordinate(const QString &text, double limit);
    static QString imageDir();
    // <map folder>/<latitude><longitude>.png; empty when the place is not valid.
    static QString imageFile(const QString &latitude, const QString &longitude);
    // Whether the cached picture opens for reading.
    static bool findImage(const QString &latitude, const QString &longitude);
    // The static-map request of a place; invalid when the place is not valid.
    static QUrl staticMapUrl(const QString &latitude, const QString &longitude);
    // The cached picture's address, else the static-map request; empty when the place is not valid.
    static QString imageSource(const QString &latitude, const QString &longitude);
    // The page text of a place, the address escaped.
    static QString pageText(const QString &address, const QString &latitude, const QString &longitude);
    // Writes map.html into the map folder: its path, empty when the place is not valid or the file
    // cannot be written.
    static QString writePage(const QString &address, const QString &latitude, const QString &longitude);
    // Writes the page and has the desktop open it, as a page of the program's own (no question
    // before it); false when nothing was written or opened.
    static bool openPage(const QString &address, const QString &latitude, const QString &longitude);
    // The map service's own page of a place, latitude first: "<placeHost>/#!poi!!q=<lat>,<lng>&dev=0";
    // invalid when the place is not valid.
    static QUrl placePageUrl(const QString &latitude, const QString &longitude);
    // Has the desktop's browser open the place page; false when the place is not valid or the
    // desktop refused.
    static bool openPlacePage(const QString &latitude, const QString &longitude);
};
