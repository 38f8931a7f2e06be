#pragma once

#include "ekargs.h"
#include "ekcontact.h"

#include <QByteArray>
#include <QString>

EKSDK_BEGIN_NAMESPACE

// The answer to a command 39 log-in: the result byte (0 success), the own account as the reply
// gives it, the request's re-login flag and the reply's trailing bytes.
class EKSDK_EXPORT EkLoginResultArgs : public EkArgs
{
public:
    EkLoginResultArgs();
    EkLoginResultArgs(EkObject *sender, quint8 result, quint32 ekid, const QString &phone, bool relogin,
                      const QByteArray &json);
    EkLoginResultArgs(const EkLoginResultArgs &other);
    EkLoginResultArgs &operator=(const EkLoginResultArgs &other);
    ~EkLoginResultArgs() override;

    quint8 result = 0;
    EkContact contact;
    bool relogin = false;
    QByteArray json;
};

EKSDK_END_NAMESPACE

Q_DECLARE_METATYPE(EKSDK_NAMESPACE::EkLoginResultArgs)
