#pragma once

#include "ekobject.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkFuncListPrivate;

// The organisation's applications, their icons and the home-page selection (commands 133 to 136).
// Answers arrive as signals on the main thread, each with the service's reply map.
class EKSDK_EXPORT EkFuncList : public QObject, public EkObject, public EkSingleton<EkFuncList>
{
    Q_OBJECT
    friend class EkSingleton<EkFuncList>;

public:
    ~EkFuncList() override;

    // "type", "id", "usernotype", "userno", "datetime" (0 for the whole catalogue).
    Q_INVOKABLE void getEnterpriseFuncList(QVariant map);
    // "type", "jpgname"; the answer's "jpgname" is a bare file name.
    Q_INVOKABLE void getEnterpriseFuncIcon(QVariant map);
    // "type", "function" (the JSON text of the selection).
    Q_INVOKABLE void setHomepageFuncList(QVariant map);
    // "type", "datetime".
    Q_INVOKABLE void getHomepageFuncList(QVariant map);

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
