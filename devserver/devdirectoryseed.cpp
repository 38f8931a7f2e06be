/*
 * Fills an organisation with repeatable records derived from an index and stamped with one shared
 * moment. grow() completes the records already there, adds departments for the extra employees and
 * then spreads those employees over them. The order matters: completeNamed() rewrites every
 * account and department it finds, and addDepartments() numbers on from those present.
 */
#include "devdirectoryseed.h"

#include "devdirectory.h"
#include "devseed.h"
#include "devstate.h"

#include <algorithm>

namespace {

const char *const kSurnames[] = { "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱",
    "胡", "郭", "何", "高", "林", "罗" };
const char *const kGiven[]
    = { "伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明" };
const char *const kSecondGiven[] = { "", "华", "平", "红", "霞", "建", "文", "斌", "宇", "欣", "鹏", "晨" };
const char *const kPosts[]
    = { "工程师", "高级工程师", "产品经理", "设计师", "销售代表", "市场专员", "测试工程师", "运维工程师" };

// Taking the array by reference lets the compiler deduce its length; a plain pointer would not be
// accepted.
template <typename T, size_t N> constexpr int countOf(T (&)[N])
{
    return int(N);
}

QString emailOf(const QString &userNo)
{
    return userNo + QStringLiteral("@ekvo.example");
}

} // namespace

void DevDirectorySeed::grow(DevState &state, quint32 orgId, int employees, const QString &password)
{
    const double moment = DevDirectory::now();
    completeNamed(state, orgId, moment);
    // A wanted number at or below the named count adds nobody and removes nobody.
    const int generated = std::max(0, employees - DevSeed::kNamedCount);
    // Rounds up: 120 generated employees need (120 + 49) / 50 = 3 departments, and 0 need none.
    const int departments = (generated + kEmployeesPerDepartment - 1) / kEmployeesPerDepartment;
    addDepartments(state, orgId, departments, moment);
    addEmployees(state, orgId, generated, departments, password, moment);
}

// Treats the index as digits, the surname changing fastest. Index 345 takes surname 345 % 20 = 5,
// given name 17 % 16 = 1 and second part 345 / 320 = 1, which gives 杨芳华. The sequence repeats
// after 20 * 16 * 12 = 3840 names.
QString DevDirectorySeed::generatedName(int index)
{
    const int surnames = countOf(kSurnames);
    const int given = countOf(kGiven);
    return QString::fromUtf8(kSurnames[index % surnames]) + QString::fromUtf8(kGiven[(index / surnames) % given])
        + QString::fromUtf8(kSecondGiven[(index / (surnames * given)) % countOf(kSecondGiven)]);
}

QString DevDirectorySeed::generatedUserNo(int index)
{
    // Index 0 gives user00001; five digits is a minimum width, so larger numbers are not cut.
    return QStringLiteral("user%1").arg(index + 1, 5, 10, QLatin1Char('0'));
}

QString DevDirectorySeed::generatedDeptNo(int departmentIndex)
{
    return QString::number(100 + departmentIndex);
}

void DevDirectorySeed::completeNamed(DevState &state, quint32 orgId, double moment)
{
    DevOrganisation &organisation = state.organisation(orgId);
    for (DevDepartment &department : organisation.departments)
        department.created = department.changed = moment;
    for (DevAccount &account : organisation.accounts) {
        // The serial number follows the ekid and not the iteration order, so kFirstEkid itself
        // gets 1.
        account.order = int(account.ekid - DevSeed::kFirstEkid) + 1;
        account.tel = QStringLiteral("010-6280%1").arg(account.order, 4, 10, QLatin1Char('0'));
        account.email = emailOf(account.userNo);
        account.address = QStringLiteral("北京市海淀区中关村大街%1号").arg(account.order);
        account.company = organisation.name;
        account.created = account.changed = moment;
    }
}

// Under 研发部 and 市场部 in turn; every third one under the one before it.
void DevDirectorySeed::addDepartments(DevState &state, quint32 orgId, int count, double moment)
{
    DevOrganisation &organisation = state.organisation(orgId);
    const int firstOrder = int(organisation.departments.size()) + 1;
    for (int i = 0; i < count; ++i) {
        DevDepartment department;
        department.deptNo = generatedDeptNo(i);
        department.name = QStringLiteral("项目%1组").arg(i + 1);
        // Index 2 goes under "101", the department of index 1. The one before is never itself a
        // third one, so generated departments nest no deeper than this.
        if (i % 3 == 2)
            department.parentNo = generatedDeptNo(i - 1);
        else
            department.parentNo = i % 2 == 0 ? QStringLiteral("2") : QStringLiteral("3");
        department.order = firstOrder + i;
        department.created = department.changed = moment;
        organisation.departments.append(department);
    }
}

void DevDirectorySeed::addEmployees(
    DevState &state, quint32 orgId, int count, int departments, const QString &password, double moment)
{
    const QString company = state.organisation(orgId).name;
    for (int i = 0; i < count; ++i) {
        DevAccount account;
        account.ekid = kFirstGeneratedEkid + quint32(i);
        account.orgId = orgId;
        account.phone = DevSeed::phoneOf(account.ekid);
        account.password = password;
        account.name = generatedName(i);
        account.userNo = generatedUserNo(i);
        // Deals employees out in turn, so 120 over 3 departments makes 40 in each. grow() passes
        // at least one department whenever count is above 0, so the modulo has no zero divisor.
        account.deptNo = generatedDeptNo(i % departments);
        account.post = QString::fromUtf8(kPosts[i % countOf(kPosts)]);
        account.email = emailOf(account.userNo);
        account.company = company;
        // By the rule in completeNamed() the newcomer's number is the ekid difference plus 1, so
        // plus 2 is the first free one after it.
        account.order = int(DevSeed::kNewcomerEkid - DevSeed::kFirstEkid) + 2 + i; // after the named ones
        account.created = account.changed = moment;
        state.addAccount(account);
    }
}
