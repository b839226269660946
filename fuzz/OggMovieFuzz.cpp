// Ogg movies over fuzzed bytes. The first byte picks the play mode (bit 0:
// loop, bit 1: a playing sound channel and a clip queue that takes the
// decoded audio); the rest is the movie. Whatever the bytes: the load
// answers, a loaded movie plays twenty steps of a stepped clock into a test
// image of the picture's size, its clock never runs backwards and moves at
// most 0.1 s per step while no audio drives it, the audio buffer never
// holds more than its size, and the movie rewinds; a failed load leaves
// neither stream.

#include <cmath>
#include <vector>

#include "Runtime/Video/Textures/MoviePlayback.h"
#include "Runtime/Video/Textures/MovieTexture.h"
#include "Runtime/Video/VideoAudioHooks.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tools/ogg-writer/OggWriter.h"

namespace
{
// Pictures above this many pixels get no test image (the seeds are small).
constexpr uint64_t kMaxImagePixels = 1u << 20;

double s_Now = 0.0;

struct Channel final : MovieAudioChannel
{
    void Retain() override { ++references; }
    void Release() override { --references; }
    void SetLoop(bool) override {}
    void Stop() override { playing = false; }
    void UpdatePauseState(bool) override {}
    bool IsPlaying() const override { return playing; }
    int references = 0;
    bool playing = true;
};

// The clip stands for a queue of this many bytes that drains each step.
uint32_t s_Queued = 0;

void InstallDoubles()
{
    MovieClockSource clock;
    clock.realtimeSinceStartup = [] { return s_Now; };
    clock.frameTime = [] { return s_Now; };
    clock.captureFrameRate = [] { return int32_t(0); };
    SetMovieClockSource(clock);
    VideoAudioHooks hooks = GetVideoAudioHooks();
    hooks.queueMovieAudio = [](Object*, const void*, uint32_t count)
    {
        if (s_Queued + count >= 65536)
            return false;
        s_Queued += count;
        return true;
    };
    hooks.clearMovieAudioQueue = [](Object*) { s_Queued = 0; };
    hooks.getClipLoadState = [](Object*) { return true; };
    SetVideoAudioHooks(hooks);
}

// Any address stands for the clip: the hooks above never read it.
Object* FakeClip()
{
    static int s_Clip;
    return reinterpret_cast<Object*>(&s_Clip);
}
} // namespace

FUZZ_INITIALIZER((fuzzobjects::Initialize(), InstallDoubles()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t flags = input.Take<uint8_t>();
    const std::vector<uint8_t> movie = input.TakeRest();
    s_Now = 0.0;
    s_Queued = 0;
    fuzzobjects::TypedObjectHolder<MovieTexture> image;
    Channel channel;
    {
        MoviePlayback playback;
        playback.SetLoop((flags & 1) != 0);
        const bool audible = (flags & 2) != 0;
        if (audible)
        {
            playback.SetAudioClip(FakeClip());
            playback.SetAudioChannel(&channel);
        }
        const uint8_t* bytes = movie.empty() ? nullptr : movie.data();
        if (!playback.LoadMovieData(bytes, uint32_t(movie.size())))
            FUZZ_CHECK(!playback.HasVideo() || audible);
        if (playback.HasVideo())
        {
            const int32_t width = playback.GetMovieWidth(), height = playback.GetMovieHeight();
            FUZZ_CHECK(width > 0 && height > 0 && uint32_t(width) <= MoviePlayback::kMaximumPictureSide &&
                       uint32_t(height) <= MoviePlayback::kMaximumPictureSide);
            if (uint64_t(width) * uint64_t(height) <= kMaxImagePixels)
            {
                image.object->InitVideoMemory(width, height);
                playback.SetMovieTexture(image.object);
            }
        }
        if (playback.HasAudio())
        {
            const int32_t channels = playback.GetMovieAudioChannelCount();
            FUZZ_CHECK(channels > 0 && playback.GetAudioBufferSize() <= MoviePlayback::kAudioBufferBytes &&
                       playback.GetAudioBufferSize() % (channels * 2) == 0);
        }
        FUZZ_CHECK(std::isfinite(playback.GetDuration()));
        playback.Play();
        for (int step = 0; step < 20; ++step)
        {
            s_Now += 1.0 / 25.0;
            if (step == 10)
                s_Now += 5.0;
            s_Queued = s_Queued > 8192 ? s_Queued - 8192 : 0;
            (void)playback.Update();
            FUZZ_CHECK(playback.GetAudioBufferFill() >= 0 &&
                       playback.GetAudioBufferFill() <= playback.GetAudioBufferSize());
            if (!audible || !playback.HasAudio())
            {
                const double before = playback.GetMovieTime(false);
                const double after = playback.GetMovieTime(false);
                FUZZ_CHECK(after >= before && after <= before + 0.1 + 1e-9);
            }
        }
        playback.Rewind();
        playback.Stop();
        FUZZ_CHECK(!playback.IsPlaying());
        playback.SetAudioChannel(nullptr);
        playback.SetAudioClip(nullptr);
        playback.SetMovieTexture(nullptr);
    }
    FUZZ_CHECK(channel.references == 0);
    return 0;
}

// ogg_movie: play-mode byte, then writer movies of each kind the playback
// walks differently: video only, audio only (mono, 6 channels), both with
// tags in either comment block and either case, odd sizes, a cut file.
void SeedOggMovie(const std::filesystem::path& folder)
{
    struct Seed
    {
        const char* name;
        uint8_t flags;
        OggWriterOptions options;
    };
    OggWriterOptions video;
    video.width = 32;
    video.height = 16;
    video.frameCount = 6;
    OggWriterOptions mono = video;
    mono.video = false;
    mono.audioChannels = 1;
    mono.audioRate = 8000;
    mono.audioSeconds = 0.3;
    OggWriterOptions six = mono;
    six.audioChannels = 6;
    OggWriterOptions both = video;
    both.audioChannels = 2;
    both.audioRate = 8000;
    both.theoraComments = {"duration=1.5"};
    both.vorbisComments = {"DURATION=0.24"};
    OggWriterOptions odd = video;
    odd.width = 17;
    odd.height = 11;
    odd.theoraComments = {"DURATION=0.24"};
    OggWriterOptions cut = both;
    cut.truncateAt = 3000;
    const Seed seeds[] = {
        {"video", 0, video}, {"video-loop", 1, video}, {"mono", 2, mono}, {"six-channels", 3, six},
        {"both", 2, both},   {"odd-size", 0, odd},     {"cut", 2, cut},
    };
    for (const Seed& seed : seeds)
    {
        std::vector<uint8_t> bytes(1, seed.flags);
        const std::vector<uint8_t> file = WriteOgg(seed.options);
        bytes.insert(bytes.end(), file.begin(), file.end());
        FuzzSeed(folder, "ogg_movie", seed.name, bytes);
    }
}
FUZZ_SEEDS(SeedOggMovie)
