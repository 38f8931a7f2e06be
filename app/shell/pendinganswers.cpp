#include "pendinganswers.h"

#include "ekenterprise.h"
#include "ekglobal.h"

#include <algorithm>

void PendingAnswers::clearOnLinkLoss(QObject *owner)
{
    QObject::connect(EKSDK_NAMESPACE::EkEnterprise::getInstance(), &EKSDK_NAMESPACE::EkEnterprise::HeartStat, owner,
        [this](int stat) {
            if (stat == 1)
                clear();
        });
    QObject::connect(EKSDK_NAMESPACE::EkGlobal::getInstance(), &EKSDK_NAMESPACE::EkGlobal::socketsReplaced, owner,
        [this] { clear(); });
}

int PendingAnswers::ask(const QString &identity, const QVariant &kept, int number)
{
    if (number == 0)
        number = nextNumber();
    m_asked.append({ identity, { number, kept } });
    return number;
}

int PendingAnswers::nextNumber()
{
    // Numbers stay positive: 0 is no request.
    m_lastNumber = m_lastNumber == INT_MAX ? 1 : m_lastNumber + 1;
    return m_lastNumber;
}

QString PendingAnswers::editIdentity(const QVariantMap &edit, const QString &idKey)
{
    const int editType = edit.value(QStringLiteral("edittype")).toInt();
    if (editType == 0)
        return QStringLiteral("0");
    return QStringLiteral("%1/%2").arg(editType).arg(edit.value(idKey).toLongLong());
}

PendingAnswers::Asked PendingAnswers::takeFor(QVariantMap &answer, const QString &identity)
{
    const Asked asked = take(identity);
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

void PendingAnswers::forgetUpTo(int number)
{
    const auto given = std::find_if(m_asked.cbegin(), m_asked.cend(),
        [number](const Request &request) { return request.asked.number == number; });
    if (given == m_asked.cend())
        return;
    const QString identity = given->identity;
    for (int i = int(given - m_asked.cbegin()); i >= 0; --i) {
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
