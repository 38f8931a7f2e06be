#pragma once

#include "recordcontentbase.h"

#include <QSize>

class QHBoxLayout;
class QMovie;

#include "eksdk_global.h"

EKSDK_BEGIN_NAMESPACE
class EkAudioTools;
EKSDK_END_NAMESPACE

// The voice-clip bubble of the history page: length, voice icon and play animation in the
// received-message frame for every sender; a click plays or stops the clip; a failed own clip
// offers "重发", which resends it and then deletes the failed record.
class RecordContentAudioHistory : public RecordContentBase
{
    Q_OBJECT

public:
    static const QSize m_s_imgFixedSize;

    RecordContentAudioHistory(const RECORDCONTENTDATA &data, QWidget *parent = nullptr);

    bool initialUI() override;
    void updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data) override;
    bool isPlaying() const { return m_playing; }
    QLabel *lengthLabel() const { return m_lengthLabel; }

public slots:
    void slot_onResendMsg();
    void onPlayAudio();
    void _onPlayFinish();

protected:
    void addActionsToMenu() override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void onSendFialed();
    void showIdle();

    QLabel *m_lengthLabel = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_playingLabel = nullptr;
    QMovie *m_movie = nullptr;
    QHBoxLayout *m_layout = nullptr;
    int m_frameWidth = 0;
    bool m_playing = false;
    bool m_resendFollowed = false;
    EKSDK_NAMESPACE::EkAudioTools *m_player;
};
