// Core::onReceive with a logged-in session, as though the packet came on the sub connection: the
// first byte is the command and chooses the handler.
#include "ekpacketorigin.h"
#include "fuzzsupport.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

using namespace EKSDK_NAMESPACE;

namespace {

// A session logged in to the seeded organisation; what the handlers send goes nowhere (the log-in
// server is a closed loopback port).
Core *loggedInCore()
{
    DataManager *data = DataManager::getInstance();
    data->user.update([](EkUser &user) { user.setEkid(10001); });
    data->loginHost = QStringLiteral("127.0.0.1");
    data->loginPort = 1;
    data->orgIdText = QStringLiteral("1001");
    data->orgUserNo = QStringLiteral("zhangwei");
    data->orgPassword = QStringLiteral("pw");
    data->loginState = 2;
    return Core::getInstance();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp();
    static Core *core = loggedInCore();
    {
        const EkPacketOrigin::Scope origin(core->getTcp());
        core->onReceive(EkFuzz::bytes(data, size));
    }
    EkFuzz::processEvents();
    return 0;
}
