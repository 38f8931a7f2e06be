#include "circleusertablemodel.h"

#include "ekloggermanager.h"

namespace {
enum Role {
    IdRole = 257,
    LoginEkidRole,
    CircleIdRole,
    UserEkidRole,
    UserNameRole,
    UserTypeRole,
    UserStatRole,
};
} // namespace

CircleUserTableModel::CircleUserTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("circleuser"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { QStringLiteral("CircleUserTableModel") }, EKSDK_NAMESPACE::Trace);
}

CircleUserTableModel::~CircleUserTableModel() = default;

QHash<int, QByteArray> CircleUserTableModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { CircleIdRole, "circleid" },
        { UserEkidRole, "userekid" },
        { UserNameRole, "username" },
        { UserTypeRole, "usertype" },
        { UserStatRole, "userstat" },
    };
    return names;
}

QVariantList CircleUserTableModel::selectcircleid(QString ekid)
{
    QVariantList circles;
    const auto rows = selectMultiRow({ CircleIdRole }, { { UserEkidRole, ekid }, { LoginEkidRole, ownEkid() } });
    for (const QMap<int, QVariant> &row : rows)
        circles.append(QVariantMap { { QStringLiteral("circleid"), row.value(CircleIdRole).toString() } });
    return circles;
}

bool CircleUserTableModel::updateCircleUserStat(QString ekid, int state)
{
    return updateOneRow({ { UserStatRole, state } }, { { UserEkidRole, ekid }, { LoginEkidRole, ownEkid() } });
}
