#pragma once

// Vector instruction sets of the processor, detected once by a static
// initializer. Detection reads its identification words through
// CpuIdentification so tests can inject values.

#include <cstdint>

struct CpuFeatures
{
    uint8_t detected;
    uint8_t sse2, sse3, ssse3, sse41, sse42, avx, avx2, avx512f, f16c, fma;
};

// Raw identification values: leaf 0's highest leaf, leaf 1's ECX and EDX,
// leaf 7 (sub-leaf 0) EBX and extended control register 0.
struct CpuIdentification
{
    uint32_t highestLeaf;
    uint32_t leaf1Ecx, leaf1Edx;
    uint32_t leaf7Ebx;
    uint64_t xcr0;
};

CpuIdentification ReadCpuIdentification();
void DetectCpuFeatures(const CpuIdentification& id, CpuFeatures& out);
void DetectCpuFeatures(); // fills the process-wide flags from the processor
const CpuFeatures& GetCpuFeatures();
