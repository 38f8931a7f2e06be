#include "answerteller.h"

QString AnswerTeller::notKnownText()
{
    return tr("保存结果未知，已重新读取列表");
}

void AnswerTeller::handOver(int requestid, const QVariantMap &texts)
{
    if (requestid > 0)
        m_handedOver.insert(requestid, texts);
}

void AnswerTeller::tell(const QString &text)
{
    if (!text.isEmpty())
        emit told(text);
}

void AnswerTeller::answered(int requestid, const QVariantMap &answer)
{
    const auto handed = m_handedOver.constFind(requestid);
    if (handed == m_handedOver.constEnd())
        return;
    const QVariantMap texts = m_handedOver.take(requestid);
    const QString result = answer.value(QStringLiteral("result")).toString();
    tell(texts.value(result, result == QLatin1String("0") ? QVariant() : texts.value(QString())).toString());
}

void AnswerTeller::unknown(int requestid)
{
    if (m_handedOver.remove(requestid) > 0)
        tell(notKnownText());
    emit notKnown(requestid);
}
