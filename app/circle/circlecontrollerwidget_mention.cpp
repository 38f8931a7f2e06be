// Mentions and member look-ups of the circle chat input.
#include "circlecontrollerwidget.h"

#include "cdatabase.h"
#include "circlemention.h"
#include "circlemsgbaselistmodel.h"
#include "circlemsgtablemodel.h"
#include "circleusertablemodel.h"
#include "core.h"
#include "datamanager.h"

using R = CircleMsgTableModel;

namespace {

// Can be null when the table is not there; both callers test for that.
CircleUserTableModel *members()
{
    return static_cast<CircleUserTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("circleuser")));
}

} // namespace

QVariantList CircleControllerWidget::getCircleChatUserLately(QString circleid)
{
    return CircleMention::recentPickerEntries(circleid);
}

QVariantList CircleControllerWidget::getCircleChatUserByInputed(QString circleid, QString inputedText)
{
    return CircleMention::typedPickerEntries(circleid, inputedText);
}

QVariantMap CircleControllerWidget::getCircleUserInfoByEkid(QString circleid, QString strEkid)
{
    CircleUserTableModel *users = members();
    return users ? users->getUserName(circleid, strEkid) : QVariantMap();
}

// Each mention's text is escaped and highlighted by our own mark-up only.
QVariantList CircleControllerWidget::getAtMsgAlert(QString circleid)
{
    return CircleMention::alerts(circleid);
}

// Marks one mention as read by its message id. The answer is false when there is no message table,
// otherwise whatever the update returns.
bool CircleControllerWidget::atmsgReadClicked(int id)
{
    return m_pCircleMsgTable && m_pCircleMsgTable->updateOneRow({ { R::AtReadRole, 1 } }, { { R::IdRole, id } });
}

void CircleControllerWidget::setAllMsgAtRead(QString circleid)
{
    if (m_pCircleMsgTable)
        m_pCircleMsgTable->setAllMsgAtRead(circleid);
}

// Gives the row of a message in the loaded part of the chat: an id found in the third row gives 2.
// If it is not loaded, more records are asked for and the answer is -1, so the caller has to ask
// again once they are there.
int CircleControllerWidget::getAtMsgPostion(QString circleid, int id)
{
    CircleMsgBaseListModel *model = getMsgModel(circleid, 0);
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(CircleMsgBaseListModel::IdRole).toInt() == id)
            return row;
    }
    getMoreRecord(circleid);
    return -1;
}

// The text is the caller's, but the list of mentioned users comes from the stored message with
// this id, so the two must belong to the same message.
QString CircleControllerWidget::getCircleChatMsgRichText(int id, QString msgtext)
{
    return CircleMention::displayMarkup(msgtext, getCircleMsgById(id).value(QStringLiteral("atuserlist")).toString(),
        DataManager::getInstance()->myselfText(), CircleMention::employeeName);
}

bool CircleControllerWidget::isloginEkidCircleAdmin(QString circleid)
{
    CircleUserTableModel *users = members();
    if (!users)
        return false;
    const QString own = DataManager::getInstance()->myselfText();
    // The user's own id is matched twice, as the account the row belongs to and as the member it
    // describes. No such row, or a user type other than 1, means not an administrator.
    const auto row = users->selectOneRow({ CircleUserTableModel::UserTypeRole },
        { { CircleUserTableModel::LoginEkidRole, own }, { CircleUserTableModel::CircleIdRole, circleid },
            { CircleUserTableModel::UserEkidRole, own } });
    return !row.isEmpty() && row.value(CircleUserTableModel::UserTypeRole).toInt() == 1;
}
