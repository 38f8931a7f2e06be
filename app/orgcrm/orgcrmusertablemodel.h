#pragma once

#include "orgcrmtablemodel.h"

#include <QVariantMap>

// The customers of the register (table orgcrmuser). A row's createtype is a flag word: the low
// digit 1, 2 or 3 an add, edit or delete waiting for the service, 0x10 its labels, 0x100 its
// shares; 0 in step with the service, -1 (the default) never counts as waiting.
class OrgCrmUserTableModel : public OrgCrmTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        OrgIdRole,
        LoginEkidRole,
        CreateEkidRole,
        CrmUserEkidRole,
        CrmUserIdRole,
        CrmUserNameRole,
        JobRole,
        CompanyRole,
        PhoneRole,
        TelRole,
        EmailRole,
        AddressRole,
        RemarkRole,
        GenderRole,
        QqRole,
        NotesRole,
        PicPathRole,
        PicTypeRole,
        OrderIdRole,
        UserTypeRole,
        CreateDateRole,
        EditDateRole,
        PicNameRole,
        SysPicRole,
        IsSysPicRole,
        CreateTypeRole,
    };
    enum Mark { Added = 1, Edited = 2, Deleted = 3, EditMask = 0xf, LabelsWaiting = 0x10, SharesWaiting = 0x100 };

    OrgCrmUserTableModel(QSqlDatabase db, QObject *parent);
    ~OrgCrmUserTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // The customers to show (all but those deleted here and not yet confirmed), in table order.
    Q_INVOKABLE QVariantList getOrgCrmUserFormLocal(QString unused = QString());
    // The card: always "crmuserid", the stored values when the customer exists.
    QVariantMap getOrgCrmUserInfoByUserId(QString crmuserid);
    // One upload map per row waiting for the service ("edittype" 0/1/2 for the low digit 1/2/3,
    // absent for 0).
    QVariantList uploadOrgCrmUserFormLocal();
    // The customers the user created on a day "yyyyMMdd" (createdate from its 00:00:00 up to the
    // next day's), whatever their mark, as getOrgCrmUserFormLocal gives them.
    QVariantList getOrgCrmUserByDate(QString day);
    QString getOrgCrmUserNameByUserId(QString crmuserid);
    bool deleteOneRowByUserId(QString crmuserid);
    // Whether a customer of that name, phone and company is stored (exact text comparison).
    bool hasCustomer(const QString &name, const QString &phone, const QString &company);
    // The customer's createtype; 0 when there is none.
    int createType(const QString &crmuserid);
    bool exists(const QString &crmuserid);

    // Merges a customer list of the service ({"data": [entry]}). A customer whose change here
    // still waits for the service keeps its row; a removal takes the customer's label and share
    // rows along.
    Q_INVOKABLE void updateCrmUserInfo(QVariant reply);

    // The upload edit type of a mark's low digit (1/2/3 -> 0/1/2), -1 when it has none.
    static int uploadEditType(int mark);
    // The mark of a local change: 1/2/3 for edit types 0/1/2 (0 for any other), with the flags.
    static int localMark(int editType, bool labels, bool shares);

private:
    static QVariantMap customerMap(const QVariantMap &row);
};
