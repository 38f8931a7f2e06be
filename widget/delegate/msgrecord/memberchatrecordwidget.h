#pragma once

#include "memberrecordwidget.h"

class QLabel;

// The message row of a chat pane: the sender's picture, the sender's name for received circle
// messages, and the bubble of the message's type; the user's own messages run right to left.
class MemberChatRecordWidget : public MemberRecordWidget
{
    Q_OBJECT

public:
    MemberChatRecordWidget(WIDGET_TYPE type, const QModelIndex &index, QWidget *parent = nullptr);

    void updateRecord(const QModelIndex &index) override;
    QLabel *avatar() const { return m_avatar; }
    QLabel *nameLabel() const { return m_nameLabel; }

protected:
    void createContentWidget() override;
    // The row follows its bubble whenever the bubble changes its height (a picture arriving, a
    // text laid out again), so it never cuts it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString getUserPicturePath() const;
    // Whose picture the row shows: the user's for an own record, else the sender's; null when the
    // record names none.
    QString pictureAccount() const;
    void initRecordUI();
    void initUserPicture();
    void initUserName();
    void setWidgetFixedHeight();

    QLabel *m_nameLabel = nullptr;
    QLabel *m_avatar = nullptr;
};
