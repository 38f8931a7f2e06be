#include "pendinganswers.h"

#include "ekenterprise.h"

void PendingAnswers::clearOnLinkLoss(QObject *owner)
{
    QObject::connect(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::HeartStat, owner,
        [this](int stat) {
            if (stat == 1)
                clear();
        });
}

int PendingAnswers::ask(const QString &identity, const QVariant &kept)
{
    // Numbers stay positive: 0 is no request.
    m_lastNumber = m_lastNumber == INT_MAX ? 1 : m_lastNumber + 1;
    m_asked.append({ identity, { m_lastNumber, kept } });
    return m_lastNumber;
}

QString PendingAnswers::editIdentity(const QVariantMap &edit, const QString &idKey)
{
    const int editType = edit.value(QStringLiteral("edittype")).toInt();
    if (editType == 0)
        return QStringLiteral("0");
    return QStringLiteral("%1/%2").arg(editType).arg(edit.value(idKey).toLongLong());
}

PendingAnswers::Asked PendingAnswers::takeEdit(QVariantMap &answer, const QString &idKey)
{
    const Asked asked = take(editIdentity(answer, idKey));
    if (asked)
        answer.insert(QStringLiteral("requestid"), asked.number);
    return asked;
}

PendingAnswers::Asked PendingAnswers::take(const QString &identity)
{
    for (int i = 0; i < m_asked.size(); ++i) {
        if (m_asked.at(i).identity == identity)
            return m_asked.takeAt(i).asked;
    }
    return {};
}

bool PendingAnswers::has(const QString &identity) const
{
    for (const Request &request : m_asked) {
        if (request.identity == identity)
            return true;
    }
    return false;
}

void PendingAnswers::forget(const QString &identity)
{
    for (int i = m_asked.size() - 1; i >= 0; --i) {
        if (m_asked.at(i).identity == identity)
            m_asked.removeAt(i);
    }
}

int PendingAnswers::countKept(const QVariant &kept) const
{
    int count = 0;
    for (const Request &request : m_asked)
        count += request.asked.kept == kept ? 1 : 0;
    return count;
}

void PendingAnswers::forgetKept(const QVariant &kept)
{
    for (int i = m_asked.size() - 1; i >= 0; --i) {
        if (m_asked.at(i).asked.kept == kept)
            m_asked.removeAt(i);
    }
}
