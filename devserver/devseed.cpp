#include "devseed.h"

#include "devstate.h"

namespace {
const char *const kNames[DevSeed::kAccountCount] = { "张伟", "王芳", "李娜", "刘洋" };
}

void DevSeed::seed(DevState &state, const QString &password)
{
    DevOrganisation &organisation = state.organisation(kOrgId);
    organisation.name = QStringLiteral("Ekvo 演示企业");
    for (int i = 0; i < kAccountCount; ++i) {
        DevAccount account;
        account.ekid = kFirstEkid + quint32(i);
        account.phone = phoneOf(account.ekid);
        account.password = password;
        account.name = QString::fromUtf8(kNames[i]);
        account.orgId = kOrgId;
        state.addAccount(account);
    }
}

QString DevSeed::phoneOf(quint32 ekid)
{
    return QStringLiteral("138000%1").arg(ekid, 5, 10, QLatin1Char('0'));
}
