/*
 * Pairs answers with the edits that caused them, by counting list reads sent and answered. take()
 * binds an answer at once or parks it for the next read; listRead() releases the parked answers
 * whose read has come in.
 */
#include "officeeditanswers.h"

#include "cdatabase.h"

#include <QSqlQuery>

namespace {
const QStringList kMatched { QStringLiteral("caption"), QStringLiteral("content") };
} // namespace

OfficeEditAnswers::OfficeEditAnswers(const QString &table, const QString &idKey)
    : m_table(table)
    , m_idKey(idKey)
{
}

bool OfficeEditAnswers::take(QVariantMap &answer)
{
    if (m_book.needsStoredRecord(answer, m_idKey)) {
        // The caller reads the list next: that read brings the record.
        m_waiting.append({ answer, m_asked + 1 });
        return false;
    }
    m_book.takeEdit(answer, m_idKey);
    return true;
}

QList<QVariantMap> OfficeEditAnswers::listRead()
{
    // With two reads in flight an answer parks for read 3, so the replies to 1 and 2 leave it
    // waiting. The cap keeps a reply not counted as sent from running ahead.
    m_read = qMin(m_read + 1, m_asked);
    QList<QVariantMap> bound;
    for (int i = 0; i < m_waiting.size();) {
        if (m_waiting.at(i).read > m_read) {
            ++i;
            continue;
        }
        QVariantMap answer = m_waiting.takeAt(i).answer;
        // A failed query or a missing row gives an empty record here, yet the answer is still
        // released.
        m_book.takeEditByRecord(answer, m_idKey, stored(answer), kMatched);
        bound.append(answer);
    }
    return bound;
}

QVariantMap OfficeEditAnswers::stored(const QVariantMap &answer) const
{
    QSqlQuery query(CDatabase::getInstance()->connection());
    // The table and id names are the kind's own, never outside text.
    if (!query.prepare(QStringLiteral("select caption, content from %1 where %2 = ?").arg(m_table, m_idKey)))
        return {};
    query.addBindValue(answer.value(m_idKey).toLongLong());
    if (!query.exec() || !query.next())
        return {};
    return { { kMatched.at(0), query.value(0) }, { kMatched.at(1), query.value(1) } };
}
