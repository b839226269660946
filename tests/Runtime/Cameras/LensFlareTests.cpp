// Lens flares on the recording test device: the fades of a camera with and
// without a flare layer (in at the fade speed, out at half of it, the far
// clip for point sources only, the ray cast through a fake physics module),
// the reuse of a freed record, the draws grouped by sheet with unresolved
// sheets skipped, the quad geometry with fog, the layout table (a layout
// outside it cuts as layout 0), the light's flare record and the stored
// forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/Flare.h"
#include "Runtime/Cameras/FlareManager.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/TestManager.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"

namespace
{
// Runs camera, flare and light components against a recording device and checks what the flare
// manager stores and draws. A test builds its scene with the fixture's Make helpers, calls Update
// to step the fades, then renders and reads the recorded draws back. A source or light refers to
// its record in the manager by a handle, and FadeOf uses the same number as an index into a
// camera's fades. Managers, hooks, the current camera and this shader list are global state, so
// SetUp installs them and TearDown takes them down again.
std::vector<Shader*> s_Shaders;

// A physics module whose ray cast hits on the layers of `blocking`, and
// which keeps every ray it was asked.
class RayPhysics : public PhysicsModuleInterface
{
public:
    struct Ray
    {
        Vector3f origin, direction;
        float distance;
        uint32_t mask;
    };
    // The mesh functions are empty stubs that satisfy the interface; the flare tests need the ray
    // cast alone.
    void* CreateCollisionMesh(Object&, CollisionMeshKind) override { return nullptr; }
    void* CreateCollisionMeshFromBakedData(CollisionMeshKind, const uint8_t*, size_t) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    // Records the ray, then reports a hit when the mask shares a bit with `blocking`: mask ~6 and
    // blocking 1 share bit 0 and hit, while mask 1 and blocking 2 do not. The hit structure is
    // left unwritten, so a caller can use just the returned bool.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t mask, int32_t,
                 PhysicsRaycastHit*) override
    {
        // The lock guards the push into `rays`, so casts may arrive from several threads at once.
        // The tests read the vector without it, after Update has returned.
        std::lock_guard<std::mutex> lock(m_Mutex);
        rays.push_back({origin, direction, distance, mask});
        return (mask & blocking) != 0;
    }
    // With the starting value of 0 no mask can match, so sources are unobstructed until a test
    // sets a layer bit.
    uint32_t blocking = 0;
    std::vector<Ray> rays;

private:
    std::mutex m_Mutex;
};

struct Screen
{
    // A fixed 400 by 200 gives an aspect ratio of 2 and keeps the on-screen checks independent of
    // a real window.
    static void Size(int32_t& width, int32_t& height)
    {
        width = 400;
        height = 200;
    }
};

// Mirrors one vertex in the recorded buffer: 12 bytes of position, 4 of colour and 8 of texture
// coordinates, 24 in total without padding. The field order matters because Vertices copies raw
// bytes over it.
struct Vertex
{
    float x, y, z;
    uint8_t color[4];
    float u, v;
};
// This catches a change of size only. Two swapped fields of equal size would still compile and
// show up as wrong values in the geometry tests.
static_assert(sizeof(Vertex) == kFlareVertexStride);

// Copies the recorded bytes into typed vertices rather than casting the pointer, which avoids
// alignment problems. The division drops an incomplete vertex at the end: 192 bytes give 8
// vertices, and so do 200.
std::vector<Vertex> Vertices(const gfxtest::TestDynamicGeometryBuffer::Draw& draw)
{
    std::vector<Vertex> out(draw.vertexBytes.size() / sizeof(Vertex));
    std::memcpy(out.data(), draw.vertexBytes.data(), out.size() * sizeof(Vertex));
    return out;
}

// Fixture with a working flare environment: time, play mode, screen size and the flare shader.
// Objects made through MakeObject belong to m_Roots and are destroyed in TearDown, so a test that
// destroys one itself must remove it from that list first.
class LensFlareTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        StartDrawing(nullptr);
        s_Shaders.clear();
        // A delta time of 1 makes one Update worth a full second of fading. With the default speed
        // of 3 in MakeLensFlare the step is 3, which clamps to 1, so a visible source is fully
        // faded in after a single call.
        m_Time = std::make_unique<TestManager<TimeManager>>(kTimeManagerSlot);
        (*m_Time)->SetDeltaTime(1.0f, 1.0f);
        SetPlayModeActiveThisFrame(true);
        m_Screen.getScreenSize = &Screen::Size;
        SetShellScreenHooks(m_Screen);
        // The flare shader is looked up through the graphics settings, so a built shader with a
        // _FlareTexture property is stored there before the settings are put in their manager
        // slot.
        m_Graphics = MakeTexture<GraphicsSettings>();
        Shader* shader = shadertest::MakeBuiltShader("Hidden/LensFlare", 1, "_FlareTexture");
        s_Shaders.push_back(shader);
        m_Graphics->GetBuiltinShaderSetting(kBuiltinShaderLensFlare).m_Shader = shader;
        SetManagerInContext(kGraphicsSettingsSlot, m_Graphics);
    }
    void TearDown() override
    {
        // Scene objects go first, while the managers they registered with are still installed. The
        // global slots are emptied next, and the shaders are handed to StopDrawing last.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        SetCurrentCamera(nullptr);
        SetPhysicsModuleInterface(nullptr);
        SetManagerInContext(kGraphicsSettingsSlot, nullptr);
        SetManagerInContext(kRenderSettingsSlot, nullptr);
        SetShellScreenHooks(ShellScreenHooks());
        SetPlayModeActiveThisFrame(false);
        m_Time.reset();
        StopDrawing(s_Shaders);
    }

    // Creates the object with the named components, records it for TearDown and places it. The
    // class list must end with a null pointer, as the callers' arrays do.
    GameObject& MakeObject(const char* name, const char** classes, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObject(CoreString(name), classes);
        m_Roots.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        return *gameObject;
    }
    // A camera at the origin looking along +z, with a flare layer when asked.
    Camera& MakeCamera(bool flareLayer)
    {
        const char* withLayer[] = {"Transform", "Camera", "FlareLayer", nullptr};
        const char* plain[] = {"Transform", "Camera", nullptr};
        GameObject& gameObject = MakeObject("Camera", flareLayer ? withLayer : plain, Vector3f(0.0f, 0.0f, 0.0f));
        Camera& camera = *static_cast<Camera*>(gameObject.QueryComponentByType(Camera::GetTypeStatic()));
        // The newest camera becomes the current one, so a test with several cameras has to switch
        // back explicitly before updating an earlier one.
        SetCurrentCamera(&camera);
        return camera;
    }
    Texture2D* MakeSheet()
    {
        Texture2D* texture = MakeTexture<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, 0u));
        return texture;
    }
    // A flare of one element {image 0, position 0, size 1, white, own colour,
    // no rotation or zoom, fade}, without fog.
    Flare* MakeFlare(Texture* sheet)
    {
        // Reset comes before the element is touched, because GetElements()[0] relies on the one
        // default element it leaves. The sheet may be null, which yields a flare whose texture
        // does not resolve.
        Flare* flare = MakeTexture<Flare>();
        flare->Reset();
        FlareElement& element = flare->GetElements()[0];
        element.m_Size = 1.0f;
        element.m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        element.m_UseLightColor = false;
        element.m_Zoom = false;
        flare->SetUseFog(false);
        flare->SetTexture(sheet);
        return flare;
    }
    LensFlare& MakeLensFlare(Flare* flare, const Vector3f& position, float fadeSpeed = 3.0f)
    {
        const char* classes[] = {"Transform", "LensFlare", nullptr};
        GameObject& gameObject = MakeObject("Source", classes, position);
        LensFlare& lens = *static_cast<LensFlare*>(gameObject.QueryComponentByType(LensFlare::GetTypeStatic()));
        // Setting the flare is what the tests rely on to get a valid handle, so a source made here
        // has a record in the manager when the function returns.
        lens.SetFlare(flare);
        lens.SetFadeSpeed(fadeSpeed);
        return lens;
    }
    // Gives -1 when the camera has no fades or the handle lies outside them, which keeps a missing
    // fade distinct from a real fade of 0. A handle of -1 turns into a huge size_t and so fails
    // the range check too.
    static float FadeOf(const Camera& camera, const LensFlare& lens)
    {
        const dynamic_array<float>* fades = GetFlareManager().GetFades(camera.GetInstanceID());
        return fades != nullptr && size_t(lens.GetHandle()) < fades->size() ? (*fades)[size_t(lens.GetHandle())]
                                                                            : -1.0f;
    }
    gfxtest::TestDynamicGeometryBuffer& Geometry() { return m_Device.Geometry(); }

    std::vector<GameObject*> m_Roots;
    ShellScreenHooks m_Screen;
    std::unique_ptr<TestManager<TimeManager>> m_Time;
    GraphicsSettings* m_Graphics = nullptr;
};
} // namespace

TEST_F(LensFlareTest, FadesNeedAFlareLayerAndFadeOutAtHalfTheFadeInSpeed)
{
    Flare* flare = MakeFlare(MakeSheet());
    Camera& plain = MakeCamera(false);
    LensFlare& lens = MakeLensFlare(flare, Vector3f(0.0f, 0.0f, 10.0f), 2.0f);
    ASSERT_NE(lens.GetHandle(), -1);
    GetFlareManager().RenderFlares(plain.GetWorldToCameraMatrix());
    EXPECT_EQ(GetFlareManager().GetFades(plain.GetInstanceID()), nullptr);
    EXPECT_TRUE(Geometry().draws.empty()) << "no flare layer, no flares";

    Camera& camera = MakeCamera(true);
    // The source existed before this camera, yet its slot is already there at 0: a new flare layer
    // covers the existing records and starts them dark.
    EXPECT_EQ(FadeOf(camera, lens), 0.0f);
    (*m_Time)->SetDeltaTime(0.1f, 0.1f);
    // Speed 2 with a delta of 0.1 gives a step of 0.2 inwards and 0.1 outwards, so the four
    // samples run 0.2, 0.4, 0.3, 0.2.
    std::vector<float> fades;
    for (int frame = 0; frame < 2; ++frame)
    {
        GetFlareManager().Update();
        fades.push_back(FadeOf(camera, lens));
    }
    // Partly off screen (x past 1): out at half the speed.
    static_cast<Transform*>(lens.GetGameObjectPtr()->QueryTransform())->SetPosition(Vector3f(100.0f, 0.0f, 10.0f));
    for (int frame = 0; frame < 2; ++frame)
    {
        GetFlareManager().Update();
        fades.push_back(FadeOf(camera, lens));
    }
    ASSERT_EQ(fades.size(), 4u);
    EXPECT_NEAR(fades[0], 0.2f, 1e-6f);
    EXPECT_NEAR(fades[1], 0.4f, 1e-6f);
    EXPECT_NEAR(fades[2], 0.3f, 1e-6f);
    EXPECT_NEAR(fades[3], 0.2f, 1e-6f);

    // Outside play mode a step is the whole fade speed.
    SetPlayModeActiveThisFrame(false);
    static_cast<Transform*>(lens.GetGameObjectPtr()->QueryTransform())->SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
    // The last fade was 0.2 and the step is now 2 instead of 2 x 0.1, so the sum of 2.2 is cut to
    // 1. With the timed step it would have reached just 0.4.
    GetFlareManager().Update();
    EXPECT_EQ(FadeOf(camera, lens), 1.0f) << "clamped to 1";
}

TEST_F(LensFlareTest, TheFarClipHoldsForPointSourcesAndTheRayCastDecides)
{
    Flare* flare = MakeFlare(MakeSheet());
    Camera& camera = MakeCamera(true);
    // The point source sits at distance 5, past a far clip of 0.9, while the directional one at
    // the same place must be unaffected.
    camera.SetFar(0.9f);
    LensFlare& point = MakeLensFlare(flare, Vector3f(0.0f, 0.0f, 5.0f));
    LensFlare& sun = MakeLensFlare(flare, Vector3f(0.0f, 0.0f, 5.0f), 1.0f);
    sun.SetDirectional(true);
    // Bit 4 is ignored here so that the mask of the cast, the complement 0xFFFFFFEF, can be told
    // apart from the default one.
    sun.SetIgnoreLayers(0x10u);
    RayPhysics physics;
    SetPhysicsModuleInterface(&physics);

    GetFlareManager().Update();
    EXPECT_EQ(FadeOf(camera, point), 0.0f) << "beyond the far clip";
    EXPECT_EQ(FadeOf(camera, sun), 1.0f) << "a direction has no distance";
    ASSERT_EQ(physics.rays.size(), 1u) << "only sources inside are cast";
    EXPECT_FLOAT_EQ(physics.rays[0].direction.z, -1.0f) << "towards the light, against its direction";
    EXPECT_FLOAT_EQ(physics.rays[0].distance, kFlareDirectionalRayLength);
    EXPECT_EQ(physics.rays[0].mask, ~0x10u);

    camera.SetFar(1000.0f);
    // The recorded rays are emptied so that the indices below refer to this update. Both sources
    // are now in range and are cast in the order they were created, the point source first.
    physics.rays.clear();
    physics.blocking = 1u;
    GetFlareManager().Update();
    // The mask ~0x10 contains bit 0, which now blocks. At speed 1 and delta 1 the outward step is
    // 0.5, so the fade goes from 1 to 0.5; the point source is blocked as well and stays at 0.
    EXPECT_EQ(FadeOf(camera, sun), 0.5f) << "blocked: out at half the speed";
    EXPECT_EQ(FadeOf(camera, point), 0.0f);
    ASSERT_EQ(physics.rays.size(), 2u);
    EXPECT_FLOAT_EQ(physics.rays[0].distance, 5.0f) << "a point source: up to it";
    EXPECT_FLOAT_EQ(physics.rays[0].direction.z, 1.0f);
    EXPECT_EQ(physics.rays[0].mask, ~6u) << "layers 1 and 2 ignored by default";
}

TEST_F(LensFlareTest, AReusedRecordStartsAtZeroForEveryCamera)
{
    Flare* flare = MakeFlare(MakeSheet());
    Camera& first = MakeCamera(true);
    Camera& second = MakeCamera(true);
    LensFlare* lens = &MakeLensFlare(flare, Vector3f(0.0f, 0.0f, 10.0f));
    // Each camera is made current for an update of its own. Both fades must reach 1 first,
    // otherwise a stale value could not be told from a fresh 0 later on.
    for (Camera* camera : {&first, &second})
    {
        SetCurrentCamera(camera);
        GetFlareManager().Update();
    }
    EXPECT_EQ(FadeOf(first, *lens), 1.0f);
    EXPECT_EQ(FadeOf(second, *lens), 1.0f);
    // The handle is saved now because the component is gone once its object has been destroyed.
    const int32_t handle = lens->GetHandle();

    GameObject* source = lens->GetGameObjectPtr();
    // The object leaves m_Roots before it is destroyed, or TearDown would destroy it a second
    // time.
    m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), source));
    DestroyObjectHighLevel(source, true);
    // A freed record keeps its place in the list and is merely marked unused, so the handles of
    // other sources stay valid.
    EXPECT_FALSE(GetFlareManager().GetRecords()[size_t(handle)].used);
    lens = &MakeLensFlare(flare, Vector3f(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(lens->GetHandle(), handle) << "the free slot is taken again";
    // No update has run since the new source took the slot. A fade still at 1 would show the new
    // flare at full strength at once, carried over from the destroyed one.
    EXPECT_EQ(FadeOf(first, *lens), 0.0f);
    EXPECT_EQ(FadeOf(second, *lens), 0.0f);

    // A camera whose layer goes keeps no fades.
    second.GetGameObjectPtr()->QueryComponentByType(FlareLayer::GetTypeStatic())->SetEnabled(false);
    EXPECT_EQ(GetFlareManager().GetFades(second.GetInstanceID()), nullptr);
}

TEST_F(LensFlareTest, SourcesSharingASheetShareADrawAndUnresolvedSheetsAreSkipped)
{
    Texture2D* sheetA = MakeSheet();
    Texture2D* sheetB = MakeSheet();
    Camera& camera = MakeCamera(true);
    // The order is sheet A, no sheet, A, B. The skipped source lies between the two users of A and
    // must not split their run.
    MakeLensFlare(MakeFlare(sheetA), Vector3f(0.0f, 0.0f, 10.0f));
    MakeLensFlare(MakeFlare(nullptr), Vector3f(0.0f, 0.0f, 10.0f));
    MakeLensFlare(MakeFlare(sheetA), Vector3f(1.0f, 0.0f, 10.0f));
    MakeLensFlare(MakeFlare(sheetB), Vector3f(0.0f, 1.0f, 10.0f));
    // The update brings the fades to 1 before anything is drawn, and clearing the draws afterwards
    // leaves just those of the render call to count.
    GetFlareManager().Update();
    Geometry().draws.clear();

    // The device gets the camera's view first, so that the check at the end can tell whether
    // RenderFlares put it back.
    m_Device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    GetFlareManager().RenderFlares(camera.GetWorldToCameraMatrix());
    ASSERT_EQ(Geometry().draws.size(), 2u) << "one draw per run of the same sheet";
    const auto& first = Geometry().draws[0];
    const auto& second = Geometry().draws[1];
    // Both draws use one buffer holding 3 x 4 = 12 vertices. Sheet A takes vertices 0 to 7 with 12
    // indices; sheet B starts at vertex 8 and at byte 24, after 12 indices of 2 bytes.
    EXPECT_EQ(first.vertices, 12u) << "three drawn sources of one element each";
    ASSERT_EQ(first.ranges.size(), 1u);
    EXPECT_EQ(first.ranges[0].firstVertex, 0u);
    EXPECT_EQ(first.ranges[0].vertexCount, 8u);
    EXPECT_EQ(first.ranges[0].indexCount, 12u) << "six indices per quad";
    ASSERT_EQ(second.ranges.size(), 1u);
    EXPECT_EQ(second.ranges[0].firstVertex, 8u);
    EXPECT_EQ(second.ranges[0].vertexCount, 4u);
    EXPECT_EQ(second.ranges[0].firstIndexByte, 12u * 2u);
    // The global texture still holds the sheet of the last draw, which shows that the second run
    // bound B.
    EXPECT_EQ(Shader::GetGlobalTextureId(FastPropertyName("_FlareTexture").index), sheetB->GetTextureID());
    EXPECT_TRUE(MatricesApproximatelyEqual(m_Device.GetViewMatrix(), camera.GetWorldToCameraMatrix()))
        << "the view is restored";
}

TEST_F(LensFlareTest, QuadsFollowTheElementsAndFogDimsThem)
{
    Texture2D* sheet = MakeSheet();
    Flare* flare = MakeFlare(sheet);
    // A second element halfway to the centre, zoomed, rotating, with the
    // light's colour and fog.
    FlareElement zoomed = flare->GetElements()[0];
    zoomed.m_ImageIndex = 2;
    zoomed.m_Position = 0.5f;
    zoomed.m_Zoom = true;
    zoomed.m_Rotate = true;
    zoomed.m_UseLightColor = true;
    zoomed.m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // The new element was copied by value before it was changed, so element 0 keeps its settings
    // and a reallocation in push_back cannot disturb the source of the copy.
    flare->GetElements().push_back(zoomed);
    flare->SetUseFog(true);
    RenderSettings* settings = MakeTexture<RenderSettings>();
    settings->Reset();
    settings->SetFogEnabled(true);
    settings->SetFogDensity(0.05f);
    // Fog settings are read through the manager slot, so they take effect for the flares once the
    // object is installed here. TearDown empties the slot again.
    SetManagerInContext(kRenderSettingsSlot, settings);

    Camera& camera = MakeCamera(true);
    LensFlare& lens = MakeLensFlare(flare, Vector3f(3.0f, 4.0f, 10.0f));
    lens.SetColor(ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    GetFlareManager().Update();
    Geometry().draws.clear();
    GetFlareManager().RenderFlares(camera.GetWorldToCameraMatrix());
    ASSERT_EQ(Geometry().draws.size(), 1u);
    const std::vector<Vertex> v = Vertices(Geometry().draws[0]);
    ASSERT_EQ(v.size(), 8u);

    // The view point is (3, 4, -10); half a texel of a 16 x 16 sheet is 1/32.
    // Brightness 1 at fade 1, dimmed by the fog at depth -10.
    const float b = std::exp(-0.25f);
    // The exponent is the square of density times depth: 0.05 x 10 = 0.5, squared 0.25, so b is
    // about 0.7788. The sign of the depth drops out in the square.
    ASSERT_NEAR(FlareFogBrightness(1.0f, 0.05f, -10.0f), b, 1e-6f);
    // Vertex colours carry the brightness in gamma space, while the zoom further down uses the
    // linear value b. Mixing up the two would break one of the checks.
    const float f = LinearToGammaSpace(b);
    // Element 0: half size t = 1 x -10 x 0.01, at the source.
    const float t = -0.1f;
    // The depth is negative, and so is t, which puts the first corner at 3.1 and 4.1 and the
    // opposite one at 2.9 and 3.9. That is why corner 0 has the right-hand u of 31/32.
    EXPECT_FLOAT_EQ(v[0].x, 3.0f - t);
    EXPECT_FLOAT_EQ(v[0].y, 4.0f - t);
    EXPECT_FLOAT_EQ(v[0].z, -10.0f);
    EXPECT_FLOAT_EQ(v[1].x, 3.0f + t);
    EXPECT_FLOAT_EQ(v[2].y, 4.0f + t);
    EXPECT_FLOAT_EQ(v[0].u, 31.0f / 32.0f) << "image 0 of layout 0";
    EXPECT_FLOAT_EQ(v[0].v, 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(v[2].v, 0.5f - 1.0f / 32.0f);
    // Adding 0.5 before the cast rounds to the nearest byte, where a plain cast would cut off the
    // fraction.
    const uint8_t dimmed = uint8_t(f * 255.0f + 0.5f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(v[0].color[k], dimmed) << "its own colour times the fogged brightness, alpha too";

    // Element 1: centre halfway, zoomed by b, turned along (0.6, 0.8).
    const float tz = -0.1f * b;
    const float m = 0.6f * tz * 1.4f, o = 0.8f * tz * 1.4f;
    EXPECT_NEAR(v[4].x, 1.5f - m, 1e-5f);
    EXPECT_NEAR(v[4].y, 2.0f - o, 1e-5f);
    EXPECT_NEAR(v[5].x, 1.5f + o, 1e-5f);
    EXPECT_NEAR(v[5].y, 2.0f - m, 1e-5f);
    EXPECT_FLOAT_EQ(v[4].u, 1.0f - 1.0f / 32.0f) << "image 2 of layout 0: the right column";
    EXPECT_EQ(v[4].color[0], dimmed);
    // The source colour (1, 0.5, 0) multiplies the white element, so green is half of the dimmed
    // value and blue is 0.
    EXPECT_EQ(v[4].color[1], uint8_t(0.5f * f * 255.0f + 0.5f)) << "the light's colour, faded";
    EXPECT_EQ(v[4].color[2], 0u);
}

TEST(FlareImageRect, TheLayoutTableCutsTheSheetAndUnknownLayoutsCutAsLayoutZero)
{
    // With an inset of 0 the results are the bare cell edges, which can be compared with the table
    // directly.
    const float h = 0.0f;
    const struct
    {
        int32_t layout;
        uint32_t image;
        FlareImageRect rect;
    } cases[] = {
        {0, 0, {0.0f, 0.0f, 1.0f, 0.5f}},    {0, 1, {0.0f, 0.5f, 0.5f, 0.75f}},
        {0, 2, {0.5f, 0.5f, 1.0f, 0.75f}},   {0, 4, {0.5f, 0.75f, 1.0f, 1.0f}},
        {1, 0, {0.0f, 0.0f, 1.0f, 0.5f}},    {1, 2, {0.0f, 0.75f, 0.5f, 1.0f}},
        {1, 3, {0.5f, 0.5f, 0.75f, 0.625f}}, {1, 10, {0.75f, 0.875f, 1.0f, 1.0f}},
        {2, 0, {0.0f, 0.0f, 1.0f, 1.0f}},    {4, 5, {2.0f / 3.0f, 1.0f / 3.0f, 1.0f, 2.0f / 3.0f}},
        {5, 15, {0.75f, 0.75f, 1.0f, 1.0f}}, {-1, 1, {0.0f, 0.5f, 0.5f, 0.75f}},
        {6, 1, {0.0f, 0.5f, 0.5f, 0.75f}},
    };
    // Grid layouts count along a row first. In layout 4, a 3 x 3 grid, image 5 is column 2 of row
    // 1 and starts at (2/3, 1/3). Layout 1 changes to small cells at image 3, so image 10 is the
    // eighth of them: column 1, row 3, starting at (0.75, 0.875).
    for (const auto& c : cases)
    {
        const FlareImageRect r = GetFlareImageRect(c.layout, c.image, h, h);
        EXPECT_FLOAT_EQ(r.uA, c.rect.uA) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(r.vA, c.rect.vA) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(r.uB, c.rect.uB) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(r.vB, c.rect.vB) << c.layout << "/" << c.image;
    }
    // The inset: layout 1's first three images start without it.
    const FlareImageRect medium = GetFlareImageRect(1, 1, 0.1f, 0.1f);
    EXPECT_FLOAT_EQ(medium.uA, 0.0f);
    EXPECT_FLOAT_EQ(medium.uB, 0.4f);
    const FlareImageRect small = GetFlareImageRect(0, 3, 0.1f, 0.1f);
    EXPECT_FLOAT_EQ(small.uA, 0.1f);
    EXPECT_FLOAT_EQ(small.vA, 0.85f);
}

TEST_F(LensFlareTest, ALightWithAFlareKeepsARecordWhileShown)
{
    Flare* flare = MakeFlare(MakeSheet());
    const char* classes[] = {"Transform", "Light", nullptr};
    GameObject& gameObject = MakeObject("Sun", classes, Vector3f(1.0f, 2.0f, 3.0f));
    gameObject.SetLayer(3);
    Light& light = *static_cast<Light*>(gameObject.QueryComponentByType(Light::GetTypeStatic()));
    light.SetType(kLightDirectional);
    // A quarter turn about y, given in radians, takes the forward axis from +z to +x. The record
    // should then hold (1, 0, 0); since the object's own x is 1 as well, the z check (0 against 3)
    // is what tells direction from place.
    static_cast<Transform*>(gameObject.QueryTransform())
        ->SetRotation(EulerToQuaternion(Vector3f(0.0f, 1.5707964f, 0.0f)));
    EXPECT_EQ(light.GetFlareHandle(), -1);

    light.SetFlare(flare);
    ASSERT_NE(light.GetFlareHandle(), -1);
    const FlareRecord* record = &GetFlareManager().GetRecords()[size_t(light.GetFlareHandle())];
    EXPECT_TRUE(record->used);
    EXPECT_EQ(record->flare, flare->GetInstanceID());
    EXPECT_TRUE(record->directional);
    EXPECT_NEAR(record->position.x, 1.0f, 1e-5f) << "the forward axis";
    EXPECT_NEAR(record->position.z, 0.0f, 1e-5f);
    EXPECT_EQ(record->layerBit, 1u << 3);
    EXPECT_EQ(record->ignoreLayers, 6u);
    // No render settings are installed at this point, so the strength falls back to 1.
    EXPECT_FLOAT_EQ(record->brightness, 1.0f);
    EXPECT_FLOAT_EQ(record->color.r, light.GetLightData().m_GpuLight.color.x);

    RenderSettings* settings = MakeTexture<RenderSettings>();
    settings->Reset();
    SetManagerInContext(kRenderSettingsSlot, settings);
    settings->SetFlareStrength(0.25f);
    settings->SetFlareFadeSpeed(5.0f);
    // No update runs between the setters and these checks, so the record has to follow the
    // settings directly. It is looked up again instead of reusing the old pointer.
    record = &GetFlareManager().GetRecords()[size_t(light.GetFlareHandle())];
    EXPECT_FLOAT_EQ(record->brightness, 0.25f) << "the render settings' strength";
    EXPECT_FLOAT_EQ(record->fadeSpeed, 5.0f);

    // The handle is kept because disabling the light resets its own copy to -1, and the freed
    // record still has to be inspected.
    const int32_t handle = light.GetFlareHandle();
    light.SetEnabled(false);
    EXPECT_EQ(light.GetFlareHandle(), -1);
    EXPECT_FALSE(GetFlareManager().GetRecords()[size_t(handle)].used);
    light.SetEnabled(true);
    ASSERT_NE(light.GetFlareHandle(), -1);
    light.SetFlare(nullptr);
    EXPECT_EQ(light.GetFlareHandle(), -1) << "no flare, no record";
}

TEST_F(LensFlareTest, TheStoredFormsKeepEveryFieldInItsOrder)
{
    // Lists the root fields of an object's type tree as name:type in stored order, so that a
    // renamed, retyped or moved field fails the comparison. Nested fields, such as those inside
    // m_Elements, are not listed.
    const auto fieldNames = [](Object& object)
    {
        TypeTree tree;
        settingstest::BuildTypeTree(object, tree);
        std::vector<std::string> names;
        for (const TypeTreeIterator& field : settingstest::RootFields(tree))
            names.push_back(std::string(field.GetFieldName()) + ":" + field.GetTypeName());
        return names;
    };
    Flare* flare = MakeFlare(MakeSheet());
    flare->SetTextureLayout(3);
    flare->GetElements()[0].m_ImageIndex = 7;
    EXPECT_EQ(fieldNames(*flare),
              (std::vector<std::string>{"m_Name:string", "m_FlareTexture:PPtr<Texture>", "m_TextureLayout:int",
                                        "m_Elements:vector", "m_UseFog:bool"}));
    // The written bytes are read into a new object. Layout 3 and image 7 were set for this, so
    // that a field left out of the transfer would not match by accident.
    Flare* copy = Read<Flare>(Write(*flare));
    EXPECT_EQ(copy->GetTextureLayout(), 3);
    ASSERT_EQ(copy->GetElements().size(), 1u);
    EXPECT_EQ(copy->GetElements()[0].m_ImageIndex, 7u);
    EXPECT_FLOAT_EQ(copy->GetElements()[0].m_Size, 1.0f);
    EXPECT_FALSE(copy->GetUseFog());
    EXPECT_EQ(copy->GetTexture(), flare->GetTexture());

    // This component is made without a game object, so it can be stored and read but gets no
    // record in the manager.
    LensFlare* lens = MakeTexture<LensFlare>();
    lens->Reset();
    lens->SetFlare(flare);
    lens->SetBrightness(2.5f);
    lens->SetDirectional(true);
    EXPECT_EQ(fieldNames(*lens),
              (std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_Flare:PPtr<Flare>",
                                        "m_Color:ColorRGBA", "m_Brightness:float", "m_FadeSpeed:float",
                                        "m_IgnoreLayers:BitField", "m_Directional:bool"}));
    LensFlare* lensCopy = Read<LensFlare>(Write(*lens));
    EXPECT_EQ(lensCopy->GetFlare(), flare);
    EXPECT_FLOAT_EQ(lensCopy->GetBrightness(), 2.5f);
    // The test does not set this value; 6 comes from Reset and must survive the round trip.
    EXPECT_EQ(lensCopy->GetIgnoreLayers(), 6u);
    EXPECT_TRUE(lensCopy->GetDirectional());
    EXPECT_EQ(lensCopy->GetHandle(), -1) << "no game object, no record";

    FlareLayer* layer = MakeTexture<FlareLayer>();
    EXPECT_EQ(fieldNames(*layer), (std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8"}));
}

TEST_F(LensFlareTest, CamerasDrawOncePerEyeAndStereoQuadsFaceTheCamera)
{
    // A static can be read by the lambda without a capture, so the hook stays stateless. It is set
    // again on the next line because the initialiser runs once per process, and a repeated test
    // would otherwise start with true.
    static bool stereo = false;
    stereo = false;
    m_Screen.isStereoscopic = [] { return stereo; };
    // SetUp installed the hooks before isStereoscopic was assigned, so they are passed on once
    // more.
    SetShellScreenHooks(m_Screen);
    Camera& camera = MakeCamera(true);
    MakeLensFlare(MakeFlare(MakeSheet()), Vector3f(0.0f, 0.0f, 10.0f));
    GetFlareManager().Update();

    Geometry().draws.clear();
    RenderCameraFlares(camera, 0);
    ASSERT_EQ(Geometry().draws.size(), 1u);
    EXPECT_FLOAT_EQ(Vertices(Geometry().draws[0])[0].z, -10.0f) << "view space";

    stereo = true;
    ASSERT_TRUE(camera.GetStereoEnabled());
    Geometry().draws.clear();
    // The same camera and source are drawn twice with this flag, while the flag value 0 above gave
    // one draw.
    RenderCameraFlares(camera, kRenderFlagSinglePassStereo);
    EXPECT_EQ(Geometry().draws.size(), 2u) << "one draw per eye";

    // A stereo camera gets world-space quads around the source, facing the
    // camera: right (-1, 0, 0) and up (0, 1, 0) for a camera looking along +z.
    Geometry().draws.clear();
    GetFlareManager().RenderFlares(camera.GetWorldToCameraMatrix());
    ASSERT_EQ(Geometry().draws.size(), 1u);
    const std::vector<Vertex> v = Vertices(Geometry().draws[0]);
    ASSERT_EQ(v.size(), 4u);
    // The half size is again 1 x 10 x 0.01 = 0.1, here around the world position (0, 0, 10).
    // Because right is -x, the first corner has the negative x.
    const float expected[4][2] = {{-0.1f, 0.1f}, {0.1f, 0.1f}, {0.1f, -0.1f}, {-0.1f, -0.1f}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(v[k].x, expected[k][0], 1e-5f) << k;
        EXPECT_NEAR(v[k].y, expected[k][1], 1e-5f) << k;
        EXPECT_NEAR(v[k].z, 10.0f, 1e-5f) << k;
    }
    EXPECT_FLOAT_EQ(v[0].u, 1.0f / 32.0f) << "the stereo corners start at uA";

    // The fade had reached 1 and drew until now, so an empty result can come from the disabled
    // layer alone.
    camera.GetGameObjectPtr()->QueryComponentByType(FlareLayer::GetTypeStatic())->SetEnabled(false);
    Geometry().draws.clear();
    RenderCameraFlares(camera, 0);
    EXPECT_TRUE(Geometry().draws.empty()) << "a disabled flare layer shows nothing";
}
