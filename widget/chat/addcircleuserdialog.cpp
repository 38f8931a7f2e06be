#include "addcircleuserdialog.h"

#include "circlecontrollerwidget.h"
#include "contactlistcontroller.h"
#include "contactlistmodel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const int EkidRole = Qt::UserRole + 1;
const int NameRole = Qt::UserRole + 2;
} // namespace

AddCircleUserDialog::AddCircleUserDialog(const QString &circleId, QWidget *parent)
    : QDialog(parent)
    , m_circleId(circleId)
{
    setObjectName(QStringLiteral("addCircleUserDialog"));
    setWindowTitle(tr("添加成员"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(320, 420);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(tr("搜索姓名、手机号、单位"));
    m_results = new QListWidget(this);
    m_ok = new QPushButton(tr("确定"), this);
    auto *cancel = new QPushButton(tr("取消"), this);
    // The message box's button look.
    m_ok->setObjectName(QStringLiteral("msgBoxBtn"));
    cancel->setObjectName(QStringLiteral("msgBoxBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_results);
    layout->addLayout(buttons);
    connect(m_search, &QLineEdit::textChanged, this, &AddCircleUserDialog::search);
    connect(m_ok, &QPushButton::clicked, this, &AddCircleUserDialog::addTicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Rows are plain text items: a colleague's name and phone come from the directory.
void AddCircleUserDialog::search(const QString &key)
{
    ContactListController *contacts = ContactListController::getInstance();
    contacts->searchContactFormLocal(key);
    const ContactListModel *found = contacts->searchmodel();
    m_results->clear();
    for (int row = 0; row < found->rowCount(); ++row) {
        const QModelIndex index = found->index(row, 0);
        if (index.data(ContactListModel::ContactNodeTypeRole).toString() != QLatin1String("emp"))
            continue;
        const QString name = index.data(ContactListModel::ContactNameRole).toString();
        auto *item = new QListWidgetItem(
            name + QLatin1String("  ") + index.data(ContactListModel::ContactPhoneRole).toString(), m_results);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(EkidRole, index.data(ContactListModel::ContactEkidRole));
        item->setData(NameRole, name);
    }
}

void AddCircleUserDialog::addTicked()
{
    QVariantList members;
    for (int row = 0; row < m_results->count(); ++row) {
        const QListWidgetItem *item = m_results->item(row);
        if (item->checkState() != Qt::Checked)
            continue;
        members.append(QVariantMap { { QStringLiteral("userekid"), item->data(EkidRole).toLongLong() },
            { QStringLiteral("usertype"), 0 }, { QStringLiteral("name"), item->data(NameRole) } });
    }
    if (members.isEmpty())
        return;
    CircleControllerWidget::getInstance()->manageCircleUser(QVariantMap { { QStringLiteral("type"), 0 },
        { QStringLiteral("circleid"), m_circleId.toLongLong() }, { QStringLiteral("userlist"), members } });
    accept();
}
