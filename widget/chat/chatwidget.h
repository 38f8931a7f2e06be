#pragma once

#include "chatwidgetbase.h"

#include <QList>
#include <QStringList>
#include <QUrl>

class ChatControllerWidget;

// The pane of one one-to-one conversation (a colleague, or the user's own other device): title
// bar, records, tool bar and side tabs. It turns the user's actions into calls of the chat
// controller and shows the controller's warnings and the remote-control answers.
class ChatWidget : public ChatWidgetBase
{
    Q_OBJECT

public:
    ChatWidget(const QString &ekid, const QString &name, const QString &uuid, const QString &key,
        QWidget *parent = nullptr);
    ~ChatWidget() override;

    bool Init() override;
    void GetRoamMessage(int count);
    void OpenCalling(bool incoming);

    QString peer() const { return m_ekid; }
    QString displayName() const { return m_name; }
    bool waitingForPlatforms() const { return m_vncWaiting; }

signals:
    void signal_min();
    void signal_maxrestore();
    void signal_close();

public slots:
    void OnSendMessage(QString message);
    void OnSendFiles(QStringList file_list);
    void OnSendPictures(QStringList picture_list);
    void OnSendScreenShot(QUrl picture);
    void onSendAudio(QString audio_file, int second);
    void OnOpenFileTrans(QString ekid);
    void OnUpdateUserStatus(QString strEkid, int stat);

protected slots:
    void _onCancelFiles();
    void _onRequestVnc(bool bHelp);
    void _onRequireVnc(QString strEkid, bool bHelp);
    void _onPlatformOnlineStatus(QString strEkid, QList<int> listPlatform);
    void _onVncFinished(QString strEkid);

private:
    void refreshPicture();
    void connectParts();
    // Reads the receipt flag for one send and turns it off afterwards.
    template <typename Send>
    void sendWithReceipt(Send send);

    QString m_ekid;
    QString m_name;
    QString m_uuid;
    ChatControllerWidget *m_controller;
    bool m_vncWaiting = false;
    bool m_vncHelp = false;
};
