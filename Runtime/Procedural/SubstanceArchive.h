#pragma once

// SubstanceArchive (persistent id 184): the package bytes of one or more
// procedural graphs ("m_PackageData", the kit's package format, see
// Kits/Substance/SubstanceKit.h), shared with the materials made from it
// through a SubstancePackageData. SubstanceLinkedData is one linked package
// with its kit handle, shared by the materials that were linked together.
//
// Stored after the NamedObject fields: "m_PackageData" (bytes, aligned to 4).
//
// Threading: the archive on the main thread; both records are shared across
// threads by atomic reference counts, and the package's per-batch fields are
// touched by the worker's packing only.

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/NamedObject.h"

struct SubstanceHandle;
class ProceduralMaterialData;

// The package bytes of an archive, shared by reference count.
struct SubstancePackageData
{
    std::atomic<int32_t> refCount{1};
    // Linked packages stored for instance copies, by prototype name (blocks
    // aligned to 32 under "Substance"; the kit reads their length from their
    // header).
    std::map<CoreString, uint8_t*> linkedData;
    dynamic_array<uint8_t> bytes{kMemDynamicArray};
    // Packing's per-batch state: pushed into the current link, and the
    // prototypes of this package already added to it.
    uint8_t pushedInBatch = 0;
    std::set<CoreString> prototypesInBatch;
    // Where the bytes came from, for messages: the archive's name and the
    // file it was read from (empty for an archive made in memory).
    CoreString archiveName;
    CoreString sourcePath;

    SubstancePackageData() = default;
    SubstancePackageData(const SubstancePackageData&) = delete;
    SubstancePackageData& operator=(const SubstancePackageData&) = delete;
    ~SubstancePackageData();

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the stored linked data and the record.
    void Release();

    bool HasLinkedData(const CoreString& prototype) const;
    const uint8_t* GetLinkedData(const CoreString& prototype) const;
    // Copies the bytes under the name; false (with a warning) when the name
    // already has data or the block cannot be had.
    bool SaveLinkedData(const CoreString& prototype, const void* bytes, size_t size);
    void ClearBatch();
};

// One linked package and its kit handle, shared by reference count.
struct SubstanceLinkedData
{
    uint8_t* bytes = nullptr;
    SubstanceHandle* handle = nullptr;
    std::atomic<int32_t> refCount{1};
    // The bytes are a package's stored linked data, not this record's.
    uint8_t borrowed = 0;
    // Budget level (0..3, raised by the kit's memory requests) and the cache
    // size setting (0..3; 4 never set).
    int32_t budgetLevel = 0;
    int32_t cacheSize = 4;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release forgets the record in the system, destroys the kit
    // handle through it, frees the bytes unless borrowed and the record.
    void Release();
    // Also sets the budget level the size stands for.
    void SetCacheSize(int32_t size);
};

// A linked-data record (aligned to 32 under "Substance"); null on failure.
SubstanceLinkedData* NewSubstanceLinkedData();

class SubstanceArchive : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    SubstanceArchive(MemoryLabel label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    ORVEX_DECLARE_CLASS(SubstanceArchive, NamedObject)

    SubstancePackageData* GetPackageData() const { return m_PackageData; }
    dynamic_array<uint8_t>& GetPackageBytes() { return m_PackageData->bytes; }

private:
    SubstancePackageData* m_PackageData = nullptr;
};

// Links a batch of material copies into one package (PackSubstances.cpp, the
// worker's packing step): afterwards each copy that took part shares the new
// linked data and has its inputs' kit indices, or has the invalid bit; copies
// that load as BakeAndDiscard take no part. Every failure is logged naming
// the kit operation.
void PackSubstances(std::vector<ProceduralMaterialData*>& copies);
