/*
 * Keeps a wind asset known to the wind manager while it is loaded, and feeds renderers their wind
 * values just before they draw. The will-render message reaches Tree::OnWillRenderObject, which
 * either runs TreeWindUpdate for a tree with an asset or writes one plain wind vector for a tree
 * without. Within a LOD group one tree does the update for a given time and holds the offsets, the
 * local wind and the full sheet; the other levels copy from it. The local wind belongs to the
 * manager's pool of calls and is handed back when the tree goes away.
 */
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/TerrainTransfer.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

ORVEX_IMPLEMENT_CLASS(SpeedTreeWindAsset, 228)
IMPLEMENT_OBJECT_SERIALIZE(SpeedTreeWindAsset)
template void SpeedTreeWindAsset::Transfer<JSONWrite>(JSONWrite&);
template void SpeedTreeWindAsset::Transfer<JSONRead>(JSONRead&);

SpeedTreeWindAsset::SpeedTreeWindAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// Removal also happens in CleanupBeforeDestroy, so RemoveWind can be called twice for one wind and
// has to accept one it no longer holds. The manager may be null and is looked up each time.
SpeedTreeWindAsset::~SpeedTreeWindAsset()
{
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->RemoveWind(m_Wind);
}

template<class TransferFunction>
void SpeedTreeWindAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Wind, "m_Wind");
}

void SpeedTreeWindAsset::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->AddWind(m_Wind);
}

void SpeedTreeWindAsset::CleanupBeforeDestroy()
{
    // The wind is taken out of the manager before the base class begins its own cleanup.
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->RemoveWind(m_Wind);
    Super::CleanupBeforeDestroy();
}

// --- Tree ---------------------------------------------------------------------------------

namespace
{
void HandleWillRenderObject(Object* receiver, int32_t, MessageData&)
{
    // The cast relies on the callback being registered for the Tree type alone. The returned flag
    // is not needed here, as OnWillRenderObject has already passed it to the mesh renderer.
    static_cast<Tree*>(receiver)->OnWillRenderObject();
}

// Null when the renderer has no game object or that object has no tree.
Tree* TreeOf(const Renderer& renderer)
{
    const GameObject* gameObject = renderer.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Tree*>(gameObject->QueryComponentByType(Tree::GetTypeStatic()))
                                 : nullptr;
}

// A tree of the same wind asset on the renderer's game object.
bool SharesAsset(const Renderer& renderer, const SpeedTreeWindAsset& asset)
{
    const Tree* tree = TreeOf(renderer);
    // Compares instance IDs, so the other tree's asset need not be resolved.
    return tree != nullptr && tree->GetWindAssetPPtr().GetInstanceID() == asset.GetInstanceID();
}

// The renderer's first material holds a non-zero float "_WindQuality".
bool FirstMaterialHasWind(const Renderer& renderer)
{
    // No material, an object that is not a material, and a material without the property all count
    // as no wind.
    if (renderer.GetMaterialCount() < 1)
        return false;
    Object* object = renderer.GetMaterial(0).Resolve();
    if (object == nullptr || !object->IsDerivedFrom(Material::GetTypeStatic()))
        return false;
    const ShaderPropertySheet& properties = static_cast<Material*>(object)->GetProperties();
    const int32_t index = properties.FindIndex(InternShaderPropertyName("_WindQuality"), kShaderPropertyFloat);
    return index >= 0 && properties.GetFloatByIndex(index) != 0.0f;
}

// Reads back the flag written by SetWindProperties, which is exactly 1 with a wind and 0 without,
// so the exact comparison holds.
bool WindEnabledIn(const ShaderPropertySheet& sheet)
{
    const int32_t index = sheet.FindIndex(InternShaderPropertyName(kWindPropertyNames[0]), kShaderPropertyFloat);
    return index >= 0 && sheet.GetFloatByIndex(index) == 1.0f;
}

AABB Union(const AABB& a, const AABB& b)
{
    MinMaxAABB box(a.GetMin(), a.GetMax());
    box.EncapsulateBox(MinMaxAABB(b.GetMin(), b.GetMax()));
    return box.ToAABB();
}

// Visits the renderers level by level in LOD order and skips references that do not resolve. The
// visitor returns false to stop, which leaves both loops at once.
template<class Visit>
void ForEachGroupRenderer(const LODGroup& group, Visit&& visit)
{
    for (const LOD& lod : group.GetLODs())
        for (const LODRenderer& entry : lod.renderers)
            if (Renderer* renderer = entry.renderer.Resolve())
                if (!visit(*renderer))
                    return;
}
} // namespace

ORVEX_IMPLEMENT_CLASS(Tree, 193, .postInitCallback = Tree::PostInitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(Tree)

Tree::Tree(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

Tree::~Tree()
{
    ReleaseLocalWind();
}

void Tree::PostInitializeClass()
{
    // A negative index means the message has no slot, and then no callback is registered.
    if (kOnWillRenderObject.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(Tree::GetTypeStatic(), kOnWillRenderObject,
                                                    HandleWillRenderObject, kOnWillRenderObject.GetParameterType());
}

template<class TransferFunction>
void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SpeedTreeWindAsset, "m_SpeedTreeWindAsset");
}

uint32_t Tree::GetMessageInterestMask() const
{
    const int32_t index = kOnWillRenderObject.GetMessageIndex();
    // One bit per message: index 5 gives 32. Shifting a 32-bit value by 32 or more is undefined,
    // so an index outside 0..31 gives an empty mask.
    return index >= 0 && index < 32 ? 1u << uint32_t(index) : 0u;
}

void Tree::PrepareForGameObjectDestruction()
{
    Super::PrepareForGameObjectDestruction();
    // The property block and the wind flag live on the renderer, not on the tree, so they would
    // outlast this component if they were not reset here.
    if (GameObject* gameObject = GetGameObjectPtr())
        if (Component* component = gameObject->QueryComponentByType(MeshRenderer::GetTypeStatic()))
        {
            auto* renderer = static_cast<MeshRenderer*>(component);
            renderer->ClearPropertyBlock();
            renderer->SetWindEnabled(false);
        }
    ReleaseLocalWind();
}

void Tree::CleanupBeforeDestroy()
{
    ReleaseLocalWind();
    Super::CleanupBeforeDestroy();
}

// Called from several stages of teardown. The pointer is cleared each time, so a repeated call
// hands the manager null and not a wind it has already taken back.
void Tree::ReleaseLocalWind()
{
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->ReleaseLocalWind(m_LocalWind);
    m_LocalWind = nullptr;
}

bool Tree::OnWillRenderObject()
{
    GameObject* gameObject = GetGameObjectPtr();
    Component* component = gameObject != nullptr ? gameObject->QueryComponentByType(Renderer::GetTypeStatic()) : nullptr;
    if (component == nullptr)
        return false;
    auto& renderer = static_cast<Renderer&>(*component);
    bool enabled = false;
    if (SpeedTreeWindAsset* asset = GetWindAsset())
        enabled = TreeWindUpdate(renderer, *asset);
    else
    {
        // Without an asset the tree gets the summed zone wind at its bounds as a single vector,
        // and enabled stays false.
        Vector4f wind = WindZoneList::ComputeTotalWind(renderer.GetWorldAABB());
        // Drops values left from an earlier update, such as a full wind sheet from when the tree
        // had an asset.
        renderer.ClearPropertyBlock();
        if (!(wind == Vector4f(0.0f, 0.0f, 0.0f, 0.0f)))
        {
            if (const auto* transform = static_cast<const Transform*>(gameObject->QueryTransform()))
            {
                // The direction is turned into the tree's local space; the strength in w is not a
                // direction and passes unchanged. For a zero wind there is nothing to turn, so the
                // transform is not looked up.
                const Vector3f local = transform->InverseTransformDirection(Vector3f(wind.x, wind.y, wind.z));
                wind = Vector4f(local.x, local.y, local.z, wind.w);
            }
        }
        ShaderPropertySheet& sheet = renderer.GetPropertyBlockForWrite();
        sheet.SetVector(InternShaderPropertyName("_Wind"), wind);
        sheet.ComputeHash();
    }
    if (renderer.IsDerivedFrom(MeshRenderer::GetTypeStatic()))
        static_cast<MeshRenderer&>(renderer).SetWindEnabled(enabled);
    return enabled;
}

bool Tree::TreeWindUpdate(Renderer& renderer, SpeedTreeWindAsset& asset)
{
    if (!FirstMaterialHasWind(renderer))
    {
        // Forgets the last update, so that the values are computed afresh if the material gets
        // wind again, even at the same time value.
        m_LastUpdateTime = -1.0f;
        renderer.ClearPropertyBlock();
        return false;
    }

    // All levels of one tree share the first mesh renderer of the group
    // whose tree has this asset.
    Tree* updater = this;
    Renderer* updaterRenderer = &renderer;
    const LODGroup* group = renderer.GetLODGroup();
    if (group != nullptr)
        ForEachGroupRenderer(*group, [&](Renderer& member) {
            // Only a mesh renderer can serve the group: a billboard sheet can be cut from a mesh
            // sheet, but not the reverse. If no member qualifies, this tree updates itself.
            if (!member.IsDerivedFrom(MeshRenderer::GetTypeStatic()) || !SharesAsset(member, asset))
                return true;
            // Not null, because SharesAsset has just found a tree on this member.
            updater = TreeOf(member);
            updaterRenderer = &member;
            return false;
        });

    const TimeManager* timeManager = GetTimeManagerPtr();
    const float time = timeManager != nullptr ? float(timeManager->GetCurTime()) : 0.0f;
    const bool isBillboard = renderer.IsDerivedFrom(BillboardRenderer::GetTypeStatic());
    // The first level drawn at a given time does the work. Later levels see the same time on the
    // shared updater and go straight to the copy below.
    if (time != updater->m_LastUpdateTime)
    {
        AABB bounds = renderer.GetWorldAABB();
        if (group != nullptr)
        {
            bool any = false;
            ForEachGroupRenderer(*group, [&](Renderer& member) {
                if (SharesAsset(member, asset))
                {
                    // The first matching member replaces the starting bounds and later ones extend
                    // them. The box therefore does not depend on which level happened to be drawn
                    // first.
                    bounds = any ? Union(bounds, member.GetWorldAABB()) : member.GetWorldAABB();
                    any = true;
                }
                return true;
            });
        }
        // The short layout is used only when a billboard updates itself; an updater that other
        // levels copy from needs the mesh layout.
        const bool billboardLayout = updater == this && isBillboard;
        const SpeedTreeWind* wind = nullptr;
        if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
            wind = manager->GetTreeWind(updater->m_Offsets, updater->m_LocalWind, bounds, asset.m_Wind);
        else
            AdvanceTreeWindOffsets(updater->m_Offsets, nullptr, 0.0f);
        ShaderPropertySheet& sheet = updaterRenderer->GetPropertyBlockForWrite();
        // Reset even if the sheet looks right, because the layout check in SetWindProperties
        // compares sizes and not names.
        ResetWindProperties(sheet, billboardLayout);
        SetWindProperties(sheet, billboardLayout, wind, updater->m_Offsets);
        updater->m_LastUpdateTime = time;
    }

    // Fetched outside the block above, since the update may have been made by another level's
    // call.
    ShaderPropertySheet& updaterSheet = updaterRenderer->GetPropertyBlockForWrite();
    if (updater != this)
    {
        // A mesh level takes the updater's block as it is, and a billboard converts it. Other
        // renderer types get no block and just report the flag.
        if (renderer.IsDerivedFrom(MeshRenderer::GetTypeStatic()))
            renderer.SetPropertyBlockFrom(updaterSheet);
        else if (isBillboard)
            CopyBillboardWindProperties(renderer.GetPropertyBlockForWrite(), updaterSheet);
        else
            return WindEnabledIn(updaterSheet);
    }
    // The billboard sheet always has 0 in the global x, so the tree's first offset reaches the
    // billboard this way instead.
    if (isBillboard)
        static_cast<BillboardRenderer&>(renderer).SetWindTime(updater->m_Offsets.offsets[0]);
    return WindEnabledIn(updaterSheet);
}
