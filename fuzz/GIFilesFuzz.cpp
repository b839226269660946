// The GI data files of one system and one probe set. The input starts with
// eight 32-bit little-endian lengths, one per file in the order "iws.sse",
// "vis", "caw", "rsc.sse", "rgb", "ecm", "rpc.sse", "pos"; the files' bytes
// follow in that order (a length past the input's end takes what is left).
// They are put into a memory file system and every loader runs on them,
// quiet and not. What loaded goes on to the system's material buffers, the
// kit's texture size, a kit system with its debug points, and a kit probe
// set over the loaded positions; then everything is released, and the kit's
// allocations must all have been given back. Properties: a loader answers
// false only for a missing file or, not quiet, with a null object; a quiet
// load always answers true; loaded sizes fit in the file they came from.

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GITexelRegionMap.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tools/gi-data/GIDataWriter.h"

namespace
{
// GIInitialize creates this folder by its literal path, so a change here has to be made there too.
const char* const kFolder = "mem:/gi";
// The order is the input format: RunOnce picks a file's size by its index here, for example
// sizes[3] for the system core. Moving an entry breaks those checks and the meaning of inputs
// already kept.
const giwriter::Kind kKinds[8] = {giwriter::Kind::kInputWorkspace, giwriter::Kind::kVisibility,
                                  giwriter::Kind::kClusterAlbedo,  giwriter::Kind::kSystemCore,
                                  giwriter::Kind::kRgbx,           giwriter::Kind::kRegionMap,
                                  giwriter::Kind::kProbeSetCore,   giwriter::Kind::kProbePositions};

// Passes the kit's requests on to the ANSI allocator and counts live blocks, not bytes. RunOnce
// demands a count of 0 at its end, so a block the kit keeps fails on the input that caused it.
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
    // Signed, so freeing more blocks than were allocated shows as a negative count and fails the
    // same check.
    std::atomic<int64_t> m_Live{0};

private:
    Geo::AnsiAllocator m_Ansi;
};

CountingAllocator g_Allocator;

void QuietReports(int, const char*)
{
}

// The ids that name the files. PathOf turns them into paths and HashOf into the loaders' keys, so
// writer and loaders meet at the same files.
uint8_t g_System[16];
uint8_t g_ProbeSet[16];

void GIInitialize()
{
    FuzzInitialize();
    // Set before the kit is put to work, since a block allocated elsewhere but freed through
    // g_Allocator would push the count below 0.
    Geo::SetMemoryAllocator(&g_Allocator);
    Geo::SetReportHandler(&QuietReports);
    CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
    for (int i = 0; i < 16; ++i)
    {
        g_System[i] = uint8_t(i);
        g_ProbeSet[i] = uint8_t(0xa0 + i);
    }
    // The subfolders carry the first bytes of the two ids, 0x00 and 0xa0, in hex. PutFile creates
    // no folders, so they have to exist before the first input.
    for (const char* folder : {"mem:/gi", "mem:/gi/00", "mem:/gi/a0"})
        FileSystemEntry(folder).CreateDirectory();
}

std::string PathOf(giwriter::Kind kind)
{
    // The last two kinds belong to the probe set and take its id; the other six take the system's.
    const bool probe = kind == giwriter::Kind::kProbeSetCore || kind == giwriter::Kind::kProbePositions;
    return std::string(kFolder) + "/" + giwriter::FileName(probe ? g_ProbeSet : g_System, kind);
}

void PutFile(const std::string& path, const uint8_t* data, size_t size)
{
    FileAccessor file;
    uint64_t written = 0;
    FUZZ_CHECK(file.Open(path.c_str(), kFileOpenWrite));
    // An empty file is still opened and closed; only the write is skipped.
    if (size > 0)
        FUZZ_CHECK(file.Write(size, data, &written) && written == size);
    file.Close();
}

Hash128 HashOf(const uint8_t bytes[16])
{
    Hash128 hash;
    std::memcpy(hash.hashData.bytes, bytes, 16);
    return hash;
}

// Each loader quiet and not; the second, not quiet, load is kept.
template<class T, class Load, class Free>
T* LoadTwice(Load load, Free free)
{
    T* quiet = nullptr;
    FUZZ_CHECK(load(&quiet, true));
    // The quiet load may have answered true with a null object, so the free passed in has to
    // accept null.
    free(quiet);
    T* loud = nullptr;
    const bool result = load(&loud, false);
    FUZZ_CHECK(result == (loud != nullptr));
    return loud;
}

void RunOnce(const std::vector<size_t>& sizes)
{
    const CoreString folder(kFolder);
    const Hash128 system = HashOf(g_System);
    const Hash128 probeSet = HashOf(g_ProbeSet);
    // Owns the six system objects until its Release below. The probe core and the positions stay
    // outside it and are freed by hand.
    RadiosityData record;
    record.m_InputWorkspace = LoadTwice<Enlighten::InputWorkspace>(
        [&](Enlighten::InputWorkspace** out, bool quiet) { return LoadInputWorkspaceFile(out, folder, system, -1, quiet); },
        [](Enlighten::InputWorkspace* p) { FreeInputWorkspace(&p); });
    record.m_VisibilityData = LoadTwice<void>(
        [&](void** out, bool quiet) { return LoadVisibilityDataFile(out, folder, system, quiet); },
        [](void* p) { FreeVisibilityData(&p); });
    record.m_MaterialData = LoadTwice<Enlighten::ClusterAlbedoWorkspaceMaterialData>(
        [&](Enlighten::ClusterAlbedoWorkspaceMaterialData** out, bool quiet) {
            return LoadClusterAlbedoWorkspaceFile(out, folder, system, quiet);
        },
        [](Enlighten::ClusterAlbedoWorkspaceMaterialData* p) { FreeClusterAlbedoWorkspaceMaterialData(&p); });
    record.m_RadiosityCore = LoadTwice<Enlighten::RadSystemCore>(
        [&](Enlighten::RadSystemCore** out, bool quiet) { return LoadRadSystemCoreFile(out, folder, system, -1, quiet); },
        [](Enlighten::RadSystemCore* p) { FreeRadSystemCore(&p); });
    record.m_RGBXTexture = LoadTwice<Geo::GeoRGBXTexture>(
        [&](Geo::GeoRGBXTexture** out, bool quiet) { return LoadRGBXTextureFile(out, folder, system, quiet); },
        [](Geo::GeoRGBXTexture* p) {
            // Release is a member call, so null has to be caught here; the other lambdas hand the
            // pointer to a function.
            if (p != nullptr)
                p->Release();
        });
    record.m_TexelRegionMap = LoadTwice<GITexelRegionMap>(
        [&](GITexelRegionMap** out, bool quiet) { return LoadTexelRegionMapFile(out, folder, system, quiet); },
        [](GITexelRegionMap* p) { GITexelRegionMap::Release(p); });
    Enlighten::RadProbeSetCore* probeCore = LoadTwice<Enlighten::RadProbeSetCore>(
        [&](Enlighten::RadProbeSetCore** out, bool quiet) {
            return LoadRadProbeSetCoreFile(out, folder, probeSet, -1, quiet);
        },
        [](Enlighten::RadProbeSetCore* p) { FreeRadProbeSetCore(&p); });
    ProbeSetPositions* positions = LoadTwice<ProbeSetPositions>(
        [&](ProbeSetPositions** out, bool quiet) { return LoadProbeSetPositionsFile(out, folder, probeSet, quiet); },
        [](ProbeSetPositions* p) { ProbeSetPositions::Destroy(p); });

    // Sizes that loaded fit in their files.
    for (int i = 0; i < 4; ++i)
    {
        // Picks the block array of the input workspace, system core, material data or probe core
        // for i = 0 to 3. An object that did not load gives null, which skips the inner loop.
        const Enlighten::DataBlock* blocks = i == 0   ? record.m_InputWorkspace ? record.m_InputWorkspace->m_Blocks : nullptr
                                             : i == 1 ? record.m_RadiosityCore ? record.m_RadiosityCore->m_Blocks : nullptr
                                             : i == 2 ? record.m_MaterialData ? record.m_MaterialData->m_Blocks : nullptr
                                                      : probeCore ? probeCore->m_Blocks : nullptr;
        const int count = i == 3 ? 5 : i == 2 ? 2 : 4;
        // Maps i to the file's place in kKinds: i = 1 is the system core, so its 4 blocks are held
        // against sizes[3].
        const size_t file = sizes[i == 0 ? 0 : i == 1 ? 3 : i == 2 ? 2 : 6];
        for (int b = 0; blocks != nullptr && b < count; ++b)
        {
            // Each length is held against the whole file on its own; the sum of the lengths is not
            // checked.
            FUZZ_CHECK(blocks[b].m_Length >= 0 && size_t(blocks[b].m_Length) <= file);
            FUZZ_CHECK((blocks[b].m_Data == nullptr) == (blocks[b].m_Length == 0));
        }
    }
    // Four bytes a value after 8 bytes of header: a 2 x 2 map needs 2 * 2 * 4 + 8 = 24 bytes. The
    // factors are widened first so that the product is not cut to 32 bits.
    if (record.m_TexelRegionMap != nullptr && record.m_TexelRegionMap->m_Values != nullptr)
        FUZZ_CHECK(uint64_t(record.m_TexelRegionMap->m_Width) * uint64_t(record.m_TexelRegionMap->m_Height) * 4 + 8 <=
                   sizes[5]);
    // Sixteen bytes a position after a 4-byte count, so two positions need 36 bytes.
    if (positions != nullptr)
        FUZZ_CHECK(uint64_t(positions->GetCount()) * 16 + 4 <= sizes[7]);

    // The loaded objects at work.
    int32_t width = 0;
    int32_t height = 0;
    if (record.m_RadiosityCore != nullptr && Enlighten::GetTextureSize(record.m_RadiosityCore, 1, &width, &height))
        FUZZ_CHECK(width > 0 && height > 0);
    record.EnsureMaterialBuffers();
    Enlighten::CpuUpdateManager* manager =
        new ("fuzz manager") Enlighten::CpuUpdateManager(Enlighten::UpdateManagerProperties());
    if (record.m_InputWorkspace != nullptr)
    {
        const int32_t points = Enlighten::GetNumberOfPointsInInputWorkspace(record.m_InputWorkspace);
        // A negative count, from a block that does not parse, runs no step; the cap of 64 bounds
        // the time spent on a large one.
        for (int32_t i = 0; i < points && i < 64; ++i)
        {
            Enlighten::InputWorkspaceDebugPoint point;
            FUZZ_CHECK(Enlighten::GetInputWorkspaceDebugPoint(record.m_InputWorkspace, &point, i));
        }
        Enlighten::CpuSystem* kitSystem = manager->AllocateSystem(record.m_InputWorkspace, record.m_VisibilityData, 1);
        // Zero points still make a system; only a negative count may be refused.
        FUZZ_CHECK((kitSystem != nullptr) == (points >= 0));
        // A system the manager does not take is still owned here and has to be deleted, or the
        // final count would not reach 0.
        if (kitSystem != nullptr && !manager->AddSystem(kitSystem))
            delete kitSystem;
    }
    if (probeCore != nullptr && positions != nullptr)
    {
        const int32_t probes = Enlighten::GetProbeCount(probeCore);
        // The two counts come from different files and may disagree. The kit gets only a pointer
        // to the positions, so the core must not claim more than there are. The cap of 4096 keeps
        // the output at 442368 bytes or less.
        if (probes >= 0 && probes <= positions->GetCount() && probes <= 4096)
        {
            // 27 floats are the 108 bytes a probe passed below: two probes give 54 floats and a
            // size of 216. The one extra float keeps the vector non-empty when there are no
            // probes.
            std::vector<float> output(size_t(probes) * 27 + 1);
            Enlighten::CpuProbeSet* kitProbes = manager->AllocateProbeSet(
                probeCore, 0, positions->GetPositions().data(), 9, output.data(), size_t(probes) * 108);
            if (kitProbes != nullptr && !manager->AddProbeSet(kitProbes))
                kitProbes->Release();
            // Released inside this block because the probe set was given a pointer into output,
            // which dies at the closing brace. The null then stops the second release below.
            manager->Release();
            manager = nullptr;
        }
    }
    if (manager != nullptr)
        manager->Release();
    // Comes after the manager's release, since its system was allocated from the workspace and
    // visibility data held here; the probe core waits for the same reason.
    record.Release();
    FreeRadProbeSetCore(&probeCore);
    ProbeSetPositions::Destroy(positions);
    FUZZ_CHECK(g_Allocator.m_Live.load() == 0);
}
} // namespace

FUZZ_INITIALIZER(GIInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Too short for the eight lengths; nothing is written or loaded.
    if (size < 32)
        return 0;
    size_t at = 32;
    std::vector<size_t> sizes;
    for (int i = 0; i < 8; ++i)
    {
        uint32_t length = 0;
        std::memcpy(&length, data + 4 * i, 4);
        // at starts at 32 and grows by no more than what is left, so size - at cannot wrap. With
        // 40 bytes and lengths 5 and 100, the first file takes 5, the second the last 3, and the
        // rest are empty.
        const size_t take = std::min<size_t>(length, size - at);
        PutFile(PathOf(kKinds[i]), data + at, take);
        // Keeps the bytes really written, not the length claimed, because RunOnce measures the
        // loaded sizes against it.
        sizes.push_back(take);
        at += take;
    }
    RunOnce(sizes);
    return 0;
}

namespace
{
// The eight files of the writer's system, the one of `damaged` laid out with
// the damage.
std::vector<uint8_t> SeedInput(int damaged, giwriter::Damage damage, int32_t block)
{
    giwriter::SystemDescription d;
    std::memcpy(d.systemGuid, g_System, 16);
    std::memcpy(d.probeSetGuid, g_ProbeSet, 16);
    d.outputWidth = 8;
    d.outputHeight = 4;
    // Six numbers a point, so two points. The lists below have to match their sizes too: 2 x 2
    // regions are 4 values, 2 x 1 texels are 8 bytes, and the probes take four numbers each.
    d.points = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0};
    d.clusters = 2;
    d.regionWidth = 2;
    d.regionHeight = 2;
    d.regions = {1, 2, 1, 3};
    d.rgbxWidth = 2;
    d.rgbxHeight = 1;
    d.rgbx = {10, 20, 30, 0, 40, 50, 60, 0};
    d.probes = {0, 1, 2, 1, 3, 4, 5, 1};
    d.visibilityBytes = 24;
    std::vector<uint8_t> head;
    std::vector<uint8_t> body;
    for (int i = 0; i < 8; ++i)
    {
        const giwriter::WrittenFile file =
            giwriter::Lay(giwriter::ContentOf(d, kKinds[i]), i == damaged ? damage : giwriter::Damage::kNone, block);
        // The length is that of the file as laid out, damage included, so a file that changed size
        // does not shift the ones after it.
        FuzzAppendValues<uint32_t>(head, {uint32_t(file.bytes.size())});
        body.insert(body.end(), file.bytes.begin(), file.bytes.end());
    }
    head.insert(head.end(), body.begin(), body.end());
    return head;
}
} // namespace

void SeedGIFiles(const std::filesystem::path& folder)
{
    // Filled here as well, so that writing seeds does not depend on GIInitialize having run.
    for (int i = 0; i < 16; ++i)
    {
        g_System[i] = uint8_t(i);
        g_ProbeSet[i] = uint8_t(0xa0 + i);
    }
    // No index equals -1, so all eight files are laid out undamaged.
    FuzzSeed(folder, "gi_files", "system", SeedInput(-1, giwriter::Damage::kNone, 0));
    for (int i = 0; i < 8; ++i)
        for (const auto& damage : giwriter::DamagesOf(kKinds[i]))
        {
            // Kind, damage and block number together tell the seeds apart; each seed has one
            // damaged file among seven whole ones.
            const std::string name = std::string(giwriter::KindWord(kKinds[i])) + "-" +
                                     giwriter::DamageName(damage.first) + "-" + std::to_string(damage.second);
            FuzzSeed(folder, "gi_files", name.c_str(), SeedInput(i, damage.first, damage.second));
        }
}
FUZZ_SEEDS(SeedGIFiles)
