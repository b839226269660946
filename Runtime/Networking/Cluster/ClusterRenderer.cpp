#include "Runtime/Networking/Cluster/ClusterRenderer.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Networking/Cluster/ClusterInput.h"
#include "Runtime/Networking/Transport/TransportHostManager.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
ClusterRendererModule* s_Module = nullptr;

int64_t NowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepOneMs()
{
    ThreadSleep(0.001);
}

// Room for `more` bytes, the capacity grown in 256-byte steps.
void Reserve(dynamic_array<uint8_t>& out, size_t more)
{
    const size_t needed = out.size() + more;
    if (needed > out.capacity())
        out.reserve((needed + kClusterFrameBlockGrowth - 1) / kClusterFrameBlockGrowth * kClusterFrameBlockGrowth);
}

void Append(dynamic_array<uint8_t>& out, const void* bytes, size_t size)
{
    Reserve(out, size);
    const size_t start = out.size();
    out.resize_uninitialized(start + size);
    if (size != 0)
        std::memcpy(out.data() + start, bytes, size);
}

template<class T>
void AppendValue(dynamic_array<uint8_t>& out, const T& value)
{
    Append(out, &value, sizeof(T));
}

class EngineFrameData : public ClusterFrameData
{
public:
    void Write(dynamic_array<uint8_t>& out) override { WriteEngineClusterFrame(out); }
    bool Read(const uint8_t* bytes, size_t size) override { return ReadEngineClusterFrame(bytes, size); }
};

int32_t ValueOr(const CommandLineValues& values, int32_t index, int32_t fallback)
{
    return index < values.count ? int32_t(std::atoi(values[index])) : fallback;
}

const char* TextOr(const CommandLineValues& values, int32_t index)
{
    return index < values.count ? values[index] : "";
}

bool IsAddressCharacter(char c)
{
    return c != '\0' && std::strchr("1234567890*.", c) != nullptr;
}
} // namespace

void LogClusterError(const char* text, int code)
{
    ORVEX_ERROR("%s ORNET Error code: %d", text, code);
}

// ---- Frame data

ClusterFrameData& GetEngineClusterFrameData()
{
    static EngineFrameData s_Data;
    return s_Data;
}

void WriteEngineClusterFrame(dynamic_array<uint8_t>& out)
{
    const Random& random = GetScriptingRandom();
    for (uint32_t word : {random.x, random.y, random.z, random.w})
        AppendValue(out, word);
    dynamic_array<uint8_t> input(kMemTempAlloc);
    if (InputManager* manager = GetInputManager())
        manager->WriteClusterState(input);
    // The binary stream form of a byte array: count, bytes, aligned to 4.
    AppendValue(out, int32_t(input.size()));
    Append(out, input.data(), input.size());
    const uint8_t zeros[4] = {};
    Append(out, zeros, (4 - input.size() % 4) % 4);
    uint8_t time[kTimeClusterStateSize] = {};
    if (TimeManager* manager = GetTimeManagerPtr())
        manager->EncodeClusterState(time);
    Append(out, time, sizeof(time));
    if (ClusterInputManager* manager = GetClusterInputManager())
    {
        Reserve(out, manager->GetSyncRecordSize());
        manager->WriteSyncRecord(out);
    }
}

bool ReadEngineClusterFrame(const uint8_t* bytes, size_t size)
{
    constexpr size_t kRandomBytes = 4 * sizeof(uint32_t);
    if (bytes == nullptr || size < kRandomBytes + sizeof(int32_t))
        return false;
    int32_t inputLength;
    std::memcpy(&inputLength, bytes + kRandomBytes, sizeof(inputLength));
    const size_t inputStart = kRandomBytes + sizeof(int32_t);
    if (inputLength < 0 || size_t(inputLength) > size - inputStart)
        return false;
    const size_t timeStart = inputStart + size_t(inputLength) + (4 - size_t(inputLength) % 4) % 4;
    ClusterInputManager* clusterInputs = GetClusterInputManager();
    const size_t clusterBytes = clusterInputs != nullptr ? clusterInputs->GetSyncRecordSize() : 0;
    if (timeStart > size || size - timeStart != size_t(kTimeClusterStateSize) + clusterBytes)
        return false;
    InputManager* input = GetInputManager();
    if (input != nullptr)
    {
        dynamic_array<uint8_t> record(kMemTempAlloc);
        record.resize_uninitialized(size_t(inputLength));
        if (inputLength != 0)
            std::memcpy(record.data(), bytes + inputStart, size_t(inputLength));
        if (!input->ReadClusterState(record))
            return false;
    }
    else if (inputLength != 0)
        return false;
    Random& random = GetScriptingRandom();
    std::memcpy(&random.x, bytes, 4);
    std::memcpy(&random.y, bytes + 4, 4);
    std::memcpy(&random.z, bytes + 8, 4);
    std::memcpy(&random.w, bytes + 12, 4);
    if (TimeManager* time = GetTimeManagerPtr())
    {
        uint8_t record[kTimeClusterStateSize];
        std::memcpy(record, bytes + timeStart, sizeof(record));
        time->DecodeClusterState(record);
    }
    if (clusterInputs != nullptr)
        clusterInputs->ReadSyncRecord(bytes + timeStart + kTimeClusterStateSize, clusterBytes);
    return true;
}

// ---- Hosts

bool ParseClusterAddress(const char* text, std::string& ip, uint16_t& port)
{
    const std::string address = text != nullptr ? text : "";
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos)
    {
        ORVEX_ERROR("Invalid IP format");
        return false;
    }
    const size_t slash = address.rfind('/', colon);
    const size_t ipStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string ipText = address.substr(ipStart, colon - ipStart);
    const std::string portText = address.substr(colon + 1);
    for (const std::string* part : {&ipText, &portText})
    {
        for (char c : *part)
        {
            if (!IsAddressCharacter(c))
            {
                ORVEX_ERROR("Invalid IP or Port");
                return false;
            }
        }
    }
    ip = ipText == "*" ? std::string() : ipText;
    port = portText == "*" ? 0 : uint16_t(std::atoi(portText.c_str()));
    return true;
}

ClusterEndpoint::ClusterEndpoint(const char* address, int32_t connections, int32_t packetSize, int32_t fragmentSize)
    : transport(nullptr), hostId(-1)
{
    std::string ip;
    uint16_t port = 0;
    if (!ParseClusterAddress(address, ip, port))
        return;
    GlobalConfig global;
    global.m_ThreadAwakeTimeout = 1;
    global.m_ReactorModel = 0;
    global.m_MaxPacketSize = uint16_t(packetSize);
    transport = TransportHostManager::CreateUnpublished(global);
    ConnectionConfig config;
    config.SetPacketSize(uint16_t(packetSize));
    config.m_FragmentSize = uint16_t(fragmentSize);
    config.m_DisconnectTimeout = 100000;
    config.m_AcksType = 2;
    config.m_MinUpdateTimeout = 1;
    // Each frame and each acknowledgement leaves at once: the transport's
    // default send delay would hold every one 10 ms.
    config.m_SendDelay = 0;
    config.AddChannel(uint8_t(QosType::Reliable));
    config.AddChannel(uint8_t(QosType::Reliable));
    config.AddChannel(uint8_t(QosType::ReliableFragmented));
    HostTopology topology(config, uint16_t(connections));
    hostId = transport->AddHost(topology, ip.empty() ? nullptr : ip.c_str(), port);
}

ClusterEndpoint::~ClusterEndpoint()
{
    if (transport == nullptr)
        return;
    if (hostId >= 0)
        transport->RemoveHost(hostId);
    TransportHostManager::DestroyUnpublished(transport);
}

ClusterNode::ClusterNode(int32_t index, const char* address, int32_t connections, int32_t packetSize,
                         int32_t fragmentSize, ClusterFrameData& data)
    : nodeIndex(index), m_Endpoint(address, connections, packetSize, fragmentSize), m_Data(data)
{
}

// ---- Master

ClusterMasterNode::ClusterMasterNode(int32_t slaves, const char* address, int32_t ackTimeoutMs, int32_t packetSize,
                                     int32_t fragmentSize, ClusterFrameData& data)
    : ClusterNode(-1, address, slaves, packetSize, fragmentSize, data), m_SlaveCount(slaves),
      m_AckTimeoutMs(ackTimeoutMs), m_Started(false), m_Frame(kMemClusterRenderer), m_Receive(0xFFFF)
{
    if (!HasHost())
        ORVEX_ERROR("Master : Failed to open socket.");
}

void ClusterMasterNode::WaitForSubscribers()
{
    while (int32_t(m_Subscribers.size()) < m_SlaveCount)
    {
        int connection = 0, channel = 0, received = 0;
        uint8_t error = 0;
        const TransportEventType event = m_Endpoint.transport->ReceiveFromHost(
            m_Endpoint.hostId, &connection, &channel, m_Receive.data(), int(m_Receive.size()), &received, &error);
        if (error != 0)
        {
            LogClusterError("Failed to wait for subscriber.", error);
            return;
        }
        if (event == kConnectEvent)
            m_Subscribers.push_back(connection);
        else if (event == kDisconnectEvent)
            return;
        else if (event == kNoEvent)
            SleepOneMs();
    }
}

void ClusterMasterNode::FrameStep()
{
    if (!HasHost())
        return;
    if (!m_Started)
    {
        WaitForSubscribers();
        const uint8_t start = 'S';
        for (int connection : m_Subscribers)
        {
            uint8_t error = 0;
            if (!m_Endpoint.transport->Send(m_Endpoint.hostId, connection, kClusterStartChannel, &start, 1, &error))
                LogClusterError("Failed to send start message.", error);
        }
        m_Started = true;
    }
    m_Frame.resize_uninitialized(0);
    m_Data.Write(m_Frame);
    for (int connection : m_Subscribers)
    {
        uint8_t error = 0;
        if (!m_Endpoint.transport->Send(m_Endpoint.hostId, connection, kClusterFrameChannel, m_Frame.data(),
                                        int(m_Frame.size()), &error))
            LogClusterError("Failed to publish.", error);
    }
    WaitForAcknowledgements();
}

void ClusterMasterNode::WaitForAcknowledgements()
{
    std::vector<int> acknowledged;
    const int64_t start = NowMs();
    while (acknowledged.size() < m_Subscribers.size())
    {
        const size_t passes = m_Subscribers.size() * 2;
        for (size_t pass = 0; pass < passes && acknowledged.size() < m_Subscribers.size(); ++pass)
        {
            int connection = 0, channel = 0, received = 0;
            uint8_t error = 0;
            const TransportEventType event = m_Endpoint.transport->ReceiveFromHost(
                m_Endpoint.hostId, &connection, &channel, m_Receive.data(), int(m_Receive.size()), &received,
                &error);
            if (error != 0)
            {
                LogClusterError("Failed to read ack.", error);
                continue;
            }
            if (event == kDataEvent && channel == kClusterAckChannel && received == 1 && m_Receive[0] == 1)
            {
                bool known = false;
                for (int acked : acknowledged)
                    known = known || acked == connection;
                if (!known)
                    acknowledged.push_back(connection);
            }
            else if (event == kDisconnectEvent)
            {
                for (size_t i = 0; i < m_Subscribers.size(); ++i)
                {
                    if (m_Subscribers[i] != connection)
                        continue;
                    ORVEX_ERROR("Server gets a disconnection signal from client %d.", connection);
                    m_Subscribers.erase(m_Subscribers.begin() + ptrdiff_t(i));
                    break;
                }
            }
            else if (event == kNoEvent)
                break;
        }
        if (acknowledged.size() >= m_Subscribers.size())
            break;
        const int64_t waited = NowMs() - start;
        if (waited > m_AckTimeoutMs)
        {
            ORVEX_ERROR("Server timed out waiting for client's acknowledgement. Waited : %d milliseconds and left : "
                        "%d clients",
                        int(waited), int(m_Subscribers.size() - acknowledged.size()));
            std::vector<int> kept;
            for (int connection : m_Subscribers)
            {
                for (int acked : acknowledged)
                {
                    if (acked == connection)
                        kept.push_back(connection);
                }
            }
            m_Subscribers = kept;
            break;
        }
        SleepOneMs();
    }
}

// ---- Slave

ClusterSlaveNode::ClusterSlaveNode(int32_t index, const char* masterAddress, const char* ownAddress,
                                   int32_t timeoutMs, int32_t packetSize, int32_t fragmentSize,
                                   ClusterFrameData& data)
    : ClusterNode(index, ownAddress, 1, packetSize, fragmentSize, data), m_TimeoutMs(timeoutMs),
      m_Disconnected(false), m_Subscribed(false), m_MasterAddress(masterAddress != nullptr ? masterAddress : ""),
      m_MasterPort(0), m_Connection(-1), m_Buffer(kClusterSlaveBufferStart)
{
    if (!HasHost())
    {
        ORVEX_ERROR("Slave : Failed to open socket.");
        return;
    }
    if (!ParseClusterAddress(m_MasterAddress.c_str(), m_MasterIp, m_MasterPort))
        m_MasterIp.clear();
    if (m_MasterIp.empty())
        m_MasterIp = "127.0.0.1";
}

ClusterSlaveNode::~ClusterSlaveNode()
{
    if (!HasHost() || m_Connection < 0)
        return;
    uint8_t error = 0;
    if (!m_Endpoint.transport->Disconnect(m_Endpoint.hostId, m_Connection, &error))
        LogClusterError("Failed to unsubscibe.", error);
}

bool ClusterSlaveNode::Subscribe()
{
    uint8_t error = 0;
    m_Connection = m_Endpoint.transport->Connect(m_Endpoint.hostId, m_MasterIp.c_str(), m_MasterPort, 0, &error);
    if (error != 0)
    {
        LogClusterError("Failed to subscribe.", error);
        m_Connection = -1;
        return false;
    }
    for (;;)
    {
        int connection = 0, channel = 0, received = 0;
        error = 0;
        const TransportEventType event = m_Endpoint.transport->ReceiveFromHost(
            m_Endpoint.hostId, &connection, &channel, m_Buffer.data(), int(m_Buffer.size()), &received, &error);
        if (error != 0)
        {
            LogClusterError("Failed to listen to start.", error);
            return false;
        }
        if (event == kDataEvent && channel == kClusterStartChannel && received == 1 && m_Buffer[0] == 'S')
            return true;
        // The master is not there (its connection ended): the next frame
        // tries again.
        if (event == kDisconnectEvent)
        {
            m_Connection = -1;
            return false;
        }
        if (event == kNoEvent)
            SleepOneMs();
    }
}

void ClusterSlaveNode::FrameStep()
{
    if (m_Disconnected || !HasHost())
        return;
    if (!m_Subscribed)
    {
        if (!Subscribe())
            return;
        m_Subscribed = true;
    }
    const int64_t start = NowMs();
    int received = 0;
    for (;;)
    {
        int connection = 0, channel = 0;
        uint8_t error = 0;
        received = 0;
        const TransportEventType event = m_Endpoint.transport->ReceiveFromHost(
            m_Endpoint.hostId, &connection, &channel, m_Buffer.data(), int(m_Buffer.size()), &received, &error);
        if (error == kTransportMessageTooLong)
        {
            m_Buffer.resize(size_t(double(received) * 1.1) + 1);
            continue;
        }
        if (error != 0)
        {
            LogClusterError("Failed to get sync data.", error);
            return;
        }
        if (event == kDataEvent && channel == kClusterFrameChannel)
            break;
        if (event == kNoEvent)
        {
            const int64_t waited = NowMs() - start;
            if (waited > m_TimeoutMs)
            {
                ORVEX_ERROR("Client timed out waiting for server's data. Waited : %d milliseconds.", int(waited));
                m_Disconnected = true;
                return;
            }
            SleepOneMs();
        }
    }
    const uint8_t ack = 1;
    uint8_t error = 0;
    if (!m_Endpoint.transport->Send(m_Endpoint.hostId, m_Connection, kClusterAckChannel, &ack, 1, &error))
        LogClusterError("Failed to send ack.", error);
    if (!m_Data.Read(m_Buffer.data(), size_t(received)))
        ORVEX_ERROR("Failed to get sync data.");
}

// ---- Module

std::unique_ptr<ClusterNode> MakeClusterNodeFromCommandLine(ClusterFrameData& data)
{
    std::unique_ptr<ClusterNode> node;
    if (HasCommandLineArgument("server"))
    {
        const CommandLineValues values = GetValuesForCommandLineArgument("server");
        node.reset(new ClusterMasterNode(ValueOr(values, 0, 0), TextOr(values, 1),
                                         ValueOr(values, 3, kClusterDefaultTimeoutMs),
                                         ValueOr(values, 4, kClusterDefaultPacketSize),
                                         ValueOr(values, 5, kClusterDefaultFragmentSize), data));
    }
    else if (HasCommandLineArgument("client"))
    {
        const CommandLineValues values = GetValuesForCommandLineArgument("client");
        node.reset(new ClusterSlaveNode(ValueOr(values, 0, 0), TextOr(values, 1), TextOr(values, 2),
                                        ValueOr(values, 3, kClusterDefaultTimeoutMs),
                                        ValueOr(values, 4, kClusterDefaultPacketSize),
                                        ValueOr(values, 5, kClusterDefaultFragmentSize), data));
    }
    if (node == nullptr)
        return node;
    ConsolePrintf("Cluster Renderer Log : ARG list\n");
    EchoCommandLine();
    // What the player's run-in-background call changes while it runs; the
    // module starts after the settings are loaded.
    if (PlayerSettings* settings = GetPlayerSettings())
        settings->runInBackground = true;
    return node;
}

ClusterRendererModule* GetClusterRendererModule()
{
    return s_Module;
}

void CreateClusterRendererModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = new ClusterRendererModule(MakeClusterNodeFromCommandLine(GetEngineClusterFrameData()));
}

void DestroyClusterRendererModule()
{
    delete s_Module;
    s_Module = nullptr;
}

void ClusterRendererSync()
{
    if (s_Module != nullptr)
        s_Module->FrameStep();
}
