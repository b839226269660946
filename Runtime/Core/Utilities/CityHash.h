#pragma once

// CityHash64 (v1.1, no seed): 64-bit keys for hash tables.

#include <cstddef>
#include <cstdint>

uint64_t CityHash64(const void* data, size_t count);
