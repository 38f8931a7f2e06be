#pragma once

#include "eksdk_global.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkFuncList;

// The private half of EkFuncList: looks each handler up at the moment of a request; their answers
// go straight to the facade's signals.
class EkFuncListPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkFuncListPrivate(EkFuncList *q);
    ~EkFuncListPrivate() override;

    void getEnterpriseFuncList(QVariant map);
    void getEnterpriseFuncIcon(QVariant map);
    void setHomepageFuncList(QVariant map);
    void getHomepageFuncList(QVariant map);

private:
    EkFuncList *q;
    QList<QMetaObject::Connection> m_connections;
};

EKSDK_END_NAMESPACE
