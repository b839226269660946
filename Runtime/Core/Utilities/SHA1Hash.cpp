/*
 * Hashes a byte range with SHA-1 in one call and formats the digest as hexadecimal text, logging
 * and returning an empty string when a step fails.
 */
#include "Runtime/Core/Utilities/SHA1Hash.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdio>

#include "Runtime/Core/Log/LogMessage.h"

CoreString GenerateHash(const uint8_t* bytes, size_t length)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr)
    {
        ORVEX_ERROR("GenerateHash: failed to acquire context, err=%lx", ERR_get_error());
        return CoreString();
    }
    CoreString result;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // Each step runs only if the one before it succeeded, and every branch falls through to the
    // single free below.
    if (EVP_DigestInit_ex(context, EVP_sha1(), nullptr) != 1)
        ORVEX_ERROR("GenerateHash: failed to create hasher, err=%lx", ERR_get_error());
    else if (EVP_DigestUpdate(context, bytes, length) != 1)
        ORVEX_ERROR("GenerateHash: failed to hash data, err=%lx", ERR_get_error());
    else if (EVP_DigestFinal_ex(context, digest, &digestLength) != 1 || digestLength != 20)
        ORVEX_ERROR("GenerateHash: failed to get hash value, err=%lx", ERR_get_error());
    else
    {
        char text[41];
        // Each call writes two digits and a terminator, which the next pair overwrites; byte 0x0a
        // becomes "0a".
        for (unsigned int i = 0; i < 20; ++i)
            std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
        result = CoreString(text, 40);
    }
    EVP_MD_CTX_free(context);
    return result;
}
