#include "orgcrmrelatedcontroller.h"

#include "ekenterprise.h"
#include "ektimings.h"
#include "orgcrmusertablemodel.h"

// The re-upload loop: every pass sends again what stays marked and is not waiting for an answer.

int OrgCrmRelatedController::uploadOrgCrmDataFromLocal()
{
    OrgCrmUserTableModel *customers = customerTable();
    if (!customers)
        return 0;
    const qint64 answerWait = EKSDK_NAMESPACE::EkTimings::ms(AnswerWaitMs);
    const QVariantList marked = customers->uploadOrgCrmUserFormLocal();
    for (const QVariant &item : marked) {
        const QVariantMap upload = item.toMap();
        const QString id = upload.value(QStringLiteral("userid")).toString();
        // An answer that never came frees the customer for this pass.
        if (m_upLoadingUserIdList.contains(id) && m_upLoadingSince.value(id).hasExpired(answerWait)) {
            settleCustomer(id);
            m_unansweredCustomerEdits.removeAll(id);
        }
        if (m_upLoadingUserIdList.contains(id))
            continue;
        sendCustomer(upload, id);
    }
    return marked.size() + uploadOrgCrmMsgsFromLocal();
}
