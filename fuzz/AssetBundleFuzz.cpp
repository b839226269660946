// The asset bundle object and the bundle manifest read from arbitrary data,
// and bundle bytes handed over in memory. The first byte picks the case (0
// bundle, 1 manifest, 2 memory bytes); the rest is the data. Whatever the
// data: what the object writes reads back to the same writing; a bundle's
// preload ranges stay inside its preload table and every container name finds
// its entry; a manifest's dependency closure completes and names only
// bundles of the manifest (or the empty name of an unnamed index); bytes in
// memory either convert into a memory folder or fail with an error code, and
// the folder is gone with the operation.

#include <algorithm>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Files/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

FUZZ_INITIALIZER(Initialize(); CreateFileSystem())

namespace
{
void CheckBundle(const AssetBundle& bundle)
{
    const dynamic_array<PPtr<Object>>& table = bundle.GetPreloadTable();
    for (AssetBundle::iterator it = bundle.GetAll().first; it != bundle.GetAll().second; ++it)
    {
        dynamic_array<int32_t> range(kMemTempAlloc);
        bundle.AppendPreloadRange(range, it->second.preloadIndex, it->second.preloadSize);
        FUZZ_CHECK(range.size() <= table.size());
        const int64_t first = std::max<int64_t>(it->second.preloadIndex, 0);
        for (size_t i = 0; i < range.size(); ++i)
            FUZZ_CHECK(range[i] == table[size_t(first) + i].GetInstanceID());
        AssetBundle::range found = bundle.FindAssetsByName(it->first.c_str());
        bool lower = true;
        for (char c : it->first)
            lower = lower && c != '\\' && !(c >= 'A' && c <= 'Z');
        if (lower)
            FUZZ_CHECK(found.first != found.second);
    }
}

void CheckManifest(const AssetBundleManifest& manifest)
{
    dynamic_array<CoreString> all(kMemTempAlloc), dependencies(kMemTempAlloc);
    manifest.GetAllAssetBundles(all);
    for (size_t i = 0; i < all.size() && i < 64; ++i)
    {
        manifest.GetAllDependencies(all[i].c_str(), dependencies);
        FUZZ_CHECK(dependencies.size() <= all.size() + 1);
        for (const CoreString& name : dependencies)
            FUZZ_CHECK(name.empty() || std::count(all.begin(), all.end(), name) > 0);
    }
}
void CheckMemoryLoad(const std::vector<uint8_t>& bytes)
{
    AssetBundleLoadFromMemoryOperation* operation = ORVEX_NEW(AssetBundleLoadFromMemoryOperation, kMemFile, 0u);
    const bool converted = operation->FeedData(bytes.data(), bytes.size()) && operation->CompleteConversion();
    FUZZ_CHECK(converted == (operation->GetErrorCode() == 0));
    const CoreString folder = operation->GetDataFolder();
    FUZZ_CHECK(!converted || !folder.empty());
    // The creator's reference and the work's: never loaded.
    operation->Release();
    operation->Release();
    FUZZ_CHECK(folder.empty() || !FileSystemEntry(folder.c_str()).Exists());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t which = input.Take<uint8_t>() % 3;
    const std::vector<uint8_t> stored = input.TakeRest();
    if (which == 2)
    {
        CheckMemoryLoad(stored);
        return 0;
    }
    const bool bundle = which == 0;
    const RuntimeTypeRecord* type = bundle ? &AssetBundle::GetTypeStatic() : &AssetBundleManifest::GetTypeStatic();

    std::vector<uint8_t> native;
    {
        Object* first = Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        Read(*first, stored, false);
        if (bundle)
            CheckBundle(*static_cast<AssetBundle*>(first));
        else
            CheckManifest(*static_cast<AssetBundleManifest*>(first));
        native = Write(*first);
        DestroyAndFreeObject(first);
    }
    Object* again = Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
    FUZZ_CHECK(Read(*again, native, false));
    FUZZ_CHECK(Write(*again) == native);
    DestroyAndFreeObject(again);
    return 0;
}
