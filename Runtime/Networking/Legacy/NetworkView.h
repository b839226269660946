#pragma once

// The component that makes a game object networked (class 148, a
// Behaviour): it carries the object's view id, the component whose state it
// synchronises (the observed component), a group (0..31) and a
// synchronisation mode. At the send rate the network manager asks every
// synchronised view to send its state: a full initial state (128) to the
// players that have not had one yet and an update (127) to the others, each
// only to players that have the view in scope and accept its group.
// Receivers apply the state to their observed component.
//
// Observed kinds: a rigid body (its state through the physics query
// interface), a transform (local position, rotation and scale), a legacy
// animation (its states through the animation network interface; with
// that slot empty it packs nothing and logs once) and a script. Any other
// class packs nothing and logs once per view.
//
// Modes: 0 off (the view is on the manager's unsynchronised list), 1
// reliable and delta-coded against the last state sent or received (an
// update goes out only when something changed beyond the thresholds), 2
// unreliable and sent at every send without delta bits.
//
// Stored fields, after Behaviour's: "m_StateSynchronization" (int; a value
// outside 0..2 reads as off with a warning naming the view and its file),
// "m_Observed" (PPtr<Component>), "m_ViewID" (NetworkViewID).
//
// Still views: a delta-coded view observing its own game object's
// transform sits out the state rounds once every player it may send to has
// its state, until something it depends on changes. Its transform's moves
// reach it through the transform change dispatch (a system of the views'
// own, with interest on the observed nodes); its own settings wake it
// directly, and the manager visits every view again when its players,
// masks or addresses change.
//
// Threading: main thread only.

#include <cstdint>

#include "Kits/RakNet/include/RakNetTypes.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"

namespace orvexrak
{
class BitStream;
}
class BitstreamPacker;
class NetworkManager;
class Transform;

enum NetworkStateSynchronization : int32_t
{
    kNetworkSyncOff = 0,
    kNetworkSyncReliableDeltaCompressed = 1,
    kNetworkSyncUnreliable = 2,
};

// What a receiver learns about a message: the time stamp in seconds (-1
// when there was none), the sender's player id (-1 when the sender is not
// a player) and the view.
struct NetworkMessageInfo
{
    double timeStamp = -1.0;
    int32_t sender = -1;
    NetworkViewID viewID;
};

// A growable bitset of 32-bit words; bits beyond the count read as clear.
class NetworkViewBits
{
public:
    uint32_t GetCount() const { return m_Count; }
    bool Get(uint32_t index) const { return index < m_Count && (Word(index / 32) & (1u << (index % 32))) != 0; }
    void Set(uint32_t index, bool value);
    // Added bits take `fill`.
    void Resize(uint32_t count, bool fill);
    void Clear();

private:
    // The first 32 bits live in the view itself (a state round reads them
    // for every view), the rest in words of their own.
    uint32_t Word(uint32_t index) const { return index == 0 ? m_First : m_More[index - 1]; }
    uint32_t& Word(uint32_t index) { return index == 0 ? m_First : m_More[index - 1]; }

    uint32_t m_First = 0;
    dynamic_array<uint32_t> m_More{kMemNetwork};
    uint32_t m_Count = 0;
};

class NetworkView : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    NetworkView(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(NetworkView, Behaviour)

    void CleanupBeforeDestroy() override;
    // The Behaviour step, then the all-views list; a scene id takes the
    // manager's level prefix when the mode's lowest bit is set.
    void AwakeAfterLoad(int32_t awakeMode) override;
    // Observes the game object's transform when nothing resolves.
    void Reset() override;
    void RegisterActive() override { AddToManager(); }
    void UnregisterActive() override { RemoveFromManager(); }

    // The synchronised list for modes 1 and 2, else the unsynchronised one
    // (leaving a previous list first).
    void AddToManager();
    void RemoveFromManager();

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    // Sets the owner address from the id's owner and grows the scope bitset
    // to the manager's scope indices (added bits in scope).
    void SetViewID(const NetworkViewID& id);
    int32_t GetGroup() const { return m_Group; }
    // A group of 32 or more logs and keeps the old one.
    void SetGroup(int32_t group);
    int32_t GetStateSynchronization() const { return m_StateSynchronization; }
    // Takes effect on the lists at the next enable.
    void SetStateSynchronization(int32_t mode)
    {
        m_StateSynchronization = mode;
        Wake();
    }
    Component* GetObserved() const { return m_Observed; }
    void SetObserved(Component* observed)
    {
        m_Observed = observed;
        Wake();
    }
    const orvexrak::SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }

    void SetScope(uint32_t scopeIndex, bool inScope);
    // False (with its log) for a player not connected.
    bool SetScopeForPlayer(int32_t player, bool relevant);
    bool IsInScope(uint32_t scopeIndex) const { return m_Scope.Get(scopeIndex); }
    bool HasSentInitialState(uint32_t scopeIndex) const { return m_InitialState.Get(scopeIndex); }
    bool HasReceivedInitialState() const { return m_InitialStateReceived; }

    // The state to the players the manager names: every player but the one
    // at `target` with broadcast on, only that one with it off. True when
    // the view may sit out the next rounds: it observes its own transform,
    // delta-coded, every player it may send to has that transform's state,
    // and a move of the transform will wake it.
    bool SendState(const orvexrak::SystemAddress& target, bool broadcast);
    // Writes the header and the observed component's state; whether
    // something was written.
    bool Pack(orvexrak::BitStream& stream, const uint8_t* base, uint32_t baseSize, dynamic_array<uint8_t>* newState,
              uint8_t messageID);
    // The stream is past the view id.
    void Unpack(orvexrak::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID);

    // A call of the scripts on the other peers' copies (NetworkRPC.h): by
    // audience (and the buffered bit), or to one player. The arguments are
    // the scripting side's.
    void RPC(const char* name, uint8_t mode, void* arguments);
    void RPCToPlayer(const char* name, int32_t player, void* arguments);

    // The manager's side: the reused scope index's initial state goes again;
    // a disconnect forgets every player's.
    void ResendInitialState(uint32_t scopeIndex);
    void ForgetPlayers();
    void DetachManager()
    {
        m_Manager = nullptr;
        m_OnList = kNoList;
        m_OnAllList = false;
        m_SyncListIndex = -1;
    }
    // The manager's bookkeeping: the view's place on the synchronised list
    // (-1 when off it).
    int32_t GetSyncListIndex() const { return m_SyncListIndex; }
    void SetSyncListIndex(int32_t index) { m_SyncListIndex = index; }
    // Puts a view that sits out the rounds back into them.
    void Wake();

    // Wakes the views of every transform that changed since the last call
    // (main thread; views observing those transforms come back into the
    // next round). The count changes whenever the transform change dispatch
    // was made anew, which forgets every view's interest.
    static void WakeMovedViews();
    static uint32_t GetMotionTrackingGeneration();
    // A view made for a manager (a network instantiation) joins that one
    // rather than the one in the manager slot.
    void BindManager(NetworkManager* manager)
    {
        if (m_Manager == nullptr)
            m_Manager = manager;
    }

    // Packs or applies a MonoBehaviour's state: the scripting binding
    // (NetworkScripting.h) or a test's stand-in; null: the script writes
    // nothing.
    typedef void (*ScriptSerializer)(Component& script, BitstreamPacker& packer, const NetworkMessageInfo& info);
    static void SetScriptSerializer(ScriptSerializer serializer);
    static ScriptSerializer GetScriptSerializer();

private:
    enum ListKind
    {
        kNoList,
        kSyncList,
        kNonSyncList
    };
    // What the observed component is packed as (its class decides).
    enum class ObservedKind : uint8_t
    {
        kNone,
        kTransform,
        kRigidbody,
        kAnimation,
        kScript,
        kUnsupported,
    };
    NetworkManager* GetManager() const;
    // The observed component and its kind. Found through the instance-id
    // map once and kept while the map has lost no entry since (nothing
    // found may have gone) and the reference is the same.
    Component* ResolveObserved(ObservedKind& kind);
    void SerializeObserved(BitstreamPacker& packer, const NetworkMessageInfo& info);
    // The observed transform's local position, rotation and scale at the
    // last delta-coded pack; while they are the same, a pack writes nothing.
    bool IsTransformAsLastPacked(Transform& transform) const;
    void RememberPackedTransform(Transform& transform);
    // Asks the transform change dispatch for the transform's moves; false
    // without a dispatch (the view then never sits out a round).
    static bool WatchTransform(Transform& transform);
    void LogUnsupportedOnce(const char* what);

    // What a state round reads of every view comes first, together.
    Component* m_ObservedCache = nullptr;
    uint64_t m_ObservedCacheErasures = 0;
    PPtr<Component> m_Observed;
    int32_t m_ObservedCacheID = 0;
    ObservedKind m_ObservedCacheKind = ObservedKind::kNone;
    bool m_HasPackedTransform = false;
    float m_PackedTransform[10] = {};
    int32_t m_Group = 0;
    int32_t m_StateSynchronization = kNetworkSyncReliableDeltaCompressed;
    NetworkManager* m_Manager = nullptr;
    orvexrak::SystemAddress m_OwnerAddress{0u, uint16_t(0)};
    NetworkViewBits m_InitialState;
    NetworkViewBits m_Scope;
    NetworkViewID m_ViewID;
    dynamic_array<uint8_t> m_LastSentState{kMemNetwork};
    dynamic_array<uint8_t> m_LastReceivedState{kMemNetwork};
    int32_t m_SyncListIndex = -1;
    ListKind m_OnList = kNoList;
    bool m_OnAllList = false;
    bool m_InitialStateReceived = false;
    bool m_LoggedUnsupported = false;
};
