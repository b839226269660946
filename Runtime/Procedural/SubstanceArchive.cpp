/*
 * Holds the package bytes of an archive and the linked packages made from them, both kept alive by
 * atomic reference counts. The archive owns one reference to its SubstancePackageData, so
 * materials that took their own can outlive it. Linked blocks are copied into the package under a
 * prototype name and freed with it, while a SubstanceLinkedData record either owns its bytes or
 * borrows such a stored block.
 */
#include "Runtime/Procedural/SubstanceArchive.h"

#include <cstring>

#include "Kits/Substance/SubstanceKit.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(SubstanceArchive, 184)
IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive)

namespace
{
constexpr size_t kLinkedDataAlignment = 32;
} // namespace

// ---------------------------------------------------------------------------
// Package data

SubstancePackageData::~SubstancePackageData()
{
    for (auto& entry : linkedData)
        ORVEX_FREE(kMemSubstance, entry.second);
    linkedData.clear();
}

void SubstancePackageData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder;
    // acquire-release ordering makes the other threads' earlier writes visible before the delete.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SubstancePackageData* self = this;
        ORVEX_DELETE(self, kMemSubstance);
    }
}

bool SubstancePackageData::HasLinkedData(const CoreString& prototype) const
{
    return linkedData.count(prototype) == 1;
}

const uint8_t* SubstancePackageData::GetLinkedData(const CoreString& prototype) const
{
    const auto found = linkedData.find(prototype);
    return found != linkedData.end() ? found->second : nullptr;
}

bool SubstancePackageData::SaveLinkedData(const CoreString& prototype, const void* data, size_t size)
{
    if (HasLinkedData(prototype))
    {
        ORVEX_REPORT(kLogModeWarning, 0, "Trying to save linked substance data to a package that already has it");
        return false;
    }
    uint8_t* block = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED_NULL(kMemSubstance, size, kLinkedDataAlignment));
    // A null source ends like a failed allocation, so a block already obtained is given back
    // first.
    if (block == nullptr || data == nullptr)
    {
        if (block != nullptr)
            ORVEX_FREE(kMemSubstance, block);
        ORVEX_REPORT(kLogModeWarning, 0, "Could not allocate memory for a Substance package linked data");
        return false;
    }
    std::memcpy(block, data, size);
    linkedData[prototype] = block;
    return true;
}

void SubstancePackageData::ClearBatch()
{
    pushedInBatch = 0;
    prototypesInBatch.clear();
}

// ---------------------------------------------------------------------------
// Linked data

SubstanceLinkedData* NewSubstanceLinkedData()
{
    // The record is built by placement new in an aligned block, which is why Release ends it with
    // an explicit destructor call and a free.
    void* memory = ORVEX_MALLOC_ALIGNED_NULL(kMemSubstance, sizeof(SubstanceLinkedData), kLinkedDataAlignment);
    return memory != nullptr ? new (memory) SubstanceLinkedData() : nullptr;
}

void SubstanceLinkedData::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        // Forgetting comes first because the registry is keyed by the handle, which must still be
        // set in the record at that point.
        system->ForgetLinkedData(this);
        system->DestroyHandle(handle);
    }
    else if (handle != nullptr)
        substanceHandleDestroy(handle);
    handle = nullptr;
    if (borrowed == 0 && bytes != nullptr)
        ORVEX_FREE(kMemSubstance, bytes);
    bytes = nullptr;
    this->~SubstanceLinkedData();
    ORVEX_FREE(kMemSubstance, this);
}

// Sizes 0, 1, 2 and 3 give budget levels 1, 2, 3 and 3; another value, such as the initial 4,
// gives level 0.
void SubstanceLinkedData::SetCacheSize(int32_t size)
{
    cacheSize = size;
    switch (size)
    {
    case 0:
        budgetLevel = 1;
        break;
    case 1:
        budgetLevel = 2;
        break;
    case 2:
    case 3:
        budgetLevel = 3;
        break;
    default:
        budgetLevel = 0;
        break;
    }
}

// ---------------------------------------------------------------------------
// Archive

SubstanceArchive::SubstanceArchive(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_PackageData = ORVEX_NEW(SubstancePackageData, kMemSubstance);
}

SubstanceArchive::~SubstanceArchive()
{
    if (m_PackageData != nullptr)
        m_PackageData->Release();
    m_PackageData = nullptr;
}

template<class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PackageData->bytes, "m_PackageData");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        m_PackageData->archiveName = GetName();
        // The path is taken only from transfer types whose cached reader offers one, decided at
        // compile time; with others sourcePath keeps its value.
        if constexpr (requires { transfer.GetCachedReader().GetPathName(); })
            m_PackageData->sourcePath = transfer.GetCachedReader().GetPathName();
    }
}
