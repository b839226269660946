#pragma once

// The table-driven CRC-32 path on its own. Crc32Update takes it only on
// processors without carry-less multiply (and for short inputs and tails), so
// the hash tests call it directly to cover it on every machine.

#include <cstddef>
#include <cstdint>

uint32_t Crc32UpdateByTables(uint32_t running, const void* data, size_t count);
