#pragma once

#include "enterprisehttp.h"
#include "protocol.h"
#include "protocol_e_loginorg.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

EKSDK_BEGIN_NAMESPACE

class Protocol_E_calendar;
class Protocol_E_changePassword;
class Protocol_E_editDept;
class Protocol_E_editEmp;
class Protocol_E_editEmpPic;
class Protocol_E_getDept;
class Protocol_E_getDept_Http;
class Protocol_E_getDeptEmp;
class Protocol_E_getDeptEmpCount;
class Protocol_E_getEmp;
class Protocol_E_getEmp_Http;
class Protocol_E_getEmpInfo;
class Protocol_E_getEmpPic;
class Protocol_E_getEmpPicList;
class Protocol_E_getEmpState;
class Protocol_E_getEnterprise;
class Protocol_E_getEnType;
class Protocol_E_login;
class Protocol_E_register;
class Protocol_E_searchEnterpriseInfo;
class Protocol_E_StatOnline;
class Protocol_E_ccReply;
class Protocol_E_OrgCrmLabel;
class Protocol_E_OrgCrmMsg;
class Protocol_E_OrgCrmSearchUser;
class Protocol_E_OrgCrmShareUser;
class Protocol_E_OrgCrmUser;
class Protocol_E_otherLoading;
class Protocol_E_Signed;
class Protocol_E_SystemNotification;
class Protocol_E_circleRoamMsg;
class Protocol_E_message;
class Protocol_E_reply;
class Protocol_E_roamMessage;

// Command 87, the organisation command. Owns one handler per family of sub-commands, hands every
// received packet to the handler of its sub-command byte (offset 5), forwards the facades'
// requests to the owning handler and re-emits every handler's answer as its own signal.
class EKSDK_PRIVATE_EXPORT Protocol_Enterprise : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_Enterprise(QObject *parent = nullptr);
    ~Protocol_Enterprise() override;

    ProtocolDefine type() const override { return Enterprise; }
    // False for a packet that is not command 87 or has no sub-command; true otherwise, whatever
    // the handler made of it.
    bool parse(QByteArray packet) override;

    // The organisation log-in with the session's values: 0 first log-in, 1 again. Invokable by
    // name for the re-login paths.
    Q_INVOKABLE void loginOrg(int firstlogin);
    // The organisation log-in with new values, stored in the session only once accepted.
    void loginOrg(int firstlogin, const Protocol_E_loginOrg::Credentials &credentials);
    // False when the request could not be built (nothing sent).
    bool sendMsg(
        quint32 toEkid, QUuid uuid, QString msg, quint8 type, QStringList extra, QStringList uuidList, int sign);
    bool sendCCReply(quint32 toEkid, quint8 type, QUuid uuid, QString text);
    void getRoamMessage(QVariantMap map);
    void getCircelRoamMessage(QVariantMap map);

    // Customer register, calendar and signature: each calls the handler's same-named request.
    void editOrgCrmUserInfo(QVariant records, QString id);
    void getOrgCrmUserInfo(QVariant map);
    void editOrgShareCrmUserInfo(QVariant map);
    void getOrgShareCrmUserInfo(QVariant map);
    void editOrgCrmLabelInfo(QVariant map);
    void getOrgCrmLabelInfo(QVariant map);
    void editOrgCrmUserLabelInfo(QVariant map);
    void getOrgCrmUserLabelInfo(QVariant map);
    void editOrgCrmMsg(QVariant map);
    void editOrgCrmMsgEnClosure(QVariant map);
    void editOrgCrmMsgReView(QVariant map);
    void editOrgCrmMsgWarn(QVariant map);
    void getOrgCrmMsg(QVariant map);
    void getOrgCrmSearchUserHttp(QString query);
    void getCalendars(QVariant map);
    void manageCalendars(QVariant map);
    void editEmpSigned(QVariant map);

    // Organisation accounts, the directory, presence and pictures: each calls the handler's request
    // (protocol_enterprise_directory.cpp).
    void getEnterprise(QVariant map);
    void regEnterprise(QVariant map);
    void loginEnterprise(QVariant map);
    void changePassword(QVariant map);
    void getEnType();
    void getDeptEmp(QVariant map);
    void getDept(QVariant map);
    void getEmp(QVariant map);
    void editDept(QVariant map);
    void editEmp(QVariant map);
    void getEmpState(QVariant map);
    void getUserStatus(QVariant list);
    void editEmpPic(QVariant map);
    void getEmpPic(QVariant map);
    void getEmpPicList(QVariant map);
    void getDeptEmpCount(QVariant map);
    void getEmpInfo(QVariant map);
    void searchEnterpriseInfo(QVariant map);
    // A query composed by the caller ("TYPE=1&EKID=..."), or its items with each value sent
    // whole (safe for any text).
    void getDeptHttp(QString query);
    void getDeptHttp(const EnterpriseHttp::Parameters &parameters);
    void getEmpHttp(QString query);
    void getEmpHttp(const EnterpriseHttp::Parameters &parameters);

    // The object a received sub-command goes to: its handler, this object for the pushes it
    // parses itself, null when the sub-command is ignored.
    QObject *routeOf(quint8 subCommand) const;

signals:
    void loginOrgResult(QVariant variant);
    void recvRoamMsg(QVariantMap map);
    void recvCircleRoamMsg(QVariantMap map);
    void recvMsg(QVariant variant);
    void recvReply(QVariant variant);
    void recvCCReply(QVariant variant);
    void sigOnlinePlatform(const QString &strEkid, const QList<int> &listPlatform);
    void recvEnList(QVariant variant);
    void regResult(QVariant variant);
    void loginResult(QVariant variant);
    void changePasswordResult(QVariant variant);
    void recvDept(QVariant variant);
    void recvEmp(QVariant variant);
    void recvDeptAll(QVariant variant);
    void recvEmpAll(QVariant variant);
    void editDeptResult(QVariant variant);
    void editEmpResult(QVariant variant);
    void recvEnType(QVariant variant);
    void recvDeptSingle(QVariant variant);
    void recvEmpSingle(QVariant variant);
    void editEmpPicResult(QVariant variant);
    void recvEmpPic(QVariant variant);
    void recvEmpPicList(QVariant variant);
    void statOnlineResult(QVariant variant);
    void recvOnOffNotice(QVariant variant);
    void recvEmpState(QVariant variant);
    void recvDeptEmpCount(QVariant variant);
    void recvEmpInfo(QVariant variant);
    void recvEnterpriseInfo(QVariant variant);
    void recvCalendars(QVariant variant);
    void manageCalendarResult(QVariant variant);
    void recvOrgCrmUserResult(QVariant variant);
    void recvOrgCrmUserInfo(QVariant variant);
    void recvOrgShareCrmUserResult(QVariant variant);
    void recvOrgShareCrmUserInfo(QVariant variant);
    void recvOrgCrmLabelResult(QVariant variant);
    void recvOrgCrmLabelInfo(QVariant variant);
    void recvOrgCrmUserLabelResult(QVariant variant);
    void recvOrgCrmUserLabelInfo(QVariant variant);
    void recvOrgCrmMsgResult(QVariant variant);
    void recvOrgCrmMsgWarnResult(QVariant variant);
    void recvOrgCrmMsgEnClosureResult(QVariant variant);
    void recvOrgCrmMsgReViewResult(QVariant variant);
    void recvOrgCrmMsg(QVariant variant);
    void recvOrgCrmSearchUserInfo(QVariant variant);
    void recvPushSystemNotifications(QVariant variant);
    void recvEmpSignedResult(QVariant variant);
    void recvOtherLoading(QVariant variant);

private:
    struct Route
    {
        QObject *target = nullptr;
        std::function<void(const QByteArray &)> parse;
    };

    template <typename Handler> void route(quint8 subCommand, Handler *handler)
    {
        m_routes.insert(subCommand, Route { handler, [handler](const QByteArray &packet) { handler->parse(packet); } });
    }

    // The handlers of the customer register, the calendar, the notices and the signature
    // (protocol_enterprise_crm.cpp).
    void _createCrmHandlers();

    // A sub-command this object parses itself.
    void routeOwn(quint8 subCommand, void (Protocol_Enterprise::*parser)(const QByteArray &));

    // The handlers of organisation accounts, the directory, presence and pictures
    // (protocol_enterprise_directory.cpp).
    void _createDirectoryHandlers();

    // The pushes: one changed employee (16), one changed department (21), another device of the
    // account on or off line (25). Each emits one map or, malformed, nothing.
    void parseEmpSingle(const QByteArray &packet);
    void parseDeptSingle(const QByteArray &packet);
    void parseOnOffNotice(const QByteArray &packet);

    // Written by the constructor only; read by parse in the socket thread.
    QHash<quint8, Route> m_routes;

    std::unique_ptr<Protocol_E_loginOrg> m_loginOrg;
    std::unique_ptr<Protocol_E_message> m_message;
    std::unique_ptr<Protocol_E_reply> m_reply;
    std::unique_ptr<Protocol_E_ccReply> m_ccReply;
    std::unique_ptr<Protocol_E_roamMessage> m_roamMessage;
    std::unique_ptr<Protocol_E_circleRoamMsg> m_circleRoamMsg;
    std::unique_ptr<Protocol_E_calendar> m_calendar;
    std::unique_ptr<Protocol_E_changePassword> m_changePassword;
    std::unique_ptr<Protocol_E_editDept> m_editDept;
    std::unique_ptr<Protocol_E_editEmp> m_editEmp;
    std::unique_ptr<Protocol_E_getDept> m_getDept;
    std::unique_ptr<Protocol_E_getEmp> m_getEmp;
    std::unique_ptr<Protocol_E_getEnterprise> m_getEnterprise;
    std::unique_ptr<Protocol_E_login> m_login;
    std::unique_ptr<Protocol_E_register> m_register;
    std::unique_ptr<Protocol_E_getDeptEmp> m_getDeptEmp;
    std::unique_ptr<Protocol_E_getEnType> m_getEnType;
    std::unique_ptr<Protocol_E_editEmpPic> m_editEmpPic;
    std::unique_ptr<Protocol_E_getEmpPic> m_getEmpPic;
    std::unique_ptr<Protocol_E_getEmpPicList> m_getEmpPicList;
    std::unique_ptr<Protocol_E_StatOnline> m_statOnline;
    std::unique_ptr<Protocol_E_getEmpState> m_getEmpState;
    std::unique_ptr<Protocol_E_getDeptEmpCount> m_getDeptEmpCount;
    std::unique_ptr<Protocol_E_getEmpInfo> m_getEmpInfo;
    std::unique_ptr<Protocol_E_getDept_Http> m_getDeptHttp;
    std::unique_ptr<Protocol_E_getEmp_Http> m_getEmpHttp;
    std::unique_ptr<Protocol_E_searchEnterpriseInfo> m_searchEnterpriseInfo;
    std::unique_ptr<Protocol_E_otherLoading> m_otherLoading;
    std::unique_ptr<Protocol_E_OrgCrmUser> m_orgCrmUser;
    std::unique_ptr<Protocol_E_OrgCrmShareUser> m_orgCrmShareUser;
    std::unique_ptr<Protocol_E_OrgCrmLabel> m_orgCrmLabel;
    std::unique_ptr<Protocol_E_OrgCrmMsg> m_orgCrmMsg;
    std::unique_ptr<Protocol_E_OrgCrmSearchUser> m_orgCrmSearchUser;
    std::unique_ptr<Protocol_E_SystemNotification> m_systemNotification;
    std::unique_ptr<Protocol_E_Signed> m_signed;
};

EKSDK_END_NAMESPACE
