// The legacy networking from outside: the object model and a network
// manager without graphics, run as a server on 127.0.0.1 for a number of
// connections or as a client of a server there, logging through the engine
// log at the debug level given. The script messages the manager sends are
// logged too ("OnPlayerConnected 1").
//   legacy-network-probe server <port> <connections> <debug level> <seconds>
//     runs until player 1 disconnected, or for <seconds>
//   legacy-network-probe client <port> <debug level> <hold ms>
//     connects, holds the connection <hold ms> after its player id arrived,
//     then disconnects (the scripted disconnect) and ends
//   legacy-network-probe views <port> <server|mover|watcher> <hold ms>
//     every peer lists the prefab "Mover" (a view observing its transform);
//     the mover instantiates it, moves it along a path for 60 frames and
//     sends the buffered call "Report" (an int, a string and a Vector3) to
//     all; every peer logs the calls that arrive ("Report 42 hello 1 2 3
//     from 1") and, after <hold ms> (the server: after player 2 left), the
//     clone's final local position ("Final position x y z"); the calls'
//     arguments are coded by a native stand-in of the scripts' side
//   legacy-network-probe views <port> <role> <hold ms> --data <data folder>
//     natively, with the prefab and its GUID loaded from a data folder the
//     data-folder builder made (the network manager's prefab map lists one
//     prefab, whose view observes its transform); the clone's children with
//     views are logged after its final position ("Clone child Arm at 0 1 0
//     view <id>")
//   legacy-network-probe views <port> <role> <hold ms> <engine dll> --data <data folder>
//     the same with the scripting runtime and the data folder's scripts
//     (Managed/Assembly-CSharp.dll, from ProbeScripts.cs): the prefab carries
//     the script ProbeScripts.Reporter, whose [RPC] method and
//     "OnNetworkInstantiate" print what arrives, and the call's arguments go
//     through the scripts' side of the views; a second view observes the
//     script ProbeScripts.Counter, which counts its owner's state sends
//     through BitStream.Serialize and prints what it sends and receives
//   legacy-network-probe scene <port> <scene view id> <hold ms>
//     a client whose one view has the scene id given (level prefix 0) and
//     observes a behaviour: it logs its player id and its own port, the
//     calls "Report" that arrive for the view and every counter a state
//     brings ("Counter 7", the state's one int); it holds the connection
//     <hold ms> or until the server ends it
//   legacy-network-probe master-server <master port> <seconds>
//     a server on an ephemeral port registers "test-type" as "probe" with
//     the comment "ok" at the master server on 127.0.0.1 (update rate 1 s,
//     its player limit changing every second so that every update carries
//     a change) and quits after <seconds>
//   legacy-network-probe master-list <master port>
//     asks the master server for the host list of "test-type" and prints
//     each row ("Host probe ok port 40000 ips 10.0.0.2,127.0.0.1")

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Kits/RakNet/include/BitStream.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Networking/Legacy/BitstreamPacker.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkRPC.h"
#include "Runtime/Networking/Legacy/NetworkScripting.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"

namespace
{
bool gPlayerOneLeft = false;
bool gPlayerTwoLeft = false;

void LogMessage(const char* message, int32_t value)
{
    ORVEX_LOG("%s %d", message, int(value));
    if (std::strcmp(message, "OnPlayerDisconnected") == 0 && value == 1)
        gPlayerOneLeft = true;
    if (std::strcmp(message, "OnPlayerDisconnected") == 0 && value == 2)
        gPlayerTwoLeft = true;
}

using Clock = std::chrono::steady_clock;

void Frame()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

int RunServer(NetworkManager& manager, uint16_t port, int32_t connections, double seconds)
{
    if (manager.InitializeServer(connections, port, false) != kNetworkNoError)
        return 1;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
    while (!gPlayerOneLeft && Clock::now() < end)
    {
        manager.NetworkUpdate();
        Frame();
    }
    manager.Disconnect(200, true);
    return gPlayerOneLeft ? 0 : 1;
}

int RunClient(NetworkManager& manager, uint16_t port, int holdMs)
{
    if (manager.Connect("127.0.0.1", port, 0, CoreString()) != kNetworkNoError)
        return 1;
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
    while (manager.GetPeerType() != NetworkViewIDHost::kClient && Clock::now() < limit)
    {
        manager.NetworkUpdate();
        Frame();
    }
    if (manager.GetPeerType() != NetworkViewIDHost::kClient)
        return 1;
    const Clock::time_point hold = Clock::now() + std::chrono::milliseconds(holdMs);
    while (Clock::now() < hold)
    {
        manager.NetworkUpdate();
        Frame();
    }
    manager.Disconnect(500, true);
    return 0;
}

// --- The master server -----------------------------------------------------

bool gHostListReceived = false;

void LogMasterMessage(const char* message, int32_t value)
{
    LogMessage(message, value);
    if (std::strcmp(message, "OnMasterServerEvent") == 0 && value == kHostListReceived)
        gHostListReceived = true;
}

int RunMasterServer(NetworkManager& manager, MasterServerInterface& master, uint16_t masterPort, double seconds)
{
    if (manager.InitializeServer(4, 0, false) != kNetworkNoError)
        return 1;
    master.SetAddress("127.0.0.1");
    master.SetPort(masterPort);
    master.SetUpdateRate(1);
    master.RegisterHost("test-type", "probe", "ok");
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(int64_t(seconds * 1000));
    while (Clock::now() < end)
    {
        const int64_t elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        manager.SetMaxConnections(int32_t(4 + elapsed));
        manager.NetworkUpdate();
        master.NetworkUpdate();
        Frame();
    }
    // The quit: the registration is removed with the disconnect.
    manager.Disconnect(200, true);
    master.NetworkOnApplicationQuit();
    return master.IsRegistered() ? 1 : 0;
}

int RunMasterList(MasterServerInterface& master, uint16_t masterPort)
{
    master.SetAddress("127.0.0.1");
    master.SetPort(masterPort);
    master.RequestHostList("test-type");
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
    while (!gHostListReceived && Clock::now() < limit)
    {
        master.NetworkUpdate();
        Frame();
    }
    if (!gHostListReceived)
        return 1;
    for (const HostData& host : master.PollHostList())
    {
        std::string ips;
        for (const CoreString& ip : host.IP)
            ips += (ips.empty() ? "" : ",") + std::string(ip.c_str());
        std::printf("Host %s %s port %d ips %s\n", host.gameName.c_str(), host.comment.c_str(), int(host.port),
                    ips.c_str());
    }
    return 0;
}

// --- Views, instantiation and a buffered call ---------------------------------

const GUID kMoverAsset(0x6d6f7665u, 0x72000001u, 0x2u, 0x3u);

// The stand-in of the scripts' side: "Report" takes (int, string, Vector3).
struct ReportCalls : NetworkRPCScripting
{
    bool PackCall(NetworkView&, const char* name, orvexrak::BitStream& stream, void*) override
    {
        if (std::strcmp(name, "Report") != 0)
            return false;
        BitstreamPacker packer(stream, nullptr, nullptr, 0, false);
        int32_t number = 42;
        CoreString text("hello");
        Vector3f point(1.0f, 2.0f, 3.0f);
        packer.SerializeInt(number);
        packer.SerializeString(text);
        packer.SerializeVector3(point);
        return true;
    }
    void InvokeCall(NetworkView&, const char* name, orvexrak::BitStream& stream,
                    const NetworkMessageInfo& info) override
    {
        BitstreamPacker packer(stream, nullptr, nullptr, 0, true);
        int32_t number = 0;
        CoreString text;
        Vector3f point(0.0f, 0.0f, 0.0f);
        packer.SerializeInt(number);
        packer.SerializeString(text);
        packer.SerializeVector3(point);
        if (packer.HasReadOk())
            ORVEX_LOG("%s %d %s %g %g %g from %d", name, int(number), text.c_str(), point.x, point.y, point.z,
                      int(info.sender));
    }
    void SendNetworkInstantiateMessage(GameObject& root, const NetworkMessageInfo& info) override
    {
        ORVEX_LOG("Instantiated %s from %d", root.GetName(), int(info.sender));
    }
};
ReportCalls gReportCalls;
bool gScripted = false;
// A data folder of the builder holding the prefab, or empty.
std::string gDataFolder;
// The network manager stored in the data folder, loaded for its prefab map.
NetworkManager* gStoredManager = nullptr;

// The scripting runtime with the engine assembly and the probe's scripts.
bool StartScripts(const char* engineAssembly, const char* scriptsAssembly)
{
    dynamic_array<CoreString> folders;
    folders.push_back(CoreString(kSystemMonoAssemblyFolder));
    if (!LoadMono(folders, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName)))
        return false;
    MonoDomain* domain = g_MonoFunctions.mono_domain_get();
    MonoAssembly* engine = g_MonoFunctions.mono_domain_assembly_open(domain, engineAssembly);
    if (engine == nullptr || !InitializeScripting(g_MonoFunctions.mono_assembly_get_image(engine)))
        return false;
    if (g_MonoFunctions.mono_domain_assembly_open(domain, scriptsAssembly) == nullptr)
        return false;
    MonoManager* scripts = static_cast<MonoManager*>(
        Object::Produce(&MonoManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    scripts->RebuildTypeClassTables();
    return true;
}

// The call's arguments as a script's object[] holds them.
MonoArray* ReportArguments()
{
    MonoDomain* domain = g_MonoFunctions.mono_domain_get();
    int32_t number = 42;
    const float point[3] = {1.0f, 2.0f, 3.0f};
    MonoObject* values[3] = {
        g_MonoFunctions.mono_value_box(domain, g_MonoFunctions.mono_get_int32_class(), &number),
        reinterpret_cast<MonoObject*>(Scripting::NewStringUTF8("hello")),
        g_MonoFunctions.mono_value_box(domain, Scripting::FindEngineClass("Vector3"), const_cast<float*>(point))};
    MonoArray* array = Scripting::NewArray(g_MonoFunctions.mono_get_object_class(), 3);
    for (uintptr_t i = 0; i < 3; ++i)
        Scripting::SetArrayElementObject(array, i, values[i]);
    return array;
}

void MarkPersistent(GameObject& gameObject)
{
    gameObject.SetIsPersistent(true);
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        gameObject.GetComponentPtrAtIndex(i)->SetIsPersistent(true);
}

// The prefab as the data folder stores it: the stored network manager's
// prefab map names it under its GUID, and the run's manager lists it so.
GameObject* LoadMoverPrefab(NetworkManager& manager)
{
    CreateFileSystem();
    InitializeAsyncReadManager();
    PlayerPersistentObjectStore* store = CreatePlayerPersistentObjectStore();
    // The files name each other as the player opens them, from the data folder.
    if (chdir(gDataFolder.c_str()) != 0)
    {
        ORVEX_ERROR("no data folder %s", gDataFolder.c_str());
        return nullptr;
    }
    const std::string managers = "globalgamemanagers";
    const int32_t id = store->GetInstanceIDFromPathAndPathID(managers.c_str(), kNetworkManagerSlot + 1);
    NetworkManager* stored = dynamic_cast<NetworkManager*>(InstanceIDToObject(id));
    gStoredManager = stored;
    if (stored == nullptr || stored->GetAssetToPrefab().size() != 1)
    {
        ORVEX_ERROR("%s holds no network manager listing one prefab", managers.c_str());
        return nullptr;
    }
    const NetworkManager::PrefabEntry entry = stored->GetAssetToPrefab()[0];
    GameObject* prefab = entry.second;
    if (prefab == nullptr || prefab->QueryComponentByType(NetworkView::GetTypeStatic()) == nullptr)
    {
        ORVEX_ERROR("the prefab %s of %s has no network view", GUIDToString(entry.first).c_str(), managers.c_str());
        return nullptr;
    }
    ORVEX_LOG("Loaded prefab %s %s", prefab->GetName(), GUIDToString(entry.first).c_str());
    manager.AddPrefab(entry.first, PPtr<GameObject>(prefab));
    return prefab;
}

GameObject* ListMoverPrefab(NetworkManager& manager)
{
    if (!gDataFolder.empty())
        return LoadMoverPrefab(manager);
    static const char* const kComponents[] = {"Transform", "NetworkView", nullptr};
    GameObject* prefab = CreateGameObject(CoreString("Mover"), kComponents);
    prefab->SetActive(false);
    MarkPersistent(*prefab);
    prefab->SetActive(true);
    manager.AddPrefab(kMoverAsset, PPtr<GameObject>(prefab));
    return prefab;
}

// A view's game object when it is the root of its hierarchy.
GameObject* RootOfView(NetworkView& view)
{
    GameObject* owner = view.GetGameObjectPtr();
    if (owner == nullptr)
        return nullptr;
    Transform* transform = static_cast<Transform*>(owner->QueryTransform());
    return transform != nullptr && transform->GetParent() == nullptr ? owner : nullptr;
}

// The clone's transform: the root view that is not the prefab's.
Transform* FindClone(NetworkManager& manager, GameObject* prefab)
{
    for (NetworkView* view : manager.GetAllViews())
        if (GameObject* root = RootOfView(*view); root != nullptr && root != prefab && !view->GetViewID().IsUnassigned())
            return static_cast<Transform*>(root->QueryTransform());
    return nullptr;
}

// The clone's children with views, depth first: their names, local
// positions and view ids (the same on every peer).
void LogCloneChildren(Transform& transform)
{
    for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = *transform.GetChild(i);
        GameObject* owner = child.GetGameObjectPtr();
        if (NetworkView* view = owner != nullptr ? static_cast<NetworkView*>(
                                                       owner->QueryComponentByType(NetworkView::GetTypeStatic()))
                                                 : nullptr)
        {
            char text[NetworkViewID::kTextCapacity];
            const Vector3f position = child.GetLocalPosition();
            ORVEX_LOG("Clone child %s at %.6f %.6f %.6f view %s", owner->GetName(), position.x, position.y,
                      position.z, view->GetViewID().ToString(text));
        }
        LogCloneChildren(child);
    }
}

void RunFor(NetworkManager& manager, int milliseconds)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end)
    {
        manager.NetworkUpdate();
        Frame();
    }
}

bool WaitForPlayerID(NetworkManager& manager, uint16_t port)
{
    if (manager.Connect("127.0.0.1", port, 0, CoreString()) != kNetworkNoError)
        return false;
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
    while (manager.GetPeerType() != NetworkViewIDHost::kClient && Clock::now() < limit)
    {
        manager.NetworkUpdate();
        Frame();
    }
    return manager.GetPeerType() == NetworkViewIDHost::kClient;
}

// The clones and the prefab go before the managers do, so that nothing the
// run made is left behind at exit.
void DestroyViewObjects(NetworkManager& manager, GameObject* prefab)
{
    std::vector<GameObject*> clones;
    // Roots only: a clone's children go with it.
    for (NetworkView* view : manager.GetAllViews())
        if (GameObject* owner = RootOfView(*view); owner != nullptr && owner != prefab)
            clones.push_back(owner);
    for (GameObject* clone : clones)
        DestroyObjectHighLevel(clone, true);
    if (prefab != nullptr)
        DestroyObjectHighLevel(prefab, true);
    if (gStoredManager != nullptr)
        DestroyAndFreeObject(gStoredManager);
    gStoredManager = nullptr;
    if (!gDataFolder.empty())
    {
        DestroyPlayerPersistentObjectStore();
        CleanupAsyncReadManager();
        DestroyFileSystem();
    }
}

int RunViewsRole(NetworkManager& manager, uint16_t port, const char* role, int holdMs, GameObject* prefab)
{
    int result = 0;
    if (std::strcmp(role, "server") == 0)
    {
        if (manager.InitializeServer(4, port, false) != kNetworkNoError)
            return 1;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(holdMs);
        while (!gPlayerTwoLeft && Clock::now() < end)
        {
            manager.NetworkUpdate();
            Frame();
        }
        result = gPlayerTwoLeft ? 0 : 1;
    }
    else if (std::strcmp(role, "mover") == 0)
    {
        if (!WaitForPlayerID(manager, port))
            return 1;
        Object* clone = manager.Instantiate(*prefab, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), 0);
        if (clone == nullptr || !clone->IsDerivedFrom(GameObject::GetTypeStatic()))
            return 1;
        GameObject* moved = static_cast<GameObject*>(clone);
        Transform* transform = static_cast<Transform*>(moved->QueryTransform());
        for (int frame = 1; frame <= 60; ++frame)
        {
            const float t = float(frame) * 0.05f;
            transform->SetLocalTRS(Vector3f(t, 2.0f * t - 1.0f, 0.25f * t * t), transform->GetLocalRotation(),
                                   transform->GetLocalScale());
            manager.NetworkUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        NetworkView* view = static_cast<NetworkView*>(moved->QueryComponentByType(NetworkView::GetTypeStatic()));
        view->RPC("Report", kRPCAll | kRPCBuffered, gScripted ? ReportArguments() : nullptr);
        ORVEX_LOG("Sent Report");
        RunFor(manager, holdMs);
    }
    else
    {
        if (!WaitForPlayerID(manager, port))
            return 1;
        RunFor(manager, holdMs);
    }
    if (Transform* transform = FindClone(manager, prefab))
    {
        const Vector3f position = transform->GetLocalPosition();
        ORVEX_LOG("Final position %.6f %.6f %.6f", position.x, position.y, position.z);
        LogCloneChildren(*transform);
    }
    if (manager.GetPeerType() == NetworkViewIDHost::kClient)
        manager.Disconnect(500, true);
    else
        manager.Disconnect(200, true);
    return result;
}

int RunViews(NetworkManager& manager, uint16_t port, const char* role, int holdMs)
{
    if (gScripted)
        InstallNetworkScripting();
    else
        SetNetworkRPCScripting(&gReportCalls);
    manager.RegisterScriptRPC("Report");
    GameObject* prefab = ListMoverPrefab(manager);
    const int result = prefab != nullptr ? RunViewsRole(manager, port, role, holdMs, prefab) : 1;
    if (prefab != nullptr)
        DestroyViewObjects(manager, prefab);
    if (gScripted)
        UninstallNetworkScripting();
    else
        SetNetworkRPCScripting(nullptr);
    return result;
}
// --- A scene view's counter and calls -----------------------------------------

// The state of the observed behaviour: one int.
void LogCounter(Component&, BitstreamPacker& packer, const NetworkMessageInfo&)
{
    int32_t counter = 0;
    packer.SerializeInt(counter);
    if (packer.IsReading() && packer.HasReadOk())
        ORVEX_LOG("Counter %d", int(counter));
}

int RunSceneView(NetworkManager& manager, uint16_t port, uint32_t sceneID, int holdMs)
{
    SetNetworkRPCScripting(&gReportCalls);
    NetworkView::SetScriptSerializer(&LogCounter);
    manager.RegisterScriptRPC("Report");
    static const char* const kComponents[] = {"Transform", "NetworkView", "MonoBehaviour", nullptr};
    GameObject* holder = CreateGameObject(CoreString("Scene view"), kComponents);
    NetworkView* view = static_cast<NetworkView*>(holder->QueryComponentByType(NetworkView::GetTypeStatic()));
    Component* behaviour = holder->QueryComponentByType(MonoBehaviour::GetTypeStatic());
    int result = 1;
    if (view != nullptr && behaviour != nullptr)
    {
        view->SetStateSynchronization(kNetworkSyncReliableDeltaCompressed);
        view->SetObserved(behaviour);
        view->SetEnabled(false);
        view->SetEnabled(true);
        view->SetViewID(NetworkViewID::Scene(sceneID, 0));
        if (WaitForPlayerID(manager, port))
        {
            ORVEX_LOG("Player ID %d, local port %u", int(manager.GetPlayerID()), unsigned(manager.GetInternalPort()));
            const Clock::time_point end = Clock::now() + std::chrono::milliseconds(holdMs);
            while (manager.GetPeerType() == NetworkViewIDHost::kClient && Clock::now() < end)
            {
                manager.NetworkUpdate();
                Frame();
            }
            result = 0;
        }
    }
    if (manager.GetPeerType() == NetworkViewIDHost::kClient)
        manager.Disconnect(200, true);
    DestroyObjectHighLevel(holder, true);
    NetworkView::SetScriptSerializer(nullptr);
    SetNetworkRPCScripting(nullptr);
    return result;
}
} // namespace

const char kUsage[] =
    "usage: legacy-network-probe server <port> <connections> <debug level> <seconds>\n"
    "       legacy-network-probe client <port> <debug level> <hold ms>\n"
    "       legacy-network-probe views <port> <server|mover|watcher> <hold ms> [[<engine dll>] --data <data folder>]\n"
    "       legacy-network-probe scene <port> <scene view id> <hold ms>\n"
    "       legacy-network-probe master-server <master port> <seconds>\n"
    "       legacy-network-probe master-list <master port>\n";

int main(int argc, char** argv)
{
    const bool server = argc == 6 && std::strcmp(argv[1], "server") == 0;
    const bool client = argc == 5 && std::strcmp(argv[1], "client") == 0;
    const bool views = (argc == 5 || argc == 7 || argc == 8) && std::strcmp(argv[1], "views") == 0;
    const bool scene = argc == 5 && std::strcmp(argv[1], "scene") == 0;
    const bool masterServer = argc == 4 && std::strcmp(argv[1], "master-server") == 0;
    const bool masterList = argc == 3 && std::strcmp(argv[1], "master-list") == 0;
    if (!server && !client && !views && !scene && !masterServer && !masterList)
    {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    // Lines reach the check as they are written, in order with the scripts'.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    InitializeCore();
    if (views && argc == 7 && std::strcmp(argv[5], "--data") == 0)
        gDataFolder = argv[6];
    // The scripts come with the data folder.
    gScripted = views && argc == 8 && std::strcmp(argv[6], "--data") == 0;
    if (gScripted)
        gDataFolder = argv[7];
    if (views && argc != 5 && gDataFolder.empty())
    {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    if (gScripted)
        InstallPlayerWiringEntry("playerloop");
    if (!InitializeObjectModel())
        return 1;
    if (gScripted && !StartScripts(argv[5], (gDataFolder + "/Managed/Assembly-CSharp.dll").c_str()))
    {
        std::fprintf(stderr, "legacy-network-probe: the scripting runtime did not start\n");
        return 1;
    }
    NetworkManager::SetScriptMessageObserver(&LogMessage);
    NetworkManager* manager = static_cast<NetworkManager*>(
        Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    const uint16_t port = uint16_t(std::atoi(argv[2]));
    int result;
    if (masterServer || masterList)
    {
        NetworkManager::SetScriptMessageObserver(&LogMasterMessage);
        manager->SetDebugLevel(1);
        MasterServerInterface* master = static_cast<MasterServerInterface*>(
            Object::Produce(&MasterServerInterface::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kNetworkManagerSlot, manager);
        SetManagerInContext(kMasterServerInterfaceSlot, master);
        result =
            masterServer ? RunMasterServer(*manager, *master, port, std::atof(argv[3])) : RunMasterList(*master, port);
        SetManagerInContext(kMasterServerInterfaceSlot, nullptr);
        SetManagerInContext(kNetworkManagerSlot, nullptr);
        DestroyAndFreeObject(master);
    }
    else if (views || scene)
    {
        manager->SetDebugLevel(std::getenv("PROBE_FULL") ? 3 : 2);
        SetManagerInContext(kNetworkManagerSlot, manager);
        // The state sends go by the real time since start-up.
        Object* time = Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        SetManagerInContext(kTimeManagerSlot, time);
        result = views ? RunViews(*manager, port, argv[3], std::atoi(argv[4]))
                       : RunSceneView(*manager, port, uint32_t(std::atoi(argv[3])), std::atoi(argv[4]));
        SetManagerInContext(kNetworkManagerSlot, nullptr);
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroyAndFreeObject(time);
    }
    else if (server)
    {
        manager->SetDebugLevel(std::atoi(argv[4]));
        result = RunServer(*manager, port, std::atoi(argv[3]), std::atof(argv[5]));
    }
    else
    {
        manager->SetDebugLevel(std::atoi(argv[3]));
        result = RunClient(*manager, port, std::atoi(argv[4]));
    }
    DestroyAndFreeObject(manager);
    NetworkManager::SetScriptMessageObserver(nullptr);
    if (gScripted)
    {
        // The scripting runtime is never shut down: the process ends here.
        std::fflush(stdout);
        std::_Exit(result);
    }
    CleanupObjectModel();
    std::fflush(stdout);
    return result;
}
