// The stand-in under many clients: one process (this one) holds 500 sessions (by default) on the
// stand-in's sub-server port, each a plain connection speaking the organisation log-in of the
// service, all started at once; the time until the last log-in answer and the CPU time the
// stand-in (ekvo-devserver, a process of its own) spent meanwhile, beside one log-in alone (the
// median of ten, on a stand-in with nobody else logged in). Usage: bench_sessions [sessions].
#include "benchsupport.h"
#include "devseed.h"
#include "devserverprocess.h"
#include "devserversettings.h"
#include "ekpackager.h"
#include "ekwirewriter.h"
#include "protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>

using namespace EKSDK_NAMESPACE;
using BenchSupport::cpuMs;

namespace {

const int kOrgLogin = 12;
const int kTimeoutMs = 60000;

QString userNo(int index)
{
    return QStringLiteral("user%1").arg(index + 1, 5, 10, QLatin1Char('0'));
}

// [87][ekid 0][12][body length][orgid][5][user number][password][client json]
QByteArray orgLogin(const QString &user, const QString &password)
{
    const QJsonObject client { { QStringLiteral("uuid"), QUuid::createUuid().toString() },
        { QStringLiteral("platform"), 54 }, { QStringLiteral("version"), QStringLiteral("1.0") },
        { QStringLiteral("name"), QStringLiteral("bench") }, { QStringLiteral("firstlogin"), 0 } };
    const QByteArray body = EkWireWriter()
                                .i32(qint32(DevSeed::kOrgId))
                                .u8(5)
                                .text8(user.toUtf8())
                                .text8(password.toUtf8())
                                .text32(QJsonDocument(client).toJson(QJsonDocument::Compact))
                                .packet();
    return EkWireWriter().u8(Protocol::Enterprise).u32(0).u8(kOrgLogin).i32(body.size()).bytes(body).packet();
}

// One client connection: connects, logs in, reads (and drops) whatever else comes.
class Session : public QObject
{
public:
    Session(quint16 port, const QString &user, const QString &password, std::function<void(bool)> answered)
        : m_request(orgLogin(user, password))
        , m_answered(std::move(answered))
    {
        connect(&m_socket, &QTcpSocket::connected, this, [this] { m_socket.write(m_packager.pack(m_request)); });
        connect(&m_socket, &QTcpSocket::readyRead, this, &Session::read);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

private:
    void read()
    {
        m_packager.appendData(m_socket.readAll());
        while (m_packager.recvLength() > 0) {
            const QByteArray payload = m_packager.unpack();
            if (payload.isNull())
                break;
            // [87][ekid][12][result]
            if (!m_done && payload.size() >= 7 && quint8(payload.at(0)) == Protocol::Enterprise
                && quint8(payload.at(5)) == kOrgLogin) {
                m_done = true;
                m_answered(payload.at(6) == 0);
            }
        }
    }

    QTcpSocket m_socket;
    EkPackager m_packager;
    QByteArray m_request;
    std::function<void(bool)> m_answered;
    bool m_done = false;
};

struct Burst
{
    double ms = -1; // until the last answer; -1 when not all came
    int accepted = 0;
    int refused = 0;
};

Burst logInAll(quint16 port, int first, int count, const QString &password)
{
    Burst burst;
    QEventLoop loop;
    std::vector<std::unique_ptr<Session>> sessions;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        sessions.push_back(std::make_unique<Session>(port, userNo(first + i), password, [&](bool accepted) {
            ++(accepted ? burst.accepted : burst.refused);
            if (burst.accepted + burst.refused == count) {
                burst.ms = double(timer.nsecsElapsed()) / 1e6;
                loop.quit();
            }
        }));
    }
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    if (burst.accepted + burst.refused < count)
        loop.exec();
    return burst;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int count = BenchSupport::intArgument(argc, argv, 1, 500);
    const int alone = 10;
    DevServerProcess standIn;
    const QStringList arguments { QStringLiteral("--employees"), QString::number(DevSeed::kNamedCount + count + alone) };
    if (!standIn.start(arguments, 1.0, 60000)) {
        out << "stand-in: " << standIn.errorText() << Qt::endl;
        return 1;
    }
    const quint16 port = standIn.port(QStringLiteral("sub"));
    const QString password = DevServerSettings().seedPassword;
    const qint64 pid = standIn.process().processId();

    // One alone, ten times, each on a connection of its own that then closes.
    QList<double> single;
    for (int i = 0; i < alone; ++i) {
        const Burst one = logInAll(port, count + i, 1, password);
        if (one.accepted != 1) {
            out << "a log-in alone was not accepted" << Qt::endl;
            return 1;
        }
        single << one.ms;
    }
    std::sort(single.begin(), single.end());

    const double cpuBefore = cpuMs(pid);
    const Burst burst = logInAll(port, 0, count, password);
    const double cpu = cpuMs(pid) - cpuBefore;

    out << count << " sessions in one process against the stand-in (a process of its own)\n";
    out << "all logged in after: " << (burst.ms < 0 ? QStringLiteral("not all within %1 ms").arg(kTimeoutMs)
                                                     : QStringLiteral("%1 ms").arg(burst.ms, 0, 'f', 0))
        << " (" << burst.accepted << " accepted, " << burst.refused << " refused; goal 5000 ms)\n";
    out << "stand-in CPU time meanwhile: " << QString::number(cpu, 'f', 0) << " ms\n";
    out << "one log-in alone (median of " << alone << "): " << QString::number(single.at(single.size() / 2), 'f', 2)
        << " ms\n";
    return burst.ms >= 0 && burst.refused == 0 ? 0 : 1;
}
