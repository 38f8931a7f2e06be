#pragma once

#include "ekobject.h"
#include "eksdk_global.h"
#include "eksingleton.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

EKSDK_BEGIN_NAMESPACE

class EkEnterprisePrivate;

// The organisation service: the organisation log-in (with the sub-server look-up when none is
// known) and the heartbeat state, and every organisation answer relayed from the organisation
// command as a signal on the main thread.
class EKSDK_EXPORT EkEnterprise : public QObject, public EkObject, public EkSingleton<EkEnterprise>
{
    Q_OBJECT
    friend class EkSingleton<EkEnterprise>;
    friend class EkEnterprisePrivate;

public:
    ~EkEnterprise() override;

    // "orgid", "userno", "password". The answer comes as loginOrgResult, preceded by HeartStat(0)
    // when accepted. The values become the session's (used by every re-login) only once
    // accepted.
    Q_INVOKABLE void loginOrg(QVariantMap map);

    // Organisation accounts. Each answer comes as the signal named.
    // {"content": phone number[, "ekid": any text to send the own account number]} -> recvEnList
    Q_INVOKABLE void getEnterprise(QVariant map);
    // Registration form; "servertype" 0, "ip" empty and "port" 0 are always sent -> regResult
    Q_INVOKABLE void regEnterprise(QVariantMap map);
    // {"orgid", "password", "extra"} -> loginResult; the organisation and password become the
    // session's only when the answer accepts them.
    Q_INVOKABLE void loginEnterprise(QVariantMap map);
    // {"orgid", "userid", "edittype" (2 when absent), "oldpassword", "password"}
    // -> changePasswordResult
    Q_INVOKABLE void changePassword(QVariantMap map);
    // -> recvEnType
    Q_INVOKABLE void getEnType();

    // The directory. Changes since "lastdate" ("userid", "deptno", "lastdate", "extra"; sent with
    // "usernotype" 3) -> recvDept and recvEmp batches.
    Q_INVOKABLE void getDeptEmp(QVariantMap map);
    // {"orgid", "extra"} -> recvDeptAll; {"orgid", "deptno", "extra"} -> recvEmpAll
    Q_INVOKABLE void getDept(QVariantMap map);
    Q_INVOKABLE void getEmp(QVariantMap map);
    // Edit type 0 add, 1 change, 2 delete -> editDeptResult / editEmpResult. A new employee
    // without a password is not sent and editEmpResult {"result": 1} follows.
    Q_INVOKABLE void editDept(QVariantMap map);
    Q_INVOKABLE void editEmp(QVariantMap map);
    // {"orgid"} -> recvDeptEmpCount ("gettype": 0 download over the command, else over HTTP)
    Q_INVOKABLE void getDeptEmpCount(QVariant map);
    // {"getekid"[, "ex"]} -> recvEmpInfo
    Q_INVOKABLE void getEmpInfo(QVariant map);
    // {"search"} -> recvEnterpriseInfo, then the same map as recvEmp
    Q_INVOKABLE void searchEnterpriseInfo(QVariant map);
    // A page of departments / employees of the organisation HTTP service -> recvDept / recvEmp.
    // query: "KEY=value" items joined by "&" (a query naming a key twice is not sent); the
    // overloads take the items themselves and send every value whole, whatever it holds.
    Q_INVOKABLE void getDeptHttp(QString query);
    Q_INVOKABLE void getEmpHttp(QString query);
    void getDeptHttp(const QList<QPair<QString, QString>> &parameters);
    void getEmpHttp(const QList<QPair<QString, QString>> &parameters);

    // Presence. {"getekid"} -> recvEmpState and sigOnlinePlatform; a null value or a list of
    // {"ekid"} maps -> statOnlineResult.
    Q_INVOKABLE void getEmpState(QVariant map);
    Q_INVOKABLE void getUserStatus(QVariant list);

    // Pictures. {"getekid", "type" (0 bytes, 2 system picture name), "packid", "name"}
    // -> editEmpPicResult; {"getekid", "type", "packid"} -> recvEmpPic; {"type" 1, "lastdate"}
    // -> recvEmpPicList.
    Q_INVOKABLE void editEmpPic(QVariantMap map);
    Q_INVOKABLE void getEmpPic(QVariantMap map);
    Q_INVOKABLE void getEmpPicList(QVariantMap map);

    // Customer register. Each answer comes as the signal of the same family; the documents are
    // JSON objects under the keys the requests name.
    // records: the customer maps (a list, or one map); id: the text put under "id".
    Q_INVOKABLE void editOrgCrmUserInfo(QVariant records, QString id);
    // {"lastdate": 0} asks for the whole customer list.
    Q_INVOKABLE void getOrgCrmUserInfo(QVariant map);
    // {"sharecrmuserjson": {"shareuserid", "count", "data", "id"}}
    Q_INVOKABLE void editOrgShareCrmUserInfo(QVariant map);
    // {"lastdate", "sharecrmuserjson": {"userid"}}
    Q_INVOKABLE void getOrgShareCrmUserInfo(QVariant map);
    // {"crmlabeljson": {"lableno", "lablename", "ordered", "iedittype", "id"}}
    Q_INVOKABLE void editOrgCrmLabelInfo(QVariant map);
    // {"lastdate"}
    Q_INVOKABLE void getOrgCrmLabelInfo(QVariant map);
    // {"crmuserlabeljson": {"id", "userid", "data"}}
    Q_INVOKABLE void editOrgCrmUserLabelInfo(QVariant map);
    // {"lastdate", "crmuserlabeljson": {"userid"}}
    Q_INVOKABLE void getOrgCrmUserLabelInfo(QVariant map);
    // Visit records: {"crmmsgjson"}, {"crmmsgenclosurejson"}, {"crmmsgreviewjson"},
    // {"crmmsgwarnjson"}; the fetch {"lastdate", "crmmsgjson": {"packid", "crmuserid"}}.
    Q_INVOKABLE void editOrgCrmMsg(QVariant map);
    Q_INVOKABLE void editOrgCrmMsgEnClosure(QVariant map);
    Q_INVOKABLE void editOrgCrmMsgReView(QVariant map);
    Q_INVOKABLE void editOrgCrmMsgWarn(QVariant map);
    Q_INVOKABLE void getOrgCrmMsg(QVariant map);
    // The client-company search of the organisation HTTP service; query as orgCrmSearchQuery
    // writes it. Answered by recvOrgCrmSearchUserInfo, or not at all when the service is not
    // reached.
    Q_INVOKABLE void getOrgCrmSearchUserHttp(QString query);
    // "TYPE=..&EKID=..&ORGID=..&PAGE=..&PAGELIMIT=..&PARAM=.." for the own account and
    // organisation, every value percent-encoded (param is the category's JSON text).
    Q_INVOKABLE QString orgCrmSearchQuery(int type, int page, int pageLimit, QString param) const;

    // Shared calendar: {"lastdate"} fetches the entries changed since then; an entry map
    // creates, changes or deletes one.
    Q_INVOKABLE void getCalendars(QVariant map);
    Q_INVOKABLE void manageCalendars(QVariant map);
    // {"signed": the own signature text}; answered by recvEmpSignedResult.
    Q_INVOKABLE void editEmpSigned(QVariant map);

signals:
    void recvEnList(QVariant variant);
    void regResult(QVariant variant);
    void loginResult(QVariant variant);
    // "result" (0 accepted; 1 failed, 2 no such account, 3 wrong password, 4 no such
    // organisation), "ekid" and, when accepted, the organisation data.
    void loginOrgResult(QVariant variant);
    void changePasswordResult(QVariant variant);
    void recvDept(QVariant variant);
    void recvEmp(QVariant variant);
    void recvDeptAll(QVariant variant);
    void recvEmpAll(QVariant variant);
    void editDeptResult(QVariant variant);
    void editEmpResult(QVariant variant);
    void editEmpPicResult(QVariant variant);
    void recvEnType(QVariant variant);
    void recvDeptSingle(QVariant variant);
    void recvEmpSingle(QVariant variant);
    void recvEmpPic(QVariant variant);
    void recvEmpPicList(QVariant variant);
    void recvOnOffNotice(QVariant variant);
    void statOnlineResult(QVariant variant);
    // 0 logged in to the organisation with the heartbeat running; 1 the heartbeat was lost.
    void HeartStat(int stat);
    void recvEmpState(QVariant variant);
    void sigOnlinePlatform(QString ekid, QList<int> platforms);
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
    void recvOrgCrmMsgEnClosureResult(QVariant variant);
    void recvOrgCrmMsgReViewResult(QVariant variant);
    void recvOrgCrmMsgWarnResult(QVariant variant);
    void recvOrgCrmMsg(QVariant variant);
    void recvOrgCrmSearchUserInfo(QVariant variant);
    void recvPushSystemNotifications(QVariant variant);
    void recvEmpSignedResult(QVariant variant);
    void recvOtherLoading(QVariant variant);

private:
    EkEnterprise();

    EkEnterprisePrivate *d;
};

EKSDK_END_NAMESPACE
