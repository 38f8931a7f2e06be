#pragma once

#include "recordcontentbase.h"

class QHBoxLayout;

// The bubble of a business card (message types 6, 10, 255): picture, name, phone and "打开名片"
// on the card background; a received card that asks for a read receipt stays behind the unread
// cover until it is clicked.
class RecordContentCard : public RecordContentBase
{
    Q_OBJECT

public:
    RecordContentCard(const RECORDCONTENTDATA &data, QWidget *parent = nullptr);

    bool initialUI() override;
    void updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data) override;
    void clickMsgContent() override;

    bool initCardInfoUI();
    bool initialLabels();
    void initReceiptLabel();
    void onReceiptUnread();
    void onReceiptRead();

    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *phoneLabel() const { return m_phoneLabel; }
    bool isCovered() const;

protected:
    void addActionsToMenu() override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool own() const { return m_data.send; }
    // A colleague's card opens on the card page of the main window (found by the card's account or
    // its phone); anyone else's shows what the card holds.
    void openCard();

    QHBoxLayout *m_layout = nullptr;
    QLabel *m_pictureLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_phoneLabel = nullptr;
    bool m_cardShown = false;
};
