#include "orgcrmrelatedcontroller.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "sqlconnections.h"

namespace {

const QString LogModule = QStringLiteral("OrgCrmRelatedController");

} // namespace

OrgCrmRelatedController::OrgCrmRelatedController(QObject *parent)
    : QObject(parent)
{
    connectVisitRecords();
}

OrgCrmRelatedController::~OrgCrmRelatedController() = default;

QSqlQuery OrgCrmRelatedController::select(const QString &sql, const QVariantList &values)
{
    DataManager *data = DataManager::getInstance();
    CDatabase *database = CDatabase::getInstance();
    QSqlQuery query(SqlConnections::forThread(database->openedFile()));
    SqlConnections::exec(
        query, sql, QVariantList { data->myselfText(), data->orgId() } + values, database->openedFile(), LogModule);
    return query;
}
