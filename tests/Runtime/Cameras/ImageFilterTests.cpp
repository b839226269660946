// Image effects: the two lists ordered by component index with one entry per
// effect, the script hooks that reach the camera of a game object, the
// chain's copies, temporaries and their release, HDR turning into LDR, and a
// camera render that hands its final effects the stack's intermediate.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Mono/ScriptRenderHooks.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "tests/Runtime/Cameras/CameraLoopFixture.h"

using cameraloop::CameraLoopFixture;

namespace
{
// One effect's call as the chain made it.
struct EffectCall
{
    int effect;
    RenderTexture* source;
    RenderTexture* destination;
    // Holds -1 when the destination is null, so a write to the back buffer can't be taken for a
    // real colour format.
    int32_t destinationFormat;
    // Sampled while the effect runs, so it shows what the chain had released before this call and
    // nothing it releases afterwards.
    int32_t freeTemporaries;
};

// A function-local static, because effects are called through plain function pointers that carry
// no state of their own. SetUp empties it, so indices in a test start at that test's first call.
std::vector<EffectCall>& Calls()
{
    static std::vector<EffectCall> calls;
    return calls;
}

// Filled by the capture-free listener that SetUp installs, which can reach a static list but not a
// fixture member.
std::vector<BlitCall>& Blits()
{
    static std::vector<BlitCall> blits;
    return blits;
}

// The effect's number is the target's instance id.
void RecordEffect(Object& target, Object* source, Object* destination)
{
    // A null destination means the back buffer. It stays null through the cast, so the format
    // below is read only after the null check.
    RenderTexture* to = static_cast<RenderTexture*>(destination);
    Calls().push_back({target.GetInstanceID(), static_cast<RenderTexture*>(source), to,
                       to != nullptr ? to->GetColorFormat() : -1, GetRenderBufferManager().GetFreeCount()});
}

// Does nothing when called. Its address is what counts: paired with a target that already has
// RecordEffect, it makes a second, distinct effect.
void OtherCallback(Object&, Object*, Object*) {}

// Adds shader names, the shader module, a shading context and a blit listener to the camera
// fixture. Those are process-wide, so SetUp puts them into a known state and TearDown takes them
// down again.
class ImageFilterTest : public CameraLoopFixture
{
protected:
    void SetUp() override
    {
        CameraLoopFixture::SetUp();
        // Remembers whether the name map was missing, so that TearDown destroys it only if this
        // fixture made it. Destroying a map that was already there would pull it from under its
        // owner.
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        // Destroyed first and then initialised, so each test starts from a fresh module even if an
        // earlier step had already set one up.
        ShaderModule::StaticDestroy();
        ShaderModule::StaticInitialize();
        ShadingContext::CreateGlobal(false);
        Calls().clear();
        Blits().clear();
        SetBlitListener([](const BlitCall& call) { Blits().push_back(call); });
    }
    void TearDown() override
    {
        // The listener goes first, so copies made during the rest of the teardown are not
        // recorded. The current camera is cleared too, since MakeHolder may have set it to an
        // object that belongs to this test.
        SetBlitListener(nullptr);
        SetCurrentCamera(nullptr);
        // The default material the render's node preparation made.
        std::vector<Object*> materials;
        // The materials are gathered into a separate list before the first is destroyed, so the
        // search is not running while objects disappear. It finds every Material still alive,
        // including ones a test made itself.
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        for (Object* material : materials)
            DestroyAndFreeObject(material);
        // The base fixture comes down while the shading context, shader module and names still
        // exist. The names go last because they were set up before the module and the context.
        CameraLoopFixture::TearDown();
        ShadingContext::DestroyGlobal();
        ShaderModule::StaticDestroy();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
    }
    bool m_OwnNames = false;
    // A game object with a camera and further components: Transform 0,
    // Camera 1, then the others in order. The camera is current, so full-size
    // temporaries take its size.
    GameObject& MakeHolder()
    {
        // The trailing null ends the list. The Transform is not named here yet takes index 0,
        // which is why the tests ask for components 2, 3 and 4.
        const char* classes[] = {"Camera", "GUILayer", "SortingGroup", "PreCullProbe", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Effects"), classes);
        m_Roots.push_back(gameObject);
        SetCurrentCamera(static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic())));
        return *gameObject;
    }
    // Builds a fresh entry with equal contents for the same target each time. Tests can therefore
    // add with one Entry(x) and remove with another, because entries are matched by target and
    // callback rather than by address.
    static ImageFilterEntry Entry(Object* target, bool opaque = false, bool ldr = false)
    {
        ImageFilterEntry entry;
        entry.target = target;
        entry.callback = &RecordEffect;
        entry.opaque = opaque;
        entry.transformsToLDR = ldr;
        return entry;
    }
    // Fake effects: objects whose instance ids name them.
    static ImageFilterList Chain(std::initializer_list<ImageFilterEntry> entries)
    {
        // The list is filled directly and bypasses AddImageFilter, so its sorting and its
        // one-entry rule don't apply. A chain may hold the same target twice, in whatever order
        // the test writes.
        ImageFilterList list(kMemTempAlloc);
        for (const ImageFilterEntry& entry : entries)
            list.push_back(entry);
        return list;
    }
    RenderTexture& Texture(int32_t format)
    {
        // The texture is released before its format changes and created again afterwards, so the
        // surface really has the requested format.
        RenderTexture& texture = MakeTexture(64, 32);
        texture.Release();
        texture.SetColorFormat(format);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and can't
        // be used in a function that returns a reference.
        EXPECT_TRUE(texture.Create());
        return texture;
    }
};

// Reduces a list to its targets' ids, so one comparison covers both length and order and a failure
// prints readable numbers. Callbacks are not part of the result.
std::vector<int32_t> Targets(const ImageFilterList& list)
{
    std::vector<int32_t> ids;
    for (const ImageFilterEntry& entry : list)
        ids.push_back(entry.target->GetInstanceID());
    return ids;
}
} // namespace

TEST_F(ImageFilterTest, EntriesAreOrderedByComponentIndexAndListedOnce)
{
    GameObject& holder = MakeHolder();
    Component* layer = holder.GetComponentPtrAtIndex(2);
    Component* group = holder.GetComponentPtrAtIndex(3);
    Component* probe = holder.GetComponentPtrAtIndex(4);
    ImageFilters filters;
    // Added as components 4, 2, 3 and then 2 again, so neither insertion order nor simple
    // appending would give the expected 2, 3, 4.
    filters.AddImageFilter(Entry(probe));
    filters.AddImageFilter(Entry(layer));
    filters.AddImageFilter(Entry(group));
    filters.AddImageFilter(Entry(layer));
    EXPECT_EQ(Targets(filters.GetNormalFilters()),
              (std::vector<int32_t>{layer->GetInstanceID(), group->GetInstanceID(), probe->GetInstanceID()}))
        << "the later component runs later; a second add keeps one entry";

    // Turned opaque: it moves lists. Another callback is another effect.
    filters.AddImageFilter(Entry(group, true));
    // Same target as the entry just made opaque, but with another callback and the opaque flag
    // off. It has to join the normal list without disturbing the opaque entry.
    ImageFilterEntry other = Entry(group);
    other.callback = &OtherCallback;
    filters.AddImageFilter(other);
    EXPECT_EQ(Targets(filters.GetOpaqueFilters()), (std::vector<int32_t>{group->GetInstanceID()}));
    // The ids match the earlier check, but the middle one now stands for the OtherCallback entry;
    // the RecordEffect entry has left for the opaque list.
    EXPECT_EQ(Targets(filters.GetNormalFilters()),
              (std::vector<int32_t>{layer->GetInstanceID(), group->GetInstanceID(), probe->GetInstanceID()}));

    // This entry has its opaque flag off, yet it removes the opaque one: the flag plays no part in
    // the match. The callback does, so the OtherCallback entry on the same target survives.
    filters.RemoveImageFilter(Entry(group));
    EXPECT_TRUE(filters.GetOpaqueFilters().empty()) << "removal clears both lists";
    EXPECT_EQ(Targets(filters.GetNormalFilters()),
              (std::vector<int32_t>{layer->GetInstanceID(), group->GetInstanceID(), probe->GetInstanceID()}));
}

TEST_F(ImageFilterTest, ScriptHooksReachTheCameraOfTheGameObject)
{
    InstallImageFilterScriptHooks();
    const ScriptRenderHooks& hooks = GetScriptRenderHooks();
    // Fatal, because the test goes on to call through this pointer.
    ASSERT_NE(hooks.addImageFilter, nullptr);
    GameObject& holder = MakeHolder();
    Camera& camera = *static_cast<Camera*>(holder.QueryComponentByType(Camera::GetTypeStatic()));
    Object& owner = *holder.GetComponentPtrAtIndex(3);
    EXPECT_FALSE(CameraHasImageEffects(camera));
    // The two flags are opaque and LDR, in that order, so the effect lands in the opaque list.
    // CameraHasImageEffects has to count that list as well as the normal one.
    EXPECT_TRUE(hooks.addImageFilter(holder, owner, &RecordEffect, true, false));
    EXPECT_TRUE(CameraHasImageEffects(camera));
    EXPECT_EQ(RenderLoop::GetImageFilters(camera.GetRenderLoop()).GetOpaqueFilters().size(), 1u);
    // Removal takes no flags, so the hook must find the entry whichever list holds it.
    hooks.removeImageFilter(holder, owner, &RecordEffect);
    EXPECT_FALSE(CameraHasImageEffects(camera));

    const char* classes[] = {"PreCullProbe", nullptr};
    GameObject* noCamera = CreateGameObject(CoreString("No camera"), classes);
    // Put on the same root list as MakeHolder's object, so both are handled alike at teardown.
    m_Roots.push_back(noCamera);
    // Its only component is the probe behaviour (nothing requires a transform).
    Object& probe = *noCamera->GetComponentPtrAtIndex(noCamera->GetComponentCount() - 1);
    // With no camera on the game object there is nothing to attach to, and the hook reports that
    // by returning false.
    EXPECT_FALSE(hooks.addImageFilter(*noCamera, probe, &RecordEffect, false, false));
    // The hooks are process-wide, so the test takes them out again rather than leaving them to
    // whichever test runs next.
    UninstallImageFilterScriptHooks();
    EXPECT_EQ(GetScriptRenderHooks().addImageFilter, nullptr);
}

TEST_F(ImageFilterTest, AnEmptyChainCopiesOnlyBetweenDifferentTargets)
{
    RenderTexture& a = Texture(0);
    RenderTexture& b = Texture(0);
    const ImageFilterList none(kMemTempAlloc);
    // Source and destination are the same texture, so the picture is already where it belongs and
    // a copy would be wasted.
    ImageFilters::RunChain(nullptr, &a, &a, none);
    EXPECT_TRUE(Blits().empty());
    ImageFilters::RunChain(nullptr, &a, &b, none);
    ASSERT_EQ(Blits().size(), 1u);
    EXPECT_EQ(Blits()[0].source, &a);
    EXPECT_EQ(Blits()[0].destination, &b);
    // A null destination differs from the source, so it counts as a different target and still
    // gets its copy.
    ImageFilters::RunChain(nullptr, &a, nullptr, none);
    ASSERT_EQ(Blits().size(), 2u);
    EXPECT_EQ(Blits()[1].destination, nullptr) << "to the back buffer";

    // A device without image effects runs nothing.
    GetGraphicsCaps().npotRenderTextureSupport = 0;
    // The same call that copied above. The count staying at 2 shows that the capability check
    // comes before even the plain copy.
    ImageFilters::RunChain(nullptr, &a, &b, none);
    EXPECT_EQ(Blits().size(), 2u);
}

TEST_F(ImageFilterTest, ThreeEffectsUseTwoTemporariesEachReleasedAfterTheNextRan)
{
    GameObject& holder = MakeHolder();
    Object* e1 = holder.GetComponentPtrAtIndex(2);
    Object* e2 = holder.GetComponentPtrAtIndex(3);
    Object* e3 = holder.GetComponentPtrAtIndex(4);
    RenderTexture& source = Texture(0);
    RenderTexture& destination = Texture(0);
    // With temporaries A and B the path is source to A, A to B, B to destination. A is free again
    // by the third effect, and a longer chain could go on alternating between the two.
    ImageFilters::RunChain(nullptr, &source, &destination, Chain({Entry(e1), Entry(e2), Entry(e3)}));
    ASSERT_EQ(Calls().size(), 3u);
    const EffectCall& first = Calls()[0];
    const EffectCall& second = Calls()[1];
    const EffectCall& third = Calls()[2];
    EXPECT_EQ(first.effect, e1->GetInstanceID());
    EXPECT_EQ(first.source, &source);
    // Fatal, because the name and created state of this texture are read through the pointer
    // further down.
    ASSERT_NE(first.destination, nullptr);
    EXPECT_NE(first.destination, &destination);
    EXPECT_EQ(second.source, first.destination);
    ASSERT_NE(second.destination, nullptr);
    EXPECT_NE(second.destination, first.destination) << "two temporaries";
    EXPECT_EQ(third.source, second.destination);
    EXPECT_EQ(third.destination, &destination);
    EXPECT_STREQ(first.destination->GetName(), "ImageEffects Temp");
    // Checked after the chain has finished. The temporary went back to the buffer manager's free
    // list instead of being destroyed, so the pointer still refers to a created texture.
    EXPECT_TRUE(first.destination->IsCreated());
    EXPECT_EQ(first.freeTemporaries, 0);
    EXPECT_EQ(second.freeTemporaries, 0) << "the first temporary is still read";
    EXPECT_EQ(third.freeTemporaries, 1) << "released once the second effect had read it";
    // The second temporary is returned after the last effect has read it, which brings the free
    // count from 1 to 2.
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 2);
    // Each effect writes its own output and the source differs from the destination, so no extra
    // copy is needed.
    EXPECT_TRUE(Blits().empty());
}

TEST_F(ImageFilterTest, AnLDRMiddleEffectMakesTheLaterTemporariesLDR)
{
    GameObject& holder = MakeHolder();
    Object* e1 = holder.GetComponentPtrAtIndex(2);
    Object* e2 = holder.GetComponentPtrAtIndex(3);
    Object* e3 = holder.GetComponentPtrAtIndex(4);
    const int32_t hdrFormat = m_Device.GetDefaultHDRRenderTextureFormat();
    const int32_t ldrFormat = m_Device.GetDefaultRenderTextureFormat();
    // If the device gave the same format for both, the checks below would pass without showing
    // anything.
    ASSERT_NE(hdrFormat, ldrFormat);
    RenderTexture& hdr = Texture(2);
    RenderTexture& ldr = Texture(0);
    // Four effects need three intermediate targets: HDR for the first, then LDR from the marked
    // second one onwards. The fourth writes to null, so its recorded format is -1 and is not
    // compared.
    ImageFilters::RunChain(nullptr, &hdr, nullptr, Chain({Entry(e1), Entry(e2, false, true), Entry(e3), Entry(e1)}));
    ASSERT_EQ(Calls().size(), 4u);
    EXPECT_EQ(Calls()[0].destinationFormat, hdrFormat);
    EXPECT_EQ(Calls()[1].destinationFormat, ldrFormat) << "the marked effect writes LDR";
    EXPECT_EQ(Calls()[2].destinationFormat, ldrFormat);
    EXPECT_EQ(Calls()[3].destination, nullptr) << "the last writes the back buffer";

    Calls().clear();
    // No entry is marked here, so the LDR format of the one temporary can only come from the
    // source.
    ImageFilters::RunChain(nullptr, &ldr, nullptr, Chain({Entry(e1), Entry(e2)}));
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].destinationFormat, ldrFormat) << "an LDR source stays LDR";
}

TEST_F(ImageFilterTest, TheLastEffectReadsACopyWhenItsSourceIsItsDestination)
{
    GameObject& holder = MakeHolder();
    Object* effect = holder.GetComponentPtrAtIndex(2);
    RenderTexture& target = Texture(0);
    // Reading and writing one texture in the same pass is undefined on graphics devices, so the
    // chain copies first: target to temporary, then the effect from the temporary back to target.
    ImageFilters::RunChain(nullptr, &target, &target, Chain({Entry(effect)}));
    ASSERT_EQ(Blits().size(), 1u);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Blits()[0].source, &target);
    EXPECT_EQ(Blits()[0].destination, Calls()[0].source) << "copied into the temporary the effect reads";
    EXPECT_NE(Calls()[0].source, &target);
    EXPECT_EQ(Calls()[0].destination, &target);
    // The temporary that held the copy is returned once the effect has run.
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 1);
}

TEST_F(ImageFilterTest, ACameraWithAFinalEffectRendersThroughTheStackIntermediate)
{
    Camera& camera = MakeCamera();
    // Any component of the camera's own object will do as a target, since RecordEffect uses it
    // just for its instance id.
    Object* effect = camera.GetGameObjectPtr()->GetComponentPtrAtIndex(2);
    camera.AddImageFilter(Entry(effect));
    GetRenderManager().RenderCameras(0, nullptr);
    ASSERT_EQ(Calls().size(), 1u);
    ASSERT_NE(Calls()[0].source, nullptr) << "a camera with effects draws into an intermediate";
    EXPECT_EQ(Calls()[0].destination, nullptr) << "the last camera's effect writes the back buffer";

    // Without effects the same camera draws straight to the back buffer and
    // nothing is copied.
    camera.RemoveImageFilter(Entry(effect));
    Calls().clear();
    Blits().clear();
    GetRenderManager().RenderCameras(0, nullptr);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Blits().empty());
}
