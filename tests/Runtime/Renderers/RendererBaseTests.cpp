// The Renderer base: the record's defaults and setters, the stored form's
// flag bytes, the scene membership rule with the per-transform count, the
// became-invisible notice on removal, sorting layers by name, materials and
// the property block.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Support/AnimationModuleRecorder.h"
#include "Support/EngineFixture.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Checks the renderer base class through MeshRenderer components on game objects that the fixture
// builds from class names and destroys in TearDown. The plain tests change a renderer and then
// read the effect back from its record, its settings, its node in the renderer scene or the shared
// update manager. The binding tests derive from the same fixture, put a recording animation module
// in place before the base SetUp, and drive renderers through the bindings that module received.
// Global state a test installs itself, such as a tag manager or GI module, has to be taken out
// again in that test, because TearDown covers only the recorded game objects.
class RendererBaseTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // The game objects go before the base TearDown, so their renderers leave the scene while
        // the fixture's engine state is still there.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        EngineFixture::TearDown();
    }

    // CreateGameObject takes the class names as a pointer array ended by a null, so the list is
    // copied and a nullptr appended. The result is recorded in m_Roots and destroyed by TearDown,
    // so a test must not destroy the object itself.
    GameObject& Node(const char* name, std::initializer_list<const char*> classes)
    {
        std::vector<const char*> names(classes);
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), names.data());
        m_Roots.push_back(gameObject);
        return *gameObject;
    }
    // Finds the renderer at position which, counting from 0 in component order. The counter sits
    // behind the type test in the condition, so other components such as the transform do not
    // advance it.
    static MeshRenderer& RendererOf(GameObject& gameObject, int which = 0)
    {
        int seen = 0;
        for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component->IsDerivedFrom(MeshRenderer::GetTypeStatic()) && seen++ == which)
                return *static_cast<MeshRenderer*>(component);
        }
        // ADD_FAILURE records the failure but does not leave the function, so a reference still
        // has to be returned after it.
        ADD_FAILURE() << "no renderer " << which;
        return *static_cast<MeshRenderer*>(gameObject.GetComponentPtrAtIndex(1));
    }
    static Transform& TransformOf(GameObject& gameObject) { return *static_cast<Transform*>(gameObject.QueryTransform()); }

    std::vector<GameObject*> m_Roots;
};

// The event callback for AddEvent. The user data is the test's own vector, which collects the
// event kinds in the order they arrive, so one comparison checks both their number and their
// sequence.
void CountEvent(void* userData, Object*, int32_t eventKind)
{
    static_cast<std::vector<int32_t>*>(userData)->push_back(eventKind);
}
} // namespace

TEST_F(RendererBaseTest, RecordDefaultsAndSortingKey)
{
    MeshRenderer& renderer = RendererOf(Node("R", {"MeshRenderer"}));
    const RendererSceneRecord& record = renderer.GetRecord();
    EXPECT_EQ(record.GetRendererType(), uint32_t(kRendererTypeMesh));
    // The key holds the sorting layer in the upper 16 bits and the order in the lower 16, each
    // offset by 0x8000 so that negative values sort below zero when compared unsigned. Layer 0
    // with order 0 gives 0x80008000.
    EXPECT_EQ(record.sortingKey, 0x80008000u);
    EXPECT_EQ(record.sortingGroupWord, 0xFFFFF000u);
    EXPECT_EQ(record.GetShadowCastingMode(), 1u);
    EXPECT_TRUE(record.GetReceiveShadows());
    EXPECT_EQ(record.GetMotionVectorMode(), 1u);
    EXPECT_EQ(record.GetReflectionProbeUsage(), 1u);
    EXPECT_EQ(record.GetLightProbeUsage(), 1u);
    EXPECT_EQ(record.lightmapIndex, 0xFFFF);
    EXPECT_EQ(record.lightProbeTetrahedronCache, -1);

    // The layer is written straight into the settings, and the changed order then makes the
    // renderer rebuild its key from both. Layer -1 becomes 0x7FFF and order 5 becomes 0x8005,
    // hence 0x7FFF8005.
    renderer.GetSettings().sortingLayer = -1;
    renderer.SetSortingOrder(5);
    EXPECT_EQ(renderer.GetSortingKey(), 0x7FFF8005u);
}

TEST_F(RendererBaseTest, SortingLayerIdsAreCheckedAndAnEqualOrderChangesNothing)
{
    MeshRenderer& renderer = RendererOf(Node("R", {"MeshRenderer"}));
    // Sets the order to 3 beforehand, so that the later call with 3 is the equal one.
    renderer.SetSortingOrder(3);
    // An equal order does not re-resolve: a group word written by hand stays.
    renderer.SetSortingGroupWord(0x00005007u);
    renderer.SetSortingOrder(3);
    EXPECT_EQ(renderer.GetSortingGroupWord(), 0x00005007u);
    // The default layer's id (0) is always valid and re-resolves (no group).
    renderer.SetSortingLayerID(0);
    EXPECT_EQ(renderer.GetSortingGroupID(), uint32_t(kNoSortingGroup));
    // Taken before the refused call, to show that an unknown id leaves the key as it was.
    const uint32_t key = renderer.GetSortingKey();
    LogCapture log;
    renderer.SetSortingLayerID(0x12345u);
    EXPECT_EQ(log.Count("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in "
                        "the list)."),
              1);
    EXPECT_EQ(renderer.GetSortingKey(), key);
}

TEST_F(RendererBaseTest, SortingLayerNamesSelectTheirLayerAndUnknownNamesTheDefault)
{
    // The slot must start empty, because the test ends by setting it back to null.
    ASSERT_EQ(GetTagManager(), nullptr);
    SetManagerInContext(kTagManagerSlot, Object::Produce(&TagManager::GetTypeStatic(), 0, kMemBaseObject,
                                                         kObjectCreateRegisterLocked));
    TagManager* tags = GetTagManager();
    ASSERT_NE(tags, nullptr);
    tags->Reset();
    // The position in this list decides the stored layer value, counted from the Default entry:
    // Back is 0 - 1 = -1, Default is 0 and Front is 2 - 1 = 1. The unique ids 7 and 9 are
    // unrelated to that position, so mixing up the two would show.
    SortingLayerEntry layers[3];
    layers[0].name = "Back";
    layers[0].uniqueID = 7;
    layers[1].name = "Default";
    layers[2].name = "Front";
    layers[2].uniqueID = 9;
    tags->ReadStoredSettings(nullptr, 0, nullptr, 0, layers, 3);
    MeshRenderer& renderer = RendererOf(Node("R", {"MeshRenderer"}));
    // The unknown name comes after Back, so its expected 0 proves that the layer is set back to
    // the default and not merely left at the previous value of -1.
    const struct
    {
        const char* name;
        uint32_t id;
        const char* readBack;
        int16_t stored;
    } cases[] = {
        {"Front", 9, "Front", 1}, {"Back", 7, "Back", -1}, {"Nothing", 0, "Default", 0}, {"", 0, "Default", 0}};
    for (const auto& c : cases)
    {
        renderer.SetSortingLayerName(CoreString(c.name));
        EXPECT_EQ(renderer.GetSortingLayerID(), c.id) << c.name;
        EXPECT_EQ(renderer.GetSortingLayerName(), CoreString(c.readBack)) << c.name;
        EXPECT_EQ(renderer.GetSettings().sortingLayer, c.stored) << c.name;
    }
    // The slot is emptied before the manager is destroyed, so that nothing can look up a dead tag
    // manager during the rest of the teardown.
    SetManagerInContext(kTagManagerSlot, nullptr);
    DestroyAndFreeObject(tags);
}

TEST_F(RendererBaseTest, LightmapIndexOutsideSixteenBitsIsRefused)
{
    MeshRenderer& renderer = RendererOf(Node("R", {"MeshRenderer"}));
    // Both -1 and 0xFFFF mean no lightmap and pass silently. 70000 and -2 do not fit, so each logs
    // one error and also ends as no lightmap, instead of being cut to 16 bits: 70000 would
    // otherwise turn into 4464.
    struct Case
    {
        int32_t value;
        uint16_t stored;
        int errors;
    } cases[] = {{-1, 0xFFFF, 0}, {0xFFFF, 0xFFFF, 0}, {70000, 0xFFFF, 1}, {-2, 0xFFFF, 1}, {12, 12, 0}};
    for (const Case& c : cases)
    {
        // Each case starts from a valid index 5, so an expected 0xFFFF shows that the call
        // replaced the old index, even when it refused the new one.
        renderer.SetLightmapIndex(5, 1);
        LogCapture log;
        renderer.SetLightmapIndex(c.value, 1);
        EXPECT_EQ(renderer.GetRecord().realtimeLightmapIndex, c.stored) << c.value;
        EXPECT_EQ(log.Count("Lightmap index must be less than 65535"), c.errors) << c.value;
        // The stored 0xFFFF is read back as -1, while other values come back unchanged.
        EXPECT_EQ(renderer.GetLightmapIndex(1), c.stored == 0xFFFF ? -1 : int32_t(c.stored));
    }
}

TEST_F(RendererBaseTest, StaticBatchSubsetsClampToTheLastSubmeshOfTheRange)
{
    MeshRenderer& renderer = RendererOf(Node("R", {"MeshRenderer"}));
    // The batch covers submeshes 5 to 7. Material 1 maps to 5 + 1 = 6, and material 7 is held at
    // the last one, 5 + 3 - 1 = 7.
    renderer.SetStaticBatchInfo(5, 3);
    EXPECT_EQ(renderer.GetSubsetIndex(1), 6);
    EXPECT_EQ(renderer.GetSubsetIndex(7), 7);
    // A count of 0 means there is no range to clamp to, so material 7 maps to 5 + 7 = 12.
    renderer.SetStaticBatchInfo(5, 0);
    EXPECT_EQ(renderer.GetSubsetIndex(7), 12);
    // Fewer materials than the batch's submeshes clamp the count.
    renderer.SetStaticBatchInfo(5, 3);
    // The list grows to 4 first, so that the next call really shrinks it below the batch's 3
    // submeshes.
    renderer.SetMaterialCount(4);
    renderer.SetMaterialCount(2);
    EXPECT_EQ(renderer.GetRecord().staticBatchSubMeshCount, 2);
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
}

TEST_F(RendererBaseTest, StoredFlagBytesKeepOnlyTheirBitsAndRoundTrip)
{
    // These renderers are produced without a game object. They are not in m_Roots, so the test has
    // to free them itself at the end.
    auto make = []
    {
        return static_cast<MeshRenderer*>(
            Object::Produce(&MeshRenderer::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    };
    MeshRenderer* renderer = make();
    // Fields stored after the flag bytes get values off their defaults, so a read that loses its
    // place behind the patched bytes is noticed.
    renderer->SetLightmapIndex(3, 0);
    renderer->SetStaticBatchInfo(1, 2);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, *renderer, 0);
    // The game object reference (file id, path id), m_Enabled, then the
    // cast-shadows and receive-shadows bytes.
    const size_t castAt = 4 + 8 + 1;
    // Confirms the computed offset 13 before anything is patched: both flags are 1 by default.
    ASSERT_EQ(bytes[castAt], 1);
    ASSERT_EQ(bytes[castAt + 1], 1);
    dynamic_array<uint8_t> patched(bytes);
    // Only the low two bits of the shadow mode count, so 6 (binary 110) reads as 2.
    // Receive-shadows uses just the lowest bit, so 2 (binary 10) reads as false although the byte
    // is not zero.
    patched[castAt] = 6;
    patched[castAt + 1] = 2;

    MeshRenderer* other = make();
    ReadObjectFromMemory(*other, patched, 0);
    EXPECT_EQ(other->GetRecord().GetShadowCastingMode(), 2u);
    EXPECT_FALSE(other->GetRecord().GetReceiveShadows());
    EXPECT_EQ(other->GetRecord().lightmapIndex, 3);
    EXPECT_EQ(other->GetRecord().staticBatchFirstSubMesh, 1);
    EXPECT_EQ(other->GetRecord().staticBatchSubMeshCount, 2);

    // The original bytes are read over the object that held the patched values, so the byte
    // comparison also proves that a read overwrites the earlier flags.
    ReadObjectFromMemory(*other, bytes, 0);
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToMemory(again, *other, 0);
    EXPECT_TRUE(again.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), again.begin()));
    DestroyAndFreeObject(renderer);
    DestroyAndFreeObject(other);
}

TEST_F(RendererBaseTest, MembershipFollowsEnabledAndActiveAndCountsPerTransform)
{
    GameObject& gameObject = Node("Two", {"MeshRenderer"});
    // The ordinary add path refuses a second renderer; loaded data may hold
    // one.
    ASSERT_NE(AddComponentUnchecked(gameObject, MeshRenderer::GetTypeStatic()), nullptr);
    MeshRenderer& first = RendererOf(gameObject, 0);
    MeshRenderer& second = RendererOf(gameObject, 1);
    ASSERT_TRUE(first.IsInScene());
    ASSERT_TRUE(second.IsInScene());
    RendererScene& scene = GetRendererScene();
    // The node stores the renderer as its RenderableBase part, whose address may differ from that
    // of the whole object, so the cast comes before the comparison.
    EXPECT_EQ(scene.GetNode(first.GetSceneHandle()).renderable, static_cast<RenderableBase*>(&first));

    const int32_t transformID = TransformOf(gameObject).GetInstanceID();
    const int32_t system = Renderer::GetHierarchySystem();
    ASSERT_GE(system, 0);
    const TransformAccess access = TransformOf(gameObject).GetTransformAccess();
    // Reads this transform's interest bit for the renderer system. The bit is shared by the
    // renderers on the transform, so it has to follow their count and not any single one of them.
    auto hierarchyBit = [&] { return (access.hierarchy->hierarchyInterestBits[access.index] >> system) & 1u; };
    EXPECT_EQ(Renderer::GetSceneRendererCount(transformID), 2);
    EXPECT_EQ(hierarchyBit(), 1u);

    // Leaving the scene resets the handle to -1 and lowers the count from 2 to 1. The interest bit
    // is cleared only once the count reaches 0; clearing it earlier would lose transform changes
    // for the second renderer.
    first.SetEnabled(false);
    EXPECT_EQ(first.GetSceneHandle(), -1);
    EXPECT_EQ(Renderer::GetSceneRendererCount(transformID), 1);
    EXPECT_EQ(hierarchyBit(), 1u) << "the second renderer still holds it";
    second.SetEnabled(false);
    EXPECT_EQ(Renderer::GetSceneRendererCount(transformID), 0);
    EXPECT_EQ(hierarchyBit(), 0u);

    // Enabled on an inactive game object: stays out until activated.
    gameObject.Deactivate(0);
    // Membership needs both the enabled flag and an active game object, so enabling here only
    // records the wish and Activate does the adding.
    first.SetEnabled(true);
    EXPECT_EQ(first.GetSceneHandle(), -1);
    gameObject.Activate();
    EXPECT_TRUE(first.IsInScene());
    // Activation adds only enabled renderers, and the second one is still disabled.
    EXPECT_FALSE(second.IsInScene());
}

TEST_F(RendererBaseTest, AddingWhilePreventedIsRefusedAndRemovingWhileVisibleNotifies)
{
    MeshRenderer& renderer = RendererOf(Node("Seen", {"MeshRenderer"}));
    RendererScene& scene = GetRendererScene();
    // Taken out of the scene first, so that enabling it while adds are prevented is a real attempt
    // to add.
    renderer.SetEnabled(false);
    scene.SetPreventAddRemove(true);
    {
        LogCapture log;
        renderer.SetEnabled(true);
        EXPECT_EQ(log.Count("Enabling or adding a Renderer during rendering; this is not allowed. Renderer 'Seen' will "
                            "not be added."),
                  1);
    }
    scene.SetPreventAddRemove(false);
    // Lifting the block does not retry the refused add. The renderer stays out until its enabled
    // state changes again, which is why it is switched off and on next.
    EXPECT_EQ(renderer.GetSceneHandle(), -1);
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    ASSERT_TRUE(renderer.IsInScene());

    std::vector<int32_t> events;
    renderer.AddEvent(&CountEvent, &events);
    // Scene handles number the static nodes first and the dynamic ones after them, while
    // NotifyBecameVisible takes each group's own indices. With 2 static nodes, handle 2 would be
    // dynamic index 0.
    const int32_t dynamicIndex = renderer.GetSceneHandle() - scene.GetStaticNodeCount();
    scene.NotifyBecameVisible(nullptr, 0, &dynamicIndex, 1);
    EXPECT_TRUE(renderer.IsVisibleInScene());
    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsVisibleInScene());
    // Kind 0 comes from becoming visible. Kind 1 comes from disabling the renderer, since no
    // visibility pass ran in between to report it.
    EXPECT_EQ(events, (std::vector<int32_t>{0, 1}));
    // The vector is local to the test while the renderer lives until TearDown, so the callback
    // must be removed before the vector goes away.
    renderer.RemoveEvent(&CountEvent, &events);
}

TEST_F(RendererBaseTest, ShadowModeAndLayerReachTheSceneNode)
{
    GameObject& gameObject = Node("R", {"MeshRenderer"});
    MeshRenderer& renderer = RendererOf(gameObject);
    RendererScene& scene = GetRendererScene();
    renderer.SetShadowCastingMode(3);
    // The node keeps the shadow mode in the top two bits of its flags. The renderer is already in
    // the scene, so the setter has to update the node as well as the record.
    EXPECT_EQ(scene.GetNode(renderer.GetSceneHandle()).flags >> 30, 3u);
    EXPECT_EQ(renderer.GetRecord().GetShadowCastingMode(), 3u);
}

TEST_F(RendererBaseTest, PropertyBlockIsCopiedBeforeWritingWhenShared)
{
    MeshRenderer& renderer = RendererOf(Node("R", {"MeshRenderer"}));
    ShaderPropertySheet& block = renderer.GetPropertyBlockForWrite();
    EXPECT_EQ(block.GetRefCount(), 1);
    block.AddRef(); // another holder, as a render node would be
    // With two holders the renderer makes its own copy and drops its reference to the old block,
    // whose count falls from 2 to 1. Writing in place would change the values under the other
    // holder.
    ShaderPropertySheet& mine = renderer.GetPropertyBlockForWrite();
    EXPECT_NE(&mine, &block);
    EXPECT_EQ(block.GetRefCount(), 1);
    // Gives up the reference taken above, which is the last one, so the old block must not be used
    // after this.
    block.Release();
    renderer.ClearPropertyBlock();
    EXPECT_EQ(renderer.GetPropertyBlock(), nullptr);
}

TEST_F(RendererBaseTest, FirstTransformUpdateInTheSceneHasNoMotion)
{
    GameObject& gameObject = Node("Moved", {"MeshRenderer"});
    MeshRenderer& renderer = RendererOf(gameObject);
    TransformOf(gameObject).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // The first update has no earlier position to compare with, so the previous matrix is set
    // equal to the current one. Its x of 1 means no motion, where a leftover identity would show a
    // jump from 0.
    renderer.UpdateTransformInfo(7);
    EXPECT_EQ(renderer.GetPreviousWorldMatrix().Get(0, 3), 1.0f);
    TransformOf(gameObject).SetPosition(Vector3f(4.0f, 2.0f, 3.0f));
    // From the second update on, the old world matrix becomes the previous one: previous x is 1
    // and current x is 4, a motion of 3.
    renderer.UpdateTransformInfo(8);
    EXPECT_EQ(renderer.GetPreviousWorldMatrix().Get(0, 3), 1.0f);
    EXPECT_EQ(renderer.GetWorldMatrix().Get(0, 3), 4.0f);
}

TEST_F(RendererBaseTest, RendererTypesShareOneUpdateAndThePassRefreshesMovedRenderers)
{
    const RendererUpdateManager& manager = GetRendererUpdateManager();
    ASSERT_GE(manager.GetInterestBit(kRendererTypeMesh), 0);
    // Both renderer types share one interest bit, but only the mesh type owns the system behind
    // it, so the shared update is not run once per type.
    EXPECT_EQ(manager.GetInterestBit(kRendererTypeSprite), manager.GetInterestBit(kRendererTypeMesh));
    EXPECT_TRUE(manager.OwnsSystem(kRendererTypeMesh));
    EXPECT_FALSE(manager.OwnsSystem(kRendererTypeSprite));

    GameObject& moved = Node("Moved", {"MeshRenderer"});
    GameObject& still = Node("Still", {"MeshRenderer"});
    MeshRenderer& renderer = RendererOf(moved);
    // A first pass takes care of the changes left from creating the objects, so the second pass
    // has only the moves below to handle.
    GetRendererUpdateManager().UpdateAll(GetRendererScene().GetNodes());
    TransformOf(moved).SetPosition(Vector3f(3.0f, 4.0f, 5.0f));
    TransformOf(still).SetPosition(Vector3f(-1.0f, 0.0f, 0.0f));
    // Disabled after its move but before the pass, so a pending change on a transform must not
    // reach a renderer that has left the scene.
    RendererOf(still).SetEnabled(false);
    GetRendererUpdateManager().SetUpdateCounter(12);
    GetRendererUpdateManager().UpdateAll(GetRendererScene().GetNodes());
    EXPECT_EQ(renderer.GetWorldMatrix().Get(0, 3), 3.0f);
    EXPECT_EQ(renderer.GetWorldBounds().m_Center.z, 5.0f);
    // The pass has to refresh the scene's copy of the bounds as well as the renderer's own. Each
    // check reads a different axis of the position (3, 4, 5), so swapped components would show.
    EXPECT_EQ(GetRendererScene().GetBoundingBox(renderer.GetSceneHandle()).m_Center.y, 4.0f);
    EXPECT_EQ(renderer.GetPreviousMatrixFrame(), 12);
    // A renderer out of the scene is not updated.
    EXPECT_EQ(RendererOf(still).GetWorldMatrix().Get(0, 3), 0.0f);
}

TEST_F(RendererBaseTest, StaticBatchWithoutRootDrawsWithTheHiddenIdentityTransform)
{
    GameObject& gameObject = Node("Batched", {"MeshRenderer"});
    MeshRenderer& renderer = RendererOf(gameObject);
    // An offset of 7 on the object's own transform tells the two apart: drawing with the identity
    // transform gives an x of 0.
    TransformOf(gameObject).SetPosition(Vector3f(7.0f, 0.0f, 0.0f));
    renderer.SetStaticBatchInfo(0, 1);
    EXPECT_EQ(Renderer::GetIdentityTransform(), nullptr) << "made only when a batched renderer needs it";
    // Setting the batch info does not create the identity transform. Going out of the scene and
    // back in does, so the renderer is switched off and on.
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    Transform* identity = Renderer::GetIdentityTransform();
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(renderer.GetRenderingTransform(), identity);
    GameObject* hidden = identity->GetGameObjectPtr();
    ASSERT_NE(hidden, nullptr);
    EXPECT_STREQ(hidden->GetName(), "InternalIdentityTransform");
    EXPECT_EQ(hidden->GetHideFlags(), uint32_t(kHideAndDontSaveOrDestroy));
    EXPECT_EQ(identity->GetHideFlags(), uint32_t(kHideAndDontSaveOrDestroy));
    EXPECT_EQ(renderer.GetLocalToWorldMatrix().Get(0, 3), 0.0f);
    renderer.UpdateTransformInfoNow();
    EXPECT_EQ(renderer.GetWorldMatrix().Get(0, 3), 0.0f);
    {
        LogCapture log;
        EXPECT_FALSE(CheckDestroyAllowed(hidden));
    }
    // The player's clean-up lowers the flags; then the unload may destroy it.
    GetGlobalCallbacks().playerQuitting.Invoke();
    EXPECT_EQ(hidden->GetHideFlags(), uint32_t(kHideAndDontSave));
    EXPECT_TRUE(CheckDestroyAllowed(hidden));
    DestroyObjectHighLevel(hidden, true);
    // Destroying the hidden object also clears the static pointer, so no later caller is handed a
    // dead transform.
    EXPECT_EQ(Renderer::GetIdentityTransform(), nullptr);
    // With a root the root is drawn with.
    renderer.GetSettings().staticBatchRoot = &TransformOf(gameObject);
    EXPECT_EQ(renderer.GetRenderingTransform(), &TransformOf(gameObject));
}

namespace
{
// Adds a recording animation module to the renderer fixture, so tests can fetch the registered
// bindings and call them directly, without any animation playing.
class RendererBindingTest : public RendererBaseTest
{
protected:
    void SetUp() override
    {
        // Installed before the base SetUp, so that bindings registered while the engine starts are
        // caught by the recorder.
        SetAnimationModuleInterface(&m_Module);
        // The property names the attributes intern.
        FastPropertyName::StaticInitialize();
        RendererBaseTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the engine shuts down while the module is still installed, and
        // only then is the pointer cleared, before m_Module itself is destroyed.
        RendererBaseTest::TearDown();
        SetAnimationModuleInterface(nullptr);
    }
    // Returns the first binding registered for the Renderer type with this kind, or null when
    // there is none, so callers assert on the result before using it.
    AnimationBinding* BindingOfKind(int32_t kind)
    {
        for (const RegisteredAnimationBinding& entry : m_Module.Of(Renderer::GetTypeStatic()))
            if (entry.kind == kind)
                return entry.binding;
        return nullptr;
    }
    RecordingAnimationModule m_Module;
};
} // namespace

TEST_F(RendererBindingTest, ReceiveShadowsTurnsOffOnlyNearZero)
{
    AnimationBinding* binding = BindingOfKind(26);
    ASSERT_NE(binding, nullptr);
    MeshRenderer& renderer = RendererOf(Node("R", {"MeshRenderer"}));
    uint32_t attribute = 0;
    ASSERT_TRUE(binding->GenerateBinding("m_ReceiveShadows", false, attribute));
    EXPECT_FALSE(binding->GenerateBinding("m_CastShadows", false, attribute));
    // The size of the value decides, not its sign: 0.0005 and -0.0005 count as zero and turn the
    // flag off, while 0.002 and -1 turn it on.
    const struct
    {
        float value;
        bool on;
    } cases[] = {{0.0005f, false}, {-1.0f, true}, {0.002f, true}, {-0.0005f, false}};
    for (const auto& c : cases)
    {
        binding->SetFloatValue(&renderer, attribute, c.value);
        EXPECT_EQ(renderer.GetRecord().GetReceiveShadows(), c.on) << c.value;
        // The flag is stored as a bool, so reading gives back exactly 1 or 0 and not the value
        // that was written.
        EXPECT_EQ(binding->GetFloatValue(&renderer, attribute), c.on ? 1.0f : 0.0f);
    }
}

TEST_F(RendererBindingTest, MaterialPropertyAttributesAndTheirValuesInTheBlock)
{
    AnimationBinding* binding = BindingOfKind(22);
    ASSERT_NE(binding, nullptr);
    // The top four bits tell which part of the property is animated. The colour letters count from
    // 4, so b is 4 + 2 = 6, the vector letters count from 0, so w is 3, and 8 marks a plain float.
    // A suffix must be one known letter, and both the prefix and a property name are required.
    const struct
    {
        const char* text;
        bool accepted;
        uint32_t high; // bits 28-31
    } cases[] = {{"material._Glossiness", true, 0x8u}, {"material._Color.r", true, 0x4u},
                 {"material._Color.b", true, 0x6u},    {"material._Offset.w", true, 0x3u},
                 {"material._Color.rg", false, 0},     {"material._Color.q", false, 0},
                 {"_Color.r", false, 0},               {"material.", false, 0}};
    for (const auto& c : cases)
    {
        uint32_t attribute = 0;
        EXPECT_EQ(binding->GenerateBinding(c.text, false, attribute), c.accepted) << c.text;
        if (c.accepted)
        {
            EXPECT_EQ(attribute >> 28, c.high) << c.text;
        }
    }

    MeshRenderer& renderer = RendererOf(Node("R", {"MeshRenderer"}));
    uint32_t colorB = 0, glossiness = 0;
    ASSERT_TRUE(binding->GenerateBinding("material._Color.b", false, colorB));
    ASSERT_TRUE(binding->GenerateBinding("material._Glossiness", false, glossiness));
    EXPECT_EQ(binding->GetFloatValue(&renderer, colorB), 0.0f) << "found nowhere";
    binding->SetFloatValue(&renderer, colorB, 0.75f);
    binding->SetFloatValue(&renderer, glossiness, 0.5f);
    // Both values are read back only after both writes, so the second write must leave the first
    // property in the block untouched.
    EXPECT_EQ(binding->GetFloatValue(&renderer, colorB), 0.75f);
    EXPECT_EQ(binding->GetFloatValue(&renderer, glossiness), 0.5f);
    ASSERT_NE(renderer.GetPropertyBlock(), nullptr);
    const uint32_t hash = renderer.GetPropertyBlock()->GetHash();
    binding->SetFloatValue(&renderer, glossiness, 0.25f);
    EXPECT_NE(renderer.GetPropertyBlock()->GetHash(), hash) << "the block's hash follows the write";
}

namespace
{
// The realtime GI module's emission updates, as received.
class RecordingGIModule : public GIModuleInterface
{
public:
    // A null renderer is recorded as id 0, so the call still counts as one entry.
    bool SetEmissive(Object* renderer, const ColorRGBAf& emission) override
    {
        renderers.push_back(renderer != nullptr ? renderer->GetInstanceID() : 0);
        emissions.push_back(emission);
        return true;
    }
    // Runs parallel to emissions: the entries at the same index come from one call.
    std::vector<int32_t> renderers;
    std::vector<ColorRGBAf> emissions;
};
} // namespace

TEST_F(RendererBindingTest, EmissionBlueOfARealtimeLightmappedRendererReachesTheGIModule)
{
    AnimationBinding* binding = BindingOfKind(22);
    ASSERT_NE(binding, nullptr);
    RecordingGIModule gi;
    SetGIModuleInterface(&gi);
    MeshRenderer& lit = RendererOf(Node("Lit", {"MeshRenderer"}));
    MeshRenderer& unlit = RendererOf(Node("Unlit", {"MeshRenderer"}));
    // Slot 1 is the realtime lightmap. The other renderer keeps none at first, so its emission
    // writes must stay silent.
    lit.SetLightmapIndex(3, 1);
    uint32_t r = 0, b = 0, otherB = 0;
    ASSERT_TRUE(binding->GenerateBinding("material._EmissionColor.r", false, r));
    ASSERT_TRUE(binding->GenerateBinding("material._EmissionColor.b", false, b));
    ASSERT_TRUE(binding->GenerateBinding("material._Color.b", false, otherB));
    binding->SetFloatValue(&lit, r, 0.25f);
    EXPECT_TRUE(gi.renderers.empty()) << "only the b component notifies";
    binding->SetFloatValue(&lit, b, 0.5f);
    binding->SetFloatValue(&lit, otherB, 0.5f);
    binding->SetFloatValue(&unlit, b, 0.5f);
    // 0xFFFE is accepted as an index but still does not count as having a realtime lightmap, so
    // the write after it sends nothing either.
    unlit.SetLightmapIndex(0xFFFE, 1);
    binding->SetFloatValue(&unlit, b, 0.5f);
    // Cleared ahead of the ASSERT below, which would leave the test on failure and let the global
    // pointer outlive the local module.
    SetGIModuleInterface(nullptr);
    // Of the five writes only the blue emission of the lit renderer is reported. It carries the
    // whole colour, including the red of 0.25 that was written earlier without a notice.
    ASSERT_EQ(gi.renderers.size(), 1u);
    EXPECT_EQ(gi.renderers[0], lit.GetInstanceID());
    EXPECT_EQ(gi.emissions[0].r, 0.25f);
    EXPECT_EQ(gi.emissions[0].b, 0.5f);
}

TEST_F(RendererBindingTest, MaterialReferenceCurvesReadAndWriteListEntriesInRange)
{
    AnimationBinding* binding = BindingOfKind(21);
    ASSERT_NE(binding, nullptr);
    // The index must fill the brackets completely and fit 32 bits: 4294967295 is the largest
    // accepted, and one more is refused instead of wrapping to 0. A sign, empty brackets or text
    // after the bracket is refused too, as is a valid path on a curve that does not hold object
    // references.
    const struct
    {
        const char* text;
        bool pptrCurve;
        bool accepted;
        uint32_t index;
    } cases[] = {{"m_Materials.Array.data[1]", true, true, 1},
                 {"m_Materials.Array.data[4294967295]", true, true, 0xFFFFFFFFu},
                 {"m_Materials.Array.data[4294967296]", true, false, 0},
                 {"m_Materials.Array.data[99999999999999999999]", true, false, 0},
                 {"m_Materials.Array.data[2", true, false, 0},
                 {"m_Materials.Array.data[]", true, false, 0},
                 {"m_Materials.Array.data[-1]", true, false, 0},
                 {"m_Materials.Array.data[1]x", true, false, 0},
                 {"m_Materials.Array.data[1]", false, false, 0},
                 {"m_Materials.Array.size", true, false, 0}};
    for (const auto& c : cases)
    {
        uint32_t attribute = 0;
        EXPECT_EQ(binding->GenerateBinding(c.text, c.pptrCurve, attribute), c.accepted) << c.text;
        if (c.accepted)
        {
            EXPECT_EQ(attribute, c.index) << c.text;
        }
    }
    EXPECT_EQ(binding->GetValueType(0), &Material::GetTypeStatic());

    MeshRenderer& renderer = RendererOf(Node("R", {"MeshRenderer"}));
    Material* first = Material::CreateMaterial(nullptr, 0);
    Material* second = Material::CreateMaterial(nullptr, 0);
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(0, first);
    EXPECT_EQ(binding->GetPPtrValue(&renderer, 0), first->GetInstanceID());
    // An empty slot and an index past the list both read as id 0, so a caller cannot tell them
    // apart by the value.
    EXPECT_EQ(binding->GetPPtrValue(&renderer, 1), 0);
    EXPECT_EQ(binding->GetPPtrValue(&renderer, 2), 0) << "past the list";
    binding->SetPPtrValue(&renderer, 1, second->GetInstanceID());
    binding->SetPPtrValue(&renderer, 2, second->GetInstanceID());
    EXPECT_EQ(renderer.GetMaterial(1).GetInstanceID(), second->GetInstanceID());
    EXPECT_EQ(renderer.GetMaterialCount(), 2) << "a write past the list does not grow it";
    // The materials were created by the test and are not in m_Roots, so TearDown would not destroy
    // them.
    DestroyObjectHighLevel(first, true);
    DestroyObjectHighLevel(second, true);
}

TEST_F(RendererBaseTest, InstantiatingAMaterialStoresTheRenderersOwnCopyInItsSlot)
{
    MeshRenderer& renderer = RendererOf(Node("R", {"MeshRenderer"}));
    Material* shared = Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(shared, nullptr);
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(1, shared);
    // The copy replaces the shared material in slot 1 only; slot 0 stays empty and the list keeps
    // its length.
    Material* own = renderer.InstantiateMaterial(1, true);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_EQ(renderer.GetMaterial(1).GetInstanceID(), own->GetInstanceID());
    // The slot already holds the renderer's own copy, so a repeated call returns it. Copying again
    // each time would leave the earlier copies behind.
    EXPECT_EQ(renderer.InstantiateMaterial(1, true), own) << "already the renderer's own";
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
    EXPECT_EQ(renderer.InstantiateMaterial(-1, true), nullptr);
    // The copy is destroyed here as well, although the renderer made it.
    DestroyObjectHighLevel(own, true);
    DestroyObjectHighLevel(shared, true);
}
