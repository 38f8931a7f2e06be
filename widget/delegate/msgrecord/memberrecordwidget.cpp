/*
 * Reads a record's fields for the message rows and packs them into the data a bubble is built from
 * or updated with. Derived rows choose their own bubbles for some types and leave the rest to the
 * shared factory here.
 */
#include "memberrecordwidget.h"

#include "recordcontentcall.h"
#include "recordcontentcard.h"
#include "recordcontentfile.h"
#include "recordcontentmap.h"
#include "recordcontentpicture.h"

// The direction is read once and kept; field() can be called here because the base class is
// already constructed.
MemberRecordWidget::MemberRecordWidget(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent)
    : RecordWidgetBase(type, index, parent)
    , m_send(field(RecordField::Send).toBool())
{
}

int MemberRecordWidget::getContentType() const
{
    const QVariant type = field(RecordField::MsgType);
    // An invalid QVariant would convert to 0, the type of a text message; -1 matches no bubble.
    return type.isValid() ? type.toInt() : -1;
}

QVariant MemberRecordWidget::getContent() const
{
    return field(RecordField::Content);
}

QString MemberRecordWidget::getAtUserNames() const
{
    return field(RecordField::AtUserNames).toString();
}

RCORD_STATUS MemberRecordWidget::getCurrStatus() const
{
    if (widgetType() != WIDGET_ONE_TO_ONE && widgetType() != WIDGET_CIRCLE)
        return RCORD_NONE;
    const QVariant state = field(RecordField::MsgState);
    // A missing state is passed as -1, to keep it apart from a stored 0; a missing sign simply
    // becomes 0.
    return recordDisplayStatus(state.isValid() ? state.toInt() : -1, field(RecordField::Sign).toInt(), m_send);
}

RECORDCONTENTDATA MemberRecordWidget::contentData(const QString &names) const
{
    RECORDCONTENTDATA data;
    data.content = getContent();
    data.send = m_send;
    data.widgetType = widgetType();
    data.status = getCurrStatus();
    data.atUserNames = names;
    return data;
}

// The row becomes the bubble's parent. Callers must check for null.
RecordContentBase *MemberRecordWidget::createCommonBubble(int msgType, const RECORDCONTENTDATA &data)
{
    switch (msgType) {
    case 2: return new RecordContentPicture(data, this);
    case 3: return new RecordContentFile(data, this);
    case 5: return new RecordContentMap(data, this);
    case 6:
    case 10:
    case 255: return new RecordContentCard(data, this);
    // Takes the stored state itself besides the display status in data; a missing one counts as 0
    // here.
    case 11: return new RecordContentCall(data, this, field(RecordField::MsgState).toInt());
    default: return nullptr;
    }
}
