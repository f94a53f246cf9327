/*
 * Computes an MD5 digest through OpenSSL's EVP interface and returns the number of the step that
 * failed; unique_ptr frees the context on every return.
 */
#include "platform/Md5.h"

#include <memory>
#include <openssl/evp.h>

namespace platform {

int ComputeMd5(const void* data, std::size_t size, Md5Digest& digest) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx)
        return 1;
    if (EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        return 2;
    if (size > 0 && EVP_DigestUpdate(ctx.get(), data, size) != 1)
        return 3;
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size())
        return 4;
    return 0;
}

} // namespace platform
