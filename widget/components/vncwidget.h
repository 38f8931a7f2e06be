#pragma once

#include <QVariantMap>
#include <QWidget>

class ChatControllerWidget;
class PeerBanner;
class QLabel;
class QPushButton;
class QTimer;

// The remote-control tab of a one-to-one chat pane: one request of remote control (is_help false:
// the user sees the colleague's desktop) or remote assistance (true: the colleague sees the
// user's). Made, it starts the request; it follows the colleague's answers and closes its tab
// 2000 ms after the connection ends or is cancelled.
class VncWidget : public QWidget
{
    Q_OBJECT

public:
    VncWidget(QString strEkid, bool is_help, QWidget *parent = nullptr);
    ~VncWidget() override;

    QString statusText() const;
    QVariantMap startResult() const { return m_startResult; }
    bool isClosing() const;
    // The request is over: closing, or it failed (its tab says why and stays).
    bool isOver() const;

signals:
    void signal_closeVncTab();

public slots:
    void slot_onHangUp();
    void slot_onVncCmd(QVariantMap cmd);
    void slot_onVncFinished(QString strKey, QString strCmd, QString strResult, QString strEixtCode);

private:
    void initLayout();
    QString key() const;
    void _showStartFailure();

    QString m_peer;
    bool m_isHelp;
    QVariantMap m_startResult;
    QTimer *m_closeTimer;
    ChatControllerWidget *m_controller;
    PeerBanner *m_banner = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_cancelButton = nullptr;
    bool m_failed = false;
};
