#pragma once

// The positions of a probe set's probes (the "pos" GI data file): a count,
// then that many records of four floats. The object lives in kit memory
// ("ProbeSetPositions"); its array in engine memory (DynamicArray).

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class GIFileStream;

struct ProbeSetPosition
{
    float x;
    float y;
    float z;
    float w;
};

class ProbeSetPositions
{
public:
    // Allocates the object and reads it from the stream; null (nothing left
    // allocated) when the memory cannot be had or the read fails.
    static ProbeSetPositions* Create(GIFileStream& stream);
    // Frees the array and the object; null does nothing.
    static void Destroy(ProbeSetPositions* positions);

    // Reads one count, then exactly that many records. False for a missing
    // count, a negative one, or fewer records than it names (refused before
    // the array grows).
    bool Read(GIFileStream& stream);

    const dynamic_array<ProbeSetPosition>& GetPositions() const { return m_Positions; }
    int32_t GetCount() const { return int32_t(m_Positions.size()); }

private:
    dynamic_array<ProbeSetPosition> m_Positions{kMemDynamicArray};
};
