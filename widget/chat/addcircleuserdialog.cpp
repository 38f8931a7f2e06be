/*
 * Lets the user search colleagues, tick some and send them to a circle as new members. Typing runs
 * a search on the shared contact controller, and the result rows are rebuilt from its model each
 * time. Ticks are therefore copied into a map that outlives the rows, and that map is what gets
 * sent. While the answer timer runs, no second addition can go out. An answer either closes the
 * dialog or shows a prompt, and a timeout frees the button for another try.
 */
#include "addcircleuserdialog.h"

#include "circlecontrollerwidget.h"
#include "circleuserlistmodel.h"
#include "contactlistcontroller.h"
#include "contactlistmodel.h"
#include "datamanager.h"
#include "ektimings.h"
#include "onlinestatcontroller.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Each result row carries its account number and card text, so a tick can be handled without going
// back to the search model.
const int EkidRole = Qt::UserRole + 1;
const int CardRole = Qt::UserRole + 2;
// Goes out as the request's type and is compared with the type in the answer.
const int AddMembers = 0;
// How long the service has to answer an addition.
const int AnswerWaitMs = 15000;

// The card text a new member is stored with, as the circle's creation sends it.
QString cardOf(const QModelIndex &colleague)
{
    // Seven fields joined by colons, the empty ones keeping their place: name Li, post Dev,
    // organisation Org and phone 123 give "Li:0:Dev:Org::123:".
    return QStringList { colleague.data(ContactListModel::ContactNameRole).toString(), QStringLiteral("0"),
        colleague.data(ContactListModel::ContactPostRole).toString(), DataManager::getInstance()->orgName(), QString(),
        colleague.data(ContactListModel::ContactPhoneRole).toString(), QString() }
        .join(QLatin1Char(':'));
}
} // namespace

AddCircleUserDialog::AddCircleUserDialog(const QString &circleId, QWidget *parent)
    : QDialog(parent)
    , m_circleId(circleId)
{
    setObjectName(QStringLiteral("addCircleUserDialog"));
    setWindowTitle(tr("添加成员"));
    // The dialog deletes itself once closed, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(320, 420);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(tr("搜索姓名、手机号、单位"));
    m_results = new QListWidget(this);
    m_prompt = new QLabel(this);
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);
    m_prompt->hide();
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
    layout->addWidget(m_prompt);
    layout->addLayout(buttons);
    m_answerTimer = new QTimer(this);
    m_answerTimer->setSingleShot(true);
    // A single-shot timer is already inactive when it fires, so updateOkButton enables the button
    // again if anything is ticked.
    connect(m_answerTimer, &QTimer::timeout, this, [this] {
        showPrompt(tr("操作超时!"));
        updateOkButton();
    });
    connect(m_search, &QLineEdit::textChanged, this, &AddCircleUserDialog::search);
    // A list read for the text typed finds it when it comes.
    // unpaired: a list refresh: the contacts read again, searched for what is typed now.
    connect(ContactListController::getInstance(), &ContactListController::contactsIndexed, this, [this] {
        if (!m_search->text().isEmpty())
            showFound();
    });
    connect(m_results, &QListWidget::itemChanged, this, &AddCircleUserDialog::onItemChanged);
    connect(m_ok, &QPushButton::clicked, this, &AddCircleUserDialog::addTicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CircleControllerWidget::getInstance(), &CircleControllerWidget::manageCircleUserResult, this,
        &AddCircleUserDialog::onManageResult);
    readMembers();
    updateOkButton();
}

void AddCircleUserDialog::readMembers()
{
    // The cast gives null for a missing or different model; the member set then stays empty and no
    // row is marked as a member.
    const auto *members = qobject_cast<QAbstractItemModel *>(CircleControllerWidget::getInstance()->getUserModel(m_circleId));
    if (!members)
        return;
    for (int row = 0; row < members->rowCount(); ++row)
        m_members.insert(members->index(row, 0).data(CircleUserListModel::UserEkidRole).toString());
}

// Rows are plain text items: a colleague's name and phone come from the directory.
void AddCircleUserDialog::search(const QString &key)
{
    ContactListController::getInstance()->searchContactFormLocal(key);
    showFound();
}

void AddCircleUserDialog::showFound()
{
    const ContactListModel *found = ContactListController::getInstance()->searchmodel();
    // Filling a row changes its data, which would emit itemChanged. Without the blocker, a row
    // ticked before its EkidRole is set would enter m_chosen under an empty account number.
    const QSignalBlocker blocker(m_results);
    m_results->clear();
    for (int row = 0; row < found->rowCount(); ++row) {
        const QModelIndex index = found->index(row, 0);
        // Search results can hold other kinds of nodes; only "emp" rows become list items.
        if (index.data(ContactListModel::ContactNodeTypeRole).toString() != QLatin1String("emp"))
            continue;
        const QString ekid = index.data(ContactListModel::ContactEkidRole).toString();
        const bool member = m_members.contains(ekid);
        QString text = index.data(ContactListModel::ContactNameRole).toString() + QLatin1String("  ")
            + index.data(ContactListModel::ContactPhoneRole).toString();
        if (member)
            text += tr("（已是成员）");
        auto *item = new QListWidgetItem(text, m_results);
        // A member stays ticked and cannot be chosen again.
        item->setFlags(member ? Qt::ItemIsUserCheckable : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(member || m_chosen.contains(ekid) ? Qt::Checked : Qt::Unchecked);
        item->setData(EkidRole, ekid);
        item->setData(CardRole, cardOf(index));
    }
}

void AddCircleUserDialog::onItemChanged(QListWidgetItem *item)
{
    // Works from the row's current state, so repeated signals for one row do no harm: insert
    // replaces the entry and remove ignores an absent key. Members are left out, which keeps them
    // from being sent again.
    const QString ekid = item->data(EkidRole).toString();
    if (m_members.contains(ekid))
        return;
    if (item->checkState() == Qt::Checked)
        m_chosen.insert(ekid, item->data(CardRole).toString());
    else
        m_chosen.remove(ekid);
    updateOkButton();
}

void AddCircleUserDialog::addTicked()
{
    // Repeats the button's own condition, so one addition at a time waits for its answer.
    if (m_chosen.isEmpty() || m_answerTimer->isActive())
        return;
    // Any status but 0 counts as offline; nothing is sent and the ticks stay.
    if (OnlineStatController::getInstance()->getOnlineStat() != 0) {
        showPrompt(tr("您已离线，请上线后重试！"));
        return;
    }
    QVariantList members;
    for (auto chosen = m_chosen.cbegin(); chosen != m_chosen.cend(); ++chosen) {
        members.append(QVariantMap { { QStringLiteral("userekid"), chosen.key().toLongLong() },
            { QStringLiteral("usertype"), 0 }, { QStringLiteral("name"), chosen.value() } });
    }
    // The request is noted and the timer started before the call below, so an answer that arrives
    // during that call is recognised and stops a timer already running.
    m_asked.ask(m_circleId);
    m_prompt->hide();
    m_answerTimer->start(EKSDK_NAMESPACE::EkTimings::ms(AnswerWaitMs));
    updateOkButton();
    CircleControllerWidget::getInstance()->manageCircleUser(QVariantMap { { QStringLiteral("type"), AddMembers },
        { QStringLiteral("circleid"), m_circleId.toLongLong() }, { QStringLiteral("userlist"), members } });
}

// The answer to this dialog's addition: agreed closes it, refused keeps the ticks for another try.
// One that comes after "操作超时!" is taken too: the service did what it says.
void AddCircleUserDialog::onManageResult(const QVariant &answer)
{
    // The controller is shared, so answers to other requests arrive here too. The type is tested
    // first, so that an answer of another type never reaches take().
    const QVariantMap map = answer.toMap();
    if (map.value(QStringLiteral("type")).toInt() != AddMembers
        || !m_asked.take(map.value(QStringLiteral("circleid")).toString()))
        return;
    m_answerTimer->stop();
    // toInt also returns 0 for a missing or non-numeric result, so 0 counts as agreed only if the
    // conversion worked: 0 closes the dialog, while 5 or "abc" shows the prompt.
    bool isNumber = false;
    if (map.value(QStringLiteral("result")).toInt(&isNumber) == 0 && isNumber) {
        accept();
        return;
    }
    showPrompt(tr("提交成员列表失败!"));
    updateOkButton();
}

void AddCircleUserDialog::showPrompt(const QString &text)
{
    m_prompt->setText(text);
    m_prompt->show();
}

void AddCircleUserDialog::updateOkButton()
{
    // Counts all ticks, including those on colleagues the current search doesn't list: three give
    // "确定(3)". Callers start or stop the timer first, as the enabled state depends on it.
    m_ok->setText(m_chosen.isEmpty() ? tr("确定") : tr("确定(%1)").arg(m_chosen.size()));
    m_ok->setEnabled(!m_chosen.isEmpty() && !m_answerTimer->isActive());
}
