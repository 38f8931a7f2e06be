/*
 * Describes the customer editor's fields to the views and decides whether a customer or a visit
 * record may be saved. One static table drives both sides: customerFields hands it out as maps,
 * and customerProblem runs the same patterns over the texts that come back, so the keys must agree
 * with those customerFieldValues fills in. recordProblem stands apart from that table and joins
 * the caller's ticks, warnMinutes and warnNames by index. Nothing is stored here; a problem is
 * returned as text to show, and an empty text means the save may go on.
 */
#include "orgcrmformcheck.h"

#include "dialpadcontroller.h"

#include <QRegularExpression>

namespace {

const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The mobile number as typed; getInputType decides at the save.
const QString kMobileRule = QStringLiteral("[1-9]\\d{10}");
// Each alternative ends in eight digits: "010-12345678", "(0755)12345678" and the bare "12345678"
// all match.
const QString kTelRule = QStringLiteral(
    "\\(?0\\d{2}\\)?[- ]?\\d{8}|0\\d{2}[- ]?\\d{8}|\\(?0\\d{3}\\)?[- ]?\\d{8}|0\\d{3}[- ]?\\d{8}|[1-9]\\d{7}");
// Letters, digits and underscores, "@", then a domain of letters or digits with one or two endings
// of two or three letters.
const QString kEmailRule = QStringLiteral("[A-Za-z0-9_]+@[A-Za-z0-9]+(\\.[A-Za-z]{2,3}){1,2}");
const QString kOrderRule = QStringLiteral("[0-9]{3}");

struct Field
{
    const char *key;
    const char *label;
    const char *hint;
    int most;
    QString rule;
    const char *refusal; // shown when a filled field breaks its rule
};

const QList<Field> &fields()
{
    // The phone has a rule but no refusal text, so the loop in customerProblem passes over it and
    // getInputType judges it instead. The texts are UTF-8 literals and need fromUtf8, while the
    // keys are plain ASCII.
    static const QList<Field> list {
        { "name", "姓名*", "请输入客户姓名", 50, QString(), nullptr },
        { "job", "职位", "请输入客户职位", 50, QString(), nullptr },
        { "company", "公司", "请输入客户公司", 50, QString(), nullptr },
        { "phone", "手机", "请输入客户手机号码", 11, kMobileRule, nullptr },
        { "tel", "电话", "请输入客户固定电话", 20, kTelRule, "输入的电话格式错误" },
        { "email", "邮箱", "请输入客户邮箱", 50, kEmailRule, "输入的邮箱格式错误" },
        { "address", "地址", "请输入客户地址", 50, QString(), nullptr },
        { "qq", "QQ", "请输入客户QQ号码", 20, QString(), nullptr },
        { "order", "排序", "请输入排序编号(例:001)", 3, kOrderRule, "输入的排序编号格式错误" },
        { "remark", "备注", "添加对客户的备注信息", 200, QString(), nullptr },
    };
    return list;
}

// anchoredPattern groups the rule before anchoring it. Without the group, the anchors would bind
// to just the first and last alternatives of kTelRule, and a longer text with a number inside it
// could pass.
bool matchesWhole(const QString &rule, const QString &text)
{
    const QRegularExpression whole(QRegularExpression::anchoredPattern(rule));
    return whole.match(text).hasMatch();
}

QString text(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.isNull() ? QString() : value.toString();
}

// One text for each entry of warnMinutes, in the same order; recordProblem picks them by index, so
// both lists must change together.
const QStringList &warnNames()
{
    static const QStringList names { QStringLiteral("设置的提前五分钟提醒时间早于当前时间"),
        QStringLiteral("设置的提前十分钟提醒时间早于当前时间"), QStringLiteral("设置的提前三十分钟提醒时间早于当前时间"),
        QStringLiteral("设置的提前一小时提醒时间早于当前时间"), QStringLiteral("设置的提前一天提醒时间早于当前时间"),
        QStringLiteral("设置的提前三天提醒时间早于当前时间") };
    return names;
}

} // namespace

const QList<int> &OrgCrmFormCheck::warnMinutes()
{
    static const QList<int> minutes { 5, 10, 30, 60, 1440, 4320 };
    return minutes;
}

QVariantList OrgCrmFormCheck::customerFields()
{
    QVariantList list;
    for (const Field &field : fields()) {
        list.append(QVariantMap { { QStringLiteral("key"), QLatin1String(field.key) },
            { QStringLiteral("label"), QString::fromUtf8(field.label) },
            { QStringLiteral("hint"), QString::fromUtf8(field.hint) }, { QStringLiteral("most"), field.most },
            { QStringLiteral("rule"), field.rule } });
    }
    return list;
}

QVariantMap OrgCrmFormCheck::customerFieldValues(const QVariantMap &customer)
{
    QVariantMap values { { QStringLiteral("name"), text(customer, "crmusername") } };
    for (const char *key : { "job", "company", "phone", "tel", "email", "address", "qq", "remark" })
        values.insert(QLatin1String(key), text(customer, key));
    // The sort number is kept as a number: the editor shows it with its three digits.
    const QString order = text(customer, "orderid");
    bool number = false;
    const int value = order.toInt(&number);
    // The width is a minimum: 7 becomes "007" and 1234 stays "1234". A text that is no number, or
    // a negative one, is shown as it is stored.
    values.insert(QStringLiteral("order"),
        number && value >= 0 ? QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0')) : order);
    return values;
}

QString OrgCrmFormCheck::customerProblem(const QVariantMap &values)
{
    // Trimming serves this test alone, so a name of blanks is refused but the values themselves
    // are not altered.
    if (text(values, "name").trimmed().isEmpty())
        return QStringLiteral("请输入客户姓名");
    const QString phone = text(values, "phone");
    if (!phone.isEmpty() && DialpadController::getInstance()->getInputType(phone) != 1)
        return QStringLiteral("输入的手机号格式错误");
    // The first broken rule in table order decides, so a bad tel is reported before a bad email or
    // order. Empty fields pass, which leaves the name as the one required field.
    for (const Field &field : fields()) {
        const QString value = text(values, field.key);
        if (field.refusal && !value.isEmpty() && !matchesWhole(field.rule, value))
            return QString::fromUtf8(field.refusal);
    }
    return QString();
}

QVariantMap OrgCrmFormCheck::recordProblem(const QString &crmuserid, const QString &runtime,
    const QVariantList &warnlist, bool isNew, const QDateTime &now)
{
    QVariantList ticked;
    bool anyTicked = false;
    for (int i = 0; i < warnMinutes().size(); ++i) {
        // value(i) gives an invalid variant past the end of the list, which reads as false. A
        // short or empty warnlist therefore still yields six ticks.
        ticked.append(warnlist.value(i).toBool());
        anyTicked = anyTicked || ticked.last().toBool();
    }
    // ticked is captured by reference, so an answer given after the last loop carries the choices
    // unticked there.
    const auto answer = [&ticked](const QString &message) {
        return QVariantMap { { QStringLiteral("message"), message }, { QStringLiteral("warnlist"), ticked } };
    };
    if (crmuserid.isEmpty())
        return answer(QStringLiteral("新建失败"));
    // Without a reminder the appointment time is not looked at, so a past or unreadable runtime is
    // accepted.
    if (!anyTicked)
        return answer(QString());
    const QDateTime appointment = QDateTime::fromString(runtime, kDateTimeFormat);
    if (!appointment.isValid() || appointment < now)
        return answer(isNew ? QStringLiteral("执行时间比当前时间小") : QStringLiteral("预约时间比当前时间小"));
    QStringList passed;
    for (int i = 0; i < warnMinutes().size(); ++i) {
        // With now at 10:00 and the appointment at 10:20, the 30 minute reminder would fall at
        // 9:50 and is unticked, while those of 5 and 10 minutes stay. A reminder falling exactly
        // at now stays too. The message is then not empty, but checking again with the returned
        // list at the same now gives none.
        if (ticked.at(i).toBool() && appointment.addSecs(-60 * qint64(warnMinutes().at(i))) < now) {
            ticked[i] = false;
            passed.append(warnNames().at(i));
        }
    }
    return answer(passed.join(QLatin1Char('\n')));
}
