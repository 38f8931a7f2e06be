/*
 * Takes a customer-register request from its raw body to the answer. addTo() pairs each
 * sub-command with a body form, a reply form and an operation on the stores, and all of them run
 * through handle(), which finds the account, parses the body, applies the test switches, calls the
 * operation, and sends the reply and then the notices. The switches set over the control channel
 * live at file scope, outside the handler object, so the control commands and refusalSwitchedOn()
 * reach them without an instance.
 */
#include "devcrmcommands.h"

#include "devcontrol.h"
#include "devcrmstore.h"
#include "devcrmvisitstore.h"
#include "deventerprisecommand.h"
#include "devlog.h"
#include "devrequest.h"
#include "devsession.h"
#include "devsystemnotices.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>

namespace {

// Sub-command to Fault. The values are plain ints because Fault is private to DevCrmCommands and
// cannot be named out here; a sub-command without an entry behaves normally.
QHash<quint8, int> faults;
// Handed to the customer store on each request, so a switch takes effect with the next one.
bool ownIds = false;

} // namespace

// Must stay in this file: the header only forward-declares the two stores, and their unique_ptrs
// need the complete types to delete them.
DevCrmCommands::~DevCrmCommands() = default;

void DevCrmCommands::registerControl(DevControl &control)
{
    // Example: "43 refuse" stores Refuse under 43 and answers {"crmFaults": {"43": "refuse"}}. The
    // answer lists the switches left after the change, not just the one named.
    control.add(QStringLiteral("crm-fault"), [](const QString &arguments) {
        const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.value(0) == QLatin1String("off")) {
            faults.clear();
        } else {
            const quint8 sub = quint8(words.value(0).toUInt());
            // A mode other than "silent" or "refuse", a missing one included, clears that
            // sub-command's switch and leaves the rest alone.
            const QString mode = words.value(1);
            if (mode == QLatin1String("silent"))
                faults.insert(sub, int(Fault::Silent));
            else if (mode == QLatin1String("refuse"))
                faults.insert(sub, int(Fault::Refuse));
            else
                faults.remove(sub);
        }
        QJsonObject state;
        for (auto it = faults.cbegin(); it != faults.cend(); ++it)
            state.insert(QString::number(it.key()), it.value() == int(Fault::Silent) ? QStringLiteral("silent")
                                                                                   : QStringLiteral("refuse"));
        return QJsonObject { { QStringLiteral("crmFaults"), state } };
    });
    control.add(QStringLiteral("crm-own-ids"), [](const QString &arguments) {
        // Only "on" switches it on; other text, or none, switches it off.
        ownIds = arguments.trimmed() == QLatin1String("on");
        return QJsonObject { { QStringLiteral("crmOwnIds"), ownIds } };
    });
}

bool DevCrmCommands::refusalSwitchedOn(quint8 subCommand)
{
    // A silenced sub-command gives false here: silence and refusal are separate states.
    return faults.value(subCommand, int(Fault::None)) == int(Fault::Refuse);
}

void DevCrmCommands::addTo(DevEnterpriseCommand &command)
{
    // Every handler below holds this pointer, so the object lives as long as the last of them, and
    // what one sub-command stores the others can read.
    auto crm = std::make_shared<DevCrmCommands>();
    auto add = [&command, crm](quint8 sub, BodyForm bodyForm, ReplyForm replyForm, Operation operation) {
        // All but the command itself is captured by value, since the handler outlives this call.
        command.add(sub, [crm, sub, bodyForm, replyForm, operation](const DevRequest &r, const QByteArray &body) {
            crm->handle(r, body, sub, bodyForm, replyForm, operation);
        });
    };
    // The operations may use the stores without a check: handle() calls stores() before it runs
    // one.
    add(EditCustomer, Edit, EditReply, [](DevCrmCommands &c, quint32 org, quint32 actor, const DevCrmWire::Body &b) {
        return c.m_customers->editCustomers(org, actor, b.document);
    });
    // A fetch operation works from the parsed lastDate; the edit and selector operations read the
    // document instead.
    add(Customers, Fetch, FetchReply, [](DevCrmCommands &c, quint32 org, quint32 actor, const DevCrmWire::Body &b) {
        return c.m_customers->customerList(org, actor, b.lastDate);
    });
    add(EditShare, Edit, EditReply, [](DevCrmCommands &c, quint32 org, quint32 actor, const DevCrmWire::Body &b) {
        return c.m_customers->editShares(org, actor, b.document);
    });
    add(Shares, Selector, FetchReply, [](DevCrmCommands &c, quint32 org, quint32 actor, const DevCrmWire::Body &b) {
        return c.m_customers->shareList(org, actor, b.document);
    });
    add(EditLabel, Edit, EditReply, [](DevCrmCommands &c, quint32 org, quint32 actor, const DevCrmWire::Body &b) {
        return c.m_customers->editLabel(org, actor, b.document);
    });
    add(EditCustomerLabel, Edit, EditReply,
        [](DevCrmCommands &c, quint32 org, quint32 actor, const DevCrmWire::Body &b) {
            return c.m_customers->editCustomerLabels(org, actor, b.document);
        });
    // The actor is ignored: labels belong to the whole organisation, and handle() has already
    // checked membership.
    add(Labels, Fetch, FetchReply, [](DevCrmCommands &c, quint32 org, quint32, const DevCrmWire::Body &b) {
        return c.m_customers->labelList(org, b.lastDate);
    });
    add(CustomerLabels, Selector, FetchReply,
        [](DevCrmCommands &c, quint32 org, quint32 actor, const DevCrmWire::Body &b) {
            return c.m_customers->customerLabels(org, actor, b.document);
        });
    add(EditVisit, Edit, EditReply, [](DevCrmCommands &c, quint32 org, quint32 actor, const DevCrmWire::Body &b) {
        return c.m_visits->editRecord(org, actor, b.document);
    });
    add(EditEnclosure, Edit, EditReply, [](DevCrmCommands &c, quint32 org, quint32 actor, const DevCrmWire::Body &b) {
        return c.m_visits->editEnclosures(org, actor, b.document);
    });
    add(AddReview, Edit, EditReply, [](DevCrmCommands &c, quint32 org, quint32 actor, const DevCrmWire::Body &b) {
        return c.m_visits->addReviews(org, actor, b.document);
    });
    add(EditWarn, Edit, EditReply, [](DevCrmCommands &c, quint32 org, quint32 actor, const DevCrmWire::Body &b) {
        return c.m_visits->setWarns(org, actor, b.document);
    });
    add(Visits, Selector, LongFetchReply, [](DevCrmCommands &c, quint32 org, quint32 actor, const DevCrmWire::Body &b) {
        return c.m_visits->records(org, actor, b.document);
    });
}

void DevCrmCommands::stores(const DevRequest &request)
{
    // Built on the first request, as the account state comes with it. The customer store has to
    // come first because the visit store is constructed from it.
    if (!m_customers) {
        m_customers = std::make_unique<DevCrmStore>(request.state());
        m_visits = std::make_unique<DevCrmVisitStore>(*m_customers);
    }
}

void DevCrmCommands::handle(const DevRequest &request, const QByteArray &body, quint8 subCommand, BodyForm bodyForm,
    ReplyForm replyForm, const Operation &operation)
{
    // Zero means there is no account to act for; the request ends here without a reply from this
    // method.
    const quint32 ekid = request.actingAccount(QStringLiteral("customer register request"));
    if (ekid == 0)
        return;
    const quint32 orgId = request.session() ? request.session()->organisation() : 0;
    DevCrmWire::Body parsed;
    const bool read = bodyForm == Edit ? DevCrmWire::readEdit(body, parsed)
        : bodyForm == Fetch            ? DevCrmWire::readFetch(body, parsed)
                                       : DevCrmWire::readSelector(body, parsed);
    // A body that cannot be parsed is dropped before the switches are looked at, so it gets no
    // answer even where a refusal is switched on.
    if (!read) {
        DevLog::write(QStringLiteral("malformed crm sub=%1 from ekid=%2, dropped").arg(subCommand).arg(ekid));
        return;
    }
    stores(request);
    m_customers->setOwnIds(ownIds);
    const Fault fault = Fault(faults.value(subCommand, int(Fault::None)));
    if (fault == Fault::Silent) {
        DevLog::write(QStringLiteral("crm sub=%1 ekid=%2 silenced").arg(subCommand).arg(ekid));
        return;
    }
    // The order matters: membership is tested before the refusal switch, and the operation runs
    // only if both let it pass, so neither kind of refusal touches the stores. Testing orgId for 0
    // first keeps a connection without an organisation from matching a body that names
    // organisation 0.
    DevCrmOutcome outcome = orgId == 0 || quint32(parsed.orgId) != orgId || !m_customers->isMember(orgId, ekid)
        ? DevCrmOutcome::refused(QStringLiteral("not logged in to organisation %1").arg(parsed.orgId))
        : fault == Fault::Refuse ? DevCrmOutcome::refused(QStringLiteral("refusal switched on"))
                                 : operation(*this, orgId, ekid, parsed);
    QByteArray reply;
    if (outcome.accepted()) {
        reply = replyForm == EditReply ? DevCrmWire::editReply(ekid, subCommand, orgId, outcome.document)
            : replyForm == FetchReply  ? DevCrmWire::fetchReply(ekid, subCommand, orgId, outcome.document)
                                       : DevCrmWire::longFetchReply(ekid, subCommand, orgId, outcome.document);
        // An empty reply means it could not be encoded. Setting the reason makes accepted() false,
        // so the next block sends a refusal and no notices go out.
        if (reply.isEmpty())
            outcome.refusal = QStringLiteral("answer too large for its length field");
    }
    if (!outcome.accepted()) {
        DevLog::write(QStringLiteral("crm sub=%1 ekid=%2 refused: %3").arg(subCommand).arg(ekid).arg(outcome.refusal));
        request.reply(DevCrmWire::refusal(ekid, subCommand, orgId));
        return;
    }
    DevLog::write(QStringLiteral("crm sub=%1 ekid=%2 org=%3 ok").arg(subCommand).arg(ekid).arg(orgId));
    // The actor's own answer is sent before any notice the operation caused.
    request.reply(reply);
    for (const DevCrmNotice &notice : qAsConst(outcome.notices))
        DevSystemNotices::pushNotice(request.server(), notice.ekid, orgId, notice.json);
}
