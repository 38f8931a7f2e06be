/*
 * Looks the timing factor up on first use, keeps it in an atomic and multiplies nominal periods by
 * it.
 */
#include "ektimings.h"

#include "sdkdatamanager.h"

#include <QtGlobal>
#include <atomic>
#include <cmath>

EKSDK_BEGIN_NAMESPACE

namespace {
// Negative means not read yet; only positive factors are ever stored.
std::atomic<double> g_scale{-1.0};

double readScale()
{
    bool ok = false;
    double factor = qEnvironmentVariable("EKVO_TIMING_SCALE").toDouble(&ok);
    if (!ok)
        factor = DataManager::getValue(QStringLiteral("scale"), QStringLiteral("timing"), 1.0).toDouble(&ok);
    return ok && factor > 0 ? factor : 1.0;
}
} // namespace

double EkTimings::scale()
{
    double factor = g_scale.load();
    if (factor < 0) {
        factor = readScale();
        g_scale.store(factor);
    }
    return factor;
}

void EkTimings::setScale(double factor)
{
    g_scale.store(factor > 0 ? factor : 1.0);
}

int EkTimings::ms(int nominalMs)
{
    // At factor 0.001 a 50 ms tick rounds to 0 and is raised to 1.
    return qMax(1, int(std::lround(nominalMs * scale())));
}

EKSDK_END_NAMESPACE
