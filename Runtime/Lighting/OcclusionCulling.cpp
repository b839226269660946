/*
 * Loads, saves and looks up baked visibility data, and serialises the scene settings that refer to
 * it. Reading an asset passes its bytes to the occlusion module and keeps only the returned
 * handle; writing goes the other way and copies the bytes out of the module's block. Every
 * replacement or teardown goes through ReleaseHandle, so at most one block is owned at a time. The
 * settings hold no baked data themselves, but tell the renderer scene to rebuild its static
 * mapping whenever they are loaded or destroyed.
 */
#include "Runtime/Lighting/OcclusionCulling.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Lighting/OcclusionPortal.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(OcclusionCullingData, 363)
ORVEX_IMPLEMENT_CLASS(OcclusionCullingSettings, 29)

template<class TransferFunction>
void OcclusionScene::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(indexRenderers, "indexRenderers");
    transfer.Transfer(sizeRenderers, "sizeRenderers");
    transfer.Transfer(indexPortals, "indexPortals");
    transfer.Transfer(sizePortals, "sizePortals");
    transfer.Transfer(scene, "scene");
}

// Lets an array of these entries be serialised by forwarding each element to its own Transfer.
template<>
struct SerializeTraits<OcclusionScene> : SerializeTraitsValueRecord<OcclusionScene>
{
    static const char* GetTypeString() { return "OcclusionScene"; }
    template<class TransferFunction>
    static void Transfer(OcclusionScene& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

OcclusionCullingData::OcclusionCullingData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Scenes(label)
{
}

OcclusionCullingData::~OcclusionCullingData()
{
    // Usually a no-op after CleanupBeforeDestroy; it covers objects destroyed without that call.
    ReleaseHandle();
}

void OcclusionCullingData::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    ReleaseHandle();
}

void OcclusionCullingData::ReleaseHandle()
{
    if (m_Handle == nullptr)
        return;
    if (OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface())
        occlusion->FreeOcclusionData(m_Handle);
    // Cleared even when there is no module to free through, so a second call returns at once and
    // cannot free the block twice.
    m_Handle = nullptr;
}

void OcclusionCullingData::SetBakedData(const uint8_t* bytes, size_t size)
{
    // Released before anything is checked, so empty input or an absent module leaves no handle
    // rather than the old data.
    ReleaseHandle();
    OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
    // The runtime takes 32-bit sizes: a larger array cannot be a block.
    if (size != 0 && occlusion != nullptr)
        m_Handle = occlusion->LoadOcclusionData(bytes, size <= size_t(INT32_MAX) ? int32_t(size) : INT32_MAX);
}

const OcclusionScene* OcclusionCullingData::FindScene(const GUID& scene) const
{
    for (const OcclusionScene& entry : m_Scenes)
        if (entry.scene == scene)
            return &entry;
    return nullptr;
}

int64_t OcclusionCullingData::GetStaticRendererCount() const
{
    int64_t count = 0;
    for (const OcclusionScene& entry : m_Scenes)
        if (entry.HasValidRanges())
            count += entry.sizeRenderers;
    return count;
}

template<class TransferFunction>
void OcclusionCullingData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if constexpr (TransferFunction::IsWriting())
    {
        OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
        if (m_Handle != nullptr && occlusion != nullptr)
        {
            // A negative size from the module becomes 0, and then nothing is copied.
            bytes.resize_initialized(size_t(std::max(occlusion->GetOcclusionDataSize(m_Handle), 0)));
            // The handle points at the start of the block, so copying from it saves the header and
            // the data behind it together. Without a handle or a module the array is written
            // empty.
            if (!bytes.empty())
                std::memcpy(bytes.data(), m_Handle, bytes.size());
        }
    }
    transfer.Transfer(bytes, "m_PVSData");
    transfer.Align();
    // Only a read replaces the handle; other transfers leave the loaded block in place.
    if constexpr (TransferFunction::IsReading())
        SetBakedData(bytes.data(), bytes.size());
    transfer.Transfer(m_Scenes, "m_Scenes");
}

IMPLEMENT_OBJECT_SERIALIZE(OcclusionCullingData)

OcclusionCullingSettings::OcclusionCullingSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_StaticRenderers(label), m_Portals(label)
{
}

OcclusionCullingSettings::~OcclusionCullingSettings() = default;

void OcclusionCullingSettings::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The static renderer and portal lists have just been replaced, so a mapping built from the
    // previous ones no longer holds.
    GetRendererScene().InvalidateStaticMapping();
}

void OcclusionCullingSettings::CleanupBeforeDestroy()
{
    // Done before the base class cleans up, while this object is still intact.
    GetRendererScene().InvalidateStaticMapping();
    Super::CleanupBeforeDestroy();
}

template<class TransferFunction>
void OcclusionCullingSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 2 is the layout without baked bytes; the branch below recognises version 1 by this
    // number.
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsMatchingReader())
    {
        // Old scenes kept the baked bytes here; they cannot be used any more.
        if (transfer.IsOldVersion(1))
        {
            // Read into a temporary only to learn whether there was baked data: a scene that was
            // never baked has an empty array and loads without the error.
            dynamic_array<uint8_t> oldBytes(kMemTempAlloc);
            transfer.Transfer(oldBytes, "m_PVSData");
            if (!oldBytes.empty())
                ORVEX_REPORT(kLogModeError, GetInstanceID(), "Occlusion culling data is out of date. Please rebake");
        }
    }
    transfer.Transfer(m_SceneGUID, "m_SceneGUID");
    transfer.Transfer(m_OcclusionCullingData, "m_OcclusionCullingData");
    transfer.Transfer(m_StaticRenderers, "m_StaticRenderers");
    transfer.Transfer(m_Portals, "m_Portals");
}

IMPLEMENT_OBJECT_SERIALIZE(OcclusionCullingSettings)

OcclusionCullingSettings* GetOcclusionCullingSettings()
{
    return GetManagerOfClass<OcclusionCullingSettings>(kOcclusionCullingSettingsSlot);
}
