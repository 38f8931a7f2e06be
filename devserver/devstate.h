#pragma once

#include <QHash>
#include <QString>

// An account of an organisation as the stand-in keeps it.
struct DevAccount
{
    quint32 ekid = 0;
    QString phone;
    QString password;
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

private:
    QString m_dataFolder;
    int m_employees;
    QHash<quint32, DevOrganisation> m_organisations;
};
