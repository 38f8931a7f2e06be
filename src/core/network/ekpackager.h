#pragma once

#include "eksdk_global.h"
#include "ekspancrc.h"

#include <QByteArray>
#include <QObject>

class QIODevice;

EKSDK_BEGIN_NAMESPACE

class CAes;

// The service frame: 0x02, version (u16), length L (u16), cipher text, CRC-32 of the cipher text
// (u32), 0x03; little-endian; L counts the bytes after the length field. Cuts frames from a
// receive buffer that may hold partial frames, several frames or garbage.
class EKSDK_PRIVATE_EXPORT EkPackager : public QObject
{
public:
    explicit EkPackager(QObject *parent = nullptr);
    ~EkPackager() override;

    // The whole frame for one payload; null when the payload is too large for the length field.
    QByteArray pack(const QByteArray &payload);
    // The same without copying the payload: *frame holds payloadOffset bytes of room, then the
    // payload; it becomes the frame, enciphered where it lies (room for the padding and the
    // trailer reserved beforehand spares a reallocation). False, *frame unchanged, when the payload
    // is too large.
    static constexpr int payloadOffset = 5;
    // The size of the frame of a payload of payloadSize bytes.
    static int frameSize(int payloadSize);
    bool packInPlace(QByteArray *frame);

    void appendData(const QByteArray &bytes);
    // One read from the device into the receive buffer's free room (16 KiB at least), which is
    // kept from one read to the next: a buffer made anew for every read of a long answer costs
    // fresh memory each time. What read() returned: 0 when the device has nothing now.
    qint64 appendFrom(QIODevice &device);
    // Reads what device has (at most maxSize bytes) straight into the receive buffer; the bytes
    // read, -1 on a read error.
    qint64 appendFrom(QIODevice *device, qint64 maxSize);
    int recvLength() const;
    // Drops every byte received and not yet unpacked (a frame cut off with its connection).
    void clear();

    // Null: no complete frame yet, wait for more bytes. Empty (not null): a bad frame start was
    // skipped or an empty payload consumed, call again. Otherwise one deciphered payload.
    QByteArray unpack();

    static unsigned long getChecksum(const QByteArray &bytes);

    // The largest payload pack() accepts.
    static int maxPayloadSize();

    // Test support: every payload any packager of the process unpacks is handed to tap first,
    // on the unpacking thread (the test peer saves them as fuzzing seeds). Null: none.
    using PayloadTap = void (*)(const QByteArray &payload);
    static void setPayloadTap(PayloadTap tap);

private:
    struct FrameScan
    {
        enum Kind { NoStart, Wait, Bad, Frame };
        Kind kind = Wait;
        int skipped = 0;
        int frameSize = 0;
        // The cipher text inside the scanned buffer, valid while that buffer is unchanged.
        const char *cipher = nullptr;
        int cipherSize = 0;
        // Of a frame whose checksum was left to the decipher: the one it carries, and the bytes
        // from its start byte on.
        bool checked = true;
        quint32 checksum = 0;
        int available = 0;
    };
    static FrameScan scanFrame(const char *buffer, int begin, int end, EkSpanCrc *spanCrc, int uncheckedUpTo = 0);
    QByteArray decipherFrame(const FrameScan &scan, bool *passed);
    QByteArray unwrapNested(const QByteArray &plain);
    void compactBuffer();
    void emptyBuffer();

    QByteArray m_buffer;
    int m_offset = 0; // bytes at the front of m_buffer already consumed
    CAes *m_aes;
    EkSpanCrc m_spanCrc; // over m_buffer from its first byte
    // Cipher bytes that may still be deciphered before their checksum is known: spent by frames
    // that fail it, earned back by frames that pass, so that hostile input costs at most about as
    // much deciphering as the valid frames among it.
    int m_uncheckedBudget;
};

EKSDK_END_NAMESPACE
