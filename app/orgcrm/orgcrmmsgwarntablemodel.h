#pragma once

#include "csqltablemodel.h"

#include <QVariantList>

// Reminders of the customer register's visit records (table orgcrmmsgwarn): one row per reminder
// moment of a record. createtype 0 is confirmed by the service; other values are local reminders
// the service has not confirmed yet, which the merges leave alone.
class OrgCrmMsgWarnTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        OrgIdRole,
        LoginEkidRole,
        EkidRole,
        CrmUserIdRole,
        PackIdRole,
        WarnTimeRole,
        WarnMsgRole,
        CreateTypeRole,
    };

    OrgCrmMsgWarnTableModel(QSqlDatabase db, QObject *parent);
    ~OrgCrmMsgWarnTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Replaces a record's confirmed reminders with the service's list ({"ekid", "warntime",
    // "warnmsg"} each); a moment already stored for the record keeps its row.
    Q_INVOKABLE void updateOrgCrmMsgWarnInfo(QString strCrmUserId, QString packid, QVariant variant);
    bool deleteMultiRowByPackId(QString packid);
    bool deleteMultiRowByUserId(QString crmuserid);
    // {"warntime", "warnmsg", "edittype" 0} of every reminder of a record.
    QVariantList getUpLoadOrgCrmMsgWarn(QString crmuserid, QString packid);
    // {"warntime", "warnmsg"} of every reminder with that record id.
    QVariantList getOrgCrmMsgWarnList(QString packid);

    // Stores the user's reminder moments for a record as unconfirmed (createtype -1).
    bool insertLocalWarns(const QString &crmuserid, const QString &packid, const QStringList &warntimes);
    // Marks a record's reminders confirmed.
    bool confirmWarns(const QString &crmuserid, const QString &packid);

private:
    // Inserts a row unless its moment is stored already; a refusal would spoil the transaction.
    bool insertUnlessStored(const QVariantList &values);
};
