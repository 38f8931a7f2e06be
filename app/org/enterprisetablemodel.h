#pragma once

#include "csqltablemodel.h"

#include <QVariant>
#include <QVariantList>

// The organisations of the logged-in account (table enterprise): names, the directory cursor and
// the cursors of the customer register and the shared lists. Rows are created by the directory
// synchronisation; the password column is never written (the keyring keeps passwords).
class EnterpriseTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = 257,
        LoginEkidRole,
        OrgIdRole,
        ShortNameRole,
        NameRole,
        VersionRole,
        PasswordRole,
        LastDateRole,
        ExtraRole,
        CrmLastDateRole,
        FileShareLastDateRole,
        FolderShareLastDateRole,
    };

    EnterpriseTableModel(QSqlDatabase db, QObject *parent);
    ~EnterpriseTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Merges an organisation list by version; never inserts.
    Q_INVOKABLE void addEnterprise(QVariant variant);
    // Maps {"orgid", "shortname"} ordered by extra as text.
    QVariantList getEnterprise();
    // What is stored in the password column: passwords are never kept here, so a null or empty text.
    QString getPassword(QString orgId);
    QVariant getCrmLastDate();
    bool updateCrmLastDate(double date);
    double getFileShareLastDate();
    bool updateFileShareLastDate(double date);
    double getFolderShareLastDate();
    bool updateFolderShareLastDate(double date);

private:
    QVariant cursor(const QString &column);
    bool setCursor(int role, double date);
};
