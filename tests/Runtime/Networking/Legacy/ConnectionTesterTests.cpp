/*
 * Drives the connection test of a NetworkManager against a fake tester service, with the clock and
 * the public address check replaced by functions of the test. TestConnection starts a test or
 * returns a held result, and PumpToResult then updates fake and manager in turn until the status
 * leaves -1. Time limits are crossed by moving gTesterNow, so no test waits a real minute.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "Runtime/Networking/Legacy/ConnectionTester.h"
#include "Runtime/Networking/Legacy/MasterServerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/ObjectModel/Object.h"
#include "tests/Runtime/Networking/Legacy/Fakes/FakeServices.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"
#include "tests/Support/EngineFixture.h"

namespace
{
// Globals, because the hooks are plain functions that cannot reach the fixture. The clock counts
// seconds.
int64_t gTesterNow = 5000;
bool gTesterPublic = false;

int64_t TesterNow()
{
    return gTesterNow;
}

bool IsPublic()
{
    return gTesterPublic;
}

class ConnectionTesterTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Reset for each test, as globals keep what the previous test left in them.
        gTesterNow = 5000;
        gTesterPublic = false;
        SetLegacyNetworkClock(&TesterNow);
        ConnectionTester::SetPublicAddressProbe(&IsPublic);
        network = static_cast<NetworkManager*>(
            Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        network->SetConnectionTesterAddress(tester.Address());
    }
    void TearDown() override
    {
        // The manager goes first, so it runs under the test's clock and probe to its very end.
        DestroyAndFreeObject(network);
        ConnectionTester::SetPublicAddressProbe(nullptr);
        SetLegacyNetworkClock(nullptr);
        EngineFixture::TearDown();
    }

    // Frames of the manager and the fake until the manager's last status is
    // not -1.
    bool PumpToResult()
    {
        // Allows at least four real seconds for the socket traffic. gTesterNow stands still
        // meanwhile, so pumping alone doesn't bring the test closer to its timeout.
        for (int step = 0; step < 4000; ++step)
        {
            tester.Update();
            network->NetworkUpdate();
            if (network->GetLastTestStatus() != -1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    fakes::FakeConnectionTester tester;
    NetworkManager* network = nullptr;
};
} // namespace

TEST_F(ConnectionTesterTest, NatTypesMapToTheirResults)
{
    struct Case
    {
        uint8_t type;
        int32_t status;
    };
    // NAT type sent by the fake, then the status expected. Type 9 is outside the known ones and
    // must give -2 and the log message.
    const Case cases[] = {{0, 2}, {1, 7}, {2, 8}, {3, 5}, {4, 6}, {9, -2}};
    for (const Case& c : cases)
    {
        NetworkLogCapture log;
        tester.SetNatType(c.type);
        EXPECT_EQ(-1, network->TestConnection(false, true));
        ASSERT_TRUE(PumpToResult()) << int(c.type);
        EXPECT_EQ(c.status, network->GetLastTestStatus()) << int(c.type);
        EXPECT_EQ(c.status == -2 ? 1 : 0, log.Count("Connection Tester returned invalid NAT type.")) << int(c.type);
        // Without forcing, the last result stands.
        EXPECT_EQ(c.status, network->TestConnection(false, false));
        // Steps beyond the sixty seconds for which an error is held, so a case placed after an
        // invalid type could still start its test.
        gTesterNow += 61;
    }
}

TEST_F(ConnectionTesterTest, AnErrorHoldsForSixtySecondsThenANewTestStarts)
{
    tester.SetNatType(9);
    network->TestConnection(true, true);
    ASSERT_TRUE(PumpToResult());
    ASSERT_EQ(-2, network->GetLastTestStatus());
    const int requests = tester.NatRequests();
    // Within the hold even a forced call returns the old error, and the inactive peer shows that
    // no test began.
    gTesterNow += 30;
    EXPECT_EQ(-2, network->TestConnection(true, true));
    EXPECT_FALSE(network->GetConnectionTester()->GetPeer()->IsActive());
    // 30 + 31 = 61 seconds since the error, just past the hold.
    gTesterNow += 31;
    tester.SetNatType(1);
    EXPECT_EQ(-1, network->TestConnection(true, true));
    ASSERT_TRUE(PumpToResult());
    EXPECT_EQ(7, network->GetLastTestStatus());
    // Exactly one more request: the call made during the hold sent none.
    EXPECT_EQ(requests + 1, tester.NatRequests());
}

TEST_F(ConnectionTesterTest, ThePublicAddressTestOnAClientGivesFourAtOnce)
{
    gTesterPublic = true;
    // The result comes from the call itself, without pumping and without asking the tester.
    EXPECT_EQ(4, network->TestConnection(false, true));
    EXPECT_EQ(0, tester.PublicRequests());
}

TEST_F(ConnectionTesterTest, ThePublicAddressTestOfAServerEndsByItsReach)
{
    gTesterPublic = true;
    // A running server is what makes the difference: the same call without one returns 4 straight
    // away.
    ASSERT_EQ(0, network->InitializeServer(2, 0, false));
    // The unreachable result 3 is not held like an error, so the second round starts without
    // moving the clock.
    for (bool reachable : {false, true})
    {
        tester.SetServerReachable(reachable);
        EXPECT_EQ(-1, network->TestConnection(false, true));
        ASSERT_TRUE(PumpToResult());
        EXPECT_EQ(reachable ? 2 : 3, network->GetLastTestStatus());
    }
}

TEST_F(ConnectionTesterTest, AnUnresolvedTesterIsAnError)
{
    NetworkLogCapture log;
    // Only the address part is unassigned; the port is a normal one.
    network->SetConnectionTesterAddress(orvexrak::SystemAddress(orvexrak::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress,
                                                                NetworkManager::kDefaultConnectionTesterPort));
    EXPECT_EQ(-2, network->TestConnection(false, true));
    EXPECT_EQ(1, log.Count("Cannot resolve connection tester address, you must be connected to the internet before "
                           "performing this or set the address to something accessible to you."));
}

TEST_F(ConnectionTesterTest, ATesterThatStaysSilentForMoreThanSixtySecondsEndsTheTestWithAnError)
{
    tester.SetSilent(true);
    EXPECT_EQ(-1, network->TestConnection(true, true));
    // PumpToResult would not do here, as the status stays -1. The loop ends once the fake has
    // counted the request, so the test is known to be waiting for a reply before the clock jumps.
    for (int step = 0; step < 4000 && tester.NatRequests() == 0; ++step)
    {
        tester.Update();
        network->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(1, tester.NatRequests());
    NetworkLogCapture log;
    // Sixty seconds of silence is still a running test; one more ends it.
    gTesterNow += 60;
    network->NetworkUpdate();
    EXPECT_EQ(-1, network->GetLastTestStatus());
    gTesterNow += 1;
    network->NetworkUpdate();
    EXPECT_EQ(-2, network->GetLastTestStatus());
    EXPECT_EQ(1, log.Count("Timeout during connection test"));
    // An unforced call reports the kept error and starts nothing new.
    EXPECT_EQ(-2, network->TestConnection(true, false));
}
