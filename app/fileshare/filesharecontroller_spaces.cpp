/*
 * Keeps the list of share spaces and starts new folders within them. A space is identified by its
 * id together with its type number, and the filling methods look for that pair before adding, so
 * they can run again. Removal goes by the pair or by the type alone, depending on the type. A new
 * folder begins as a marked row in the tree model, before anything is stored or sent.
 */
#include "filesharecontroller.h"

#include "cdatabase.h"
#include "circletablemodel.h"
#include "circleusertablemodel.h"
#include "datamanager.h"
#include "emptablemodel.h"
#include "filesharethememodel.h"
#include "filesharetreemodel.h"
#include "foldersharetablemodel.h"

namespace {

EmpTableModel *employees()
{
    return static_cast<EmpTableModel *>(CDatabase::getInstance()->getModel(QStringLiteral("emp")));
}

} // namespace

// Does not look for an existing space; callers check rowOfSpace first.
void FileShareController::appendCircleSpace(const QString &circleid, const QString &name)
{
    m_themeModel->addFileShareTheme(
        new FileShareThemeItem(circleid, name + QStringLiteral("的分享"), 4, QString(), QString(), 0));
}

void FileShareController::initFileShareThemeModel()
{
    // The two fixed spaces are added just to an empty list. If a search or circle space was added
    // before this runs, they are left out.
    if (m_themeModel->rowCount() == 0) {
        m_themeModel->addFileShareTheme(
            new FileShareThemeItem(ownText(), tr("我的云盘"), 5, QStringLiteral("100M"), QStringLiteral("20M"), 0));
        m_themeModel->addFileShareTheme(new FileShareThemeItem(DataManager::getInstance()->orgId(), tr("组织共享"), 1,
            QStringLiteral("200M"), QStringLiteral("10M"), 0));
    }
    // A second call adds no space twice.
    EmpTableModel *emp = employees();
    if (emp) {
        const EmpRecord self = emp->getEmpByEkid(DataManager::getInstance()->orgId().toInt(), ownText());
        const QString deptno = QString::number(self.deptno);
        // A negative deptno adds no space; 0 counts as a department.
        if (self.deptno >= 0 && m_themeModel->rowOfSpace(deptno, 2) < 0)
            m_themeModel->addFileShareTheme(
                new FileShareThemeItem(deptno, self.deptname + QStringLiteral("的分享"), 2, QString(), QString(), 0));
    }
    for (const QVariant &value : circleTable()->getCircleInfos()) {
        const QVariantMap circle = value.toMap();
        const QString id = circle.value(QStringLiteral("circleid")).toString();
        if (!id.isEmpty() && m_themeModel->rowOfSpace(id, 4) < 0)
            appendCircleSpace(id, circle.value(QStringLiteral("circlename")).toString());
    }
}

// Returns the row of the space, found or added. rowCount() - 1 is right only as long as
// addFileShareTheme appends at the end.
int FileShareController::addThemeItemModel(QString strRoomId, int sharetype)
{
    if (sharetype == 4) {
        const int row = m_themeModel->rowOfSpace(strRoomId, 4);
        if (row >= 0)
            return row;
        const QString name = circleTable()->getCircleNameById(strRoomId);
        // A circle without a stored name is shown by its id.
        appendCircleSpace(strRoomId, name.isNull() ? strRoomId : name);
        return m_themeModel->rowCount() - 1;
    }
    if (sharetype == 6) {
        // There is one search space at most: a later search reuses the row, which keeps the room
        // id of the first.
        const int row = m_themeModel->rowOfType(6);
        if (row >= 0)
            return row;
        m_themeModel->addFileShareTheme(
            new FileShareThemeItem(strRoomId, tr("搜索结果"), 6, QString(), QString(), 0));
        return m_themeModel->rowCount() - 1;
    }
    // Other types add nothing and answer row 0, the own space when initFileShareThemeModel filled
    // an empty list.
    return 0;
}

void FileShareController::delThemeRelatedModel(QString strRoomId, int sharetype)
{
    int row = -1;
    // Several spaces can have type 2 or 4, so id and type must both match. The other types are
    // found by type alone and strRoomId is not looked at.
    if (sharetype == 2 || sharetype == 4) {
        for (int i = 0; i < m_themeModel->rowCount() && row < 0; ++i) {
            const QModelIndex index = m_themeModel->index(i);
            if (index.data(FileShareThemeModel::PeerIdRole).toString() == strRoomId
                && index.data(FileShareThemeModel::ShareTypeRole).toInt() == sharetype)
                row = i;
        }
    } else {
        row = m_themeModel->rowOfType(sharetype);
    }
    if (row < 0)
        return;
    m_themeModel->removeFileShareTheme(m_themeModel->index(row));
    // Taking away the search results does not signal a change of share type.
    if (sharetype != 6)
        emit changeFileShareType();
}

void FileShareController::delAllThemeModel()
{
    while (m_themeModel->rowCount() > 0)
        m_themeModel->removeFileShareTheme(m_themeModel->index(0));
}

void FileShareController::newFolder(QString strRoomId, int sharetype, QString parentId)
{
    QString name = tr("新建文件夹");
    // Tries the plain name, then (1), (2) and so on until the folder table has none such under
    // this parent: with the plain name and (1) taken, the result is (2).
    for (int n = 1; folderTable()->existFolder(strRoomId, sharetype, name, parentId); ++n)
        name = QStringLiteral("新建文件夹(%1)").arg(n);
    // Only the tree model gets the row; "newfolder" is the mark that getNewFolderCount searches
    // for.
    m_treeModel->appendRow({ { QStringLiteral("foldername"), name }, { QStringLiteral("sharetype"), sharetype },
        { QStringLiteral("user"), strRoomId }, { QStringLiteral("shareekid"), ownText() },
        { QStringLiteral("parentid"), parentId }, { QStringLiteral("category"), 1 }, { QStringLiteral("nodetype"), QStringLiteral("folder") },
        { QStringLiteral("newfolder"), 1 } });
}

void FileShareController::cancelCreateFolder()
{
    // newFolder stored and sent nothing, so there is no record to take back and the signal is
    // enough.
    emit reFreshCurrentModel();
}

// Answers whether a new folder is pending, as 0 or 1, not how many there are.
int FileShareController::getNewFolderCount()
{
    return m_treeModel->rowOf(QStringLiteral("newfolder"), 1) >= 0 ? 1 : 0;
}

void FileShareController::openFolder(QString strRoomId, int sharetype, QString sharepath)
{
    setCurrentShareModel(strRoomId, sharetype, sharepath);
}

