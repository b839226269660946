// The shared lightmap record's copy on write and decode values, and the
// realtime GI scene mapping: key lookups, system and terrain queries, chunk
// and static-batch scale-offsets, scene merging and removal, and tables
// whose indices point outside their lists.

#include <gtest/gtest.h>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Renderers/EnlightenSceneMapping.h"
#include "Runtime/Renderers/LightmapData.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "tests/Support/EngineFixture.h"

namespace
{
Hash128 H(uint64_t value)
{
    return Hash128(value, 0);
}

// The key becomes an instance ID and no object has to exist for it, since the lookups compare IDs
// only. The scale-offset is the identity, so a test that combines it with another sees just the
// other's effect.
EnlightenRendererInformation RendererEntry(int32_t key, int32_t system, uint64_t hash)
{
    EnlightenRendererInformation entry;
    entry.renderer = PPtr<Object>::FromInstanceID(key);
    entry.systemId = system;
    entry.instanceHash = H(hash);
    entry.dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    return entry;
}

EnlightenSystemInformation SystemEntry(uint32_t renderer, uint32_t size, int32_t atlas, uint64_t input)
{
    EnlightenSystemInformation entry;
    entry.rendererIndex = renderer;
    entry.rendererSize = size;
    entry.atlasIndex = atlas;
    entry.inputSystemHash = H(input);
    // Kept 1000 away from the input hash, so a lookup that returned the wrong one of the two would
    // show. Input 12, for example, goes with radiosity hash 1012.
    entry.radiositySystemHash = H(input + 1000);
    return entry;
}

EnlightenSystemAtlasInformation AtlasEntry(int32_t firstSystem)
{
    EnlightenSystemAtlasInformation entry;
    entry.firstSystemId = firstSystem;
    return entry;
}

// A scene of `systems` systems, one renderer each (keys from `key`), one
// atlas per two systems.
EnlightenSceneMapping Scene(int32_t systems, int32_t key, uint64_t hashBase)
{
    EnlightenSceneMapping scene;
    // Renderer, system and hash advance together: Scene(3, 100, 10) has keys 100 to 102 and hashes
    // 10 to 12. Its systems use atlases 0, 0 and 1, and the two atlases start at systems 0 and 2.
    for (int32_t s = 0; s < systems; ++s)
    {
        scene.GetRenderers().push_back(RendererEntry(key + s, s, hashBase + uint64_t(s)));
        scene.GetSystems().push_back(SystemEntry(uint32_t(s), 1, s / 2, hashBase + uint64_t(s)));
        if (s % 2 == 0)
            scene.GetSystemAtlases().push_back(AtlasEntry(s));
    }
    // The lists are filled directly through references, which the lookup can't notice, so it has
    // to be rebuilt after such changes.
    scene.RebuildLookup();
    return scene;
}

TEST(LightmapData, UnshareCopiesOnlyASharedRecordAndTheHolderKeepsTheOld)
{
    SharedLightmapData* owner = CreateSharedLightmapData();
    EXPECT_EQ(owner->mode, 1);
    EXPECT_EQ(owner->lightmapsMode, 1);
    owner->lightmaps.push_back({7, 8});
    SharedLightmapData* before = owner;
    UnshareLightmapData(owner);
    // The record has a single holder, so it may be written in place and the pointer stays the
    // same.
    EXPECT_EQ(owner, before);

    // Now two holders share the record. Unsharing gives the owner a copy and gives up its
    // reference to the old one, which leaves each record with a count of 1.
    SharedLightmapData* frame = AcquireLightmapData(owner);
    UnshareLightmapData(owner);
    ASSERT_NE(owner, frame);
    EXPECT_EQ(frame->refCount.load(), 1);
    EXPECT_EQ(owner->refCount.load(), 1);
    ASSERT_EQ(owner->lightmaps.size(), 1u);
    EXPECT_EQ(owner->lightmaps[0].directional, 8);
    owner->lightmaps[0].color = 99;
    owner->lightmapsMode = 0;
    // The writes above went to the copy, so the holder of the old record still sees the values
    // from before.
    EXPECT_EQ(frame->lightmaps[0].color, 7);
    EXPECT_EQ(frame->lightmapsMode, 1);
    ReleaseLightmapData(frame);
    // After the split each pointer holds the one reference to its own record, so both have to be
    // released.
    ReleaseLightmapData(owner);

    SharedLightmapData* none = nullptr;
    UnshareLightmapData(none);
    EXPECT_EQ(none, nullptr);
}

TEST(LightmapData, DecodeValuesFollowTheOutputFormatAndColourSpace)
{
    // Asked at run time, so the test holds whichever colour space is active.
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const Vector4f rgb9e5 = GetDynamicLightmapDecodeValues(22);
    const Vector4f other = GetDynamicLightmapDecodeValues(4);
    EXPECT_EQ(rgb9e5.x, 1.0f);
    EXPECT_EQ(other.x, 5.0f);
    // 0.45454547 is 1 / 2.2, the exponent for gamma space. Linear space needs no correction and
    // uses 1.
    EXPECT_EQ(other.y, linear ? 1.0f : 0.45454547f);
    EXPECT_EQ(other.z, 0.0f);
    EXPECT_EQ(other.w, 0.0f);
}

TEST(EnlightenSceneMapping, LookupsByKeySystemAndHash)
{
    EnlightenSceneMapping mapping = Scene(3, 100, 10);
    // A second renderer with key 101 after the first: the first is found.
    mapping.GetRenderers().push_back(RendererEntry(101, 2, 77));
    mapping.RebuildLookup();
    // Key 101 now occurs twice, with hashes 11 and 77. Getting 11 shows that the earlier entry
    // wins.
    EXPECT_EQ(mapping.GetInstanceHash(101), H(11));
    EXPECT_EQ(mapping.GetInstanceHash(5), Hash128());
    // Goes from the key to the renderer, then through its system index 2 to that system's input
    // hash.
    EXPECT_EQ(mapping.GetInputSystemHash(102), H(12));
    EXPECT_EQ(mapping.FindRenderer(100), &mapping.GetRenderers()[0]);

    struct Case
    {
        int32_t system;
        const EnlightenRendererInformation* renderer;
        int32_t count;
    };
    // The pointers are taken only after the last push_back, which could have moved the entries.
    // System 2 still counts one renderer although the added entry names it too, because the count
    // comes from the system's own size. -1 and 3 lie just outside the list.
    const Case cases[] = {
        {0, &mapping.GetRenderers()[0], 1}, {2, &mapping.GetRenderers()[2], 1}, {-1, nullptr, 0}, {3, nullptr, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(mapping.GetRendererForSystem(c.system), c.renderer) << c.system;
        EXPECT_EQ(mapping.GetRendererCountForSystem(c.system), c.count) << c.system;
    }
    EXPECT_EQ(mapping.FindSystemIndex(H(12)), 2);
    EXPECT_EQ(mapping.FindSystemIndex(H(99)), -1);
    EXPECT_EQ(mapping.FindSystem(H(99)), nullptr);
    // Hash 12 belongs to system 2, which uses the second atlas.
    EXPECT_EQ(mapping.FindSystemAtlas(H(12)), &mapping.GetSystemAtlases()[1]);
    EXPECT_EQ(mapping.GetAtlasOfSystem(nullptr), nullptr);

    dynamic_array<Hash128> hashes;
    mapping.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(hashes.size(), 3u);
    EXPECT_EQ(hashes[2], H(1012));
}

TEST(EnlightenSceneMapping, TerrainChunksGiveTheirScaleOffsets)
{
    // A 4 x 2 terrain on systems 0..7, all of renderer 500.
    EnlightenSceneMapping mapping;
    mapping.GetRenderers().push_back(RendererEntry(500, 0, 42));
    for (int32_t s = 0; s < 8; ++s)
        mapping.GetSystems().push_back(SystemEntry(0, 1, 0, 200 + uint64_t(s)));
    mapping.GetSystemAtlases().push_back(AtlasEntry(0));
    mapping.GetTerrainChunks().push_back({0, 0, 3}); // no chunks: passed over
    // First system 0, with 4 chunks across and 2 down, which covers all eight systems.
    mapping.GetTerrainChunks().push_back({0, 4, 2});
    mapping.RebuildLookup();
    EXPECT_TRUE(mapping.IsConsistent());

    Vector4f st;
    // Hash 205 is system 5. In rows of 4 that is column 1, row 1, so the scale is (1/4, 1/2) and
    // the offset (1 * 0.25, 1 * 0.5).
    ASSERT_TRUE(mapping.GetChunkScaleOffset(500, H(205), st));
    EXPECT_EQ(st.x, 0.25f);
    EXPECT_EQ(st.y, 0.5f);
    EXPECT_EQ(st.z, 0.25f);
    EXPECT_EQ(st.w, 0.5f);
    EXPECT_FALSE(mapping.GetChunkScaleOffset(500, H(999), st));
    EXPECT_FALSE(mapping.GetChunkScaleOffset(501, H(205), st));

    int32_t first = -1, nx = 0, ny = 0;
    // Unlike the scale-offset lookup, this query doesn't pass over the empty entry. It succeeds
    // and reports 0 chunks across, so a caller can't take success to mean that there are chunks.
    ASSERT_TRUE(mapping.GetTerrainChunks(500, first, &nx, &ny));
    EXPECT_EQ(nx, 0); // the first chunk of the renderer
    ASSERT_TRUE(mapping.GetTerrainChunksOfSystem(H(200), nx, ny));
    EXPECT_EQ(nx, 0);
    EXPECT_EQ(mapping.GetTerrainInstanceHash(500), H(42));
}

TEST(EnlightenSceneMapping, IndicesOutsideTheirListsAreNeverFollowed)
{
    EnlightenSceneMapping mapping = Scene(2, 100, 10);
    // Two systems exist, so index 9 is past the end. The next lines break the link from system to
    // renderer and, with a negative index, the one from system to atlas.
    mapping.GetRenderers()[1].systemId = 9;
    mapping.GetSystems()[1].rendererIndex = 40;
    mapping.GetSystems()[0].atlasIndex = -3;
    mapping.GetTerrainChunks().push_back({7, 2, 2});
    // This chunk starts at a system that exists, but that system's renderer index is the broken
    // 40, so the chunk can't be matched to any renderer.
    mapping.GetTerrainChunks().push_back({1, 1, 1});
    mapping.RebuildLookup();
    EXPECT_FALSE(mapping.IsConsistent());
    EXPECT_EQ(mapping.GetInputSystemHash(101), Hash128());
    EXPECT_EQ(mapping.GetRendererForSystem(1), nullptr);
    // The hash is found at system 0, so it is the atlas index of -3 that has to be rejected.
    EXPECT_EQ(mapping.FindSystemAtlas(H(10)), nullptr);
    int32_t first = 0;
    EXPECT_FALSE(mapping.GetTerrainChunks(100, first));
    Vector4f st;
    EXPECT_FALSE(mapping.GetChunkScaleOffset(101, H(11), st));
    // A terrain whose chunk systems run past the list stops at its end.
    EnlightenSceneMapping terrain = Scene(1, 300, 50);
    // Claims 8 * 8 = 64 systems where only one exists.
    terrain.GetTerrainChunks().push_back({0, 8, 8});
    terrain.RebuildLookup();
    EXPECT_FALSE(terrain.IsConsistent());
    // The hash matches no system, so the search can't stop early and has to reach the end of the
    // list.
    EXPECT_FALSE(terrain.GetChunkScaleOffset(300, H(999), st));
    // A removal whose range runs past the systems is clamped to them.
    EnlightenSceneMapping merged;
    merged.MergeScene(Scene(2, 100, 10), 1);
    merged.GetSystems()[1].rendererIndex = 1000;
    merged.RemoveSceneRange(0);
    EXPECT_TRUE(merged.GetSystems().empty());
}

TEST(EnlightenSceneMapping, MergingShiftsAndRemovingRestoresTheIndices)
{
    EnlightenSceneMapping mapping;
    mapping.MergeScene(Scene(2, 100, 10), 1);
    EnlightenSceneMapping second = Scene(4, 200, 20);
    // Starts at the scene's own system 1. Two systems come before this scene in the merged lists,
    // so the entry becomes 3.
    second.GetTerrainChunks().push_back({1, 1, 1});
    mapping.MergeScene(second, 2);
    mapping.MergeScene(Scene(2, 300, 30), 3);
    ASSERT_EQ(mapping.GetSystems().size(), 8u);
    ASSERT_EQ(mapping.GetSceneRanges().size(), 3u);
    EXPECT_EQ(mapping.GetSceneRanges()[1].first, 2);
    EXPECT_EQ(mapping.GetSceneRanges()[1].count, 4);
    EXPECT_EQ(mapping.GetSystems()[2].rendererIndex, 2u);
    // System 5 is the second scene's system 3, which used its atlas 1. The first scene brought one
    // atlas, hence the added 1.
    EXPECT_EQ(mapping.GetSystems()[5].atlasIndex, 1 + 1);
    EXPECT_EQ(mapping.GetRenderers()[3].systemId, 3);
    // The merged atlases are one from the first scene and two from the second, so entry 2 is the
    // second scene's atlas that began at system 2, now 2 + 2 = 4.
    EXPECT_EQ(mapping.GetSystemAtlases()[2].firstSystemId, 4);
    EXPECT_EQ(mapping.GetTerrainChunks()[0].firstSystemId, 3);
    EXPECT_EQ(mapping.GetInstanceHash(302), Hash128());
    EXPECT_EQ(mapping.GetInstanceHash(301), H(31));
    EXPECT_TRUE(mapping.IsConsistent());
    // The result is a position in the range list, not a scene number. RemoveSceneRange takes such
    // a position as well.
    EXPECT_EQ(FindSceneRange(mapping.GetSceneRanges(), 3), 2);

    // Removing the middle scene: its four systems, renderers, two atlases
    // and its terrain chunk go; the third scene moves down.
    const RemovedSceneAtlases removed = mapping.RemoveSceneRange(1);
    // Atlas 3 was the third scene's first one before the removal. Whoever keeps data per atlas has
    // to move entries from there on down by the two that went.
    EXPECT_EQ(removed.firstFollowingAtlas, 3);
    EXPECT_EQ(removed.shift, -2);
    EXPECT_TRUE(mapping.IsConsistent());
    ASSERT_EQ(mapping.GetSystems().size(), 4u);
    EXPECT_TRUE(mapping.GetTerrainChunks().empty());
    EXPECT_EQ(mapping.GetSceneRanges()[1].first, 2);
    // This was system 6 of the merged list and belongs to the third scene. Its renderer index
    // falls from 6 to 2 and its atlas index from 3 to 1.
    EXPECT_EQ(mapping.GetSystems()[2].rendererIndex, 2u);
    EXPECT_EQ(mapping.GetSystems()[2].atlasIndex, 1);
    EXPECT_EQ(mapping.GetRenderers()[3].systemId, 3);
    EXPECT_EQ(mapping.GetSystemAtlases()[1].firstSystemId, 2);
    EXPECT_EQ(mapping.GetInstanceHash(201), Hash128());
    EXPECT_EQ(mapping.GetInputSystemHash(301), H(31));

    // The last range leaves nothing for the caller to shift.
    const RemovedSceneAtlases last = mapping.RemoveSceneRange(1);
    EXPECT_EQ(last.firstFollowingAtlas, -1);
    EXPECT_EQ(last.shift, 0);
    EXPECT_EQ(mapping.GetSystems().size(), 2u);
    // A position past the end of the range list is accepted and reports that there is nothing to
    // shift.
    EXPECT_EQ(mapping.RemoveSceneRange(5).firstFollowingAtlas, -1);
}

TEST(EnlightenSceneMapping, SceneRangeListsAndTheirReset)
{
    SceneRangeList list;
    AppendSceneRange(list, 4, 0, 3);
    // A count of 0 leaves the list as it was, so scene 4 is still there. With a count of 5 the new
    // range replaces everything.
    SetSingleSceneRange(list, 9, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].scene, 4);
    SetSingleSceneRange(list, 9, 5);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].scene, 9);
    EXPECT_EQ(list[0].count, 5);
    EXPECT_EQ(FindSceneRange(list, 4), -1);

    EnlightenSceneMapping empty;
    empty.MergeScene(EnlightenSceneMapping(), 3);
    empty.ResetSceneRanges(3);
    // A mapping without systems gets no range at all, rather than one with a count of 0.
    EXPECT_TRUE(empty.GetSceneRanges().empty());
    EnlightenSceneMapping mapping = Scene(3, 1, 1);
    mapping.ResetSceneRanges(8);
    ASSERT_EQ(mapping.GetSceneRanges().size(), 1u);
    // The reset puts all three systems under one scene.
    EXPECT_EQ(mapping.GetSceneRanges()[0].count, 3);
}

// Derived from the engine fixture because the test creates a real MeshRenderer, which the mapping
// tests above don't need.
class RealtimeLightmapScaleOffset : public EngineFixture
{
};

TEST_F(RealtimeLightmapScaleOffset, StaticBatchedRenderersUndoTheirOwnTilingOffset)
{
    MeshRenderer* renderer = static_cast<MeshRenderer*>(
        Object::Produce(&MeshRenderer::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    renderer->GetRecord().realtimeLightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    EnlightenRendererInformation entry = RendererEntry(renderer->GetInstanceID(), 0, 1);
    struct Case
    {
        uint16_t subMeshes;
        Vector4f expected;
    };
    // The renderer's own tiling and offset are inverted: the scale is 1 / 0.5 = 2 and the x offset
    // -0.25 / 0.5 = -0.5. A sub-mesh count of 0 means the renderer isn't static batched, so the
    // entry's identity value comes back unchanged.
    const Case cases[] = {{1, Vector4f(2.0f, 2.0f, -0.5f, 0.0f)}, {0, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)}};
    for (const Case& c : cases)
    {
        renderer->GetRecord().staticBatchSubMeshCount = c.subMeshes;
        const Vector4f st = GetRealtimeLightmapScaleOffset(entry, renderer);
        EXPECT_EQ(st.x, c.expected.x);
        EXPECT_EQ(st.y, c.expected.y);
        EXPECT_EQ(st.z, c.expected.z);
        EXPECT_EQ(st.w, c.expected.w);
    }
    // A zero scale of the renderer keeps the entry's.
    renderer->GetRecord().staticBatchSubMeshCount = 1;
    // Inverting an x scale of 0 would divide by zero, so the entry's value has to be used instead.
    // A null renderer gives the same result.
    renderer->GetRecord().realtimeLightmapScaleOffset = Vector4f(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(GetRealtimeLightmapScaleOffset(entry, renderer).x, 1.0f);
    EXPECT_EQ(GetRealtimeLightmapScaleOffset(entry, nullptr).x, 1.0f);
    DestroyAndFreeObject(renderer);
}
} // namespace
