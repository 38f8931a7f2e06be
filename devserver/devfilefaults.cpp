/*
 * Parses the text of the fault commands into switches that the file server reads while it runs. A
 * setter checks the whole text before it stores a value, so a refused command leaves the earlier
 * setting in force and answers with an "error" object. Most switches stay until changed, but the
 * cut and the end are armed for one use: takeCut() and takeEnd() report them once and disarm them
 * in the same call.
 */
#include "devfilefaults.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>

namespace {

QJsonObject failure(const QString &text)
{
    return { { QStringLiteral("error"), text } };
}

} // namespace

// The match is exact, so "On" or "on " is refused. On refusal the value is not written, which lets
// the setters pass their member directly.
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

QJsonObject DevFileFaults::setClockOffset(const QString &arguments)
{
    // Starts true because "off" skips the conversion. "-30" gives a clock 30 seconds behind, while
    // empty text fails in toInt.
    bool ok = true;
    const int seconds = arguments == QLatin1String("off") ? 0 : arguments.toInt(&ok);
    if (!ok)
        return failure(QStringLiteral("expects a number of seconds or off"));
    m_clockOffset = seconds;
    return { { QStringLiteral("fileClock"), m_clockOffset } };
}

QJsonObject DevFileFaults::setRelayHold(const QString &arguments)
{
    if (arguments == QLatin1String("off")) {
        // Off is -1 and not 0, since a limit of 0 is valid and holds the data from the first byte.
        m_relayHoldAfter = -1;
        m_relayHoldStalls = false;
        return { { QStringLiteral("fileRelayHold"), QStringLiteral("off") } };
    }
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    // value(0) gives an empty string for an empty list, so missing arguments fail the conversion
    // instead of reading out of range.
    const qint64 bytes = words.value(0).toLongLong(&ok);
    const bool stalls = words.size() == 2 && words.at(1) == QLatin1String("stall");
    // "4096 stall" sets stalls and needs two words. "4096 slow" leaves stalls false, so its two
    // words do not match the one expected and it is refused.
    if (!ok || bytes < 0 || words.size() != (stalls ? 2 : 1))
        return failure(QStringLiteral("expects a number of bytes (and stall) or off"));
    m_relayHoldAfter = bytes;
    m_relayHoldStalls = stalls;
    // JSON numbers are doubles, which hold whole byte counts exactly up to 2^53.
    return { { QStringLiteral("fileRelayHold"), double(bytes) }, { QStringLiteral("fileRelayStall"), stalls } };
}

QJsonObject DevFileFaults::setDirectAtEntry(const QString &arguments)
{
    if (arguments == QLatin1String("off")) {
        m_directAtEntry = -1;
        m_directAtEntryKeepsAsk = false;
        return { { QStringLiteral("fileDirectAtEntry"), QStringLiteral("off") } };
    }
    const QStringList parts = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    const int ask = parts.value(0).toInt(&ok);
    const bool keepsAsk = parts.size() == 2 && parts.at(1) == QLatin1String("ask");
    // Asks are counted from 1, so "0" is refused. "2" and "2 ask" pass, while "2 later" fails
    // because its second word is not "ask".
    if (!ok || ask < 1 || (parts.size() == 2 && !keepsAsk) || parts.size() > 2)
        return failure(QStringLiteral("expects the number of an entry ask (from 1), and ask, or off"));
    m_directAtEntry = ask;
    m_directAtEntryKeepsAsk = keepsAsk;
    return { { QStringLiteral("fileDirectAtEntry"), ask }, { QStringLiteral("askKept"), keepsAsk } };
}

QJsonObject DevFileFaults::setErrorAnswer(const QString &arguments)
{
    if (arguments == QLatin1String("off")) {
        m_errors.clear();
        return { { QStringLiteral("fileErrors"), QJsonObject() } };
    }
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // codeOk starts true because the one-word form takes the default code without a conversion:
    // "7" stores 1 for action 7, "7 5" stores 5.
    bool actionOk = false, codeOk = true;
    const int action = words.value(0).toInt(&actionOk);
    const int code = words.size() > 1 ? words.at(1).toInt(&codeOk) : 1;
    // Code 0 is refused because errorFor() returns 0 to mean that no error is forced.
    if (words.isEmpty() || words.size() > 2 || !actionOk || !codeOk || action < 0 || code == 0)
        return failure(QStringLiteral("expects <action> [non-zero code] or off"));
    // A second command for the same action replaces its code and keeps the other actions. "off"
    // clears the whole table.
    m_errors.insert(action, code);
    // The answer lists the whole table, with the actions as strings because JSON object keys must
    // be strings.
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
    // A count of 0 is refused, as it would be reached before any data had passed. A lone "chunks"
    // fails too, because its missing second word does not convert.
    if (words.size() != 2 || !ok || count <= 0 || (unit != QLatin1String("chunks") && unit != QLatin1String("bytes")))
        return failure(QStringLiteral("expects chunks N, bytes N or off"));
    m_cutUnit = unit == QLatin1String("chunks") ? CutChunks : CutBytes;
    m_cutAfter = count;
    return { { QStringLiteral("fileCut"), QStringLiteral("%1 %2").arg(unit).arg(count) } };
}

bool DevFileFaults::takeCut(qint64 chunks, qint64 bytes)
{
    // The comparison is "at least", since data can jump past the limit: with "bytes 1000", counts
    // of 900 and then 1100 trigger the cut at 1100.
    const bool reached
        = (m_cutUnit == CutChunks && chunks >= m_cutAfter) || (m_cutUnit == CutBytes && bytes >= m_cutAfter);
    // Disarming here keeps the cut from closing the next connection as well.
    if (reached) {
        m_cutUnit = CutOff;
        m_cutAfter = 0;
    }
    return reached;
}

QJsonObject DevFileFaults::setEnd(const QString &arguments)
{
    static const QHash<QString, EndKind> kinds { { QStringLiteral("cancel"), EndCancel },
        { QStringLiteral("fail"), EndFail }, { QStringLiteral("hold"), EndHold } };
    static const QHash<QString, int> directions { { QStringLiteral("upload"), 3 }, { QStringLiteral("download"), 5 } };
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() == 1 && words.first() == QLatin1String("off")) {
        m_end = EndNone;
        m_endAction = -1;
        m_endPasses = 0;
        return { { QStringLiteral("fileEnd"), QStringLiteral("off") } };
    }
    bool passesOk = true;
    // A pass count needs a direction before it, because it is read only as the third word. "fail
    // download 2" stores action 5 and two passes.
    const int passes = words.size() == 3 ? words.at(2).toInt(&passesOk) : 0;
    // The empty test comes first so that first() is not called on an empty list.
    if (words.isEmpty() || words.size() > 3 || !kinds.contains(words.first())
        || (words.size() >= 2 && !directions.contains(words.at(1))) || !passesOk || passes < 0)
        return failure(QStringLiteral("expects cancel, fail or hold [upload|download [starts let through]], or off"));
    m_end = kinds.value(words.first());
    m_endAction = words.size() >= 2 ? directions.value(words.at(1)) : -1;
    m_endPasses = passes;
    return { { QStringLiteral("fileEnd"), words.join(QLatin1Char(' ')) } };
}

DevFileFaults::EndKind DevFileFaults::takeEnd(int action)
{
    // A start in the other direction leaves the armed end and its pass count untouched.
    if (m_end == EndNone || (m_endAction >= 0 && m_endAction != action))
        return EndNone;
    // With "fail download 2" the first two downloads bring the count from 2 to 0 and go through,
    // and the third gets EndFail.
    if (m_endPasses > 0) {
        --m_endPasses;
        return EndNone;
    }
    // The kind is copied before disarming, or the caller would get EndNone. The pass count is
    // already 0 here.
    const EndKind kind = m_end;
    m_end = EndNone;
    m_endAction = -1;
    return kind;
}
