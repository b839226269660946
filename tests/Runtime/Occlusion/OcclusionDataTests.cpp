// Loading baked occlusion data (what is refused, with one message or none;
// refused lengths allocating nothing; the other byte order; statuses), the
// lookups answered from a block, and the light-direction cells and their
// bit and code lookups against what the writer was asked to write.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "tests/Runtime/Occlusion/OcclusionTestSupport.h"
#include "tests/Support/LogCapture.h"

using namespace occlusiontest;

namespace
{
// The one text a refused load must log. The load test counts it and then checks that the log's
// total size equals that count, so a second, different message fails the case as well.
const char kDeprecated[] = "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling "
                           "data.";

// The base scene of these tests. The user ids 7 and 9 differ from the indices 0 and 1, and the
// portal ids 2, 3 and 5 from the indices 0 to 2, so a lookup that returned its own index would be
// noticed.
OcclusionSceneDescription TwoObjects()
{
    OcclusionSceneDescription d;
    d.objects = {UnitBox(-2.0f, 7), UnitBox(2.0f, 9)};
    d.portalUserIds = {2, 3, 5};
    return d;
}

// Counts the loader's requests, so a test can tell a length refused before any memory was asked
// for from one refused afterwards. It ignores the second argument and passes on what plain
// operator new returns, so the alignment checked later has to hold on that memory.
class CountingAllocator : public OcclusionBlockAllocator
{
public:
    void* Allocate(size_t size, int32_t) override
    {
        ++allocations;
        return ::operator new(size);
    }
    void Release(void* pointer) override
    {
        ++releases;
        ::operator delete(pointer);
    }
    int allocations = 0;
    int releases = 0;
};
} // namespace

TEST(OcclusionDataLoad, UnusableDataGivesNullWithOneMessage)
{
    const std::vector<uint8_t> good = WriteOcclusionData(TwoObjects());
    // Works on a copy of the good bytes, so a case carries just its own damage and the cases do
    // not depend on their order.
    auto with = [&](auto change)
    {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    // The version goes through the writer rather than being patched in, so the rest of the data is
    // what the writer produces for that version.
    auto version = [](uint32_t v)
    {
        OcclusionSceneDescription d = TwoObjects();
        d.version = v;
        return WriteOcclusionData(d);
    };
    OcclusionSceneDescription otherOrder = TwoObjects();
    otherOrder.otherByteOrder = true;
    OcclusionSceneDescription badMagic = TwoObjects();
    badMagic.magic = 0xD601;
    // A refused row expects exactly one message and a row that loads expects none. The rows with a
    // changed total patch the word at byte 8, which holds the stored length, and leave the real
    // number of bytes alone; the "fewer bytes" row does the reverse.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads;
        int messages;
    } cases[] = {
        {"version 18, total = bytes", good, true, 0},
        {"the other byte order", WriteOcclusionData(otherOrder), true, 0},
        {"version 17", version(17), false, 1},
        {"version 19", version(19), false, 1},
        {"bad magic", WriteOcclusionData(badMagic), false, 1},
        {"fewer bytes than the total", with([](auto& b) { b.resize(b.size() - 4); }), false, 1},
        {"total + 1", with([](auto& b) { SetWord(b, 0x08, uint32_t(b.size()) + 1); }), false, 1},
        {"total below the header", with([](auto& b) { SetWord(b, 0x08, 12); }), false, 1},
        {"a failed validation", with([](auto& b) { SetWord(b, 0x40, 0x10000000); }), false, 1},
        {"only a head", std::vector<uint8_t>(good.begin(), good.begin() + 12), false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so messages of one case are not counted in the next.
        LogCapture log;
        LoadedBlock loaded(c.bytes);
        EXPECT_EQ(loaded.block != nullptr, c.loads);
        EXPECT_EQ(log.Count(kDeprecated), c.messages);
        EXPECT_EQ(int(log.Logs().size()), c.messages) << "nothing else is logged";
    }
    // A null pointer with a length and a good pointer with length 0 both give null silently. A
    // caller can therefore pass on an asset without baked data and get no rebake message.
    LogCapture log;
    EXPECT_EQ(LoadOcclusionData(nullptr, 64), nullptr);
    EXPECT_EQ(LoadOcclusionData(good.data(), 0), nullptr);
    EXPECT_TRUE(log.Logs().empty()) << "no bytes is no data, not deprecated data";
}

// The stored length comes from the data itself, so it has to be checked before it sizes an
// allocation. The table covers lengths that are too small, one byte more than the reader holds,
// and 0xFFFFFFF0, where adding 16 in 32 bits would wrap to 0 and make a huge length look tiny. The
// last row, the true length, allocates once.
TEST(OcclusionDataLoad, AStoredLengthOutOfRangeAllocatesNothing)
{
    const std::vector<uint8_t> good = WriteOcclusionData(TwoObjects());
    const struct
    {
        uint32_t total;
        int allocations;
    } cases[] = {{12, 0}, {0x14B, 0}, {uint32_t(good.size()) + 1, 0}, {0xFFFFFFF0u, 0}, {uint32_t(good.size()), 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.total);
        std::vector<uint8_t> bytes = good;
        SetWord(bytes, 0x08, c.total);
        OcclusionMemoryReader reader(bytes.data(), uint32_t(bytes.size()));
        CountingAllocator allocator;
        OcclusionDataHeader* block = LoadOcclusionDataBlock(reader, &allocator);
        EXPECT_EQ(allocator.allocations, c.allocations);
        // The block is non-null exactly in the row that allocated, so no allocation is made and
        // then dropped on a refusal.
        EXPECT_EQ(block != nullptr, c.allocations == 1);
        if (block != nullptr)
        {
            // A block off a 16-byte boundary gets status 6 instead of 0, so the loader has to hand
            // out an aligned one.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
            // The block goes back through the allocator it came from; the release count shows that
            // this happens once.
            FreeOcclusionDataBlock(block, &allocator);
            EXPECT_EQ(allocator.releases, 1);
        }
    }
}

TEST(OcclusionDataLoad, TheOtherByteOrderLoadsToTheSameWords)
{
    OcclusionSceneDescription d = TwoObjects();
    d.lightForm = OcclusionSceneDescription::kLightBits;
    // 1536 flags are 6 faces of 16 by 16 cells. They add light data to the block, so the byte swap
    // has to cover that part too.
    d.objects[0].lightPasses.assign(1536, 1);
    const std::vector<uint8_t> native = WriteOcclusionData(d);
    d.otherByteOrder = true;
    const std::vector<uint8_t> swapped = WriteOcclusionData(d);
    // Guards the comparison below: if the writer ignored the byte order, both loads would agree
    // without any swapping.
    ASSERT_NE(native, swapped);
    LoadedBlock a(native), b(swapped);
    ASSERT_NE(a.block, nullptr);
    ASSERT_NE(b.block, nullptr);
    // Compares the full written length, so a field that is left unswapped, or swapped twice, shows
    // up wherever it lies.
    EXPECT_EQ(std::memcmp(a.block, b.block, native.size()), 0);
    EXPECT_EQ(GetOcclusionDataStatus(b.block), kOcclusionDataUsable);
}

TEST(OcclusionDataLoad, StatusOfFirstWordsAndBlocks)
{
    // The upper half of the word is the magic 0xD600 and the lower half the version, here 0x12 for
    // 18. Older versions give 3 and newer ones 4. A byte-reversed word gives 5 whatever its
    // version: 0x110000D6 is a reversed version 17 and still not 3. Any other magic gives 2.
    const struct
    {
        uint32_t word;
        int32_t status;
    } words[] = {{0xD6000012u, 0}, {0xD6000011u, 3}, {0xD6000000u, 3}, {0xD6000013u, 4},
                 {0x120000D6u, 5}, {0x110000D6u, 5}, {0x12345678u, 2}, {0xBAADC0DEu, 2}};
    for (const auto& w : words)
        EXPECT_EQ(GetOcclusionWordStatus(w.word), w.status) << std::hex << w.word;
    EXPECT_EQ(GetOcclusionDataStatus(nullptr), kOcclusionDataNull);
    const std::vector<uint8_t> bytes = WriteOcclusionData(TwoObjects());
    // The same good bytes are placed at four offsets from a 16-byte boundary. With unchanged
    // content, status 6 can come only from the address.
    for (size_t remainder : {size_t(0), size_t(4), size_t(8), size_t(12)})
    {
        PlacedBlock placed(bytes, remainder);
        EXPECT_EQ(GetOcclusionDataStatus(placed.Block()), remainder == 0 ? 0 : 6) << remainder;
    }
}

TEST(OcclusionDataLoad, LookupsAnsweredFromTheBlock)
{
    OcclusionSceneDescription d = TwoObjects();
    LoadedBlock withIds(WriteOcclusionData(d));
    ASSERT_NE(withIds.block, nullptr);
    EXPECT_EQ(GetStaticObjectCount(withIds.block), 2);
    EXPECT_EQ(GetStaticObjectUserId(withIds.block, 0), 7);
    EXPECT_EQ(GetStaticObjectUserId(withIds.block, 1), 9);
    // Index 2 equals the count and is the first one out of range; the answer is -1, not a read
    // past the ids.
    EXPECT_EQ(GetStaticObjectUserId(withIds.block, 2), -1);
    EXPECT_EQ(GetOcclusionPortalCount(withIds.block), 3);
    EXPECT_EQ(GetOcclusionPortalUserId(withIds.block, 2), 5);
    EXPECT_EQ(GetOcclusionPortalUserId(withIds.block, 3), -1);
    EXPECT_EQ(GetOcclusionDataSize(withIds.block), int32_t(WriteOcclusionData(d).size()));

    // Without ids in the data, valid indices answer -1 too, so -1 means "no id" and does not prove
    // that the index was out of range.
    d.userIds = false;
    LoadedBlock without(WriteOcclusionData(d));
    ASSERT_NE(without.block, nullptr);
    for (int32_t i : {0, 1})
        EXPECT_EQ(GetStaticObjectUserId(without.block, i), -1) << "the data carries no user ids";

    // Just the first word is overwritten and the stored total stays intact, so a size of 0 shows
    // that the first word is checked before the total is used.
    std::vector<uint8_t> dead = WriteOcclusionData(TwoObjects());
    SetWord(dead, 0, occlusion::kDeadBlock);
    PlacedBlock placed(dead, 0);
    EXPECT_EQ(GetOcclusionDataSize(placed.Block()), 0);
}

// The largest component picks the face, in the order -x, +x, -y, +y, -z, +z, and x wins a tie. The
// other two, divided by it, map from -1..1 to 0..16 and are cut to an integer of at most 15. On x
// faces u comes from y and w from z, on y faces from z and x, on z faces from x and y. For (1,
// 0.5, 0): face 1, u = (0.5 + 1) * 8 = 12, w = 8. The zero vector gives cell 0.
TEST(OcclusionLightDirection, CellsOfDirections)
{
    const struct
    {
        float x, y, z;
        int32_t face, u, w;
    } cases[] = {
        {0.0f, 0.0f, -1.0f, 4, 8, 8},  {1.0f, 0.5f, 0.0f, 1, 12, 8},  {1.0f, 0.0f, 1.0f, 1, 8, 15},
        {0.0f, 0.0f, 0.0f, 0, 0, 0},   {1.0f, 1.0f, 0.5f, 1, 15, 12}, {1.0f, -1.0f, 0.5f, 1, 0, 12},
        {0.0f, -2.0f, 1.0f, 2, 12, 8}, {-0.5f, 0.25f, 3.0f, 5, 6, 8}, {-4.0f, -1.0f, -2.0f, 0, 6, 4},
    };
    for (const auto& c : cases)
    {
        const LightDirectionCell cell = GetLightDirectionCell(c.x, c.y, c.z);
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        EXPECT_EQ(cell.face, c.face);
        EXPECT_EQ(cell.u, c.u);
        EXPECT_EQ(cell.w, c.w);
        // Each face has 256 cells, stored row by row in w. Face 1 with w 8 and u 12 is 256 + 128 +
        // 12 = 396; the highest cell is 1535.
        EXPECT_EQ(cell.cell, c.face * 256 + c.w * 16 + c.u);
    }
}

TEST(OcclusionLightDirection, BitAndCodeLookupsGiveWhatWasWritten)
{
    // Per object and cell: a pass flag and a limit (few distinct ones a face).
    auto passes = [](uint32_t object, uint32_t cell) { return (cell * 7 + object) % 3 == 0; };
    // At most eight distinct values occur: no limit, and 0x4100 to 0x4106. The two objects have
    // their unlimited cells at different remainders of 5, so reading the other object's entry
    // gives a wrong answer there.
    auto limit = [](uint32_t object, uint32_t cell)
    { return cell % 5 == object ? uint16_t(occlusion::kLightNoLimit) : uint16_t(0x4100 + cell % 7); };
    OcclusionSceneDescription bits = TwoObjects(), codes = TwoObjects();
    bits.lightForm = OcclusionSceneDescription::kLightBits;
    codes.lightForm = OcclusionSceneDescription::kLightCodes;
    // Values are pushed in cell order, so the position in each list is the cell number that the
    // lookups compute.
    for (uint32_t object = 0; object < 2; ++object)
        for (uint32_t cell = 0; cell < 1536; ++cell)
        {
            bits.objects[object].lightPasses.push_back(passes(object, cell) ? 1 : 0);
            codes.objects[object].lightLimits.push_back(limit(object, cell));
        }
    LoadedBlock bitBlock(WriteOcclusionData(bits)), codeBlock(WriteOcclusionData(codes));
    ASSERT_NE(bitBlock.block, nullptr);
    ASSERT_NE(codeBlock.block, nullptr);
    const float directions[][3] = {{0, 0, -1},       {1, 0.5f, 0},      {1, 1, 0.5f},
                                   {1, -1, 0.5f},    {-0.3f, 2, 0.7f},  {0.2f, -0.9f, -0.4f},
                                   {-1, 0.1f, 0.1f}, {0.05f, 0.05f, 1}, {0, 0, 0}};
    for (const auto& v : directions)
    {
        // Direction (0, 0, -1) is cell 4 * 256 + 8 * 16 + 8 = 1160. Object 0 fails the pass rule
        // there (8120 % 3 = 2) and object 1 passes (8121 % 3 = 0). In the codes object 0 has no
        // limit and object 1 has 0x4100 + 1160 % 7 = 0x4105, so it is not allowed.
        const LightDirectionCell cell = GetLightDirectionCell(v[0], v[1], v[2]);
        for (uint32_t object = 0; object < 2; ++object)
        {
            SCOPED_TRACE(testing::Message() << "cell " << cell.cell << " object " << object);
            const uint32_t c = uint32_t(cell.cell);
            EXPECT_EQ(GetLightDirectionBit(bitBlock.block, object, cell), passes(object, c));
            EXPECT_EQ(LightDirectionAllows(bitBlock.block, object, cell), passes(object, c));
            EXPECT_EQ(GetLightDirectionLimit(codeBlock.block, object, cell), limit(object, c));
            EXPECT_EQ(LightDirectionAllows(codeBlock.block, object, cell),
                      limit(object, c) == occlusion::kLightNoLimit);
        }
    }
    LoadedBlock none(WriteOcclusionData(TwoObjects()));
    EXPECT_TRUE(LightDirectionAllows(none.block, 1, GetLightDirectionCell(0, 1, 0))) << "no data: every object passes";
}

TEST(OcclusionDataLayout, PackedFieldsStraddleWords)
{
    // Fields of 3, 31, 7 and 21 bits laid one after another.
    const uint32_t values[] = {5, 0x7ABCDEF1, 100, 0x1FFFFF};
    const uint32_t widths[] = {3, 31, 7, 21};
    // The fields take 62 bits and start at bits 0, 3, 34 and 41. The 31-bit one covers bits 3 to
    // 33 and so crosses from the first word into the second. The third word stays zero behind
    // them.
    uint32_t words[3] = {};
    uint64_t bit = 0;
    for (int i = 0; i < 4; ++i)
    {
        for (uint32_t b = 0; b < widths[i]; ++b, ++bit)
            if ((values[i] >> b) & 1)
                words[bit / 32] |= 1u << (bit % 32);
    }
    bit = 0;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(occlusion::ReadPackedBits(reinterpret_cast<const uint8_t*>(words), bit, widths[i]), values[i]) << i;
        bit += widths[i];
    }
    // Runs of a 31-bit index and a 31-bit length: the fields read apart.
    uint32_t runs[4] = {};
    // The index fills bits 0 to 30 and the length starts at bit 31, so the length's lowest bit
    // shares a word with the index. 0x2345 is odd, which sets that bit: an index read one bit too
    // wide would come out wrong.
    const uint64_t packed = uint64_t(0x12345678) | (uint64_t(0x2345) << 31);
    std::memcpy(runs + 1, &packed, 8);
    const occlusion::PackedRun run = occlusion::ReadPackedRun(reinterpret_cast<const uint8_t*>(runs), 0, 31, 31);
    EXPECT_EQ(run.index, 0u);
    const occlusion::PackedRun second = occlusion::ReadPackedRun(reinterpret_cast<const uint8_t*>(runs + 1), 0, 31, 31);
    EXPECT_EQ(second.index, 0x12345678u);
    EXPECT_EQ(second.run, 0x2345u);
}

TEST(OcclusionDataLayout, TreeRanksAgreeWithACountOfTheCodes)
{
    // Seeded code streams of 70,000 and 65,552 nodes (the latter ends on a
    // 16-node boundary inside a 65,536-block's first 256-block) with the
    // writer's rank directories.
    for (uint32_t nodes : {70000u, 65552u, 300u, 16u, 5u})
    {
        // Seeded with the node count, so a failing size gives the same codes on every run.
        std::mt19937 random(nodes);
        std::vector<uint8_t> codes(nodes);
        std::vector<uint32_t> inner(nodes + 1, 0u); // inner nodes among the first n
        for (uint32_t i = 0; i < nodes; ++i)
        {
            codes[i] = uint8_t(random() % 4);
            // Code 3 is a leaf and the other three are inner nodes. inner[i + 1] counts node i
            // itself, and that is what the rank of node i is compared with.
            inner[i + 1] = inner[i] + (codes[i] != 3 ? 1 : 0);
        }
        std::vector<uint32_t> words = WriteTreeCodes(codes);
        // One zero word behind the stream keeps a fetch just past the last code inside the vector.
        words.push_back(0u);
        const uint8_t* stream = reinterpret_cast<const uint8_t*>(words.data());
        for (uint32_t i = 0; i < nodes; ++i)
            ASSERT_EQ(occlusion::TreeNodeRank(stream, nodes, i), inner[i + 1]) << nodes << " nodes, node " << i;
        // Starts at node 7, in the middle of a 16-node group. With 5 nodes the start becomes 5,
        // and the empty range has to count 0.
        const uint32_t from = std::min(7u, nodes);
        EXPECT_EQ(occlusion::CountInnerNodes(stream, from, nodes), uint64_t(inner[nodes] - inner[from]));
    }
}
