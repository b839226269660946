// Custom render textures and their manager over the recording test device:
// zone data (the full zone, commands of at most 16, swaps, shared passes,
// wrapping, zone space), the second buffer, dependencies and their closure,
// the stored form with its refusals; the manager's lists and frame (period,
// queued updates, face masks, volume slices, ordering, one frame per count,
// six vertices per zone, rebuilds without leaking the blit material).

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/CustomRenderTexture.h"
#include "Runtime/Cameras/CustomRenderTextureManager.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Lighting/CustomRenderTextureSetup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "tests/Runtime/Cameras/SliceRecordingDevice.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Runs the manager against a recording device that replaces the main one for the length of a test.
// Textures and shaders made by the helpers are remembered for TearDown, while materials are found
// by type.
class CustomRenderTextures : public texturetest::TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        // Kept so that TearDown can put the earlier device back; m_Device goes away with the
        // fixture and must not stay installed.
        m_PreviousDevice = GetMainGfxDevice();
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        // The name map may already exist before this test. It is created only when absent, and
        // only then destroyed again, so that a map belonging to someone else survives.
        m_OwnNames = !HasShaderPropertyNameMap();
        if (m_OwnNames)
            FastPropertyName::StaticInitialize();
        // Destroying first gives every test a freshly initialized shader module, whatever state
        // the module was in.
        ShaderModule::StaticDestroy();
        ShaderModule::StaticInitialize();
        InstallShadersWiring();
        shadertest::GiveUsualCaps();
        GetGraphicsCaps().d3d11FeatureLevelClass = 5;
        gfxtest::AllowRenderTextures(GetGraphicsCaps());
        ShadingContext::CreateGlobal(false);
        // The manager comes last, once device, names, shader module and shading context are in
        // place; TearDown takes these down in the opposite order.
        CreateCustomRenderTextureManager();
    }
    void TearDown() override
    {
        // Searching by type also reaches textures that the tested code made itself, such as second
        // buffers, which are not in m_Textures. They are released while the recording device is
        // still installed.
        std::vector<Object*> textures;
        Object::FindObjectsOfType(RenderTexture::GetTypeStatic(), textures);
        for (Object* texture : textures)
            static_cast<RenderTexture*>(texture)->Release();
        // Users go before what they use: textures refer to materials, and materials refer to
        // shaders.
        for (CustomRenderTexture* texture : m_Textures)
            DestroyAndFreeObject(texture);
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        for (Object* material : materials)
            DestroyAndFreeObject(material);
        for (Shader* shader : m_Shaders)
            DestroyAndFreeObject(shader);
        DestroyCustomRenderTextureManager();
        ShadingContext::DestroyGlobal();
        ShaderModule::StaticDestroy();
        if (m_OwnNames)
            FastPropertyName::StaticDestroy();
        SetGfxDeviceForCurrentThread(m_PreviousDevice);
        SetMainGfxDevice(m_PreviousDevice);
        TextureFixture::TearDown();
    }

    // Dereferences the global pointer unchecked, so it may be called only between SetUp and
    // TearDown.
    static CustomRenderTextureManager& Manager() { return *GetCustomRenderTextureManagerPointer(); }

    // A built shader with two passes and a texture property "_Input".
    Shader* MakeShader()
    {
        Shader* shader = shadertest::ProduceReadShader("Custom/Update");
        SerializedShader& form = *shader->GetParsedForm();
        // The parsed form has to be complete before AwakeAfterLoad runs on the shader, so passes
        // and property are added first.
        SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
        shadertest::AddPass(subShader, "First");
        shadertest::AddPass(subShader, "Second");
        SerializedProperty& input = form.m_PropInfo.m_Props.emplace_back();
        input.m_Name = "_Input";
        input.m_Type = kSerializedPropertyTexture;
        // Captures whatever awakening prints and drops it, which keeps the test output readable.
        testing::internal::CaptureStdout();
        shader->AwakeAfterLoad(0);
        testing::internal::GetCapturedStdout();
        m_Shaders.push_back(shader);
        return shader;
    }
    Material* MakeMaterial(Texture* input = nullptr)
    {
        // All materials of a test share one shader built on first use, so they differ only in what
        // "_Input" holds.
        if (m_Shader == nullptr)
            m_Shader = MakeShader();
        Material* material = Material::CreateMaterial(m_Shader, 0);
        // As a loaded material holds it: a saved texture property.
        material->GetSavedProperties().m_TexEnvs[FastPropertyName("_Input").index];
        if (input != nullptr)
            material->SetTexture(FastPropertyName("_Input").index, input);
        return material;
    }
    // A texture as loading leaves it: described, checked, awake.
    CustomRenderTexture* Make(const char* name, int32_t width, int32_t height, Material* material,
                              int32_t updateMode = kCustomTextureOnce, int32_t dimension = kTexDim2D,
                              int32_t depth = 1)
    {
        CustomRenderTexture* texture = static_cast<CustomRenderTexture*>(Object::Produce(
            &CustomRenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Textures.push_back(texture);
        texture->SetName(name);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDimension(dimension);
        texture->SetVolumeDepth(depth);
        texture->SetMaterial(material);
        texture->SetUpdateMode(updateMode);
        texture->CheckConsistency();
        texture->AwakeAfterLoad(0);
        return texture;
    }
    // The zone has the same size on all three axes. Pass -1 stands for the texture's own shader
    // pass.
    static UpdateZoneInfo Zone(float x, float y, float z, float size, int32_t pass = -1, bool swap = false)
    {
        UpdateZoneInfo zone;
        zone.updateZoneCenter = Vector3f(x, y, z);
        zone.updateZoneSize = Vector3f(size, size, size);
        zone.passIndex = pass;
        zone.needSwap = swap;
        return zone;
    }
    // The count is raised before every call because the manager ignores an unforced update for a
    // frame number it has already handled.
    void Frame(float delta = 0.1f) { Manager().FrameUpdate(false, ++m_Frame, delta); }
    // Matches pile up until the device log is cleared, so a count is a running total; tests that
    // need the work of one frame take the difference or clear the log.
    std::vector<std::string> Calls(const std::string& prefix) const { return m_Device.Calls(prefix); }
    // Updates drawn: each sets the viewport once per face or slice.
    size_t Updates() const { return Calls("SetViewport(").size(); }

    SliceRecordingDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    bool m_OwnNames = false;
    std::vector<CustomRenderTexture*> m_Textures;
    std::vector<Shader*> m_Shaders;
    // Shared by MakeMaterial. It is also in m_Shaders, which is where TearDown frees it from.
    Shader* m_Shader = nullptr;
    int32_t m_Frame = 0;
};

// What a test expects of one draw command; pass is -1 when the command uses the texture's own
// pass.
struct CommandShape
{
    uint32_t zones;
    int32_t pass;
    bool swap;
};

void ExpectCommands(const CustomRenderTexture& texture, const std::vector<CommandShape>& expected)
{
    const dynamic_array<ZoneDrawCommand>& commands = texture.GetDrawCommands();
    // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test
    // carries on after it.
    ASSERT_EQ(commands.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(commands[i].zoneCount, expected[i].zones) << i;
        EXPECT_EQ(commands[i].pass, expected[i].pass) << i;
        EXPECT_EQ(commands[i].needSwap, expected[i].swap) << i;
    }
}

TEST_F(CustomRenderTextures, ZonesBecomeCommandsOfAtMostSixteenSplitBySwapsAndPasses)
{
    CustomRenderTexture* texture = Make("Zones", 256, 128, nullptr);
    // Makes 1 the texture's own pass, so that the last part can show an explicit 1 being merged
    // with -1.
    texture->SetShaderPass(1);
    // No zones: one zone over the whole texture, in either space.
    texture->RebuildZoneData();
    ExpectCommands(*texture, {{1, -1, false}});
    // The first three components are the size and the fourth is the rotation.
    EXPECT_EQ(texture->GetZoneSizesAndRotations()[0], Vector4f(1, 1, 1, 0));
    texture->SetUpdateZoneSpace(kUpdateZonePixel);
    // Changing the space takes effect in the consistency check, so it has to run before the zone
    // data is rebuilt.
    texture->CheckConsistency();
    texture->RebuildZoneData();
    // Half of 256 x 128 and of a depth of 1, hence 0.5 on the third axis.
    EXPECT_EQ(texture->GetZoneCenters()[0], Vector4f(128, 64, 0.5f, 0));
    EXPECT_EQ(texture->GetZoneSizesAndRotations()[0], Vector4f(256, 128, 1, 0));

    dynamic_array<UpdateZoneInfo> zones(kMemTempAlloc);
    for (int i = 0; i < 17; ++i)
        zones.push_back(Zone(0.5f, 0.5f, 0.5f, 0.1f));
    texture->SetUpdateZones(zones);
    texture->RebuildZoneData();
    ExpectCommands(*texture, {{16, -1, false}, {1, -1, false}});
    // Primitive IDs number the zones across commands: the only zone of the second command has ID
    // 16, not 0.
    EXPECT_EQ(texture->GetZonePrimitiveIDs()[16], 16u);

    // A swap opens a command even first; -1 and the texture's pass share
    // one; other explicit passes do not.
    zones.clear();
    zones.push_back(Zone(0.5f, 0.5f, 0.5f, 0.1f, -1, true));
    zones.push_back(Zone(0.5f, 0.5f, 0.5f, 0.1f, 1));
    zones.push_back(Zone(0.5f, 0.5f, 0.5f, 0.1f, 2));
    zones.push_back(Zone(0.5f, 0.5f, 0.5f, 0.1f, 3));
    zones.push_back(Zone(0.5f, 0.5f, 0.5f, 0.1f, 3, true));
    texture->SetUpdateZones(zones);
    texture->RebuildZoneData();
    // The first zone opens a command with its swap, and the second joins it because pass 1 is the
    // texture's own. Passes 2 and 3 each open another. The last zone repeats pass 3 but wants a
    // swap, which has to happen before it is drawn, so it cannot share.
    ExpectCommands(*texture, {{2, -1, true}, {1, 2, false}, {1, 3, false}, {1, 3, true}});
}

TEST_F(CustomRenderTextures, WrappedZonesCrossingEdgesAreCopiedInOrder)
{
    CustomRenderTexture* texture = Make("Wrap", 64, 64, nullptr);
    texture->SetWrapUpdateZones(true);
    struct Case
    {
        float x, y;
        std::vector<Vector4f> centers;
    };
    // Each zone reaches 0.1 to either side. At x = 0.95 it ends at 1.05, so a copy one unit lower
    // covers the part past the edge. At (0.02, 0.98) it crosses the low x edge and the high y
    // edge, which gives the original, the x copy, the y copy and the copy moved on both axes, in
    // that order. The centered zone spans 0.4 to 0.6 and needs no copy.
    const Case cases[] = {
        {0.95f, 0.5f, {{0.95f, 0.5f, 0.5f, 0}, {0.95f - 1.0f, 0.5f, 0.5f, 0}}},
        {0.02f, 0.98f,
         {{0.02f, 0.98f, 0.5f, 0}, {1.02f, 0.98f, 0.5f, 0}, {0.02f, 0.98f - 1.0f, 0.5f, 0}, {1.02f, 0.98f - 1.0f, 0.5f, 0}}},
        {0.5f, 0.5f, {{0.5f, 0.5f, 0.5f, 0}}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<UpdateZoneInfo> zones(kMemTempAlloc);
        zones.push_back(Zone(c.x, c.y, 0.5f, 0.2f));
        texture->SetUpdateZones(zones);
        texture->RebuildZoneData();
        ASSERT_EQ(texture->GetZoneCenters().size(), c.centers.size()) << c.x;
        for (size_t i = 0; i < c.centers.size(); ++i)
        {
            EXPECT_NEAR(texture->GetZoneCenters()[i].x, c.centers[i].x, 1e-6f) << c.x << " " << i;
            EXPECT_NEAR(texture->GetZoneCenters()[i].y, c.centers[i].y, 1e-6f) << c.x << " " << i;
            // Copies keep the primitive ID of the zone they came from, so a shader still sees them
            // as the same zone.
            EXPECT_EQ(texture->GetZonePrimitiveIDs()[i], 0u);
        }
    }
}

TEST_F(CustomRenderTextures, ConsistencyConvertsZoneSpaceAndClampsThePeriod)
{
    CustomRenderTexture* texture = Make("Space", 256, 128, nullptr, kCustomTextureOnce, kTexDim3D, 8);
    dynamic_array<UpdateZoneInfo> zones(kMemTempAlloc);
    zones.push_back(Zone(0.5f, 0.5f, 0.5f, 0.25f));
    texture->SetUpdateZones(zones);
    texture->SetUpdatePeriod(-2.0f);
    // This only requests the new space. The stored zones keep their normalized values until
    // CheckConsistency converts them.
    texture->SetUpdateZoneSpace(kUpdateZonePixel);
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetUpdatePeriod(), 0.0f);
    EXPECT_EQ(texture->GetCurrentUpdateZoneSpace(), kUpdateZonePixel);
    // Normalized values are multiplied by 256, 128 and 8: the center 0.5 becomes 128, 64, 4 and
    // the size 0.25 becomes 64, 32, 2.
    EXPECT_EQ(texture->GetUpdateZones()[0].updateZoneCenter, Vector3f(128, 64, 4));
    EXPECT_EQ(texture->GetUpdateZones()[0].updateZoneSize, Vector3f(64, 32, 2));
    texture->SetUpdateZoneSpace(kUpdateZoneNormalized);
    // Going back divides by the same extents, so the center returns to exactly 0.5.
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetUpdateZones()[0].updateZoneCenter, Vector3f(0.5f, 0.5f, 0.5f));
}

TEST_F(CustomRenderTextures, TheSecondBufferFollowsTheTexture)
{
    CustomRenderTexture* texture = Make("Paint", 32, 16, nullptr);
    // Without double buffering no second buffer is made, and the texture is its own render target.
    texture->SyncSecondBuffer();
    EXPECT_EQ(texture->GetSecondBuffer(), nullptr);
    EXPECT_EQ(texture->GetRenderTarget(), texture);
    texture->SetDoubleBuffered(true);
    texture->SyncSecondBuffer();
    RenderTexture* second = texture->GetSecondBuffer();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName(), "Paint_2");
    EXPECT_EQ(second->GetHideFlags(), 61u);
    EXPECT_EQ(second->GetWidth(), 32);
    // The second buffer takes over the size of its texture but carries no depth.
    EXPECT_EQ(second->GetDepthFormat(), 0);
    EXPECT_TRUE(second->IsCreated());
    EXPECT_EQ(texture->GetRenderTarget(), second);
    // The ID is kept rather than the pointer: it can still be looked up after the buffer has been
    // destroyed, and a new object at the same address would not be mistaken for the old one.
    const int32_t id = second->GetInstanceID();
    texture->SyncSecondBuffer();
    EXPECT_EQ(texture->GetSecondBuffer()->GetInstanceID(), id);
    // An unchanged description kept the buffer above. A changed width makes the next sync destroy
    // it and create another at the new size.
    texture->SetWidth(64);
    texture->SyncSecondBuffer();
    EXPECT_EQ(InstanceIDToObject(id), nullptr);
    EXPECT_EQ(texture->GetSecondBuffer()->GetWidth(), 64);
    texture->SetDoubleBuffered(false);
    texture->SyncSecondBuffer();
    EXPECT_EQ(texture->GetSecondBuffer(), nullptr);
}

TEST_F(CustomRenderTextures, DependenciesFollowTheMaterialsAndTheClosureSkipsItself)
{
    CustomRenderTexture* a = Make("A", 8, 8, nullptr);
    CustomRenderTexture* b = Make("B", 8, 8, nullptr);
    CustomRenderTexture* c = Make("C", 8, 8, nullptr);
    // A and B sample each other, so the graph contains a cycle that the closure has to survive.
    a->SetMaterial(MakeMaterial(b));
    b->SetMaterial(MakeMaterial(a));
    // C samples itself and reads A as its initialization texture.
    c->SetMaterial(MakeMaterial(c));
    c->SetInitTexture(a);
    // The materials were assigned after Make had registered the textures, so the links are rebuilt
    // by hand.
    for (CustomRenderTexture* texture : {a, b, c})
        texture->RebuildDependencies();
    EXPECT_EQ(a->GetDependencies(), std::set<int32_t>{b->GetInstanceID()});
    EXPECT_EQ(b->GetDependencies(), std::set<int32_t>{a->GetInstanceID()});
    // C's own ID is left out although its material samples it; A gets in through the
    // initialization texture alone.
    EXPECT_EQ(c->GetDependencies(), std::set<int32_t>{a->GetInstanceID()});
    // Dependents are the reverse links, filled in while the other textures rebuild their
    // dependencies.
    EXPECT_EQ(a->GetDependents(), (std::set<int32_t>{b->GetInstanceID(), c->GetInstanceID()}));
    EXPECT_FALSE(a->MaterialsChanged());

    dynamic_array<CustomRenderTexture*> closure(kMemTempAlloc);
    // From C the walk reaches A and then B. B leads back to A, which is already listed, so the
    // walk ends there.
    c->GetDependencyClosure(closure);
    ASSERT_EQ(closure.size(), 2u);
    EXPECT_EQ(closure[0], a);
    EXPECT_EQ(closure[1], b);
    // The array still holds the earlier result and is replaced, not extended. A is missing from
    // its own closure even though B leads back to it.
    a->GetDependencyClosure(closure);
    ASSERT_EQ(closure.size(), 1u);
    EXPECT_EQ(closure[0], b);

    // A property change is seen; B leaving makes A rebuild.
    a->GetMaterial()->SetTexture(FastPropertyName("_Input").index, nullptr);
    EXPECT_TRUE(a->MaterialsChanged());
    a->RebuildDependencies();
    // Restores the link to B, so that the removal below has something to take out of A's
    // dependencies.
    a->GetMaterial()->SetTexture(FastPropertyName("_Input").index, b);
    a->RebuildDependencies();
    Manager().RemoveTexture(*b);
    EXPECT_TRUE(a->GetDependencies().empty());
    EXPECT_TRUE(a->MaterialsChanged());
}

TEST_F(CustomRenderTextures, StoredFormRoundTripsAndRefusesValuesOutsideTheirRanges)
{
    CustomRenderTexture* source = Make("Stored", 64, 32, MakeMaterial());
    source->SetInitSource(kCustomTextureInitMaterial);
    source->SetInitializationMode(kCustomTextureEveryFrame);
    source->SetUpdateMode(kCustomTextureOnRequest);
    source->SetInitColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    source->SetUpdatePeriod(0.5f);
    source->SetShaderPass(1);
    source->SetCubemapFaceMask(0x5);
    source->SetDoubleBuffered(true);
    source->SetWrapUpdateZones(true);
    dynamic_array<UpdateZoneInfo> zones(kMemTempAlloc);
    zones.push_back(Zone(0.25f, 0.75f, 0.5f, 0.5f, 1, true));
    source->SetUpdateZones(zones);
    const std::vector<uint8_t> bytes = Write(*source);

    CustomRenderTexture* read = Read<CustomRenderTexture>(bytes);
    EXPECT_EQ(read->GetMaterial(), source->GetMaterial());
    EXPECT_EQ(read->GetInitSource(), kCustomTextureInitMaterial);
    EXPECT_EQ(read->GetInitializationMode(), kCustomTextureEveryFrame);
    EXPECT_EQ(read->GetUpdateMode(), kCustomTextureOnRequest);
    EXPECT_EQ(read->GetInitColor().b, 0.75f);
    EXPECT_EQ(read->GetUpdatePeriod(), 0.5f);
    EXPECT_EQ(read->GetShaderPass(), 1u);
    EXPECT_EQ(read->GetCubemapFaceMask(), 0x5u);
    EXPECT_TRUE(read->GetDoubleBuffered());
    EXPECT_TRUE(read->GetWrapUpdateZones());
    ASSERT_EQ(read->GetUpdateZones().size(), 1u);
    EXPECT_EQ(read->GetUpdateZones()[0].updateZoneCenter, Vector3f(0.25f, 0.75f, 0.5f));
    EXPECT_EQ(read->GetUpdateZones()[0].passIndex, 1);
    EXPECT_TRUE(read->GetUpdateZones()[0].needSwap);
    // Writing the copy again has to give identical bytes, which also covers the stored fields that
    // are not compared one by one above.
    EXPECT_EQ(Write(*read), bytes);

    // Each field's place: the first word that changes with it.
    auto placeOf = [&](auto change)
    {
        change(true);
        const std::vector<uint8_t> changed = Write(*source);
        change(false);
        size_t at = 0;
        while (at < bytes.size() && changed[at] == bytes[at])
            ++at;
        // Rounds down to the start of the four-byte word, since the first differing byte may lie
        // inside it. In little-endian order 0.25 and 0.5 first differ in their third byte, so an
        // offset of 2 within the word becomes 0.
        return at & ~size_t(3);
    };
    struct Case
    {
        size_t offset;
        uint32_t value;
        const char* text;
    };
    // The values 7 and 3 lie outside the ranges named in the messages, and 0x7FC00000 is the bit
    // pattern of a float NaN.
    const Case cases[] = {
        {placeOf([&](bool on) { source->SetInitSource(on ? 0 : 1); }), 7, "an initialization source outside 0..1"},
        {placeOf([&](bool on) { source->SetUpdateMode(on ? 0 : 2); }), 3, "an update mode outside 0..2"},
        {placeOf(
             [&](bool on)
             {
                 zones[0].updateZoneCenter.x = on ? 0.5f : 0.25f;
                 source->SetUpdateZones(zones);
             }),
         0x7FC00000u, "an update zone with a non-finite value"},
    };
    for (const Case& c : cases)
    {
        // Every case starts from the intact bytes, so exactly one word is wrong and exactly one
        // message is expected.
        std::vector<uint8_t> bad = bytes;
        std::memcpy(&bad[c.offset], &c.value, 4);
        LogCapture logs;
        Read<CustomRenderTexture>(bad);
        EXPECT_EQ(logs.Count(c.text), 1) << c.text;
    }
}

TEST_F(CustomRenderTextures, AnEveryFrameTextureUpdatesWhenItsPeriodHasElapsed)
{
    CustomRenderTexture* texture = Make("Timed", 8, 8, MakeMaterial(), kCustomTextureEveryFrame);
    texture->SetUpdatePeriod(0.5f);
    std::vector<size_t> updates;
    // Elapsed time restarts from zero after an update and the excess of 0.1 is dropped. Had it
    // been carried over, the fifth frame would already have come to about 0.5.
    for (int i = 0; i < 6; ++i)
    {
        const size_t before = Updates();
        Frame(0.2f);
        updates.push_back(Updates() - before);
    }
    // 0.2, 0.4, 0.6: update; then 0.2, 0.4, 0.6 again.
    EXPECT_EQ(updates, (std::vector<size_t>{0, 0, 1, 0, 0, 1}));
    // A second call in the same frame does nothing unless forced.
    texture->SetUpdatePeriod(0.0f);
    Frame();
    const size_t before = Updates();
    // Calls the manager directly because Frame() would raise the count.
    Manager().FrameUpdate(false, m_Frame, 0.1f);
    EXPECT_EQ(Updates(), before);
    Manager().FrameUpdate(true, m_Frame, 0.1f);
    EXPECT_EQ(Updates(), before + 1);
}

TEST_F(CustomRenderTextures, QueuedUpdatesCountOnlyForTexturesNotUpdatedEveryFrame)
{
    CustomRenderTexture* once = Make("Once", 8, 8, MakeMaterial(), kCustomTextureOnce);
    Frame();
    // A texture in this mode gets its first update without being queued.
    EXPECT_EQ(Updates(), 1u);
    // All three queued updates run within the next frame, taking the total from 1 to 4, and the
    // frame after adds none.
    Manager().QueueUpdate(*once, 3);
    Frame();
    EXPECT_EQ(Updates(), 4u);
    Frame();
    EXPECT_EQ(Updates(), 4u);
    CustomRenderTexture* every = Make("Every", 8, 8, MakeMaterial(), kCustomTextureEveryFrame);
    Manager().QueueUpdate(*every, 3);
    // Queuing the every-frame texture leaves no entry, and the one for the other texture has been
    // used up by now.
    EXPECT_TRUE(Manager().GetUpdateOnceList().empty());
}

TEST_F(CustomRenderTextures, FaceMasksAndVolumeZonesChooseTheBoundFacesAndSlices)
{
    CustomRenderTexture* cube = Make("Cube", 8, 8, MakeMaterial(), kCustomTextureOnce, kTexDimCube);
    // Bits 0 and 2 are set, which selects faces 0 and 2.
    cube->SetCubemapFaceMask(0x5);
    cube->SetInitializationMode(kCustomTextureOnce);
    // The initialization mode was changed after Make had filed the texture, so it has to be filed
    // again.
    Manager().RefreshTextureLists(*cube);
    Frame();
    // Initialized (cleared) and updated on faces 0 and 2 only.
    EXPECT_EQ(Calls("Clear(").size(), 2u);
    EXPECT_EQ(Updates(), 2u);
    const std::string id = std::to_string(cube->GetColorTextureID());
    std::vector<std::string> binds;
    for (const std::string& call : Calls("Bind(id=" + id + ","))
        binds.push_back(call.substr(call.find("face")));
    // Eight binds stand against two clears and two viewports, so a bound face is not necessarily a
    // drawn one. That is why Updates() counts viewports.
    EXPECT_EQ(binds, (std::vector<std::string>{"face=0, slice=0)", "face=2, slice=0)", "face=0, slice=0)",
                                               "face=1, slice=0)", "face=2, slice=0)", "face=3, slice=0)",
                                               "face=4, slice=0)", "face=5, slice=0)"}));

    CustomRenderTexture* volume = Make("Volume", 8, 8, MakeMaterial(), kCustomTextureOnce, kTexDim3D, 8);
    struct Case
    {
        UpdateZoneInfo zone;
        std::vector<int> slices;
    };
    // With 8 slices, 0.5 +- 0.25 covers depths 2 to 6, which are slices 2 to 5. A center of 0.9
    // with size 1 covers 3.2 to 11.2: slice 3 counts although it is only partly covered, and the
    // end is cut at slice 7. A center of -4 touches no slice, so nothing is bound.
    const Case cases[] = {
        {Zone(0.5f, 0.5f, 0.5f, 0.5f), {2, 3, 4, 5}},
        // Reaching beyond the volume on both sides: only its own slices.
        {Zone(0.5f, 0.5f, 0.9f, 1.0f), {3, 4, 5, 6, 7}},
        {Zone(0.5f, 0.5f, -4.0f, 1.0f), {}},
    };
    // Uses up the update that a new texture gets by itself, so that the cases below see only what
    // they queue.
    Frame();
    const std::string volumeId = std::to_string(volume->GetColorTextureID());
    for (const Case& c : cases)
    {
        dynamic_array<UpdateZoneInfo> zones(kMemTempAlloc);
        zones.push_back(c.zone);
        volume->SetUpdateZones(zones);
        // Each case reads only its own binds.
        m_Device.log.clear();
        Manager().QueueUpdate(*volume, 1);
        Frame();
        std::vector<int> slices;
        for (const std::string& call : Calls("Bind(id=" + volumeId + ","))
            slices.push_back(std::stoi(call.substr(call.find("slice=") + 6)));
        EXPECT_EQ(slices, c.slices) << c.zone.updateZoneCenter.z;
    }
}

TEST_F(CustomRenderTextures, ATextureIsUpdatedAfterTheTexturesItSamples)
{
    CustomRenderTexture* b = Make("B", 8, 8, nullptr);
    CustomRenderTexture* a = Make("A", 8, 8, nullptr);
    CustomRenderTexture* c = Make("C", 8, 8, nullptr);
    // Registered C, A, B: A samples B, C samples A.
    a->SetMaterial(MakeMaterial(b));
    c->SetMaterial(MakeMaterial(a));
    b->SetMaterial(MakeMaterial());
    // Make registered the textures before they had their materials, so each is removed and added
    // again. The new order is the reverse of the one required, which means that following the list
    // as it stands would fail.
    for (CustomRenderTexture* texture : {c, a, b})
    {
        Manager().RemoveTexture(*texture);
        texture->CheckConsistency();
        Manager().AddTexture(*texture);
    }
    Frame();
    std::vector<int32_t> order;
    for (const std::string& call : Calls("Bind(id="))
    {
        // The prefix "Bind(id=" is 8 characters long, and stoi stops at the comma after the
        // number.
        const int32_t id = std::stoi(call.substr(8));
        // Repeated binds of one texture in a row count as a single step.
        if (order.empty() || order.back() != id)
            order.push_back(id);
    }
    std::vector<int32_t> updated;
    for (int32_t id : order)
    {
        // Translates device texture IDs into instance IDs and drops binds of any texture other
        // than these three.
        for (CustomRenderTexture* texture : {a, b, c})
            if (texture->GetColorTextureID() == id)
                updated.push_back(texture->GetInstanceID());
    }
    EXPECT_EQ(updated, (std::vector<int32_t>{b->GetInstanceID(), a->GetInstanceID(), c->GetInstanceID()}));
}

TEST_F(CustomRenderTextures, EachCommandDrawsSixVerticesPerZone)
{
    CustomRenderTexture* texture = Make("Drawn", 8, 8, MakeMaterial());
    dynamic_array<UpdateZoneInfo> zones(kMemTempAlloc);
    for (int i = 0; i < 17; ++i)
        zones.push_back(Zone(0.5f, 0.5f, 0.5f, 0.1f));
    texture->SetUpdateZones(zones);
    Frame();
    // The 17 zones split into commands of 16 and 1, and six vertices each give 96 and 6.
    EXPECT_EQ(Calls("DrawNullGeometry("),
              (std::vector<std::string>{"DrawNullGeometry(0, 96, 1)", "DrawNullGeometry(0, 6, 1)"}));
    // The manager's own: no writes, always passing.
    EXPECT_EQ(Calls("CreateDepthState(write=0, func=8)").size(), 1u);
}

TEST_F(CustomRenderTextures, RebuildingMakesTheBlitMaterialAgainWithoutKeepingTheOld)
{
    Shader* blitShader = MakeShader();
    // A lambda without captures can become a plain function pointer but cannot read locals; a
    // static it can read without capturing.
    static Shader* s_Blit = nullptr;
    s_Blit = blitShader;
    SetShaderLookupByName([](const char* name) { return std::string(name) == "Hidden/BlitCopy" ? s_Blit : nullptr; });
    // On request means that no update happens by itself, so the draws counted at the end come from
    // the rebuilds.
    CustomRenderTexture* texture = Make("Rebuilt", 8, 8, MakeMaterial(), kCustomTextureOnRequest);
    texture->SetInitializationMode(kCustomTextureOnRequest);
    texture->SetUpdateMode(kCustomTextureOnRequest);
    Manager().RefreshTextureLists(*texture);
    Frame();
    EXPECT_EQ(Updates(), 0u);
    auto count = []
    {
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        return materials.size();
    };
    // Taken before the rebuilds as the number to hold: if each one left its old blit material
    // behind, three rebuilds would raise it by three.
    const size_t materials = count();
    ASSERT_NE(Manager().GetBlitMaterial(), nullptr);
    for (int i = 0; i < 3; ++i)
        GetGlobalCallbacks().levelLoadCleanup.Invoke();
    EXPECT_EQ(count(), materials);
    EXPECT_EQ(Manager().GetBlitMaterial()->GetHideFlags(), 61u);
    // Initialized once, and updated once per rebuild.
    Frame();
    // The three initialization requests collapse into one clear, while the three update requests
    // add up.
    EXPECT_EQ(Calls("Clear(").size(), 1u);
    EXPECT_EQ(Updates(), 3u);
    // The lookup returns a shader that TearDown is about to free, so it must not stay installed.
    SetShaderLookupByName(nullptr);
}

TEST_F(CustomRenderTextures, AnUnsupportedUpdateShaderKeepsTheTextureOutOfTheList)
{
    // The shader is produced bare, with no subshader or pass added, which is enough to make it
    // unsupported.
    Shader* unsupported = static_cast<Shader*>(
        Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Shaders.push_back(unsupported);
    CustomRenderTexture* texture = Make("Unsupported", 8, 8, Material::CreateMaterial(unsupported, 0));
    // Awakening registers only textures whose update shader is supported, so this list stays
    // empty.
    EXPECT_TRUE(Manager().GetAllTextures().empty());
    // Filed by its consistency check all the same.
    ASSERT_EQ(Manager().GetUpdateOnceList().size(), 1u);
    EXPECT_EQ(Manager().GetUpdateOnceList()[0], texture);
    // Removal also clears the update list of a texture that never made it into the list of all
    // textures, so no pointer to it is left there.
    Manager().RemoveTexture(*texture);
    EXPECT_TRUE(Manager().GetUpdateOnceList().empty());
}
} // namespace
