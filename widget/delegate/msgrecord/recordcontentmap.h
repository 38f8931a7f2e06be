#pragma once

#include "recordcontentbase.h"

class QNetworkAccessManager;
class QNetworkReply;

// The bubble of a location (message type 5): a small static map of the place (fetched once from
// the map service, then read from the map folder), "我在这里", the address, and "打开", which
// writes the map page of the place and opens it. A received location that asks for a read receipt
// stays behind the unread cover until it is clicked; only then is its picture fetched.
class RecordContentMap : public RecordContentBase
{
    Q_OBJECT

public:
    RecordContentMap(const RECORDCONTENTDATA &data, QWidget *parent = nullptr);

    bool initialUI() override;
    void initImageAndAddress();
    void updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data) override;

    QLabel *mapLabel() const { return m_mapLabel; }
    QLabel *addressLabel() const { return m_addressLabel; }
    QLabel *coverLabel() const { return m_coverLabel; }
    QNetworkAccessManager *network() const { return m_network; }

public slots:
    void slot_onOpenMap();
    void slot_replyFinished(QNetworkReply *reply);
    void _onReceiptRead();
    void _onReceiptUnread();

protected:
    void addActionsToMenu() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool own() const { return m_data.send; }
    QString latitude() const;
    QString longitude() const;

    QLabel *m_mapLabel = nullptr;
    QLabel *m_addressLabel = nullptr;
    QLabel *m_coverLabel = nullptr;
    QNetworkAccessManager *m_network;
    bool m_built = false;
};
