/*
 * Passes the three conversation slots on to the table models that CDatabase returns, choosing the
 * model by conversation kind. One-to-one work goes through a typed pointer, circle work through an
 * operation looked up by name at run time. The slots keep no state of their own, and a missing
 * model means the write is skipped.
 */
#include "databasethread.h"

#include "cdatabase.h"
#include "msgrecordtablemodel.h"

namespace {

const int OneToOne = 0;
const int Circle = 1;

MsgRecordTableModel *recordModel()
{
    // The cast gives null for a missing model and for one of another class, so callers test the
    // pointer before using it.
    return qobject_cast<MsgRecordTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("msgrecord")));
}

// The circle-message model is reached by its invokable operations, by name; without that model
// (or the operation) nothing happens.
void callCircleModel(const char *operation, const QString &circleId)
{
    QObject *model = CDatabase::getInstance()->getModel(QStringLiteral("circlemsg"));
    if (!model)
        return;
    const QByteArray signature = QByteArray(operation) + "(QString)";
    // The lookup needs the full signature, such as "readCircleMsg(QString)"; the bare name would
    // not be found.
    if (model->metaObject()->indexOfMethod(signature.constData()) < 0)
        return;
    // A direct call runs in the calling thread and has finished when this returns.
    QMetaObject::invokeMethod(model, operation, Qt::DirectConnection, Q_ARG(QString, circleId));
}

} // namespace

DataBaseThread::DataBaseThread(QObject *parent)
    : QObject(parent)
{
}

DataBaseThread::~DataBaseThread() = default;

void DataBaseThread::slot_onReadMsgRecord(QString strId, int type)
{
    if (type == OneToOne) {
        if (MsgRecordTableModel *model = recordModel())
            model->readMsgRecord(strId, 0);
    } else if (type == Circle) {
        callCircleModel("readCircleMsg", strId);
    }
}

void DataBaseThread::slot_onDelSpecifiedMsg(QString ekid, int msgId, int type)
{
    if (type != OneToOne)
        return;
    if (MsgRecordTableModel *model = recordModel())
        model->delMsgRecordById(msgId, false);
    emit specifiedMsgDeleted(ekid, msgId);
}

void DataBaseThread::slot_onChangeSendingToFailed(QString strId, int type)
{
    if (type == OneToOne) {
        if (MsgRecordTableModel *model = recordModel())
            model->changeSendingToFailed(strId);
    } else if (type == Circle) {
        callCircleModel("changeSendingToFailed", strId);
    }
}
