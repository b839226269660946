#pragma once

// MD5 message digest: init, any number of updates, final 16 bytes.
//
// Written here; OpenSSL's MD5 is a test oracle only (linked to the test suite
// alone).

#include <cstddef>
#include <cstdint>

struct MD5Context
{
    uint32_t state[4];
    uint64_t bitCount;
    uint8_t buffer[64];
};

void MD5Init(MD5Context* ctx);
void MD5Update(MD5Context* ctx, const void* data, size_t count);
void MD5Final(MD5Context* ctx, uint8_t digest[16]);
