#pragma once

#include <QThread>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// Stores one server-side history answer on a thread of its own (its own database connection),
// through the one import rule. What the GUI side must do comes out as queued signals: a picture,
// voice clip or file to fetch, and each peer whose entries were handled.
class EkRoamMsgThreadWidget : public QThread
{
    Q_OBJECT

public:
    // Whether a new record of the peer (and sending device) counts as read; called on this thread.
    using ReadTest = std::function<bool(const QString &peer, const QString &deviceUuid)>;

    explicit EkRoamMsgThreadWidget(ReadTest isRead, QObject *parent = nullptr);
    ~EkRoamMsgThreadWidget() override;

    void startManageRoamMsgThread(QVariant answer);
    void manageRoamMsg(QVariant answer);

signals:
    void sig_getRoamFileMsg(QString ekidstr, int msgtype, QVariantMap map, int id);
    void sig_updateRelatedModel(QString ekid);

protected:
    void run() override;

private:
    QVariant m_answer;
    ReadTest m_isRead;
};
