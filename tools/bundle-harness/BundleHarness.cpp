// A headless run of asset-bundle loads from outside.
//
//   bundle-harness write <file>
//       writes a serialized file: an AssetBundle object at path id 1 whose
//       container names "assets/thing.asset", and that asset (path id 2, a
//       test class holding the value 41).
//   bundle-harness write-text <file> <name> <text>
//       the same with a text asset named <name> holding <text> under
//       "assets/<name>.txt", as the player can load it.
//   bundle-harness write-asset <file> <name> <class id> <bytes file>
//       the same with an object of the given class whose stored bytes (as
//       the plain reader reads them) are the file's, under
//       "assets/<name>.asset".
//   bundle-harness load <bundle> file|memory|cache|www <crc hex> <local-low folder>
//       loads the bundle (from the file in place, from its bytes in memory,
//       as a download stored in the download cache under the given local-low
//       folder, or through a cached download of its file:// URL into the
//       application cache of company "Harness" and product "Bundles") and
//       loads "thing" from it. Prints "loaded thing 41", the
//       bundle's data folder ("folder <path>", empty when read in place), and
//       the load's error messages. Exit 0 when the asset loaded.
//
// Checked by bundle_harness_check.sh.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/AssetBundleServices.h"
#include "Runtime/PlayerLoop/CachingManager.h"
#include "Runtime/PlayerLoop/WWWCached.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "tools/serialized/SerializedFileWriter.h"

// A named asset with one value.
class HarnessAsset : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    HarnessAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ORVEX_DECLARE_CLASS(HarnessAsset, NamedObject)
    int32_t m_Value = 0;
};

template<class TransferFunction>
void HarnessAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
}
IMPLEMENT_OBJECT_SERIALIZE(HarnessAsset)
ORVEX_IMPLEMENT_UNLISTED_CLASS(HarnessAsset, 1600)

namespace
{
void RegisterHarnessClasses(TypeRegistry& registry, void*)
{
    HarnessAsset::RegisterClass(registry);
}

// Little-endian words and 4-byte aligned strings as the binary writer lays
// them out.
struct StoredBytes
{
    std::vector<uint8_t> data;
    void I32(int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            data.push_back(uint8_t(v >> (8 * k)));
    }
    void I64(int64_t v)
    {
        for (int k = 0; k < 8; ++k)
            data.push_back(uint8_t(v >> (8 * k)));
    }
    void Str(const char* t)
    {
        I32(int32_t(std::strlen(t)));
        data.insert(data.end(), t, t + std::strlen(t));
        while (data.size() % 4 != 0)
            data.push_back(0);
    }
};

// The bundle object (path id 1) listing one asset (path id 2 of class
// `classID`) under `containerName`, without type trees.
int Write(const char* path, const char* containerName, int32_t classID, const std::vector<uint8_t>& assetBytes)
{
    SerializedFileWriter writer;
    writer.typeTrees = false;
    StoredBytes bundle;
    // The references name path id 2 of the same file: file id 0.
    bundle.Str("harness");
    bundle.I32(1), bundle.I32(0), bundle.I64(2); // preload table: the asset
    bundle.I32(1), bundle.Str(containerName), bundle.I32(0), bundle.I32(1), bundle.I32(0), bundle.I64(2); // container
    bundle.I32(0), bundle.I32(1), bundle.I32(0), bundle.I64(2); // main asset
    bundle.I32(1);                                              // compatibility
    bundle.Str("harness");
    bundle.I32(0); // dependencies
    bundle.I32(0); // scene flag, aligned
    writer.AddRawObject(1, 142, bundle.data);
    writer.AddRawObject(2, classID, assetBytes);
    return writer.WriteToFile(path) ? 0 : 1;
}

int WriteHarnessAsset(const char* path)
{
    StoredBytes asset;
    asset.Str("thing");
    asset.I32(41);
    return Write(path, "assets/thing.asset", 1600, asset.data);
}

// A text asset: its name, its text and an empty path name.
int WriteTextAsset(const char* path, const char* name, const char* text)
{
    StoredBytes asset;
    asset.Str(name);
    asset.Str(text);
    asset.Str("");
    const std::string container = std::string("assets/") + name + ".txt";
    return Write(path, container.c_str(), 49, asset.data);
}

int WriteRawAsset(const char* path, const char* name, int32_t classID, const char* bytesPath)
{
    PathString bytes;
    if (!ReadFileToString(bytes, PathString(bytesPath)))
    {
        std::fprintf(stderr, "bundle-harness: cannot read '%s'\n", bytesPath);
        return 1;
    }
    const std::string container = std::string("assets/") + name + ".asset";
    const uint8_t* first = reinterpret_cast<const uint8_t*>(bytes.data());
    return Write(path, container.c_str(), classID, std::vector<uint8_t>(first, first + bytes.size()));
}

int Load(const char* path, const char* mode, uint32_t crc)
{
    PathString bytes;
    if (std::strcmp(mode, "file") != 0 && !ReadFileToString(bytes, PathString(path)))
    {
        std::fprintf(stderr, "bundle-harness: cannot read '%s'\n", path);
        return 1;
    }
    AssetBundle* bundle = nullptr;
    if (std::strcmp(mode, "file") == 0)
        bundle = AssetBundleLoadFromFileOperation::LoadSynchronous(path, crc, 0);
    else if (std::strcmp(mode, "memory") == 0)
        bundle = AssetBundleLoadFromMemoryOperation::LoadSynchronous(bytes.data(), bytes.size(), crc);
    else if (std::strcmp(mode, "www") == 0)
    {
        // The cache's index must be complete, or a miss is not stored.
        GetCachingManager().GetCurrentCache().WaitForIndex();
        char absolute[PATH_MAX];
        if (realpath(path, absolute) == nullptr)
            return 1;
        const CoreString url = CoreString("file://") + absolute;
        WWW* download = ORVEX_NEW(WWWCached, kMemWebRequest, url.c_str(), Hash128(), crc);
        bundle = download->GetAssetBundle();
        if (bundle == nullptr)
            ConsolePrintf("error %s\n", download->GetError().c_str());
        download->Release();
        WWW::ReleaseFinishedDownloads();
        ShutdownPreloadManager();
    }
    else
    {
        // A download handler's road: the cache first, then the bytes.
        AssetBundleLoadOperation* operation = ORVEX_NEW(AssetBundleLoadOperation, kMemFile, path);
        operation->SetExpectedCrc(crc);
        operation->SetCachePath(CachingManager::GetEntryName(path, Hash128()));
        if (operation->TryLoadFromCache())
            ConsolePrintf("cached\n");
        else if (operation->FeedData(bytes.data(), bytes.size()))
            operation->CompleteConversion();
        bundle = operation->FinishSynchronous();
    }
    if (bundle == nullptr)
        return 1;
    ConsolePrintf("folder %s\n", bundle->GetDataFolder().c_str());
    HarnessAsset* asset = static_cast<HarnessAsset*>(bundle->LoadAsset("thing", &HarnessAsset::GetTypeStatic()));
    if (asset != nullptr)
        ConsolePrintf("loaded %s %d\n", asset->GetName(), asset->m_Value);
    UnloadAssetBundleFiles(*bundle, true);
    return asset != nullptr ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const bool write = argc == 3 && std::strcmp(argv[1], "write") == 0;
    const bool writeText = argc == 5 && std::strcmp(argv[1], "write-text") == 0;
    const bool writeAsset = argc == 6 && std::strcmp(argv[1], "write-asset") == 0;
    const bool load = argc == 6 && std::strcmp(argv[1], "load") == 0;
    if (!write && !writeText && !writeAsset && !load)
    {
        std::fprintf(stderr,
                     "usage: bundle-harness write <file>\n"
                     "       bundle-harness write-text <file> <name> <text>\n"
                     "       bundle-harness write-asset <file> <name> <class id> <bytes file>\n"
                     "       bundle-harness load <bundle> file|memory|cache|www <crc hex> <local-low folder>\n");
        return 2;
    }
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    ObjectModelStartupOptions options;
    options.registerClasses = &RegisterHarnessClasses;
    int result = 1;
    if (InitializeObjectModel(options))
    {
        if (write)
            result = WriteHarnessAsset(argv[2]);
        else if (writeText)
            result = WriteTextAsset(argv[2], argv[3], argv[4]);
        else if (writeAsset)
            result = WriteRawAsset(argv[2], argv[3], int32_t(std::strtol(argv[4], nullptr, 10)), argv[5]);
        else
        {
            SetLocalLowAppDataFolder(CoreString(argv[5]));
            SetCompanyAndProductName(CoreString("Harness"), CoreString("Bundles"));
            CreatePlayerPersistentObjectStore();
            InstallAssetBundleServices();
            result = Load(argv[2], argv[3], uint32_t(std::strtoul(argv[4], nullptr, 16)));
            UninstallAssetBundleServices();
            DestroyPlayerPersistentObjectStore();
        }
    }
    if (CleanupObjectModel() != 0)
        result = 1;
    CleanupAsyncReadManager();
    DestroyFileSystem();
    return result;
}
