#pragma once

#include <QVariantMap>
#include <QWidget>

class PushButton;
class QLabel;
class TonePlayer;

// The small always-on-top toast that announces an incoming voice call, a request to control this
// desktop or a request for remote assistance: who asks, a ring tone, accept and refuse. One toast
// per colleague and family, kept in the shell's call or remote-desktop toast registry under the
// colleague's account number; a closed toast leaves its registry and is deleted.
class ChatComingPrayWidget : public QWidget
{
    Q_OBJECT

public:
    enum ChatComingPrayTypes { IncomingCall = 0, RemoteControl = 1, RemoteAssistance = 2 };

    ChatComingPrayWidget(ChatComingPrayTypes types, QVariantMap map, QWidget *parent = nullptr);
    ~ChatComingPrayWidget() override;

    // Shows the toast of a request map ("cmd" "call", "require" or "vnchelp"), reusing the open
    // toast of that colleague and family; null for any other command.
    static ChatComingPrayWidget *announce(const QVariantMap &map);
    // The kind of a request command; -1 for none.
    static int typeOf(const QString &cmd);
    // Toasts are registered by colleague and kind: a request never reuses a toast of another kind.
    static QString registryKey(const QString &ekid, int type);
    // Where a toast goes: its left edge at the tray icon's, its lower edge a pixel above it (the
    // area's lower right corner without a tray icon), always inside the available area.
    static QPoint placeBeside(const QRect &trayIcon, const QRect &available);

    ChatComingPrayTypes type() const { return m_type; }
    QVariantMap request() const { return m_map; }
    PushButton *agreeButton() const { return m_agreeButton; }
    PushButton *refuseButton() const { return m_refuseButton; }
    TonePlayer *tone() const { return m_tone; }

public slots:
    void slot_onBtnAgreeClicked();
    void slot_onBtnRefuseClicked();
    void slot_onRecvAudioCmd(QString strEkid, int varCmd);
    void slot_onVncCmd(QVariantMap vncMap);
    // Hides the toast, ends the tone, leaves the registry and deletes the toast later.
    void hideWidget();

private:
    void initLayout();
    void answerCall();
    QString peer() const;
    bool isCall() const { return m_type == IncomingCall; }

    ChatComingPrayTypes m_type;
    QVariantMap m_map;
    TonePlayer *m_tone;
    PushButton *m_agreeButton = nullptr;
    PushButton *m_refuseButton = nullptr;
    bool m_closed = false;
};
