// The media kit's AVI reader and the platform media back end over fuzzed
// files. The first byte picks the request (bit 0: alpha mode 3, the YV12
// output with half the coded width; else mode 0, RGB32), the next four the
// frame to seek to; the rest is the file, held in the engine's memory file
// system and opened by path like any local file. Whatever the bytes: the
// open answers, and an opened media decodes up to ten frames as RGBA and as
// planes, seeks, rewinds, takes audio from every track and closes; a closed
// media decodes nothing.

#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Video/Platform/WindowsVideoMedia.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tools/avi-writer/AviWriter.h"

namespace
{
constexpr const char* kPath = "mem:/fuzz.avi";
// Frames above this many pixels are not given images (the seeds are small).
constexpr uint64_t kMaxPixels = 1u << 20;

bool Store(const std::vector<uint8_t>& bytes)
{
    FileAccessor file;
    uint64_t written = 0;
    return file.Open(kPath, kFileOpenWrite) && (bytes.empty() || file.Write(bytes.size(), bytes.data(), &written)) &&
           file.Close();
}

void Exercise(WindowsVideoMedia& media, int64_t seekFrame)
{
    uint32_t width, height;
    media.GetInfo()->GetSize(width, height);
    const bool images = width != 0 && height != 0 && uint64_t(width) * height <= kMaxPixels;
    if (images)
    {
        Image rgba(int32_t(width), int32_t(height), kTexFormatRGBA32);
        // The plane copy covers the coded width (twice the reported one for
        // the split alpha).
        const int32_t coded = int32_t(width) * 2;
        Image y(coded, int32_t(height), kTexFormatAlpha8);
        Image cb(coded / 2, int32_t(height + 1) / 2, kTexFormatAlpha8);
        Image cr(coded / 2, int32_t(height + 1) / 2, kTexFormatAlpha8);
        for (int i = 0; i < 10; ++i)
        {
            VideoFrameInfo info;
            if (!media.DecodeRGBA(rgba, &info))
                break;
            FUZZ_CHECK(info.frame >= -1);
        }
        for (int i = 0; i < 10; ++i)
        {
            VideoFrameInfo info;
            if (!media.DecodePlanes(&y, &cb, &cr, &info))
                break;
        }
        (void)media.SeekToFrameAndDecode(seekFrame, rgba);
    }
    (void)media.SeekToFrame(seekFrame);
    FUZZ_CHECK(!media.SkipFrames(2));
    (void)media.Rewind();
    dynamic_array<float> samples(kMemVideo);
    const uint16_t tracks = media.GetInfo()->GetAudioTrackCount();
    for (uint16_t track = 0; track < tracks && track < 4; ++track)
    {
        media.SetAudioTrackEnabled(track, true);
        samples.clear();
        (void)media.TakeAudioSamples(track, samples);
    }
    if (images)
    {
        Image rgba(int32_t(width), int32_t(height), kTexFormatRGBA32);
        for (int i = 0; i < 3; ++i)
            if (!media.DecodeNextInto(rgba))
                break;
        for (uint16_t track = 0; track < tracks && track < 4; ++track)
        {
            samples.clear();
            (void)media.TakeAudioSamples(track, samples);
        }
    }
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
    request.SetAlphaMode((flags & 1) != 0 ? kVideoAlphaSplit : kVideoAlphaNone);
    WindowsVideoMedia media;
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

// avi_reader: request byte and seek frame, then a writer output of each
// option that changes the reading (row order, YV12, audio forms, the index,
// the seek and duration flags).
void SeedAviReader(const std::filesystem::path& folder)
{
    struct Seed
    {
        const char* name;
        uint8_t flags;
        int32_t seek;
        AviWriterOptions options;
    };
    AviWriterOptions plain;
    plain.width = 32;
    plain.height = 16;
    plain.frameCount = 12;
    AviWriterOptions topDown = plain;
    topDown.topDown = true;
    AviWriterOptions yv12 = plain;
    yv12.yv12 = true;
    yv12.height = 18;
    AviWriterOptions audio = plain;
    audio.audio = {{false, 2, 8000, false}, {true, 1, 11025, true}};
    AviWriterOptions noIndex = audio;
    noIndex.writeIndex = false;
    AviWriterOptions unseekable = plain;
    unseekable.unseekable = true;
    AviWriterOptions noDuration = plain;
    noDuration.noDuration = true;
    const Seed seeds[] = {
        {"plain", 0, 9, plain},          {"top-down", 0, 5, topDown},      {"yv12-split", 1, 7, yv12},
        {"yv12-rgb", 0, 3, yv12},        {"audio", 0, 10, audio},          {"no-index", 1, 4, noIndex},
        {"unseekable", 0, 8, unseekable}, {"no-duration", 0, 2, noDuration},
    };
    for (const Seed& seed : seeds)
    {
        std::vector<uint8_t> bytes(1, seed.flags);
        FuzzAppendValues(bytes, std::vector<int32_t>{seed.seek});
        const std::vector<uint8_t> file = WriteAvi(seed.options);
        bytes.insert(bytes.end(), file.begin(), file.end());
        FuzzSeed(folder, "avi_reader", seed.name, bytes);
    }
}
FUZZ_SEEDS(SeedAviReader)
