/*
 * Turns a byte stream into an aligned occlusion block in this machine's byte order, judges whether
 * a block can be used, and answers small lookups from it. Loading reads the head first, since the
 * length there sizes the allocation, then fills the block and swaps its words if the status
 * function reports the other byte order. Freeing relies on the distance word that loading stores
 * in front of the block. The light-direction functions work in two steps: a direction becomes a
 * cube cell, and that cell with an object index selects a bit or a 4-bit code in the block.
 */
#include "Runtime/Occlusion/OcclusionData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

using namespace occlusion;

namespace
{
// The head: magic and version, reserved, total length.
constexpr uint32_t kHeadBytes = 12;
// Room for the distance word and the move to the 16-byte boundary.
constexpr uint32_t kBlockSlack = 20;

uint32_t ByteSwap(uint32_t value)
{
    return __builtin_bswap32(value);
}

// Takes the address the allocation returned, not the block start, which lies some bytes after it.
void ReleaseAllocation(void* allocation, OcclusionBlockAllocator* allocator)
{
    if (allocator != nullptr)
        allocator->Release(allocation);
    else
        ORVEX_FREE(kMemCulling, allocation);
}
} // namespace

uint32_t OcclusionMemoryReader::Read(void* destination, uint32_t count)
{
    const uint32_t taken = std::min(count, m_Remaining);
    if (destination != nullptr && taken != 0)
        std::memcpy(destination, m_Bytes, taken);
    m_Bytes += taken;
    m_Remaining -= taken;
    return taken;
}

OcclusionDataHeader* LoadOcclusionDataBlock(OcclusionDataReader& reader, OcclusionBlockAllocator* allocator)
{
    uint32_t head[3];
    if (reader.Read(head, kHeadBytes) != kHeadBytes)
        return nullptr;
    // The length must be read in the right byte order before anything is allocated. In the other
    // order a first word 0xD6000012 arrives as 0x120000D6; swapping its low half gives 0xD6000000,
    // whose top half is the magic.
    uint32_t total;
    if ((head[0] >> 16) == kMagic)
        total = head[2];
    else if (ByteSwap(head[0] & 0xFFFF) >> 16 == kMagic)
        total = ByteSwap(head[2]);
    else
        return nullptr;
    // The stored length decides the allocation: at least a header, at most
    // the head and what the reader still holds.
    if (total < kHeaderSize || uint64_t(total) > uint64_t(kHeadBytes) + reader.Remaining())
        return nullptr;

    const size_t size = size_t(total) + kBlockSlack;
    void* allocation =
        allocator != nullptr ? allocator->Allocate(size, 0) : ORVEX_MALLOC_ALIGNED_NULL(kMemCulling, size, 16);
    if (allocation == nullptr)
        return nullptr;
    // Adding 20 and rounding down puts the start 5 to 20 bytes into the allocation, so the
    // distance word fits in front and the block still fits behind. An allocation already on a
    // 16-byte boundary gives a distance of 16.
    uint8_t* start =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(allocation) + kBlockSlack) & ~uintptr_t(15));
    const uint32_t back = uint32_t(start - static_cast<uint8_t*>(allocation));
    std::memcpy(start - 4, &back, sizeof(back));
    // The reader has already moved past the head, so it is copied from the local words and only
    // the rest is read.
    std::memcpy(start, head, kHeadBytes);
    if (reader.Read(start + kHeadBytes, total - kHeadBytes) != total - kHeadBytes)
    {
        ReleaseAllocation(allocation, allocator);
        return nullptr;
    }

    OcclusionDataHeader* block = reinterpret_cast<OcclusionDataHeader*>(start);
    // The swap covers the head too, so the magic and length read correctly afterwards. Version is
    // not a reason for refusal here; callers learn of an old or new one from
    // GetOcclusionDataStatus.
    if (GetOcclusionDataStatus(block) == kOcclusionDataSwapped)
        for (uint32_t i = 0; i < total / 4; ++i)
        {
            uint32_t word;
            std::memcpy(&word, start + i * 4, 4);
            word = ByteSwap(word);
            std::memcpy(start + i * 4, &word, 4);
        }
    const uint32_t first = HeaderWord(block, kHeaderMagicVersion);
    if (first == kDeadBlock || (first & 0xFFFF) <= 1 || HeaderWord(block, kHeaderTotalLength) <= total)
        return block;
    ReleaseAllocation(allocation, allocator);
    return nullptr;
}

// The allocator must be the one given at loading, because the block does not record where its
// memory came from.
void FreeOcclusionDataBlock(OcclusionDataHeader* block, OcclusionBlockAllocator* allocator)
{
    if (block == nullptr)
        return;
    uint8_t* start = reinterpret_cast<uint8_t*>(block);
    const uint32_t back = LoadWord(start - 4);
    ReleaseAllocation(start - back, allocator);
}

void FreeOcclusionData(OcclusionDataHeader* block)
{
    FreeOcclusionDataBlock(block, nullptr);
}

int32_t GetOcclusionWordStatus(uint32_t firstWord)
{
    if ((firstWord >> 16) != kMagic)
        return (((firstWord >> 8) & 0xFF) | ((firstWord & 0xFF) << 8)) == kMagic ? kOcclusionDataSwapped
                                                                                 : kOcclusionDataBadMagic;
    const uint32_t version = firstWord & 0xFFFF;
    if (version > kVersion)
        return kOcclusionDataNewVersion;
    if (version < kVersion)
        return kOcclusionDataOldVersion;
    return kOcclusionDataUsable;
}

int32_t GetOcclusionDataStatus(const OcclusionDataHeader* block)
{
    if (block == nullptr)
        return kOcclusionDataNull;
    // Misalignment is reported only for a block that is otherwise usable; any other status takes
    // precedence.
    const int32_t status = GetOcclusionWordStatus(HeaderWord(block, kHeaderMagicVersion));
    if (status == kOcclusionDataUsable && (reinterpret_cast<uintptr_t>(block) & 15) != 0)
        return kOcclusionDataUnaligned;
    return status;
}

int32_t GetOcclusionDataSize(const OcclusionDataHeader* block)
{
    if (block == nullptr || HeaderWord(block, kHeaderMagicVersion) == kDeadBlock)
        return 0;
    return int32_t(HeaderWord(block, kHeaderTotalLength));
}

int32_t GetStaticObjectCount(const OcclusionDataHeader* block)
{
    return block != nullptr ? int32_t(HeaderWord(block, kHeaderStaticObjectCount)) : 0;
}

int32_t GetStaticObjectUserId(const OcclusionDataHeader* block, int32_t object)
{
    // The sign is tested before the cast, which would turn a negative index into a large unsigned
    // one.
    if (block == nullptr || HeaderWord(block, kHeaderNoUserIds) != 0 || object < 0 ||
        uint32_t(object) >= HeaderWord(block, kHeaderStaticObjectCount))
        return -1;
    const uint8_t* ids = HeaderPart(block, kHeaderObjectUserIds);
    return ids != nullptr ? int32_t(LoadWord(ids + size_t(object) * 4)) : -1;
}

int32_t GetOcclusionPortalCount(const OcclusionDataHeader* block)
{
    return block != nullptr ? int32_t(HeaderWord(block, kHeaderPortalCount)) : 0;
}

int32_t GetOcclusionPortalUserId(const OcclusionDataHeader* block, int32_t portal)
{
    if (block == nullptr || portal < 0 || uint32_t(portal) >= HeaderWord(block, kHeaderPortalCount))
        return -1;
    const uint8_t* ids = HeaderPart(block, kHeaderPortalUserIds);
    return ids != nullptr ? int32_t(LoadWord(ids + size_t(portal) * 4)) : -1;
}

LightDirectionCell GetLightDirectionCell(float x, float y, float z)
{
    const float v[3] = {x, y, z};
    LightDirectionCell cell;
    // Without a largest component the scale below would divide by zero.
    if (x == 0.0f && y == 0.0f && z == 0.0f)
        return cell;
    int32_t k = 0;
    for (int32_t axis = 1; axis < 3; ++axis)
        if (std::fabs(v[axis]) > std::fabs(v[k]))
            k = axis;
    // The face axes: (y, z) for x, (z, x) for y, (x, y) for z.
    const int32_t k1 = k == 0 ? 1 : (k == 1 ? 2 : 0);
    const int32_t k2 = k == 0 ? 2 : (k == 1 ? 0 : 1);
    // Maps the face coordinates from -1..1 to 0..16. For (0.5, -1, 0.25) the axis is y, the face
    // 2, u = 0.25 * 8 + 8 = 10, w = 0.5 * 8 + 8 = 12, and the cell 2 * 256 + 12 * 16 + 10 = 714.
    const float scale = 8.0f / std::fabs(v[k]);
    cell.face = 2 * k + (v[k] >= 0.0f ? 1 : 0);
    cell.u = std::clamp(TruncateToInt(v[k1] * scale + 8.0f), 0, 15);
    cell.w = std::clamp(TruncateToInt(v[k2] * scale + 8.0f), 0, 15);
    cell.cell = cell.face * int32_t(kLightFaceCells) + cell.w * 16 + cell.u;
    return cell;
}

bool GetLightDirectionBit(const OcclusionDataHeader* block, uint32_t object, const LightDirectionCell& cell)
{
    const uint8_t* bits = HeaderPart(block, kHeaderLightData);
    // Each cell has a row of one bit per static object: with 1000 objects, cell 714 and object 5
    // give bit 714005. The product is taken in 64 bits because 1536 rows can pass 32 bits with a
    // few million objects.
    const uint64_t bit = uint64_t(uint32_t(cell.cell)) * HeaderWord(block, kHeaderStaticObjectCount) + object;
    return bits != nullptr && ReadPackedBits(bits, bit, 1) != 0;
}

uint16_t GetLightDirectionLimit(const OcclusionDataHeader* block, uint32_t object, const LightDirectionCell& cell)
{
    const uint8_t* records = HeaderPart(block, kHeaderLightRecords);
    const uint8_t* codes = HeaderPart(block, kHeaderLightData);
    const uint8_t* table = HeaderPart(block, kHeaderLightTable);
    if (records == nullptr || codes == nullptr || table == nullptr)
        return kLightNoLimit;
    // An object's record starts with six 8-byte pairs, one per face: the base of its codes and the
    // base of its table values.
    const uint8_t* pair = records + size_t(object) * kLightRecordSize + size_t(cell.face) * 8;
    const uint32_t codeBase = LoadWord(pair);
    const uint32_t tableBase = LoadWord(pair + 4);
    // Codes lie in rows by cell within the face, so the face enters only through the pair. With w
    // 12, u 10, 500 codes per cell and a code base of 7, the position is 202 * 500 + 7 = 101007.
    const uint64_t position =
        uint64_t(uint32_t(cell.w * 16 + cell.u)) * HeaderWord(block, kHeaderCodesPerCell) + codeBase;
    // The 4-bit code counts from the table base, so one object and face can reach 16 neighbouring
    // table values.
    const uint32_t code = ReadPackedBits(codes, position * 4, 4);
    uint16_t value;
    std::memcpy(&value, table + (size_t(code) + tableBase) * 2, sizeof(value));
    return value;
}

bool LightDirectionAllows(const OcclusionDataHeader* block, uint32_t object, const LightDirectionCell& cell)
{
    // Both forms keep their data at the same header offset, so the flags decide how it is read,
    // and the bit form wins if both are set. An absent part fails the object in the bit form but
    // passes it in the code form, where it reads as no limit.
    const uint32_t flags = HeaderWord(block, kHeaderFlags);
    if ((flags & kFlagLightBits) != 0)
        return GetLightDirectionBit(block, object, cell);
    if ((flags & kFlagLightCodes) != 0)
        return GetLightDirectionLimit(block, object, cell) == kLightNoLimit;
    return true;
}
