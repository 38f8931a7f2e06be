/*
 * Answers two directory queries over HTTP with JSON, one for departments and one for employees. A
 * request is parsed into a PageQuery whose error text records a bad parameter; checked() then
 * either gives the organisation or fills in the refusal, and both handlers return that refusal
 * before they collect any records. The records come from DevDirectory, are cut to the wanted page
 * and are given an edit type. Departments go out as a finished JSON object, while employees are
 * written as JSON text by a callback stored in the reply.
 */
#include "devdirectoryhttp.h"

#include "devdirectory.h"
#include "devserver.h"
#include "devsession.h"
#include "devstate.h"
#include "ekutils.h"

#include <QDateTime>
#include <QJsonArray>

using EKSDK_NAMESPACE::EkUtils;

// Both parses DATETIME and prints Senddate, so a client can send a Senddate back unchanged as its
// next DATETIME.
const char *const DevDirectoryHttp::kDateFormat = "yyyy-MM-dd hh:mm:ss";

namespace {

// The zeros of type and page lie outside the ranges readQuery() accepts, so they can stand for a
// parameter that was not given.
struct PageQuery
{
    int type = 0;
    quint32 ekid = 0;
    quint32 orgId = 0;
    QString deptNo;
    int limit = DevDirectoryHttp::kDefaultPageLimit;
    int page = 0; // 0: every record
    double since = 0;
    QString error; // what is wrong with the query; empty when nothing is
};

// Reads a whole number from lowest to highest, both included. An empty value gives the fallback
// without complaint; text that is no number or is out of range gives the fallback too, but sets
// error and replaces an earlier message. The fallback itself is not checked against the range,
// which lets TYPE and PAGE fall back to 0.
int numberOf(const DevHttpRequest &request, const QString &key, int fallback, int lowest, int highest, QString &error)
{
    const QString text = request.value(key);
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest) {
        error = QStringLiteral("bad %1").arg(key);
        return fallback;
    }
    return value;
}

PageQuery readQuery(const DevHttpRequest &request)
{
    PageQuery query;
    query.type = numberOf(request, QStringLiteral("TYPE"), 0, 1, 3, query.error);
    // An explicit TYPE=0 has already been reported as a bad TYPE, so only a missing one gets this
    // message.
    if (query.type == 0 && query.error.isEmpty())
        query.error = QStringLiteral("no TYPE");
    // toUInt() gives 0 for missing or malformed text, so a bad EKID or ORGID sets no error here
    // and is left to the lookups in organisationOf().
    query.ekid = request.value(QStringLiteral("EKID")).toUInt();
    query.orgId = request.value(QStringLiteral("ORGID")).toUInt();
    query.deptNo = request.value(QStringLiteral("DEPTNO"));
    query.limit = numberOf(request, QStringLiteral("PAGELIMIT"), DevDirectoryHttp::kDefaultPageLimit, 1,
        DevDirectoryHttp::kMaxPageLimit, query.error);
    // The upper bound keeps the offset in pageOf() within an int: (1048576 - 1) * 1000 is
    // 1048575000, below 2147483647.
    query.page = numberOf(request, QStringLiteral("PAGE"), 0, 1, 1 << 20, query.error);
    const QString date = request.value(QStringLiteral("DATETIME"));
    if (!date.isEmpty()) {
        const QDateTime moment = QDateTime::fromString(date, QString::fromLatin1(DevDirectoryHttp::kDateFormat));
        if (moment.isValid())
            query.since = EkUtils::datetimeToDouble(moment);
        else
            query.error = QStringLiteral("bad DATETIME");
    }
    return query;
}

// A refusal also goes out as HTTP 200 with success true; the status member is what sets it apart
// from a served answer.
DevHttpReply answer(int status, const QString &message)
{
    return { 200,
        { { QStringLiteral("success"), true }, { QStringLiteral("status"), status },
            { QStringLiteral("message"), message } } };
}

// The organisation, when the query's account is logged in to it on a live connection.
const DevOrganisation *organisationOf(DevServer &server, const PageQuery &query)
{
    const DevOrganisation *organisation = server.state().findOrganisation(query.orgId);
    if (!organisation)
        return nullptr;
    const auto account = organisation->accounts.constFind(query.ekid);
    if (account == organisation->accounts.constEnd() || !DevDirectory::isListed(*account))
        return nullptr;
    // The account's sessions may belong to different organisations; a single one in the queried
    // organisation is enough.
    for (const DevSession *session : server.sessionsOf(query.ekid)) {
        if (session->organisation() == query.orgId)
            return organisation;
    }
    return nullptr;
}

template <typename T> QList<T> pageOf(const QList<T> &all, const PageQuery &query)
{
    if (query.page == 0)
        return all;
    // Page 3 with a limit of 200 starts at index 400. For a page past the end mid() gives an empty
    // list, so the client gets an empty answer and no error.
    return all.mid((query.page - 1) * query.limit, query.limit);
}

// The served answer without its list.
QJsonObject servedBody(const PageQuery &query)
{
    // The orgid is stored as a double, which holds every 32-bit number exactly.
    return { { QStringLiteral("success"), true }, { QStringLiteral("status"), DevDirectoryHttp::Served },
        { QStringLiteral("Senddate"),
            QDateTime::currentDateTime().toString(QString::fromLatin1(DevDirectoryHttp::kDateFormat)) },
        { QStringLiteral("orgid"), double(query.orgId) } };
}

DevHttpReply served(const PageQuery &query, const QString &key, const QJsonArray &entries)
{
    QJsonObject body = servedBody(query);
    body.insert(key, entries);
    return { 200, body };
}

// A control character as JSON escapes it.
QByteArray escapedControl(uchar u)
{
    switch (u) {
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return "\\u00" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
}

// A JSON string as the compact writer gives it: quote, backslash and control characters escaped,
// the rest in UTF-8.
void appendString(QByteArray &out, const QString &text)
{
    out += '"';
    for (const char c : text.toUtf8()) {
        // Unsigned on purpose: where char is signed, a UTF-8 byte such as 0xE7 is negative and
        // would be taken for a control character below.
        const uchar u = uchar(c);
        if (u == '"' || u == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += escapedControl(u);
        } else {
            out += c;
        }
    }
    out += '"';
}

// The name is written as it stands, so it must need no escaping. The trailing comma is left for
// appendEmployee() to deal with.
void appendMember(QByteArray &out, const char *name, const QString &text)
{
    out += '"';
    out += name;
    out += "\":";
    appendString(out, text);
    out += ',';
}

// With qint64 the full range of a quint32 ekid is written without turning negative.
void appendMember(QByteArray &out, const char *name, qint64 number)
{
    out += '"';
    out += name;
    out += "\":";
    out += QByteArray::number(number);
    out += ',';
}

// One employee of the getorguser list as JSON text.
void appendEmployee(QByteArray &out, const DevAccount &account, int editType)
{
    // The names are in alphabetical order, the order in which a QJsonObject would write them.
    out += '{';
    appendMember(out, "address", account.address);
    appendMember(out, "company", account.company);
    appendMember(out, "deptno", account.deptNo);
    appendMember(out, "edittype", editType);
    appendMember(out, "ekid", account.ekid);
    appendMember(out, "email", account.email);
    appendMember(out, "job", account.post);
    appendMember(out, "name", account.name);
    appendMember(out, "order", account.order);
    appendMember(out, "phone", account.phone);
    appendMember(out, "signed", account.signature);
    appendMember(out, "tel", account.tel);
    appendMember(out, "userid", account.userNo);
    appendMember(out, "usertype", account.administrator ? 0 : 1);
    // Every member ends in a comma, so the last comma is overwritten by the closing brace.
    out[out.size() - 1] = '}';
}

// The query checked and the caller's organisation found, or the answer that says why not.
const DevOrganisation *checked(DevServer &server, const PageQuery &query, DevHttpReply &refusal)
{
    // A malformed query is answered before any lookup, so BadQuery also reaches an account that is
    // not logged in.
    if (!query.error.isEmpty()) {
        refusal = answer(DevDirectoryHttp::BadQuery, query.error);
        return nullptr;
    }
    const DevOrganisation *organisation = organisationOf(server, query);
    if (!organisation)
        refusal = answer(DevDirectoryHttp::NotLoggedIn, QStringLiteral("EKID is not logged in to ORGID"));
    return organisation;
}

} // namespace

// The handlers hold the server by reference, so it must outlive every call the service makes to
// them.
void DevDirectoryHttp::addTo(DevHttpService &service, DevServer &server)
{
    service.add(QStringLiteral("getorgdept"), [&server](const DevHttpRequest &r) { return departments(server, r); });
    service.add(QStringLiteral("getorguser"), [&server](const DevHttpRequest &r) { return employees(server, r); });
}

DevHttpReply DevDirectoryHttp::departments(DevServer &server, const DevHttpRequest &request)
{
    const PageQuery query = readQuery(request);
    DevHttpReply refusal;
    const DevOrganisation *organisation = checked(server, query, refusal);
    if (!organisation)
        return refusal;

    QList<const DevDepartment *> departments;
    // TYPE 2 and 3 share the other branch; nothing here tells them apart.
    if (query.type == 1) {
        for (const DevDepartment *department : DevDirectory::departments(*organisation)) {
            // Only direct children of DEPTNO match; the departments below those are left out.
            if (query.deptNo.isEmpty() || department->parentNo == query.deptNo)
                departments.append(department);
        }
    } else {
        departments = DevDirectory::changedDepartments(*organisation, query.since, query.deptNo);
    }
    // Counted over the whole organisation before the page is cut, so the numbers do not depend on
    // PAGE or DEPTNO. A department without an entry gets 0 from value().
    const QHash<QString, int> users = DevDirectory::userCounts(*organisation);
    const QHash<QString, int> subdepartments = DevDirectory::subDepartmentCounts(*organisation);
    QJsonArray entries;
    for (const DevDepartment *department : pageOf(departments, query)) {
        // A plain listing marks each record as Added. In a list of changes the mark depends on the
        // date asked about, so it is worked out per query and not stored.
        const int editType
            = query.type == 1 ? DevDirectory::Added : DevDirectory::editTypeSince(*department, query.since);
        entries.append(QJsonObject { { QStringLiteral("edittype"), editType },
            { QStringLiteral("name"), department->name }, { QStringLiteral("parentno"), department->parentNo },
            { QStringLiteral("deptno"), department->deptNo }, { QStringLiteral("order"), department->order },
            { QStringLiteral("usercount"), users.value(department->deptNo) },
            { QStringLiteral("subdeptcount"), subdepartments.value(department->deptNo) } });
    }
    return served(query, QStringLiteral("dept"), entries);
}

DevHttpReply DevDirectoryHttp::employees(DevServer &server, const DevHttpRequest &request)
{
    const PageQuery query = readQuery(request);
    DevHttpReply refusal;
    const DevOrganisation *organisation = checked(server, query, refusal);
    if (!organisation)
        return refusal;

    const QList<const DevAccount *> employees = query.type == 1
        ? DevDirectory::employees(*organisation, query.deptNo)
        : DevDirectory::changedEmployees(*organisation, query.since, query.deptNo);
    // The list as text: a whole organisation's objects built one by one and written again cost the
    // stand-in more than the client's reading of them. It leaves in pieces as it is made, so that
    // the client reads the first employees while the rest are made.
    DevHttpReply reply(200, servedBody(query), QStringLiteral("user"));
    // The callback may run after this method has returned, so it keeps the page and the query by
    // value. The page is a list of pointers, though, so the accounts themselves must still be in
    // place when it runs.
    reply.writeList = [listed = pageOf(employees, query), query](const auto &write) {
        static const int kPieceBytes = 64 * 1024;
        QByteArray piece = "[";
        bool first = true;
        for (const DevAccount *account : listed) {
            if (!first)
                piece += ',';
            first = false;
            const int editType
                = query.type == 1 ? DevDirectory::Added : DevDirectory::editTypeSince(*account, query.since);
            appendEmployee(piece, *account, editType);
            // Tested after a whole employee, so a piece runs somewhat over 64 KiB instead of
            // ending inside a record. The comma for the next employee then opens the next piece.
            if (piece.size() >= kPieceBytes) {
                write(piece);
                piece.clear();
            }
        }
        // An empty page still gives the valid list []. When the last employee has just filled a
        // piece, the final one is the bracket alone.
        piece += ']';
        write(piece);
    };
    return reply;
}
