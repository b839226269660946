#pragma once

// SpookyHash V2, 128-bit form. The two words are the seeds on entry and the
// hash on return. Inputs shorter than 192 bytes take the short form.
//
// Written here, like CityHash64, MD5 and CRC-32; other implementations serve
// only as test oracles.

#include <cstddef>
#include <cstdint>

void SpookyHash128(const void* data, size_t count, uint64_t* hash1, uint64_t* hash2);
void SpookyHash128Short(const void* data, size_t count, uint64_t* hash1, uint64_t* hash2);
