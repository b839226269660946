// Packets of every message id from any peer through the network manager's
// dispatch, without sockets: a server with two admitted players, or a
// client connecting to a server. Either holds two network views observing
// their transforms (the server's own, mode 1, and player 1's, mode 2), a
// listed prefab with a view, and a native stand-in of the scripts' call
// handling (every call takes one int) registered under "Hit", so fuzzed
// states, calls, instantiations and destroys reach them. Byte 0: bit 0
// picks the server. Then
// packets, each a length byte, a sender byte (0 and 1 the players or the
// server, 2 a stranger) and that many bytes (cut to what is left).
// Properties: no crash or read past a packet; player ids stay distinct and
// positive on a server (on a client the server's entry is not the own
// id); a client holds at most the server; a server's peer type never
// changes; every view object (clones too) leaves the manager's lists when
// destroyed.

#include <cstdint>
#include <functional>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Kits/RakNet/include/RakNetTypes.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkRPC.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
const orvexrak::SystemAddress kSenders[3] = {{0x0100007Fu, 40001}, {0x0100007Fu, 40002}, {0x0100007Fu, 40003}};

const GUID kPrefabAsset(1, 2, 3, 4);

struct IntCalls : NetworkRPCScripting
{
    bool PackCall(NetworkView&, const char*, orvexrak::BitStream& stream, void*) override
    {
        stream.Write(int32_t(1));
        return true;
    }
    void InvokeCall(NetworkView&, const char*, orvexrak::BitStream& stream, const NetworkMessageInfo&) override
    {
        int32_t value = 0;
        stream.Read(value);
    }
    void SendNetworkInstantiateMessage(GameObject&, const NetworkMessageInfo&) override {}
};
IntCalls gCalls;

void Initialize()
{
    fuzzobjects::Initialize();
    SetNetworkRPCScripting(&gCalls);
}

GameObject* NewViewObject(const char* name, const NetworkViewID& id, int32_t mode)
{
    static const char* const kComponents[] = {"Transform", "NetworkView", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString(name), kComponents);
    NetworkView* view = static_cast<NetworkView*>(gameObject->QueryComponentByType(NetworkView::GetTypeStatic()));
    view->SetStateSynchronization(mode);
    view->SetEnabled(false);
    view->SetEnabled(true);
    view->SetViewID(id);
    return gameObject;
}

// Every object of the views (clones included), by the roots' ids.
void DestroyViewObjects(NetworkManager& manager)
{
    std::vector<int32_t> roots;
    for (NetworkView* view : manager.GetAllViews())
    {
        Transform* transform = static_cast<Transform*>(view->GetGameObjectPtr()->QueryTransform());
        while (transform->GetParent() != nullptr)
            transform = transform->GetParent();
        roots.push_back(transform->GetGameObjectPtr()->GetInstanceID());
    }
    for (int32_t id : roots)
        if (Object* object = FindObjectInInstanceIDMap(id))
            DestroyObjectHighLevel(object, true);
}

void CheckPlayers(const NetworkManager& manager, bool server)
{
    const dynamic_array<ConnectedPlayer>& players = manager.GetPlayers();
    for (size_t i = 0; i < players.size(); ++i)
    {
        FUZZ_CHECK(server ? players[i].playerID > 0 : players[i].playerID != manager.GetPlayerID());
        for (size_t j = 0; j < i; ++j)
            FUZZ_CHECK(players[i].playerID != players[j].playerID);
    }
    if (!server)
        FUZZ_CHECK(players.size() <= 1);
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool server = (data[0] & 1) != 0;
    fuzzobjects::TypedObjectHolder<NetworkManager> holder;
    NetworkManager& manager = *holder.object;
    manager.SetDebugLevel(2);
    if (server)
        manager.BeginOfflineServer(kSenders, 2);
    else
        manager.BeginOfflineClient(kSenders[0]);
    SetManagerInContext(kNetworkManagerSlot, &manager);
    manager.RegisterScriptRPC("Hit");
    NewViewObject("Own", NetworkViewID::Allocated(1), kNetworkSyncReliableDeltaCompressed);
    NewViewObject("Player", NetworkViewID::Allocated(50), kNetworkSyncUnreliable);
    GameObject* prefab = NewViewObject("Prefab", NetworkViewID(), kNetworkSyncReliableDeltaCompressed);
    manager.AddPrefab(kPrefabAsset, PPtr<GameObject>(prefab));

    size_t at = 1;
    while (at + 2 <= size)
    {
        size_t length = data[at];
        const orvexrak::SystemAddress& sender = kSenders[data[at + 1] % 3];
        at += 2;
        if (length > size - at)
            length = size - at;
        // A copy of its own, so a read past it is caught.
        std::vector<uint8_t> bytes(data + at, data + at + length);
        at += length;
        orvexrak::Packet packet;
        packet.systemAddress = sender;
        packet.data = bytes.empty() ? nullptr : bytes.data();
        packet.length = uint32_t(bytes.size());
        packet.bitSize = packet.length * 8;
        manager.ProcessPacket(NetworkManager::GetPacketMessageID(packet), packet);
        if (server)
            FUZZ_CHECK(manager.GetPeerType() == NetworkViewIDHost::kServer);
        CheckPlayers(manager, server);
    }
    manager.SendStates();
    DestroyViewObjects(manager);
    FUZZ_CHECK(manager.GetAllViews().empty());
    SetManagerInContext(kNetworkManagerSlot, nullptr);
    return 0;
}

// The seeds: a client's init, a player id message, a remove-calls message,
// a time-stamped update and an initial state, a scripted call, an
// instantiation, a destroy and a disconnection, for either side.
void SeedLegacyNetworkMessages(const std::filesystem::path& folder)
{
    const std::vector<uint8_t> init = {kNetworkClientInit, 0, 0, 0, 1};
    const std::vector<uint8_t> playerID = {
        kNetworkPlayerID, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2};
    const std::vector<uint8_t> remove = {kNetworkRemoveRPCs, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> lost = {20};
    const std::vector<uint8_t> state = {27, 0, 0, 0, 0, 0, 0, 0, 1, kNetworkStateUpdate, 0, 5};
    // An initial state for player 1's view: a short allocated id 50, then
    // ten plain floats.
    const std::vector<uint8_t> initial = []
    {
        std::vector<uint8_t> bytes = {27, 0, 0, 0, 0, 0, 0, 0, 1, kNetworkInitialState, 0x40, 50};
        bytes.resize(bytes.size() + 40, 0);
        return bytes;
    }();
    // A call of "Hit" on view 1 for all, with its int; an instantiation of
    // the listed prefab with one id of player 1's; a destroy of view 50.
    const auto call = [](const char* name, const std::function<void(orvexrak::BitStream&)>& write)
    {
        orvexrak::BitStream parameters;
        write(parameters);
        orvexrak::BitStream packet;
        orvexrak::WriteRPCPacket(packet, name, &parameters, nullptr);
        return std::vector<uint8_t>(packet.GetData(), packet.GetData() + packet.GetNumberOfBytesUsed());
    };
    const std::vector<uint8_t> hit = call("Hit",
                                          [](orvexrak::BitStream& out)
                                          {
                                              NetworkViewID::Allocated(1).Write(out);
                                              const uint8_t mode = kRPCAll;
                                              out.WriteBits(&mode, kRPCModeBits, true);
                                              out.Write(int32_t(7));
                                          });
    const std::vector<uint8_t> instantiate = call(kRPCNetworkInstantiate,
                                                  [](orvexrak::BitStream& out)
                                                  {
                                                      out.Write(int32_t(0));
                                                      for (uint32_t word : kPrefabAsset.data)
                                                          out.Write(word);
                                                      out.Write(uint8_t(255));
                                                      for (int i = 0; i < 7; ++i)
                                                          out.Write(i == 6 ? 1.0f : 0.0f);
                                                      out.Write(uint32_t(1));
                                                      NetworkViewID::Allocated(51).Write(out);
                                                  });
    const std::vector<uint8_t> destroy =
        call(kRPCNetworkDestroy, [](orvexrak::BitStream& out) { NetworkViewID::Allocated(50).Write(out); });
    for (int side = 0; side < 2; ++side)
    {
        std::vector<uint8_t> input = {uint8_t(side)};
        for (const std::vector<uint8_t>* message :
             {&init, &playerID, &remove, &state, &initial, &hit, &instantiate, &destroy, &lost})
        {
            input.push_back(uint8_t(message->size()));
            input.push_back(message == &init ? 2 : 0);
            input.insert(input.end(), message->begin(), message->end());
        }
        FuzzSeed(folder, "legacy_network_messages", side ? "server" : "client", input);
    }
}
FUZZ_SEEDS(SeedLegacyNetworkMessages)
