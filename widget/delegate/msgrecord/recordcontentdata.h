#pragma once

#include <QString>
#include <QVariant>

// What a record row hands its bubble, and the conversation a list shows.

// The kind of conversation.
enum WIDGET_TYPE { WIDGET_ONE_TO_ONE = 0, WIDGET_CIRCLE = 1 };

// The display state of a message record.
enum RCORD_STATUS {
    RCORD_NONE = -1,
    RCORD_SENDING = 0,
    RCORD_SENT = 1,
    RCORD_FAILED = 2,
    RCORD_RECEIPT_ASKED = 3,
    RCORD_RECEIPT_READ = 4,
};

struct RECORDCONTENTDATA
{
    QVariant content;
    bool send = false;
    WIDGET_TYPE widgetType = WIDGET_ONE_TO_ONE;
    RCORD_STATUS status = RCORD_NONE;
    QString atUserNames;
};

// The conversation of a record list: kind and peer (or circle) id.
struct USERDATA
{
    int type = WIDGET_ONE_TO_ONE;
    QString id;
};

// The display state of a stored record: msgstate by table, a sending or own failed record as it
// is, else the receipt (read, asked) when there is one.
RCORD_STATUS recordDisplayStatus(int msgstate, int sign, bool send);

// The record fields a row reads from its list model.
enum class RecordField { Id, MsgId, MsgType, Sender, Send, MsgName, Content, Datetime, MsgState, Sign, AtUserNames,
    RealDatetime, Read };

// The role of a field in the list models of that conversation kind; -1 when it has none.
int recordRole(int widgetType, RecordField field);
