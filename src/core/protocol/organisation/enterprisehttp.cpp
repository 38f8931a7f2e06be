/*
 * Builds the addresses of the service's queries and turns its replies into page maps. url() joins
 * the configured host, port and GUID with the caller's parameters, which splitQuery() can take
 * from a ready query text. directoryPage() first tries to read a body as flat text and falls back
 * to a full JSON document; both ways end in fillPage(), which checks the reply and passes its
 * elements to an EntryList made for that page.
 */
#include "enterprisehttp.h"

#include "eklog.h"
#include "ekutils.h"
#include "flatjson.h"
#include "sdkdatamanager.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrlQuery>

#include <utility>

EKSDK_BEGIN_NAMESPACE

namespace {
const char kGroup[] = "orghttp";
const char kGuidKey[] = "guid";
const char kPortKey[] = "port";
const char kGuidItem[] = "GUID";
const int kListed = 100;
const int kNotServed = -1;

QString encoded(const QString &text)
{
    // Also encodes "+", which QUrlQuery would leave as it is: "a+b" becomes "a%2Bb".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// "yyyy-MM-dd hh:mm:ss" as a day number; 0 when not in that form.
double dayOf(const QString &text)
{
    const QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return date.isValid() ? EkUtils::datetimeToDouble(date) : 0.0;
}

// This pair of overloads lets fillPage() run one loop over both kinds of element; a JSON element
// that is no object becomes an empty one.
QJsonObject objectOf(const QJsonValue &element)
{
    return element.toObject();
}

const FlatJsonObject &objectOf(const FlatJsonObject &element)
{
    return element;
}

// The page's map from a reply (a document's object or one read from the text) and its elements.
template <typename Reply, typename Elements>
void fillPage(const Reply &reply, const Elements &elements, const EnterpriseHttp::EntryListMaker &makeList,
    const QString &mapListKey, QVariantMap *page)
{
    // Without a true "success" the page gets "result" alone, with neither a list nor a message.
    if (!reply.value(QStringLiteral("success")).toBool(false)) {
        page->insert(QStringLiteral("result"), kNotServed);
        return;
    }
    const int status = reply.value(QStringLiteral("status")).toInt();
    page->insert(QStringLiteral("result"), status);
    if (status != kListed) {
        page->insert(QStringLiteral("message"), reply.value(QStringLiteral("message")).toVariant());
        return;
    }
    // Read once for the page, so its entries share one date.
    const double lastDate = dayOf(reply.value(QStringLiteral("Senddate")).toString());
    page->insert(QStringLiteral("orgid"), reply.value(QStringLiteral("orgid")).toInt());
    const std::unique_ptr<EnterpriseHttp::EntryList> entries = makeList();
    QString parentNo;
    for (const auto &element : elements)
        entries->add(objectOf(element), lastDate, &parentNo);
    // Must be asked before take(), which empties the list. A page without entries still gets its
    // empty list, but no "parentno".
    const bool any = entries->size() > 0;
    page->insert(mapListKey, entries->take());
    if (any)
        page->insert(QStringLiteral("parentno"), parentNo);
}

// Entries as maps.
class MapEntries : public EnterpriseHttp::EntryList
{
public:
    explicit MapEntries(EnterpriseHttp::EntryReader readEntry)
        : m_readEntry(std::move(readEntry))
    {
    }
    void add(const QJsonObject &element, double lastDate, QString *parentNo) override
    {
        m_entries.append(m_readEntry.fromDocument(element, lastDate, parentNo));
    }
    void add(const FlatJsonObject &element, double lastDate, QString *parentNo) override
    {
        m_entries.append(m_readEntry.fromText(element, lastDate, parentNo));
    }
    int size() const override { return m_entries.size(); }
    // std::exchange puts a new empty list in place, which a plain move would not promise.
    QVariant take() override { return std::exchange(m_entries, {}); }

private:
    EnterpriseHttp::EntryReader m_readEntry;
    QVariantList m_entries;
};
} // namespace

EnterpriseHttp::EntryListMaker EnterpriseHttp::mapEntries(const EntryReader &readEntry)
{
    // The lambda holds its own copy of the two readers, so the maker may outlive the argument;
    // each call gives a fresh list.
    return [readEntry] { return std::make_unique<MapEntries>(readEntry); };
}

QString EnterpriseHttp::builtInGuid()
{
    return QStringLiteral("9B2E5A10-E8C4-4F6D-B95A-C3E1D0F7A2B6");
}

quint16 EnterpriseHttp::builtInPort()
{
    return 2339;
}

QString EnterpriseHttp::guid()
{
    const QString value = DataManager::getValue(QLatin1String(kGuidKey), QLatin1String(kGroup)).toString().trimmed();
    return value.isEmpty() ? builtInGuid() : value;
}

quint16 EnterpriseHttp::port()
{
    const QVariant value = DataManager::getValue(QLatin1String(kPortKey), QLatin1String(kGroup));
    // An absent setting takes the default silently; one that is present but unusable, an empty
    // text included, is logged as well.
    if (!value.isValid())
        return builtInPort();
    bool isNumber = false;
    const uint number = value.toString().trimmed().toUInt(&isNumber);
    // The range is tested before narrowing to 16 bits: 70000 would otherwise turn into port 4464.
    if (!isNumber || number == 0 || number > 0xFFFF) {
        EkLog_Warning(QStringLiteral("eksdk"),
            QStringLiteral("EnterpriseHttp::port: orghttp/port is not a port number; %1 is used").arg(builtInPort()));
        return builtInPort();
    }
    return quint16(number);
}

QUrl EnterpriseHttp::url(const QString &path, const Parameters &parameters)
{
    QUrlQuery query;
    query.addQueryItem(QLatin1String(kGuidItem), encoded(guid()));
    for (const auto &item : parameters) {
        // Compared without regard to case, so a caller's "guid" is left out too and the item added
        // above stays the only one.
        if (item.first.compare(QLatin1String(kGuidItem), Qt::CaseInsensitive) != 0)
            query.addQueryItem(encoded(item.first), encoded(item.second));
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(DataManager::getInstance()->subServerHost.get());
    url.setPort(port());
    url.setPath(QLatin1Char('/') + path);
    url.setQuery(query);
    return url;
}

bool EnterpriseHttp::splitQuery(const QString &query, Parameters *out, const QString &method)
{
    // Filled locally and copied at the end, so *out keeps its old content when a query is refused.
    Parameters parameters;
    QSet<QString> keys;
    const QStringList items = query.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        // Only the first "=" divides an item: "A=b=c" gives the key "A" and the value "b=c". An
        // item without "=" is a key with an empty value.
        const int equals = item.indexOf(QLatin1Char('='));
        const QString key = QUrl::fromPercentEncoding((equals < 0 ? item : item.left(equals)).toUtf8());
        const QString value = equals < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        // Folded after decoding, so "ORGID" and "%6Frgid" count as the same key.
        const QString folded = key.toUpper();
        if (keys.contains(folded)) {
            // The line holds at most 32 characters of the key and nothing of the value.
            EkLog_Warning(QStringLiteral("eksdk"),
                QStringLiteral("%1: the query names %2 twice; not sent").arg(method, key.left(32)));
            return false;
        }
        keys.insert(folded);
        parameters.append({ key, value });
    }
    *out = parameters;
    return true;
}

bool EnterpriseHttp::successfulReply(const QByteArray &body, QJsonObject *reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    *reply = document.isObject() ? document.object() : QJsonObject();
    return reply->value(QStringLiteral("success")).toBool(false);
}

double EnterpriseHttp::sendDate(const QJsonObject &reply)
{
    return dayOf(reply.value(QStringLiteral("Senddate")).toString());
}

QVariantMap EnterpriseHttp::tooLargePage(bool partsHanded)
{
    QVariantMap page { { QStringLiteral("result"), -1 }, { QStringLiteral("tooLarge"), true } };
    if (partsHanded)
        page.insert(QStringLiteral("partsDropped"), true);
    return page;
}

QVariantMap EnterpriseHttp::unreachedPage()
{
    return { { QStringLiteral("result"), kNotServed }, { QStringLiteral("unreached"), true } };
}

bool EnterpriseHttp::directoryPage(const QByteArray &body, const QString &replyListKey, const QString &mapListKey,
    const EntryListMaker &makeList, QVariantMap *page)
{
    // *page is left untouched here.
    if (body.isEmpty())
        return false;
    FlatJsonPage text;
    if (text.read(body, replyListKey)) {
        fillPage(text.reply(), text.entries(), makeList, mapListKey, page);
        return true;
    }
    QJsonObject reply;
    // The returned flag is not needed: a body that is no JSON object leaves reply empty, and
    // fillPage() tests "success" again and gives "result" -1.
    successfulReply(body, &reply);
    fillPage(reply, reply.value(replyListKey).toArray(), makeList, mapListKey, page);
    return true;
}

EKSDK_END_NAMESPACE
