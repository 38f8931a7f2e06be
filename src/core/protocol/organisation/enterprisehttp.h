#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

EKSDK_BEGIN_NAMESPACE

class FlatJsonObject;

// The organisation HTTP service: its address (the sub-server's host, the port and access GUID of
// config.ini) and the form of its queries and replies, shared by every query of the service.
// Settings: "orghttp/port" (default 2339) and "orghttp/guid" (default the service's own GUID).
class EKSDK_PRIVATE_EXPORT EnterpriseHttp
{
public:
    // Query items in order: key, then the plain (not encoded) value.
    using Parameters = QList<QPair<QString, QString>>;

    static QString builtInGuid();
    static quint16 builtInPort();
    // The settings, read at each call; a value that is empty or not a port gives the default.
    static QString guid();
    static quint16 port();

    // http://<sub-server host>:<port>/<path>?GUID=<guid>&<parameters>. Every key and value is
    // percent-encoded whole, so a value holding "&" or "=" stays one value; a "GUID" among the
    // parameters is left out.
    static QUrl url(const QString &path, const Parameters &parameters);

    // A query composed by the caller ("TYPE=1&EKID=101&..."), split at "&" and at the first "="
    // of each item, percent-encoded values decoded. False (one log line, method names it) when a
    // key occurs twice: a value that smuggled a second "&ORGID=" in would otherwise override it.
    static bool splitQuery(const QString &query, Parameters *out, const QString &method);

    // The reply body as one JSON object: "success" true gives the object, anything else (not
    // JSON, not an object, no "success") an empty object and false.
    static bool successfulReply(const QByteArray &body, QJsonObject *reply);
    // The reply's "Senddate" ("yyyy-MM-dd hh:mm:ss") as a day number; 0 when it is missing or
    // not in that form.
    static double sendDate(const QJsonObject &reply);

    // One entry map of a directory page from one element of its list, read from the document or
    // straight from the text (FlatJsonPage); sets the page's parent.
    struct EntryReader
    {
        std::function<QVariantMap(const QJsonObject &element, double lastDate, QString *parentNo)> fromDocument;
        std::function<QVariantMap(const FlatJsonObject &element, double lastDate, QString *parentNo)> fromText;
    };
    // The entries of a directory page as they are read, and the list they make: maps, or another
    // form that reads as the list of maps (QVariant::toList).
    class EntryList
    {
    public:
        virtual ~EntryList() = default;
        virtual void add(const QJsonObject &element, double lastDate, QString *parentNo) = 0;
        virtual void add(const FlatJsonObject &element, double lastDate, QString *parentNo) = 0;
        virtual int size() const = 0;
        // The entries read so far; the list is empty again.
        virtual QVariant take() = 0;
    };
    using EntryListMaker = std::function<std::unique_ptr<EntryList>()>;
    // Lists of the maps readEntry makes.
    static EntryListMaker mapEntries(const EntryReader &readEntry);
    // A directory page: {"result": -1} unless "success"; with "status" 100 "orgid", the entries
    // of the reply's replyListKey under mapListKey and "parentno" of the last; else "message".
    // False for an empty body, which reports nothing.
    static bool directoryPage(const QByteArray &body, const QString &replyListKey, const QString &mapListKey,
        const EntryListMaker &makeList, QVariantMap *page);
    // The page of an answer aborted past its bound (EkReplyLimit): {"result": -1, "tooLarge":
    // true}, with "partsDropped" when parts of it were handed on.
    static QVariantMap tooLargePage(bool partsHanded);
    // The page of a query that brought no answer at all (DirectoryRetries): {"result": -1,
    // "unreached": true}.
    static QVariantMap unreachedPage();
};

EKSDK_END_NAMESPACE
