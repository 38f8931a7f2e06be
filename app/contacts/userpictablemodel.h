#pragma once

#include "csqltablemodel.h"

#include <QHash>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVariant>

// Table userpic: where each colleague's picture lies, per organisation and account number, the
// service's last change date and whether the picture is to be fetched again (version 1). Shared
// by every account of the machine: no loginekid.
class UserPicTableModel : public CSqlTableModel
{
    Q_OBJECT

public:
    enum Roles { IdRole = Qt::UserRole + 1, OrgIdRole, EkidRole, UserPicRole, LastDateRole, VersionRole };

    UserPicTableModel(QSqlDatabase db, QObject *parent);
    ~UserPicTableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // Marks the accounts of a changed-picture list answer ({"lastdate", "ekidlist"}) for a new
    // fetch; runs by name on a task thread.
    Q_INVOKABLE void updateEmpPic(int orgid, QVariant variant);
    // The newest change date stored for the current organisation; empty when none.
    QString getUpdateLastDate();
    // The logged-in user's picture location in the current organisation, or the default URL.
    QString getLoginUserPic();

    // The stored row of (orgid, ekid); empty when none. Rows read stay known while nothing but
    // this model's own writes of one row changes the table.
    QMap<int, QVariant> picRow(const QString &orgid, const QString &ekid);
    // Stores a location with version 0 (updates the row or inserts one).
    void storePic(const QString &orgid, const QString &ekid, const QString &location);
    // The service changed the employee: fetch the picture again (a row to fetch when none is
    // stored).
    bool markChanged(const QString &orgid, const QString &ekid);
    // The service deleted the employee: the cached file (only when it lies in the image folder)
    // and the row go.
    bool removeEmpPic(const QString &orgid, const QString &ekid);
    // Deletes the file a picture URL names when it lies in the picture cache; anything else stays.
    static void removeCachedFile(const QString &location);

    static const char *const DefaultPicUrl;

private:
    using Account = QPair<QString, QString>;
    // After a write of the row of account that began at the table's count of writes before:
    // the rows known stay known, that one is read again.
    void forgetWritten(const Account &account, quint64 before);

    // The rows read while the table's count of writes stood at m_knownWrites.
    QMutex m_knownMutex;
    QHash<Account, QMap<int, QVariant>> m_knownRows;
    quint64 m_knownWrites = 0;
};
