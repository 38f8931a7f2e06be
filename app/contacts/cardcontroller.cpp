/*
 * Moves business cards between the local tables, the card service and the views. Requests go out
 * through cardMsg and are answered later in the slots, which check result and type, store what
 * belongs to the user and emit signals. Cards travel as QVariantMaps whose text keys are listed in
 * CardTexts; getCardInfo builds such a map from the tables phone and contact. pendingSelfCard
 * bridges the time between sending the own card and its acceptance. A card for a colleague goes
 * through sendCard, which first sends, then records the message and its card row.
 */
#include "cardcontroller.h"

#include "cardmsgtablemodel.h"
#include "cdatabase.h"
#include "chatcontroller.h"
#include "chatcontrollerwidget.h"
#include "contacttablemodel.h"
#include "core.h"
#include "csqltablemodel.h"
#include "datamanager.h"
#include "ekcardmsg.h"
#include "eklog.h"
#include "emptablemodel.h"
#include "messagelistcontroller.h"
#include "msgrecordtablemodel.h"
#include "sqlconnections.h"
#include "utils.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QPixmap>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

using EKSDK_NAMESPACE::EkCard;
using EKSDK_NAMESPACE::EkCardMsg;
using EKSDK_NAMESPACE::EkContact;

namespace {

const QString LogModule = QStringLiteral("eksdk");
const QString StoredPicturePrefix = QStringLiteral("file:///");
// The card map's text fields, in the card's member order.
const QStringList CardTexts { QStringLiteral("name"), QStringLiteral("sex"), QStringLiteral("post"),
    QStringLiteral("company"), QStringLiteral("address"), QStringLiteral("tel"), QStringLiteral("email"),
    QStringLiteral("notes"), QStringLiteral("profession"), QStringLiteral("homepage"), QStringLiteral("fax"),
    QStringLiteral("age"), QStringLiteral("nickname") };

// 0 stands for no user loaded; ownEkidText turns it into an empty text.
quint32 ownEkid()
{
    const EkContact *myself = DataManager::getInstance()->getMyself();
    return myself ? myself->ekid : 0;
}

QString ownEkidText()
{
    return ownEkid() != 0 ? QString::number(ownEkid()) : QString();
}

// Takes the connection of the calling thread, since Qt allows a connection only in the thread that
// made it. The values fill the question marks in order. Callers read a query without a row as
// nothing stored.
QSqlQuery runQuery(const QString &sql, const QVariantList &values)
{
    CDatabase *database = CDatabase::getInstance();
    QSqlQuery query(SqlConnections::forThread(database->openedFile()));
    SqlConnections::exec(query, sql, values, database->openedFile(), QStringLiteral("CardController"));
    return query;
}

// The pointer list must match CardTexts in order and length: "post" is index 2 there and
// &card.post is entry 2 here. A key added to one alone would put texts into the wrong fields or
// read past the array. The pointer holds only as long as card lives.
QString *field(EkCard &card, const QString &key)
{
    QString *const fields[] = { &card.name, &card.sex, &card.post, &card.company, &card.address, &card.tel,
        &card.email, &card.notes, &card.profession, &card.homepage, &card.fax, &card.age, &card.nickname };
    const int at = CardTexts.indexOf(key);
    return at >= 0 ? fields[at] : nullptr;
}

EkCard cardFromMap(const QVariantMap &map)
{
    EkCard card;
    // The keys come from CardTexts, so field does not return null here. A key the map lacks leaves
    // an empty text; group and phones are for the caller to fill.
    for (const QString &key : CardTexts)
        *field(card, key) = map.value(key).toString();
    return card;
}

} // namespace

// The kind of interface is read once, here, so it must be settled before this object is created.
CardController::CardController(QObject *parent)
    : QObject(parent)
    , cardMsg(EkCardMsg::getInstance())
{
    connect(cardMsg, &EkCardMsg::onGetCard, this, &CardController::slot_onGetCard);
    connect(cardMsg, &EkCardMsg::onGetOtherCard, this, &CardController::slot_onGetOtherCard);
    connect(cardMsg, &EkCardMsg::onSaveSelfCardResult, this, &CardController::slot_onGetSaveSelfCardResult);
    // Cards and card exchanges from colleagues are stored and shown by the chat controller of the
    // interface in use.
    if (Utils::getInstance()->widgetInterface())
        connect(cardMsg, &EkCardMsg::onGetExchangeCard, ChatControllerWidget::getInstance(),
                &ChatControllerWidget::slot_onGetExchangeCard);
    else
        connect(cardMsg, &EkCardMsg::onGetExchangeCard, ChatController::getInstance(),
                &ChatController::slot_onGetExchangeCard);
}

CardController::~CardController() = default;

void CardController::getCard(uint iEkid, EKSDK_NAMESPACE::EkCardType type, int version)
{
    cardMsg->getCard(EkContact(iEkid), type, version);
}

void CardController::getOtherCard(uint iEkid, int type)
{
    cardMsg->getOtherCard(EkContact(iEkid), EKSDK_NAMESPACE::EkCardType(type));
}

QVariantMap CardController::getCardInfo(QString strContactID, QString strEkid, QString strPhone)
{
    QString condition;
    QString value;
    // The first filled argument wins: with a contact id and an account number, only the id is
    // searched. No argument at all gives an empty map.
    if (!strContactID.isEmpty()) {
        condition = QStringLiteral("contact.id = ?");
        value = strContactID;
    } else if (!strEkid.isEmpty()) {
        condition = QStringLiteral("phone.ekid = ?");
        value = strEkid;
    } else if (!strPhone.isEmpty()) {
        condition = QStringLiteral("phone.phone = ?");
        value = strPhone;
    } else {
        return {};
    }
    // condition is one of the three fixed texts above, while the searched value is bound.
    // loginekid keeps out cards stored under another account.
    QSqlQuery query = runQuery(
        QStringLiteral("select * from phone, contact on phone.contactid = contact.id where phone.loginekid = ? and ")
            + condition,
        { QString::number(ownEkid()), value });
    QVariantMap card;
    if (query.next()) {
        const QSqlRecord row = query.record();
        for (const QString &key : QStringList { QStringLiteral("ekid"), QStringLiteral("phone") } + CardTexts
                 + QStringList { QStringLiteral("self") })
            card.insert(key, row.value(key));
        return card;
    }
    // The default card is built around an account number, so a failed search by contact id or
    // phone alone stays empty.
    if (strEkid.isEmpty())
        return card;
    card.insert(QStringLiteral("ekid"), strEkid);
    card.insert(QStringLiteral("phone"), QString());
    for (const QString &key : CardTexts)
        card.insert(key, QString());
    // Must follow the loop, which sets both keys to the empty text and would wipe the zeros.
    card.insert(QStringLiteral("sex"), QStringLiteral("0"));
    card.insert(QStringLiteral("profession"), QStringLiteral("0"));
    return card;
}

QString CardController::getUserpicFromLocal(QString strEkid)
{
    QSqlQuery query = runQuery(QStringLiteral("select userpic, version from phone where loginekid = ? and ekid = ?"),
        { QString::number(ownEkid()), strEkid });
    // No row yet: the picture is requested and the caller gets the empty text at once, without
    // waiting for the answer.
    if (!query.next()) {
        getCard(strEkid.toUInt(), EKSDK_NAMESPACE::SysPic, 0);
        return QString();
    }
    const QString picture = query.value(0).toString();
    // A value without the file prefix, the empty one included, goes back as it is and starts no
    // request.
    if (!picture.startsWith(StoredPicturePrefix))
        return picture;
    if (QFileInfo::exists(QUrl(picture).toLocalFile()))
        return picture;
    getCard(strEkid.toUInt(), EKSDK_NAMESPACE::SysPic, 0);
    return QString();
}

void CardController::saveSelfCardInfoToServer(QVariantMap cardInfo)
{
    const QString ekid = cardInfo.value(QStringLiteral("ekid")).toString();
    if (ekid.isEmpty()) {
        EkLog_Warning(LogModule, QStringLiteral("ekid is Empty when saveCardInfo"));
        return;
    }
    // Kept before the request goes out, because slot_onGetSaveSelfCardResult stores this map once
    // the service accepts. There is one place for it: a later save replaces the card still
    // waiting.
    pendingSelfCard = cardInfo;
    EkCard card = cardFromMap(cardInfo);
    card.group = cardInfo.value(QStringLiteral("group")).toString();
    card.phones = { EkContact(ekid.toUInt(), cardInfo.value(QStringLiteral("phone")).toString(), 2) };
    cardMsg->saveSelfCard(card);
}

void CardController::saveCardInfo(QVariantMap cardInfo)
{
    if (cardInfo.value(QStringLiteral("ekid")).toString().isEmpty()) {
        EkLog_Warning(LogModule, QStringLiteral("ekid is Empty when saveCardInfo"));
        return;
    }
    CSqlTableModel *contacts = CDatabase::getInstance()->getModel(QStringLiteral("contact"));
    if (!contacts)
        return;
    // Reverse lookup from column name to role, since updateOneRow is given roles; a name the model
    // lacks yields -1.
    const QHash<int, QByteArray> names = contacts->roleNames();
    const auto roleOf = [&names](const QString &column) { return names.key(column.toLatin1(), -1); };
    QMap<int, QVariant> values;
    // A key missing from cardInfo goes in as an invalid QVariant, so callers should hand over the
    // complete set of texts, not just the changed ones.
    for (const QString &key : CardTexts)
        values.insert(roleOf(key), cardInfo.value(key));
    // The row is chosen by the own account and self = 1; the ekid in cardInfo is only tested for
    // being present.
    contacts->updateOneRow(
        values, { { roleOf(QStringLiteral("loginekid")), QString::number(ownEkid()) }, { roleOf(QStringLiteral("self")), 1 } });
}

void CardController::sendCardMsg(QString strEkid, QString strContactID)
{
    sendCard(strEkid, getCardInfo(strContactID));
}

QString CardController::valueByPhone(const QString &phone, const QString &orgId, const QString &key)
{
    const QString carded = getCardInfo(QString(), QString(), phone).value(key).toString();
    // Without an organisation there is no directory to ask, so the empty text can be returned here
    // too.
    if (!carded.isEmpty() || orgId.isEmpty())
        return carded;
    auto *employees = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    return employees ? employees->getEmpByPhone(orgId.toInt(), phone).value(key).toString() : QString();
}

// The stored own card, each text it leaves empty filled from the user's row of the directory.
QVariantMap CardController::ownCard()
{
    const QString own = ownEkidText();
    if (own.isEmpty())
        return {};
    // An account without a stored card still yields the default map, whose empty texts the
    // directory then fills.
    QVariantMap card = getCardInfo(QString(), own);
    auto *employees = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    const QVariantMap directory
        = employees ? employees->getEmpByEkidOld(DataManager::getInstance()->orgId().toInt(), own) : QVariantMap();
    for (const QString &key : { QStringLiteral("name"), QStringLiteral("sex"), QStringLiteral("post"),
             QStringLiteral("company"), QStringLiteral("phone"), QStringLiteral("tel"), QStringLiteral("email") }) {
        if (card.value(key).toString().isEmpty())
            card.insert(key, directory.value(key));
    }
    // Kept out of the loop because deptname is no text of the stored card and comes from the
    // directory alone.
    card.insert(QStringLiteral("deptname"), directory.value(QStringLiteral("deptname")));
    card.insert(QStringLiteral("ekid"), own);
    return card;
}

void CardController::sendOwnCard(QString strEkid)
{
    sendCard(strEkid, ownCard());
}

void CardController::sendCard(const QString &strEkid, const QVariantMap &stored)
{
    EkCard card = cardFromMap(stored);
    card.phones = { EkContact(stored.value(QStringLiteral("ekid")).toUInt(), stored.value(QStringLiteral("phone")).toString(), 2) };
    const int msgId = DataManager::getInstance()->createMsgId();
    // The message leaves before anything is recorded, under the same msgId the record gets below,
    // so the two can be matched.
    cardMsg->sendCardMsg(msgId, EkContact(strEkid.toUInt()), card, QString());

    auto *records = qobject_cast<MsgRecordTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("msgrecord")));
    auto *cards = qobject_cast<CardMsgTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("cardmsg")));
    // By now the card is sent; if either table is missing it goes unrecorded and no view is
    // refreshed.
    if (!records || !cards)
        return;
    auto *employees = qobject_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
    const QString name = employees ? employees->getEmpByEkid(DataManager::getInstance()->orgId().toInt(), strEkid).name : QString();
    // The content holds only a title: a card named A becomes [A的名片]. The fields themselves go into
    // a card row tied to the returned id.
    const int id = records->insertWithNewId({ { MsgRecordTableModel::LoginEkidRole, ownEkidText() },
        { MsgRecordTableModel::MsgTypeRole, 10 }, { MsgRecordTableModel::MsgIdRole, msgId },
        { MsgRecordTableModel::SendRole, true }, { MsgRecordTableModel::ReadRole, true },
        { MsgRecordTableModel::EkidRole, strEkid }, { MsgRecordTableModel::NameRole, name },
        { MsgRecordTableModel::ContentRole, QStringLiteral("[%1的名片]").arg(card.name) },
        { MsgRecordTableModel::DatetimeRole, QDateTime::currentDateTime() },
        // No report follows a card: stored as done, since the chat and history views hide state -1.
        { MsgRecordTableModel::MsgStateRole, 1 },
        { MsgRecordTableModel::OrgIdRole, DataManager::getInstance()->orgId() } });
    // A record that could not be stored gets no card row: it would belong to the next one.
    if (id >= 0)
        cards->addCardMsg(card, id, 0);
    if (!Utils::getInstance()->widgetInterface())
        ChatController::getInstance()->updateModel(strEkid, 0);
    MessageListController::getInstance()->refreshModel();
}

void CardController::saveUserPic()
{
    // Stretches to 173 by 173 without keeping the proportions: a 400 by 200 picture is shrunk more
    // in width than in height.
    const QPixmap picture
        = Core::getInstance()->getUserPicImage().scaled(173, 173, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name to take the format from, so it is named.
    picture.save(&buffer, "PNG");
    cardMsg->saveSelfCardImage(bytes);
}

void CardController::saveSysPic(int syspic)
{
    cardMsg->saveSelfSysPic(QString::number(syspic));
}

void CardController::slot_onGetCard(EKSDK_NAMESPACE::EkCardMsgArgs args)
{
    // Pictures and failed answers end here, so the stored card changes only on a successful
    // NameCard.
    if (args.result != 0 || args.type != EKSDK_NAMESPACE::NameCard)
        return;
    const QString owner = args.contact.ekid != 0 ? QString::number(args.contact.ekid) : QString();
    // Only the user's own card is his personal card; a colleague's card answer changes nothing.
    if (owner.isEmpty() || owner != ownEkidText())
        return;
    if (auto *contacts = qobject_cast<ContactTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("contact"))))
        contacts->addPersonalCard(args.card);
    emit updateSelfCard(args.card.name, args.card.nickname);
}

void CardController::slot_onGetOtherCard(EKSDK_NAMESPACE::EkCardMsgArgs args)
{
    if (args.result != 0 || args.type != EKSDK_NAMESPACE::NameCard)
        return;
    // Account and phone come from the card's first phone entry; ekid 0 becomes the empty text in
    // the map.
    const EkContact first = args.card.phones.isEmpty() ? EkContact() : args.card.phones.first();
    QVariantMap card { { QStringLiteral("ekid"), first.ekid != 0 ? QString::number(first.ekid) : QString() },
        { QStringLiteral("phone"), first.phone }, { QStringLiteral("name"), args.card.name },
        { QStringLiteral("sex"), args.card.sex }, { QStringLiteral("post"), args.card.post },
        { QStringLiteral("company"), args.card.company }, { QStringLiteral("address"), args.card.address },
        { QStringLiteral("profession"), QStringLiteral("0") } };
    // Together with the map above this covers the thirteen keys of CardTexts, so a view finds the
    // same text keys as in a stored card.
    for (const char *empty : { "tel", "email", "notes", "homepage", "fax", "age", "nickname" })
        card.insert(QLatin1String(empty), QString());
    emit updateCard(card);
}

void CardController::slot_onGetSaveSelfCardResult(EKSDK_NAMESPACE::EkCardMsgResultArgs args)
{
    const int kind = int(args.type);
    int result = int(args.result);
    if (kind == EKSDK_NAMESPACE::NameCard && result == 0) {
        saveCardInfo(pendingSelfCard);
        emit updateSelfCard(pendingSelfCard.value(QStringLiteral("name")).toString(),
            pendingSelfCard.value(QStringLiteral("nickname")).toString());
    } else if (kind == EKSDK_NAMESPACE::SysPic || kind == EKSDK_NAMESPACE::CardImage) {
        // Both picture kinds are fetched again whatever the result, which is passed on unchanged:
        // 3 stays 3.
        cardMsg->getCard(EkContact(ownEkid()), EKSDK_NAMESPACE::EkCardType(kind), 0);
    } else {
        EkLog_Warning(LogModule, QStringLiteral("EkCardMsgResult type is not 'NameCard' or result is not 'Success'."));
        // A refused NameCard lands here as well, so a code of 5 reaches the view as 2.
        result = 2;
    }
    // Comes last, so a view reacting to an accepted card finds saveCardInfo already done.
    emit saveSelfCardResult(QVariantMap { { QStringLiteral("type"), kind }, { QStringLiteral("result"), result } });
}
