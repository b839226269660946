// The tile set: salted references and their rejection once stale, pool
// growth, the change counter, the checks a tile blob passes before it is
// linked, and the header's byte order.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Meshes/Intersection.h"
#include "tests/Runtime/AI/NavMesh/NavMeshTestSupport.h"

namespace orvex
{
namespace
{
// A reference carries its tile slot's salt in the top 16 bits, so a slot taken again answers to a
// new number. Polygon 3 is named once under salt 1 and must stop resolving when the same slot
// holds a tile under salt 2, even though the new tile has the same shape.
TEST(NavMeshReferences, StaleReferencesFailAfterTheSlotIsReused)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture fixture;
    const NavMeshPolyRef first = mesh.Add(fixture);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(DecodeRefSalt(first), 1u);
    EXPECT_EQ(mesh.navMesh.GetTileCapacity(), 4) << "an empty pool grows to 4";
    // The low 16 bits hold the polygon index and are 0 in a tile's base reference, so OR-ing an
    // index in names that polygon. The default fixture has 2 x 2 quads, which makes 3 the last
    // index and 4 the first one outside.
    const NavMeshPolyRef poly = first | 3;
    EXPECT_TRUE(mesh.navMesh.IsRefValid(poly));
    EXPECT_FALSE(mesh.navMesh.IsRefValid(first | 4)) << "index past the polygon count";
    EXPECT_FALSE(mesh.navMesh.IsRefValid(0));

    ASSERT_EQ(mesh.navMesh.RemoveTile(first, 1, nullptr, nullptr), kNavMeshSuccess);
    // The first removal already spends the reference, before any new tile takes the slot.
    EXPECT_EQ(mesh.navMesh.RemoveTile(first, 1, nullptr, nullptr), kNavMeshFailure | kNavMeshInvalidParam);
    const NavMeshPolyRef second = mesh.Add(fixture);
    EXPECT_EQ(DecodeRefTile(second), DecodeRefTile(first)) << "the freed slot is reused";
    EXPECT_EQ(DecodeRefSalt(second), 2u);
    EXPECT_FALSE(mesh.navMesh.IsRefValid(poly));
    EXPECT_EQ(mesh.navMesh.GetTileByRef(poly), nullptr);
    const NavMeshTile* tile = nullptr;
    const NavMeshPoly* p = nullptr;
    // The two refusals differ: a stale reference adds the invalid parameter bit, while reference 0
    // answers the bare failure. A caller that compares whole status values sees the difference.
    EXPECT_EQ(mesh.navMesh.ResolvePolyRef(poly, &tile, &p), kNavMeshFailure | kNavMeshInvalidParam);
    EXPECT_EQ(mesh.navMesh.ResolvePolyRef(0, &tile, &p), kNavMeshFailure);
    // A flag query has no status to return, so a stale reference reads as 0, the same as a polygon
    // without flags. The live polygon carries the fixture's flag value 1.
    EXPECT_EQ(mesh.navMesh.GetRefFlags(poly), 0u);
    EXPECT_EQ(mesh.navMesh.GetRefFlags(second | 3), 1u);
}

// Adds and removes one tile until the 16-bit salt of its slot is used up, then checks which number
// follows 65535.
TEST(NavMeshReferences, TileSaltWrapsPast65535ToOne)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture fixture;
    // One quad keeps each of the 65535 rounds small.
    fixture.quadsX = fixture.quadsZ = 1;
    const std::vector<uint32_t> blob = fixture.Build();
    std::vector<uint32_t> copy = blob;
    NavMeshPolyRef ref = 0;
    // The slot is freed before the next add, so each round lands on it again. Round i gets salt i
    // + 1, which makes the last round, 65534, end on 65535.
    for (int i = 0; i < 65535; ++i)
    {
        ASSERT_EQ(mesh.navMesh.AddTile(reinterpret_cast<uint8_t*>(copy.data()), int32_t(copy.size() * 4), 0, 1, &ref),
                  kNavMeshSuccess);
        ASSERT_EQ(mesh.navMesh.RemoveTile(ref, 1, nullptr, nullptr), kNavMeshSuccess);
    }
    EXPECT_EQ(DecodeRefSalt(ref), 65535u);
    mesh.navMesh.AddTile(reinterpret_cast<uint8_t*>(copy.data()), int32_t(copy.size() * 4), 0, 1, &ref);
    EXPECT_EQ(DecodeRefSalt(ref), 1u) << "0 is never a salt";
}

// Covers the second kind of reference, the one for off-mesh links, together with the counter that
// moves on when tiles or links change. The counter stands at 1 after the tile, at 2 after the
// link.
TEST(NavMeshReferences, OffMeshReferencesAndTheChangeCounter)
{
    NavMeshWithTiles mesh;
    const NavMeshPolyRef tile = mesh.Add(NavMeshTileFixture());
    OffMeshLinkParams params;
    params.startPoint = Vector3f(0.5f, 0.0f, 0.5f);
    params.endPoint = Vector3f(1.5f, 0.0f, 1.5f);
    EXPECT_EQ(mesh.navMesh.GetChangeCounter(), 1u);
    const NavMeshPolyRef link = mesh.navMesh.AddOffMeshLink(params, 0.5f, 1.0f);
    // The high word is salt 1 above a tile field of 0xFFFF, the value that tells an off-mesh link
    // from a tile slot. In the low word the type, 1, sits at bit 16 and the record's index, 0, in
    // the low 16 bits.
    EXPECT_EQ(uint32_t(link >> 32), (1u << 16) | 0xFFFFu);
    EXPECT_EQ(uint32_t(link), 0xFFF10000u | 0u);
    EXPECT_EQ(mesh.navMesh.GetChangeCounter(), 2u);
    EXPECT_TRUE(mesh.navMesh.IsRefValid(link));
    EXPECT_EQ(mesh.navMesh.GetOffMeshLinkCapacity(), 4);

    // A type-1 reference with a real tile field resolves to nothing; the
    // off-mesh form fails the tile index check.
    const NavMeshTile* t = nullptr;
    const NavMeshPoly* p = nullptr;
    // Success alone does not mean that there is a polygon: here both outputs come back null, so a
    // caller has to look at them as well as at the status.
    EXPECT_EQ(mesh.navMesh.ResolvePolyRef(tile | (NavMeshPolyRef(1) << 16), &t, &p), kNavMeshSuccess);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(mesh.navMesh.ResolvePolyRef(link, &t, &p), kNavMeshFailure | kNavMeshInvalidParam);

    // Setting the counter to its last value makes the next change wrap. The sum would be 0, and
    // the counter goes to 1 instead.
    mesh.navMesh.SetChangeCounterForTest(0xFFFFFFFFu);
    EXPECT_EQ(mesh.navMesh.SetOffMeshLinkCostOverride(link, -5.0f), kNavMeshSuccess);
    EXPECT_EQ(mesh.navMesh.GetChangeCounter(), 1u);
    // The override of -5 passed in above is stored as -1.
    EXPECT_EQ(mesh.navMesh.GetOffMeshLinkByRef(link)->costOverride, -1.0f);

    ASSERT_EQ(mesh.navMesh.RemoveOffMeshLink(link), kNavMeshSuccess);
    EXPECT_FALSE(mesh.navMesh.IsRefValid(link));
    EXPECT_EQ(mesh.navMesh.RemoveOffMeshLink(link), kNavMeshFailure | kNavMeshInvalidParam);
    // The link ran from (0.5, 0.5) to (1.5, 1.5), two different quads of the tile, so the chains
    // of all four polygons are walked and not just the one under the start point.
    for (int p = 0; p < 4; ++p)
        for (const NavMeshPolyLink& l : mesh.LinksOf(tile | NavMeshPolyRef(p)))
            EXPECT_FALSE(IsOffMeshRef(l.target)) << "no polygon keeps a link to the removed record";

    // The record's salt wraps past 65535 to 1 as the slot is reused.
    NavMeshPolyRef again = 0;
    // Salt 1 went to the link removed above, so these 65534 rounds use 2 to 65535 and the add
    // after the loop is the one that wraps.
    for (int i = 0; i < 65534; ++i)
    {
        again = mesh.navMesh.AddOffMeshLink(params, 0.5f, 1.0f);
        ASSERT_EQ(mesh.navMesh.RemoveOffMeshLink(again), kNavMeshSuccess);
    }
    EXPECT_EQ(DecodeRefSalt(again), 65535u);
    EXPECT_EQ(DecodeRefSalt(mesh.navMesh.AddOffMeshLink(params, 0.5f, 1.0f)), 1u);
}

TEST(NavMeshReferences, PoolsGrowByDoubling)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture fixture;
    // The pool grows when an add finds it full, not ahead of time: the fifth tile turns 4 slots
    // into 8 and the ninth turns 8 into 16.
    const int expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i)
    {
        fixture.tileX = i * 10; // apart, so nothing links across
        const NavMeshPolyRef ref = mesh.Add(fixture);
        ASSERT_NE(ref, 0u);
        EXPECT_EQ(DecodeRefTile(ref), uint32_t(i)) << "slots are taken in ascending order";
        EXPECT_EQ(mesh.navMesh.GetTileCapacity(), expected[i]) << i;
    }
}

// Each case spoils one field of a good blob.
struct BlobCase
{
    const char* name;
    NavMeshStatus expected;
    // A plain function pointer, so the lambdas in the table cannot capture and have to find their
    // field through the blob they are given.
    void (*spoil)(std::vector<uint32_t>& words);
};

// Views the blob's start as its header. The reference points into the vector's storage and dies
// with a resize.
NavMeshDataHeader& HeaderOf(std::vector<uint32_t>& words)
{
    return *reinterpret_cast<NavMeshDataHeader*>(words.data());
}
// Polygons follow the 72-byte header and the vertices of 12 bytes each. The position is worked out
// from the header's counts on each call, so a case that changes a count has to fetch its pointers
// before that change.
NavMeshPoly* PolysOf(std::vector<uint32_t>& words)
{
    NavMeshDataHeader& h = HeaderOf(words);
    return reinterpret_cast<NavMeshPoly*>(reinterpret_cast<uint8_t*>(words.data()) + 72 + h.vertCount * 12);
}
// The detail mesh records start where the polygon array ends.
NavMeshPolyDetail* DetailsOf(std::vector<uint32_t>& words)
{
    return reinterpret_cast<NavMeshPolyDetail*>(PolysOf(words) + HeaderOf(words).polyCount);
}
// The tree nodes come last, behind the detail vertices of 12 bytes and the detail triangles of 8
// bytes, so this position depends on all the other counts.
NavMeshBVNode* NodesOf(std::vector<uint32_t>& words)
{
    NavMeshDataHeader& h = HeaderOf(words);
    uint8_t* at = reinterpret_cast<uint8_t*>(DetailsOf(words) + h.detailMeshCount);
    return reinterpret_cast<NavMeshBVNode*>(at + h.detailVertCount * 12 + h.detailTriCount * 8);
}
// Detail triangles lie between the detail vertices and the tree nodes; NodesOf steps over the same
// bytes.
NavMeshDetailTri* TrisOf(std::vector<uint32_t>& words)
{
    NavMeshDataHeader& h = HeaderOf(words);
    uint8_t* at = reinterpret_cast<uint8_t*>(DetailsOf(words) + h.detailMeshCount);
    return reinterpret_cast<NavMeshDetailTri*>(at + h.detailVertCount * 12);
}

// Gives each spoiled blob to a tile set of its own, so a capacity of 0 and a missing surface show
// that the refusal came before any state was touched.
TEST(NavMeshAddTile, RefusesBadBlobsBeforeLinking)
{
    // The content checks share this status. Header faults have their own: the failure bit with 1
    // for the magic, with 2 for the version, and alone when the counts do not add up to the blob's
    // length.
    const NavMeshStatus bad = kNavMeshFailure | kNavMeshInvalidParam;
    // Values sit at the edge of what is allowed where there is one: 2 and 7 vertices surround the
    // range 3 to 6, and the vertex index equals vertCount, the first one past the end. For the
    // wrapping case, 0x10000000 more nodes, at a node size that is a multiple of 16 bytes, add a
    // multiple of 2^32 bytes.
    const BlobCase cases[] = {
        {"magic", 0x80000001, [](std::vector<uint32_t>& w) { HeaderOf(w).magic = 0x56414E44; }},
        {"version", 0x80000002, [](std::vector<uint32_t>& w) { HeaderOf(w).version = 15; }},
        {"size", 0x80000000, [](std::vector<uint32_t>& w) { HeaderOf(w).vertCount += 1; }},
        {"negative count", 0x80000000, [](std::vector<uint32_t>& w) { HeaderOf(w).bvNodeCount = -1; }},
        // 32-bit arithmetic would wrap these counts to the true size.
        {"wrapping counts", 0x80000000,
         [](std::vector<uint32_t>& w) { HeaderOf(w).bvNodeCount += int32_t(0x10000000); }},
        {"two vertices", bad, [](std::vector<uint32_t>& w) { PolysOf(w)[1].vertexCount = 2; }},
        {"seven vertices", bad, [](std::vector<uint32_t>& w) { PolysOf(w)[1].vertexCount = 7; }},
        {"vertex index", bad,
         [](std::vector<uint32_t>& w) { PolysOf(w)[2].verts[1] = uint16_t(HeaderOf(w).vertCount); }},
        {"neighbour index", bad,
         [](std::vector<uint32_t>& w) { PolysOf(w)[0].neis[2] = uint16_t(HeaderOf(w).polyCount + 1); }},
        {"border code", bad, [](std::vector<uint32_t>& w) { PolysOf(w)[0].neis[0] = 0x8104; }},
        {"detail vertices", bad, [](std::vector<uint32_t>& w) { DetailsOf(w)[3].vertexCount = 2; }},
        {"detail triangles", bad, [](std::vector<uint32_t>& w) { DetailsOf(w)[3].firstDetailTri = 0xFFFFFFFFu; }},
        {"detail triangle index", bad, [](std::vector<uint32_t>& w) { TrisOf(w)[0].v[2] = 5; }},
        {"fewer detail meshes", bad,
         [](std::vector<uint32_t>& w)
         {
             // Moves the size to the detail vertices so only the content check fails.
             HeaderOf(w).detailMeshCount -= 1;
             // A detail mesh record and a detail vertex both take 12 bytes, so one less and one
             // more leave the total as it was.
             HeaderOf(w).detailVertCount += 1;
         }},
        {"leaf index", bad, [](std::vector<uint32_t>& w) { NodesOf(w)[2].i = HeaderOf(w).polyCount; }},
        {"escape", bad, [](std::vector<uint32_t>& w) { NodesOf(w)[1].i = -7; }},
        {"escape at the minimum", bad, [](std::vector<uint32_t>& w) { NodesOf(w)[0].i = int32_t(0x80000000u); }},
    };
    NavMeshTileFixture fixture;
    fixture.detailCentre = true;
    for (const BlobCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMesh navMesh;
        std::vector<uint32_t> words = fixture.Build();
        // Four leaves and three inner nodes. The escape cases rest on this count: -7 at node 1
        // would jump to node 8, past the end at 7. The minimum value is a case of its own because
        // its negation does not fit in 32 bits.
        ASSERT_EQ(HeaderOf(words).bvNodeCount, 7);
        c.spoil(words);
        // Starts at a nonzero value, so the check for 0 shows that a refusal writes the output.
        NavMeshPolyRef ref = 1;
        EXPECT_EQ(navMesh.AddTile(reinterpret_cast<uint8_t*>(words.data()), int32_t(words.size() * 4), 0, 1, &ref),
                  c.expected);
        EXPECT_EQ(ref, 0u);
        EXPECT_EQ(navMesh.GetTileCapacity(), 0) << "no slot taken";
        EXPECT_EQ(navMesh.GetSurface(1), nullptr) << "no surface, map or bounds touched";
        NavMeshTile view;
        EXPECT_FALSE(InitTileViewFromData(view, reinterpret_cast<uint8_t*>(words.data()), int32_t(words.size() * 4)));
        EXPECT_EQ(view.header, nullptr) << "the carve view refuses what the tile set refuses";
    }
    // The good blob and the header-only empty tile are taken.
    NavMesh navMesh;
    std::vector<uint32_t> good = fixture.Build();
    // The output for the reference may be null when the caller does not need it.
    EXPECT_EQ(navMesh.AddTile(reinterpret_cast<uint8_t*>(good.data()), int32_t(good.size() * 4), 0, 1, nullptr),
              kNavMeshSuccess);
    // Eighteen words are the 72 bytes of the header. All counts stay 0, and x = 5 puts the tile on
    // other coordinates than the good blob.
    std::vector<uint32_t> empty(18, 0u);
    HeaderOf(empty).magic = kNavMeshMagic;
    HeaderOf(empty).version = kNavMeshVersion;
    HeaderOf(empty).x = 5;
    EXPECT_EQ(navMesh.AddTile(reinterpret_cast<uint8_t*>(empty.data()), 72, 0, 1, nullptr), kNavMeshSuccess);
}

// The length rule and the polygon-count limit, for the tile set and the
// carve view alike.
TEST(NavMeshAddTile, LengthMagicAndPolygonCountLimits)
{
    struct Case
    {
        const char* name;
        int polys;     // -1: the header-only tile
        int extra;     // bytes added to (or, negative, cut from) the length
        bool swapped;  // header in the other byte order
        bool convert;  // converted back before adding
        NavMeshStatus expected;
    };
    // The length has to match the counts exactly, so surplus zero bytes are refused like missing
    // ones. The last two rows mark the limit: 0x7FFE polygons are taken, one more is not.
    const Case cases[] = {
        {"empty tile", -1, 0, false, false, kNavMeshSuccess},
        {"one zero byte more", -1, 1, false, false, kNavMeshFailure},
        {"one byte less", -1, -1, false, false, kNavMeshFailure},
        {"four zero bytes more", 4, 4, false, false, kNavMeshFailure},
        {"swapped magic", -1, 0, true, false, kNavMeshFailure | kNavMeshWrongMagic},
        {"swapped, converted", 4, 0, true, true, kNavMeshSuccess},
        {"0x7FFE polygons", 0x7FFE, 0, false, false, kNavMeshSuccess},
        {"0x7FFF polygons", 0x7FFF, 0, false, false, kNavMeshFailure | kNavMeshInvalidParam},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> words(18, 0u);
        if (c.polys >= 0)
        {
            NavMeshTileFixture fixture;
            fixture.quadsX = 182;
            // 182 x 181 gives 32942 quads, enough for 0x7FFF = 32767; maxPolys then cuts the tile
            // to the wanted count. For 4 polygons a single row of 182 is plenty.
            fixture.quadsZ = c.polys > 4 ? 181 : 1;
            fixture.maxPolys = c.polys;
            fixture.bvTree = false;
            words = fixture.Build();
            ASSERT_EQ(HeaderOf(words).polyCount, c.polys);
        }
        HeaderOf(words).magic = kNavMeshMagic;
        HeaderOf(words).version = kNavMeshVersion;
        const int32_t size = int32_t(words.size() * 4) + c.extra;
        // The size was taken before this, so the spare word is not part of the stated length. It
        // keeps the rows with up to 4 extra bytes inside the buffer. The byte pointer is taken
        // afterwards because the resize may move the storage.
        words.resize(words.size() + 1, 0u);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(words.data());
        if (c.swapped)
        {
            // The sections are swapped while the header's counts are still readable, the header
            // after them. Converting back has to run the other way round: header first, then the
            // sections it describes.
            ASSERT_TRUE(NavMeshDataSwapEndian(bytes, size));
            ASSERT_TRUE(NavMeshHeaderSwapEndian(HeaderOf(words)));
            if (c.convert)
            {
                ASSERT_TRUE(NavMeshHeaderSwapEndian(HeaderOf(words)));
                ASSERT_TRUE(NavMeshDataSwapEndian(bytes, size));
            }
        }
        NavMesh navMesh;
        EXPECT_EQ(navMesh.AddTile(bytes, size, 0, 1, nullptr), c.expected);
        NavMeshTile view;
        EXPECT_EQ(InitTileViewFromData(view, bytes, size), c.expected == kNavMeshSuccess);
        // A refused view is left without a header, so a null header can serve as the test for an
        // unusable view.
        EXPECT_EQ(view.header != nullptr, c.expected == kNavMeshSuccess);
    }
}

// Placement within 1e-5 of the identity leaves tile coordinates as world
// ones; the world bounds follow the placement and never shrink.
TEST(NavMeshAddTile, PlacementIdentityAndWorldBounds)
{
    struct Case
    {
        const char* name;
        Vector3f position;
        Quaternionf rotation;
        bool placed;
    };
    // Sine and cosine of 45 degrees, half the angle of a quarter turn.
    const float h = 0.70710677f;
    // A quaternion and its negation are the same rotation, so (0, 0, 0, -1) has to count as the
    // identity too. The offsets 1e-6 and 1e-4 lie on either side of the limit.
    const Case cases[] = {
        {"origin", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), false},
        {"1e-6 along x", Vector3f(1e-6f, 0, 0), Quaternionf(0, 0, 0, 1), false},
        {"negated identity", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, -1), false},
        {"1e-4 along x", Vector3f(1e-4f, 0, 0), Quaternionf(0, 0, 0, 1), true},
        {"moved only", Vector3f(5, 0, 0), Quaternionf(0, 0, 0, 1), true},
        {"quarter turn about y", Vector3f(0, 0, 0), Quaternionf(0, h, 0, h), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshWithTiles mesh;
        // The placement belongs to the surface and has to be there before the tile. Add then finds
        // the surface under this id and changes just its settings.
        const int32_t id = mesh.navMesh.AddSurface(1, NavMeshBuildSettings(), c.position, c.rotation);
        NavMeshTileFixture fixture; // 2 x 2 unit quads over (0..2, 0, 0..2)
        const NavMeshPolyRef ref = mesh.Add(fixture, id);
        ASSERT_NE(ref, 0u);
        const NavMeshTile* tile = mesh.navMesh.GetTileByRef(ref);
        EXPECT_EQ(tile->hasPlacement, c.placed);
        // Within the limit the tile gets the exact identity, so the offset of 1e-6 is dropped and
        // not carried along.
        if (!c.placed)
        {
            EXPECT_EQ(tile->rotation, Quaternionf::Identity());
            EXPECT_EQ(tile->position, Vector3f(0, 0, 0));
        }
        // The tile box rotated about its centre (1, 0, 1), then moved.
        const MinMaxAABB expected(TransformAABBByRotation(AABB(Vector3f(1, 0, 1), Vector3f(1, 0, 1)), c.position,
                                                          c.rotation));
        const MinMaxAABB& bounds = mesh.navMesh.GetSurface(id)->bounds;
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(bounds.m_Min[a], expected.m_Min[a], 1e-5f) << a;
            EXPECT_NEAR(bounds.m_Max[a], expected.m_Max[a], 1e-5f) << a;
        }
        ASSERT_EQ(mesh.navMesh.RemoveTile(ref, id, nullptr, nullptr), kNavMeshSuccess);
        EXPECT_EQ(mesh.navMesh.GetSurface(id)->bounds.m_Max, bounds.m_Max) << "removal keeps the bounds";
        EXPECT_EQ(mesh.navMesh.GetTile(int(DecodeRefTile(ref)))->surfaceId, id) << "a freed slot keeps its surface";
    }
}

TEST(NavMeshAddTile, EqualCoordinatesReplaceTheEntryAndSurfacesNeverStitch)
{
    NavMeshWithTiles mesh;
    NavMeshTileFixture left;
    NavMeshTileFixture right;
    right.tileX = 1;
    const NavMeshPolyRef a = mesh.Add(left);
    const NavMeshPolyRef b = mesh.Add(right);
    // Counts the links that leave the tile. Links between its own quads carry kNavMeshInsideTile
    // as their side and are left out.
    auto borderLinks = [&](NavMeshPolyRef tileRef)
    {
        int count = 0;
        for (int p = 0; p < 4; ++p)
            for (const NavMeshPolyLink& l : mesh.LinksOf(tileRef | NavMeshPolyRef(p)))
                count += l.borderSide != kNavMeshInsideTile ? 1 : 0;
        return count;
    };
    // Two quads of the right tile touch the shared border, and each meets one quad of the left
    // tile.
    ASSERT_EQ(borderLinks(b), 2);
    // A second tile at (1, 0): the entry names it, the first keeps its links.
    const NavMeshPolyRef c = mesh.Add(right);
    EXPECT_EQ(mesh.navMesh.GetSurface(1)->tileLookup.Find(1, 0), int32_t(DecodeRefTile(c)));
    // Replacing the lookup entry does not unlink the older tile: the left tile is now joined to
    // both tiles at (1, 0).
    EXPECT_EQ(borderLinks(b), 2);
    EXPECT_EQ(borderLinks(c), 2);
    EXPECT_TRUE(mesh.navMesh.IsRefValid(b));
    // Removing the replaced tile leaves the entry of the newer one.
    ASSERT_EQ(mesh.navMesh.RemoveTile(b, 1, nullptr, nullptr), kNavMeshSuccess);
    EXPECT_EQ(mesh.navMesh.GetSurface(1)->tileLookup.Find(1, 0), int32_t(DecodeRefTile(c)));

    // A tile of another surface beside the first is not stitched to it.
    const NavMeshPolyRef other = mesh.Add(right, 2);
    // The tile has the coordinates that gave two links within surface 1. Neighbours are looked for
    // in the tile's own surface, and surface 2 holds nothing else.
    EXPECT_EQ(borderLinks(other), 0);
    (void)a;
}

TEST(NavMeshAddTile, OwnedBlobsAreFreedAndOthersHandedBack)
{
    NavMesh navMesh;
    NavMeshTileFixture fixture;
    std::vector<uint32_t> words = fixture.Build();
    // The tile set frees a blob passed with kNavMeshTileOwnsData, so the memory comes from the
    // engine's allocator. The vector's own storage would be freed a second time by the vector.
    uint8_t* owned = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemAI, words.size() * 4, 16));
    std::memcpy(owned, words.data(), words.size() * 4);
    NavMeshPolyRef ownedRef = 0, plainRef = 0;
    ASSERT_EQ(navMesh.AddTile(owned, int32_t(words.size() * 4), kNavMeshTileOwnsData, 1, &ownedRef), kNavMeshSuccess);
    // Values other than null and 0, so that the checks see the removal write both outputs.
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    int32_t size = 1;
    ASSERT_EQ(navMesh.RemoveTile(ownedRef, 1, &data, &size), kNavMeshSuccess);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    ASSERT_EQ(navMesh.AddTile(reinterpret_cast<uint8_t*>(words.data()), int32_t(words.size() * 4), 0, 1, &plainRef),
              kNavMeshSuccess);
    ASSERT_EQ(navMesh.RemoveTile(plainRef, 1, &data, &size), kNavMeshSuccess);
    // Without the flag the tile works on the caller's memory and the same pointer comes back;
    // freeing it stays with the caller.
    EXPECT_EQ(data, reinterpret_cast<uint8_t*>(words.data()));
    EXPECT_EQ(size, int32_t(words.size() * 4));
    EXPECT_EQ(navMesh.GetSurface(1)->tileLookup.Size(), 0u);
}

TEST(NavMeshHeader, SwapEndianTwiceRestoresAndMixedOrderIsRefused)
{
    NavMeshTileFixture fixture;
    std::vector<uint32_t> words = fixture.Build();
    NavMeshDataHeader original;
    std::memcpy(&original, words.data(), 72);
    NavMeshDataHeader header = original;
    ASSERT_TRUE(NavMeshHeaderSwapEndian(header));
    EXPECT_EQ(uint32_t(header.magic), 0x56414E44u);
    // The version is 16, or 0x00000010, whose bytes in reverse read 0x10000000.
    EXPECT_EQ(uint32_t(header.version), 0x10000000u);
    ASSERT_TRUE(NavMeshHeaderSwapEndian(header));
    EXPECT_EQ(std::memcmp(&header, &original, 72), 0);

    NavMeshDataHeader mixed = original;
    // The magic is in native order and the version in the other, so neither reading of the header
    // makes sense as a whole.
    mixed.version = 0x10000000;
    EXPECT_FALSE(NavMeshHeaderSwapEndian(mixed));
    EXPECT_EQ(std::memcmp(&mixed.magic, &original.magic, 4), 0) << "nothing changed";

    // The sections twice over come back as they were; a wrong size is refused.
    std::vector<uint32_t> copy = words;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(copy.data());
    // This call swaps the sections and leaves the header in native order, which is why the second
    // call can still read the counts.
    ASSERT_TRUE(NavMeshDataSwapEndian(bytes, int32_t(copy.size() * 4)));
    EXPECT_NE(copy, words);
    ASSERT_TRUE(NavMeshDataSwapEndian(bytes, int32_t(copy.size() * 4)));
    EXPECT_EQ(copy, words);
    EXPECT_FALSE(NavMeshDataSwapEndian(bytes, int32_t(copy.size() * 4) - 4));
}

TEST(NavMeshTileSet, SurfacesStaySortedAndNewIdentifiersAreFree)
{
    NavMesh navMesh;
    for (int32_t id : {5, 2, 9})
        navMesh.GetOrCreateSurface(id);
    ASSERT_EQ(navMesh.GetSurfaceCount(), 3);
    // The index is a position in the sorted list and shifts as surfaces come and go; the
    // identifier is what stays.
    EXPECT_EQ(navMesh.GetSurfaceAt(0).surfaceId, 2);
    EXPECT_EQ(navMesh.GetSurfaceAt(1).surfaceId, 5);
    EXPECT_EQ(navMesh.GetSurfaceAt(2).surfaceId, 9);
    EXPECT_FALSE(navMesh.GetSurfaceAt(0).bounds.IsValid()) << "a new surface starts empty";
    NavMeshBuildSettings settings;
    settings.agentClimb = 0.25f;
    navMesh.SetSurfaceSettings(5, settings);
    EXPECT_EQ(navMesh.GetSurface(5)->settings.agentClimb, 0.25f);
    navMesh.SetSurfaceSettings(7, settings);
    ASSERT_NE(navMesh.GetSurface(7), nullptr) << "settings for an unknown id create its surface";
    EXPECT_EQ(navMesh.GetSurface(7)->settings.agentClimb, 0.25f);
    EXPECT_EQ(navMesh.GetSurfaceAt(2).surfaceId, 7) << "at its sorted place";
    EXPECT_TRUE(navMesh.RemoveSurface(7));
    // Identifiers are chosen by the tile set here. They have to miss 0 as well as the three that
    // are in use.
    for (int i = 0; i < 12; ++i)
    {
        const int32_t id = navMesh.AddSurface(0, settings, Vector3f(1, 2, 3), Quaternionf::Identity());
        EXPECT_NE(id, 0);
        EXPECT_NE(id, 2);
        EXPECT_NE(id, 5);
        EXPECT_NE(id, 9);
    }
    Vector3f position;
    Quaternionf rotation;
    EXPECT_EQ(navMesh.GetSurfaceTransform(2, position, rotation), kNavMeshSuccess);
    EXPECT_TRUE(navMesh.RemoveSurface(5));
    EXPECT_FALSE(navMesh.RemoveSurface(5));
    EXPECT_EQ(navMesh.GetSurfaceTransform(5, position, rotation), kNavMeshFailure);
    EXPECT_EQ(navMesh.GetSurface(9)->surfaceId, 9);
}

TEST(NavMeshTileSet, PolyGeometryKeepsTheFirstNeighboursOfAnEdge)
{
    // One big quad beside a tile of four: its +x edge has two neighbours.
    NavMeshWithTiles mesh;
    NavMeshTileFixture big;
    // One quad of size 2 is as wide as two quads of size 1, so both tiles fit the same grid and
    // share the border at x = 2.
    big.quadsX = big.quadsZ = 1;
    big.quadSize = 2.0f;
    NavMeshTileFixture small;
    small.tileX = 1;
    small.quadSize = 1.0f;
    const NavMeshPolyRef a = mesh.Add(big);
    ASSERT_NE(mesh.Add(small), 0u);
    Vector3f verts[6];
    // Laid out by edge, with as many entries for each as the last argument says: neighbour n of
    // edge e is at e * 2 + n.
    NavMeshPolyRef neighbours[4 * 2];
    ASSERT_EQ(mesh.navMesh.GetPolyGeometry(a, verts, neighbours, 2), 4);
    // Vertex 2 starts edge 2, the +x edge that faces the small tile, hence the index 2 * 2 below.
    EXPECT_EQ(verts[2], Vector3f(2.0f, 0.0f, 2.0f));
    EXPECT_NE(neighbours[2 * 2 + 0], 0u);
    EXPECT_NE(neighbours[2 * 2 + 1], 0u);
    NavMeshPolyRef one[4];
    ASSERT_EQ(mesh.navMesh.GetPolyGeometry(a, verts, one, 1), 4);
    EXPECT_EQ(one[2], neighbours[2 * 2 + 0]) << "the head of the chain";
    // Edge 0 has no tile beside it and reads 0.
    EXPECT_EQ(one[0], 0u);
}
} // namespace
} // namespace orvex
