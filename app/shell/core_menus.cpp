/*
 * Builds the context menus that Core shows at the cursor and carries out the entry that is picked.
 * A handler stores what was clicked in the m_menu... fields, gets an empty menu from _newMenu,
 * fills it through _addEntry and shows it with _popup. That call does not wait, so the picked
 * entry's slot runs later and reads the same fields back, then emits a signal or calls a
 * controller. Several menus share these fields, so a handler has to set or clear those its own
 * entries read before the menu appears. Some entries skip the slot and are wired straight to a
 * signal.
 */
#include "core.h"

#include "datamanager.h"
#include "mymessagebox.h"
#include "onlinestatcontroller.h"
#include "orgarchcontroller.h"
#include "orgcrmrelatedcontroller.h"
#include "settingscontroller.h"
#include "userpiccontroller.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace {
// Item kinds as they arrive in the itemtype arguments. They are compared as exact text, and a
// value that matches neither constant still gets a menu, so check the fallback branches when
// adding a kind.
const QString OrgItemType = QStringLiteral("org");
const QString CrmItemType = QStringLiteral("crm");
} // namespace

QMenu *Core::_newMenu()
{
    // Core is the parent, so a menu that is still open when Core is destroyed goes with it.
    auto *menu = new QMenu(this);
    // One menu per right-click: freed once it has closed (its picked entry has run by then, or is
    // queued to this object).
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // Each new menu takes the place of the previous one here, so lastMenu() refers to the latest
    // menu created, not to the latest one an entry was picked from.
    m_lastMenu = menu;
    return menu;
}

QMenu *Core::lastMenu() const
{
    return m_lastMenu;
}

// The member is a SLOT() or SIGNAL() string, which lets an entry call a slot or forward directly
// to one of Core's signals. Such strings are resolved at run time: a wrong name still compiles,
// and the entry then does nothing but log a warning, so renaming a slot means changing its string
// here too. A null member gives a visible but disabled entry. The menu owns the returned action,
// so callers may adjust it but must not delete it.
QAction *Core::_addEntry(QMenu *menu, const QString &caption, const char *member, Qt::ConnectionType type)
{
    auto *action = new QAction(caption, menu);
    menu->addAction(action);
    if (member)
        connect(action, SIGNAL(triggered()), this, member, type);
    else
        action->setEnabled(false);
    return action;
}

// Unlike exec(), popup() returns at once. The handler has therefore finished before an entry is
// picked, which is why the click's details live in fields and not in local variables.
void Core::_popup(QMenu *menu, const QPoint &at)
{
    menu->popup(at);
}

// Blocks until the user answers. Any answer other than Ok counts as a refusal, and the calling
// slots then leave everything unchanged.
bool Core::_confirm(const QString &text)
{
    return MyMessageBox::question(
               nullptr, QStringLiteral("提示"), text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
        == QMessageBox::Ok;
}

// The caption names the state a click leads to, not the current one: at 0 it offers to show online
// people only, at any other value it offers to show everyone. slot_onActionDisplayClicked must
// keep the same split.
QString Core::_displayFilterCaption() const
{
    return OnlineStatController::getInstance()->getShieldUser() == 0 ? QStringLiteral("只显示在线")
                                                                     : QStringLiteral("显示全部");
}

void Core::onOrgArchMenu(bool isOrg, bool isExperience)
{
    // This menu belongs to the organisation itself, so the department is cleared. Otherwise
    // refreshing or adding would act on the department of an earlier menu.
    m_menuDeptNo.clear();
    // The position is read before the menu is built, so the menu opens where the click happened
    // even if the mouse moves on meanwhile. The other handlers do the same.
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    _addEntry(menu, QStringLiteral("刷新"), SLOT(slot_onActionFreshClicked()));
    _addEntry(menu, _displayFilterCaption(), SLOT(slot_onActionDisplayClicked()));
    // Entries that change the organisation need isOrg. With isExperience they stay visible but
    // emit experienceTrigger, so their usual slots are not run.
    if (isOrg) {
        menu->addSeparator();
        _addEntry(menu, QStringLiteral("新增部门"),
            isExperience ? SIGNAL(experienceTrigger()) : SLOT(slot_onActionNewDeptClicked()));
        _addEntry(menu, QStringLiteral("添加成员"),
            isExperience ? SIGNAL(experienceTrigger()) : SLOT(slot_onActionNewEmpClicked()));
    }
    menu->addSeparator();
    // This entry only asks to view information, so it behaves the same in both modes, while
    // creating an organisation is diverted like the editing entries.
    _addEntry(menu, QStringLiteral("组织信息"), SIGNAL(organizationClicked()));
    _addEntry(menu, QStringLiteral("创建组织"), isExperience ? SIGNAL(experienceTrigger()) : SIGNAL(newOrganizationClicked()));
    _popup(menu, at);
}

void Core::onOrgCrmMenu()
{
    // Adding a customer from here must not carry the department of an earlier menu, so
    // newCrmEmpClicked goes out with an empty one.
    m_menuDeptNo.clear();
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    _addCustomersRefresh(menu);
    menu->addSeparator();
    _addEntry(menu, QStringLiteral("添加客户"), SLOT(slot_onActionNewCrmEmpClicked()));
    _popup(menu, at);
}

// Shared by the customers group menu and the menu of a department of kind "crm", so that both
// reload customers and not the organisation. The slot does not read m_menuDeptNo.
void Core::_addCustomersRefresh(QMenu *menu)
{
    _addEntry(menu, QStringLiteral("刷新"), SLOT(slot_onActinFreshCrmUserClicked()));
}

// The customers group's "刷新": the stored customers again at once, then the service's list; the
// organisation's rows stay as they are.
void Core::slot_onActinFreshCrmUserClicked()
{
    OrgCrmRelatedController *customers = OrgCrmRelatedController::getInstance();
    customers->refreshOrgCrmTreeModel();
    customers->getOrgCrmUserInfo();
}

void Core::onDeptArchMenu(bool isOrg, bool isExperience, QString itemtype, QString deptNo)
{
    // Read back by the refresh, add, edit and delete slots once an entry is picked.
    m_menuDeptNo = deptNo;
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    // Wraps the member of an editing entry: with isExperience set the entry emits
    // experienceTrigger, otherwise it keeps its own slot. A new editing entry has to go through
    // this wrapper to be diverted as well.
    const auto trial
        = [isExperience](const char *member) { return isExperience ? SIGNAL(experienceTrigger()) : member; };
    // Customers and the organisation are loaded by different controllers, so the same caption
    // leads to a different slot depending on the kind.
    if (itemtype == CrmItemType)
        _addCustomersRefresh(menu);
    else
        _addEntry(menu, QStringLiteral("刷新"), SLOT(slot_onActionFreshClicked()));
    _addEntry(menu, _displayFilterCaption(), SLOT(slot_onActionDisplayClicked()));
    // Department editing is offered for kind "org" alone; with isOrg set, any other kind gets the
    // customer entries. For example, isOrg with "crm" gives refresh, filter, add customer and
    // search customer, while isOrg false leaves just refresh and filter.
    if (isOrg && itemtype == OrgItemType) {
        menu->addSeparator();
        _addEntry(menu, QStringLiteral("新增部门"), trial(SLOT(slot_onActionNewDeptClicked())));
        _addEntry(menu, QStringLiteral("编辑部门"), trial(SLOT(slot_onActionEditDeptClicked())));
        _addEntry(menu, QStringLiteral("删除部门"), trial(SLOT(slot_onActionDelDeptClicked())));
        menu->addSeparator();
        _addEntry(menu, QStringLiteral("添加成员"), trial(SLOT(slot_onActionNewEmpClicked())));
    } else if (isOrg) {
        menu->addSeparator();
        _addEntry(menu, QStringLiteral("添加客户"), trial(SLOT(slot_onActionNewCrmEmpClicked())));
        _addEntry(menu, QStringLiteral("搜索客户"), trial(SLOT(slot_onActionSearchCrmEmpClicked())));
    }
    _popup(menu, at);
}

void Core::onEmpArchMenu(
    bool bFlag, bool isExperience, QString itemtype, QString deptNo, QString empNo, QString phone, int userType)
{
    m_menuDeptNo = deptNo;
    m_menuEmpNo = empNo;
    m_menuPhone = phone;
    // The employee edit and delete slots address a person by user id, while the menu is given
    // another number, so the id is looked up now. The customer and card slots keep using
    // m_menuEmpNo instead.
    m_menuUserId = OrgArchController::getInstance()->getUseridByEkid(empNo);
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    const auto trial
        = [isExperience](const char *member) { return isExperience ? SIGNAL(experienceTrigger()) : member; };
    // bFlag decides whether editing entries appear at all. Without it the menu holds nothing but
    // the card entry.
    if (bFlag && itemtype == OrgItemType) {
        _addEntry(menu, QStringLiteral("添加成员"), trial(SLOT(slot_onActionNewEmpClicked())));
        _addEntry(menu, QStringLiteral("编辑成员"), trial(SLOT(slot_onActionEditEmpClicked())));
        // A member with userType 0 can be edited but gets no delete entry.
        if (userType != 0)
            _addEntry(menu, QStringLiteral("删除成员"), trial(SLOT(slot_onActionDelEmpClicked())));
    } else if (bFlag) {
        _addEntry(menu, QStringLiteral("添加客户"), trial(SLOT(slot_onActionNewCrmEmpClicked())));
        // Only its creator may change a customer: the service refuses anyone else.
        if (OrgCrmRelatedController::getInstance()->mayChangeCustomer(empNo)) {
            _addEntry(menu, QStringLiteral("编辑客户"), trial(SLOT(slot_onActionEditCrmEmpClicked())));
            _addEntry(menu, QStringLiteral("删除客户"), trial(SLOT(slot_onActionDelCrmEmpClicked())));
        }
        // Adding a record stands outside the creator check above, so it is offered for customers
        // the user may not change.
        menu->addSeparator();
        _addEntry(menu, QStringLiteral("添加记录"), trial(SLOT(slot_onActionAddVisitingRecordClicked())));
    }
    // Without bFlag nothing precedes the card entry, so a separator would stand at the top of the
    // menu.
    if (bFlag)
        menu->addSeparator();
    // isExperience takes priority over the item kind. A kind that is neither "org" nor "crm" ends
    // up with null, for which _addEntry connects nothing and disables the entry; that is why it is
    // enabled again below.
    const char *card = isExperience ? SIGNAL(experienceTrigger())
        : itemtype == OrgItemType   ? SLOT(slot_onActionUserpicClicked())
        : itemtype == CrmItemType   ? SLOT(slot_onActionCrmUserpicClicked())
                                    : nullptr;
    QAction *cardEntry = _addEntry(menu, QStringLiteral("查看名片"), card);
    // An item of another kind offers the entry, which does nothing.
    cardEntry->setEnabled(true);
    _popup(menu, at);
}

void Core::onCircleViewMenu(int usertype, QString circleId)
{
    // Kept for the rename, disband and quit slots. The message list menu writes the same field for
    // its circle rows.
    m_menuCircleId = circleId;
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    // Any status other than 0 counts as offline here. It is read once while the menu is built, so
    // a change of status while the menu is open does not alter what its entries do.
    const bool offline = OnlineStatController::getInstance()->getOnlineStat() != 0;
    // Offline, each entry keeps its caption but reports an error through circleErr, so neither the
    // confirmation nor the real action is reached.
    const auto entry = [&](const QString &caption, const char *member) {
        _addEntry(menu, caption, offline ? SLOT(slot_onActionCircleErrClicked()) : member);
    };
    // User type 1 may rename or disband the circle; any other type can just leave it.
    if (usertype == 1) {
        entry(QStringLiteral("修改群组名字"), SLOT(slot_onActionRenameCircleClicked()));
        entry(QStringLiteral("解散群组"), SLOT(slot_onActionDelCircleClicked()));
    } else {
        entry(QStringLiteral("退出群组"), SLOT(slot_onActionQuitCircleClicked()));
    }
    _popup(menu, at);
}

void Core::onMessageListViewMenu(int msgtype, QString ekid)
{
    // The one id argument means a person for type 0 and a circle for type 1, so it goes to the
    // field that the matching slots read. Other types leave both fields as they were, which is
    // harmless because their entries are disabled.
    if (msgtype == 0)
        m_menuEkid = ekid;
    else if (msgtype == 1)
        m_menuCircleId = ekid;
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    if (msgtype == 0) {
        _addEntry(menu, QStringLiteral("发送消息"), SLOT(slot_onActionSendMsgClicked()));
        _addEntry(menu, QStringLiteral("删除消息"), SLOT(slot_onActionDelMsgClicked()));
    } else if (msgtype == 1) {
        _addEntry(menu, QStringLiteral("发送群组消息"), SLOT(slot_onActionSendCircleMsgClicked()));
        _addEntry(menu, QStringLiteral("删除群组消息"), SLOT(slot_onActionDelCircleMsgClicked()));
    } else {
        // Reminders and recommendations are no circle: acting on an earlier menu's circle would
        // hit the wrong one.
        _addEntry(menu, QStringLiteral("发送群组消息"), nullptr);
        _addEntry(menu, QStringLiteral("删除群组消息"), nullptr);
    }
    _popup(menu, at);
}

void Core::onMsgRecordMenu(int msgType, QString msgId, bool isHistory, bool bVisible)
{
    // This field also holds cloud files, cloud folders and work board items. Which kind it is
    // depends on the slot that reads it, so an entry must be wired to a slot that fits its menu.
    m_menuItemId = msgId;
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    // The slots run from the event loop after triggered() has returned, not in the middle of the
    // menu's own event handling.
    const Qt::ConnectionType queued = Qt::QueuedConnection;
    // Type 2 gets the open, folder, copy and save entries only while bVisible is set. With type 2,
    // bVisible false and isHistory false, the menu shrinks to delete, clear screen and fetch
    // roaming messages.
    const bool picture = bVisible && msgType == 2;
    if (picture) {
        _addEntry(menu, QStringLiteral("打开"), SLOT(slot_onActionOpenMsgRecord()), queued);
        // slot_onActionOpenDir also serves the cloud folder menu, so openDirClicked carries a
        // message id when it comes from here and a folder id when it comes from there.
        _addEntry(menu, QStringLiteral("打开文件夹"), SLOT(slot_onActionOpenDir()), queued);
        menu->addSeparator();
    }
    if (msgType == 0 || msgType == 7 || picture)
        _addEntry(menu, QStringLiteral("复制"), SLOT(slot_onActionCopyMsgRecord()), queued);
    if (picture) {
        _addEntry(menu, QStringLiteral("另存为"), SLOT(slot_onActionSaveasMsgRecord()), queued);
        menu->addSeparator();
    }
    _addEntry(menu, QStringLiteral("删除"), SLOT(slot_onActionDelMsgRecord()), queued);
    // Outside the history view the menu offers clearing and fetching roaming messages; inside it,
    // deleting everything takes their place.
    if (!isHistory) {
        _addEntry(menu, QStringLiteral("清屏"), SLOT(slot_onActionClearMsgRecord()), queued);
        menu->addSeparator();
        _addEntry(menu, QStringLiteral("获取漫游消息"), SLOT(slot_onActionGetRoamMsg()), queued);
    } else {
        _addEntry(menu, QStringLiteral("删除全部"), SLOT(slot_onActionDelAllMsgRecord()), queued);
    }
    _popup(menu, at);
}

void Core::onSendMsgAreaMenu(
    bool hasMsg, bool hasClipMsg, bool hasSelected, QString areaName, QString userID, bool bReadOnly)
{
    // The text area and the user are stored as a pair, because the copy, cut, paste and select-all
    // signals send both.
    m_menuAreaName = areaName;
    m_menuEkid = userID;
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    // The four entries stay in place and are greyed out when they have nothing to act on. Copying
    // changes no text, so it needs a selection but ignores bReadOnly: with a selection in a
    // read-only text, copy is enabled and cut is not.
    _addEntry(menu, QStringLiteral("复制"), SLOT(slot_onActionCopy()))->setEnabled(hasSelected);
    // Nothing is cut out of a text that cannot change.
    _addEntry(menu, QStringLiteral("剪切"), SLOT(slot_onActionCut()))->setEnabled(hasSelected && !bReadOnly);
    _addEntry(menu, QStringLiteral("粘贴"), SLOT(slot_onActionPaste()))->setEnabled(hasClipMsg && !bReadOnly);
    menu->addSeparator();
    _addEntry(menu, QStringLiteral("全选"), SLOT(slot_onActionSelectAll()))->setEnabled(hasMsg);
    _popup(menu, at);
}

// Stores nothing about the click, since the signals for uploading and creating a folder carry no
// arguments.
void Core::onMyCloudMenu()
{
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    _addEntry(menu, QStringLiteral("上传文件"), SLOT(slot_onActionUploadFile()));
    menu->addSeparator();
    _addEntry(menu, QStringLiteral("创建文件夹"), SLOT(slot_onActionCreateDir()));
    _popup(menu, at);
}

void Core::onCloudFileMenu(QString fileID)
{
    // The rename and delete slots for files read this id; folders use the same field but have
    // slots of their own.
    m_menuItemId = fileID;
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    _addEntry(menu, QStringLiteral("重命名"), SLOT(slot_onActionRenameFile()));
    menu->addSeparator();
    _addEntry(menu, QStringLiteral("删除"), SLOT(slot_onActionDelFile()));
    _popup(menu, at);
}

void Core::onCloudDirMenu(QString dirID)
{
    m_menuItemId = dirID;
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    _addEntry(menu, QStringLiteral("打开"), SLOT(slot_onActionOpenDir()));
    _addEntry(menu, QStringLiteral("重命名"), SLOT(slot_onActionRenameDir()));
    menu->addSeparator();
    _addEntry(menu, QStringLiteral("删除"), SLOT(slot_onActionDelDir()));
    _popup(menu, at);
}

void Core::onScreenShot(QString ekid)
{
    // The same field holds the person for the message list and the text area menus, so it must be
    // set again here before the screenshot entry can be picked.
    m_menuEkid = ekid;
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    _addEntry(menu, QStringLiteral("屏幕截图Alt+A"), SLOT(slot_onActionScreenShot()));
    QAction *hide = _addEntry(menu, QStringLiteral("截图时隐藏当前窗口"), SLOT(slot_onActionScreenShotSet()));
    hide->setCheckable(true);
    // The tick is taken from the stored setting each time the menu is built. The slot flips that
    // setting and does not look at the action's own check state.
    hide->setChecked(hideWhenShot());
    _popup(menu, at);
}

// The setting is stored as text, so the exact word "true" means on and anything else means off.
bool Core::hideWhenShot() const
{
    return SettingsController::getInstance()
               ->getValue(QStringLiteral("hideWhenShot"), QStringLiteral("chat"), QStringLiteral("false"))
               .toString()
        == QLatin1String("true");
}

void Core::onWorkAlertMenu(int nId)
{
    // Both alert menus keep their id in this field, so each needs its own delete slot to emit the
    // signal for the right list.
    m_menuAlertId = nId;
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    _addEntry(menu, QStringLiteral("删除消息"), SLOT(slot_onDelWorkAlertMsg()));
    // Clearing needs no id, so the entry is wired straight to the signal. Core asks for no
    // confirmation on this path.
    _addEntry(menu, QStringLiteral("清空消息"), SIGNAL(clearWorkAlertMsg()));
    _popup(menu, at);
}

void Core::onOrgCrmAlertMenu(int nId)
{
    m_menuAlertId = nId;
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    _addEntry(menu, QStringLiteral("删除消息"), SLOT(slot_onDelOrgCrmAlertMsg()));
    _addEntry(menu, QStringLiteral("清空消息"), SIGNAL(clearOrgCrmAlertMsg()));
    _popup(menu, at);
}

void Core::onWorkBoardListMenu(QString msgType, QString msgId)
{
    // The type is kept beside the id because delWorkItemClicked sends both.
    m_menuItemType = msgType;
    m_menuItemId = msgId;
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    _addEntry(menu, QStringLiteral("删除"), SLOT(slot_onActionDelWorkItem()));
    _popup(menu, at);
}

void Core::onCircleUserClickedMenu(QVariant variant)
{
    // The whole member record is kept, since the card and mention slots pass it on unchanged and
    // the edit slots build their request from a copy.
    m_menuCircleUser = variant;
    const QVariantMap member = variant.toMap();
    // Both values must be non-zero for the editing entries to appear. A missing key converts to 0,
    // so an incomplete record is treated as not editable. With usertype 1 and menutype 0, for
    // instance, only the card entry and, for someone else, the mention entry remain.
    const bool editable = member.value(QStringLiteral("usertype")).toInt() != 0
        && member.value(QStringLiteral("menutype")).toInt() != 0;
    const QString myself = DataManager::getInstance()->myselfText();
    // Users can neither remove nor mention themselves; their own row keeps the card entry and,
    // where editable, the edit entry.
    const bool someoneElse = member.value(QStringLiteral("userekid")).toString() != myself;
    const QPoint at = QCursor::pos();
    QMenu *menu = _newMenu();
    if (editable) {
        _addEntry(menu, QStringLiteral("编辑成员"), SLOT(slot_onEidtCircleUserCardClicked()));
        if (someoneElse)
            _addEntry(menu, QStringLiteral("删除成员"), SLOT(slot_onDelCircleUserClicked()));
        menu->addSeparator();
    }
    _addEntry(menu, QStringLiteral("查看名片"), SLOT(slot_onOpenUserCardClicked()));
    if (someoneElse)
        _addEntry(menu, QStringLiteral("@TA"), SLOT(slot_onAtCircleUserClicked()));
    _popup(menu, at);
}

// Entries.

void Core::slot_onActionDisplayClicked()
{
    // 0 becomes 1 and any other value becomes 0, so the switch recovers from an unexpected value
    // and agrees with the caption.
    OnlineStatController *presence = OnlineStatController::getInstance();
    presence->setShieldUser(presence->getShieldUser() == 0 ? 1 : 0);
}

// The department number is empty when the entry came from the organisation's own menu.
void Core::slot_onActionNewDeptClicked()
{
    emit newDeptClicked(m_menuDeptNo);
}

void Core::slot_onActionEditDeptClicked()
{
    // The details are fetched when the entry is picked, not when the menu opens. A key that is
    // missing from the record is sent as an empty string.
    const QVariantMap dept = OrgArchController::getInstance()->getDeptInfoById(m_menuDeptNo);
    emit editDeptClicked(dept.value(QStringLiteral("name")).toString(), m_menuDeptNo,
        dept.value(QStringLiteral("extra")).toString(), dept.value(QStringLiteral("parentno")).toString());
}

// Passes an empty department number when started from the organisation's menu, and the chosen
// department's number otherwise. The pictures are requested as a separate step.
void Core::slot_onActionFreshClicked()
{
    OrgArchController::getInstance()->refreshBtnClicked(m_menuDeptNo);
    UserPicController::getInstance()->getEmpPicList(1);
}

void Core::slot_onActionDelDeptClicked()
{
    if (!_confirm(QStringLiteral("确定要删除该部门吗？")))
        return;
    OrgArchController *org = OrgArchController::getInstance();
    // The member count is read after the user has agreed, so it reflects the moment of deletion.
    // One member or more stops it with a message; a missing count reads as 0 and lets it continue.
    if (org->getDeptInfoById(m_menuDeptNo).value(QStringLiteral("usercount")).toInt() >= 1) {
        MyMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("清空部门下的成员后，才能删除部门!"),
            QMessageBox::Ok);
        return;
    }
    // The value 2 for edittype marks a deletion, here as well as for employees and circle members.
    org->editDept(QVariantMap { { QStringLiteral("orgid"), DataManager::getInstance()->orgId() },
        { QStringLiteral("edittype"), 2 }, { QStringLiteral("deptno"), m_menuDeptNo } });
}

void Core::slot_onActionDelEmpClicked()
{
    if (!_confirm(QStringLiteral("确定要删除该成员吗？")))
        return;
    // Uses the user id looked up when the menu opened, together with the department of that same
    // click.
    OrgArchController::getInstance()->editEmp(QVariantMap { { QStringLiteral("orgid"), DataManager::getInstance()->orgId() },
        { QStringLiteral("edittype"), 2 }, { QStringLiteral("userid"), m_menuUserId },
        { QStringLiteral("deptno"), m_menuDeptNo } });
}

void Core::slot_onActionNewEmpClicked()
{
    emit newEmpClicked(m_menuDeptNo);
}

void Core::slot_onActionEditEmpClicked()
{
    emit editEmpClicked(m_menuDeptNo, m_menuUserId);
}

void Core::slot_onActionUserpicClicked()
{
    emit userpicClicked(m_menuEmpNo, m_menuPhone);
}

void Core::slot_onActionNewCrmEmpClicked()
{
    emit newCrmEmpClicked(m_menuDeptNo);
}

void Core::slot_onActionSearchCrmEmpClicked()
{
    emit searchCrmEmpClicked();
}

// Customers are addressed by the item's own number, unlike employees, who are addressed by the
// looked-up user id.
void Core::slot_onActionEditCrmEmpClicked()
{
    emit editCrmEmpClicked(m_menuDeptNo, m_menuEmpNo);
}

void Core::slot_onActionDelCrmEmpClicked()
{
    if (_confirm(QStringLiteral("确定要删除此客户吗？")))
        emit delCrmEmpClicked(m_menuDeptNo, m_menuEmpNo);
}

void Core::slot_onActionAddVisitingRecordClicked()
{
    emit addCrmVisitingRecordClicked(m_menuDeptNo, m_menuEmpNo);
}

void Core::slot_onActionCrmUserpicClicked()
{
    emit openCrmEmpCardClicked(m_menuEmpNo, m_menuPhone);
}

void Core::slot_onActionRenameCircleClicked()
{
    emit renameCircleClicked(m_menuCircleId);
}

// Stands in for the three circle actions while offline, so nothing is sent and the user gets the
// message through circleErr.
void Core::slot_onActionCircleErrClicked()
{
    emit circleErr(QStringLiteral("您已处于离线状态，无法发送信息，请上线后再次尝试"));
}

void Core::slot_onActionDelCircleClicked()
{
    if (_confirm(QStringLiteral("确定要解散此群组吗？")))
        emit delCircleClicked(m_menuCircleId);
}

void Core::slot_onActionQuitCircleClicked()
{
    if (_confirm(QStringLiteral("确定要退出此群组吗？")))
        emit quitCircleClicked(m_menuCircleId);
}

void Core::slot_onActionSendMsgClicked()
{
    emit sendMsgClicked(m_menuEkid);
}

void Core::slot_onActionDelMsgClicked()
{
    if (_confirm(QStringLiteral("确定要删除消息吗？")))
        emit delMsgClicked(m_menuEkid);
}

void Core::slot_onActionSendCircleMsgClicked()
{
    emit sendCircleMsgClicked(m_menuCircleId);
}

void Core::slot_onActionDelCircleMsgClicked()
{
    if (_confirm(QStringLiteral("确定要删除消息吗？")))
        emit delCircleMsgClicked(m_menuCircleId);
}

void Core::slot_onActionOpenMsgRecord()
{
    emit openMsgRecordClicked(m_menuItemId);
}

void Core::slot_onActionCopyMsgRecord()
{
    emit copyMsgRecordClicked(m_menuItemId);
}

void Core::slot_onActionSaveasMsgRecord()
{
    emit saveasMsgRecordClicked(m_menuItemId);
}

// Deleting a single record goes ahead without a question, whereas deleting the whole history asks
// first.
void Core::slot_onActionDelMsgRecord()
{
    emit delMsgRecordClicked(m_menuItemId);
}

void Core::slot_onActionClearMsgRecord()
{
    emit clearMsgRecordClicked(m_menuItemId);
}

void Core::slot_onActionGetRoamMsg()
{
    emit getRoamMsgClicked(m_menuItemId);
}

void Core::slot_onActionDelAllMsgRecord()
{
    if (_confirm(QStringLiteral("确定要删除全部消息吗？")))
        emit delAllMsgRecordClicked(m_menuItemId);
}

// Core does not touch the text itself: the four edit slots tell the receivers which area and which
// user the menu was opened for.
void Core::slot_onActionCut()
{
    emit cutClicked(m_menuAreaName, m_menuEkid);
}

void Core::slot_onActionCopy()
{
    emit copyClicked(m_menuAreaName, m_menuEkid);
}

void Core::slot_onActionPaste()
{
    emit pasteClicked(m_menuAreaName, m_menuEkid);
}

void Core::slot_onActionSelectAll()
{
    emit selectAllClicked(m_menuAreaName, m_menuEkid);
}

void Core::slot_onActionUploadFile()
{
    emit uploadFileClicked();
}

void Core::slot_onActionCreateDir()
{
    emit createDirClicked();
}

// Only the id goes out. The new name is not known at this point and has to be obtained by whoever
// handles the signal.
void Core::slot_onActionRenameFile()
{
    emit renameFileClicked(m_menuItemId);
}

void Core::slot_onActionDelFile()
{
    if (_confirm(QStringLiteral("确定要删除该文件吗？")))
        emit delFileClicked(m_menuItemId);
}

void Core::slot_onActionOpenDir()
{
    emit openDirClicked(m_menuItemId);
}

void Core::slot_onActionRenameDir()
{
    emit renameDirClicked(m_menuItemId);
}

void Core::slot_onActionDelDir()
{
    if (_confirm(QStringLiteral("确定要删除该文件夹吗？")))
        emit delDirClicked(m_menuItemId);
}

void Core::slot_onActionScreenShot()
{
    emit screenShot(m_menuEkid);
}

void Core::slot_onActionScreenShotSet()
{
    // Writes the opposite of the stored value: "false" becomes "true", and the next screenshot
    // menu then shows the tick.
    SettingsController::getInstance()->setValue(hideWhenShot() ? QStringLiteral("false") : QStringLiteral("true"),
        QStringLiteral("hideWhenShot"), QStringLiteral("chat"));
}

void Core::slot_onDelWorkAlertMsg()
{
    emit delWorkAlertMsg(m_menuAlertId);
}

void Core::slot_onDelOrgCrmAlertMsg()
{
    emit delOrgCrmAlertMsg(m_menuAlertId);
}

void Core::slot_onActionDelWorkItem()
{
    emit delWorkItemClicked(m_menuItemType, m_menuItemId);
}

void Core::slot_onEidtCircleUserCardClicked()
{
    // Works on a copy, so the stored record stays as it was clicked. insert() replaces an edittype
    // that the record may already contain.
    QVariantMap member = m_menuCircleUser.toMap();
    member.insert(QStringLiteral("edittype"), 1);
    emit editCircleUserClicked(member);
}

void Core::slot_onDelCircleUserClicked()
{
    if (!_confirm(QStringLiteral("确定要删除该成员吗？")))
        return;
    QVariantMap member = m_menuCircleUser.toMap();
    // Editing and removing share one signal, so receivers have to read edittype: 1 opens an edit,
    // 2 removes the member.
    member.insert(QStringLiteral("edittype"), 2);
    emit editCircleUserClicked(member);
}

void Core::slot_onOpenUserCardClicked()
{
    emit openCircleUserClicked(m_menuCircleUser);
}

void Core::slot_onAtCircleUserClicked()
{
    emit atCircleUserClicked(m_menuCircleUser);
}
