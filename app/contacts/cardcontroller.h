#pragma once

#include "ekcardmsgargs.h"
#include "ekcardmsgresultargs.h"
#include "ekcardtype.h"
#include "eksingleton.h"

#include <QObject>
#include <QVariantMap>

namespace EKSDK_NAMESPACE {
class EkCardMsg;
}

// Business cards: the cards stored in tables contact and phone as maps for the views, the own
// card saved to the service (text fields, picture, system picture) and stored once accepted, and
// colleagues' cards fetched from the service.
class CardController : public QObject, public EkSingleton<CardController>
{
    Q_OBJECT
    friend class EkSingleton<CardController>;

public:
    ~CardController() override;

    // Asks the service for an account's card of a kind; a kind-0 card of the user becomes his own
    // stored card.
    Q_INVOKABLE void getCard(uint iEkid, EKSDK_NAMESPACE::EkCardType type, int version = 0);
    // Asks for another user's card; it arrives as updateCard.
    Q_INVOKABLE void getOtherCard(uint iEkid, int type);
    // The stored card picture of an account; the empty text (and a request) when its file is gone.
    Q_INVOKABLE QString getUserpicFromLocal(QString strEkid);
    // A stored card by contact id, else account number, else phone number; for an account number
    // without card the default map, else an empty one.
    Q_INVOKABLE QVariantMap getCardInfo(QString strContactID, QString strEkid = QString(), QString strPhone = QString());
    // A value ("name", "ekid") of the person with that phone: his stored card's, else, in the
    // organisation given, the directory's (which answers an unknown phone with the phone as name).
    QString valueByPhone(const QString &phone, const QString &orgId, const QString &key);
    // Sends the own card's text fields; they are stored once the service accepts them.
    Q_INVOKABLE void saveSelfCardInfoToServer(QVariantMap cardInfo);
    // Writes a card map's text fields into the own row of table contact.
    Q_INVOKABLE void saveCardInfo(QVariantMap cardInfo);
    // Sends the picture of the "userpic" image provider as the card picture.
    // Sends a stored card to a colleague as a chat message and records it as a sent card.
    Q_INVOKABLE void sendCardMsg(QString strEkid, QString strContactID);
    // The own card as "我的名片" shows it: the stored card, its empty texts from the directory,
    // and the directory's "deptname".
    Q_INVOKABLE QVariantMap ownCard();
    // Sends the own card to a colleague as a chat message, as sendCardMsg does a stored one.
    Q_INVOKABLE void sendOwnCard(QString strEkid);
    Q_INVOKABLE void saveUserPic();
    Q_INVOKABLE void saveSysPic(int syspic);

signals:
    void updateSelfCard(QString strName, QString strNickName);
    void updateCard(QVariantMap varCard);
    void saveSelfCardResult(QVariantMap args);

public slots:
    void slot_onGetCard(EKSDK_NAMESPACE::EkCardMsgArgs args);
    void slot_onGetOtherCard(EKSDK_NAMESPACE::EkCardMsgArgs args);
    void slot_onGetSaveSelfCardResult(EKSDK_NAMESPACE::EkCardMsgResultArgs args);

private:
    explicit CardController(QObject *parent = nullptr);
    void sendCard(const QString &strEkid, const QVariantMap &stored);

    EKSDK_NAMESPACE::EkCardMsg *cardMsg = nullptr;
    QVariantMap pendingSelfCard;
};
