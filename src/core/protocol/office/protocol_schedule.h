#pragma once

#include "protocol.h"

#include <QObject>
#include <QVariant>

EKSDK_BEGIN_NAMESPACE

// Command 125: an organisation's schedules, their progress replies and read marks. Requests are
// [125][orgid i32][own account u32][sub-command][body length i32][body]; texts too long for their
// length fields refuse the request, except the caption, which is cut at a character boundary.
class EKSDK_PRIVATE_EXPORT Protocol_Schedule : public QObject, public Protocol
{
    Q_OBJECT
public:
    explicit Protocol_Schedule(QObject *parent = nullptr);

    ProtocolDefine type() const override { return Schedule; }
    bool parse(QByteArray packet) override;

    // 0: "orgid", "edittype", "msgid", "caption", "content", "startdate", "enddate", "srclist",
    // "userlist", "important", "warn1", "warn2", "warn3", "extra".
    void manageSchedules(QVariant variant);
    // 1: "orgid", "lastdate", "page", "count".
    void getSchedules(QVariant variant);
    // 2: "orgid", "msgid", "lastdate", "extra".
    void referDetails(QVariant variant);
    // 3: "orgid", "msgid", "userid", "refer", "completionrate", "isstatus", "isdiary", "extra".
    void referSchedule(QVariant variant);
    // 5: "orgid", "msgid", "userid".
    void readSchedule(QVariant variant);

    static QByteArray manageSchedulesRequest(const QVariant &variant);
    static QByteArray getSchedulesRequest(const QVariant &variant);
    static QByteArray referDetailsRequest(const QVariant &variant);
    static QByteArray referScheduleRequest(const QVariant &variant);
    static QByteArray readScheduleRequest(const QVariant &variant);

signals:
    // Reply 0: {"orgid", "edittype", "msgid", "result"}
    void manageResult(QVariant variant);
    // Reply 1: {"orgid", "schelist"}
    void recvSchedules(QVariant variant);
    // Reply 2: {"orgid", "msgid", "refercount", "referlist"}
    void recvDetails(QVariant variant);
    // Reply 3: {"orgid", "msgid", "result"}
    void referResult(QVariant variant);
    // Reply 4 (the answer to a read mark): {"orgid", "msgid", "result"}
    void readResult(QVariant variant);
};

EKSDK_END_NAMESPACE
