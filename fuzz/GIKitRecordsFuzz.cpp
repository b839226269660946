// The realtime GI kit's readers of the engine's records. The first byte
// picks the reader (mod 5); the rest is its input:
//   0: an RGBX texture stream (bit 3 of the head: the stream's length is
//      passed, else -1). A loaded texture's texels fit in the input, and its
//      written form loads back to the same texels.
//   1: block 1 of an input workspace. A parsed point count n has 4 + 24 n
//      bytes in the block; the debug points 0..n-1 read, n does not; a system
//      allocates exactly when the block parses.
//   2: block 1 of a cluster albedo workspace: the sizes are 0 exactly when
//      the block is shorter than 4 bytes or its count negative.
//   3: the header of a system core: a size in 1..4096 gives a solution space.
//   4: the header of a probe-set core: a probe set allocates with an output
//      of probe count x 108 bytes (counts up to 4096) and is refused one byte
//      less.

#include <cstring>
#include <vector>

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
Geo::AnsiAllocator g_Allocator;

void QuietReports(int, const char*)
{
}

void KitInitialize()
{
    FuzzInitialize();
    Geo::SetMemoryAllocator(&g_Allocator);
    Geo::SetReportHandler(&QuietReports);
}

Enlighten::DataBlock BlockOf(std::vector<uint8_t>& bytes)
{
    Enlighten::DataBlock block;
    block.m_Data = bytes.empty() ? nullptr : bytes.data();
    block.m_Length = int32_t(bytes.size());
    return block;
}

void FuzzRgbx(uint8_t head, const std::vector<uint8_t>& bytes)
{
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    FUZZ_CHECK(texture != nullptr);
    Geo::GeoMemoryInputStream stream(bytes.data(), bytes.size());
    if (texture->Load(&stream, (head & 8) != 0 ? int64_t(bytes.size()) : -1))
    {
        const size_t texels = size_t(texture->GetWidth()) * size_t(texture->GetHeight()) * 4;
        FUZZ_CHECK(texture->GetWidth() > 0 && texture->GetHeight() > 0);
        FUZZ_CHECK(texels + 24 <= bytes.size());
        std::vector<uint8_t> written(texture->Write(nullptr, 0));
        FUZZ_CHECK(texture->Write(written.data(), written.size()) == written.size());
        Geo::GeoRGBXTexture* again = Geo::GeoRGBXTexture::Create();
        Geo::GeoMemoryInputStream back(written.data(), written.size());
        FUZZ_CHECK(again->Load(&back, int64_t(written.size())));
        FUZZ_CHECK(std::memcmp(again->GetPixels(), texture->GetPixels(), texels) == 0);
        again->Release();
    }
    else
        FUZZ_CHECK(texture->GetPixels() == nullptr);
    texture->Release();
}

void FuzzInputWorkspace(std::vector<uint8_t>& bytes)
{
    Enlighten::InputWorkspace workspace = {};
    workspace.m_Blocks[0] = BlockOf(bytes);
    const int32_t count = Enlighten::GetNumberOfPointsInInputWorkspace(&workspace);
    Enlighten::CpuUpdateManager* manager =
        new ("fuzz manager") Enlighten::CpuUpdateManager(Enlighten::UpdateManagerProperties());
    Enlighten::CpuSystem* system = manager->AllocateSystem(&workspace, nullptr, 1);
    FUZZ_CHECK((system != nullptr) == (count >= 0));
    if (count >= 0)
    {
        FUZZ_CHECK(4 + 24 * int64_t(count) <= int64_t(bytes.size()));
        Enlighten::InputWorkspaceDebugPoint point;
        for (int32_t i = 0; i < count && i < 64; ++i)
            FUZZ_CHECK(Enlighten::GetInputWorkspaceDebugPoint(&workspace, &point, i));
        FUZZ_CHECK(!Enlighten::GetInputWorkspaceDebugPoint(&workspace, &point, count));
        FUZZ_CHECK(Enlighten::CalcAlbedoBufferSize(&workspace) > 0);
        FUZZ_CHECK(manager->AddSystem(system));
        system->SetPendingUpdateCount(1);
        manager->Update();
        FUZZ_CHECK(system->GetSolveCount() == 1);
    }
    else
        FUZZ_CHECK(Enlighten::CalcEmissiveBufferSize(&workspace) == 0);
    manager->Release();
}

void FuzzMaterialData(std::vector<uint8_t>& bytes)
{
    Enlighten::ClusterAlbedoWorkspaceMaterialData data = {};
    data.m_Blocks[0] = BlockOf(bytes);
    int32_t clusters = -1;
    if (bytes.size() >= 4)
        std::memcpy(&clusters, bytes.data(), 4);
    const uint32_t size = Enlighten::CalcDynamicMaterialWorkspaceSize(&data);
    FUZZ_CHECK((size == 0) == (clusters < 0));
    FUZZ_CHECK((Enlighten::CalcMaterialGuidsLookupWorkspaceSize(&data) == 0) == (clusters < 0));
    if (size > 0)
    {
        std::vector<uint8_t> memory(size + 16);
        void* aligned = memory.data() + (16 - reinterpret_cast<uintptr_t>(memory.data()) % 16) % 16;
        FUZZ_CHECK(Enlighten::CreateDynamicMaterialWorkspace(&data, aligned) != nullptr);
    }
}

void FuzzSystemCore(const std::vector<uint8_t>& bytes)
{
    Enlighten::RadSystemCore core = {};
    if (!bytes.empty())
        std::memcpy(core.m_Header, bytes.data(), std::min(bytes.size(), sizeof(core.m_Header)));
    int32_t width = 0, height = 0;
    const bool sized = Enlighten::GetTextureSize(&core, 1, &width, &height);
    FUZZ_CHECK(!sized || (width >= 1 && width <= 4096 && height >= 1 && height <= 4096));
    Enlighten::SolutionSpace* space =
        Enlighten::AllocateSystemSolutionSpace(&core, nullptr, Enlighten::kIrradianceFormatRgbm);
    FUZZ_CHECK((space != nullptr) == sized);
    if (space != nullptr)
    {
        FUZZ_CHECK(space->GetWidth() == width && space->GetHeight() == height);
        FUZZ_CHECK(!space->HoldsOutput());
        Enlighten::ReleaseSolutionSpace(space);
    }
}

void FuzzProbeSetCore(const std::vector<uint8_t>& bytes)
{
    Enlighten::RadProbeSetCore core = {};
    if (!bytes.empty())
        std::memcpy(core.m_Header, bytes.data(), std::min(bytes.size(), sizeof(core.m_Header)));
    const int32_t count = Enlighten::GetProbeCount(&core);
    if (count < 0 || count > 4096)
        return;
    std::vector<float> output(size_t(count) * 27 + 1);
    Enlighten::CpuUpdateManager* manager =
        new ("fuzz manager") Enlighten::CpuUpdateManager(Enlighten::UpdateManagerProperties());
    const size_t bytesNeeded = size_t(count) * 108;
    if (count > 0)
        FUZZ_CHECK(manager->AllocateProbeSet(&core, 0, nullptr, 9, output.data(), bytesNeeded - 1) == nullptr);
    Enlighten::CpuProbeSet* probeSet = manager->AllocateProbeSet(&core, 0, nullptr, 9, output.data(), bytesNeeded);
    FUZZ_CHECK(probeSet != nullptr && probeSet->GetProbeCount() == count);
    FUZZ_CHECK(manager->AddProbeSet(probeSet));
    manager->Update();
    FUZZ_CHECK(probeSet->GetOutputCounter() == 1);
    manager->Release();
}
} // namespace

FUZZ_INITIALIZER(KitInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t head = input.Take<uint8_t>();
    std::vector<uint8_t> rest = input.TakeRest();
    switch (head % 5)
    {
        case 0: FuzzRgbx(head, rest); break;
        case 1: FuzzInputWorkspace(rest); break;
        case 2: FuzzMaterialData(rest); break;
        case 3: FuzzSystemCore(rest); break;
        default: FuzzProbeSetCore(rest); break;
    }
    return 0;
}

// The seeds: a 2 x 2 RGBX texture (both length modes), a workspace block of
// three points, a cluster block, a system core of 8 x 4 texels and a probe-set
// core of two probes.
namespace
{
template<class T>
void Append(std::vector<uint8_t>& bytes, T value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}
} // namespace

void SeedGIKitRecords(const std::filesystem::path& folder)
{
    Geo::SetMemoryAllocator(&g_Allocator);
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    texture->Resize(2, 2);
    for (int i = 0; i < 16; ++i)
        texture->GetPixels()[i] = uint8_t(i * 13);
    std::vector<uint8_t> form(texture->Write(nullptr, 0));
    texture->Write(form.data(), form.size());
    texture->Release();
    FuzzSeed(folder, "gi_kit_records", "rgbx", FuzzWith(0, form));
    FuzzSeed(folder, "gi_kit_records", "rgbx-length", FuzzWith(8 * 5, form));

    std::vector<uint8_t> points;
    Append<int32_t>(points, 3);
    for (int i = 0; i < 18; ++i)
        Append<float>(points, float(i));
    FuzzSeed(folder, "gi_kit_records", "points", FuzzWith(1, points));
    std::vector<uint8_t> clusters;
    Append<int32_t>(clusters, 12);
    FuzzSeed(folder, "gi_kit_records", "clusters", FuzzWith(2, clusters));
    std::vector<uint8_t> core(16, 0x11);
    Append<int32_t>(core, 8);
    Append<int32_t>(core, 4);
    FuzzSeed(folder, "gi_kit_records", "system-core", FuzzWith(3, core));
    std::vector<uint8_t> probes(16, 0x22);
    Append<int32_t>(probes, 2);
    FuzzSeed(folder, "gi_kit_records", "probe-set-core", FuzzWith(4, probes));
}
FUZZ_SEEDS(SeedGIKitRecords)
