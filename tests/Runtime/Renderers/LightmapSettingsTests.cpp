// The lightmap settings in their least form: the stored form with the scene
// mapping (round trip, a read unsharing the record, the refusal of a mapping
// that points outside its lists, the lightmaps mode and the legacy bake
// rule, the GI settings' writer rule), the shared record's textures, the
// baked decode values, the current GI settings read from manager slot 27,
// and the scene handlers' merge and removal of lightmaps and mappings.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "tests/Runtime/Renderers/LightmapSettingsSample.h"
#include "tests/Support/EngineFixture.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Gives each test a running engine with a test graphics device and owns the objects the test
// makes. Tests take objects from Make and then either pass them through bytes with Write and Read,
// or put a LightmapSettings in the manager slot and call the scene handlers on it. TearDown undoes
// all of this, so a test may leave its objects and the slot filled when it ends.
class LightmapSettingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The test device goes in before the base set-up and comes out after the base tear-down,
        // so both run with it current. The earlier device is kept here for TearDown to put back.
        m_PreviousDevice = GetMainGfxDevice();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        EngineFixture::SetUp();
    }
    void TearDown() override
    {
        // The slot is emptied first because it may still point at one of the settings destroyed
        // just below.
        SetManagerInContext(kLightmapSettingsSlot, nullptr);
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        EngineFixture::TearDown();
        SetGfxDeviceForCurrentThread(m_PreviousDevice);
        SetMainGfxDevice(m_PreviousDevice);
    }
    // Produces an object of type T and records it in m_Objects. The fixture keeps ownership:
    // TearDown destroys it, so a test must not destroy it itself or use it afterwards.
    template<class T>
    T* Make()
    {
        Object* object = Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        m_Objects.push_back(object);
        return static_cast<T*>(object);
    }
    static dynamic_array<uint8_t> Write(Object& object)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        WriteObjectToMemory(buffer, object, 0);
        return buffer;
    }
    // Reads into a newly made object, never into the one written, so a value that matches can only
    // come from the bytes or from T's starting state. Tests therefore store values that differ
    // from the defaults.
    LightmapSettings* Read(const dynamic_array<uint8_t>& bytes)
    {
        LightmapSettings* settings = Make<LightmapSettings>();
        ReadObjectFromMemory(*settings, bytes, 0);
        return settings;
    }

    // As a member it outlives TearDown, which destroys the objects while this device is still the
    // current one.
    gfxtest::TestGfxDevice device;

private:
    GfxDevice* m_PreviousDevice = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(LightmapSettingsTest, TheStoredFormReadsBackAndAReadLeavesAHeldRecordAlone)
{
    LightmapSettings* source = Make<LightmapSettings>();
    source->Reset();
    FillSampleSceneMapping(source->GetSceneMapping());
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize_initialized(2);
    source->SetLightmaps(lightmaps);
    // Mode 0 differs from the mode 1 of a new record, so a read that stored nothing would show up
    // below.
    source->SetLightmapsMode(0);
    source->GetGISettings().m_AlbedoBoost = 2.5f;
    source->GetGISettings().m_EnableRealtimeLightmaps = false;
    const dynamic_array<uint8_t> bytes = Write(*source);

    LightmapSettings* read = Make<LightmapSettings>();
    // This takes a reference that the test must give back with ReleaseLightmapData. While it is
    // held the record has two holders, so the read has to put its values into a record of its own.
    SharedLightmapData* held = read->GetSharedData();
    LogCapture logs;
    ReadObjectFromMemory(*read, bytes, 0);
    EXPECT_TRUE(logs.Get().empty());
    EXPECT_EQ(held->lightmapsMode, 1) << "the holder keeps the record it took";
    EXPECT_EQ(read->GetLightmapsMode(), 0);
    ReleaseLightmapData(held);
    EXPECT_EQ(read->GetLightmaps().size(), 2u);
    EXPECT_EQ(read->GetShadowMaskMode(), 2);
    EXPECT_FLOAT_EQ(read->GetGISettings().m_AlbedoBoost, 2.5f);
    EXPECT_FALSE(read->GetGISettings().m_EnableRealtimeLightmaps);
    const EnlightenSceneMapping& mapping = read->GetSceneMapping();
    ASSERT_EQ(mapping.GetSystems().size(), 2u);
    // The sample's system 1 names renderer 1 as its first, and that renderer's instance hash is 10
    // + 1 = 11.
    EXPECT_EQ(mapping.GetRendererForSystem(1)->instanceHash, Hash128(11, 0));
    EXPECT_EQ(mapping.FindSystemIndex(Hash128(21, 0)), 1);
    Vector4f chunk;
    EXPECT_TRUE(mapping.GetChunkScaleOffset(0, Hash128(21, 0), chunk)) << "the index is rebuilt by the read";
    // The terrain is 2 chunks wide and hash 21 belongs to system 1, the second chunk, so its
    // offset in x is 1/2.
    EXPECT_FLOAT_EQ(chunk.z, 0.5f);
    // Writing the read object again and comparing all bytes also covers the stored fields that
    // have no check of their own above.
    const dynamic_array<uint8_t> again = Write(*read);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST_F(LightmapSettingsTest, AMappingOutsideItsListsIsDroppedAndTheModeKeptInRange)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*damage)(EnlightenSceneMapping&);
    };
    // Each case breaks one link of the sample, which has 2 renderers, 2 systems, 1 atlas and a
    // terrain of 2 x 1 chunks. System id 2 is one past the last; system 1 with 2 renderers would
    // cover renderers 1 and 2; a terrain of 2 x 2 chunks would need 4 systems.
    const Case cases[] = {
        {"renderer system", [](EnlightenSceneMapping& m) { m.GetRenderers()[1].systemId = 2; }},
        {"system renderers", [](EnlightenSceneMapping& m) { m.GetSystems()[1].rendererSize = 2; }},
        {"system atlas", [](EnlightenSceneMapping& m) { m.GetSystems()[0].atlasIndex = -1; }},
        {"atlas system", [](EnlightenSceneMapping& m) { m.GetSystemAtlases()[0].firstSystemId = 5; }},
        {"terrain chunks", [](EnlightenSceneMapping& m) { m.GetTerrainChunks()[0].numChunksInY = 2; }},
    };
    for (const Case& c : cases)
    {
        // A new source for each case keeps the damage from adding up, so the one logged message
        // belongs to this case alone.
        LightmapSettings* source = Make<LightmapSettings>();
        FillSampleSceneMapping(source->GetSceneMapping());
        c.damage(source->GetSceneMapping());
        LogCapture logs;
        LightmapSettings* read = Read(Write(*source));
        EXPECT_EQ(logs.Count("Corrupt lightmap settings"), 1) << c.what;
        // One bad link empties the whole mapping, not just the entry at fault, and a lookup in the
        // emptied mapping gives null.
        EXPECT_TRUE(read->GetSceneMapping().GetSystems().empty()) << c.what;
        EXPECT_TRUE(read->GetSceneMapping().GetRenderers().empty()) << c.what;
        EXPECT_EQ(read->GetSceneMapping().GetRendererForSystem(0), nullptr);
    }

    LightmapSettings* source = Make<LightmapSettings>();
    // The value is put straight into the shared record, so the out-of-range 7 reaches the bytes
    // and it is the read that turns it into 1.
    source->GetOrCreateSharedData().lightmapsMode = 7;
    EXPECT_EQ(Read(Write(*source))->GetLightmapsMode(), 1);
}

TEST_F(LightmapSettingsTest, TheLegacyBakeModeAndTheEnvironmentModeWriterRule)
{
    LightmapSettings* source = Make<LightmapSettings>();
    // The flags are set against the legacy mode on purpose: mode 2 with baked lightmaps off.
    // Writing alone changes the source, leaving mode 1 with baked on and realtime off.
    source->GetOrCreateSharedData().mode = 2;
    source->GetGISettings().m_EnableBakedLightmaps = false;
    source->GetGISettings().m_EnvironmentLightingMode = 1;
    const dynamic_array<uint8_t> bytes = Write(*source);
    EXPECT_EQ(source->GetOrCreateSharedData().mode, 1) << "every transfer ends with the rule";
    EXPECT_TRUE(source->GetGISettings().m_EnableBakedLightmaps);
    EXPECT_FALSE(source->GetGISettings().m_EnableRealtimeLightmaps);
    // The environment mode was stored while baked lightmaps were still off, because the legacy
    // rule runs only at the end of the transfer. Hence 0 is in the bytes although the source has
    // baked lightmaps on by now.
    EXPECT_EQ(Read(bytes)->GetGISettings().m_EnvironmentLightingMode, 0u) << "mode 1 without baked lightmaps";

    source->GetGISettings().m_EnableBakedLightmaps = true;
    // The environment mode is not set again before this write: the first one stored 0 but left the
    // source's own value at 1.
    EXPECT_EQ(Read(Write(*source))->GetGISettings().m_EnvironmentLightingMode, 1u);
}

TEST_F(LightmapSettingsTest, TheSharedRecordHoldsEachLightmapsTexturesOrBlack)
{
    Texture2D* color = Make<Texture2D>();
    Texture2D* mask = Make<Texture2D>();
    // A zero id would make the comparisons with the record's ids below prove little.
    ASSERT_NE(color->GetTextureID(), 0);
    LightmapSettings* settings = Make<LightmapSettings>();
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize_initialized(2);
    lightmaps[0].m_Lightmap = PPtr<Texture2D>(color);
    lightmaps[1].m_ShadowMask = PPtr<Texture2D>(mask);
    // No object has this instance id, so the reference is set but leads to no texture. It must end
    // up black just like a reference that was never set.
    lightmaps[1].m_DirLightmap = PPtr<Texture2D>::FromInstanceID(123456);
    // Holding the record forces SetLightmaps to work on a copy; the held one must stay empty.
    SharedLightmapData* held = settings->GetSharedData();
    settings->SetLightmaps(lightmaps);
    EXPECT_TRUE(held->lightmaps.empty()) << "the change went to a copy";
    ReleaseLightmapData(held);
    const SharedLightmapData& data = settings->GetOrCreateSharedData();
    ASSERT_EQ(data.lightmaps.size(), 2u);
    EXPECT_EQ(data.lightmaps[0].color, color->GetTextureID());
    EXPECT_EQ(data.lightmaps[0].directional, GetBlackTextureID());
    EXPECT_EQ(data.lightmaps[1].directional, GetBlackTextureID()) << "a reference that does not resolve";
    EXPECT_EQ(data.lightmaps[1].shadowMask, mask->GetTextureID());
    EXPECT_EQ(data.flags, 1);
}

TEST_F(LightmapSettingsTest, TheDecodeValuesAreThoseOfTheFirstLightmapsColourTexture)
{
    Texture2D* color = Make<Texture2D>();
    color->SetLightmapFormatApply(2);
    color->SetStoredColorSpace(1);
    LightmapSettings* settings = Make<LightmapSettings>();
    // Asks for the values anew on each call, so changes to the texture or the colour space between
    // two calls are seen. The text names the step that failed.
    const auto expect = [&](const Vector4f& want, const char* what) {
        const Vector4f got = settings->GetLightmapDecodeValues();
        EXPECT_FLOAT_EQ(got.x, want.x) << what;
        EXPECT_FLOAT_EQ(got.y, want.y) << what;
        EXPECT_FLOAT_EQ(got.z, want.z) << what;
        EXPECT_FLOAT_EQ(got.w, want.w) << what;
    };
    expect(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), "no lightmaps");

    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize_initialized(2);
    lightmaps[0].m_Lightmap = PPtr<Texture2D>::FromInstanceID(123456);
    lightmaps[1].m_Lightmap = PPtr<Texture2D>(color);
    settings->SetLightmaps(lightmaps);
    expect(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), "a first texture that does not resolve; the second is not read");

    lightmaps[0].m_Lightmap = PPtr<Texture2D>(color);
    settings->SetLightmaps(lightmaps);
    expect(Vector4f(5.0f, 1.0f, 0.0f, 1.0f), "gamma space: the texture's colour space is not used");
    // The provider is global, so it is cleared at the end of the test; otherwise later tests would
    // run in linear space.
    SetActiveColorSpaceProvider([] { return 1; });
    // In linear space the multiplier is raised to the exponent 2.2, so 5 becomes about 34.5, and
    // the exponent itself is given in y.
    expect(Vector4f(std::pow(5.0f, 2.2f), 2.2f, 0.0f, 1.0f), "linear space with an sRGB texture");
    // Only the texture changes here and SetLightmaps is not called again, so the values must come
    // from the texture at the time of the call.
    color->SetStoredColorSpace(0);
    expect(Vector4f(5.0f, 1.0f, 0.0f, 1.0f), "linear space with a linear texture");
    SetActiveColorSpaceProvider(nullptr);
}

TEST_F(LightmapSettingsTest, TheCurrentGISettingsAreThoseOfSlot27)
{
    EXPECT_EQ(GetLightmapSettings(), nullptr);
    // With the slot empty the call still returns usable settings, with baked lightmaps on. The
    // settings made next turn them off so that the two sources can be told apart.
    EXPECT_TRUE(GetDynamicGISettings().m_EnableBakedLightmaps);
    LightmapSettings* settings = Make<LightmapSettings>();
    settings->GetGISettings().m_EnableBakedLightmaps = false;
    SetManagerInContext(kLightmapSettingsSlot, settings);
    EXPECT_EQ(GetLightmapSettings(), settings);
    EXPECT_FALSE(GetDynamicGISettings().m_EnableBakedLightmaps);
    settings->Reset();
    EXPECT_TRUE(GetDynamicGISettings().m_EnableBakedLightmaps);
    EXPECT_EQ(settings->GetShadowMaskMode(), 2);
}

TEST_F(LightmapSettingsTest, ScenesMergeInAdditivelyAndLeaveAgain)
{
    LightmapSettings* active = Make<LightmapSettings>();
    SetManagerInContext(kLightmapSettingsSlot, active);
    dynamic_array<LightmapData> two(kMemTempAlloc), three(kMemTempAlloc);
    two.resize_initialized(2);
    three.resize_initialized(3);
    active->SetLightmaps(two);
    FillSampleSceneMapping(active->GetSceneMapping());
    // Without a queue there is nothing to merge: the lightmaps and mapping already in the active
    // settings are recorded as scene 7's ranges. Without these ranges the later unload of scene 7
    // would find nothing to remove.
    LightmapSettingsOnSceneLoaded(7, nullptr, 0);
    ASSERT_EQ(active->GetSceneLightmapRanges().size(), 1u);
    EXPECT_EQ(active->GetSceneMapping().GetSceneRanges().size(), 1u);

    LightmapSettings* loaded = Make<LightmapSettings>();
    loaded->SetLightmaps(three);
    loaded->SetLightmapsMode(0);
    FillSampleSceneMapping(loaded->GetSceneMapping());
    ActivationQueue queue(kMemTempAlloc);
    // The loaded settings never enter the slot. The handler finds them in the queue and merges
    // them into the active ones.
    queue.Add(loaded);
    {
        LogCapture logs;
        LightmapSettingsOnSceneLoaded(8, &queue, 1);
        EXPECT_EQ(logs.Count("The loaded level has a different lightmaps mode than the current one. Current: "
                             "Directional. Loaded: Non-Directional. Will use: Directional."),
                  1);
    }
    EXPECT_EQ(active->GetLightmapsMode(), 1) << "the current mode stays";
    EXPECT_EQ(active->GetLightmaps().size(), 5u);
    const SceneRangeList& ranges = active->GetSceneLightmapRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].scene, 8);
    // Scene 8's block follows the 2 lightmaps of scene 7, so its 3 lightmaps take the indices 2 to
    // 4.
    EXPECT_EQ(ranges[1].first, 2);
    EXPECT_EQ(ranges[1].count, 3);
    EXPECT_EQ(active->GetOrCreateSharedData().lightmaps.size(), 5u);
    const EnlightenSceneMapping& mapping = active->GetSceneMapping();
    EXPECT_EQ(mapping.GetSystems().size(), 4u);
    // The loaded system 1 named renderer 1 of its own list; with 2 renderers in front of it that
    // becomes 1 + 2 = 3. Unloading scene 7 takes the 2 off again.
    EXPECT_EQ(mapping.GetSystems()[3].rendererIndex, 3u) << "shifted by the first scene's renderers";
    EXPECT_TRUE(mapping.IsConsistent());

    // The first scene leaves: the second's block and systems move down.
    LightmapSettingsOnSceneUnloaded(7);
    EXPECT_EQ(active->GetLightmaps().size(), 3u);
    ASSERT_EQ(active->GetSceneLightmapRanges().size(), 1u);
    EXPECT_EQ(active->GetSceneLightmapRanges()[0].first, 0);
    EXPECT_EQ(mapping.GetSystems().size(), 2u);
    EXPECT_EQ(mapping.GetSystems()[1].rendererIndex, 1u);
    EXPECT_TRUE(mapping.IsConsistent());
    LightmapSettingsOnSceneUnloaded(99);
    EXPECT_EQ(active->GetLightmaps().size(), 3u) << "a scene without a range changes nothing";
    EXPECT_EQ(active->RemoveSceneLightmaps(8).firstFollowingAtlas, -1) << "the last block: no shift";
    EXPECT_TRUE(active->GetLightmaps().empty());
}

TEST_F(LightmapSettingsTest, AppendingBeyondTheLimitIsRefused)
{
    LightmapSettings* settings = Make<LightmapSettings>();
    dynamic_array<LightmapData> many(kMemTempAlloc), ten(kMemTempAlloc);
    many.resize_initialized(65530);
    ten.resize_initialized(10);
    settings->SetLightmaps(many);
    LogCapture logs;
    // 65530 + 10 = 65540 is over the limit, and the append is refused as a whole: no part of the
    // ten is added and scene 3 gets no range. The limit also keeps valid indices below 0xFFFE and
    // 0xFFFF, which renderers use for having no lightmap.
    settings->AppendLightmaps(3, ten);
    EXPECT_EQ(logs.Count("Can't append 10 lightmaps, since that would exceed the 65533 lightmaps limit. "), 1);
    EXPECT_EQ(settings->GetLightmaps().size(), 65530u);
    EXPECT_TRUE(settings->GetSceneLightmapRanges().empty());
}

TEST_F(LightmapSettingsTest, RendererIndicesFollowAdditiveLoadsAndUnloads)
{
    LightmapSettings* active = Make<LightmapSettings>();
    SetManagerInContext(kLightmapSettingsSlot, active);
    dynamic_array<LightmapData> two(kMemTempAlloc), three(kMemTempAlloc);
    two.resize_initialized(2);
    three.resize_initialized(3);
    active->SetLightmaps(two);
    FillSampleSceneMapping(active->GetSceneMapping());
    LightmapSettingsOnSceneLoaded(7, nullptr, 0);
    const int32_t atlases = int32_t(active->GetSceneMapping().GetSystemAtlases().size());

    // Scene A's renderers (0, 1 and none) and scene B's (1, 2, reserved).
    auto renderer = [&](int32_t baked, int32_t realtime)
    {
        MeshRenderer* r = Make<MeshRenderer>();
        r->GetRecord().lightmapIndex = uint16_t(baked);
        r->GetRecord().realtimeLightmapIndex = uint16_t(realtime);
        return r;
    };
    MeshRenderer* a0 = renderer(0, 0);
    MeshRenderer* a1 = renderer(1, 0xFFFF);
    MeshRenderer* b1 = renderer(1, 0);
    MeshRenderer* b2 = renderer(2, 0xFFFE);
    MeshRenderer* bNone = renderer(0xFFFE, 0xFFFF);
    LightmapSettings* loaded = Make<LightmapSettings>();
    loaded->SetLightmaps(three);
    FillSampleSceneMapping(loaded->GetSceneMapping());
    ActivationQueue queue(kMemTempAlloc);
    // Only the loaded settings and scene B's renderers are queued. Scene A's a0 and a1 are left
    // out, and this is what keeps their indices from being shifted on load.
    queue.Add(loaded);
    for (MeshRenderer* r : {b1, b2, bNone})
        queue.Add(r);
    LightmapSettingsOnSceneLoaded(8, &queue, 1);
    // Scene A holds lightmaps 0 and 1, so B's indices go up by 2: 1 becomes 3 and 2 becomes 4.
    // Realtime indices go up by the number of A's atlases instead, and reserved values in either
    // field are not shifted.
    EXPECT_EQ(b1->GetRecord().lightmapIndex, 3);
    EXPECT_EQ(b2->GetRecord().lightmapIndex, 4);
    EXPECT_EQ(bNone->GetRecord().lightmapIndex, 0xFFFE);
    EXPECT_EQ(b1->GetRecord().realtimeLightmapIndex, atlases);
    EXPECT_EQ(b2->GetRecord().realtimeLightmapIndex, 0xFFFE);
    EXPECT_EQ(a1->GetRecord().lightmapIndex, 1) << "the active scene's renderers stay";

    // A leaves: B's block (2..4) moves to 0..2; reserved values stay.
    LightmapSettingsOnSceneUnloaded(7);
    // The unload takes no queue, so the handler finds the renderers to shift by itself. B's
    // indices drop by the 2 removed lightmaps, 3 to 1 and 4 to 2.
    EXPECT_EQ(b1->GetRecord().lightmapIndex, 1);
    EXPECT_EQ(b2->GetRecord().lightmapIndex, 2);
    EXPECT_EQ(bNone->GetRecord().lightmapIndex, 0xFFFE);
    EXPECT_EQ(b1->GetRecord().realtimeLightmapIndex, 0) << "behind A's removed atlases";
    EXPECT_EQ(a0->GetRecord().lightmapIndex, 0) << "indices below the block stay";
    EXPECT_EQ(a1->GetRecord().realtimeLightmapIndex, 0xFFFF);
}

TEST_F(LightmapSettingsTest, ARefusedAppendLeavesTheLoadedRenderersWithoutLightmaps)
{
    LightmapSettings* active = Make<LightmapSettings>();
    SetManagerInContext(kLightmapSettingsSlot, active);
    dynamic_array<LightmapData> many(kMemTempAlloc), ten(kMemTempAlloc);
    many.resize_initialized(65530);
    ten.resize_initialized(10);
    active->SetLightmaps(many);
    LightmapSettings* loaded = Make<LightmapSettings>();
    loaded->SetLightmaps(ten);
    MeshRenderer* lit = Make<MeshRenderer>();
    // Index 4 is valid in the loaded scene's 10 lightmaps and also in the active 65530, so leaving
    // it unchanged after the refusal would silently select a lightmap of the active scene.
    lit->GetRecord().lightmapIndex = 4;
    ActivationQueue queue(kMemTempAlloc);
    queue.Add(loaded);
    queue.Add(lit);
    LogCapture logs;
    LightmapSettingsOnSceneLoaded(9, &queue, 1);
    EXPECT_EQ(logs.Count("Can't append 10 lightmaps, since that would exceed the 65533 lightmaps limit. "), 1);
    EXPECT_EQ(lit->GetRecord().lightmapIndex, 0xFFFF) << "not an index into another scene's lightmaps";
    EXPECT_EQ(active->GetLightmaps().size(), 65530u);
}
} // namespace
