#pragma once

// Counting of allocations for benchmarks that must show none: the engine's
// allocation entry points and the global operator new are routed through
// these counting wrappers by the program's link (--wrap, the
// ORVEX_COUNTED_ALLOCATION_WRAPS options of bench/CMakeLists.txt), so every
// call from any object file other than the one defining the entry point is
// seen in g_Allocations. Include it in one source file of the program.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryAllocation.h"

inline std::atomic<uint64_t> g_Allocations{0};

extern "C"
{
    void* __real__Z17AllocateWithLabelmmijPKci(size_t, size_t, MemoryLabel, uint32_t, const char*, int);
    void* __real__Z19ReallocateWithLabelPvmmijPKci(void*, size_t, size_t, MemoryLabel, uint32_t, const char*, int);
    void* __real__Z23AllocateZeroedWithLabelmmmijPKci(size_t, size_t, size_t, MemoryLabel, uint32_t, const char*, int);
    void* __real__Z24AllocateAlignedWithLabelmimPKci(size_t, MemoryLabel, size_t, const char*, int);
    void* __real__Znwm(size_t);

    void* __wrap__Z17AllocateWithLabelmmijPKci(size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                               const char* file, int line)
    {
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
        return __real__Z17AllocateWithLabelmmijPKci(size, alignment, label, options, file, line);
    }
    void* __wrap__Z19ReallocateWithLabelPvmmijPKci(void* ptr, size_t size, size_t alignment, MemoryLabel label,
                                                   uint32_t options, const char* file, int line)
    {
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
        return __real__Z19ReallocateWithLabelPvmmijPKci(ptr, size, alignment, label, options, file, line);
    }
    void* __wrap__Z23AllocateZeroedWithLabelmmmijPKci(size_t count, size_t size, size_t alignment, MemoryLabel label,
                                                      uint32_t options, const char* file, int line)
    {
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
        return __real__Z23AllocateZeroedWithLabelmmmijPKci(count, size, alignment, label, options, file, line);
    }
    void* __wrap__Z24AllocateAlignedWithLabelmimPKci(size_t size, MemoryLabel label, size_t alignment, const char* file,
                                                     int line)
    {
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
        return __real__Z24AllocateAlignedWithLabelmimPKci(size, label, alignment, file, line);
    }
    void* __wrap__Znwm(size_t size)
    {
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
        return __real__Znwm(size);
    }
}
