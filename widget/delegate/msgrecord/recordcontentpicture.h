#pragma once

#include "recordcontentbase.h"

class Clipboard;
class FileMsgTableModel;
class HyperLinkLabel;
class QHBoxLayout;

// The bubble of a picture message: the picture at most 280 pixels wide; a placeholder with the
// percentage while a received picture downloads; a failure picture with "重试" when it failed; the
// sending, failure and receipt marks of an own picture; open, reveal, copy and save as.
class RecordContentPicture : public RecordContentBase
{
    Q_OBJECT

public:
    RecordContentPicture(const RECORDCONTENTDATA &data, QWidget *parent = nullptr);

    bool initialUI() override;
    void updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data) override;
    void clickMsgContent() override;
    void initPicture();

    // The shown size of a picture of that size.
    static QSize shownSize(const QSize &picture);
    // The percentage text of a progress (a fraction up to 1, else a percentage).
    static QString percentText(double progress);
    // Copies the picture to target, replacing what is there only once the copy is whole; true when
    // target holds the picture (target being the picture itself included).
    static bool copyPicture(const QString &source, const QString &target);

    QLabel *pictureLabel() const { return m_pictureLabel; }
    QLabel *placeholder() const { return m_placeholder; }
    QLabel *percentLabel() const { return m_percentLabel; }
    HyperLinkLabel *link() const { return m_link; }

public slots:
    void slot_onOpenDir();
    void slot_onCopyPicture();
    void slot_onSaveAs();
    void slot_onResendMsg();
    void slot_onReceiveMsg();

protected:
    void addActionsToMenu() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QVariantMap info() const { return m_data.content.toMap(); }
    QString localPath() const;
    void _initDownloadingProgress();
    void _showDownloadingProgress(double progress);
    void showFailure();
    void showReceipt(RCORD_STATUS status);
    void setPicture(const QPixmap &picture);

    QLabel *m_pictureLabel = nullptr;
    QLabel *m_placeholder = nullptr;
    QLabel *m_downloadingLabel = nullptr;
    QLabel *m_percentLabel = nullptr;
    Clipboard *m_clipboard = nullptr;
    HyperLinkLabel *m_link = nullptr;
    QLabel *m_failureMark = nullptr;
    QHBoxLayout *m_layout = nullptr;
    FileMsgTableModel *m_files = nullptr;
};
