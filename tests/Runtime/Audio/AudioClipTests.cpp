// The audio clip over the sound layer in step mode: its kit mode, its stored
// record, creating its sound directly and on the background queue after a
// threaded load, unloading, the movie queue, clips of downloads with their
// file callbacks, script clips with a native stand-in for the managed
// reader, and the non-legacy refusals.

#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioWiring.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/Web/DownloadStream.h"
#include "Runtime/Web/Requests/DownloadHandlerAudioClip.h"
#include "SoundTestSupport.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
using namespace soundtest;

// The job system with its background queue for one test.
struct JobSystemScope
{
    // Creates the job system only when none is running, so that a scope inside a process that
    // already has one leaves it as it is.
    JobSystemScope()
    {
        if (!IsJobSystemCreated())
        {
            CreateJobSystem("Audio Jobs", "Worker Thread", 1);
            // Adds the background queue to the queue made above.
            InitializeJobSystem();
            owned = true;
        }
    }
    ~JobSystemScope()
    {
        if (owned)
            ShutdownJobSystem();
    }
    // True only if this scope made the job system. The destructor then shuts it down; otherwise it
    // stays up for whoever made it.
    bool owned = false;
};

// Counts one severity, so a test can demand exactly one error whatever else was logged.
int CountOf(const LogCapture& log, LogType type)
{
    int count = 0;
    for (const CapturedLog& entry : log.Logs())
        count += entry.type == type;
    return count;
}
// Joins the entries in the order they were logged. The test of failing resources relies on the
// first entry standing at the very start of the text.
std::string AllText(const LogCapture& log)
{
    std::string text;
    for (const CapturedLog& entry : log.Logs())
        text += entry.text + "\n";
    return text;
}

// Adds to the sound layer fixture a list of the clips a test makes, so that they are gone before
// the layer itself is taken down.
class AudioClipTest : public SoundLayerFixture
{
protected:
    void TearDown() override
    {
        for (AudioClip* clip : m_AudioClips)
            DestroyAndFreeObject(clip);
        m_AudioClips.clear();
        // The hooks are a local variable of the script clip test, so the pointer to them must not
        // stay installed after the test.
        SetAudioScriptHooks(nullptr);
        SoundLayerFixture::TearDown();
    }
    AudioClip& NewClip()
    {
        AudioClip* clip = static_cast<AudioClip*>(
            Object::Produce(&AudioClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Gives the fields their default values, so a test needs to set just those it is about.
        clip->Reset();
        m_AudioClips.push_back(clip);
        return *clip;
    }
    // For a clip that the test destroys itself: without this call TearDown would destroy it a
    // second time. The clip must be in the list, since erasing the end iterator is undefined.
    void Forget(AudioClip& clip) { m_AudioClips.erase(std::find(m_AudioClips.begin(), m_AudioClips.end(), &clip)); }

private:
    std::vector<AudioClip*> m_AudioClips;
};

TEST_F(AudioClipTest, TheModeFollowsLoadTypeChannelsLengthAndFormat)
{
    struct Case
    {
        int32_t channels;
        float length;
        int32_t loadType;
        int32_t compression;
        bool tracker;
        uint32_t mode;
    };
    const Case cases[] = {
        // A short stereo stream opens as a compressed sample.
        {2, 0.3f, 2, 0, false, 0x12 | 0x40 | 0x200},
        {2, 0.5f, 2, 0, false, 0x12 | 0x40 | 0x80},
        // Six compressed channels kept in memory stream instead.
        {6, 10.0f, 1, 1, false, 0x12 | 0x40 | 0x80},
        {6, 10.0f, 1, 0, false, 0x12 | 0x40 | 0x200},
        {1, 1.0f, 0, 5, false, 0x12 | 0x20 | 0x100},
        {1, 1.0f, 0, 4, false, 0x12 | 0x20 | 0x100},
        {1, 1.0f, 0, 8, false, 0x12 | 0x20 | 0x100},
        {1, 1.0f, 0, 0, true, 0x12 | 0x40 | 0x4000 | 0x100},
    };
    // One clip serves all rows, because each row sets all five fields that vary and the mode is
    // worked out from them on each call.
    AudioClip& clip = NewClip();
    for (const Case& c : cases)
    {
        clip.m_Channels = c.channels;
        clip.m_Length = c.length;
        clip.m_LoadType = c.loadType;
        clip.m_CompressionFormat = c.compression;
        clip.m_IsTrackerFormat = c.tracker;
        EXPECT_EQ(clip.GetMode(), c.mode) << c.channels << " " << c.length << " " << c.loadType;
    }
}

// Compares the stored bytes with a literal list, so a change in field order, width or padding
// shows up here even if reading and writing still agree with each other.
TEST_F(AudioClipTest, TheRecordIsStoredInOrderWithItsAlignsAndReadsBackTheSame)
{
    AudioClip& clip = NewClip();
    clip.SetName("hit");
    clip.m_LoadType = 1;
    clip.m_Channels = 2;
    // Stored with the low byte first: 44100 is 0xAC44 and appears as 44 AC 00 00.
    clip.m_Frequency = 44100;
    clip.m_BitsPerSample = 16;
    // As a float 1.5 is 0x3FC00000, which gives the bytes 00 00 C0 3F.
    clip.m_Length = 1.5f;
    clip.m_IsTrackerFormat = true;
    clip.m_SubsoundIndex = 3;
    clip.m_PreloadAudioData = false;
    clip.m_Legacy3D = true;
    // Ten characters after a four-byte length, then two zero bytes of padding up to a multiple of
    // 4.
    clip.m_Resource.m_Source = "a.resource";
    clip.m_Resource.m_Offset = 64;
    // The offset and the size take eight bytes each: 1000 is 0x3E8 and starts with E8 03.
    clip.m_Resource.m_Size = 1000;
    clip.m_CompressionFormat = 2;
    const std::vector<uint8_t> bytes = fuzzobjects::Write(clip);
    // After the name ("hit" padded to 4): five numbers, the tracker flag
    // padded, the subsound index, two flags padded, the resource, the format.
    const std::vector<uint8_t> expectedTail = {
        1, 0, 0,  0, 2, 0, 0, 0, 0x44, 0xAC, 0,    0, 16, 0,   0,   0,   0,   0,   0xC0, 0x3F, 1,   0,   0,
        0, 3, 0,  0, 0, 0, 1, 0, 0,    10,   0,    0, 0,  'a', '.', 'r', 'e', 's', 'o',  'u',  'r', 'c', 'e',
        0, 0, 64, 0, 0, 0, 0, 0, 0,    0,    0xE8, 3, 0,  0,   0,   0,   0,   0,   2,    0,    0,   0};
    // The first 8 bytes are the name: a four-byte length, the three letters and one byte of
    // padding.
    ASSERT_EQ(bytes.size(), 8 + expectedTail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.end()), expectedTail);

    AudioClip& copy = NewClip();
    ASSERT_TRUE(fuzzobjects::Read(copy, bytes, false));
    // Writing the copy again compares the whole record at once, including the fields that have no
    // check of their own.
    EXPECT_EQ(fuzzobjects::Write(copy), bytes);
    EXPECT_EQ(copy.m_Resource.m_Source, "a.resource");
    EXPECT_FALSE(copy.m_PreloadAudioData);
}

TEST_F(AudioClipTest, TheConsistencyCheckKeepsStoredNumbersInRange)
{
    AudioClip& clip = NewClip();
    clip.m_LoadType = 7;
    clip.m_Channels = -3;
    clip.m_Frequency = -1;
    // NaN fails each ordered comparison, so a simple test for a negative length would let it
    // through. It has to end as 0, and so does infinity below.
    clip.m_Length = std::nanf("");
    clip.m_SubsoundIndex = -9;
    clip.CheckConsistency();
    EXPECT_EQ(clip.m_LoadType, 0);
    EXPECT_EQ(clip.m_Channels, 0);
    EXPECT_EQ(clip.m_Frequency, 0);
    EXPECT_EQ(clip.m_Length, 0.0f);
    // The lowest subsound index is -1 and not 0; other tests set it for clips whose resource is a
    // single WAV.
    EXPECT_EQ(clip.m_SubsoundIndex, -1);
    clip.m_Length = INFINITY;
    clip.CheckConsistency();
    EXPECT_EQ(clip.m_Length, 0.0f);
}

// Goes the whole way from a resource on disk to a playing channel: open the sound, read its length
// and samples, then start it with a delay.
TEST_F(AudioClipTest, AClipMakesItsSoundFromItsResourceAndPlaysIt)
{
    AudioClip& clip = NewClip();
    clip.m_Resource = SineResource("clip.wav", 0.2);
    clip.m_Channels = 1;
    clip.m_Frequency = 44100;
    clip.m_Length = 0.2f;
    clip.m_SubsoundIndex = -1;
    EXPECT_TRUE(clip.Reload());
    // Reload only starts the opening. Frames have to run until the sound is open before its length
    // and samples can be read.
    ASSERT_TRUE(FramesUntilOpened(clip.GetSound()));
    EXPECT_TRUE(clip.GetLoadState());
    // 0.2 s x 44100 Hz = 8820 samples.
    EXPECT_EQ(clip.GetSound()->GetLengthPCM(), 8820u);
    EXPECT_EQ(clip.GetSampleCount(), 8820u);
    std::vector<float> samples(100);
    ASSERT_TRUE(clip.GetData(samples.data(), 100, 0));
    // Sample 10 of a 440 Hz sine of amplitude 0.5, about 0.293.
    EXPECT_NEAR(samples[10], 0.5 * std::sin(2.0 * M_PI * 440.0 * 10 / 44100.0), 1e-3);

    // A start time is a delay on the DSP clock.
    SoundChannel channel = clip.CreateChannel(true, (uint64_t(1) << 32) + 5);
    ASSERT_TRUE(channel.IsValid());
    FMOD::Channel* kit = channel->GetFMODChannel();
    ASSERT_NE(kit, nullptr);
    uint32_t startHi = 0, startLo = 0;
    kit->getDelay(FMOD::kDelayDSPClockStart, &startHi, &startLo);
    // The start time (1 << 32) + 5 reaches the kit as two 32-bit halves, 1 and 5. A time that fits
    // in 32 bits would not show whether the upper half is passed on.
    EXPECT_EQ(startHi, 1u);
    EXPECT_EQ(startLo, 5u);
}

// The load has two halves: the loading thread schedules a job that creates the sound, and
// AwakeAfterLoad later takes over the result.
TEST_F(AudioClipTest, AThreadedLoadCreatesTheSoundOnTheBackgroundQueueAndIntegratesItAfterLoad)
{
    // The background queue has to exist before the first load call, since that call schedules a
    // job on it.
    JobSystemScope jobs;
    AudioClip& clip = NewClip();
    clip.m_Resource = SineResource("preload.wav", 0.1);
    clip.m_SubsoundIndex = -1;
    clip.AwakeAfterLoadOnLoadingThread();
    EXPECT_TRUE(clip.IsBackgroundLoadPending());
    // Completes the pending load before it returns: with no frame in between, the flag is off and
    // the handle is valid. Opening the sound still takes frames.
    clip.AwakeAfterLoad(3);
    EXPECT_FALSE(clip.IsBackgroundLoadPending());
    ASSERT_TRUE(clip.GetSound().IsValid());
    ASSERT_TRUE(FramesUntilOpened(clip.GetSound()));
    EXPECT_TRUE(clip.GetLoadState());

    // Destroying a clip whose job is still scheduled waits for it and
    // disposes of its sound.
    AudioClip& other = NewClip();
    other.m_Resource = SineResource("other.wav", 0.1);
    other.m_SubsoundIndex = -1;
    other.StartBackgroundLoad();
    // Taken off the fixture's list first, because the test destroys this clip itself.
    Forget(other);
    DestroyAndFreeObject(&other);
    // A streamed clip is not created in the background.
    AudioClip& streamed = NewClip();
    streamed.m_Resource = SineResource("streamed.wav", 1.0);
    streamed.m_LoadType = 2;
    streamed.StartBackgroundLoad();
    EXPECT_FALSE(streamed.IsBackgroundLoadPending());
}

TEST_F(AudioClipTest, AResourceThatCannotBeOpenedLogsOneErrorNamingTheClip)
{
    JobSystemScope jobs;
    AudioClip& clip = NewClip();
    clip.SetName("missing");
    // A path in the test's directory at which no file is created, with a nonzero size set below.
    clip.m_Resource.m_Source = CoreString(Path("absent.resource").c_str());
    clip.m_Resource.m_Size = 100;
    clip.m_SubsoundIndex = -1;
    // In place before the load starts, so that errors from both halves of the load are counted.
    LogCapture log;
    clip.AwakeAfterLoadOnLoadingThread();
    clip.AwakeAfterLoad(3);
    EXPECT_FALSE(clip.GetSound().IsValid());
    EXPECT_FALSE(clip.GetLoadState());
    // The job and the later integration must report the failure once between them, not once each.
    ASSERT_EQ(CountOf(log, kLogTypeError), 1);
    EXPECT_NE(AllText(log).find("'missing'"), std::string::npos);
    EXPECT_NE(AllText(log).find("absent.resource"), std::string::npos);
}

// A resource the kit cannot use, preloaded after a threaded load or opened
// when first played: one error that says why (a file that is not a sound is
// not reported as one that cannot be opened), and no play then or later.
TEST_F(AudioClipTest, AResourceThatFailsIsNamedWithItsCauseAndTheClipDoesNotPlay)
{
    JobSystemScope jobs;
    enum Kind
    {
        kMissing,
        kText,
        kNoByteRate, // a 16-bit PCM WAV whose header gives a byte rate of 0
    };
    struct Case
    {
        const char* name;
        Kind kind;
        // Chooses how the failure is met: through the two load calls, or through the first attempt
        // to play.
        bool preload;
    };
    const Case cases[] = {
        {"missing-preloaded", kMissing, true},
        {"missing-played", kMissing, false},
        {"text-preloaded", kText, true},
        {"text-played", kText, false},
        {"no-byte-rate-preloaded", kNoByteRate, true},
        {"no-byte-rate-played", kNoByteRate, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        AudioClip& clip = NewClip();
        clip.SetName(test.name);
        const std::string file = std::string(test.name) + ".wav";
        if (test.kind == kText)
            clip.m_Resource = GarbageResource(file.c_str());
        else if (test.kind == kNoByteRate)
            clip.m_Resource = ZeroByteRateResource(file.c_str());
        else
            clip.m_Resource.m_Source = CoreString(Path(file.c_str()).c_str());
        // The missing and the text case get a plausible fixed size; the WAV case keeps the size
        // its helper has set.
        if (test.kind != kNoByteRate)
            clip.m_Resource.m_Size = 4096;
        clip.m_SubsoundIndex = -1;
        clip.m_PreloadAudioData = test.preload;
        LogCapture log;
        if (test.preload)
        {
            clip.AwakeAfterLoadOnLoadingThread();
            clip.AwakeAfterLoad(3);
        }
        else
        {
            // The first play opens the sound; the kit's loader fails it a
            // few frames later.
            clip.CreateChannel(false, 0);
            // Ends after at most 5000 rounds of about 1 ms, so a sound that never fails leads to a
            // failed check below and not to a hang.
            for (int i = 0; i < 5000 && clip.GetSound().IsValid(); ++i)
            {
                Frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        EXPECT_FALSE(clip.GetSound().IsValid());
        // Playing again must be refused without a second message, which is why the errors are
        // counted after this call and one more frame.
        EXPECT_FALSE(clip.CreateChannel(false, 0).IsValid());
        Frame();
        EXPECT_FALSE(clip.GetLoadState());
        ASSERT_EQ(CountOf(log, kLogTypeError), 1) << AllText(log);
        const std::string text = AllText(log);
        const std::string clipName = std::string("The audio clip '") + test.name + "' ";
        const std::string resource = "its resource '" + Path(file.c_str()) + "'";
        // The missing file is said to be impossible to open, while the other two were opened and
        // are said to be unplayable, each with its own reason.
        const std::string expected =
            test.kind == kText      ? clipName + "cannot play " + resource + ": it is not a sound the decoders know"
            : test.kind == kMissing ? clipName + "cannot open " + resource
                                    : clipName + "cannot play " + resource + ": it is damaged";
        // For the damaged header the kit's own error text must also appear somewhere in the
        // message.
        if (test.kind == kNoByteRate)
            EXPECT_NE(text.find(FMODResultText(FMOD::kResultWavByteRate)), std::string::npos) << text;
        // Searching backward from position 0 can match only at the start, so this checks that the
        // log begins with the expected text, while more may follow.
        EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    }
}

TEST_F(AudioClipTest, UnloadingWhileTheSoundOpensWarnsOnEachCallAndStillUnloads)
{
    AudioClip& clip = NewClip();
    clip.m_Resource = SineResource("slow.wav", 2.0);
    clip.m_SubsoundIndex = -1;
    LogCapture log;
    // Two rounds, because the warning has to come again on a later unload and not just the first
    // time.
    for (int i = 0; i < 2; ++i)
    {
        clip.RequestSound();
        ASSERT_TRUE(clip.GetSound().IsValid());
        // Read before the unload releases the sound. The warning is expected only if the sound was
        // still opening at this point.
        const SoundHandleShared::LoadState state = clip.GetSound()->GetLoadState();
        clip.UnloadAudioData();
        EXPECT_FALSE(clip.GetSound().IsValid());
        if (state == SoundHandleShared::kLoading)
            EXPECT_EQ(CountOf(log, kLogTypeWarning), i + 1);
    }
    // The check in the loop is conditional, so this one makes sure that at least one round met a
    // sound that was still opening.
    EXPECT_GE(CountOf(log, kLogTypeWarning), 1);
}

TEST_F(AudioClipTest, TheMovieQueueRefusesWhatWouldFillItAndWhatIsNotThere)
{
    AudioClip& clip = NewClip();
    // The queue belongs to the legacy record, so the record has to exist first; the plain clip
    // below shows the refusal without it.
    clip.CreateLegacyData();
    std::vector<uint8_t> bytes(40000, 7);
    EXPECT_TRUE(clip.QueueAudioData(bytes.data(), 40000));
    // The 40000 bytes already queued leave no room for as many again, so the call is refused.
    EXPECT_FALSE(clip.QueueAudioData(bytes.data(), 40000));
    clip.ClearQueue();
    const uint8_t fifty[50] = {1, 2, 3};
    ASSERT_TRUE(clip.QueueAudioData(fifty, 50));
    uint8_t out[100] = {};
    // Asking for more than is queued fails and takes nothing: the two reads below still get all 50
    // bytes, 2 and then 48.
    EXPECT_FALSE(clip.GetQueuedAudioData(out, 100));
    EXPECT_TRUE(clip.GetQueuedAudioData(out, 2));
    EXPECT_EQ(out[1], 2);
    // The rest moved to the front.
    EXPECT_TRUE(clip.GetQueuedAudioData(out, 48));
    // The first read took the values 1 and 2, so the remainder starts with 3.
    EXPECT_EQ(out[0], 3);
    EXPECT_FALSE(clip.GetQueuedAudioData(out, 1));

    AudioClip& plain = NewClip();
    LogCapture log;
    EXPECT_FALSE(plain.QueueAudioData(fifty, 1));
    EXPECT_EQ(plain.GetMoviePlayback(), nullptr);
    // One error from each of the two calls on the clip without a legacy record.
    EXPECT_EQ(CountOf(log, kLogTypeError), 2);
    EXPECT_NE(AllText(log).find("Trying to call bool __thiscall AudioClip::QueueAudioData"), std::string::npos);
}

// The audio type comes from the URL's extension when none is given. Upper case is recognized and
// kept in the message, and in a.ogg?x=1.mp3 the query is ignored, so the type is ogg. Tracker
// files are refused for realtime use only.
TEST_F(AudioClipTest, DownloadedClipsAreRefusedForUnknownMpegAndRealtimeTrackerTypes)
{
    struct Case
    {
        const char* url;
        bool realtime;
        bool accepted;
        const char* text;
    };
    const Case cases[] = {
        {"http://host/a.MP3", false, false, "Streaming of 'MP3' on this platform is not supported"},
        {"http://host/a.mp3", true, false, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/song.xm", true, false, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime"},
        {"http://host/song.xm", false, true, nullptr},
        {"http://host/noext", false, false,
         "Unable to determine the audio type from the URL (http://host/noext) . Please specify the type."},
        {"http://host/a.ogg?x=1.mp3", false, true, nullptr},
    };
    for (const Case& c : cases)
    {
        AudioClip& clip = NewClip();
        MemoryDownloadStream* stream = ORVEX_NEW(MemoryDownloadStream, kMemWebRequest, 100);
        LogCapture log;
        EXPECT_EQ(clip.InitStream(stream, c.url, nullptr, c.realtime, false, FMOD::kSoundTypeUnknown), c.accepted)
            << c.url;
        if (c.text != nullptr)
            EXPECT_NE(AllText(log).find(c.text), std::string::npos) << AllText(log);
        // A refused stream still belongs to the caller, who has to destroy it; an accepted one is
        // kept by the clip.
        if (!c.accepted)
            DestroyDownloadStream(stream);
        else
        {
            // Incomplete and not streamed: no sound yet.
            EXPECT_FALSE(clip.GetSound().IsValid());
            EXPECT_FALSE(clip.GetLoadState());
            EXPECT_EQ(clip.GetLegacyData()->creationState, 3);
        }
    }
}

// Exercises the file callbacks through which the kit reads a download, with 300 of 1000 bytes
// there at first.
TEST_F(AudioClipTest, TheDownloadCallbacksReadOnlyTheBytesThatArrived)
{
    AudioClip& clip = NewClip();
    MemoryDownloadStream* stream = ORVEX_NEW(MemoryDownloadStream, kMemWebRequest, 1000);
    ASSERT_TRUE(clip.InitStream(stream, "http://host/a.wav", nullptr, false, false, FMOD::kSoundTypeUnknown));
    // The open finds the download through a sound instance of the clip.
    SoundHandle::Instance instance;
    // The user data leads back to the instance, and the instance's link leads to the clip that
    // holds the download.
    instance.m_UserData.Set(&instance);
    instance.m_Clip.Reset(clip.GetLink());
    void* userData = &instance.m_UserData;
    uint32_t size = 0;
    void* handle = nullptr;
    // With no bytes yet the answer is that the file is not ready, which is different from a failed
    // open.
    EXPECT_EQ(AudioDownloadFileOpen("", &size, &handle, &userData), FMOD::kResultNotReady);
    std::vector<uint8_t> first(300);
    // Each byte holds its own position modulo 256, so the first byte of a read tells where the
    // read began.
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<uint8_t>(i);
    stream->Append(first.data(), first.size());
    ASSERT_EQ(AudioDownloadFileOpen("", &size, &handle, &userData), FMOD::kResultOK);
    // The size reported is the announced total of 1000, not the 300 bytes that have arrived.
    EXPECT_EQ(size, 1000u);
    uint8_t buffer[512];
    uint32_t read = 0;
    EXPECT_EQ(AudioDownloadFileRead(handle, buffer, 200, &read, nullptr), FMOD::kResultOK);
    EXPECT_EQ(read, 200u);
    // After the first 200 bytes only 100 are left. They are delivered, and the end-of-file result
    // comes together with the count of 100.
    EXPECT_EQ(AudioDownloadFileRead(handle, buffer, 200, &read, nullptr), FMOD::kResultFileEOF);
    EXPECT_EQ(read, 100u);
    EXPECT_EQ(buffer[0], 200);
    // Position 301 lies past the arrived bytes and is refused; 300, right behind the last one, is
    // allowed, and the next read continues there.
    EXPECT_EQ(AudioDownloadFileSeek(handle, 301, nullptr), FMOD::kResultFileCouldNotSeek);
    EXPECT_EQ(AudioDownloadFileSeek(handle, 300, nullptr), FMOD::kResultOK);
    EXPECT_EQ(AudioDownloadFileSeek(nullptr, 0, nullptr), FMOD::kResultInvalidParam);
    // The open handle keeps the download alive after the clip let it go.
    clip.ReleaseSound();
    // These ten bytes land at 300 to 309, just where the handle was left, so the read below
    // succeeds in full.
    stream->Append(first.data(), 10);
    EXPECT_EQ(AudioDownloadFileRead(handle, buffer, 10, &read, nullptr), FMOD::kResultOK);
    EXPECT_EQ(AudioDownloadFileClose(handle, nullptr), FMOD::kResultOK);
    instance.m_Clip.Reset(nullptr);
}

// The managed reader's stand-in: a ramp by position, counting its calls.
struct ScriptReader
{
    // Static functions, because the hooks take plain function pointers. The counter runs on from
    // call to call, so the n-th float is n x 0.001 however the kit divides its requests.
    static bool Read(Object*, void*, float* data, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            data[i] = static_cast<float>(next++) * 0.001f;
        ++calls;
        return true;
    }
    static bool SetPosition(Object*, void*, int32_t position)
    {
        lastPosition = position;
        return true;
    }
    // Shared by the whole process, so a test has to reset the counters before it uses the reader.
    static inline uint32_t next = 0;
    static inline int calls = 0;
    static inline int32_t lastPosition = -1;
};

TEST_F(AudioClipTest, AScriptClipDescribesItsLengthAndIsFilledByTheReader)
{
    AudioScriptHooks hooks;
    hooks.invokeClipPCMReader = &ScriptReader::Read;
    hooks.invokeClipSetPosition = &ScriptReader::SetPosition;
    // Installed before the clip is made, because making the script clip already calls the reader.
    SetAudioScriptHooks(&hooks);
    ScriptReader::next = 0;
    ScriptReader::calls = 0;
    AudioClip& sample = NewClip();
    ASSERT_TRUE(sample.InitScriptClip("generated", 44100, 2, 44100, false));
    ASSERT_TRUE(sample.GetSound().IsValid());
    // 44100 samples x 2 channels x 4 bytes were described.
    EXPECT_EQ(sample.GetSound()->GetLengthPCM(), 44100u);
    EXPECT_EQ(sample.GetChannelCount(), 2);
    EXPECT_EQ(sample.GetSampleCount(), 44100u);
    EXPECT_STREQ(sample.GetName(), "generated");
    // The reader has run by now although nothing was played: the clip is filled while its sound is
    // created.
    EXPECT_GT(ScriptReader::calls, 0);
    std::vector<float> frames(4);
    ASSERT_TRUE(sample.GetData(frames.data(), 2, 0));
    // The count of 2 means samples per channel, so two channels fill four floats. The last is the
    // fourth value of the ramp, 3 x 0.001.
    EXPECT_FLOAT_EQ(frames[3], 0.003f);

    // A clip without a legacy record refuses the callbacks.
    AudioClip& plain = NewClip();
    SoundHandle::Instance instance;
    instance.m_UserData.Set(&instance);
    instance.m_Clip.Reset(plain.GetLink());
    LogCapture log;
    EXPECT_EQ(plain.CreateSound().IsValid(), false);
    instance.m_Clip.Reset(nullptr);
    // Without a sound each callback gives its own error code and leaves the buffer unused: end of
    // file for reading, no seek for the position, not found for the movie.
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(nullptr, frames.data(), 16), FMOD::kResultFileEOF);
    EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(nullptr, 0, 0, 0), FMOD::kResultFileCouldNotSeek);
    EXPECT_EQ(AudioClip::moviepcmread(nullptr, frames.data(), 16), FMOD::kResultFileNotFound);
}

TEST_F(AudioClipTest, TheModuleMakesClipsOfDownloadsAndAnswersStreamability)
{
    // Connects the audio module's interface, which the rest of this test goes through.
    InstallAudioWiring();
    AudioModuleInterface* audio = GetAudioModuleInterface();
    // Answered from the URL alone, without a stream: ogg can be streamed, mp3 cannot, and a URL
    // without an extension counts as not streamable.
    EXPECT_TRUE(audio->IsAudioTypeStreamable("http://h/a.ogg"));
    EXPECT_FALSE(audio->IsAudioTypeStreamable("http://h/a.mp3"));
    EXPECT_FALSE(audio->IsAudioTypeStreamable("http://h/a"));
    MemoryDownloadStream* refused = ORVEX_NEW(MemoryDownloadStream, kMemWebRequest, 10);
    LogCapture log;
    EXPECT_EQ(audio->CreateAudioClipFromStream(refused, "http://h/a.mp3", false, false, 0), nullptr);
    MemoryDownloadStream* stream = ORVEX_NEW(MemoryDownloadStream, kMemWebRequest, 10);
    Object* made = audio->CreateAudioClipFromStream(stream, "http://h/a.wav", true, false, 0);
    ASSERT_NE(made, nullptr);
    AudioClip* clip = static_cast<AudioClip*>(made);
    // The true passed above ends up in this flag.
    EXPECT_TRUE(clip->m_Legacy3D);
    EXPECT_EQ(clip->GetLegacyData()->stream, stream);
    // This clip was made by the module and is not on the fixture's list, so the test has to
    // destroy it.
    DestroyAndFreeObject(clip);
    // Taken out again so that later tests start without the module; the next one depends on that
    // for its first check.
    UninstallAudioWiring();
}

TEST_F(AudioClipTest, ADownloadedClipReadsTheHandlersStreamAndNeedsTheModule)
{
    const std::string bytes(64, 'w');
    DownloadHandlerAudioClip* handler = DownloadHandlerAudioClip::Create(CoreString("http://h/a.wav"), 0);
    handler->ReceiveContentLength(64);
    EXPECT_EQ(handler->ReceiveData(bytes.data(), bytes.size()), 64u);
    handler->CompleteContent();
    // The download is complete, but without the audio module no clip can be made. The failure is
    // not remembered: the same call succeeds once the module is installed.
    EXPECT_EQ(handler->GetAudioClip(), nullptr);
    InstallAudioWiring();
    Object* made = handler->GetAudioClip();
    ASSERT_NE(made, nullptr);
    // The handler makes the clip once and then returns the same object.
    EXPECT_EQ(handler->GetAudioClip(), made);
    DownloadStream* stream = static_cast<AudioClip*>(made)->GetLegacyData()->stream;
    ASSERT_NE(stream, nullptr);
    // The lock is held while the state, the size and the bytes are read, so they belong together.
    stream->Lock();
    EXPECT_TRUE(stream->IsComplete());
    EXPECT_EQ(stream->GetTotalSize(), 64u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->GetData()), stream->GetBytesSoFar()), bytes);
    stream->Unlock();
    // The clip is an object of its own that the test destroys, while the handler is given back
    // through Release.
    DestroyAndFreeObject(made);
    handler->Release();
    UninstallAudioWiring();
}
} // namespace
