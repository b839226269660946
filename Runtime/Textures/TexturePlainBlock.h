#pragma once

// The stored pixels of the textures that own one plain block (the array
// textures): "image data" and "m_StreamData" read after the description has
// been checked. The pixel bytes must be exactly the stored data size, or
// absent with a stream reference of that size; a block is made (label
// Texture, 32-byte aligned, `extraBytes` more, zeroed) for stored bytes, a
// readable texture or built-in resources, and byte-swapped pixels are put
// back in order; for streamed pixels the block is made only once the stream
// reference agrees. A problem found here is added to the caller's; on any
// problem the caller drops the block.
//
// Threading: the reading thread.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Textures/TexturePixels.h"

template<class TransferFunction>
uint8_t* ReadPlainTextureBlock(TransferFunction& transfer, uint32_t dataSize, size_t extraBytes, TextureFormat format,
                               bool readable, bool empty, StreamingInfo& stream, const char*& problem)
{
    uint32_t byteCount = 0;
    transfer.TransferTypelessDataSize(byteCount, "image data", kNoTransferFlags);
    if (problem == nullptr && byteCount != 0 && byteCount != dataSize)
        problem = "a byte count that differs from its data size";

    const size_t blockSize = size_t(dataSize) + extraBytes;
    auto allocate = [&]()
    {
        uint8_t* made = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTexture, blockSize, 32));
        std::memset(made, 0, blockSize);
        return made;
    };
    uint8_t* block = nullptr;
    if (problem == nullptr && !empty && byteCount != 0)
    {
        block = allocate();
        transfer.TransferTypelessDataBytes(byteCount, block);
        if constexpr (TransferFunction::IsMatchingReader())
        {
            if (transfer.HasFlag(kTransferSwapBytes))
                SwapPixelUnitsForByteOrder(block, byteCount, format);
        }
    }
    else
        transfer.TransferTypelessDataBytes(byteCount, nullptr);

    transfer.Transfer(stream, "m_StreamData");
    if (problem == nullptr && !empty && byteCount == 0)
    {
        if (stream.path.empty())
            problem = "no pixel bytes";
        else if (stream.size != dataSize)
            problem = "streamed bytes that differ from its data size";
    }
    if (problem == nullptr && byteCount != 0 && !stream.path.empty())
        problem = "both pixel bytes and streamed pixels";
    if (empty && byteCount == 0 && stream.path.empty())
        problem = nullptr;
    // Streamed pixels: a readable texture keeps a block for them, made only
    // once the description and the stream reference agree.
    if (problem == nullptr && !empty && block == nullptr && (readable || transfer.HasFlag(kTransferBuiltinResources)))
        block = allocate();
    return block;
}
