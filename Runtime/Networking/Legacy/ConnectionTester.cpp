/*
 * Finds out whether other machines can reach this one, by asking a remote tester over a network
 * peer of its own. Test picks the NAT test or the public address test and starts connecting;
 * Update, called repeatedly, takes the replies, sends the request once connected and stores the
 * outcome in m_Status. m_TestKind tells whether a test is running, and m_StartTime serves both the
 * test's time-out and the time an error is held. An ending reply, a time-out or
 * ReportServerReached shuts the peer down, and the next Test starts it again.
 */
#include "Runtime/Networking/Legacy/ConnectionTester.h"

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/NatTypeDetectionClient.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/NetworkAddresses.h"
#include "Runtime/Networking/NetworkLog.h"

using orvexrak::Packet;
using orvexrak::SystemAddress;

namespace
{
// How long a test may run and how long an error holds.
constexpr int64_t kTestTimeoutSeconds = 60;
// Shared by all testers; while null, Test asks HasPublicAddress instead.
bool (*gPublicAddressProbe)() = nullptr;
// No tester host is compiled in.
const char kDefaultTesterHost[] = "";

// Types without a case become an error, which Update also logs as an invalid reply.
int32_t StatusOfNatType(uint8_t type)
{
    switch (type)
    {
    case orvexrak::NAT_TYPE_NONE:
        return kPublicIPIsConnectable;
    case orvexrak::NAT_TYPE_FULL_CONE:
        return kNATPunchthroughFullCone;
    case orvexrak::NAT_TYPE_ADDRESS_RESTRICTED:
        return kNATPunchthroughAddressRestrictedCone;
    case orvexrak::NAT_TYPE_PORT_RESTRICTED:
        return kLimitedNATPunchthroughPortRestricted;
    case orvexrak::NAT_TYPE_SYMMETRIC:
        return kLimitedNATPunchthroughSymmetric;
    default:
        return kTesterError;
    }
}
} // namespace

// Attaches the detection plugin but opens no socket; Test starts the peer when it is needed.
ConnectionTester::ConnectionTester(NetworkManager& network, const SystemAddress& address)
    : m_Network(network), m_Address(address)
{
    m_Peer = orvexrak::RakNetworkFactory::GetRakPeerInterface();
    m_Detection = new orvexrak::NatTypeDetectionClient();
    m_Peer->AttachPlugin(m_Detection);
}

ConnectionTester::~ConnectionTester()
{
    // The peer still has the plugin attached, so it is destroyed first; the other order would
    // leave it with a dangling pointer.
    orvexrak::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    delete m_Detection;
}

void ConnectionTester::SetPublicAddressProbe(bool (*probe)())
{
    gPublicAddressProbe = probe;
}

// Drops a running test, its result and any held error, since they belong to the former address.
// The peer is shut down so that no connection to that address is reused.
void ConnectionTester::SetAddress(const SystemAddress& address)
{
    m_Address = address;
    m_Status = kTesterUndetermined;
    m_TestKind = kNoTest;
    m_Peer->Shutdown(200);
}

// An address that is already assigned is kept, and a resolved one stays in m_Address for later
// tests. If the lookup yields nothing usable, the host text itself is tried as an address.
bool ConnectionTester::Resolve()
{
    if (IsAssigned(m_Address))
        return true;
    if (kDefaultTesterHost[0] != '\0')
    {
        const CoreString resolved = DNSLookup(kDefaultTesterHost);
        if (resolved.empty() || !m_Address.SetBinaryAddress(resolved.c_str()))
            m_Address.SetBinaryAddress(kDefaultTesterHost);
    }
    if (IsAssigned(m_Address))
        return true;
    NetworkLog(kLogModeError, "Cannot resolve connection tester address, you must be connected to the internet "
                              "before performing this or set the address to something accessible to you.");
    return false;
}

// Leaves m_Status alone, so the outcome can still be returned after the test has ended.
void ConnectionTester::FinishTest()
{
    m_TestKind = kNoTest;
    m_Peer->Shutdown(200);
}

// Records success from outside the packet loop. Update then finds no test running and returns this
// status.
void ConnectionTester::ReportServerReached()
{
    m_Status = kPublicIPIsConnectable;
    FinishTest();
}

int32_t ConnectionTester::Test(bool forceNat)
{
    const int32_t level = m_Network.GetDebugLevel();
    const int64_t now = LegacyNetworkSeconds();
    // An error is repeated for a while so that frequent calls don't start a new attempt each time.
    // With m_StartTime 100, calls up to second 160 return the error and one at 161 tries again.
    if (m_Status == kTesterError)
    {
        if (now - m_StartTime <= kTestTimeoutSeconds)
            return kTesterError;
        m_StartTime = now;
        m_Status = kTesterUndetermined;
    }
    // One test at a time: a call during a test changes nothing, not even with another forceNat.
    if (m_TestKind != kNoTest)
        return kTesterUndetermined;

    if (!m_Peer->IsActive())
    {
        // Port 0 lets the system choose a free port, so the test does not compete for the game's
        // own.
        orvexrak::SocketDescriptor socket(0, "");
        if (!m_Peer->Startup(2, 1, &socket, 1))
        {
            NetworkLog(kLogModeError, "Failed to initialize network connection before NAT test.");
            return kTesterError;
        }
    }
    // Set before resolving, so an error from here on is held from this moment.
    m_StartTime = now;
    if (!Resolve())
    {
        m_Status = kTesterError;
        return kTesterError;
    }
    char host[24];
    m_Address.ToString(false, host);

    const bool isPublic = gPublicAddressProbe != nullptr ? gPublicAddressProbe() : HasPublicAddress();
    if (!isPublic || forceNat)
    {
        bool accepted = m_Peer->IsConnected(m_Address);
        if (!accepted)
        {
            LegacyNetworkLog(level, kLegacyLogInfo, "Connecting to connection tester at %s", m_Address.ToString());
            accepted = m_Peer->Connect(host, m_Address.port, nullptr, 0, 0, 12, 500);
        }
        if (!accepted)
        {
            NetworkLog(kLogModeError, "Failed to connect to connection tester during NAT test.");
            m_Status = kTesterError;
            return kTesterError;
        }
        // An existing connection brings no new acceptance message, so the request goes out now.
        // Otherwise Update sends it when the connection is accepted.
        if (m_Peer->IsConnected(m_Address))
        {
            // Must be set before RequestTest, which chooses the request by it.
            m_TestKind = kNatTest;
            m_Status = kTesterUndetermined;
            RequestTest();
            return kTesterUndetermined;
        }
        m_TestKind = kNatTest;
        m_Status = kTesterUndetermined;
        return kTesterUndetermined;
    }

    LegacyNetworkLog(level, kLegacyLogInfo, "Starting public address connection test.");
    // This test needs a running server to reach. The status is not an error, so the next call may
    // try again without waiting.
    if (m_Network.GetPeerType() != NetworkViewIDHost::kServer)
    {
        m_Status = kPublicIPNoServerStarted;
        FinishTest();
        return m_Status;
    }
    if (!m_Peer->Connect(host, m_Address.port, nullptr, 0, 0, 12, 500))
    {
        NetworkLog(kLogModeError, "Failed to connect the connection tester.");
        m_Status = kTesterError;
        return kTesterError;
    }
    m_TestKind = kPublicAddressTest;
    m_Status = kTesterUndetermined;
    return kTesterUndetermined;
}

void ConnectionTester::RequestTest()
{
    const int32_t level = m_Network.GetDebugLevel();
    if (m_TestKind == kNatTest)
    {
        LegacyNetworkLog(level, kLegacyLogInfo, "Starting NAT connection test.");
        m_Detection->DetectNATType(m_Address);
        return;
    }
    orvexrak::BitStream out;
    out.Write(kPublicTestRequest);
    // The network manager's port, not that of this peer's socket, because the game server is what
    // is to be reached.
    const uint32_t port = m_Network.GetInternalPort();
    out.Write(port);
    m_Peer->Send(&out, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE, 0, m_Address, false);
    LegacyNetworkLog(level, kLegacyLogInfo, "Connection Tester requesting test on external IP and port %d", int(port));
}

int32_t ConnectionTester::Update()
{
    const int32_t level = m_Network.GetDebugLevel();
    // Exactly 60 seconds still counts as running. Checked before the peer's state and the packets,
    // so a silent tester can't keep a test open.
    if (m_TestKind != kNoTest && LegacyNetworkSeconds() - m_StartTime > kTestTimeoutSeconds)
    {
        NetworkLog(kLogModeLog, "Timeout during connection test");
        m_Status = kTesterError;
        FinishTest();
        return m_Status;
    }
    if (!m_Peer->IsActive() || m_TestKind == kNoTest)
        return m_Status;
    // FinishTest clears m_TestKind, so the loop stops at the first ending message and doesn't ask
    // the closed peer for more.
    while (m_TestKind != kNoTest)
    {
        Packet* packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        // An empty packet gets id 0, so no byte is read from it.
        const uint8_t id = packet->length > 0 ? packet->data[0] : 0;
        const char* sender = packet->systemAddress.ToString();
        // Replies end the test unless their case says otherwise: the two that trigger a request
        // and unknown ones let it run on.
        bool ends = true;
        switch (id)
        {
        case orvexrak::ID_CONNECTION_ATTEMPT_FAILED:
            LegacyNetworkLog(level, kLegacyLogInfo, "Failed to connect to connection tester at %s", sender);
            m_Status = kTesterError;
            break;
        case orvexrak::ID_ALREADY_CONNECTED:
            LegacyNetworkLog(level, kLegacyLogInfo,
                             "Already connected to connection tester, attempting to trigger new test.");
            RequestTest();
            ends = false;
            break;
        case orvexrak::ID_CONNECTION_REQUEST_ACCEPTED:
            RequestTest();
            ends = false;
            break;
        case orvexrak::ID_NO_FREE_INCOMING_CONNECTIONS:
            LegacyNetworkLog(level, kLegacyLogError,
                             "The connection tester is not accepting new connections, test finished.");
            m_Status = kTesterError;
            break;
        case orvexrak::ID_DISCONNECTION_NOTIFICATION:
            LegacyNetworkLog(level, kLegacyLogInfo, "Disconnected from connection tester.");
            m_Status = kTesterError;
            break;
        case orvexrak::ID_CONNECTION_LOST:
            LegacyNetworkLog(level, kLegacyLogError, "Lost connection to connection tester.");
            m_Status = kTesterError;
            break;
        case orvexrak::ID_CONNECTION_BANNED:
            LegacyNetworkLog(level, kLegacyLogInfo, "The connection tester has banned this connection.");
            m_Status = kTesterError;
            break;
        case orvexrak::ID_NAT_TYPE_DETECTION_RESULT:
        {
            // Preset so that the value is defined even if ReadResult stores none.
            uint8_t type = 0xFF;
            orvexrak::NatTypeDetectionClient::ReadResult(packet->data, packet->length, type);
            m_Status = StatusOfNatType(type);
            if (m_Status == kTesterError)
                LegacyNetworkLog(level, kLegacyLogError, "Connection Tester returned invalid NAT type.");
            break;
        }
        case kPublicTestFailed:
            m_Status = kPublicIPPortBlocked;
            break;
        default:
            LegacyNetworkLog(level, kLegacyLogInfo, "Received invalid message type %d from connection tester at %s",
                             int(id), sender);
            ends = false;
            break;
        }
        // Handed back while the peer is still running, before FinishTest shuts it down.
        m_Peer->DeallocatePacket(packet);
        if (ends)
            FinishTest();
    }
    return m_Status;
}
