/*
 * Reads and changes the customer rows of the signed-in account, and merges the service's list into
 * them. The createtype column packs what still waits for the service: the low two bits hold the
 * edit type plus one, and separate flags stand for labels and shares. uploadOrgCrmUserFormLocal
 * collects the rows with a positive mark, and updateCrmUserInfo leaves such rows as they are
 * unless the service reports a removal. A mark of exactly 3, edit type 2, is a local deletion,
 * which the local customer list hides.
 */
#include "orgcrmusertablemodel.h"

#include "cdatabase.h"
#include "ekjsonnumber.h"
#include "ekloggermanager.h"
#include "orgcrmlabelusertablemodel.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "orgcrmshareusertablemodel.h"
#include "sqltransaction.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

using EKSDK_NAMESPACE::EkJsonNumber;

namespace {

// These columns make up the customer maps of the list and day queries. The card query has its own,
// longer set.
const char *const CustomerColumns[] = { "createekid", "crmuserekid", "crmuserid", "crmusername", "job", "company",
    "phone", "tel", "email", "address", "remark", "gender", "qq", "notes", "createdate" };

QString key(const char *name)
{
    return QLatin1String(name);
}

} // namespace

OrgCrmUserTableModel::OrgCrmUserTableModel(QSqlDatabase db, QObject *parent)
    : OrgCrmTableModel(QStringLiteral("orgcrmuser"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("OrgCrmUserTableModel") }, EKSDK_NAMESPACE::Trace);
}

OrgCrmUserTableModel::~OrgCrmUserTableModel() = default;

QHash<int, QByteArray> OrgCrmUserTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { OrgIdRole, "orgid" },
        { LoginEkidRole, "loginekid" }, { CreateEkidRole, "createekid" }, { CrmUserEkidRole, "crmuserekid" },
        { CrmUserIdRole, "crmuserid" }, { CrmUserNameRole, "crmusername" }, { JobRole, "job" },
        { CompanyRole, "company" }, { PhoneRole, "phone" }, { TelRole, "tel" }, { EmailRole, "email" },
        { AddressRole, "address" }, { RemarkRole, "remark" }, { GenderRole, "gender" }, { QqRole, "qq" },
        { NotesRole, "notes" }, { PicPathRole, "picpath" }, { PicTypeRole, "pictype" }, { OrderIdRole, "orderid" },
        { UserTypeRole, "usertype" }, { CreateDateRole, "createdate" }, { EditDateRole, "editdate" },
        { PicNameRole, "picname" }, { SysPicRole, "syspic" }, { IsSysPicRole, "issyspic" },
        { CreateTypeRole, "createtype" } };
    return names;
}

// Reverses the low bits of localMark: a mark of 2 gives edit type 1, and 3 gives 2. Low bits of 0
// give -1, meaning no edit of the customer itself, even when label or share flags are set.
int OrgCrmUserTableModel::uploadEditType(int mark)
{
    const int low = mark & 3;
    return low == 0 ? -1 : low - 1;
}

// An edit type of 1 with shares waiting gives 2 with SharesWaiting set. A type outside 0 to 2
// leaves the low bits at 0, so the flags alone make up the mark.
int OrgCrmUserTableModel::localMark(int editType, bool labels, bool shares)
{
    const int low = editType >= 0 && editType <= 2 ? editType + 1 : 0;
    return low | (labels ? LabelsWaiting : 0) | (shares ? SharesWaiting : 0);
}

QVariantMap OrgCrmUserTableModel::customerMap(const QVariantMap &row)
{
    QVariantMap customer;
    // A column that the row lacks is still inserted, with an invalid value, so the map has the
    // same keys for each customer.
    for (const char *column : CustomerColumns)
        customer.insert(key(column), row.value(key(column)));
    return customer;
}

QVariantList OrgCrmUserTableModel::getOrgCrmUserFormLocal(QString)
{
    QVariantList customers;
    // Rows with a null createtype need their own test, because null != 3 is not true in SQL.
    const QVariantList rows = scopedRows(QStringLiteral("select * from orgcrmuser where orgid = ? and loginekid = ? "
                                                        "and (createtype is null or createtype != 3) order by id"));
    for (const QVariant &row : rows)
        customers << customerMap(row.toMap());
    return customers;
}

QVariantList OrgCrmUserTableModel::getOrgCrmUserByDate(QString day)
{
    QString start;
    QString end;
    // A day that cannot be turned into bounds gives an empty list without a query.
    if (!OrgCrmMsgRecordTableModel::dayBounds(day, &start, &end))
        return {};
    QVariantList customers;
    // The range includes its start and leaves out its end, so a customer created exactly at the
    // end bound is not counted. Comparing createekid with loginekid keeps just the customers this
    // account created.
    const QVariantList rows = scopedRows(QStringLiteral("select * from orgcrmuser where orgid = ? and loginekid = ? "
                                                        "and createdate >= ? and createdate < ? and createekid = loginekid "
                                                        "order by createdate, id"),
        { start, end });
    for (const QVariant &row : rows)
        customers << customerMap(row.toMap());
    return customers;
}

QVariantMap OrgCrmUserTableModel::getOrgCrmUserInfoByUserId(QString crmuserid)
{
    // The id is put in before the query, so an unknown customer yields a card with that single
    // key.
    QVariantMap card { { key("crmuserid"), crmuserid } };
    // Customer ids can repeat under different creators, because the merge below keys rows by
    // creator as well. The lowest row id decides which one is shown.
    const QVariantList rows = scopedRows(
        QStringLiteral("select * from orgcrmuser where orgid = ? and loginekid = ? and crmuserid = ? order by id limit 1"),
        { crmuserid });
    if (rows.isEmpty())
        return card;
    const QVariantMap row = rows.first().toMap();
    static const char *const cardColumns[] = { "id", "createekid", "crmuserekid", "crmusername", "job", "company",
        "phone", "tel", "email", "address", "remark", "gender", "qq", "notes", "usertype", "orderid", "createdate" };
    for (const char *column : cardColumns)
        card.insert(key(column), row.value(key(column)));
    return card;
}

QVariantList OrgCrmUserTableModel::uploadOrgCrmUserFormLocal()
{
    QVariantList uploads;
    // Rows in step, with 0 or null, fail the test createtype > 0 and are not uploaded.
    const QVariantList rows = scopedRows(
        QStringLiteral("select * from orgcrmuser where orgid = ? and loginekid = ? and createtype > 0 order by id"));
    for (const QVariant &item : rows) {
        const QVariantMap row = item.toMap();
        QVariantMap upload;
        const int editType = uploadEditType(row.value(key("createtype")).toInt());
        // A row that waits just for its labels or shares is uploaded without an edittype.
        if (editType >= 0)
            upload.insert(key("edittype"), editType);
        // The crmuserekid goes along with edit type 1 alone.
        if (editType == 1)
            upload.insert(key("crmuserekid"), row.value(key("crmuserekid")).toString());
        upload.insert(key("userid"), row.value(key("crmuserid")).toString());
        upload.insert(key("name"), row.value(key("crmusername")).toString());
        static const char *const fields[] = { "job", "company", "phone", "tel", "email", "address", "remark", "gender",
            "qq", "notes" };
        for (const char *field : fields)
            upload.insert(key(field), row.value(key(field)).toString());
        // The upload states 1 whatever usertype the row holds.
        upload.insert(key("usertype"), 1);
        uploads << upload;
    }
    return uploads;
}

QString OrgCrmUserTableModel::getOrgCrmUserNameByUserId(QString crmuserid)
{
    const QVariantList rows = scopedRows(QStringLiteral("select crmusername from orgcrmuser where orgid = ? and "
                                                        "loginekid = ? and crmuserid = ? order by id limit 1"),
        { crmuserid });
    // An unknown customer and one without a name both give an empty text.
    return rows.isEmpty() ? QString() : rows.first().toMap().value(key("crmusername")).toString();
}

bool OrgCrmUserTableModel::deleteOneRowByUserId(QString crmuserid)
{
    // The creator is not part of the condition, so rows of this id from different creators go
    // together.
    return scopedWrite(
        QStringLiteral("delete from orgcrmuser where orgid = ? and loginekid = ? and crmuserid = ?"), { crmuserid });
}

bool OrgCrmUserTableModel::hasCustomer(const QString &name, const QString &phone, const QString &company)
{
    // The three values must match exactly. A null phone or company in the table equals nothing in
    // SQL, not even an empty text, so such a row is not found.
    return !scopedRows(QStringLiteral("select id from orgcrmuser where orgid = ? and loginekid = ? and crmusername = ? "
                                      "and phone = ? and company = ? limit 1"),
        { name, phone, company })
                .isEmpty();
}

// Returns 0 for a row in step, for a null mark and for an unknown customer; exists() tells the
// last case from the others.
int OrgCrmUserTableModel::createType(const QString &crmuserid)
{
    const QVariantList rows = scopedRows(QStringLiteral("select createtype from orgcrmuser where orgid = ? and "
                                                        "loginekid = ? and crmuserid = ? order by id limit 1"),
        { crmuserid });
    return rows.isEmpty() ? 0 : rows.first().toMap().value(key("createtype")).toInt();
}

bool OrgCrmUserTableModel::exists(const QString &crmuserid)
{
    return !scopedRows(
        QStringLiteral("select id from orgcrmuser where orgid = ? and loginekid = ? and crmuserid = ? limit 1"),
        { crmuserid })
                .isEmpty();
}

// Merges entry by entry in one transaction. An entry reported as removed deletes the customer with
// its labels and shares, an entry whose customer has a local mark is skipped, and the rest are
// written with createtype 0.
void OrgCrmUserTableModel::updateCrmUserInfo(QVariant reply)
{
    const QJsonArray entries = jsonObject(reply).value(key("data")).toArray();
    // An empty list means nothing to merge; it deletes no customers and asks for no refresh.
    if (entries.isEmpty())
        return;
    CDatabase *database = CDatabase::getInstance();
    // A cast gives null when the registered model is absent or of another type; the customer rows
    // are then still merged, without that model's cleanup.
    auto *labels = qobject_cast<OrgCrmLabelUserTableModel *>(database->getModel(QStringLiteral("orgcrmlabeluser")));
    auto *shares = qobject_cast<OrgCrmShareUserTableModel *>(database->getModel(QStringLiteral("orgcrmshareuser")));
    SqlTransaction transaction(databaseFile());
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QString userId = entry.value(key("userid")).toString();
        const QString creator = EkJsonNumber::idText(entry.value(key("createekid")));
        // The creator belongs to the key, so the same customer id from another creator is a
        // different row. The service may send the creator as a number or as text, and idText
        // brings it to the text form used in the table.
        const QMap<int, QVariant> rowKey { { OrgIdRole, organisation() }, { LoginEkidRole, account() },
            { CreateEkidRole, creator }, { CrmUserIdRole, userId } };
        // Either of the two fields being 2 is enough to count as a removal.
        const bool removed = EkJsonNumber::toInt(entry.value(key("iedittype"))) == 2
            || EkJsonNumber::toInt(entry.value(key("sedittype"))) == 2;
        // Removals are handled before the check for local changes, so a customer the service
        // removed goes even when an edit made here is still waiting.
        if (removed) {
            // Labels and shares are deleted by customer id alone. Without this check, a removal
            // for a creator not in the table would take those of another creator's row with the
            // same id.
            if (selectOneRow({ IdRole }, rowKey).isEmpty())
                continue;
            deleteOneRow(rowKey);
            if (labels)
                labels->deleteMultiRowByUserId(userId);
            if (shares)
                shares->deleteMultiRowByUserId(userId);
            continue;
        }
        // A change made here and not yet confirmed wins over the service's list.
        if (createType(userId) > 0)
            continue;
        // Starting from the key puts organisation, account, creator and customer id into the new
        // row.
        QMap<int, QVariant> row = rowKey;
        // Two names differ between service and table: ekname goes to crmusername here, and
        // telphone goes to tel below.
        row.insert(CrmUserNameRole, entry.value(key("ekname")).toString());
        row.insert(JobRole, entry.value(key("job")).toString());
        row.insert(CompanyRole, entry.value(key("company")).toString());
        row.insert(PhoneRole, entry.value(key("phone")).toString());
        row.insert(TelRole, entry.value(key("telphone")).toString());
        row.insert(EmailRole, entry.value(key("email")).toString());
        row.insert(AddressRole, entry.value(key("address")).toString());
        row.insert(RemarkRole, entry.value(key("remark")).toString());
        row.insert(GenderRole, entry.value(key("gender")).toString());
        row.insert(QqRole, entry.value(key("qq")).toString());
        row.insert(NotesRole, entry.value(key("notes")).toString());
        row.insert(OrderIdRole, EkJsonNumber::toInt(entry.value(key("orderid"))));
        row.insert(UserTypeRole, EkJsonNumber::toInt(entry.value(key("usertype"))));
        row.insert(CreateDateRole, entry.value(key("createdate")).toString());
        row.insert(EditDateRole, entry.value(key("editdate")).toString());
        // Marks the row as in step, so it is not uploaded and the next list may replace it.
        row.insert(CreateTypeRole, 0);
        replaceOneRow(row);
    }
    transaction.commit();
    // Asked for once, after the commit, rather than for each entry.
    refreshLater();
}
