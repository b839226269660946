#pragma once

// The connection tester: how reachable this game is from outside. Over a
// peer of its own it asks an outside tester service either to connect back
// to the running server's port (the public address test: 253 and the port;
// the service answers 254 when it could not connect, and its connection
// reaching the server gives status 2) or which kind of router stands in
// front of it (the NAT test, through the kit's NatTypeDetectionClient).
//
// No tester host is compiled in: the network manager's tester address stays
// unassigned (default port 10737) until a script or a test sets it.
//
// Threading: main thread only.

#include <cstdint>

#include "Kits/RakNet/include/RakNetTypes.h"

namespace orvexrak
{
class NatTypeDetectionClient;
class RakPeerInterface;
} // namespace orvexrak
class NetworkManager;

enum ConnectionTesterStatus : int32_t
{
    kTesterError = -2,
    kTesterUndetermined = -1,
    kPublicIPIsConnectable = 2,
    kPublicIPPortBlocked = 3,
    kPublicIPNoServerStarted = 4,
    kLimitedNATPunchthroughPortRestricted = 5,
    kLimitedNATPunchthroughSymmetric = 6,
    kNATPunchthroughFullCone = 7,
    kNATPunchthroughAddressRestrictedCone = 8,
};

class ConnectionTester
{
public:
    enum TestKind
    {
        kNoTest = 0,
        kNatTest = 1,
        kPublicAddressTest = 2,
    };
    // The public address test's request and the service's "could not
    // connect" answer.
    static constexpr uint8_t kPublicTestRequest = 253;
    static constexpr uint8_t kPublicTestFailed = 254;

    ConnectionTester(NetworkManager& network, const orvexrak::SystemAddress& address);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    int32_t Test(bool forceNat);
    int32_t Update();
    // A new address: status -1, no test, the peer shut down.
    void SetAddress(const orvexrak::SystemAddress& address);
    // The running server's new connection came from the tester.
    void ReportServerReached();

    // Whether this host has a public address (HasPublicAddress); a test may
    // replace the answer (null restores it).
    static void SetPublicAddressProbe(bool (*probe)());

    int32_t GetStatus() const { return m_Status; }
    TestKind GetTestKind() const { return m_TestKind; }
    orvexrak::RakPeerInterface* GetPeer() const { return m_Peer; }

private:
    void RequestTest();
    void FinishTest();
    bool Resolve();

    NetworkManager& m_Network;
    orvexrak::RakPeerInterface* m_Peer = nullptr;
    orvexrak::NatTypeDetectionClient* m_Detection = nullptr;
    orvexrak::SystemAddress m_Address;
    int32_t m_Status = kTesterUndetermined;
    TestKind m_TestKind = kNoTest;
    int64_t m_StartTime = 0;
};
