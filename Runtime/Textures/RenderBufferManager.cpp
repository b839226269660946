/*
 * Moves temporary render textures between a free and a taken array, both keyed by instance id
 * rather than by pointer, so that an id which no longer resolves shows the texture is gone. The
 * two getters pack their arguments into a RenderTextureDesc; GetTempBufferInternal normalises it,
 * searches the free array and produces an object when nothing matches. ReleaseTempBuffer moves the
 * entry back, stamped with m_FrameCounter, which GarbageCollect advances and measures ages
 * against. A static registration ties the shared manager to the scene-loaded callbacks.
 */
#include "Runtime/Textures/RenderBufferManager.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/Object.h"

namespace
{
// Flags outside this mask do not stop a texture from being reused, so GetTempBufferInternal has to
// set the created-from-script flag afresh on each reuse.
constexpr uint32_t kComparedFlags =
    RenderTextureDesc::kSRGB | RenderTextureDesc::kRandomWrite | RenderTextureDesc::kSampleOnlyDepth;
constexpr int32_t kLinearReadWrite = 1;

bool SameKey(const RenderTextureDesc& a, const RenderTextureDesc& b)
{
    // Colour formats are compared as requested: a request for format 7 does not match a free
    // texture that was asked for by the explicit format 7 resolves to.
    return a.width == b.width && a.height == b.height && a.volumeDepth == b.volumeDepth &&
           a.depthFormat == b.depthFormat && a.colorFormat == b.colorFormat && a.dimension == b.dimension &&
           a.vrUsage == b.vrUsage && a.antiAliasing == b.antiAliasing &&
           (a.flags & kComparedFlags) == (b.flags & kComparedFlags);
}

RenderTexture* Resolve(int32_t instanceID)
{
    // The type test guards the cast below, as the id may belong to no object any more or to an
    // object of another type.
    Object* object = InstanceIDToObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(RenderTexture::GetTypeStatic()) ? static_cast<RenderTexture*>(object)
                                                                                      : nullptr;
}

void Destroy(int32_t instanceID)
{
    if (RenderTexture* texture = Resolve(instanceID))
        DestroyAndFreeObject(texture);
}
} // namespace

RenderBufferManager::~RenderBufferManager()
{
    Cleanup();
}

RenderTexture* RenderBufferManager::GetTempBuffer(int32_t width, int32_t height, int32_t depthFormat,
                                                  int32_t colorFormat, uint32_t flags, int32_t readWriteMode,
                                                  int32_t vrUsage, int32_t antiAliasing)
{
    return GetTempBufferWithFlags(width, height, depthFormat, colorFormat, flags, 1, readWriteMode, vrUsage,
                                  antiAliasing);
}

RenderTexture* RenderBufferManager::GetTempBufferWithFlags(int32_t width, int32_t height, int32_t depthFormat,
                                                           int32_t colorFormat, uint32_t flags, int32_t volumeDepth,
                                                           int32_t readWriteMode, int32_t vrUsage,
                                                           int32_t antiAliasing)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = volumeDepth;
    desc.colorFormat = colorFormat;
    desc.depthFormat = depthFormat;
    desc.vrUsage = vrUsage;
    desc.dimension = (flags & kRTFlagCube) != 0 ? kTexDimCube : (flags & kRTFlag2DArray) != 0 ? kTexDim2DArray : kTexDim2D;
    desc.shadowSamplingMode = 2;
    desc.flags = RenderTextureDesc::kAutoGenerateMips | RenderTextureDesc::kAllowVerticalFlip;
    if (readWriteMode != kLinearReadWrite)
        desc.flags |= RenderTextureDesc::kSRGB;
    if ((flags & kRTFlagRandomWrite) != 0)
        desc.flags |= RenderTextureDesc::kRandomWrite;
    if ((flags & kRTFlagCreatedFromScript) != 0)
        desc.flags |= RenderTextureDesc::kCreatedFromScript;
    if ((flags & kRTFlagSampleOnlyDepth) != 0)
        desc.flags |= RenderTextureDesc::kSampleOnlyDepth;
    return GetTempBufferInternal(desc);
}

RenderTexture* RenderBufferManager::GetTempBufferInternal(const RenderTextureDesc& request)
{
    RenderTextureDesc desc = request;
    GfxDevice* device = GetGfxDevicePointer();
    // The resolved format serves the HDR test below. desc keeps the requested number, which is
    // what SameKey compares.
    int32_t resolved = desc.colorFormat;
    if (device != nullptr && resolved == 7)
        resolved = device->GetDefaultRenderTextureFormat();
    else if (device != nullptr && resolved == 9)
        resolved = device->GetDefaultHDRRenderTextureFormat();
    const bool hdrDefault = device != nullptr && resolved == device->GetDefaultHDRRenderTextureFormat();
    // The sRGB flag is dropped where it would have no effect, so two requests that differ in
    // nothing else end up with the same key.
    if ((desc.flags & RenderTextureDesc::kSRGB) != 0 && (GetActiveColorSpace() != 1 || hdrDefault))
        desc.flags &= ~RenderTextureDesc::kSRGB;

    if (desc.width <= 0 || desc.height <= 0)
    {
        if (desc.dimension == kTexDimCube)
            return nullptr;
        const RenderTextureReleaseHooks& hooks = GetRenderTextureReleaseHooks();
        int32_t cameraWidth = 0, cameraHeight = 0;
        if (hooks.currentCameraRenderSize == nullptr || !hooks.currentCameraRenderSize(cameraWidth, cameraHeight))
            return nullptr;
        // With a camera 1920 wide, 0 gives 1920 and -2 gives 1920 / 2 = 960. The result becomes
        // part of the key, so after the camera changes size the same request looks for different
        // textures.
        if (desc.width <= 0)
            desc.width = desc.width == 0 ? cameraWidth : cameraWidth / -desc.width;
        if (desc.height <= 0)
            desc.height = desc.height == 0 ? cameraHeight : cameraHeight / -desc.height;
    }
    if (desc.dimension == kTexDimCube && (!IsPowerOfTwo(desc.width) || desc.width != desc.height))
        return nullptr;
    if (desc.antiAliasing < 1 || desc.antiAliasing > 8 || !IsPowerOfTwo(desc.antiAliasing))
        return nullptr;

    const bool fromScript = (desc.flags & RenderTextureDesc::kCreatedFromScript) != 0;
    for (size_t i = 0; i < m_Free.size(); ++i)
    {
        const TempBufferFreeEntry& entry = m_Free[i];
        if (!SameKey(entry.desc, desc))
            continue;
        // An entry whose texture was destroyed elsewhere is passed over here; GarbageCollect drops
        // it once it is old enough.
        RenderTexture* texture = Resolve(entry.texture);
        if (texture == nullptr)
            continue;
        // Copied before the erase, because entry refers into m_Free and the erase moves later
        // elements over it.
        const TakenEntry taken = {entry.texture, entry.desc};
        m_Free.erase(m_Free.begin() + i);
        // Inserting at the lower bound keeps m_Taken ascending by id, which the binary search in
        // FindTaken depends on.
        auto at = std::lower_bound(m_Taken.begin(), m_Taken.end(), taken.texture,
                                   [](const TakenEntry& e, int32_t id) { return e.texture < id; });
        m_Taken.insert(at, taken);
        GLTextureSettings& settings = texture->GetSettings();
        // The previous holder may have changed the sampler settings, so a reused texture starts
        // again from the defaults with wrap mode 1 and no anisotropy.
        settings.Reset();
        settings.m_WrapMode = 1;
        settings.m_Aniso = 0;
        texture->ApplySettings();
        texture->SetCreatedFromScript(fromScript);
        if (fromScript)
            texture->DiscardContents();
        // A negative texel height is left over from a holder that flipped the texture; it is
        // turned positive for the next one.
        if (texture->GetTexelSizeY() < 0.0f)
            texture->SetTexelHeightSign(true);
        return texture;
    }

    // Counts attempts to make a texture: reuse leaves it alone, and it goes up even when no object
    // is produced.
    ++m_TempBufferCounter;
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kHideAndDontSave);
    char name[64];
    std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_TempBufferCounter, desc.width, desc.height);
    texture->SetName(name);
    // Has to come before Create, since a created texture refuses a new description. AwakeAfterLoad
    // then clamps the values and works out the texel size.
    texture->SetRenderTextureDesc(desc);
    texture->AwakeAfterLoad(4);
    if (!fromScript)
        texture->Create();
    const TakenEntry taken = {texture->GetInstanceID(), request};
    auto at = std::lower_bound(m_Taken.begin(), m_Taken.end(), taken.texture,
                               [](const TakenEntry& e, int32_t id) { return e.texture < id; });
    // Stores desc, not request: a width of 0 kept as the key would not match the next request,
    // whose width has been resolved to 1920 by the time it is compared.
    m_Taken.insert(at, TakenEntry{taken.texture, desc});
    return texture;
}

RenderBufferManager::TakenEntry* RenderBufferManager::FindTaken(int32_t instanceID)
{
    auto at = std::lower_bound(m_Taken.begin(), m_Taken.end(), instanceID,
                               [](const TakenEntry& e, int32_t id) { return e.texture < id; });
    return at != m_Taken.end() && at->texture == instanceID ? &*at : nullptr;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    TakenEntry* taken = FindTaken(texture->GetInstanceID());
    if (taken == nullptr)
    {
        ORVEX_REPORT(kLogModeError, texture->GetInstanceID(),
                     "Attempting to release RenderTexture that were not gotten as a temp buffer");
        return;
    }
    // The entry is copied to m_Free before the erase invalidates what taken points to. A second
    // release of the same texture no longer finds it in m_Taken and ends in the error above.
    m_Free.push_back({m_FrameCounter, taken->texture, taken->desc});
    m_Taken.erase(m_Taken.begin() + (taken - m_Taken.data()));
}

void RenderBufferManager::GarbageCollect(int32_t maxAge)
{
    ++m_FrameCounter;
    size_t kept = 0;
    for (size_t i = 0; i < m_Free.size(); ++i)
    {
        // The counter has just gone up, so a texture released since the last call has age 1: a
        // maxAge of 0 destroys it now, a maxAge of 15 keeps it for 15 calls. A negative age, with
        // the stamp ahead of the counter, counts as too old.
        const int32_t age = m_FrameCounter - m_Free[i].releasedFrame;
        if (age > maxAge || age < 0)
            Destroy(m_Free[i].texture);
        else
            m_Free[kept++] = m_Free[i];
    }
    // The survivors were moved forward in their order, so the array stays sorted by release.
    m_Free.resize_uninitialized(kept);
}

void RenderBufferManager::Cleanup()
{
    // Emptied first: destroying a texture may come back here.
    dynamic_array<TakenEntry> taken(std::move(m_Taken));
    dynamic_array<TempBufferFreeEntry> free(std::move(m_Free));
    // Makes both members empty whatever state the moves left them in.
    m_Taken.clear();
    m_Free.clear();
    for (const TakenEntry& entry : taken)
        Destroy(entry.texture);
    for (const TempBufferFreeEntry& entry : free)
        Destroy(entry.texture);
}

RenderBufferManager& GetRenderBufferManager()
{
    // Never destroyed: its textures hold device surfaces that go with the
    // device at shut-down.
    static RenderBufferManager* s_Manager = ORVEX_NEW(RenderBufferManager, kMemTexture);
    return *s_Manager;
}

namespace
{
// A scene that has finished loading renders with its own targets: the free
// temporaries of the scenes before it go at once instead of ageing out.
void CollectAfterSceneLoad(int32_t /*scene*/, void* /*loadedObjects*/, int32_t /*mode*/)
{
    GetRenderBufferManager().GarbageCollect(0);
}

void RegisterSceneLoadCollection(void*)
{
    auto& list = GetGlobalCallbacks().sceneLoaded;
    // Keeps the callback from being entered twice if this registration runs again.
    if (!list.IsRegistered(&CollectAfterSceneLoad))
        list.Register(&CollectAfterSceneLoad);
}

void UnregisterSceneLoadCollection(void*)
{
    GetGlobalCallbacks().sceneLoaded.Unregister(&CollectAfterSceneLoad);
}

const StaticRegistration s_SceneLoadCollection("RenderBufferSceneLoadCollection", RegisterSceneLoadCollection,
                                               UnregisterSceneLoadCollection);
} // namespace
