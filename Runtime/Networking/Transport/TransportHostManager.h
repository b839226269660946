#pragma once

// The transport library as the game's code sees it: one object per process,
// made by Init and destroyed by Shutdown, through which every transport
// operation passes. It owns the runtime (buses, workers, reactor and the
// table of 16 hosts), validates host ids and forwards each operation to the
// host. Every operation reports a TransportError through an out-parameter
// the caller passes as 0; refusals are logged.
//
// Threading: the operations run on the calling thread (the main thread)
// without a global lock; they reach the workers only through the atomic slot
// states and the lock-free buses of the runtime.

#include <cstdint>
#include <sys/socket.h>

#include "Runtime/Networking/Transport/TransportDiscovery.h"
#include "Runtime/Networking/Transport/TransportHost.h"
#include "Runtime/ObjectModel/Interfaces/TransportModuleInterface.h"

struct TransportConnectionInfo
{
    char address[64];
    int port;
    uint64_t network;
    uint16_t node;
};

class WebSocketHost;

class TransportHostManager : public TransportModuleInterface
{
public:
    // Does nothing when the library exists; else makes it with the
    // configuration (the defaults for null), writes the frame function,
    // registers the suspension callback and publishes the module slot.
    static void Init(const GlobalConfig* config = nullptr);
    static void Shutdown();
    static bool IsStarted();
    // The library, or null after raising the script NullReferenceException
    // (through the raiser below).
    static TransportHostManager* Get();
    // The library without the raise (null before Init).
    static TransportHostManager* GetIfExists();
    // A library object of the caller's own (a cluster node's): not the
    // scripts' library, published nowhere (no module slot, frame slot or
    // pause callback), its reactor on its own thread; the caller destroys it
    // with DestroyUnpublished.
    static TransportHostManager* CreateUnpublished(const GlobalConfig& config);
    static void DestroyUnpublished(TransportHostManager* manager);
    // The engine's pause notification: with the flag set a started library
    // starts again with the same configuration, losing every host.
    static void OnApplicationSuspended(bool suspended);

    typedef void (*NullReferenceRaiser)(const char* message);
    // The scripting runtime's raiser by default.
    static void SetNullReferenceRaiser(NullReferenceRaiser raiser);

    int AddHost(const HostTopology& topology, const char* ip, uint16_t port);
    // The WebSocket host (id 0xFFFE; -1 when refused); a missing topology
    // raises the script NullReferenceException "topology is not defined".
    int AddWebSocketHost(const HostTopology* topology, const char* ip, int port);
    WebSocketHost* GetWebSocketHost() { return m_WebSocket; }
    bool RemoveHost(int hostId);
    int Connect(int hostId, const char* address, int port, int exceptionId, uint8_t* error);
    int ConnectEndPoint(int hostId, const void* address, int length, int exceptionId, uint8_t* error);
    int ConnectWithSimulator(int hostId, const char* address, int port, int exceptionId, uint8_t* error);
    bool Disconnect(int hostId, int connectionId, uint8_t* error);
    bool QueueMessageForSending(int hostId, int connectionId, int channelId, const void* data, int length,
                                uint8_t* error);
    bool SendQueuedMessages(int hostId, int connectionId, uint8_t* error);
    bool Send(int hostId, int connectionId, int channelId, const void* data, int length, uint8_t* error);
    TransportEventType Receive(int* hostId, int* connectionId, int* channelId, void* buffer, int size, int* received,
                               uint8_t* error);
    TransportEventType ReceiveFromHost(int hostId, int* connectionId, int* channelId, void* buffer, int size,
                                       int* received, uint8_t* error);

    int GetIncomingMessageQueueSize(int hostId, uint8_t* error);
    int GetOutgoingMessageQueueSize(int hostId, uint8_t* error);
    int GetCurrentRTT(int hostId, int connectionId, uint8_t* error);
    int GetIncomingPacketLossCount(int hostId, int connectionId, uint8_t* error);
    int GetIncomingPacketCount(int hostId, int connectionId, uint8_t* error);
    int GetOutgoingPacketNetworkLossPercent(int hostId, int connectionId, uint8_t* error);
    int GetMaxAllowedBandwidth(int hostId, int connectionId, uint8_t* error);
    int GetAckBufferCount(int hostId, int connectionId, uint8_t* error);
    int GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, uint8_t* error);
    bool GetConnectionInfo(int hostId, int connectionId, TransportConnectionInfo* info, uint8_t* error);
    int GetIncomingPacketDropCountForAllHosts();
    int GetIncomingPacketCountForAllHosts();
    static uint32_t GetNetworkTimestamp();
    bool NotifyConnectionSendable(int hostId, int connectionId, uint8_t* error);
    void SetPacketStat(int direction, int type, int value);
    int GetPacketStat(int direction, int type) const;

    // Broadcast discovery (one per library) and the hosts' credentials.
    bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion,
                                 const void* data, int length, int interval, uint8_t* error);
    void StopBroadcastDiscovery();
    bool IsBroadcastDiscoveryRunning() const;
    bool SetBroadcastCredentials(int hostId, int key, int version, int subversion, uint8_t* error);
    // The sender's address text and announced port of the host's last
    // BroadcastEvent, and its payload (needed length into *length).
    bool GetBroadcastConnectionInfo(int hostId, char* address, int size, int* port, uint8_t* error);
    bool GetBroadcastConnectionMessage(int hostId, void* buffer, int size, int* length, uint8_t* error);
    // The local broadcast addresses (IPv4, host order) discovery sends to:
    // probed at start-up; tests put loopback addresses in their place.
    void SetBroadcastAddressesForTests(const uint32_t* addresses, int count);
    BroadcastDiscovery* GetDiscoveryForTests() { return m_Discovery; }

    // Multicast: one prepared message queued to many connections.
    bool StartSendMulticast(int hostId, int channelId, const void* data, int length, uint8_t* error);
    bool SendMulticast(int hostId, int connectionId, uint8_t* error);
    bool FinishSendMulticast(int hostId, uint8_t* error);

    // The relay network host.
    bool ConnectAsNetworkHost(int hostId, const char* relayAddress, int port, uint64_t network, uint64_t source,
                              uint16_t node, uint8_t* error);
    bool DisconnectNetworkHost(int hostId, uint8_t* error);
    TransportEventType ReceiveRelayEventFromHost(int hostId, uint8_t* error);
    int ConnectToNetworkPeer(int hostId, const char* relayAddress, int port, int exceptionId, uint16_t ownNode,
                             uint64_t network, uint64_t source, uint16_t node, uint32_t bytesPerSecond,
                             float bucketFactor, uint8_t* error);

    TransportRuntime& GetRuntime() { return *m_Runtime; }
    const GlobalConfig& GetConfig() const { return m_Config; }
    // The host of an in-use entry, else null with its log and BadHost.
    TransportHost* FindHost(int hostId, uint8_t* error);
    // The entry's host when in use (tests, the probe), without a log.
    TransportHost* GetHostForTests(int hostId);

private:
    explicit TransportHostManager(const GlobalConfig& config);
    ~TransportHostManager();
    TransportConnection* FindConnected(int hostId, int connectionId, uint8_t* error);
    WebSocketHost* FindWebSocketHost(uint8_t* error);
    void RemoveWebSocketHost();

    GlobalConfig m_Config;
    bool m_Started;
    TransportRuntime* m_Runtime;
    int m_ReceiveStart;
    int m_PacketStats[2][255];
    uint32_t m_BroadcastAddresses[kMaxBroadcastAddresses];
    int m_BroadcastAddressCount;
    BroadcastDiscovery* m_Discovery;
    WebSocketHost* m_WebSocket;
};
