/*
 * Packs integers, floats and quaternions into a continuous bit stream and unpacks them again.
 * Packing picks a width per item, sizes a zeroed byte array and ORs the codes in with WriteBits.
 * Unpacking runs CheckStorage first, because the bit readers do no bounds checks of their own, and
 * then decodes through BitStreamReader for integers and floats or ReadBits for quaternions. The
 * pack and unpack loops must agree on widths and item order, since the stream has no markers
 * between items.
 */
#include "Runtime/Meshes/PackedBitVector.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
constexpr uint32_t kMaxBitSize = 32;
// Flag bits, then two components of 10 bits and the one after the largest of 9.
constexpr uint32_t kQuatBits = 32;

// Writes the low `bits` bits of `value` at bit `position` (the bytes are
// zero where the value goes).
void WriteBits(uint8_t* data, uint64_t position, uint32_t bits, uint64_t value)
{
    // Each pass fills what is left of one byte. Writing the 5-bit value 22 (binary 10110) at
    // position 6 puts its low bits 10 into bits 6 and 7, then the remaining 101 into bits 0 to 2
    // of the next byte.
    while (bits > 0)
    {
        const uint32_t shift = uint32_t(position & 7);
        const uint32_t take = bits < 8 - shift ? bits : 8 - shift;
        data[position >> 3] |= uint8_t((value & ((1u << take) - 1)) << shift);
        value >>= take;
        position += take;
        bits -= take;
    }
}

// Reads `bits` bits (at most 32) from bit `position`; the bytes have been
// checked to hold them.
uint32_t ReadBits(const uint8_t* data, uint64_t position, uint32_t bits)
{
    uint64_t value = 0;
    uint32_t done = 0;
    while (done < bits)
    {
        const uint32_t shift = uint32_t(position & 7);
        const uint32_t take = bits - done < 8 - shift ? bits - done : 8 - shift;
        // The piece is widened before the shift, and lands above the bits already gathered,
        // mirroring the low-to-high order of WriteBits.
        value |= uint64_t((data[position >> 3] >> shift) & ((1u << take) - 1)) << done;
        position += take;
        done += take;
    }
    return uint32_t(value);
}

// Sequential reads of values from bit `position` on. The 64-bit window is
// refilled a word at a time while eight whole bytes remain before `size`,
// then byte by byte, so no byte at or past `size` is read. A word refill ORs
// in the bytes after the ones it counts as well; the next refill ORs the same
// bytes at the same places, so they do no harm.
class BitStreamReader
{
public:
    BitStreamReader(const uint8_t* data, uint64_t size, uint64_t position)
        : m_Data(data), m_Size(size), m_Byte(position >> 3)
    {
        const uint32_t skip = uint32_t(position & 7);
        if (skip != 0)
        {
            // A start inside a byte loads only that byte's remaining high bits. Item 3 at 10 bits
            // starts at bit 30, so byte 3 is shifted down by 6 and 2 bits are held.
            m_Window = uint64_t(m_Data[m_Byte++]) >> skip;
            m_Held = 8 - skip;
        }
    }
    uint32_t Read(uint32_t bits) { return bits == 0 ? 0 : Read(bits, (uint64_t(1) << bits) - 1); }
    // `bits` (1 to 32) with its mask, for loops over values of one width.
    uint32_t Read(uint32_t bits, uint64_t mask)
    {
        if (m_Held < bits)
            Refill(bits);
        // The window's lowest bits are the next ones in the stream. Bits above m_Held may already
        // be filled by a word refill, so the mask decides what belongs to this value.
        const uint32_t value = uint32_t(m_Window & mask);
        m_Window >>= bits;
        m_Held -= bits;
        return value;
    }

private:
    void Refill(uint32_t bits)
    {
        // Refill is entered with m_Held below `bits`, so at most 31, and the shift by m_Held stays
        // within 64 bits. Loading a whole word matches the stream's byte order on little-endian
        // hosts.
        if (m_Byte + 8 <= m_Size)
        {
            uint64_t word;
            std::memcpy(&word, m_Data + m_Byte, sizeof(word));
            m_Window |= word << m_Held;
            // Only whole bytes that fit are counted, and at most 63 bits are held. With 5 bits
            // held, 58 >> 3 counts 7 bytes and leaves 61 held; the result is at least 56, enough
            // for any width up to 32.
            const uint32_t taken = (63 - m_Held) >> 3;
            m_Byte += taken;
            m_Held += taken * 8;
            return;
        }
        // Near the end, bytes are taken singly and only as needed. Nothing compares m_Byte with
        // m_Size here: the caller must have checked that the requested items are stored.
        while (m_Held < bits)
        {
            m_Window |= uint64_t(m_Data[m_Byte++]) << m_Held;
            m_Held += 8;
        }
    }

    const uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Byte;
    uint64_t m_Window = 0;
    uint32_t m_Held = 0;
};

uint64_t MaxValue(uint32_t bits)
{
    // The shift is done in 64 bits so that a width of 32 gives 4294967295. A width of 0 gives 0.
    return (uint64_t(1) << bits) - 1;
}

bool CheckBits(uint32_t numItems, uint32_t bitSize, uint32_t storedBytes, const char* what)
{
    ORVEX_ERROR_RETURN(bitSize <= kMaxBitSize, false, "Corrupt packed bit vector %s: %u bits per item (at most 32)",
                       what, bitSize);
    // The size is computed in 64 bits, so a damaged item count cannot wrap to a small number and
    // pass. More stored bytes than needed are accepted.
    const uint64_t needed = PackedBitVectorByteCount(numItems, bitSize);
    ORVEX_ERROR_RETURN(needed <= storedBytes, false,
                       "Corrupt packed bit vector %s: %u items of %u bits need %llu bytes where %u are stored", what,
                       numItems, bitSize, static_cast<unsigned long long>(needed), storedBytes);
    return true;
}

void SizeZeroed(dynamic_array<uint8_t>& data, uint64_t bytes)
{
    // Clearing first makes every byte a new, zero-initialised element when the array is resized.
    // WriteBits only ORs, so leftover bytes would corrupt the codes.
    data.clear();
    data.resize_initialized(uint32_t(bytes));
}

template<class T>
void PackIntValues(PackedIntVector& vector, const T* values, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = values[i] > largest ? values[i] : largest;
    uint32_t bits = 0;
    // Counts the bits up to the highest one set: for 5, shifting by 2 leaves 1 and shifting by 3
    // leaves 0, so 3 bits are used. Empty or all-zero input gets width 0 and no data bytes.
    while (bits < kMaxBitSize && (uint64_t(largest) >> bits) != 0)
        ++bits;
    vector.m_NumItems = count;
    vector.m_BitSize = uint8_t(bits);
    SizeZeroed(vector.m_Data, PackedBitVectorByteCount(count, bits));
    for (uint32_t i = 0; i < count && bits != 0; ++i)
        WriteBits(vector.m_Data.data(), uint64_t(i) * bits, bits, values[i]);
}

template<class T>
void ReadIntValues(const PackedIntVector& vector, T* out, uint32_t count)
{
    const uint32_t bits = vector.m_BitSize;
    // Width 0 means every packed value was 0, so the output is filled without touching the data
    // array.
    if (bits == 0)
    {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = T(0);
        return;
    }
    BitStreamReader reader(vector.m_Data.data(), vector.m_Data.size(), 0);
    const uint64_t mask = MaxValue(bits);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = T(reader.Read(bits, mask));
}

template<class T>
bool UnpackIntValues(const PackedIntVector& vector, T* out, uint32_t capacity, const char* what)
{
    if (!vector.CheckStorage(what))
        return false;
    // The storage check alone does not limit the count, because items of 0 bits need no bytes.
    // This comparison is what protects `out`.
    ORVEX_ERROR_RETURN(vector.m_NumItems <= capacity, false,
                       "Corrupt packed bit vector %s: %u items where %u are expected", what, vector.m_NumItems,
                       capacity);
    ReadIntValues(vector, out, vector.m_NumItems);
    return true;
}

// NaN clamps to 0, so every quantised value converts to an integer.
float Clamp01(float value)
{
    // A NaN fails the first comparison and takes the final 0 branch; reordering the tests could
    // let it through.
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}
} // namespace

void PackedIntVector::PackInts(const uint32_t* values, uint32_t count)
{
    PackIntValues(*this, values, count);
}

void PackedIntVector::PackInts(const uint16_t* values, uint32_t count)
{
    PackIntValues(*this, values, count);
}

bool PackedIntVector::CheckStorage(const char* what) const
{
    return CheckBits(m_NumItems, m_BitSize, m_Data.size(), what);
}

bool PackedIntVector::UnpackInts(uint32_t* out, uint32_t capacity, const char* what) const
{
    return UnpackIntValues(*this, out, capacity, what);
}

bool PackedIntVector::UnpackInts(uint16_t* out, uint32_t capacity, const char* what) const
{
    return UnpackIntValues(*this, out, capacity, what);
}

uint32_t PackedIntVector::UnpackFirstInts(uint32_t* out, uint32_t count, const char* what) const
{
    if (!CheckStorage(what))
        return 0;
    // A count larger than the vector is cut down rather than reported, so callers must use the
    // returned number to know how much of `out` was written.
    const uint32_t read = count < m_NumItems ? count : m_NumItems;
    ReadIntValues(*this, out, read);
    return read;
}

template<class TransferFunction>
void PackedIntVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    // The byte array can end at any offset, so the stream is aligned again before the next field,
    // and once more after the single-byte width. The field order is the stored format.
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

// Works in two passes: the first finds the smallest and largest value, which fix the start, range
// and width; the second writes each value as a fraction of that range. The chunk stride is in
// bytes, so a channel can be packed straight out of interleaved vertices.
void PackedFloatVector::PackFloats(const float* data, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t chunkCount,
                                   int32_t bitSize, bool adjustBitSize)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    float smallest = INFINITY;
    float largest = -INFINITY;
    for (uint32_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        const float* values = reinterpret_cast<const float*>(bytes + uint64_t(chunk) * chunkStride);
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
        {
            // A NaN fails both comparisons and so does not affect the range; among ordinary values
            // it is later stored as code 0, which decodes to m_Start.
            smallest = values[i] < smallest ? values[i] : smallest;
            largest = values[i] > largest ? values[i] : largest;
        }
    }
    const uint64_t count = uint64_t(itemsPerChunk) * chunkCount;
    // Without items the limits are still infinite, so they are replaced before they reach the
    // stored fields.
    if (count == 0)
        smallest = largest = 0.0f;
    m_Start = smallest;
    m_Range = largest - smallest;
    if (adjustBitSize && m_Range > 0.0f)
    {
        // Keeps the step between codes roughly constant as the range changes. With 10 bits
        // requested, a range of 6 adds 3 for a width of 13, while a range of 0.25 adds -2 for a
        // width of 8.
        const float extra = std::ceil(std::log2(m_Range));
        // The extra is capped while still a float, because an infinite range gives an infinite
        // logarithm that has no integer conversion.
        bitSize += extra < float(kMaxBitSize) ? int32_t(extra) : int32_t(kMaxBitSize);
    }
    bitSize = bitSize < 0 ? 0 : (bitSize > int32_t(kMaxBitSize) ? int32_t(kMaxBitSize) : bitSize);
    // Constant data needs no codes, since m_Start holds the value. This also keeps a zero range
    // out of the division below.
    if (largest == smallest)
        bitSize = 0;
    const uint32_t bits = uint32_t(bitSize);
    m_NumItems = uint32_t(count);
    m_BitSize = uint8_t(bits);
    SizeZeroed(m_Data, PackedBitVectorByteCount(count, bits));
    if (bits == 0)
        return;

    const uint64_t maxValue = MaxValue(bits);
    const float scale = float(maxValue);
    uint64_t position = 0;
    for (uint32_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        const float* values = reinterpret_cast<const float*>(bytes + uint64_t(chunk) * chunkStride);
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
        {
            // Adding 0.5 rounds to the nearest code. With start 0, range 10 and 8 bits, the value
            // 5 becomes 127.5 + 0.5 = 128, which unpacks to about 5.02.
            const float normalized = Clamp01((values[i] - m_Start) / m_Range);
            const float quantized = scale * normalized + 0.5f;
            // At 32 bits the float scale rounds up past the largest value.
            const uint64_t value = quantized >= float(maxValue) ? maxValue : uint64_t(quantized);
            WriteBits(m_Data.data(), position, bits, value);
            position += bits;
        }
    }
}

bool PackedFloatVector::CheckStorage(const char* what) const
{
    return CheckBits(m_NumItems, m_BitSize, m_Data.size(), what);
}

bool PackedFloatVector::UnpackFloats(float* out, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t firstItem,
                                     int32_t chunkCount, const char* what) const
{
    if (!CheckStorage(what))
        return false;
    ORVEX_ERROR_RETURN(itemsPerChunk != 0, false, "Corrupt packed bit vector %s: no items per chunk", what);
    // A negative count means all whole chunks: 10 items at 3 per chunk give 3 chunks, and the last
    // item is not read.
    const uint64_t chunks = chunkCount < 0 ? m_NumItems / itemsPerChunk : uint64_t(chunkCount);
    // Summed in 64 bits so that a large first item or chunk count cannot wrap past the check
    // below.
    const uint64_t end = uint64_t(firstItem) + chunks * itemsPerChunk;
    ORVEX_ERROR_RETURN(end <= m_NumItems, false,
                       "Corrupt packed bit vector %s: items %u to %llu are read where %u are stored", what, firstItem,
                       static_cast<unsigned long long>(end), m_NumItems);
    const uint32_t bits = m_BitSize;
    // One code step in value units. Width 0 is kept out of the division because its largest code
    // is 0; that case is written from m_Start alone.
    const float scale = bits == 0 ? m_Range : m_Range / float(MaxValue(bits));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
    if (chunks == 0)
        return true;
    if (bits == 0)
    {
        for (uint64_t chunk = 0; chunk < chunks; ++chunk)
        {
            // Only itemsPerChunk floats are written per stride, so other channels interleaved
            // between the chunks keep their contents.
            float* values = reinterpret_cast<float*>(bytes + chunk * chunkStride);
            for (uint32_t i = 0; i < itemsPerChunk; ++i)
                values[i] = m_Start;
        }
        return true;
    }
    // All items share one width, so any first item can be reached directly by its bit offset.
    BitStreamReader reader(m_Data.data(), m_Data.size(), uint64_t(firstItem) * bits);
    const uint64_t mask = MaxValue(bits);
    // A local copy: the output may alias this vector as far as the compiler
    // knows, which would reload the start after every store.
    const float start = m_Start;
    for (uint64_t chunk = 0; chunk < chunks; ++chunk)
    {
        float* values = reinterpret_cast<float*>(bytes + chunk * chunkStride);
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
            values[i] = start + scale * float(reader.Read(bits, mask));
    }
    return true;
}

template<class TransferFunction>
void PackedFloatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Range, "m_Range");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

// Expects unit quaternions, because the dropped component is rebuilt from the other three. Each
// takes 3 + 9 + 10 + 10 = 32 bits, so every quaternion starts on a 4-byte boundary.
void PackedQuatVector::PackQuats(const Quaternionf* values, uint32_t count)
{
    m_NumItems = count;
    SizeZeroed(m_Data, uint64_t(count) * 4);
    uint64_t position = 0;
    for (uint32_t q = 0; q < count; ++q)
    {
        const float components[4] = {values[q].x, values[q].y, values[q].z, values[q].w};
        // Dropping the largest component keeps its rebuilding by square root accurate. On a tie
        // the lower index wins, and the decoder follows the stored index.
        uint32_t largest = 0;
        for (uint32_t k = 1; k < 4; ++k)
            if (std::fabs(components[k]) > std::fabs(components[largest]))
                largest = k;
        // The low two bits hold the index and the third the sign: a negative z as the largest
        // gives 2 | 4 = 6.
        const uint32_t flags = largest | (components[largest] < 0.0f ? 4u : 0u);
        WriteBits(m_Data.data(), position, 3, flags);
        position += 3;
        for (uint32_t k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            // The component after the largest, wrapping from w to x, gets 9 bits. If w is the
            // largest, x takes 9 bits and y and z take 10 each. UnpackQuats repeats this choice
            // and must change with it.
            const uint32_t bits = k == ((largest + 1) & 3) ? 9 : 10;
            // Maps -1..1 onto the code range, and the conversion below drops the fraction: 0 in 10
            // bits gives 511.5, stored as 511, which decodes to about -0.001.
            const float scaled = float(MaxValue(bits)) * Clamp01((components[k] + 1.0f) * 0.5f);
            WriteBits(m_Data.data(), position, bits, uint64_t(scaled));
            position += bits;
        }
    }
}

bool PackedQuatVector::CheckStorage(const char* what) const
{
    // The width is fixed and not part of the stored form, so the constant stands in for m_BitSize.
    return CheckBits(m_NumItems, kQuatBits, m_Data.size(), what);
}

bool PackedQuatVector::UnpackQuats(Quaternionf* out, uint32_t capacity, const char* what) const
{
    if (!CheckStorage(what))
        return false;
    ORVEX_ERROR_RETURN(m_NumItems <= capacity, false, "Corrupt packed bit vector %s: %u items where %u are expected",
                       what, m_NumItems, capacity);
    uint64_t position = 0;
    for (uint32_t q = 0; q < m_NumItems; ++q)
    {
        const uint32_t flags = ReadBits(m_Data.data(), position, 3);
        position += 3;
        const uint32_t largest = flags & 3;
        float components[4];
        float sum = 0.0f;
        for (uint32_t k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const uint32_t bits = k == ((largest + 1) & 3) ? 9 : 10;
            const uint32_t raw = ReadBits(m_Data.data(), position, bits);
            position += bits;
            // Inverts the packing map: 10-bit code 0 gives -1 and code 1023 gives 1023 / 511.5 - 1
            // = 1.
            components[k] = float(raw) / (float(MaxValue(bits)) / 2.0f) - 1.0f;
            sum += components[k] * components[k];
        }
        // Damaged data can put the three small components outside the unit
        // sphere: the largest is then 0 rather than not a number.
        const float rest = 1.0f - sum;
        // Unit length supplies the missing component: three values of 0.5 sum to 0.75 in squares,
        // leaving sqrt(0.25) = 0.5. The root is never negative, so the sign comes from the flag.
        components[largest] = rest > 0.0f ? std::sqrt(rest) : 0.0f;
        if ((flags & 4) != 0)
            components[largest] = -components[largest];
        out[q] = Quaternionf(components[0], components[1], components[2], components[3]);
    }
    return true;
}

template<class TransferFunction>
void PackedQuatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(PackedIntVector)
INSTANTIATE_TEMPLATE_TRANSFER(PackedFloatVector)
INSTANTIATE_TEMPLATE_TRANSFER(PackedQuatVector)
