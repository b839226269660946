/*
 * Holds a terrain asset's splat, tree, detail and height data together, readies them after a load
 * and tells the game objects that use the asset about changes. Users are kept as sorted instance
 * ids rather than pointers, so a notice looks each one up when its turn comes and passes over ids
 * that lead to no GameObject. The load steps prepare the databases first and notify afterwards, so
 * that users rebuild from finished data. Destruction goes the other way: users are told while the
 * generated textures still exist.
 */
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainTransfer.h"

namespace
{
// Set while the late clean-up destroys an asset: its clean-up step is left
// out (the users and the store are going away).
const Object* s_DestroyingWithoutCleanup = nullptr;

// The engine's late clean-up: every TerrainData still alive, without its
// clean-up step.
void DestroyAllTerrainData()
{
    dynamic_array<Object*> all(kMemTempAlloc);
    Object::FindObjectsOfType(TerrainData::GetTypeStatic(), all, true);
    for (Object* terrainData : all)
    {
        // CleanupBeforeDestroy compares this pointer with its own address, so it has to be set
        // anew for each asset just before that asset is destroyed.
        s_DestroyingWithoutCleanup = terrainData;
        DestroyAndFreeObject(terrainData);
    }
    // Cleared so that a later asset allocated at the same address still gets its clean-up step.
    s_DestroyingWithoutCleanup = nullptr;
}

void InitializeTerrainDataClass()
{
    GetGlobalCallbacks().engineCleanupLate.Register(DestroyAllTerrainData);
}

void CleanupTerrainDataClass()
{
    GetGlobalCallbacks().engineCleanupLate.Unregister(DestroyAllTerrainData);
}

// A user's object: the live one, else loaded by id.
Object* FindUser(int32_t instanceID)
{
    Object* object = FindObjectInInstanceIDMap(instanceID);
    return object != nullptr ? object : LoadObjectByInstanceID(instanceID);
}
} // namespace

ORVEX_IMPLEMENT_CLASS(TerrainData, 156, .initCallback = InitializeTerrainDataClass,
                      .cleanupCallback = CleanupTerrainDataClass)
IMPLEMENT_OBJECT_SERIALIZE(TerrainData)
template void TerrainData::Transfer<JSONWrite>(JSONWrite&);
template void TerrainData::Transfer<JSONRead>(JSONRead&);

// The detail database takes the address of m_TreeDatabase, which is declared before it and is
// therefore constructed earlier and destroyed later.
TerrainData::TerrainData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SplatDatabase(this), m_TreeDatabase(this), m_DetailDatabase(this, &m_TreeDatabase),
      m_Heightmap(this), m_Users(kMemTerrain)
{
}

TerrainData::~TerrainData() = default;

// The user set is not stored: a newly loaded asset has no users until they are added through
// AddUser.
template<class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", kMetaHideInEditor);
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", kMetaHideInEditor);
    transfer.Transfer(m_Heightmap, "m_Heightmap", kMetaHideInEditor);
}

// --- users ------------------------------------------------------------------------------

void TerrainData::NotifyUsers(int32_t flags)
{
    // A user told may add or remove users: walk a copy.
    const dynamic_array<int32_t> users(m_Users);
    for (int32_t id : users)
    {
        Object* object = FindUser(id);
        if (object == nullptr || !object->IsDerivedFrom(GameObject::GetTypeStatic()))
            continue;
        // A GameObject without a Terrain component still receives the script message below.
        if (Terrain* terrain = GetTerrainComponent(*static_cast<GameObject*>(object)))
            terrain->OnTerrainChanged(flags);
        MessageData data;
        data.type = &MessageParameterTypes::Int;
        data.data = flags;
        static_cast<GameObject*>(object)->SendMessageAny(kOnTerrainChanged, data);
    }
}

// Every user's Terrain first handles the single replaced tree by index; the general notice follows
// in a second walk, after all of them have done so.
void TerrainData::NotifyTreeInstanceChanged(int32_t index)
{
    const dynamic_array<int32_t> users(m_Users);
    for (int32_t id : users)
    {
        Object* object = FindUser(id);
        if (object != nullptr && object->IsDerivedFrom(GameObject::GetTypeStatic()))
            if (Terrain* terrain = GetTerrainComponent(*static_cast<GameObject*>(object)))
                terrain->OnTreeInstanceChanged(index);
    }
    NotifyUsers(kTerrainTreeInstancesChanged);
}

// The binary search relies on m_Users being sorted, which AddUser and RemoveUser keep true. A null
// user is looked up as id 0.
bool TerrainData::HasUser(const GameObject* user) const
{
    const int32_t id = user != nullptr ? user->GetInstanceID() : 0;
    return std::binary_search(m_Users.begin(), m_Users.end(), id);
}

// Inserts at the lower bound, which keeps the order and rules out duplicates: with users {10, 30},
// adding 20 finds the place of 30 and gives {10, 20, 30}, while adding 30 again changes nothing.
void TerrainData::AddUser(const GameObject* user)
{
    const int32_t id = user != nullptr ? user->GetInstanceID() : 0;
    int32_t* at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at == m_Users.end() || *at != id)
        m_Users.insert(at, id);
}

void TerrainData::RemoveUser(const GameObject* user)
{
    const int32_t id = user != nullptr ? user->GetInstanceID() : 0;
    int32_t* at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at != m_Users.end() && *at == id)
        m_Users.erase(at);
}

// --- life cycle -------------------------------------------------------------------------

TerrainData* TerrainData::CreateFromScript()
{
    auto* terrainData = static_cast<TerrainData*>(
        Object::Produce(&TerrainData::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (terrainData == nullptr)
        return nullptr;
    // The heightmap gets its size before the awake step, because that step creates the physics
    // height field from it.
    terrainData->m_Heightmap.SetResolution(0);
    terrainData->AwakeAfterLoad(4);
    return terrainData;
}

void TerrainData::AwakeAfterLoadOnLoadingThread()
{
    Super::AwakeAfterLoadOnLoadingThread();
    m_SplatDatabase.RecalculateBasemap(true);
    m_DetailDatabase.SetDetailPrototypesDirty();
    m_DetailDatabase.SetupPreloadedAtlas();
}

void TerrainData::CheckConsistency()
{
    Super::CheckConsistency();
    m_Heightmap.CheckConsistency();
    m_TreeDatabase.ValidateTrees();
    m_DetailDatabase.ValidateDetails();
}

void TerrainData::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    m_SplatDatabase.AwakeAfterLoad();
    m_DetailDatabase.RefreshPrototypes();
    m_TreeDatabase.RefreshPrototypes();
    // Sent after both prototype refreshes, so that a user rebuilding in response sees the
    // refreshed detail and tree prototypes. The collider shapes come last, once the new height
    // field exists.
    NotifyUsers(kTerrainRebuildAll);
    m_Heightmap.CreatePhysicsHeightField();
    m_Heightmap.RebuildColliderShapes();
}

void TerrainData::CleanupBeforeDestroy()
{
    if (s_DestroyingWithoutCleanup != this)
    {
        NotifyUsers(kTerrainDataWillBeDestroyed);
        m_SplatDatabase.DestroyBaseTextures();
        m_DetailDatabase.DestroyAtlasTexture();
        m_TreeDatabase.DestroyRenderRecords();
    }
    Super::CleanupBeforeDestroy();
}
