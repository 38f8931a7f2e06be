#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// An account of an organisation as the stand-in keeps it.
struct DevAccount
{
    quint32 ekid = 0;
    QString phone;
    QString password;
    QString name;
    quint32 orgId = 0;
};

// One organisation with its accounts.
struct DevOrganisation
{
    quint32 orgId = 0;
    QString name;
    QHash<quint32, DevAccount> accounts; // by ekid
};

// What the stand-in keeps of what clients send, per organisation and account. Lives on the
// server's thread; the command handlers read and change it through their request.
class DevState
{
public:
    DevState(const QString &dataFolder, int employees);

    QString dataFolder() const { return m_dataFolder; }
    int employees() const { return m_employees; }

    // The organisation of that id, created empty on first use.
    DevOrganisation &organisation(quint32 orgId);
    const DevOrganisation *findOrganisation(quint32 orgId) const;
    QList<quint32> organisationIds() const;

    // Adds the account to its organisation (orgId), replacing one of the same ekid.
    void addAccount(const DevAccount &account);
    // The account in whichever organisation holds it; null when none does.
    const DevAccount *findAccount(quint32 ekid) const;
    const DevAccount *findAccountByPhone(const QString &phone) const;
    // Every account, by organisation and ekid.
    QList<DevAccount> accounts() const;

    // Packets for an account that was not logged in, kept until it logs in; oldest first.
    void keepForAccount(quint32 ekid, const QByteArray &payload);
    QList<QByteArray> takeKeptForAccount(quint32 ekid);

private:
    QString m_dataFolder;
    int m_employees;
    QHash<quint32, DevOrganisation> m_organisations;
    QHash<quint32, QList<QByteArray>> m_kept; // by ekid
};
