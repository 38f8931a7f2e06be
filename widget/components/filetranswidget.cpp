/*
 * Binds a list view to one conversation's transfer model and to the delegate that paints its rows.
 * The model's sigRemoveFile starts the clean-up: the delegate is told to remove that message's
 * buttons, and a list left without rows hides and emits sigClose().
 */
#include "filetranswidget.h"

#include "filelistmodel.h"
#include "filetransitemdelegate.h"

FileTransWidget::FileTransWidget(QWidget *parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMinimumWidth(100);
    setMouseTracking(true);
}

void FileTransWidget::setModel(FileListModel *model)
{
    if (!model)
        return;
    m_model = model;
    QListView::setModel(model);
    connect(model, &FileListModel::sigRemoveFile, this, &FileTransWidget::slot_onRemoveFile);
    if (model->rowCount() > 0)
        setCurrentIndex(model->index(0, 0));
}

void FileTransWidget::initDelegete(QString id, int type)
{
    setItemDelegate(new FileTransItemDelegate(id, type, this));
    // A narrower list would place a received file's "接收" outside the row, where no click reaches.
    setMinimumWidth(qMax(100, FileTransItemDelegate::buttonsWidth(fontMetrics()) + frameWidth() * 2));
}

void FileTransWidget::slot_onRemoveFile(int nFileMsgId)
{
    if (!m_model)
        return;
    if (auto *delegate = qobject_cast<FileTransItemDelegate *>(itemDelegate()))
        delegate->removeBnts(nFileMsgId);
    // The list closes only if the model has already dropped the row when it emits the signal, as
    // the count is read here.
    if (m_model->rowCount() == 0) {
        hide();
        emit sigClose();
    }
}
