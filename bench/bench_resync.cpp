// Resynchronisation on hostile input: milliseconds per MiB that the unpacker needs for bytes made
// of plausible frame starts, beside a stream of valid frames of the same size. Every input is fed
// in 1400-byte pieces, as a socket delivers it.
#include "benchsupport.h"
#include "ekhostileframes.h"
#include "ekpackager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace EKSDK_NAMESPACE;
using namespace BenchSupport;
using namespace EkHostileFrames;

namespace {

const int kPiece = 1400;
const int kRounds = 3; // the best of them counts: the machine may be busy

QByteArray validFrames(int payloadSize, int size)
{
    EkPackager sender;
    return repeatedTo(sender.pack(payloadOf(payloadSize)), size);
}

// Milliseconds per MiB to unpack the stream; payloads counts what came out.
double msPerMiB(const QByteArray &stream, int *payloads)
{
    EkPackager receiver;
    *payloads = 0;
    QElapsedTimer timer;
    timer.start();
    for (int at = 0; at < stream.size(); at += kPiece) {
        receiver.appendData(stream.mid(at, kPiece));
        while (receiver.recvLength() > 0) {
            const QByteArray payload = receiver.unpack();
            if (payload.isNull())
                break;
            *payloads += payload.isEmpty() ? 0 : 1;
        }
    }
    const double mib = double(stream.size()) / (1024.0 * 1024.0);
    return double(timer.nsecsElapsed()) / 1e6 / mib;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "input                                   size      ms/MiB   payloads\n";
    for (int kib : { 128, 512, 4096 }) {
        const int size = kib * 1024;
        const struct
        {
            const char *name;
            QByteArray stream;
        } inputs[] = {
            { "valid frames, 1 KiB payloads", validFrames(1024, size) },
            { "valid frames, 32000-byte payloads", validFrames(32000, size) },
            { "02 00 00 F1 FF 03 repeated", repeatedTo(unevenClaim(), size) },
            { "whole-block claims, end byte right", repeatedTo(wholeBlockClaim(), size) },
        };
        for (const auto &input : inputs) {
            int payloads = 0;
            double ms = msPerMiB(input.stream, &payloads);
            for (int round = 1; round < kRounds; ++round)
                ms = qMin(ms, msPerMiB(input.stream, &payloads));
            out << QString::asprintf("%-38s %5d KiB %9.2f %9d\n", input.name, kib, ms, payloads);
        }
    }
    return 0;
}
