/*
 * Keeps a fixed set of application entries in memory, seeded by the constructor, and answers
 * queries on it by change time, icon name or id. Edits come in through apply(), which finds the
 * entry, fills in the given fields and stamps it; a deleted entry stays in the list with a status.
 * Pointers returned by the lookups point into m_entries, so use them before the next edit: adding
 * an entry can move the list's storage.
 */
#include "devfunccatalogue.h"

#include "ekutils.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

using EKSDK_NAMESPACE::EkUtils;

namespace {

// The day the catalogue was made: the seeded entries' change time.
double seedTime()
{
    return EkUtils::datetimeToDouble(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
}

// The JSON text kept in an entry's parameter field, with the name read as UTF-8. category(1, "办公",
// 1) gives {"funtypecode":1,"funtypename":"办公","funtypeorder":1}.
QByteArray category(int code, const char *name, int order)
{
    const QJsonObject json { { QStringLiteral("funtypecode"), code },
        { QStringLiteral("funtypename"), QString::fromUtf8(name) }, { QStringLiteral("funtypeorder"), order } };
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// The web application's entry, whose address names the web site's port once it listens.
const qint32 SitePageId = 8;

// Builds a seeded entry; istatus is not a parameter, so it keeps its default of 1, not withdrawn.
DevFuncEntry entry(qint32 id, const char *caption, const char *memo, const char *url, const char *icon, quint8 itype,
    quint8 functype, quint8 mode, const QByteArray &parameter, const char *color, bool homePage = true)
{
    DevFuncEntry e;
    e.id = id;
    e.caption = caption;
    e.memo = memo;
    e.url = url;
    e.icon = icon;
    e.itype = itype;
    e.functype = functype;
    e.mode = mode;
    e.parameter = parameter;
    e.color = color;
    e.changed = seedTime();
    e.homePage = homePage;
    return e;
}

} // namespace

const char *const DevFuncCatalogue::kSitePagePath = "/apps/portal.html";

DevFuncCatalogue::DevFuncCatalogue()
    : m_lastStamp(seedTime())
{
    const QByteArray office = category(1, "办公", 1);
    const QByteArray apps = category(2, "应用", 2);
    // The order here is the order in which changedAfter() and defaultHomePage() list the entries;
    // apply() appends later ones at the end.
    m_entries = {
        entry(1, "项目计划", "计划与进度", "", "plan", 3, 1, 0, office, "#3a8ee6"),
        entry(2, "日程任务", "日程与任务", "", "schedule", 3, 2, 0, office, "#e6a23c"),
        entry(3, "工作日志", "每日的工作记录", "", "diary", 3, 3, 0, office, "#67c23a"),
        entry(4, "便签", "随手记", "", "note", 3, 4, 0, office, "#909399"),
        entry(5, "企业网盘", "共享文件", "http://127.0.0.1/disk", "disk", 1, 0, 1, apps, "#f56c6c"),
        entry(6, "组织通知", "通知与签收", "", "notice", 3, 5, 0, office, "#54b3e1"),
        entry(7, "日历", "共享日历", "", "calendar", 3, 9, 0, office, "#8e6fd8", false),
        entry(SitePageId, "企业主页", "公司网站", "", "portal", 1, 0, 1, apps, "#409eff"),
    };
}

QByteArray DevFuncCatalogue::defaultHomePage() const
{
    QJsonArray data;
    for (const DevFuncEntry &e : m_entries) {
        if (e.homePage && e.istatus != 2) {
            // The order number comes from the array's size before the append, so skipped entries
            // leave no gap: with the seeded list the calendar is left out and entry 8 gets orderid
            // 7.
            data.append(QJsonObject { { QStringLiteral("funid"), QString::number(e.id) },
                { QStringLiteral("orderid"), QString::number(data.size() + 1) } });
        }
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("data"), data } }).toJson(QJsonDocument::Compact);
}

void DevFuncCatalogue::placeOnSite(quint16 sitePort)
{
    if (DevFuncEntry *page = find(SitePageId))
        page->url = QStringLiteral("http://127.0.0.1:%1%2").arg(sitePort).arg(QLatin1String(kSitePagePath)).toUtf8();
}

// 1.0 / 86400 is one second in days. Three changes at the same moment T, with no recent change
// before them, get T, T + 1 s and T + 2 s. As m_lastStamp starts at the seed time, a change is
// later than the seeded entries even when the clock is behind them.
double DevFuncCatalogue::stamp()
{
    // One second later than the last change at least, so every change has a time of its own.
    m_lastStamp = qMax(EkUtils::datetimeToDouble(QDateTime::currentDateTime()), m_lastStamp + 1.0 / 86400);
    return m_lastStamp;
}

QList<const DevFuncEntry *> DevFuncCatalogue::changedAfter(double after) const
{
    QList<const DevFuncEntry *> changed;
    for (const DevFuncEntry &e : m_entries) {
        // Strictly later, so a client that sends back the newest day number it got does not
        // receive that entry again. Withdrawn entries are included: their istatus of 2 is how a
        // client learns of the withdrawal.
        if (e.changed > after)
            changed.append(&e);
    }
    return changed;
}

// The first match in catalogue order wins when entries share an icon name; withdrawn entries still
// match.
const DevFuncEntry *DevFuncCatalogue::withIcon(const QByteArray &icon) const
{
    for (const DevFuncEntry &e : m_entries) {
        if (e.icon == icon)
            return &e;
    }
    return nullptr;
}

// Finds withdrawn entries too, so their ids stay taken for "add".
DevFuncEntry *DevFuncCatalogue::find(qint32 id)
{
    for (DevFuncEntry &e : m_entries) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

// Overwrites only the fields whose keys are present, which lets "change" send a part of an entry.
// A text key with a value that is not a string empties the field.
void DevFuncCatalogue::fill(DevFuncEntry &e, const QJsonObject &values)
{
    const auto text = [&values](const char *key, QByteArray &field) {
        if (values.contains(QLatin1String(key)))
            field = values.value(QLatin1String(key)).toString().toUtf8();
    };
    const auto byte = [&values](const char *key, quint8 &field) {
        if (values.contains(QLatin1String(key)))
            field = quint8(values.value(QLatin1String(key)).toInt());
    };
    text("caption", e.caption);
    text("memo", e.memo);
    text("url", e.url);
    text("icon", e.icon);
    text("color", e.color);
    byte("itype", e.itype);
    byte("functype", e.functype);
    byte("mode", e.mode);
    // The category is replaced as a whole, and only when the code is given: a code without a name
    // and order gets an empty name and order 0.
    if (values.contains(QStringLiteral("funtypecode"))) {
        e.parameter = category(values.value(QStringLiteral("funtypecode")).toInt(),
            values.value(QStringLiteral("funtypename")).toString().toUtf8().constData(),
            values.value(QStringLiteral("funtypeorder")).toInt());
    }
}

QJsonObject DevFuncCatalogue::apply(const QJsonObject &command)
{
    const QString op = command.value(QStringLiteral("op")).toString();
    const qint32 id = command.value(QStringLiteral("id")).toInt();
    DevFuncEntry *existing = find(id);
    if (op == QLatin1String("add")) {
        // A missing or non-numeric id reads as 0 and is refused here.
        if (id <= 0 || existing)
            return { { QStringLiteral("error"), QStringLiteral("id taken or missing") } };
        DevFuncEntry added;
        added.id = id;
        added.color = "#888888";
        added.parameter = category(2, "应用", 2);
        fill(added, command);
        added.changed = stamp();
        m_entries.append(added);
        // Points at the stored copy, as the answer below reads the change time through this
        // pointer.
        existing = &m_entries.last();
    } else if (op == QLatin1String("change") && existing) {
        fill(*existing, command);
        existing->changed = stamp();
    } else if (op == QLatin1String("delete") && existing) {
        // The entry is marked, not removed; otherwise changedAfter() could not report the
        // withdrawal.
        existing->istatus = 2;
        existing->changed = stamp();
    } else {
        // Reached for an unknown operation and also for "change" or "delete" with an id that is
        // not in the list.
        return { { QStringLiteral("error"), QStringLiteral("unknown operation or entry") } };
    }
    return { { QStringLiteral("catalogue"), op }, { QStringLiteral("id"), id },
        { QStringLiteral("changed"), existing->changed } };
}
