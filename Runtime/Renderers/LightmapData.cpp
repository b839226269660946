/*
 * Counts the references to a lightmap record and gives it copy-on-write behaviour, so that a frame
 * can keep drawing with one state while the settings prepare another. A record starts with one
 * reference, an acquire is paired with a release, and a writer unshares before it touches the
 * fields.
 */
#include "Runtime/Renderers/LightmapData.h"

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

SharedLightmapData* CreateSharedLightmapData()
{
    return ORVEX_NEW(SharedLightmapData, kMemRenderer);
}

SharedLightmapData* AcquireLightmapData(SharedLightmapData* record)
{
    if (record != nullptr)
        record->refCount.fetch_add(1, std::memory_order_relaxed);
    return record;
}

void ReleaseLightmapData(SharedLightmapData* record)
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder.
    // Acquire-release ordering makes the other holders' accesses finish before the delete.
    if (record != nullptr && record->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(record, kMemRenderer);
}

void UnshareLightmapData(SharedLightmapData*& record)
{
    // With a count of 1 the caller is the only holder and may write in place.
    if (record == nullptr || record->refCount.load(std::memory_order_acquire) == 1)
        return;
    SharedLightmapData* copy = CreateSharedLightmapData();
    copy->mode = record->mode;
    copy->lightmapsMode = record->lightmapsMode;
    copy->flags = record->flags;
    copy->lightmaps = record->lightmaps;
    copy->realtimeLightmaps = record->realtimeLightmaps;
    ReleaseLightmapData(record);
    record = copy;
}

Vector4f GetDynamicLightmapDecodeValues(int32_t realtimeOutputFormat)
{
    return Vector4f(realtimeOutputFormat == kTexFormatRGB9e5Float ? 1.0f : 5.0f,
                    GetActiveColorSpace() == kLinearColorSpace ? 1.0f : 0.45454547f, 0.0f, 0.0f);
}

TextureID GetTextureIDOrBlack(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : GetBlackTextureID();
}
