#pragma once

#include "recordwidgetbase.h"

class RecordContentBase;

// Base of the message rows: the record's bubble and what it is given (content, state, names).
class MemberRecordWidget : public RecordWidgetBase
{
    Q_OBJECT

public:
    MemberRecordWidget(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent = nullptr);

    RecordContentBase *bubble() const { return m_bubble; }
    bool isSend() const { return m_send; }

    int getContentType() const;
    QVariant getContent() const;
    QString getAtUserNames() const;
    RCORD_STATUS getCurrStatus() const;

protected:
    virtual void createContentWidget() = 0;
    RECORDCONTENTDATA contentData(const QString &names) const;
    // The bubble both rows show alike for that message type (pictures, files, locations, cards,
    // call records); null for the others.
    RecordContentBase *createCommonBubble(int msgType, const RECORDCONTENTDATA &data);

    RecordContentBase *m_bubble = nullptr;
    bool m_send = false;
};
