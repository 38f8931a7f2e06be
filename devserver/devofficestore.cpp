#include "devofficestore.h"

#include "ekutils.h"

#include <QDateTime>

using EKSDK_NAMESPACE::EkUtils;

namespace {
// About a millisecond in days: the step between two stamps taken in the same instant.
const double kStep = 1.0 / 86400000.0;
} // namespace

double DevOfficeStore::stamp()
{
    m_lastStamp = qMax(EkUtils::datetimeToDouble(QDateTime::currentDateTime()), m_lastStamp + kStep);
    return m_lastStamp;
}
