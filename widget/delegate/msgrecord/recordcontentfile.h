#pragma once

#include "recordcontentbase.h"

class ElidedLabel;
class HyperLinkLabel;

// The bubble of a file message: type icon, name, size, how the transfer ended, and links to open
// the file or its folder, send or receive it again, or resume it through the file server. Built
// once from the record's attachment; a changed record gets a new bubble.
class RecordContentFile : public RecordContentBase
{
    Q_OBJECT

public:
    RecordContentFile(const RECORDCONTENTDATA &data, QWidget *parent = nullptr);

    bool initialUI() override;
    void updateStatus(RCORD_STATUS status, const RECORDCONTENTDATA &data) override;

    QString getFileStateDescribe() const;
    int getRepeatType(int filestate, int filetrantype) const;
    // The state text of a transfer result; empty for one not ended.
    static QString stateText(int filestate, int filetrantype, bool own);
    // Which repeat action fits: 0 none, 1 a direct receive, 2 a receive through the file server,
    // 3 a direct send, 4 a send through the file server.
    static int repeatType(int filestate, int filetrantype, bool own);

public slots:
    void _onOpenFile();
    void _onOpenFolder();
    void _onResendFile();
    void _onRereceiveFile();
    void _onContinueSendFile();
    void _onContinueReceiveFile();

protected:
    void addActionsToMenu() override {}
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantMap info() const { return m_data.content.toMap(); }
    QString localPath() const;
    bool initLabels();
    bool initHyperLink();
    bool initBntStatus();
    HyperLinkLabel *makeLink(const QString &name, const QString &text, const QString &measured);
    void layOut();

    QLabel *m_typeIcon = nullptr;
    ElidedLabel *m_nameLabel = nullptr;
    QLabel *m_sizeLabel = nullptr;
    ElidedLabel *m_stateLabel = nullptr;
    QLabel *m_onlineIcon = nullptr;
    HyperLinkLabel *m_openLink = nullptr;
    HyperLinkLabel *m_openFolderLink = nullptr;
    HyperLinkLabel *m_repeatLink = nullptr;
    HyperLinkLabel *m_continueSendLink = nullptr;
    HyperLinkLabel *m_continueReceiveLink = nullptr;
};
