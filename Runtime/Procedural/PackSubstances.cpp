/*
 * Links the packages of many procedural materials into one block of Substance data and gives every
 * material that made it through a shared record with the bytes and the kit handle. PackSubstances
 * runs the stages in order: push each copy's package, select the outputs, link, open a handle on
 * the result, then look up each input's index in it. A copy that fails on its own is marked
 * invalid and dropped while the rest go on; a failed link or handle ends the batch. The current
 * packing material and the packages' batch fields are shared state, reset on every way out.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Kits/Substance/SubstanceKit.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralOutputs.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"

namespace
{
constexpr size_t kLinkedBytesAlignment = 32;

struct Linker
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;

    Linker() = default;
    Linker(const Linker&) = delete;
    Linker& operator=(const Linker&) = delete;
    ~Linker()
    {
        // The handle was made from the context, so it goes first. Both tests also cover a Create
        // that stopped halfway.
        if (handle != nullptr)
            substanceLinkerHandleDestroy(handle);
        if (context != nullptr)
            substanceLinkerContextDestroy(context);
    }

    // The shared link binds the UID callback; the temporary linker of DiscoverInputUIDs goes
    // without, so its run does not report into the material being packed.
    bool Create(bool withCallback)
    {
        if (substanceLinkerContextCreate(&context, kSubstanceLinkerVersion, kSubstanceLinkerEngineKind) != 0)
            return false;
        if (withCallback && substanceLinkerContextBindCallback(context, kSubstanceLinkerCallbackUIDChanged,
                                                               reinterpret_cast<void*>(&OnLinkerUIDChanged)) != 0)
            return false;
        return substanceLinkerHandleCreate(&handle, context) == 0;
    }
};

// Whatever way packing ends: the batch state of every package of the list is
// cleared and no copy stays the current packing material.
struct BatchCleanup
{
    std::vector<ProceduralMaterialData*>& copies;
    ~BatchCleanup()
    {
        // Covers the whole list and not just the kept copies, since a copy that fell out may
        // already have pushed its package and set the batch fields.
        SetCurrentPackingMaterial(nullptr);
        for (ProceduralMaterialData* copy : copies)
            if (copy->package != nullptr)
                copy->package->ClearBatch();
    }
};

// Logs the failure of one copy's packing, naming the material and, when its
// package was read from a file, the archive and the file (a damaged or
// foreign "m_PackageData" is refused by the push: one line tells where it
// came from), and marks the copy invalid.
void Fail(ProceduralMaterialData& copy, const char* message)
{
    const SubstancePackageData* package = copy.package;
    if (package != nullptr && !package->sourcePath.empty())
        ORVEX_REPORT(kLogModeError, copy.material, "%s: ProceduralMaterial '%s' of SubstanceArchive '%s' in '%s'",
                     message, copy.materialName.c_str(), package->archiveName.c_str(), package->sourcePath.c_str());
    else
        ORVEX_REPORT(kLogModeError, copy.material, "%s: ProceduralMaterial '%s'", message, copy.materialName.c_str());
    copy.flags |= kProceduralInvalid;
}

void MarkInvalid(const std::vector<ProceduralMaterialData*>& copies)
{
    for (ProceduralMaterialData* copy : copies)
        copy->flags |= kProceduralInvalid;
}

// True for an input whose value AddToLink fixes into the link. FindInputIndices accepts that such
// an input is missing from the linked data.
bool IsFixedSpecial(const ProceduralMaterialData& copy, const SubstanceInput& input)
{
    return (copy.flags & kProceduralSizeAndSeedFixed) != 0 && input.IsSpecialSizeOrSeed();
}

// Asks a linked package of the copy's bytes alone for its inputs' UIDs.
// False when the temporary linker cannot be made, pushed or linked.
bool DiscoverInputUIDs(ProceduralMaterialData& copy)
{
    Linker linker;
    const void* bytes = nullptr;
    size_t size = 0;
    if (!linker.Create(false) || copy.package == nullptr ||
        substanceLinkerHandlePushAssemblyMemory(linker.handle, copy.package->bytes.data(),
                                                copy.package->bytes.size()) != 0 ||
        substanceLinkerHandleLink(linker.handle, &bytes, &size) != 0)
        return false;
    // The linked bytes come from the local linker and are not copied, so the kit handle made on
    // them is destroyed before this function returns.
    SubstanceSystem* system = GetSubstanceSystem();
    SubstanceHandle* handle = nullptr;
    if (system == nullptr || substanceHandleInit(&handle, system->GetContext(), bytes, size, nullptr) != 0)
        return true;
    for (SubstanceInput& input : copy.inputs)
    {
        // internalIndex is still the input's position in the lone package here; FindInputIndices
        // later replaces it with the position in the whole batch.
        SubstanceInputDesc desc = {};
        if (substanceHandleQueryInput(handle, input.internalIndex, &desc) == 0)
            input.internalIdentifier = desc.inputId;
    }
    substanceHandleDestroy(handle);
    return true;
}

// Adds one copy to the link (step a to g); false when it fell out.
bool AddToLink(ProceduralMaterialData& copy, SubstanceLinkerHandle* linker)
{
    // Names the copy that the steps below work for. It stays set until the next copy, or until
    // PackSubstances clears it after the loop.
    SetCurrentPackingMaterial(&copy);
    for (ProceduralOutputRecord& record : copy.outputs)
    {
        // Copies the high half over the low half, which discards whatever an earlier packing left
        // there: 0x0000000700000009 becomes 0x0000000700000007.
        record.textureUID = (record.textureUID & 0xffffffff00000000ull) | (record.textureUID >> 32);
        record.alphaUID = (record.alphaUID & 0xffffffff00000000ull) | (record.alphaUID >> 32);
    }
    // The first input stands for all of them: a zero identifier there means that none were looked
    // up yet.
    if (!copy.inputs.empty() && copy.inputs[0].internalIdentifier == 0 && !DiscoverInputUIDs(copy))
    {
        Fail(copy, "Failed to initialize substance linker");
        return false;
    }
    // Starts from the package's own identifiers, so a repeated packing does not carry over those
    // of the previous link. FindInputIndices matches on linkedIdentifier.
    for (SubstanceInput& input : copy.inputs)
        input.linkedIdentifier = input.internalIdentifier;

    SubstancePackageData* package = copy.package;
    if (package == nullptr)
    {
        Fail(copy, "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)");
        return false;
    }
    // Different prototypes of one package share a single push, while a repeated prototype needs
    // the package pushed again. Copies of prototypes A, B and A from one package therefore push it
    // twice: for the first A and for the second.
    if (package->pushedInBatch == 0 || package->prototypesInBatch.count(copy.prototypeName) != 0)
    {
        if (substanceLinkerHandlePushAssemblyMemory(linker, package->bytes.data(), package->bytes.size()) != 0)
        {
            Fail(copy, "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)");
            return false;
        }
        package->pushedInBatch = 1;
    }
    package->prototypesInBatch.insert(copy.prototypeName);

    // Any nonzero result is an error code, and it goes into the message.
    if (const unsigned int result = ProceduralMaterialData::ShuffleOutputs(linker, copy.outputs, copy.inputs))
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Failed to pack substance (ShuffleOutputs, %d)",
                      static_cast<int>(result));
        Fail(copy, message);
        return false;
    }
    // Fixes the size and seed inputs to the copy's present values, which makes them constants of
    // the link.
    if ((copy.flags & kProceduralSizeAndSeedFixed) != 0)
        for (SubstanceInput& input : copy.inputs)
            if (input.IsSpecialSizeOrSeed() &&
                substanceLinkerHandleFixInputValue(linker, input.linkedIdentifier, input.value.scalar) != 0)
                break;
    return true;
}

// The linked bytes of the batch into `record`; false (the kept copies, or
// the whole list, marked) when they cannot be had.
bool TakeLinkedBytes(std::vector<ProceduralMaterialData*>& copies, std::vector<ProceduralMaterialData*>& kept,
                     SubstanceLinkerHandle* linker, SubstanceLinkedData& record, size_t& size)
{
    ProceduralMaterialData& first = *kept.front();
    // The link can be shared through the package only when it holds a single copy that is flagged
    // as an instance copy; a larger batch contains other materials' data too. The package cannot
    // be null, because AddToLink rejects a copy without one.
    const bool instanceCopy = kept.size() == 1 && (first.flags & kProceduralInstanceCopy) != 0;
    SubstancePackageData* package = first.package;
    // An earlier instance of the same prototype left its linked bytes in the package, so no link
    // is run. The record only borrows them, and size is 0, which here means neither failure nor
    // empty data.
    if (instanceCopy && package->HasLinkedData(first.prototypeName))
    {
        record.bytes = const_cast<uint8_t*>(package->GetLinkedData(first.prototypeName));
        record.borrowed = 1;
        size = 0;
        return true;
    }
    const void* linked = nullptr;
    if (substanceLinkerHandleLink(linker, &linked, &size) != 0)
    {
        ORVEX_REPORT(kLogModeError, first.material, "Failed to pack substances (substanceLinkerHandleLink)");
        MarkInvalid(kept);
        return false;
    }
    if (instanceCopy)
    {
        // Saving hands the bytes to the package for later instances, and this record borrows them
        // as well. When saving fails, the code goes on to a private copy.
        if (package->SaveLinkedData(first.prototypeName, linked, size))
        {
            record.bytes = const_cast<uint8_t*>(package->GetLinkedData(first.prototypeName));
            record.borrowed = 1;
            return true;
        }
        ORVEX_REPORT(kLogModeWarning, first.material, "Failed to save SBSBIN data for material %s",
                     first.prototypeName.c_str());
    }
    record.bytes = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED_NULL(kMemSubstance, size, kLinkedBytesAlignment));
    if (record.bytes == nullptr)
    {
        ORVEX_REPORT(kLogModeError, 0, "Could not allocate memory for Substance linked data");
        MarkInvalid(copies);
        return false;
    }
    // The linker dies when PackSubstances returns, but the record lives on with the materials, so
    // it needs bytes of its own.
    std::memcpy(record.bytes, linked, size);
    return true;
}

// Step 11 for one copy: its inputs' kit indices; false when an input the
// link did not fix has none.
bool FindInputIndices(ProceduralMaterialData& copy, SubstanceHandle* handle)
{
    bool complete = true;
    for (SubstanceInput& input : copy.inputs)
    {
        // Cleared first, so that an input without a match keeps the marker 0xffffffff and no index
        // from an earlier link.
        input.internalIndex = 0xffffffffu;
        SubstanceInputDesc desc = {};
        // The number of inputs is not asked for: the query failing at index i is what ends the
        // search.
        for (unsigned int i = 0; substanceHandleQueryInput(handle, i, &desc) == 0; ++i)
            if (desc.inputId == input.linkedIdentifier)
            {
                input.internalIndex = i;
                break;
            }
        // The loop goes on after a miss, so every input gets either its new index or the marker.
        if (input.internalIndex == 0xffffffffu && !IsFixedSpecial(copy, input))
            complete = false;
    }
    return complete;
}
} // namespace

void PackSubstances(std::vector<ProceduralMaterialData*>& copies)
{
    if (copies.empty())
        return;
    // Declared before the linker and therefore destroyed after it, on every return below.
    BatchCleanup cleanup{copies};
    Linker linker;
    if (!linker.Create(true))
    {
        ORVEX_REPORT(kLogModeError, 0, "Failed to initialize substance linker");
        MarkInvalid(copies);
        return;
    }

    std::vector<ProceduralMaterialData*> kept;
    for (ProceduralMaterialData* copy : copies)
    {
        // Materials already invalid, and those that are baked and then discarded, take no part in
        // the link.
        if ((copy->flags & kProceduralInvalid) != 0 || copy->loadingBehavior == kProceduralLoadingBakeAndDiscard)
            continue;
        if (AddToLink(*copy, linker.handle))
            kept.push_back(copy);
    }
    SetCurrentPackingMaterial(nullptr);
    if (kept.empty())
        return;

    // Starts from an empty selection, so that the outputs selected below are those of kept copies.
    if (substanceLinkerHandleSelectOutputs(linker.handle, Substance_Linker_Select_Clear, 0) != 0)
    {
        ORVEX_REPORT(kLogModeError, 0, "Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        return;
    }
    // Walks backwards because a failing copy is erased on the way: removing index 1 of 3 shifts
    // only index 2, which was already handled.
    for (size_t k = kept.size(); k-- > 0;)
    {
        ProceduralMaterialData& copy = *kept[k];
        for (const ProceduralOutputRecord& record : copy.outputs)
        {
            const unsigned int result =
                substanceLinkerHandleSelectOutputs(linker.handle, Substance_Linker_Select_Select, record.LinkedUID());
            if (result != 0)
            {
                char message[64];
                std::snprintf(message, sizeof(message), "Failed to pack substance (Substance_Linker_Select_Select, %d)",
                              static_cast<int>(result));
                Fail(copy, message);
                kept.erase(kept.begin() + static_cast<long>(k));
                break;
            }
        }
    }
    if (kept.empty())
        return;

    SubstanceLinkedData* record = NewSubstanceLinkedData();
    if (record == nullptr)
    {
        ORVEX_REPORT(kLogModeError, 0, "Could not allocate memory for Substance data (PackSubstances)");
        MarkInvalid(kept);
        return;
    }
    size_t size = 0;
    if (!TakeLinkedBytes(copies, kept, linker.handle, *record, size))
    {
        record->Release();
        return;
    }
    for (ProceduralMaterialData* copy : copies)
        if (copy->package != nullptr)
            copy->package->ClearBatch();

    SubstanceSystem* system = GetSubstanceSystem();
    SubstanceHandle* handle = nullptr;
    // Opened on the record's bytes and not on the linker's, because the handle stays in use after
    // the linker is gone.
    if (system == nullptr || substanceHandleInit(&handle, system->GetContext(), record->bytes, size, nullptr) != 0)
    {
        ORVEX_REPORT(kLogModeError, kept.front()->material, "Failed to pack substances (substanceHandleInit)");
        MarkInvalid(kept);
        record->Release();
        return;
    }
    record->handle = handle;
    for (ProceduralMaterialData* copy : kept)
    {
        // A copy that fails here does not spoil the others; it just never receives the record.
        if (!FindInputIndices(*copy, handle))
        {
            Fail(*copy, "Failed to pack substances (SubstanceInputDesc)");
            continue;
        }
        copy->SetLinkedData(record);
    }
    // Gives up the reference held since NewSubstanceLinkedData. If every copy failed above, this
    // was the only one.
    record->Release();
}
