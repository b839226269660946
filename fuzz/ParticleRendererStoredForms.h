#pragma once

// The particle renderer's own fields as files of older versions stored them
// (a stream mask up to version 2, a list from version 3), for the fuzz
// target's seeds and the converting-read tests.
//
// Threading: stack values only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/DynamicArray.h"

struct OldParticleRendererForm
{
    int32_t version = 3;
    uint16_t renderMode = 0;
    uint16_t sortMode = 0;
    int32_t renderAlignment = 0;
    bool useCustomVertexStreams = false;
    // Versions 1 and 2 store the mask only when set.
    bool storeMask = true;
    int32_t mask = 27;
    std::vector<uint8_t> streams;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(sortMode, "m_SortMode");
        transfer.Transfer(renderAlignment, "m_RenderAlignment");
        transfer.Transfer(useCustomVertexStreams, "m_UseCustomVertexStreams");
        transfer.Align();
        if (version >= 3)
        {
            dynamic_array<uint8_t> list(kMemTempAlloc);
            for (uint8_t id : streams)
                list.push_back(id);
            transfer.Transfer(list, "m_VertexStreams");
            if constexpr (TransferFunction::IsReading())
                streams.assign(list.begin(), list.end());
        }
        else if (storeMask)
            transfer.Transfer(mask, "m_VertexStreamMask");
    }
};
