#pragma once

#include <QByteArray>

struct evp_md_ctx_st;

// A running MD5 through OpenSSL, whose assembly hashes about a tenth faster than Qt's: the file
// server hashes every byte uploaded under an MD5 name.
class DevMd5
{
public:
    DevMd5();
    ~DevMd5();
    DevMd5(const DevMd5 &) = delete;
    DevMd5 &operator=(const DevMd5 &) = delete;

    void addData(const char *bytes, qint64 size);
    void addData(const QByteArray &bytes) { addData(bytes.constData(), bytes.size()); }
    // The 16 bytes of the digest of everything added; the hash cannot take more afterwards.
    QByteArray result();

private:
    evp_md_ctx_st *m_context;
};
