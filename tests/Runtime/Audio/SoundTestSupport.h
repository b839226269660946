#pragma once

// The sound-layer suites' fixture: a started audio manager on the kit in
// step mode, its sound manager driven through the tracing wrapper of the
// kit (KitTracer.h), a clip class of the tests, clips written by libsndfile
// at test time, and a channel owner that records what it is told.

#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AudioTestSupport.h"
#include "KitTracer.h"
#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/ClassDeclaration.h"
#include "Support/Scratch.h"

namespace soundtest
{
// A clip that counts what the sound layer asks of it.
class TestClip : public SampleClip
{
public:
    TestClip(MemoryLabel label, ObjectCreationMode mode) : SampleClip(label, mode) {}
    ORVEX_DECLARE_CLASS(TestClip, SampleClip)

    void OnStreamEnded(const SoundHandle& handle) override
    {
        ++streamEnded;
        lastEnded = handle.GetLink();
    }
    void UnloadAudioData() override { ++unloaded; }
    bool HasStaleBackgroundRead() const override { return staleRead; }

    bool staleRead = false;
    int streamEnded = 0;
    int unloaded = 0;
    SoundLink* lastEnded = nullptr;
};

struct RecordingOwner : SoundChannelOwner
{
    void OnChannelFinished(SoundLink*) override { log += "finished;"; }
    void OnDSPActivity(bool active) override { log += active ? "active;" : "inactive;"; }
    void OnStreamEnded() override { log += "stream-ended;"; }
    std::string log;
};

// A sine of 440 Hz at amplitude 0.5 as 16-bit WAV or Ogg Vorbis.
inline bool WriteSineFile(const std::string& path, bool ogg, double seconds, int channels = 1, int rate = 44100)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = ogg ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / rate));
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    return true;
}

constexpr uint32_t kBlocking = FMOD::kModeCreateSample | FMOD::kMode2D;
constexpr uint32_t kNonBlocking = FMOD::kModeCreateSample | FMOD::kMode2D | FMOD::kModeNonBlocking;

class SoundLayerFixture : public audiotest::AudioFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override { TestClip::RegisterClass(registry); }

    void SetUp() override
    {
        AudioFixture::SetUp();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        m_Folder = testsupport::MakeScratchFolder("sound-layer");
        audio = &StartManager();
        sounds = GetSoundManager();
        ASSERT_NE(sounds, nullptr);
        tracer = std::make_unique<TracingSystem>(audio->GetFMODSystem(), trace);
        sounds->SetFMODSystem(tracer.get());
    }
    void TearDown() override
    {
        if (sounds != nullptr)
            sounds->SetFMODSystem(audio->GetFMODSystem());
        for (TestClip* clip : m_Clips)
            DestroyAndFreeObject(clip);
        m_Clips.clear();
        AudioFixture::TearDown();
        testsupport::RemoveTree(m_Folder);
    }

    std::string Path(const char* name) const { return m_Folder + "/" + name; }
    // A WAV (or Ogg) sine file of the folder, the whole file as the span.
    StreamedResource SineResource(const char* name, double seconds = 0.1, bool ogg = false)
    {
        StreamedResource resource;
        resource.m_Source = CoreString(Path(name).c_str());
        EXPECT_TRUE(WriteSineFile(Path(name), ogg, seconds));
        struct stat info = {};
        stat(Path(name).c_str(), &info);
        resource.m_Size = static_cast<uint64_t>(info.st_size);
        return resource;
    }
    // A WAV sine file whose header gives a byte rate of 0 (its fields
    // otherwise intact).
    StreamedResource ZeroByteRateResource(const char* name)
    {
        StreamedResource resource = SineResource(name);
        FILE* file = std::fopen(Path(name).c_str(), "r+b");
        char head[16] = {};
        EXPECT_EQ(std::fread(head, 1, sizeof(head), file), sizeof(head));
        EXPECT_EQ(std::memcmp(head + 12, "fmt ", 4), 0);
        const uint32_t zero = 0;
        std::fseek(file, 12 + 8 + 8, SEEK_SET);
        std::fwrite(&zero, 4, 1, file);
        std::fclose(file);
        return resource;
    }
    StreamedResource GarbageResource(const char* name)
    {
        StreamedResource resource;
        resource.m_Source = CoreString(Path(name).c_str());
        std::vector<uint8_t> bytes(4096, 0x5A);
        FILE* file = std::fopen(Path(name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return resource;
    }
    TestClip& MakeClip()
    {
        TestClip* clip = static_cast<TestClip*>(
            Object::Produce(&TestClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Clips.push_back(clip);
        return *clip;
    }

    // One frame of the sound layer, then the kit's update (channel
    // callbacks).
    void Frame()
    {
        sounds->Update();
        audio->GetFMODSystem()->update();
    }
    // Frames until the handle's sound has left the loading states (the
    // kit's loader runs on its own thread); false after 5 s.
    bool FramesUntilOpened(const SoundHandle& handle)
    {
        for (int i = 0; i < 5000; ++i)
        {
            SoundHandle::Instance* instance = handle.GetInstance();
            if (instance == nullptr || (instance->m_LoadState != SoundHandleShared::kLoading &&
                                        instance->m_LoadState != SoundHandleShared::kLoadingSubSound))
                return true;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // A loaded sound made from a sine file.
    SoundHandle LoadedSine(const char* name, uint32_t flags = 0, SampleClip* clip = nullptr, double seconds = 0.1,
                           uint32_t mode = kBlocking)
    {
        SoundHandle handle = sounds->GetHandle(SineResource(name, seconds), -1, mode, flags, clip, false);
        EXPECT_TRUE(FramesUntilOpened(handle));
        EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded);
        return handle;
    }
    // The kit description of an open-user sound of the format.
    static FMOD::CreateSoundInfo UserSoundInfo(FMOD::SampleFormat format, int32_t channels, uint32_t frames,
                                               int32_t frequency = 44100)
    {
        FMOD::CreateSoundInfo info = {};
        info.size = sizeof(info);
        info.numChannels = channels;
        info.defaultFrequency = frequency;
        info.format = format;
        info.length = frames * static_cast<uint32_t>(channels) * static_cast<uint32_t>(FMOD::SampleFormatBytes(format));
        return info;
    }
    // An open-user sample of the format (silent until written).
    SoundHandle UserSample(FMOD::SampleFormat format, int32_t channels, uint32_t frames, uint32_t flags = 0)
    {
        FMOD::CreateSoundInfo info = UserSoundInfo(format, channels, frames);
        SoundHandle handle;
        EXPECT_EQ(sounds->CreateSoundInternal(nullptr, FMOD::kModeOpenUser | FMOD::kModeCreateSample, &info, handle,
                                              flags, nullptr),
                  FMOD::kResultOK);
        return handle;
    }

    AudioManager* audio = nullptr;
    SoundManager* sounds = nullptr;
    KitTrace trace;
    std::unique_ptr<TracingSystem> tracer;

private:
    std::string m_Folder;
    std::vector<TestClip*> m_Clips;
};
} // namespace soundtest
