/*
 * Picks the loader and the matching free function by the kind string and reports the result in a
 * LoadOutcome. The four record kinds share LoadRecord, while the others are handled in their own
 * branches because their objects have no block list to walk. Every branch copies what it needs
 * before freeing the object, so an outcome holds no pointer into loaded data.
 */
#pragma once

// Loads one GI data file through its kind's loader and frees what came back,
// keeping what the suites and the probe ask of it: the loader's answer,
// whether an object came back, and its version and block lengths (the
// sizes for "vis", "ecm", "pos", "rgb": none, width height and whether it
// has values, the count, width and height).

#include <string>
#include <vector>

#include "Kits/Enlighten/include/GeoBase.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GITexelRegionMap.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"

namespace gitest
{
struct LoadOutcome
{
    // The loader's answer and the presence of an object are kept apart, so a case where the two
    // disagree stays visible.
    bool result = false;
    bool loaded = false;
    // Taken from the record type's constant, not from the loaded object, and left at 0 for kinds
    // that don't go through LoadRecord.
    int version = 0;
    std::vector<int64_t> sizes;
};

// Record can't be deduced from the callables, so callers name it. Both callables take a Record**.
template<class Record, class Load, class Free>
void LoadRecord(LoadOutcome& outcome, Load load, Free free)
{
    Record* out = nullptr;
    outcome.result = load(&out);
    if ((outcome.loaded = out != nullptr))
    {
        outcome.version = Record::kVersion;
        for (const Enlighten::DataBlock& block : out->m_Blocks)
            outcome.sizes.push_back(block.m_Length);
    }
    // Runs after a failed load too, so the free function must accept a pointer to a null pointer.
    free(&out);
}

inline LoadOutcome LoadGIKind(const std::string& kind, const CoreString& folder, const Hash128& hash, bool quiet)
{
    LoadOutcome outcome;
    if (kind == "iws")
        LoadRecord<Enlighten::InputWorkspace>(
            outcome, [&](Enlighten::InputWorkspace** out) { return LoadInputWorkspaceFile(out, folder, hash, -1, quiet); },
            &FreeInputWorkspace);
    else if (kind == "rsc")
        LoadRecord<Enlighten::RadSystemCore>(
            outcome, [&](Enlighten::RadSystemCore** out) { return LoadRadSystemCoreFile(out, folder, hash, -1, quiet); },
            &FreeRadSystemCore);
    else if (kind == "rpc")
        LoadRecord<Enlighten::RadProbeSetCore>(
            outcome,
            [&](Enlighten::RadProbeSetCore** out) { return LoadRadProbeSetCoreFile(out, folder, hash, -1, quiet); },
            &FreeRadProbeSetCore);
    else if (kind == "caw")
        LoadRecord<Enlighten::ClusterAlbedoWorkspaceMaterialData>(
            outcome,
            [&](Enlighten::ClusterAlbedoWorkspaceMaterialData** out) {
                return LoadClusterAlbedoWorkspaceFile(out, folder, hash, quiet);
            },
            &FreeClusterAlbedoWorkspaceMaterialData);
    else if (kind == "vis")
    {
        // The object is untyped here, so no sizes are recorded.
        void* out = nullptr;
        outcome.result = LoadVisibilityDataFile(&out, folder, hash, quiet);
        outcome.loaded = out != nullptr;
        FreeVisibilityData(&out);
    }
    else if (kind == "ecm")
    {
        GITexelRegionMap* out = nullptr;
        outcome.result = LoadTexelRegionMapFile(&out, folder, hash, quiet);
        if ((outcome.loaded = out != nullptr))
            outcome.sizes = {out->m_Width, out->m_Height, out->m_Values != nullptr ? 1 : 0};
        // Called with null when nothing was loaded, as is Destroy for "pos" below.
        GITexelRegionMap::Release(out);
    }
    else if (kind == "pos")
    {
        ProbeSetPositions* out = nullptr;
        outcome.result = LoadProbeSetPositionsFile(&out, folder, hash, quiet);
        if ((outcome.loaded = out != nullptr))
            outcome.sizes = {out->GetCount()};
        ProbeSetPositions::Destroy(out);
    }
    else if (kind == "rgb")
    {
        Geo::GeoRGBXTexture* out = nullptr;
        outcome.result = LoadRGBXTextureFile(&out, folder, hash, quiet);
        if ((outcome.loaded = out != nullptr))
            outcome.sizes = {out->GetWidth(), out->GetHeight()};
        // Release is a member call here, so unlike the static ones above it needs an object.
        if (out != nullptr)
            out->Release();
    }
    // An unknown kind reaches this point with the defaults, which look the same as a load that
    // failed without an object.
    return outcome;
}
} // namespace gitest
