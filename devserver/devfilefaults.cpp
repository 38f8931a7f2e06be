#include "devfilefaults.h"

#include <QJsonArray>
#include <QStringList>

namespace {

QJsonObject failure(const QString &text)
{
    return { { QStringLiteral("error"), text } };
}

} // namespace

bool DevFileFaults::parseSwitch(const QString &arguments, bool *value)
{
    if (arguments == QLatin1String("on"))
        *value = true;
    else if (arguments == QLatin1String("off"))
        *value = false;
    else
        return false;
    return true;
}

QJsonObject DevFileFaults::setSilent(const QString &arguments)
{
    if (!parseSwitch(arguments, &m_silent))
        return failure(QStringLiteral("expects on or off"));
    return { { QStringLiteral("fileSilent"), m_silent } };
}

QJsonObject DevFileFaults::setNoCid(const QString &arguments)
{
    if (!parseSwitch(arguments, &m_noCid))
        return failure(QStringLiteral("expects on or off"));
    return { { QStringLiteral("fileNoCid"), m_noCid } };
}

QJsonObject DevFileFaults::setDirect(const QString &arguments)
{
    if (!parseSwitch(arguments, &m_direct))
        return failure(QStringLiteral("expects on or off"));
    return { { QStringLiteral("fileDirect"), m_direct } };
}

QJsonObject DevFileFaults::setErrorAnswer(const QString &arguments)
{
    if (arguments == QLatin1String("off")) {
        m_errors.clear();
        return { { QStringLiteral("fileErrors"), QJsonObject() } };
    }
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool actionOk = false, codeOk = true;
    const int action = words.value(0).toInt(&actionOk);
    const int code = words.size() > 1 ? words.at(1).toInt(&codeOk) : 1;
    if (words.isEmpty() || words.size() > 2 || !actionOk || !codeOk || action < 0 || code == 0)
        return failure(QStringLiteral("expects <action> [non-zero code] or off"));
    m_errors.insert(action, code);
    QJsonObject errors;
    for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it)
        errors.insert(QString::number(it.key()), it.value());
    return { { QStringLiteral("fileErrors"), errors } };
}

QJsonObject DevFileFaults::setCut(const QString &arguments)
{
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() == 1 && words.first() == QLatin1String("off")) {
        m_cutUnit = CutOff;
        m_cutAfter = 0;
        return { { QStringLiteral("fileCut"), QStringLiteral("off") } };
    }
    bool ok = false;
    const qint64 count = words.value(1).toLongLong(&ok);
    const QString unit = words.value(0);
    if (words.size() != 2 || !ok || count <= 0 || (unit != QLatin1String("chunks") && unit != QLatin1String("bytes")))
        return failure(QStringLiteral("expects chunks N, bytes N or off"));
    m_cutUnit = unit == QLatin1String("chunks") ? CutChunks : CutBytes;
    m_cutAfter = count;
    return { { QStringLiteral("fileCut"), QStringLiteral("%1 %2").arg(unit).arg(count) } };
}

bool DevFileFaults::takeCut(qint64 chunks, qint64 bytes)
{
    const bool reached
        = (m_cutUnit == CutChunks && chunks >= m_cutAfter) || (m_cutUnit == CutBytes && bytes >= m_cutAfter);
    if (reached) {
        m_cutUnit = CutOff;
        m_cutAfter = 0;
    }
    return reached;
}
