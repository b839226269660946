#pragma once

// Lays a graph of records linked by OffsetPtr out into one fresh byte block
// (a blob) that can be used in place, or copied byte for byte anywhere, as
// the records it was built from.
//
// The builder is a stream kind: the records' own transfer routines drive it.
// BuildRoot reserves the root's zeroed region at offset 0 and walks its
// fields, writing each at its in-memory offset inside the region (padding
// and the unused fourth lane of a float3 stay zero, so equal records give
// equal bytes). At each OffsetPtr with a target, the blob's end is rounded
// up to the target's alignment, the gap is zeroed, a region for the target
// is appended and walked in turn, and the slot receives the distance from
// itself to the target.
// Targets are thus laid out depth first, in field order, behind their
// parent. A null pointer (or a count-0 array) writes 0 and appends nothing.
//
// Options, fixed at construction from the transfer flags and a target
// platform (BlobBuilderOptions):
// - byte swap (transfer flag kBlobSwapBytes): every value, count and offset
//   slot is written byte-swapped;
// - duplicate elimination: a target array of plain numbers whose bytes
//   already occur earlier in the blob (at the array's alignment) is aimed at
//   that run and not appended; targets holding pointers are never merged,
//   since their self-relative slots would aim elsewhere from another place;
// - arrays of records without pointers are copied as one block in native
//   order (their padding as the source holds it; records in a chained arena
//   start zeroed);
// - the target's pointer width (8 for platforms 19, 24 and 25, else 4) is
//   recorded for the size pass (BlobSizer.h); the slots themselves are always
//   OffsetPtr's 8 bytes, since a blob is used in place and no stored file
//   holds offsets.
//
// Threading: one builder is used by one thread. Ownership: the output
// buffer is the caller's.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/OffsetPtr.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

constexpr uint32_t kBlobSwapBytes = 0x200;
constexpr uint32_t kBlobOffsetSize = 8;

struct BlobBuilderOptions
{
    uint32_t pointerWidth = 4;
    bool swapBytes = false;
    bool eliminateDuplicates = false;
};

BlobBuilderOptions MakeBlobBuilderOptions(uint32_t transferFlags, int targetPlatform);

// Whether a stream kind lays records out by their memory layout (the
// builder and the size pass) rather than field by field into a stream.
template<class TransferFunction>
struct IsBlobLayoutPass : std::false_type
{
};

namespace blobdetail
{
template<class T>
struct IsOffsetPtr : std::false_type
{
};
template<class T>
struct IsOffsetPtr<OffsetPtr<T>> : std::true_type
{
};
} // namespace blobdetail

// The members the layout passes share: every way a record names a field
// comes down to the pass's Transfer of that field.
template<class Pass>
class BlobLayoutPassBase : public TransferBase
{
public:
    using TransferBase::TransferBase;

    template<class T>
    void TransferWithTypeString(T& field, const char* name, const char*, TransferMetaFlags meta)
    {
        static_cast<Pass&>(*this).Transfer(field, name, meta);
    }
    template<class T>
    void TransferBasicData(T& value)
    {
        static_cast<Pass&>(*this).Transfer(value);
    }
    void TransferObjectReference(int32_t& instanceID) { static_cast<Pass&>(*this).Transfer(instanceID); }
    void Align() {}
};

// Whether a record's transfer meets an OffsetPtr (its own or a nested
// record's): records without one are copied as a block.
class BlobPointerProbe : public BlobLayoutPassBase<BlobPointerProbe>
{
public:
    bool m_Found = false;

    template<class T>
    void Transfer(T& field, const char* = nullptr, TransferMetaFlags = kNoTransferFlags)
    {
        if constexpr (blobdetail::IsOffsetPtr<T>::value)
            m_Found = true;
        else if constexpr (!std::is_arithmetic_v<T> && !std::is_enum_v<T> && !std::is_pointer_v<T>)
            SerializeTraits<T>::Transfer(field, *this);
    }
    template<class T>
    void TransferArray(uint32_t&, OffsetPtr<T>&)
    {
        m_Found = true;
    }
};

template<>
struct IsBlobLayoutPass<BlobPointerProbe> : std::true_type
{
};

// Probed once per record type.
template<class T>
bool BlobRecordHasPointers()
{
    static const bool s_Has = []
    {
        BlobPointerProbe probe;
        T local;
        SerializeTraits<T>::Transfer(local, probe);
        return probe.m_Found;
    }();
    return s_Has;
}

class BlobBuilder : public BlobLayoutPassBase<BlobBuilder>
{
public:
    BlobBuilder(dynamic_array<uint8_t>& output, uint32_t transferFlags, int targetPlatform);

    const BlobBuilderOptions& GetOptions() const { return m_Options; }
    void SetEliminateDuplicates(bool eliminate) { m_Options.eliminateDuplicates = eliminate; }

    // Clears the output and lays out `root` with everything it points to.
    template<class T>
    void BuildRoot(T& root)
    {
        m_Output.clear_dealloc();
        m_Regions.clear();
        PushRegion(&root, sizeof(T), alignof(T));
        SerializeTraits<T>::Transfer(root, *this);
        m_Regions.pop_back();
    }

    template<class T>
    void Transfer(T& field, const char* = nullptr, TransferMetaFlags = kNoTransferFlags)
    {
        if constexpr (blobdetail::IsOffsetPtr<T>::value)
            TransferPointer(field, 1);
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            WriteValue(PositionOf(&field), &field, sizeof(T));
        else if constexpr (!std::is_pointer_v<T>)
            SerializeTraits<T>::Transfer(field, *this);
    }

    // A counted array: its count field and the pointer to its elements.
    template<class T>
    void TransferArray(uint32_t& count, OffsetPtr<T>& data)
    {
        Transfer(count);
        TransferPointer(data, count);
    }

    // `count` consecutive targets of `pointer`.
    template<class T>
    void TransferPointer(OffsetPtr<T>& pointer, uint32_t count)
    {
        const size_t slot = PositionOf(&pointer);
        T* target = count != 0 ? pointer.Get() : nullptr;
        if (target == nullptr)
        {
            WriteSlot(slot, slot);
            return;
        }
        const size_t size = sizeof(T) * size_t(count);
        const size_t start = PushRegion(target, size, alignof(T));
        if constexpr (std::is_arithmetic_v<T>)
        {
            if (m_Options.swapBytes && sizeof(T) > 1)
                for (uint32_t i = 0; i < count; ++i)
                    WriteValue(start + sizeof(T) * i, target + i, sizeof(T));
            else
                std::memcpy(m_Output.data() + start, target, size);
            m_Regions.pop_back();
            WriteSlot(slot, m_Options.eliminateDuplicates ? MergeWithEarlierRun(start, size, alignof(T)) : start);
        }
        else
        {
            // Records without pointers in native order go as one block.
            if (!m_Options.swapBytes && !BlobRecordHasPointers<T>())
                std::memcpy(m_Output.data() + start, target, size);
            else
                for (uint32_t i = 0; i < count; ++i)
                    Transfer(target[i]);
            m_Regions.pop_back();
            WriteSlot(slot, start);
        }
    }

private:
    struct Region
    {
        size_t start;
        const uint8_t* source;
        size_t size;
    };

    // Appends `size` zero bytes for the record at `source` at the blob's end
    // rounded up to `alignment`, zeroing the gap; answers the region's start.
    size_t PushRegion(const void* source, size_t size, size_t alignment);
    // The blob position of `field` inside the region being walked.
    size_t PositionOf(const void* field) const;
    // One value at `position`, byte-swapped when the options ask.
    void WriteValue(size_t position, const void* value, size_t size);
    // Writes the slot at `slot` aimed at `target` (0 when they are equal).
    void WriteSlot(size_t slot, size_t target);
    // The start of an identical earlier run (the blob cut back to `start`),
    // or `start`.
    size_t MergeWithEarlierRun(size_t start, size_t size, size_t alignment);

    dynamic_array<uint8_t>& m_Output;
    BlobBuilderOptions m_Options;
    dynamic_array<Region> m_Regions;
};

template<>
struct IsBlobLayoutPass<BlobBuilder> : std::true_type
{
};

// Explicit instantiation of a blob record's transfer for the builder and the
// size pass, beside INSTANTIATE_TEMPLATE_TRANSFER.
#define INSTANTIATE_BLOB_LAYOUT_TRANSFER(CLASS)                                                                        \
    template void CLASS::Transfer<BlobBuilder>(BlobBuilder&);                                                          \
    template void CLASS::Transfer<BlobSizer>(BlobSizer&);                                                              \
    template void CLASS::Transfer<BlobPointerProbe>(BlobPointerProbe&);
