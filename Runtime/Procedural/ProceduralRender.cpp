/*
 * Renders a material copy with the Substance kit and serves what the kit asks for meanwhile.
 * Generate tries the cache, makes the copy's linked data active, pushes inputs, queues outputs and
 * runs the kit. During that run the callbacks collect finished images, raise the memory budget or
 * supply input images, reaching the material through the system's current-material pointer. The
 * budget methods give the active linked data its working budget and put the previous one back to
 * its cache size. ServeProceduralTextureInput prepares texture pixels on the main thread.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Kits/Substance/SubstanceKit.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kCoreEntries = 32;

// The memory budget of a budget level or cache size.
uint32_t BudgetBytes(int32_t value)
{
    // Levels 0 to 2 are 128, 256 and 512 MiB. The 1 for other values is a marker that
    // UpdateMemoryBudget replaces when it works from a level.
    switch (value)
    {
    case 0:
        return 0x8000000u;
    case 1:
        return 0x10000000u;
    case 2:
        return 0x20000000u;
    case 3:
        return 0;
    default:
        return 1;
    }
}

// Usages 0 and 3 cover the whole table whatever the processor count. Usage 2 takes half, 4 of 8,
// and the maximum keeps a single processor from giving 0.
int UsedCores(int32_t usage, int processors)
{
    switch (usage)
    {
    case 0:
    case 3:
        return kCoreEntries;
    case 2:
        return std::max(1, processors / 2);
    default:
        return 1;
    }
}

bool IsPackedNormalMap(const Texture& texture)
{
    return texture.GetLightmapFormat() == 3;
}

// Per 4-byte pixel: x from byte 3, y from byte 1; byte 0 takes x's byte, byte
// 2 the reconstructed z, byte 3 opaque.
void UnpackNormalMap(ImageReference& image)
{
    for (int32_t y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* pixel = image.GetRow(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x, pixel += 4)
        {
            const double nx = pixel[3] / 255.0 * 2.0 - 1.0;
            const double ny = pixel[1] / 255.0 * 2.0 - 1.0;
            const double squared = 1.0 - nx * nx - ny * ny;
            // Rounded bytes can put x and y outside the unit circle: 255 and 255 give 1 - 1 - 1 =
            // -1. Such pixels get z 0 instead of the root of a negative number.
            const double z = squared > 0.0 ? std::sqrt(squared) * 255.0 : 0.0;
            // Byte 3 must be copied before it is overwritten with the opaque value below.
            pixel[0] = pixel[3];
            pixel[2] = static_cast<uint8_t>(std::min(255.0, z));
            pixel[3] = 255;
        }
    }
}
} // namespace

// ---------------------------------------------------------------------------
// The render step

bool ProceduralMaterialData::Generate(ProceduralMaterialData& copy)
{
    // An invalid copy counts as done, so neither the kit nor the cache is touched for it.
    if ((copy.flags & kProceduralInvalid) != 0)
        return true;
    SubstanceSystem* system = GetSubstanceSystem();
    SubstanceHandle* handle = copy.GetHandle();
    if (system == nullptr || handle == nullptr)
        return false;
    // Outputs read from the generated-texture cache are not rendered; when
    // every output came from it the kit does not run at all.
    std::vector<uint32_t> cached;
    if (copy.LoadFromCache(cached))
    {
        // No inputs are pushed on this path, so the force marks and the rebuild flag are cleared
        // here; left set, they would carry over into the next render.
        for (SubstanceInput& input : copy.inputs)
            input.flags &= ~kSubstanceInputForce;
        copy.flags &= ~kProceduralFullRebuild;
        return true;
    }
    // Comes before the pushes and the run so that this handle computes under its working budget.
    system->SwitchActiveLinkedData(copy.linked);
    // Read before the flag is cleared on the copy, since the choices below still depend on it.
    const bool full = (copy.flags & kProceduralFullRebuild) != 0;
    copy.flags &= ~kProceduralFullRebuild;
    bool changed = false;
    std::vector<uint32_t> outputUIDs;
    ProceduralMaterial::PushInputsToKit(copy, changed, false, outputUIDs);
    const bool readable = (copy.flags & kProceduralReadable) != 0;
    // Readable materials and full rebuilds want all outputs, not just those whose inputs changed.
    // The search keeps an output from being listed twice.
    if (readable || full)
        for (const ProceduralOutputRecord& record : copy.outputs)
            if (std::find(outputUIDs.begin(), outputUIDs.end(), record.PackageUID()) == outputUIDs.end())
                outputUIDs.push_back(record.PackageUID());
    // Selection follows each push because it works on the UIDs gathered so far. It can also reset
    // changed when nothing remains to be queued.
    copy.SelectOutputs(changed, 0, outputUIDs, cached);
    ProceduralMaterial::PushInputsToKit(copy, changed, true, outputUIDs);
    copy.SelectOutputs(changed, 1, outputUIDs, cached);
    if (readable || full || changed)
    {
        // OnOutputCompleted is called inside this run and fills the images that SaveToCache reads
        // below, so saving has to follow it.
        if (const unsigned int result = substanceHandleRun(handle, 0))
            system->PostError("Failed to start substance computation", copy, result);
        substanceHandleDropPendingJobs(handle);
        copy.SaveToCache(system->GetCurrentImages(), cached);
        return true;
    }
    // Work may have been queued although nothing is run; dropping it keeps it out of the handle's
    // next run.
    substanceHandleDropPendingJobs(handle);
    return false;
}

// ---------------------------------------------------------------------------
// Kit callbacks (the worker, inside substanceHandleRun)

void SubstanceSystem::OnOutputCompleted(SubstanceHandle* handle, unsigned int outputIndex, size_t)
{
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return;
    SubstanceOutputDesc desc = {};
    if (substanceHandleQueryOutput(handle, outputIndex, &desc) != 0)
        return;
    // Only outputs registered by the last SelectOutputs call are accepted, since the map supplies
    // the texture that receives the image.
    const auto found = system->m_InFlightOutputs.find(desc.outputId);
    if (found == system->m_InFlightOutputs.end() || found->second.LinkedUID() != desc.outputId)
    {
        ORVEX_REPORT(kLogModeWarning, 0, "Received Substance output %08x with no associated texture", desc.outputId);
        return;
    }
    ProceduralMaterialData* current = system->m_CurrentMaterial;
    SubstanceOutputImage image = {};
    // The image is taken from the current material's handle if it has one, otherwise from the
    // handle that made the call.
    SubstanceHandle* owner = current != nullptr && current->GetHandle() != nullptr ? current->GetHandle() : handle;
    if (substanceHandleTakeOutputs(owner, kSubstanceTakeByUID, desc.outputId, 1, &image) != 0)
    {
        ORVEX_REPORT(kLogModeError, current != nullptr ? current->material : 0,
                     "Failed to retrieve substance texture data");
        return;
    }
    system->AddCurrentImage(found->second.texture, image);
}

void SubstanceSystem::OnMemoryBudgetRequest(SubstanceHandle*, size_t, size_t)
{
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr || system->m_CurrentMaterial == nullptr)
        return;
    SubstanceLinkedData* linked = system->m_CurrentMaterial->linked;
    // Each request climbs one level, from 128 MiB over 256 and 512 to level 3, where further
    // requests are ignored.
    if (linked != nullptr && linked->budgetLevel != 3)
        system->UpdateMemoryBudget(*linked, true, true);
}

void SubstanceSystem::OnInputImageRequest(SubstanceHandle*, unsigned int inputIndex,
                                          SubstanceTextureInputRequest* request)
{
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr && system->m_CurrentMaterial != nullptr && request != nullptr)
        system->m_CurrentMaterial->ApplyTextureInput(inputIndex, *request);
}

// ---------------------------------------------------------------------------
// Budgets (the worker)

void SubstanceSystem::BuildResourceRecord(SubstanceHardResources& record, uint32_t budget) const
{
    // Fields not set below must reach the kit as zero.
    std::memset(&record, 0, sizeof(record));
    const int processors = m_ProcessorCountOverride > 0 ? m_ProcessorCountOverride
                                                        : std::max(1, GetLogicalProcessorCount());
    const int used = UsedCores(m_ProcessorUsage.load(), processors);
    // The loop is bounded by the table, so a used count above 32 simply marks all entries.
    for (int core = 0; core < kCoreEntries; ++core)
        record.cpusUse[core] = core < used ? 9 : 1;
    record.systemMemoryBudget = budget;
}

void SubstanceSystem::UpdateMemoryBudget(SubstanceLinkedData& linked, bool useLevel, bool raise)
{
    // Raised before the lookup so that the new level counts: a level of 0 becomes 1 and gives 256
    // MiB.
    if (raise)
        ++linked.budgetLevel;
    uint32_t budget = 0;
    if (useLevel)
    {
        budget = BudgetBytes(linked.budgetLevel);
        if (budget == 1)
            budget = 0x8000000u;
    }
    else
        budget = BudgetBytes(linked.cacheSize);
    SubstanceHardResources record;
    BuildResourceRecord(record, budget);
    if (substanceHandleSetResourceBudget(linked.handle, nullptr, &record, nullptr, nullptr) != 0)
        ORVEX_REPORT(kLogModeError, 0, "Failed to set substance memory budget");
    // A raise comes from OnMemoryBudgetRequest, already inside substanceHandleRun, so only the
    // other calls run the handle to bring the new budget into effect.
    if (!raise && substanceHandleRun(linked.handle, 0) != 0)
        ORVEX_REPORT(kLogModeError, 0, "Failed to update substance memory budget");
}

void SubstanceSystem::SwitchActiveLinkedData(SubstanceLinkedData* linked)
{
    // The lock keeps a previous record alive while its budget is lowered: its
    // last release waits here (ForgetLinkedData).
    std::lock_guard<std::recursive_mutex> lock(m_ActiveLock);
    // The slot stays null while the budgets change, so no record is published as active before its
    // budget is set.
    SubstanceLinkedData* previous = m_ActiveLinkedData.exchange(nullptr);
    // With the same handle on both sides, lowering is skipped because the working budget is set
    // again right after.
    if (previous != nullptr && linked != nullptr && previous->handle != linked->handle)
        UpdateMemoryBudget(*previous, false, false);
    if (linked != nullptr)
        UpdateMemoryBudget(*linked, true, false);
    SubstanceLinkedData* expected = nullptr;
    while (!m_ActiveLinkedData.compare_exchange_weak(expected, linked))
        expected = nullptr;
}

// ---------------------------------------------------------------------------
// Texture inputs (the main thread)

bool ServeProceduralTextureInput(int32_t materialID, int32_t textureID, ImageReference& image)
{
    Texture* texture = ResolveInstanceID<Texture>(textureID);
    if (texture == nullptr)
        return false;
    if (texture->ExtractImage(image, kImageBlitBilinear, false, 0))
    {
        // Textures in the packed layout of ShuffleOutputs' usage mode 3 are turned back into x, y,
        // z. This needs an image with 4 bytes per pixel.
        if (IsPackedNormalMap(*texture))
            UnpackNormalMap(image);
        image.FlipImageY();
        return true;
    }
    const ProceduralMaterial* material = ResolveInstanceID<ProceduralMaterial>(materialID);
    const Texture2D* texture2D = texture->IsDerivedFrom(Texture2D::GetTypeStatic())
                                     ? static_cast<const Texture2D*>(texture)
                                     : nullptr;
    // Separates the two errors: pixels that are in memory but cannot be converted, and pixels that
    // are not in memory at all.
    const bool keepsImage = texture2D != nullptr && texture2D->GetTextureData() != nullptr;
    const char* name = material != nullptr ? material->GetName() : "";
    if (keepsImage)
        ORVEX_REPORT(kLogModeError, textureID,
                     "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you should "
                     "switch it to RAW, then reimport the material",
                     name);
    else
        ORVEX_REPORT(kLogModeError, textureID,
                     "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport", name);
    return false;
}
