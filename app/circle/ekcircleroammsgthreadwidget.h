#pragma once

#include <QString>
#include <QThread>
#include <QVariantMap>

// Stores one circle history answer for the widget interface on a thread of its own (its own
// database connection): each entry the circle message table does not hold yet and that is one of
// the kinds imported, with its location or card row. Files, pictures and voice clips go back to
// the GUI thread (sig_getRoamFileMsg), and so does each circle once its entries are done.
class EkCircleRoamMsgThreadWidget : public QThread
{
    Q_OBJECT

public:
    EkCircleRoamMsgThreadWidget() = default;
    ~EkCircleRoamMsgThreadWidget() override;

    void startManageRoamMsgThread(QVariantMap map);
    // The import of one answer; public for the tests.
    void manageCircleRoamMsg(QVariantMap map);

signals:
    void sig_getRoamFileMsg(QString strCircleId, QString ekidstr, int msgtype, QVariantMap map, int id);
    void sig_updateRelatedModel(QString strCircleId);

protected:
    void run() override;

private:
    // Stores the entry when it is one of the kinds imported; false when it is skipped before the
    // circle change is looked at (stored already, the user's own media, too few extras).
    bool _importEntry(const QVariantMap &entry, const QString &circleid);
    void _storeMedia(const QVariantMap &entry, const QString &circleid, const QString &sender, int msgtype);

    QVariantMap m_mapRoamMsg;
};
