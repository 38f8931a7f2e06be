// EkWireReader: any sequence of reads over any packet stays in bounds.
#include "ekwirereader.h"
#include "fuzzsupport.h"

using namespace EKSDK_NAMESPACE;

namespace {

// The op byte does two jobs: op % 21 picks the read, and for the reads that take a length or
// position the same byte supplies it. Op 6 calls bytes(-122) and op 237, also 6 modulo 21, calls
// bytes(109), so negative arguments come up as well as ones beyond a short packet.
void readOne(EkWireReader &reader, quint8 op)
{
    uchar byte = 0;
    switch (op % 21) {
    case 0:
        reader.u8();
        break;
    case 1:
        reader.u16();
        break;
    case 2:
        reader.u32();
        break;
    case 3:
        reader.i32();
        break;
    case 4:
        reader.i64();
        break;
    case 5:
        reader.f64();
        break;
    case 6:
        reader.bytes(int(op) - 128);
        break;
    case 7:
        reader.text8();
        break;
    case 8:
        reader.text16();
        break;
    case 9:
        reader.text32();
        break;
    case 10:
        reader.uuid();
        break;
    case 11:
        reader.byte(byte, 87);
        break;
    case 12:
        reader.u16Padded();
        break;
    case 13:
        reader.u32Padded();
        break;
    case 14:
        reader.i32Padded();
        break;
    case 15:
        reader.f64Padded();
        break;
    case 16:
        reader.bytesCut(int(op) - 100);
        break;
    case 17:
        reader.textUntilZero(int(op) - 100);
        break;
    case 18:
        reader.rest();
        break;
    case 19:
        reader.skip(int(op) - 128);
        break;
    default:
        reader.seek(int(op) - 64);
        break;
    }
}

} // namespace

// Input: a count n, n read operations, then the packet.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp();
    if (size < 1)
        return 0;
    // At most 31 operations, and no more than the bytes that follow the count: a first byte of 40
    // asks for 8, but an input of 4 bytes gives 3 and leaves the packet empty.
    const size_t ops = qMin<size_t>(data[0] % 32, size - 1);
    EkWireReader reader(EkFuzz::bytes(data + 1 + ops, size - 1 - ops));
    for (size_t i = 0; i < ops; ++i) {
        readOne(reader, data[1 + i]);
        // Checked after each read, so the abort comes at the first one that breaks the rule. A
        // position equal to the size is allowed: it is the end of the packet.
        if (reader.pos() < 0 || reader.pos() > reader.size())
            EkFuzz::fail("the position left the packet");
    }
    return 0;
}
