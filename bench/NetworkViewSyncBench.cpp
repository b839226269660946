// One state round of the legacy network manager: 1,000 synchronised
// delta-coded views observing their transforms, 10 % of them moved before
// each round, on a server with 4 players (offline: every message goes to
// one sink that counts its bytes, as the peer's send would take it).
//
// Floor: the same moves, then for each moved view its update packed with
// the bit-stream packer directly (the header, the view id, the transform's
// position, rotation and scale delta-coded against its last state) and
// handed to the sink once per player. The manager walks its lists, the
// players' scopes and send masks and the views' initial-state bitsets (the
// rule of the state rounds) on top of that. Target: at most 1.5x the floor.

#include <benchmark/benchmark.h>

#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Networking/Legacy/BitstreamPacker.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
constexpr int kViews = 1000;
constexpr int kMovingEvery = 10;
constexpr int kPlayers = 4;

uint64_t gBytes = 0;

bool Sink(NetworkManager&, const orvexrak::SystemAddress&, const uint8_t*, uint32_t size, orvexrak::PacketReliability)
{
    gBytes += size;
    return true;
}

struct World
{
    NetworkManager* manager = nullptr;
    std::vector<NetworkView*> views;
    std::vector<Transform*> transforms;
    orvexrak::SystemAddress players[kPlayers];

    World()
    {
        InitializeCore();
        InitializeObjectModel();
        SetManagerInContext(kTimeManagerSlot, Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject,
                                                              kObjectCreateRegisterLocked));
        manager = static_cast<NetworkManager*>(
            Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kNetworkManagerSlot, manager);
        for (int i = 0; i < kPlayers; ++i)
            players[i] = orvexrak::SystemAddress(0x0100007Fu, uint16_t(43001 + i));
        manager->BeginOfflineServer(players, kPlayers);
        NetworkManager::SetOutgoingObserver(&Sink);
        static const char* const kComponents[] = {"Transform", "NetworkView", nullptr};
        for (int i = 0; i < kViews; ++i)
        {
            GameObject* gameObject = CreateGameObject(CoreString("Networked"), kComponents);
            NetworkView* view =
                static_cast<NetworkView*>(gameObject->QueryComponentByType(NetworkView::GetTypeStatic()));
            view->SetStateSynchronization(kNetworkSyncReliableDeltaCompressed);
            view->SetEnabled(false);
            view->SetEnabled(true);
            view->SetViewID(manager->AllocateViewID());
            views.push_back(view);
            transforms.push_back(static_cast<Transform*>(gameObject->QueryTransform()));
        }
        // Every player has had its initial states.
        manager->SendStates();
    }

    // The moving tenth goes to one of two places, by the round's parity.
    void Move(bool odd)
    {
        const Vector3f position(odd ? 1.0f : -1.0f, 0.5f, 2.0f);
        for (int i = 0; i < kViews; i += kMovingEvery)
            transforms[i]->SetLocalTRS(position, transforms[i]->GetLocalRotation(), transforms[i]->GetLocalScale());
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_SendStates_Manager(benchmark::State& state)
{
    World& world = GetWorld();
    bool odd = false;
    gBytes = 0;
    for (auto _ : state)
    {
        odd = !odd;
        world.Move(odd);
        world.manager->SendStates();
    }
    state.counters["bytes/round"] = benchmark::Counter(double(gBytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SendStates_Manager);

void BM_SendStates_PackerFloor(benchmark::State& state)
{
    World& world = GetWorld();
    // The last state of each moved view, as the delta base.
    std::vector<dynamic_array<uint8_t>> last(kViews / kMovingEvery, dynamic_array<uint8_t>(kMemNetwork));
    bool odd = false;
    gBytes = 0;
    orvexrak::BitStream stream;
    for (auto _ : state)
    {
        odd = !odd;
        world.Move(odd);
        for (int i = 0, moved = 0; i < kViews; i += kMovingEvery, ++moved)
        {
            Transform& transform = *world.transforms[i];
            stream.Reset();
            stream.Write(uint8_t(orvexrak::ID_TIMESTAMP));
            stream.Write(uint64_t(orvexrak::GetTime()));
            stream.Write(uint8_t(kNetworkStateUpdate));
            world.views[i]->GetViewID().Write(stream);
            dynamic_array<uint8_t> next(kMemNetwork);
            BitstreamPacker packer(stream, &next, last[moved].data(), uint32_t(last[moved].size()), false);
            Vector3f position = transform.GetLocalPosition();
            Quaternionf rotation = transform.GetLocalRotation();
            Vector3f scale = transform.GetLocalScale();
            packer.SerializeVector3(position, 0.00001f);
            packer.SerializeQuaternion(rotation, 0.00001f);
            packer.SerializeVector3(scale, 0.00001f);
            if (!packer.HasWritten())
                continue;
            last[moved] = next;
            for (const orvexrak::SystemAddress& player : world.players)
                Sink(*world.manager, player, stream.GetData(), stream.GetNumberOfBytesUsed(),
                     orvexrak::RELIABLE_ORDERED);
        }
    }
    state.counters["bytes/round"] = benchmark::Counter(double(gBytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SendStates_PackerFloor);
} // namespace
