/*
 * Reads and writes the authmsg table through the statement helpers of CSqlTableModel. Queries and
 * updates are limited to the logged-in account, and all but setAuthState() also to the current
 * organisation, so a row added under one organisation is neither listed nor counted under another.
 */
#include "authmsgtablemodel.h"

#include "ekloggermanager.h"
#include "messagestore.h"

#include <QDateTime>

AuthMsgTableModel::AuthMsgTableModel(QSqlDatabase db, QObject *parent)
    : CSqlTableModel(QStringLiteral("authmsg"), db, parent)
{
    EKSDK_NAMESPACE::EkLoggerManager::getInstance()->addDestination(
        QStringLiteral("eksdk.log"), { logModule() }, EKSDK_NAMESPACE::Trace);
}

QHash<int, QByteArray> AuthMsgTableModel::roleNames() const
{
    // The names must equal the column names: AuthMsgListModel uses them as keys into the maps that
    // getAuthMsgs() returns.
    static const QHash<int, QByteArray> names {
        { IdRole, "id" },
        { LoginEkidRole, "loginekid" },
        { TypeRole, "type" },
        { EkidRole, "ekid" },
        { CircleIdRole, "circleid" },
        { AuthInfoRole, "authinfo" },
        { ExtraInfoRole, "extrainfo" },
        { ReadRole, "read" },
        { SendDateRole, "senddate" },
        { AuthStateRole, "authstate" },
        { OrgIdRole, "orgid" },
    };
    return names;
}

int AuthMsgTableModel::addAuthMsg(
    const QString &ekid, const QString &circleid, const QString &authinfo, const QString &extrainfo, int authstate)
{
    // Read starts at 0, so the row counts in getUnReadCount() until readAuthMsg() runs for the
    // same account and organisation.
    return insertWithNewId({ { LoginEkidRole, ownEkid() }, { TypeRole, 0 }, { EkidRole, ekid },
        { CircleIdRole, circleid }, { AuthInfoRole, authinfo }, { ExtraInfoRole, extrainfo }, { ReadRole, 0 },
        { SendDateRole, QDateTime::currentDateTime() }, { AuthStateRole, authstate },
        { OrgIdRole, MessageStore::orgId() } });
}

bool AuthMsgTableModel::setAuthState(int id, int authstate)
{
    // An id that is unknown or belongs to another account ends here with false, before an update
    // is tried.
    if (!firstValue(QStringLiteral("select id from authmsg where loginekid = ? and id = ?"), { ownEkid(), id })
             .isValid())
        return false;
    return updateOneRow({ { AuthStateRole, authstate } }, { { IdRole, id }, { LoginEkidRole, ownEkid() } });
}

int AuthMsgTableModel::getUnReadCount()
{
    return firstValue(QStringLiteral("select count(*) from authmsg where loginekid = ? and orgid = ? and read = 0"),
        { ownEkid(), MessageStore::orgId() })
        .toInt();
}

void AuthMsgTableModel::readAuthMsg()
{
    // Marks the rows read whatever their authstate: a request that was seen still waits for its
    // answer.
    writeStatement(QStringLiteral("update authmsg set read = 1 where loginekid = ? and orgid = ?"),
        { ownEkid(), MessageStore::orgId() });
}

QVariantList AuthMsgTableModel::getAuthMsgs()
{
    // Newest first goes by row id, not by senddate.
    return rowsByName(QStringLiteral("select * from authmsg where loginekid = ? and orgid = ? order by id desc"),
        { ownEkid(), MessageStore::orgId() });
}
