/*
 * Edits and reads the object counts painted on a terrain, loads and checks them in stored form,
 * and replaces the prototypes that the layers refer to. A patch keeps two arrays in step: entry k
 * of layerIndices names the layer whose counts fill block k of numberOfObjects, so code that adds
 * or drops an entry must do the same to the block. Density calls let PatchWindow pick the patches
 * and ForEachSample pair rectangle cells with counts. Reading repairs the sizes that this indexing
 * relies on, because the density code does not check them again.
 */
#include "Runtime/Terrain/DetailDatabase.h"

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainTextures.h"
#include "Runtime/Terrain/TerrainTransfer.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// The slot of `layer` in the patch, or -1.
int32_t FindSlot(const DetailPatch& patch, int32_t layer)
{
    // Slots stand in the order in which their layers were added, not in layer order, so the search
    // is linear.
    for (uint32_t k = 0; k < patch.layerIndices.size(); ++k)
        if (patch.layerIndices[k] == layer)
            return int32_t(k);
    return -1;
}

// visit(map index, count index) for each sample of a patch's local range,
// the map being the rectangle's; samples before the rectangle (of one that
// starts past the terrain's far edge) are left out.
template<class Visit>
void ForEachSample(const DetailDatabase::PatchRange& range, int32_t samples, int32_t xBase, int32_t yBase,
                   int32_t width, Visit visit)
{
    for (int32_t y = range.startY; y < range.endY; ++y)
        for (int32_t x = range.startX; x < range.endX; ++x)
        {
            // Example with 8 samples per patch: patch 1, local x 2 and xBase 5 give map column 8 +
            // 2 - 5 = 5.
            const int64_t mapX = int64_t(range.patchX) * samples + x - xBase;
            const int64_t mapY = int64_t(range.patchY) * samples + y - yBase;
            // With 2 patches of 8 samples, xBase 20 is clamped to patch 1, local x 7, which gives
            // column 8 + 7 - 20 = -5; without this test the visit would index before the map. The
            // upper side needs no test, since the range's end already keeps the column below
            // width.
            if (mapX >= 0 && mapY >= 0)
                visit(size_t(mapY * width + mapX), size_t(x + samples * y));
        }
}

// Slots after the removed one move down by one, so a caller walking the slots must look at the
// same index again.
void RemoveSlot(DetailPatch& patch, uint32_t slot, uint32_t blockSize)
{
    patch.layerIndices.erase(patch.layerIndices.begin() + slot);
    // With a block size of 64, slot 1 covers bytes 64 to 127.
    uint8_t* block = patch.numberOfObjects.begin() + size_t(slot) * blockSize;
    patch.numberOfObjects.erase(block, block + blockSize);
}
} // namespace

template<class TransferFunction>
void DetailPatch::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout. Both byte arrays can end at any length, so
    // each is followed by an alignment.
    transfer.Transfer(bounds, "bounds");
    transfer.Transfer(layerIndices, "layerIndices");
    transfer.Align();
    transfer.Transfer(numberOfObjects, "numberOfObjects");
    transfer.Align();
}
INSTANTIATE_TERRAIN_TRANSFER(DetailPatch, Transfer)

template<class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor");
    transfer.Transfer(dryColor, "dryColor");
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    // The version 1 upgrade below overwrites this value and needs the prototype reference, so it
    // has to come after both transfers.
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    if constexpr (TransferFunction::IsMatchingReader())
        if (transfer.IsOldVersion(1))
            usePrototypeMesh = InstanceIDToObjectThreadSafe(prototype.GetInstanceID(), true) != nullptr ? 1 : 0;
}
INSTANTIATE_TERRAIN_TRANSFER(DetailPrototype, Transfer)

DetailDatabase::DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_Owner(owner), m_Trees(trees) {}

DetailDatabase::~DetailDatabase()
{
    DestroyUnregisteredTexture(m_AtlasTexture);
}

int32_t DetailDatabase::OwnerID() const
{
    // An id of 0 stands for no owner, which lets the error reports work without one.
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

void DetailDatabase::ReportDamagedData(const char* path, const char* problem)
{
    ORVEX_REPORT(kLogModeError, OwnerID(), "Corrupt terrain data '%s' in '%s': %s",
                 m_Owner != nullptr ? m_Owner->GetName() : "", path, problem);
}

template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    // The tree fields sit in the middle of this layout, so the call cannot move without changing
    // the stored form. Unlike m_Owner, m_Trees is used without a null check and must be set before
    // a transfer.
    m_Trees->TransferInstancesAndPrototypes(transfer);
    if constexpr (TransferFunction::IsMatchingReader())
        if (transfer.IsOldVersion(1))
            m_Trees->SetScaledPrototypeUpgradeFlag(true);
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
    // The repairs run on reading only, and in this order: the sample count fixes the block size,
    // the patch count decides whether there are patches at all, and then each remaining patch is
    // measured against the block size.
    if constexpr (TransferFunction::IsReading())
    {
        const char* path = TerrainStoredPath(transfer);
        // At least 1 (the patch window divides by it), at most the scripts'
        // largest (an empty patch takes S² bytes only once painted).
        if (m_PatchSamples < 1 || m_PatchSamples > kMaxPatchSamples)
        {
            ReportDamagedData(path, m_PatchSamples < 1 ? "its detail samples per patch are below 1; it is read as 1"
                                                       : "its detail samples per patch are above 1000; it is read "
                                                         "as 1000");
            m_PatchSamples = m_PatchSamples < 1 ? 1 : kMaxPatchSamples;
        }
        // The product is taken in 64 bits because a damaged count such as 65536 would overflow 32
        // bits when squared. A count of 3 needs exactly 9 patches.
        if (m_PatchCount < 0 || int64_t(m_Patches.size()) != int64_t(m_PatchCount) * int64_t(m_PatchCount))
        {
            ReportDamagedData(path, "its detail patches do not match its patch count; it has no details");
            m_Patches.clear_dealloc();
            m_PatchCount = 0;
        }
        // Uses the sample count after its repair. With 8 samples a block is 64 bytes, so a patch
        // with two layers must hold 128 counts and one with no layers must hold none.
        const uint64_t blockSize = uint64_t(m_PatchSamples) * uint64_t(m_PatchSamples);
        bool dropped = false;
        for (DetailPatch& patch : m_Patches)
            if (uint64_t(patch.numberOfObjects.size()) != uint64_t(patch.layerIndices.size()) * blockSize)
            {
                // Only the patch's contents go; the patch itself stays, so the grid keeps its
                // m_PatchCount² entries.
                patch.layerIndices.clear_dealloc();
                patch.numberOfObjects.clear_dealloc();
                dropped = true;
            }
        // One report covers all the patches that were emptied.
        if (dropped)
            ReportDamagedData(path, "detail patches whose counts do not match their layers lose their layers");
    }
}
INSTANTIATE_TERRAIN_TRANSFER(DetailDatabase, Transfer)

// --- density maps ---------------------------------------------------------------------------

void DetailDatabase::SetDetailResolution(int32_t patchCount, int32_t samplesPerPatch)
{
    // A negative count becomes 0, which leaves no patches and makes SetLayers and GetLayer report
    // an error.
    m_PatchCount = std::max(0, patchCount);
    m_PatchSamples = std::clamp(samplesPerPatch, 1, kMaxPatchSamples);
    m_Patches.clear_dealloc();
    m_Patches.resize_initialized(uint32_t(m_PatchCount) * uint32_t(m_PatchCount));
}

void DetailDatabase::SetLayers(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer,
                               const int32_t* map)
{
    if (layer < 0 || layer >= int32_t(m_DetailPrototypes.size()))
    {
        ORVEX_REPORT(kLogModeError, OwnerID(), "Detail index out of bounds in DetailDatabase.SetLayers");
        return;
    }
    if (m_PatchCount <= 0)
    {
        ORVEX_REPORT(kLogModeError, OwnerID(), "Terrain has zero detail resolution");
        return;
    }
    const int32_t samples = m_PatchSamples;
    const uint32_t blockSize = uint32_t(samples) * uint32_t(samples);
    PatchWindow(xBase, yBase, width, height,
                [&](const PatchRange& range)
                {
                    DetailPatch& patch = m_Patches[uint32_t(range.patchX + range.patchY * m_PatchCount)];
                    int32_t slot = FindSlot(patch, layer);
                    if (slot < 0)
                    {
                        // The new block starts at zero, so samples of the patch outside the
                        // rectangle read as no objects.
                        slot = int32_t(patch.layerIndices.size());
                        patch.layerIndices.push_back(uint8_t(layer));
                        patch.numberOfObjects.resize_with_value(patch.numberOfObjects.size() + blockSize, 0);
                    }
                    // Taken after the possible resize above, which may move the array and leave an
                    // earlier pointer dangling.
                    uint8_t* counts = patch.numberOfObjects.begin() + size_t(slot) * blockSize;
                    ForEachSample(range, samples, xBase, yBase, width,
                                  [&](size_t mapIndex, size_t countIndex)
                                  {
                                      // A map value of 300 is stored as 255 and -4 as 0.
                                      const uint8_t value = uint8_t(std::clamp(map[mapIndex], 0, 255));
                                      // Writing the value already there does not mark the patch,
                                      // so repainting the same map leaves it unmarked.
                                      if (counts[countIndex] != value)
                                      {
                                          counts[countIndex] = value;
                                          patch.dirty = true;
                                      }
                                  });
                    // Sums the whole block, not just the rectangle, since counts outside it may
                    // still be in use. The largest sum, 1000 x 1000 samples of 255, is 255,000,000
                    // and fits.
                    uint32_t total = 0;
                    for (uint32_t i = 0; i < blockSize; ++i)
                        total += counts[i];
                    if (total == 0)
                        RemoveSlot(patch, uint32_t(slot), blockSize);
                });
    // The users are notified while the dirty marks are still set; resetting first would hide which
    // patches changed.
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kTerrainDetailsChanged);
    ResetDirtyDetails();
}

void DetailDatabase::GetLayer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer,
                              int32_t* map) const
{
    if (m_PatchCount <= 0)
    {
        ORVEX_REPORT(kLogModeError, OwnerID(), "Terrain has zero detail resolution");
        return;
    }
    const int32_t samples = m_PatchSamples;
    const uint32_t blockSize = uint32_t(samples) * uint32_t(samples);
    PatchWindow(xBase, yBase, width, height,
                [&](const PatchRange& range)
                {
                    const DetailPatch& patch = m_Patches[uint32_t(range.patchX + range.patchY * m_PatchCount)];
                    const int32_t slot = FindSlot(patch, layer);
                    // Leaves this patch's visit only, and the walk goes on to the next patch. A
                    // caller that wants zeros for missing layers must clear the map beforehand.
                    if (slot < 0)
                        return;
                    const uint8_t* counts = patch.numberOfObjects.begin() + size_t(slot) * blockSize;
                    ForEachSample(range, samples, xBase, yBase, width,
                                  [&](size_t mapIndex, size_t countIndex) { map[mapIndex] = counts[countIndex]; });
                });
}

int32_t DetailDatabase::GetSupportedLayers(int32_t xBase, int32_t yBase, int32_t width, int32_t height,
                                           int32_t* out) const
{
    if (m_PatchCount < 1)
    {
        ORVEX_REPORT(kLogModeError, OwnerID(), "Terrain has zero detail resolution");
        return 0;
    }
    // One flag per possible byte index merges layers found in several patches: patches with layers
    // {3, 0} and {3, 7} give 0, 3, 7 and a count of 3. A layer is included when a touched patch
    // holds it, even if its counts inside the rectangle are zero.
    bool present[256] = {};
    PatchWindow(xBase, yBase, width, height,
                [&](const PatchRange& range)
                {
                    for (uint8_t layer : m_Patches[uint32_t(range.patchX + range.patchY * m_PatchCount)].layerIndices)
                        present[layer] = true;
                });
    int32_t count = 0;
    for (int32_t layer = 0; layer < 256; ++layer)
        if (present[layer])
        {
            // Passing null still counts, so a caller can ask for the size first and then supply an
            // array of that length.
            if (out != nullptr)
                out[count] = layer;
            ++count;
        }
    return count;
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

void DetailDatabase::ValidateDetails()
{
    const uint32_t prototypes = m_DetailPrototypes.size();
    const uint32_t blockSize = uint32_t(m_PatchSamples) * uint32_t(m_PatchSamples);
    bool bad[256] = {};
    for (DetailPatch& patch : m_Patches)
        for (uint32_t slot = 0; slot < patch.layerIndices.size();)
        {
            // The slot advances only past a valid layer. With 2 prototypes and layers {0, 5, 1},
            // removing 5 brings 1 into slot 1, which is checked next.
            const uint8_t layer = patch.layerIndices[slot];
            if (layer < prototypes)
            {
                ++slot;
                continue;
            }
            // Collected here and reported after the walk, so a layer found in many patches gives a
            // single error.
            bad[layer] = true;
            RemoveSlot(patch, slot, blockSize);
        }
    for (int32_t layer = 0; layer < 256; ++layer)
        if (bad[layer])
            ORVEX_REPORT(kLogModeError, OwnerID(), "Detail removed: invalid detail layer %d", layer);
}

// --- prototypes ----------------------------------------------------------------------------

void DetailDatabase::SetDetailPrototypes(const DetailPrototype* prototypes, int32_t count)
{
    // The list is emptied before the copy, so the argument must not point into m_DetailPrototypes.
    // A null pointer or a count of 0 leaves no prototypes.
    m_DetailPrototypes.clear();
    for (int32_t i = 0; prototypes != nullptr && i < count; ++i)
        m_DetailPrototypes.push_back(prototypes[i]);
    // Runs before the notice so that users who rebuild find the new geometry.
    RefreshPrototypes();
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kTerrainRebuildAll);
}

void DetailDatabase::RemoveDetailPrototype(int32_t index)
{
    (void)index;
    ORVEX_REPORT(kLogModeError, OwnerID(), "only implemented in editor");
}

void DetailDatabase::DestroyAtlasTexture()
{
    // A non-zero instance id sends the atlas through object destruction, and the pointer is
    // cleared so that the call below does not receive the freed texture. An atlas with id 0 skips
    // this branch and is left to that call.
    if (m_AtlasTexture != nullptr && m_AtlasTexture->GetInstanceID() != 0)
    {
        DestroyAndFreeObject(m_AtlasTexture);
        m_AtlasTexture = nullptr;
    }
    DestroyUnregisteredTexture(m_AtlasTexture);
}
