#pragma once

#include <QListView>
#include <QPointer>

class FileListModel;

// The "文件传输" tab of a chat pane: the conversation's transfers, painted and clicked through
// FileTransItemDelegate. Hides itself and asks to be closed when its last row goes.
class FileTransWidget : public QListView
{
    Q_OBJECT

public:
    explicit FileTransWidget(QWidget *parent = nullptr);

    // A null model is ignored.
    using QListView::setModel;
    void setModel(FileListModel *model);
    // Conversation id and type (0 one-to-one, 1 circle).
    void initDelegete(QString id, int type);

signals:
    void sigClose();

protected slots:
    void slot_onRemoveFile(int nFileMsgId);

private:
    QPointer<FileListModel> m_model;
};
