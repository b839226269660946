// The realtime GI debug view: the overlay's layout and decode values, the
// wire box, the framed overlay on the recording device (viewports, quads,
// the device state put back, missing shaders), the selection by offset and
// by system over the scene mapping, timed cycling on a fake clock, the
// texture refresh and the system textures of a registered system, and the
// debug object as the module's control.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/GI/Enlighten/GIDebugDraw.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/GISystemTexture.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"
#include "tests/Runtime/GI/GISceneFixture.h"

namespace
{
// ---- drawing ----------------------------------------------------------------

struct RecordedPrimitive
{
    int32_t topology = 0;
    std::vector<Vector3f> vertices;
};

// Keeps each immediate primitive's topology and vertices.
struct OverlayDevice : SliceRecordingDevice
{
    void ImmediateBegin(int32_t topology, int32_t mask) override
    {
        // The entry is pushed before the base call, so the vertices that follow have a primitive
        // to go to. The mask is passed on but not kept.
        primitives.push_back(RecordedPrimitive{topology, {}});
        SliceRecordingDevice::ImmediateBegin(topology, mask);
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        // A vertex sent before the first ImmediateBegin has no entry to join, and back() on an
        // empty vector is undefined, so it goes to the base recorder alone.
        if (!primitives.empty())
            primitives.back().vertices.emplace_back(x, y, z);
        SliceRecordingDevice::ImmediateVertex(x, y, z);
    }
    std::vector<std::string> Viewports() const
    {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start of the line, so it is a prefix test
        // that does not search the rest. The lines come back in the order they were logged, which
        // the tests rely on for first and last.
        for (const std::string& line : log)
            if (line.rfind("SetViewport(", 0) == 0)
                out.push_back(line);
        return out;
    }
    std::vector<RecordedPrimitive> primitives;
};

// The inner rectangle starts at 5, 5 and keeps the texture's aspect. At scale 1 it fills the
// screen less 5 on each side: 1024 - 10 = 1014 wide, and 1014 / 2 = 507 high for a 2:1 texture.
// The outer rectangle is one pixel larger on each side, so 1014 x 507 becomes 1016 x 509. At scale
// 0 the texture has its own size.
TEST(GIDebugDraw, LayoutOfTheOverlay)
{
    const struct
    {
        int32_t textureWidth, textureHeight, screenWidth, screenHeight;
        float scale;
        Rectf inner, outer;
    } cases[] = {
        {256, 128, 1024, 768, 1.0f, Rectf(5, 5, 1014, 507), Rectf(4, 4, 1016, 509)},
        {256, 128, 1024, 768, 0.0f, Rectf(5, 5, 256, 128), Rectf(4, 4, 258, 130)},
        // A square texture is bounded by the height.
        {32, 32, 640, 480, 1.0f, Rectf(5, 5, 470, 470), Rectf(4, 4, 472, 472)},
        {64, 32, 640, 480, 0.5f, Rectf(5, 5, 314, 157), Rectf(4, 4, 316, 159)},
    };
    // In the square case 640 - 10 = 630 would be too high for the screen, so the side is 480 - 10
    // = 470. At scale 0.5 the full size of 630 x 315 halves to 315 x 157.5, and the expected 314 x
    // 157 is whole pixels at exactly 2:1.
    for (const auto& c : cases)
    {
        const GIDebugOverlayLayout layout =
            LayoutGIDebugOverlay(c.textureWidth, c.textureHeight, c.screenWidth, c.screenHeight, 0, c.scale);
        for (const auto& [got, want] : {std::pair{layout.inner, c.inner}, std::pair{layout.outer, c.outer}})
        {
            EXPECT_EQ(got.x, want.x) << c.textureWidth << " " << c.scale;
            EXPECT_EQ(got.y, want.y) << c.textureWidth << " " << c.scale;
            EXPECT_EQ(got.width, want.width) << c.textureWidth << " " << c.scale;
            EXPECT_EQ(got.height, want.height) << c.textureWidth << " " << c.scale;
        }
    }
}

TEST(GIDebugDraw, DecodeValuesAndColoursOfEachType)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are global to the process, so the format flag is saved here and put back at the
    // end. Otherwise later tests would see the value of the last row.
    const bool had = caps.supportsTextureFormat[kTexFormatRGB9e5Float];
    const struct
    {
        int32_t type;
        bool rgb9e5;
        float decodeX;
        float staticUV1;
    } cases[] = {
        {kGITextureEmissive, true, 97.0f, 0.0f},   {kGITextureBakedEmissive, true, 97.0f, 1.0f},
        {kGITextureIrradiance, false, 5.0f, 0.0f}, {kGITextureIrradiance, true, -1.0f, 0.0f},
        {kGITextureBakedDirectional, true, -1.0f, 1.0f}, {8, true, -1.0f, 1.0f},
        {kGITextureBakedAlbedo, true, -1.0f, 1.0f}, {kGITextureBakedCharting, true, -1.0f, 1.0f},
        {kGITextureAlbedo, true, -1.0f, 0.0f},     {kGITextureInputWorkspace, true, -1.0f, 0.0f},
        {kGITextureBaked, true, 0.0f, 1.0f},
    };
    // Irradiance appears twice because its decode depends on the format flag: 5 without RGB9e5 and
    // -1 with it. The flag is therefore set anew for each row before the decode is asked for.
    for (const auto& c : cases)
    {
        caps.supportsTextureFormat[kTexFormatRGB9e5Float] = c.rgb9e5;
        const GITextureDecode decode = GetGITextureDecode(c.type);
        // The baked type is checked for its UV choice and colour space only; the 0.0 in its row is
        // not compared.
        if (c.type != kGITextureBaked)
        {
            EXPECT_EQ(decode.decodeHDR.x, c.decodeX) << c.type;
            EXPECT_EQ(decode.decodeHDR.y, 1.0f) << c.type;
        }
        EXPECT_EQ(decode.staticUV1, c.staticUV1) << c.type;
        // The three types left out here depend on the active colour space, which this loop does
        // not set. They are checked below with the provider fixed.
        if (c.type != kGITextureEmissive && c.type != kGITextureBakedEmissive && c.type != kGITextureIrradiance)
        {
            EXPECT_EQ(decode.convertToLinearSpace, 0.0f) << c.type;
        }
    }
    // The HDR types are turned to linear when the project draws in gamma.
    for (const int space : {0, 1})
    {
        // The unary plus turns each captureless lambda into a plain function pointer, so both arms
        // of the conditional have the same type. Space 0 is gamma, where the conversion is
        // expected to be 1; space 1 is linear, where it is 0.
        SetActiveColorSpaceProvider(space == 0 ? +[] { return 0; } : +[] { return 1; });
        for (const int32_t type : {kGITextureEmissive, kGITextureBakedEmissive, kGITextureIrradiance})
            EXPECT_EQ(GetGITextureDecode(type).convertToLinearSpace, space == 0 ? 1.0f : 0.0f) << type << " " << space;
        EXPECT_EQ(GetGITextureDecode(kGITextureAlbedo).convertToLinearSpace, 0.0f) << space;
    }
    // The provider is global as well, so it is cleared before the test ends.
    SetActiveColorSpaceProvider(nullptr);
    caps.supportsTextureFormat[kTexFormatRGB9e5Float] = had;
    EXPECT_FLOAT_EQ(GetGIDebugWireColor().w, 95.0f / 255.0f);
    // The argument moves the green channel between its two ends: 1 gives full green, 0 gives 184 /
    // 255.
    EXPECT_FLOAT_EQ(GetGIDebugBackgroundColor(1.0f).y, 1.0f);
    EXPECT_FLOAT_EQ(GetGIDebugBackgroundColor(0.0f).y, 184.0f / 255.0f);
}

TEST(GIDebugDraw, WireBoxIsWidenedByOnePercent)
{
    OverlayDevice device;
    device.activeStages = 0xFFu;
    // The box has its centre at the origin and an extent of 1, so each corner coordinate is 1 or
    // -1 before widening and 1.01 or -1.01 after. That lets one absolute value check all of them.
    DrawWireBox(device, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    ASSERT_EQ(device.primitives.size(), 1u);
    const RecordedPrimitive& lines = device.primitives[0];
    EXPECT_EQ(lines.topology, kPrimitiveLines);
    // A box has 12 edges, and a line list takes two vertices for each, so 24 in all. The size is
    // asserted because the loops below index up to 23.
    ASSERT_EQ(lines.vertices.size(), 24u);
    for (size_t i = 0; i < lines.vertices.size(); ++i)
        for (float v : {lines.vertices[i].x, lines.vertices[i].y, lines.vertices[i].z})
            EXPECT_FLOAT_EQ(std::fabs(v), 1.01f) << i;
    // The minimum-y face, the maximum-y face, then the vertical edges.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(lines.vertices[i].y, -1.01f) << i;
    for (size_t i = 8; i < 16; ++i)
        EXPECT_FLOAT_EQ(lines.vertices[i].y, 1.01f) << i;
    // The last four edges are read in pairs, the lower end first and then the upper. Equal x at
    // both ends shows that the edge does not lean sideways.
    for (size_t i = 16; i < 24; i += 2)
    {
        EXPECT_FLOAT_EQ(lines.vertices[i].y, -1.01f) << i;
        EXPECT_FLOAT_EQ(lines.vertices[i + 1].y, 1.01f) << i;
        EXPECT_EQ(lines.vertices[i].x, lines.vertices[i + 1].x) << i;
    }
}

// These two are at namespace scope because Lookup is handed over as a plain function pointer and
// cannot reach the fixture's members.
std::vector<Shader*> s_Shaders;
bool s_HaveShaders = true;

void LargeScreen(int32_t& width, int32_t& height)
{
    // This is the same screen as in the first layout case, so the overlay tests can expect the
    // rectangles worked out there.
    width = 1024;
    height = 768;
}

class GIDebugOverlayTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        // StartDrawing comes first and the recorder is installed last, so the recorder replaces
        // whatever device was current for the main and thread slots.
        StartDrawing(&Lookup);
        s_Shaders.clear();
        s_HaveShaders = true;
        ShellScreenHooks screen;
        screen.getScreenSize = &LargeScreen;
        SetShellScreenHooks(screen);
        m_Recorder.activeStages = 0xFFu;
        SetMainGfxDevice(&m_Recorder);
        SetGfxDeviceForCurrentThread(&m_Recorder);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture and dies with it, so both device slots go back
        // to m_Device first. The default hooks take the fake screen size away, and the shaders
        // made by Lookup are handed to StopDrawing last.
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        SetShellScreenHooks(ShellScreenHooks());
        StopDrawing(s_Shaders);
    }
    static Shader* Lookup(const char* name)
    {
        // A null result stands for a shader that is absent from the build. The flag is read on
        // each call, so a test can set it after SetUp.
        if (!s_HaveShaders)
            return nullptr;
        // Shaders are made on the first request for a name and found again after that, so repeated
        // lookups give the same pointer and s_Shaders holds each one once for TearDown.
        for (Shader* shader : s_Shaders)
            if (std::strcmp(shader->GetName(), name) == 0)
                return shader;
        Shader* shader = shadertest::MakeBuiltShader(name, 1, "_MainTex");
        s_Shaders.push_back(shader);
        return shader;
    }
    Texture2D* MakeImage(int32_t width, int32_t height)
    {
        Texture2D* texture = MakeTexture<Texture2D>();
        // EXPECT is used here because a fatal ASSERT needs a function that returns void.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0u));
        return texture;
    }

    OverlayDevice m_Recorder;
};

TEST_F(GIDebugOverlayTest, FramedTextureAndTheDeviceStatePutBack)
{
    Texture2D* texture = MakeImage(256, 128);
    // The viewport is read before the overlay changes it; the last SetViewport in the log has to
    // match it.
    const Rectf before = m_Recorder.GetViewport();
    // The view first: setting it resets the world matrix.
    m_Recorder.SetViewMatrix(Matrix4x4f().SetTranslate(Vector3f(5, 0, 0)));
    m_Recorder.SetWorldMatrix(Matrix4x4f().SetTranslate(Vector3f(3, 0, 0)));
    // Setting up the matrices may log too, so the log is emptied to make viewports[0] the first
    // one set by the overlay.
    m_Recorder.log.clear();
    DrawGIDebugOverlay(*texture, true, nullptr, kGITextureAlbedo, 1.0f);

    const std::vector<std::string> viewports = m_Recorder.Viewports();
    char restored[96];
    // The text is built with the same %g layout as the recorder's log line, since the comparison
    // is between strings.
    std::snprintf(restored, sizeof(restored), "SetViewport(%g, %g, %g, %g)", before.x, before.y, before.width,
                  before.height);
    // Three is the least that can work: the frame, the texture and the restored viewport. The size
    // is asserted before entries 0 and 1 are read.
    ASSERT_GE(viewports.size(), 3u);
    EXPECT_EQ(viewports[0], "SetViewport(4, 4, 1016, 509)") << "the white frame";
    EXPECT_EQ(viewports[1], "SetViewport(5, 5, 1014, 507)") << "the texture";
    EXPECT_EQ(viewports.back(), restored) << "the saved viewport last";
    // One quad belongs to the white frame and one to the texture. Each covers its whole viewport,
    // so the position on screen comes from the viewport and not from the vertices.
    ASSERT_EQ(m_Recorder.primitives.size(), 2u);
    for (const RecordedPrimitive& quad : m_Recorder.primitives)
    {
        EXPECT_EQ(quad.topology, kPrimitiveQuads);
        ASSERT_EQ(quad.vertices.size(), 4u);
        EXPECT_EQ(quad.vertices[1].x, 1.0f);
        EXPECT_EQ(quad.vertices[2].y, 1.0f);
    }
    // Element 12 is the x translation of the matrix. The values 3 and 5 differ, so a world matrix
    // restored from the view matrix, or the reverse, would show.
    EXPECT_EQ(m_Recorder.GetWorldMatrix().m_Data[12], 3.0f) << "the world matrix is put back";
    EXPECT_EQ(m_Recorder.GetViewMatrix().m_Data[12], 5.0f) << "the view matrix is put back";
}

TEST_F(GIDebugOverlayTest, MissingShadersSkipTheDrawing)
{
    // From here on Lookup answers null for any name. The overlay must then leave out its frame as
    // well as the texture, so that no empty white box appears.
    s_HaveShaders = false;
    Texture2D* texture = MakeImage(32, 32);
    DrawGIDebugOverlay(*texture, true, nullptr, kGITextureIrradiance, 1.0f);
    EXPECT_TRUE(m_Recorder.primitives.empty());
    for (const std::string& viewport : m_Recorder.Viewports())
        EXPECT_EQ(viewport.find("SetViewport(4, 4"), std::string::npos) << "no frame without its pass";
    // A null renderer together with missing shaders must also end without drawing anything.
    DrawGIDebugForRenderer(nullptr, texture, kGITextureIrradiance, 1.0f);
    EXPECT_TRUE(m_Recorder.primitives.empty());
}

// ---- the debug object ----------------------------------------------------------

double s_Now = 0.0;
double FakeClock()
{
    return s_Now;
}

class GIDebugObjectTest : public gitest::GISceneDataTest
{
protected:
    void SetUp() override
    {
        GISceneDataTest::SetUp();
        s_Now = 0.0;
        SetGIDebugClock(&FakeClock);
    }
    void TearDown() override
    {
        // The debug object lets go of its texture first, then the manager goes, then the
        // renderers' game objects. The base fixture is torn down last because the scene settings
        // used by the others belong to it. Deleting a null manager, in tests that did not ask for
        // one, does nothing.
        m_Debug.Reset();
        delete m_Manager;
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        SetGIDebugClock(nullptr);
        GISceneDataTest::TearDown();
    }
    // Mapping entries with a renderer each, on the systems given.
    void AddRenderers(std::initializer_list<int32_t> systems)
    {
        EnlightenSceneMapping& mapping = m_Settings->GetSceneMapping();
        for (int32_t system : systems)
        {
            // Systems are added only until the index exists, so a call on a scene that already has
            // them reuses them. The second hash part is the size plus one, which keeps the added
            // hashes distinct: the first system gets 1, the next 2.
            while (mapping.GetSystems().size() <= size_t(system))
            {
                EnlightenSystemInformation info;
                info.inputSystemHash = Hash128(0x5e, mapping.GetSystems().size() + 1);
                mapping.GetSystems().push_back(info);
            }
            // The list of class names ends with a null pointer.
            const char* classes[] = {"MeshRenderer", nullptr};
            GameObject* gameObject = CreateGameObject(CoreString("Lit"), classes);
            // The roots are remembered because the mapping holds no more than an instance id for
            // the renderer; TearDown destroys the objects through this list.
            m_Roots.push_back(gameObject);
            EnlightenRendererInformation entry;
            entry.renderer = PPtr<Object>::FromInstanceID(
                gameObject->QueryComponentByType(MeshRenderer::GetTypeStatic())->GetInstanceID());
            entry.systemId = system;
            mapping.GetRenderers().push_back(entry);
        }
        // The arrays were changed directly, so the lookup built from them has to be made again
        // before the mapping is used.
        mapping.RebuildLookup();
    }
    int32_t RendererAt(size_t index) const
    {
        return m_Settings->GetSceneMapping().GetRenderers()[index].renderer.GetInstanceID();
    }
    EnlightenRuntimeManager& Manager()
    {
        // The manager is made on first use, so the selection tests run without one. TearDown
        // deletes it.
        if (m_Manager == nullptr)
            m_Manager = new EnlightenRuntimeManager();
        return *m_Manager;
    }

    GIDebugVisualisation m_Debug;
    EnlightenRuntimeManager* m_Manager = nullptr;
    std::vector<GameObject*> m_Roots;
};

TEST_F(GIDebugObjectTest, SelectByOffsetWrapsOnceAndClamps)
{
    // With no entries there is nothing to wrap around, so the call must leave before any division
    // by the list's size.
    m_Debug.SelectByOffset(1);
    EXPECT_EQ(m_Debug.m_SelectedIndex, 0) << "an empty list does nothing";
    EXPECT_EQ(m_Debug.m_SelectedRenderer, 0);

    AddRenderers({0, 0, 1, 1, 2});
    const struct
    {
        int32_t from, offset, to;
    } cases[] = {
        {0, -1, 4}, {3, 7, 0}, {2, 0, 2}, {4, 1, 0}, {1, -11, 0}, {0, 2147483647, 2}, {0, -2147483647 - 1, 2},
        // An index beyond the list (a smaller scene) is clamped.
        {9, 0, 4},
    };
    // Offsets work modulo the five entries: 3 + 7 = 10 gives 0, and 1 - 11 = -10 gives 0 too.
    // 2147483647 leaves a remainder of 2; -2147483648 leaves -3, which is 2 once made positive.
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    for (const auto& c : cases)
    {
        m_Debug.m_SelectedIndex = c.from;
        m_Debug.SelectByOffset(c.offset);
        EXPECT_EQ(m_Debug.m_SelectedIndex, c.to) << c.from << " " << c.offset;
        EXPECT_EQ(m_Debug.m_SelectedRenderer, RendererAt(size_t(c.to))) << c.from << " " << c.offset;
        // The selected system is stored as the input hash and not as an index, so it is compared
        // through the entry's systemId.
        EXPECT_EQ(m_Debug.m_SelectedSystem,
                  m_Settings->GetSceneMapping().GetSystems()[m_Settings->GetSceneMapping()
                                                                 .GetRenderers()[size_t(c.to)]
                                                                 .systemId]
                      .inputSystemHash);
    }
}

TEST_F(GIDebugObjectTest, SkipSystemsMovesToAnotherSystemsEntry)
{
    AddRenderers({0, 0, 0});
    // An offset of 0 does not move the index but fills in the renderer and system for it, which
    // SkipSystems starts from.
    m_Debug.SelectByOffset(0);
    m_Debug.SkipSystems(1);
    EXPECT_EQ(m_Debug.m_SelectedIndex, 0) << "one system: the selection stays";
    // With one system there is no other to move to, so even the largest count must come back at
    // once with the selection unchanged.
    m_Debug.SkipSystems(-2147483647 - 1);
    EXPECT_EQ(m_Debug.m_SelectedIndex, 0);

    // The list is now systems 0, 0, 0, 1, 1. One step forward from 0 or 1 lands on 3, the first
    // entry of the next system. From 3 it passes 4 and wraps to 0. A step back lands on the
    // nearest entry of the other system, so 0 goes to 4 and 3 goes to 2.
    AddRenderers({1, 1});
    const struct
    {
        int32_t from, count, to;
    } cases[] = {
        {0, 1, 3}, {1, 1, 3}, {3, 1, 0}, {4, 1, 0}, {0, -1, 4}, {0, 2, 0}, {3, -1, 2},
        // A count from a script far beyond the list: the walk's period.
        {0, 2147483647, 3}, {0, 2147483646, 0},
    };
    // From entry 0 the forward walk alternates 3, 0, 3, 0, a period of two. The odd count
    // 2147483647 therefore ends on 3 and the even 2147483646 on 0, without walking two thousand
    // million steps.
    for (const auto& c : cases)
    {
        m_Debug.m_SelectedIndex = c.from;
        m_Debug.SelectByOffset(0);
        m_Debug.SkipSystems(c.count);
        EXPECT_EQ(m_Debug.m_SelectedIndex, c.to) << c.from << " " << c.count;
        EXPECT_EQ(m_Debug.m_SelectedRenderer, RendererAt(size_t(c.to))) << c.from << " " << c.count;
    }
}

TEST_F(GIDebugObjectTest, CyclingAdvancesOncePerPeriodUnlessPaused)
{
    AddRenderers({0, 1, 2, 3});
    // The index and the hash start at values that differ from their reset state, so that the reset
    // made by SetCycleMode can be seen.
    m_Debug.m_SelectedIndex = 2;
    m_Debug.m_ContentHash = Hash128(1, 2);
    s_Now = 10.0;
    m_Debug.SetCycleMode(true);
    EXPECT_EQ(m_Debug.m_SelectedIndex, 0) << "the cycle starts at the list's first entry";
    EXPECT_EQ(m_Debug.m_SelectedRenderer, RendererAt(0));
    EXPECT_FALSE(m_Debug.m_ContentHash.IsValid()) << "and drops the texture shown";
    EXPECT_EQ(m_Debug.m_NextCycleTime, 12.0);

    const struct
    {
        double now;
        bool paused;
        int32_t index;
    } steps[] = {
        {11.0, false, 0}, {12.0, false, 0}, {12.5, false, 1}, {13.0, false, 1}, {14.4, false, 1},
        {14.6, false, 2}, {20.0, true, 2},  {21.0, false, 3}, {21.5, false, 3},
    };
    // An advance needs a time strictly after the due time, so 12.0 stays and 12.5 moves. The next
    // due time counts from the advance, 12.5 + 2 = 14.5, which is why 14.4 stays and 14.6 moves.
    // After the pause, 21.0 moves one entry only, however many periods went by, and 21.5 waits
    // again.
    for (const auto& step : steps)
    {
        s_Now = step.now;
        m_Debug.SetCyclePaused(step.paused);
        m_Debug.UpdateDebugVisualisation(&Manager());
        EXPECT_EQ(m_Debug.m_SelectedIndex, step.index) << step.now;
    }
    m_Debug.UpdateDebugVisualisation(nullptr);
    // The time is far past any due time, so only the null manager can keep the index at 3.
    s_Now = 100.0;
    m_Debug.UpdateDebugVisualisation(nullptr);
    EXPECT_EQ(m_Debug.m_SelectedIndex, 3) << "nothing without the manager";

    // Stopping resets the selection.
    m_Debug.SetCycleMode(false);
    // Stopping leaves index 0 with no renderer chosen, unlike starting, which selects the renderer
    // of entry 0.
    EXPECT_EQ(m_Debug.m_SelectedIndex, 0);
    EXPECT_EQ(m_Debug.m_SelectedRenderer, 0);
}

TEST_F(GIDebugObjectTest, TheModuleAnswersTheDebugObjectAsItsControl)
{
    EnlightenRuntimeManager& manager = Manager();
    // The fixture's own m_Debug does not count here: the manager answers for the object made by
    // CreateGIDebugVisualisation, and so has none before that call.
    EXPECT_FALSE(manager.HasGIDebugVisualisation());
    EXPECT_EQ(manager.GetGIDebugVisualisationControl(), nullptr);
    CreateGIDebugVisualisation();
    ASSERT_TRUE(HasGIDebugVisualisation());
    GIDebugVisualisationControl* control = manager.GetGIDebugVisualisationControl();
    ASSERT_EQ(control, GetGIDebugVisualisation());
    EXPECT_EQ(control->GetTextureType(), 3);
    control->SetCycleMode(true);
    control->SetCyclePaused(false);
    EXPECT_TRUE(control->GetCycleMode());
    EXPECT_FALSE(control->GetCyclePaused());
    control->SetTextureType(2);
    EXPECT_EQ(control->GetTextureType(), 2);
    control->SetTextureType(-7);
    EXPECT_EQ(control->GetTextureType(), -7) << "any value is kept; an unknown type gives no texture";
    // The object is global, so the test destroys it itself; the manager must then report that it
    // is gone.
    DestroyGIDebugVisualisation();
    EXPECT_FALSE(manager.HasGIDebugVisualisation());
}

TEST_F(GIDebugObjectTest, TexturesOfARegisteredSystemAndTheirRefresh)
{
    const Hash128 hash = AddSystem(1);
    Place(0, 0, 0);
    AddAtlas(64, 0);
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadSceneGIData(CoreString(gitest::kFolder));
    ASSERT_TRUE(manager.HasSystem(hash));
    // Two keys are in use from here on. The debug functions take the input system hash from the
    // mapping, while HasSystem and GetSystemOutputTexture take the hash returned by AddSystem.
    const Hash128 guid = m_Settings->GetSceneMapping().GetSystems()[0].inputSystemHash;

    int32_t width = 0;
    int32_t height = 0;
    EXPECT_TRUE(GetSystemTextureSize(manager, guid, kGITextureIrradiance, width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    // The output size is known as soon as the system is loaded, but the albedo size depends on the
    // material buffers, which are not made until EnsureMaterialBuffers below.
    EXPECT_FALSE(GetSystemTextureSize(manager, guid, kGITextureAlbedo, width, height)) << "no material buffers yet";
    EXPECT_FALSE(GetSystemTextureSize(manager, Hash128(7, 7), kGITextureIrradiance, width, height));
    EXPECT_FALSE(GetSystemTextureSize(manager, guid, 5, width, height));
    // Three input points: floor(sqrt 3) = 1 wide, 3 / 1 + 1 high.
    EXPECT_EQ(GetInputPointCount(manager, guid), 3);
    // An unknown system gives -1, which keeps it apart from a system with no input points.
    EXPECT_EQ(GetInputPointCount(manager, Hash128(7, 7)), -1);
    ASSERT_TRUE(GetSystemTextureSize(manager, guid, kGITextureInputWorkspace, width, height));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 4);

    // The albedo texels as the material buffers hold them.
    RadiosityData* data = manager.FindSystemData(guid);
    ASSERT_NE(data, nullptr);
    data->EnsureMaterialBuffers();
    ASSERT_NE(data->m_AlbedoTextureData, nullptr);
    uint8_t* albedo = static_cast<uint8_t*>(data->m_AlbedoTextureData);
    // The texel in column 7 of row 5, with four bytes per texel and green as the second: (5 * 64 +
    // 7) * 4 + 1 = 1309. Different values for x and y would show the two swapped.
    albedo[(5 * 64 + 7) * 4 + 1] = 200;
    Texture2D* built = BuildDebugTexture(manager, guid, kGITextureAlbedo);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->GetDataWidth(), 64);
    EXPECT_EQ(built->GetDataHeight(), 32);
    EXPECT_EQ(built->GetPixel(0, 7, 5).g, 200.0f / 255.0f);
    EXPECT_EQ(built->GetSettings().m_FilterMode, 0);
    // BuildDebugTexture hands over a new texture each time, so the test destroys each one that it
    // gets.
    DestroyAndFreeObject(built);
    EXPECT_EQ(BuildDebugTexture(manager, Hash128(7, 7), kGITextureAlbedo), nullptr) << "a system without data";
    EXPECT_EQ(BuildDebugTexture(manager, guid, kGITextureCharting), nullptr) << "charting has no texels here";
    EXPECT_EQ(BuildDebugTexture(manager, guid, 42), nullptr);

    // The irradiance region of the atlas.
    Texture2D* atlas = manager.GetSystemOutputTexture(hash, 1);
    ASSERT_NE(atlas, nullptr);
    built = BuildDebugTexture(manager, guid, kGITextureDirectionality);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->GetDataWidth(), 64);
    EXPECT_EQ(built->GetDataHeight(), 32);
    // The system sits at 0, 0 in the atlas, so the same coordinates apply to both textures. The
    // test after this one uses an offset.
    EXPECT_EQ(built->GetPixel(0, 3, 4), atlas->GetPixel(0, 3, 4));
    DestroyAndFreeObject(built);

    // Refresh: rebuilt only when the type or the system changed.
    AddRenderers({0});
    m_Debug.SelectByOffset(0);
    ASSERT_EQ(m_Debug.m_SelectedSystem, guid);
    m_Debug.m_TextureType = kGITextureAlbedo;
    m_Debug.RefreshDebugTexture(manager);
    Texture2D* shown = m_Debug.m_DebugTexture;
    ASSERT_NE(shown, nullptr);
    // The id is kept because the pointer is dead once the texture has been replaced; the id can
    // still be looked up to prove that the object is gone.
    const int32_t shownID = shown->GetInstanceID();
    m_Debug.RefreshDebugTexture(manager);
    EXPECT_EQ(m_Debug.m_DebugTexture, shown) << "nothing changed: the same texture";
    m_Debug.m_TextureType = 6;
    m_Debug.RefreshDebugTexture(manager);
    EXPECT_EQ(m_Debug.m_DebugTexture, nullptr) << "another type, without a texture";
    EXPECT_EQ(FindObjectInInstanceIDMap(shownID), nullptr) << "the old texture is destroyed";
    // The hash is recorded even when no texture came out, so a type without one counts as handled.
    EXPECT_TRUE(m_Debug.m_ContentHash.IsValid());
    m_Debug.m_TextureType = kGITextureDirectionality;
    m_Debug.RefreshDebugTexture(manager);
    ASSERT_NE(m_Debug.m_DebugTexture, nullptr);
    ResetGIDebugVisualisation(m_Debug);
    EXPECT_EQ(m_Debug.m_DebugTexture, nullptr);
    EXPECT_FALSE(m_Debug.m_ContentHash.IsValid());
}

TEST_F(GIDebugObjectTest, AnOutputRegionIsReadAtItsAtlasOffset)
{
    // A 32 x 32 system in the lower right quarter of a 64 x 64 atlas.
    const Hash128 hash = AddSystem(1, std::nullopt, 32);
    // The offset is 32 in both directions, and the region reaches texel 63, the last one of the
    // atlas.
    Place(0, 32, 32);
    AddAtlas(64, 0);
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadSceneGIData(CoreString(gitest::kFolder));
    const Hash128 guid = m_Settings->GetSceneMapping().GetSystems()[0].inputSystemHash;
    Texture2D* atlas = manager.GetSystemOutputTexture(hash, 1);
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->GetTextureFormat(), kTexFormatRGBA32);
    // Distinct texels at the region's corners and inside it; white ones
    // just outside it.
    const struct
    {
        int32_t x, y;
        ColorRGBAf color;
    } inside[] = {
        {32, 32, ColorRGBAf(1, 0, 0, 1)},
        {63, 63, ColorRGBAf(0, 1, 0, 1)},
        {40, 50, ColorRGBAf(0, 0, 1, 0.2f)},
    };
    for (const auto& mark : inside)
        atlas->SetPixel(0, mark.x, mark.y, mark.color);
    // These two lie one texel left of the region and one row before it. A region read one column
    // too early would bring 31, 40 in as texel 0, 8.
    for (const auto& [x, y] : {std::pair{31, 40}, std::pair{40, 31}})
        atlas->SetPixel(0, x, y, ColorRGBAf(1, 1, 1, 1));
    Texture2D* built = BuildDebugTexture(manager, guid, kGITextureDirectionality);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->GetDataWidth(), 32);
    ASSERT_EQ(built->GetDataHeight(), 32);
    // Each mark moves by the region's offset, so 40, 50 is read at 8, 18. Both sides go through
    // GetPixel, so rounding to 8 bits affects them alike.
    for (const auto& mark : inside)
        EXPECT_EQ(built->GetPixel(0, mark.x - 32, mark.y - 32), atlas->GetPixel(0, mark.x, mark.y)) << mark.x;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            EXPECT_NE(built->GetPixel(0, x, y), ColorRGBAf(1, 1, 1, 1)) << x << " " << y;
    DestroyAndFreeObject(built);
}

TEST_F(GIDebugObjectTest, ATerrainsChunkSystemsMakeOneTexture)
{
    // A terrain of 2 x 2 chunk systems, 64 x 32 each, in a 128 x 128 atlas
    // (chunk j at column j mod 2, row j div 2), and a mesh renderer's system.
    const int32_t offsets[4][2] = {{0, 0}, {64, 0}, {0, 32}, {64, 32}};
    for (uint8_t n = 0; n < 4; ++n)
    {
        AddSystem(uint8_t(n + 1));
        Place(0, offsets[n][0], offsets[n][1]);
    }
    // The fifth system lies below the chunks, starting at row 64, and does not belong to the
    // terrain.
    AddSystem(9);
    Place(0, 0, 64);
    AddAtlas(128, 0);
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadSceneGIData(CoreString(gitest::kFolder));
    EnlightenSceneMapping& mapping = m_Settings->GetSceneMapping();
    ASSERT_EQ(manager.GetRegisteredSystems().Size(), 5u);
    EnlightenTerrainChunksInformation chunks;
    // The chunk systems are consecutive: with 2 x 2 chunks from system 0 they are systems 0 to 3,
    // row by row.
    chunks.firstSystemId = 0;
    chunks.numChunksInX = 2;
    chunks.numChunksInY = 2;
    mapping.GetTerrainChunks().push_back(chunks);
    // The terrain's renderer once per chunk system, then the mesh renderer.
    AddRenderers({0, 4});
    // This is a copy, not a reference, because the inserts below can move the entries. Each copy
    // goes in at position j, so entry j belongs to system j and the mesh renderer is pushed from 1
    // to 4.
    EnlightenRendererInformation terrain = mapping.GetRenderers()[0];
    for (int32_t j = 1; j < 4; ++j)
    {
        terrain.systemId = j;
        mapping.GetRenderers().insert(mapping.GetRenderers().begin() + j, terrain);
    }
    // Each system now covers exactly one renderer entry at its own index, which ties the terrain's
    // four entries to its four chunks.
    for (uint32_t j = 0; j < 5; ++j)
    {
        mapping.GetSystems()[j].rendererIndex = j;
        mapping.GetSystems()[j].rendererSize = 1;
    }
    mapping.RebuildLookup();
    // The five systems shrink to two list entries: the terrain under its first chunk's hash, and
    // the mesh renderer's system.
    GIDebugSystemList list(kMemTempAlloc);
    GIDebugVisualisation::BuildDebugSystemList(list);
    ASSERT_EQ(list.size(), 2u) << "a chunked terrain is listed once";
    const Hash128 first = mapping.GetSystems()[0].inputSystemHash;
    EXPECT_EQ(list[0].systemGuid, first);
    EXPECT_EQ(list[1].systemGuid, mapping.GetSystems()[4].inputSystemHash);

    // The output: the chunks' shared edges once, (w - 1) x 2 + 1 by
    // (h - 1) x 2 + 1 from the first chunk's offset.
    Texture2D* output = BuildDebugTexture(manager, first, kGITextureDirectionality);
    ASSERT_NE(output, nullptr);
    // Neighbouring chunks share a column and a row of texels: (64 - 1) * 2 + 1 = 127 and (32 - 1)
    // * 2 + 1 = 63.
    EXPECT_EQ(output->GetDataWidth(), 127);
    EXPECT_EQ(output->GetDataHeight(), 63);
    DestroyAndFreeObject(output);

    // The input: each chunk's texels in its place, 2w x 2h.
    for (int32_t j = 0; j < 4; ++j)
    {
        RadiosityData* data = manager.FindSystemData(mapping.GetSystems()[size_t(j)].inputSystemHash);
        ASSERT_NE(data, nullptr);
        data->EnsureMaterialBuffers();
        ASSERT_NE(data->m_AlbedoTextureData, nullptr);
        // The red byte of texel 2, 1 in each chunk gets its own value, 50, 100, 150 or 200, so
        // chunks put in the wrong place are noticed.
        static_cast<uint8_t*>(data->m_AlbedoTextureData)[(1 * 64 + 2) * 4] = uint8_t(50 * (j + 1));
    }
    Texture2D* input = BuildDebugTexture(manager, first, kGITextureAlbedo);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->GetDataWidth(), 128);
    EXPECT_EQ(input->GetDataHeight(), 64);
    // Unlike the output, the input chunks are laid side by side without overlap. Chunk 3 starts at
    // 64, 32, so its mark is read at 66, 33 with 200 / 255.
    for (int32_t j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(input->GetPixel(0, (j % 2) * 64 + 2, (j / 2) * 32 + 1).r, 50.0f * (j + 1) / 255.0f) << j;
    DestroyAndFreeObject(input);

    // A chunk without its albedo: no texture.
    manager.FindSystemData(mapping.GetSystems()[3].inputSystemHash)->ReleaseMaterialBuffers();
    EXPECT_EQ(BuildDebugTexture(manager, first, kGITextureAlbedo), nullptr);
}

bool GreyMaterialImages(const Hash128&, const dynamic_array<MetaPassRendererEntry>&, int32_t width, int32_t height,
                        bool emission, uint8_t* pixels)
{
    // Every byte of the albedo is 128, alpha included, and emission is black. The sizes are
    // widened to size_t before they are multiplied, so the product is not formed in int.
    std::memset(pixels, emission ? 0 : 128, size_t(width) * size_t(height) * 4);
    return true;
}

TEST_F(GIDebugObjectTest, TheTextureFollowsItsTypesUpdateCounter)
{
    AddSystem(1);
    Place(0, 0, 0);
    AddAtlas(64, 0);
    EnlightenRuntimeManager& manager = Manager();
    manager.LoadSceneGIData(CoreString(gitest::kFolder));
    AddRenderers({0});
    m_Debug.SelectByOffset(0);
    // The image renderer must be in place before the materials are updated, as it supplies their
    // pixels. Update followed by Flush lets the work finish, so the counters can be compared
    // exactly.
    manager.SetMaterialImageRenderer(&GreyMaterialImages);
    manager.SetSynchronousMode(true);
    manager.UpdateAllGIMaterials();
    manager.Update();
    manager.GetUpdateManager()->Flush();
    ASSERT_EQ(manager.GetAlbedoUpdateCounter(), 1);

    // Which texture each type shows, by instance id (0: none).
    auto shown = [&](int32_t type) {
        // Ids are compared instead of pointers because a new texture can be given the address of
        // the one just freed.
        m_Debug.m_TextureType = type;
        m_Debug.RefreshDebugTexture(manager);
        return m_Debug.m_DebugTexture != nullptr ? m_Debug.m_DebugTexture->GetInstanceID() : 0;
    };
    const int32_t albedo = shown(kGITextureAlbedo);
    ASSERT_NE(albedo, 0);
    EXPECT_EQ(m_Debug.m_DebugTexture->GetPixel(0, 9, 9).r, 128.0f / 255.0f);
    // Asking again with the same type, system and counter must keep the texture, so the id stays
    // the same.
    EXPECT_EQ(shown(kGITextureAlbedo), albedo);

    // A new output (the environment resent and solved): the albedo stays,
    // the irradiance is built again.
    const int32_t outputs = manager.GetOutputUpdateCounter();
    const int32_t irradiance = shown(kGITextureIrradiance);
    ASSERT_NE(irradiance, 0);
    EXPECT_EQ(shown(kGITextureIrradiance), irradiance);
    manager.MarkEnvironmentDirty();
    manager.Update();
    manager.GetUpdateManager()->Flush();
    ASSERT_EQ(manager.GetOutputUpdateCounter(), outputs + 1);
    ASSERT_EQ(manager.GetAlbedoUpdateCounter(), 1);
    const int32_t rebuilt = shown(kGITextureIrradiance);
    EXPECT_NE(rebuilt, 0);
    EXPECT_NE(rebuilt, irradiance) << "the output counter changed";
    EXPECT_EQ(FindObjectInInstanceIDMap(irradiance), nullptr);
    // The debug object holds one texture at a time, so showing irradiance in between has replaced
    // the first albedo texture. This new id is the one to compare with from here on.
    const int32_t albedoAgain = shown(kGITextureAlbedo);
    EXPECT_NE(albedoAgain, rebuilt) << "another type";
    EXPECT_EQ(shown(kGITextureAlbedo), albedoAgain) << "the albedo counter did not change";

    // New albedo: rebuilt.
    manager.UpdateAllGIMaterials();
    manager.Update();
    manager.GetUpdateManager()->Flush();
    ASSERT_EQ(manager.GetAlbedoUpdateCounter(), 2);
    EXPECT_NE(shown(kGITextureAlbedo), albedoAgain);

    // Nothing is drawn without a device; with one (shaders missing: only
    // the bounds' world matrix is touched) the texture keeps its own filter.
    m_Debug.UpdateDebugVisualisation(&manager);
    // The device lives on the stack, so the thread's pointer to it is cleared again below, before
    // the test returns.
    SliceRecordingDevice device;
    SetGfxDeviceForCurrentThread(&device);
    // The draw filter is set to differ from the texture's own mode of 0, so a draw that left its
    // filter on the texture would show.
    m_Debug.m_DrawFilterMode = 1;
    m_Debug.UpdateDebugVisualisation(&manager);
    SetGfxDeviceForCurrentThread(nullptr);
    ASSERT_NE(m_Debug.m_DebugTexture, nullptr);
    EXPECT_EQ(m_Debug.m_DebugTexture->GetSettings().m_FilterMode, 0);
}
} // namespace
