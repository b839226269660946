/*
 * Tests the lock step between a master node and its slaves, the command line that makes nodes, the
 * module's queries, the engine's frame block and the start-up of the modules. The lock-step tests
 * run real nodes over loopback UDP, on several threads, each node with its own CountingFrames: the
 * master's writes numbered frames, the slaves' record what they receive. A step waits for the
 * other side, so the frame counts given to master and slaves have to fit together or one of them
 * runs into its time-out. Shared results are locked, atomic or read after the threads have joined.
 */
#include <arpa/inet.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Networking/Cluster/ClusterDevices.h"
#include "Runtime/Networking/Cluster/ClusterInput.h"
#include "Runtime/Networking/Cluster/ClusterModules.h"
#include "Runtime/Networking/Cluster/ClusterRenderer.h"
#include "Runtime/Networking/UdpSocket.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "tests/Support/EngineFixture.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestManager.h"

namespace
{
// Frames of a given size whose first four bytes count the frames; a reader
// keeps what it took.
class CountingFrames : public ClusterFrameData
{
public:
    explicit CountingFrames(size_t size = 8) : size(size) {}
    void Write(dynamic_array<uint8_t>& out) override
    {
        // Runs before the frame is filled and counted, so a test sees the node's state at the
        // moment the master decides to write.
        if (onWrite)
            onWrite();
        // The size has to be at least four, because the frame number is copied over the first four
        // of these bytes.
        out.resize_initialized(size, 7);
        const uint32_t frame = written++;
        std::memcpy(out.data(), &frame, sizeof(frame));
    }
    bool Read(const uint8_t* bytes, size_t length) override
    {
        uint32_t frame = 0;
        // A block too short to hold a number is recorded as frame 0, with its real length kept in
        // sizes.
        if (length >= sizeof(frame))
            std::memcpy(&frame, bytes, sizeof(frame));
        std::lock_guard<std::mutex> lock(m_Lock);
        read.push_back(frame);
        sizes.push_back(length);
        return true;
    }
    // Returns a copy made under the lock, so a test can look at the numbers while a slave's thread
    // may still add to them.
    std::vector<uint32_t> Read()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return read;
    }

    size_t size;
    // Atomic because a test loads it while the master's thread is counting.
    std::atomic<uint32_t> written{0};
    std::function<void()> onWrite;
    std::vector<uint32_t> read;
    // Filled under the lock but read directly by tests, so read it only when no node is stepping.
    std::vector<size_t> sizes;

private:
    std::mutex m_Lock;
};

// A port nobody uses right now on 127.0.0.1.
int FreePort()
{
    UdpSocket probe;
    // The port stays 0 from the braces, which lets bind take a free port of the system's choice;
    // GetLocalPort then tells which one it was.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe.GetHandle(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    return probe.GetLocalPort();
}

std::string Loopback(int port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// Blocks its thread while a node waits for its peers, so both sides need threads of their own.
void RunFrames(ClusterNode& node, int frames)
{
    for (int i = 0; i < frames; ++i)
        node.FrameStep();
}

// The messages logged while an instance lives, from any thread (the nodes
// of one test log on their own threads).
class ThreadLogCapture
{
public:
    // The listener is a plain function without an object, so the texts are static and shared. They
    // are cleared here to start the counts at zero, which means only one instance may live at a
    // time.
    ThreadLogCapture()
    {
        std::lock_guard<std::mutex> lock(Lock());
        Texts().clear();
        AddLogListener(&Listen);
    }
    ~ThreadLogCapture() { CleanupLogListeners(); }
    // Counts the messages that contain the text; a message with the text twice still adds one.
    int Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(Lock());
        int count = 0;
        for (const std::string& logged : Texts())
            count += logged.find(text) != std::string::npos;
        return count;
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex s_Lock;
        return s_Lock;
    }
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> s_Texts;
        return s_Texts;
    }
    static bool Listen(LogType, const char* format, va_list args)
    {
        char text[1024];
        // Longer messages are cut to 1023 characters, so search for text near the start.
        // Formatting happens before the lock is taken, which keeps other logging threads waiting
        // only for the push.
        std::vsnprintf(text, sizeof(text), format, args);
        std::lock_guard<std::mutex> lock(Lock());
        Texts().push_back(text);
        return true;
    }
};

class CommandLineScope
{
public:
    // The pointers lead into the strings of m_Arguments, so they are collected from the member and
    // not from the parameter, and the vector must not change afterwards.
    explicit CommandLineScope(std::vector<std::string> arguments) : m_Arguments(std::move(arguments))
    {
        for (const std::string& argument : m_Arguments)
            m_Pointers.push_back(argument.c_str());
        ParseCommonCommandLineOptions(int32_t(m_Pointers.size()), m_Pointers.data());
    }
    // Parses a line with a program name only, so that later tests do not see this one's -server or
    // -client. The array is static, so its pointer stays valid after the destructor.
    ~CommandLineScope()
    {
        static const char* const kPlain[] = {"tests"};
        ParseCommonCommandLineOptions(1, kPlain);
    }

private:
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Pointers;
};
} // namespace

TEST(ClusterCommandLine, ServerAndClientValuesMakeTheirNodes)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* node; // "master", "slave" or "none"
        bool host;
        int32_t count;    // slaves or node index
        int32_t timeout;  // acknowledgement or data time-out
        const char* error;
    };
    // After -server come the slave count and the address; after -client the node index, two
    // addresses and the time-out. Without a time-out the value is 1000. In the tcp row one more
    // argument stands before the time-out, and 250 is still picked up. The rows with a bad address
    // expect a master all the same, only without a host.
    const Case cases[] = {
        {{"player", "-server", "2", "127.0.0.1:0"}, "master", true, 2, 1000, nullptr},
        {{"player", "-client", "3", "127.0.0.1:7777", "127.0.0.1:0", "500"}, "slave", true, 3, 500, nullptr},
        {{"player", "-server", "1", "127.0.0.1"}, "master", false, 1, 1000, "Invalid IP format"},
        {{"player", "-server", "1", "12a.0.0.1:77"}, "master", false, 1, 1000, "Invalid IP or Port"},
        {{"player", "-server", "1", "*:*"}, "master", true, 1, 1000, nullptr},
        {{"player", "-server", "1", "tcp/127.0.0.1:0", "x", "250"}, "master", true, 1, 250, nullptr},
        {{"player", "-batchmode"}, "none", false, 0, 0, nullptr},
    };
    // One object serves all rows, since the nodes are only queried here and do not step.
    CountingFrames frames;
    for (const Case& c : cases)
    {
        LogCapture logs;
        CommandLineScope line(c.arguments);
        testing::internal::CaptureStdout();
        std::unique_ptr<ClusterNode> node = MakeClusterNodeFromCommandLine(frames);
        const std::string printed = testing::internal::GetCapturedStdout();
        const std::string what = c.arguments.back();
        if (std::strcmp(c.node, "none") == 0)
        {
            EXPECT_EQ(nullptr, node) << what;
            EXPECT_EQ(std::string::npos, printed.find("Cluster Renderer Log")) << what;
            continue;
        }
        ASSERT_NE(nullptr, node) << what;
        EXPECT_NE(std::string::npos, printed.find("Cluster Renderer Log : ARG list\n")) << what;
        EXPECT_EQ(c.host, node->HasHost()) << what;
        if (std::strcmp(c.node, "master") == 0)
        {
            // The cast is the check of the node's kind: a node of the other kind gives null and
            // ends the test.
            auto* master = dynamic_cast<ClusterMasterNode*>(node.get());
            ASSERT_NE(nullptr, master) << what;
            EXPECT_EQ(c.count, master->GetSlaveCount()) << what;
            EXPECT_EQ(c.timeout, master->GetAckTimeout()) << what;
            EXPECT_EQ(-1, master->nodeIndex) << what;
        }
        else
        {
            auto* slave = dynamic_cast<ClusterSlaveNode*>(node.get());
            ASSERT_NE(nullptr, slave) << what;
            EXPECT_EQ(c.count, slave->nodeIndex) << what;
            EXPECT_EQ(c.timeout, slave->GetTimeout()) << what;
        }
        // A bad address is logged twice over: once for what is wrong with it and once for the
        // socket that did not open.
        if (c.error != nullptr)
        {
            EXPECT_EQ(1, logs.Count(c.error)) << what;
            EXPECT_EQ(1, logs.Count("Master : Failed to open socket.")) << what;
        }
    }
}

TEST(ClusterModule, NodeQueriesFollowTheNodeKind)
{
    CountingFrames frames;
    // Without a node the module counts as master and as disconnected at the same time, so a player
    // outside a cluster drives its own time. There is nothing to hold an index, so setting one
    // leaves -1.
    ClusterRendererModule none(nullptr);
    EXPECT_TRUE(none.IsMaster());
    EXPECT_TRUE(none.IsDisconnected());
    EXPECT_EQ(-1, none.GetNodeIndex());
    EXPECT_TRUE(none.IsClusterSynchronizationOff());
    none.SetNodeIndex(4);
    EXPECT_EQ(-1, none.GetNodeIndex());

    // The module takes over the node, but the node keeps using frames, which is why frames is
    // declared first and outlives every module here.
    ClusterRendererModule master(std::unique_ptr<ClusterNode>(
        new ClusterMasterNode(1, "127.0.0.1:0", 1000, kClusterDefaultPacketSize, kClusterDefaultFragmentSize, frames)));
    EXPECT_TRUE(master.IsMaster());
    EXPECT_FALSE(master.IsDisconnected());
    EXPECT_TRUE(master.IsFrameGateOpen());
    master.SetNodeIndex(4);
    EXPECT_EQ(4, master.GetNodeIndex());

    // A slave: neither the master nor disconnected, so both frame gates are
    // shut (its time moves only with the master's data); its disconnected
    // state is SilentPeersTimeOut's.
    const int port = FreePort();
    // Nobody listens at this port. That does not matter, as the slave takes no step, and so it is
    // not yet disconnected either.
    ClusterRendererModule slave(std::unique_ptr<ClusterNode>(new ClusterSlaveNode(
        2, Loopback(port).c_str(), "127.0.0.1:0", 100, kClusterDefaultPacketSize, kClusterDefaultFragmentSize,
        frames)));
    EXPECT_FALSE(slave.IsMaster());
    EXPECT_FALSE(slave.IsDisconnected());
    EXPECT_FALSE(slave.IsFrameGateOpen());
    EXPECT_FALSE(slave.IsClusterSynchronizationOff());
    EXPECT_EQ(2, slave.GetNodeIndex());
}

// Master and slaves on threads of their own, each node with its own
// transport object.
TEST(ClusterLockStep, SlavesTakeEveryFrameInOrderAfterTheMasterWaitedForAll)
{
    const int port = FreePort();
    // Only the master's object has a size of 600; the slaves' objects just record, so their own
    // size plays no part.
    CountingFrames published(600);
    CountingFrames first, second;
    ClusterMasterNode master(2, Loopback(port).c_str(), 5000, kClusterDefaultPacketSize,
                             kClusterDefaultFragmentSize, published);
    ASSERT_TRUE(master.HasHost());
    std::vector<size_t> subscribersAtWrite;
    // Set before the threads start and run on the master's thread. The vector has no lock, so the
    // test reads it only after the join.
    published.onWrite = [&] { subscribersAtWrite.push_back(master.GetSubscribers().size()); };
    ClusterSlaveNode a(0, Loopback(port).c_str(), "127.0.0.1:0", 5000, kClusterDefaultPacketSize,
                       kClusterDefaultFragmentSize, first);
    ClusterSlaveNode b(1, Loopback(port).c_str(), "127.0.0.1:0", 5000, kClusterDefaultPacketSize,
                       kClusterDefaultFragmentSize, second);
    // Master and slaves run the same number of frames. With fewer on one side, the other would
    // wait out its 5000 ms.
    const int kFrames = 20;
    std::thread masterThread([&] { RunFrames(master, kFrames); });
    std::thread slaveA([&] { RunFrames(a, kFrames); });
    // The master holds its first frame until the second slave comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // With one of two slaves running, the master must not have written anything yet.
    EXPECT_EQ(0u, published.written.load());
    std::thread slaveB([&] { RunFrames(b, kFrames); });
    masterThread.join();
    slaveA.join();
    slaveB.join();

    // One entry per frame, each 2: both slaves were subscribed before every write, the first
    // included.
    ASSERT_EQ(size_t(kFrames), subscribersAtWrite.size());
    for (size_t count : subscribersAtWrite)
        EXPECT_EQ(2u, count);
    // The numbers 0 to 19. Comparing whole lists catches a frame that is lost, repeated or out of
    // order.
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < kFrames; ++i)
        expected.push_back(i);
    EXPECT_EQ(expected, first.Read());
    EXPECT_EQ(expected, second.Read());
    EXPECT_FALSE(a.IsDisconnected());
    EXPECT_TRUE(a.IsSubscribed());
}

TEST(ClusterLockStep, ALargeFrameArrivesAfterTheBufferGrows)
{
    const int port = FreePort();
    // The largest message the transport carries.
    const size_t kLarge = 60000;
    CountingFrames published(kLarge), taken;
    ClusterMasterNode master(1, Loopback(port).c_str(), 5000, kClusterDefaultPacketSize,
                             kClusterDefaultFragmentSize, published);
    ClusterSlaveNode slave(0, Loopback(port).c_str(), "127.0.0.1:0", 5000, kClusterDefaultPacketSize,
                           kClusterDefaultFragmentSize, taken);
    // The starting size, checked before any step, so that the size at the end shows growth caused
    // by the frame.
    EXPECT_EQ(size_t(kClusterSlaveBufferStart), slave.GetBufferSize());
    std::thread masterThread([&] { RunFrames(master, 2); });
    // This slave runs on the test's own thread, so taken can be read without a lock once the call
    // returns.
    RunFrames(slave, 2);
    masterThread.join();
    ASSERT_EQ(2u, taken.sizes.size());
    EXPECT_EQ(kLarge, taken.sizes[0]);
    // The buffer grows to the frame's size plus a tenth, plus one byte: 60000 gives 66000 + 1 =
    // 66001. The second frame fits into that, so the size must not grow again.
    EXPECT_EQ(size_t(double(kLarge) * 1.1) + 1, slave.GetBufferSize());
}

TEST(ClusterLockStep, SilentPeersTimeOut)
{
    const int port = FreePort();
    CountingFrames published, taken, quiet;
    // The master waits 200 ms and the slaves 300 ms. The order matters: the master has to give up
    // on the lost slave before the steady one gives up on the master, or frame 2 would come too
    // late.
    ClusterMasterNode master(2, Loopback(port).c_str(), 200, kClusterDefaultPacketSize,
                             kClusterDefaultFragmentSize, published);
    ClusterSlaveNode steady(0, Loopback(port).c_str(), "127.0.0.1:0", 300, kClusterDefaultPacketSize,
                            kClusterDefaultFragmentSize, taken);
    ClusterSlaveNode stops(1, Loopback(port).c_str(), "127.0.0.1:0", 300, kClusterDefaultPacketSize,
                           kClusterDefaultFragmentSize, quiet);
    // Has to exist before the threads start, so that no message of theirs is lost.
    ThreadLogCapture logs;
    // Frame 0 with both; the second slave then stops acknowledging, so frame 1
    // times out and the master keeps one subscriber; the master then stops
    // and the first slave times out in its fourth frame.
    std::thread masterThread([&] { RunFrames(master, 3); });
    std::thread stopper([&] { RunFrames(stops, 1); });
    // One step more than the master makes: three take frames 0, 1 and 2, the fourth finds nothing
    // and waits out its 300 ms.
    RunFrames(steady, 4);
    masterThread.join();
    stopper.join();
    EXPECT_EQ(1u, master.GetSubscribers().size());
    // Exactly one message: after the time-out the silent slave is no longer a subscriber, so frame
    // 2 does not wait for it again.
    EXPECT_EQ(1, logs.Count("Server timed out waiting for client's acknowledgement. Waited : "));
    EXPECT_EQ(1, logs.Count("milliseconds and left : 1 clients"));
    EXPECT_EQ(3u, taken.Read().size());
    EXPECT_TRUE(steady.IsDisconnected());
    EXPECT_EQ(1, logs.Count("Client timed out waiting for server's data. Waited : "));
    // Disconnected: no more waiting, no more texts.
    steady.FrameStep();
    // The count is the same as before the extra step, which shows that a disconnected slave
    // returns without another time-out.
    EXPECT_EQ(1, logs.Count("Client timed out waiting for server's data."));
}

class ClusterFrameTest : public EngineFixture
{
};

TEST_F(ClusterFrameTest, TheEngineFrameCarriesRandomTimeAndClusterInputsAndRefusesOtherSizes)
{
    TestManager<TimeManager> time(kTimeManagerSlot);
    TestManager<ClusterInputManager> inputs(kClusterInputManagerSlot);
    inputs->AddInput("a", "Stick", "", 0, kClusterInputAxis);
    inputs->AddInput("b", "Pad", "", 0, kClusterInputButton);
    // Time, axis and random state get values (17, 0.75 and 11) that differ from those set before
    // each read, so it is visible which parts a read has applied.
    time->SetTime(1.0, 2.0, 2.0, 17);
    inputs->SetAxis("a", 0.75f);
    GetScriptingRandom().x = 11;
    dynamic_array<uint8_t> frame(kMemTempAlloc);
    WriteEngineClusterFrame(frame);
    EXPECT_EQ(0u, frame.capacity() % kClusterFrameBlockGrowth);

    struct Case
    {
        const char* what;
        int64_t sizeChange;
        bool accepted;
    };
    // The 66 bytes are the records of the two inputs at 33 bytes each; cutting them off the end
    // leaves a frame without input values.
    const Case cases[] = {
        {"one byte short", -1, false}, {"one byte more", 1, false}, {"no cluster inputs", -66, false},
        {"whole", 0, true},
    };
    for (const Case& c : cases)
    {
        // Every row starts from the same other state, so a result cannot be left over from the row
        // before.
        time->SetTime(0.0, 0.0, 0.0, 1);
        inputs->SetAxis("a", 0.0f);
        GetScriptingRandom().x = 5;
        dynamic_array<uint8_t> block(frame);
        // Works on a copy: a negative change cuts bytes off the end, a positive one appends zeros,
        // and the written frame stays whole for the next row.
        block.resize_initialized(size_t(int64_t(frame.size()) + c.sizeChange), 0);
        // A refused frame must leave all three parts as they were. Even one byte short at the very
        // end may not change the random state, so a reader has to check the sizes before it
        // applies anything.
        EXPECT_EQ(c.accepted, ReadEngineClusterFrame(block.data(), block.size())) << c.what;
        EXPECT_EQ(c.accepted ? 17 : 1, time->GetFrameCount()) << c.what;
        EXPECT_EQ(c.accepted ? 0.75f : 0.0f, inputs->GetAxis("a")) << c.what;
        EXPECT_EQ(c.accepted ? 11u : 5u, GetScriptingRandom().x) << c.what;
    }
    // A byte count of the input record past the block.
    dynamic_array<uint8_t> lying(frame);
    const int32_t huge = 0x7fffffff;
    // Only the count at offset 16 changes; the block has the size accepted above, so the refusal
    // must come from the count. As the largest int32_t, it would also overflow a 32-bit sum with
    // an offset.
    std::memcpy(lying.data() + 16, &huge, sizeof(huge));
    EXPECT_FALSE(ReadEngineClusterFrame(lying.data(), lying.size()));
}

// The modules' start-up makes their objects and fills the slots only with
// the build settings' flag, also when the settings come after it.
TEST_F(ClusterFrameTest, TheModulesStartOnlyWithClusterRendering)
{
    PlayerLoopHookTable& hooks = GetPlayerLoopHookTable();
    // Four passes, flag off and on with the settings before and after the start. Each must shut
    // both modules down completely, because the next one expects empty slots.
    for (bool flag : {false, true})
    {
        for (bool settingsFirst : {true, false})
        {
            std::unique_ptr<TestManager<BuildSettings>> settings;
            // The flag is set right after the settings are made and before the callback is
            // invoked, so a module that looks at the settings sees the final value.
            auto makeSettings = [&] {
                settings.reset(new TestManager<BuildSettings>(kBuildSettingsSlot));
                (*settings)->hasClusterRendering = flag;
            };
            if (settingsFirst)
                makeSettings();
            StartClusterInputModule();
            StartClusterRendererModule();
            if (!settingsFirst)
            {
                EXPECT_EQ(nullptr, GetClusterDeviceRegistry());
                makeSettings();
                // This callback is what a start without settings waits for; until it is invoked
                // the registry stays null, whatever the flag will be.
                GetGlobalCallbacks().engineSettingsLoaded.Invoke();
            }
            const std::string what = std::string(flag ? "flag" : "no flag") + (settingsFirst ? "" : ", later");
            EXPECT_EQ(flag, GetClusterDeviceRegistry() != nullptr) << what;
            EXPECT_EQ(flag, GetClusterRendererModule() != nullptr) << what;
            EXPECT_EQ(flag, GetClusterRendererModuleInterface() != nullptr) << what;
            EXPECT_EQ(flag, hooks[PlayerLoopSlot::ClusterInputUpdate] != nullptr) << what;
            EXPECT_EQ(flag, hooks[PlayerLoopSlot::ClusterRendererSync] != nullptr) << what;
            if (flag)
            {
                // No "-server" or "-client": no node, which drives itself.
                EXPECT_EQ(nullptr, GetClusterRendererModule()->GetNode()) << what;
                EXPECT_TRUE(GetClusterRendererModuleInterface()->IsClusterSynchronizationOff()) << what;
            }
            // Stopping the input module may clear only its own hook. The renderer's hook must stay
            // until its own shutdown, which the next check verifies.
            ShutdownClusterInputModule();
            EXPECT_EQ(nullptr, hooks[PlayerLoopSlot::ClusterInputUpdate]) << what;
            EXPECT_EQ(flag, hooks[PlayerLoopSlot::ClusterRendererSync] != nullptr) << what;
            ShutdownClusterRendererModule();
            EXPECT_EQ(nullptr, GetClusterRendererModuleInterface()) << what;
            EXPECT_EQ(nullptr, hooks[PlayerLoopSlot::ClusterRendererSync]) << what;
        }
    }
}
