/*
 * Writes small AVI clips, opens them through the Media Foundation source reader and compares what
 * comes back with the pattern functions of the AVI writer. The fixture starts the kit, saves the
 * bytes to a scratch folder and selects output types, while ReadNext pulls one sample and copies
 * it into plain values. Times are in units of 100 ns, so a frame at the default 25 per second
 * lasts 400000. The kit's startup state, byte provider and call log outlive a single reader, so
 * SetUp and TearDown put them back between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Kits/MediaFoundation/include/MediaFoundationKit.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Support/Scratch.h"
#include "tools/avi-writer/AviWriter.h"

namespace
{
// Owns one COM reference: a create call writes it through operator& and the destructor releases
// it. A copy would release the same reference twice, so pass the raw p or a C++ reference instead.
template<class T>
struct Ref
{
    T* p = nullptr;
    ~Ref()
    {
        if (p != nullptr)
            p->Release();
    }
    // Hands out the inner pointer's address without releasing what is held, so use it only while p
    // is null. A failed create leaves p null, and the Ref can then be used for another try.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

// Widens each char on its own, which is right for ASCII paths only.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}
// Stores the low byte first, as RIFF fields are: 0x10000 becomes 00 00 01 00. The caller makes
// sure that four bytes exist at the offset.
void Set32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}
// The offset of the first occurrence of a four-character code.
size_t Find(const std::vector<uint8_t>& bytes, const char* id, size_t from = 0)
{
    // Adding 4 to i, rather than taking 4 from the size, keeps the unsigned bound from wrapping
    // when the vector holds fewer than four bytes.
    for (size_t i = from; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], id, 4) == 0)
            return i;
    return std::string::npos;
}

class MediaKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        m_Folder = testsupport::MakeScratchFolder("mfkit");
        ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
        // Empties the call log, so the MFStartup above does not appear in the list that the
        // startup test compares.
        MFKitTakeCalls();
    }
    void TearDown() override
    {
        MFShutdown();
        // The provider is global to the kit; left in place, it would serve the network address to
        // a later test that expects a refusal.
        MFKitSetByteProvider(nullptr);
        testsupport::RemoveTree(m_Folder);
    }
    // Saving under the same name replaces the earlier file. An empty vector still creates a file,
    // of length 0, which the "empty" damage case needs.
    std::string Save(const std::vector<uint8_t>& bytes, const char* name = "clip.avi")
    {
        const std::string path = m_Folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return path;
    }
    HRESULT Open(const std::vector<uint8_t>& bytes, IMFSourceReader** reader)
    {
        return MFCreateSourceReaderFromURL(Wide(Save(bytes)).c_str(), nullptr, reader);
    }
    // Sets the output type first and turns the stream on only if the type was accepted; otherwise
    // the caller gets the error of the refused type.
    static HRESULT Select(IMFSourceReader* reader, DWORD stream, const MFGUID& major, const MFGUID& subtype)
    {
        Ref<IMFMediaType> type;
        MFCreateMediaType(&type);
        type->SetGUID(MF_MT_MAJOR_TYPE, major);
        type->SetGUID(MF_MT_SUBTYPE, subtype);
        const HRESULT hr = reader->SetCurrentMediaType(stream, nullptr, type.p);
        return FAILED(hr) ? hr : reader->SetStreamSelection(stream, 1);
    }
    std::string m_Folder;
};

// Reads the next sample of the stream; its bytes, time and stream flags.
struct Read
{
    HRESULT hr = S_OK;
    DWORD flags = 0;
    // Starts at -1 so that a time that was never written cannot pass for a sample at 0.
    LONGLONG time = -1;
    bool sample = false;
    bool twoD = false;
    // Meaningful only when twoD is true, otherwise 0.
    LONG pitch = 0;
    std::vector<uint8_t> bytes;
};
Read ReadNext(IMFSourceReader* reader, DWORD stream)
{
    Read read;
    Ref<IMFSample> sample;
    read.hr = reader->ReadSample(stream, 0, nullptr, &read.flags, &read.time, &sample);
    // Covers both a failed read and the end of the stream, which is a success without a sample.
    // Callers tell them apart by hr and flags.
    if (sample.p == nullptr)
        return read;
    read.sample = true;
    Ref<IMFMediaBuffer> buffer;
    // Joins the sample's buffers into one, so a single Lock sees all of its bytes.
    EXPECT_EQ(sample->ConvertToContiguousBuffer(&buffer), S_OK);
    Ref<IMF2DBuffer> twoD;
    // A buffer without the 2D interface is a valid answer that the tests compare, so a failed
    // query is recorded and not reported. The & is Ref's own operator, which gives the address the
    // query writes to.
    read.twoD = SUCCEEDED(buffer->QueryInterface(IID_IMF2DBuffer, reinterpret_cast<void**>(&twoD)));
    BYTE* data = nullptr;
    DWORD length = 0;
    buffer->Lock(&data, nullptr, &length);
    // Copied here because the pointer is valid only until Unlock.
    read.bytes.assign(data, data + length);
    buffer->Unlock();
    if (read.twoD)
    {
        BYTE* scan0 = nullptr;
        twoD->GetScanline0AndPitch(&scan0, &read.pitch);
    }
    return read;
}

TEST_F(MediaKitTest, NativeTypesWalkStreamsAndTypesUntilTheStreamNumberEnds)
{
    AviWriterOptions options;
    options.yv12 = true;
    options.audio = {{true, 1, 8000, false}, {false, 2, 11025, true}};
    Ref<IMFSourceReader> reader;
    ASSERT_EQ(Open(WriteAvi(options), &reader), S_OK);
    std::vector<std::pair<DWORD, uint32_t>> seen;
    HRESULT end = S_OK;
    // Two errors steer the walk: MF_E_NO_MORE_TYPES moves on to the next stream, and any other
    // failure ends it. One video and two audio streams are numbers 0 to 2, so the end must come at
    // 3.
    for (DWORD i = 0; end == S_OK; ++i)
        for (DWORD k = 0;; ++k)
        {
            Ref<IMFMediaType> type;
            const HRESULT hr = reader->GetNativeMediaType(i, k, &type);
            if (hr == MF_E_NO_MORE_TYPES)
                break;
            if (FAILED(hr))
            {
                end = hr;
                EXPECT_EQ(i, 3u);
                break;
            }
            MFGUID subtype;
            ASSERT_EQ(type->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
            seen.emplace_back(i, subtype.Data1);
        }
    EXPECT_EQ(end, MF_E_INVALIDSTREAMNUMBER);
    // Data1 holds the pixel format for video and the wave format tag for audio, where 1 is PCM and
    // 3 is float. The second audio stream must list float before PCM.
    const std::vector<std::pair<DWORD, uint32_t>> expected = {
        {0, kBitmapFormatYV12}, {1, 1}, {2, 3}, {2, 1}};
    EXPECT_EQ(seen, expected);
    Ref<IMFMediaType> video;
    ASSERT_EQ(reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &video), S_OK);
    UINT64 size = 0, rate = 0;
    ASSERT_EQ(video->GetUINT64(MF_MT_FRAME_SIZE, &size), S_OK);
    ASSERT_EQ(video->GetUINT64(MF_MT_FRAME_RATE, &rate), S_OK);
    // Width and height share one 64-bit value, width in the upper half; the rate packs 25 over 1
    // in the same way.
    EXPECT_EQ(size, (uint64_t(32) << 32) | 16);
    EXPECT_EQ(rate, (uint64_t(25) << 32) | 1);
}

// Each stored layout read back as each output subtype.
TEST_F(MediaKitTest, FramesConvertBetweenTheStoredAndTheAskedSubtype)
{
    struct Case
    {
        const char* name;
        bool yv12;
        bool topDown;
        bool askYV12;
        bool twoD;
        LONG pitch;
    };
    // Only the bottom-up clip read as RGB comes without a 2D buffer. The pitch is 32 pixels of 4
    // bytes for RGB and 32 bytes of luma for YV12.
    const Case cases[] = {
        {"bottom-up rgb as rgb", false, false, false, false, 0},
        {"top-down rgb as rgb", false, true, false, true, 32 * 4},
        {"yv12 as rgb", true, false, false, true, 32 * 4},
        {"rgb as yv12", false, false, true, true, 32},
        {"yv12 as yv12", true, false, true, true, 32},
    };
    const int32_t frame = 3;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AviWriterOptions options;
        options.width = 32;
        // Not a multiple of 16 on purpose: YV12 output pads 18 rows to 32, while RGB output keeps
        // 18.
        options.height = 18;
        options.yv12 = c.yv12;
        options.topDown = c.topDown;
        Ref<IMFSourceReader> reader;
        ASSERT_EQ(Open(WriteAvi(options), &reader), S_OK);
        ASSERT_EQ(Select(reader.p, 0, MFMediaType_Video, c.askYV12 ? MFVideoFormat_YV12 : MFVideoFormat_RGB32), S_OK);
        Read read;
        // Reads frames 0 to 3 in order and keeps the last. The pattern takes the frame number, so
        // a skipped or repeated frame can show in the pixels as well as in the time, 3 * 400000 =
        // 1200000.
        for (int32_t i = 0; i <= frame; ++i)
            read = ReadNext(reader.p, 0);
        ASSERT_TRUE(read.sample);
        EXPECT_EQ(read.time, frame * 400000);
        EXPECT_EQ(read.twoD, c.twoD);
        if (c.twoD)
        {
            EXPECT_EQ(read.pitch, c.pitch);
        }
        const int32_t w = options.width, h = options.height;
        if (c.askYV12)
        {
            // Rows padded to a multiple of 16: 32 rows of luma.
            ASSERT_EQ(read.bytes.size(), size_t(w) * 32 * 3 / 2);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                {
                    int expected = AviPatternLuma(x, y, frame);
                    if (!c.yv12)
                    {
                        uint8_t p[4];
                        AviPatternRGB(x, y, frame, p);
                        // Studio-range luma from bytes in blue, green, red order. White gives (220
                        // * 255 + 128) >> 8 = 219, and adding 16 makes 235.
                        expected = ((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16;
                    }
                    ASSERT_EQ(read.bytes[size_t(y * w + x)], expected) << x << "," << y;
                }
            // Cr, then Cb, each of 32 / 2 rows of half the width.
            for (int32_t y2 = 0; y2 < h / 2 && c.yv12; ++y2)
                for (int32_t x2 = 0; x2 < w / 2; ++x2)
                {
                    // The padded height sets the plane offsets: luma fills 32 * 32 = 1024 bytes,
                    // Cr starts at 1024 and Cb 16 * 16 = 256 bytes later at 1280, which ends the
                    // frame at 1536. Using the real height of 18 here would land inside the luma
                    // plane.
                    const size_t at = size_t(w * 32 + y2 * (w / 2) + x2);
                    ASSERT_EQ(read.bytes[at], AviPatternChroma(x2, y2, frame, true)) << x2 << "," << y2;
                    ASSERT_EQ(read.bytes[at + size_t(w / 2 * 16)], AviPatternChroma(x2, y2, frame, false));
                }
            continue;
        }
        ASSERT_EQ(read.bytes.size(), size_t(w * h * 4));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                // Bottom-up rgb stays as stored (its default stride is negative).
                const int32_t row = !c.yv12 && !c.topDown ? h - 1 - y : y;
                // For a bottom-up clip the top line of the picture is the last in memory: y 0 is
                // found in row 17.
                const uint8_t* got = &read.bytes[size_t((row * w + x) * 4)];
                if (c.yv12)
                {
                    // The BT.601 studio-range conversion, in 8.8 fixed point.
                    const int C = AviPatternLuma(x, y, frame) - 16;
                    // Chroma has half the resolution both ways, so four pixels share one pair: (6,
                    // 4) and (7, 5) both use the chroma at (3, 2).
                    const int D = AviPatternChroma(x / 2, y / 2, frame, false) - 128;
                    const int E = AviPatternChroma(x / 2, y / 2, frame, true) - 128;
                    // Strong colours leave the byte range: C 219 with D 127 gives 511 for blue,
                    // which is cut to 255.
                    const auto clamp = [](int v) { return std::min(255, std::max(0, v)); };
                    ASSERT_EQ(got[0], clamp((298 * C + 516 * D + 128) >> 8)) << x << "," << y;
                    ASSERT_EQ(got[1], clamp((298 * C - 100 * D - 208 * E + 128) >> 8));
                    ASSERT_EQ(got[2], clamp((298 * C + 409 * E + 128) >> 8));
                    continue;
                }
                uint8_t p[4];
                AviPatternRGB(x, y, frame, p);
                // Compares blue, green and red only; the fourth byte of an RGB32 pixel carries no
                // colour.
                ASSERT_EQ(std::memcmp(got, p, 3), 0) << x << "," << y;
            }
    }
}

TEST_F(MediaKitTest, DefaultStrideAndBitmapStrideFollowTheLayout)
{
    struct Case
    {
        bool yv12;
        bool topDown;
        bool askYV12;
        bool present;
        LONG stride;
    };
    // The clips are 32 pixels wide, so an RGB row is 128 bytes, negative when the rows are stored
    // bottom-up. YV12 output must not carry the attribute at all.
    const Case cases[] = {
        {false, false, false, true, -128}, {false, true, false, true, 128},
        {true, false, false, true, 128},   {true, false, true, false, 0},
    };
    for (const Case& c : cases)
    {
        AviWriterOptions options;
        options.yv12 = c.yv12;
        options.topDown = c.topDown;
        Ref<IMFSourceReader> reader;
        ASSERT_EQ(Open(WriteAvi(options), &reader), S_OK);
        ASSERT_EQ(Select(reader.p, 0, MFMediaType_Video, c.askYV12 ? MFVideoFormat_YV12 : MFVideoFormat_RGB32), S_OK);
        Ref<IMFMediaType> current;
        ASSERT_EQ(reader->GetCurrentMediaType(0, &current), S_OK);
        UINT32 stride = 0;
        EXPECT_EQ(SUCCEEDED(current->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride)), c.present);
        if (c.present)
        {
            // The attribute is unsigned and holds a signed stride: -128 is stored as 0xFFFFFF80
            // and needs the cast to compare equal.
            EXPECT_EQ(LONG(stride), c.stride);
        }
    }
    LONG stride = 0;
    // The helper works from format and width alone: 40 pixels take 40 bytes in the luma plane of
    // YV12 and 160 in RGB32.
    EXPECT_EQ(MFGetStrideForBitmapInfoHeader(kBitmapFormatYV12, 40, &stride), S_OK);
    EXPECT_EQ(stride, 40);
    EXPECT_EQ(MFGetStrideForBitmapInfoHeader(kBitmapFormatRGB32, 40, &stride), S_OK);
    EXPECT_EQ(stride, 160);
}

TEST_F(MediaKitTest, PCMTracksReadBackAsFloatsOfThePattern)
{
    AviWriterOptions options;
    options.frameCount = 4;
    options.audio = {{true, 2, 8000, false}};
    Ref<IMFSourceReader> reader;
    ASSERT_EQ(Open(WriteAvi(options), &reader), S_OK);
    ASSERT_EQ(Select(reader.p, 1, MFMediaType_Audio, MFAudioFormat_Float), S_OK);
    std::vector<float> samples;
    for (;;)
    {
        const Read read = ReadNext(reader.p, 1);
        ASSERT_EQ(read.hr, S_OK);
        // The end arrives as a successful read with the flag set and no sample, so the loop needs
        // no sample count.
        if ((read.flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0)
        {
            EXPECT_FALSE(read.sample);
            break;
        }
        // Each time must follow from the samples read so far, however the reader cuts its chunks:
        // after 640 floats, 320 per channel, it is 320 * 10000000 / 8000 = 400000.
        EXPECT_EQ(read.time, LONGLONG(samples.size() / 2) * 10000000 / 8000);
        const size_t at = samples.size();
        samples.resize(at + read.bytes.size() / 4);
        std::memcpy(samples.data() + at, read.bytes.data(), read.bytes.size());
    }
    // The audio is as long as the video: 4 frames at 25 per second are 0.16 s, or 320 samples per
    // frame at 8000 Hz, times two channels, 2560 floats.
    ASSERT_EQ(samples.size(), size_t(4 * 320 * 2));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        ASSERT_EQ(samples[i], AviPatternSample(i, uint16_t(i % 2))) << i;
        // Signed PCM reaches one step further below zero than above it, so -1 may occur but 1 may
        // not.
        ASSERT_TRUE(samples[i] >= -1.0f && samples[i] < 1.0f);
    }
}

TEST_F(MediaKitTest, PositionsLandOnTheFirstSampleAtOrAfterThemAndTheEndHasNoSample)
{
    AviWriterOptions options;
    options.frameCount = 8;
    Ref<IMFSourceReader> reader;
    ASSERT_EQ(Open(WriteAvi(options), &reader), S_OK);
    struct Case
    {
        int64_t position;
        LONGLONG time;
        bool end;
    };
    // Eight frames start at 0, 400000 and so on up to 2800000. One unit before a frame rounds up
    // to it, an exact hit stays, and one unit past the last start leaves nothing to read. The last
    // case seeks back after the end, which must clear it.
    const Case cases[] = {{0, 0, false}, {1599999, 1600000, false}, {1600000, 1600000, false},
                          {2800001, 0, true}, {400000, 400000, false}};
    for (const Case& c : cases)
    {
        PROPVARIANT position;
        position.vt = VT_I8;
        position.hVal = c.position;
        ASSERT_EQ(reader->SetCurrentPosition(GUID_NULL, position), S_OK);
        const Read read = ReadNext(reader.p, MF_SOURCE_READER_FIRST_VIDEO_STREAM);
        EXPECT_EQ(read.hr, S_OK);
        EXPECT_EQ(read.sample, !c.end) << c.position;
        EXPECT_EQ((read.flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0, c.end) << c.position;
        if (!c.end)
        {
            EXPECT_EQ(read.time, c.time);
        }
    }
}

TEST_F(MediaKitTest, PresentationAttributesTellDurationAndSeeking)
{
    struct Case
    {
        bool index;
        bool unseekable;
        bool noDuration;
        DWORD characteristics;
    };
    // Without an index seeking still works but is marked slow, an unseekable clip has neither
    // flag, and a missing duration leaves the seeking flags as they are.
    const Case cases[] = {{true, false, false, MFMEDIASOURCE_CAN_SEEK},
                          {false, false, false, MFMEDIASOURCE_CAN_SEEK | MFMEDIASOURCE_HAS_SLOW_SEEK},
                          {true, true, false, 0},
                          {true, false, true, MFMEDIASOURCE_CAN_SEEK}};
    for (const Case& c : cases)
    {
        AviWriterOptions options;
        options.frameCount = 10;
        options.writeIndex = c.index;
        options.unseekable = c.unseekable;
        options.noDuration = c.noDuration;
        options.audio = {{false, 1, 8000, false}};
        Ref<IMFSourceReader> reader;
        ASSERT_EQ(Open(WriteAvi(options), &reader), S_OK);
        PROPVARIANT value;
        ASSERT_EQ(reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE,
                                                   MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS, &value),
                  S_OK);
        EXPECT_EQ(value.ulVal, c.characteristics);
        const HRESULT duration =
            reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &value);
        EXPECT_EQ(duration, c.noDuration ? MF_E_ATTRIBUTENOTFOUND : S_OK);
        if (!c.noDuration)
        {
            // Ten frames of 400000 each.
            EXPECT_EQ(value.uhVal, 4000000u);
        }
        PROPVARIANT position;
        position.vt = VT_I8;
        position.hVal = 0;
        // An unseekable clip refuses even position 0, yet the loop below still reads all ten
        // frames, since the refusal leaves the reader at the start.
        EXPECT_EQ(reader->SetCurrentPosition(GUID_NULL, position), c.unseekable ? MF_E_INVALIDREQUEST : S_OK);
        // Without an index the chunks are found by walking "movi".
        int frames = 0;
        while (ReadNext(reader.p, 0).sample)
            ++frames;
        EXPECT_EQ(frames, 10);
    }
}

// Each damage is refused at open, never read past.
TEST_F(MediaKitTest, FilesOutsideTheSubsetAreUnsupported)
{
    AviWriterOptions options;
    options.frameCount = 3;
    options.audio = {{false, 1, 8000, false}};
    const std::vector<uint8_t> good = WriteAvi(options);
    // The code is the first field of the stream header's data, so the chunk size lies 4 bytes
    // before it, the scale at +20 and the rate at +24.
    const size_t vidsHeader = Find(good, "vids");
    const size_t audsHeader = Find(good, "auds");
    // Finds the first format chunk, that of the video stream. Adding 8 skips the chunk's id and
    // size to reach the bitmap header, with the width at +4 and the compression at +16.
    const size_t strf = Find(good, "strf");
    // An index entry holds id, flags, offset and size, so the first entry's offset and size lie at
    // +8 and +12 after the 8-byte chunk header.
    const size_t idx1 = Find(good, "idx1");
    // The first chunk's id follows this code directly, which puts that chunk's size at +8.
    const size_t movi = Find(good, "movi");
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The offsets come from the intact clip, so a damage overwrites bytes in place or cuts the
    // end, but never shifts them. A RIFF size does not count its own 8-byte header, so the full
    // file size is already 8 too large. A width of 0x40000001 at 4 bytes a pixel wraps to 4 in 32
    // bits, which a check done after the multiplication would miss.
    const Case cases[] = {
        {"not riff", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"riff size past the file", [](std::vector<uint8_t>& b) { Set32(b, 4, uint32_t(b.size())); }},
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 9); }},
        {"video scale 0", [&](std::vector<uint8_t>& b) { Set32(b, vidsHeader + 20, 0); }},
        {"video rate 0", [&](std::vector<uint8_t>& b) { Set32(b, vidsHeader + 24, 0); }},
        {"audio rate 0", [&](std::vector<uint8_t>& b) { Set32(b, audsHeader + 24, 0); }},
        {"row bytes overflow", [&](std::vector<uint8_t>& b) { Set32(b, strf + 8 + 4, 0x40000001u); }},
        {"compressed video", [&](std::vector<uint8_t>& b) { Set32(b, strf + 8 + 16, 0x34363248u); }},
        {"unknown stream type", [&](std::vector<uint8_t>& b) { std::memcpy(&b[audsHeader], "txts", 4); }},
        {"index entry outside movi", [&](std::vector<uint8_t>& b) { Set32(b, idx1 + 8 + 8, uint32_t(b.size())); }},
        {"index size mismatch", [&](std::vector<uint8_t>& b) { Set32(b, idx1 + 8 + 12, 7); }},
        {"chunk past its list", [&](std::vector<uint8_t>& b) { Set32(b, movi + 8, 0x7FFFFFF0u); }},
        {"strh past its list", [&](std::vector<uint8_t>& b) { Set32(b, vidsHeader - 4, 0x10000); }},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
    };
    // The intact clip must open first; otherwise the refusals below would prove nothing about the
    // damage.
    Ref<IMFSourceReader> reader;
    ASSERT_EQ(Open(good, &reader), S_OK);
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        Ref<IMFSourceReader> damaged;
        EXPECT_EQ(Open(bytes, &damaged), MF_E_UNSUPPORTED_BYTESTREAM_TYPE) << c.name;
        // The out pointer has to stay null on failure, or the Ref would release a reader it does
        // not own.
        EXPECT_EQ(damaged.p, nullptr) << c.name;
    }
    (void)Get32;
}

// Answers for one exact address; false makes the open fail with the same code as having no
// provider.
bool ProvideClip(const char* url, std::vector<uint8_t>& bytes)
{
    if (std::strcmp(url, "http://example.invalid/clip.avi") != 0)
        return false;
    bytes = WriteAvi(AviWriterOptions());
    return true;
}

TEST_F(MediaKitTest, NetworkURLsReadOnlyThroughTheByteProvider)
{
    const std::u16string url = u"http://example.invalid/clip.avi";
    Ref<IMFSourceReader> none;
    EXPECT_EQ(MFCreateSourceReaderFromURL(url.c_str(), nullptr, &none), MF_E_UNSUPPORTED_BYTESTREAM_TYPE);
    MFKitSetByteProvider(ProvideClip);
    Ref<IMFSourceReader> reader;
    ASSERT_EQ(MFCreateSourceReaderFromURL(url.c_str(), nullptr, &reader), S_OK);
    EXPECT_TRUE(ReadNext(reader.p, 0).sample);
    Ref<IMFSourceReader> other;
    EXPECT_EQ(MFCreateSourceReaderFromURL(u"https://example.invalid/x.avi", nullptr, &other),
              MF_E_UNSUPPORTED_BYTESTREAM_TYPE);
}

TEST_F(MediaKitTest, AFailingStartupLeavesEveryOpenRefused)
{
    const std::u16string path = Wide(Save(WriteAvi(AviWriterOptions())));
    // Ends the startup made by the fixture, so the failing one below is the only startup left to
    // count.
    ASSERT_EQ(MFShutdown(), S_OK);
    MFKitSetStartupFails(true);
    EXPECT_TRUE(FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL)));
    // Turning the switch off does not start the kit: the opens below are refused until an
    // MFStartup succeeds.
    MFKitSetStartupFails(false);
    Ref<IMFSourceReader> reader;
    EXPECT_EQ(MFCreateSourceReaderFromURL(path.c_str(), nullptr, &reader), MF_E_NOT_INITIALIZED);
    Ref<IMFSourceResolver> resolver;
    EXPECT_EQ(MFCreateSourceResolver(&resolver), MF_E_NOT_INITIALIZED);
    const std::vector<std::string> calls = MFKitTakeCalls();
    // Calls are logged even when they fail or are refused.
    const std::vector<std::string> expected = {"MFShutdown", "MFStartup", "MFCreateSourceReaderFromURL",
                                               "MFCreateSourceResolver"};
    EXPECT_EQ(calls, expected);
    // Shows that the file itself was fine, and gives TearDown a startup to shut down.
    ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
    EXPECT_EQ(MFCreateSourceReaderFromURL(path.c_str(), nullptr, &reader), S_OK);
}

TEST_F(MediaKitTest, TheMessageTableKnowsTheKitsCodes)
{
    WCHAR text[256];
    const DWORD length = MFKitFormatMessage(MF_E_NO_MORE_TYPES, text, 256);
    // The length does not count the terminator, and the text ends with a line break.
    EXPECT_EQ(std::u16string(text, length), u"No more types are available for this stream.\r\n");
    EXPECT_EQ(MFKitFormatMessage(MF_E_UNSUPPORTED_BYTESTREAM_TYPE, text, 256), 0u);
    // A buffer too small for the text gives 0, not a shortened message.
    EXPECT_EQ(MFKitFormatMessage(MF_E_NO_MORE_TYPES, text, 8), 0u);
}
} // namespace
