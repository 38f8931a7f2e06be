/*
 * Holds texts by request key until an answer or an unknown outcome arrives, then drops the entry
 * and emits the chosen text through told().
 */
#include "answerteller.h"

QString AnswerTeller::notKnownText()
{
    return tr("保存结果未知，已重新读取列表");
}

void AnswerTeller::handOver(const QString &key, const QVariantMap &texts)
{
    if (!key.isEmpty() && key != QLatin1String("0"))
        m_handedOver.insert(key, texts);
}

void AnswerTeller::tell(const QString &text)
{
    if (!text.isEmpty())
        emit told(text);
}

void AnswerTeller::answered(const QString &key, const QVariantMap &answer)
{
    const auto handed = m_handedOver.constFind(key);
    if (handed == m_handedOver.constEnd())
        return;
    const QString result = answer.value(QStringLiteral("result")).toString();
    const QVariantMap &texts = handed.value();
    // With texts for "3" and "", result 3 gets its own text and 5 the one under ""; 0 never falls
    // back to "", so without a text of its own it closes the request silently.
    const QString text
        = texts.contains(result) ? texts.value(result).toString() : result == QLatin1String("0") ? QString() : texts.value(QString()).toString();
    if (text.isEmpty() && result != QLatin1String("0"))
        return;
    m_handedOver.erase(handed);
    tell(text);
}

void AnswerTeller::unknown(int requestid)
{
    // The text is told only for a request handed over; notKnown goes out for any request.
    if (m_handedOver.remove(QString::number(requestid)) > 0)
        tell(notKnownText());
    emit notKnown(requestid);
}
