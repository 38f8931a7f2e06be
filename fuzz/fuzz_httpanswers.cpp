// Answers of the organisation HTTP service: the first byte chooses the department page, the
// employee page or the customer search; the rest is the body.
#include "fuzzsupport.h"
#include "protocol_e_getdept_http.h"
#include "protocol_e_getemp_http.h"
#include "protocol_e_orgcrmsearchuser.h"

using namespace EKSDK_NAMESPACE;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp();
    if (size < 1)
        return 0;
    const QByteArray body = EkFuzz::bytes(data + 1, size - 1);
    QVariantMap page;
    switch (data[0] % 3) {
    case 0:
        Protocol_E_getDept_Http::pageOf(body, &page);
        break;
    case 1:
        Protocol_E_getEmp_Http::pageOf(body, &page);
        break;
    default:
        Protocol_E_OrgCrmSearchUser::answerMap(body);
        break;
    }
    return 0;
}
