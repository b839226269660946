/*
 * Applies a material's pass either by replaying a display list recorded earlier under the same
 * keywords or by running ShaderPass::ApplyPass, recording a new list along the way where allowed.
 * Control runs from ApplyMaterialPass, which merges keywords, to ApplyPassCached, which looks the
 * pass up in two parallel arrays of the material and then searches that pass's cache. A successful
 * recording is inserted after the apply, so the next call with equal keywords is a hit.
 */
#include "Runtime/Shaders/MaterialPassCache.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShadingContext.h"

MaterialPassCacheEntry* MaterialPassCache::Find(const ShaderKeywordBits& keywords)
{
    // Filled bytes are moved to the front, so the first byte without kFilled ends the search.
    for (int32_t k = 0; k < kEntryCount && (recency[k] & kFilled) != 0; ++k)
    {
        const uint8_t byte = recency[k];
        MaterialPassCacheEntry& entry = entries[byte & kIndexMask];
        if (std::memcmp(entry.keywords.words, keywords.words, sizeof(keywords.words)) != 0)
            continue;
        // Shifts the more recent bytes down over the hit's place. With 82, 81, 80, 03 (hex) and a
        // hit at k = 2, the order becomes 80, 82, 81, 03; the entries themselves do not move.
        for (int32_t i = k; i > 0; --i)
            recency[i] = recency[i - 1];
        recency[0] = byte;
        return &entry;
    }
    return nullptr;
}

void MaterialPassCache::Insert(const MaterialPassCacheEntry& newEntry)
{
    const uint8_t index = recency[kEntryCount - 1] & kIndexMask;
    MaterialPassCacheEntry& entry = entries[index];
    // The old list must be released before the assignment below overwrites the last pointer to it
    // held here.
    if (entry.list != nullptr)
        entry.list->Release();
    entry = newEntry;
    for (int32_t i = kEntryCount - 1; i > 0; --i)
        recency[i] = recency[i - 1];
    recency[0] = uint8_t(index | kFilled);
}

void MaterialPassCache::ReleaseEntries()
{
    for (MaterialPassCacheEntry& entry : entries)
    {
        if (entry.list != nullptr)
            entry.list->Release();
        // Also nulls the list, so a second call releases nothing twice.
        entry = MaterialPassCacheEntry();
    }
    for (int32_t i = 0; i < kEntryCount; ++i)
        recency[i] = uint8_t(kEntryCount - 1 - i);
}

MaterialPassCache& FindOrCreatePassCache(MaterialSharedData& data, const ShaderPass* pass)
{
    for (uint32_t i = 0; i < data.cachedPasses.size(); ++i)
        if (data.cachedPasses[i] == pass)
            return *data.passCaches[i];
    // Both arrays grow together, because the search above uses one index for both. The caches are
    // separate allocations, so a returned reference survives the arrays' growth.
    data.cachedPasses.push_back(pass);
    data.passCaches.push_back(ORVEX_NEW(MaterialPassCache, kMemMaterial));
    return *data.passCaches.back();
}

int32_t ApplyPassCached(MaterialSharedData& data, ShadingContext& context, Shader* shader, ShaderPass* pass,
                        GrabPassTextureMap* grabTextures, bool useCache, ShaderSubProgram** subProgramsOut)
{
    GfxDevice& device = GetGfxDevice();
    bool recording = false;
    if (useCache && !context.graphicsJobs)
    {
        MaterialPassCache& cache = FindOrCreatePassCache(data, pass);
        if (MaterialPassCacheEntry* hit = cache.Find(context.keywords))
        {
            if (hit->list != nullptr)
                device.CallDisplayList(*hit->list, &context.values);
            if (subProgramsOut != nullptr)
                for (int32_t i = 0; i < kShaderProgramStageCount; ++i)
                    subProgramsOut[i] = hit->subPrograms[i];
            // Stage 1 is the vertex stage, whose inputs a fresh apply answers.
            const ShaderSubProgram* vertex = hit->subPrograms[1];
            return vertex != nullptr ? int32_t(vertex->GetChannelMask()) : -1;
        }
        if (pass->type != kPassTypeGrab && !pass->evaluateStatePerApply)
            recording = device.BeginRecording();
    }
    ShaderSubProgram* selected[kShaderProgramStageCount] = {};
    int32_t result = -1;
    if (recording)
    {
        // While this scope lives, SetShaderSubPrograms records global values as patches to be
        // fetched at replay instead of fixing them in the list.
        const PassRecordingScope scope;
        result = pass->ApplyPass(data.renderStateHash, &data.properties, context, shader, grabTextures, selected);
    }
    else
        result = pass->ApplyPass(data.renderStateHash, &data.properties, context, shader, grabTextures, selected);
    if (subProgramsOut != nullptr)
        for (int32_t i = 0; i < kShaderProgramStageCount; ++i)
            subProgramsOut[i] = selected[i];
    if (recording)
    {
        GfxDisplayList* list = nullptr;
        if (device.EndRecording(&list, &context.values) && list != nullptr)
        {
            MaterialPassCacheEntry entry;
            // No AddRef is needed: the reference EndRecording gave passes to the cache in Insert.
            entry.list = list;
            entry.keywords = context.keywords;
            for (int32_t i = 0; i < kShaderProgramStageCount; ++i)
                entry.subPrograms[i] = selected[i];
            FindOrCreatePassCache(data, pass).Insert(entry);
        }
    }
    return result;
}

int32_t ApplyMaterialPass(MaterialSharedData& data, ShadingContext& context, Shader* shader, ShaderPass* pass,
                          GrabPassTextureMap* grabTextures, bool useCache, ShaderSubProgram** subProgramsOut)
{
    // The cache key is context.keywords, so the merge has to come before the lookup and last until
    // the apply returns.
    ShadingContextKeywordScope scope(data.keywords, context);
    return ApplyPassCached(data, context, shader, pass, grabTextures, useCache, subProgramsOut);
}
