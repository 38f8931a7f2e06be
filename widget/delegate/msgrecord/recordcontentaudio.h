#pragma once

#include "eksdk_global.h"
#include "recordcontentbase.h"

class QHBoxLayout;
class QMovie;

EKSDK_BEGIN_NAMESPACE
class EkAudioTools;
EKSDK_END_NAMESPACE

// The bubble of a voice clip: its length and a loudspeaker in the speech balloon; a click plays it
// through the one player of the program and a second click stops it; starting another clip resets
// this one. Own clips show the sending, failed and receipt marks.
class RecordContentAudio : public RecordContentBase
{
    Q_OBJECT

public:
    RecordContentAudio(const RECORDCONTENTDATA &data, QWidget *parent = nullptr);

    bool initialUI() override;
    void updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data) override;
    void clickMsgContent() override;

    bool isPlaying() const { return m_playing; }
    QLabel *iconLabel() const { return m_iconLabel; }
    QLabel *playingLabel() const { return m_playingLabel; }
    QLabel *lengthLabel() const { return m_lengthLabel; }

    static const QSize m_s_imgFixedSize;
    // The local file of a clip's content ("filepath", a file URL or a path).
    static QString clipPath(const QVariant &content);
    // What the user is told for an answer of the player's startPlay; empty for none.
    static QString playWarning(int answer);
    // The animated picture shown while an own or a received clip plays.
    static QString playingPicture(bool own);

public slots:
    void onPlayAudio();
    void _onPlayFinish();

protected:
    void addActionsToMenu() override;
    bool showReceiptMarks(RCORD_STATUS status) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showCover(bool covered);
    void showIdle();

    QLabel *m_lengthLabel = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_playingLabel = nullptr;
    QMovie *m_movie = nullptr;
    QHBoxLayout *m_layout = nullptr;
    bool m_playing = false;
    EKSDK_NAMESPACE::EkAudioTools *m_player = nullptr;
};
