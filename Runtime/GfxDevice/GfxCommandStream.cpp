/*
 * Writes and reads the variable-sized parts of graphics commands in a cross-thread stream.
 * WriteGfxPayload and ReadGfxPayload both ask ChooseGfxPayloadForm how the bytes travel: not at
 * all, as a bare pointer, inline, or cut into chunks. No tag for the form is stored, so both sides
 * must pass the same size and flags and see equivalent stream limits, or the reader loses its
 * place. Byte units are padded to four bytes on both sides.
 */
#include "Runtime/GfxDevice/Internal/GfxCommandStream.h"

#include <iterator>

#include "Runtime/Core/Log/LogMessage.h"

namespace
{
uint32_t RoundUp4(uint32_t size)
{
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
    return (size + 3u) & ~3u;
}

// The list in id order, each id once, within the span the tables index.
constexpr uint32_t kListedIds[] = {
#define ORVEX_GFX_COMMAND(name, id) id,
#define ORVEX_GFX_RESERVED_COMMAND(name, id) id,
#include "Runtime/GfxDevice/Internal/GfxCommandList.h"
#undef ORVEX_GFX_RESERVED_COMMAND
#undef ORVEX_GFX_COMMAND
};
constexpr bool ListedIdsAscendWithinTheSpan()
{
    // Demanding a strict increase rules out duplicates as well as disorder. Gaps inside the span
    // are allowed; just the two ends are compared with it.
    for (size_t i = 1; i < std::size(kListedIds); ++i)
    {
        if (kListedIds[i] <= kListedIds[i - 1])
            return false;
    }
    return kListedIds[0] == kGfxCommandIdBase &&
           kListedIds[std::size(kListedIds) - 1] == kGfxCommandIdBase + kGfxCommandIdSpan - 1;
}
static_assert(ListedIdsAscendWithinTheSpan(),
              "GfxCommandList.h lists each id once, in ascending order, from the first to the last of the span");
} // namespace

bool IsGfxCommandKnown(uint32_t id)
{
    switch (id)
    {
// Both macros expand to case labels, so reserved ids count as known too.
#define ORVEX_GFX_COMMAND(name, id) case kGfxCmd##name:
#define ORVEX_GFX_RESERVED_COMMAND(name, id) case kGfxCmd##name:
#include "Runtime/GfxDevice/Internal/GfxCommandList.h"
#undef ORVEX_GFX_RESERVED_COMMAND
#undef ORVEX_GFX_COMMAND
        return true;
    default:
        return false;
    }
}

bool GfxUnitFitsStream(const CrossThreadStreamBuffer& stream, uint32_t size)
{
    if (stream.GetMode() != CrossThreadStreamBuffer::kModeRing)
        return true;
    // The subtraction is guarded because unsigned values would wrap if the tail were larger than
    // the buffer. With a 1024-byte ring and a 64-byte tail the room is 960: 957 bytes round to 960
    // and fit, 961 round to 964 and do not.
    const uint32_t room =
        stream.GetBufferSize() > stream.GetReservedTail() ? stream.GetBufferSize() - stream.GetReservedTail() : 0;
    if (RoundUp4(size) <= room)
        return true;
    ORVEX_ERROR("Gfx command unit of %u bytes does not fit the %u-byte command stream; the command is sent empty", size,
                stream.GetBufferSize());
    return false;
}

void WriteGfxBytesUnit(CrossThreadStreamBuffer& stream, const void* data, uint32_t size)
{
    // An empty unit takes no space, and ReadGfxBytesUnit likewise consumes nothing for size 0,
    // which keeps the two ends in step.
    if (size == 0)
        return;
    void* destination = stream.GetWriteDataPointer(RoundUp4(size), 4);
    if (destination == nullptr)
        return;
    std::memcpy(destination, data, size);
    // Just `size` bytes are read from the source; the padding is zeroed so that no old stream
    // contents remain in it.
    if (RoundUp4(size) != size)
        std::memset(static_cast<uint8_t*>(destination) + size, 0, RoundUp4(size) - size);
}

const void* ReadGfxBytesUnit(CrossThreadStreamBuffer& stream, uint32_t size)
{
    if (size == 0)
        return nullptr;
    return stream.GetReadDataPointer(RoundUp4(size), 4);
}

GfxPayloadForm ChooseGfxPayloadForm(const CrossThreadStreamBuffer& stream, uint32_t size, bool handOver,
                                    bool alwaysChunked)
{
    // Tested before the size, so a handed-over payload sends its pointer even when it is empty.
    if (handOver)
        return kGfxPayloadPointer;
    if (size == 0)
        return kGfxPayloadNone;
    if (alwaysChunked)
        return kGfxPayloadChunked;
    // A display list keeps its payloads inline (recorded into a growing
    // buffer, replayed through a read-only view of it); block carriers up to
    // half a block; the ring has no block size.
    if (stream.GetMode() == CrossThreadStreamBuffer::kModeGrowing ||
        stream.GetMode() == CrossThreadStreamBuffer::kModeReadOnly || size <= stream.GetMaxInlineSize())
        return kGfxPayloadInline;
    return kGfxPayloadChunked;
}

void WriteGfxPayload(CrossThreadStreamBuffer& stream, const void* data, uint32_t size, bool handOver,
                     bool alwaysChunked)
{
    switch (ChooseGfxPayloadForm(stream, size, handOver, alwaysChunked))
    {
    case kGfxPayloadNone:
        return;
    case kGfxPayloadPointer:
        // The bytes are not copied, so they must stay alive until the reader has used them.
        WriteGfxUnit(stream, GfxUnitPointer{data});
        return;
    case kGfxPayloadInline:
        PublishInsideGfxCommand(stream);
        WriteGfxBytesUnit(stream, data, size);
        PublishInsideGfxCommand(stream);
        return;
    case kGfxPayloadChunked:
        if (stream.GetMode() != CrossThreadStreamBuffer::kModeBlocks)
        {
            stream.WriteStreamingData(data, size, 4, kGfxStreamChunkSize);
            return;
        }
        // The same layout without the publication after every chunk.
        WriteGfxUnit(stream, size);
        // A payload of two and a half chunks becomes its size, two full chunks and a half one,
        // with a marker after each of the three. ReadStreamingData reads this layout back.
        for (uint32_t done = 0; done < size; done += kGfxStreamChunkSize)
        {
            const uint32_t chunk = size - done < kGfxStreamChunkSize ? size - done : kGfxStreamChunkSize;
            WriteGfxBytesUnit(stream, static_cast<const uint8_t*>(data) + done, chunk);
            WriteGfxUnit(stream, static_cast<uint32_t>(CrossThreadStreamBuffer::kStreamingMarker));
        }
        return;
    }
}

const void* ReadGfxPayload(CrossThreadStreamBuffer& stream, uint32_t size, bool handOver,
                           dynamic_array<uint8_t>& chunkBuffer, bool alwaysChunked)
{
    switch (ChooseGfxPayloadForm(stream, size, handOver, alwaysChunked))
    {
    case kGfxPayloadNone:
        return nullptr;
    case kGfxPayloadPointer:
    {
        GfxUnitPointer unit{};
        if (!ReadGfxUnit(stream, unit))
            return nullptr;
        stream.ReleaseReadData();
        return unit.pointer;
    }
    case kGfxPayloadInline:
        stream.ReleaseReadData();
        return ReadGfxBytesUnit(stream, size);
    case kGfxPayloadChunked:
        // The result lives in the caller's array and holds until that array is resized or
        // destroyed.
        chunkBuffer.resize_uninitialized(size);
        if (!stream.ReadStreamingData(chunkBuffer.data(), size, 4, kGfxStreamChunkSize))
            return nullptr;
        return chunkBuffer.data();
    }
    return nullptr;
}
