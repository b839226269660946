#pragma once

// The 128-bit identifier of plug-in interfaces and plug-in events: bytes 0-7
// are the high half, bytes 8-15 the low half, each little-endian, so on this
// platform the two 64-bit words are the GUID's bytes as they stand. Passed by
// value across the plug-in interface.

#include <cstdint>

struct PluginGUID
{
    uint64_t high;
    uint64_t low;
};
static_assert(sizeof(PluginGUID) == 16, "plug-in GUIDs are 16 bytes");

inline bool operator==(const PluginGUID& a, const PluginGUID& b)
{
    return a.high == b.high && a.low == b.low;
}

inline bool operator!=(const PluginGUID& a, const PluginGUID& b)
{
    return !(a == b);
}

// Map order: high half first, then low half, both unsigned.
inline bool operator<(const PluginGUID& a, const PluginGUID& b)
{
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}
