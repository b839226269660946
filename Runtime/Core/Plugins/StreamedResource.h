#pragma once

// The serialized reference to a run of bytes in a separate resource file
// (audio and video clip data): "m_Source" (string), "m_Offset" and "m_Size"
// (UInt64). Binary form: the path as a 32-bit length and its bytes padded to
// a multiple of 4, then the offset and the size as 64-bit numbers. The
// transfer routine is a template every stream kind instantiates where it is
// used, so the core does not depend on the stream kinds.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

struct StreamedResource
{
    CoreString m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }

    bool operator==(const StreamedResource& other) const
    {
        return m_Source == other.m_Source && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }
};
