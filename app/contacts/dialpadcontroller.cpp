/*
 * Classifies typed text by testing two fixed short numbers first, then the mobile pattern, then
 * the seven-digit one.
 */
#include "dialpadcontroller.h"

#include <QRegularExpression>

namespace {
const int AccountNumber = 0;
const int MobilePhone = 1;
const int Neither = -1;
} // namespace

DialpadController::DialpadController(QObject *parent)
    : QObject(parent)
{
}

DialpadController::~DialpadController() = default;

int DialpadController::getInputType(QString strInput)
{
    // Eleven digits beginning with 1, after an optional plus or up to two zeros, 86 and one 0.
    static const QRegularExpression mobile(QStringLiteral("^(\\+?|0{0,2})(86)?0?1[0-9]{10}$"));
    static const QRegularExpression account(QStringLiteral("^[0-9]{7}$"));
    if (strInput == QLatin1String("800") || strInput == QLatin1String("8001"))
        return AccountNumber;
    if (mobile.match(strInput).hasMatch())
        return MobilePhone;
    if (account.match(strInput).hasMatch())
        return strInput.toUInt() != 0 ? AccountNumber : Neither;
    return Neither;
}
