/*
 * Fills the server state with a fixed demo organisation: departments, accounts and one contact
 * backup. seed() sets up the organisation, adds the tables below, lets DevDirectorySeed enlarge
 * the directory and puts the backup under the first account. Phones, user numbers and backup
 * entries are worked out from an account number or index alone, so they can be computed again
 * without the state.
 */
#include "devseed.h"

#include "devdirectoryseed.h"
#include "devstate.h"
#include "ekutils.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkUtils;

namespace {

struct SeedEmployee
{
    const char *name;
    const char *userNo;
    const char *deptNo;
    const char *post;
};

// The accounts kFirstEkid... in order, then the departed one.
const SeedEmployee kEmployees[DevSeed::kAccountCount] = {
    { "张伟", "zhangwei", "1", "总经理" },
    { "王芳", "wangfang", "4", "开发工程师" },
    { "李娜", "lina", "3", "市场专员" },
    { "刘洋", "liuyang", "2", "测试工程师" },
};
// Kept apart from kEmployees, as these account numbers are constants of their own and do not
// follow from a position.
const SeedEmployee kDeparted = { "陈静", "chenjing", "3", "销售代表" };
const SeedEmployee kNewcomer = { "赵敏", "zhaomin", "3", "销售助理" };

// Top-level departments have the empty parent number, as the service sends them.
struct SeedDepartment
{
    const char *deptNo;
    const char *name;
    const char *parentNo;
};

// A parent number refers to another row's deptNo: the fourth row belongs to the second.
const SeedDepartment kDepartments[] = {
    { "1", "总经办", "" },
    { "2", "研发部", "" },
    { "3", "市场部", "" },
    { "4", "客户端组", "2" },
};

const char *const kGroups[] = { "同事", "客户", "朋友", "家人" };

DevAccount employee(const SeedEmployee &seed, quint32 ekid, const QString &password)
{
    DevAccount account;
    account.ekid = ekid;
    account.phone = DevSeed::phoneOf(ekid);
    account.password = password;
    account.name = QString::fromUtf8(seed.name);
    account.orgId = DevSeed::kOrgId;
    account.userNo = QString::fromLatin1(seed.userNo);
    account.deptNo = QString::fromLatin1(seed.deptNo);
    account.post = QString::fromUtf8(seed.post);
    return account;
}

} // namespace

void DevSeed::seed(DevState &state, const QString &password)
{
    DevOrganisation &organisation = state.organisation(kOrgId);
    organisation.name = QStringLiteral("Ekvo 演示企业");
    organisation.shortName = QStringLiteral("Ekvo");
    organisation.defaultPassword = QLatin1String(kDefaultPassword);
    seedDepartments(state);
    seedAccounts(state, password);
    DevDirectorySeed::grow(state, kOrgId, state.employees(), password);
    seedBackup(state);
}

void DevSeed::seedDepartments(DevState &state)
{
    QList<DevDepartment> &departments = state.organisation(kOrgId).departments;
    int order = 0;
    for (const SeedDepartment &seed : kDepartments) {
        departments.append({ QString::fromLatin1(seed.deptNo), QString::fromUtf8(seed.name),
            QString::fromLatin1(seed.parentNo), ++order });
    }
}

void DevSeed::seedAccounts(DevState &state, const QString &password)
{
    for (int i = 0; i < kAccountCount; ++i) {
        // The table position sets the account number, so index 2 gets kFirstEkid + 2, and moving a
        // row changes its number. userNoOf() counts on the same order.
        DevAccount account = employee(kEmployees[i], kFirstEkid + quint32(i), password);
        account.administrator = i == 0;
        state.addAccount(account);
    }
    DevAccount departed = employee(kDeparted, kDepartedEkid, password);
    departed.active = false;
    state.addAccount(departed);
    // Gets the default password, whatever password the caller chose.
    state.addAccount(employee(kNewcomer, kNewcomerEkid, QLatin1String(kDefaultPassword)));
}

void DevSeed::seedBackup(DevState &state)
{
    DevContactBackup backup;
    backup.id = kBackupId;
    backup.date = EkUtils::datetimeToDouble(QDateTime(QDate(2017, 1, 18), QTime(9, 30)));
    for (int i = 0; i < kBackupContacts; ++i)
        backup.entries.append(backupEntry(i));
    state.addBackup(kFirstEkid, backup);
}

QString DevSeed::phoneOf(quint32 ekid)
{
    // The number is padded to five digits: 42 gives 13800000042. One above 99999 is not cut and
    // makes the phone longer.
    return QStringLiteral("138000%1").arg(ekid, 5, 10, QLatin1Char('0'));
}

QString DevSeed::userNoOf(quint32 ekid)
{
    if (ekid == kDepartedEkid)
        return QString::fromLatin1(kDeparted.userNo);
    if (ekid == kNewcomerEkid)
        return QString::fromLatin1(kNewcomer.userNo);
    // Unsigned, so an account number below kFirstEkid wraps to a huge index (kFirstEkid - 1 gives
    // 4294967295) and fails the range test too.
    const quint32 index = ekid - kFirstEkid;
    return index < quint32(kAccountCount) ? QString::fromLatin1(kEmployees[index].userNo) : QString();
}

QString DevSeed::backupEntry(int index)
{
    QString phones = QStringLiteral("1390%1").arg(index, 7, 10, QLatin1Char('0'));
    // Every third contact has a second phone. Index 3 gives 13900000003^#01080000003, then the
    // name numbered 0004, then the last of kGroups, joined by semicolons.
    if (index % 3 == 0)
        phones += QStringLiteral("^#0108%1").arg(index, 7, 10, QLatin1Char('0'));
    const QString name = QStringLiteral("联系人%1").arg(index + 1, 4, 10, QLatin1Char('0'));
    return QStringList { phones, name, QString::fromUtf8(kGroups[index % 4]) }.join(QLatin1Char(';'));
}
