// An archive (an asset bundle, a player data archive, a download) through the
// roads that take one in. The first byte picks the road (low 3 bits) and the
// options (bit 3: a threaded converter; bit 4: the converter's output codec
// LZ4 instead of none), the next four seed the chunk sizes bytes arrive in;
// the rest is the archive.
//   0 the download converter fed in chunks: when it finishes and the original
//     opens, the converted archive has the original's nodes, and every node
//     the original reads whole reads back the same bytes;
//   1 a bundle loaded from its file, 2 from memory, 3 through the download
//     road (fed in chunks, converted into a cache entry or a memory folder),
//     then every container name loaded (LoadAsset) and the bundle unloaded;
//   4 mounted in the archive file system, 5 installed as the player data
//     archive: every node read back through the file system, whole and from
//     its middle on.
// Property for all: no crash, leak or hang, and every bundle that loads
// unloads again leaving nothing mounted.

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStreamConverter.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Files/FileSystem/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/PlayerLoop/AssetBundleServices.h"
#include "Runtime/PlayerLoop/CachingManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "fuzz/ArchiveSeeds.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SampleSeeds.h"

namespace
{
const char* const kInputPath = "mem:/fuzz/input.orvex";
const char* const kConvertedPath = "mem:/fuzz/converted.orvex";

void Initialize()
{
    fuzzobjects::Initialize();
    CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
    InitializeAsyncReadManager();
    // The download cache lives on disk: a folder of this process.
    const std::string cache = FuzzScratchFolder("bundle");
    SetLocalLowAppDataFolder(CoreString(cache.c_str()));
    SetCompanyAndProductName(CoreString("Fuzz"), CoreString("Bundles"));
    CreatePlayerPersistentObjectStore();
    InstallAssetBundleServices();
}

// Chunk sizes of 1 to 2^k bytes, k from the seed.
class Chunks
{
public:
    explicit Chunks(uint32_t seed) : m_State(seed | 1) {}
    size_t Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        return 1 + (m_State >> 8) % (size_t(1) << (m_State % 17));
    }

private:
    uint32_t m_State;
};

void WriteFile(const char* path, const std::vector<uint8_t>& bytes)
{
    FileAccessor file;
    FUZZ_CHECK(file.Open(path, kFileOpenWrite));
    uint64_t put = 0;
    file.Write(bytes.size(), bytes.data(), &put);
    file.Close();
}

class OutputListener : public ArchiveStreamConverterListener
{
public:
    explicit OutputListener(int codec) : m_Codec(codec) {}
    bool OnArchiveOpened(ArchiveStreamConverter& converter, ArchiveStorageReader&) override
    {
        return converter.BeginOutput(kConvertedPath, m_Codec, 4096);
    }
    bool OnDirectoryRead(ArchiveStreamConverter&, ArchiveStorageReader&) override { return true; }

private:
    int m_Codec;
};

// A node's bytes, at most 64 KiB of them; false when the read fails.
bool ReadNode(ArchiveStorageReader& reader, const ArchiveNode& node, std::vector<uint8_t>& out)
{
    out.assign(size_t(std::min<uint64_t>(node.size, 65536)), 0);
    uint64_t got = 0;
    return reader.Read(node.offset, out.size(), out.data(), &got) && got == out.size();
}

void Convert(const std::vector<uint8_t>& bytes, Chunks& chunks, bool threaded, int codec)
{
    bool finished;
    {
        OutputListener listener(codec);
        ArchiveStreamConverter converter(&listener, threaded);
        int result = 1;
        for (size_t at = 0; at < bytes.size() && result >= 0;)
        {
            const size_t piece = std::min(chunks.Next(), bytes.size() - at);
            result = converter.Feed(bytes.data() + at, piece);
            at += piece;
        }
        uint32_t crc = 0;
        finished = result >= 0 && converter.Finish(&crc);
    }
    if (finished)
    {
        WriteFile(kInputPath, bytes);
        ArchiveStorageReader* original = ORVEX_NEW(ArchiveStorageReader, kMemFile);
        ArchiveStorageReader* converted = ORVEX_NEW(ArchiveStorageReader, kMemFile);
        int opened = original->OpenArchive(kInputPath, 0);
        // The archive is what its header says it is: bytes past its total
        // size are not copied (the reader of a whole file may reach them).
        const uint64_t total = opened == 0 ? original->GetHeader().totalSize : 0;
        if (total != 0 && total < bytes.size())
        {
            original->CloseFile();
            original->Release();
            WriteFile(kInputPath, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(total)));
            original = ORVEX_NEW(ArchiveStorageReader, kMemFile);
            opened = original->OpenArchive(kInputPath, 0);
        }
        if (opened == 0)
        {
            FUZZ_CHECK(converted->OpenArchive(kConvertedPath, 0) == 0);
            const dynamic_array<ArchiveNode>& a = original->GetNodes();
            const dynamic_array<ArchiveNode>& b = converted->GetNodes();
            FUZZ_CHECK(a.size() == b.size());
            std::vector<uint8_t> first, second;
            for (size_t i = 0; i < a.size() && i < 16; ++i)
            {
                FUZZ_CHECK(a[i].path == b[i].path && a[i].size == b[i].size && a[i].flags == b[i].flags);
                if (ReadNode(*original, a[i], first))
                {
                    FUZZ_CHECK(ReadNode(*converted, b[i], second));
                    FUZZ_CHECK(first == second);
                }
            }
            converted->CloseFile();
            original->CloseFile();
        }
        converted->Release();
        original->Release();
    }
    GetFileSystem()->DeletePath(kConvertedPath, false);
}

void UseBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    std::vector<CoreString> names;
    for (AssetBundle::iterator it = bundle->GetAll().first; it != bundle->GetAll().second && names.size() < 16; ++it)
        names.push_back(it->first);
    for (const CoreString& name : names)
        bundle->LoadAsset(name.c_str(), &Object::GetTypeStatic());
    UnloadAssetBundleFiles(*bundle, true);
}

void LoadThroughDownload(const std::vector<uint8_t>& bytes, Chunks& chunks, uint32_t seed)
{
    AssetBundleLoadOperation* operation = ORVEX_NEW(AssetBundleLoadOperation, kMemFile, "fuzz");
    // Without the type checks the files of any player load (a download
    // handler may ask for that), so the objects behind them are reached.
    operation->SetCompatibilityChecks((seed & 0x200) != 0);
    // Every other input goes through the cache, under one of a few names.
    if (seed & 0x100)
        operation->SetCachePath(CachingManager::GetEntryName(("fuzz" + std::to_string(seed % 4)).c_str(), Hash128()));
    if (!operation->TryLoadFromCache())
    {
        bool fed = true;
        for (size_t at = 0; at < bytes.size() && fed;)
        {
            const size_t piece = std::min(chunks.Next(), bytes.size() - at);
            fed = operation->FeedData(bytes.data() + at, piece);
            at += piece;
        }
        if (fed)
            operation->CompleteConversion();
    }
    UseBundle(operation->FinishSynchronous());
}

// Every node through the file system under `folder`: whole, then from its
// middle on; both reads agree.
void ReadThroughFileSystem(const dynamic_array<ArchiveNode>& nodes, const CoreString& folder)
{
    for (size_t i = 0; i < nodes.size() && i < 16; ++i)
    {
        const CoreString path = folder + "/" + nodes[i].path;
        FileAccessor file;
        if (!file.Open(path.c_str(), kFileOpenRead))
            continue;
        const uint64_t size = std::min<uint64_t>(file.Size(), 65536);
        std::vector<uint8_t> whole(static_cast<size_t>(size)), tail(static_cast<size_t>(size - size / 2));
        uint64_t got = 0, gotTail = 0;
        const bool read = file.Read(size, whole.data(), &got) && got == size;
        if (read && file.Seek(int64_t(size / 2), kFileSeekBegin) && file.Read(tail.size(), tail.data(), &gotTail) &&
            gotTail == tail.size())
            FUZZ_CHECK(std::equal(tail.begin(), tail.end(), whole.begin() + long(size / 2)));
        file.Close();
    }
}

void Mount(const std::vector<uint8_t>& bytes)
{
    WriteFile(kInputPath, bytes);
    ArchiveFileSystem handler("archive:/fuzz");
    GetFileSystem()->Mount(&handler);
    if (handler.MountArchiveFile(kInputPath, nullptr))
    {
        ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile);
        if (reader->OpenArchive(kInputPath, 0) == 0)
        {
            ReadThroughFileSystem(reader->GetNodes(), CoreString("archive:/fuzz"));
            reader->CloseFile();
        }
        reader->Release();
    }
    GetFileSystem()->Unmount(&handler);
}

void InstallAsDataArchive(const std::vector<uint8_t>& bytes)
{
    WriteFile(kInputPath, bytes);
    const char* const folder = "/orvex-fuzz-data";
    if (GetFileSystem()->InstallPlayerDataArchive(folder, kInputPath))
    {
        ArchiveStorageReader* reader = ORVEX_NEW(ArchiveStorageReader, kMemFile);
        if (reader->OpenArchive(kInputPath, 0) == 0)
        {
            ReadThroughFileSystem(reader->GetNodes(), CoreString(folder));
            reader->CloseFile();
        }
        reader->Release();
    }
    GetFileSystem()->RemovePlayerDataArchive();
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t head = input.Take<uint8_t>();
    const uint32_t seed = input.Take<uint32_t>();
    const std::vector<uint8_t> bytes = input.TakeRest();
    Chunks chunks(seed);
    switch ((head & 7) % 6)
    {
    case 0:
        Convert(bytes, chunks, (head & 8) != 0, (head & 16) != 0 ? 2 : 0);
        break;
    case 1:
        WriteFile(kInputPath, bytes);
        UseBundle(AssetBundleLoadFromFileOperation::LoadSynchronous(kInputPath, 0, 0));
        break;
    case 2:
        UseBundle(AssetBundleLoadFromMemoryOperation::LoadSynchronous(bytes.data(), bytes.size(), 0));
        break;
    case 3:
        LoadThroughDownload(bytes, chunks, seed);
        break;
    case 4:
        Mount(bytes);
        break;
    default:
        InstallAsDataArchive(bytes);
        break;
    }
    GetFileSystem()->DeletePath(kInputPath, false);
    FUZZ_CHECK(!GetArchiveFileSystemHandler()->IsMounted());
    return 0;
}

// The seeds: the road byte and the chunk seed (see
// BundleLoadFuzz.cpp), then an archive; the bundles hold a serialized file.
void SeedBundleLoad(const std::filesystem::path& folder)
{
    const std::vector<uint8_t> file = sampleseeds::SampleFile(17, false, false);
    const std::vector<uint8_t> bundle = sampleseeds::SampleArchive(true, false, &file);
    const std::vector<uint8_t> streamedBundle = sampleseeds::SampleArchive(false, true, &file);
    const std::vector<uint8_t> archive = sampleseeds::SampleArchive(true, false);
    const std::vector<uint8_t> streamed = sampleseeds::SampleArchive(false, true);
    // Chunk seed 0x135: the download road through the cache, type checks off.
    const auto input = [](uint8_t road, uint32_t seed, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> out = {road, uint8_t(seed), uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24)};
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    };
    FuzzSeed(folder, "bundle_load", "convert-staged-lz4", input(0, 0x135, archive));
    FuzzSeed(folder, "bundle_load", "convert-streamed-threaded-to-lz4", input(0 | 8 | 16, 0x135, streamed));
    FuzzSeed(folder, "bundle_load", "bundle-file", input(1, 0x135, bundle));
    FuzzSeed(folder, "bundle_load", "bundle-memory-streamed", input(2, 0x135, streamedBundle));
    FuzzSeed(folder, "bundle_load", "bundle-download-cached", input(3, 0x135, bundle));
    FuzzSeed(folder, "bundle_load", "bundle-download-memory-folder", input(3, 0x200, streamedBundle));
    FuzzSeed(folder, "bundle_load", "mount-staged-lz4", input(4, 0, archive));
    FuzzSeed(folder, "bundle_load", "data-archive-streamed", input(5, 0, streamed));
}
FUZZ_SEEDS(SeedBundleLoad)
