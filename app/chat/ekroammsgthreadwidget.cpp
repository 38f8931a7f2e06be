/*
 * Imports one history answer of the server on a separate thread. startManageRoamMsgThread keeps
 * the answer and starts the thread, and run passes it to manageRoamMsg, where the importer's hooks
 * acknowledge entries and turn results into signals.
 */
#include "ekroammsgthreadwidget.h"

#include "ekmessage.h"
#include "roammsgimporter.h"

#include <QUuid>

namespace {

// Receipt of a history entry whose delivery the service has not recorded: "arrived".
const uchar ArrivedReceipt = 0;

void acknowledge(const QVariantMap &item)
{
    EkSingleton<EKSDK_NAMESPACE::EkMessage>::getInstance()->sendCCReply(
        item.value(QStringLiteral("fromekid")).toString().toUInt(), ArrivedReceipt,
        QUuid(item.value(QStringLiteral("guid")).toString()), item.value(QStringLiteral("uuid")).toString());
}

} // namespace

EkRoamMsgThreadWidget::EkRoamMsgThreadWidget(ReadTest isRead, QObject *parent)
    : QThread(parent)
    , m_isRead(std::move(isRead))
{
}

EkRoamMsgThreadWidget::~EkRoamMsgThreadWidget()
{
    // The thread uses this object's members and signals, so destruction blocks until run has
    // returned.
    wait();
}

void EkRoamMsgThreadWidget::startManageRoamMsgThread(QVariant answer)
{
    m_answer = answer;
    // The answer is set before the start. QThread ignores a start while it is running, so one
    // answer has to be done before the next.
    start(QThread::InheritPriority);
}

void EkRoamMsgThreadWidget::run()
{
    manageRoamMsg(m_answer);
}

void EkRoamMsgThreadWidget::manageRoamMsg(QVariant answer)
{
    RoamMsgImporter::Hooks hooks;
    hooks.isRead = m_isRead;
    hooks.acknowledge = acknowledge;
    hooks.mediaStored = [this](const QString &peer, int msgtype, const QVariantMap &item, int id) {
        emit sig_getRoamFileMsg(peer, msgtype, item, id);
    };
    hooks.peerHandled = [this](const QString &peer) { emit sig_updateRelatedModel(peer); };
    RoamMsgImporter(hooks).manageRoamMsg(answer.toMap().value(QStringLiteral("msglist")).toList());
}
