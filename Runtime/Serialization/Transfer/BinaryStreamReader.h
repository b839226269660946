#pragma once

// The fast reading kinds: values move straight from the cached reader's block
// into the object, with no names and no lookups. BinaryStreamReader reads
// native (little-endian) data, BinaryStreamReaderSwapped data stored in the
// opposite byte order (every multi-byte value is reversed after the copy, so
// the inline and the slow path swap alike).
//
// Counts, lengths and byte-block sizes come from the data. One whose bytes
// cannot fit in what is left of the object's range is refused: the cursor
// reports the corrupt-file error, the container stays empty and the pass goes
// on (reading zeros from then on).
//
// Usage: bind GetCachedReader() with InitRead, run the routine, then End
// gives the position after the object.
//
// Threading: one pass on one thread.
//
// A count is checked as count x element size (1 byte for elements that do not
// move as a block); the error is reported once. TypelessData of size 0 is
// neither read nor padded by any binary kind (BinaryStreamWriter leaves out
// its padding too, so a write reads back at the same positions).

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamKind.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

// Reverses the bytes of a 2-, 4- or 8-byte value; 1-byte values stay.
template<class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "basic values only");
    if constexpr (sizeof(T) == 2)
    {
        uint16_t bits;
        std::memcpy(&bits, &value, 2);
        bits = __builtin_bswap16(bits);
        std::memcpy(&value, &bits, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        bits = __builtin_bswap32(bits);
        std::memcpy(&value, &bits, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        bits = __builtin_bswap64(bits);
        std::memcpy(&value, &bits, 8);
    }
}

template<bool kSwapBytes>
class BinaryStreamReaderKind : public TransferBase,
                               public BinaryStreamKind<BinaryStreamReaderKind<kSwapBytes>, BufferedFileReader>
{
    typedef BinaryStreamKind<BinaryStreamReaderKind<kSwapBytes>, BufferedFileReader> Kind;
    using Kind::m_Cache;

public:
    explicit BinaryStreamReaderKind(TransferFlags flags = 0, void* userData = nullptr, MemoryLabel label = kMemDefault)
        : TransferBase(kSwapBytes ? (flags | kTransferSwapBytes) : flags, userData, label)
    {
    }

    static constexpr bool IsReading() { return true; }

    BufferedFileReader& GetCachedReader() { return m_Cache; }

    template<class T>
    void TransferBasicData(T& data)
    {
        m_Cache.ReadValue(data);
        if constexpr (kSwapBytes)
            SwapEndianBytes(data);
    }

    template<class C>
    void TransferSTLStyleArray(C& container, TransferMetaFlags meta);

    // The body of a "PPtr<...>" field: file id (4 bytes) and path id (8).
    void TransferObjectReference(int32_t& instanceID);
    // A raw byte block: its size (refused when larger than the bytes left),
    // then its bytes (skipped when `data` is null) and padding to 4; a size
    // of 0 reads nothing more.
    void TransferTypelessDataSize(uint32_t& size, const char* name, TransferMetaFlags meta);
    void TransferTypelessDataBytes(uint32_t size, void* data);

    void ReadDirect(void* dst, size_t size) { m_Cache.ReadDirect(dst, size); }
    void Skip(int64_t count) { m_Cache.Skip(count); }

    // True when `count` elements of at least `elementBytes` each fit in the
    // rest of the object's range; otherwise reports the corrupt-file error.
    bool AcceptCount(uint32_t count, size_t elementBytes);
};

typedef BinaryStreamReaderKind<false> BinaryStreamReader;
typedef BinaryStreamReaderKind<true> BinaryStreamReaderSwapped;
extern template class BinaryStreamReaderKind<false>;
extern template class BinaryStreamReaderKind<true>;

template<bool kSwapBytes>
template<class C>
void BinaryStreamReaderKind<kSwapBytes>::TransferSTLStyleArray(C& container, TransferMetaFlags)
{
    typedef SerializeTraits<C> Traits;
    typedef typename Traits::value_type Element;
    typedef SerializeTraits<Element> ElementTraits;

    int32_t stored = 0;
    TransferBasicData(stored);
    uint32_t count = static_cast<uint32_t>(stored);
    // Every element takes at least one byte; block elements their own size.
    if (!AcceptCount(count, ElementTraits::kIsBlockCopyable ? sizeof(Element) : 1))
        count = 0;
    Traits::ResizeForRead(container, count, m_MemLabel);
    if (count == 0)
        return;
    Element* elements = Traits::Data(container);
    // Bools are read one by one: a stored byte is not a bool as it is.
    if constexpr (ElementTraits::kIsBlockCopyable && !std::is_same_v<Element, bool> &&
                  (!kSwapBytes || ElementTraits::kIsBasicType))
    {
        m_Cache.ReadDirect(elements, size_t(count) * sizeof(Element));
        if constexpr (kSwapBytes && sizeof(Element) > 1)
            for (uint32_t i = 0; i < count; ++i)
                SwapEndianBytes(elements[i]);
    }
    else
    {
        for (uint32_t i = 0; i < count; ++i)
            ElementTraits::Transfer(elements[i], *this);
    }
}
