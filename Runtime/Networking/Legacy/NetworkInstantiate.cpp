// Network instantiation and destruction: a prefab listed in the manager's
// map cloned on every peer with the same view ids, and such an object
// destroyed everywhere.
//
// The instantiate call's parameters: the group (int), the prefab's GUID as
// four unsigned ints, the component index (a byte, 255 for the game object),
// the position (3 floats) and rotation (4 floats), the view id count and the
// view ids in hierarchy order (every game object's views in component
// order, then its children depth first). The destroy call's: the view id.

#include <algorithm>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkRPC.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Instantiation.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

using orvexrak::BitStream;
using orvexrak::RakNetTime;
using orvexrak::SystemAddress;

// Both names are registered with the peer in the NetworkManager constructor and travel as the
// identity of the call, so two peers can work together only while they use the same strings.
const char* const kRPCNetworkInstantiate = "__RPCNetworkInstantiate";
const char* const kRPCNetworkDestroy = "__RPCNetworkDestroy";

namespace
{
// A component index travels in one byte and this value is taken for the game object, which leaves
// 0 to 254 for components.
constexpr uint8_t kGameObjectIndex = 255;
// The fewest bits a packed view id takes.
constexpr uint32_t kLeastViewIDBits = 16;

// Appends to the list without clearing it. The two ends match views to ids purely by position in
// this walk: a root with view A and a child with views B and C gives A, B, C on both. Changing the
// order breaks that match with peers that still use the old one.
void CollectViews(Transform& transform, dynamic_array<NetworkView*>& out)
{
    // A transform without a game object adds no views, but its children are still walked.
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            if (Component* component = gameObject->GetComponentPtrAtIndex(i))
                if (component->IsDerivedFrom(NetworkView::GetTypeStatic()))
                    out.push_back(static_cast<NetworkView*>(component));
    for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectViews(*transform.GetChild(i), out);
}

void CollectViews(GameObject& root, dynamic_array<NetworkView*>& out)
{
    // A root without a transform leaves the list as it was, and the call then carries no view ids.
    if (Transform* transform = static_cast<Transform*>(root.QueryTransform()))
        CollectViews(*transform, out);
}

// The fields of an instantiate call, read with every count checked against
// the bits left before anything is made.
struct InstantiateCall
{
    int32_t group = 0;
    GUID asset;
    uint8_t componentIndex = kGameObjectIndex;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    dynamic_array<NetworkViewID> viewIDs{kMemTempAlloc};

    // Returns false as soon as a field is missing. The fields read before that point keep their
    // new values, so a caller must drop the whole object on failure.
    bool Read(BitStream& in)
    {
        uint32_t count = 0;
        // The chain stops at the first read that fails, and the order of its terms is the wire
        // order.
        if (!in.Read(group) || !in.Read(asset.data[0]) || !in.Read(asset.data[1]) || !in.Read(asset.data[2]) ||
            !in.Read(asset.data[3]) || !in.Read(componentIndex) || !in.Read(position.x) || !in.Read(position.y) ||
            !in.Read(position.z) || !in.Read(rotation.x) || !in.Read(rotation.y) || !in.Read(rotation.z) ||
            !in.Read(rotation.w) || !in.Read(count))
            return false;
        // A count of 5 needs at least 80 bits, so with 64 left it is refused before the resize
        // below allocates. The product is taken in 64 bits because a count of 0x10000000 times 16
        // would wrap to 0 in 32 bits and pass.
        if (uint64_t(count) * kLeastViewIDBits > in.GetNumberOfUnreadBits())
            return false;
        viewIDs.resize_initialized(count);
        // The test above uses the smallest size of an id. Longer ids can still run out of bits, so
        // the result of each read is checked too.
        for (NetworkViewID& id : viewIDs)
            if (!id.Read(in))
                return false;
        return true;
    }
};

// The whole game object goes, not just the view component, so callers must take what they need
// from the view first.
void DestroyViewObject(NetworkView& view)
{
    Scripting::DestroyObjectFromScript(view.GetGameObjectPtr(), 0.0f);
}
} // namespace

// Writes the call into one stream, sends it, then runs the same stream through DoInstantiate, so
// the local clone is built by the code that builds the remote ones. Returns a clone of the same
// kind as the argument, component or game object, or null after a logged error or a failed clone.
Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation,
                                    int32_t group)
{
    if (m_PeerType == kDisconnected)
    {
        Log(kLegacyLogError, "Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    GameObject* gameObject = nullptr;
    uint8_t componentIndex = kGameObjectIndex;
    if (prefab.IsDerivedFrom(GameObject::GetTypeStatic()))
        gameObject = static_cast<GameObject*>(&prefab);
    else if (prefab.IsDerivedFrom(Component::GetTypeStatic()))
    {
        gameObject = static_cast<Component&>(prefab).GetGameObjectPtr();
        // A component at index 2 is sent as 2. One at 255 or above would be mistaken for the game
        // object or not fit the byte, so it ends in the same error as a component without a game
        // object.
        const int32_t index = gameObject != nullptr ? gameObject->GetComponentIndex(&static_cast<Component&>(prefab)) : -1;
        if (index < 0 || index >= kGameObjectIndex)
            gameObject = nullptr;
        else
            componentIndex = uint8_t(index);
    }
    if (gameObject == nullptr)
    {
        Log(kLegacyLogError, "The prefab '%s' reference must be a component or game object.", prefab.GetName());
        return nullptr;
    }
    // The map lists game objects, so a component is looked up through its owner's instance id.
    const GUID* asset = GetAssetOfPrefab(gameObject->GetInstanceID());
    if (asset == nullptr)
    {
        Log(kLegacyLogError, "The object %s must be a prefab in the project view.", gameObject->GetName());
        return nullptr;
    }

    dynamic_array<NetworkView*> views(kMemTempAlloc);
    CollectViews(*gameObject, views);
    dynamic_array<NetworkViewID> ids(kMemTempAlloc);
    // The prefab's views are only counted here and keep their own ids. The new ones are given to
    // the clone's views in DoInstantiate.
    for (size_t i = 0; i < views.size(); ++i)
        ids.push_back(AllocateViewID());

    BitStream stream;
    // The order and width of these writes mirror InstantiateCall::Read; change the two together.
    stream.Write(group);
    for (uint32_t word : asset->data)
        stream.Write(word);
    stream.Write(componentIndex);
    stream.Write(position.x);
    stream.Write(position.y);
    stream.Write(position.z);
    stream.Write(rotation.x);
    stream.Write(rotation.y);
    stream.Write(rotation.z);
    stream.Write(rotation.w);
    // The cast fixes the count at 32 bits, which is what Read expects; a size_t would take 64 bits
    // on a 64-bit build.
    stream.Write(uint32_t(ids.size()));
    for (const NetworkViewID& id : ids)
        id.Write(stream);
    // Masking keeps the group in 0 to 31, so 33 is sent as group 1. The stream itself still
    // carries the unmasked number. A prefab without views passes a default id.
    SendRPCByMode(kRPCNetworkInstantiate, kRPCAll | kRPCBuffered, stream, ids.empty() ? NetworkViewID() : ids[0],
                  uint32_t(group) & 31);

    NetworkMessageInfo info;
    info.timeStamp = GetTime();
    info.sender = GetPlayerIDFromAddress(GetInternalAddress());
    // DoInstantiate must start at the first field, wherever the send left the read position.
    stream.ResetReadPointer();
    return DoInstantiate(stream, info);
}

// Shared by the local call and the network handler. The order matters: clone, bind the views, set
// their ids, awake the clones, then send the instantiate message.
Object* NetworkManager::DoInstantiate(BitStream& stream, const NetworkMessageInfo& info)
{
    InstantiateCall call;
    if (!call.Read(stream))
    {
        Log(kLegacyLogError, "Failed to read a Network.Instantiate call");
        return nullptr;
    }
    // The binary search needs m_AssetToPrefab sorted by the four GUID words, as FixPrefabMap
    // leaves it, and this comparison must stay the same as EntryLess. The key's prefab is empty
    // because only the GUID is compared.
    const PrefabEntry key(call.asset, PPtr<GameObject>());
    auto entry = std::lower_bound(m_AssetToPrefab.begin(), m_AssetToPrefab.end(), key,
                                  [](const PrefabEntry& a, const PrefabEntry& b)
                                  { return std::lexicographical_compare(a.first.data, a.first.data + 4, b.first.data,
                                                                        b.first.data + 4); });
    if (entry == m_AssetToPrefab.end() || entry->first != call.asset)
    {
        Log(kLegacyLogError,
            "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    // An entry may exist while its pointer resolves to null, which is a different error from an
    // asset that is not listed.
    GameObject* prefab = entry->second;
    if (prefab == nullptr)
    {
        Log(kLegacyLogError, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (call.componentIndex != kGameObjectIndex)
    {
        // The index comes from the sender's prefab, so it is checked against the component count
        // of the prefab on this peer.
        if (call.componentIndex >= prefab->GetComponentCount())
        {
            Log(kLegacyLogError, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentPtrAtIndex(call.componentIndex);
    }
    CloneMap map;
    Object* clone = InstantiateObjectAtPose(*source, nullptr, call.position, call.rotation, map);
    if (clone == nullptr)
        return nullptr;
    // The clone is of the same kind as the source; the views are gathered from its game object in
    // either case.
    GameObject* root = clone->IsDerivedFrom(GameObject::GetTypeStatic()) ? static_cast<GameObject*>(clone)
                                                                         : static_cast<Component*>(clone)->GetGameObjectPtr();
    dynamic_array<NetworkView*> views(kMemTempAlloc);
    CollectViews(*root, views);
    // With 3 views and 2 ids the first two views get ids, the third gets none from this call and
    // the mismatch is logged. The clone is kept.
    const size_t given = std::min(views.size(), call.viewIDs.size());
    for (NetworkView* view : views)
        view->BindManager(this);
    for (size_t i = 0; i < given; ++i)
        views[i]->SetViewID(call.viewIDs[i]);
    if (views.size() != call.viewIDs.size())
        Log(kLegacyLogError, "Network.Instantiate received non-matching number of view id's as contained in prefab");
    // Code that runs while the clones awake already finds the views bound and carrying their
    // network ids.
    AwakeClonedObjects(map);
    NetworkMessageInfo instantiated = info;
    instantiated.viewID = NetworkViewID();
    if (NetworkRPCScripting* scripting = GetNetworkRPCScripting())
        scripting->SendNetworkInstantiateMessage(*root, instantiated);
    return clone;
}

// Parses the call once to check it, then rewinds so that DoInstantiate can parse it again, and
// relays it afterwards. A call refused by these checks is neither cloned nor relayed.
void NetworkManager::NetworkInstantiateHandler(orvexrak::RPCParameters* parameters)
{
    NetworkManager* manager = FromPeer(parameters->recipient);
    if (manager == nullptr)
        return;
    BitStream in;
    if (parameters->numberOfBitsOfData > 0)
        in.WriteBits(parameters->input, parameters->numberOfBitsOfData, false);
    const int32_t sender = manager->GetPlayerIDFromAddress(parameters->sender);
    InstantiateCall call;
    if (!call.Read(in))
    {
        manager->Log(kLegacyLogError, "Failed to read a Network.Instantiate call from %s", parameters->sender.ToString());
        return;
    }
    const ConnectedPlayer* player = manager->FindPlayer(sender);
    // Group 3 tests the mask 8 in the sender's receiveGroups. A sender that is not in the player
    // list has no mask and is not stopped here.
    if (player != nullptr && (player->receiveGroups & (1u << (uint32_t(call.group) & 31))) == 0)
    {
        manager->Log(kLegacyLogInfo, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    if (manager->m_PeerType == kServer)
    {
        // A client instantiates only with ids of its own batches.
        for (const NetworkViewID& id : call.viewIDs)
        {
            // One id that fails the test refuses the whole call, before a clone exists.
            if (sender == -1 || id.IsSceneID() || manager->m_ViewIDAllocator.GetOwner(id) != sender)
            {
                char text[NetworkViewID::kTextCapacity];
                manager->Log(kLegacyLogError, "Refused the Network.Instantiate of player %d: view ID %s is not its own",
                             int(sender), id.ToString(text));
                return;
            }
        }
    }
    NetworkMessageInfo info;
    // The stamp is in milliseconds and the info in seconds, as in GetTime: 2500 becomes 2.5.
    info.timeStamp = double(parameters->remoteTimestamp) / 1000.0;
    info.sender = sender;
    in.ResetReadPointer();
    manager->DoInstantiate(in, info);
    in.ResetReadPointer();
    const RakNetTime stamp = parameters->remoteTimestamp;
    // Relays the bits as received with the original stamp, whether or not the local clone
    // succeeded, so a prefab unknown to this peer can still reach others.
    manager->RelayRPC(kRPCNetworkInstantiate, kRPCAll | kRPCBuffered, NetworkViewID(), uint32_t(call.group) & 31,
                      &stamp, parameters->sender, in);
}

// Destroys the local object first and then tells the others. An id that is not found here sends
// nothing.
void NetworkManager::DestroyViewID(const NetworkViewID& id)
{
    char text[NetworkViewID::kTextCapacity];
    Log(kLegacyLogInfo, "Destroying object with view ID '%s'", id.ToString(text));
    NetworkView* view = FindNetworkView(id);
    if (view == nullptr)
    {
        Log(kLegacyLogError, "Couldn't destroy object because the associate network view was not found");
        return;
    }
    // Read before the destroy, since the view may not be usable afterwards.
    const uint32_t group = uint32_t(view->GetGroup());
    DestroyViewObject(*view);
    BitStream stream;
    id.Write(stream);
    // A client tells just the server, which ReceivePlayerID puts first in m_Players, and the
    // server's handler passes the call on.
    if (m_PeerType == kClient)
        SendRPCToPlayer(kRPCNetworkDestroy, m_Players.empty() ? 0 : m_Players[0].playerID, stream, group);
    else
        BroadcastRPC(kRPCNetworkDestroy, stream, orvexrak::UNASSIGNED_SYSTEM_ADDRESS, nullptr, group);
}

void NetworkManager::NetworkDestroyHandler(orvexrak::RPCParameters* parameters)
{
    NetworkManager* manager = FromPeer(parameters->recipient);
    if (manager == nullptr)
        return;
    BitStream in;
    if (parameters->numberOfBitsOfData > 0)
        in.WriteBits(parameters->input, parameters->numberOfBitsOfData, false);
    NetworkViewID id;
    char text[NetworkViewID::kTextCapacity];
    if (!id.Read(in))
    {
        manager->Log(kLegacyLogError, "Failed to read a Network.Destroy call from %s", parameters->sender.ToString());
        return;
    }
    // The argument is evaluated even when the log level hides the message, so text is filled here
    // for the messages below.
    manager->Log(kLegacyLogFull, "Network destroying view ID '%s'", id.ToString(text));
    const int32_t sender = manager->GetPlayerIDFromAddress(parameters->sender);
    // On the server the id must belong to a batch of the sending player, and a sender that is not
    // listed (-1) is refused.
    if (manager->m_PeerType == kServer && (sender == -1 || manager->m_ViewIDAllocator.GetOwner(id) != sender))
    {
        manager->Log(kLegacyLogError, "Refused the Network.Destroy of view ID '%s' from player %d, who does not own it",
                     text, int(sender));
        return;
    }
    NetworkView* view = manager->FindNetworkView(id);
    uint32_t group = 0;
    if (view != nullptr)
    {
        group = uint32_t(view->GetGroup());
        DestroyViewObject(*view);
    }
    else
        manager->Log(kLegacyLogError,
                     "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                     text);
    // Runs even if the view was not found here, with group 0, so that peers which do have the
    // object still get the call.
    if (manager->m_PeerType == kServer)
    {
        BitStream out;
        id.Write(out);
        manager->BroadcastRPC(kRPCNetworkDestroy, out, parameters->sender, nullptr, group);
    }
}

// A client may name just itself, while a server may name any player. The search covers the same
// two lists as FindNetworkView, so a view in neither of them is not found.
void NetworkManager::DestroyPlayerObjects(int32_t player)
{
    if (m_PeerType == kClient && player != m_PlayerID)
    {
        Log(kLegacyLogError, "A client can only destroy his own player objects, %d is a remote player", int(player));
        return;
    }
    Log(kLegacyLogInfo, "Destroying objects belonging to player %d", int(player));
    dynamic_array<NetworkViewID> owned(kMemTempAlloc);
    for (const dynamic_array<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
        for (NetworkView* view : *list)
            if (m_ViewIDAllocator.GetOwner(view->GetViewID()) == player)
                owned.push_back(view->GetViewID());
    // By id: a destroy leaves the lists while they are walked.
    for (const NetworkViewID& id : owned)
        DestroyViewID(id);
    if (owned.empty())
        NetworkLog(kLogModeLog, "No objects for the given player ID were deleted %d", int(player));
}
