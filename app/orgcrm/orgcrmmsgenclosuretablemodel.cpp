/*
 * Records the files attached to visit records and where a usable copy of each lies on this
 * computer. A row is found by organisation, account, packid, customer and MD5.
 * insertLocalEnclosure adds a file chosen here with load status 1, and
 * updateOrgCrmMsgEnClosureInfo merges the service's list, giving status 0 where a matching copy is
 * on disk and 1 where not. setLocalFile notes a copy and sets 0. Local files are kept as file
 * URLs, and the lookups hash the file again before they return it, so a moved or altered file
 * counts as absent.
 */
#include "orgcrmmsgenclosuretablemodel.h"

#include "datamanager.h"
#include "ekloggermanager.h"
#include "ekutils.h"
#include "mediamsgcontent.h"
#include "orgcrmmsgrecordtablemodel.h"
#include "settingscontroller.h"
#include "sqltransaction.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

// The download folder the user chose, else the program's default one.
QString downloadFolder()
{
    // The setting is read as a URL, and just a file URL counts. An unset value or another scheme
    // leaves local empty and leads to the default folder.
    const QUrl chosen = SettingsController::getInstance()
                            ->getValue(QStringLiteral("defaultdir"), QStringLiteral("filetranspath"))
                            .toUrl();
    const QString local = chosen.isLocalFile() ? chosen.toLocalFile() : QString();
    return local.isEmpty() ? DataManager::getInstance()->getDefaultDir() : local;
}

} // namespace

OrgCrmMsgEnClosureTableModel::OrgCrmMsgEnClosureTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("orgcrmmsgenclosure"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("OrgCrmMsgEnClosureTableModel") }, EKSDK_NAMESPACE::Trace);
}

OrgCrmMsgEnClosureTableModel::~OrgCrmMsgEnClosureTableModel() = default;

QHash<int, QByteArray> OrgCrmMsgEnClosureTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { IdRole, "id" }, { OrgIdRole, "orgid" },
        { LoginEkidRole, "loginekid" }, { EkidRole, "ekid" }, { CrmUserIdRole, "crmuserid" }, { PackIdRole, "packid" },
        { EnclosureIdRole, "enclosureid" }, { EnclosureTypeRole, "enclosuretype" },
        { EnclosureNameRole, "enclosurename" }, { CreateDateRole, "createdate" },
        { EnclosurePathRole, "enclosurepath" }, { EnclosureMd5Role, "enclosuremd5" }, { CreateTypeRole, "createtype" },
        { EnclosureLoadStatusRole, "enclosureloadstatus" }, { LocalFileRole, "localfile" } };
    return names;
}

// The folder is read anew at each call, so the result changes when the user picks another one.
// Files downloaded earlier are then found through the row's localfile and not through this path.
QString OrgCrmMsgEnClosureTableModel::downloadPath(const QString &name, const QString &md5)
{
    return MediaMsgContent::pathInFolder(downloadFolder(), name, md5);
}

// An empty MD5 matches nothing, so a row without one has no usable copy. The hex digits may be in
// either case. The file is hashed on each call, which takes time for large ones.
bool OrgCrmMsgEnClosureTableModel::fileHasMd5(const QString &path, const QString &md5)
{
    if (path.isEmpty() || md5.isEmpty() || !QFileInfo(path).isFile())
        return false;
    return EKSDK_NAMESPACE::EkUtils::getFileMd5(path).compare(md5, Qt::CaseInsensitive) == 0;
}

// The text after the last dot, without the dot: "a.tar.gz" gives "gz", and "readme" gives a null
// text.
QString OrgCrmMsgEnClosureTableModel::suffixOf(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// The kept file goes first, so a file attached from elsewhere on the disk stays where it is and
// need not be in the download folder. The result is a file URL, ready to be stored in localfile,
// or an empty text when neither file has the right content.
QString OrgCrmMsgEnClosureTableModel::localCopyOf(const QString &kept, const QString &name, const QString &md5)
{
    const QUrl keptUrl(kept);
    if (keptUrl.isLocalFile() && fileHasMd5(keptUrl.toLocalFile(), md5))
        return kept;
    const QString downloaded = downloadPath(name, md5);
    return fileHasMd5(downloaded, md5) ? QUrl::fromLocalFile(downloaded).toString() : QString();
}

void OrgCrmMsgEnClosureTableModel::updateOrgCrmMsgEnClosureInfo(QVariant variant, QString crmuserid, QString packid)
{
    const QJsonArray enclosures = OrgCrmMsgRecordTableModel::jsonArrayOf(variant);
    const QString orgid = DataManager::getInstance()->orgId();
    SqlTransaction transaction(databaseFile());
    for (const QJsonValue &value : enclosures) {
        const QJsonObject enclosure = value.toObject();
        const QString md5 = OrgCrmMsgRecordTableModel::jsonText(enclosure, "enclosuremd5");
        // At first the map holds just the columns that identify a row, and in that form it selects
        // the row to delete or to read. The other columns must be added after selectOneRow, or
        // they would narrow the match and the kept file would be missed.
        QMap<int, QVariant> row { { OrgIdRole, orgid }, { LoginEkidRole, ownEkid() }, { PackIdRole, packid },
            { CrmUserIdRole, crmuserid }, { EnclosureMd5Role, md5 } };
        if (OrgCrmMsgRecordTableModel::jsonEditType(enclosure) == 2) {
            deleteOneRow(row);
            continue;
        }
        // The name goes through confinedName before localCopyOf builds a path from it. The result
        // is also what gets stored, so a path built later from the stored name and MD5 in the same
        // folder is the same one.
        const QString name
            = MediaMsgContent::confinedName(OrgCrmMsgRecordTableModel::jsonText(enclosure, "enclosurename"), md5);
        // Read before replaceOneRow writes the row, since the service's entry does not say where
        // the local file lies.
        const QString kept = selectOneRow({ LocalFileRole }, row).value(LocalFileRole).toString();
        const QString local = localCopyOf(kept, name, md5);
        row.insert(CreateDateRole, OrgCrmMsgRecordTableModel::jsonText(enclosure, "createdate"));
        // Text that is no number gives "0", the same id insertLocalEnclosure writes for a file the
        // service has not numbered.
        row.insert(EnclosureIdRole,
            QString::number(OrgCrmMsgRecordTableModel::jsonText(enclosure, "enclosureid").toLongLong()));
        row.insert(EnclosureNameRole, name);
        row.insert(EnclosureTypeRole, enclosure.value(key("enclosuretype")).toInt());
        // The fixed format without decimals keeps long ids whole: 1234567890 would otherwise
        // become "1.23457e+09".
        row.insert(EkidRole, QString::number(enclosure.value(key("ekid")).toDouble(), 'f', 0));
        row.insert(EnclosurePathRole, OrgCrmMsgRecordTableModel::jsonText(enclosure, "enclosurenode"));
        row.insert(LocalFileRole, local);
        row.insert(EnclosureLoadStatusRole, local.isEmpty() ? 1 : 0);
        // A row added here with -1 is in step once the service lists the file.
        row.insert(CreateTypeRole, 0);
        replaceOneRow(row);
    }
    transaction.commit();
}

// The maps use the service's key names: enclosurenode is filled from the column enclosurepath, the
// reverse of what updateOrgCrmMsgEnClosureInfo does. For a file added here that column still holds
// the local file URL. The row's own id comes along, and rows without an MD5 are left out.
QVariantList OrgCrmMsgEnClosureTableModel::getUpLoadOrgCrmMsgEnClosureList(
    QString crmuserid, QString packid, int loadstatus)
{
    const QVariantList rows = rowsByName(
        QStringLiteral("select * from orgcrmmsgenclosure where orgid = ? and loginekid = ? and packid = ? and "
                       "crmuserid = ? and enclosureloadstatus = ? and enclosuremd5 <> '' order by id"),
        { DataManager::getInstance()->orgId(), ownEkid(), packid, crmuserid, loadstatus });
    QVariantList list;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        list.append(QVariantMap { { key("enclosuremd5"), row.value(key("enclosuremd5")).toString() },
            { key("enclosurename"), row.value(key("enclosurename")).toString() }, { key("edittype"), 0 },
            { key("enclosuretype"), 0 }, { key("enclosureid"), row.value(key("enclosureid")).toInt() },
            { key("enclosurenode"), row.value(key("enclosurepath")).toString() },
            { key("id"), row.value(key("id")).toInt() }, { key("crmuserid"), row.value(key("crmuserid")).toString() },
            { key("packid"), row.value(key("packid")).toString() } });
    }
    return list;
}

// Goes by packid without a customer, and in no set order.
QStringList OrgCrmMsgEnClosureTableModel::getOrgCrmEnClosureMd5ListByPackId(QString packid)
{
    const QVariantList rows = rowsByName(QStringLiteral("select enclosuremd5 from orgcrmmsgenclosure where orgid = ? "
                                                        "and loginekid = ? and packid = ? and enclosuremd5 <> ''"),
        { DataManager::getInstance()->orgId(), ownEkid(), packid });
    QStringList md5s;
    for (const QVariant &row : rows)
        md5s << row.toMap().value(key("enclosuremd5")).toString();
    return md5s;
}

// Rows of both load statuses are listed, with the status in each map, so files without a local
// copy appear too. The suffix is worked out from the name at each call and is not a column.
QVariantList OrgCrmMsgEnClosureTableModel::getOrgCrmMsgEnClosureListFrmLocal(QString packid)
{
    const QVariantList rows
        = rowsByName(QStringLiteral("select * from orgcrmmsgenclosure where orgid = ? and "
                                    "loginekid = ? and packid = ? and enclosuremd5 <> '' order by id"),
            { DataManager::getInstance()->orgId(), ownEkid(), packid });
    QVariantList list;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        const QString name = row.value(key("enclosurename")).toString();
        list.append(QVariantMap { { key("enclosuremd5"), row.value(key("enclosuremd5")).toString() },
            { key("enclosuresuffix"), suffixOf(name) }, { key("enclosurename"), name }, { key("editstatus"), 1 },
            { key("enclosuretype"), 0 }, { key("enclosureid"), row.value(key("enclosureid")).toInt() },
            { key("enclosurenode"), row.value(key("enclosurepath")).toString() },
            { key("enclosureloadstatus"), row.value(key("enclosureloadstatus")).toInt() },
            { key("crmuserid"), row.value(key("crmuserid")).toString() },
            { key("ekid"), row.value(key("ekid")).toString() } });
    }
    return list;
}

// Changes the status alone and leaves localfile as it was; setLocalFile is the one to call when
// there is a file to note.
bool OrgCrmMsgEnClosureTableModel::updateLoadStatus(
    QString crmuserid, QString packid, QString enclosuremd5, int loadstatus)
{
    return writeStatement(QStringLiteral("update orgcrmmsgenclosure set enclosureloadstatus = ? where orgid = ? and "
                                         "loginekid = ? and packid = ? and crmuserid = ? and enclosuremd5 = ?"),
        { loadstatus, DataManager::getInstance()->orgId(), ownEkid(), packid, crmuserid, enclosuremd5 });
}

// Removes the rows of the record whatever their state; the files on disk are not touched.
bool OrgCrmMsgEnClosureTableModel::deleteMultiRowByPackId(QString packid)
{
    return writeStatement(
        QStringLiteral("delete from orgcrmmsgenclosure where orgid = ? and loginekid = ? and packid = ?"),
        { DataManager::getInstance()->orgId(), ownEkid(), packid });
}

bool OrgCrmMsgEnClosureTableModel::deleteMultiRowByUserId(QString crmuserid)
{
    return writeStatement(
        QStringLiteral("delete from orgcrmmsgenclosure where orgid = ? and loginekid = ? and crmuserid = ?"),
        { DataManager::getInstance()->orgId(), ownEkid(), crmuserid });
}

// The file is its own source for now, so the path and the local file hold the same URL. When the
// service lists the enclosure, the path is overwritten with its node, while localfile keeps this
// URL as long as the content still has the MD5. Id "0" and createtype -1 mark the row as not yet
// known to the service.
bool OrgCrmMsgEnClosureTableModel::insertLocalEnclosure(
    const QString &crmuserid, const QString &packid, const QString &md5, const QString &name, const QString &localPath)
{
    const QString url = QUrl::fromLocalFile(localPath).toString();
    return replaceOneRow({ { OrgIdRole, DataManager::getInstance()->orgId() }, { LoginEkidRole, ownEkid() },
        { EkidRole, ownEkid() }, { CrmUserIdRole, crmuserid }, { PackIdRole, packid },
        { EnclosureIdRole, QStringLiteral("0") }, { EnclosureTypeRole, 0 }, { EnclosureNameRole, name },
        { EnclosurePathRole, url }, { EnclosureMd5Role, md5 }, { CreateTypeRole, -1 }, { EnclosureLoadStatusRole, 1 },
        { LocalFileRole, url } });
}

// The path is stored as a URL because the readers test isLocalFile, which is false for a plain
// path such as "/tmp/a.pdf". The content is not checked here but by the lookups.
bool OrgCrmMsgEnClosureTableModel::setLocalFile(
    const QString &crmuserid, const QString &packid, const QString &md5, const QString &path)
{
    return writeStatement(QStringLiteral("update orgcrmmsgenclosure set localfile = ?, enclosureloadstatus = 0 where "
                                         "orgid = ? and loginekid = ? and packid = ? and crmuserid = ? and "
                                         "enclosuremd5 = ?"),
        { QUrl::fromLocalFile(path).toString(), DataManager::getInstance()->orgId(), ownEkid(), packid, crmuserid,
            md5 });
}

// sql must select localfile, and md5 is passed again beside the bound values for the check on
// disk. Without a row the URL is empty and not local, so the result is a null text. Unlike
// localCopyOf, this returns a plain path.
QString OrgCrmMsgEnClosureTableModel::localFileWhere(const QString &sql, const QVariantList &values, const QString &md5)
{
    const QUrl kept(firstRowByName(sql, values).value(key("localfile")).toString());
    return kept.isLocalFile() && fileHasMd5(kept.toLocalFile(), md5) ? kept.toLocalFile() : QString();
}

// Takes one row of the record with this MD5 whichever customer it is filed under. All parameters
// of both overloads are texts, so the compiler does not notice a wrong order.
QString OrgCrmMsgEnClosureTableModel::localFileOf(const QString &packid, const QString &md5)
{
    return localFileWhere(QStringLiteral("select localfile from orgcrmmsgenclosure where orgid = ? and loginekid = ? "
                                         "and packid = ? and enclosuremd5 = ? limit 1"),
        { DataManager::getInstance()->orgId(), ownEkid(), packid, md5 }, md5);
}

// The customer comes first here, which moves packid and md5 one place along compared with the
// shorter overload.
QString OrgCrmMsgEnClosureTableModel::localFileOf(const QString &crmuserid, const QString &packid, const QString &md5)
{
    return localFileWhere(QStringLiteral("select localfile from orgcrmmsgenclosure where orgid = ? and loginekid = ? "
                                         "and crmuserid = ? and packid = ? and enclosuremd5 = ? limit 1"),
        { DataManager::getInstance()->orgId(), ownEkid(), crmuserid, packid, md5 }, md5);
}
