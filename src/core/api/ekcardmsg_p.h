#pragma once

#include "eksdk_global.h"

#include <QObject>
#include <QString>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

class EkCardMsg;

// The private half of EkCardMsg: turns the card handlers' raw answers into its records. Keeps no
// state between answers.
class EkCardMsgPrivate : public QObject
{
    Q_OBJECT
public:
    explicit EkCardMsgPrivate(EkCardMsg *q);

public slots:
    void slot_onGetCard(uint iEkid, int iRet, int iType, QString raw_Cards, QVariant varCard, int version);
    void slot_onGetOtherCard(uint iEkid, int iRet, int iType, QString raw_Cards, QVariant varCard);
    void slot_onGetSaveCardResult(int iRet, int iType);
    void slot_onGetExchangeCard(int iType, int iMsgId, uint iEkid, QVariant varCaption,
                                QVariant varContent = QVariant());

private:
    EkCardMsg *q;
};

EKSDK_END_NAMESPACE
