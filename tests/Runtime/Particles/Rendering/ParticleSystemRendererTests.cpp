// The particle renderer component: defaults, consistency, the stored form
// with its older versions, the stream list and the mesh cache.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Particles/Rendering/ParticleVertexLayout.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Support/LogCapture.h"
#include "fuzz/ParticleRendererStoredForms.h"
#include "tests/Runtime/Particles/Rendering/ParticleRendererTestSupport.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
using particletest::ParticleRendererFixture;

// Collects the ids in front of the end marker. The bound is tested before the element is read, so
// a list without a marker stops at the buffer's end.
std::vector<int> Streams(const ParticleSystemRenderer& renderer)
{
    std::vector<int> ids;
    for (int i = 0; i < kParticleStreamBufferSize && renderer.GetData().m_VertexStreams[i] != kParticleStreamEnd; ++i)
        ids.push_back(renderer.GetData().m_VertexStreams[i]);
    return ids;
}

using OldRendererFields = OldParticleRendererForm;

class ParticleSystemRendererTest : public ParticleRendererFixture
{
};

// MakeRenderer has already reset the renderer once. The mode, size and stream list are then moved
// off their defaults, so the second Reset has to restore them and cannot pass by leaving them
// alone.
TEST_F(ParticleSystemRendererTest, ResetGivesTheDefaultSettingsAndANewRendererNoShadowsOrProbes)
{
    ParticleSystemRenderer& renderer = MakeRenderer();
    renderer.GetData().m_RenderMode = 3;
    renderer.GetData().m_MaxParticleSize = 7.0f;
    renderer.SetActiveVertexStreams(nullptr, 0);
    renderer.Reset();
    const ParticleRendererData& d = renderer.GetData();
    EXPECT_EQ(Streams(renderer), (std::vector<int>{0, 1, 3, 4}));
    EXPECT_FALSE(d.m_UseCustomVertexStreams);
    EXPECT_EQ(d.m_RenderMode, 0);
    EXPECT_EQ(d.m_MaxParticleSize, 0.5f);
    EXPECT_EQ(d.m_LengthScale, 2.0f);
    EXPECT_EQ(d.m_NormalDirection, 1.0f);
    // The applied list starts with the end marker while the chosen list holds four ids, so after a
    // reset the two differ.
    EXPECT_EQ(d.appliedStreams[0], kParticleStreamEnd);
    const RendererSceneRecord& record = renderer.GetRecord();
    EXPECT_EQ(record.GetShadowCastingMode(), 0u);
    EXPECT_FALSE(record.GetReceiveShadows());
    EXPECT_EQ(record.GetReflectionProbeUsage(), 0u);
    EXPECT_EQ(record.GetLightProbeUsage(), 0u);
    EXPECT_EQ(renderer.GetRendererType(), uint32_t(kRendererTypeParticleSystem));
}

// A negative minimum rises to 0, a maximum below the minimum rises to it, and the normal direction
// is clamped to 0..1. With minimum 0.2 and maximum 0.1 the minimum wins and both end at 0.2.
TEST_F(ParticleSystemRendererTest, CheckConsistencyKeepsSizesOrderedAndTheNormalDirectionInRange)
{
    struct Case
    {
        float min, max, normal;
        float wantMin, wantMax, wantNormal;
    };
    // NaN must come out as 0 in all three fields. EXPECT_EQ would fail on a NaN left in place,
    // because NaN compares unequal even to itself.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {-0.1f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f}, {0.2f, 0.1f, 1.0f, 0.2f, 0.2f, 1.0f},
        {0.0f, 0.5f, 1.5f, 0.0f, 0.5f, 1.0f},  {0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.0f},
        {nan, nan, nan, 0.0f, 0.0f, 0.0f},
    };
    ParticleSystemRenderer& renderer = MakeRenderer();
    for (const Case& c : cases)
    {
        // The values go straight into the data, so CheckConsistency alone has to correct them.
        ParticleRendererData& d = renderer.GetData();
        d.m_MinParticleSize = c.min, d.m_MaxParticleSize = c.max, d.m_NormalDirection = c.normal;
        renderer.CheckConsistency();
        EXPECT_EQ(d.m_MinParticleSize, c.wantMin) << c.min;
        EXPECT_EQ(d.m_MaxParticleSize, c.wantMax) << c.max;
        EXPECT_EQ(d.m_NormalDirection, c.wantNormal) << c.normal;
    }
}

// Two slots are a lower bound, not a fixed count: 1 is raised to 2, while 3 stays 3.
TEST_F(ParticleSystemRendererTest, AwakeGivesAtLeastTwoMaterialSlots)
{
    ParticleSystemRenderer& renderer = MakeRenderer();
    renderer.SetMaterialCount(1);
    renderer.AwakeAfterLoad(0);
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
    renderer.SetMaterialCount(3);
    renderer.AwakeAfterLoad(0);
    EXPECT_EQ(renderer.GetMaterialCount(), 3);
}

// Each mask bit adds one or more ids in a fixed order that is not always ascending. Bit 4 adds 4
// and 5, bit 5 adds 5, 8 and 9, so 0x30 gives {4, 5, 5, 8, 9}: the repeated 5 is kept. A version 2
// form without a mask gives the same list as mask 27 (bits 0, 1, 3 and 4). Only the version 1 form
// with a mask other than 27 is expected to turn custom streams on.
TEST_F(ParticleSystemRendererTest, OlderVersionsTurnTheirStreamMaskIntoTheList)
{
    struct Case
    {
        const char* name;
        int32_t version;
        bool storeMask;
        int32_t mask;
        std::vector<int> streams;
        bool custom;
    };
    const Case cases[] = {
        {"v2 without a mask", 2, false, 0, {0, 1, 3, 4, 5}, false},
        {"v2 sheet and uv bits", 2, true, 0x10 | 0x20, {4, 5, 5, 8, 9}, false},
        {"v2 every bit",
         2,
         true,
         0x3FFF,
         {0, 1, 2, 3, 4, 5, 5, 8, 9, 10, 11, 14, 12, 16, 15, 19, 31, 21, 22, 34, 38, 25, 27},
         false},
        {"v1 with the default mask", 1, true, 27, {0, 1, 3, 4, 5}, false},
        {"v1 with another mask", 1, true, 0x1, {0}, true},
    };
    for (const Case& c : cases)
    {
        OldRendererFields old;
        old.version = c.version;
        old.storeMask = c.storeMask;
        old.mask = c.mask;
        StoredObject stored(old, "ParticleSystemRenderer");
        // A fresh renderer for each case starts with {0, 1, 3, 4}, which none of the cases
        // expects, so a read that left the list alone would fail.
        ParticleSystemRenderer& renderer = MakeRenderer();
        stored.Read([&](TypeTreeMatchingReader& reader) { renderer.TransferMatchingRead(reader); });
        EXPECT_EQ(Streams(renderer), c.streams) << c.name;
        EXPECT_EQ(renderer.GetData().m_UseCustomVertexStreams, c.custom) << c.name;
    }
}

TEST_F(ParticleSystemRendererTest, AStoredListLongerThan39IdsKeeps39WithOneWarning)
{
    OldRendererFields old;
    old.version = 3;
    // The remainder keeps the ids within 0..38, so the length is the only thing out of range:
    // entries 39 to 44 are ids 0 to 5 again.
    for (int i = 0; i < 45; ++i)
        old.streams.push_back(uint8_t(i % 39));
    StoredObject stored(old, "ParticleSystemRenderer");
    // The renderer has to sit on a named game object here, since the warning quotes that name.
    ParticleSystemRenderer& renderer = RendererOf(MakeSystem("Sparks"));
    LogCapture log;
    stored.Read([&](TypeTreeMatchingReader& reader) { renderer.TransferMatchingRead(reader); });
    EXPECT_EQ(Streams(renderer).size(), 39u);
    // The limit of 39 leaves the entry at index 39 for the end marker, which Streams and other
    // readers of the list stop at.
    EXPECT_EQ(renderer.GetData().m_VertexStreams[39], kParticleStreamEnd);
    // The first count proves there is a single message about streams, the second that it gives the
    // object's name and the stored length of 45, not the shortened one.
    ASSERT_EQ(log.Count("vertex streams"), 1);
    EXPECT_EQ(log.Count("'Sparks' in 'MemoryStream' stores 45 vertex streams"), 1);
}

TEST_F(ParticleSystemRendererTest, AnEmptyStoredListReadsAndWritesBackEmpty)
{
    // No stream at all: nothing is copied either way (an empty list has no
    // storage, and copying from or into its null pointer is undefined).
    OldRendererFields old;
    old.version = 3;
    StoredObject stored(old, "ParticleSystemRenderer");
    ParticleSystemRenderer& renderer = MakeRenderer();
    stored.Read([&](TypeTreeMatchingReader& reader) { renderer.TransferMatchingRead(reader); });
    // Reset had put four ids in the list, so an empty result shows that the read replaced them.
    // The same holds for the second renderer below.
    EXPECT_TRUE(Streams(renderer).empty());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, renderer, 0);
    ParticleSystemRenderer& read = MakeRenderer();
    ReadObjectFromMemory(read, bytes, 0);
    EXPECT_TRUE(Streams(read).empty());
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToMemory(again, read, 0);
    // Equal bytes from the second write show that the empty list survives a full write and read
    // unchanged.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(again.begin(), again.end()));
}

// The applied copy of the custom streams flag doubles as the rebuild request: a read that changes
// the render mode makes it differ from the chosen flag, and UpdateVertexLayout makes them equal
// again.
TEST_F(ParticleSystemRendererTest, ReadingAnotherRenderModeForcesALayoutRebuild)
{
    ParticleSystemRenderer& renderer = MakeRenderer();
    UpdateVertexLayout(renderer);
    EXPECT_EQ(renderer.GetData().vertexStride, 36);
    OldRendererFields old;
    old.version = 3;
    old.renderMode = kParticleRenderModeStretch;
    // These are the ids the renderer already has, so the changed mode is what has to cause the
    // rebuild, not a changed list.
    old.streams = {0, 1, 3, 4};
    StoredObject stored(old, "ParticleSystemRenderer");
    stored.Read([&](TypeTreeMatchingReader& reader) { renderer.TransferMatchingRead(reader); });
    EXPECT_NE(renderer.GetData().appliedCustomStreams, renderer.GetData().m_UseCustomVertexStreams);
    UpdateVertexLayout(renderer);
    EXPECT_EQ(renderer.GetData().appliedCustomStreams, renderer.GetData().m_UseCustomVertexStreams);
    // The same mode read again changes nothing.
    stored.Read([&](TypeTreeMatchingReader& reader) { renderer.TransferMatchingRead(reader); });
    EXPECT_EQ(renderer.GetData().appliedCustomStreams, renderer.GetData().m_UseCustomVertexStreams);
}

// Byte equality alone would miss a field that neither the writer nor the reader handles, so some
// fields are also compared with the values set here.
TEST_F(ParticleSystemRendererTest, TheNativeFormReadsBackToTheSameBytes)
{
    ParticleSystemRenderer& source = MakeRenderer();
    ParticleRendererData& d = source.GetData();
    d.m_RenderMode = 1, d.m_SortMode = 2, d.m_MinParticleSize = 0.1f, d.m_MaxParticleSize = 0.3f;
    d.m_CameraVelocityScale = 0.5f, d.m_VelocityScale = 0.25f, d.m_LengthScale = 3.0f, d.m_SortingFudge = 4.0f;
    d.m_NormalDirection = 0.5f, d.m_RenderAlignment = 2, d.m_Pivot = Vector3f(1.0f, 2.0f, 3.0f);
    // Id 0 is in the list, so the count and the copy need no extra entry for it.
    const int32_t ids[] = {0, 3, 4, 10, 21};
    source.SetActiveVertexStreams(ids, 5);
    Mesh* mesh = MakeParticleMesh(3, {0, 1, 2});
    // Slot 2 is set while slots 0 and 1 stay empty, so the check at the end also shows that a
    // reference keeps its slot.
    source.SetMeshReference(2, PPtr<Mesh>(mesh));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, source, 0);
    ParticleSystemRenderer& read = MakeRenderer();
    ReadObjectFromMemory(read, bytes, 0);
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToMemory(again, read, 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(again.begin(), again.end()));
    EXPECT_EQ(Streams(read), (std::vector<int>{0, 3, 4, 10, 21}));
    EXPECT_TRUE(read.GetData().m_UseCustomVertexStreams);
    EXPECT_EQ(read.GetData().m_SortingFudge, 4.0f);
    EXPECT_EQ(read.GetSortingFudge(), 4.0f);
    EXPECT_EQ(read.GetMeshReference(2).GetInstanceID(), mesh->GetInstanceID());
}

// Ids are cut to their low byte and the list to 39 entries: the 50 values 256, 257, ... are stored
// as 0 to 38.
TEST_F(ParticleSystemRendererTest, SetAndGetActiveVertexStreams)
{
    ParticleSystemRenderer& renderer = MakeRenderer();
    std::vector<int32_t> fifty;
    for (int32_t i = 0; i < 50; ++i)
        fifty.push_back(256 + i % 39);
    renderer.SetActiveVertexStreams(fifty.data(), 50);
    std::vector<int> stored = Streams(renderer);
    ASSERT_EQ(stored.size(), 39u);
    EXPECT_EQ(stored[38], 38); // the low byte of 256 + 38
    EXPECT_TRUE(renderer.GetData().m_UseCustomVertexStreams);
    EXPECT_EQ(renderer.GetActiveVertexStreamsCount(), 39);

    // Setting no streams stores id 0 alone, whereas reading an empty stored list leaves it empty.
    renderer.SetActiveVertexStreams(nullptr, 0);
    EXPECT_EQ(Streams(renderer), (std::vector<int>{0}));

    // Without id 0 the count and the copy have one more entry: id 0.
    const int32_t ids[] = {3, 4};
    renderer.SetActiveVertexStreams(ids, 2);
    EXPECT_EQ(renderer.GetActiveVertexStreamsCount(), 3);
    int32_t out[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Room for eight returns the three entries and leaves out[3] at -1. Room for one returns 1,
    // and a negative size returns 0.
    EXPECT_EQ(renderer.GetActiveVertexStreams(out, 8), 3);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{3, 4, 0, -1}));
    EXPECT_EQ(renderer.GetActiveVertexStreams(out, 1), 1);
    EXPECT_EQ(renderer.GetActiveVertexStreams(out, -4), 0);
}

// References keep their slots, but the cache is packed: slots 1 and 3 become entries 0 and 1.
// GetStripTriangles takes the packed index, so the strip from slot 3 is found at 1.
TEST_F(ParticleSystemRendererTest, TheMeshCachePacksUsableMeshesAndConvertsStrips)
{
    ParticleSystemRenderer& renderer = MakeRenderer();
    Mesh* list = MakeParticleMesh(4, {0, 1, 2, 0, 2, 3});
    Mesh* strip = MakeParticleMesh(5, {0, 1, 2, 2, 3, 4}, kPrimitiveTriangleStrip);
    Mesh* twoSubmeshes = MakeParticleMesh(3, {0, 1, 2});
    twoSubmeshes->SetSubMeshCount(2, false);
    // Index 7 points past the three vertices, which makes this mesh unusable, as the second
    // submesh does for the one above.
    Mesh* outOfRange = MakeParticleMesh(3, {0, 1, 7});
    renderer.SetMeshReference(1, PPtr<Mesh>(list));
    renderer.SetMeshReference(3, PPtr<Mesh>(strip));
    renderer.RefreshMeshCache();
    const ParticleRendererData& d = renderer.GetData();
    EXPECT_EQ(d.meshes[0], list);
    EXPECT_EQ(d.meshes[1], strip);
    EXPECT_EQ(d.meshes[2], nullptr);
    EXPECT_EQ(renderer.GetUsableMeshCount(), 2);
    EXPECT_EQ(renderer.CountSetMeshes(), 2);
    EXPECT_EQ(list->GetUserCount(), 1u);
    // Windows (0,1,2) even, (1,2,2) and (2,2,3) degenerate, (2,3,4) odd.
    const dynamic_array<uint16_t>& triangles = renderer.GetStripTriangles(1);
    // The window (2, 3, 4) starts at the odd position 3, so its first two indices are swapped to
    // keep the winding: 3, 2, 4.
    EXPECT_EQ(std::vector<uint16_t>(triangles.begin(), triangles.end()), (std::vector<uint16_t>{0, 1, 2, 3, 2, 4}));
    EXPECT_EQ(renderer.GetStripTriangles(0).size(), 0u);

    renderer.SetMeshReference(0, PPtr<Mesh>(twoSubmeshes));
    renderer.SetMeshReference(2, PPtr<Mesh>(outOfRange));
    renderer.RefreshMeshCache();
    // Both new references count as set but neither enters the cache, so there are four set meshes
    // and still two usable ones.
    EXPECT_EQ(renderer.GetUsableMeshCount(), 2);
    EXPECT_EQ(renderer.CountSetMeshes(), 4);

    // A deleted first mesh leaves the others out until the next refresh.
    Destroy(list);
    // Deleting the mesh clears its entry at once, without a refresh. d refers to the renderer's
    // own data, so it shows the change directly.
    EXPECT_EQ(d.meshes[0], nullptr);
    EXPECT_EQ(renderer.GetUsableMeshCount(), 0);
    renderer.RefreshMeshCache();
    EXPECT_EQ(d.meshes[0], strip);
    EXPECT_EQ(renderer.GetUsableMeshCount(), 1);
}
} // namespace
