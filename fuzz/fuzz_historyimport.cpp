// Server-side history imported into the message database: the JSON answer's "msglist" (or a bare
// array) goes through the importer the way a received answer does.
#include "cdatabase.h"
#include "datamanager.h"
#include "fuzzsupport.h"
#include "roammsgimporter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace {

void prepareDatabase()
{
    DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(10001));
    DataManager::getInstance()->setOrgId(QStringLiteral("1001"));
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.exec(QStringLiteral("insert into emp(loginekid, orgid, userid, ekid, name) values "
                              "('10001', '1001', 'u2', '20002', 'Wang'), ('10001', '1001', 'u1', '10001', 'Me')"));
}

// Each input starts from an empty history, so the database does not grow over a run.
void clearHistory()
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    for (const char *table : { "msgrecord", "cardmsg", "mapmsg" })
        query.exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp(EkFuzz::App::Gui);
    static const bool prepared = (prepareDatabase(), true);
    Q_UNUSED(prepared);
    const QJsonDocument document = QJsonDocument::fromJson(EkFuzz::bytes(data, size));
    const QJsonArray list
        = document.isArray() ? document.array() : document.object().value(QStringLiteral("msglist")).toArray();
    RoamMsgImporter importer([](const QString &peer, const QString &) { return peer == QLatin1String("20002"); });
    importer.manageRoamMsg(list.toVariantList());
    clearHistory();
    EkFuzz::processEvents();
    return 0;
}
