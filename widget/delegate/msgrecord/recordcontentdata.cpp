/*
 * Turns stored record values into what bubbles and rows work with: a display status and a model
 * role number. Both functions are plain lookups in constant tables and keep no state between
 * calls.
 */
#include "recordcontentdata.h"

RCORD_STATUS recordDisplayStatus(int msgstate, int sign, bool send)
{
    static const RCORD_STATUS byState[] = { RCORD_SENDING, RCORD_SENT, RCORD_SENT, RCORD_FAILED, RCORD_SENT,
        RCORD_FAILED, RCORD_FAILED, RCORD_FAILED, RCORD_FAILED };
    const RCORD_STATUS state = msgstate >= 0 && msgstate <= 8 ? byState[msgstate] : RCORD_NONE;
    // A failure stands for own records alone: msgstate 3 with sign 1 gives RCORD_FAILED when sent,
    // but RCORD_RECEIPT_ASKED when received. A msgstate outside 0 to 8 can still end as a receipt
    // state.
    if (state == RCORD_SENDING || (state == RCORD_FAILED && send))
        return state;
    if (sign == 2)
        return RCORD_RECEIPT_READ;
    if (sign == 1)
        return RCORD_RECEIPT_ASKED;
    return state;
}

int recordRole(int widgetType, RecordField field)
{
    // One-to-one (MsgBaseListModel) and circle (CircleMsgBaseListModel) roles.
    struct Roles
    {
        RecordField field;
        int oneToOne;
        int circle;
    };
    // The models number some fields differently: 259 is the message type in one and the send flag
    // in the other. The numbers must match the roles of the models.
    static const Roles table[] = { { RecordField::Id, 257, 257 }, { RecordField::MsgId, 258, 258 },
        { RecordField::MsgType, 259, 266 }, { RecordField::Sender, 260, 261 }, { RecordField::Send, 261, 259 },
        { RecordField::MsgName, 262, 262 }, { RecordField::Content, 263, 263 }, { RecordField::Datetime, 264, 264 },
        { RecordField::MsgState, 265, 265 }, { RecordField::Sign, 273, 271 }, { RecordField::AtUserNames, -1, 272 },
        { RecordField::RealDatetime, 271, 269 }, { RecordField::Read, 272, 270 } };
    if (widgetType != WIDGET_ONE_TO_ONE && widgetType != WIDGET_CIRCLE)
        return -1;
    for (const Roles &roles : table) {
        if (roles.field == field)
            return widgetType == WIDGET_ONE_TO_ONE ? roles.oneToOne : roles.circle;
    }
    return -1;
}
