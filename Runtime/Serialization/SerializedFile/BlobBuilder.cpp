/*
 * Supplies the position arithmetic and byte writing beneath the builder's templates. A region
 * pairs a source record with its start in the output, and the stack of regions tells which record
 * is being walked. Positions are kept as offsets rather than addresses, because the output buffer
 * may move as it grows.
 */
#include "Runtime/Serialization/SerializedFile/BlobBuilder.h"

#include "Runtime/Core/Log/Assert.h"

namespace
{
size_t RoundUp(size_t value, size_t alignment)
{
    // An alignment of 0 would make the mask below 0 and turn every value into 0.
    if (alignment <= 1)
        return value;
    return (value + alignment - 1) & ~(alignment - 1);
}

void SwapInto(uint8_t* destination, const void* value, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    for (size_t i = 0; i < size; ++i)
        destination[i] = bytes[size - 1 - i];
}
} // namespace

BlobBuilderOptions MakeBlobBuilderOptions(uint32_t transferFlags, int targetPlatform)
{
    BlobBuilderOptions options;
    options.pointerWidth = (targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25) ? 8 : 4;
    options.swapBytes = (transferFlags & kBlobSwapBytes) != 0;
    // Duplicate merging starts off; SetEliminateDuplicates turns it on.
    options.eliminateDuplicates = false;
    return options;
}

BlobBuilder::BlobBuilder(dynamic_array<uint8_t>& output, uint32_t transferFlags, int targetPlatform)
    : BlobLayoutPassBase(transferFlags), m_Output(output),
      m_Options(MakeBlobBuilderOptions(transferFlags, targetPlatform)), m_Regions(kMemSerialization)
{
}

size_t BlobBuilder::PushRegion(const void* source, size_t size, size_t alignment)
{
    const size_t start = RoundUp(m_Output.size(), alignment);
    m_Output.resize_with_value(static_cast<uint32_t>(start + size), 0);
    m_Regions.push_back(Region{start, static_cast<const uint8_t*>(source), size});
    return start;
}

size_t BlobBuilder::PositionOf(const void* field) const
{
    // Only fields of the innermost record can be resolved, so a pointer's slot must be looked up
    // before its target is pushed.
    const Region& top = m_Regions.back();
    const uint8_t* address = static_cast<const uint8_t*>(field);
    ORVEX_ASSERT(address >= top.source && address < top.source + top.size, "a blob field lies outside its record");
    return top.start + size_t(address - top.source);
}

void BlobBuilder::WriteValue(size_t position, const void* value, size_t size)
{
    if (m_Options.swapBytes)
        SwapInto(m_Output.data() + position, value, size);
    else
        std::memcpy(m_Output.data() + position, value, size);
}

void BlobBuilder::WriteSlot(size_t slot, size_t target)
{
    // A slot at 16 with its target at 48 stores 32; a null pointer passes the slot itself as
    // target and stores 0.
    const int64_t distance = static_cast<int64_t>(target) - static_cast<int64_t>(slot);
    WriteValue(slot, &distance, sizeof(distance));
}

size_t BlobBuilder::MergeWithEarlierRun(size_t start, size_t size, size_t alignment)
{
    if (size == 0)
        return start;
    const size_t step = alignment == 0 ? 1 : alignment;
    const uint8_t* run = m_Output.data() + start;
    // The bound keeps a candidate from overlapping the run itself: with start 32 and size 8, no
    // candidate beyond 24 is tried.
    for (size_t candidate = 0; candidate + size <= start; candidate += step)
    {
        if (std::memcmp(m_Output.data() + candidate, run, size) == 0)
        {
            m_Output.resize_uninitialized(static_cast<uint32_t>(start));
            return candidate;
        }
    }
    return start;
}
