// Reflection probes: the probe's bounds, setters and texture by mode, the
// stored form and the load-time HDR check; the manager's frame table with
// its default block and record patches, removal and the update queues; the
// probe search with importance, overlap and blend weights and probe
// anchors, its table between rebuilds, and the render node's anchor set-up.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Cameras/ImmediateDrawing.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeWeights.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"
#include "tests/Support/LogCapture.h"

namespace
{
// The second argument is a half-size, while MakeProbe takes a full size: an extent of 1 reaches
// from -1 to 1 on its axis, a probe size of 1 only from -0.5 to 0.5.
AABB Box(const Vector3f& center, const Vector3f& extent)
{
    return AABB(center, extent);
}

// Keeps whatever a test makes so that TearDown can destroy it. Several tests expect record index 0
// or exact list and queue sizes, so a probe left over from an earlier test would break them. A new
// helper that makes a game object or texture has to add it to one of the two lists.
class ReflectionProbeTest : public EngineFixture
{
protected:
    // Runs also when an ASSERT ended the test early, so the tests need no clean-up of their own
    // for these objects. The game objects go first, and their probes with them, then the cubes
    // those probes refer to, and the engine fixture is taken down only after both.
    void TearDown() override
    {
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        m_Objects.clear();
        EngineFixture::TearDown();
    }

    ReflectionProbes& Manager()
    {
        EXPECT_NE(GetReflectionProbes(), nullptr) << "made by the render settings' class start-up";
        return *GetReflectionProbes();
    }

    // A probe at `position` with a box of `size`, listed (active, enabled).
    ReflectionProbe& MakeProbe(const Vector3f& position, const Vector3f& size, int16_t importance = 1)
    {
        // The class list ends at the nullptr, which has to stay last. The probe exists and is
        // listed before its size and importance are set, so both values go through the setters of
        // a live probe.
        const char* classes[] = {"Transform", "ReflectionProbe", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Probe"), classes);
        m_Roots.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        ReflectionProbe& probe =
            *static_cast<ReflectionProbe*>(gameObject->QueryComponentByType(ReflectionProbe::GetTypeStatic()));
        probe.SetBoxSize(size);
        probe.SetImportance(importance);
        return probe;
    }

    // An object with a transform and nothing else, used as an anchor that has a position but no
    // probe of its own.
    Transform& MakeEmpty(const Vector3f& position)
    {
        const char* classes[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Anchor"), classes);
        m_Roots.push_back(gameObject);
        Transform& transform = *static_cast<Transform*>(gameObject->QueryTransform());
        transform.SetPosition(position);
        return transform;
    }

    // The cube belongs to no game object, so it goes into m_Objects and is destroyed singly. It is
    // given no image: the tests only compare its address and instance id.
    Cubemap& MakeCube()
    {
        Cubemap* cube = static_cast<Cubemap*>(
            Object::Produce(&Cubemap::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(cube);
        return *cube;
    }

    // Copies the search's result out of temporary memory into a plain vector, in the search's own
    // order, so entry 0 is the probe that ranked first. The array starts empty for each call, so
    // this helper cannot show what the search does with earlier contents; the tests for that call
    // the manager directly.
    std::vector<std::pair<ReflectionProbe*, float>> Find(const AABB& bounds, int32_t usage,
                                                         const Transform* anchor = nullptr)
    {
        dynamic_array<ReflectionProbeBlendInfo> out(kMemTempAlloc);
        Manager().FindClosestProbes(bounds, anchor, usage, out);
        std::vector<std::pair<ReflectionProbe*, float>> result;
        for (const ReflectionProbeBlendInfo& info : out)
            result.emplace_back(info.probe, info.weight);
        return result;
    }

    std::vector<GameObject*> m_Roots;
    std::vector<Object*> m_Objects;
};
} // namespace

// The centre is position plus offset, (0, 5, 0) + (1, 0, 0) = (1, 5, 0), and the size -4 gives the
// half-size 2. Both must come out the same for each rotation: an offset that turned with the
// object would leave the x axis, and a scaled box would be three times as wide.
TEST_F(ReflectionProbeTest, BoundsTakeTheOffsetInWorldAxesAndTheAbsoluteHalfSize)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(0.0f, 5.0f, 0.0f), Vector3f(-4.0f, 2.0f, 2.0f));
    probe.SetBoxOffset(Vector3f(1.0f, 0.0f, 0.0f));
    Transform& transform = *static_cast<Transform*>(probe.GetGameObjectPtr()->QueryTransform());
    // The sine and cosine of 45 degrees, which makes (0, s, 0, s) a quarter turn about the y axis.
    const float s = std::sqrt(0.5f);
    for (const Quaternionf& rotation : {Quaternionf::Identity(), Quaternionf(0.0f, s, 0.0f, s)})
    {
        transform.SetLocalRotation(rotation);
        transform.SetLocalScale(Vector3f(3.0f, 0.5f, 2.0f));
        const AABB bounds = probe.GetBounds();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_FLOAT_EQ(bounds.m_Center[axis], Vector3f(1.0f, 5.0f, 0.0f)[axis]);
            EXPECT_FLOAT_EQ(bounds.m_Extent[axis], Vector3f(2.0f, 1.0f, 1.0f)[axis]);
        }
    }
}

TEST_F(ReflectionProbeTest, SettersClampImportanceAndTheTextureFollowsTheMode)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    {
        // The capture lives only in this block, so the message count of 1 belongs to this one
        // setter call.
        LogCapture log;
        probe.SetImportance(-3);
        ASSERT_EQ(log.Logs().size(), 1u);
        EXPECT_EQ(log.Logs()[0].type, kLogTypeLog);
        EXPECT_EQ(log.Count("Reflection Probe importance should be positive. The new value will be 0."), 1);
        EXPECT_EQ(probe.GetImportance(), 0);
    }
    Cubemap& baked = MakeCube();
    Cubemap& custom = MakeCube();
    probe.SetBakedTexture(&baked);
    probe.SetCustomBakedTexture(&custom);
    // Realtime mode expects the baked cube because this probe has not rendered a texture of its
    // own. Mode 7 is none of the known ones: it gives no texture and one error message.
    const struct
    {
        int32_t mode;
        Texture* expected;
        const char* error;
    } modes[] = {{kReflectionProbeModeBaked, &baked, nullptr},
                 {kReflectionProbeModeRealtime, &baked, nullptr},
                 {kReflectionProbeModeCustom, &custom, nullptr},
                 {7, nullptr, "Unknown probe mode: 7"}};
    for (const auto& c : modes)
    {
        LogCapture log;
        probe.SetMode(c.mode);
        EXPECT_EQ(probe.GetTexture(), c.expected) << c.mode;
        // The capture spans both SetMode and GetTexture, so an unknown mode may be reported once
        // for the pair, not once by each. For the known modes the count looks for the bare word
        // "mode" and expects nothing.
        EXPECT_EQ(log.Count(c.error != nullptr ? c.error : "mode"), c.error != nullptr ? 1 : 0) << c.mode;
    }
}

// Checks the layout first and then a round trip. Fields are compared from the end of the list, so
// fields added earlier in the layout do not disturb the check, while a change of order or type
// among the last three does.
TEST_F(ReflectionProbeTest, StoredFormPutsTheCustomTextureBeforeTheBakedOne)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 4.0f, 5.0f), 7);
    probe.SetMode(kReflectionProbeModeCustom);
    probe.SetBoxProjection(true);
    probe.SetCullingMask(0x00FF00FFu);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(probe, tree, kTransferFileReferences);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(std::string(child.GetFieldName()) + ":" + child.GetTypeName());
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[names.size() - 3], "m_Importance:SInt16");
    EXPECT_EQ(names[names.size() - 2], "m_CustomBakedTexture:PPtr<Texture>");
    EXPECT_EQ(names[names.size() - 1], "m_BakedTexture:PPtr<Texture>");

    StoredObject stored(probe, "ReflectionProbe");
    ASSERT_TRUE(stored.written);
    // The copy starts with importance 1 and a box of size 1, so the 7 and 5 found below can only
    // have come from the stored data.
    ReflectionProbe& copy = MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    stored.Read([&](TypeTreeMatchingReader& reader) { copy.TransferMatchingRead(reader); });
    EXPECT_EQ(copy.GetMode(), kReflectionProbeModeCustom);
    EXPECT_EQ(copy.GetImportance(), 7);
    EXPECT_TRUE(copy.GetBoxProjection());
    EXPECT_EQ(copy.GetCullingMask(), 0x00FF00FFu);
    EXPECT_FLOAT_EQ(copy.GetBoxSize().z, 5.0f);
}

TEST_F(ReflectionProbeTest, LoadingARealtimeProbeDropsHDRWithoutAnHDRFormatAndQueuesItsUpdate)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared by the whole engine and changed in place through the reference,
    // so they are put back after the loop. The loop uses EXPECT throughout, because a failing
    // ASSERT would leave the test before the restore.
    const GraphicsCaps saved = caps;
    // Makes entry 2 the default HDR format, so the support flag of that same entry, switched in
    // the loop, decides whether the probe may keep HDR.
    caps.defaultHDRRenderTextureFormat = 2;
    for (const bool supported : {true, false})
    {
        caps.supportsRenderTextureFormat[2] = supported;
        ReflectionProbe& probe = MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        probe.SetMode(kReflectionProbeModeRealtime);
        probe.SetHDR(true);
        LogCapture log;
        probe.AwakeAfterLoad(0);
        EXPECT_EQ(probe.GetHDR(), supported);
        EXPECT_EQ(log.Count("HDR Render Texture not supported, disabling HDR on reflection probe."), supported ? 0 : 1);
        EXPECT_TRUE(probe.updatePending) << "refresh mode 0 renders once on load";
    }
    caps = saved;
    // The probe of the first pass is still alive and listed here, so the two passes leave two
    // entries.
    EXPECT_EQ(Manager().GetImmediateUpdates().size(), 2u) << "one whole update per probe";
}

// The probes are listed as a, card, b, but the card gets no record, so b is third in the list and
// second in the table. A recordIndex is therefore an index into the records only and must not be
// used on the probe list.
TEST_F(ReflectionProbeTest, FrameTableListsCubeProbesAfterTheDefaultBlock)
{
    ReflectionProbe& a = MakeProbe(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f), 3);
    ReflectionProbe& card = MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    card.SetProbeType(kReflectionProbeTypeCard);
    ReflectionProbe& b = MakeProbe(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    b.SetBoxProjection(true);
    ReflectionProbes& manager = Manager();
    // Nothing below has a record before this call. The later checks depend on where the rebuilds
    // stand: between two of them the table keeps its size and only single records are patched.
    manager.UpdateFrameProbeData();

    ASSERT_EQ(manager.GetProbeRecords().size(), 2u);
    EXPECT_EQ(a.recordIndex, 0);
    EXPECT_EQ(card.recordIndex, -1);
    EXPECT_EQ(b.recordIndex, 1);
    const ReflectionProbeRecord& record = manager.GetProbeRecords()[1];
    EXPECT_EQ(record.probeInstanceID, b.GetInstanceID());
    EXPECT_EQ(record.texture, GetBlackCubeTextureID()) << "no texture: the built-in black cube";
    EXPECT_EQ(record.textureInstanceID, 0);
    EXPECT_TRUE(record.boxProjection);
    EXPECT_FLOAT_EQ(record.localToWorld.GetPosition().x, 5.0f);
    EXPECT_EQ(manager.GetProbeRecords()[0].importance, 3);
    const ReflectionProbeBlock& block = manager.GetDefaultBlock();
    EXPECT_EQ(block.probes[0].boxExtent.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(block.probes[1].texture, GetBlackCubeTextureID());
    EXPECT_EQ(block.blend, 0.0f);

    // A texture change patches the record in place.
    Cubemap& cube = MakeCube();
    // There is no rebuild between this setter and the check, so the new instance id can only come
    // from a patch of b's existing record.
    b.SetBakedTexture(&cube);
    EXPECT_EQ(manager.GetProbeRecords()[1].textureInstanceID, cube.GetInstanceID());

    // A disabled probe leaves the list at once and the table at the rebuild;
    // the last probe fills its place.
    a.SetEnabled(false);
    EXPECT_EQ(a.recordIndex, -1);
    // The list was a, card, b. Removing a moves b into slot 0 and leaves b, card, so removal does
    // not keep the list's order. The records still number two until the rebuild, although a has
    // already lost its index.
    ASSERT_EQ(manager.GetProbes().size(), 2u);
    EXPECT_EQ(manager.GetProbes()[0], &b);
    EXPECT_EQ(manager.GetProbeRecords().size(), 2u);
    manager.UpdateFrameProbeData();
    EXPECT_EQ(manager.GetProbeRecords().size(), 1u);
    EXPECT_EQ(b.recordIndex, 0);

    ReflectionProbeContext context;
    manager.CopyReflectionProbeContext(context);
    ASSERT_EQ(context.GetProbeCount(), 1);
    EXPECT_EQ(context.records[0].probeInstanceID, b.GetInstanceID());
    // Compares the copied default block byte for byte, so a member added to the block later is
    // covered without a change here.
    EXPECT_EQ(std::memcmp(&context.defaultBlock, &block, sizeof(block)), 0);
}

TEST_F(ReflectionProbeTest, UpdateQueuesTakeListedProbesAndDropARemovedProbesSteps)
{
    ReflectionProbe& a = MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ReflectionProbe& b = MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ReflectionProbes& manager = Manager();
    // The same request made twice must leave one entry, since whole updates are kept once per
    // probe. The face steps below are queued one by one instead.
    manager.ScheduleProbeUpdate(kProbeStepWholeUpdate, a, kProbeAllFaces);
    manager.ScheduleProbeUpdate(kProbeStepWholeUpdate, a, kProbeAllFaces);
    EXPECT_EQ(manager.GetImmediateUpdates().size(), 1u) << "one whole update per probe";
    EXPECT_TRUE(a.updatePending);

    // More steps than the ring's first capacity, interleaved.
    for (int32_t face = 0; face < 6; ++face)
    {
        // Each step carries one face as one bit, 1 for face 0 up to 32 for face 5. The queue then
        // reads a, b, a, b and so on, so removing b has to take out every second entry.
        manager.ScheduleProbeUpdate(kProbeStepRenderFaces, a, 1 << face);
        manager.ScheduleProbeUpdate(kProbeStepRenderFaces, b, 1 << face);
    }
    EXPECT_EQ(manager.GetTimeSlicedStepCount(), 12);
    b.SetEnabled(false);
    // b is disabled by now, so this request must be dropped; otherwise the count would be 7.
    manager.ScheduleProbeUpdate(kProbeStepRenderFaces, b, 1);
    ASSERT_EQ(manager.GetTimeSlicedStepCount(), 6) << "b's steps are gone and b is no longer listed";
    for (int32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(manager.GetTimeSlicedStep(i).probe, &a);
        // Step i still holding face i shows that the gaps left by b were closed without reordering
        // the steps of a.
        EXPECT_EQ(manager.GetTimeSlicedStep(i).faceMask, 1 << i);
    }
    // Disabling a has to empty both queues, the whole update as well as the six face steps, so
    // that neither keeps a pointer to a probe that is no longer listed.
    a.SetEnabled(false);
    EXPECT_TRUE(manager.GetImmediateUpdates().empty());
    EXPECT_EQ(manager.GetTimeSlicedStepCount(), 0);
}

TEST_F(ReflectionProbeTest, SearchOrdersByImportanceThenOverlapThenNearerCentre)
{
    // The renderer's box is 2 x 2 x 2 (volume 8) at the origin.
    const AABB renderer = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // Importance wins over overlap: the small important probe comes first.
    ReflectionProbe& small = MakeProbe(Vector3f(0.9f, 0.0f, 0.0f), Vector3f(0.2f, 2.0f, 2.0f), 2);
    ReflectionProbe& large = MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f), 1);
    auto found = Find(renderer, kReflectionProbesBlend);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].first, &small);
    EXPECT_EQ(found[1].first, &large);
    // More important first: its share of the renderer's volume (0.8 / 8).
    EXPECT_NEAR(found[0].second, 0.1f, 1e-6f);
    EXPECT_NEAR(found[1].second, 0.9f, 1e-6f);
    // Both are taken out of the list, or they would overlap the same renderer and join the next
    // search.
    small.SetEnabled(false);
    large.SetEnabled(false);

    // Overlaps 0.5 and 0.501 count as equal: the nearer box centre wins,
    // though it overlaps less.
    ReflectionProbe& farther = MakeProbe(Vector3f(0.7495f, 0.0f, 0.0f), Vector3f(0.501f, 1.0f, 1.0f));
    ReflectionProbe& nearer = MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 1.0f, 1.0f));
    found = Find(renderer, kReflectionProbesBlend);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].first, &nearer);
    EXPECT_EQ(found[1].first, &farther);
    // Usage 3: the first alone.
    found = Find(renderer, kReflectionProbesSimple);
    ASSERT_EQ(found.size(), 2u);
    // The second probe stays in the result with weight 0, so callers must go by the weights and
    // not by the number of entries.
    EXPECT_EQ(found[0].second, 1.0f);
    EXPECT_EQ(found[1].second, 0.0f);
}

TEST_F(ReflectionProbeTest, ASingleProbeBlendsWithTheSkyOnlyForUsage2)
{
    const AABB renderer = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // Covers x in [0, 1]: half of the renderer's box.
    MakeProbe(Vector3f(0.5f, 0.0f, 0.0f), Vector3f(1.0f, 4.0f, 4.0f));
    // With one probe covering half of the renderer, the sky usage leaves the other half to the
    // skybox and gives 0.5. The plain blend has nothing to share with and gives the probe the full
    // weight.
    const struct
    {
        int32_t usage;
        float weight;
    } cases[] = {{kReflectionProbesBlendAndSkybox, 0.5f}, {kReflectionProbesBlend, 1.0f}};
    for (const auto& c : cases)
    {
        const auto found = Find(renderer, c.usage);
        ASSERT_EQ(found.size(), 1u) << c.usage;
        EXPECT_NEAR(found[0].second, c.weight, 1e-6f) << c.usage;
    }
    // Usage 0 leaves the list as it was; no overlap gives none.
    dynamic_array<ReflectionProbeBlendInfo> out(kMemTempAlloc);
    // A marker entry: the search must neither clear the list nor add to it when the usage is off.
    out.push_back({nullptr, 2.0f});
    Manager().FindClosestProbes(renderer, nullptr, kReflectionProbesOff, out);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_TRUE(Find(Box(Vector3f(50.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), kReflectionProbesBlend).empty());
}

// The probe at the origin encloses the renderer and has the higher importance, 5 against 2, so
// without an anchor it would win. Whenever the far probe is found, the anchor alone is the reason.
TEST_F(ReflectionProbeTest, AnAnchorsCubeProbeWinsAloneAndOtherAnchorsMoveTheSamplingCentre)
{
    const AABB renderer = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ReflectionProbe& here = MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f), 5);
    ReflectionProbe& far = MakeProbe(Vector3f(100.0f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f), 2);
    ReflectionProbe& card = MakeProbe(Vector3f(100.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    card.SetProbeType(kReflectionProbeTypeCard);
    // The anchor's result names the probe by its record index, which exists only once the table
    // has been built.
    Manager().UpdateFrameProbeData();

    // The anchor's probe, with no overlap at all.
    const Transform* farAnchor = far.GetTransform();
    auto found = Find(renderer, kReflectionProbesBlend, farAnchor);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, &far);
    EXPECT_EQ(found[0].second, 1.0f);
    AABB sampling;
    // Both start at 0 so that the -1 expected for an anchor without a cube probe shows that the
    // function wrote them.
    int16_t index = 0, importance = 0;
    EXPECT_EQ(ResolveProbeAnchor(farAnchor, renderer, sampling, index, importance), &far);
    EXPECT_EQ(index, far.recordIndex);
    EXPECT_EQ(importance, 2);

    // A card probe or an empty object as anchor: the search runs around the
    // anchor's position and finds the probe there.
    for (const Transform* anchor :
         {card.GetTransform(), static_cast<const Transform*>(&MakeEmpty(Vector3f(100.0f, 0.0f, 0.0f)))})
    {
        EXPECT_EQ(ResolveProbeAnchor(anchor, renderer, sampling, index, importance), nullptr);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(importance, -1);
        // Only the centre moves to the anchor; the extent stays the renderer's. The search box
        // then spans x from 99 to 101, inside the far probe's 98 to 102 and clear of the probe at
        // the origin.
        EXPECT_FLOAT_EQ(sampling.m_Center.x, 100.0f);
        EXPECT_FLOAT_EQ(sampling.m_Extent.y, 1.0f);
        found = Find(renderer, kReflectionProbesBlend, anchor);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].first, &far);
    }
    (void)here;
}

TEST_F(ReflectionProbeTest, RenderNodeSetUpResolvesTheRenderersProbeAnchor)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(30.0f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f), 4);
    Manager().UpdateFrameProbeData();
    const char* classes[] = {"Transform", "MeshRenderer", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Renderer"), classes);
    m_Roots.push_back(gameObject);
    MeshRenderer& renderer =
        *static_cast<MeshRenderer*>(gameObject->QueryComponentByType(MeshRenderer::GetTypeStatic()));
    // A copy, so the bounds and usage set here do not reach the renderer. Light probe usage 0
    // keeps the test to the reflection part of the set-up.
    RendererSceneRecord record = renderer.GetRecord();
    record.SetLightProbeUsage(0);
    record.worldBounds = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f));
    LightProbeSampler sampler;
    // An anchor with a cube probe yields that probe's index and leaves the sampling centre at the
    // renderer's 0. An empty anchor yields no index but moves the centre to its own x, -7.
    const struct
    {
        const Transform* anchor;
        int16_t index;
        float centerX;
    } cases[] = {{nullptr, -1, 0.0f},
                 {probe.GetTransform(), int16_t(probe.recordIndex), 0.0f},
                 {&MakeEmpty(Vector3f(-7.0f, 0.0f, 0.0f)), -1, -7.0f}};
    for (const auto& c : cases)
    {
        renderer.GetSettings().probeAnchor = PPtr<Transform>(const_cast<Transform*>(c.anchor));
        RenderNode node;
        node.InitFromRenderer(renderer, record, 0.0f);
        node.SetupLightProbes(renderer, record, sampler);
        EXPECT_EQ(node.reflectionProbeAnchorIndex, c.index);
        EXPECT_EQ(node.reflectionProbeImportance, c.index >= 0 ? 4 : -1);
        EXPECT_FLOAT_EQ(node.reflectionSamplingBounds.m_Center.x, c.centerX);
        EXPECT_FLOAT_EQ(node.reflectionSamplingBounds.m_Extent.z, 3.0f);
        node.sceneRecord.propertyBlock = nullptr;
    }
}

// A mesh drawn from a script names its anchor by instance id: the node
// resolves it as a component's, and the pooled renderer drawn next without
// one has none.
TEST_F(ReflectionProbeTest, ADrawnMeshResolvesTheAnchorItsCallNamed)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(30.0f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f), 4);
    Manager().UpdateFrameProbeData();
    const Transform& empty = MakeEmpty(Vector3f(-7.0f, 0.0f, 0.0f));
    // An anchor of either kind turns the reflection usage to 3, and a call without one leaves it
    // at 0. The case without an anchor has to stay last, since it checks that nothing of the
    // earlier anchors remains.
    const struct
    {
        int32_t anchor;
        int16_t index;
        float centerX;
        uint32_t probeUsage;
    } cases[] = {{probe.GetTransform()->GetInstanceID(), int16_t(probe.recordIndex), 0.0f, 3},
                 {empty.GetInstanceID(), -1, -7.0f, 3},
                 {0, -1, 0.0f, 0}};
    LightProbeSampler sampler;
    for (const auto& c : cases)
    {
        Graphics::DrawMeshArguments arguments;
        arguments.probeAnchor = c.anchor;
        Graphics::DrawMeshMatrix(arguments, nullptr, nullptr, nullptr, nullptr);
        const IntermediateRenderers& drawn = GetRendererScene().GetIntermediateRenderers();
        // One renderer per pass is expected because each pass clears the list at its end; without
        // that the second pass would find two and node 0 would be the earlier draw.
        ASSERT_EQ(drawn.GetCount(), 1u);
        RenderableBase& renderer = *drawn.GetNodes()[0].renderable;
        EXPECT_EQ(renderer.GetRecord().GetReflectionProbeUsage(), c.probeUsage);
        RendererSceneRecord record = renderer.GetRecord();
        record.SetLightProbeUsage(0);
        record.worldBounds = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f));
        RenderNode node;
        node.SetupLightProbes(renderer, record, sampler);
        EXPECT_EQ(node.reflectionProbeAnchorIndex, c.index) << "anchor " << c.anchor;
        EXPECT_FLOAT_EQ(node.reflectionSamplingBounds.m_Center.x, c.centerX) << "anchor " << c.anchor;
        GetRendererScene().ClearIntermediateRenderers();
    }
}

TEST_F(ReflectionProbeTest, SearchFollowsBoxAndTypeChangesBetweenTableRebuilds)
{
    // The renderer spans x from 9 to 11 and the probe at first only from -1 to 1. Size 20 takes
    // the probe to 10 and makes them overlap; the offset of -20 moves it to between -30 and -10
    // and parts them again.
    const AABB renderer = Box(Vector3f(10.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ReflectionProbe& probe = MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    Manager().UpdateFrameProbeData();
    EXPECT_TRUE(Find(renderer, kReflectionProbesBlend).empty());
    // A grown box reaches the renderer at once, through the table's box.
    probe.SetBoxSize(Vector3f(20.0f, 2.0f, 2.0f));
    EXPECT_FLOAT_EQ(Manager().GetProbeBoxes()[0].m_Extent.x, 10.0f);
    EXPECT_EQ(Find(renderer, kReflectionProbesBlend).size(), 1u);
    probe.SetBoxOffset(Vector3f(-20.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Find(renderer, kReflectionProbesBlend).empty());
    // Puts the box back over the renderer, so the empty results that follow are due to the probe's
    // type and not to its place.
    probe.SetBoxOffset(Vector3f(0.0f, 0.0f, 0.0f));
    // A card probe is never found, before or after the rebuild.
    probe.SetProbeType(kReflectionProbeTypeCard);
    EXPECT_TRUE(Find(renderer, kReflectionProbesBlend).empty());
    Manager().UpdateFrameProbeData();
    EXPECT_TRUE(Find(renderer, kReflectionProbesBlend).empty());
    // The last rebuild left this probe out as a card, so the table has no record for it, and the
    // search still has to find it before the next rebuild.
    probe.SetProbeType(kReflectionProbeTypeCube);
    EXPECT_EQ(Find(renderer, kReflectionProbesBlend).size(), 1u);
    // The off-screen camera step rebuilds the table.
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_EQ(probe.recordIndex, 0);
    EXPECT_EQ(Manager().GetProbeBoxes().size(), 1u);
}

TEST_F(ReflectionProbeTest, ConsistencyKeepsTheLimitsAlsoForValuesFromFiles)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = 3.0e38f;
    // Negative values and NaN end at the same lower limits. In the last row the usual small step
    // above the near plane would be lost to rounding, as neighbouring floats near 3e38 lie about
    // 2e31 apart, so the far plane becomes the next float up.
    const struct
    {
        float nearClip, farClip, shadowDistance;
        float expectedNear, expectedFar, expectedShadow;
    } cases[] = {{0.3f, 1000.0f, 100.0f, 0.3f, 1000.0f, 100.0f},
                 {-1.0f, 0.0f, -5.0f, 0.01f, 0.01001f, 0.0f},
                 {nan, nan, nan, 0.01f, 0.01001f, 0.0f},
                 {big, 1.0f, 1.0f, big, std::nextafter(big, 4.0e38f), 1.0f}};
    for (const auto& c : cases)
    {
        ReflectionProbe& probe = MakeProbe(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        probe.SetNearClip(c.nearClip);
        probe.SetFarClip(c.farClip);
        probe.SetShadowDistance(c.shadowDistance);
        probe.SetResolution(-3);
        probe.CheckConsistency();
        EXPECT_FLOAT_EQ(probe.GetNearClip(), c.expectedNear) << c.nearClip;
        EXPECT_FLOAT_EQ(probe.GetFarClip(), c.expectedFar) << c.nearClip;
        // EXPECT_FLOAT_EQ accepts values a few float steps apart, so in the last row it would also
        // pass a far plane equal to the near one. This comparison is what proves they differ.
        EXPECT_GT(probe.GetFarClip(), probe.GetNearClip()) << c.nearClip;
        EXPECT_FLOAT_EQ(probe.GetShadowDistance(), c.expectedShadow) << c.nearClip;
        EXPECT_EQ(probe.GetResolution(), 2);
    }
}

namespace
{
// The search as plainly written: every listed cube probe's live bounds in
// list order, the overlapping ones ordered, the first two weighted.
std::vector<ReflectionProbeBlendInfo> PlainSearch(const AABB& bounds, int32_t usage)
{
    std::vector<ReflectionProbeBlendInfo> out;
    std::vector<ReflectionProbeCandidate> candidates;
    std::vector<ReflectionProbe*> probes;
    std::vector<AABB> boxes;
    for (ReflectionProbe* probe : GetReflectionProbes()->GetProbes())
    {
        if (!probe->IsCube())
            continue;
        const float weight = ComputeProbeOverlapWeight(probe->GetBounds(), bounds);
        // A NaN weight is not less than or equal to zero, so such a probe stays a candidate.
        // Written as a test for "greater than zero" this would drop it and change the reference
        // result for boxes without finite corners.
        if (weight <= 0.0f)
            continue;
        ReflectionProbeCandidate candidate;
        // The index points into probes and boxes, which grow together with the candidates. Sorting
        // moves the candidates only, so after it this index is the one way back to a candidate's
        // probe and box.
        candidate.index = int32_t(probes.size());
        candidate.weight = weight;
        candidate.importance = probe->GetImportance();
        candidate.boxCenter = probe->GetBounds().m_Center;
        candidates.push_back(candidate);
        probes.push_back(probe);
        boxes.push_back(probe->GetBounds());
    }
    if (candidates.empty())
        return out;
    // Order and weights come from the engine's own functions, so the comparison tests how the
    // search gathers its candidates and not whether those formulas are right.
    SortProbeCandidates(candidates.data(), int32_t(candidates.size()), bounds.m_Center);
    // Every overlapping probe is returned, but only the first two can receive a weight; the others
    // stay at 0.
    for (const ReflectionProbeCandidate& candidate : candidates)
        out.push_back({probes[uint32_t(candidate.index)], 0.0f});
    if (usage == 3)
    {
        out[0].weight = 1.0f;
        return out;
    }
    const bool two = candidates.size() > 1;
    const AABB zero(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // A missing second probe is passed as importance -1, an empty box and weight 0. The result may
    // still be below 1 then, as when half of a renderer is left to the skybox.
    const float w = ComputeProbeBlendWeight(bounds, two ? candidates[1].importance : -1,
                                            two ? boxes[uint32_t(candidates[1].index)] : zero,
                                            boxes[uint32_t(candidates[0].index)], candidates[0].weight,
                                            candidates[0].importance, two ? candidates[1].weight : 0.0f, usage);
    out[0].weight = w;
    if (two)
        out[1].weight = 1.0f - w;
    return out;
}
} // namespace

TEST_F(ReflectionProbeTest, SearchMatchesThePlainSearchOnRandomScenes)
{
    // The fixed seed repeats the same scenes from run to run with one build. The standard leaves
    // the distribution's exact values open, so another library may produce other scenes.
    std::mt19937 random(1234);
    const auto uniform = [&](float low, float high)
    { return std::uniform_real_distribution<float>(low, high)(random); };
    std::vector<ReflectionProbe*> probes;
    for (int32_t i = 0; i < 60; ++i)
    {
        // Some boxes flat, some of negative size, a few card probes.
        const Vector3f size(uniform(-5.0f, 30.0f) * float(i % 7 != 0), uniform(0.0f, 30.0f), uniform(-30.0f, 30.0f));
        ReflectionProbe& probe =
            MakeProbe(Vector3f(uniform(-50.0f, 50.0f), uniform(-5.0f, 5.0f), uniform(-50.0f, 50.0f)), size,
                      int16_t(random() % 3));
        if (i % 11 == 5)
            probe.SetProbeType(kReflectionProbeTypeCard);
        probes.push_back(&probe);
    }
    // Weights must match bit for bit, so even 0 and -0 count as different; a difference from
    // reordered arithmetic would show. NaN is unequal to itself, so two NaN weights are let
    // through by the second test.
    const auto sameWeight = [](float a, float b)
    { return std::memcmp(&a, &b, sizeof(float)) == 0 || (a != a && b != b); };
    dynamic_array<ReflectionProbeBlendInfo> out(kMemTempAlloc);
    const auto compare = [&](const char* scene)
    {
        for (int32_t i = 0; i < 400; ++i)
        {
            // Every ninth renderer has no extent in x and z and thus no volume, which exercises
            // the weights where a share of the volume cannot simply be taken.
            const float extent = i % 9 == 0 ? 0.0f : uniform(0.0f, 10.0f);
            const AABB bounds(Vector3f(uniform(-60.0f, 60.0f), uniform(-8.0f, 8.0f), uniform(-60.0f, 60.0f)),
                              Vector3f(extent, uniform(0.0f, 6.0f), extent * 0.5f));
            const int32_t usage = 1 + i % 3;
            // The same array serves all the calls, so the search has to replace its contents;
            // appending would fail the size check on the next renderer. The usage runs through 1,
            // 2 and 3 and leaves out 0, which does not touch the array.
            Manager().FindClosestProbes(bounds, nullptr, usage, out);
            const std::vector<ReflectionProbeBlendInfo> expected = PlainSearch(bounds, usage);
            ASSERT_EQ(out.size(), expected.size()) << scene << " renderer " << i;
            for (uint32_t k = 0; k < out.size(); ++k)
            {
                EXPECT_EQ(out[k].probe, expected[k].probe) << scene << " renderer " << i << " entry " << k;
                EXPECT_TRUE(sameWeight(out[k].weight, expected[k].weight))
                    << scene << " renderer " << i << ": " << out[k].weight << " vs " << expected[k].weight;
            }
        }
    };

    Manager().UpdateFrameProbeData();
    compare("rebuilt table");
    // Ten probes change size after the rebuild, so the search has to work from patched boxes while
    // the plain search reads the live bounds.
    for (int32_t i = 0; i < 60; i += 6)
        probes[uint32_t(i)]->SetBoxSize(Vector3f(uniform(0.0f, 40.0f), 8.0f, uniform(0.0f, 40.0f)));
    compare("boxes patched in place");
    probes[3]->SetBoxSize(Vector3f(std::numeric_limits<float>::infinity(), 2.0f, 2.0f));
    probes[4]->SetBoxSize(Vector3f(std::numeric_limits<float>::quiet_NaN(), 2.0f, 2.0f));
    compare("a box without finite corners");
    Manager().UpdateFrameProbeData();
    // The rebuild above took in the infinite and the NaN box. Making one of them finite afterwards
    // checks that a patch can also undo that state.
    probes[4]->SetBoxSize(Vector3f(3.0f, 3.0f, 3.0f));
    // Disabled after the rebuild, this probe leaves the list while the table still has its record,
    // so the search must pass over it. The last probe moves into its slot, so list and table no
    // longer run in the same order.
    probes[7]->SetEnabled(false);
    compare("a probe left the list");
}
