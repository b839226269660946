// The WebM back end over fixtures of tools/webm-writer: what an open
// accepts and how it describes the video, decoding to planes and to RGBA
// (the conversion against its formula), alpha, Vorbis samples, seeking,
// skipping and rewinding, its byte sources (a resource range, a download
// from the loopback server) and damaged files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Video/WebM/WebMColourConversion.h"
#include "Runtime/Video/WebM/WebMSources.h"
#include "Runtime/Video/WebM/WebMVideoMedia.h"
#include "Runtime/Video/WebM/WebMVorbisTrack.h"
#include "Runtime/Web/WWW.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/Scratch.h"
#include "tools/webm-writer/WebMWriter.h"

namespace
{
class WebMTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Local files are read through the engine's file system.
        CreateFileSystem();
        // Save opens files with "wb", so a second clip under the same name replaces the first.
        // Tests that need two clips at once pass different names.
        m_Folder = testsupport::MakeScratchFolder("webm");
    }
    void TearDown() override { testsupport::RemoveTree(m_Folder); }

    std::string Write(const WebMWriterOptions& options, const char* name = "clip.webm")
    {
        return Save(WriteWebM(options), name);
    }
    std::string Save(const std::vector<uint8_t>& bytes, const char* name)
    {
        const std::string path = m_Folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        // An empty vector may return a null data(), so the write is skipped. The file has been
        // created by then, which gives the empty-file case a file of length zero.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return path;
    }

    std::string m_Folder;
};

// The frame index of decoded planes (rows bottom-up: the picture's top row
// is the last).
uint32_t PatternOf(const Image& y, uint32_t height)
{
    // Reads the row a quarter of the way down the picture. For a height of 48 that is picture row
    // 12, stored at 48 - 1 - 12 = 35.
    return ReadWebMPatternIndex(y.GetRow(int32_t(height - 1 - height / 4)), uint32_t(y.GetWidth()));
}

// The destination images of a planar decode. Chroma sizes round up, so an odd width or height
// still has a sample for its last column or row. A lumaWidth of 0 means luma as wide as the
// picture; the alpha test passes twice the width to make room for alpha beside the luma.
struct Planes
{
    Planes(uint32_t width, uint32_t height, uint32_t lumaWidth = 0)
        : y(int32_t(lumaWidth != 0 ? lumaWidth : width), int32_t(height), kTexFormatAlpha8),
          cb(int32_t((width + 1) / 2), int32_t((height + 1) / 2), kTexFormatAlpha8),
          cr(int32_t((width + 1) / 2), int32_t((height + 1) / 2), kTexFormatAlpha8)
    {
    }
    bool Decode(VideoMedia& media, VideoFrameInfo* info = nullptr)
    {
        // Gives DecodePlanes a valid place for the frame info when the caller wants none.
        VideoFrameInfo local;
        return media.DecodePlanes(&y, &cb, &cr, info != nullptr ? info : &local);
    }
    Image y, cb, cr;
};

TEST_F(WebMTest, OpenAcceptsVP8ForReadingAndDescribesTheVideo)
{
    // For refused cases frames, rate and tolerance are left at 0 and not looked at, since the loop
    // moves on before comparing them.
    struct Case
    {
        const char* name;
        WebMWriterOptions options;
        int32_t mode;
        bool opens;
        uint64_t frames;
        double rate;
        // Measured rates come from millisecond block times.
        double tolerance;
    };
    WebMWriterOptions vp9;
    vp9.codecId = "V_VP9";
    WebMWriterOptions tenAt25;
    tenAt25.durationSeconds = 10.0;
    WebMWriterOptions tenAt2997 = tenAt25;
    // The count comes from the duration and the rate cut to a whole number, 10 * 29 = 290 and not
    // 299, while the reported rate keeps its fraction.
    tenAt2997.frameRate = 29.97;
    WebMWriterOptions defaultDuration;
    // Without a stored rate the duration of one frame has to supply it: 40 ms gives 1000 / 40 = 25
    // frames a second, and 10 s of them 250 frames.
    defaultDuration.writeFrameRate = false;
    defaultDuration.writeDefaultDuration = true;
    defaultDuration.durationSeconds = 10.0;
    WebMWriterOptions measured;
    // No rate is stored here, so it has to be worked out from the block times. A frame at 24 a
    // second lasts 41.67 ms, which whole milliseconds can't hold, hence the wider tolerance of
    // 0.01.
    measured.writeFrameRate = false;
    measured.frameRate = 24.0;
    measured.frameCount = 30;
    WebMWriterOptions sameTimes = measured;
    // Sixty frames at 100000 a second span less than 0.6 ms, under one step of the millisecond
    // block times. No rate can be measured from that, and the open has to fail instead of dividing
    // by nothing.
    sameTimes.frameRate = 100000.0;
    sameTimes.frameCount = 60;
    WebMWriterOptions fast = tenAt25;
    fast.frameRate = 240.0;
    fast.frameCount = 30;
    // Replaces the 10 s copied from tenAt25. The expected count is the 30 frames written, not 10 *
    // 240.
    fast.durationSeconds = -1;
    const Case cases[] = {
        {"VP9", vp9, kVideoMediaOpenRead, false, 0, 0, 0},
        {"mode w", tenAt25, 'w', false, 0, 0, 0},
        {"10 s at 25", tenAt25, kVideoMediaOpenRead, true, 250, 25.0, 1e-5},
        {"10 s at 29.97 (the rate truncated)", tenAt2997, kVideoMediaOpenRead, true, 290, 29.97, 1e-5},
        {"default duration 40 ms", defaultDuration, kVideoMediaOpenRead, true, 250, 25.0, 1e-5},
        {"measured", measured, kVideoMediaOpenRead, true, 30, 24.0, 0.01},
        {"measured over equal times", sameTimes, kVideoMediaOpenRead, false, 0, 0, 0},
        {"a stored rate above 120 is measured", fast, kVideoMediaOpenRead, true, 30, 240.0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.options);
        WebMVideoMedia media;
        ASSERT_EQ(media.Open(path.c_str(), c.mode, nullptr), c.opens);
        if (!c.opens)
        {
            // A refused open must leave the object closed, and decoding from it must return false
            // although the planes are large enough.
            EXPECT_FALSE(media.IsOpen());
            Planes planes(64, 48);
            EXPECT_FALSE(planes.Decode(media));
            continue;
        }
        EXPECT_EQ(media.GetFrameCount(), c.frames);
        EXPECT_NEAR(media.GetInfo()->GetFrameRate(), c.rate, c.tolerance);
        EXPECT_EQ(media.GetInfo()->GetPixelFormat(), kVideoPixelFormatWebM);
        uint32_t width, height;
        media.GetInfo()->GetSize(width, height);
        EXPECT_EQ(width, 64u);
        EXPECT_EQ(height, 48u);
        EXPECT_EQ(media.GetPath(), CoreString(path.c_str()));
    }
    const std::string path = Write(tenAt25);
    // The reading factory returns a media that is already open and that the caller hands to
    // DestroyVideoMedia. The writing factory gives null for the same path, so there is nothing to
    // destroy.
    VideoMedia* reading = CreateWebMVideoMediaForReading(path.c_str(), nullptr);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->GetFrameCount(), 250u);
    DestroyVideoMedia(reading);
    EXPECT_EQ(CreateWebMVideoMediaForWriting(path.c_str(), nullptr), nullptr);
}

TEST_F(WebMTest, TracksAspectAndSourcesAsOpened)
{
    WebMWriterOptions options;
    options.vorbisChannels = 2;
    options.vorbisRate = 48000;
    options.vorbisLanguage = "fre";
    options.opusTrack = true;
    // The frames are 64 x 48, so the pixel aspect expected below is 128 / 64 = 2 across and 48 /
    // 48 = 1 down.
    options.displayWidth = 128;
    options.displayHeight = 48;
    const std::vector<uint8_t> clip = WriteWebM(options);
    const std::string path = Save(clip, "clip.webm");

    // Puts 1000 filler bytes before the clip and 500 after it. The clip opens only if both the
    // offset and the size of the range are respected; read from offset 0 the same file begins with
    // filler and is refused.
    std::vector<uint8_t> resource(1000, 0xEE);
    resource.insert(resource.end(), clip.begin(), clip.end());
    resource.insert(resource.end(), 500, 0x1F);
    const std::string resourcePath = Save(resource, "level0.resource");

    struct Case
    {
        const char* name;
        std::string path;
        uint64_t offset, size;
        bool opens;
    };
    const Case cases[] = {
        {"the file", path, 0, 0, true},
        {"behind file://", "file://" + path, 0, 0, true},
        {"the range inside a resource file", resourcePath, 1000, clip.size(), true},
        {"a range beyond the resource file", resourcePath, resource.size() + 10, 100, false},
        {"the resource file whole", resourcePath, 0, 0, false},
        {"a missing file", path + ".missing", 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WebMVideoMedia media;
        ASSERT_EQ(media.Open(c.path.c_str(), c.offset, c.size, kVideoMediaOpenRead, nullptr), c.opens);
        if (!c.opens)
            continue;
        const VideoMediaInfo& info = *media.GetInfo();
        // The Opus track counts and keeps index 1 although it can't be decoded. It is described
        // with 0 channels and a rate of 0, and taking samples from it fails just as it does for
        // index 7, which is past the last track.
        ASSERT_EQ(info.GetAudioTrackCount(), 2);
        EXPECT_EQ(info.GetAudioChannelCount(0), 2);
        EXPECT_EQ(info.GetAudioSampleRate(0), 48000u);
        EXPECT_EQ(info.GetAudioLanguage(0), CoreString("fre"));
        EXPECT_EQ(info.GetAudioChannelCount(1), 0) << "no decoder for Opus";
        EXPECT_EQ(info.GetAudioSampleRate(1), 0u);
        float aspectX, aspectY;
        info.GetPixelAspectRatio(aspectX, aspectY);
        EXPECT_EQ(aspectX, 2.0f);
        EXPECT_EQ(aspectY, 1.0f);
        Planes planes(64, 48);
        EXPECT_TRUE(planes.Decode(media));
        dynamic_array<float> samples(kMemVideo);
        EXPECT_FALSE(media.TakeAudioSamples(1, samples));
        EXPECT_FALSE(media.TakeAudioSamples(7, samples));
    }
}

TEST_F(WebMTest, FramesDecodeInOrderAsPlanesAndAsTheirRGBA)
{
    WebMWriterOptions options;
    options.frameCount = 30;
    // 66 is 8 * 8 + 2, so a conversion working on blocks of 8 pixels has a remainder in each row.
    // With 7 frames to a cluster, decoding 30 of them also has to cross cluster boundaries.
    options.width = 66;
    options.height = 38;
    options.clusterFrames = 7;
    const std::string path = Write(options);
    // Each media keeps its own position in the file, so both can decode frame n and the two
    // results can be compared.
    WebMVideoMedia planesMedia, rgbaMedia;
    ASSERT_TRUE(planesMedia.Open(path.c_str(), kVideoMediaOpenRead, nullptr));
    ASSERT_TRUE(rgbaMedia.Open(path.c_str(), kVideoMediaOpenRead, nullptr));
    Planes planes(66, 38);
    Image rgba(66, 38, kTexFormatRGBA32);
    for (uint32_t n = 0; n < 30; ++n)
    {
        SCOPED_TRACE(n);
        VideoFrameInfo info;
        ASSERT_TRUE(planes.Decode(planesMedia, &info));
        EXPECT_EQ(info.frame, int64_t(n));
        EXPECT_NEAR(info.time, n / 25.0, 1e-9);
        EXPECT_EQ(PatternOf(planes.y, 38), n);
        ASSERT_TRUE(rgbaMedia.DecodeRGBA(rgba, &info));
        I420Frame frame;
        // The planes and the expected image are all stored bottom-up, so rows pair up without a
        // flip. This relies on the even height: with an odd one, counting from the bottom would
        // join the middle luma rows to the wrong chroma rows.
        frame.y = planes.y.GetData();
        frame.u = planes.cb.GetData();
        frame.v = planes.cr.GetData();
        frame.yStride = planes.y.GetRowBytes();
        frame.uStride = planes.cb.GetRowBytes();
        frame.vStride = planes.cr.GetRowBytes();
        frame.width = 66;
        frame.height = 38;
        Image expected(66, 38, kTexFormatRGBA32);
        ConvertI420ToRGBAByPairs(frame, expected.GetData(), expected.GetRowBytes());
        ASSERT_EQ(0, std::memcmp(expected.GetData(), rgba.GetData(), expected.GetDataSize()));
    }
    VideoFrameInfo info;
    // A true result alone doesn't mean a new picture. The 31st decode succeeds with frame 30, one
    // past the last index of 29, and callers have to look at the number.
    EXPECT_TRUE(planes.Decode(planesMedia, &info)) << "the end of the container still reports";
    EXPECT_EQ(info.frame, 30);
    Image small(32, 38, kTexFormatRGBA32);
    WebMVideoMedia again;
    ASSERT_TRUE(again.Open(path.c_str(), kVideoMediaOpenRead, nullptr));
    EXPECT_FALSE(again.DecodeRGBA(small, &info)) << "an image smaller than the frame";
    Planes narrow(32, 38);
    EXPECT_FALSE(narrow.Decode(again)) << "planes smaller than the frame";
    ASSERT_TRUE(planes.Decode(again, &info)) << "a refused destination takes no frame";
    EXPECT_EQ(info.frame, 0);
    EXPECT_EQ(PatternOf(planes.y, 38), 0u);
}

// The first part writes the formula out and the second relies on ConvertI420Pixel. A wrong
// coefficient shared by that helper and the converters would pass the second part but fail the
// first.
TEST(I420Conversion, TheStepsEqualTheFormula)
{
    // Extremes: every Y in {0, 255} with U and V in {0, 128, 255}.
    const uint8_t lumas[] = {0, 255};
    const uint8_t chromas[] = {0, 128, 255};
    for (uint8_t y : lumas)
        for (uint8_t u : chromas)
            for (uint8_t v : chromas)
            {
                uint8_t expected[3];
                // Fixed point with 6 fraction bits; the constants take the offsets of 16 from Y
                // and 128 from U and V, as 74 * 16 = 1184 and 102 * 128 = 13056. For Y = 0 and V =
                // 255 red is (-1184 + 26010 - 13056) >> 6 = 183. For Y = 255 and V = 128 it is
                // 17686 >> 6 = 276, which has to be clamped to 255.
                const int32_t luma = 74 * y - 1184;
                expected[0] = ClampI420Channel((luma + 102 * v - 13056) >> 6);
                expected[1] = ClampI420Channel((luma - 52 * v - 25 * u + 9856) >> 6);
                expected[2] = ClampI420Channel((luma + 127 * u - 16256) >> 6);
                // Sixteen pixels in one row take 8 samples of each chroma plane, one for every two
                // pixels, and 16 * 4 = 64 bytes of output.
                std::vector<uint8_t> yPlane(16, y), uPlane(8, u), vPlane(8, v), out(64);
                I420Frame frame;
                frame.y = yPlane.data();
                frame.u = uPlane.data();
                frame.v = vPlane.data();
                frame.width = 16;
                frame.height = 1;
                ConvertI420ToRGBA(frame, out.data(), 64);
                for (int x = 0; x < 16; ++x)
                {
                    EXPECT_EQ(out[4 * x + 0], expected[0]) << int(y) << " " << int(u) << " " << int(v);
                    EXPECT_EQ(out[4 * x + 1], expected[1]);
                    EXPECT_EQ(out[4 * x + 2], expected[2]);
                    EXPECT_EQ(out[4 * x + 3], 255);
                }
            }

    // Whole frames of random samples, odd and even sizes, each alpha source,
    // against the per-pixel formula; flipped strides too.
    std::mt19937 random(7);
    struct Size
    {
        int32_t width, height;
        int alpha; // 0 none, 1 plane, 2 side by side
        bool flipped;
    };
    // The widths lie below 8, at 8, one past a multiple of 8 (17 and 33) and at 64, to reach both
    // whole blocks and leftovers. Odd heights leave the last luma row with a chroma row to itself.
    const Size sizes[] = {{1, 1, 0, false}, {7, 3, 1, false}, {8, 2, 0, true}, {17, 5, 2, false},
                          {33, 9, 1, true}, {64, 4, 2, true}};
    for (const Size& size : sizes)
    {
        // Only luma is doubled for side by side alpha; the chroma planes cover just the colour
        // half. A width of 17 gives luma rows of 34 bytes and chroma rows of 9.
        const int32_t lumaWidth = size.alpha == 2 ? size.width * 2 : size.width;
        const int32_t cw = (size.width + 1) / 2, ch = (size.height + 1) / 2;
        std::vector<uint8_t> y(size_t(lumaWidth) * size.height), u(size_t(cw) * ch), v(size_t(cw) * ch),
            a(size_t(size.width) * size.height);
        for (std::vector<uint8_t>* plane : {&y, &u, &v, &a})
            for (uint8_t& sample : *plane)
                sample = uint8_t(random());
        I420Frame frame;
        frame.width = size.width;
        frame.height = size.height;
        // A flipped frame starts at the last stored row and steps back with negative strides. For
        // 33 x 9 luma starts at byte 33 * 8 = 264 and chroma at 17 * 4 = 68. Pointer and stride
        // have to change together, or the rows would be read from outside the buffer.
        const int32_t sign = size.flipped ? -1 : 1;
        frame.yStride = sign * lumaWidth;
        frame.uStride = frame.vStride = sign * cw;
        frame.y = y.data() + (size.flipped ? size_t(lumaWidth) * (size.height - 1) : 0);
        frame.u = u.data() + (size.flipped ? size_t(cw) * (ch - 1) : 0);
        frame.v = v.data() + (size.flipped ? size_t(cw) * (ch - 1) : 0);
        if (size.alpha == 1)
        {
            frame.alpha = a.data() + (size.flipped ? size_t(size.width) * (size.height - 1) : 0);
            frame.alphaStride = sign * size.width;
        }
        else if (size.alpha == 2)
        {
            // Alpha begins one picture width into each luma row, so it needs the luma stride, sign
            // included, and not one of its own width.
            frame.alpha = frame.y + size.width;
            frame.alphaStride = frame.yStride;
        }
        std::vector<uint8_t> eights(size_t(size.width) * size.height * 4), pairs(eights.size());
        ConvertI420ToRGBA(frame, eights.data(), size.width * 4);
        ConvertI420ToRGBAByPairs(frame, pairs.data(), size.width * 4);
        // Since both results must be equal, only `eights` is compared with the formula below.
        EXPECT_EQ(eights, pairs) << size.width;
        for (int32_t row = 0; row < size.height; ++row)
            for (int32_t x = 0; x < size.width; ++x)
            {
                const uint8_t* expectedY = frame.y + frame.yStride * row;
                // One chroma row serves two luma rows, and one sample two pixels. Pixel (16, 4) of
                // the 17 x 5 frame reads chroma sample (8, 2), the last one, which exists because
                // both chroma sizes round up.
                const uint8_t* chromaU = frame.u + frame.uStride * (row / 2);
                const uint8_t* chromaV = frame.v + frame.vStride * (row / 2);
                uint8_t rgb[3];
                ConvertI420Pixel(expectedY[x], chromaU[x / 2], chromaV[x / 2], rgb);
                const uint8_t alpha =
                    frame.alpha != nullptr ? (frame.alpha + frame.alphaStride * row)[x] : uint8_t(255);
                const uint8_t* got = &eights[size_t(row * size.width + x) * 4];
                ASSERT_EQ(got[0], rgb[0]) << size.width << " " << x << "," << row;
                ASSERT_EQ(got[1], rgb[1]);
                ASSERT_EQ(got[2], rgb[2]);
                ASSERT_EQ(got[3], alpha);
            }
    }
}

TEST_F(WebMTest, AlphaComesFromItsStreamOrFromBesideTheColour)
{
    WebMWriterOptions withAlpha;
    withAlpha.alpha = true;
    withAlpha.frameCount = 3;
    const std::string alphaPath = Write(withAlpha, "alpha.webm");
    WebMVideoMedia media;
    ASSERT_TRUE(media.Open(alphaPath.c_str(), kVideoMediaOpenRead, nullptr));
    EXPECT_EQ(media.GetInfo()->GetAlphaMode(), kVideoAlphaPlane);
    // The luma image is 128 wide: columns 0 to 63 take the luma and 64 to 127 the alpha of the
    // same row.
    Planes planes(64, 48, 128);
    ASSERT_TRUE(planes.Decode(media));
    std::vector<uint8_t> expected;
    MakeWebMAlphaPattern(0, 64, 48, expected);
    // VP8 is lossy, so the decoded alpha is held to a largest difference and not to equality. The
    // pattern has its top row first and the image its bottom row first, hence 47 - row.
    int worst = 0;
    for (uint32_t row = 0; row < 48; ++row)
        for (uint32_t x = 0; x < 64; ++x)
            worst = std::max(worst, std::abs(int(planes.y.GetRow(int32_t(47 - row))[64 + x]) -
                                             int(expected[row * 64 + x])));
    EXPECT_LT(worst, 24) << "the alpha stream lands at x = width";
    WebMVideoMedia rgbaMedia;
    ASSERT_TRUE(rgbaMedia.Open(alphaPath.c_str(), kVideoMediaOpenRead, nullptr));
    Image rgba(64, 48, kTexFormatRGBA32);
    VideoFrameInfo info;
    ASSERT_TRUE(rgbaMedia.DecodeRGBA(rgba, &info));
    // Here equality can be asked for, because both sides decode the same alpha stream. Both images
    // also store their rows in the same order, so the row index is used as it is.
    for (uint32_t row = 0; row < 48; ++row)
        for (uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(rgba.GetRow(int32_t(row))[4 * x + 3], planes.y.GetRow(int32_t(row))[64 + x]);

    // Side by side: an alpha request on a stream without alpha halves the
    // width and takes alpha from the luma one width to the right.
    WebMWriterOptions plain;
    plain.frameCount = 2;
    const std::string plainPath = Write(plain, "plain.webm");
    VideoMediaInfo request;
    request.SetAlphaMode(kVideoAlphaSplit);
    WebMVideoMedia split, whole;
    ASSERT_TRUE(split.Open(plainPath.c_str(), kVideoMediaOpenRead, &request));
    ASSERT_TRUE(whole.Open(plainPath.c_str(), kVideoMediaOpenRead, nullptr));
    uint32_t width, height;
    split.GetInfo()->GetSize(width, height);
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(split.GetInfo()->GetAlphaMode(), kVideoAlphaSplit);
    Image half(32, 48, kTexFormatRGBA32);
    ASSERT_TRUE(split.DecodeRGBA(half, &info));
    Planes full(64, 48);
    ASSERT_TRUE(full.Decode(whole));
    // `whole` was opened without the request and keeps all 64 columns, which makes its luma the
    // reference: pixel 5 of the half image must take its alpha from column 37.
    for (uint32_t row = 0; row < 48; ++row)
        for (uint32_t x = 0; x < 32; ++x)
            ASSERT_EQ(half.GetRow(int32_t(row))[4 * x + 3], full.y.GetRow(int32_t(row))[32 + x]);
}

// Zero crossings of one channel of interleaved samples.
int Crossings(const std::vector<float>& samples, int channels, int channel)
{
    int count = 0;
    // Starts at the channel's second sample, so that looking back one step stays inside the
    // vector: for channel 1 of 2 index 3 is compared with index 1. With fewer than two samples the
    // count is 0. A sample of exactly zero counts as positive.
    for (size_t i = size_t(channel + channels); i < samples.size(); i += size_t(channels))
        count += (samples[i - size_t(channels)] < 0.0f) != (samples[i] < 0.0f);
    return count;
}

TEST_F(WebMTest, VorbisSamplesArriveInterleavedAtTheirRate)
{
    WebMWriterOptions options;
    options.frameCount = 50;
    options.vorbisChannels = 2;
    options.vorbisRate = 48000;
    const std::string path = Write(options);
    WebMVideoMedia media;
    ASSERT_TRUE(media.Open(path.c_str(), kVideoMediaOpenRead, nullptr));
    Planes planes(64, 48);
    std::vector<float> samples;
    dynamic_array<float> taken(kMemVideo);
    for (int n = 0; n < 50; ++n)
    {
        ASSERT_TRUE(planes.Decode(media));
        // Every call must hand over just the samples decoded since the one before. If older ones
        // came again, the total would overshoot the 2 s expected below.
        ASSERT_TRUE(media.TakeAudioSamples(0, taken));
        samples.insert(samples.end(), taken.begin(), taken.end());
    }
    // Blocks after the last frame come with the end of the container.
    planes.Decode(media);
    ASSERT_TRUE(media.TakeAudioSamples(0, taken));
    samples.insert(samples.end(), taken.begin(), taken.end());
    ASSERT_EQ(samples.size() % 2, 0u);
    // Halving the size turns single values into left and right pairs. Fifty frames at 25 a second
    // last 2 s, and the audio should cover the same time.
    const double seconds = double(samples.size() / 2) / 48000.0;
    EXPECT_NEAR(seconds, 2.0, 0.05);
    // 220 Hz on the left, 440 Hz on the right: two crossings a period.
    EXPECT_NEAR(Crossings(samples, 2, 0) / seconds, 440.0, 10.0);
    // The two rates differ on purpose: with the channels swapped, the counts would come out as 880
    // and 440.
    EXPECT_NEAR(Crossings(samples, 2, 1) / seconds, 880.0, 10.0);

    ASSERT_TRUE(media.Rewind());
    ASSERT_TRUE(media.TakeAudioSamples(0, taken));
    EXPECT_TRUE(taken.empty()) << "a rewind clears the samples";
    // A disabled track can still be asked for samples. The call succeeds with an empty array,
    // whereas for the Opus track or an unknown index it returns false.
    media.SetAudioTrackEnabled(0, false);
    ASSERT_TRUE(planes.Decode(media));
    ASSERT_TRUE(planes.Decode(media));
    ASSERT_TRUE(media.TakeAudioSamples(0, taken));
    EXPECT_TRUE(taken.empty()) << "a disabled track decodes nothing";
}

TEST_F(WebMTest, SeekingSkippingAndRewinding)
{
    WebMWriterOptions options;
    options.frameCount = 200;
    options.clusterFrames = 25;
    options.width = 32;
    options.height = 16;
    const std::string path = Write(options);
    WebMVideoMedia media;
    ASSERT_TRUE(media.Open(path.c_str(), kVideoMediaOpenRead, nullptr));
    Planes planes(32, 16);
    VideoFrameInfo info;

    // With 25 frames to a cluster, frame 137 lies 12 frames into the sixth one, which begins at
    // 125. The seek therefore has to reach a frame inside a cluster, and the pattern index shows
    // that the picture matches the reported number.
    ASSERT_TRUE(media.SeekToFrame(137));
    ASSERT_TRUE(planes.Decode(media, &info));
    EXPECT_EQ(info.frame, 137);
    EXPECT_NEAR(info.time, 137 / 25.0, 1e-9);
    EXPECT_EQ(PatternOf(planes.y, 16), 137u);
    EXPECT_TRUE(media.SkipFrames(0));
    // Frame 137 has been decoded, so 138 is next; skipping 138 to 142 leads to 143. The skip of 0
    // before it succeeds without moving.
    EXPECT_TRUE(media.SkipFrames(5));
    ASSERT_TRUE(planes.Decode(media, &info));
    EXPECT_EQ(info.frame, 143);
    EXPECT_EQ(PatternOf(planes.y, 16), 143u);
    // 2.0 s at 25 frames a second is frame 50.
    EXPECT_TRUE(media.SeekToTime(2.0));
    ASSERT_TRUE(planes.Decode(media, &info));
    EXPECT_EQ(PatternOf(planes.y, 16), 50u);
    EXPECT_FALSE(media.SeekToFrame(200)) << "past the count";
    EXPECT_FALSE(media.SeekToFrame(-1));
    ASSERT_TRUE(media.Rewind());
    ASSERT_TRUE(planes.Decode(media, &info));
    EXPECT_EQ(info.frame, 0);
    EXPECT_EQ(PatternOf(planes.y, 16), 0u);

    options.writeCues = false;
    const std::string noCues = Write(options, "nocues.webm");
    WebMVideoMedia plain;
    ASSERT_TRUE(plain.Open(noCues.c_str(), kVideoMediaOpenRead, nullptr));
    // Two decodes leave frame 2 as the next one, so a seek to 2 has nothing to move. Frame 100
    // can't be reached without cues, and the failed seek must not disturb the position.
    ASSERT_TRUE(planes.Decode(plain));
    ASSERT_TRUE(planes.Decode(plain));
    EXPECT_TRUE(plain.SeekToFrame(2)) << "the current frame needs no cue";
    EXPECT_FALSE(plain.SeekToFrame(100));
    ASSERT_TRUE(planes.Decode(plain, &info));
    EXPECT_EQ(info.frame, 2);
    EXPECT_EQ(PatternOf(planes.y, 16), 2u) << "decoding goes on where it was";

    WebMVideoMedia closed;
    EXPECT_FALSE(closed.SeekToFrame(0));
    EXPECT_FALSE(closed.SkipFrames(0));
    EXPECT_FALSE(closed.Rewind());
    // Close has to clear the description as well, which then reports 0 frames, and leave the
    // object fit for another Open.
    media.Close();
    EXPECT_FALSE(planes.Decode(media));
    EXPECT_EQ(media.GetInfo()->GetFrameCount(), 0u);
    EXPECT_TRUE(media.Open(path.c_str(), kVideoMediaOpenRead, nullptr)) << "opened again after a close";
}

// Replaces the first run of `from` in the bytes.
bool Patch(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& from, const std::vector<uint8_t>& to)
{
    // The bound is written as a sum because size() - from.size() would wrap around when the data
    // is shorter than the pattern. The callers pass `to` with the same length as `from`, so
    // nothing behind the match moves.
    for (size_t i = 0; i + from.size() <= bytes.size(); ++i)
        if (std::equal(from.begin(), from.end(), bytes.begin() + ptrdiff_t(i)))
        {
            std::copy(to.begin(), to.end(), bytes.begin() + ptrdiff_t(i));
            return true;
        }
    return false;
}

TEST_F(WebMTest, DamagedFilesFailWithoutReadingPastTheirEnd)
{
    WebMWriterOptions options;
    options.frameCount = 10;
    options.vorbisChannels = 1;
    const std::vector<uint8_t> good = WriteWebM(options);
    // PixelWidth 64 as the writer stores it, and the first cluster's header.
    const std::vector<uint8_t> width64 = {0xB0, 0x01, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0x40};
    // Changing the last byte from 0x40 to 0x20 makes the track claim a width of 32 while its
    // encoded frames are still 64 wide.
    std::vector<uint8_t> width32 = width64;
    width32.back() = 0x20;
    std::vector<uint8_t> wrongSize = good;
    ASSERT_TRUE(Patch(wrongSize, width64, width32));
    std::vector<uint8_t> hugeCluster = good;
    ASSERT_TRUE(Patch(hugeCluster, {0x1F, 0x43, 0xB6, 0x75, 0x01, 0x00}, {0x1F, 0x43, 0xB6, 0x75, 0x01, 0x7F}));
    std::vector<uint8_t> truncated(good.begin(), good.begin() + ptrdiff_t(good.size() / 2));
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 40);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens;
    };
    // The wrong width only comes to light when a frame is decoded, so that file opens and fails
    // later. The others are damaged in their structure or have no content, and Open itself must
    // refuse them.
    const Case cases[] = {
        {"a frame of another size than the track's", wrongSize, true},
        {"a cluster larger than the file", hugeCluster, false},
        {"cut in half", truncated, false},
        {"the header alone", headerOnly, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = Save(c.bytes, "damaged.webm");
        WebMVideoMedia media;
        ASSERT_EQ(media.Open(path.c_str(), kVideoMediaOpenRead, nullptr), c.opens);
        if (c.opens)
        {
            // These planes fit the real 64 x 48 frame, so the refusal can't be blamed on a
            // destination that is too small.
            Planes planes(64, 48);
            EXPECT_FALSE(planes.Decode(media)) << "decoding refuses the frame";
        }
    }
}

TEST(WebMSources, TheReaderAnswersOnlyWhatTheSourceHolds)
{
    CreateFileSystem();
    WebMByteReader reader;
    uint8_t buffer[16];
    int64_t total = 0;
    EXPECT_EQ(reader.Length(&total, nullptr), -1);
    EXPECT_EQ(reader.Read(0, 4, buffer), -1) << "no source";
    const std::string path = testsupport::TempPath("webm-source");
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite("0123456789", 1, 10, file);
    std::fclose(file);
    // Opens 5 bytes from offset 2 of the ten digits. Positions given to Read count from there, so
    // position 0 is the digit 2 and the whole source reads "23456".
    ASSERT_TRUE(reader.Open(path.c_str(), 2, 5));
    int64_t available = 0;
    ASSERT_EQ(reader.Length(&total, &available), 0);
    EXPECT_EQ(total, 5);
    EXPECT_EQ(available, 5);
    struct Case
    {
        int64_t position, length;
        int result;
    };
    // A read that doesn't fit is refused, not shortened: 4 bytes from position 3 would end at 7 in
    // a source of 5. A length of 0 is accepted, while a negative position or length is not.
    const Case cases[] = {{0, 5, 0}, {1, 0, 0}, {-1, 2, -1}, {0, -1, -1}, {3, 4, -1}, {5, 1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(reader.Read(c.position, c.length, buffer), c.result) << c.position << " " << c.length;
    ASSERT_EQ(reader.Read(0, 5, buffer), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "23456");
    // From offset 8 of 10 bytes, 2 are left. Offset 10 leaves none, and the open below fails
    // instead of giving an empty source.
    EXPECT_TRUE(reader.Open(path.c_str(), 8, 0)) << "size 0 runs to the end";
    reader.Length(&total, nullptr);
    EXPECT_EQ(total, 2);
    EXPECT_FALSE(reader.Open(path.c_str(), 10, 0));
    std::remove(path.c_str());
}

TEST_F(WebMTest, AURLIsDownloadedOnceIntoMemoryAndLetGo)
{
    WebMWriterOptions options;
    options.frameCount = 5;
    const std::vector<uint8_t> clip = WriteWebM(options);
    testsupport::LoopbackHttpServer server;
    testsupport::HttpRoute route;
    route.body.assign(clip.begin(), clip.end());
    server.SetRoute("/clip.webm", route);
    const std::string url = server.Url("/clip.webm");
    ASSERT_EQ(GetVideoMediaKindForPath(url.c_str()), kVideoMediaWebM);
    VideoMedia* media = CreateAndOpenVideoMediaForPath(url.c_str());
    ASSERT_NE(media, nullptr);
    // Checked before the first decode: the open alone has made the one request and already given
    // its download back.
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(WWW::GetActiveDownloadCount(), 0u) << "the download is released";
    Planes planes(64, 48);
    VideoFrameInfo info;
    for (int n = 0; n < 5; ++n)
        ASSERT_TRUE(planes.Decode(*media, &info));
    EXPECT_EQ(PatternOf(planes.y, 48), 4u);
    DestroyVideoMedia(media);

    // An offset equal to the clip's length leaves no bytes, so the open fails although the server
    // has the file. Offset 4 with size 8 keeps 8 bytes, and a path without a route fails too.
    WebMMemorySource source;
    EXPECT_FALSE(source.Open(url.c_str(), clip.size(), 0)) << "an empty range";
    EXPECT_TRUE(source.Open(url.c_str(), 4, 8));
    EXPECT_EQ(source.GetLength(), 8u);
    EXPECT_FALSE(source.Open(server.Url("/missing.webm").c_str(), 0, 0));
    // Runs while `server` still exists, so that no download outlasts the server it talks to.
    WWW::AbortAllDownloads();
}

TEST(WebMVorbis, LacedHeadersAreBoundedByTheData)
{
    struct Case
    {
        std::vector<uint8_t> data;
        bool split;
        size_t sizes[3];
    };
    // The first byte is the number of packets less one, so it must be 2. Then come the sizes of
    // the first two packets, and the third takes what is left: in the first case 5 bytes less 1
    // and 2 leave 2. A size byte of 255 continues into the next byte, so 255, 1 means 256, more
    // than the data holds.
    const Case cases[] = {
        {{2, 1, 2, 'a', 'b', 'b', 'c', 'c'}, true, {1, 2, 2}},
        {{2, 255, 1, 0}, false, {}},
        {{2, 3, 4, 'a'}, false, {}},
        {{3, 1, 1, 'a', 'b'}, false, {}},
        {{2, 255}, false, {}},
        {{2}, false, {}},
    };
    for (const Case& c : cases)
    {
        const uint8_t* packets[3];
        size_t sizes[3];
        ASSERT_EQ(SplitXiphLacedHeaders(c.data.data(), c.data.size(), packets, sizes), c.split);
        // Sizes are compared only after a successful split, as a failed one promises nothing about
        // them.
        for (int i = 0; c.split && i < 3; ++i)
            EXPECT_EQ(sizes[i], c.sizes[i]);
    }
    WebMVorbisTrack track(2, CoreString("eng"));
    // This splits into three packets of one byte each, so Setup gets past the lacing and has to
    // fail because the packets are no Vorbis headers.
    const uint8_t bad[] = {2, 1, 1, 'a', 'b', 'c'};
    EXPECT_FALSE(track.Setup(bad, sizeof(bad)));
    EXPECT_FALSE(track.IsReady());
}
} // namespace
