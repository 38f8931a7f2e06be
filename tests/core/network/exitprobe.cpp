// A process that exits without ending its application object, while the socket threads run and
// read the session data. A singleton made after the core (so destroyed before it) prints whether
// the sockets still ran when the singletons began to go.
#include "csocket.h"
#include "eksingleton.h"
#include "sdkcore.h"
#include "sdkdatamanager.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace EKSDK_NAMESPACE;

namespace {

class TeardownWitness : public EkSingleton<TeardownWitness>
{
public:
    ~TeardownWitness() override
    {
        const bool running = Core::getInstance()->getTcp() || Core::getInstance()->getUdp();
        std::printf("sockets %s when the singletons went\n", running ? "running" : "stopped");
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    DataManager *data = DataManager::getInstance();
    data->loginHost = QStringLiteral("127.0.0.1");
    data->loginPort = 1;
    Core *core = Core::getInstance();
    TeardownWitness::getInstance();
    // Packets keep the TCP thread busy with the session data (look-ups, log-ins) until the exit.
    QTimer traffic;
    QObject::connect(
        &traffic, &QTimer::timeout, [core] { core->getTcp()->sendData(QByteArray(1, char(102)), QString(), 0); });
    traffic.start(1);
    QTimer::singleShot(200, [] { std::exit(0); });
    return app.exec();
}
