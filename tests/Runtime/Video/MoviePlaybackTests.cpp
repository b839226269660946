// The legacy movie playback: header walks over the writer's Ogg files
// (streams, "DURATION" tags, audio buffer sizes, bad data), the colour
// tables and the conversion, the movie clock, and playing through a movie
// texture: frames, audio queueing, looping and the end of the movie.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Video/Textures/MovieTexture.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Video/MovieSupport.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tools/ogg-writer/OggWriter.h"

namespace
{
using movietest::FakeChannel;
using movietest::FakeClipQueue;
using movietest::FakeClock;
using movietest::FakeDownload;

// Audio stays at the writer's default, which the "video only" case expects to mean no audio
// stream. A test that wants both streams sets audioChannels on the returned options.
OggWriterOptions VideoOnly(uint32_t width = 64, uint32_t height = 48, uint32_t frames = 10)
{
    OggWriterOptions options;
    options.width = width;
    options.height = height;
    options.frameCount = frames;
    return options;
}

// Video has to be switched off here because the writer makes a video stream by default.
OggWriterOptions AudioOnly(uint32_t channels, double seconds = 1.0)
{
    OggWriterOptions options;
    options.video = false;
    options.audioChannels = channels;
    options.audioSeconds = seconds;
    return options;
}

// The conversion's formula for one pixel, without tables.
void ReferencePixel(int y, int cb, int cr, uint8_t rgb[3])
{
    // Right-shifting a negative value rounds down, not towards zero: for y = 0 the luma term is
    // -4768 >> 8 = -19, not -18.
    const auto shift = [](int value) { return value >> 8; };
    const auto clamp = [](int value) { return uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value)); };
    // The factors are in 1/256 steps. 4768 is 298 * 16, so y = 16 gives 0, and y = 235 gives 65262
    // >> 8 = 254.
    const int luma = shift(298 * y - 4768);
    // Every term is shifted on its own before the sum, as in the tables checked below; one shift
    // of the whole sum could give another value. A neutral chroma of 128 adds nothing: 409 * 128 -
    // 52224 = 128, and 128 >> 8 = 0. The same holds for the other three chroma terms.
    rgb[0] = clamp(luma + shift(409 * cr - 52224));
    rgb[1] = clamp(luma - (shift(100 * cb - 12672) + shift(208 * cr - 26496)));
    rgb[2] = clamp(luma + shift(516 * cb - 65920));
}

// The frame whose flat colour is nearest to an ARGB pixel.
uint32_t NearestFrame(const uint8_t* pixel, uint32_t frameCount)
{
    // Theora is lossy, so a decoded pixel rarely equals the colour written. The search takes the
    // smallest sum of channel differences instead. The strict comparison keeps the lowest frame
    // number on a tie.
    uint32_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (uint32_t frame = 0; frame < frameCount; ++frame)
    {
        const OggFrameColour colour = GetOggFrameColour(frame);
        uint8_t rgb[3];
        ReferencePixel(colour.y, colour.cb, colour.cr, rgb);
        // Byte 0 of the pixel is alpha, so red, green and blue are bytes 1 to 3.
        const int distance =
            std::abs(rgb[0] - pixel[1]) + std::abs(rgb[1] - pixel[2]) + std::abs(rgb[2] - pixel[3]);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = frame;
        }
    }
    return best;
}

// Each case writes a file, loads it into a fresh playback and compares what the header walk found.
// A duration of -1 means that no usable tag was found. The tag name may be lower case in the
// Theora comments but not in the Vorbis ones, and a valid Vorbis tag replaces the Theora value.
TEST(MoviePlayback, HeaderWalksFindStreamsTagsAndBufferSizes)
{
    FakeClock::Install();
    struct Case
    {
        const char* name;
        OggWriterOptions options;
        bool loads;
        bool video;
        bool audio;
        // The buffer is 16384 bytes rounded down to whole sample frames of 16-bit samples. Six
        // channels take 12 bytes a frame, so 1365 frames fit and the size is 16380; one or two
        // channels divide 16384 evenly.
        int32_t bufferSize;
        float duration;
    };
    OggWriterOptions lowerTheora = VideoOnly();
    lowerTheora.theoraComments = {"duration=2.5"};
    OggWriterOptions lowerVorbis = AudioOnly(2);
    lowerVorbis.vorbisComments = {"duration=3"};
    OggWriterOptions bothTags = VideoOnly();
    bothTags.audioChannels = 1;
    bothTags.theoraComments = {"DURATION=1.5"};
    bothTags.vorbisComments = {"DURATION=2.25"};
    OggWriterOptions notFinite = AudioOnly(1);
    // The text parses as a number but not as a finite one, so the duration has to stay at -1.
    notFinite.vorbisComments = {"DURATION=inf"};
    OggWriterOptions truncated = VideoOnly();
    truncated.audioChannels = 2;
    // The cut falls before the headers are complete. The load must then fail with neither stream
    // reported, although both had been written.
    truncated.truncateAt = 600;
    const Case cases[] = {
        {"video only", VideoOnly(), true, true, false, 0, -1.0f},
        {"mono", AudioOnly(1), true, false, true, 16384, -1.0f},
        {"six channels", AudioOnly(6), true, false, true, 16380, -1.0f},
        {"lower-case tag in the theora comments", lowerTheora, true, true, false, 0, 2.5f},
        {"lower-case tag in the vorbis comments", lowerVorbis, true, false, true, 16384, -1.0f},
        {"the vorbis tag wins", bothTags, true, true, true, 16384, 2.25f},
        {"a non-finite duration", notFinite, true, false, true, 16384, -1.0f},
        {"headers cut short", truncated, false, false, false, 0, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = WriteOgg(c.options);
        MoviePlayback playback;
        EXPECT_EQ(playback.LoadMovieData(bytes.data(), uint32_t(bytes.size())), c.loads);
        EXPECT_EQ(playback.HasVideo(), c.video);
        EXPECT_EQ(playback.HasAudio(), c.audio);
        if (c.loads)
        {
            // The size is compared only after a successful load; the 0 in the failing row is not
            // checked.
            EXPECT_EQ(playback.GetAudioBufferSize(), c.bufferSize);
        }
        EXPECT_FLOAT_EQ(playback.GetDuration(), c.duration);
        if (c.video)
        {
            EXPECT_EQ(playback.GetMovieWidth(), int32_t(c.options.width));
            // Only a lower limit is checked, as the exact rate depends on the file. The download
            // estimate tested further down divides by this rate.
            EXPECT_EQ(playback.GetMovieBitrate() >= 500000, true);
        }
        if (c.audio)
        {
            EXPECT_EQ(playback.GetMovieAudioChannelCount(), int32_t(c.options.audioChannels));
        }
    }
    // The clock source is shared by all playbacks, so the fake one must not stay behind for later
    // tests.
    ResetMovieClockSource();
}

TEST(MoviePlayback, BadBytesFailTheLoadWithOneMessage)
{
    LogCapture logs;
    MoviePlayback playback;
    EXPECT_FALSE(playback.LoadMovieData(nullptr, 10));
    // The count is taken before the second load, so it covers the null pointer alone.
    EXPECT_EQ(logs.Count("MoviePlayback::LoadMovieData got NULL!"), 1);
    // A run of one repeated byte never contains the "OggS" mark that opens an Ogg page, so no
    // stream can be found however much is read.
    const std::vector<uint8_t> noise(20000, 0x5a);
    EXPECT_FALSE(playback.LoadMovieData(noise.data(), uint32_t(noise.size())));
    EXPECT_FALSE(playback.HasAudio() || playback.HasVideo());
    EXPECT_FALSE(playback.Update()) << "nothing loaded: nothing to do";
}

// ReferencePixel uses the same constants, so this test and the next one hold the tables and the
// conversion to one formula.
TEST(MovieColour, TheTablesFollowTheFormulas)
{
    const YUVToRGBTables& t = GetYUVToRGBTables();
    for (int i = 0; i < 256; ++i)
    {
        SCOPED_TRACE(i);
        // An arithmetic shift rounds towards minus infinity.
        const auto shift = [](int value) { return int(std::floor(value / 256.0)); };
        EXPECT_EQ(t.y[i], shift(298 * i - 4768));
        EXPECT_EQ(t.redFromCr[i], shift(409 * i - 52224));
        EXPECT_EQ(t.greenFromCr[i], shift(208 * i - 26496));
        EXPECT_EQ(t.greenFromCb[i], shift(100 * i - 12672));
        EXPECT_EQ(t.blueFromCb[i], shift(516 * i - 65920));
    }
    // The table starts at -384, so a value is looked up at value + 384, and the 1024 entries reach
    // 639. The sums stay inside that range: blue goes from -19 - 258 = -277 up to 278 + 256 = 534,
    // and red and green span less.
    for (int i = -384; i < 640; ++i)
        ASSERT_EQ(t.saturate[i + 384], i < 0 ? 0 : (i > 255 ? 255 : i)) << i;
}

TEST(MovieColour, ConversionMatchesThePerPixelFormulaAtEverySize)
{
    struct Case
    {
        int32_t width, height, offsetX, offsetY;
    };
    // The sizes cover even and odd widths and heights, each kind of offset and a single pixel. The
    // offsets are even, so half of an offset is a whole chroma sample and the first luma pair
    // still shares one.
    const Case cases[] = {{8, 6, 0, 0}, {10, 4, 2, 2}, {7, 6, 0, 0}, {8, 5, 0, 0}, {5, 3, 2, 2}, {1, 1, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.offsetX << "," << c.offsetY);
        // The strides are wider than the picture, so a conversion that stepped by the width would
        // read the wrong samples. A width of 8 without offset gives a luma stride of 11 and a
        // chroma stride of 6.
        const int32_t yStride = c.width + c.offsetX + 3;
        const int32_t uvStride = yStride / 2 + 1;
        // The chroma planes get as many rows as the luma plane, more than their half height needs.
        const int32_t planeRows = c.height + c.offsetY + 1;
        std::vector<uint8_t> y(size_t(yStride) * planeRows), cb(size_t(uvStride) * planeRows), cr(cb.size());
        // The factors 37, 53 and 29 are odd, so a plane repeats no value within 256 bytes. All
        // planes here are smaller than that, and a sample fetched from a wrong place therefore has
        // a wrong value.
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t(i * 37 + 11);
        for (size_t i = 0; i < cb.size(); ++i)
        {
            cb[i] = uint8_t(i * 53 + 5);
            cr[i] = uint8_t(i * 29 + 200);
        }
        MoviePlanes planes;
        planes.y = y.data();
        planes.cb = cb.data();
        planes.cr = cr.data();
        planes.yStride = yStride;
        planes.uvStride = uvStride;
        planes.width = c.width;
        planes.height = c.height;
        planes.offsetX = c.offsetX;
        planes.offsetY = c.offsetY;
        // The allocation as the texture makes it: one spare row in front.
        const size_t rowBytes = size_t(c.width) * 4;
        // The fill value marks bytes that the conversion must not write. As the image starts one
        // row into the allocation, a write just before it still lands in owned memory, where the
        // last loop finds it.
        std::vector<uint8_t> allocation(rowBytes * size_t(c.height + 1), 0xee);
        uint8_t* image = allocation.data() + rowBytes;
        ConvertYUV420ToARGB(planes, image);
        for (int32_t row = 0; row < c.height; ++row)
            for (int32_t column = 0; column < c.width; ++column)
            {
                const int32_t sourceRow = row + c.offsetY;
                const int32_t sourceColumn = column + c.offsetX;
                uint8_t rgb[3];
                // Each 2 x 2 block of luma samples shares one chroma sample. In the 5 x 3 case at
                // offset 2,2 the pixel in row 2, column 4 takes luma from row 4, column 6 and
                // chroma from row 1 + 1 = 2, column 1 + 2 = 3.
                ReferencePixel(y[size_t(sourceRow) * yStride + sourceColumn],
                               cb[size_t(c.offsetY / 2 + row / 2) * uvStride + c.offsetX / 2 + column / 2],
                               cr[size_t(c.offsetY / 2 + row / 2) * uvStride + c.offsetX / 2 + column / 2], rgb);
                // The image is stored bottom row first. With a height of 3 and 20 bytes a row,
                // picture row 0 starts at byte 40.
                const uint8_t* pixel = image + size_t(c.height - 1 - row) * rowBytes + size_t(column) * 4;
                ASSERT_EQ(pixel[0], 0xee) << "alpha untouched";
                ASSERT_EQ(pixel[1], rgb[0]) << row << "," << column;
                ASSERT_EQ(pixel[2], rgb[1]) << row << "," << column;
                ASSERT_EQ(pixel[3], rgb[2]) << row << "," << column;
            }
        for (size_t i = 0; i < rowBytes; ++i)
            ASSERT_EQ(allocation[i], 0xee) << "the spare row is left alone";
    }
}

// Every GetMovieTime call advances the clock by the time since the previous call, so the order and
// number of calls are part of this test.
TEST(MoviePlayback, TheClockStepsAtMostATenthAndNeverRunsBack)
{
    FakeClock::Install();
    const std::vector<uint8_t> bytes = WriteOgg(VideoOnly());
    MoviePlayback playback;
    ASSERT_TRUE(playback.LoadMovieData(bytes.data(), uint32_t(bytes.size())));
    EXPECT_DOUBLE_EQ(playback.GetMovieTime(false), 0.0);
    FakeClock::Real() = 0.04;
    EXPECT_NEAR(playback.GetMovieTime(false), 0.04, 1e-9);
    // 5 s have passed since the last call, but only 0.1 s of them count: 0.04 + 0.1 = 0.14.
    FakeClock::Real() = 5.04;
    EXPECT_NEAR(playback.GetMovieTime(false), 0.14, 1e-9) << "a 5 s stall moves the movie by 0.1 s";
    // The capped call also moved the reference point to 5.04, so this one adds 0.04. Had the point
    // stayed behind, the rest of the stall would be paid out in further steps of 0.1 s.
    FakeClock::Real() = 5.08;
    EXPECT_NEAR(playback.GetMovieTime(false), 0.18, 1e-9) << "and it goes on from there";
    FakeClock::Real() = 1.0;
    EXPECT_GE(playback.GetMovieTime(false), 0.18 - 1e-9) << "never backwards";
    // With a capture frame rate the game time drives the clock.
    const double before = playback.GetMovieTime(false);
    // A capture frame rate other than 0 switches the source to the frame time. Real time jumps to
    // 100 at the same moment, and the movie time may not fall because of the switch.
    FakeClock::Capture() = 25;
    FakeClock::Frame() = 0.0;
    FakeClock::Real() = 100.0;
    const double captured = playback.GetMovieTime(false);
    FakeClock::Real() = 200.0;
    EXPECT_DOUBLE_EQ(playback.GetMovieTime(false), captured) << "real time no longer moves it";
    FakeClock::Frame() = 0.04;
    EXPECT_NEAR(playback.GetMovieTime(false), captured + 0.04, 1e-9);
    EXPECT_GE(captured, before);
    ResetMovieClockSource();
}

// Runs each test with a recording graphics device, the stepped clock and the fake clip hooks.
// Movies made by NewMovie belong to the fixture and are destroyed in TearDown, after the locals of
// the test body are gone. A test that attaches a local channel or clip therefore has to see it
// detached before it returns.
class MoviePlayTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The capabilities and the device are saved before they are replaced, and the test device
        // is in place before the base fixture starts.
        m_PreviousCaps = GetGraphicsCaps();
        // With 0 here, a size such as 320 x 240 would log the warning that the image size test
        // expects.
        GetGraphicsCaps().npotSupport = 2;
        // Makes the device keep the bytes of each partial upload, which the tests compare with the
        // frame colours.
        device.keepSubUploads = true;
        m_PreviousDevice = GetMainGfxDevice();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        EngineFixture::SetUp();
        FakeClock::Install();
        FakeClipQueue::Install();
    }
    void TearDown() override
    {
        // The movies go first, while the device, the clock and the clip hooks that they may still
        // call are in place. The rest is undone in the reverse order of SetUp.
        for (Object* movie : m_Movies)
            DestroyAndFreeObject(movie);
        m_Movies.clear();
        FakeClipQueue::Uninstall();
        ResetMovieClockSource();
        EngineFixture::TearDown();
        SetGfxDeviceForCurrentThread(m_PreviousDevice);
        SetMainGfxDevice(m_PreviousDevice);
        GetGraphicsCaps() = m_PreviousCaps;
    }
    // The bytes must be in the movie before AwakeAfterLoad, which parses them. Passing false for
    // awake leaves that call out, for tests that set a download or stored fields first or never
    // load a movie.
    MovieTexture& NewMovie(const std::vector<uint8_t>& bytes, bool awake = true)
    {
        MovieTexture* movie = static_cast<MovieTexture*>(
            Object::Produce(&MovieTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Movies.push_back(movie);
        movie->GetMovieData().resize_uninitialized(bytes.size());
        // An empty vector may return a null pointer, which memcpy does not allow even for a size
        // of 0.
        if (!bytes.empty())
            std::memcpy(movie->GetMovieData().data(), bytes.data(), bytes.size());
        if (awake)
            movie->AwakeAfterLoad(0);
        return *movie;
    }
    // Steps the clock by 1/25 s and runs the list's update, `frames` times;
    // the update flag of each step.
    std::string Step(int frames)
    {
        std::string pattern;
        for (int i = 0; i < frames; ++i)
        {
            ++m_Ticks;
            // The time is computed from the tick count, which runs on across calls, so a clock
            // value set by hand is replaced at the next step. A step of 0.04 s stays below the 0.1
            // s cap.
            FakeClock::Real() = m_Ticks / 25.0;
            FakeClock::Frame() = m_Ticks / 25.0;
            UpdateVideoTextures();
            bool any = false;
            // With several movies in the list a '1' says that at least one was updated, not which.
            for (BaseVideoTexture* texture : GetVideoTextureList())
                any = any || texture->DidUpdateThisFrame();
            pattern += any ? '1' : '0';
        }
        return pattern;
    }

    gfxtest::TestGfxDevice device;
    std::vector<Object*> m_Movies;
    int m_Ticks = 0;

private:
    GraphicsCaps m_PreviousCaps;
    GfxDevice* m_PreviousDevice = nullptr;
};

TEST_F(MoviePlayTest, EveryFramePlaysOnceAndInOrderThenTheMovieStops)
{
    MovieTexture& movie = NewMovie(WriteOgg(VideoOnly(64, 48, 10)));
    ASSERT_NE(movie.GetImageBuffer(), nullptr);
    EXPECT_EQ(movie.GetDataWidth(), 64);
    // Only what playing uploads may count, so anything recorded during the load is dropped.
    device.subUploads.clear();
    movie.Play();
    // The 30 steps are 1.2 s, more than the ten frames need. The steps left over must show no
    // update.
    const std::string pattern = Step(30);
    EXPECT_EQ(std::count(pattern.begin(), pattern.end(), '1'), 10) << pattern;
    ASSERT_EQ(device.subUploads.size(), 10u);
    for (uint32_t frame = 0; frame < 10; ++frame)
    {
        const std::vector<uint8_t>& image = device.subUploads[frame].bytes;
        ASSERT_EQ(image.size(), 64u * 48u * 4u);
        // Half of the 12288 bytes is 6144, the start of stored row 24 of 48, so a pixel from the
        // middle of the picture stands for the flat frame.
        EXPECT_EQ(NearestFrame(image.data() + (image.size() / 2), 10), frame);
        EXPECT_EQ(image[0], 255) << "alpha stays opaque";
    }
    EXPECT_FALSE(movie.IsPlaying()) << "the end of a movie without loop";
    // One more step after the end shows that the update flag does not stay set on a stopped movie.
    EXPECT_EQ(Step(1), "0");
}

// Theora codes whole 16-pixel blocks, so 33 x 17 is a cropped part of a larger coded frame. The
// texture must take the picture's size, and the last row and column have no partner to share a
// chroma sample with.
TEST_F(MoviePlayTest, OddSizesFillTheLastRowAndColumn)
{
    MovieTexture& movie = NewMovie(WriteOgg(VideoOnly(33, 17, 3)));
    ASSERT_EQ(movie.GetDataWidth(), 33);
    ASSERT_EQ(movie.GetDataHeight(), 17);
    movie.Play();
    Step(2);
    ASSERT_FALSE(device.subUploads.empty());
    // Two steps may upload more than one frame. The first upload is frame 0, whose colour is
    // expected below.
    const std::vector<uint8_t>& image = device.subUploads.front().bytes;
    uint8_t rgb[3];
    const OggFrameColour colour = GetOggFrameColour(0);
    // Of the indices tested, 16 * 33 + 32 = 560 is the last stored pixel, and 0 and 32 are the two
    // ends of the first stored row. The added 1 skips alpha, and the tolerance of 6 allows for the
    // lossy codec.
    ReferencePixel(colour.y, colour.cb, colour.cr, rgb);
    // The top-left corner of the picture is stored in the last row; the
    // bottom-right one in the first.
    for (const size_t pixel : {size_t(16 * 33 + 32), size_t(0), size_t(32)})
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(image[pixel * 4 + 1 + channel], rgb[channel], 6) << pixel;
}

TEST_F(MoviePlayTest, LoopingRewindsWithoutStoppingTheChannel)
{
    OggWriterOptions options = VideoOnly(32, 32, 4);
    MovieTexture& movie = NewMovie(WriteOgg(options));
    FakeChannel channel;
    FakeClipQueue clip;
    // Clip and channel are attached before SetLoop, which has to pass the flag on to a channel
    // that is already there.
    movie.GetMoviePlayback().SetAudioClip(clip.AsClip());
    movie.GetMoviePlayback().SetAudioChannel(&channel);
    movie.SetLoop(true);
    EXPECT_TRUE(channel.loop);
    movie.Play();
    const std::string pattern = Step(24);
    // Eight updates are two full passes of the four frames, so the movie must have rewound at
    // least once. It is a lower limit because the exact number depends on how the frames fall on
    // the steps.
    EXPECT_GE(std::count(pattern.begin(), pattern.end(), '1'), 8) << pattern;
    EXPECT_TRUE(movie.IsPlaying());
    EXPECT_EQ(channel.stops, 0);
    // The playback holds one reference throughout; a rewind neither releases the channel nor
    // retains it again.
    EXPECT_EQ(channel.references, 1);

    // Clearing the flag does not stop the movie at once: the current pass plays to its end, for
    // which the 12 steps leave time.
    movie.SetLoop(false);
    Step(12);
    EXPECT_FALSE(movie.IsPlaying());
    EXPECT_EQ(channel.stops, 1) << "stopped and released at the end";
    EXPECT_EQ(channel.references, 0);
    EXPECT_EQ(movie.GetMoviePlayback().GetAudioChannel(), nullptr);
    EXPECT_GE(clip.clears, 1);
    // The clip is a local and the movie lives until TearDown, so the pointer must be removed here.
    // The channel was already released at the end of the movie.
    movie.GetMoviePlayback().SetAudioClip(nullptr);
}

TEST_F(MoviePlayTest, AudioFillsTheBufferAndAFullQueueKeepsTheSamples)
{
    // 3 s of 16-bit stereo at 22050 Hz are 264600 bytes, far above the queue's limit, so the sound
    // cannot run out during the steps below.
    MovieTexture& movie = NewMovie(WriteOgg(AudioOnly(2, 3.0)));
    EXPECT_EQ(movie.GetImageBuffer(), nullptr) << "audio only: no image";
    FakeChannel channel;
    FakeClipQueue clip;
    MoviePlayback& playback = movie.GetMoviePlayback();
    playback.SetAudioClip(clip.AsClip());
    EXPECT_EQ(clip.playback, &playback);
    playback.SetAudioChannel(&channel);
    movie.Play();
    EXPECT_TRUE(movie.IsPlaying());
    EXPECT_FALSE(channel.paused);
    Step(1);
    // Three writes make 49152 bytes. A fourth would make exactly 65536, which the queue already
    // refuses.
    EXPECT_EQ(clip.accepted, 3u) << "16384-byte writes until the queue would reach 65536 bytes";
    EXPECT_EQ(clip.bytes.size(), 3u * 16384u);
    EXPECT_GE(clip.refused, 1u);
    EXPECT_EQ(playback.GetAudioBufferFill(), 16384) << "the refused samples stay for the next frame";
    // The sine's first samples went out as 16-bit values.
    const int16_t* samples = reinterpret_cast<const int16_t*>(clip.bytes.data());
    EXPECT_NEAR(samples[2 * 100], 32767 * GetOggSineSample(0, 100, 22050), 800);
    EXPECT_NEAR(samples[2 * 100 + 1], 32767 * GetOggSineSample(1, 100, 22050), 800);

    // The clock follows the audio while the channel plays.
    const double audioTime = playback.GetMovieTime(true);
    FakeClock::Real() = FakeClock::Real() + 0.5;
    EXPECT_NEAR(playback.GetMovieTime(true), audioTime + 0.5, 1e-6);

    // Emptying the queue by hand stands for the channel having played it. The next step must first
    // deliver the 16384 bytes held back and then decode more, until the queue refuses again at the
    // same fill.
    clip.bytes.clear();
    Step(1);
    EXPECT_EQ(clip.bytes.size(), 3u * 16384u) << "drained: decoding goes on";

    movie.Pause();
    EXPECT_TRUE(channel.paused);
    EXPECT_FALSE(movie.IsPlaying());
    movie.Play();
    EXPECT_FALSE(channel.paused);
    // Unlike Pause, Stop gives the channel up: it is stopped once and its reference released. The
    // queue was still full at this point, so finding it empty below shows that Stop cleared it.
    movie.Stop();
    EXPECT_FALSE(movie.IsPlaying());
    EXPECT_EQ(channel.stops, 1);
    EXPECT_EQ(channel.references, 0);
    EXPECT_TRUE(clip.bytes.empty()) << "the queue is emptied";
    EXPECT_TRUE(playback.HasAudio()) << "rewound, ready again";
    playback.SetAudioClip(nullptr);
}
} // namespace

namespace
{
TEST_F(MoviePlayTest, TheStoredFormIsTheGoldenLayoutThroughEveryReader)
{
    // The movie is not awakened, as its five data bytes are no Ogg file and only the stored form
    // matters here.
    MovieTexture& movie = NewMovie({}, false);
    movie.SetName("m");
    movie.SetLoop(true);
    const uint8_t data[] = {'a', 'b', 'c', 'd', 'e'};
    // Five bytes are not a multiple of four, so the layout has to show three bytes of padding
    // before the next field.
    movie.GetMovieData().resize_uninitialized(sizeof(data));
    std::memcpy(movie.GetMovieData().data(), data, sizeof(data));
    movie.SetStoredColorSpace(1);
    const std::vector<uint8_t> native = fuzzobjects::Write(movie);
    // The numbers are little-endian. The fields take 8 + 4 + 12 + 12 + 4 = 40 bytes, padding
    // included.
    const std::vector<uint8_t> golden = {1, 0, 0, 0, 'm', 0, 0, 0,                          // m_Name
                                         1, 0, 0, 0,                                        // m_Loop, aligned
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                // m_AudioClip
                                         5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0,      // m_MovieData, aligned
                                         1, 0, 0, 0};                                       // m_ColorSpace
    EXPECT_EQ(native, golden);

    TypeTree tree;
    GenerateTypeTreeForObject(movie, tree, 0);
    struct Field
    {
        const char* name;
        const char* type;
        uint32_t meta;
        bool aligned;
    };
    // The order is part of the expectation, since the loop walks the tree's children side by side
    // with this table. m_Name carries no alignment flag on its own node although its bytes are
    // padded.
    const Field fields[] = {{"m_Name", "string", kMetaHideInEditor, false},
                            {"m_Loop", "bool", 0, true},
                            {"m_AudioClip", "PPtr<AudioClip>", kMetaNotEditable, false},
                            {"m_MovieData", "vector", kMetaHideInEditor, true},
                            {"m_ColorSpace", "int", kMetaHideInEditor, false}};
    TypeTreeIterator field = tree.Root().Children();
    for (const Field& expected : fields)
    {
        SCOPED_TRACE(expected.name);
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.GetFieldName(), expected.name);
        EXPECT_STREQ(field.GetTypeName(), expected.type);
        // The mask leaves out all other flags, so only the two editor flags are compared here and
        // alignment on the next line.
        EXPECT_EQ(field.GetNode().m_MetaFlag & (kMetaNotEditable | kMetaHideInEditor), expected.meta);
        EXPECT_EQ((field.GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag) != 0, expected.aligned);
        field = field.Next();
    }
    // A field added after the last expected one would fail here.
    EXPECT_TRUE(field.IsNull());

    // The bytes alone do not tell how wide each value is, so the swapper needs the type tree to
    // reverse them.
    fuzzobjects::TreeSwapper swapper(native);
    ASSERT_TRUE(swapper.Run(tree));
    struct Case
    {
        const char* name;
        bool matching;
        bool swapped;
    };
    // The three cases are a plain read, a read of swapped bytes and a read guided by the type
    // tree. All of them must end in the same object.
    const Case cases[] = {{"native", false, false}, {"swapped", false, true}, {"matching", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MovieTexture& read = NewMovie({}, false);
        // The stored loop flag reaches a channel that plays the clip.
        FakeChannel channel;
        // Attached before the read, because the read itself has to pass the flag on. The fake
        // starts with loop false, so true can only come from the stored data.
        read.GetMoviePlayback().SetAudioChannel(&channel);
        const std::vector<uint8_t>& bytes = c.swapped ? swapper.Result() : native;
        if (c.matching)
            ASSERT_TRUE(fuzzobjects::ReadMatching(read, tree, bytes));
        else
            ASSERT_TRUE(fuzzobjects::Read(read, bytes, c.swapped));
        // Writing the object back and comparing the bytes covers every stored field at once.
        EXPECT_EQ(fuzzobjects::Write(read), native);
        EXPECT_TRUE(channel.loop);
        EXPECT_EQ(read.GetStoredColorSpace(), 1);
        // The channel ends with this pass of the loop while the movie lives until TearDown.
        read.GetMoviePlayback().SetAudioChannel(nullptr);
    }
}

TEST_F(MoviePlayTest, ImageSizesWarnOrRefuseAsTheDeviceAndTheSizeSay)
{
    struct Case
    {
        const char* name;
        int32_t width, height, npot;
        const char* message;
        bool image;
    };
    // The refused sizes overflow at different points. The spare row makes the largest int plus 1,
    // 65536 * 65536 is already 2^32, and 32768 * 32768 fits but its 4 bytes a pixel reach 2^32.
    // Missing non-power-of-two support only warns, and the image is still made.
    const Case cases[] = {
        {"power of two", 64, 32, 0, nullptr, true},
        {"320 x 240 without non-power-of-two support", 320, 240, 0,
         "Warning! Video texture requires non-power-of-two-textures support in hardware.", true},
        {"320 x 240 with restricted support", 320, 240, 1, nullptr, true},
        {"a height of the largest int", 4, std::numeric_limits<int32_t>::max(), 2, "integer overflow in addition", false},
        {"65536 x 65536", 65536, 65536, 2, "integer overflow in multiplication", false},
        {"bytes past 32 bits", 32768, 32768, 2, "integer overflow in multiplication", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps().npotSupport = c.npot;
        MovieTexture& movie = NewMovie({}, false);
        // The device outlives the cases, so its log is emptied to count only this case's upload.
        device.log.clear();
        LogCapture logs;
        movie.InitVideoMemory(c.width, c.height);
        EXPECT_EQ(movie.GetImageBuffer() != nullptr, c.image);
        EXPECT_EQ(device.Calls("UploadTexture2D").size(), c.image ? 1u : 0u);
        EXPECT_EQ(movie.DidUpdateThisFrame(), c.image);
        if (c.message != nullptr)
        {
            ASSERT_EQ(logs.Logs().size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix and the message may go on after it.
            EXPECT_EQ(logs.Logs()[0].text.rfind(c.message, 0), 0u) << logs.Logs()[0].text;
            EXPECT_EQ(logs.Logs()[0].type, c.image ? kLogTypeWarning : kLogTypeError);
        }
        else
            EXPECT_TRUE(logs.Logs().empty());
        if (c.image)
        {
            EXPECT_EQ(movie.GetImageBuffer()[0], 255) << "opaque black";
            EXPECT_EQ(movie.GetImageBuffer()[1], 0);
        }
    }
}

TEST_F(MoviePlayTest, TheListClearsEveryFlagAndUpdatesOnlyThePlayingOnes)
{
    // Both movies use the same bytes, so only the call to Play can make them behave differently.
    const std::vector<uint8_t> bytes = WriteOgg(VideoOnly(32, 32, 6));
    MovieTexture& playing = NewMovie(bytes);
    MovieTexture& idle = NewMovie(bytes);
    EXPECT_TRUE(idle.DidUpdateThisFrame()) << "the first upload";
    playing.Play();
    device.subUploads.clear();
    Step(1);
    // The flag from the load was still set before the step. The list has to clear it even though
    // this movie is not playing and gets no update of its own.
    EXPECT_FALSE(idle.DidUpdateThisFrame());
    EXPECT_TRUE(playing.DidUpdateThisFrame());
    EXPECT_EQ(device.subUploads.size(), 1u);
    for (const gfxtest::TestGfxDevice::SubUpload& upload : device.subUploads)
        EXPECT_EQ(upload.id, playing.GetOwnTextureID());
}

TEST_F(MoviePlayTest, ADownloadLoadsFromSixteenKilobytesAndEstimatesReadiness)
{
    OggWriterOptions options = VideoOnly(64, 64, 150);
    options.audioChannels = 2;
    options.audioRate = 44100;
    const std::vector<uint8_t> bytes = WriteOgg(options);
    // The file must be longer than the first block, so that the later load works with a part of
    // the movie.
    ASSERT_GT(bytes.size(), 24000u) << "more than the first 16384 bytes";
    FakeDownload* download = ORVEX_NEW(FakeDownload, kMemWebRequest, bytes);
    // One byte below the limit, to be raised to exactly the limit further down.
    download->visible = 16383;
    MovieTexture& movie = NewMovie({}, false);
    movie.SetMovieDownload(download);
    movie.AwakeAfterLoad(4);
    EXPECT_FALSE(movie.GetMoviePlayback().HasVideo()) << "below 16384 bytes the load fails";
    EXPECT_FALSE(movie.IsReadyToPlay());
    movie.Play();
    EXPECT_FALSE(movie.IsPlaying());

    download->visible = 16384;
    download->progress = 0.0f;
    // The question has a side effect: it retries the failed load, and that is why the video is
    // there two lines on without another AwakeAfterLoad. With a progress of 0 the total size
    // cannot be estimated.
    EXPECT_FALSE(movie.IsReadyToPlay()) << "no progress yet";
    EXPECT_LE(movie.GetDuration(), 0.0f) << "and no estimate kept";
    EXPECT_TRUE(movie.GetMoviePlayback().HasVideo()) << "the retry loaded the movie";
    // Each lock must have been undone, on the failed load as well as on the successful one.
    EXPECT_EQ(download->locks, 0);

    // With progress: bytes / progress is the size, over the byte rate the
    // duration; ready when the rest comes within 1.1 times that.
    download->progress = 0.5f;
    // 16384 bytes at a progress of 0.5 make 32768 in total. The factor 0.125 turns bits into
    // bytes: at 500000 bits per second the duration would be about 0.524 s and the limit for the
    // remaining time about 0.577 s.
    const double total = std::trunc(16384.0 / 0.5);
    const double duration = total / (movie.GetMoviePlayback().GetMovieBitrate() * 0.125);
    // One value 0.01 s above the limit and one as far below it pin the factor 1.1 from both sides.
    download->remaining = 1.1 * duration + 0.01;
    EXPECT_FALSE(movie.IsReadyToPlay());
    EXPECT_NEAR(movie.GetDuration(), duration, 1e-4);
    download->remaining = 1.1 * duration - 0.01;
    EXPECT_TRUE(movie.IsReadyToPlay());

    // Playing while the bytes arrive, to the end.
    movie.Play();
    EXPECT_TRUE(movie.IsPlaying());
    const std::string early = Step(10);
    EXPECT_NE(early.find('1'), std::string::npos) << early;
    // The rest of the bytes arrives while the movie plays, and the playback has to carry on into
    // them without a new load. 200 steps are 8 s for the 150 frames.
    download->visible = bytes.size();
    download->done = true;
    Step(200);
    EXPECT_FALSE(movie.IsPlaying()) << "the end of the finished download";
    EXPECT_EQ(download->locks, 0);
    download->Release();

    // A finished download shorter than 16384 bytes loads as it is.
    const std::vector<uint8_t> shortMovie = WriteOgg(VideoOnly(16, 16, 2));
    ASSERT_LT(shortMovie.size(), 16384u);
    FakeDownload* finished = ORVEX_NEW(FakeDownload, kMemWebRequest, shortMovie);
    // All bytes are there and the download is done, which lifts the 16384-byte minimum.
    finished->visible = shortMovie.size();
    finished->done = true;
    MovieTexture& small = NewMovie({}, false);
    small.SetMovieDownload(finished);
    small.AwakeAfterLoad(4);
    EXPECT_TRUE(small.GetMoviePlayback().HasVideo());
    EXPECT_EQ(small.GetDataWidth(), 16);
    finished->Release();
}
} // namespace
