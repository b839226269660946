#pragma once

// Cluster rendering: several players in frame lock-step over the transport.
// The master ("-server") publishes before each frame its frame data to every
// slave ("-client") and waits for their acknowledgements; a slave waits for
// that data, acknowledges it and applies it, so every node simulates the
// same frame.
//
// Each node owns a transport library object of its own
// (TransportHostManager::CreateUnpublished with ThreadAwakeTimeout 1 and
// MaxPacketSize the packet size), not the scripts' library: a game's own use
// of the transport does not meet it, and two nodes live in one process.
// Its host: channels 0 Reliable (start message), 1 Reliable
// (acknowledgements), 2 ReliableFragmented (frame data). A frame is one
// transport message, so it holds at most the transport's 65527 bytes; a
// larger one fails to publish.
//
// The frame steps block the main thread (polling with 1 ms sleeps) until the
// data or the acknowledgements arrive or the time-outs pass.
//
// Threading: main thread (a node's calls on one thread).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/ClusterRendererModuleInterface.h"

class TransportHostManager;

enum : int32_t
{
    kClusterStartChannel = 0,
    kClusterAckChannel = 1,
    kClusterFrameChannel = 2,
    kClusterDefaultTimeoutMs = 1000,
    kClusterDefaultPacketSize = 3500,
    kClusterDefaultFragmentSize = 3000,
    kClusterSlaveBufferStart = 64,
    // The frame data block grows by this many bytes.
    kClusterFrameBlockGrowth = 256,
};

// What a frame carries. The engine's: the random generator's four words,
// the input manager's state, the time manager's kTimeClusterStateSize bytes
// and the cluster input values (33 bytes per input).
class ClusterFrameData
{
public:
    virtual ~ClusterFrameData() {}
    virtual void Write(dynamic_array<uint8_t>& out) = 0;
    // False, with nothing applied, for a block of another form.
    virtual bool Read(const uint8_t* bytes, size_t size) = 0;
};

// The engine's frame data (the managers present; a missing manager's part
// is written empty and must be empty to read).
ClusterFrameData& GetEngineClusterFrameData();
// Appends the engine's frame data to out (grown by 256-byte steps).
void WriteEngineClusterFrame(dynamic_array<uint8_t>& out);
// Checks the whole block (the random state, a whole input record, exactly
// kTimeClusterStateSize bytes of time state and 33 bytes per local cluster
// input) before applying any of it.
bool ReadEngineClusterFrame(const uint8_t* bytes, size_t size);

// The address text: the IP between the last "/" and the last ":", the port
// after it; "*" as IP is any address (ip empty), "*" as port is 0. Logs
// "Invalid IP format" without ":" and "Invalid IP or Port" for other
// characters than "1234567890*.".
bool ParseClusterAddress(const char* text, std::string& ip, uint16_t& port);

// A node's transport object and host.
class ClusterEndpoint
{
public:
    ClusterEndpoint(const char* address, int32_t connections, int32_t packetSize, int32_t fragmentSize);
    ~ClusterEndpoint();
    ClusterEndpoint(const ClusterEndpoint&) = delete;
    ClusterEndpoint& operator=(const ClusterEndpoint&) = delete;

    TransportHostManager* transport;
    int hostId;
};

class ClusterNode
{
public:
    virtual ~ClusterNode() {}
    virtual bool IsMaster() const = 0;
    virtual bool IsDisconnected() const = 0;
    virtual void FrameStep() = 0;
    bool HasHost() const { return m_Endpoint.hostId >= 0; }
    int GetHostId() const { return m_Endpoint.hostId; }

    int32_t nodeIndex;

protected:
    ClusterNode(int32_t index, const char* address, int32_t connections, int32_t packetSize, int32_t fragmentSize,
                ClusterFrameData& data);

    ClusterEndpoint m_Endpoint;
    ClusterFrameData& m_Data;
};

class ClusterMasterNode : public ClusterNode
{
public:
    ClusterMasterNode(int32_t slaves, const char* address, int32_t ackTimeoutMs, int32_t packetSize,
                      int32_t fragmentSize, ClusterFrameData& data);
    bool IsMaster() const override { return true; }
    bool IsDisconnected() const override { return false; }
    // The first frame waits for the subscribers and sends the start message;
    // every frame publishes and waits for the acknowledgements.
    void FrameStep() override;

    bool IsStarted() const { return m_Started; }
    const std::vector<int>& GetSubscribers() const { return m_Subscribers; }
    int32_t GetSlaveCount() const { return m_SlaveCount; }
    int32_t GetAckTimeout() const { return m_AckTimeoutMs; }

private:
    void WaitForSubscribers();
    void WaitForAcknowledgements();

    int32_t m_SlaveCount;
    int32_t m_AckTimeoutMs;
    bool m_Started;
    std::vector<int> m_Subscribers;
    dynamic_array<uint8_t> m_Frame;
    std::vector<uint8_t> m_Receive;
};

class ClusterSlaveNode : public ClusterNode
{
public:
    ClusterSlaveNode(int32_t index, const char* masterAddress, const char* ownAddress, int32_t timeoutMs,
                     int32_t packetSize, int32_t fragmentSize, ClusterFrameData& data);
    ~ClusterSlaveNode() override;
    bool IsMaster() const override { return false; }
    bool IsDisconnected() const override { return m_Disconnected; }
    // Subscribes first; then waits for the frame data, acknowledges and
    // applies it. Nothing once disconnected.
    void FrameStep() override;

    bool IsSubscribed() const { return m_Subscribed; }
    int32_t GetTimeout() const { return m_TimeoutMs; }
    size_t GetBufferSize() const { return m_Buffer.size(); }
    const std::string& GetMasterAddress() const { return m_MasterAddress; }

private:
    bool Subscribe();

    int32_t m_TimeoutMs;
    bool m_Disconnected;
    bool m_Subscribed;
    std::string m_MasterAddress;
    std::string m_MasterIp;
    uint16_t m_MasterPort;
    int m_Connection;
    std::vector<uint8_t> m_Buffer;
};

// The module object: the current node (none, master or slave).
class ClusterRendererModule : public ClusterRendererModuleInterface
{
public:
    explicit ClusterRendererModule(std::unique_ptr<ClusterNode> node) : m_Node(std::move(node)) {}
    // Gate open on the master; synchronisation off with no node or a slave
    // that lost its master.
    bool IsFrameGateOpen() override { return m_Node != nullptr && m_Node->IsMaster(); }
    bool IsClusterSynchronizationOff() override { return m_Node == nullptr || m_Node->IsDisconnected(); }
    bool IsMaster() override { return m_Node == nullptr || m_Node->IsMaster(); }
    bool IsDisconnected() override { return m_Node == nullptr || m_Node->IsDisconnected(); }
    int32_t GetNodeIndex() override { return m_Node != nullptr ? m_Node->nodeIndex : -1; }
    void SetNodeIndex(int32_t index) override
    {
        if (m_Node != nullptr)
            m_Node->nodeIndex = index;
    }

    void FrameStep()
    {
        if (m_Node != nullptr)
            m_Node->FrameStep();
    }
    ClusterNode* GetNode() { return m_Node.get(); }

private:
    std::unique_ptr<ClusterNode> m_Node;
};

// The node the command line asks for ("-server" first, then "-client"; null
// with neither), over the given frame data. After making one it prints
// "Cluster Renderer Log : ARG list\n", echoes the command line and switches
// the player settings' run-in-background on.
std::unique_ptr<ClusterNode> MakeClusterNodeFromCommandLine(ClusterFrameData& data);

ClusterRendererModule* GetClusterRendererModule();
// From the command line, over the engine's frame data.
void CreateClusterRendererModule();
void DestroyClusterRendererModule();
// The frame hook of order 6.
void ClusterRendererSync();

// "%s ORNET Error code: %d".
void LogClusterError(const char* text, int code);
