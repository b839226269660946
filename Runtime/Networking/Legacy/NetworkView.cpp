/*
 * Sends and receives the state of one observed component. On the way out, SendState sorts the
 * players into those who get an update and those who need a full first state, packs each message
 * once and hands it to the manager for each receiver. On the way in, Unpack picks the delta base
 * and applies the values. Both directions meet in SerializeObserved, so reading and writing follow
 * one field order. Delta mode needs the last sent and last received states kept in step with the
 * messages. Views whose transform rests can sit out rounds until Wake puts them back, often
 * through the transform change dispatch.
 */
#include "Runtime/Networking/Legacy/NetworkView.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Networking/Legacy/BitstreamPacker.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/AnimationNetworkSyncInterface.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsQueryModuleInterface.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

using orvexrak::BitStream;
using orvexrak::SystemAddress;

namespace
{
// One serializer shared by all views. While it is null, SerializeObserved passes over script
// components, so nothing is written or read for them.
NetworkView::ScriptSerializer gScriptSerializer = nullptr;

// The views' own system of the transform change dispatch: registered the
// first time a view watches a transform, and again when the dispatch was
// made anew (which counts a generation: every interest is gone).
struct MotionTracking
{
    // Kept to notice that the dispatch was replaced: MotionSystem compares it with the current one
    // and registers anew when they differ.
    TransformChangeDispatch* dispatch = nullptr;
    int32_t system = -1;
    uint32_t generation = 0;
    // What the dispatch's batches delivered, one list a job (the batches
    // run on job threads); woken on the main thread afterwards.
    std::vector<Transform*> moved[kMaxJobsPerRange];
};
MotionTracking gMotion;

// The current dispatch's system, -1 without a dispatch.
int32_t MotionSystem()
{
    // Registration happens lazily here, so callers go through this function before they touch
    // gMotion.dispatch. A change to no dispatch counts as a generation too and leaves the system
    // at -1.
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch != gMotion.dispatch)
    {
        gMotion.dispatch = dispatch;
        ++gMotion.generation;
        gMotion.system = dispatch != nullptr ? dispatch->RegisterSystem(TransformChangeDispatch::kPositionChange |
                                                                        TransformChangeDispatch::kRotationChange |
                                                                        TransformChangeDispatch::kScaleChange)
                                             : -1;
    }
    return gMotion.system;
}

// Runs on job threads without a lock: each batch appends only to the list of its own job index.
// Slots without a transform are skipped, so the lists hold no nulls.
void CollectMoved(void*, int jobIndex, const TransformAccess* nodes, int count)
{
    std::vector<Transform*>& moved = gMotion.moved[jobIndex];
    for (int i = 0; i < count; ++i)
        if (Transform* transform = nodes[i].hierarchy->transforms[nodes[i].index])
            moved.push_back(transform);
}

// These deltas go to the packer with each value as the tolerance for its comparison with the base
// state. Positions, scales and velocities share this one.
constexpr float kPositionDelta = 0.00001f;
constexpr float kRotationDelta = 0.0001f;
constexpr float kAnimationDelta = 0.01f;
// The fewest bits one animation state costs: plain, a bool and two floats;
// delta-coded, a bool and two "changed" bits.
constexpr uint32_t kPlainStateBits = 1 + 32 + 32;
constexpr uint32_t kDeltaStateBits = 3;

// Stands for an owner whose address this peer does not know, and for no owner after ForgetPlayers.
SystemAddress ZeroAddress()
{
    return SystemAddress(0u, uint16_t(0));
}

// The classes of the optional modules, looked up by name (null while the
// module is not in the build).
bool IsOfNamedClass(const Object& object, const char* name)
{
    const RuntimeTypeRecord* type = FindTypeByName(name);
    return type != nullptr && object.IsDerivedFrom(*type);
}

// One function for both directions: the fields must keep this order, since the peer reads them in
// the order they were written. Without the physics module nothing is written or read.
void SerializeRigidbody(Component& body, BitstreamPacker& packer)
{
    PhysicsQueryModuleInterface* physics = GetPhysicsQueryModuleInterface();
    if (physics == nullptr)
        return;
    // Reading starts from a default state, because the values are about to come from the stream;
    // only writing needs to ask the body.
    RigidbodyState state = packer.IsWriting() ? physics->GetRigidbodyState(body) : RigidbodyState();
    packer.SerializeVector3(state.position, kPositionDelta);
    packer.SerializeQuaternion(state.rotation, kRotationDelta);
    packer.SerializeVector3(state.velocity, kPositionDelta);
    packer.SerializeVector3(state.angularVelocity, kPositionDelta);
    // The state is applied as a whole after the last field. A message that ends early leaves the
    // body as it was instead of half updated.
    if (packer.IsReading() && packer.HasReadOk())
        physics->SetRigidbodyState(body, state);
}

// The pose is local to the parent, so peers whose parents stand elsewhere show the object
// elsewhere too. As with the rigidbody, a failed read changes nothing.
void SerializeTransform(Transform& transform, BitstreamPacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.SerializeVector3(position, kPositionDelta);
    packer.SerializeQuaternion(rotation, kRotationDelta);
    packer.SerializeVector3(scale, kPositionDelta);
    if (packer.IsReading() && packer.HasReadOk())
        transform.SetLocalTRS(position, rotation, scale);
}

// False when the animation slot is empty.
bool SerializeAnimation(Component& animation, BitstreamPacker& packer)
{
    AnimationNetworkSyncInterface* sync = GetAnimationNetworkSyncInterface();
    if (sync == nullptr)
        return false;
    // The cast cannot check anything: the caller must already have matched the component's class
    // by the name "Animation", as ResolveObserved does.
    Animation& target = reinterpret_cast<Animation&>(animation);
    const int32_t localCount = sync->GetStateCount(target);
    int32_t count = localCount;
    // The count goes first, so the reader can check it before it makes any records.
    packer.SerializeInt(count);
    if (packer.IsReading())
    {
        // The count comes from a peer: bounded by the bits left and by the
        // local states before anything is made.
        const uint64_t least = packer.IsDeltaCoding() ? kDeltaStateBits : kPlainStateBits;
        // For example, a plain count of 10 needs at least 10 * 65 = 650 unread bits, a delta-coded
        // one 30. The 64-bit product keeps a huge count from wrapping round to a small number and
        // passing. A refused count still returns true, since the module itself is there.
        if (!packer.HasReadOk() || count < 0 || uint64_t(count) * least > packer.GetStream().GetNumberOfUnreadBits())
            return true;
        // With 8 states sent and 5 held here, the first 5 are read and set. States are matched by
        // position, not by name.
        count = std::min(count, localCount);
    }
    dynamic_array<AnimationStateSyncRecord> states(kMemTempAlloc);
    states.resize_with_value(size_t(std::max(count, 0)), AnimationStateSyncRecord{});
    if (packer.IsWriting())
        sync->GetStates(target, states.data(), count);
    // The same loop writes the fetched records or fills the empty ones. The flag passes through a
    // bool because the packer codes one, while the record holds a number.
    for (AnimationStateSyncRecord& state : states)
    {
        bool enabled = state.enabled != 0;
        packer.SerializeBool(enabled);
        packer.SerializeFloat(state.weight, kAnimationDelta);
        packer.SerializeFloat(state.time, kAnimationDelta);
        state.enabled = enabled ? 1 : 0;
        // Returning here skips SetStates, so a message cut off in the middle leaves all local
        // states untouched.
        if (!packer.HasReadOk())
            return true;
    }
    if (packer.IsReading())
        sync->SetStates(target, states.data(), count);
    return true;
}
} // namespace

// --- Bits --------------------------------------------------------------------

void NetworkViewBits::Set(uint32_t index, bool value)
{
    // Setting past the end grows the set, with the bits between reading as clear. Set(40, true) on
    // an empty set makes 41 bits in two words and sets bit 40 % 32 = 8 of word 1.
    if (index >= m_Count)
        Resize(index + 1, false);
    uint32_t& word = Word(index / 32);
    if (value)
        word |= 1u << (index % 32);
    else
        word &= ~(1u << (index % 32));
}

// The first word is held in the object and the rest in m_More: a count of 32 needs no extra word,
// a count of 33 needs one. Bits below the old count keep their values.
void NetworkViewBits::Resize(uint32_t count, bool fill)
{
    const uint32_t old = m_Count;
    const uint32_t words = (count + 31) / 32;
    m_More.resize_initialized(words > 1 ? words - 1 : 0, 0u);
    // The count must be stored before the loop: Set calls Resize for an index at or past m_Count,
    // so with the old count the two would call each other.
    m_Count = count;
    for (uint32_t i = old; i < count; ++i)
        Set(i, fill);
    // Bits past a shrunk count read as clear when it grows again.
    const uint32_t held = 32 * (1 + uint32_t(m_More.size()));
    // A count of 5 clears bits 5 to 31 of the first word. Without this, a bit set before shrinking
    // could come back once the set grows over it.
    for (uint32_t i = count; i < held; ++i)
        Word(i / 32) &= ~(1u << (i % 32));
}

void NetworkViewBits::Clear()
{
    m_First = 0;
    m_More.clear();
    m_Count = 0;
}

// --- The component -----------------------------------------------------------

ORVEX_IMPLEMENT_CLASS(NetworkView, 148)
IMPLEMENT_OBJECT_SERIALIZE(NetworkView)

NetworkView::NetworkView(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// Replaces the serializer for all views at once; passing null turns the syncing of scripts off.
void NetworkView::SetScriptSerializer(ScriptSerializer serializer)
{
    gScriptSerializer = serializer;
}

NetworkView::ScriptSerializer NetworkView::GetScriptSerializer()
{
    return gScriptSerializer;
}

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID");
    if constexpr (TransferFunction::IsReading())
    {
        // The other code only asks whether the mode equals one of the known ones, so a stray 7
        // would count as not off and put the view on the sync list. Turning it off on reading
        // keeps the field within 0 to 2.
        if (m_StateSynchronization < kNetworkSyncOff || m_StateSynchronization > kNetworkSyncUnreliable)
        {
            const char* path = transfer.GetCachedReader().GetPathName();
            NetworkLog(kLogModeWarning,
                       "The network view %d of %s has the synchronisation mode %d, outside 0 to 2; it is off",
                       int(GetInstanceID()), path != nullptr ? path : "", int(m_StateSynchronization));
            m_StateSynchronization = kNetworkSyncOff;
        }
    }
}

// The manager the view was registered with comes before the current one, so the view is taken off
// the same manager's lists it was put on.
NetworkManager* NetworkView::GetManager() const
{
    return m_Manager != nullptr ? m_Manager : GetNetworkManager();
}

Component* NetworkView::ResolveObserved(ObservedKind& kind)
{
    const int32_t id = m_Observed.GetInstanceID();
    // The erase count is part of the cache key because the ID alone would not show that the object
    // behind it has gone. A changed count forces a new lookup before the cached pointer is used.
    const uint64_t erasures = GetInstanceIDMapEraseCount();
    if (m_ObservedCache != nullptr && id == m_ObservedCacheID && erasures == m_ObservedCacheErasures)
    {
        kind = m_ObservedCacheKind;
        return m_ObservedCache;
    }
    Component* observed = m_Observed;
    kind = ObservedKind::kNone;
    if (observed != nullptr)
    {
        // The kind is settled once here, so later rounds skip the lookups by class name.
        // SerializeObserved relies on it for its casts.
        if (IsOfNamedClass(*observed, "Rigidbody"))
            kind = ObservedKind::kRigidbody;
        else if (observed->IsDerivedFrom(Transform::GetTypeStatic()))
            kind = ObservedKind::kTransform;
        else if (IsOfNamedClass(*observed, "Animation"))
            kind = ObservedKind::kAnimation;
        else if (observed->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
            kind = ObservedKind::kScript;
        else
            kind = ObservedKind::kUnsupported;
    }
    // Only what was found is kept: a missing object may load later.
    m_ObservedCache = observed;
    m_ObservedCacheID = id;
    m_ObservedCacheKind = kind;
    m_ObservedCacheErasures = erasures;
    return observed;
}

// A view without a living observed component falls back to its own game object's transform, or to
// none without a game object.
void NetworkView::Reset()
{
    Super::Reset();
    if (m_Observed.IsNull() || static_cast<Component*>(m_Observed) == nullptr)
    {
        GameObject* gameObject = GetGameObjectPtr();
        m_Observed = gameObject != nullptr ? static_cast<Component*>(gameObject->QueryTransform()) : nullptr;
    }
}

void NetworkView::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    NetworkManager* manager = GetManager();
    if (manager == nullptr)
        return;
    // Waking may happen more than once in a view's life; the flag keeps it from entering the list
    // of all views twice.
    if (!m_OnAllList)
    {
        m_Manager = manager;
        manager->AddToAllViews(*this);
        m_OnAllList = true;
    }
    // Only scene IDs take the level prefix; other IDs stay as they were assigned.
    if ((awakeMode & 1) != 0 && m_ViewID.IsSceneID())
        m_ViewID.SetLevelPrefix(manager->GetLevelPrefix());
    // Its fields may have been read anew.
    Wake();
}

// The manager must forget the view before it goes, or its lists would keep a dangling pointer.
// Both removals rest on flags, so a view that was never added passes through unharmed.
void NetworkView::CleanupBeforeDestroy()
{
    RemoveFromManager();
    if (m_OnAllList && m_Manager != nullptr)
        m_Manager->RemoveFromAllViews(*this);
    m_OnAllList = false;
    Super::CleanupBeforeDestroy();
}

void NetworkView::AddToManager()
{
    // Leaving first makes the call repeatable: a view added again is not listed twice, and one
    // whose mode has changed moves to the other list.
    RemoveFromManager();
    NetworkManager* manager = GetManager();
    if (manager == nullptr)
        return;
    m_Manager = manager;
    const bool sync = m_StateSynchronization != kNetworkSyncOff;
    manager->AddView(*this, sync);
    // The list is remembered because m_StateSynchronization may change later; RemoveFromManager
    // must name the list the view is really on, not the one its present mode would choose.
    m_OnList = sync ? kSyncList : kNonSyncList;
}

void NetworkView::RemoveFromManager()
{
    if (m_OnList != kNoList && m_Manager != nullptr)
        m_Manager->RemoveView(*this, m_OnList == kSyncList);
    m_OnList = kNoList;
}

void NetworkView::SetViewID(const NetworkViewID& id)
{
    NetworkManager* manager = GetManager();
    if (manager == nullptr)
    {
        m_ViewID = id;
        return;
    }
    char oldText[NetworkViewID::kTextCapacity];
    char newText[NetworkViewID::kTextCapacity];
    LegacyNetworkLog(manager->GetDebugLevel(), kLegacyLogFull,
                     "Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString(oldText),
                     id.ToString(newText));
    // The owner's address depends on who asks: our own ID gets the internal address, a server
    // looks up the player, and a client has no address for another player's ID and keeps zero.
    const int32_t owner = manager->GetViewIDAllocator().GetOwner(id);
    if (owner == manager->GetPlayerID() && manager->GetPeerType() != NetworkViewIDHost::kDisconnected)
        m_OwnerAddress = manager->GetInternalAddress();
    else if (manager->GetPeerType() == NetworkViewIDHost::kServer)
        m_OwnerAddress = manager->GetAddressOfPlayer(owner);
    else
        m_OwnerAddress = ZeroAddress();
    // New scope bits start as in scope and existing choices stay. With 2 bits held and 5 scope
    // indices in the manager, bits 2 to 4 are added as set. Taking the larger count keeps the set
    // from shrinking.
    m_Scope.Resize(std::max(m_Scope.GetCount(), manager->GetScopeIndexCount()), true);
    m_ViewID = id;
    Wake();
}

void NetworkView::SetGroup(int32_t group)
{
    // SendState shifts 1u by the group to test a player's group mask, and a shift by 32 or more,
    // or by a negative amount, is undefined. A refused group leaves the old one in place.
    if (group < 0 || group >= 32)
    {
        NetworkLog(kLogModeError, "Groups must be between 0 and 31.");
        return;
    }
    m_Group = group;
    Wake();
}

void NetworkView::SetScope(uint32_t scopeIndex, bool inScope)
{
    NetworkManager* manager = GetManager();
    const int32_t level = manager != nullptr ? manager->GetDebugLevel() : 0;
    char text[NetworkViewID::kTextCapacity];
    // Has to be read before Set, which grows the bits to cover the index; afterwards each index
    // would look known.
    const bool known = scopeIndex < m_Scope.GetCount();
    m_Scope.Set(scopeIndex, inScope);
    Wake();
    LegacyNetworkLog(level, kLegacyLogInfo,
                     known ? "Scope index %d is now %s scope for %s" : "New scope index %d is now %s scope for %s",
                     int(scopeIndex), inScope ? "in" : "out of", m_ViewID.ToString(text));
}

bool NetworkView::SetScopeForPlayer(int32_t player, bool relevant)
{
    NetworkManager* manager = GetManager();
    if (manager != nullptr)
    {
        // A script serializing its state may change the players: it gets a
        // copy, the other kinds the manager's own array.
        Component* observed = m_Observed;
        dynamic_array<ConnectedPlayer> copy(kMemTempAlloc);
        if (observed != nullptr && observed->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
            copy = manager->GetPlayers();
        const dynamic_array<ConnectedPlayer>& players = copy.empty() ? manager->GetPlayers() : copy;
        for (const ConnectedPlayer& entry : players)
        {
            // An entry with scope index -1 has no bit to set, so it counts as not found and ends
            // in the error below.
            if (entry.playerID == player && entry.scopeIndex != -1)
            {
                SetScope(uint32_t(entry.scopeIndex), relevant);
                return true;
            }
        }
    }
    char text[NetworkViewID::kTextCapacity];
    NetworkLog(kLogModeError, "Player index %d not found when setting scope in network view %s", int(player),
               m_ViewID.ToString(text));
    return false;
}

// Clearing the bit makes the next SendState treat the player as new and pack a full state without
// a base. Setting the scope also wakes the view, so a resting one does not miss this.
void NetworkView::ResendInitialState(uint32_t scopeIndex)
{
    NetworkManager* manager = GetManager();
    if (scopeIndex < m_InitialState.GetCount())
    {
        m_InitialState.Set(scopeIndex, false);
        LegacyNetworkLog(manager != nullptr ? manager->GetDebugLevel() : 0, kLegacyLogInfo,
                         "Initial state being sent to index %d", int(scopeIndex));
    }
    SetScope(scopeIndex, true);
}

// Every player counts as new afterwards and gets a full state first. The scope bits are left as
// they are.
void NetworkView::ForgetPlayers()
{
    m_InitialState.Clear();
    m_OwnerAddress = ZeroAddress();
    Wake();
}

// Does nothing for a view off the sync list, so callers need not check the mode or the
// registration first.
void NetworkView::Wake()
{
    if (m_Manager != nullptr && m_OnList == kSyncList)
        m_Manager->WakeSyncView(*this);
}

// False means that no change would be reported for this transform. SendState then does not count
// the view as settled, since nothing would wake it when the transform moves.
bool NetworkView::WatchTransform(Transform& transform)
{
    const int32_t system = MotionSystem();
    const TransformAccess access = transform.GetTransformAccess();
    if (system < 0 || access.hierarchy == nullptr)
        return false;
    if (!gMotion.dispatch->GetSystemInterest(*access.hierarchy, access.index, system))
        gMotion.dispatch->SetSystemInterest(*access.hierarchy, access.index, system, true);
    return true;
}

// Main thread only. It wakes views sitting on the moved transform's own game object, which matches
// the condition SendState sets before it lets a view rest.
void NetworkView::WakeMovedViews()
{
    const int32_t system = MotionSystem();
    if (system < 0)
        return;
    // The lists are read right after this call, so the batches must have finished by the time it
    // returns.
    gMotion.dispatch->DispatchChanges(system, &CollectMoved, nullptr, nullptr, 0);
    const RuntimeTypeRecord& viewType = NetworkView::GetTypeStatic();
    for (std::vector<Transform*>& moved : gMotion.moved)
    {
        for (Transform* transform : moved)
        {
            GameObject* gameObject = transform->GetGameObjectPtr();
            if (gameObject == nullptr)
                continue;
            for (uint32_t i = 0, count = gameObject->GetComponentCount(); i < count; ++i)
            {
                Component* component = gameObject->GetComponentPtrAtIndex(i);
                if (component != nullptr && component->IsDerivedFrom(viewType))
                    static_cast<NetworkView*>(component)->Wake();
            }
        }
        // Emptied for the next round; a transform left here would be woken again and might be gone
        // by then.
        moved.clear();
    }
}

uint32_t NetworkView::GetMotionTrackingGeneration()
{
    // Called for its effect: it notices a replaced dispatch, so the generation returned is up to
    // date. A caller that sees a new number knows that earlier interests no longer hold.
    MotionSystem();
    return gMotion.generation;
}

// With broadcast set, target is the one address left out; without it, target is the only one
// served. The result does not say whether anything was sent: it is true when the view may rest
// until its transform moves.
bool NetworkView::SendState(const SystemAddress& target, bool broadcast)
{
    NetworkManager* manager = GetManager();
    if (manager == nullptr)
        return false;
    const int32_t level = manager->GetDebugLevel();
    const bool client = manager->GetPeerType() == NetworkViewIDHost::kClient;
    // A script serializing its state may change the players: it gets a
    // copy, the other kinds the manager's own array.
    ObservedKind kind;
    Component* observed = ResolveObserved(kind);
    dynamic_array<ConnectedPlayer> copy(kMemTempAlloc);
    if (kind == ObservedKind::kScript)
        copy = manager->GetPlayers();
    const dynamic_array<ConnectedPlayer>& players = copy.empty() ? manager->GetPlayers() : copy;
    const bool delta = m_StateSynchronization == kNetworkSyncReliableDeltaCompressed;
    // A delta-coded transform that has not moved since its last pack would
    // write nothing: its update is not packed at all.
    Transform* transform =
        delta && kind == ObservedKind::kTransform ? static_cast<Transform*>(observed) : nullptr;
    const bool unchanged = transform != nullptr && IsTransformAsLastPacked(*transform);
    // Past this round every player it may send to has the transform's
    // state: a view of its own game object's transform sits out the rounds
    // until the transform moves or something else wakes it.
    const bool settles =
        transform != nullptr && transform->GetGameObjectPtr() == GetGameObjectPtr() && WatchTransform(*transform);
    dynamic_array<const ConnectedPlayer*> updates(kMemTempAlloc);
    dynamic_array<const ConnectedPlayer*> initials(kMemTempAlloc);
    for (const ConnectedPlayer& player : players)
    {
        // A client skips the address and group filters and considers each entry in its player
        // list; the scope checks below still apply to it.
        if (!client)
        {
            if (broadcast ? player.address == target : player.address != target)
                continue;
            // Each player's mask has one bit per group: a view in group 3 goes to players whose
            // mask has bit 3, value 8, set.
            if ((player.sendGroups & (1u << m_Group)) == 0)
                continue;
        }
        if (player.scopeIndex < 0)
            continue;
        const uint32_t index = uint32_t(player.scopeIndex);
        // A player who arrived after the bits were sized is taken as in scope, and the bit is
        // written down so later rounds find it.
        if (index >= m_Scope.GetCount())
            SetScope(index, true);
        if (!m_Scope.Get(index))
            continue;
        if (m_InitialState.Get(index))
        {
            // An unmoved transform holds back updates only. Players without a first state still
            // land in the other list and get the full pose.
            if (!unchanged)
            {
                if (updates.empty())
                    updates.reserve(players.size());
                updates.push_back(&player);
            }
        }
        else
        {
            if (index < m_InitialState.GetCount())
                LegacyNetworkLog(level, kLegacyLogInfo, "Initial state being sent to index %d", int(index));
            m_InitialState.Set(index, true);
            initials.push_back(&player);
        }
    }
    if (updates.empty() && initials.empty())
        return settles;

    // One stream serves both messages. Pack resets it, so the updates have to be handed over
    // before the initial state is packed.
    BitStream stream;
    char text[NetworkViewID::kTextCapacity];
    if (!updates.empty())
    {
        dynamic_array<uint8_t> newState(kMemNetwork);
        const bool written = delta ? Pack(stream, m_LastSentState.data(), uint32_t(m_LastSentState.size()), &newState,
                                          kNetworkStateUpdate)
                                   : Pack(stream, nullptr, 0, nullptr, kNetworkStateUpdate);
        // When nothing was written, no message goes out and the old base stays. The next pack is
        // still compared with that base, so small drifts add up instead of being lost.
        if (written)
        {
            // A delta only makes sense on top of the state before it, so it must arrive, and in
            // order. Plain updates carry the whole state: a lost one is made good by the next, and
            // sequencing drops those that arrive late.
            const orvexrak::PacketReliability reliability =
                delta ? orvexrak::RELIABLE_ORDERED : orvexrak::UNRELIABLE_SEQUENCED;
            for (const ConnectedPlayer* player : updates)
                manager->SendViewMessage(stream, reliability, *player, "Failed to send state update",
                                         "Failed to send relayed state update",
                                         "Sending state update relay message through proxy, destination is %s");
            // The view id is written out only for a log that shows it.
            if (IsLegacyNetworkLogShown(level, kLegacyLogFull))
                LegacyNetworkLog(level, kLegacyLogFull, "Sending generic state update, broadcast %s, view ID '%s'\n",
                                 broadcast ? "on" : "off", m_ViewID.ToString(text));
            if (delta)
                m_LastSentState = std::move(newState);
        }
        // Remembered even if nothing was written: the same pose packed again would give nothing
        // either, so later rounds can skip it.
        if (transform != nullptr)
            RememberPackedTransform(*transform);
    }
    if (!initials.empty())
    {
        // A first state is packed without a base, since its receivers have none. In delta mode it
        // then becomes the base for the following updates.
        dynamic_array<uint8_t> newState(kMemNetwork);
        if (delta)
            Pack(stream, nullptr, 0, &newState, kNetworkInitialState);
        else
            Pack(stream, nullptr, 0, nullptr, kNetworkInitialState);
        for (const ConnectedPlayer* player : initials)
            manager->SendViewMessage(stream, orvexrak::RELIABLE_ORDERED, *player, "Failed to send initial update",
                                     "Failed to send relayed initial update",
                                     "Sending initial state relay message through proxy, destination is %s");
        // The view id is written out only for a log that shows it.
        if (IsLegacyNetworkLogShown(level, kLegacyLogFull))
            LegacyNetworkLog(level, kLegacyLogFull, "Sending generic initial state update, broadcast %s, view ID '%s'\n",
                             broadcast ? "on" : "off", m_ViewID.ToString(text));
        if (delta)
            m_LastSentState = std::move(newState);
        if (transform != nullptr)
            RememberPackedTransform(*transform);
    }
    return settles;
}

namespace
{
void TransformValues(Transform& transform, float (&values)[10])
{
    // The node's local pose in one read (a state round does this for every
    // view observing a transform).
    const TransformAccess access = transform.GetTransformAccess();
    const TransformTRS& pose = access.hierarchy->localTransforms[access.index];
    const float all[10] = {pose.position.x, pose.position.y, pose.position.z, pose.rotation.x, pose.rotation.y,
                           pose.rotation.z, pose.rotation.w, pose.scale.x,    pose.scale.y,    pose.scale.z};
    std::copy(all, all + 10, values);
}
} // namespace

// Ten exact comparisons against the remembered pose, with no tolerance: even a tiny move leads to
// a pack, where the deltas decide whether it is worth sending.
bool NetworkView::IsTransformAsLastPacked(Transform& transform) const
{
    if (!m_HasPackedTransform)
        return false;
    float values[10];
    TransformValues(transform, values);
    // Compared as numbers: a NaN is never as packed, so it is packed again.
    for (int i = 0; i < 10; ++i)
        if (!(values[i] == m_PackedTransform[i]))
            return false;
    return true;
}

void NetworkView::RememberPackedTransform(Transform& transform)
{
    TransformValues(transform, m_PackedTransform);
    m_HasPackedTransform = true;
}

// Builds the message from the start: an optional proxy byte, the timestamp, the message ID, the
// view ID, then the observed state. A null newState means plain coding, where no state is kept.
bool NetworkView::Pack(BitStream& stream, const uint8_t* base, uint32_t baseSize, dynamic_array<uint8_t>* newState,
                       uint8_t messageID)
{
    NetworkManager* manager = GetManager();
    stream.Reset();
    if (manager != nullptr && manager->GetPeerType() == NetworkViewIDHost::kClient && manager->GetUseProxy())
        stream.Write(uint8_t(133));
    // RakNet expects this ID first, then the time, then the real message ID; it uses the pair to
    // shift the time to the receiver's clock.
    stream.Write(uint8_t(orvexrak::ID_TIMESTAMP));
    stream.Write(uint64_t(orvexrak::GetTime()));
    stream.Write(messageID);
    m_ViewID.Write(stream);
    BitstreamPacker packer(stream, newState, base, baseSize, false);
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    SerializeObserved(packer, info);
    // The header goes straight to the stream, not through the packer, so a delta pack without
    // changes can be told from one with content although the stream is not empty.
    return packer.HasWritten();
}

// Reads only the observed state: the caller must already have read the header that Pack writes,
// and passes on what it held as info and messageID.
void NetworkView::Unpack(BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID)
{
    NetworkManager* manager = GetManager();
    const int32_t level = manager != nullptr ? manager->GetDebugLevel() : 0;
    char text[NetworkViewID::kTextCapacity];
    if (messageID == kNetworkInitialState)
    {
        m_InitialStateReceived = true;
        // Full states carry no reference to earlier ones. Dropping the old base here makes the
        // packer read without one, just as the sender wrote.
        m_LastReceivedState.clear();
    }
    else if (!m_InitialStateReceived && m_StateSynchronization == kNetworkSyncReliableDeltaCompressed)
    {
        NetworkLog(kLogModeError,
                   "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                   m_ViewID.ToString(text));
        return;
    }
    // The mode is local, so both peers need the same setting: it decides whether the bits are read
    // as changes to a base or as plain values.
    const bool delta = m_StateSynchronization == kNetworkSyncReliableDeltaCompressed;
    dynamic_array<uint8_t> newState(kMemNetwork);
    BitstreamPacker packer(stream, delta ? &newState : nullptr, delta ? m_LastReceivedState.data() : nullptr,
                           delta ? uint32_t(m_LastReceivedState.size()) : 0, true);
    Component* observed = m_Observed;
    if (observed == nullptr)
        NetworkLog(kLogModeLog,
                   "Receiving state for an object whose network view exists but the observed object no longer exists");
    else
        SerializeObserved(packer, info);
    LegacyNetworkLog(level, kLegacyLogFull, "Received state update for view ID %s\n", m_ViewID.ToString(text));
    // The state just read becomes the base for the next update, as the sender does with
    // m_LastSentState after a send.
    if (delta)
        m_LastReceivedState = std::move(newState);
}

// The flag is shared by all reasons, so a view logs at most one such message in its life. Without
// it, each send round would log again.
void NetworkView::LogUnsupportedOnce(const char* what)
{
    if (m_LoggedUnsupported)
        return;
    m_LoggedUnsupported = true;
    char text[NetworkViewID::kTextCapacity];
    NetworkLog(kLogModeError, "The network view %s %s", m_ViewID.ToString(text), what);
}

// Used by Pack and Unpack alike; the packer knows the direction. The kind from ResolveObserved
// makes the casts below valid, and a missing component writes and reads nothing.
void NetworkView::SerializeObserved(BitstreamPacker& packer, const NetworkMessageInfo& info)
{
    ObservedKind kind;
    Component* observed = ResolveObserved(kind);
    switch (kind)
    {
    case ObservedKind::kNone:
        return;
    case ObservedKind::kRigidbody:
        SerializeRigidbody(*observed, packer);
        return;
    case ObservedKind::kTransform:
        SerializeTransform(*static_cast<Transform*>(observed), packer);
        return;
    case ObservedKind::kAnimation:
        if (!SerializeAnimation(*observed, packer))
            LogUnsupportedOnce("observes an Animation, but the animation module is not in this player");
        return;
    case ObservedKind::kScript:
    {
        GameObject* gameObject = observed->GetGameObjectPtr();
        // An inactive game object neither sends nor takes script state. Nothing is written then,
        // so SendState drops the update message, while an initial one still goes with its header
        // alone.
        if (gameObject != nullptr && gameObject->IsActive() && gScriptSerializer != nullptr)
            gScriptSerializer(*observed, packer, info);
        return;
    }
    case ObservedKind::kUnsupported:
        if (packer.IsReading())
            NetworkLog(kLogModeError, "Network View synchronization error. Received packet but the observed class "
                                      "is not supported as a synchronization type");
        else
            LogUnsupportedOnce("observes a component whose class cannot be synchronised; nothing is sent for it");
        return;
    }
}
