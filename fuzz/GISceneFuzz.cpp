// A scene's realtime GI data loaded by a fresh GI manager. The input starts
// with the scene's lightmap settings as the lightmap_settings target reads
// them (a mode byte: bit 0 the converting reader, bit 1 swapped; a 32-bit
// length; the stored object), then a 32-bit probe count (of the scene's
// light probes, 0..1024) and one 32-bit first probe per probe set of the
// mapping (the light probes' table, three probes each). The rest is cut
// into GI files (a 32-bit length, then the bytes; a length past the end
// takes what is left): "iws.sse", "vis", "caw", "rsc.sse", "rgb", "ecm" of
// each of the mapping's first three systems, then "rpc.sse" and "pos" of
// its first two probe sets, all in a memory file system under the mapping's
// hashes. The manager loads the scene's data, the kit runs one step over
// it. Then the tail: up to eight lights (type, colour, intensity, range,
// spot angle, bounce intensity and position, any values) sent to the kit,
// the ambient mode with its three colours, a terrain chunk entry (first
// system, chunks across and down, the rectangle) whose materials are
// queued, and three frames of the manager's step (no meta pass: materials
// are dropped). The manager clears and goes. ASan watches the kit's writes into
// the atlas textures and the probe buffer; the kit's allocations must all
// have been given back.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tools/gi-data/GIDataWriter.h"

namespace
{
const char* const kFolder = "mem:/scene/GI/level";
const int32_t kMaxProbes = 1024;
const size_t kMaxSystems = 3;
const size_t kMaxProbeSets = 2;
const giwriter::Kind kSystemKinds[6] = {giwriter::Kind::kInputWorkspace, giwriter::Kind::kVisibility,
                                        giwriter::Kind::kClusterAlbedo,  giwriter::Kind::kSystemCore,
                                        giwriter::Kind::kRgbx,           giwriter::Kind::kRegionMap};
const giwriter::Kind kProbeKinds[2] = {giwriter::Kind::kProbeSetCore, giwriter::Kind::kProbePositions};

class CountingAllocator : public Geo::IGeoMemoryAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* label) override
    {
        void* memory = m_Ansi.Allocate(size, alignment, file, line, label);
        if (memory != nullptr)
            ++m_Live;
        return memory;
    }
    void Free(void* memory, const char* file, int line, const char* label) override
    {
        if (memory != nullptr)
            --m_Live;
        m_Ansi.Free(memory, file, line, label);
    }
    std::atomic<int64_t> m_Live{0};

private:
    Geo::AnsiAllocator m_Ansi;
};

CountingAllocator g_Allocator;

void QuietReports(int, const char*)
{
}

void SceneInitialize()
{
    fuzzobjects::Initialize();
    Geo::SetMemoryAllocator(&g_Allocator);
    Geo::SetReportHandler(&QuietReports);
    CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
}

void PutFile(const Hash128& hash, giwriter::Kind kind, const std::vector<uint8_t>& bytes)
{
    const std::string name = giwriter::FileName(hash.hashData.bytes, kind);
    const std::string path = std::string(kFolder) + "/" + name;
    FileSystemEntry(path.substr(0, path.rfind('/')).c_str()).CreateDirectory();
    FileAccessor file;
    uint64_t written = 0;
    FUZZ_CHECK(file.Open(path.c_str(), kFileOpenWrite));
    if (!bytes.empty())
        FUZZ_CHECK(file.Write(bytes.size(), bytes.data(), &written) && written == bytes.size());
    file.Close();
}

std::vector<uint8_t> TakeFile(FuzzInput& input)
{
    return input.TakeBytes(input.Take<uint32_t>());
}

ColorRGBAf TakeColour(FuzzInput& input)
{
    ColorRGBAf c;
    c.r = input.Take<float>();
    c.g = input.Take<float>();
    c.b = input.Take<float>();
    c.a = input.Take<float>();
    return c;
}

// The tail's lights, ambient and terrain rectangle, then three frames.
void RunFrames(FuzzInput& input, EnlightenRuntimeManager& manager, LightmapSettings& settings,
               RenderSettings& render)
{
    Enlighten::IUpdateManager* kit = manager.GetUpdateManager();
    const int lights = input.Take<uint8_t>() % 9;
    for (int i = 0; i < lights; ++i)
    {
        LightRenderData light(kMemTempAlloc);
        light.m_Type = int32_t(input.Take<uint8_t>() % 5);
        light.m_Color = TakeColour(input);
        light.m_FinalColor = light.m_Color;
        light.m_Intensity = input.Take<float>();
        light.m_Range = input.Take<float>();
        light.m_SpotAngle = input.Take<float>();
        light.m_BounceIntensity = input.Take<float>();
        for (int axis = 0; axis < 3; ++axis)
            light.m_LocalToWorld[12 + axis] = input.Take<float>();
        manager.SendLightToKit(Hash128(uint64_t(i), 1), light, kit);
    }
    render.SetAmbientMode(int32_t(input.Take<uint8_t>() % 3));
    render.SetAmbientSkyColor(TakeColour(input));
    render.SetAmbientEquatorColor(TakeColour(input));
    render.SetAmbientGroundColor(TakeColour(input));

    EnlightenSceneMapping& mapping = settings.GetSceneMapping();
    EnlightenTerrainChunksInformation chunks;
    chunks.firstSystemId = int32_t(input.Take<uint8_t>() % 8);
    chunks.numChunksInX = int32_t(input.Take<uint8_t>() % 17);
    chunks.numChunksInY = int32_t(input.Take<uint8_t>() % 17);
    Vector4f rectangle;
    rectangle.x = input.Take<float>();
    rectangle.y = input.Take<float>();
    rectangle.z = input.Take<float>();
    rectangle.w = input.Take<float>();
    mapping.GetTerrainChunks().push_back(chunks);
    mapping.RebuildLookup();
    const dynamic_array<EnlightenSystemInformation>& systems = mapping.GetSystems();
    const dynamic_array<EnlightenRendererInformation>& renderers = mapping.GetRenderers();
    int32_t terrain = 0;
    if (size_t(chunks.firstSystemId) < systems.size() && systems[chunks.firstSystemId].rendererIndex < renderers.size())
        terrain = renderers[systems[chunks.firstSystemId].rendererIndex].renderer.GetInstanceID();
    manager.UpdateGIMaterialsForTerrain(terrain, rectangle);
    manager.UpdateAllGIMaterials();
    for (int frame = 0; frame < 3; ++frame)
    {
        manager.Update();
        if (kit != nullptr)
            kit->Flush();
    }
}
} // namespace

FUZZ_INITIALIZER(SceneInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TypeTree* tree = fuzzobjects::MakeClassTypeTree<LightmapSettings>();
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = TakeFile(input);
    fuzzobjects::TypedObjectHolder<LightmapSettings> settings;
    fuzzobjects::ReadByMode(*settings.object, *tree, stored, mode);
    const int32_t probeCount = int32_t(input.Take<uint32_t>() % uint32_t(kMaxProbes + 1));

    dynamic_array<Hash128> systems(kMemTempAlloc);
    dynamic_array<Hash128> probeSets(kMemTempAlloc);
    settings.object->GetSceneMapping().GetRadiositySystemHashes(systems);
    settings.object->GetSceneMapping().GetProbesetHashes(probeSets);
    fuzzobjects::TypedObjectHolder<LightProbes> probes;
    {
        LightProbeData probeData;
        for (int32_t i = 0; i < probeCount; ++i)
        {
            probeData.m_Positions.push_back(Vector3f(float(i), 0, 0));
            probeData.m_Tetrahedralization.m_HullRays.push_back(Vector3f(0, 1, 0));
        }
        for (size_t i = 0; i < probeSets.size() && i < kMaxProbeSets; ++i)
        {
            ProbeSetIndex entry;
            entry.m_Hash = probeSets[i];
            entry.m_Offset = int32_t(input.Take<uint32_t>());
            entry.m_Size = 3;
            probeData.m_ProbeSets.push_back(entry);
        }
        dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
        baked.resize_initialized(size_t(probeCount));
        probes.object->SetProbeData(probeData, baked, dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
    }
    settings.object->SetLightProbes(probes.object);

    GetFileSystem()->ReleaseMemoryFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
    for (size_t i = 0; i < systems.size() && i < kMaxSystems; ++i)
        for (giwriter::Kind kind : kSystemKinds)
            PutFile(systems[i], kind, TakeFile(input));
    for (size_t i = 0; i < probeSets.size() && i < kMaxProbeSets; ++i)
        for (giwriter::Kind kind : kProbeKinds)
            PutFile(probeSets[i], kind, TakeFile(input));

    SetManagerInContext(kLightmapSettingsSlot, settings.object);
    fuzzobjects::TypedObjectHolder<RenderSettings> render;
    SetManagerInContext(kRenderSettingsSlot, render.object);
    {
        EnlightenRuntimeManager manager;
        manager.LoadSceneGIData(CoreString(kFolder));
        if (Enlighten::IUpdateManager* kit = manager.GetUpdateManager())
        {
            kit->Update();
            kit->Flush();
        }
        // A scene without GI data starts no kit and sizes nothing.
        FUZZ_CHECK(manager.GetUpdateManager() == nullptr || manager.GetProbeOutput().size() == size_t(probeCount));
        RunFrames(input, manager, *settings.object, *render.object);
        manager.Clear();
        FUZZ_CHECK(manager.GetAtlasMap().empty());
    }
    SetManagerInContext(kRenderSettingsSlot, nullptr);
    SetManagerInContext(kLightmapSettingsSlot, nullptr);
    settings.object->SetLightProbes(nullptr);
    FUZZ_CHECK(g_Allocator.m_Live.load() == 0);
    return 0;
}

namespace
{
// A 32 x 32 system of the GI game's atlas.
giwriter::SystemDescription SeedSystem(uint8_t n)
{
    giwriter::SystemDescription d;
    for (int i = 0; i < 16; ++i)
    {
        d.systemGuid[i] = uint8_t(n * 16 + i);
        d.probeSetGuid[i] = uint8_t(0xa0 + i);
    }
    d.outputWidth = 32;
    d.outputHeight = 32;
    d.points = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0};
    d.clusters = 2;
    d.regionWidth = 2;
    d.regionHeight = 2;
    d.regions = {1, 2, 1, 3};
    d.rgbxWidth = 2;
    d.rgbxHeight = 2;
    d.rgbx = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 100, 110, 120, 0};
    d.probes = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    d.visibilityBytes = 24;
    return d;
}

Hash128 HashOf(const uint8_t bytes[16])
{
    Hash128 hash;
    std::memcpy(hash.hashData.bytes, bytes, 16);
    return hash;
}

void AppendFile(std::vector<uint8_t>& input, const std::vector<uint8_t>& bytes)
{
    FuzzAppendValues<uint32_t>(input, {uint32_t(bytes.size())});
    input.insert(input.end(), bytes.begin(), bytes.end());
}

// Two systems in one 64 x 64 atlas at (0, y0) and (32, 0), one probe set of
// four probes at `first`; the second system's "rsc" left out when asked.
std::vector<uint8_t> SeedInput(int32_t y0, int32_t atlasSize, int32_t probeCount, uint32_t first, bool missingCore)
{
    std::vector<uint8_t> stored;
    {
        fuzzobjects::TypedObjectHolder<LightmapSettings> settings;
        EnlightenSceneMapping& mapping = settings.object->GetSceneMapping();
        for (uint8_t n = 0; n < 2; ++n)
        {
            const giwriter::SystemDescription d = SeedSystem(n + 1);
            EnlightenRendererInformation renderer;
            renderer.renderer = PPtr<Object>::FromInstanceID(2 * (n + 1));
            renderer.systemId = n;
            mapping.GetRenderers().push_back(renderer);
            EnlightenSystemInformation system;
            system.rendererIndex = n;
            system.rendererSize = 1;
            system.atlasOffsetX = n == 0 ? 0 : 32;
            system.atlasOffsetY = n == 0 ? y0 : 0;
            system.inputSystemHash = HashOf(d.systemGuid);
            system.radiositySystemHash = system.inputSystemHash;
            mapping.GetSystems().push_back(system);
        }
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = atlasSize;
        atlas.atlasHash = Hash128(1, 2);
        mapping.GetSystemAtlases().push_back(atlas);
        mapping.GetProbesets().push_back(HashOf(SeedSystem(1).probeSetGuid));
        mapping.RebuildLookup();
        settings.object->GetGISettings().m_EnableRealtimeLightmaps = true;
        stored = fuzzobjects::Write(*settings.object);
    }
    std::vector<uint8_t> input = {0};
    AppendFile(input, stored);
    FuzzAppendValues<uint32_t>(input, {uint32_t(probeCount), first});
    for (uint8_t n = 0; n < 2; ++n)
        for (giwriter::Kind kind : kSystemKinds)
            AppendFile(input, missingCore && n == 1 && kind == giwriter::Kind::kSystemCore
                                  ? std::vector<uint8_t>()
                                  : giwriter::Lay(giwriter::ContentOf(SeedSystem(n + 1), kind)).bytes);
    for (giwriter::Kind kind : kProbeKinds)
        AppendFile(input, giwriter::Lay(giwriter::ContentOf(SeedSystem(1), kind)).bytes);
    // A point and a spot light, a grey three-colour ambient, a 2 x 1 terrain
    // over both systems and its whole rectangle.
    input.push_back(2);
    for (uint8_t type : {uint8_t(kLightPoint), uint8_t(kLightSpot)})
    {
        input.push_back(type);
        FuzzAppendValues<float>(input, {1, 0.5f, 0.25f, 1, 2, 10, 45, 1, 0, 1, 0});
    }
    input.push_back(1);
    FuzzAppendValues<float>(input, {0.5f, 0.5f, 0.5f, 1, 0, 1, 0, 1, 0, 0, 1, 1});
    input.insert(input.end(), {0, 2, 1});
    FuzzAppendValues<float>(input, {0, 0, 1, 1});
    return input;
}
} // namespace

// gi_scene: the GI game's scene (two 32 x 32 systems in a 64 x 64 atlas, a
// probe set of four probes), its variant without the second "rsc", a region
// past the atlas's edge, an atlas too small, and the probe set past the
// light probes' end.
void SeedGIScene(const std::filesystem::path& folder)
{
    FuzzSeed(folder, "gi_scene", "game", SeedInput(0, 64, 4, 0, false));
    FuzzSeed(folder, "gi_scene", "missing-rsc", SeedInput(0, 64, 4, 0, true));
    FuzzSeed(folder, "gi_scene", "region-past-edge", SeedInput(40, 64, 4, 0, false));
    FuzzSeed(folder, "gi_scene", "small-atlas", SeedInput(0, 16, 4, 0, false));
    FuzzSeed(folder, "gi_scene", "probes-past-end", SeedInput(0, 64, 4, 2, false));
}
FUZZ_SEEDS(SeedGIScene)
