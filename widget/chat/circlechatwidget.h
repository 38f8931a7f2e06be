#pragma once

#include "chatwidgetbase.h"

#include <QModelIndex>
#include <QStringList>
#include <QUrl>

class CircleControllerWidget;
class QLabel;
class QTimer;

// The pane of one circle: title bar (leave or dissolve, share, send files), records, tool bar
// with mentions and side tabs with the circle card, which follows 500 ms after the pane is built.
class CircleChatWidget : public ChatWidgetBase
{
    Q_OBJECT

public:
    CircleChatWidget(QString const &circleId, QString const &name, QString const &key, int circleType, bool isAdmin,
        QWidget *parent = nullptr);
    ~CircleChatWidget() override;

    bool Init() override;
    QString circleId() const { return m_circleId; }
    // Shown, with the tool bar disabled, while the circle is no longer the user's.
    QLabel *goneBar() const { return m_goneBar; }

signals:
    void signal_min();
    void signal_maxrestore();
    void signal_close();
    void currentIndexClicked(QModelIndex index);

public slots:
    void slot_onSendMessage(QString strMessage, QStringList strAtUserList);
    void slot_onSendPictures(QStringList strListPicture);
    void slot_onSendScreenShot(QUrl urlPicture);
    void onSendFiles(QStringList strListFiles);
    void slot_onSendAudio(QString fileUrl, int second);
    void slot_onOpenFileTrans(QString strCircleid);
    void slot_onQuitCircle();
    void slot_onDissolution();
    void slot_onOpenFileShare();
    void _onLoadGroupMember();
    void _onCancelFiles();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void connectParts();
    void _followMembership();

    QString m_circleId;
    QString m_name;
    int m_circleType;
    bool m_admin;
    QTimer *m_memberTimer;
    CircleControllerWidget *m_controller;
    QLabel *m_goneBar = nullptr;
};
