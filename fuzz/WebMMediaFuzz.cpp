// WebM media over fuzzed files. The first byte picks the request (bit 0: an
// alpha plane wanted, bit 1: side-by-side alpha wanted), the next four the
// frame to seek to; the rest is the file, held in the engine's memory file
// system and opened by path like any local file. Whatever the bytes: the
// open answers, and an opened media decodes up to ten frames as RGBA and as
// planes with frame indices counting up from 0, seeks, rewinds to frame 0
// and closes; a closed media decodes nothing.

#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Video/WebM/WebMVideoMedia.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tools/webm-writer/WebMWriter.h"

namespace
{
constexpr const char* kPath = "mem:/fuzz.webm";
// Frames above this many pixels are not given images (the seeds are small).
constexpr uint64_t kMaxPixels = 1u << 20;

bool Store(const std::vector<uint8_t>& bytes)
{
    FileAccessor file;
    uint64_t written = 0;
    return file.Open(kPath, kFileOpenWrite) && (bytes.empty() || file.Write(bytes.size(), bytes.data(), &written)) &&
           file.Close();
}

void Exercise(WebMVideoMedia& media, int64_t seekFrame)
{
    uint32_t width, height;
    media.GetInfo()->GetSize(width, height);
    const bool images = width != 0 && height != 0 && uint64_t(width) * height <= kMaxPixels;
    if (images)
    {
        Image rgba(int32_t(width), int32_t(height), kTexFormatRGBA32);
        const int32_t coded = int32_t(width) * 2;
        Image y(coded * 2, int32_t(height), kTexFormatAlpha8);
        Image cb(coded, int32_t(height + 1) / 2, kTexFormatAlpha8);
        Image cr(coded, int32_t(height + 1) / 2, kTexFormatAlpha8);
        int64_t expected = 0;
        for (int i = 0; i < 10; ++i)
        {
            VideoFrameInfo info;
            if (!media.DecodeRGBA(rgba, &info))
                break;
            FUZZ_CHECK(info.frame == expected++);
        }
        for (int i = 0; i < 10; ++i)
        {
            VideoFrameInfo info;
            if (!media.DecodePlanes(&y, &cb, &cr, &info))
                break;
            FUZZ_CHECK(info.frame == expected++);
        }
    }
    const bool sought = media.SeekToFrame(seekFrame);
    FUZZ_CHECK(!sought || (seekFrame >= 0 && uint64_t(seekFrame) < media.GetFrameCount()));
    (void)media.SkipFrames(2);
    FUZZ_CHECK(media.Rewind());
    if (images)
    {
        Image y(int32_t(width) * 4, int32_t(height), kTexFormatAlpha8);
        Image cb(int32_t(width) * 2, int32_t(height + 1) / 2, kTexFormatAlpha8);
        Image cr(int32_t(width) * 2, int32_t(height + 1) / 2, kTexFormatAlpha8);
        VideoFrameInfo info;
        if (media.DecodePlanes(&y, &cb, &cr, &info))
            FUZZ_CHECK(info.frame == 0);
    }
    dynamic_array<float> samples(kMemVideo);
    for (uint16_t track = 0; track < media.GetInfo()->GetAudioTrackCount() && track < 4; ++track)
        (void)media.TakeAudioSamples(track, samples);
}
} // namespace

FUZZ_INITIALIZER((FuzzInitialize(), CreateFileSystem(), GetFileSystem()->AcquireMemoryFileSystem()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t flags = input.Take<uint8_t>();
    const int64_t seekFrame = input.Take<int32_t>();
    if (!Store(input.TakeRest()))
        FuzzFail(__FILE__, __LINE__, "the memory file cannot be written");
    VideoMediaInfo request;
    request.SetAlphaMode((flags & 2) != 0 ? kVideoAlphaSplit : (flags & 1) != 0 ? kVideoAlphaPlane : kVideoAlphaNone);
    WebMVideoMedia media;
    if (media.Open(kPath, kVideoMediaOpenRead, &request))
    {
        Exercise(media, seekFrame);
        media.Close();
    }
    FUZZ_CHECK(!media.IsOpen());
    Image rgba(8, 8, kTexFormatRGBA32);
    VideoFrameInfo info;
    FUZZ_CHECK(!media.DecodeRGBA(rgba, &info));
    FUZZ_CHECK(!media.SeekToFrame(0));
    return 0;
}

// webm_media: request byte and seek frame, then a writer output of each
// option that changes the walk (cues or none, alpha, audio tracks, the
// rate's three sources).
void SeedWebMMedia(const std::filesystem::path& folder)
{
    struct Seed
    {
        const char* name;
        uint8_t flags;
        int32_t seek;
        WebMWriterOptions options;
    };
    WebMWriterOptions plain;
    plain.width = 32;
    plain.height = 16;
    plain.frameCount = 12;
    plain.clusterFrames = 4;
    WebMWriterOptions noCues = plain;
    noCues.writeCues = false;
    WebMWriterOptions alpha = plain;
    alpha.alpha = true;
    WebMWriterOptions audio = plain;
    audio.vorbisChannels = 2;
    audio.vorbisRate = 8000;
    audio.opusTrack = true;
    WebMWriterOptions measured = plain;
    measured.writeFrameRate = false;
    WebMWriterOptions defaultDuration = plain;
    defaultDuration.writeFrameRate = false;
    defaultDuration.writeDefaultDuration = true;
    const Seed seeds[] = {
        {"plain", 0, 9, plain},          {"no-cues", 0, 5, noCues},        {"alpha", 1, 7, alpha},
        {"split-alpha", 2, 3, plain},    {"audio", 0, 10, audio},          {"measured-rate", 0, 2, measured},
        {"default-duration", 0, 11, defaultDuration},
    };
    for (const Seed& seed : seeds)
    {
        std::vector<uint8_t> bytes(1, seed.flags);
        FuzzAppendValues(bytes, std::vector<int32_t>{seed.seek});
        const std::vector<uint8_t> file = WriteWebM(seed.options);
        bytes.insert(bytes.end(), file.begin(), file.end());
        FuzzSeed(folder, "webm_media", seed.name, bytes);
    }
}
FUZZ_SEEDS(SeedWebMMedia)
