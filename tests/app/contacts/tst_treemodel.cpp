/*
 * Builds small TreeModel trees in memory and checks what the model answers about them. Rows go in
 * through addRow, which inserts an empty row and then gives it its whole item as one map; dept and
 * emp make such maps. The tests read the rows back by role, column, parent and key, and remove
 * some to see what old indexes still answer. Each test makes its own tree, so those need no order.
 * The picture test also writes to the process-wide database, user and presence objects.
 */
#include "cdatabase.h"
#include "datamanager.h"
#include "ekcontact.h"
#include "ektestgui.h"
#include "onlinestatcontroller.h"
#include "treemodel.h"
#include "userpictablemodel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QImage>
#include <QMutexLocker>
#include <QUrl>

// The organisation and selection trees' item model: structure, roles, derived texts and device
// icons, checked by Qt's model tester while rows come and go.
class TestTreeModel : public QObject
{
    Q_OBJECT

private:
    // Appends a row under parent the way the chart fills the tree; its index.
    static QModelIndex addRow(TreeModel &tree, const QVariantMap &item, const QModelIndex &parent = QModelIndex())
    {
        // One lock spans counting, inserting and filling, so a thread that takes the same mutex
        // cannot move the end between the count and the insertion, nor meet the row before its
        // item is set.
        QMutexLocker lock(tree.mutex);
        const int row = tree.rowCount(parent);
        // A refused insertion gives an invalid index. As a parent that index means the root, so a
        // row then added under it would land on the top level.
        if (!tree.insertRows(row, 1, parent))
            return QModelIndex();
        const QModelIndex index = tree.index(row, 0, parent);
        tree.setData(index, item, TreeModel::ModelDataRole);
        return index;
    }

    // itemtype "org" marks a department of the organisation; the customers group in keys_data is
    // also a "dept" but has itemtype "crm".
    static QVariantMap dept(const QString &deptno, const QString &name)
    {
        return { { "nodetype", "dept" }, { "deptno", deptno }, { "deptname", name }, { "itemtype", "org" } };
    }

    // The last three values come back as columns 1 to 3 in rolesAndColumns. There is no deptno
    // here, which is why DeptNoRole reads invalid for such a row.
    static QVariantMap emp(const QString &ekid, const QString &name)
    {
        return { { "nodetype", "emp" }, { "contactekid", ekid }, { "contactname", name }, { "contactphone", "138" },
            { "post", "工程师" }, { "contactcompany", "公司" } };
    }

    // Whether every pixel of a pixmap is grey (red = green = blue) where it is not transparent.
    static bool isGrey(const QPixmap &pixmap)
    {
        // The fixed 32-bit format makes pixel() give plain colour and alpha whatever format the
        // pixmap had. A null pixmap has no pixels and so counts as grey.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Fully transparent pixels are passed over, since their colour is not seen.
                if (qAlpha(p) > 0 && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)))
                    return false;
            }
        return true;
    }

private slots:
    // Grows a tree of group, departments and employees and then takes rows out of the middle and
    // whole branches, all under the eyes of the tester.
    void modelTesterFollowsChanges()
    {
        TreeModel tree;
        // Attached while the tree is still empty, so that it follows every insertion and removal
        // below; a broken model rule is reported as a failure of this test. Declared after the
        // tree, it is destroyed before it.
        QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex group = addRow(tree, { { "modeltype", "1" }, { "orgname", "组织" } });
        tree.setData(group, true, TreeModel::ExpandRole);
        const QModelIndex sales = addRow(tree, dept("10", "销售部"), group);
        const QModelIndex north = addRow(tree, dept("11", "北区"), sales);
        for (int i = 0; i < 5; ++i)
            addRow(tree, emp(QString::number(2000 + i), QStringLiteral("员工%1").arg(i)), north);
        addRow(tree, emp("3000", "经理"), sales);
        // A persistent index is kept up to date by the model's own begin and end calls, so it
        // shows whether a removal was announced properly.
        QPersistentModelIndex third(tree.index(2, 0, north));

        // Takes rows 1 and 2 of five, accounts 2001 and 2002. The persistent index stood on row 2
        // and must become invalid; 2000, 2003 and 2004 remain.
        QVERIFY(tree.removeRows(1, 2, north));
        QVERIFY(!third.isValid());
        QCOMPARE(tree.rowCount(north), 3);
        // Removes the inner department together with its three remaining employees, and the
        // manager beside it.
        QVERIFY(tree.removeRows(0, tree.rowCount(sales), sales));
        QCOMPARE(tree.rowCount(sales), 0);
        // A department with no rows left still says that it has children, so hasChildren cannot be
        // replaced by rowCount() > 0.
        QVERIFY(tree.hasChildren(sales));
    }

    // An index kept past the removal of its row names nothing: it reads no data, and rows are
    // neither removed nor added under it (its node is freed).
    void staleIndexNamesNoRow()
    {
        TreeModel tree;
        QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
        addRow(tree, dept("1", "总经办"));
        const QModelIndex market = addRow(tree, dept("3", "市场部"));
        const QModelIndex group = addRow(tree, dept("101", "项目2组"), market);
        for (int i = 0; i < 3; ++i)
            addRow(tree, emp(QString::number(2000 + i), QStringLiteral("员工%1").arg(i)), group);
        QVERIFY(tree.holds(group));
        // The invalid index stands for the root and counts as held, unlike an index whose row has
        // gone.
        QVERIFY(tree.holds(QModelIndex()));

        QVERIFY(tree.removeRows(0, tree.rowCount(), QModelIndex()));
        // The first index is of a row removed directly, the second of a row that went along with
        // its parent; both must be recognised.
        for (const QModelIndex &stale : { market, group }) {
            QVERIFY(!tree.holds(stale));
            QVERIFY(!tree.getModel(stale));
            QVERIFY(!tree.data(stale, TreeModel::DeptNoRole).isValid());
            QVERIFY(!tree.parent(stale).isValid());
            QCOMPARE(tree.rowCount(stale), 0);
            QVERIFY(!tree.index(0, 0, stale).isValid());
            QVERIFY(!tree.removeRows(0, 3, stale));
            QVERIFY(!tree.insertRows(0, 1, stale));
            QVERIFY(!tree.setData(stale, dept("9", "x"), TreeModel::ModelDataRole));
        }
        // Had a stale parent been taken for the root, the refused insertion would have left a row
        // here.
        QCOMPARE(tree.rowCount(), 0);
    }

    // Checks the links both ways on a three-level tree: the group, two departments under it and an
    // employee under the second.
    void parentsAndRows()
    {
        TreeModel tree;
        const QModelIndex group = addRow(tree, { { "modeltype", "1" } });
        addRow(tree, dept("1", "a"), group);
        const QModelIndex second = addRow(tree, dept("2", "b"), group);
        const QModelIndex child = addRow(tree, emp("5", "e"), second);

        QVERIFY(!tree.parent(group).isValid());
        QCOMPARE(tree.parent(child), second);
        // The parent's row is its place among its own siblings: the second department stands at 1,
        // while the employee in it has row 0.
        QCOMPARE(tree.parent(child).row(), 1);
        QCOMPARE(tree.rowCount(QModelIndex()), 1);
        // Levels count from 0 at the top: group 0, department 1, employee 2.
        QCOMPARE(tree.data(child, TreeModel::LevelRole).toInt(), 2);
        QCOMPARE(tree.data(group, TreeModel::LevelRole).toInt(), 0);
        QCOMPARE(tree.getModel(child)->row(), 0);
        // The tree object is itself the root node, which is also why childNodes can be read
        // straight from it in insertChildrenPositions.
        QCOMPARE(tree.getModel(QModelIndex()), &tree);
        QVERIFY(tree.hasChildren(second));
        QVERIFY(!tree.hasChildren(child));
        // This role hands back the row's own index wrapped in a variant.
        QCOMPARE(tree.data(child, TreeModel::SubNodeRole).value<QModelIndex>(), child);
        // Rows hang below the first column only.
        QCOMPARE(tree.rowCount(tree.index(1, 2, group)), 0);
    }

    // Each case starts from three rows. Position 3 is just behind the last one and still allowed,
    // giving 3 + 2 = 5 rows; 4 and -1 are refused and leave 3.
    void insertChildrenPositions_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("inserted");
        QTest::addColumn<int>("rows");
        QTest::newRow("front") << 0 << true << 5;
        QTest::newRow("append") << 3 << true << 5;
        QTest::newRow("past the end") << 4 << false << 3;
        QTest::newRow("negative") << -1 << false << 3;
    }

    void insertChildrenPositions()
    {
        QFETCH(int, position);
        QFETCH(bool, inserted);
        QFETCH(int, rows);
        TreeModel tree;
        for (int i = 0; i < 3; ++i)
            addRow(tree, dept(QString::number(i), "d"));
        QCOMPARE(tree.insertChildren(position, 2), inserted);
        // Inserting no rows adds nothing but is judged by the same position check, so the final
        // count comes from insertChildren alone.
        QCOMPARE(tree.insertRows(position, 0), inserted);
        QCOMPARE(tree.childNodes.size(), rows);
    }

    // Where an item has several sources for its text, one wins: the contact's name over the
    // group's, a name over the department's, a platform over the name.
    void derivedText_data()
    {
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<QString>("text");
        QTest::newRow("group") << QVariantMap { { "orgname", "我的空间" } } << "我的空间";
        QTest::newRow("employee over group name")
            << QVariantMap { { "orgname", "x" }, { "contactname", "张三" } } << "张三";
        QTest::newRow("name over department")
            << QVariantMap { { "deptname", "销售部" }, { "name", "笔记本" } } << "笔记本";
        QTest::newRow("platform over name") << QVariantMap { { "name", "笔记本" }, { "platform", "54" } } << "我的电脑";
        // An empty source does not overwrite a text the item already brought.
        QTest::newRow("empty sources keep text")
            << QVariantMap { { "text", "保留" }, { "deptname", "" } } << "保留";
    }

    void derivedText()
    {
        QFETCH(QVariantMap, item);
        QFETCH(QString, text);
        TreeModel tree;
        const QModelIndex row = addRow(tree, item);
        QCOMPARE(tree.data(row, Qt::DisplayRole).toString(), text);
        // The derived text is also written into the stored item under "text", not just worked out
        // for display.
        QCOMPARE(tree.data(row, TreeModel::ModelDataRole).toMap().value("text").toString(), text);
    }

    void platforms_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("name");
        QTest::newRow("own phone") << "-1" << ":qml/ekvo/images/dev-phone.png" << "我的手机";
        QTest::newRow("ios") << "10" << ":qml/ekvo/images/dev-ios.png" << "我的IOS";
        QTest::newRow("android") << "21" << ":qml/ekvo/images/dev-android.png" << "我的Android";
        QTest::newRow("computer") << "54" << ":qml/ekvo/images/dev-windows.png" << "我的电脑";
        QTest::newRow("cloud disk") << "5" << ":qml/ekvo/images/myclouddisk/myclouddisk-icon.png" << "我的云盘";
        // A code the model does not know borrows the computer's picture but has a name of its own.
        QTest::newRow("unknown") << "15" << ":qml/ekvo/images/dev-windows.png" << "未知设备";
    }

    void platforms()
    {
        QFETCH(QString, code);
        QFETCH(QString, icon);
        QFETCH(QString, name);
        QCOMPARE(TreeModel::getUserPic(code), icon);
        QCOMPARE(TreeModel::getPlatformName(code), name);
        // A picture the resources hold, the size of a colleague's, and the row's decoration.
        QCOMPARE(QPixmap(icon).size(), QSize(30, 30));
        TreeModel tree;
        // The item has no name or picture of its own, so the decoration has to come from the
        // platform code.
        const QModelIndex row = addRow(tree, { { "nodetype", "device" }, { "platform", code } });
        QCOMPARE(tree.data(row, Qt::DecorationRole).value<QPixmap>().size(), QSize(30, 30));
    }

    void rolesAndColumns()
    {
        TreeModel tree;
        const QModelIndex row = addRow(tree, emp("7", "李四"));
        QCOMPARE(tree.columnCount(), 4);
        QCOMPARE(tree.data(tree.index(0, 1), Qt::DisplayRole).toString(), QString("138"));
        QCOMPARE(tree.data(tree.index(0, 2), Qt::DisplayRole).toString(), QString("工程师"));
        QCOMPARE(tree.data(tree.index(0, 3), Qt::DisplayRole).toString(), QString("公司"));
        // Column 4 lies past the last one, so the index is invalid and yields no data.
        QVERIFY(!tree.data(tree.index(0, 4), Qt::DisplayRole).isValid());
        QVERIFY(!tree.data(tree.index(0, 1), Qt::DecorationRole).isValid());
        QCOMPARE(tree.headerData(2, Qt::Horizontal).toString(), QString("职位"));
        QCOMPARE(tree.data(row, TreeModel::ContactEkidRole).toString(), QString("7"));
        QVERIFY(!tree.data(row, TreeModel::DeptNoRole).isValid());

        // The level follows from the row's place in the tree, so a written value is ignored and
        // the top-level row stays at 0.
        tree.setData(row, 99, TreeModel::LevelRole);
        QCOMPARE(tree.data(row, TreeModel::LevelRole).toInt(), 0);
        QVERIFY(!tree.data(row, TreeModel::ExpandRole).toBool());
        tree.setData(row, true, TreeModel::ExpandRole);
        QVERIFY(tree.data(row, TreeModel::ExpandRole).toBool());
        tree.setData(row, 3, TreeModel::UserStatRole);
        // A value written through its role lands in the stored item, where a reader of the whole
        // map finds it too.
        QCOMPARE(tree.data(row, TreeModel::ModelDataRole).toMap().value("userstat").toInt(), 3);
        QCOMPARE(tree.roleNames().size(), 35);
        // Pins the number as well as the name, so a role inserted before this one in the
        // enumeration shows up here.
        QCOMPARE(tree.roleNames().value(290), QByteArray("onlinephone"));
        QCOMPARE(tree.roleNames().value(TreeModel::KeyRole), QByteArray("key"));
    }

    // What a row is found again by: its kind and its id, never a text it shows.
    void keys_data()
    {
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<QString>("key");
        QTest::newRow("devices group") << QVariantMap { { "modeltype", "0" }, { "orgname", "我的空间" } } << "group0";
        // The group's modeltype decides before its nodetype: this item is also a "dept" but gets a
        // group key.
        QTest::newRow("customers group")
            << QVariantMap { { "modeltype", "2" }, { "nodetype", "dept" }, { "itemtype", "crm" } } << "group2";
        QTest::newRow("department") << dept("3", "市场部") << "dept3";
        QTest::newRow("colleague") << emp("10003", "李娜") << "10003";
        // Customers carry a prefix and their own number, so customer 41 cannot be mistaken for a
        // colleague with account 41.
        QTest::newRow("customer")
            << QVariantMap { { "nodetype", "emp" }, { "itemtype", "crm" }, { "crmuserid", "41" }, { "contactname", "陈先生" } }
            << "customer41";
        QTest::newRow("page") << QVariantMap { { "nodetype", "page" }, { "currentpage", 2 } } << "page";
        QTest::newRow("own phone")
            << QVariantMap { { "nodetype", "device" }, { "platform", "-1" }, { "name", "[离线]手机同步登录传消息、文件" } }
            << "myPhone";
        QTest::newRow("cloud disk") << QVariantMap { { "nodetype", "device" }, { "platform", "5" } } << "cloudDisk";
        // Computers are told apart by uuid, since several may share one platform code.
        QTest::newRow("computer") << QVariantMap { { "nodetype", "device" }, { "platform", "54" }, { "uuid", "u-1" } }
                                  << "device_u-1";
    }

    void keys()
    {
        QFETCH(QVariantMap, item);
        QFETCH(QString, key);
        TreeModel tree;
        const QModelIndex row = addRow(tree, item);
        QCOMPARE(tree.data(row, TreeModel::KeyRole).toString(), key);
        // Renaming the row must leave its key alone, and the key itself cannot be written.
        QVERIFY(tree.setData(row, "改名", TreeModel::ContactNameRole));
        QVERIFY(!tree.setData(row, "other", TreeModel::KeyRole));
        QCOMPARE(tree.data(row, TreeModel::KeyRole).toString(), key);
    }

    // A colleague's picture is in colour only while both he and the user are on line.
    void employeePicturePresence()
    {
        CDatabase::getInstance();
        auto *pictures = qobject_cast<UserPicTableModel *>(CDatabase::getInstance()->getModel("userpic"));
        QVERIFY(pictures);
        DataManager::getInstance()->setMyself(EKSDK_NAMESPACE::EkContact(1001));
        DataManager::getInstance()->setOrgId("81000001");
        const QString file = QDir(DataManager::getInstance()->getImageDir()).filePath("red.png");
        // Plain red, because a picture already grey could not show whether the model had taken its
        // colour away.
        QImage red(40, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(file));
        // Both accounts get the same file, so a difference between the two rows can come only from
        // presence.
        for (const char *ekid : { "1001", "2002" })
            pictures->storePic("81000001", ekid, QUrl::fromLocalFile(file).toString());

        TreeModel tree;
        const QModelIndex self = addRow(tree, emp("1001", "我"));
        const QModelIndex other = addRow(tree, emp("2002", "他"));
        OnlineStatController *presence = OnlineStatController::getInstance();
        // 0 is the on-line state here: the user's own picture has colour, while the colleague,
        // whose item holds no userstat, is grey.
        presence->setonlineStat(0);
        QVERIFY(!isGrey(tree.data(self, Qt::DecorationRole).value<QPixmap>()));
        QVERIFY(isGrey(tree.data(other, Qt::DecorationRole).value<QPixmap>()));
        // Once the user is off line even his own picture turns grey, without any change to the
        // row.
        presence->setonlineStat(1);
        QVERIFY(isGrey(tree.data(self, Qt::DecorationRole).value<QPixmap>()));
    }
};

EK_TEST_MAIN(TestTreeModel)
#include "tst_treemodel.moc"
