#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkFuncListPrivate;

// The organisation's applications, their icons and the home-page selection (commands 133 to 136).
// Answers arrive as signals on the main thread, each with the service's reply map; the requests
// come with their handlers.
class EKSDK_EXPORT EkFuncList : public QObject, public EkObject, public EkSingleton<EkFuncList>
{
    Q_OBJECT
    friend class EkSingleton<EkFuncList>;

public:
    ~EkFuncList() override;

signals:
    void recvEnterpriseFuncIcon(QVariant variant);
    void recvEnterpriseFuncList(QVariant variant);
    void recvHomepageFuncList(QVariant variant);
    void setHomepageFuncListResult(QVariant variant);

private:
    EkFuncList();

    EkFuncListPrivate *d;
};

EKSDK_END_NAMESPACE
