#pragma once

#include "pendinganswers.h"

#include <QModelIndex>
#include <QVariant>
#include <QWidget>

class CircleUserDelegate;
class PushButton;
class QAction;
class QLabel;
class QListView;
class QMenu;
class QTextEdit;

// The circle card: the circle's notice with its date and the member list. The administrator
// edits and publishes the notice and adds and removes members; every member opens a member's
// card or chat, or mentions him.
class CircleInfoWidget : public QWidget
{
    Q_OBJECT

public:
    CircleInfoWidget(QString circleId, bool administrator, QWidget *parent = nullptr);
    ~CircleInfoWidget() override;

    QLabel *noticeLabel() const { return m_notice; }
    QLabel *dateLabel() const { return m_date; }
    QTextEdit *noticeEditor() const { return m_editor; }
    QListView *memberList() const { return m_members; }
    QMenu *contextMenu() const { return m_menu; }
    PushButton *addButton() const { return m_addButton; }
    // The menu's entries for the member at that row (built as a right click builds them).
    QStringList menuEntries(const QModelIndex &member);

signals:
    void currentIndexClicked(QModelIndex index);
    void signal_showPrompt(QString strPrompt);
    void signal_atCurrentIndexUser(QString strEkid, QString strName);

public slots:
    void slot_onRecvNotice(QVariant args);
    void slot_onRecvOtherNotice(QVariant args);
    void slot_onBtnNoticeEditClicked();
    void slot_onBtnNoticeSaveClicked();
    void slot_onBtnNoticeCancelClicked();
    void slot_onSendNoticeResult(QVariant args);
    void slot_onBtnAddCircleUserClicked();
    void slot_onCustomContextMenuPopup(QPoint point);
    void slot_onActDeleteUserTriggered();
    void slot_onActOpenCardTriggered();
    void slot_onActAtUserTriggered();
    void slot_onActSendMsgTriggered();
    void slot_onCircleUserClicked(QModelIndex index);

protected:
    // A narrower card wraps the notice into more lines: its section grows with them.
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildNoticeHeader();
    QWidget *buildNoticeBody();
    void buildMemberList();
    void setEditing(bool editing);
    bool refuseOffline();
    void showNotice(const QVariantMap &answer);
    void setNoticeText(const QString &text, const QString &date);
    void fitNoticeHeight();
    void fillMenu(const QModelIndex &member);
    void repaintMember(const QString &ekid);

    QString m_circleId;
    bool m_admin;
    // The notices sent from here, by packid, each with its text.
    PendingAnswers m_notices;
    QModelIndex m_current;
    QMenu *m_menu = nullptr;
    PushButton *m_editButton = nullptr;
    PushButton *m_saveButton = nullptr;
    PushButton *m_cancelButton = nullptr;
    PushButton *m_addButton = nullptr;
    QTextEdit *m_editor = nullptr;
    QWidget *m_noticeBody = nullptr;
    QLabel *m_notice = nullptr;
    QLabel *m_date = nullptr;
    QListView *m_members = nullptr;
    CircleUserDelegate *m_delegate = nullptr;
};
