/*
 * Feeds blocks of bytes into one OpenSSL digest context, owned from constructor to destructor;
 * addData may be called repeatedly, then result once to finish the hash.
 */
#include "devmd5.h"

#include <openssl/evp.h>

DevMd5::DevMd5()
    : m_context(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(m_context, EVP_md5(), nullptr);
}

DevMd5::~DevMd5()
{
    EVP_MD_CTX_free(m_context);
}

void DevMd5::addData(const char *bytes, qint64 size)
{
    EVP_DigestUpdate(m_context, bytes, size_t(size));
}

QByteArray DevMd5::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_context, digest, &size);
    return QByteArray(reinterpret_cast<const char *>(digest), int(size));
}
