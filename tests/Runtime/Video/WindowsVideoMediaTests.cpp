// The platform media back end over the media kit and the AVI writer's files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Video/Platform/MediaFoundationSupport.h"
#include "Runtime/Video/Platform/WindowsVideoMedia.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"
#include "tools/avi-writer/AviWriter.h"

namespace
{
// Tests WindowsVideoMedia on clips that the AVI writer generates into a scratch folder, so
// expected pixels, planes and audio samples can be recomputed from position and frame index.
// Decoded images are bottom-up: picture row y is found in image row height - 1 - y. Decoding,
// seeking and audio share one read position in the media, which makes the order of calls within a
// test significant. The kit also keeps state for the whole process, namely its list of recorded
// calls and the platform start, which tests empty or restore.
class WindowsMediaTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        m_Folder = testsupport::MakeScratchFolder("mfmedia");
        MFKitTakeCalls();
    }
    void TearDown() override { testsupport::RemoveTree(m_Folder); }

    // Writes the bytes under the scratch folder and returns the path; a second save under the same
    // name replaces the first. An empty vector still creates the file, which the empty range case
    // needs.
    std::string Save(const std::vector<uint8_t>& bytes, const char* name = "clip.avi")
    {
        const std::string path = m_Folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        // Closing flushes the data, so the file is complete before a test opens it by path.
        std::fclose(file);
        return path;
    }
    std::string Write(const AviWriterOptions& options, const char* name = "clip.avi")
    {
        return Save(WriteAvi(options), name);
    }
    // A request that fixes the alpha mode and leaves everything else at its default.
    static VideoMediaInfo Request(int32_t alphaMode)
    {
        VideoMediaInfo request;
        request.SetAlphaMode(alphaMode);
        return request;
    }

    std::string m_Folder;
};

// A message as the log's listeners receive it (followed by a blank line).
std::string Logged(const std::string& text)
{
    return text + "\n\n";
}

// The frame index the RGBA pattern spells (blue of the picture's top-left
// pixel, which the bottom-up image keeps in its last row).
int FrameOf(const Image& image)
{
    // The result comes from a single byte, so it can tell frames 0 to 255 apart.
    return image.GetRow(image.GetHeight() - 1)[2];
}

// RGBA of the picture's pixel (x, y from the top) as the back end writes it.
void ExpectPicture(const Image& image, int32_t frame, const char* what)
{
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x)
        {
            uint8_t p[4];
            AviPatternRGB(x, y, frame, p);
            const uint8_t* got = image.GetRow(image.GetHeight() - 1 - y) + x * 4;
            // The pattern function fills blue, green, red while the image holds red, green, blue,
            // alpha, hence the crossed indices.
            ASSERT_TRUE(got[0] == p[2] && got[1] == p[1] && got[2] == p[0] && got[3] == 255)
                << what << " at " << x << "," << y;
        }
}

TEST_F(WindowsMediaTest, WholeFilesOpenByURLAndRangesThroughTheByteStreamAndResolver)
{
    AviWriterOptions options;
    const std::vector<uint8_t> clip = WriteAvi(options);
    const std::string whole = Save(clip);
    // The clip sits between 100 filler bytes in front and 50 behind, so a wrong offset or a read
    // outside the range meets 0xEE instead of clip data.
    std::vector<uint8_t> resource(100, 0xEE);
    resource.insert(resource.end(), clip.begin(), clip.end());
    resource.insert(resource.end(), 50, 0xEE);
    const std::string packed = Save(resource, "data.resource");
    struct Case
    {
        std::string path;
        uint64_t offset, size;
        std::vector<std::string> calls;
    };
    // A range that covers the file exactly is treated like no range at all and opens by URL. Only
    // a true part of a file needs the byte stream and the resolver.
    const Case cases[] = {
        {whole, 0, 0, {"MFCreateAttributes", "MFCreateSourceReaderFromURL"}},
        {whole, 0, clip.size(), {"MFCreateAttributes", "MFCreateSourceReaderFromURL"}},
        {packed, 100, clip.size(),
         {"MFCreateAttributes", "MFCreateSourceResolver", "MFCreateAsyncResult", "MFCreateSourceReaderFromMediaSource"}},
    };
    for (const Case& c : cases)
    {
        WindowsVideoMedia media;
        // Empties the record, so the list taken after Open holds the calls of this open alone.
        MFKitTakeCalls();
        ASSERT_TRUE(media.Open(c.path.c_str(), "clip.avi", c.offset, c.size, kVideoMediaOpenRead, nullptr)) << c.path;
        std::vector<std::string> calls = MFKitTakeCalls();
        // Up to the reader's creation; the byte stream reads are synchronous
        // (BeginRead makes no asynchronous result unless used).
        calls.erase(std::remove(calls.begin(), calls.end(), "MFCreateAsyncResult"), calls.end());
        std::vector<std::string> expected = c.calls;
        expected.erase(std::remove(expected.begin(), expected.end(), "MFCreateAsyncResult"), expected.end());
        // Compares only the leading calls, as the open may go on to make others once the reader
        // exists.
        calls.resize(std::min(calls.size(), expected.size()));
        EXPECT_EQ(calls, expected) << c.path;
        Image image(32, 16, kTexFormatRGBA32);
        VideoFrameInfo info;
        ASSERT_TRUE(media.DecodeRGBA(image, &info));
        EXPECT_EQ(info.frame, 0);
        ExpectPicture(image, 0, c.path.c_str());
        // A second open of an open media fails.
        EXPECT_FALSE(media.Open(c.path.c_str(), kVideoMediaOpenRead, nullptr));
    }
}

TEST_F(WindowsMediaTest, OpensThatCannotStartFailWithTheirMessage)
{
    const std::string clip = Write(AviWriterOptions());
    const std::string empty = Save({}, "empty.resource");
    struct Case
    {
        const char* name;
        std::string path;
        uint64_t offset, size;
        int32_t mode;
        std::string message;
    };
    // The first two cases give a range and expect a message naming the file. A mode or path that
    // cannot be used fails without logging anything.
    const Case cases[] = {
        {"empty range", empty, 10, 20, kVideoMediaOpenRead, "Empty file: " + empty},
        {"range past the end", clip, 1u << 20, 10, kVideoMediaOpenRead, "Invalid byte stream for: " + clip},
        {"mode 119", clip, 0, 0, 119, ""},
        {"empty path", "", 0, 0, kVideoMediaOpenRead, ""},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        WindowsVideoMedia media;
        EXPECT_FALSE(media.Open(c.path.c_str(), c.offset, c.size, c.mode, nullptr)) << c.name;
        EXPECT_FALSE(media.IsOpen());
        if (!c.message.empty())
        {
            // Exactly one message: a failed open must not report the same cause at several levels.
            ASSERT_EQ(log.Logs().size(), 1u) << c.name;
            EXPECT_EQ(log.Logs()[0].text, Logged(c.message));
            EXPECT_EQ(log.Logs()[0].type, kLogTypeError);
        }
        else
            EXPECT_TRUE(log.Logs().empty()) << c.name;
    }
}

TEST_F(WindowsMediaTest, NetworkURLsKeepTheirPathAndFailAsUnsupported)
{
    // Nothing fills the kit's byte provider in the player.
    const std::string url = "http://example.invalid/clip.mp4";
    LogCapture log;
    WindowsVideoMedia media;
    EXPECT_FALSE(media.Open(url.c_str(), kVideoMediaOpenRead, nullptr));
    EXPECT_FALSE(media.IsOpen());
    ASSERT_EQ(log.Logs().size(), 1u);
    // The code is Media Foundation's unsupported byte stream type. The URL must appear in the
    // message just as it was passed, not rewritten as a file path.
    EXPECT_EQ(log.Count("WindowsVideoMedia error 0xc00d36c4 while reading " + url + "\n"), 1);
    EXPECT_EQ(log.Count("Context: MFCreateSourceReaderFromURL\n"), 1);
}

TEST_F(WindowsMediaTest, RGBAFramesTurnUpsideDownFromEitherRowOrder)
{
    // Bottom-up files lock plainly with a negative stride (moved to the last
    // row), top-down ones through the 2D buffer.
    for (const bool topDown : {false, true})
    {
        AviWriterOptions options;
        options.topDown = topDown;
        WindowsVideoMedia media;
        ASSERT_TRUE(media.Open(Write(options).c_str(), kVideoMediaOpenRead, nullptr));
        EXPECT_EQ(media.GetInfo()->GetPixelFormat(), kVideoPixelFormatPlatform);
        Image image(32, 16, kTexFormatRGBA32);
        for (int32_t frame = 0; frame < 3; ++frame)
        {
            VideoFrameInfo info;
            ASSERT_TRUE(media.DecodeRGBA(image, &info));
            EXPECT_EQ(info.frame, frame);
            // The writer's default rate is 25 frames a second, so frame 2 is at 0.08 s.
            EXPECT_DOUBLE_EQ(info.time, frame / 25.0);
            // The same expectation serves both row orders: the order in the file must not show in
            // the image.
            ExpectPicture(image, frame, topDown ? "top-down" : "bottom-up");
        }
    }
}

TEST_F(WindowsMediaTest, AlphaModesPickTheSubtypeAndTheHalfWidth)
{
    AviWriterOptions options;
    options.width = 64;
    options.height = 16;
    const std::string path = Write(options);
    struct Case
    {
        int32_t alpha;
        uint32_t width;
    };
    // Modes 1 and 3 treat the 64-pixel picture as two halves side by side, so the reported width
    // is 32. Mode 0 keeps all 64.
    for (const Case c : {Case{0, 64}, Case{1, 32}, Case{3, 32}})
    {
        SCOPED_TRACE(c.alpha);
        WindowsVideoMedia media;
        const VideoMediaInfo request = Request(c.alpha);
        ASSERT_TRUE(media.Open(path.c_str(), kVideoMediaOpenRead, &request));
        uint32_t width = 0, height = 0;
        media.GetInfo()->GetSize(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(media.GetInfo()->GetAlphaMode(), c.alpha);
        if (c.alpha == 3)
        {
            // YV12 planes of the full coded width, bottom-up.
            Image y(64, 16, kTexFormatAlpha8), cb(32, 8, kTexFormatAlpha8), cr(32, 8, kTexFormatAlpha8);
            VideoFrameInfo info;
            ASSERT_TRUE(media.DecodePlanes(&y, &cb, &cr, &info));
            for (int32_t row = 0; row < 16; ++row)
                for (int32_t x = 0; x < 64; ++x)
                {
                    uint8_t p[4];
                    AviPatternRGB(x, 15 - row, 0, p);
                    // Integer conversion from RGB to video-range luma. White gives (220 x 255 +
                    // 128) >> 8 = 219, plus 16 = 235; black gives 16.
                    ASSERT_EQ(y.GetRow(row)[x], ((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16);
                }
            continue;
        }
        Image image(int32_t(width), 16, kTexFormatRGBA32);
        ASSERT_TRUE(media.DecodeRGBA(image, nullptr));
        for (int32_t x = 0; x < int32_t(width); ++x)
        {
            uint8_t p[4], beside[4];
            AviPatternRGB(x, 0, 0, p);
            // The matching pixel in the right half: for x = 5 and width 32 it is column 37. In
            // mode 0 this lies outside the picture, but the value is not used there.
            AviPatternRGB(x + int32_t(width), 0, 0, beside);
            const uint8_t* got = image.GetRow(15) + x * 4;
            ASSERT_EQ(got[0], p[2]);
            // In mode 1 alpha comes from the blue byte of the right half; otherwise the image is
            // opaque.
            ASSERT_EQ(got[3], c.alpha == 1 ? beside[0] : 255);
        }
    }
}

TEST_F(WindowsMediaTest, PlanesComeBottomUpWithCbFromTheSecondChromaPlane)
{
    // 18 rows: the decoded planes are padded to 32 rows, so the chroma
    // offsets depend on the padded height.
    AviWriterOptions options;
    options.width = 32;
    options.height = 18;
    options.yv12 = true;
    WindowsVideoMedia media;
    const VideoMediaInfo request = Request(kVideoAlphaOpaque);
    ASSERT_TRUE(media.Open(Write(options).c_str(), kVideoMediaOpenRead, &request));
    // With 32-byte luma rows the luma plane takes 32 x 32 = 1024 bytes and the first chroma plane
    // 16 x 16 = 256, so Cb starts at 1280. Offsets computed from 18 rows would miss it.
    Image y(32, 18, kTexFormatAlpha8), cb(16, 9, kTexFormatAlpha8), cr(16, 9, kTexFormatAlpha8);
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        VideoFrameInfo info;
        ASSERT_TRUE(media.DecodePlanes(&y, &cb, &cr, &info));
        EXPECT_EQ(info.frame, frame);
        for (int32_t row = 0; row < 18; ++row)
            for (int32_t x = 0; x < 32; ++x)
                ASSERT_EQ(y.GetRow(row)[x], AviPatternLuma(x, 17 - row, frame)) << x << "," << row;
        for (int32_t row = 0; row < 9; ++row)
            for (int32_t x = 0; x < 16; ++x)
            {
                ASSERT_EQ(cb.GetRow(row)[x], AviPatternChroma(x, 8 - row, frame, false)) << x << "," << row;
                ASSERT_EQ(cr.GetRow(row)[x], AviPatternChroma(x, 8 - row, frame, true)) << x << "," << row;
            }
    }
    // Without all three images nothing is copied, but the frame counts.
    VideoFrameInfo info;
    ASSERT_TRUE(media.DecodePlanes(&y, nullptr, &cr, &info));
    EXPECT_EQ(info.frame, 3);
    // The luma image still holds frame 2, though the call succeeded and reported frame 3.
    EXPECT_EQ(y.GetRow(17)[0], AviPatternLuma(0, 0, 2));
}

TEST_F(WindowsMediaTest, OnlyALowerCaseMovExtensionIsGammaAdjusted)
{
    const std::vector<uint8_t> clip = WriteAvi(AviWriterOptions());
    const uint8_t* gamma = WindowsVideoMedia::GetMovGammaTable();
    struct Case
    {
        const char* name;
        bool adjusted;
    };
    // The three files hold the same bytes, so a difference in the pixels can only come from the
    // name.
    for (const Case c : {Case{"clip.mov", true}, Case{"clip.MOV", false}, Case{"clip.mp4", false}})
    {
        WindowsVideoMedia media;
        ASSERT_TRUE(media.Open(Save(clip, c.name).c_str(), kVideoMediaOpenRead, nullptr));
        Image image(32, 16, kTexFormatRGBA32);
        ASSERT_TRUE(media.DecodeRGBA(image, nullptr));
        for (int32_t x = 0; x < 32; ++x)
        {
            uint8_t p[4];
            AviPatternRGB(x, 0, 0, p);
            const uint8_t* got = image.GetRow(15) + x * 4;
            // Each colour value is used as an index into the table; alpha is not passed through
            // it.
            ASSERT_EQ(got[1], c.adjusted ? gamma[p[1]] : p[1]) << c.name;
            ASSERT_EQ(got[2], c.adjusted ? gamma[p[0]] : p[0]) << c.name;
            ASSERT_EQ(got[3], 255);
        }
    }
    // Both ends of the range stay fixed, so black and white are the same with and without the
    // adjustment.
    EXPECT_EQ(gamma[0], 0);
    EXPECT_EQ(gamma[255], 255);
    // (128 / 255) ^ (1.8 / 2.2) x 255 = 145.09
    EXPECT_EQ(gamma[128], 145);
}

TEST_F(WindowsMediaTest, TheEndKeepsTheImageAndReportsTheLastFrame)
{
    AviWriterOptions options;
    options.frameCount = 3;
    WindowsVideoMedia media;
    ASSERT_TRUE(media.Open(Write(options).c_str(), kVideoMediaOpenRead, nullptr));
    Image image(32, 16, kTexFormatRGBA32);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(media.DecodeRGBA(image, nullptr));
    // Fills the image with values of its own, so a decode that wrote anything would change the
    // first byte from 1.
    image.ClearImage(ColorRGBA32(1, 2, 3, 4), 3);
    VideoFrameInfo info;
    // Decoding past the end still succeeds and repeats index 2, so a caller cannot detect the end
    // by the result. SkipFrames does return false there, even for 0 frames.
    EXPECT_TRUE(media.DecodeRGBA(image, &info));
    EXPECT_EQ(info.frame, 2);
    EXPECT_EQ(image.GetRow(0)[0], 1);
    EXPECT_FALSE(media.SkipFrames(1));
    EXPECT_FALSE(media.SkipFrames(0));
    // Rewind seeks to 0 (reading over the frame it lands on).
    EXPECT_TRUE(media.Rewind());
    ASSERT_TRUE(media.DecodeRGBA(image, &info));
    // Rewind has already consumed frame 0, so the first decode after it gives frame 1.
    EXPECT_EQ(info.frame, 1);
}

TEST_F(WindowsMediaTest, AnUnseekableSourceStaysWhereItWasButDecodingAtAFrameSkipsEarlySamples)
{
    AviWriterOptions options;
    options.frameCount = 60;
    options.unseekable = true;
    WindowsVideoMedia media;
    ASSERT_TRUE(media.Open(Write(options).c_str(), kVideoMediaOpenRead, nullptr));
    Image image(32, 16, kTexFormatRGBA32);
    VideoFrameInfo info;
    ASSERT_TRUE(media.DecodeRGBA(image, &info));
    // The seek reports success although the source cannot move: the next decode gives frame 1,
    // right after frame 0.
    EXPECT_TRUE(media.SeekToFrame(30));
    ASSERT_TRUE(media.DecodeRGBA(image, &info));
    EXPECT_EQ(info.frame, 1);
    // Frame 40 is at 1.6 s: frames 2 to 14 are more than a second early,
    // and at most 10 of them are skipped.
    ASSERT_TRUE(media.DecodeFrameAt(40, image));
    // A sample counts as too early before 1.6 - 1 = 0.6 s, that is before frame 15. The limit of
    // 10 is reached first: frames 2 to 11 are skipped and 12 is delivered.
    EXPECT_EQ(FrameOf(image), 12);
    ASSERT_TRUE(media.DecodeRGBA(image, &info));
    EXPECT_EQ(info.frame, 13);
}

TEST_F(WindowsMediaTest, SeekableSourcesDecodeTheFrameAskedFor)
{
    AviWriterOptions options;
    options.frameCount = 30;
    WindowsVideoMedia media;
    ASSERT_TRUE(media.Open(Write(options).c_str(), kVideoMediaOpenRead, nullptr));
    Image image(32, 16, kTexFormatRGBA32);
    // Goes forward, then back, then to the last of the 30 frames, so both directions and the upper
    // edge are covered.
    for (const int64_t frame : {int64_t(20), int64_t(3), int64_t(29)})
    {
        ASSERT_TRUE(media.SeekToFrameAndDecode(frame, image));
        EXPECT_EQ(FrameOf(image), frame);
    }
    // 0.4 s x 25 = frame 10. In the next check 0.41 s gives 10.25, which is cut to 10.
    ASSERT_TRUE(media.SeekToTimeAndDecode(0.4, image));
    EXPECT_EQ(FrameOf(image), 10);
    EXPECT_EQ(media.TimeToFrame(0.41), 10);
    EXPECT_DOUBLE_EQ(media.GetDuration(), 30 / 25.0);
}

TEST_F(WindowsMediaTest, AReadErrorReleasesTheReaderForGood)
{
    AviWriterOptions options;
    options.frameCount = 6;
    const std::string path = Write(options);
    WindowsVideoMedia media;
    ASSERT_TRUE(media.Open(path.c_str(), kVideoMediaOpenRead, nullptr));
    Image image(32, 16, kTexFormatRGBA32);
    ASSERT_TRUE(media.DecodeRGBA(image, nullptr));
    // Cuts the file while the media has it open, so the open itself was valid and the next sample
    // read is what fails.
    std::filesystem::resize_file(path, 600);
    LogCapture log;
    EXPECT_FALSE(media.DecodeRGBA(image, nullptr));
    // The reader is dropped on the first error. Later decodes and seeks then fail for lack of one,
    // even a seek to the start.
    EXPECT_EQ(media.GetNativeReader(), nullptr);
    EXPECT_EQ(log.Count("Context: IMFSourceReader::ReadSample"), 1);
    EXPECT_FALSE(media.DecodeRGBA(image, nullptr));
    EXPECT_FALSE(media.SeekToFrame(0));
}

TEST_F(WindowsMediaTest, AudioTracksDeliverUpToTheCurrentFrame)
{
    AviWriterOptions options;
    options.frameCount = 20;
    options.rate = 30;
    // The second and third values are channels and sample rate. The last flag gives a stream two
    // native types, which makes 1 + 2 = 3 track records.
    options.audio = {{false, 2, 8000, false}, {true, 1, 11025, true}};
    WindowsVideoMedia media;
    ASSERT_TRUE(media.Open(Write(options).c_str(), kVideoMediaOpenRead, nullptr));
    // The stream with two native types gives two track records.
    const VideoMediaInfo& info = *media.GetInfo();
    ASSERT_EQ(info.GetAudioTrackCount(), 3);
    EXPECT_EQ(info.GetAudioChannelCount(0), 2);
    EXPECT_EQ(info.GetAudioSampleRate(0), 8000u);
    EXPECT_EQ(info.GetAudioSampleRate(2), 11025u);
    dynamic_array<float> samples(kMemVideo);
    // Track 0 exists but is not enabled yet, and 3 is one past the last index; both are refused.
    EXPECT_FALSE(media.TakeAudioSamples(0, samples));
    EXPECT_FALSE(media.TakeAudioSamples(3, samples));
    media.SetAudioTrackEnabled(0, true);
    Image image(32, 16, kTexFormatRGBA32);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(media.DecodeRGBA(image, nullptr));
    // due = 3 x 2 x ceil(8000 / 30) = 1602: whole chunks of 2 x 266, 267,
    // 267, 266 (the frames' spans 0, 266, 533, 800, 1066).
    ASSERT_TRUE(media.TakeAudioSamples(0, samples));
    // The first three chunks hold 532 + 534 + 534 = 1600 samples, 2 short of the 1602 due. The
    // fourth is therefore delivered whole, which makes 2132.
    EXPECT_EQ(samples.size(), 2132u);
    // Samples are interleaved over two channels, so even positions belong to channel 0 and odd
    // ones to channel 1.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], AviPatternSample(i, uint16_t(i % 2)));
    // After a seek to frame 12 the track has delivered trunc(2 x 8000 / 30
    // x 12) = 6400 and owes the chunk at 0.4 s (frames 3200 to 3466).
    ASSERT_TRUE(media.SeekToFrame(12));
    // Emptied so that the size below counts only what is delivered after the seek.
    samples.clear();
    ASSERT_TRUE(media.TakeAudioSamples(0, samples));
    // Frames 3200 to 3466 are 266 per channel, times 2 channels = 532 samples. The first continues
    // at 6400, where the seek placed the track.
    ASSERT_EQ(samples.size(), 532u);
    EXPECT_EQ(samples[0], AviPatternSample(6400, 0));
}

TEST_F(WindowsMediaTest, ASourceWithoutDurationHasNoFrames)
{
    AviWriterOptions options;
    options.noDuration = true;
    WindowsVideoMedia media;
    ASSERT_TRUE(media.Open(Write(options).c_str(), kVideoMediaOpenRead, nullptr));
    // The frame count depends on the duration, so it is 0 here, while the frame rate is still
    // known from the stream.
    EXPECT_EQ(media.GetFrameCount(), 0u);
    EXPECT_EQ(media.GetDuration(), 0.0);
    EXPECT_FLOAT_EQ(media.GetInfo()->GetFrameRate(), 25.0f);
}

TEST_F(WindowsMediaTest, TheDisplayAreaFollowsPanScanThenTheApertures)
{
    // The three areas share no offset or width, so the two values checked below identify the one
    // that was chosen.
    const MFVideoArea panScan{{0, 1}, {0, 2}, 10, 12};
    const MFVideoArea minimum{{0, 3}, {0, 4}, 14, 16};
    const MFVideoArea geometric{{0, 5}, {0, 6}, 18, 20};
    struct Case
    {
        bool flag, pan, min, geo;
        LONG x, cx;
    };
    // Pan-scan needs both its flag and its area: with either missing the minimum display aperture
    // wins, then the geometric one. With none set the area is the whole 64 x 48 frame at offset 0.
    const Case cases[] = {{true, true, true, true, 1, 10},    {false, true, true, true, 3, 14},
                          {true, false, true, true, 3, 14},   {false, false, false, true, 5, 18},
                          {false, false, false, false, 0, 64}};
    for (const Case& c : cases)
    {
        IMFMediaType* type = nullptr;
        ASSERT_EQ(MFCreateMediaType(&type), S_OK);
        // The frame size is one 64-bit value with the width in the upper 32 bits and the height in
        // the lower.
        type->SetUINT64(MF_MT_FRAME_SIZE, uint64_t(64) << 32 | 48);
        type->SetUINT32(MF_MT_PAN_SCAN_ENABLED, c.flag);
        const auto set = [&](bool present, const MFGUID& key, const MFVideoArea& area) {
            if (present)
                type->SetBlob(key, reinterpret_cast<const uint8_t*>(&area), sizeof(area));
        };
        set(c.pan, MF_MT_PAN_SCAN_APERTURE, panScan);
        set(c.min, MF_MT_MINIMUM_DISPLAY_APERTURE, minimum);
        set(c.geo, MF_MT_GEOMETRIC_APERTURE, geometric);
        MFVideoArea area{};
        ASSERT_TRUE(GetVideoDisplayArea(type, area));
        EXPECT_EQ(area.OffsetX.value, c.x);
        EXPECT_EQ(area.cx, c.cx);
        type->Release();
    }
}

TEST_F(WindowsMediaTest, ErrorsNameTheCodePathContextDetailsAndTracks)
{
    // Not of the subset: refused at open with the unsupported-type text.
    const std::string mp4 = Save(std::vector<uint8_t>(64, 7), "clip.mp4");
    {
        LogCapture log;
        WindowsVideoMedia media;
        EXPECT_FALSE(media.Open(mp4.c_str(), kVideoMediaOpenRead, nullptr));
        ASSERT_EQ(log.Logs().size(), 1u);
        EXPECT_EQ(log.Logs()[0].type, kLogTypeError);
        // The heading for the tracks is still written, with no lines below it, because the reader
        // was never made.
        EXPECT_EQ(log.Logs()[0].text, Logged("WindowsVideoMedia error 0xc00d36c4 while reading " + mp4 +
                                             "\n\nContext: MFCreateSourceReaderFromURL\nError details: The byte "
                                             "stream type of the given URL is unsupported.\nTrack types:\n"));
    }
    AviWriterOptions options;
    options.yv12 = true;
    options.audio = {{false, 1, 8000, true}};
    const std::string path = Write(options);
    WindowsVideoMedia media;
    ASSERT_TRUE(media.Open(path.c_str(), kVideoMediaOpenRead, nullptr));
    struct Case
    {
        int32_t code;
        int level;
        LogType type;
        const char* details;
    };
    // Level 2 logs a warning and level 0 an error. A code without a known text shows "<Empty>",
    // and a text that ends in its own line break keeps it.
    const Case cases[] = {
        {int32_t(0x80041234u), 2, kLogTypeWarning, "<Empty>"},
        {MF_E_NO_MORE_TYPES, 0, kLogTypeError, "No more types are available for this stream.\r\n"},
        {int32_t(0x80072EE2u), 0, kLogTypeError, "The request has timed out."},
        {MF_E_TOPO_CODEC_NOT_FOUND, 0, kLogTypeError, "No suitable transform was found to encode or decode the content."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        media.ReportError("Testing", c.code, c.level);
        ASSERT_EQ(log.Logs().size(), 1u);
        EXPECT_EQ(log.Logs()[0].type, c.type);
        char code[16];
        // The cast prints a negative code as its 8 hexadecimal digits, the form the message uses.
        std::snprintf(code, sizeof(code), "0x%08x", uint32_t(c.code));
        // The subtype's four bytes are printed from the highest down, so YV12 reads 21VY. Audio
        // subtypes are small numbers without printable bytes and come out as dots. The single
        // audio stream has two native types and so two lines.
        EXPECT_EQ(log.Logs()[0].text, Logged("WindowsVideoMedia error " + std::string(code) + " while reading " +
                                             path + "\n\nContext: Testing\nError details: " + c.details +
                                             "\nTrack types:\n   Video Track, type: 21VY\n"
                                             "   Audio Track, type: ....\n   Audio Track, type: ....\n"));
    }
}

TEST_F(WindowsMediaTest, AFailedStartLogsOnceAndEveryOpenFails)
{
    const std::string path = Write(AviWriterOptions());
    // The platform start is remembered for the whole process and an earlier test may have made it.
    // Forgetting it here makes the next media object try again and meet the failure set below.
    WindowsVideoMedia::ResetPlatformStart();
    MFKitSetStartupFails(true);
    {
        LogCapture log;
        WindowsVideoMedia first;
        WindowsVideoMedia second;
        EXPECT_FALSE(WindowsVideoMedia::IsPlatformStarted());
        EXPECT_FALSE(first.Open(path.c_str(), kVideoMediaOpenRead, nullptr));
        EXPECT_FALSE(second.Open(path.c_str(), kVideoMediaOpenRead, nullptr));
        // Two media objects and two failed opens leave a single message, since the failed start is
        // remembered as well.
        ASSERT_EQ(log.Logs().size(), 1u);
        EXPECT_EQ(log.Logs()[0].text.rfind("Initializing Microsoft Media Foundation failed.  It seems that", 0), 0u);
        EXPECT_NE(log.Logs()[0].text.find("install the Media Feature Pack from  for your version of Windows.\n"),
                  std::string::npos);
    }
    // The kit is restored first and the remembered failure dropped after it, so the next media
    // object starts the platform normally, as do the tests that follow.
    MFKitSetStartupFails(false);
    WindowsVideoMedia::ResetPlatformStart();
    WindowsVideoMedia media;
    EXPECT_TRUE(media.Open(path.c_str(), kVideoMediaOpenRead, nullptr));
}

TEST_F(WindowsMediaTest, TheByteStreamReadsSeeksAndClosesOverAFileRange)
{
    const std::string path = Save({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, "bytes.bin");
    // Offset 2 and size 4 select "cdef" out of the 8 bytes; every position below counts from the
    // c.
    FileByteStream* stream = FileByteStream::Create(path.c_str(), 2, 4);
    ASSERT_NE(stream, nullptr);
    DWORD capabilities = 0;
    QWORD length = 0, position = 0;
    EXPECT_EQ(stream->GetCapabilities(&capabilities), S_OK);
    // 5 is the readable flag 1 plus the seekable flag 4, with no flag for writing, which fits the
    // refusals of Write and SetLength below.
    EXPECT_EQ(capabilities, 5u);
    EXPECT_EQ(stream->GetLength(&length), S_OK);
    EXPECT_EQ(length, 4u);
    BYTE bytes[8] = {};
    ULONG read = 0;
    EXPECT_EQ(stream->Read(bytes, 3, &read), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), read), "cde");
    // The read left the position at 3, so going back 2 gives 1, and the next read starts at d.
    EXPECT_EQ(stream->Seek(msoCurrent, -2, 0, &position), S_OK);
    EXPECT_EQ(position, 1u);
    // Asks for 8 bytes with 3 left in the range: a short read succeeds and stops at f, though the
    // file goes on.
    EXPECT_EQ(stream->Read(bytes, 8, &read), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), read), "def");
    BOOL end = 0;
    EXPECT_EQ(stream->IsEndOfStream(&end), S_OK);
    EXPECT_TRUE(end);
    // Once at the end a read fails, unlike the short read before it that still had bytes to give.
    EXPECT_EQ(stream->Read(bytes, 8, &read), E_FAIL);
    EXPECT_EQ(stream->Write(bytes, 1, &read), E_NOTIMPL);
    EXPECT_EQ(stream->SetLength(1), E_NOTIMPL);
    EXPECT_EQ(stream->Flush(), S_OK);
    EXPECT_EQ(stream->Close(), S_OK);
    // Close works once; after it even GetLength fails. The object itself lives on until its last
    // reference is released.
    EXPECT_EQ(stream->Close(), E_FAIL);
    EXPECT_EQ(stream->GetLength(&length), E_FAIL);
    // Zero shows that the test held the only reference, so no read or seek above kept one.
    EXPECT_EQ(stream->Release(), 0u);
    // Offset 8 is the end of the 8-byte file, so not even one byte can be read and no stream is
    // made.
    EXPECT_EQ(FileByteStream::Create(path.c_str(), 8, 1), nullptr);
}

// A buffer shorter than the image the copy would read is refused.
TEST_F(WindowsMediaTest, ImagesLargerThanTheFrameAreNotCopied)
{
    WindowsVideoMedia media;
    ASSERT_TRUE(media.Open(Write(AviWriterOptions()).c_str(), kVideoMediaOpenRead, nullptr));
    // The frame is 32 x 16: this image has one row too many and the next one column too many, so
    // each dimension is tested alone.
    Image tall(32, 17, kTexFormatRGBA32);
    Image wide(33, 16, kTexFormatRGBA32);
    tall.ClearImage(ColorRGBA32(9, 9, 9, 9), 3);
    EXPECT_FALSE(media.DecodeRGBA(tall, nullptr));
    EXPECT_FALSE(media.DecodeRGBA(wide, nullptr));
    // The fill value is still there, so the refusal comes before anything is written.
    EXPECT_EQ(tall.GetRow(0)[0], 9);
}
} // namespace
