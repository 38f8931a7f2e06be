#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 124: an organisation's project plans, their progress reports and read marks. Requests
// are [124][orgid i32][own account u32][sub-command][body length i32][body]; texts too long for
// their length fields refuse the request, except the caption, which is cut at a character
// boundary.
class EKSDK_PRIVATE_EXPORT Protocol_ProjectPlan : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_ProjectPlan(QObject *parent = nullptr);

    ProtocolDefine type() const override { return ProjectPlan; }
    bool parse(QByteArray packet) override;

    // 0: "orgid", "edittype", "planid", "plantype", "caption", "content", "startdate", "enddate",
    // "srclist", "userlist", "referlist", "extra".
    void managePlans(QVariant variant);
    // 1 and 2: "orgid", "lastdate", "page", "count".
    void getPlans(QVariant variant);
    void getOtherPlans(QVariant variant);
    // 3: "orgid", "planid", "lastdate", "extra".
    void referDetails(QVariant variant);
    // 4: "orgid", "planid", "userid", "refer", "completionrate", "isstatus", "isdiary", "extra".
    void referPlan(QVariant variant);
    // 5: "orgid", "planid", "userid", "extra".
    void readPlan(QVariant variant);

    static QByteArray managePlansRequest(const QVariant &variant);
    static QByteArray getPlansRequest(const QVariant &variant);
    static QByteArray getOtherPlansRequest(const QVariant &variant);
    static QByteArray referDetailsRequest(const QVariant &variant);
    static QByteArray referPlanRequest(const QVariant &variant);
    static QByteArray readPlanRequest(const QVariant &variant);

signals:
    // Reply 0: {"orgid", "edittype", "planid", "result"}
    void manageResult(QVariant variant);
    // Replies 1 and 2: {"orgid", "planlist"}
    void recvPlans(QVariant variant);
    void recvOtherPlans(QVariant variant);
    // Reply 4: {"orgid", "planid", "result"}
    void referResult(QVariant variant);
    // Reply 3: {"orgid", "planid", "refercount", "referlist"}
    void recvDetails(QVariant variant);
    // Reply 5: {"orgid", "planid", "result"}
    void readResult(QVariant variant);
};

EKSDK_END_NAMESPACE
