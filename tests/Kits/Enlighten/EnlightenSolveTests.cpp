// The stand-in solve on the caller's thread: output regions in both
// irradiance forms, pending counts, probe output, environments, lights and
// the input-lighting copy. The output case also writes its regions and probe
// output under $ORVEX_TEST_TMP for gi_kit_solve_check.py.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/Enlighten/EnlightenTestSupport.h"
#include "Support/Scratch.h"

using namespace Enlighten;

namespace
{
// A system that counts its outputs steps.
class CountingSystem : public CpuSystem
{
public:
    void UpdateOutputs() override
    {
        // Counts output steps apart from solves, then lets the base class do the work, so the
        // output under test is the kit's own.
        ++m_OutputUpdates;
        CpuSystem::UpdateOutputs();
    }
    int m_OutputUpdates = 0;
};

// AllocateSystem takes its systems from CreateSystem, so this override is what makes them
// CountingSystem objects and the downcast in AddSystem valid.
class CountingManager : public CpuUpdateManager
{
public:
    explicit CountingManager(const UpdateManagerProperties& properties) : CpuUpdateManager(properties) {}
    CpuSystem* CreateSystem() override { return new ("CountingSystem") CountingSystem(); }
};

// Fills every float of the fixture's environment buffer, so the mean equals this value in each
// channel whatever the weighting of the texels.
const float kEnvironment = 0.214f;

class KitSolve : public gikit::KitTest
{
protected:
    void SetUp() override
    {
        gikit::KitTest::SetUp();
        m_Manager = new ("CountingManager") CountingManager(UpdateManagerProperties());
        // Six faces of 8 x 8 texels with four floats each.
        m_EnvironmentBuffer.assign(6 * 8 * 8 * 4, kEnvironment);
    }
    void TearDown() override
    {
        // The manager goes before the blocks in m_Memory because its systems were handed pointers
        // to buffers in them. The base TearDown comes last, after everything has been given back.
        m_Manager->Release();
        for (void* memory : m_Memory)
            GEO_ALIGNED_FREE(memory, "test memory");
        gikit::KitTest::TearDown();
    }
    // The block stays allocated until TearDown, so buffers built in it can be passed to commands
    // without the test keeping track of them.
    void* Memory(uint32_t bytes)
    {
        m_Memory.push_back(GEO_ALIGNED_MALLOC(bytes, 16, "test memory"));
        return m_Memory.back();
    }
    // A registered system of the given output size with its solution space
    // over two textures (irradiance of the given type, then directionality)
    // at the destinations given.
    CountingSystem* AddSystem(uint64_t id, int32_t width, int32_t height, int32_t type, void* irradiance,
                              void* directionality, int32_t rowBytes)
    {
        CpuSystem* system = m_Manager->AllocateSystem(Workspace(Guid(id), 4), nullptr, 1);
        EXPECT_NE(system, nullptr);
        EXPECT_TRUE(m_Manager->AddSystem(system));
        // The textures write straight into the caller's memory, rowBytes apart from row to row, so
        // that memory must outlive the solution space. Each adds its releases to m_Released.
        IGpuTexture* outputs[2] = {gikit::NewBufferTexture(irradiance, rowBytes, type, &m_Released),
                                   gikit::NewBufferTexture(directionality, rowBytes, 3, &m_Released)};
        // The irradiance format has to follow the texture type, since the tests decode the texels
        // according to that type.
        SolutionSpace* space = AllocateSystemSolutionSpace(
            Core(Guid(id), width, height), outputs,
            type == kOutputTextureTypeRgb9e5 ? kIrradianceFormatRgb9e5 : kIrradianceFormatRgbm);
        EXPECT_NE(space, nullptr);
        system->SetSolutionSpaces(space);
        // The command finds its system by GUID and does nothing for a GUID the manager does not
        // hold, so AddSystem must have run first.
        m_Manager->EnqueueCommand(
            SystemGuidCommand<Geo::GeoGuid>(Guid(id), &CpuSystem::SetEnvironmentGuid, EnvironmentGuid()));
        return static_cast<CountingSystem*>(system);
    }
    // One fixed key shared by the systems, the probe set and the environment updates, which is
    // what ties them together.
    Geo::GeoGuid EnvironmentGuid()
    {
        Geo::GeoGuid guid;
        guid.B = 8;
        return guid;
    }
    // Sends albedo and emission through the material buffers.
    void SendMaterials(uint64_t id, const uint8_t albedo[3], const ColourRGBA& emission)
    {
        ClusterAlbedoWorkspaceMaterialData* materials = MaterialData(4);
        InputWorkspace* workspace = Workspace(Guid(id), 4);
        DynamicMaterialWorkspace* dynamic =
            CreateDynamicMaterialWorkspace(materials, Memory(CalcDynamicMaterialWorkspaceSize(materials)));
        AlbedoBuffer* albedoBuffer = CreateAlbedoBuffer(workspace, Memory(CalcAlbedoBufferSize(workspace)));
        EmissiveBuffer* emissiveBuffer = CreateEmissiveBuffer(workspace, Memory(CalcEmissiveBufferSize(workspace)));
        // With a single texel the mean is the colour itself, so the caller's albedo arrives
        // unaveraged.
        uint8_t pixels[4] = {albedo[0], albedo[1], albedo[2], 255};
        // A black image leaves no emission from the texture, so the buffer ends up holding just
        // the dynamic colour set below.
        uint8_t black[4] = {0, 0, 0, 0};
        ASSERT_TRUE(InitialiseAlbedoBufferFromTexture(dynamic, materials, {pixels, 1, 1, 4}, 1, albedoBuffer));
        ASSERT_TRUE(InitialiseEmissiveBufferFromTexture(dynamic, materials, {black, 1, 1, 4},
                                                        kEmissiveFixedPointMaximum, 1, emissiveBuffer));
        // The material has to be dynamic before it takes a colour, and the colour reaches the
        // buffer only through UpdateEmissiveBuffer.
        ASSERT_TRUE(InitialiseMaterialEmissiveAsDynamic(dynamic, materials, Guid(500 + id), {}, {}, nullptr));
        ASSERT_TRUE(SetMaterialEmissiveColour(dynamic, materials, Guid(500 + id), {}, {}, emission, nullptr));
        ASSERT_TRUE(UpdateAlbedoBuffer(dynamic, materials, albedoBuffer));
        ASSERT_TRUE(UpdateEmissiveBuffer(dynamic, materials, emissiveBuffer));
        AlbedoInput input;
        // The input carries pointers, not contents. The buffers come from Memory and so remain
        // valid through the later updates.
        input.m_Albedo = albedoBuffer;
        input.m_Emissive = emissiveBuffer;
        m_Manager->EnqueueCommand(SystemGuidCommand<AlbedoInput>(Guid(id), &CpuSystem::SetAlbedoInput, input));
    }

    CountingManager* m_Manager = nullptr;
    std::vector<float> m_EnvironmentBuffer;
    std::vector<void*> m_Memory;
    int m_Released = 0;
};

// The fourth byte scales the other three: a channel of 255 with a multiplier of 255 gives
// kRgbmRange, and a multiplier of 0 gives black.
float DecodeRgbm(const uint8_t* texel, int channel)
{
    return texel[channel] / 255.0f * texel[3] / 255.0f * kRgbmRange;
}

TEST_F(KitSolve, OutputRegionsHoldAlbedoTimesEnvironmentPlusEmission)
{
    // atlas of 16 x 8 texels: system 1 at (0, 0), system 2 at (8, 2), both 4 x 4
    const int32_t kAtlasWidth = 16, kAtlasHeight = 8, kRowBytes = kAtlasWidth * 4;
    const uint8_t kAlbedo1[3] = {255, 255, 255};
    ColourRGBA emission2;
    emission2.r = 1.5f;
    emission2.g = 0.75f;
    emission2.b = 0.25f;
    for (int32_t type : {kOutputTextureTypeRgb9e5, kOutputTextureTypeRgbm})
    {
        // The fill byte 0xcd marks untouched memory, so a write outside the two regions can be
        // seen.
        std::vector<uint8_t> irradiance(kRowBytes * kAtlasHeight, 0xcd), directionality(irradiance);
        CountingSystem* one = AddSystem(1, 4, 4, type, irradiance.data(), directionality.data(), kRowBytes);
        // Row 2, column 8 starts at byte 2 * 64 + 8 * 4 = 160. Passing the atlas stride keeps the
        // system's rows lined up inside the shared image.
        CountingSystem* two = AddSystem(2, 4, 4, type, irradiance.data() + 2 * kRowBytes + 8 * 4,
                                        directionality.data() + 2 * kRowBytes + 8 * 4, kRowBytes);
        // albedo means (0.5, 0.25, 1.0) through the 2 x 2 rule and (0, 0, 0) with emission
        SendMaterials(1, kAlbedo1, ColourRGBA());
        const uint8_t kAlbedo2[3] = {0, 0, 0};
        SendMaterials(2, kAlbedo2, emission2);
        // An ASSERT inside SendMaterials leaves only that helper, so the test has to check for a
        // failure itself before it goes on.
        ASSERT_FALSE(HasFailure());
        m_Manager->UpdateEnvironmentInfo(EnvironmentGuid(), 8, m_EnvironmentBuffer.data());
        // the 1 x 1 albedo image above is white; scale system 1 to (0.5, 0.25, 1.0) through a 2 x 2 image
        {
            ClusterAlbedoWorkspaceMaterialData* materials = MaterialData(1);
            InputWorkspace* workspace = Workspace(Guid(1), 4);
            DynamicMaterialWorkspace* dynamic =
                CreateDynamicMaterialWorkspace(materials, Memory(CalcDynamicMaterialWorkspaceSize(materials)));
            AlbedoBuffer* albedo = CreateAlbedoBuffer(workspace, Memory(CalcAlbedoBufferSize(workspace)));
            // Red sums to 510 over four texels, a mean of 127.5 or 0.5 of 255; green sums to 255,
            // a mean of 63.75 or 0.25.
            const uint8_t pixels[16] = {127, 63, 255, 0, 128, 64, 255, 0, 127, 64, 255, 0, 128, 64, 255, 0};
            ASSERT_TRUE(InitialiseAlbedoBufferFromTexture(dynamic, materials, {pixels, 2, 2, 8}, 1, albedo));
            AlbedoInput input;
            input.m_Albedo = albedo;
            // Replaces the albedo input sent earlier for system 1. Both commands come before
            // Update, so the only solve uses this one.
            m_Manager->EnqueueCommand(SystemGuidCommand<AlbedoInput>(Guid(1), &CpuSystem::SetAlbedoInput, input));
        }
        m_Manager->Update();

        // System 1 reflects the environment without emission: 0.5 * 0.214 = 0.107 in red. System 2
        // has a black albedo, so just its emission is left.
        const float expected[2][3] = {{0.5f * kEnvironment, 0.25f * kEnvironment, 1.0f * kEnvironment},
                                      {1.5f, 0.75f, 0.25f}};
        for (int32_t y = 0; y < kAtlasHeight; ++y)
            for (int32_t x = 0; x < kAtlasWidth; ++x)
            {
                int region = (x < 4 && y < 4) ? 0 : (x >= 8 && x < 12 && y >= 2 && y < 6) ? 1 : -1;
                const uint8_t* texel = irradiance.data() + y * kRowBytes + x * 4;
                const uint8_t* direction = directionality.data() + y * kRowBytes + x * 4;
                if (region < 0)
                {
                    EXPECT_EQ(texel[0], 0xcd) << "outside the regions at " << x << ", " << y;
                    EXPECT_EQ(direction[3], 0xcd);
                    continue;
                }
                for (int c = 0; c < 3; ++c)
                {
                    float value;
                    if (type == kOutputTextureTypeRgb9e5)
                    {
                        uint32_t packed;
                        // Copied because the texel is a byte pointer and the packed form is one
                        // 32-bit word.
                        std::memcpy(&packed, texel, 4);
                        value = gikit::DecodeRgb9e5Channel(packed, c);
                    }
                    else
                        value = DecodeRgbm(texel, c);
                    // one step of the shared exponent, or of the multiplier's range
                    float largest = std::max(expected[region][0], std::max(expected[region][1], expected[region][2]));
                    // In RGB9E5 the largest channel has a mantissa of at least 256, so one step is
                    // at most largest / 256, and the smaller channels share that step. In RGBM the
                    // multiplier can be up to one step of kRgbmRange / 255 above the largest
                    // value, and a channel step is 1 / 255 of that scale.
                    float tolerance = type == kOutputTextureTypeRgb9e5 ? largest / 256.0f
                                                                       : (largest + kRgbmRange / 255.0f) / 255.0f;
                    EXPECT_NEAR(value, expected[region][c], tolerance) << "type " << type << " channel " << c;
                }
                const uint8_t kFlat[4] = {128, 128, 255, 255};
                // Both regions hold the same four bytes, whatever their albedo or emission.
                EXPECT_EQ(std::memcmp(direction, kFlat, 4), 0);
            }
        for (CountingSystem* system : {one, two})
        {
            // One Update gives each system exactly one output step and uses up its pending count.
            EXPECT_EQ(system->m_OutputUpdates, 1);
            EXPECT_EQ(system->GetPendingUpdateCount(), 0);
            EXPECT_TRUE(system->GetSolutionSpace()->IsOutputWritten(0));
            EXPECT_TRUE(system->GetSolutionSpace()->IsOutputWritten(1));
            EXPECT_TRUE(system->GetSolutionSpace()->HoldsOutput());
        }

        // The type is part of the name, so the second pass does not overwrite the first. The file
        // holds four 32-bit integers and then the raw rows, 16 + 512 bytes. If it cannot be
        // opened, the test goes on without it.
        std::string name = testsupport::TestTempFolder() + "/gi-kit-solve-" + std::to_string(type) + ".bin";
        if (FILE* file = std::fopen(name.c_str(), "wb"))
        {
            int32_t header[4] = {type, kAtlasWidth, kAtlasHeight, kRowBytes};
            std::fwrite(header, sizeof(header), 1, file);
            std::fwrite(irradiance.data(), irradiance.size(), 1, file);
            std::fclose(file);
        }
        SolutionSpace* spaces[2] = {one->GetSolutionSpace(), two->GetSolutionSpace()};
        // The spaces are released and the systems removed so that the next pass can register GUIDs
        // 1 and 2 again over new atlas memory.
        m_Manager->ReleaseSystemSolutionSpaces(spaces, 2);
        m_Manager->RemoveSystem(Guid(1), 0);
        m_Manager->RemoveSystem(Guid(2), 0);
        EXPECT_FALSE(m_Manager->HasSystem(Guid(1)));
    }
    // Two formats, two systems, two outputs, and a texture and an updater for each output make 16.
    EXPECT_EQ(m_Released, 2 * 2 * 2 * 2) << "every output texture and updater released";
}

TEST_F(KitSolve, PendingCountsAndForceUpdate)
{
    // Each system gets 64 bytes and uses 16 of them, 2 rows of 8. Both outputs share the same
    // memory because this test looks at counts and never at texels.
    std::vector<uint8_t> atlas(4 * 4 * 4 * 3);
    CountingSystem* systems[3];
    for (int i = 0; i < 3; ++i)
        systems[i] = AddSystem(10 + i, 2, 2, kOutputTextureTypeRgbm, atlas.data() + 64 * i, atlas.data() + 64 * i, 8);
    m_Manager->Update();
    for (CountingSystem* system : systems)
        ASSERT_EQ(system->GetSolveCount(), 1) << "a new environment makes every system pending";

    int64_t steps = GetKitStatistics().m_Steps;
    // Only the middle system is made pending, so the loop must end after a single step and leave
    // its neighbours at one solve.
    systems[1]->SetPendingUpdateCount(1);
    while (systems[1]->GetPendingUpdateCount() > 0)
        m_Manager->Update();
    EXPECT_EQ(GetKitStatistics().m_Steps, steps + 1);
    EXPECT_EQ(systems[0]->GetSolveCount(), 1);
    EXPECT_EQ(systems[1]->GetSolveCount(), 2);

    m_Manager->Update();
    EXPECT_EQ(systems[2]->GetSolveCount(), 1) << "nothing pending, nothing solved";
    // The argument -1 reaches all three systems. The middle one then has 1 + 1 + 1 = 3 output
    // steps and the others 2.
    m_Manager->ForceUpdate(-1);
    m_Manager->Update();
    for (CountingSystem* system : systems)
        EXPECT_EQ(system->m_OutputUpdates, system == systems[1] ? 3 : 2);
}

TEST_F(KitSolve, ProbeOutputIsTheEnvironmentMeanAsDc)
{
    const int32_t kProbes = 3;
    // A probe takes 27 floats, nine for each of three colour channels. The extra float at the end
    // stays at -1 unless something writes past the last probe.
    std::vector<float> output(kProbes * 27 + 1, -1.0f);
    RadProbeSetCore* core = ProbeCore(Guid(40), kProbes);
    // 27 floats are 108 bytes, so three probes need 324. One byte less is refused before a probe
    // set exists.
    EXPECT_EQ(m_Manager->AllocateProbeSet(core, 0, nullptr, 9, output.data(), kProbes * 108 - 1), nullptr);
    EXPECT_TRUE(gikit::Reported("output of 323 bytes for 3 probes"));
    CpuProbeSet* probeSet = m_Manager->AllocateProbeSet(core, 0, nullptr, 9, output.data(), kProbes * 108);
    ASSERT_NE(probeSet, nullptr);
    ASSERT_TRUE(m_Manager->AddProbeSet(probeSet));
    m_Manager->EnqueueCommand(
        ProbeSetGuidCommand<Geo::GeoGuid>(Guid(40), &CpuProbeSet::SetEnvironmentGuid, EnvironmentGuid()));
    m_Manager->UpdateEnvironmentInfo(EnvironmentGuid(), 8, m_EnvironmentBuffer.data());
    m_Manager->Update();
    EXPECT_EQ(probeSet->GetOutputCounter(), 1);
    // Only entries 0, 9 and 18 of a probe, the first of each channel's nine, are non-zero. A
    // uniform environment gives 0.214 / 0.2820948, about 0.7586, there.
    for (int32_t i = 0; i < kProbes * 27; ++i)
        EXPECT_FLOAT_EQ(output[i], i % 9 == 0 ? kEnvironment / 0.2820948f : 0.0f) << i;
    EXPECT_EQ(output[kProbes * 27], -1.0f) << "nothing beyond the probes";

    std::string name = testsupport::TestTempFolder() + "/gi-kit-probes.bin";
    if (FILE* file = std::fopen(name.c_str(), "wb"))
    {
        // The header gives the probe count and the environment value, and the 81 output floats
        // follow without the guard float.
        float header[2] = {float(kProbes), kEnvironment};
        std::fwrite(header, sizeof(header), 1, file);
        std::fwrite(output.data(), sizeof(float), kProbes * 27, file);
        std::fclose(file);
    }

    m_Manager->UpdateAll();
    m_Manager->Update();
    EXPECT_EQ(probeSet->GetOutputCounter(), 2);
    m_Manager->RemoveProbeSet(Guid(40), 0);
    // The buffer is refilled after the removal, so a late write by the removed probe set could not
    // be mistaken for its earlier output. The solve count stays at 2 as well.
    std::fill(output.begin(), output.end(), -1.0f);
    m_Manager->UpdateAll();
    m_Manager->Update();
    EXPECT_EQ(output[0], -1.0f) << "a removed probe set writes nothing";
    EXPECT_EQ(GetKitStatistics().m_ProbeSetSolves, 2);
}

TEST_F(KitSolve, EnvironmentMeanRemovalAndUpdateAll)
{
    // 384 texels of N = 8 with a varying red channel: the mean is their mean
    std::vector<float> buffer(6 * 8 * 8 * 4, 0.0f);
    double sum = 0.0;
    for (int t = 0; t < 384; ++t)
    {
        // Red cycles through 0 to 0.75 and sums to 143.625 over 384 texels, a mean of about 0.374.
        // The 9.0 in the fourth float would show up if it were mixed into a colour.
        buffer[t * 4] = float(t % 7) * 0.125f;
        buffer[t * 4 + 3] = 9.0f;
        sum += buffer[t * 4];
    }
    std::vector<uint8_t> atlas(2 * 2 * 4);
    CountingSystem* system = AddSystem(20, 1, 1, kOutputTextureTypeRgb9e5, atlas.data(), atlas.data() + 8, 4);
    // With a white albedo and no emission, the output texel is the environment mean itself.
    const uint8_t kWhite[3] = {255, 255, 255};
    SendMaterials(20, kWhite, ColourRGBA());
    m_Manager->UpdateEnvironmentInfo(EnvironmentGuid(), 8, buffer.data());
    m_Manager->Update();
    uint32_t packed;
    std::memcpy(&packed, atlas.data(), 4);
    EXPECT_NEAR(gikit::DecodeRgb9e5Channel(packed, 0), sum / 384.0, 1.0 / 256.0);
    EXPECT_EQ(gikit::DecodeRgb9e5Channel(packed, 1), 0.0f);

    // Removal makes the system pending again, so the next Update solves it without an environment
    // and the old light goes to zero.
    m_Manager->RemoveEnvironment(EnvironmentGuid());
    m_Manager->Update();
    EXPECT_EQ(system->GetSolveCount(), 2) << "the removal marks the environment's systems";
    std::memcpy(&packed, atlas.data(), 4);
    EXPECT_EQ(gikit::DecodeRgb9e5Channel(packed, 0), 0.0f);

    // A resolution of 0 is reported and refused and does not count as an update, which is why
    // m_EnvironmentUpdates is still 1 below.
    m_Manager->UpdateEnvironmentInfo(EnvironmentGuid(), 0, buffer.data());
    EXPECT_TRUE(gikit::Reported("face resolution 0"));
    m_Manager->UpdateAll();
    m_Manager->Update();
    EXPECT_EQ(system->GetSolveCount(), 3);
    KitStatistics statistics = GetKitStatistics();
    EXPECT_EQ(statistics.m_EnvironmentUpdates, 1);
    EXPECT_EQ(statistics.m_EnvironmentRemovals, 1);
    EXPECT_EQ(statistics.m_AlbedoInputs, 1);
}

TEST_F(KitSolve, LightsAreHeldByKey)
{
    SpotLight spot;
    PointLight point;
    DirectionalLight directional;
    EXPECT_EQ(directional.m_Reserved2, -1);
    LightDescriptor light;
    light.m_Key = Guid(1);
    light.m_Record = &spot;
    m_Manager->AddOrUpdateLight(light);
    light.m_Key = Guid(2);
    light.m_Record = &point;
    m_Manager->AddOrUpdateLight(light);
    // The key is still Guid(2), so the directional light takes the point light's place: three
    // lights have been added but two are held.
    light.m_Record = &directional;
    m_Manager->AddOrUpdateLight(light);
    EXPECT_EQ(GetKitStatistics().m_LightsHeld, 2) << "a held key is replaced";
    // An unknown key removes nothing, yet the command is still counted, hence two remove commands
    // for one light removed.
    m_Manager->RemoveLight(Guid(99));
    EXPECT_EQ(GetKitStatistics().m_LightsHeld, 2);
    m_Manager->RemoveLight(Guid(1));
    KitStatistics statistics = GetKitStatistics();
    EXPECT_EQ(statistics.m_LightsHeld, 1);
    EXPECT_EQ(statistics.m_LightsAddedByKind[kLightSpot], 1);
    EXPECT_EQ(statistics.m_LightsAddedByKind[kLightPoint], 1);
    EXPECT_EQ(statistics.m_LightsAddedByKind[kLightDirectional], 1);
    EXPECT_EQ(statistics.m_CommandsByKind[kCommandLight], 3);
    EXPECT_EQ(statistics.m_CommandsByKind[kCommandRemoveLight], 2);
}

TEST_F(KitSolve, InputLightingCopyGivesLitPoints)
{
    std::vector<uint8_t> atlas(16);
    AddSystem(30, 1, 1, kOutputTextureTypeRgbm, atlas.data(), atlas.data() + 8, 4);
    const uint8_t kAlbedo[3] = {255, 0, 51};
    SendMaterials(30, kAlbedo, ColourRGBA());
    m_Manager->UpdateEnvironmentInfo(EnvironmentGuid(), 8, m_EnvironmentBuffer.data());
    m_Manager->Update();

    InputLightingBuffer* copy = nullptr;
    InputLightingCopy request;
    // The command stores the address of a newly allocated buffer here. The request goes by GUID,
    // so one for a system that is not held leaves the pointer null.
    request.m_Destination = &copy;
    m_Manager->EnqueueCommand(SystemGuidCommand<InputLightingCopy>(Guid(31), &CpuSystem::CopyInputLighting, request));
    EXPECT_EQ(copy, nullptr) << "a GUID the kit does not hold does nothing";
    m_Manager->EnqueueCommand(SystemGuidCommand<InputLightingCopy>(Guid(30), &CpuSystem::CopyInputLighting, request));
    // The copy is there as soon as EnqueueCommand returns, with no Update in between.
    ASSERT_NE(copy, nullptr);
    // The workspace must have as many points as the lighting holds, since a mismatch is refused.
    InputWorkspace* workspace = Workspace(Guid(30), 4);
    InputWorkspaceLitDebugPoint lit;
    ASSERT_TRUE(GetInputWorkspaceLitDebugPoint(workspace, &lit, 3, copy));
    EXPECT_EQ(lit.m_Position.x, 3.0f);
    // Each channel is albedo times environment: 255 gives 0.214, 0 gives 0, and 51 gives 0.2 *
    // 0.214 = 0.0428.
    EXPECT_NEAR(lit.m_Colour.x, kEnvironment, 1e-6f);
    EXPECT_EQ(lit.m_Colour.y, 0.0f);
    EXPECT_NEAR(lit.m_Colour.z, 0.2f * kEnvironment, 1e-6f);
    // The caller owns the copy and has to free it.
    GEO_ALIGNED_FREE(copy, "inputBuffer");
}
} // namespace
