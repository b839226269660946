/*
 * Turns the processor's CPUID leaves into feature flags and keeps them in one global. A static
 * initializer does this, so GetCpuFeatures is a plain read; a static constructor elsewhere that
 * runs earlier sees every flag as zero, detected included.
 */
#include "Runtime/Core/Math/CpuFeatures.h"

#include <cpuid.h>

namespace
{
CpuFeatures g_CpuFeatures;

uint32_t Bit(uint32_t word, int bit)
{
    return (word >> bit) & 1u;
}

struct CpuFeaturesInitializer
{
    CpuFeaturesInitializer() { DetectCpuFeatures(); }
} g_CpuFeaturesInitializer;
} // namespace

CpuIdentification ReadCpuIdentification()
{
    CpuIdentification id = {};
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    id.highestLeaf = a;
    // A leaf above highestLeaf must not be queried; its fields then stay zero and read as absent
    // features.
    if (id.highestLeaf >= 1)
    {
        __cpuid(1, a, b, c, d);
        id.leaf1Ecx = c;
        id.leaf1Edx = d;
    }
    if (id.highestLeaf >= 7)
    {
        __cpuid_count(7, 0, a, b, c, d);
        id.leaf7Ebx = b;
    }
    // xgetbv is only legal when the OS has enabled extended state saving.
    if (Bit(id.leaf1Ecx, 27))
    {
        uint32_t lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        id.xcr0 = (uint64_t(hi) << 32) | lo;
    }
    return id;
}

void DetectCpuFeatures(const CpuIdentification& id, CpuFeatures& out)
{
    uint32_t ecx = id.highestLeaf >= 1 ? id.leaf1Ecx : 0;
    uint32_t edx = id.highestLeaf >= 1 ? id.leaf1Edx : 0;
    out.sse2 = uint8_t(Bit(edx, 26));
    out.sse3 = uint8_t(Bit(ecx, 0));
    out.ssse3 = uint8_t(Bit(ecx, 9));
    out.sse41 = uint8_t(Bit(ecx, 19));
    out.sse42 = uint8_t(Bit(ecx, 20));
    out.fma = uint8_t(Bit(ecx, 12));
    out.f16c = uint8_t(Bit(ecx, 29));
    // Bits 1 and 2 of xcr0 say that the OS saves the SSE and AVX registers; without both, AVX code
    // would lose register state on a context switch.
    bool osSavesAvx = (id.xcr0 & 6u) == 6u;
    if (Bit(ecx, 28) && Bit(ecx, 27) && osSavesAvx)
    {
        out.avx = 1;
        if (id.highestLeaf >= 7)
        {
            out.avx2 = uint8_t(Bit(id.leaf7Ebx, 5));
            out.avx512f = uint8_t(Bit(id.leaf7Ebx, 16));
        }
    }
    else
    {
        out.avx = 0;
    }
    out.detected = 1;
}

void DetectCpuFeatures()
{
    DetectCpuFeatures(ReadCpuIdentification(), g_CpuFeatures);
}

const CpuFeatures& GetCpuFeatures()
{
    return g_CpuFeatures;
}
