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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"

namespace
{
bool gPlayerOneLeft = false;

void LogMessage(const char* message, int32_t value)
{
    ORVEX_LOG("%s %d", message, int(value));
    if (std::strcmp(message, "OnPlayerDisconnected") == 0 && value == 1)
        gPlayerOneLeft = true;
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
} // namespace

const char kUsage[] = "usage: legacy-network-probe server <port> <connections> <debug level> <seconds>\n"
                      "       legacy-network-probe client <port> <debug level> <hold ms>\n";

int main(int argc, char** argv)
{
    const bool server = argc == 6 && std::strcmp(argv[1], "server") == 0;
    const bool client = argc == 5 && std::strcmp(argv[1], "client") == 0;
    if (!server && !client)
    {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    InitializeCore();
    if (!InitializeObjectModel())
        return 1;
    NetworkManager::SetScriptMessageObserver(&LogMessage);
    NetworkManager* manager = static_cast<NetworkManager*>(
        Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    const uint16_t port = uint16_t(std::atoi(argv[2]));
    int result;
    if (server)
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
    CleanupObjectModel();
    std::fflush(stdout);
    return result;
}
