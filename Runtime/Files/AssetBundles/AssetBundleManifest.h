#pragma once

// The manifest of a build of asset bundles (class 290, "AssetBundleManifest"):
// every bundle by index with its name ("AssetBundleNames", index -> name),
// the indices of bundles with variants ("AssetBundlesWithVariant") and per
// bundle its content hash and the indices it depends on directly
// ("AssetBundleInfos"). Maps are arrays of (key, value) sorted by key, sets
// arrays sorted ascending; a read sorts them again, since the data may not.
//
// Names are matched after lowering ASCII A-Z and turning '\' into '/'.
// GetAllDependencies walks the dependency indices of the downloaded data
// with an explicit stack, so a long chain cannot exhaust the thread's stack;
// a bundle's own index is never listed (cycles lead back to it).
//
// Threading: main thread.

#include <cstdint>
#include <utility>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/SharedConstString.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

struct AssetBundleInfo
{
    Hash128 hash;
    dynamic_array<int32_t> dependencies{kMemFile};

    static const char* GetTypeString() { return "AssetBundleInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(hash, "AssetBundleHash");
        transfer.TransferWithTypeString(dependencies, "AssetBundleDependencies", "set", kNoTransferFlags);
    }
};

class AssetBundleManifest : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AssetBundleManifest(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(AssetBundleManifest, NamedObject)

    int32_t GetBundleIndex(const char* name) const;
    void GetAllAssetBundles(dynamic_array<CoreString>& out) const;
    void GetAllAssetBundlesWithVariant(dynamic_array<CoreString>& out) const;
    // Warns and answers the zero hash for an unknown name.
    Hash128 GetAssetBundleHash(const char* name) const;
    void GetDirectDependencies(const char* name, dynamic_array<CoreString>& out) const;
    void GetAllDependencies(const char* name, dynamic_array<CoreString>& out) const;

    // Builders for tests and sample data (kept sorted).
    void SetBundle(int32_t index, const char* name, const Hash128& hash, const int32_t* dependencies, uint32_t count);
    void AddBundleWithVariant(int32_t index);

private:
    typedef std::pair<int32_t, SharedConstString> NameEntry;
    typedef std::pair<int32_t, AssetBundleInfo> InfoEntry;

    // Null (a default entry) when the index has none.
    const AssetBundleInfo* GetInfo(int32_t index) const;
    const char* GetName(int32_t index) const;
    void SortTables();

    dynamic_array<NameEntry> m_AssetBundleNames;
    dynamic_array<int32_t> m_AssetBundlesWithVariant;
    dynamic_array<InfoEntry> m_AssetBundleInfos;
};
