#include "homepagefunclistmodel.h"

#include "cdatabase.h"
#include "datamanager.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace {

const char *const RoleNames[] = { "id", "orgid", "loginekid", "caption", "datetime", "editmode", "editurl",
    "functype", "funcid", "istatus", "itype", "jpgname", "memo", "mode", "parameter", "prnno", "requesttype",
    "showorder", "url", "funccolor" };
const int RoleCount = int(sizeof(RoleNames) / sizeof(RoleNames[0]));

QString ownEkid()
{
    const auto *myself = DataManager::getInstance()->getMyself();
    return myself ? QString::number(myself->ekid) : QString();
}

} // namespace

HomePageFuncListModel::HomePageFuncListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_rows << moreApplications();
}

HomePageFuncListModel::~HomePageFuncListModel() = default;

QVariantMap HomePageFuncListModel::moreApplications()
{
    return { { QStringLiteral("caption"), QStringLiteral("更多应用") }, { QStringLiteral("functype"), 111 },
        { QStringLiteral("jpgname"), QStringLiteral("qrc:///qml/ekvo/images/appadd.png") },
        { QStringLiteral("mode"), 0 }, { QStringLiteral("funccolor"), QStringLiteral("e8e9e9") } };
}

void HomePageFuncListModel::refresh()
{
    QList<QVariantMap> rows;
    QSqlQuery query(CDatabase::getInstance()->connection());
    query.prepare(QStringLiteral("select f.*, i.color as funccolor from funclist f left join funcicon i "
                                 "on i.jpgname = f.jpgname where f.orgid = ? and f.loginekid = ? and f.ishomepage = 1 "
                                 "and ifnull(f.caption, '') != '' order by f.homepageorder, f.showorder, f.id"));
    query.addBindValue(DataManager::getInstance()->orgId());
    query.addBindValue(ownEkid());
    const QString imageDir = DataManager::getInstance()->getImageDir();
    if (query.exec()) {
        while (query.next()) {
            QVariantMap row;
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i)
                row.insert(record.fieldName(i), record.value(i));
            row.insert(QStringLiteral("jpgname"),
                QUrl::fromLocalFile(imageDir + QDir::separator() + row.value(QStringLiteral("jpgname")).toString()
                                    + QStringLiteral(".png"))
                    .toString());
            rows << row;
        }
    }
    rows << moreApplications();
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int HomePageFuncListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant HomePageFuncListModel::data(const QModelIndex &index, int role) const
{
    const int field = role - IdRole;
    if (!index.isValid() || index.row() >= m_rows.size() || field < 0 || field >= RoleCount)
        return {};
    return m_rows.at(index.row()).value(QLatin1String(RoleNames[field]));
}

QHash<int, QByteArray> HomePageFuncListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < RoleCount; ++i)
        names.insert(IdRole + i, RoleNames[i]);
    return names;
}
