// Light probe proxy volumes: resolutions from density and custom values,
// the load-time clamps against script values, boxes without renderers, the
// grid fill's texel layout and contents, double buffering and refills, a
// device without support, a texture that cannot be made, the manager's list
// and the per-renderer lookup.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture3D.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"
#include "tests/Runtime/Lighting/LightProbeMeshBuilder.h"
#include "tests/Runtime/Lighting/ProxyVolumePointByPoint.h"
#include "tests/Runtime/PlayerLoop/SettingsTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Checks how a proxy volume turns light probes into a texture of coefficients, from the choice of
// box and resolution to the index a renderer looks up. The plain tests call free functions with
// hand-built data, while the fixture tests go through a component and the manager on a test
// device. There, MakeSceneProbes fills the scene's settings, NewVolume and MakeCustom prepare a
// component, and the manager's Update fills the textures and records that the test then reads.
// Graphics caps, current device, settings slot and job system are shared by the whole process, so
// whatever a test changes has to be put back for the next one.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds coefficients that differ from one another within a probe, so a fill that swaps two of
// them or mixes up colour channels gives a visible mismatch. The square makes the steps uneven:
// with base 2, index 3 holds 2.09 and index 4 holds 2.16.
SphericalHarmonicsL2 Ramp(float base)
{
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < SphericalHarmonicsL2::kCoeffCount; ++i)
        sh.sh[i] = base + 0.01f * float(i * i);
    return sh;
}

// Gives each test caps and a device on which proxy volumes are supported, and owns the objects
// made through its helpers. Tests may change the caps or the device freely while they run, because
// TearDown restores both from the saved values.
class ProxyVolumeTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Saved as a full copy before anything is changed. GetGraphicsCaps returns a reference to
        // the shared caps, so tests that write through it would otherwise leak their settings into
        // later tests.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps caps = m_SavedCaps;
        caps.supports3DTextures = true;
        caps.supportsTextureFormat[kTexFormatARGBFloat] = true;
        // Lets textures with sides that are not a power of two be made. A volume 3 points wide
        // needs 12 texels, and one test sets this to 0 to make that creation fail.
        caps.npotSupport = 2;
        GetGraphicsCaps() = caps;
        m_Device = new gfxtest::TestGfxDevice(kGfxRendererVulkan);
        m_Device->countOnly = true;
        // The old device has to be read before the new one is installed, or TearDown would have
        // nothing to go back to.
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(m_Device);
    }
    void TearDown() override
    {
        // Undoes the set-up from the users down to what they use. The settings slot is emptied
        // before the settings object is destroyed, and game objects go before the probes their
        // volumes sample.
        SetManagerInContext(kLightmapSettingsSlot, nullptr);
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject, true);
        m_Probes.DestroyAll();
        m_Settings.DestroyAll();
        // The thread's device pointer is switched back before the test device is deleted, so it
        // never points to a freed device.
        SetGfxDeviceForCurrentThread(m_Previous);
        delete m_Device;
        GetGraphicsCaps() = m_SavedCaps;
        EngineFixture::TearDown();
    }

    // A 3 x 3 x 3 probe grid one unit apart from the origin, each probe with
    // its own coefficients and occlusion, as the scene's probes.
    void MakeSceneProbes()
    {
        // Probe i gets base i, occlusion channel i % 4 and occlusion 0.03 * i, so neighbouring
        // probes differ in every one of these. With 27 probes the largest occlusion is 0.03 * 26 =
        // 0.78, which stays below 1.
        lightprobetest::MeshBuilder mesh;
        lightprobetest::AddGridMesh(mesh, 3, 1.0f);
        dynamic_array<SphericalHarmonicsL2> coefficients;
        dynamic_array<LightProbeOcclusion> occlusion;
        for (int32_t i = 0; i < mesh.data.GetProbeCount(); ++i)
        {
            coefficients.push_back(Ramp(float(i)));
            LightProbeOcclusion entry;
            entry.m_OcclusionMaskChannel[0] = int8_t(i % 4);
            entry.m_Occlusion[0] = 0.03f * float(i);
            occlusion.push_back(entry);
        }
        LightProbes& probes = *m_Probes.Make();
        probes.SetProbeData(mesh.data, coefficients, occlusion);
        LightmapSettings& settings = *m_Settings.Make();
        // Update finds the probes through this slot. Tests that need a scene without probes simply
        // do not call this method, or look at the manager before they do.
        SetManagerInContext(kLightmapSettingsSlot, &settings);
        settings.SetLightProbes(&probes);
    }

    // Creates an object with a Transform and at most one more component, and queues it for
    // destruction in TearDown. Callers that parent the result to another queued object must take
    // it out of m_Objects again.
    GameObject& NewObject(const char* name, const char* component = nullptr)
    {
        // The class list ends at the first null. Without a component the second entry is already
        // null, so the object gets just a Transform.
        const char* classes[] = {"Transform", component, nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), classes);
        m_Objects.push_back(gameObject);
        return *gameObject;
    }
    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(gameObject.QueryTransform());
    }
    LightProbeProxyVolume& NewVolume(const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& gameObject = NewObject("volume", "LightProbeProxyVolume");
        TransformOf(gameObject).SetPosition(position);
        return *static_cast<LightProbeProxyVolume*>(
            gameObject.QueryComponentByType(LightProbeProxyVolume::GetTypeStatic()));
    }
    // A custom box of `size` with the custom resolution, probes at the cell
    // centres.
    static void MakeCustom(LightProbeProxyVolume& volume, const Vector3f& size, uint32_t rx, uint32_t ry, uint32_t rz,
                           int32_t refresh)
    {
        // The size is given in the volume's local space and stays centred on it, since the box
        // origin is not touched. Probe position mode 1 leaves the box as it is. Size 2 with
        // resolution 2 therefore puts the points at local -0.5 and 0.5, where mode 0 would put
        // them at the faces.
        volume.SetBoundingBoxMode(kProxyVolumeBoundsCustom);
        volume.SetBoundingBoxSize(size);
        volume.SetResolutionMode(1);
        volume.SetResolutionX(rx);
        volume.SetResolutionY(ry);
        volume.SetResolutionZ(rz);
        volume.SetProbePositionMode(1);
        volume.SetRefreshMode(refresh);
    }
    static LightProbeProxyVolumeManager& Manager() { return *GetLightProbeProxyVolumeManager(); }
    static bool IsDefault(const ProbeVolumeRecord& record)
    {
        // Compares raw bytes, so a single field that departs from the default is enough to fail,
        // including fields the tests do not name.
        const ProbeVolumeRecord expected = ProbeVolumeRecord::MakeDefault();
        return std::memcmp(&record, &expected, sizeof(record)) == 0;
    }

    GraphicsCaps m_SavedCaps;
    // Owned by the fixture and deleted in TearDown. Tests that install another device for a while
    // set this one again before they end.
    gfxtest::TestGfxDevice* m_Device = nullptr;
    GfxDevice* m_Previous = nullptr;
    settingstest::ProducedObjects<LightProbes> m_Probes;
    settingstest::ProducedObjects<LightmapSettings> m_Settings;
    // Holds roots only. TearDown destroys each entry, and destroying a parent takes its children
    // along, so a child listed here as well would be destroyed twice.
    std::vector<GameObject*> m_Objects;
};
} // namespace

// The product of size and density gets 0.5 added and is cut to a whole number, then goes to the
// nearer power of two, with the upper one winning a tie. Size 5 at density 1 gives 5.5, then 5,
// then 4; size 6 gives 6, midway between 4 and 8, so 8. Densities act within 0.01 to 1 and results
// stay within 1 to 32, whatever the input: infinity ends at 32, NaN and negative sizes at 1.
TEST(ProxyVolumeResolution, DensityRoundsToTheNearerPowerOfTwoTiesUp)
{
    struct Case
    {
        float size, density;
        uint32_t expected;
    };
    const Case cases[] = {
        {10.0f, 0.25f, 4}, // 3 lies between 2 and 4: the larger
        {5.0f, 1.0f, 4},   {6.0f, 1.0f, 8},          {12.0f, 1.0f, 16},   {0.0f, 1.0f, 1},
        {48.0f, 1.0f, 32},                                                // 64 after rounding, then the limit
        {1.0f, 1.0f, 1},   {2.0f, 1.0f, 2},          {200.0f, 0.001f, 2}, // acts as 0.01: 2.5 -> 2
        {6.0f, 5.0f, 8},                                                  // acts as 1.0
        {kInf, 1.0f, 32},  {std::nanf(""), 1.0f, 1}, {-8.0f, 1.0f, 1},    {6.0f, std::nanf(""), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProxyVolumeResolutionFromDensity(c.size, c.density), c.expected)
            << "size " << c.size << " density " << c.density;
}

// With position mode 0 the outermost points must land on the faces of the bounds, although the
// fill samples at cell centres. The extent is therefore scaled by r / max(r - 1, 1). For r = 4 and
// extent 1 it becomes 4/3, a cell is 2/3 wide, and the first centre lies at -4/3 + 1/3 = -1,
// exactly on the face.
TEST(ProxyVolumeResolution, CornerProbesWidenTheSamplingBox)
{
    const AABB bounds(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    const uint32_t resolution[3] = {4, 1, 2};
    const AABB corners = ProxyVolumeSamplingBox(bounds, resolution, 0);
    EXPECT_FLOAT_EQ(corners.m_Extent.x, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(corners.m_Extent.y, 1.0f) << "resolution 1 divides by max(0, 1)";
    EXPECT_FLOAT_EQ(corners.m_Extent.z, 2.0f);
    EXPECT_TRUE(corners.m_Center == bounds.m_Center);
    EXPECT_TRUE(ProxyVolumeSamplingBox(bounds, resolution, 1).m_Extent == bounds.m_Extent);
}

// Runs the grid fill against a simple reference that handles one point at a time and demands the
// same bits, first inline and then with job workers. A faster path may reorder work but not the
// arithmetic that decides a result.
TEST(ProxyVolumeGridFill, MatchesThePointByPointFormOnRandomGridsWithAndWithoutJobs)
{
    // A 4 x 4 x 4 probe mesh with coefficients and occlusion per probe; the
    // grids reach past it into the outer cells.
    lightprobetest::MeshBuilder mesh;
    lightprobetest::AddGridMesh(mesh, 4, 1.0f);
    dynamic_array<SphericalHarmonicsL2> coefficients;
    dynamic_array<LightProbeOcclusion> occlusion;
    for (int32_t i = 0; i < mesh.data.GetProbeCount(); ++i)
    {
        coefficients.push_back(Ramp(0.37f * float(i)));
        LightProbeOcclusion entry;
        entry.m_OcclusionMaskChannel[0] = int8_t(i % 4);
        entry.m_Occlusion[0] = 0.02f * float(i);
        entry.m_OcclusionMaskChannel[1] = int8_t((i + 1) % 4);
        entry.m_Occlusion[1] = 0.5f;
        occlusion.push_back(entry);
    }
    LightProbeSampler sampler;
    // The sampler is wired by hand, so this test needs neither scene settings nor a device. It
    // holds pointers to the local mesh and arrays, which must stay alive and unchanged until the
    // last fill.
    sampler.probeData = &mesh.data;
    sampler.bakedCoefficients = &coefficients;
    sampler.bakedOcclusion = &occlusion;
    sampler.flags = LightProbeSampler::kHasProbes | LightProbeSampler::kHasTetrahedra;
    const int32_t cellCount = int32_t(mesh.data.m_Tetrahedralization.m_Tetrahedra.size());

    // The fixed seed keeps the cases the same from run to run, so a failing case index can be
    // reproduced. The cases are built once up front, so the inline and worker passes see identical
    // grids.
    std::mt19937 random(108);
    const auto uniform = [&](float low, float high)
    { return std::uniform_real_distribution<float>(low, high)(random); };
    struct Case
    {
        ProxyVolumeGrid grid;
        int32_t hint;
        bool xyzwOrder;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 24; ++i)
    {
        Case c;
        // Mostly small and odd sizes so that the last run of 64 is short;
        // one full-size volume.
        for (uint32_t& r : c.grid.resolution)
            r = i == 0 ? 32u : 1u + random() % 13;
        c.grid.box = AABB(Vector3f(uniform(-1, 4), uniform(-1, 4), uniform(-1, 4)),
                          Vector3f(uniform(0, 3), uniform(0, 3), uniform(0, 3)));
        c.grid.transformPoints = random() % 2 == 0;
        Matrix4x4f rotation, translation;
        // A turn about z plus a shift. It matters for the cases with transformPoints set; the
        // others check that the fill leaves the points alone although a matrix is present.
        rotation.SetIdentity();
        const float angle = uniform(0, 6.28f);
        rotation.Get(0, 0) = std::cos(angle);
        rotation.Get(0, 1) = -std::sin(angle);
        rotation.Get(1, 0) = std::sin(angle);
        rotation.Get(1, 1) = std::cos(angle);
        translation.SetTranslate(Vector3f(uniform(-1, 2), uniform(-1, 2), uniform(-1, 2)));
        MultiplyMatrices4x4(&translation, &rotation, &c.grid.volumeToWorld);
        // The hint is a starting cell: none, the first, a random valid one, or one past the end of
        // the list. The last kind checks that an unusable index is handled the same way by both
        // forms.
        const int32_t hints[] = {-1, 0, int32_t(random() % uint32_t(cellCount)), cellCount + 5};
        c.hint = hints[random() % 4];
        c.xyzwOrder = random() % 3 != 0;
        cases.push_back(c);
    }
    const auto fillAll = [&](const char* what)
    {
        for (size_t i = 0; i < cases.size(); ++i)
        {
            const Case& c = cases[i];
            // Each grid point takes four texels of four floats, hence 16 per point; a 2 x 3 x 1
            // grid needs 96. Both buffers start at -1, so a texel that one form writes and the
            // other leaves out shows up in the comparison.
            std::vector<float> expected(size_t(16) * c.grid.resolution[0] * c.grid.resolution[1] * c.grid.resolution[2],
                                        -1.0f);
            proxyvolumetest::FillPointByPoint(sampler, c.grid, c.hint, expected.data(), c.xyzwOrder);
            std::vector<float> pixels(expected.size(), -1.0f);
            FillProxyVolumeGrid(sampler, c.grid, c.hint, pixels.data(), c.xyzwOrder);
            // Compares bits, not values within a tolerance, so even a change in rounding between
            // the two forms fails.
            EXPECT_EQ(std::memcmp(pixels.data(), expected.data(), expected.size() * sizeof(float)), 0)
                << what << " case " << i << " resolution " << c.grid.resolution[0] << " x " << c.grid.resolution[1]
                << " x " << c.grid.resolution[2];
        }
    };
    // The inline pass means something only while no job system exists. One left over from an
    // earlier test would quietly turn it into another worker pass.
    ASSERT_FALSE(IsJobSystemCreated());
    fillAll("inline");
    for (const int workers : {1, 3})
    {
        CreateJobSystem("Proxy Volume Jobs", "Worker Thread", workers);
        fillAll(workers == 1 ? "one worker" : "three workers");
        // Shut down inside the loop so that the next round can create a system with its own worker
        // count.
        ShutdownJobSystem();
    }
}

// Two sets of values are involved. GetResolutionX and its siblings return what was stored, while
// GetResolution returns what the volume works with. Setters leave 0, 40, 7 in the first,
// UpdateResolution puts 1, 32, 7 in the second, and CheckConsistency later writes the limits into
// the stored values themselves.
TEST_F(ProxyVolumeTest, LoadClampsStoredValuesWhileScriptValuesOnlyActClamped)
{
    LightProbeProxyVolume& volume = NewVolume();
    MakeCustom(volume, Vector3f(2, 2, 2), 0, 40, 7, kProxyVolumeRefreshAutomatic);
    volume.SetProbeDensity(7.0f);
    volume.UpdateBounds();
    volume.UpdateResolution();
    EXPECT_EQ(volume.GetResolutionX(), 0u) << "script values are stored as given";
    EXPECT_EQ(volume.GetResolutionY(), 40u);
    EXPECT_EQ(volume.GetResolution()[0], 1u);
    EXPECT_EQ(volume.GetResolution()[1], 32u);
    EXPECT_EQ(volume.GetResolution()[2], 7u);

    volume.SetBoundingBoxMode(9);
    volume.CheckConsistency();
    EXPECT_EQ(volume.GetResolutionX(), 1u);
    EXPECT_EQ(volume.GetResolutionY(), 32u);
    EXPECT_EQ(volume.GetResolutionZ(), 7u);
    EXPECT_EQ(volume.GetProbeDensity(), 1.0f);
    EXPECT_EQ(volume.GetBoundingBoxMode(), kProxyVolumeBoundsLocal) << "an unknown box mode becomes the local one";
    // NaN fails every ordered comparison, so a clamp can let it through or send it to either end
    // depending on how it is written. The lower limit is the required outcome.
    for (const float density : {0.001f, std::nanf("")})
    {
        volume.SetProbeDensity(density);
        volume.CheckConsistency();
        EXPECT_EQ(volume.GetProbeDensity(), 0.01f) << density;
    }
}

TEST_F(ProxyVolumeTest, BoxesWithoutRenderers)
{
    // A custom box never sized takes the local accumulation: the unit box.
    LightProbeProxyVolume& custom = NewVolume(Vector3f(3, 0, 0));
    custom.SetBoundingBoxMode(kProxyVolumeBoundsCustom);
    // An infinite size marks a custom box that nobody has sized yet. CheckConsistency replaces it
    // with a real box, so the marker does not survive that call.
    ASSERT_TRUE(custom.GetBoundingBoxSize() == Vector3f(kInf, kInf, kInf));
    custom.CheckConsistency();
    EXPECT_TRUE(custom.GetBoundingBoxSize() == Vector3f(1, 1, 1));
    EXPECT_TRUE(custom.GetBoundingBoxOrigin() == Vector3f(0, 0, 0));

    // World mode: the unit box around the first transform without children.
    LightProbeProxyVolume& world = NewVolume(Vector3f(10, 0, 0));
    GameObject& child = NewObject("child");
    // Parented first and placed afterwards, so that the world position set below is the final one.
    // The child becomes the leaf that world mode looks for, five units above the volume, which
    // tells the two candidates apart.
    TransformOf(child).SetParent(&TransformOf(*world.GetGameObjectPtr()));
    m_Objects.pop_back(); // destroyed with its parent
    TransformOf(child).SetPosition(Vector3f(10, 5, 0));
    world.SetBoundingBoxMode(kProxyVolumeBoundsWorld);
    world.UpdateBounds();
    EXPECT_TRUE(world.GetWorldBounds().m_Center == Vector3f(10, 5, 0));
    EXPECT_TRUE(world.GetWorldBounds().m_Extent == Vector3f(0.5f, 0.5f, 0.5f));

    // Local mode: the unit box at the volume, moved with it; a scaled volume
    // gets a finer density grid.
    world.SetBoundingBoxMode(kProxyVolumeBoundsLocal);
    // The negative scale checks that the box uses the magnitude: 0.5 * 20 = 10, not -10, which
    // would give an inside-out box and a resolution of 1.
    TransformOf(*world.GetGameObjectPtr()).SetLocalScale(Vector3f(-20, 1, 1));
    world.SetProbeDensity(0.25f);
    // The bounds must be updated first, because the density is applied to the size of the box they
    // give. In the opposite order the resolution would come from the previous box.
    world.UpdateBounds();
    world.UpdateResolution();
    EXPECT_TRUE(world.GetWorldBounds().m_Center == Vector3f(10, 0, 0));
    EXPECT_FLOAT_EQ(world.GetWorldBounds().m_Extent.x, 10.0f);
    EXPECT_EQ(world.GetResolution()[0], 4u) << "20 units x 0.25 + 0.5 -> 5 -> 4";
}

// Follows one renderer's box through the three modes. If the blended child counted too, the local
// box would run from -6 to 3, with centre -1.5 and extent 4.5, so the expected centre 2 and extent
// 1 prove that it was left out.
TEST_F(ProxyVolumeTest, BoxesHoldTheRenderersThatUseTheVolume)
{
    LightProbeProxyVolume& volume = NewVolume(Vector3f(10, 0, 0));
    const AABB meshBox(Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0.5f));
    // A child at local (2, 0, 0) samples the volume; one at (-5, 0, 0) with
    // blended probes does not count.
    for (const float x : {2.0f, -5.0f})
    {
        const char* classes[] = {"Transform", "MeshRenderer", nullptr};
        // Made without NewObject and so not listed in m_Objects. The children are destroyed
        // together with the volume's object.
        GameObject& child = *CreateGameObject(CoreString("child"), classes);
        TransformOf(child).SetParent(&TransformOf(*volume.GetGameObjectPtr()));
        TransformOf(child).SetPosition(Vector3f(10 + x, 0, 0));
        Renderer& renderer = *static_cast<Renderer*>(child.QueryComponentByType(MeshRenderer::GetTypeStatic()));
        renderer.GetRecord().SetLightProbeUsage(x > 0 ? kLightProbeUsageProxyVolume : kLightProbeUsageBlendProbes);
        // The box the renderer's transform update would leave.
        RendererSceneRecord& record = renderer.GetRecord();
        // The bounds are gathered from these record fields, not from the Transform. No renderer
        // update runs in this test, so they have to be filled in to agree with the position set
        // above.
        record.worldMatrix.SetTranslate(Vector3f(10 + x, 0, 0));
        record.localBounds = meshBox;
        record.worldBounds = AABB(Vector3f(10 + x, 0, 0), meshBox.m_Extent);
    }
    volume.UpdateBounds();
    EXPECT_TRUE(volume.GetLocalBounds().m_Center == Vector3f(2, 0, 0));
    EXPECT_TRUE(volume.GetLocalBounds().m_Extent == Vector3f(1, 0.5f, 0.5f));
    EXPECT_TRUE(volume.GetWorldBounds().m_Center == Vector3f(12, 0, 0));
    volume.SetBoundingBoxMode(kProxyVolumeBoundsWorld);
    volume.UpdateBounds();
    // In world mode the local bounds hold a world-space box, so the centre is 12 and not 2. Code
    // that reads them has to know the mode before it transforms them.
    EXPECT_TRUE(volume.GetLocalBounds().m_Center == Vector3f(12, 0, 0)) << "world space";
    EXPECT_TRUE(volume.GetWorldBounds().m_Extent == Vector3f(1, 0.5f, 0.5f));
    // A custom box never sized takes the renderers' local box once.
    volume.SetBoundingBoxMode(kProxyVolumeBoundsCustom);
    volume.UpdateBounds();
    // The size is twice the extent, and the origin is the local centre 2. Being finite now, the
    // size no longer marks the box as unset.
    EXPECT_TRUE(volume.GetBoundingBoxSize() == Vector3f(2, 1, 1));
    EXPECT_TRUE(volume.GetBoundingBoxOrigin() == Vector3f(2, 0, 0));
    EXPECT_TRUE(volume.GetWorldBounds().m_Center == Vector3f(12, 0, 0));
}

// Checks a fill small enough to follow by hand, then the record that describes it and the copy a
// camera gets. The volume sits at (0.5, 0.5, 0.5), so its two points fall at world x 0 and 1.
TEST_F(ProxyVolumeTest, FillWritesEachPointsFourTexelsFromTheProbes)
{
    MakeSceneProbes();
    LightProbeProxyVolume& volume = NewVolume(Vector3f(0.5f, 0.5f, 0.5f));
    MakeCustom(volume, Vector3f(2, 1, 1), 2, 1, 1, kProxyVolumeRefreshAutomatic);
    Manager().Update();
    ASSERT_TRUE(Manager().IsEnabled());
    EXPECT_FALSE(volume.GetNeedsUpdate());
    EXPECT_EQ(volume.GetVolumeIndex(), 0);
    // A fill switches to the other texture before writing, so the index must be asked for after
    // Update and not assumed to be 0.
    Texture3D* texture = volume.GetTexture(volume.GetCurrentTexture());
    ASSERT_NE(texture, nullptr);
    // The four texels of a point are spread along x, so the width is 4 * 2 = 8 while height and
    // depth equal the resolution.
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(texture->GetDataHeight(), 1);
    EXPECT_EQ(texture->GetDepth(), 1);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGBFloat);
    EXPECT_STREQ(texture->GetName(), "LPPV_SHCoefficients");
    EXPECT_EQ(texture->GetHideFlags(), 61u);

    LightProbeSampler sampler;
    sampler.Initialize();
    const float* texels = reinterpret_cast<const float*>(texture->GetData());
    // Points at local x -0.5 and 0.5: world (0, 0.5, 0.5) and (1, 0.5, 0.5).
    for (uint32_t point = 0; point < 2; ++point)
    {
        LightProbeInterpolation interpolation;
        ASSERT_TRUE(InterpolateLightProbe(sampler, Vector3f(float(point), 0.5f, 0.5f), -1, interpolation));
        SphericalHarmonicsL2 sh;
        sampler.BlendProbeSH(interpolation, sh);
        float occlusion[4] = {1, 1, 1, 1};
        sampler.GetInterpolatedOcclusionMask(interpolation, occlusion);
        for (uint32_t c = 0; c < 3; ++c)
        {
            // Texels are grouped by block, not by point: red for both points, then green, blue and
            // occlusion. Point 1 in channel 2 is texel 1 + 2 * 2 = 5, which starts at float 20,
            // and its occlusion is texel 1 + 6 = 7.
            const float* texel = texels + 4 * (point + 2 * c);
            const float* s = sh.sh + 9 * c;
            // The linear terms go to x, y and z in the order 3, 1, 2, and the constant term goes
            // to w. The constant share of the quadratic term at index 6 is taken off there, as the
            // other quadratic terms have no place in the texel.
            const float expected[4] = {s[3], s[1], s[2], s[0] - s[6]};
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(texel[k], expected[k], 1e-5f) << "point " << point << " channel " << c << " " << k;
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(texels[4 * (point + 6) + k], occlusion[k], 1e-5f) << "occlusion " << point << " " << k;
    }

    const ProbeVolumeRecord& record = Manager().GetRecords()[0];
    EXPECT_EQ(Manager().GetRecords().size(), 1u);
    EXPECT_EQ(record.texture, texture->GetTextureID());
    // One texel is 1/8 of the full width of 8, not 1/2 of the resolution.
    EXPECT_FLOAT_EQ(record.texelWidth, 0.125f);
    EXPECT_TRUE(record.localSpace);
    EXPECT_TRUE(record.samplingBox.m_Extent == Vector3f(1.0f, 0.5f, 0.5f));
    // The matrix only removes the volume's position here: (1.5, 0.5, 0.5) minus (0.5, 0.5, 0.5) is
    // (1, 0, 0).
    EXPECT_TRUE(record.worldToVolume.MultiplyPoint3(Vector3f(1.5f, 0.5f, 0.5f)) == Vector3f(1, 0, 0));

    // A camera's render data keeps a copy; indices it does not hold read the
    // default record.
    RenderSceneData* slot = nullptr;
    const RenderSceneData& data = PrepareRenderSceneData(slot, RenderSceneDataSource());
    ASSERT_EQ(data.probeVolumes.size(), 1u);
    EXPECT_EQ(std::memcmp(&data.GetProbeVolumeRecord(0), &record, sizeof(record)), 0);
    EXPECT_TRUE(IsDefault(data.GetProbeVolumeRecord(-1)));
    EXPECT_TRUE(IsDefault(data.GetProbeVolumeRecord(1)));
    ReleaseRenderSceneData(slot);
    DestroyAndFreeObject(GetDefaultMaterial()); // made for the data's node set-up
}

// Uses the current texture index as a fill counter: it changes once per fill, so an unchanged
// index means that the update left the volume alone. The three volumes have the same box and
// resolution and differ just in refresh mode.
TEST_F(ProxyVolumeTest, RefreshModesDecideWhenTheOtherTextureIsFilled)
{
    MakeSceneProbes();
    LightProbeProxyVolume& every = NewVolume(Vector3f(1, 1, 1));
    MakeCustom(every, Vector3f(1, 1, 1), 2, 2, 2, kProxyVolumeRefreshEveryUpdate);
    LightProbeProxyVolume& automatic = NewVolume(Vector3f(1, 1, 1));
    MakeCustom(automatic, Vector3f(1, 1, 1), 2, 2, 2, kProxyVolumeRefreshAutomatic);
    LightProbeProxyVolume& onRequest = NewVolume(Vector3f(1, 1, 1));
    MakeCustom(onRequest, Vector3f(1, 1, 1), 2, 2, 2, kProxyVolumeRefreshOnRequest);
    std::vector<int32_t> current[3];
    const auto update = [&]
    {
        Manager().Update();
        int i = 0;
        // The order here fixes what current[0], current[1] and current[2] mean in the expectations
        // below.
        for (LightProbeProxyVolume* volume : {&every, &automatic, &onRequest})
            current[i++].push_back(volume->GetCurrentTexture());
    };
    update();
    update();
    // Both volumes move by the same amount before the third update. The automatic one refills at
    // once, while the other keeps its old contents until RequestUpdate, one update later.
    TransformOf(*automatic.GetGameObjectPtr()).SetPosition(Vector3f(1.2f, 1, 1));
    TransformOf(*onRequest.GetGameObjectPtr()).SetPosition(Vector3f(1.2f, 1, 1));
    update();
    onRequest.RequestUpdate();
    update();
    // Each fill flips first: 0 -> 1 -> 0.
    EXPECT_EQ(current[0], (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_EQ(current[1], (std::vector<int32_t>{1, 1, 0, 0})) << "moved: refilled once";
    EXPECT_EQ(current[2], (std::vector<int32_t>{1, 1, 1, 0})) << "only on request";
    EXPECT_NE(every.GetTexture(0), every.GetTexture(1));
    // The record has to follow each flip, or renderers would go on reading the texture that is no
    // longer current.
    EXPECT_EQ(Manager().GetRecords()[0].texture, every.GetTexture(every.GetCurrentTexture())->GetTextureID());
}

// Walks through the reasons for a fill not to happen, from those that disable the manager to one
// that concerns a single volume. In each of them the volume keeps its request, so it is filled as
// soon as the obstacle is gone.
TEST_F(ProxyVolumeTest, NothingIsFilledWithoutSupportProbesOrATexture)
{
    LightProbeProxyVolume& volume = NewVolume();
    MakeCustom(volume, Vector3f(1, 1, 1), 2, 1, 1, kProxyVolumeRefreshAutomatic);
    Manager().Update();
    EXPECT_FALSE(Manager().IsEnabled()) << "no light probes";
    EXPECT_TRUE(volume.GetNeedsUpdate());
    // The record exists even while nothing is filled, so an index handed to a renderer still leads
    // to a valid entry.
    EXPECT_TRUE(IsDefault(Manager().GetRecords()[0]));

    MakeSceneProbes();
    EXPECT_TRUE(IsLightProbeProxyVolumeSupported());
    GetGraphicsCaps().supportsTextureFormat[kTexFormatARGBFloat] = false;
    GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAFloat] = true;
    EXPECT_TRUE(IsLightProbeProxyVolumeSupported()) << "format 20 will do";
    GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAFloat] = false;
    EXPECT_FALSE(IsLightProbeProxyVolumeSupported());
    GetGraphicsCaps().supportsTextureFormat[kTexFormatARGBFloat] = true;
    GetGraphicsCaps().supports3DTextures = false;
    EXPECT_FALSE(IsLightProbeProxyVolumeSupported());
    GetGraphicsCaps().supports3DTextures = true;
    for (const int32_t renderer : {2, 18, 17, 14, 13, 21, 16})
    {
        gfxtest::TestGfxDevice device(renderer);
        SetGfxDeviceForCurrentThread(&device);
        EXPECT_TRUE(IsLightProbeProxyVolumeSupported()) << renderer;
        // The local device dies at the end of this round, so the fixture's device has to be
        // current again before that.
        SetGfxDeviceForCurrentThread(m_Device);
    }
    gfxtest::TestGfxDevice other(4);
    SetGfxDeviceForCurrentThread(&other);
    EXPECT_FALSE(IsLightProbeProxyVolumeSupported());
    Manager().Update();
    EXPECT_FALSE(Manager().IsEnabled());
    SetGfxDeviceForCurrentThread(m_Device);

    // A 12-texel-wide texture on a device without NPOT sizes cannot be made:
    // no fill, the flag stays and the record is the default one.
    volume.SetResolutionX(3);
    GetGraphicsCaps().npotSupport = 0;
    {
        LogCapture log;
        Manager().Update();
        EXPECT_EQ(log.Count("NPOT Texture3D is not supported (12x1x1)"), 2);
    }
    // The device still supports the feature, so the manager stays enabled. The failure belongs to
    // this volume alone.
    EXPECT_TRUE(Manager().IsEnabled());
    EXPECT_TRUE(volume.GetNeedsUpdate());
    EXPECT_EQ(volume.GetTexture(0), nullptr);
    EXPECT_TRUE(IsDefault(Manager().GetRecords()[0]));
    GetGraphicsCaps().npotSupport = 2;
    Manager().Update();
    // Nothing about the volume changed between the two updates. It is filled now because the
    // failed attempt left the flag set.
    EXPECT_FALSE(volume.GetNeedsUpdate());
    EXPECT_FALSE(IsDefault(Manager().GetRecords()[0]));
}

// A renderer set to use a proxy volume takes the one named by its override or the one on its own
// object, and gets -1 if neither is usable. The index points into the manager's records, so it
// must stay right when volumes leave the list.
TEST_F(ProxyVolumeTest, RenderersFindTheirOwnOrTheOverrideVolume)
{
    MakeSceneProbes();
    LightProbeProxyVolume& first = NewVolume();
    LightProbeProxyVolume& second = NewVolume();
    GameObject& own = NewObject("own", "MeshRenderer");
    ASSERT_NE(AddComponentByClassName(own, "LightProbeProxyVolume", nullptr), nullptr);
    MeshRenderer& withOwn = *static_cast<MeshRenderer*>(own.QueryComponentByType(MeshRenderer::GetTypeStatic()));
    MeshRenderer& withOverride = *static_cast<MeshRenderer*>(
        NewObject("other", "MeshRenderer").QueryComponentByType(MeshRenderer::GetTypeStatic()));
    withOverride.GetSettings().lightProbeVolumeOverride = PPtr<GameObject>(second.GetGameObjectPtr());
    for (MeshRenderer* renderer : {&withOwn, &withOverride})
        renderer->GetRecord().SetLightProbeUsage(kLightProbeUsageProxyVolume);
    ASSERT_EQ(Manager().GetVolumes().size(), 3u);

    // Removing the first volume moves the last one into its place.
    first.SetEnabled(false);
    EXPECT_EQ(first.GetVolumeIndex(), -1);
    // Rebuilds the records after the removal, so that there are again as many as there are volumes
    // in the list.
    Manager().Update();
    ASSERT_EQ(Manager().GetRecords().size(), 2u);
    const LightProbeProxyVolume& ownVolume =
        *static_cast<LightProbeProxyVolume*>(own.QueryComponentByType(LightProbeProxyVolume::GetTypeStatic()));
    EXPECT_EQ(ownVolume.GetVolumeIndex(), 0);
    EXPECT_EQ(second.GetVolumeIndex(), 1);
    EXPECT_EQ(Manager().GetVolumeIndex(withOwn, withOwn.GetRecord()), 0);
    EXPECT_EQ(Manager().GetVolumeIndex(withOverride, withOverride.GetRecord()), 1);
    withOverride.GetRecord().SetLightProbeUsage(kLightProbeUsageBlendProbes);
    EXPECT_EQ(Manager().GetVolumeIndex(withOverride, withOverride.GetRecord()), -1) << "usage 1 asks for none";
    withOverride.GetRecord().SetLightProbeUsage(kLightProbeUsageProxyVolume);
    second.SetEnabled(false);
    EXPECT_EQ(Manager().GetVolumeIndex(withOverride, withOverride.GetRecord()), -1) << "a disabled volume";
    // With the override cleared the lookup is left with the renderer's own object, which has no
    // volume.
    withOverride.GetSettings().lightProbeVolumeOverride = PPtr<GameObject>();
    EXPECT_EQ(Manager().GetVolumeIndex(withOverride, withOverride.GetRecord()), -1);
}
