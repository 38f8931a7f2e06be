#pragma once

#include <QWidget>

class QLabel;

// The top of the call and remote-control panes: a colleague's round picture (in colour only while
// neither he nor the user is off line), name and phone, centred one under the other.
class PeerBanner : public QWidget
{
    Q_OBJECT

public:
    PeerBanner(const QString &peerEkid, int pictureSide, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    QLabel *pictureLabel() const { return m_picture; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *phoneLabel() const { return m_phoneLabel; }
    // Whether the picture shows in colour.
    bool inColour() const { return m_inColour; }

private:
    QString m_name;
    QLabel *m_picture = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_phoneLabel = nullptr;
    bool m_inColour = false;
};
