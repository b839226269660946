#pragma once

// Bit-packed number arrays of compressed meshes and compressed rotation
// curves, all stored as "PackedBitVector":
// - PackedIntVector: unsigned integers with as many bits as the largest needs;
// - PackedFloatVector: floats quantised between a start and a range;
// - PackedQuatVector: unit quaternions in 32 bits each (the largest component
//   dropped, its index and sign in 3 flag bits, the others in 9, 10 and 10
//   bits).
//
// The bits of the items follow each other without padding; an item's bits go
// from its least significant bit upward, filling each byte from its least
// significant free bit. m_Data has (items x bits + 7) / 8 bytes.
//
// Stored forms, in order: integers "m_NumItems", "m_Data", align,
// "m_BitSize", align; floats "m_NumItems", "m_Range", "m_Start", "m_Data",
// align, "m_BitSize", align; quaternions "m_NumItems", "m_Data", align.
//
// The stored items come from game files: every unpacking first checks the
// bit size (at most 32) and that items x bits (in 64 bits) fit the stored
// bytes and the caller's range, logs an error and writes nothing otherwise.
//
// Threading: plain values; one writer at a time.
//
// Where the pieces live (packed bit vectors):
// Runtime/Meshes/PackedBitVector.h; the compressed mesh record with its
// compression and decode: CompressedMesh.h (over the mesh's parts,
// `MeshCompressionData`); compressed rotation curves of animation clips:
// CompressedRotationCurve.h, in orvex_meshes below the animation code that
// will call it. Checked from outside by
// tests/Runtime/Meshes/packed_vector_check.py.

#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

// Bytes that `itemCount` items of `bitSize` bits take.
inline uint64_t PackedBitVectorByteCount(uint64_t itemCount, uint64_t bitSize)
{
    return (itemCount * bitSize + 7) / 8;
}

class PackedIntVector
{
public:
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemGeometry};
    uint8_t m_BitSize = 0;

    // Packs `count` values with the bits the largest needs.
    void PackInts(const uint32_t* values, uint32_t count);
    void PackInts(const uint16_t* values, uint32_t count);

    // Whether the stored bytes hold the items (logs an error naming `what`
    // otherwise).
    bool CheckStorage(const char* what) const;
    // Unpacks all items into `out`, which has room for `capacity`; false
    // (with an error) when they do not fit or the storage is corrupt.
    bool UnpackInts(uint32_t* out, uint32_t capacity, const char* what) const;
    bool UnpackInts(uint16_t* out, uint32_t capacity, const char* what) const;
    // Unpacks the first min(count, m_NumItems) items and returns how many
    // (0 with an error when the storage is corrupt). Items of 0 bits take no
    // stored bytes: callers that need only a prefix read only that.
    uint32_t UnpackFirstInts(uint32_t* out, uint32_t count, const char* what) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "PackedBitVector"; }
};

class PackedFloatVector
{
public:
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data{kMemGeometry};
    uint8_t m_BitSize = 0;

    // Packs `chunkCount` chunks of `itemsPerChunk` floats, chunks `chunkStride`
    // bytes apart, with `bitSize` bits; `adjustBitSize` adds ceil(log2(range))
    // bits for a range above 1.
    void PackFloats(const float* data, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t chunkCount,
                    int32_t bitSize, bool adjustBitSize);

    bool CheckStorage(const char* what) const;
    // Unpacks `chunkCount` chunks (-1: m_NumItems / itemsPerChunk) of
    // `itemsPerChunk` items from item `firstItem` on into chunks
    // `chunkStride` bytes apart; false (with an error) when the items lie
    // outside the stored ones or the storage is corrupt.
    bool UnpackFloats(float* out, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t firstItem,
                      int32_t chunkCount, const char* what) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "PackedBitVector"; }
};

class PackedQuatVector
{
public:
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemGeometry};

    void PackQuats(const Quaternionf* values, uint32_t count);

    bool CheckStorage(const char* what) const;
    // Unpacks all items into `out` (room for `capacity`).
    bool UnpackQuats(Quaternionf* out, uint32_t capacity, const char* what) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "PackedBitVector"; }
};
