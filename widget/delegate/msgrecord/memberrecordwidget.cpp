#include "memberrecordwidget.h"

MemberRecordWidget::MemberRecordWidget(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent)
    : RecordWidgetBase(type, index, parent)
    , m_send(field(RecordField::Send).toBool())
{
}

int MemberRecordWidget::getContentType() const
{
    const QVariant type = field(RecordField::MsgType);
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
