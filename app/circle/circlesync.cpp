#include "circlesync.h"

#include "ekasynctaskmanager.h"
#include "onlinestatcontroller.h"

using EKSDK_NAMESPACE::EkAsyncTask;
using EKSDK_NAMESPACE::EkAsyncTaskManager;

bool CircleSync::succeeded(const QVariantMap &answer)
{
    bool isNumber = false;
    const int result = answer.value(QStringLiteral("result")).toInt(&isNumber);
    return isNumber && result == 0;
}

EkAsyncTask *CircleSync::mergeTask(QObject *table, const char *method, const QString &key, const QVariant &list)
{
    return EkAsyncTaskManager::getInstance()->createEkAsyncTask(
        table, QLatin1String(method), true, Q_ARG(QString, *new QString(key)), Q_ARG(QVariant, *new QVariant(list)));
}

QVariantList CircleSync::membersWithPresence(const QVariantMap &answer)
{
    OnlineStatController *presence = OnlineStatController::getInstance();
    QVariantList list;
    for (const QVariant &value : answer.value(QStringLiteral("circleuserlist")).toList()) {
        QVariantMap entry = value.toMap();
        entry.insert(QStringLiteral("userstat"),
            presence->getOnlineStatEkid(entry.value(QStringLiteral("userekid")).toString()));
        list.append(entry);
    }
    return list;
}
