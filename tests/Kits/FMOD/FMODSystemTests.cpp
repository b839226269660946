/*
 * Checks a sound system's life from creation to release: driver selection, settings, error texts,
 * callbacks, the mixing clock and the WAV files it writes. Most tests hand a configuration to the
 * kit, create a system, initialise it, then advance it by stepping or by update and compare the
 * clock, counters or file contents with exact numbers. Settings such as the buffer size have to be
 * made before init. The memory, file and device callbacks record into globals, so a test that
 * relies on those counts resets them before the calls it measures.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "FMODTestSupport.h"
#include "Kits/FMOD/FMODFile.h"

using namespace fmodtest;

namespace
{
// The fixture owns whatever system points to. A test that releases it early must also set the
// pointer to null, or TearDown would release it a second time.
class FMODSystemTest : public ::testing::Test
{
protected:
    // Runs even after a fatal assertion has ended the test body. Clearing the configuration keeps
    // one test's drivers or mix mode from reaching the next.
    void TearDown() override
    {
        if (system != nullptr)
            system->release();
        FMODKitClearConfig();
    }

    // The configuration has to be set first because creation reads it. The pointer is overwritten
    // without a release, so a caller that creates twice must release the earlier system itself. A
    // failed ASSERT here returns from Create only; the calling test goes on.
    void Create(const FMODKitConfig& config)
    {
        FMODKitSetConfig(config);
        ASSERT_EQ(FMODSystemCreate(&system), FMOD::kResultOK);
    }

    FMOD::System* system = nullptr;
};

TEST_F(FMODSystemTest, DefaultConfigurationOffersNoDriverAndInitsWithoutSound)
{
    Create(FMODKitConfig());
    // Starts at -1 so that a call which writes nothing cannot pass for a count of zero.
    int32_t drivers = -1;
    EXPECT_EQ(system->getNumDrivers(&drivers), FMOD::kResultOK);
    EXPECT_EQ(drivers, 0);
    // The audio manager asks driver 0's capabilities on the no-sound path too.
    FMOD::SpeakerMode mode = FMOD::kSpeakerModeRaw;
    ASSERT_EQ(system->getDriverCaps(0, nullptr, nullptr, &mode), FMOD::kResultOK);
    EXPECT_EQ(mode, FMOD::kSpeakerMode7Point1);
    EXPECT_EQ(system->getDriverCaps(1, nullptr, nullptr, &mode), FMOD::kResultInvalidParam);
    EXPECT_EQ(system->update(), FMOD::kResultUninitialized);
    ASSERT_EQ(system->init(512, 0, nullptr), FMOD::kResultOK);
    FMOD::OutputType output = FMOD::kOutputAutodetect;
    system->getOutput(&output);
    EXPECT_EQ(output, FMOD::kOutputNoSound);
    // The null sink still advances the clock.
    FMODKitStep(system, 300);
    uint32_t high = 0, low = 0;
    system->getDSPClock(&high, &low);
    EXPECT_EQ(low, 300u);
    // Once running, the system refuses both a second init and a new buffer size, with the same
    // result code.
    EXPECT_EQ(system->init(512, 0, nullptr), FMOD::kResultInitialized);
    EXPECT_EQ(system->setDSPBufferSize(512, 4), FMOD::kResultInitialized);
}

TEST_F(FMODSystemTest, EnvironmentSelectsTheOutput)
{
    struct Case
    {
        const char* value;
        int32_t drivers;
        const char* name;
    };
    // The name is compared only when a driver is offered, so the empty names of the first two rows
    // are never used.
    const Case cases[] = {{nullptr, 0, ""},
                          {"none", 0, ""},
                          {"wav:/tmp/x.wav", 1, "WAV file"},
                          {"wav-offline:/tmp/x.wav", 1, "WAV file"}};
    for (const Case& c : cases)
    {
        if (c.value != nullptr)
            setenv("ORVEX_AUDIO_OUTPUT", c.value, 1);
        else
            unsetenv("ORVEX_AUDIO_OUTPUT");
        // Dropping any set configuration before each creation leaves the variable just written to
        // decide the outcome.
        FMODKitClearConfig();
        FMOD::System* created = nullptr;
        ASSERT_EQ(FMODSystemCreate(&created), FMOD::kResultOK);
        int32_t drivers = -1;
        created->getNumDrivers(&drivers);
        EXPECT_EQ(drivers, c.drivers) << (c.value ? c.value : "unset");
        if (drivers > 0)
        {
            char name[64] = {};
            created->getDriverInfo(0, name, sizeof(name), nullptr);
            EXPECT_STREQ(name, c.name);
        }
        // These systems are locals that the fixture does not know of, so each pass releases its
        // own.
        created->release();
    }
    // "wav-offline:" mixes its blocks inside update into the named file.
    std::string folder = testsupport::MakeScratchFolder("fmod-env");
    setenv("ORVEX_AUDIO_OUTPUT", ("wav-offline:" + folder + "/env.wav").c_str(), 1);
    FMODKitClearConfig();
    FMOD::System* offline = nullptr;
    ASSERT_EQ(FMODSystemCreate(&offline), FMOD::kResultOK);
    ASSERT_EQ(offline->init(32, 0, nullptr), FMOD::kResultOK);
    offline->update();
    uint32_t high = 0, low = 0;
    offline->getDSPClock(&high, &low);
    // A single update advances the clock by four blocks of 1024 frames, 4096 in all. The file,
    // opened only after the release, must hold that same number of frames.
    EXPECT_EQ(low, 4u * 1024u);
    EXPECT_EQ(FMODKitOutputPath(offline), folder + "/env.wav");
    offline->release();
    SF_INFO info = {};
    SNDFILE* file = sf_open((folder + "/env.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.frames, 4 * 1024);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 48000);
    sf_close(file);
    testsupport::RemoveTree(folder);
    unsetenv("ORVEX_AUDIO_OUTPUT");
}

TEST_F(FMODSystemTest, FormatAndBufferSettingsCheckTheirRanges)
{
    Create(FMODKitConfig());
    // Each refused call spoils one argument: a rate too low, a rate too high, then a missing
    // sample format. The rate read back afterwards must still be the default.
    EXPECT_EQ(system->setSoftwareFormat(0, FMOD::kSampleFormatPCM16, 0, 8, 0), FMOD::kResultInvalidParam);
    EXPECT_EQ(system->setSoftwareFormat(1000000, FMOD::kSampleFormatPCM16, 0, 8, 0), FMOD::kResultInvalidParam);
    EXPECT_EQ(system->setSoftwareFormat(44100, FMOD::kSampleFormatNone, 0, 8, 0), FMOD::kResultInvalidParam);
    int32_t rate = 0;
    system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rate, 48000) << "a refused format changes nothing";
    EXPECT_EQ(system->setSoftwareFormat(44100, FMOD::kSampleFormatFloat, 0, 8, 0), FMOD::kResultOK);
    // Lengths of 8 and 16384 fall outside the accepted range, and one buffer is too few, while 512
    // with two buffers is accepted.
    EXPECT_EQ(system->setDSPBufferSize(8, 4), FMOD::kResultInvalidParam);
    EXPECT_EQ(system->setDSPBufferSize(16384, 4), FMOD::kResultInvalidParam);
    EXPECT_EQ(system->setDSPBufferSize(512, 1), FMOD::kResultInvalidParam);
    EXPECT_EQ(system->setDSPBufferSize(512, 2), FMOD::kResultOK);
    uint32_t length = 0;
    int32_t buffers = 0;
    system->getDSPBufferSize(&length, &buffers);
    EXPECT_EQ(length, 512u);
    EXPECT_EQ(buffers, 2);
    // Speaker modes and their output channels.
    const int32_t channels[] = {1, 2, 4, 5, 6, 8, 2};
    // Modes count from 1 and the table from 0, hence mode - 1: mode 6 reads channels[5] and
    // expects 8 outputs, mode 7 reads channels[6] and expects 2. Mode 8 lies just past the last
    // valid one.
    for (int32_t mode = 1; mode <= 7; ++mode)
    {
        ASSERT_EQ(system->setSpeakerMode(static_cast<FMOD::SpeakerMode>(mode)), FMOD::kResultOK);
        int32_t out = 0;
        system->getSoftwareFormat(nullptr, nullptr, &out, nullptr, nullptr, nullptr);
        EXPECT_EQ(out, channels[mode - 1]) << "mode " << mode;
    }
    EXPECT_EQ(system->setSpeakerMode(static_cast<FMOD::SpeakerMode>(8)), FMOD::kResultInvalidParam);
}

TEST_F(FMODSystemTest, DriversDescribeThemselvesAndFailInitAsConfigured)
{
    // Runs the whole sequence once for each way the first driver can fail, with a fresh system
    // each time.
    for (FMOD::Result failure : {FMOD::kResultOutputAllocated, FMOD::kResultOutputInit})
    {
        FMODKitConfig config;
        config.drivers.push_back({"First", {{1, 1, 1, 1}}, FMOD::kSpeakerMode5Point1, 44100, failure});
        config.drivers.push_back({"Second", {{2, 2, 2, 2}}, FMOD::kSpeakerModeStereo, 48000, FMOD::kResultOK});
        Create(config);
        int32_t count = 0;
        system->getNumDrivers(&count);
        ASSERT_EQ(count, 2);
        // Deliberately shorter than the driver's name: four bytes hold three characters and the
        // terminator, so "First" must come back cut to "Fir".
        char name[4] = {};
        FMOD::GUID guid = {};
        ASSERT_EQ(system->getDriverInfo(0, name, sizeof(name), &guid), FMOD::kResultOK);
        EXPECT_STREQ(name, "Fir");
        EXPECT_EQ(guid.words[3], 1u);
        FMOD::SpeakerMode mode = FMOD::kSpeakerModeRaw;
        ASSERT_EQ(system->getDriverCaps(0, nullptr, nullptr, &mode), FMOD::kResultOK);
        EXPECT_EQ(mode, FMOD::kSpeakerMode5Point1);
        EXPECT_EQ(system->getDriverInfo(2, name, sizeof(name), &guid), FMOD::kResultInvalidParam);
        // No driver has been chosen, so init tries driver 0 and must hand back exactly the failure
        // configured for it. The same system stays usable for another attempt.
        EXPECT_EQ(system->init(32, 0, nullptr), failure);
        // The manager's fallback: the no-sound output always starts.
        ASSERT_EQ(system->setOutput(FMOD::kOutputNoSound), FMOD::kResultOK);
        EXPECT_EQ(system->init(32, 0, nullptr), FMOD::kResultOK);
        // A running system refuses to move to a driver that cannot start.
        EXPECT_EQ(system->setDriver(0), FMOD::kResultOutputInit);
        EXPECT_EQ(system->setDriver(1), FMOD::kResultOK);
        // Released and nulled inside the loop, since the next pass overwrites the pointer and
        // TearDown would otherwise see a dead one.
        system->release();
        system = nullptr;
    }
    FMODKitConfig failing;
    failing.createResult = FMOD::kResultMemory;
    FMODKitSetConfig(failing);
    // A non-null starting value proves that the failed creation writes null to the pointer. It is
    // never dereferenced.
    FMOD::System* none = reinterpret_cast<FMOD::System*>(1);
    EXPECT_EQ(FMODSystemCreate(&none), FMOD::kResultMemory);
    EXPECT_EQ(none, nullptr);
}

TEST(FMODResultTextTest, QuotedTextsStandWordForWord)
{
    struct Case
    {
        int32_t code;
        const char* text;
    };
    // The comparison is exact, so the trailing and double spaces in these texts count. Codes -1
    // and 96 must both give the fallback text.
    const Case cases[] = {
        {0, "No errors."},
        {25, "Unsupported file or audio format. "},
        {60, "Error initializing output device. "},
        {80, "A command issued was not supported by this object.  Possibly a plugin without certain callbacks "
             "specified. "},
        {-1, "Unknown error."},
        {96, "Unknown error."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FMOD::ResultText(c.code), c.text) << c.code;
    // Every code the kit answers has a text of its own.
    for (int32_t code : {19, 20, 22, 23, 33, 35, 36, 37, 41, 42, 43, 59, 79, 90, 91, 92, 93})
        EXPECT_STRNE(FMOD::ResultText(code), "Unknown error.") << code;
}

// Atomic so that the count can be read correctly even if the callback were to arrive on the mixer
// thread.
std::atomic<int> g_Callbacks{0};
std::thread::id g_CallbackThread;

// Counts device list changes only; other event types are accepted and ignored. The thread is
// recorded so the test can tell who made the call.
FMOD::Result CountingSystemCallback(FMOD::System*, int32_t type, void*, void*)
{
    if (type == FMOD::kSystemCallbackDeviceListChanged)
    {
        g_Callbacks.fetch_add(1);
        g_CallbackThread = std::this_thread::get_id();
    }
    return FMOD::kResultOK;
}

TEST_F(FMODSystemTest, DriverListChangeRaisesTheCallbackInsideUpdate)
{
    FMODKitConfig config;
    config.mixMode = kFMODMixRealTime;
    Create(config);
    system->setCallback(&CountingSystemCallback);
    ASSERT_EQ(system->init(32, 0, nullptr), FMOD::kResultOK);
    // Reset after init, so that anything raised during start-up is not counted.
    g_Callbacks = 0;
    FMODKitSetDrivers(system, {{"New device", {{9, 9, 9, 9}}, FMOD::kSpeakerModeStereo, 48000, FMOD::kResultOK}});
    // Gives a real-time mixer time to raise the callback wrongly. The new driver count is already
    // visible, yet the callback must wait for update.
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the mixer thread runs meanwhile
    EXPECT_EQ(g_Callbacks.load(), 0);
    int32_t count = 0;
    system->getNumDrivers(&count);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(system->update(), FMOD::kResultOK);
    EXPECT_EQ(g_Callbacks.load(), 1);
    EXPECT_EQ(g_CallbackThread, std::this_thread::get_id());
    system->update();
    EXPECT_EQ(g_Callbacks.load(), 1) << "one change, one callback";
}

std::atomic<int> g_Allocs[32];
std::atomic<int> g_Frees[32];

// The mask keeps the index within the 32 counters. CountingFree uses the same mask, so a block
// returned under its original type lands in the matching slot.
void* CountingAlloc(uint32_t size, uint32_t type)
{
    g_Allocs[type & 0x1F].fetch_add(1);
    return std::malloc(size);
}

void CountingFree(void* ptr, uint32_t type)
{
    g_Frees[type & 0x1F].fetch_add(1);
    std::free(ptr);
}

TEST_F(FMODSystemTest, MemoryCallbacksReceiveTheKitsTypesAndGetTheirBlocksBack)
{
    for (auto& n : g_Allocs)
        n = 0;
    for (auto& n : g_Frees)
        n = 0;
    // Installed before the system is created, so that the allocations made for the system itself
    // are counted too.
    ASSERT_EQ(FMODMemoryInitialize(nullptr, 0, &CountingAlloc, nullptr, &CountingFree, FMOD::kMemoryAll),
              FMOD::kResultOK);
    Create(FMODKitConfig());
    system->init(32, 0, nullptr);
    FMODKitStep(system, 256);
    // Blocks given before the callbacks are taken away still go back to them.
    FMODMemoryInitialize(nullptr, 0, nullptr, nullptr, nullptr, 0);
    system->release();
    system = nullptr;
    EXPECT_GT(g_Allocs[FMOD::kMemoryDSPBuffer].load(), 0);
    EXPECT_GT(g_Allocs[FMOD::kMemoryPersistent].load(), 0) << "the kit's objects";
    // Compared type by type rather than in total: a block freed under a different type would upset
    // two slots although the sums agreed.
    for (int type = 0; type < 32; ++type)
        EXPECT_EQ(g_Allocs[type].load(), g_Frees[type].load()) << "type " << type;
    EXPECT_EQ(FMODMemoryInitialize(reinterpret_cast<void*>(16), 1024, nullptr, nullptr, nullptr, 0),
              FMOD::kResultUnsupported);
}

struct FileLog
{
    int opens = 0, closes = 0, reads = 0, seeks = 0;
    size_t bytes = 0;
};
// Global because the callbacks are plain functions that ignore their last argument and so have no
// other place to keep counts.
FileLog g_FileLog;

// Counts the attempt before trying it, so failed opens are included. The handle is the descriptor
// plus one, which keeps descriptor 0 from looking like a null handle; the other callbacks subtract
// it again.
FMOD::Result LogOpen(const char* name, uint32_t* size, void** handle, void**)
{
    ++g_FileLog.opens;
    int fd = ::open(name, O_RDONLY);
    if (fd < 0)
        return FMOD::kResultFileNotFound;
    struct stat st = {};
    fstat(fd, &st);
    *size = static_cast<uint32_t>(st.st_size);
    *handle = reinterpret_cast<void*>(static_cast<intptr_t>(fd + 1));
    return FMOD::kResultOK;
}
FMOD::Result LogClose(void* handle, void*)
{
    ++g_FileLog.closes;
    ::close(static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1);
    return FMOD::kResultOK;
}
// A short read still delivers its bytes but reports end of file: asking for 8 at position 6 of a
// 10-byte file gives 4 bytes and kResultFileEOF.
FMOD::Result LogRead(void* handle, void* buffer, uint32_t size, uint32_t* got, void*)
{
    ++g_FileLog.reads;
    ssize_t n = ::read(static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1, buffer, size);
    *got = n < 0 ? 0 : static_cast<uint32_t>(n);
    g_FileLog.bytes += *got;
    return *got < size ? FMOD::kResultFileEOF : FMOD::kResultOK;
}
FMOD::Result LogSeek(void* handle, uint32_t position, void*)
{
    ++g_FileLog.seeks;
    return ::lseek(static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1, position, SEEK_SET) < 0
               ? FMOD::kResultFileBad
               : FMOD::kResultOK;
}

TEST_F(FMODSystemTest, KitFilesReadThroughTheInstalledCallbacks)
{
    std::string path = testsupport::TempPath("fmod-file");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite("0123456789", 1, 10, f);
        std::fclose(f);
    }
    Create(FMODKitConfig());
    // A set that lacks the close callback is refused.
    EXPECT_EQ(system->setFileSystem(&LogOpen, nullptr, &LogRead, &LogSeek, -1), FMOD::kResultInvalidParam);
    ASSERT_EQ(system->setFileSystem(&LogOpen, &LogClose, &LogRead, &LogSeek, -1), FMOD::kResultOK);
    g_FileLog = FileLog();
    for (bool installed : {true, false})
    {
        // The second pass uses empty callbacks and must behave the same without touching the log.
        FMOD::KitFile file(installed ? FMOD::GetFileCallbacks(system) : FMOD::FileCallbacks());
        ASSERT_EQ(file.Open(path.c_str()), FMOD::kResultOK);
        EXPECT_EQ(file.Size(), 10u);
        char buffer[8] = {};
        uint32_t got = 0;
        ASSERT_EQ(file.Seek(6), FMOD::kResultOK);
        EXPECT_EQ(file.Read(buffer, 8, &got), FMOD::kResultFileEOF);
        EXPECT_EQ(got, 4u);
        EXPECT_EQ(std::memcmp(buffer, "6789", 4), 0);
        EXPECT_EQ(file.Close(), FMOD::kResultOK);
        EXPECT_EQ(file.Read(buffer, 1, &got), FMOD::kResultFileNoHandle);
        EXPECT_EQ(file.Open((path + ".missing").c_str()), FMOD::kResultFileNotFound);
    }
    // Only the installed pass went through the callbacks: every byte did.
    EXPECT_EQ(g_FileLog.opens, 2);
    // The two opens are the real file and the missing one. The failed open leaves nothing to
    // close, and the read after Close is refused before it reaches the callback, so closes and
    // reads stay at one.
    EXPECT_EQ(g_FileLog.closes, 1);
    EXPECT_EQ(g_FileLog.reads, 1);
    EXPECT_EQ(g_FileLog.seeks, 1);
    EXPECT_EQ(g_FileLog.bytes, 4u);
    std::remove(path.c_str());
}

TEST_F(FMODSystemTest, RebuiltSystemWritesTheNextNumberedFile)
{
    std::string folder = testsupport::MakeScratchFolder("fmod-numbered");
    FMODKitConfig config;
    config.drivers.push_back({"WAV file", {{1, 0, 0, 0}}, FMOD::kSpeakerModeStereo, 48000, FMOD::kResultOK});
    config.outputFile = folder + "/out.wav";
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i)
    {
        Create(config);
        ASSERT_EQ(system->init(32, 0, nullptr), FMOD::kResultOK);
        // Each file gets its own length, 100, 200 then 300 frames, so a later check can tell if
        // one was overwritten.
        FMODKitStep(system, 100 * (i + 1));
        paths.push_back(FMODKitOutputPath(system));
        system->release();
        system = nullptr;
    }
    EXPECT_EQ(paths[0], folder + "/out.wav");
    EXPECT_EQ(paths[1], folder + "/out-1.wav");
    EXPECT_EQ(paths[2], folder + "/out-2.wav");
    // A system closed and initialised again (the manager's reload) moves on too.
    Create(config);
    ASSERT_EQ(system->init(32, 0, nullptr), FMOD::kResultOK);
    system->close();
    ASSERT_EQ(system->setSoftwareFormat(44100, FMOD::kSampleFormatFloat, 0, 8, 0), FMOD::kResultOK);
    ASSERT_EQ(system->init(32, 0, nullptr), FMOD::kResultOK);
    // The fourth init took out-3.wav, so the one after close takes out-4.wav: the number moves
    // with each init, not with each system.
    EXPECT_EQ(FMODKitOutputPath(system), folder + "/out-4.wav");
    system->release();
    system = nullptr;
    for (int i = 0; i < 3; ++i)
    {
        SF_INFO info = {};
        SNDFILE* file = sf_open(paths[i].c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(info.frames, 100 * (i + 1)) << "no rebuild truncates an earlier file";
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        sf_close(file);
    }
    testsupport::RemoveTree(folder);
}

TEST_F(FMODSystemTest, OfflineUpdateMixesTheConfiguredBlocks)
{
    FMODKitConfig config;
    config.mixMode = kFMODMixOffline;
    config.offlineBlocks = 3;
    Create(config);
    system->setDSPBufferSize(256, 4);
    system->init(32, 0, nullptr);
    system->update();
    system->update();
    uint32_t high = 0, low = 0;
    system->getDSPClock(&high, &low);
    // Two updates of three blocks, each 256 frames, make 1536.
    EXPECT_EQ(low, 2u * 3u * 256u);
}
} // namespace
