/*
 * Implements the Terrain component, which ties a TerrainData asset to a game object and to the
 * renderer sets that draw it. Registration announces the terrain to the terrain module, builds its
 * material set and enters its game object as a user of the asset; unregistration undoes these
 * steps. The setters store a value and pass it on to the material set or the renderer sets that
 * exist at that moment. Asset changes either act on the renderers at once or gather as pending
 * flag bits until TakePendingChangeFlags collects them. References to the asset, the material
 * template and the neighbours are held as instance ids, so they are looked up on use and may turn
 * out null.
 */
#include "Runtime/Terrain/Terrain.h"

#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/TerrainPhysicsModuleInterface.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Details/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMaterialSet.h"
#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Runtime/Terrain/TerrainQuadTree.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Terrain/TerrainRendering.h"
#include "Runtime/Terrain/TerrainTransfer.h"

namespace
{
// The lightmap and UV fields' meta flags in the type tree.
constexpr TransferMetaFlags kLightmapFieldMeta = 0x800001;

TerrainModuleInterface* Module()
{
    return GetTerrainModuleInterface();
}
} // namespace

ORVEX_IMPLEMENT_CLASS(Terrain, 218)
IMPLEMENT_OBJECT_SERIALIZE(Terrain)

Terrain::Terrain(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_RendererSets(kMemDynamicArray)
{
}

// Repeats part of UnregisterActive for a terrain that still holds renderers or materials at this
// point. DestroyMaterialSet clears its pointer, so a second call does nothing.
Terrain::~Terrain()
{
    DropAllRendererSets(*this);
    DestroyMaterialSet();
}

// Puts the references just read in place through the normal setters, so that a registered terrain
// moves its user entry from the old asset to the new one and drops renderers built for the old
// one.
template<class TransferFunction>
void Terrain::ApplyReadReferences(TransferFunction& transfer, PPtr<TerrainData> data, PPtr<Material> material)
{
    (void)transfer;
    if constexpr (TransferFunction::IsMatchingReader())
    {
        // Data of versions 1 and 2 gets its material type from the template: a non-zero id means
        // custom, an empty one the legacy diffuse type. This has to come before
        // SetMaterialTemplate below, which passes m_MaterialType on to the material set.
        if (transfer.IsOldVersion(2) || transfer.IsOldVersion(1))
            m_MaterialType = material.GetInstanceID() != 0 ? kTerrainMaterialCustom : kTerrainMaterialBuiltinLegacyDiffuse;
    }
    SetTerrainData(data);
    SetMaterialTemplate(material);
}

template<class TransferFunction>
void Terrain::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // The two references go through locals because SetTerrainData compares the new id with the
    // field. Reading straight into m_TerrainData would make both equal, and the setter would
    // return without moving the user entry or dropping the renderers.
    PPtr<TerrainData> data = m_TerrainData;
    PPtr<Material> material = m_MaterialTemplate;
    transfer.Transfer(data, "m_TerrainData");
    transfer.Transfer(m_TreeDistance, "m_TreeDistance");
    transfer.Transfer(m_TreeBillboardDistance, "m_TreeBillboardDistance");
    transfer.Transfer(m_TreeCrossFadeLength, "m_TreeCrossFadeLength");
    transfer.Transfer(m_TreeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
    transfer.Transfer(m_DetailObjectDistance, "m_DetailObjectDistance");
    transfer.Transfer(m_DetailObjectDensity, "m_DetailObjectDensity");
    transfer.Transfer(m_HeightmapPixelError, "m_HeightmapPixelError");
    transfer.Transfer(m_SplatMapDistance, "m_SplatMapDistance");
    transfer.Transfer(m_HeightmapMaximumLOD, "m_HeightmapMaximumLOD");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_DrawHeightmap, "m_DrawHeightmap");
    transfer.Transfer(m_DrawTreesAndFoliage, "m_DrawTreesAndFoliage");
    // The order of the transfers and the places of the two Align calls are part of the stored
    // layout, so reading and writing share this one sequence.
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_MaterialType, "m_MaterialType");
    transfer.Transfer(m_LegacySpecular, "m_LegacySpecular");
    transfer.Transfer(m_LegacyShininess, "m_LegacyShininess");
    transfer.Transfer(material, "m_MaterialTemplate");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapFieldMeta);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", kLightmapFieldMeta);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", kLightmapFieldMeta);
    transfer.Transfer(m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic", kLightmapFieldMeta);
    transfer.Transfer(m_BakeLightProbesForTrees, "m_BakeLightProbesForTrees");
    transfer.Align();
    transfer.Transfer(m_DynamicUVST, "m_DynamicUVST", kLightmapFieldMeta);
    transfer.Transfer(m_ChunkDynamicUVST, "m_ChunkDynamicUVST", kLightmapFieldMeta);
    if constexpr (TransferFunction::IsReading())
    {
        // The renderer keeps two bits of the probe usage.
        m_ReflectionProbeUsage &= 3;
        ApplyReadReferences(transfer, data, material);
    }
    else if constexpr (TransferFunction::IsRemapping())
    {
        // Remapping only exchanges ids, so the fields are written directly, without touching
        // users, materials or renderers. A transfer that neither reads nor remaps leaves both
        // fields as they were.
        m_TerrainData = data;
        m_MaterialTemplate = material;
    }
}

void Terrain::Reset()
{
    Super::Reset();
    m_TerrainData = PPtr<TerrainData>();
    m_HeightmapPixelError = 5.0f;
    m_HeightmapMaximumLOD = 0;
    m_SplatMapDistance = 1000.0f;
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_CastShadows = m_DrawHeightmap = m_DrawTreesAndFoliage = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = kTerrainMaterialBuiltinStandard;
    m_LegacySpecular = ColorRGBA32(0x7F, 0x7F, 0x7F, 0xFF);
    m_LegacyShininess = 0.078125f;
    m_MaterialTemplate = PPtr<Material>();
    // Scale 1 and offset 0 is the identity: with these values GetRealtimeLightmapScaleOffset also
    // yields (1, 1, 0, 0).
    m_LightmapTilingOffset = m_LightmapTilingOffsetDynamic = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapIndex = m_LightmapIndexDynamic = 0xFFFF;
    m_DynamicUVST = m_ChunkDynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_BakeLightProbesForTrees = true;
    // The quad can go at any time, as GetGIQuadMesh builds another on the next request.
    DestroyGIQuadMesh();
    m_TreeLODBiasMultiplier = 1.0f;
    m_CollectDetailPatches = true;
    m_EditorRenderFlags = kTerrainRenderAll;
    for (int32_t& neighbour : m_Neighbors)
        neighbour = 0;
}

void Terrain::CleanupBeforeDestroy()
{
    DestroyGIQuadMesh();
    // Release gives up this terrain's reference; a sheet that is also held elsewhere lives on. The
    // pointer is cleared so that it cannot be released twice.
    if (m_SplatPropertyBlock != nullptr)
        m_SplatPropertyBlock->Release();
    m_SplatPropertyBlock = nullptr;
    Super::CleanupBeforeDestroy();
}

// --- registration -------------------------------------------------------------------------

void Terrain::CreateMaterialSet()
{
    // An existing set is deleted first, so calling this again replaces the set instead of leaking
    // it.
    DestroyMaterialSet();
    // The template counts for the custom type alone. Other types get an empty reference while
    // m_MaterialTemplate keeps its value, so switching back to custom finds it again.
    const PPtr<Material> templ = m_MaterialType == kTerrainMaterialCustom ? m_MaterialTemplate : PPtr<Material>();
    m_MaterialSet = ORVEX_NEW(TerrainMaterialSet, kMemTerrain, m_TerrainData, templ,
                              TerrainShaderTableForMaterialType(m_MaterialType), m_LegacySpecular, m_LegacyShininess);
}

void Terrain::DestroyMaterialSet()
{
    if (m_MaterialSet != nullptr)
        ORVEX_DELETE(m_MaterialSet, kMemTerrain);
    m_MaterialSet = nullptr;
}

// Must be paired with UnregisterActive, since the AddUser here is balanced by the RemoveUser
// there. A terrain without an asset still registers and gets a material set; SetTerrainData adds
// the user entry when an asset arrives.
void Terrain::RegisterActive()
{
    if (TerrainModuleInterface* module = Module())
        module->AddActiveTerrain(*this);
    // From here on SetTerrainData keeps the asset's user entry and the material set in step with
    // the reference.
    m_Registered = true;
    CreateMaterialSet();
    if (TerrainData* data = GetTerrainData())
        data->AddUser(GetGameObjectPtr());
}

void Terrain::UnregisterActive()
{
    if (TerrainModuleInterface* module = Module())
        module->RemoveActiveTerrain(*this);
    m_Registered = false;
    // Looks the asset up again by id. If it no longer resolves there is no user list to leave, and
    // the rest of the teardown still runs.
    if (TerrainData* data = GetTerrainData())
        data->RemoveUser(GetGameObjectPtr());
    DestroyMaterialSet();
    DropAllRendererSets(*this);
}

// --- the asset ------------------------------------------------------------------------------

TerrainData* Terrain::GetTerrainData() const
{
    // Gives null for id 0, for an id with no object behind it and for an object of another type,
    // so the cast below is reached with a TerrainData only. Callers have to test the result each
    // time, because the asset can disappear between two calls.
    Object* object = m_TerrainData.GetInstanceID() != 0 ? InstanceIDToObject(m_TerrainData.GetInstanceID()) : nullptr;
    return object != nullptr && object->IsDerivedFrom(TerrainData::GetTypeStatic()) ? static_cast<TerrainData*>(object)
                                                                                    : nullptr;
}

// Assigning the same id again is a no-op that keeps the renderers. To force a rebuild for the same
// asset, send kTerrainRebuildAll to OnTerrainChanged instead.
void Terrain::SetTerrainData(PPtr<TerrainData> data)
{
    if (data.GetInstanceID() == m_TerrainData.GetInstanceID())
        return;
    // An unregistered terrain has no user entry to move; RegisterActive makes one from whatever
    // reference is stored by then.
    if (m_Registered)
    {
        // GetTerrainData reads m_TerrainData, so the old asset must be left before the field is
        // overwritten below. For the same reason the new asset is looked up by hand here.
        if (TerrainData* old = GetTerrainData())
            old->RemoveUser(GetGameObjectPtr());
        Object* object = data.GetInstanceID() != 0 ? InstanceIDToObject(data.GetInstanceID()) : nullptr;
        if (object != nullptr && object->IsDerivedFrom(TerrainData::GetTypeStatic()))
            static_cast<TerrainData*>(object)->AddUser(GetGameObjectPtr());
        if (m_MaterialSet != nullptr)
            m_MaterialSet->SetTerrainData(data);
    }
    m_TerrainData = data;
    // Renderers hold data built from the previous asset, so they are dropped whether or not the
    // terrain is registered.
    DropAllRendererSets(*this);
}

// Detail changes are acted on immediately, and a full rebuild drops the renderer sets on the spot.
// Without a rebuild bit the flags, the detail bit included, are merged into m_PendingChanges, so
// several changes before the next collection add up rather than replace each other.
void Terrain::OnTerrainChanged(int32_t flags)
{
    if ((flags & kTerrainDetailsChanged) != 0)
        for (TerrainRendererSet& set : m_RendererSets)
            if (set.detailRenderer != nullptr)
                set.detailRenderer->ReloadDirtyDetails();
    if ((flags & kTerrainRebuildAll) != 0)
        DropAllRendererSets(*this);
    else
        m_PendingChanges |= flags;
}

// Reading clears the bits, so the caller has to handle everything it receives; a second call
// straight after returns 0.
int32_t Terrain::TakePendingChangeFlags()
{
    const int32_t flags = m_PendingChanges;
    m_PendingChanges = 0;
    return flags;
}

void Terrain::OnTreeInstanceChanged(int32_t index)
{
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.treeRenderer != nullptr)
            set.treeRenderer->UpdateTree(index);
}

// --- placement ------------------------------------------------------------------------------

Vector3f Terrain::GetPosition() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    // A missing game object or transform places the terrain at the origin.
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

AABB Terrain::GetBounds() const
{
    const Vector3f position = GetPosition();
    const TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    const Heightmap& heightmap = data->GetHeightmap();
    // Takes the single patch at (0, 0) on level GetLevels() as the extent of the whole heightmap.
    // Its centre is moved by the world position; rotation and scale of the transform are not
    // applied.
    AABB bounds = heightmap.GetPatchBounds(0, 0, heightmap.GetLevels());
    bounds.m_Center += position;
    return bounds;
}

// The result is the heightmap's own value: the terrain's position.y is not added, so a caller
// wanting a world height adds it.
float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    const TerrainData* data = GetTerrainData();
    if (data == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Terrain has no valid TerrainData!");
        return 0.0f;
    }
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f position = GetPosition();
    const Vector3f& scale = heightmap.GetScale();
    // Maps the world position to 0..1 across the terrain. There is one interval fewer than
    // samples: 513 samples at scale.x 2 span 1024 units, so with the terrain at x = 100 a point at
    // x = 356 gives 256 / 1024 = 0.25. Points beyond the edges give values outside 0..1, which are
    // passed on unclamped.
    const float u = (worldPosition.x - position.x) / (float(heightmap.GetWidth() - 1) * scale.x);
    const float v = (worldPosition.z - position.z) / (float(heightmap.GetHeight() - 1) * scale.z);
    return heightmap.GetInterpolatedHeight(u, v);
}

void Terrain::SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom)
{
    // The stored order is left, right, bottom, top, which differs from the parameter order. Ids
    // are kept rather than pointers, with 0 for no neighbour, and the link is one-sided: the other
    // terrains are not changed.
    m_Neighbors[0] = left != nullptr ? left->GetInstanceID() : 0;
    m_Neighbors[1] = right != nullptr ? right->GetInstanceID() : 0;
    m_Neighbors[2] = bottom != nullptr ? bottom->GetInstanceID() : 0;
    m_Neighbors[3] = top != nullptr ? top->GetInstanceID() : 0;
}

void Terrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    dynamic_array<int32_t> changed(kMemTempAlloc);
    // Brings the patches left invalid by delayed height edits up to date and lists them. An empty
    // list means the heights did not change, so trees, errors, bounds and details can stay.
    data->GetHeightmap().RecomputeInvalidPatches(changed);
    if (changed.empty())
        return;
    // Tree positions depend on the heights, so this follows the recomputation above.
    data->GetTreeDatabase().RecalculateTreePositions();
    for (TerrainRendererSet& set : m_RendererSets)
    {
        if (set.quadTree == nullptr)
            continue;
        // Errors and bounds were derived from the old heights and are refreshed in every set that
        // has a quad tree; details standing on the surface are rebuilt after them.
        set.quadTree->RefreshErrors();
        set.quadTree->RefreshBounds();
        if (set.detailRenderer != nullptr)
            set.detailRenderer->ReloadAllDetails();
    }
}

// --- trees and details ------------------------------------------------------------------------

bool Terrain::AddTreeInstance(const TreeInstance& tree)
{
    TerrainData* data = GetTerrainData();
    // Taken before the add so that the two cases can be told apart afterwards: a tree rebuild that
    // was already waiting stays pending, while a bit that first appeared during AddTree is cleared
    // below.
    const int32_t pending = m_PendingChanges;
    if (data == nullptr || !data->GetTreeDatabase().AddTree(tree))
        return false;
    // The renderers take the one tree: no rebuild of theirs is pending for it.
    if ((pending & kTerrainTreeInstancesChanged) == 0)
        m_PendingChanges &= ~kTerrainTreeInstancesChanged;
    // AddTree on a renderer takes no argument, so the tree has to be in the database before this
    // loop runs.
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.treeRenderer != nullptr)
            set.treeRenderer->AddTree();
    return true;
}

void Terrain::SetTreeLODBiasMultiplier(float value)
{
    m_TreeLODBiasMultiplier = value;
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.treeRenderer != nullptr)
            set.treeRenderer->SetLODBiasMultiplier(value);
}

int32_t Terrain::RemoveTrees(const Vector2f& position, float radius, int32_t prototypeIndex)
{
    TerrainData* data = GetTerrainData();
    // Returns the database's result, or 0 without an asset. The renderers are not touched from
    // here.
    return data != nullptr ? data->GetTreeDatabase().RemoveTrees(position.x, position.y, radius, prototypeIndex) : 0;
}

void Terrain::SetDetailObjectDensity(float density)
{
    // NaN becomes 0: it is no density.
    const float clamped = density > 0.0f ? (density < 1.0f ? density : 1.0f) : 0.0f;
    // Compared after clamping: with the density at 1, a request for 3 also becomes 1 and costs no
    // reload. Reloading rebuilds the details of each renderer set, so it is worth avoiding.
    if (clamped == m_DetailObjectDensity)
        return;
    m_DetailObjectDensity = clamped;
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.detailRenderer != nullptr)
            set.detailRenderer->ReloadAllDetails();
}

// --- lightmaps ------------------------------------------------------------------------------

Vector4f Terrain::GetRealtimeLightmapScaleOffset() const
{
    // Chains two transforms, m_DynamicUVST first and the tiling offset second, so the inner offset
    // is scaled by the outer scale. With uv = (0.5, 0.5, 0.25, 0) and st = (0.5, 0.5, 0.1, 0.2)
    // the scale is 0.25 on both axes and the offset is (0.25 * 0.5 + 0.1, 0 * 0.5 + 0.2) = (0.225,
    // 0.2).
    const Vector4f& st = m_LightmapTilingOffsetDynamic;
    const Vector4f& uv = m_DynamicUVST;
    return Vector4f(st.x * uv.x, st.y * uv.y, uv.z * st.x + st.z, uv.w * st.y + st.w);
}

// Hands the whole lightmap state to the renderers that exist now. Code that changes an index or a
// scale offset has to call this, or they go on drawing with the earlier values.
void Terrain::PushLightmapState()
{
    for (TerrainRendererSet& set : m_RendererSets)
    {
        if (set.quadTree != nullptr)
            set.quadTree->SetLightmapState(GetPackedLightmapIndices(), m_LightmapTilingOffset,
                                           GetRealtimeLightmapScaleOffset());
        if (set.detailRenderer != nullptr)
            set.detailRenderer->SetLightmapState(GetPackedLightmapIndices(), m_LightmapTilingOffset,
                                                 GetRealtimeLightmapScaleOffset());
    }
}

void Terrain::SetLightmapIndex(int32_t index, int32_t which)
{
    // The index is cut to 16 bits when stored, so -1 becomes 0xFFFF, the value Reset uses.
    // Comparing the packed indices before and after therefore sees what was really stored, and an
    // unchanged result skips the push.
    const uint32_t before = GetPackedLightmapIndices();
    (which == 0 ? m_LightmapIndex : m_LightmapIndexDynamic) = uint16_t(index);
    if (GetPackedLightmapIndices() != before)
        PushLightmapState();
}

void Terrain::SetLightmapScaleOffset(const Vector4f& scaleOffset, int32_t which)
{
    // A `which` of 0 selects the first lightmap, and any other value the dynamic one, as in
    // SetLightmapIndex.
    Vector4f& stored = which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    if (stored == scaleOffset)
        return;
    stored = scaleOffset;
    PushLightmapState();
}

// --- materials ------------------------------------------------------------------------------

void Terrain::SetMaterialType(int32_t type)
{
    // The type is stored even without a material set, because CreateMaterialSet reads it when the
    // terrain registers.
    m_MaterialType = type;
    if (m_MaterialSet != nullptr)
        m_MaterialSet->SetTemplate(type == kTerrainMaterialCustom ? m_MaterialTemplate : PPtr<Material>(),
                                   TerrainShaderTableForMaterialType(type));
}

Material* Terrain::GetMaterialTemplate() const
{
    Object* object =
        m_MaterialTemplate.GetInstanceID() != 0 ? InstanceIDToObject(m_MaterialTemplate.GetInstanceID()) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Material::GetTypeStatic()) ? static_cast<Material*>(object)
                                                                                 : nullptr;
}

void Terrain::SetMaterialTemplate(PPtr<Material> material)
{
    m_MaterialTemplate = material;
    // Setting the unchanged type again is what carries the new template into the material set. For
    // a type other than custom the set still receives an empty reference.
    SetMaterialType(m_MaterialType);
}

void Terrain::SetLegacySpecular(ColorRGBA32 color)
{
    m_LegacySpecular = color;
    // The set takes both legacy values together, so the unchanged shininess goes along with the
    // new colour.
    if (m_MaterialSet != nullptr)
        m_MaterialSet->SetLegacy(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetLegacyShininess(float shininess)
{
    m_LegacyShininess = shininess;
    if (m_MaterialSet != nullptr)
        m_MaterialSet->SetLegacy(m_LegacySpecular, m_LegacyShininess);
}

// The terrain keeps its own copy of the block, so later edits to the caller's sheet have no effect
// until it is set again. Null removes the override.
void Terrain::SetSplatMaterialPropertyBlock(const ShaderPropertySheet* block)
{
    if (block == nullptr)
    {
        if (m_SplatPropertyBlock != nullptr)
            m_SplatPropertyBlock->Release();
        m_SplatPropertyBlock = nullptr;
    }
    else
    {
        // A reference count above 1 means someone else still holds the sheet, and overwriting it
        // would change the values under them. In that case this terrain lets go of it and fills a
        // new one; a sheet held by nobody else is reused.
        if (m_SplatPropertyBlock == nullptr || m_SplatPropertyBlock->GetRefCount() > 1)
        {
            if (m_SplatPropertyBlock != nullptr)
                m_SplatPropertyBlock->Release();
            m_SplatPropertyBlock = ORVEX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
        }
        m_SplatPropertyBlock->CopyFrom(*block);
        // The hash depends on the contents, so it is computed after the copy.
        m_SplatPropertyBlock->ComputeHash();
    }
    // The pointer may be a new sheet or null by now, so each quad tree is told in both cases.
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.quadTree != nullptr)
            set.quadTree->SetSplatPropertySheet(m_SplatPropertyBlock);
}

void Terrain::GetSplatMaterialPropertyBlock(ShaderPropertySheet& out) const
{
    // Clearing in the other branch keeps values already in `out` from being mistaken for this
    // terrain's.
    if (m_SplatPropertyBlock != nullptr)
        out.CopyFrom(*m_SplatPropertyBlock);
    else
        out.Clear();
}

// --- the module's helpers -------------------------------------------------------------------

GameObject* Terrain::CreateTerrainGameObject(TerrainData* data)
{
    // The class list ends at the null entry, so an added component name has to go before it.
    const char* classes[] = {"Transform", "Terrain", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Terrain"), classes);
    if (gameObject == nullptr)
        return nullptr;
    // SetTerrainData copes with either state of the new component: if it is already registered the
    // user entry is added now, otherwise by RegisterActive later.
    if (Terrain* terrain = GetTerrainComponent(*gameObject))
        terrain->SetTerrainData(PPtr<TerrainData>(data));
    // The collider is optional: without a physics module the terrain object is returned without
    // one.
    if (TerrainPhysicsModuleInterface* physics = GetTerrainPhysicsModuleInterface())
        physics->CreateTerrainCollider(*gameObject, data);
    return gameObject;
}

template<class BlendInfoArray>
void Terrain::FindClosestReflectionProbes(BlendInfoArray& out) const
{
    // Cleared before the look-up, so the result is empty rather than stale when there is no probe
    // manager.
    out.clear();
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* anchor =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->FindClosestProbes(GetBounds(), anchor, m_ReflectionProbeUsage, out);
}

// The template's body is in this source file, so each array type used elsewhere needs an explicit
// instantiation here, or the program will not link.
template void Terrain::FindClosestReflectionProbes(dynamic_array<ReflectionProbeBlendInfo>&) const;

Mesh* Terrain::GetGIQuadMesh()
{
    // Built on first use and then shared by later calls. The terrain owns the mesh: callers must
    // not destroy it or keep the pointer past Reset or CleanupBeforeDestroy.
    if (m_GIQuadMesh != nullptr)
        return m_GIQuadMesh;
    Mesh* mesh = CreateMeshObject(4, kMemBaseObject);
    if (mesh == nullptr)
        return nullptr;
    mesh->SetHideFlags(61);
    // A unit square in the XZ plane whose UVs equal each corner's x and z. The two triangles share
    // the diagonal between corners 1 and 2 and wind the same way, so both face the same side.
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    mesh->SetVertices(positions, 4);
    mesh->SetUV(0, uvs, 2, 4);
    const int32_t triangles[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetIndicesForSubMesh(triangles, 6, 0, 0, true);
    m_GIQuadMesh = mesh;
    return mesh;
}

void Terrain::DestroyGIQuadMesh()
{
    if (m_GIQuadMesh != nullptr)
        DestroyObjectHighLevel(m_GIQuadMesh, true);
    // Clearing the pointer makes repeated calls harmless and lets GetGIQuadMesh start afresh.
    m_GIQuadMesh = nullptr;
}

Terrain* GetTerrainComponent(const GameObject& gameObject)
{
    // The query is by Terrain's own type, which is what makes the static cast valid; a null result
    // passes through, so callers have to test for it.
    return static_cast<Terrain*>(gameObject.QueryComponentByType(Terrain::GetTypeStatic()));
}
