#pragma once

#include "eksdk_global.h"

#include <QByteArray>
#include <QObject>
#include <QString>

EKSDK_BEGIN_NAMESPACE

class EkGlobal;

// The private half of EkGlobal: turns the handlers' answers into its signals on the main thread.
class EkGlobalPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkGlobalPrivate(EkGlobal *q);

    // Each answer reaches the slot once, however often a request is made.
    void connectSubServerAnswer();
    void connectLoginAnswer();

public slots:
    void slot_onGetSubServer(QString loginServer, quint16 loginServerPort);
    void slot_onPcLogin(quint8 iRet, quint32 ekid, QString key, bool relogin, QByteArray json);

private:
    EkGlobal *q;
};

EKSDK_END_NAMESPACE
