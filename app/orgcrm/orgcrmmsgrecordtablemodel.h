#pragma once

#include "csqltablemodel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>

// Visit records of the customer register (table orgcrmmsg), per organisation and account: one row
// per record of a customer. Merged from the service's replies, written locally by the controller
// and re-uploaded while createtype is above 0.
class OrgCrmMsgRecordTableModel : public CSqlTableModel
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
        MsgContentRole,
        CreateDateRole,
        EditDateRole,
        RunTimeRole,
        AddressRole,
        LongitudeRole,
        LatitudeRole,
        AslRole,
        IsWarnRole,
        WarnCountRole,
        EnclosureCountRole,
        ReviewCountRole,
        CreateTypeRole,
    };

    OrgCrmMsgRecordTableModel(QSqlDatabase db, QObject *parent);
    ~OrgCrmMsgRecordTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A visit-record reply ({"data": [...]}), with each record's reminders, comments and
    // attachments, in one transaction. A record with an unsent local change keeps its row, its
    // reminders and its attachments until the change is sent.
    Q_INVOKABLE void updateOrgCrmMsg(QVariant reply);

    QVariantMap getMsgInfoByPackId(QString packid);
    bool deleteOneRowByPackId(QString packid);
    bool deleteOneRowByUserId(QString crmuserid);
    // The service named a customer with an id of its own: the own records of the customer, their
    // reminders, comments and attachments follow, in one transaction; a row the service already
    // listed under the new id gives way to the renamed one. False when a statement failed.
    bool renameCustomer(const QString &from, const QString &to);
    // A customer's records, newest visit first, records without a visit time last.
    QVariantList getMsgInfoByCrmUserId(QString crmuserid);
    // The rows waiting for upload (createtype above 0) as the service's keys.
    QVariantList uploadOrgCrmMsgFormLocal();
    QString getOrgCrmMsgExecuteTime(QString packid);
    // The user's own records created on a day "yyyyMMdd".
    QVariantList getOrgCrmMsgByDate(QString day);
    // The user's own records whose visit time lies from now to the end of a day "yyyyMMdd".
    QVariantList getUnhandledOrgCrmMsgByDate(QString day);

    // The createtype of a record, -1 when it is not stored.
    int getCreateType(const QString &packid);
    // Sets the createtype of a record; true when the statement ran.
    bool setCreateType(const QString &packid, int createtype);

    // The bounds "yyyy-MM-dd hh:mm:ss" of a day "yyyyMMdd" from local midnight to the next;
    // false when the text is no day.
    static bool dayBounds(const QString &day, QString *start, QString *end);
    // A JSON text member as text, any other type as empty text.
    static QString jsonText(const QJsonObject &object, const char *key);
    // "edittype" as the service gives it: only a text holding a number counts.
    static int jsonEditType(const QJsonObject &object);
    // A reply argument as a JSON object, whether it came as a JSON object or a map.
    static QJsonObject jsonObjectOf(const QVariant &value);
    static QJsonArray jsonArrayOf(const QVariant &value);

private:
    void mergeRecord(const QJsonObject &entry);
    QVariantList recordMaps(const QString &condition, const QVariantList &values);
    static QVariantMap recordMap(const QVariantMap &row);
};
