#pragma once

#include <QWidget>

class PeerBanner;
class QLabel;
class QPushButton;
class QTimer;
class TonePlayer;

// The call tab of a one-to-one chat pane: the colleague, the state of one voice call and its
// duration, the ring or calling tone, and the answer, hang-up and mute buttons. The call records it
// decides on are written through the call controller.
class CallWidget : public QWidget
{
    Q_OBJECT

public:
    CallWidget(QString strEkid, bool incoming, QWidget *parent = nullptr);
    ~CallWidget() override;

    // Places the outgoing call (after the host added the tab); the controller's result. Another call
    // going on (1) or being off line (2) is shown and the tab closes 2000 ms later.
    int placeCall();

    QString stateText() const;
    QString peer() const { return m_peer; }
    bool answered() const { return m_answered; }
    int countedSeconds() const { return m_seconds; }
    bool isEnding() const;
    TonePlayer *tone() const { return m_tone; }

signals:
    void signal_closeCallTab();

public slots:
    void slot_onAgreeCall();
    void slot_onHangupCall();
    // 静音: the colleague hears silence until it is pressed again.
    void slot_onMuteToggled(bool mute);
    void slot_onCallingTimeout();
    void slot_onCallState(int state);
    void slot_onRecvAudioCmd(QString strEkid, int varCmd);

private slots:
    void onEndTimer();

private:
    void initLayout();
    QPushButton *callButton(const QString &text, const QString &objectName);
    // Starts the end once: end timer, no counting, no tone; false when it had started already.
    bool end();
    void record(int kind);
    void refuseCall();
    void hangUpCall();
    void setState(const QString &text);

    QString m_peer;
    bool m_incoming;
    bool m_answered = false;
    bool m_closing = false;
    int m_seconds = 0;
    QTimer *m_callingTimer;
    QTimer *m_endTimer;
    TonePlayer *m_tone;
    PeerBanner *m_banner = nullptr;
    QLabel *m_stateLabel = nullptr;
    QPushButton *m_agreeButton = nullptr;
    QPushButton *m_hangupButton = nullptr;
    QPushButton *m_muteButton = nullptr;
};
