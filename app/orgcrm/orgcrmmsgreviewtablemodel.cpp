/*
 * Stores colleagues' comments on visit records and lists them with the commenter's name.
 * updateOrgCrmReViewMsg is called for each record that mergeRecord of the record model does not
 * delete, and takes the comments one by one, removing or storing each. Stored comments get
 * createtype 0, the only value getOrgCrmMsgReferList shows. Queries and writes are tied to the
 * current organisation and the logged-in account.
 */
#include "orgcrmmsgreviewtablemodel.h"

#include "cdatabase.h"
#include "datamanager.h"
#include "ekloggermanager.h"
#include "emptablemodel.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "sqltransaction.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

} // namespace

OrgCrmMsgReViewTableModel::OrgCrmMsgReViewTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("orgcrmmsgreview"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("OrgCrmMsgReViewTableModel") }, EKSDK_NAMESPACE::Trace);
}

OrgCrmMsgReViewTableModel::~OrgCrmMsgReViewTableModel() = default;

QHash<int, QByteArray> OrgCrmMsgReViewTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { OrgIdRole, "orgid" },
        { LoginEkidRole, "loginekid" }, { CrmUserIdRole, "crmuserid" }, { PackIdRole, "packid" },
        { ReviewPackIdRole, "reviewpackid" }, { ReviewEkidRole, "reviewekid" }, { MsgContentRole, "msgcontent" },
        { CreateDateRole, "createdate" }, { EditDateRole, "editdate" }, { CreateTypeRole, "createtype" } };
    return names;
}

// Comments the reply does not mention stay as they are; only an explicit removal deletes one. This
// differs from the reminders, whose confirmed rows are cleared before each merge. An empty list
// therefore changes nothing.
void OrgCrmMsgReViewTableModel::updateOrgCrmReViewMsg(QVariant variant)
{
    const QJsonArray reviews = OrgCrmMsgRecordTableModel::jsonArrayOf(variant);
    const QString orgid = DataManager::getInstance()->orgId();
    SqlTransaction transaction(databaseFile());
    for (const QJsonValue &value : reviews) {
        const QJsonObject review = value.toObject();
        // These four columns identify a comment. deleteOneRow gets them alone, so a removal entry
        // needs no more than its packid and reviewpackid.
        QMap<int, QVariant> row { { OrgIdRole, orgid }, { LoginEkidRole, ownEkid() },
            { PackIdRole, OrgCrmMsgRecordTableModel::jsonText(review, "packid") },
            { ReviewPackIdRole, OrgCrmMsgRecordTableModel::jsonText(review, "reviewpackid") } };
        if (OrgCrmMsgRecordTableModel::jsonEditType(review) == 2) {
            deleteOneRow(row);
            continue;
        }
        row.insert(CrmUserIdRole, OrgCrmMsgRecordTableModel::jsonText(review, "crmuserid"));
        row.insert(CreateDateRole, OrgCrmMsgRecordTableModel::jsonText(review, "createdate"));
        row.insert(EditDateRole, OrgCrmMsgRecordTableModel::jsonText(review, "editdate"));
        // The commenter's id comes as a JSON number; format 'f' without decimals keeps all its
        // digits, where the default would shorten a long id to exponent form.
        row.insert(ReviewEkidRole, QString::number(review.value(key("reviewekid")).toDouble(), 'f', 0));
        row.insert(MsgContentRole, OrgCrmMsgRecordTableModel::jsonText(review, "msg"));
        row.insert(CreateTypeRole, 0);
        replaceOneRow(row);
    }
    transaction.commit();
}

// Comments with createtype -1 are left out until the service has confirmed them. The query sets no
// order, so a caller that needs one has to sort, for example by createdate.
QVariantList OrgCrmMsgReViewTableModel::getOrgCrmMsgReferList(QString packid)
{
    const QVariantList rows = rowsByName(QStringLiteral("select * from orgcrmmsgreview where orgid = ? and "
                                                        "loginekid = ? and packid = ? and createtype = 0"),
        { DataManager::getInstance()->orgId(), ownEkid(), packid });
    auto *emp = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    QVariantList comments;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        QVariantMap comment;
        // These columns are handed over as text, whatever type the database returns; reviewekid
        // must be in the map before the name lookup below reads it.
        for (const char *name :
            { "crmuserid", "packid", "reviewpackid", "reviewekid", "msgcontent", "createdate", "editdate" })
            comment.insert(key(name), row.value(key(name)).toString());
        // Without a staff model the comment is still listed, with an empty name.
        comment.insert(
            key("reviewname"), emp ? emp->getEmpNameByEkid(comment.value(key("reviewekid")).toString()) : QString());
        comments.append(comment);
    }
    return comments;
}

// A result of 0 does not prove that the comment exists: a missing row gives an invalid value, and
// toInt turns that into 0. The record model's getCreateType returns -1 in that case instead.
int OrgCrmMsgReViewTableModel::getOrgCrmMsgReViewCreateType(QString reviewpackid)
{
    return firstValue(QStringLiteral("select createtype from orgcrmmsgreview where orgid = ? and loginekid = ? and "
                                     "reviewpackid = ? limit 1"),
        { DataManager::getInstance()->orgId(), ownEkid(), reviewpackid })
        .toInt();
}

// Takes the record's unconfirmed comments along too, as createtype is not part of the condition.
bool OrgCrmMsgReViewTableModel::deleteMultiRowByPackId(QString packid)
{
    return writeStatement(
        QStringLiteral("delete from orgcrmmsgreview where orgid = ? and loginekid = ? and packid = ?"),
        { DataManager::getInstance()->orgId(), ownEkid(), packid });
}

// Covers the comments on all records of the customer, for the current organisation and account
// only.
bool OrgCrmMsgReViewTableModel::deleteMultiRowByUserId(QString crmuserid)
{
    return writeStatement(
        QStringLiteral("delete from orgcrmmsgreview where orgid = ? and loginekid = ? and crmuserid = ?"),
        { DataManager::getInstance()->orgId(), ownEkid(), crmuserid });
}
